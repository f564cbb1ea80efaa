/*
 * Checks how birthdays from Geburtsdaten and services from leistungen become appointments in
 * TermineNeu, with rows for SQLite and for PostgreSQL. A test fills a new main database through
 * the insert helpers, runs GeburtstageInTerminkalender or LeistungenInTerminkalender and reads
 * TermineNeu back sorted by UID. A generated appointment has the GUID of its source row as UID, so
 * it can be followed over repeated runs. The birthday rewrite also depends on a change count:
 * while that stands still the calendar is left alone, and an edit made by hand between two runs
 * shows whether a rewrite took place.
 */
#include "../hauptdatenbank.h"
#include "core/upkeep/datenpflege.h"
#include "core/upkeep/kalendereintraege.h"
#include "dbadmin/databasechecker.h"
#include "dbadmin/geburtstagskalenderstand.h"
#include "pflegefixturen.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::ColumnType;
using kalvero::db::Connection;

namespace {

// A birthday row as the contact rules write it; the next birthday lies in 2027.
void geburtstagAnlegen(Connection &db, const QString &guid, int alter, bool imKalender = true)
{
    // The birth year is worked out backwards from the age: 50 gives 9 January 1977, because 2027 -
    // 50 = 1977. The age column has to be quoted, as ALTER is an SQL keyword. The staff name and
    // colour are fixed here and belong to no Personal row, so a test can tell a value kept from
    // this row from one looked up by Personalnummer.
    db.exec(
        u"INSERT INTO Geburtsdaten (GEBGUID, Geburtsdatum, GebDatLfd, %1, GebKal, TerminArt, Referenz, "
        u"Nachname,"
        " Vorname, Kundennummer, Telefon, MobilTelefon, Email, Personalnummer, PNachname, PVorname, PFarbe)"
        " VALUES (:guid, :geburt, :lfd, :alter, :kal, 6, 7, 'Weiß', 'Jörg', 'K7', '0711 1', NULL,"
        " 'j@example.de', 1000, 'Berater', 'Bea', 255)"_s.arg(db.quoteIdentifier(u"Alter"_s)),
        { { u"guid"_s, guid }, { u"geburt"_s, QDateTime(QDate(2027 - alter, 1, 9), QTime(0, 0)) },
            { u"lfd"_s, QDateTime(QDate(2027, 1, 9), QTime(0, 0)) }, { u"alter"_s, alter },
            { u"kal"_s, imKalender } });
}

// The reference and the follow-up date are variants so that a test can pass a typed null for
// either. The names 'Alt' and the number 'K0' deliberately differ from the contact in stamm: after
// a run they show whether the contact's current data was used.
void leistungAnlegen(
    Connection &db, const QString &guid, const QVariant &referenz, const QVariant &wiedervorlage)
{
    db.exec(
        u"INSERT INTO leistungen (LEISTGUID, Referenz, Leistungsart, Wiedervorlagedatum, Nachname, Vorname,"
        " Kundennummer, TerminArt) VALUES (:guid, :ref, 'Depotcheck', :wv, 'Alt', 'Alt', 'K0', 5)"_s,
        { { u"guid"_s, guid }, { u"ref"_s, referenz }, { u"wv"_s, wiedervorlage } });
}

// Sorting by UID makes the list comparable with a fixed expectation, as SQL promises no row order
// without ORDER BY.
QStringList uids(Connection &db, int terminart)
{
    return spalteAlsText(
        db, u"SELECT UID FROM TermineNeu WHERE TerminArt = %1 ORDER BY UID"_s.arg(terminart));
}

// The upkeep steps of a connect that touch the calendar, in the connect's order; false when a
// rewrite failed.
bool kalenderpflegeEinesVerbindungsaufbaus(Connection &db)
{
    // The general upkeep comes first because it also touches appointments that the last connect
    // left behind. The service rewrite is skipped if the birthday rewrite fails, since && stops at
    // the first false.
    datenpflege(db);
    return GeburtstageInTerminkalender(db, false) && LeistungenInTerminkalender(db);
}

} // namespace

