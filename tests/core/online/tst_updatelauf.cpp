/*
 * Runs the online update against a local HTTPS server with descriptions signed by a test key, then
 * compares the log, the order of calls back into the program and the files left in the program
 * folder. init() gives every row a new folder and empty lists; anbieten() sets the routes of a
 * normal run, and a test that needs a fault routes the same path again afterwards. umgebung() and
 * anzeige() tie the run to those lists, so they must be called on the running test object. The
 * clock stands at 14:05 on 9 March 2026 throughout, which makes the log lines exact. The last
 * tests start the same run through the window and check its controls and the date stored in the
 * database.
 */
#include "../programmfixturen.h"
#include "core/common/messagesink.h"
#include "core/online/onlineupdate.h"
#include "core/online/signiertedownloads.h"
#include "core/online/updatelauf.h"
#include "localhttpsserver.h"
#include "platform/app/clock.h"
#include "platform/app/error.h"
#include "platform/app/installationsettings.h"
#include "platform/zip/ziparchive.h"
#include "testenv.h"
#include "testsigner.h"

#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using kalvero::Clock;
using kalvero::test::LocalHttpsServer;
using kalvero::test::TestSigner;

namespace {

// Takes the way over the disk because zipFile() works on paths, and returns the archive as bytes
// so that one value can be both served and signed. The entry name inside the archive is given
// separately, since the source file is called "quelle" whatever it holds.
QByteArray zipMit(const QString &eintrag, const QByteArray &inhalt)
{
    const QString ordner = kalvero::test::freshDir(QStringLiteral("zipquelle"));
    QFile quelle(ordner + QStringLiteral("/quelle"));
    quelle.open(QIODevice::WriteOnly);
    quelle.write(inhalt);
    // Closing writes out the buffered bytes; zipFile() opens the file again by its path and could
    // otherwise pack an empty one.
    quelle.close();
    const QString zip = ordner + QStringLiteral("/a.zip");
    kalvero::zipFile(quelle.fileName(), zip, eintrag);
    QFile gelesen(zip);
    gelesen.open(QIODevice::ReadOnly);
    return gelesen.readAll();
}

// A file that cannot be opened gives an empty array, so a missing file fails a comparison with
// real content instead of stopping the test. Missing and empty files look the same here.
QByteArray updatelaufLesen(const QString &pfad)
{
    QFile datei(pfad);
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

} // namespace

class TestUpdatelauf : public QObject
{
    Q_OBJECT

    TestSigner signer;
    // Ends in a slash, set by init(), so paths are built by appending a name directly.
    QString ordner;
    QStringList zeilen;
    QStringList ereignisse; // calls into the program, in order
    // The payloads the server hands out, built once in initTestCase(). Each is signed from the
    // same bytes that are served, so description and file match until a test replaces one of them.
    QByteArray wkn, wknmini, katalog;

    // The callbacks replace the program: each one only notes its name in ereignisse, and the list
    // then shows which steps ran and in what order. The default version 6.68 equals the one
    // anbieten() offers, so a run finds no newer program unless a test routes another description.
    Updateumgebung umgebung(const LocalHttpsServer &server, const QString &version = QStringLiteral("6.68"))
    {
        Updateumgebung u;
        u.programmpfad = ordner;
        u.schluessel = signer.publicKey();
        // Both hosts lead to the same server; the paths /secure and /Downloads keep their files
        // apart.
        u.markenhost = server.baseUrl();
        u.produkthost = server.baseUrl();
        u.programmversion = version;
        u.datenbankenTrennen = [this] { ereignisse << QStringLiteral("trennen"); };
        u.datenbankenVerbinden = [this] { ereignisse << QStringLiteral("verbinden"); };
        u.datumUpdateSchreiben = [this] { ereignisse << QStringLiteral("DatumUpdate"); };
        u.berichtsvorlagencheck = [this] { ereignisse << QStringLiteral("Vorlagen"); };
        // Returning true reports a started updater without launching a process.
        u.updaterStarten = [this] {
            ereignisse << QStringLiteral("Updater");
            return true;
        };
        // The flag tells whether a catalogue was loaded in this run. Two different texts let a
        // test tell merging from a mere check.
        u.produktkatalogCheck = [this](bool geladen) {
            ereignisse << (geladen ? QStringLiteral("Katalog abgleichen") : QStringLiteral("Katalog prüfen"));
        };
        return u;
    }

