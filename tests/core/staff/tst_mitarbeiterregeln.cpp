/*
 * Checks the rules for staff records: the defaults of a new record, the next staff number, the
 * address block, the takeover of a work plan, and the check and copying of mail settings. The
 * address block is plain text work; the other tests each take a database from neueHauptdatenbank,
 * and all of these but the number test reach the staff table through personalTabelle. That helper
 * attaches the rule for new records to the dataset, so append() fills in the defaults before a
 * test sets its own values. Slots ending in _data supply the rows for the slot of the same name.
 */
#include "../hauptdatenbank.h"
#include "core/staff/mitarbeiterregeln.h"
#include "platform/db/dataset.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::TableDataset;

namespace {

// Returns the staff table already open. The handler has to be in place before the first append(),
// since the defaults come from it and not from the test.
std::unique_ptr<TableDataset> personalTabelle(const std::shared_ptr<Connection> &db)
{
    auto personal = std::make_unique<TableDataset>(db);
    personal->setTableName(u"Personal"_s);
    personal->onNewRecord = [](kalvero::db::Dataset &d) {
        // A fixed moment instead of the current time lets the tests compare the creation date and
        // time exactly.
        mitarbeiterNeuerDatensatz(d, QDateTime(QDate(2026, 12, 17), QTime(10, 20, 30)));
    };
    personal->open();
    return personal;
}

} // namespace

