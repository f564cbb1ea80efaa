/*
 * Tests the rules for phone calls: texts and colours, the values computed on saving a journal row,
 * the take-over from AnrufProtokoll into FritzBoxAnrufe, the journal query and the dialling hook.
 * The text and colour cases are plain function calls, while saving, take-over and journal each run
 * on both engines with a database of their own. Saving goes through a dataset whose beforePost
 * hook calls the rule, and the results are then read back by SQL. The clock is passed in as a
 * fixed value, which makes stored times exactly comparable.
 */
#include "../core/hauptdatenbank.h"
#include "core/records/terminregeln.h"
#include "correspondence/anrufe/anrufregeln.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::QueryDataset;
using kalvero::db::TableDataset;

namespace {

// A time in March 2026, on the 10th unless a day is given: anrufUm(10, 3, 0, 11) is 10:03 on the
// 11th.
QDateTime anrufUm(int stunde, int minute, int sekunde = 0, int tag = 10)
{
    return QDateTime(QDate(2026, 3, tag), QTime(stunde, minute, sekunde));
}

// Derives the times from the start: the call ends 75 seconds later and is written after 90. A
// start at 10:00 gives 10:01:15 and 10:01:30, which uebernahme expects. The duration is stored as
// its own value of 0:01:15 and has to be kept in step with the 75 seconds.
void anrufzeileProtokollieren(Connection &db, const QString &id, int art, const QDateTime &beginn)
{
    db.exec(u"INSERT INTO AnrufProtokoll (ID, DatumUhrzeit, AnrufArt, Telefonnummer, AnrufBeginn, AnrufEnde,"
            " AnrufDauer, Teilnehmer, Kundennummer, MSN, APID) VALUES (:id, :geschrieben, :art, '0211 4711',"
            " :beginn, :ende, :dauer, 'Müller, Hans', '7', '0211 100', :apid)"_s,
        { { u"id"_s, id }, { u"geschrieben"_s, beginn.addSecs(90) }, { u"art"_s, art },
            { u"beginn"_s, beginn }, { u"ende"_s, beginn.addSecs(75) },
            { u"dauer"_s, uhrzeitwert(QTime(0, 1, 15)) },
            { u"apid"_s, u"{AAAAAAAA-0000-0000-0000-000000000001}"_s } });
}

} // namespace