    Updateanzeige anzeige()
    {
        Updateanzeige a;
        a.protokoll = [this](const QString &zeile) { zeilen << zeile; };
        return a;
    }

    // Call this before the run and before any overriding route, because it would put the normal
    // answer back on the same path.
    void anbieten(LocalHttpsServer &server)
    {
        // Only the description of the program package is offered, not the package: the run needs
        // the version from it, and the updater callback ends that branch.
        server.route("/secure/Kalvero50.INF",
            { 200, signer.describe(QStringLiteral("Kalvero50.CAB"), "x", QStringLiteral("6.68")) });
        const QByteArray pfad = "/Downloads/DL_Secure/Secure/";
        server.route(pfad + "KalveroWKN.INF", { 200, signer.describe(QStringLiteral("wkn.zip"), wkn) });
        server.route(pfad + "wkn.zip", { 200, wkn });
        server.route(
            pfad + "KalveroWKNMINI.INF", { 200, signer.describe(QStringLiteral("wknmini.zip"), wknmini) });
        server.route(pfad + "wknmini.zip", { 200, wknmini });
        server.route(
            pfad + "KalveroPRD.INF", { 200, signer.describe(QStringLiteral("prd2005.db"), katalog) });
        server.route(pfad + "prd2005.db", { 200, katalog });
    }

private slots:
    // The test authority has to be trusted before the first run connects, otherwise the
    // certificate of the local server would be rejected. The archives are built here because they
    // do not change between tests.
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
        LocalHttpsServer::trustTestCa();
        Clock::setFixed(QDateTime(QDate(2026, 3, 9), QTime(14, 5)));
        // The two databases carry different contents, "gross" and "klein", so a mix-up of the
        // files shows in the comparison.
        wkn = zipMit(QStringLiteral("wkn.db"), "gross");
        wknmini = zipMit(QStringLiteral("wknmini.db"), "klein");
        katalog = "katalog";
    }

    // The fixed time is static state of Clock and would outlast this object.
    void cleanupTestCase()
    {
        Clock::reset();
    }

    // Qt Test calls this before every data row too, so no row finds files, log lines or calls of
    // the one before.
    void init()
    {
        ordner = kalvero::test::freshDir(QStringLiteral("programm")) + QLatin1Char('/');
        zeilen.clear();
        ereignisse.clear();
    }

    void laufMitUndOhneWertpapiere_data()
    {
        QTest::addColumn<bool>("wertpapiere");
        QTest::newRow("securities ticked") << true;
        QTest::newRow("securities not ticked") << false;
    }