// The slots ending in _data supply the rows for the slot of the same name, and Qt Test runs that
// slot once for each row. Each run creates its own main database, so no test relies on what
// another one left behind.
class TestKalendereintraege : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // Each age is tried with the age filter on and off. The filter lets 16 and 90 through and
    // holds back 15, 42 and 89, so 89 and 90 sit on either side of a boundary. With every age
    // shown, all five must appear.
    void altersfilter_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<int>("alter");
        QTest::addColumn<bool>("alleAlter");
        QTest::addColumn<bool>("eingetragen");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            for (const auto &[alter, angezeigt] :
                { std::pair { 15, false }, { 16, true }, { 42, false }, { 89, false }, { 90, true } }) {
                QTest::addRow("%s: turning %d", engine, alter) << postgres << alter << false << angezeigt;
                QTest::addRow("%s: turning %d, every age shown", engine, alter)
                    << postgres << alter << true << true;
            }
        }
    }

    void altersfilter()
    {
        // The macro provides the variable postgres from the current data row, which is why the
        // data slot must have a column of that name.
        KALVERO_ENGINE_ROW();
        QFETCH(int, alter);
        QFETCH(bool, alleAlter);
        QFETCH(bool, eingetragen);
        auto db = neueHauptdatenbank(postgres);
        geburtstagAnlegen(*db, u"{G1}"_s, alter);
        // This birthday would pass the age filter at 90 but is marked as not belonging in the
        // calendar. It must stay out in every row, even when all ages are shown.
        geburtstagAnlegen(*db, u"{G2}"_s, 90, false);
        QVERIFY(GeburtstageInTerminkalender(*db, alleAlter));
        QCOMPARE(
            uids(*db, terminartGeburtstagstermin), eingetragen ? QStringList { u"{G1}"_s } : QStringList {});
    }

    void geburtstageNachEinerDatenbankerweiterung_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // The upgrade deletes the birthday appointments; the next rewrite brings them back although
    // no birthday changed.
    void geburtstageNachEinerDatenbankerweiterung()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        geburtstagAnlegen(*db, u"{G1}"_s, 90);
        QVERIFY(GeburtstageInTerminkalender(*db, false));
        QCOMPARE(uids(*db, terminartGeburtstagstermin), QStringList { u"{G1}"_s });
        // The check has to report that it wrote its marker, otherwise the empty calendar expected
        // next would not prove that an upgrade ran. The last rewrite then shows that the deletion
        // also invalidates the record of the earlier build; if it did not, the unchanged register
        // would keep the calendar empty.
        TDatabaseChecker pruefer;
        QVERIFY(pruefer.datenbankcheck(*db).markerGeschrieben);
        QCOMPARE(uids(*db, terminartGeburtstagstermin), QStringList());
        QVERIFY(GeburtstageInTerminkalender(*db, false));
        QCOMPARE(uids(*db, terminartGeburtstagstermin), QStringList { u"{G1}"_s });
    }

    // Subject and note are worded differently on the two engines. SQLite gets a note of several
    // lines, in which the missing mobile number leaves an empty value after its label, while
    // PostgreSQL uses one and the same text for both fields. The date is the birth date, 50 years
    // before the appointment in 2027.
    void geburtstagstermin_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("betreff");
        QTest::addColumn<QString>("notiz");
        QTest::newRow("sqlite") << false << u"Weiß, Jörg *09.01.1977"_s
                                << u"Alter: 50\n Telefon: 0711 1\n Mobiltelefon: \nEmail: j@example.de"_s;
        QTest::newRow("postgres") << true << u"* 09.01.1977 Weiß Jörg (50)"_s
                                  << u"* 09.01.1977 Weiß Jörg (50)"_s;
    }

    void geburtstagstermin()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, betreff);
        QFETCH(QString, notiz);
        auto db = neueHauptdatenbank(postgres);
        geburtstagAnlegen(*db, u"{G1}"_s, 50);
        QVERIFY(GeburtstageInTerminkalender(*db, false));
        // The order of the columns matters, because the checks below address them by position.
        QSqlQuery t
            = db->exec(u"SELECT Betreff, TerminNotiz, Beginn, Ende, BeginnDatum, Color, Shape, Geburtstag,"
                       " AllDayEventOutlook, Referenz, Kundennummer, PNachname, PFarbe, Personalnummer"
                       " FROM TermineNeu WHERE UID = '{G1}'"_s);
        QVERIFY(t.next());
        QCOMPARE(t.value(0).toString(), betreff);
        QCOMPARE(t.value(1).toString(), notiz);
        const QDateTime tag(QDate(2027, 1, 9), QTime(0, 0));
        // Start, end and start date are all midnight of the birthday: the entry is an all-day one
        // and has no length of its own. The values go through fromDb because the engines return
        // dates and booleans in different forms.
        for (int spalte : { 2, 3, 4 })
            QCOMPARE(kalvero::db::fromDb(t.value(spalte), ColumnType::DateTime).toDateTime(), tag);
        QCOMPARE(t.value(5).toInt(), 12303359);
        QCOMPARE(t.value(6).toInt(), 0);
        QVERIFY(kalvero::db::fromDb(t.value(7), ColumnType::Bool).toBool());
        QVERIFY(kalvero::db::fromDb(t.value(8), ColumnType::Bool).toBool());
        // From here on the values are those of the birthday row. The test adds no staff member
        // 1000, so the name and colour stored with the birthday remain.
        QCOMPARE(t.value(9).toInt(), 7);
        QCOMPARE(t.value(10).toString(), u"K7"_s);
        QCOMPARE(t.value(11).toString(), u"Berater"_s);
        QCOMPARE(t.value(12).toInt(), 255);
        QCOMPARE(t.value(13).toInt(), 1000);
    }

    void wiedervorlageAchtBisAchtUhrFuenf_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void wiedervorlageAchtBisAchtUhrFuenf()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        db->exec(
            u"INSERT INTO stamm (Referenz, Nachname, Vorname, Kundennummer) VALUES (3, 'Öztürk', 'Ayşe', 'K3')"_s);
        // Of the three services only the first has both a contact and a follow-up date. The second
        // lacks the date and must get no appointment, the third lacks the contact reference. The
        // nulls carry a type so that the driver binds them as a date and a number.
        leistungAnlegen(*db, u"{L1}"_s, 3, QDateTime(QDate(2027, 2, 28), QTime(0, 0)));
        leistungAnlegen(*db, u"{L2}"_s, 3, QVariant(QMetaType(QMetaType::QDateTime)));
        leistungAnlegen(*db, u"{L3}"_s, QVariant(QMetaType(QMetaType::Double)),
            QDateTime(QDate(2027, 3, 1), QTime(0, 0)));
        QVERIFY(LeistungenInTerminkalender(*db));

        QCOMPARE(uids(*db, terminartLeistung), QStringList { u"{L1}"_s });
        // A service without a contact reference is not merely passed over: the run removes its row
        // from leistungen.
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM leistungen WHERE LEISTGUID = '{L3}'"_s).toInt(), 0);
        QSqlQuery t = db->exec(u"SELECT Beginn, Ende, Betreff, TerminNotiz, Color, Nachname FROM TermineNeu"
                               " WHERE UID = '{L1}'"_s);
        QVERIFY(t.next());
        // The follow-up date is stored as midnight, but the appointment is placed at 8:00 and
        // lasts five minutes, so 28 February 00:00 becomes 08:00 to 08:05.
        QCOMPARE(kalvero::db::fromDb(t.value(0), ColumnType::DateTime).toDateTime(),
            QDateTime(QDate(2027, 2, 28), QTime(8, 0)));
        QCOMPARE(kalvero::db::fromDb(t.value(1), ColumnType::DateTime).toDateTime(),
            QDateTime(QDate(2027, 2, 28), QTime(8, 5)));
        // Name and number come from the contact with Referenz 3 and not from the service row,
        // which was inserted with 'Alt' and 'K0'. The note is the kind of service.
        QCOMPARE(t.value(2).toString(), u"AK-WV: Öztürk, Ayşe K3"_s);
        QCOMPARE(t.value(3).toString(), u"Depotcheck"_s);
        QCOMPARE(t.value(4).toInt(), 16762052);
        QCOMPARE(t.value(5).toString(), u"Öztürk"_s);
        // The run also writes the contact's data back to the service itself, so K0 has become K3
        // there.
        QCOMPARE(db->scalar(u"SELECT Kundennummer FROM leistungen WHERE LEISTGUID = '{L1}'"_s).toString(),
            u"K3"_s);
    }

    void zweiLaeufeGleicheSchluessel_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Running both rewrites twice must give the same set of keys, or anything that refers to an
    // appointment by its UID would lose it at the next connect.
    void zweiLaeufeGleicheSchluessel()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        db->exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname) VALUES (3, 'Roth', 'Eva')"_s);
        geburtstagAnlegen(*db, u"{G1}"_s, 50);
        geburtstagAnlegen(*db, u"{G2}"_s, 60);
        leistungAnlegen(*db, u"{L1}"_s, 3, QDateTime(QDate(2027, 2, 1), QTime(0, 0)));
        // This service starts without a GUID. The first run has to store the one it assigns,
        // because a key made up anew in each run would make the two lists differ.
        leistungAnlegen(*db, QString(), 3, QDateTime(QDate(2027, 2, 2), QTime(0, 0)));
        // An appointment of kind 0 is no product of the rewrites and must survive both. The one
        // bound value serves as start and end.
        db->exec(u"INSERT INTO TermineNeu (UID, TerminArt, Beginn, Ende) VALUES ('{EIGEN}', 0, :t, :t)"_s,
            { { u"t"_s, QDateTime(QDate(2027, 1, 1), QTime(9, 0)) } });

        QStringList erste;
        for (int lauf = 0; lauf < 2; ++lauf) {
            QVERIFY(GeburtstageInTerminkalender(*db, false));
            QVERIFY(LeistungenInTerminkalender(*db));
            const QStringList alle = spalteAlsText(*db, u"SELECT UID FROM TermineNeu ORDER BY UID"_s);
            if (lauf == 0)
                erste = alle;
            else
                QCOMPARE(alle, erste);
        }
        // Two birthdays, two services and the appointment entered by hand make five.
        QCOMPARE(erste.size(), 5);
        QVERIFY(erste.contains(u"{EIGEN}"_s));
        QCOMPARE(uids(*db, terminartGeburtstagstermin), (QStringList { u"{G1}"_s, u"{G2}"_s }));
        // The service without GUID got one of its own, and its appointment carries it.
        QCOMPARE(spalteAlsText(*db, u"SELECT LEISTGUID FROM leistungen ORDER BY LEISTGUID"_s),
            uids(*db, terminartLeistung));
    }

    void zweiterVerbindungsaufbauSchreibtKeinenTermin_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // The rewrites give their appointments the staff member and colour the daily upkeep would
    // give them, so the upkeep and the rewrites of the next connect find nothing to change.
    void zweiterVerbindungsaufbauSchreibtKeinenTermin()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        // Staff member 1000 has colour 0 and 1001 a colour of its own, which covers both ways the
        // colour of an appointment is chosen.
        db->exec(u"INSERT INTO Personal (Personalnummer, Nachname, Vorname, Farbe) VALUES (1000, 'Sommer',"
                 " 'Lena', 0), (1001, 'Kaya', 'Deniz', 65280)"_s);
        db->exec(
            u"INSERT INTO stamm (Referenz, Nachname, Vorname, Kundennummer) VALUES (3, 'Roth', 'Eva', 'K3'),"
            " (7, 'Weiß', 'Jörg', 'K7')"_s);
        // Staff names of another member than the row's, as a birthday row keeps them after
        // its contact changed hands.
        geburtstagAnlegen(*db, u"{G1}"_s, 50);
        db->exec(u"UPDATE Geburtsdaten SET Personalnummer = 1001 WHERE GEBGUID = '{G1}'"_s);
        geburtstagAnlegen(*db, u"{G2}"_s, 60);
        geburtstagAnlegen(*db, u"{G3}"_s, 70);
        // This birthday has no staff member at all, and the next one names a number that Personal
        // does not contain. Both must settle after one connect just like the ordinary cases.
        db->exec(u"UPDATE Geburtsdaten SET Personalnummer = NULL, PFarbe = NULL WHERE GEBGUID = '{G3}'"_s);
        geburtstagAnlegen(*db, u"{G4}"_s, 80);
        db->exec(u"UPDATE Geburtsdaten SET Personalnummer = 4711 WHERE GEBGUID = '{G4}'"_s);
        leistungAnlegen(*db, u"{L1}"_s, 3, QDateTime(QDate(2027, 2, 1), QTime(0, 0)));
        db->exec(u"INSERT INTO TermineNeu (UID, TerminArt, Referenz, Personalnummer, Beginn, Ende)"
                 " VALUES ('{EIGEN}', 0, 3, 1001, :t, :t)"_s,
            { { u"t"_s, QDateTime(QDate(2027, 1, 1), QTime(9, 0)) } });

        QVERIFY(kalenderpflegeEinesVerbindungsaufbaus(*db));
        // The write counter is set up after the first connect, since that one has to create the
        // appointments. What it counts is therefore the work of the second connect alone, and a
        // single rewritten row makes the test fail.
        schreibzaehlerAnlegen(*db, { u"TermineNeu"_s });
        QVERIFY(kalenderpflegeEinesVerbindungsaufbaus(*db));
        QCOMPARE(geschriebeneZeilen(*db), 0);

        QSqlQuery t
            = db->exec(u"SELECT UID, Personalnummer, PNachname, PFarbe FROM TermineNeu ORDER BY UID"_s);
        // A known staff number supplies name and colour from Personal, and colour 0 becomes
        // 16777215, as {G2} shows. Without a number, {G3} gets 0 and the same colour but keeps the
        // name of its row. The unknown 4711 leaves name and colour as the birthday has them. The
        // service has no staff name, hence the two blanks in its text.
        const QStringList erwartet { u"{EIGEN} 1001 Kaya 65280"_s, u"{G1} 1001 Kaya 65280"_s,
            u"{G2} 1000 Sommer 16777215"_s, u"{G3} 0 Berater 16777215"_s, u"{G4} 4711 Berater 255"_s,
            u"{L1} 0  16777215"_s };
        QStringList gelesen;
        while (t.next())
            gelesen.append(u"%1 %2 %3 %4"_s.arg(
                t.value(0).toString(), t.value(1).toString(), t.value(2).toString(), t.value(3).toString()));
        QCOMPARE(gelesen, erwartet);
    }

    void vonHandGeaenderterTerminWirdErsetzt_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A generated appointment changed by hand is built again as its source row gives it by the
    // comparison of the whole register the first connect of a day asks for.
    void vonHandGeaenderterTerminWirdErsetzt()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        geburtstagAnlegen(*db, u"{G1}"_s, 50);
        geburtstagAnlegen(*db, u"{G2}"_s, 60);
        QVERIFY(GeburtstageInTerminkalender(*db, false));
        // The subject is remembered as generated, so the check at the end does not depend on the
        // wording used by either engine.
        const QString vorher = db->scalar(u"SELECT Betreff FROM TermineNeu WHERE UID = '{G1}'"_s).toString();
        // The edits go to the appointments and not to their source rows, so the change count does
        // not move. Subject, completion time and alarm are altered to show that the later
        // comparison covers more than the subject.
        db->exec(u"UPDATE TermineNeu SET Betreff = 'geändert', TerminErledigt = :t WHERE UID = '{G1}'"_s,
            { { u"t"_s, QDateTime(QDate(2027, 1, 9), QTime(10, 0)) } });
        db->exec(u"UPDATE TermineNeu SET Alarm = TRUE WHERE UID = '{G2}'"_s);
        // Nothing has been counted since the last build, so this call succeeds without touching
        // the edit.
        QVERIFY(GeburtstageInTerminkalender(*db, false));
        QCOMPARE(
            db->scalar(u"SELECT Betreff FROM TermineNeu WHERE UID = '{G1}'"_s).toString(), u"geändert"_s);
        // Asking for a new build makes the next call compare the whole register despite the
        // unchanged count. The subject is then back to its generated text, the completion time is
        // null again and the alarm is off.
        kalvero::schema::geburtstagskalenderstand::neuBauen(*db);
        QVERIFY(GeburtstageInTerminkalender(*db, false));
        QCOMPARE(db->scalar(u"SELECT Betreff FROM TermineNeu WHERE UID = '{G1}'"_s).toString(), vorher);
        QVERIFY(db->scalar(u"SELECT TerminErledigt FROM TermineNeu WHERE UID = '{G1}'"_s).isNull());
        QVERIFY(
            !wertAls(*db, u"SELECT Alarm FROM TermineNeu WHERE UID = '{G2}'"_s, ColumnType::Bool).toBool());
    }

    // Each row gives one change, the age option of the second call and the calendar expected
    // afterwards. All start with {G1} turning 50, which is shown, and {G2} turning 42, which is
    // not. The words "von Hand" in the expectation mean that the calendar was kept, their absence
    // that it was rebuilt. Setting {G2} to 60, for example, adds it and also wipes the edit on
    // {G1}.
    void quellenZaehlen_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("aenderung");
        QTest::addColumn<bool>("alleAlter");
        QTest::addColumn<QString>("erwartet");
        const struct
        {
            const char *name;
            const char *aenderung;
            bool alleAlter;
            const char *erwartet;
        } zeilen[] = {
            { "nothing changed: kept as built", "", false, "{G1} Sommer von Hand" },
            { "birthday reaches a milestone", "UPDATE Geburtsdaten SET %ALTER% = 60 WHERE GEBGUID = '{G2}'",
                false, "{G1} Sommer, {G2} Sommer" },
            { "birthday out of the calendar", "UPDATE Geburtsdaten SET GebKal = FALSE WHERE GEBGUID = '{G1}'",
                false, "" },
            { "birthday row deleted", "DELETE FROM Geburtsdaten WHERE GEBGUID = '{G1}'", false, "" },
            { "contact without birthday rows saved: kept", "DELETE FROM Geburtsdaten WHERE Referenz = 999",
                false, "{G1} Sommer von Hand" },
            { "birthday row inserted",
                "INSERT INTO Geburtsdaten (GEBGUID, GebDatLfd, %ALTER%, GebKal, Personalnummer)"
                " SELECT '{G3}', GebDatLfd, 70, GebKal, Personalnummer FROM Geburtsdaten WHERE GEBGUID = "
                "'{G1}'",
                false, "{G1} Sommer, {G3} Sommer" },
            { "staff member renamed", "UPDATE Personal SET Nachname = 'Winter' WHERE Personalnummer = 1000",
                false, "{G1} Winter" },
            { "staff member deleted", "DELETE FROM Personal WHERE Personalnummer = 1000", false,
                "{G1} Berater" },
            { "other staff column: kept",
                "UPDATE Personal SET Telefon = '0711 2' WHERE Personalnummer = 1000", false,
                "{G1} Sommer von Hand" },
            { "display option switched", "UPDATE sysdat SET AnzeigeGeburtstage = TRUE", false,
                "{G1} Sommer" },
            { "other setting: kept", "UPDATE sysdat SET Hilfetexte = NOT COALESCE(Hilfetexte, FALSE)", false,
                "{G1} Sommer von Hand" },
            { "built before for milestones only", "", true, "{G1} Sommer, {G2} Sommer" },
            { "count row gone: built every time",
                "DELETE FROM Schluesselzaehler WHERE Tabelle = 'Geburtstagskalender'", false, "{G1} Sommer" },
        };
        // Qt Test needs distinct row names to be useful in a report, so the engine is put in front
        // of the case name.
        for (const auto &zeile : zeilen) {
            for (const bool postgres : { false, true })
                QTest::addRow("%s %s", postgres ? "postgres" : "sqlite", zeile.name)
                    << postgres << QString::fromUtf8(zeile.aenderung) << zeile.alleAlter
                    << QString::fromUtf8(zeile.erwartet);
        }
    }

    // Triggers count the changes to the register, the staff names and the display option; a
    // connect without any since the calendar was built leaves it as it is (a hand-changed subject
    // shows that nothing was rewritten), any counted change rebuilds it from the register.
    void quellenZaehlen()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, aenderung);
        QFETCH(bool, alleAlter);
        QFETCH(QString, erwartet);
        // The macro is reached for PostgreSQL rows only, so the SQLite rows also run where no such
        // server is available.
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        auto db = neueHauptdatenbank(postgres);
        db->exec(
            u"INSERT INTO Personal (Personalnummer, Nachname, Vorname, Farbe) VALUES (1000, 'Sommer', 'Lena', 0)"_s);
        geburtstagAnlegen(*db, u"{G1}"_s, 50);
        geburtstagAnlegen(*db, u"{G2}"_s, 42);
        // This first build uses the milestone filter. In the row that asks for every age later, it
        // is the changed option alone that forces the rebuild.
        QVERIFY(GeburtstageInTerminkalender(*db, false));
        db->exec(u"UPDATE TermineNeu SET Betreff = 'von Hand' WHERE UID = '{G1}'"_s);
        // An empty statement means that nothing is changed between the two calls. The placeholder
        // is filled in here because quoting the age column needs the open connection.
        if (!aenderung.isEmpty())
            db->exec(aenderung.replace(u"%ALTER%"_s, db->quoteIdentifier(u"Alter"_s)));
        QVERIFY(GeburtstageInTerminkalender(*db, alleAlter));
        // Each appointment becomes its UID and staff name, plus a suffix if the edited subject is
        // still there. COALESCE is needed because joining text with a null name would make the
        // whole value null. An empty calendar yields an empty string.
        const QStringList termine = spalteAlsText(*db,
            u"SELECT UID || ' ' || COALESCE(PNachname, '') || CASE WHEN Betreff = 'von Hand' THEN ' von Hand'"
            " ELSE '' END FROM TermineNeu WHERE TerminArt = 6 ORDER BY UID"_s);
        QCOMPARE(termine.join(u", "_s), erwartet);
    }

    void trigger_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A database made before the count gets its triggers at the next connect or repair; what
    // changed before was not counted, so the next rewrite reads everything.
    void trigger()
    {
        KALVERO_ENGINE_ROW();
        namespace stand = kalvero::schema::geburtstagskalenderstand;
        auto db = neueHauptdatenbank(postgres);
        // A new main database already has the triggers, so there is nothing to add and the answer
        // is false.
        QVERIFY(!stand::sicherstellen(*db));
        geburtstagAnlegen(*db, u"{G1}"_s, 50);
        QVERIFY(GeburtstageInTerminkalender(*db, false));
        for (const char *name : { "geburtstagskalender_geburtsdaten_insert",
                 "geburtstagskalender_geburtsdaten_update", "geburtstagskalender_geburtsdaten_delete",
                 "geburtstagskalender_personal_insert", "geburtstagskalender_personal_update",
                 "geburtstagskalender_personal_delete", "geburtstagskalender_sysdat_update" }) {
            // The table is the middle part of the trigger name:
            // "geburtstagskalender_personal_insert" gives "personal". PostgreSQL requires the
            // table when a trigger is dropped, SQLite does not accept one.
            const QString tabelle = QString::fromLatin1(name).section(u'_', 1, 1);
            db->exec(postgres ? u"DROP TRIGGER %1 ON %2"_s.arg(QString::fromLatin1(name), tabelle)
                              : u"DROP TRIGGER %1"_s.arg(QString::fromLatin1(name)));
        }
        // With the triggers gone this change passes unnoticed, and the count read next is still
        // the one the calendar was built at. Comparing counts alone would therefore keep {G1} in
        // the calendar.
        db->exec(u"UPDATE Geburtsdaten SET GebKal = FALSE WHERE GEBGUID = '{G1}'"_s);
        const QVariant vorher = stand::stand(*db);
        // The first call puts the triggers back and says so, the second finds them in place.
        // Restoring them also clears the record of the last build, and that null is what makes the
        // next rewrite read the register.
        QVERIFY(stand::sicherstellen(*db));
        QVERIFY(!stand::sicherstellen(*db));
        QVERIFY(stand::gebautBei(*db, false).isNull());
        QVERIFY(GeburtstageInTerminkalender(*db, false));
        QVERIFY(uids(*db, terminartGeburtstagstermin).isEmpty());
        // Neither restoring the triggers nor rewriting the calendar may raise the count, or the
        // calendar would look outdated straight after it was built.
        QCOMPARE(stand::stand(*db), vorher);
        // One changed birthday row raises the count by exactly one, which proves that the restored
        // triggers work.
        db->exec(u"UPDATE Geburtsdaten SET GebKal = TRUE WHERE GEBGUID = '{G1}'"_s);
        QCOMPARE(stand::stand(*db).toDouble(), vorher.toDouble() + 1);
    }

    void fehlgeschlagenerNeuaufbauBehaeltAlteEintraege_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A birthday whose key a hand-made appointment already uses makes the insert fail: the
    // entries of the last run stay, and the caller is told.
    void fehlgeschlagenerNeuaufbauBehaeltAlteEintraege()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        geburtstagAnlegen(*db, u"{G1}"_s, 50);
        QVERIFY(GeburtstageInTerminkalender(*db, false));
        // The new birthday and the appointment inserted next share the key {BELEGT}. Since the
        // appointment is of kind 0, the rewrite does not clear it away and the two collide.
        geburtstagAnlegen(*db, u"{BELEGT}"_s, 60);
        db->exec(u"INSERT INTO TermineNeu (UID, TerminArt, Beginn, Ende) VALUES ('{BELEGT}', 0, :t, :t)"_s,
            { { u"t"_s, QDateTime(QDate(2027, 1, 1), QTime(9, 0)) } });
        QVERIFY(!GeburtstageInTerminkalender(*db, false));
        // The old entry for {G1} is still there and nothing of the failed run is left. The
        // appointment {BELEGT} is missing from the list because it is of another kind.
        QCOMPARE(uids(*db, terminartGeburtstagstermin), QStringList { u"{G1}"_s });
    }
};

// The tests need no window system, so the program runs with a QCoreApplication. The moc output is
// included below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestKalendereintraege)
#include "tst_kalendereintraege.moc"
