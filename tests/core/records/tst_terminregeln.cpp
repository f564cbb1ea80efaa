/*
 * Drives the record rules for appointments, follow-ups, activities, services and letters through
 * the data module's datasets, and calls a few pure helper functions directly. A database test
 * builds a Termindaten, then appends, edits, posts or removes rows so that the rules fire. Results
 * are read from the dataset, by SQL from the tables, from the call list of the calendar fake or
 * from the message sink. The clock, the pw() values, the calendar and the contact kind question
 * live outside the fixture, so its constructor sets them up and its destructor puts them back for
 * the next test.
 */
#include "../hauptdatenbank.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/records/terminregeln.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::Clock;
using kalvero::db::Connection;
using kalvero::db::Dataset;
using kalvero::db::DatasetState;

namespace {

// Seconds are zero; a test that needs them adds them, as um(2026, 12, 14, 17, 55).addSecs(5) gives
// 17:55:05.
QDateTime um(int jahr, int monat, int tag, int stunde, int minute)
{
    return QDateTime(QDate(jahr, monat, tag), QTime(stunde, minute));
}

// Records what the appointment rules ask of the Google calendar; creating an event stores an id
// in the row as the synchronisation does. A set failure is thrown by the next call.
class Kalenderattrappe : public Kalenderabgleich
{
public:
    explicit Kalenderattrappe(Connection &db)
        : m_db(db)
    { }
    // The call is logged before the id is built, so the list size already counts it: the first
    // call of a test yields g1. The id goes straight into the table by SQL, past any open dataset,
    // and googleHaken depends on both.
    void neuerTermin(const QString &uid) override
    {
        // Checked before anything is logged or written, so a failed call leaves neither a list
        // entry nor an id.
        pruefen();
        aufrufe << u"neu "_s + uid;
        m_db.exec(u"UPDATE TermineNeu SET GoogleID = :id WHERE UID = :uid"_s,
            { { u"id"_s, u"g%1"_s.arg(aufrufe.size()) }, { u"uid"_s, uid } });
    }
    void terminAktualisieren(const QString &googleId) override
    {
        pruefen();
        aufrufe << u"aktualisieren "_s + googleId;
    }
    void terminLoeschen(const QString &googleId) override
    {
        pruefen();
        aufrufe << u"loeschen "_s + googleId;
    }

    // Calls in the order they came, each a verb followed by the UID or the event id. The size also
    // numbers new events, so emptying the list in mid-test would hand out g1 again.
    QStringList aufrufe;
    // Empty means every call succeeds. The text is not cleared by the throw, so one assignment in
    // googleFehler makes both the save and the delete fail.
    QString fehler;

private:
    void pruefen()
    {
        if (!fehler.isEmpty())
            throw kalvero::db::DbError(fehler);
    }
    Connection &m_db;
};

// The data module on a new main database of the engine, a fixed clock, a signed-in user, one
// saved contact as the current contact and the Google calendar fake.
struct Termindaten
{
    // The contact is inserted before tablestamm is opened, which makes it the current record that
    // later appends copy from. Opening in turn needs the main connection to be set.
    Termindaten(bool postgres, const QDateTime &jetzt)
        : db(neueHauptdatenbank(postgres))
        , google(*db)
    {
        // Must be fixed before a test appends, because default dates, start times and the log line
        // are derived from the current time.
        Clock::setFixed(jetzt);
        pw().angemeldeterbenutzer = u"berater"_s;
        pw().googleimportaktiv = false;
        setzeGoogleKalender(&google);
        // The values differ so that a test can tell where a default came from: rate 60 against 80
        // in sysdat, colour 255, fax '0211 9'. Country, postcode, town and street together give
        // the location "DE-40210 Düsseldorf, Hauptstr. 1".
        db->exec(
            u"INSERT INTO stamm (Referenz, Kundennummer, Nachname, Vorname, Stundensatz, Personalnummer,"
            " PNachname, PVorname, PFarbe, Laenderkuerzel, PLZ, Ort, StrasseHausNr, Kilometer, Adressebild,"
            " Briefanrede1, Telefax) VALUES (7, 'K-7', 'Müller', ' Hans ', 60, 3, 'Berg', 'Eva', 255,"
            " 'DE', '40210', 'Düsseldorf', 'Hauptstr. 1', 25, 'Herrn Hans Müller', 'Sehr geehrter Herr"
            " Müller', '0211 9')"_s);
        dm.setzeHauptverbindung(db);
        dm.tablestamm->open();
    }
    // Also runs when a QCOMPARE fails, since that returns from the test at once and may leave a
    // row half entered. Open edits are dropped first, while the connection is still there to work
    // with.
    ~Termindaten()
    {
        for (Dataset *d : { static_cast<Dataset *>(dm.tableTermine),
                 static_cast<Dataset *>(dm.tablewiedervorlagen), static_cast<Dataset *>(dm.tablegespr) })
            d->cancel();
        dm.trenneHauptverbindung();
        // The registered pointer refers to a member that dies right after this body, so it has to
        // be withdrawn here.
        setzeGoogleKalender(nullptr);
        // The handler set in neueAktivitaet captures locals of that test by reference and must not
        // outlive it.
        setzeKontaktartfrage({});
        pw().googleimportaktiv = false;
        Clock::reset();
    }