    // Compares the complete log, so an extra, missing or misplaced line fails. With securities 17
    // lines are expected, without them 11: the four lines of the WKN download and the two of its
    // unpacking drop out, while WKNMINI and the product keys are handled in both cases.
    void laufMitUndOhneWertpapiere()
    {
        QFETCH(bool, wertpapiere);
        LocalHttpsServer server;
        anbieten(server);

        const Updateergebnis ergebnis = Updatelauf(umgebung(server), anzeige()).ausfuehren(wertpapiere);

        QStringList erwartet { QStringLiteral("14:05 Datenbanken wurden getrennt"),
            QStringLiteral("14:05 Check der Programmversion"),
            QStringLiteral("14:05 Check der Programmversion abgeschlossen") };
        if (wertpapiere)
            erwartet << QStringLiteral("14:05 Check der WKN-Datenbank")
                     << QStringLiteral("14:05 Download der WKN-Datenbank wird gestartet")
                     << QStringLiteral("14:05 Download der WKN-Datenbank wurde durchgeführt")
                     << QStringLiteral("14:05 Download der WKN-Datenbank abgeschlossen");
        erwartet << QStringLiteral("14:05 Check der WKNMINI-Datenbank")
                 << QStringLiteral("14:05 Download der WKNMINI-Datenbank abgeschlossen")
                 << QStringLiteral("14:05 Check der WKNMINI-Datenbank abgeschlossen");
        // Unpacking the large database comes after the WKNMINI check, not straight after its own
        // download, hence this second conditional block.
        if (wertpapiere)
            erwartet << QStringLiteral("14:05 Entpacken der WKN-Datenbank")
                     << QStringLiteral("14:05 Entpacken der WKN-Datenbank abgeschlossen");
        erwartet << QStringLiteral("14:05 Check der Produktschlüssel")
                 << QStringLiteral("14:05 Neue Produktschlüssel vorhanden")
                 << QStringLiteral("14:05 Neue Produktschlüssel heruntergeladen")
                 << QStringLiteral("14:05 Mit Datenbanken wieder verbunden")
                 << QStringLiteral("14:05 Die Updateverarbeitung ist komplett abgeschlossen");
        QCOMPARE(zeilen, erwartet);
        // The date and the catalogue step come after "verbinden": both belong to the phase in
        // which the databases are connected again.
        QCOMPARE(ereignisse,
            QStringList({ QStringLiteral("trennen"), QStringLiteral("Vorlagen"), QStringLiteral("verbinden"),
                QStringLiteral("DatumUpdate"), QStringLiteral("Katalog abgleichen") }));
        QVERIFY(!ergebnis.neueProgrammversion);
        QVERIFY(ergebnis.produktschluesselgeladen);
        // The securities databases end up unpacked under common/, the catalogue directly in the
        // program folder.
        QCOMPARE(updatelaufLesen(ordner + QStringLiteral("common/wknmini.db")), QByteArray("klein"));
        // Without the tick, the large database must not appear at all.
        QCOMPARE(QFileInfo::exists(ordner + QStringLiteral("common/wkn.db")), wertpapiere);
        QCOMPARE(updatelaufLesen(ordner + QStringLiteral("prd2005.db")), katalog);
    }

    // The second run finds the catalogue it has: nothing is downloaded and nothing merged.
    void katalogNichtNeuer()
    {
        LocalHttpsServer server;
        anbieten(server);
        Updatelauf(umgebung(server), anzeige()).ausfuehren(false);
        // Drops what the first run recorded, so the checks below see the second run alone.
        zeilen.clear();
        ereignisse.clear();
        // Deleting the catalogue makes a download visible: had the second run fetched it, the file
        // would be back. Its absence afterwards shows that the run judged by something other than
        // the file itself.
        QFile::remove(ordner + QStringLiteral("prd2005.db"));

        const Updateergebnis ergebnis = Updatelauf(umgebung(server), anzeige()).ausfuehren(false);

        QVERIFY(!ergebnis.produktschluesselgeladen);
        QVERIFY(!QFileInfo::exists(ordner + QStringLiteral("prd2005.db")));
        QVERIFY(!zeilen.contains(QStringLiteral("14:05 Neue Produktschlüssel vorhanden")));
        QCOMPARE(ereignisse.last(), QStringLiteral("Katalog prüfen"));
    }

    void neueProgrammversionGehtAnDenUpdater()
    {
        LocalHttpsServer server;
        anbieten(server);
        // Replaces the route set by anbieten(): 6.69 is offered while umgebung() reports 6.68,
        // which is enough to count as newer.
        server.route("/secure/Kalvero50.INF",
            { 200, signer.describe(QStringLiteral("Kalvero50.CAB"), "x", QStringLiteral("6.69")) });
        const Updateergebnis ergebnis = Updatelauf(umgebung(server), anzeige()).ausfuehren(false);
        QVERIFY(ergebnis.neueProgrammversion);
        QVERIFY(ereignisse.contains(QStringLiteral("Updater")));
        QVERIFY(zeilen.contains(
            QStringLiteral("14:05 Neue Programmversion 6.69 gefunden, KalveroUpdater wird gestartet")));
    }