// The slots share no members, and each database case builds its own database, so their order does
// not matter to them. Only the dialling hook outlives a slot.
class TestAnrufregeln : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void artText_data()
    {
        QTest::addColumn<int>("typ");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("farbe");
        // The colour has blue in its highest byte: F0 blue, CA green, A6 red. Read the other way
        // round it would be a pale orange.
        QTest::newRow("incoming is sky blue") << 1 << u"<-- eingehend"_s << 0xF0CAA6;
        QTest::newRow("missed") << 2 << u"<-- verpasst"_s << 7961087;
        QTest::newRow("outgoing unanswered is money green") << 3 << u"--> nicht erreicht"_s << 0xC0DCC0;
        QTest::newRow("outgoing is not painted") << 4 << u"--> ausgehend"_s << 0;
        QTest::newRow("unknown type") << 0 << QString() << 0;
    }
    void artText()
    {
        QFETCH(int, typ);
        // QTEST compares with the named column of the current row, so the expected values need no
        // QFETCH.
        QTEST(anrufArtText(typ), "text");
        QTEST(anruftypFarbe(typ), "farbe");
    }

    // The rows sit on the edges of the steps: the colour changes at 2, 5 and 10 minutes, and 4 and
    // 9 still belong to the step below. A call that is not billed gets 0 however long it is.
    void minutenfarbe_data()
    {
        QTest::addColumn<int>("minuten");
        QTest::addColumn<bool>("abrechnen");
        QTest::addColumn<int>("farbe");
        QTest::newRow("one minute billed") << 1 << true << 0;
        QTest::newRow("two minutes billed") << 2 << true << 12706047;
        QTest::newRow("four minutes billed") << 4 << true << 12706047;
        QTest::newRow("five minutes billed") << 5 << true << 8240895;
        QTest::newRow("nine minutes billed") << 9 << true << 8240895;
        QTest::newRow("ten minutes billed") << 10 << true << 1543167;
        QTest::newRow("ten minutes not billed") << 10 << false << 0;
    }
    void minutenfarbe()
    {
        QFETCH(int, minuten);
        QFETCH(bool, abrechnen);
        QTEST(minutenFarbe(minuten, abrechnen), "farbe");
    }

    void kontaktfeldfarbe()
    {
        // An empty customer number is marked with the same colour as ten billed minutes; a filled
        // one gets 0.
        QCOMPARE(kontaktfeldFarbe(QString()), 1543167);
        QCOMPARE(kontaktfeldFarbe(u"7"_s), 0);
    }

    // The duration, minutes and cost that a save writes into the row, on both engines.
    void speichern_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QDateTime>("datum");
        QTest::addColumn<QDateTime>("bis");
        // The duration already in the row before saving; an invalid QDateTime means there is none.
        QTest::addColumn<QDateTime>("alteDauer");
        QTest::addColumn<QTime>("dauer");
        QTest::addColumn<int>("minuten");
        QTest::addColumn<double>("kosten");
        for (const bool postgres : { false, true }) {
            const QByteArray e = postgres ? "postgres: " : "sqlite: ";
            // At 60 an hour a minute costs 1, so the cost equals the minutes. Only full minutes
            // count: 5:30 gives 5 minutes and 5.0, not 5.5.
            QTest::newRow(e + "five and a half minutes at 60 cost 5")
                << postgres << anrufUm(10, 0) << anrufUm(10, 5, 30) << QDateTime() << QTime(0, 5, 30) << 5
                << 5.0;
            // The end lies an hour before the start, so no duration can be derived. The 0:12
            // already entered stays and still yields 12 minutes and 12.0.
            QTest::newRow(e + "end before start keeps the duration")
                << postgres << anrufUm(10, 0) << anrufUm(9, 0) << uhrzeitwert(QTime(0, 12)) << QTime(0, 12)
                << 12 << 12.0;
            // From 10:00 on the 10th to 10:03 on the 11th are 24:03 hours. The duration is kept as
            // a time of day, which leaves 0:03 and a cost of 3.0.
            QTest::newRow(e + "a day and three minutes lose the day")
                << postgres << anrufUm(10, 0) << anrufUm(10, 3, 0, 11) << QDateTime() << QTime(0, 3) << 3
                << 3.0;
        }
    }
    void speichern()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QDateTime, datum);
        QFETCH(QDateTime, bis);
        QFETCH(QDateTime, alteDauer);
        const auto db = neueHauptdatenbank(postgres);
        TableDataset journal(db);
        journal.setTableName(u"FritzBoxAnrufe"_s);
        // Two days after the call, so the day fields checked below can only match if they come
        // from Datum and not from the clock.
        const QDateTime jetzt(QDate(2026, 3, 12), QTime(8, 0));
        // Must be set before post(), since the computed columns are filled in this hook. The 60 is
        // the adviser's rate.
        journal.beforePost
            = [&](kalvero::db::Dataset &zeile) { journalzeileVorDemSpeichern(zeile, jetzt, 60); };
        journal.open();
        journal.append();
        // Comes before the test's own values so that the defaults cannot overwrite them. Nothing
        // below sets abrechnen, so the true value checked later comes from the rules.
        journalzeileVorbelegen(journal);
        journal.setValue(u"Datum"_s, datum);
        journal.setValue(u"bis"_s, bis);
        journal.setValue(u"Dauer"_s, alteDauer);
        journal.setValue(u"Stundensatz"_s, 999.0); // typed over; the adviser's rate wins
        journal.post();

        // Needs no WHERE because the table holds just the one row posted above. The column name is
        // put into the text, as SQL cannot bind names.
        auto wert = [&](const QString &spalte) {
            return db->scalar(u"SELECT %1 FROM FritzBoxAnrufe"_s.arg(spalte));
        };
        QTEST(kalvero::db::fromDb(wert(u"Dauer"_s), kalvero::db::ColumnType::DateTime).toDateTime().time(),
            "dauer");
        QTEST(wert(u"DauerMinuten"_s).toInt(), "minuten");
        QTEST(wert(u"Kosten"_s).toDouble(), "kosten");
        QCOMPARE(wert(u"Stundensatz"_s).toDouble(), 60.0);
        QVERIFY(kalvero::db::fromDb(wert(u"abrechnen"_s), kalvero::db::ColumnType::Bool).toBool());
        QCOMPARE(
            kalvero::db::fromDb(wert(u"geaendert"_s), kalvero::db::ColumnType::DateTime).toDateTime(), jetzt);
        QCOMPARE(kalvero::db::fromDb(wert(u"MonatJahr"_s), kalvero::db::ColumnType::DateTime).toDateTime(),
            QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
        QCOMPARE(kalvero::db::fromDb(wert(u"DatumKurz"_s), kalvero::db::ColumnType::DateTime).toDateTime(),
            QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
        // Packs the three columns into one number: 2026 * 10000 + 3 * 100 + 10 = 20260310.
        QCOMPARE(wert(u"Jahr"_s).toInt() * 10000 + wert(u"Monat"_s).toInt() * 100 + wert(u"Tag"_s).toInt(),
            20260310);
    }

    // The take-over copies the new call rows, skips one taken before (its journal row keeps the
    // user's note) and empties the call table.
    void uebernahme_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::newRow("sqlite") << false;
        QTest::newRow("postgres") << true;
    }
    void uebernahme()
    {
        KALVERO_ENGINE_ROW();
        const auto db = neueHauptdatenbank(postgres);
        const QString neu = u"{11111111-0000-0000-0000-000000000001}"_s;
        const QString doppelt = u"{11111111-0000-0000-0000-000000000002}"_s;
        db->exec(u"INSERT INTO FritzBoxAnrufe (ID, AnrufTyp, Notiz) VALUES (:id, 1, 'schon notiert')"_s,
            { { u"id"_s, doppelt } });
        anrufzeileProtokollieren(*db, neu, anrufAusgehend, anrufUm(10, 0));
        anrufzeileProtokollieren(*db, doppelt, anrufEingehend, anrufUm(9, 0));

        // Counts the copied rows only: two calls are waiting, one of them is already in the
        // journal. The call table ends up empty all the same, so the skipped row is removed too.
        QCOMPARE(anrufeUebernehmen(*db), 1);
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM AnrufProtokoll"_s).toInt(), 0);
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM FritzBoxAnrufe"_s).toInt(), 2);
        QCOMPARE(db->scalar(u"SELECT Notiz FROM FritzBoxAnrufe WHERE ID = :id"_s, { { u"id"_s, doppelt } })
                     .toString(),
            u"schon notiert"_s);

        QueryDataset zeile(db);
        zeile.setSql(u"SELECT * FROM FritzBoxAnrufe WHERE ID = :id"_s);
        zeile.setParam(u"id"_s, neu);
        zeile.open();
        // Several columns change their name on the way: Telefonnummer becomes Rufnummer,
        // AnrufBeginn Datum, AnrufEnde bis, MSN Nebenstelle and DatumUhrzeit erstellt.
        QCOMPARE(zeile.value(u"AnrufTyp"_s).toInt(), int(anrufAusgehend));
        QCOMPARE(zeile.value(u"Rufnummer"_s).toString(), u"0211 4711"_s);
        QCOMPARE(zeile.value(u"Datum"_s).toDateTime(), anrufUm(10, 0));
        QCOMPARE(zeile.value(u"bis"_s).toDateTime(), anrufUm(10, 1, 15));
        QCOMPARE(zeile.value(u"Dauer"_s).toDateTime(), uhrzeitwert(QTime(0, 1, 15)));
        QCOMPARE(zeile.value(u"Teilnehmer"_s).toString(), u"Müller, Hans"_s);
        QCOMPARE(zeile.value(u"Kundennummer"_s).toString(), u"7"_s);
        QCOMPARE(zeile.value(u"Nebenstelle"_s).toString(), u"0211 100"_s);
        QCOMPARE(zeile.value(u"APID"_s).toString(), u"{AAAAAAAA-0000-0000-0000-000000000001}"_s);
        QCOMPARE(zeile.value(u"erstellt"_s).toDateTime(), anrufUm(10, 1, 30));
        // The take-over leaves the cost open, unlike a save through journalzeileVorDemSpeichern.
        QVERIFY(zeile.value(u"Kosten"_s).isNull());

        // Nothing to take over: nothing changes.
        QCOMPARE(anrufeUebernehmen(*db), 0);
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM FritzBoxAnrufe"_s).toInt(), 2);
    }

    void journal_data()
    {
        QTest::addColumn<bool>("postgres");
        // The largest number of rows to list; 0 means no limit.
        QTest::addColumn<int>("anzahl");
        QTest::addColumn<QStringList>("notizen");
        for (const bool postgres : { false, true }) {
            const QByteArray e = postgres ? "postgres: " : "sqlite: ";
            QTest::newRow(e + "the latest two, newest first")
                << postgres << 2 << QStringList { u"c"_s, u"b"_s };
            QTest::newRow(e + "all, newest first") << postgres << 0 << QStringList { u"c"_s, u"b"_s, u"a"_s };
        }
    }
    void journal()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(int, anzahl);
        const auto db = neueHauptdatenbank(postgres);
        int tag = 1;
        for (const QString &notiz : { u"b"_s, u"a"_s, u"c"_s }) {
            // "a" always gets the 1st, while "b" and "c" advance the counter to the 2nd and 3rd.
            // They are inserted as b, a, c, so neither insertion order nor its reverse gives the
            // expected c, b, a.
            const QDateTime datum = notiz == u"a"_s ? anrufUm(8, 0, 0, 1) : anrufUm(8, 0, 0, ++tag);
            db->exec(u"INSERT INTO FritzBoxAnrufe (ID, Datum, Notiz) VALUES (:id, :datum, :notiz)"_s,
                { { u"id"_s, kalvero::db::newGuid() }, { u"datum"_s, datum }, { u"notiz"_s, notiz } });
        }
        QueryDataset liste(db);
        liste.setSql(journalAbfrage(anzahl));
        liste.open();
        QStringList notizen;
        for (liste.first(); !liste.eof(); liste.next())
            notizen << liste.value(u"Notiz"_s).toString();
        QTEST(notizen, "notizen");
    }

    void waehlen()
    {
        // Without a dialling hook the call reports false. This holds only while no earlier slot
        // has left a hook set.
        QVERIFY(!SendTapiData(u"7"_s, u"0211 4711"_s));
        QStringList auftraege;
        // The hook's return value becomes the result of SendTapiData, and it writes into the local
        // list by reference.
        setzeWaehlauftrag([&](const QString &kunde, const QString &nummer) {
            auftraege << kunde + u' ' + nummer;
            return true;
        });
        QVERIFY(SendTapiData(u"7"_s, u"0211 4711"_s));
        // The hook refers to the local list and must not outlive this slot. It is cleared before
        // the comparison because a failing QCOMPARE leaves the slot at once.
        setzeWaehlauftrag({});
        QCOMPARE(auftraege, QStringList { u"7 0211 4711"_s });
    }
};

QTEST_GUILESS_MAIN(TestAnrufregeln)
#include "tst_anrufregeln.moc"