    // Switches the synchronisation on or off by a settings row; toDb turns the bool into the form
    // the engine's dialect expects. Without this call a test runs with no such row of its own.
    void googleSync(bool an)
    {
        db->exec(u"INSERT INTO GoogleSettings (GoogleAppKey, GoogleSync) VALUES ('Kalvero', :an)"_s,
            { { u"an"_s, kalvero::db::toDb(an, db->dialect()) } });
    }

    // The order of declaration matters: the fake binds a reference to *db, so db has to be built
    // first and destroyed after it. The same holds for meldungen and sink below.
    std::shared_ptr<Connection> db;
    Kalenderattrappe google;
    TDM2 dm;
    RecordingMessageSink meldungen;
    ScopedMessageSink sink { meldungen };
};

} // namespace

// Qt Test runs each slot once for every row that its namesake with the ending _data adds. Tests
// that touch the database get a row per engine, which arrives in the variable postgres.
class TestTerminregeln : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void datumPlusUhrzeit_data()
    {
        QTest::addColumn<QDateTime>("datum");
        QTest::addColumn<QDateTime>("uhrzeit");
        QTest::addColumn<QDateTime>("ergebnis");
        QTest::newRow("time of day on the zero day")
            << um(2025, 6, 16, 0, 0) << uhrzeitwert(QTime(7, 30)) << um(2025, 6, 16, 7, 30);
        // 23:50 plus 15 minutes leaves the time value at 00:05 one day after the zero day. That
        // extra day must be carried into the sum, so 16 June becomes 17 June 00:05.
        QTest::newRow("a sum past midnight runs into the next day")
            << um(2025, 6, 16, 0, 0) << uhrzeitwert(QTime(23, 50)).addSecs(15 * 60) << um(2025, 6, 17, 0, 5);
        QTest::newRow("the date's own time is dropped")
            << um(2025, 6, 16, 13, 0) << uhrzeitwert(QTime(9, 0)) << um(2025, 6, 16, 9, 0);
        // The counterpart to the carried day above: here the date part is a real date and must not
        // be added, so only 08:15 counts.
        QTest::newRow("a time carrying a real date counts its time only")
            << um(2025, 6, 16, 0, 0) << um(2024, 1, 1, 8, 15) << um(2025, 6, 16, 8, 15);
        // The two missing inputs are not treated alike: without a time the date stands at
        // midnight, without a date the result is null even though a time is given.
        QTest::newRow("no time is midnight") << um(2025, 6, 16, 0, 0) << QDateTime() << um(2025, 6, 16, 0, 0);
        QTest::newRow("no date is nothing") << QDateTime() << uhrzeitwert(QTime(9, 0)) << QDateTime();
    }
    void datumPlusUhrzeit()
    {
        QFETCH(QDateTime, datum);
        QFETCH(QDateTime, uhrzeit);
        // The leading :: is needed because this slot has the same name as the free function and
        // would hide it.
        QTEST(::datumPlusUhrzeit(datum, uhrzeit), "ergebnis");
    }

    void googleSchritt_data()
    {
        QTest::addColumn<int>("art");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("sync");
        QTest::addColumn<bool>("import");
        QTest::addColumn<int>("schritt");
        // The steps are compared as int, here in the table and again in the test body.
        const int keiner = int(Googleschritt::Keiner);
        QTest::newRow("appointment without event: new")
            << 0 << QString() << true << false << int(Googleschritt::Neu);
        QTest::newRow("appointment with event: update")
            << 0 << u"g1"_s << true << false << int(Googleschritt::Aktualisieren);
        QTest::newRow("sync off") << 0 << QString() << false << false << keiner;
        QTest::newRow("during an import") << 0 << u"g1"_s << true << true << keiner;
        // Same input as the first row except for the kind, so the kind alone turns a new event
        // into no step.
        for (int art = 1; art <= 6; ++art)
            QTest::addRow("kind %d stays local", art) << art << QString() << true << false << keiner;
    }
    void googleSchritt()
    {
        QFETCH(int, art);
        QFETCH(QString, id);
        QFETCH(bool, sync);
        QFETCH(bool, import);
        QTEST(int(googleNachDemSpeichern(art, id, sync, import)), "schritt");
    }

    void kleineRegeln()
    {
        // Only the lower-case ending is cut off; "Liste.FR3" comes back unchanged.
        QCOMPARE(berichtsnameOhneEndung(u"Mahnliste.fr3"_s), u"Mahnliste"_s);
        QCOMPARE(berichtsnameOhneEndung(u"Liste.FR3"_s), u"Liste.FR3"_s);
        // The parts are joined as they are, without trimming or skipping: "Hans " keeps its blank
        // and gives two before Meier, and the empty fourth part leaves two blanks between D-1 and
        // 3.
        QCOMPARE(vermittlertext(u"Hans "_s, u"Meier"_s, u"D-1"_s, u""_s, u"3"_s),
            u"Vermittler: Hans  Meier (D-1  3)"_s);
        // The line shows seconds and ends in a carriage return and line feed, so further log lines
        // can follow it directly.
        QCOMPARE(protokollNeu(um(2026, 12, 14, 17, 55).addSecs(5), u"berater"_s),
            u"NEU: 14.12.2026 17:55:05 berater\r\n"_s);
    }

    // A new follow-up starts the next morning at 07:00 for a quarter of an hour; cleared date and
    // time give today at 07:30.
    void neueWiedervorlage_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("leeren");
        QTest::addColumn<QDateTime>("beginn");
        QTest::addColumn<QDateTime>("ende");
        // The engine name leads each label, which keeps the row names distinct when the same case
        // is added twice.
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: created at 10:00", engine)
                << postgres << false << um(2025, 6, 16, 7, 0) << um(2025, 6, 16, 7, 15);
            // With the clock at 15 June 10:00 the fallback is the same day, not the next morning,
            // even though 07:30 has already passed.
            QTest::addRow("%s: date and time cleared", engine)
                << postgres << true << um(2025, 6, 15, 7, 30) << um(2025, 6, 15, 7, 45);
        }
    }
    // The defaults are checked right after the append; start, end, subject and kind are checked
    // after the post by SQL, so they are the values that reached TermineNeu.
    void neueWiedervorlage()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, leeren);
        Termindaten t(postgres, um(2025, 6, 15, 10, 0));
        Dataset &wv = *t.dm.tablewiedervorlagen;
        wv.open();
        wv.append();
        QCOMPARE(wv.value(u"Location"_s).toString(), u"DE-40210 Düsseldorf, Hauptstr. 1"_s);
        QCOMPARE(wv.value(u"Color"_s).toInt(), farbeWiedervorlage);
        QCOMPARE(wv.value(u"AlarmBefore"_s).toInt(), 15);
        QCOMPARE(wv.value(u"PFarbe"_s).toInt(), 255);
        QCOMPARE(wv.value(u"Protokoll"_s).toString(), u"NEU: 15.06.2025 10:00:00 berater\r\n"_s);
        // Clearing comes after the append, which had filled both fields, so the save has to supply
        // the start itself. The end is not touched here, yet 07:45 is expected, so it has to
        // follow the new start.
        if (leeren) {
            wv.field(u"BeginnDatum"_s).clear();
            wv.field(u"BeginnUhrzeit"_s).clear();
        }
        // The leading blank must not show up in the subject, which is expected with single blanks
        // as "WV: K-7 Hanna Müller".
        wv.setValue(u"Vorname"_s, u" Hanna"_s);
        wv.post();
        const QString uid = wv.value(u"UID"_s).toString();
        const QVariantMap schluessel { { u"uid"_s, uid } };
        QTEST(t.db->scalar(u"SELECT Beginn FROM TermineNeu WHERE UID = :uid"_s, schluessel).toDateTime(),
            "beginn");
        QTEST(
            t.db->scalar(u"SELECT Ende FROM TermineNeu WHERE UID = :uid"_s, schluessel).toDateTime(), "ende");
        QCOMPARE(t.db->scalar(u"SELECT Betreff FROM TermineNeu WHERE UID = :uid"_s, schluessel).toString(),
            u"WV: K-7 Hanna Müller"_s);
        QCOMPARE(t.db->scalar(u"SELECT TerminArt FROM TermineNeu WHERE UID = :uid"_s, schluessel).toInt(),
            terminartWiedervorlage);
    }

    // A new activity starts at the full hour (22:00 at the latest) and lasts as long as its kind.
    void neueAktivitaet_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QDateTime>("jetzt");
        QTest::addColumn<QString>("wahl");
        QTest::addColumn<QTime>("beginn");
        QTest::addColumn<QTime>("ende");
        QTest::addColumn<QString>("kontaktart");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            // 23:40 goes down to 23:00, which is past the limit, so the start is 22:00; the kind
            // runs from 1:00 to 2:00, one hour, and the end is 23:00.
            QTest::addRow("%s: 23:40 with a one-hour kind", engine)
                << postgres << um(2025, 6, 15, 23, 40) << u"Telefonat"_s << QTime(22, 0) << QTime(23, 0)
                << u"Telefonat"_s;
            // 09:15 goes down to 09:00, and the kind's 1:00 to 2:30 adds 90 minutes, giving 10:30.
            QTest::addRow("%s: 09:15 with a 90-minute kind", engine)
                << postgres << um(2025, 6, 15, 9, 15) << u"Besuch"_s << QTime(9, 0) << QTime(10, 30)
                << u"Besuch"_s;
            // An unknown text is not stored as the kind, and the activity falls back to one hour.
            QTest::addRow("%s: typed text that is no kind", engine)
                << postgres << um(2025, 6, 15, 9, 15) << u"Kaffee"_s << QTime(9, 0) << QTime(10, 0)
                << QString();
        }
    }
    void neueAktivitaet()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QDateTime, jetzt);
        QFETCH(QString, wahl);
        Termindaten t(postgres, jetzt);
        // Different from the contact's 60, so the checks below show that Stundensatz comes from
        // sysdat and StundensatzKunde from the contact.
        t.db->exec(u"UPDATE sysdat SET FBStundensatz = 80"_s);
        // Clears whatever kinds the new database brings along, so that the offered list can be
        // compared exactly.
        t.db->exec(u"DELETE FROM Kontaktarten"_s);
        // Start and end of a kind matter only through their difference: all three times are stored
        // as times of day, and a to c is 90 minutes.
        t.db->exec(u"INSERT INTO Kontaktarten (Kontaktart, GBeginn, GEnde) VALUES ('Telefonat', :a, :b),"
                   " ('Besuch', :a, :c)"_s,
            { { u"a"_s, kalvero::db::toDb(uhrzeitwert(QTime(1, 0)), t.db->dialect()) },
                { u"b"_s, kalvero::db::toDb(uhrzeitwert(QTime(2, 0)), t.db->dialect()) },
                { u"c"_s, kalvero::db::toDb(uhrzeitwert(QTime(2, 30)), t.db->dialect()) } });
        QStringList angeboten;
        // Has to be set before the append, which asks the question while it fills the new row. The
        // handler keeps the offered list and answers with the row's choice.
        setzeKontaktartfrage([&](const QStringList &arten) -> std::optional<QString> {
            angeboten = arten;
            return wahl;
        });
        Dataset &g = *t.dm.tablegespr;
        g.open();
        g.append();
        // Telefonat was inserted first but is offered second, so the list is in alphabetical
        // order.
        QCOMPARE(angeboten, (QStringList { u"Besuch"_s, u"Telefonat"_s }));
        QCOMPARE(g.value(u"BeginnDatum"_s).toDateTime(), QDateTime(jetzt.date(), QTime(0, 0)));
        // Going through the seconds of the day compares the time alone, whatever date the field
        // carries.
        QTEST(QTime(0, 0).addSecs(int(sekundenDesTages(g.value(u"BeginnUhrzeit"_s).toDateTime()))), "beginn");
        QTEST(QTime(0, 0).addSecs(int(sekundenDesTages(g.value(u"EndeUhrzeit"_s).toDateTime()))), "ende");
        QTEST(g.value(u"Kontaktart"_s).toString(), "kontaktart");
        QCOMPARE(g.value(u"Stundensatz"_s).toDouble(), 80.0);
        QCOMPARE(g.value(u"StundensatzKunde"_s).toDouble(), 60.0);
        QCOMPARE(g.value(u"Color"_s).toInt(), farbeAktivitaet);
        QCOMPARE(g.value(u"Referenz"_s).toDouble(), 7.0);
        g.cancel();
    }

    // Cancelling the question about the kind leaves no new activity behind, without a message.
    void aktivitaetAbgebrochen_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void aktivitaetAbgebrochen()
    {
        KALVERO_ENGINE_ROW();
        Termindaten t(postgres, um(2025, 6, 15, 9, 15));
        // An empty optional stands for a cancelled question, unlike a text that matches no kind.
        setzeKontaktartfrage([](const QStringList &) { return std::nullopt; });
        Dataset &g = *t.dm.tablegespr;
        g.open();
        // Both ways out are accepted, a silent Abort or a plain return; the state checked
        // afterwards is what counts. Another exception type would still fail the test.
        try {
            g.append();
        } catch (const kalvero::db::Abort &) { }
        QCOMPARE(g.state(), DatasetState::Browse);
        QVERIFY(g.isEmpty());
        QVERIFY(t.meldungen.entries().isEmpty());
    }

    // Plain appointments get one Google event: the first save creates it, the next ones update
    // it; an import, a switched-off sync and the other kinds push nothing. A delete removes the
    // event of any kind, also during an import.
    void googleHaken_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void googleHaken()
    {
        KALVERO_ENGINE_ROW();
        Termindaten t(postgres, um(2025, 6, 15, 10, 0));
        t.googleSync(true);
        Dataset &termin = *t.dm.tableTermine;
        termin.open();
        termin.append();
        QCOMPARE(termin.value(u"Color"_s).toInt(), farbeWeiss);
        QCOMPARE(termin.value(u"Artikelnummer"_s).toString(), u"0"_s);
        termin.setValue(u"Betreff"_s, u"Beratung"_s);
        termin.setValue(u"Beginn"_s, um(2025, 6, 20, 10, 0));
        termin.setValue(u"Ende"_s, um(2025, 6, 20, 11, 0));
        termin.post();
        const QString uid = termin.value(u"UID"_s).toString();
        QCOMPARE(t.google.aufrufe, QStringList { u"neu "_s + uid });

        // The fake wrote g1 by SQL and not through this dataset, so the update call shows that the
        // rule finds an id stored behind the dataset's back.
        termin.edit();
        termin.setValue(u"Betreff"_s, u"Beratung Rente"_s);
        termin.post();
        QCOMPARE(t.google.aufrufe.last(), u"aktualisieren g1"_s);
        QCOMPARE(gespeicherteGoogleId(*t.db, uid), u"g1"_s);

        pw().googleimportaktiv = true;
        termin.edit();
        termin.setValue(u"Betreff"_s, u"importiert"_s);
        termin.post();
        // Two calls are the create and the first update; the save during the import added none.
        QCOMPARE(t.google.aufrufe.size(), 2);

        // The import flag is still set on purpose, to show that it holds back saves but not the
        // removal of the event.
        termin.remove();
        QCOMPARE(t.google.aufrufe.last(), u"loeschen g1"_s);
        QVERIFY(t.meldungen.entries().isEmpty());
    }

    // A failing push after the save keeps the saved row and says so once; a failing delete of the
    // event stops the delete.
    void googleFehler_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void googleFehler()
    {
        KALVERO_ENGINE_ROW();
        Termindaten t(postgres, um(2025, 6, 15, 10, 0));
        t.googleSync(true);
        t.google.fehler = u"keine Verbindung"_s;
        Dataset &termin = *t.dm.tableTermine;
        termin.open();
        termin.append();
        termin.setValue(u"Betreff"_s, u"Beratung"_s);
        termin.setValue(u"Beginn"_s, um(2025, 6, 20, 10, 0));
        termin.setValue(u"Ende"_s, um(2025, 6, 20, 11, 0));
        // The post itself must not throw here: the row is already saved when the push fails, so
        // the error goes to the message sink instead.
        termin.post();
        QCOMPARE(t.db->scalar(u"SELECT COUNT(*) FROM TermineNeu"_s).toInt(), 1);
        QCOMPARE(t.meldungen.entries().size(), 1);
        QVERIFY(t.meldungen.contains(u"keine Verbindung"_s));

        // The failed create stored no id, so one is written by hand; it gives the delete an event
        // to remove.
        t.db->exec(u"UPDATE TermineNeu SET GoogleID = 'g9'"_s);
        // Here the error does reach the caller, and the count below shows the row is still there.
        QVERIFY_THROWS_EXCEPTION(kalvero::db::DbError, termin.remove());
        QCOMPARE(t.db->scalar(u"SELECT COUNT(*) FROM TermineNeu"_s).toInt(), 1);
    }

    // Saving splits start and end into date and time of day (minutes only); moving a service
    // follow-up moves its service's follow-up date.
    void terminSpeichern_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void terminSpeichern()
    {
        KALVERO_ENGINE_ROW();
        Termindaten t(postgres, um(2025, 6, 15, 10, 0));
        // The same GUID serves as key of the service and as UID of its appointment, which is the
        // link the save rule follows.
        const QString guid = kalvero::db::newGuid();
        t.db->exec(u"INSERT INTO leistungen (LEISTGUID, Referenz, Wiedervorlagedatum) VALUES (:g, 7, :d)"_s,
            { { u"g"_s, guid }, { u"d"_s, kalvero::db::toDb(um(2025, 5, 3, 0, 0), t.db->dialect()) } });
        Dataset &termin = *t.dm.tableTermine;
        termin.open();
        termin.append();
        termin.setValue(u"UID"_s, guid);
        termin.setValue(u"TerminArt"_s, terminartLeistung);
        termin.setValue(u"Beginn"_s, um(2025, 5, 3, 8, 0));
        // Ends at 08:05:42, so the expected time of day 08:05 shows that the seconds are cut off.
        termin.setValue(u"Ende"_s, um(2025, 5, 3, 8, 5).addSecs(42));
        termin.post();
        QCOMPARE(termin.value(u"EndeDatum"_s).toDateTime(), um(2025, 5, 3, 0, 0));
        QCOMPARE(termin.value(u"EndeUhrzeit"_s).toDateTime(), uhrzeitwert(QTime(8, 5)));
        QCOMPARE(termin.value(u"LastModificationTime"_s).toDateTime(), um(2025, 6, 15, 10, 0));

        termin.edit();
        // The first save kept the service's date of 3 May, so only this move can show the
        // transfer. The service gets 10 May at midnight, without the 08:00.
        termin.setValue(u"Beginn"_s, um(2025, 5, 10, 8, 0));
        termin.post();
        QCOMPARE(
            t.db->scalar(u"SELECT Wiedervorlagedatum FROM leistungen"_s).toDateTime(), um(2025, 5, 10, 0, 0));
    }

    // New services and letters take the current contact.
    void leistungUndBrief_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    // Only the defaults set by the append are checked, so both rows are cancelled and never saved.
    void leistungUndBrief()
    {
        KALVERO_ENGINE_ROW();
        Termindaten t(postgres, um(2025, 6, 15, 10, 0));
        Dataset &leistung = *t.dm.tableleistungen;
        leistung.open();
        leistung.append();
        QCOMPARE(leistung.value(u"Status"_s).toString(), u"5) fragen"_s);
        QCOMPARE(leistung.value(u"TerminArt"_s).toInt(), terminartLeistung);
        QCOMPARE(leistung.value(u"Nachname"_s).toString(), u"Müller"_s);
        leistung.cancel();
        Dataset &brief = *t.dm.tableletter2;
        brief.open();
        brief.append();
        // The letter holds its date as text in day.month.year form, not as a date value.
        QCOMPARE(brief.value(u"Datum"_s).toString(), u"15.06.2025"_s);
        // Reserve3 carries the contact's fax number.
        QCOMPARE(brief.value(u"Reserve3"_s).toString(), u"0211 9"_s);
        QCOMPARE(brief.value(u"Anrede"_s).toString(), u"Sehr geehrter Herr Müller"_s);
        brief.cancel();
    }
};

// The guiless variant creates only a core application, which is enough as nothing here opens a
// window. The moc include below is required because the Q_OBJECT class is defined in a source
// file.
QTEST_GUILESS_MAIN(TestTerminregeln)
#include "tst_terminregeln.moc"