    // A failing step ends the run with its message; the databases are connected again and
    // the date of the last update stays as it was.
    void fehlerVerbindetWiederOhneDatum_data()
    {
        QTest::addColumn<QByteArray>("beschreibung");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("grund");
        // A second signer has its own key, so its description is well formed but does not verify
        // against the key in umgebung(). Its version 9.0 is higher than 6.68; were it accepted,
        // "Updater" would turn up among the recorded calls.
        TestSigner fremd;
        QTest::newRow("server error") << QByteArray("kaputt") << 500 << QStringLiteral("Fehler 500");
        QTest::newRow("foreign signature") << fremd.describe(QStringLiteral("Kalvero50.CAB"), "x",
            QStringLiteral("9.0")) << 200 << QStringLiteral("Signatur");
    }

    // The failure is placed in the first download, the program description, so none of the later
    // steps may leave a trace.
    void fehlerVerbindetWiederOhneDatum()
    {
        QFETCH(QByteArray, beschreibung);
        QFETCH(int, status);
        QFETCH(QString, grund);
        LocalHttpsServer server;
        anbieten(server);
        server.route("/secure/Kalvero50.INF", { status, beschreibung });
        try {
            Updatelauf(umgebung(server), anzeige()).ausfuehren(true);
            // Reached only if ausfuehren() returns normally, which would mean that the error was
            // swallowed.
            QFAIL("the run went on");
        } catch (const kalvero::Error &fehler) {
            QVERIFY2(fehler.message().contains(grund), qPrintable(fehler.message()));
        }
        // The list is complete: the templates check and the reconnect still happen after the
        // error, while the updater, the date and the catalogue step are absent.
        QCOMPARE(ereignisse,
            QStringList(
                { QStringLiteral("trennen"), QStringLiteral("Vorlagen"), QStringLiteral("verbinden") }));
        // The reconnect is logged after the abort message, so the reason stands in the last line
        // but one.
        QVERIFY(zeilen.at(zeilen.size() - 2)
                    .startsWith(QStringLiteral("14:05 Updateverarbeitung abgebrochen: ")));
        QCOMPARE(zeilen.last(), QStringLiteral("14:05 Mit Datenbanken wieder verbunden"));
    }

    void keinServerBeendetDenLauf()
    {
        Updateumgebung u;
        {
            // This server lives just long enough to fill the environment; both addresses are
            // replaced below.
            LocalHttpsServer server;
            u = umgebung(server);
        }
        // A local port with no listener refuses the connection, so the run fails without depending
        // on an outside network.
        u.markenhost = u.produkthost
            = QStringLiteral("https://127.0.0.1:%1").arg(kalvero::test::closedLocalPort());
        QVERIFY_THROWS_EXCEPTION(kalvero::Error, Updatelauf(u, anzeige()).ausfuehren(true));
        QCOMPARE(ereignisse.last(), QStringLiteral("verbinden"));
        QVERIFY(!ereignisse.contains(QStringLiteral("DatumUpdate")));
    }

