/*
 * Checks the queries behind the day lists (appointments, follow-ups, acquisitions, birthdays and
 * tasks) and the reading and writing of panel places in an INI file. Each database test takes a
 * new main database, puts in rows just inside and just outside the limits, and compares one column
 * of the result, so a single comparison covers both the choice of rows and their order. These
 * tests run once on SQLite and once on PostgreSQL and share one fixed period. The panel test needs
 * no database and works on a small file it writes itself.
 */
#include "../core/hauptdatenbank.h"
#include "correspondence/aufgaben/aufgabenregeln.h"
#include "correspondence/heute/todayregeln.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"
#include "platform/ini/inifile.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::QueryDataset;

namespace {

// Fixed days keep the results independent of the clock. The period covers three days, and the
// tests step outside it with addDays: 9 March is yesterday, 13 March the day after the last.
const QDate todayHeute(2026, 3, 10);
const QDate todayBis(2026, 3, 12);

QDateTime todayUm(const QDate &tag, int stunde, int minute)
{
    return QDateTime(tag, QTime(stunde, minute));
}

// Inserts one row into TermineNeu, which feeds both the appointment and the follow-up list; art
// helps decide where the row shows up. The default referenz of 0 is for rows that need no contact,
// and the default erledigt leaves the entry open.
void todayTermin(Connection &db, const QString &betreff, const QDateTime &beginn, int art, bool geburtstag,
    double referenz = 0, const QDateTime &erledigt = {})
{
    // The start is stored three ways that must agree: 10 March 18:00 gives that value in Beginn,
    // 10 March 00:00 in BeginnDatum and 30.12.1899 18:00 in BeginnUhrzeit. The end is 900 seconds
    // later, so an entry at 23:50 ends at 00:05 on the next day. An invalid erledigt is bound as
    // an empty QVariant, which means NULL.
    db.exec(
        u"INSERT INTO TermineNeu (UID, Betreff, TerminNotiz, Beginn, Ende, BeginnDatum, BeginnUhrzeit,"
        " TerminArt, Geburtstag, Referenz, TerminErledigt) VALUES (:uid, :betreff, :betreff, :beginn, :ende,"
        " :datum, :uhrzeit, :art, :geburtstag, :referenz, :erledigt)"_s,
        { { u"uid"_s, kalvero::db::newGuid() }, { u"betreff"_s, betreff }, { u"beginn"_s, beginn },
            { u"ende"_s, beginn.addSecs(900) }, { u"datum"_s, QDateTime(beginn.date(), QTime(0, 0)) },
            { u"uhrzeit"_s, QDateTime(QDate(1899, 12, 30), beginn.time()) }, { u"art"_s, art },
            { u"geburtstag"_s, kalvero::db::toDb(geburtstag, db.dialect()) }, { u"referenz"_s, referenz },
            { u"erledigt"_s, erledigt.isValid() ? QVariant(erledigt) : QVariant() } });
}

// The values of one column of the list between today and the last day shown, in list order.
QStringList todaySpalte(const std::shared_ptr<Connection> &db, Todayliste liste, const QString &spalte)
{
    // The query has to be prepared before its limits are bound, and both must happen before open.
    QueryDataset abfrage(db);
    todayAbfrageVorbereiten(abfrage, liste);
    todayGrenzenBinden(abfrage, liste, todayGrenzen(todayHeute, todayBis));
    abfrage.open();
    QStringList werte;
    // Rows are taken as they come, without sorting, so that the callers can check the order of the
    // query. A NULL turns into an empty string here.
    for (abfrage.first(); !abfrage.eof(); abfrage.next())
        werte << abfrage.value(spalte).toString();
    return werte;
}

} // namespace