class TestMitarbeiterregeln : public QObject
{
    Q_OBJECT

private slots:
    void neuerMitarbeiter_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void neuerMitarbeiter()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        auto personal = personalTabelle(db);
        personal->append();
        personal->setValue(u"Personalnummer"_s, 5);
        personal->setValue(u"Nachname"_s, u"Öztürk"_s);
        personal->post();
        // Closing and opening again makes the checks look at the stored row, not at values left
        // over from the editing. The cursor then has to be moved to the row with locate().
        personal->close();
        personal->open();
        QVERIFY(personal->locate(u"Personalnummer"_s, 5));
        QVERIFY(personal->value(u"Enabled"_s).toBool());
        // The two columns split one moment differently: CreatedDate is the day at midnight,
        // CreatedTime keeps day and time together, here 17 December 10:20:30.
        QCOMPARE(personal->value(u"CreatedDate"_s).toDateTime(), QDateTime(QDate(2026, 12, 17), QTime(0, 0)));
        QCOMPARE(personal->value(u"CreatedTime"_s).toDateTime(),
            QDateTime(QDate(2026, 12, 17), QTime(10, 20, 30)));
        QCOMPARE(personal->value(u"EmailPopPort"_s).toInt(), 110);
        QCOMPARE(personal->value(u"EmailSMTPPort"_s).toInt(), 25);
        for (const QString &schalter : { u"EmailAuthent"_s, u"beiEmailEmpfangmiteinbeziehen"_s,
                 u"Emailpool"_s, u"EmailPOPSSL"_s, u"EmailSMTPSSL"_s }) {
            // A null would also read as false, so only the separate null check proves that the
            // default was written.
            QVERIFY2(!personal->field(schalter).isNull(), qPrintable(schalter));
            QVERIFY2(!personal->value(schalter).toBool(), qPrintable(schalter));
        }
    }

    void personalnummer_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QList<int>>("vorhanden");
        QTest::addColumn<int>("naechste");
        for (const bool postgres : { false, true }) {
            // The engine goes into the row name because both engines use the same cases, and the
            // names must stay distinguishable in the test output.
            const QString e = postgres ? u"postgres: "_s : u"sqlite: "_s;
            QTest::newRow(qPrintable(e + u"empty table: 1"_s)) << postgres << QList<int> {} << 1;
            // The highest number counts: 1000 gives 1001, although 1, 2 and 4 are free. It stands
            // in the middle so that taking the last inserted number, 7, would give 8 and fail.
            QTest::newRow(qPrintable(e + u"gaps are not filled"_s))
                << postgres << QList<int> { 3, 1000, 7 } << 1001;
        }
    }

    void personalnummer()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QList<int>, vorhanden);
        QFETCH(int, naechste);
        auto db = neueHauptdatenbank(postgres);
        for (const int nummer : vorhanden)
            db->exec(u"INSERT INTO Personal (Personalnummer) VALUES (:n)"_s, { { u"n"_s, nummer } });
        QCOMPARE(naechstePersonalnummer(*db), naechste);
    }

    void adressblock_data()
    {
        QTest::addColumn<QStringList>(
            "teile"); // salutation, first, last, line 2, line 3, street, no, zip, place, country
        QTest::addColumn<bool>("kennzeichen");
        QTest::addColumn<QString>("block");
        // The complete address from which the later rows are derived. They change single parts by
        // index, so the order named above must stay as it is.
        const QStringList voll { u"Frau"_s, u"Ina"_s, u"Brandt"_s, u"c/o Kanzlei Vogt"_s, u"2. OG"_s,
            u"Hauptstraße"_s, u"12a"_s, u"70173"_s, u"Stuttgart"_s, u"Deutschland"_s };
        // Without the country mark the country does not appear, and the block ends with a line
        // break.
        QTest::newRow("every line")
            << voll << false
            << u"Frau\r\nIna Brandt\r\nc/o Kanzlei Vogt\r\n2. OG\r\nHauptstraße 12a\r\n70173 Stuttgart\r\n"_s;
        QStringList ohneZeilen = voll;
        ohneZeilen[3].clear();
        ohneZeilen[4].clear();
        QTest::newRow("empty address lines are left out")
            << ohneZeilen << false << u"Frau\r\nIna Brandt\r\nHauptstraße 12a\r\n70173 Stuttgart\r\n"_s;
        // Starts from the address without extra lines, so that only the first name differs from
        // the row before.
        QStringList initiale = ohneZeilen;
        initiale[1] = u"I"_s;
        QTest::newRow("first name of one letter: surname alone")
            << initiale << false << u"Frau\r\nBrandt\r\nHauptstraße 12a\r\n70173 Stuttgart\r\n"_s;
        QStringList kurzeAnrede = ohneZeilen;
        kurzeAnrede[0] = u"H"_s;
        QTest::newRow("salutation of one letter is left out")
            << kurzeAnrede << false << u"Ina Brandt\r\nHauptstraße 12a\r\n70173 Stuttgart\r\n"_s;
        // The mark changes three things at once: the place turns to capitals, the country is added
        // in capitals, and the final line break goes.
        QTest::newRow("country mark: capitals and no break at the end")
            << ohneZeilen << true
            << u"Frau\r\nIna Brandt\r\nHauptstraße 12a\r\n70173 STUTTGART\r\nDEUTSCHLAND"_s;
        QStringList oesterreich = ohneZeilen;
        oesterreich[7] = u"1010"_s;
        oesterreich[8] = u"Wien"_s;
        oesterreich[9] = u"Österreich"_s;
        QTest::newRow("umlauts in capitals")
            << oesterreich << true << u"Frau\r\nIna Brandt\r\nHauptstraße 12a\r\n1010 WIEN\r\nÖSTERREICH"_s;
    }

    void adressblock()
    {
        QFETCH(QStringList, teile);
        QFETCH(bool, kennzeichen);
        QFETCH(QString, block);
        // The parts are assigned by position, so teile needs all ten entries in the order of the
        // structure's members.
        const Mitarbeiteranschrift anschrift { teile[0], teile[1], teile[2], teile[3], teile[4], teile[5],
            teile[6], teile[7], teile[8], teile[9], kennzeichen };
        QCOMPARE(adressebilden(anschrift), block);
    }

    void arbeitsplan_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void arbeitsplan()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        // DO is a reserved word in PostgreSQL, so the column for Thursday is quoted by the
        // connection.
        db->exec(u"INSERT INTO Arbeitsplan (Bezeichnung, MO, DI, MI, %1, FR, SA, SO) "
                 "VALUES ('Teilzeit', 4, 4, 4.5, 4, 3, 0, 0)"_s.arg(db->quoteIdentifier(u"DO"_s)));
        // The 8 hours differ from the 4 of the plan, which makes it visible whether MO was
        // overwritten.
        db->exec(u"INSERT INTO Personal (Personalnummer, Nachname, MO) VALUES (1, 'Brandt', 8)"_s);
        auto personal = personalTabelle(db);
        // An unknown plan name must return false and leave the record alone: no edit mode, and MO
        // still 8.
        QVERIFY(!arbeitsplanUebernehmen(*personal, *db, u"Vollzeit"_s));
        QCOMPARE(personal->state(), kalvero::db::DatasetState::Browse);
        QCOMPARE(personal->value(u"MO"_s).toDouble(), 8.0);
        QVERIFY(arbeitsplanUebernehmen(*personal, *db, u"Teilzeit"_s));
        personal->post();
        // Both lists run in parallel, so stunden.at(i) belongs to tage.at(i). The 4.5 for MI shows
        // that fractions of hours survive.
        const QList<double> stunden { 4, 4, 4.5, 4, 3, 0, 0 };
        const QStringList tage { u"MO"_s, u"DI"_s, u"MI"_s, u"DO"_s, u"FR"_s, u"SA"_s, u"SO"_s };
        for (int i = 0; i < tage.size(); ++i)
            QCOMPARE(personal->value(tage.at(i)).toDouble(), stunden.at(i));
    }

    void fehlendeMailwerte_data()
    {
        QTest::addColumn<QStringList>("leer");
        QTest::addColumn<QString>("pop3");
        QTest::addColumn<QString>("smtp");
        QTest::newRow("all there") << QStringList {} << QString() << QString();
        // Server and user are both empty for POP3, yet only the server is reported, because the
        // check stops at the first missing value.
        QTest::newRow("servers missing: the server first") << QStringList {
            u"EmailPosteingangsserver"_s, u"EmailBenutzerKonto"_s, u"EmaiPostausgangsserver"_s
        } << u"Posteingangsserver fehlt"_s << u"Postausgangsserver fehlt"_s;
        QTest::newRow("ports missing")
            << QStringList { u"EmailPopPort"_s, u"EmailSMTPPort"_s } << u"Port fehlt"_s << u"Port fehlt"_s;
        // The POP3 password is empty here too, so this row also shows that the user is checked
        // before the password.
        QTest::newRow("users missing") << QStringList { u"EmailBenutzerKonto"_s, u"EmailBenutzerKontoSMTP"_s,
            u"EmailBenutzerPasswort"_s }
                                       << u"Benuter fehlt"_s << u"Benuter fehlt"_s;
        QTest::newRow("passwords missing")
            << QStringList { u"EmailBenutzerPasswort"_s, u"EmailBenutzerPasswortSMTP"_s }
            << u"Passwort fehlt"_s << u"Passwort fehlt"_s;
    }

    void fehlendeMailwerte()
    {
        QFETCH(QStringList, leer);
        QFETCH(QString, pop3);
        QFETCH(QString, smtp);
        auto db = neueHauptdatenbank(false);
        auto personal = personalTabelle(db);
        // The record is never posted; the checks work on the values of the record being entered.
        personal->append();
        const QList<std::pair<QString, QVariant>> werte {
            { u"EmailPosteingangsserver"_s, u"pop.example.de"_s }, { u"EmailPopPort"_s, 995 },
            { u"EmailBenutzerKonto"_s, u"ina"_s }, { u"EmailBenutzerPasswort"_s, u"x"_s },
            { u"EmaiPostausgangsserver"_s, u"smtp.example.de"_s }, { u"EmailSMTPPort"_s, 587 },
            { u"EmailBenutzerKontoSMTP"_s, u"ina"_s }, { u"EmailBenutzerPasswortSMTP"_s, u"x"_s }
        };
        // Fields listed in leer become null, the others get their value. The names are compared
        // exactly, so a row must spell them as werte does.
        for (const auto &[feld, wert] : werte)
            personal->setValue(feld, leer.contains(feld) ? QVariant() : wert);
        QCOMPARE(fehlenderPop3Wert(*personal), pop3);
        QCOMPARE(fehlenderSmtpWert(*personal), smtp);
    }

    // The incoming user and password are copied to the outgoing fields. The password text arrives
    // unchanged, prefix included, and the record stays in edit mode, so storing it is left to the
    // caller.
    void emaildatenVonObenKopieren()
    {
        auto db = neueHauptdatenbank(false);
        db->exec(u"INSERT INTO Personal (Personalnummer, EmailBenutzerKonto, EmailBenutzerPasswort) "
                 "VALUES (1, 'ina@example.de', 'kvp1:geschuetzt')"_s);
        auto personal = personalTabelle(db);
        emaildatenKopieren(*personal);
        QCOMPARE(personal->state(), kalvero::db::DatasetState::Edit);
        QCOMPARE(personal->value(u"EmailBenutzerKontoSMTP"_s).toString(), u"ina@example.de"_s);
        QCOMPARE(personal->value(u"EmailBenutzerPasswortSMTP"_s).toString(), u"kvp1:geschuetzt"_s);
    }
};

// Nothing here needs a window, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(TestMitarbeiterregeln)
#include "tst_mitarbeiterregeln.moc"