    // A securities file that does not match its signed description is logged and never
    // replaces the file of the last run; the run goes on.
    void manipulierteWertpapierdatei()
    {
        LocalHttpsServer server;
        anbieten(server);
        // The description still covers the bytes in wkn. The replacement is a valid archive with
        // the right entry name and other content, so unpacking would succeed and only the checksum
        // can turn it away.
        server.route(
            "/Downloads/DL_Secure/Secure/wkn.zip", { 200, zipMit(QStringLiteral("wkn.db"), "fremd") });
        // Plays the archive left by an earlier run; its bytes must be the same after the failed
        // download.
        QFile alt(ordner + QStringLiteral("wkn.zip"));
        alt.open(QIODevice::WriteOnly);
        alt.write(wkn);
        alt.close();
        // Without a local description beside the archive, the run has reason to download it again.
        QFile::remove(ordner + QStringLiteral("KalveroWKN.INF"));

        Updatelauf(umgebung(server), anzeige()).ausfuehren(true);

        const QStringList fehlgeschlagen
            = zeilen.filter(QStringLiteral("Download der WKN-Datenbank fehlgeschlagen"));
        // One entry exactly: the failure is reported once and the download is not logged as failed
        // a second time.
        QCOMPARE(fehlgeschlagen.size(), 1);
        QVERIFY(fehlgeschlagen.first().contains(QStringLiteral("Prüfsumme")));
        QCOMPARE(updatelaufLesen(ordner + QStringLiteral("wkn.zip")), wkn);
        QCOMPARE(zeilen.last(), QStringLiteral("14:05 Die Updateverarbeitung ist komplett abgeschlossen"));
        // Unlike a failed program check, a rejected securities file does not keep the date from
        // being written.
        QVERIFY(ereignisse.contains(QStringLiteral("DatumUpdate")));
    }

    // The connect's download of a missing securities file takes only what the maker signed.
    void downloadBeimVerbinden_data()
    {
        QTest::addColumn<QString>("fall");
        QTest::addColumn<bool>("geladen");
        QTest::newRow("signed and matching") << QStringLiteral("passend") << true;
        QTest::newRow("file differs from its description") << QStringLiteral("fremd") << false;
        QTest::newRow("no description") << QStringLiteral("ohne") << false;
        QTest::newRow("file the maker does not describe") << QStringLiteral("unbekannt") << false;
    }

    // Tests signierteDateiLaden() on its own, without an Updatelauf. The result and the file on
    // disk must agree: a refused download returns false and leaves nothing at the target path.
    void downloadBeimVerbinden()
    {
        QFETCH(QString, fall);
        QFETCH(bool, geladen);
        LocalHttpsServer server;
        anbieten(server);
        // wknmini is itself an offered and signed archive, but not the one described for wkn.zip;
        // being signed under another name does not help it.
        if (fall == u"fremd")
            server.route("/Downloads/DL_Secure/Secure/wkn.zip", { 200, wknmini });
        else if (fall == u"ohne")
            server.route("/Downloads/DL_Secure/Secure/KalveroWKN.INF", { 404, "" });
        // Host and key come from the settings of the program folder here, not from an
        // Updateumgebung, so both must be stored before the call.
        kalvero::InstallationSettings einstellungen(ordner);
        einstellungen.setValue(QStringLiteral("HostProdukt"), server.baseUrl());
        einstellungen.setValue(QStringLiteral("UpdateSchluessel"), signer.publicKeySetting());
        // No description names andere.zip, and the server has no route for it.
        const QString datei = fall == u"unbekannt" ? QStringLiteral("andere.zip") : QStringLiteral("wkn.zip");

        QCOMPARE(signierteDateiLaden(
                     ordner, QStringLiteral("/Downloads/DL_Secure/Secure/") + datei, ordner + datei),
            geladen);
        QCOMPARE(QFileInfo::exists(ordner + datei), geladen);
        if (geladen)
            QCOMPARE(updatelaufLesen(ordner + datei), wkn);
    }

    // The window runs the update with its securities box, shows the log and closes itself
    // five seconds later; a failure is shown and the window can be closed at once.
    void fenster_data()
    {
        QTest::addColumn<bool>("serverDa");
        QTest::newRow("run") << true;
        QTest::newRow("server down") << false;
    }

