/*
 * Checks which appointments the calendar's selections load, and how a loaded row turns into a
 * planner entry. A selection is an SQL text with its parameters; auswahlLesen() runs it and
 * returns the UIDs found. The tests with an engine column put one appointment into a new main
 * database and ask whether its UID is among the results. Their rows are doubled by
 * beideMaschinen(), so SQLite and PostgreSQL have to agree on each limit. The remaining tests need
 * one engine or no database at all.
 */
#include "../core/hauptdatenbank.h"
#include "correspondence/kalender/planereintrag.h"
#include "correspondence/kalender/terminauswahl.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"
#include "termintabelle.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::QueryDataset;

namespace {

// The day the planner shows first in these tests: Tuesday 10 March 2026.
const QDate auswahlTag(2026, 3, 10);

QDateTime auswahlUm(const QDate &tag, int stunde, int minute = 0)
{
    return QDateTime(tag, QTime(stunde, minute));
}

// The UIDs the selection reads, in its order.
QStringList auswahlLesen(const std::shared_ptr<Connection> &db, const Terminauswahl &auswahl)
{
    QueryDataset q(db);
    q.setSql(auswahl.sql);
    // The parameters are bound and the sort column is set before open(), which runs the query with
    // them. The order of the returned UIDs therefore comes from this helper's sort on Beginn.
    for (auto it = auswahl.parameter.cbegin(); it != auswahl.parameter.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.setSort(u"Beginn"_s);
    q.open();
    QStringList uids;
    for (q.first(); !q.eof(); q.next())
        uids << q.value(u"UID"_s).toString();
    return uids;
}

// Calls the given function once per engine, SQLite first, with the name for the row titles and the
// flag for the postgres column. A row added inside it is tested on both.
void beideMaschinen(const std::function<void(const char *engine, bool postgres)> &zeilen)
{
    for (const bool postgres : { false, true })
        zeilen(postgres ? "postgres" : "sqlite", postgres);
}

// A table row named after the engine and what it shows.
QTestData &maschinenZeile(const char *engine, const char *name)
{
    // The engine in front keeps the row names distinct, as in "sqlite birthday" and "postgres
    // birthday". The temporary string may go at the end of the line, because QTest::newRow copies
    // the name.
    return QTest::newRow(qPrintable(u"%1 %2"_s.arg(QString::fromLatin1(engine), QString::fromLatin1(name))));
}

} // namespace

// Lets a whole selection be a column of test data, as zeitraum_data() uses it; Qt Test passes the
// values on by their meta type.
Q_DECLARE_METATYPE(Terminauswahl)

class TestTerminauswahl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // One row of a kind, open or done, at a moment relative to the shown day, under the three
    // switches: loaded into the planner or not.
    void tagesansicht_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<int>("art");
        QTest::addColumn<bool>("erledigt");
        QTest::addColumn<QDateTime>("beginn");
        QTest::addColumn<bool>("keineWv");
        QTest::addColumn<bool>("erledigteZeigen");
        QTest::addColumn<bool>("aktivitaeten");
        QTest::addColumn<bool>("geladen");
        const QDate d = auswahlTag;
        // The planner loads from 3 days before the shown day to midnight 10 days after it, both
        // ends included. For 10 March that is 7 March 00:00 to 20 March 00:00: 6 March 10:00 and
        // 20 March 09:00 fall outside.
        beideMaschinen([d](const char *m, bool pg) {
            maschinenZeile(m, "appointment on the day")
                << pg << 0 << false << auswahlUm(d, 10) << false << false << false << true;
            maschinenZeile(m, "3 days before, midnight")
                << pg << 0 << false << auswahlUm(d.addDays(-3), 0) << false << false << false << true;
            maschinenZeile(m, "4 days before")
                << pg << 0 << false << auswahlUm(d.addDays(-4), 10) << false << false << false << false;
            maschinenZeile(m, "10 days after, midnight")
                << pg << 0 << false << auswahlUm(d.addDays(10), 0) << false << false << false << true;
            maschinenZeile(m, "10 days after, 09:00")
                << pg << 0 << false << auswahlUm(d.addDays(10), 9) << false << false << false << false;
            maschinenZeile(m, "service follow-up")
                << pg << 5 << false << auswahlUm(d, 8) << false << false << false << true;
            maschinenZeile(m, "birthday")
                << pg << 6 << false << auswahlUm(d, 0) << false << false << false << true;
            // Holidays (kind 4) are left out of the day view even on the day itself, while the
            // list in zeitraum_data() does load them.
            maschinenZeile(m, "holiday")
                << pg << 4 << false << auswahlUm(d, 0) << false << false << false << false;
            maschinenZeile(m, "open follow-up")
                << pg << 1 << false << auswahlUm(d, 7, 30) << false << false << false << true;
            // A follow-up counts as done as soon as TerminErledigt holds a date. It then needs the
            // switch for done ones to appear.
            maschinenZeile(m, "follow-up done yesterday")
                << pg << 1 << true << auswahlUm(d, 7, 30) << false << false << false << false;
            maschinenZeile(m, "done follow-up, done ones shown")
                << pg << 1 << true << auswahlUm(d, 7, 30) << false << true << false << true;
            maschinenZeile(m, "open follow-up, follow-ups off")
                << pg << 1 << false << auswahlUm(d, 7, 30) << true << false << false << false;
            // Switching follow-ups off outweighs the switch for done ones, so this row stays out
            // although both are set.
            maschinenZeile(m, "done follow-up, follow-ups off, done shown")
                << pg << 1 << true << auswahlUm(d, 7, 30) << true << true << false << false;
            maschinenZeile(m, "activity, switch off")
                << pg << 2 << false << auswahlUm(d, 11) << false << false << false << false;
            maschinenZeile(m, "activity, switch on")
                << pg << 2 << false << auswahlUm(d, 11) << false << false << true << true;
        });
    }
    void tagesansicht()
    {
        // The macro supplies the variable postgres used below, from the column of that name.
        KALVERO_ENGINE_ROW();
        QFETCH(int, art);
        QFETCH(bool, erledigt);
        QFETCH(QDateTime, beginn);
        QFETCH(bool, keineWv);
        QFETCH(bool, erledigteZeigen);
        QFETCH(bool, aktivitaeten);
        QFETCH(bool, geladen);
        const auto db = neueHauptdatenbank(postgres);
        const QString uid = terminAnlegen(*db,
            { { u"TerminArt"_s, art }, { u"Beginn"_s, beginn }, { u"Ende"_s, beginn.addSecs(3600) },
                { u"TerminErledigt"_s,
                    erledigt ? QVariant(auswahlUm(auswahlTag.addDays(-1), 0)) : QVariant() } });
        Terminfilter f;
        // The field reads the other way round from its name: the rows expect true to hide the
        // follow-ups, which is why the column is called keineWv.
        f.anzeigeWiedervorlagen = keineWv;
        f.erledigteAnzeigen = erledigteZeigen;
        f.aktivitaetenKalender = aktivitaeten;
        QCOMPARE(auswahlLesen(db, tagesansichtAuswahl(f, auswahlTag)).contains(uid), geladen);
    }

    void tagesansichtSortiertNachBeginn()
    {
        const auto db = neueHauptdatenbank(false);
        // The later appointment is stored first, so a result in order of insertion would fail.
        const QString spaet
            = terminAnlegen(*db, { { u"TerminArt"_s, 0 }, { u"Beginn"_s, auswahlUm(auswahlTag, 15) } });
        const QString frueh
            = terminAnlegen(*db, { { u"TerminArt"_s, 0 }, { u"Beginn"_s, auswahlUm(auswahlTag, 8) } });
        QCOMPARE(auswahlLesen(db, tagesansichtAuswahl({}, auswahlTag)), (QStringList { frueh, spaet }));
    }

    // Selections over a span of days, each with a row of a kind it loads: "Datum von" 1 March to
    // "Datum bis" 10 March, where the end day counts only at its midnight, and the month sheet of
    // March 2026, which runs from Monday 23 February to Sunday 5 April.
    void zeitraum_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<Terminauswahl>("auswahl");
        QTest::addColumn<int>("art");
        QTest::addColumn<QDateTime>("beginn");
        QTest::addColumn<bool>("geladen");
        beideMaschinen([](const char *m, bool pg) {
            // The list shows every kind, so a holiday stands for them.
            const Terminauswahl liste = listenAuswahl(QDate(2026, 3, 1), QDate(2026, 3, 10));
            // Kind 4 rows probe both ends of the list. 1 March 00:00 is in and one minute earlier
            // is out; 10 March 00:00 is in, but 09:00 on that day is already past the end.
            maschinenZeile(m, "list, 10 March 00:00")
                << pg << liste << 4 << auswahlUm(QDate(2026, 3, 10), 0) << true;
            maschinenZeile(m, "list, 10 March 09:00")
                << pg << liste << 4 << auswahlUm(QDate(2026, 3, 10), 9) << false;
            maschinenZeile(m, "list, 1 March 00:00")
                << pg << liste << 4 << auswahlUm(QDate(2026, 3, 1), 0) << true;
            maschinenZeile(m, "list, 28 February 23:59")
                << pg << liste << 4 << auswahlUm(QDate(2026, 2, 28), 23, 59) << false;
            // Any day of the month may be passed; here it is the 17th. 1 March 2026 is a Sunday,
            // so its week starts on Monday 23 February, and six full weeks (42 days) from there
            // end on 5 April.
            const Terminauswahl blatt = monatsAuswahl(QDate(2026, 3, 17));
            maschinenZeile(m, "first day of the sheet")
                << pg << blatt << 6 << auswahlUm(QDate(2026, 2, 23), 0) << true;
            maschinenZeile(m, "day before the sheet")
                << pg << blatt << 6 << auswahlUm(QDate(2026, 2, 22), 23, 59) << false;
            // Unlike the list, the month sheet counts its last day in full: 22:00 on 5 April is
            // in, and 6 April 00:00 is the first moment outside.
            maschinenZeile(m, "last day of the sheet, evening")
                << pg << blatt << 6 << auswahlUm(QDate(2026, 4, 5), 22) << true;
            maschinenZeile(m, "day after the sheet")
                << pg << blatt << 6 << auswahlUm(QDate(2026, 4, 6), 0) << false;
        });
    }
    void zeitraum()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(Terminauswahl, auswahl);
        QFETCH(int, art);
        QFETCH(QDateTime, beginn);
        QFETCH(bool, geladen);
        const auto db = neueHauptdatenbank(postgres);
        const QString uid = terminAnlegen(*db, { { u"TerminArt"_s, art }, { u"Beginn"_s, beginn } });
        QCOMPARE(auswahlLesen(db, auswahl).contains(uid), geladen);
    }

    void monatsblattBeginntAmMontag()
    {
        QCOMPARE(monatsblattBeginn(QDate(2026, 3, 17)), QDate(2026, 2, 23));
    }

    // Today is 10 March and the planner was moved back: a plain appointment of 90 days ago lies in
    // the planner's range but before the 60 days.
    void rueckwirkend_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("nur60");
        QTest::addColumn<int>("art");
        QTest::addColumn<bool>("erledigt");
        QTest::addColumn<int>("tageZurueck");
        QTest::addColumn<int>("planerZurueck");
        QTest::addColumn<bool>("geladen");
        beideMaschinen([](const char *m, bool pg) {
            // The planner stands 88 days back, on 12 December 2025, and the appointment is on 10
            // December, still within the 3 days loaded before it. Only the 60-day limit can
            // therefore drop it, as the next row shows with the limit off.
            maschinenZeile(m, "ticked, 90 days ago") << pg << true << 0 << false << 90 << 88 << false;
            maschinenZeile(m, "not ticked, 90 days ago") << pg << false << 0 << false << 90 << 88 << true;
            maschinenZeile(m, "ticked, 59 days ago") << pg << true << 0 << false << 59 << 59 << true;
            // Follow-ups are selected by whether they are open, so a done one stays out even
            // without the limit and with erledigteAnzeigen set in the test.
            maschinenZeile(m, "done follow-up never") << pg << false << 1 << true << 88 << 88 << false;
            maschinenZeile(m, "open follow-up") << pg << false << 1 << false << 88 << 88 << true;
        });
    }
    void rueckwirkend()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, nur60);
        QFETCH(int, art);
        QFETCH(bool, erledigt);
        QFETCH(int, tageZurueck);
        QFETCH(int, planerZurueck);
        QFETCH(bool, geladen);
        const auto db = neueHauptdatenbank(postgres);
        const QDate heute = auswahlTag;
        // Both distances are counted back from the same fixed day, so the result does not depend
        // on the date of the test run.
        const QString uid = terminAnlegen(*db,
            { { u"TerminArt"_s, art }, { u"Beginn"_s, auswahlUm(heute.addDays(-tageZurueck), 9) },
                { u"TerminErledigt"_s, erledigt ? QVariant(auswahlUm(heute, 0)) : QVariant() } });
        Terminfilter f;
        f.erledigteAnzeigen = true; // not asked by this reload: it shows open follow-ups only
        QCOMPARE(auswahlLesen(db, rueckwirkendAuswahl(f, nur60, heute, heute.addDays(-planerZurueck)))
                     .contains(uid),
            geladen);
    }

    // Colour, edge, image and link of a planner entry from its row.
    void planereintrag_data()
    {
        QTest::addColumn<int>("art");
        QTest::addColumn<int>("color");
        QTest::addColumn<int>("pfarbe");
        QTest::addColumn<bool>("alarm");
        QTest::addColumn<QVariant>("referenz");
        QTest::addColumn<int>("farbe");
        QTest::addColumn<int>("bild");
        QTest::addColumn<QString>("link");
        QTest::newRow("own colour") << 0 << 255 << 0 << false << QVariant() << 255 << 4 << QString();
        // A PFarbe other than 0 replaces the entry's own colour: 255 gives way to 65280.
        QTest::newRow("staff colour wins")
            << 0 << 255 << 65280 << false << QVariant() << 65280 << 4 << QString();
        // A Color of 0 is decided before the staff colour: the result is 65535, although PFarbe is
        // 65280. The edge still takes PFarbe, as the test checks for each row.
        QTest::newRow("no colour becomes yellow")
            << 0 << 0 << 65280 << false << QVariant() << 65535 << 4 << QString();
        // An alarm changes the image from 4 to 3. The numeric reference 1234.0 becomes the link
        // "1234" without decimals, and a NULL reference gives an empty link.
        QTest::newRow("alarm shows image 3")
            << 0 << 255 << 0 << true << QVariant(1234.0) << 255 << 3 << u"1234"_s;
        // For kind 6 the image is -1 even with the alarm on, but the link is still filled.
        QTest::newRow("birthday: text only, no image")
            << 6 << 255 << 0 << true << QVariant(7.0) << 255 << -1 << u"7"_s;
    }
    void planereintrag()
    {
        QFETCH(int, art);
        QFETCH(int, color);
        QFETCH(int, pfarbe);
        QFETCH(bool, alarm);
        QFETCH(QVariant, referenz);
        QFETCH(int, farbe);
        QFETCH(int, bild);
        QFETCH(QString, link);
        const auto db = neueHauptdatenbank(false);
        terminAnlegen(*db,
            { { u"TerminArt"_s, art }, { u"Beginn"_s, auswahlUm(auswahlTag, 9) },
                { u"Ende"_s, auswahlUm(auswahlTag, 10) }, { u"Color"_s, color }, { u"PFarbe"_s, pfarbe },
                { u"Alarm"_s, alarm }, { u"Referenz"_s, referenz }, { u"Betreff"_s, u"Beratung"_s } });
        // The database holds just the one appointment, so the query needs no condition and stands
        // on its row after open().
        QueryDataset q(db);
        q.setSql(u"SELECT * FROM TermineNeu"_s);
        q.open();
        const Planereintrag e = planereintragAus(q);
        QCOMPARE(e.farbe, farbe);
        QCOMPARE(e.randfarbe, pfarbe);
        QCOMPARE(e.bild, bild);
        QCOMPARE(e.link, link);
        // Mode 0 puts the times in front of the subject, as in "09:00-10:00 Beratung", except for
        // birthdays, which show the subject alone. Mode 1 leaves the times out for each kind.
        QCOMPARE(planerbeschriftung(e, 0), art == 6 ? u"Beratung"_s : u"09:00-10:00 Beratung"_s);
        QCOMPARE(planerbeschriftung(e, 1), u"Beratung"_s);
    }

    void kontaktlinks()
    {
        // A contact number makes a link; "0" and an empty string both mean that there is no
        // contact to open.
        QVERIFY(kontaktlink(u"12"_s));
        QVERIFY(!kontaktlink(u"0"_s));
        QVERIFY(!kontaktlink(QString()));
    }
};

QTEST_MAIN(TestTerminauswahl)
#include "tst_terminauswahl.moc"