class TestTodayregeln : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void grenzen()
    {
        // The upper limit is 23:59:51 on the last day and not its midnight; otherwise entries
        // during that day would be lost.
        const Todaygrenzen g = todayGrenzen(todayHeute, todayBis);
        QCOMPARE(g.heute, QDateTime(todayHeute, QTime(0, 0)));
        QCOMPARE(g.bis, QDateTime(todayBis, QTime(23, 59, 51)));
        QCOMPARE(todayDatumstext(todayBis), u"12.03.2026"_s);
    }

    // Qt Test finds the rows of a test by its name plus "_data", so each database test has a small
    // slot that calls this one. Slots with that ending are not run as tests themselves.
    void engines_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::newRow("sqlite") << false;
        QTest::newRow("postgres") << true;
    }

    // 23:50 on the last day is in, 00:05 of the next day out, yesterday out; the mirrored
    // acquisition follow-ups and birthdays never appear among the appointments.
    void termine_data()
    {
        engines_data();
    }
    void termine()
    {
        KALVERO_ENGINE_ROW();
        const auto db = neueHauptdatenbank(postgres);
        // Inserted first but expected last, so the comparison fails if the query returns rows in
        // the order of insertion.
        todayTermin(*db, u"spät am letzten Tag"_s, todayUm(todayBis, 23, 50), 0, false);
        todayTermin(*db, u"nach dem letzten Tag"_s, todayUm(todayBis.addDays(1), 0, 5), 0, false);
        todayTermin(*db, u"gestern"_s, todayUm(todayHeute.addDays(-1), 10, 0), 0, false);
        // Starts exactly on the lower limit, which must count as inside.
        todayTermin(*db, u"heute früh"_s, todayUm(todayHeute, 0, 0), 2, false);
        // This row and the next lie within the period, so only their kind and birthday flag can
        // keep them out.
        todayTermin(*db, u"AK-WV"_s, todayUm(todayHeute, 8, 0), 5, true);
        todayTermin(*db, u"Geburtstag"_s, todayUm(todayHeute, 9, 0), 6, true);
        // Kind 1 belongs in this list as well as in the follow-up list.
        todayTermin(*db, u"Wiedervorlage"_s, todayUm(todayHeute, 11, 0), 1, false);
        QCOMPARE(todaySpalte(db, Todayliste::Termine, u"Betreff"_s),
            (QStringList { u"heute früh"_s, u"Wiedervorlage"_s, u"spät am letzten Tag"_s }));
    }

    // An open follow-up due last week is shown whatever the last day is; a done one is not, nor
    // one without a contact; the order is by day, then time.
    void wiedervorlagen_data()
    {
        engines_data();
    }
    void wiedervorlagen()
    {
        KALVERO_ENGINE_ROW();
        const auto db = neueHauptdatenbank(postgres);
        // Contact 7 is the only one in the table; the row with reference 8 below finds no match.
        db->exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname) VALUES (7, 'Müller', 'Hans')"_s);
        todayTermin(*db, u"letzte Woche"_s, todayUm(todayHeute.addDays(-7), 9, 0), 1, false, 7);
        // Day, kind and contact equal those of the row above, so the completion time alone must
        // exclude this one.
        todayTermin(*db, u"erledigt"_s, todayUm(todayHeute.addDays(-7), 9, 0), 1, false, 7,
            todayUm(todayHeute.addDays(-6), 9, 0));
        todayTermin(*db, u"ohne Kontakt"_s, todayUm(todayHeute, 9, 0), 1, false, 8);
        todayTermin(*db, u"heute spät"_s, todayUm(todayHeute, 18, 0), 1, false, 7);
        todayTermin(*db, u"heute früh"_s, todayUm(todayHeute, 7, 30), 1, false, 7);
        // Open follow-ups have no lower limit, but the upper one still holds: 13 March is too
        // late.
        todayTermin(*db, u"nach dem letzten Tag"_s, todayUm(todayBis.addDays(1), 7, 0), 1, false, 7);
        todayTermin(*db, u"ein Termin"_s, todayUm(todayHeute, 7, 0), 0, false, 7);
        QCOMPARE(todaySpalte(db, Todayliste::Wiedervorlagen, u"WVGrund"_s),
            (QStringList { u"letzte Woche"_s, u"heute früh"_s, u"heute spät"_s }));
        // value(0) gives an empty string for an empty list, so a missing row shows up as a failed
        // comparison and not as an access out of range.
        QCOMPARE(todaySpalte(db, Todayliste::Wiedervorlagen, u"Nachname"_s).value(0), u"Müller"_s);
        // Opened directly because todaySpalte turns values into text, and here the date and time
        // themselves matter. The first row is the entry of 3 March at 09:00: its day must come
        // back as midnight, while for WVUhrzeit only the time part counts.
        QueryDataset abfrage(db);
        todayAbfrageVorbereiten(abfrage, Todayliste::Wiedervorlagen);
        todayGrenzenBinden(abfrage, Todayliste::Wiedervorlagen, todayGrenzen(todayHeute, todayBis));
        abfrage.open();
        QCOMPARE(abfrage.value(u"WVDatum"_s).toDateTime(), QDateTime(todayHeute.addDays(-7), QTime(0, 0)));
        QCOMPARE(abfrage.value(u"WVUhrzeit"_s).toDateTime().time(), QTime(9, 0));
    }

    // An acquisition follow-up whose contact was deleted is still listed, with empty contact columns.
    void akquisitionen_data()
    {
        engines_data();
    }
    void akquisitionen()
    {
        KALVERO_ENGINE_ROW();
        const auto db = neueHauptdatenbank(postgres);
        db->exec(u"INSERT INTO stamm (Referenz, Nachname, TelefonPrivat) VALUES (7, 'Müller', '0211 1')"_s);
        // Due days are stored as midnight, so 12 March falls before the upper limit and 13 March
        // after it.
        const auto leistung = [&](double referenz, const QString &art, const QDate &tag) {
            db->exec(
                u"INSERT INTO leistungen (Referenz, Leistungsart, Wiedervorlagedatum) VALUES (:r, :a, :t)"_s,
                { { u"r"_s, referenz }, { u"a"_s, art }, { u"t"_s, QDateTime(tag, QTime(0, 0)) } });
        };
        leistung(9, u"ohne Kontakt"_s, todayHeute.addDays(-3));
        leistung(7, u"fällig"_s, todayBis);
        leistung(7, u"später"_s, todayBis.addDays(1));
        QCOMPARE(todaySpalte(db, Todayliste::Akquisitionen, u"Leistungsart"_s),
            (QStringList { u"ohne Kontakt"_s, u"fällig"_s }));
        // Same rows in the same order as above: the first entry is the one without a contact,
        // whose NULL number reads as an empty string.
        QCOMPARE(todaySpalte(db, Todayliste::Akquisitionen, u"TelefonPrivat"_s),
            (QStringList { QString(), u"0211 1"_s }));
    }

    // Birthdays from today on (yesterday's is past); open tasks due up to the last day, overdue
    // ones included, the placeholder and done tasks not.
    void geburtstageUndAufgaben_data()
    {
        engines_data();
    }
    void geburtstageUndAufgaben()
    {
        KALVERO_ENGINE_ROW();
        const auto db = neueHauptdatenbank(postgres);
        // The days are 9, 10, 12 and 13 March, so both ends of the period are tested from either
        // side.
        for (const auto &[name, tag] :
            { std::pair { u"gestern"_s, todayHeute.addDays(-1) }, std::pair { u"heute"_s, todayHeute },
                std::pair { u"übermorgen"_s, todayBis }, std::pair { u"danach"_s, todayBis.addDays(1) } })
            db->exec(u"INSERT INTO Geburtsdaten (GEBGUID, Nachname, GebDatlfd) VALUES (:id, :name, :tag)"_s,
                { { u"id"_s, kalvero::db::newGuid() }, { u"name"_s, name },
                    { u"tag"_s, QDateTime(tag, QTime(0, 0)) } });
        QCOMPARE(todaySpalte(db, Todayliste::Geburtstage, u"Nachname"_s),
            (QStringList { u"heute"_s, u"übermorgen"_s }));

        // Must exist before the list is read, or leaving it out would not be tested.
        aufgabePlatzhalterSicherstellen(*db);
        const auto aufgabe = [&](const QString &betreff, const QDateTime &faellig, bool erledigt) {
            db->exec(u"INSERT INTO Notizen (\"key\", Subject, DueDate, Complete) VALUES (:k, :s, :d, :c)"_s,
                { { u"k"_s, kalvero::db::newGuid() }, { u"s"_s, betreff }, { u"d"_s, faellig },
                    { u"c"_s, kalvero::db::toDb(erledigt, db->dialect()) } });
        };
        // Due on 18 February; unlike birthdays, tasks have no lower limit.
        aufgabe(u"überfällig"_s, todayUm(todayHeute.addDays(-20), 9, 0), false);
        aufgabe(u"erledigt"_s, todayUm(todayHeute, 9, 0), true);
        aufgabe(u"letzter Tag"_s, todayUm(todayBis, 23, 50), false);
        aufgabe(u"später"_s, todayUm(todayBis.addDays(1), 0, 5), false);
        QCOMPARE(todaySpalte(db, Todayliste::Aufgaben, u"Subject"_s),
            (QStringList { u"überfällig"_s, u"letzter Tag"_s }));
    }

    void panellage_data()
    {
        QTest::addColumn<QString>("inhalt");
        QTest::addColumn<QRect>("rahmen");
        QTest::addColumn<int>("volleHoehe");
        QTest::addColumn<bool>("eingeklappt");
        const Panellage standard = todayStandardlage(Todayliste::Aufgaben);
        QTest::newRow("no section gives the standard place")
            << QString() << standard.rahmen << standard.volleHoehe << false;
        QTest::newRow("a stored place")
            << u"[Panel3]\nTop=40\nLeft=30\nHeight=300\nFullHeight=300\nWidth=500\nCollaps=0\n"_s
            << QRect(30, 40, 500, 300) << 300 << false;
        // The frame shrinks to the caption height, while 300 is kept apart for unfolding.
        QTest::newRow("a folded panel keeps its full height")
            << u"[Panel3]\nTop=40\nLeft=30\nHeight=24\nFullHeight=300\nWidth=500\nCollaps=1\n"_s
            << QRect(30, 40, 500, todayKopfhoehe) << 300 << true;
        // Negative coordinates become 0, whereas the width of 2 and the heights of 3 and 0 give
        // way to the standard sizes.
        QTest::newRow("sizes below a caption and negative places are mended")
            << u"[Panel3]\nTop=-5\nLeft=-9\nHeight=3\nFullHeight=0\nWidth=2\nCollaps=0\n"_s
            << QRect(0, 0, standard.rahmen.width(), standard.volleHoehe) << standard.volleHoehe << false;
    }
    void panellage()
    {
        QFETCH(QString, inhalt);
        // Only the first eight characters of the row name are used, such as "a stored" and "a
        // folded", so a new row needs a different beginning to get its own directory.
        const QString datei
            = kalvero::test::freshDir(QString::fromLatin1(QTest::currentDataTag()).left(8)) + u"/Today.INI"_s;
        QFile f(datei);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(inhalt.toUtf8());
        f.close();
        kalvero::IniFile ini(datei);
        const Panellage lage = panellageLesen(ini, u"Panel3"_s, todayStandardlage(Todayliste::Aufgaben));
        QTEST(lage.rahmen, "rahmen");
        QTEST(lage.volleHoehe, "volleHoehe");
        QTEST(lage.eingeklappt, "eingeklappt");

        // The empty Panellage as fallback makes a lost value visible: with lage itself as
        // fallback, the comparison would pass even if nothing had been written.
        panellageSchreiben(ini, u"Panel3"_s, lage);
        QCOMPARE(panellageLesen(ini, u"Panel3"_s, Panellage {}), lage);
    }
};

// No GUI application is needed, as QRect belongs to Qt Core. The moc file is included because the
// Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestTodayregeln)
#include "tst_todayregeln.moc"