    // Button1Click() returns when the run is over, so the state of the window can be checked
    // directly after it, without waiting for signals.
    void fenster()
    {
        QFETCH(bool, serverDa);
        LocalHttpsServer server;
        anbieten(server);
        TOnlineUpdate fenster;
        QCOMPARE(fenster.windowTitle(), QStringLiteral("OnlineUpdate"));
        QVERIFY(fenster.checkwertpapierdatenbank->isChecked());
        QVERIFY(!fenster.Button2->isEnabled());
        // Must happen before Button1Click(), which uses whatever environment the window holds at
        // that moment.
        fenster.umgebung = umgebung(server);
        if (!serverDa)
            fenster.umgebung.markenhost
                = QStringLiteral("https://127.0.0.1:%1").arg(kalvero::test::closedLocalPort());
        fenster.checkwertpapierdatenbank->setChecked(false);
        // Catches the messages of the window, so the failing row can count them and no dialog
        // waits for a user.
        RecordingMessageSink meldungen;
        ScopedMessageSink aktiv(meldungen);

        fenster.Button1Click();

        const QString log = fenster.Memo1->toPlainText();
        // Holds for both rows, because the databases are disconnected and that is logged before
        // the first connection is tried.
        QVERIFY(log.startsWith(QStringLiteral("Logbuch\n14:05 Datenbanken wurden getrennt")));
        // The text does not occur in "WKNMINI-Datenbank", so this catches just the steps that the
        // cleared box should leave out.
        QVERIFY(!log.contains(QStringLiteral("WKN-Datenbank")));
        QVERIFY(fenster.Button2->isEnabled());
        // The closing timer runs only after success; after a failure the window stays open with
        // one message, and Button2 is enabled in either case.
        QCOMPARE(fenster.Timer2->isActive(), serverDa);
        QCOMPARE(meldungen.texts().size(), serverDa ? 0 : 1);
        QCOMPARE(ereignisse.contains(QStringLiteral("DatumUpdate")), serverDa);
    }

    // The window writes the date of the last update into the settings record only after a
    // run that went through; a run that stopped leaves the old date, on both engines.
    void datumUpdateNurNachGutemLauf_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("serverDa");
        // Two engines times two outcomes give four rows.
        for (const bool postgres : { false, true }) {
            const char *maschine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: run went through", maschine) << postgres << true;
            QTest::addRow("%s: server down", maschine) << postgres << false;
        }
    }

    void datumUpdateNurNachGutemLauf()
    {
        // Supplies the variable postgres used in the next lines.
        KALVERO_ENGINE_ROW();
        QFETCH(bool, serverDa);
        Datenmodul modul(postgres);
        // Starts from 2 January 2025, which differs from the fixed clock, so a kept date and a
        // written one cannot be confused. The UPDATE relies on the settings row being present in a
        // new database.
        modul.db().exec(QStringLiteral("UPDATE sysdat SET DatumUpdate = :d"),
            { { QStringLiteral("d"), QDateTime(QDate(2025, 1, 2), QTime(0, 0)) } });
        auto &sysdat = *modul.dm.tablesysdat;
        sysdat.open();
        LocalHttpsServer server;
        anbieten(server);
        TOnlineUpdate fenster;
        // The window brings its own function for writing the date. It is kept aside while the test
        // environment replaces everything else and then put back, so the real write to the
        // database is tested instead of a recorded call.
        const auto datumSchreiben = fenster.umgebung.datumUpdateSchreiben;
        fenster.umgebung = umgebung(server);
        fenster.umgebung.datumUpdateSchreiben = datumSchreiben;
        if (!serverDa)
            fenster.umgebung.markenhost
                = QStringLiteral("https://127.0.0.1:%1").arg(kalvero::test::closedLocalPort());
        RecordingMessageSink meldungen;
        ScopedMessageSink aktiv(meldungen);

        fenster.Button1Click();

        // Opening the dataset again reads the stored row rather than a value held since before the
        // run.
        sysdat.close();
        sysdat.open();
        // The clock says 14:05, yet midnight is expected: the day is stored without the time.
        QCOMPARE(sysdat.field(QStringLiteral("DatumUpdate")).asDateTime(),
            serverDa ? QDateTime(QDate(2026, 3, 9), QTime(0, 0)) : QDateTime(QDate(2025, 1, 2), QTime(0, 0)));
        QCOMPARE(meldungen.texts().isEmpty(), serverDa);
    }
};

QTEST_MAIN(TestUpdatelauf)
#include "tst_updatelauf.moc"
