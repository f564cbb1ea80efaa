/*
 * Runs the updater from download to program start against a local HTTPS server. A test packs an
 * archive, offers it with a signed description under /secure/ and lets the updater work on a
 * folder that holds an old program and changelog. lauf() runs Updaterlauf without a window and
 * collects its messages, while the window tests give the same kind of Updaterumgebung to
 * TUpdaterFenster. The packed program is a script that writes a marker file, so the marker shows
 * that the new version ran; after a refused update the old files must be unchanged and the marker
 * absent.
 */
#include "localhttpsserver.h"
#include "platform/app/runonceguard.h"
#include "platform/cab/cabinet.h"
#include "testenv.h"
#include "testsigner.h"
#include "updater/downloadfortschritt.h"
#include "updater/updaterfenster.h"
#include "updater/updaterlauf.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QtTest>

using kalvero::test::LocalHttpsServer;
using kalvero::test::TestSigner;

namespace {

// Creates the folders on the way and then writes the file, which closes when datei is destroyed.
// QVERIFY returns from this function only, so after a failed open the test is marked as failed but
// its caller goes on.
void schreibeUpdaterdatei(const QString &pfad, const QByteArray &inhalt)
{
    QDir().mkpath(QFileInfo(pfad).absolutePath());
    QFile datei(pfad);
    QVERIFY(datei.open(QIODevice::WriteOnly));
    datei.write(inhalt);
}

// A file that cannot be opened gives empty bytes, so a missing file shows up as a mismatch in the
// comparisons.
QByteArray leseUpdaterdatei(const QString &pfad)
{
    QFile datei(pfad);
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

// An archive with the main program as a script that leaves a marker, and a data file.
QByteArray programmarchiv(const QString &markerdatei)
{
    const QString quelle = kalvero::test::freshDir(QStringLiteral("archivquelle"));
    // The marker path becomes part of the script, so the archive has to be built after init() has
    // set marker. encodeName() gives the path in the bytes the file system uses.
    schreibeUpdaterdatei(quelle + QStringLiteral("/Kalvero50"),
        "#!/bin/sh\necho gestartet > '" + QFile::encodeName(markerdatei) + "'\n");
    schreibeUpdaterdatei(quelle + QStringLiteral("/changelog.txt"), "Version 2\n");
    // The cabinet gets a folder of its own, so it cannot end up among the files being packed.
    const QString cab = kalvero::test::freshDir(QStringLiteral("archiv")) + QStringLiteral("/Kalvero50.CAB");
    kalvero::writeCabinet(quelle, cab);
    return leseUpdaterdatei(cab);
}

} // namespace

class TestUpdaterlauf : public QObject
{
    Q_OBJECT

    TestSigner signer;
    // Ends with a slash, so file names are appended to it directly.
    QString ordner;
    QString marker;
    // Messages of the latest run in their order; lauf() empties the list first.
    QStringList zeilen;

    Updaterumgebung umgebung(const QString &host)
    {
        Updaterumgebung u;
        u.programmpfad = ordner;
        u.hostbasis = host;
        // Only descriptions signed by this signer match the key; the test with a second TestSigner
        // relies on that.
        u.schluessel = signer.publicKey();
        // The result tells only that the process was launched. It runs on by itself, so tests wait
        // for the marker to learn that it did its work.
        u.starten = [](const QString &programm, const QString &arbeitsordner) {
            return QProcess::startDetached(programm, {}, arbeitsordner);
        };
        return u;
    }

    // Returns whether the update went through; on failure the reason stands in zeilen.
    bool lauf(const QString &host)
    {
        zeilen.clear();
        return Updaterlauf(umgebung(host), [this](const QString &zeile) { zeilen << zeile; }).ausfuehren();
    }

    // The server sends archiv, while the signed description is made from beschrieben. Equal bytes
    // give a valid offer; different bytes give a correct signature over a description that the
    // archive does not match.
    void archivAnbieten(LocalHttpsServer &server, const QByteArray &archiv, const QByteArray &beschrieben)
    {
        server.route(
            "/secure/Kalvero50.INF", { 200, signer.describe(QStringLiteral("Kalvero50.CAB"), beschrieben) });
        server.route("/secure/Kalvero50.CAB", { 200, archiv });
    }

    // Both files are compared, so an update that replaced just one of them is noticed too. The
    // absent marker shows that the new program has not run.
    void altesProgrammBleibt()
    {
        QCOMPARE(leseUpdaterdatei(ordner + QStringLiteral("Kalvero50")), QByteArray("alt\n"));
        QCOMPARE(leseUpdaterdatei(ordner + QStringLiteral("changelog.txt")), QByteArray("Version 1\n"));
        QVERIFY(!QFileInfo::exists(marker));
    }

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
        LocalHttpsServer::trustTestCa();
    }

    void init()
    {
        ordner = kalvero::test::freshDir(QStringLiteral("programm")) + QLatin1Char('/');
        marker = kalvero::test::freshDir(QStringLiteral("marker")) + QStringLiteral("/gestartet");
        // Written without execute permission, which gives the check of isExecutable() after an
        // update its meaning.
        schreibeUpdaterdatei(ordner + QStringLiteral("Kalvero50"), "alt\n");
        schreibeUpdaterdatei(ordner + QStringLiteral("changelog.txt"), "Version 1\n");
    }

    void erfolgreicherLaufStartetDasProgramm()
    {
        LocalHttpsServer server;
        const QByteArray archiv = programmarchiv(marker);
        archivAnbieten(server, archiv, archiv);
        // An archive left by an earlier run is removed before the download.
        schreibeUpdaterdatei(ordner + QStringLiteral("Kalvero50.CAB"), "alt");

        QVERIFY(lauf(server.baseUrl()));

        QCOMPARE(zeilen,
            QStringList({ QStringLiteral("KalveroUpdater gestartet"), QStringLiteral("Starte Download"),
                QStringLiteral("Download abgeschlossen"), QStringLiteral("Datei wird entpackt"),
                QStringLiteral("Datei entpackt") }));
        QCOMPARE(leseUpdaterdatei(ordner + QStringLiteral("changelog.txt")), QByteArray("Version 2\n"));
        // Neither the old file nor the packed source was executable, so the permission must come
        // from the update itself.
        QVERIFY(QFileInfo(ordner + QStringLiteral("Kalvero50")).isExecutable());
        // The archive stays in the folder after a good run, and it is the downloaded one, not the
        // three bytes placed there before.
        QCOMPARE(leseUpdaterdatei(ordner + QStringLiteral("Kalvero50.CAB")), archiv);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 20000);
        QCOMPARE(leseUpdaterdatei(marker), QByteArray("gestartet\n"));
        // Nothing of the staging is left behind.
        QStringList uebrig = QDir(ordner).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // sort() compares case-sensitively and puts "K" before "c", which is the order of the
        // expected list whatever entryList() returned.
        uebrig.sort();
        QCOMPARE(uebrig,
            QStringList({ QStringLiteral("Kalvero50"), QStringLiteral("Kalvero50.CAB"),
                QStringLiteral("changelog.txt") }));
    }

    // While the old program still runs, the files are replaced but the new version is started
    // only after it has ended; a window whose deadline passed says so and starts nothing.
    void wartetAufDasLaufendeProgramm_data()
    {
        QTest::addColumn<bool>("fristAbgelaufen");
        QTest::newRow("program ends in time") << false;
        QTest::newRow("deadline passes") << true;
    }
    void wartetAufDasLaufendeProgramm()
    {
        QFETCH(bool, fristAbgelaufen);
        LocalHttpsServer server;
        const QByteArray archiv = programmarchiv(marker);
        archivAnbieten(server, archiv, archiv);
        // The callbacks capture these two by reference: the test ends the pretended program by
        // clearing laeuft and reads the launches from gestartet. Both are declared before the
        // window and so outlive it.
        bool laeuft = true;
        QStringList gestartet;
        Updaterumgebung u = umgebung(server.baseUrl());
        u.laeuftNoch = [&] { return laeuft; };
        u.starten = [&](const QString &programm, const QString &) {
            gestartet << programm;
            return true;
        };
        TUpdaterFenster fenster(u);
        // With 0 the deadline has already passed at the first check; the other case uses the
        // updater's regular waiting time.
        fenster.wartefristMs = fristAbgelaufen ? 0 : updaterWartefristMs;
        // The steps are run directly; the window's own start timer is not involved.
        fenster.Timer1Timer();
        QCOMPARE(leseUpdaterdatei(ordner + QStringLiteral("changelog.txt")), QByteArray("Version 2\n"));
        QVERIFY(gestartet.isEmpty());
        QVERIFY(fenster.Memo1->toPlainText().contains(QStringLiteral("Kalvero50 läuft noch")));

        if (fristAbgelaufen) {
            // The first check gives up for good. Ending the program afterwards must not start the
            // new version any more, as the second check shows.
            fenster.wartenPruefen();
            laeuft = false;
            fenster.wartenPruefen();
            QVERIFY(gestartet.isEmpty());
            QVERIFY(fenster.Memo1->toPlainText().contains(
                QStringLiteral("Kalvero50 wurde nicht beendet; die neue Version wird beim nächsten "
                               "Programmstart verwendet.")));
            return;
        }
        // While the program runs, a check changes nothing and the wait goes on.
        fenster.wartenPruefen();
        QVERIFY(gestartet.isEmpty());
        laeuft = false;
        fenster.wartenPruefen();
        QCOMPARE(gestartet, QStringList { ordner + QStringLiteral("Kalvero50") });
        // A further check after the start must not launch the program a second time.
        fenster.wartenPruefen();
        QCOMPARE(gestartet.size(), 1);
    }

    // The installed updater sees the running program by its run-once lock.
    void laufsperreDesHauptprogramms()
    {
        const Updaterumgebung installiert = installierteUpdaterumgebung();
        // Makes sure that a callback is set at all before the next line calls it.
        QVERIFY(installiert.laeuftNoch);
        QVERIFY(!installiert.laeuftNoch());
        {
            // The guard plays the running main program by holding the lock of that name. Its
            // destruction at the end of the block releases the lock, so the last check is false
            // again.
            kalvero::RunOnceGuard hauptprogramm(QStringLiteral("Kalvero50"));
            QVERIFY(hauptprogramm.tryAcquire());
            QVERIFY(installiert.laeuftNoch());
        }
        QVERIFY(!installiert.laeuftNoch());
    }

    void nichtsWirdErsetzt_data()
    {
        QTest::addColumn<QString>("fall");
        // A piece of text that the collected messages must contain, so each case fails for its own
        // reason and not for some other one.
        QTest::addColumn<QString>("grund");
        QTest::newRow("signature of another key")
            << QStringLiteral("fremdschluessel") << QStringLiteral("Signatur");
        QTest::newRow("archive differs from its description")
            << QStringLiteral("manipuliert") << QStringLiteral("Prüfsumme");
        QTest::newRow("archive cut short")
            << QStringLiteral("abgebrochen") << QStringLiteral("unvollständig");
        QTest::newRow("archive missing on the server") << QStringLiteral("404") << QStringLiteral("404");
        QTest::newRow("signed but not a cabinet") << QStringLiteral("kaputt") << QString();
        QTest::newRow("entry outside the folder")
            << QStringLiteral("ausbruch") << QStringLiteral("unzulässig");
    }

    void nichtsWirdErsetzt()
    {
        QFETCH(QString, fall);
        QFETCH(QString, grund);
        LocalHttpsServer server;
        const QByteArray archiv = programmarchiv(marker);
        if (fall == u"fremdschluessel") {
            // Description and archive fit each other here; only the key that signed them is a
            // different one.
            TestSigner fremd;
            server.route(
                "/secure/Kalvero50.INF", { 200, fremd.describe(QStringLiteral("Kalvero50.CAB"), archiv) });
            server.route("/secure/Kalvero50.CAB", { 200, archiv });
        } else if (fall == u"manipuliert") {
            QByteArray anders = archiv;
            // XOR with a value other than zero changes the byte whatever it was. The length stays
            // the same, so only the checksum can tell the two archives apart.
            anders[anders.size() - 1] = char(anders.at(anders.size() - 1) ^ 0x55);
            archivAnbieten(server, anders, archiv);
        } else if (fall == u"abgebrochen") {
            server.route(
                "/secure/Kalvero50.INF", { 200, signer.describe(QStringLiteral("Kalvero50.CAB"), archiv) });
            server.route("/secure/Kalvero50.CAB", { 200, archiv, "application/octet-stream", 0, true });
        } else if (fall == u"404") {
            // Only the description gets a route, so the updater finds the archive announced but
            // cannot fetch it.
            server.route(
                "/secure/Kalvero50.INF", { 200, signer.describe(QStringLiteral("Kalvero50.CAB"), archiv) });
        } else if (fall == u"kaputt") {
            // Half an archive is described and signed as it is. Download, signature and checksum
            // therefore succeed, and the failure comes in unpacking.
            const QByteArray keinArchiv = archiv.left(archiv.size() / 2);
            archivAnbieten(server, keinArchiv, keinArchiv);
        } else if (fall == u"ausbruch") {
            // The entry "xx\evil" becomes "..\evil" in place; the cabinet stays readable.
            const QString quelle = kalvero::test::freshDir(QStringLiteral("ausbruchquelle"));
            schreibeUpdaterdatei(quelle + QStringLiteral("/Kalvero50"),
                "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n");
            schreibeUpdaterdatei(quelle + QStringLiteral("/xx/evil"), "boese");
            const QString cab
                = kalvero::test::freshDir(QStringLiteral("ausbruch")) + QStringLiteral("/a.cab");
            kalvero::writeCabinet(quelle, cab);
            QByteArray boese = leseUpdaterdatei(cab);
            // A cabinet keeps entry names uncompressed, with backslashes, and outside the
            // checksummed data blocks. The path can therefore be found and changed in the raw
            // bytes.
            const qsizetype stelle = boese.indexOf("xx\\evil");
            QVERIFY(stelle > 0);
            // Two characters replace two, so the offsets in the cabinet stay right.
            boese.replace(stelle, 2, "..");
            // The changed bytes are what gets described and signed, so only the check of the
            // entry's path can refuse this archive.
            archivAnbieten(server, boese, boese);
        }

        QVERIFY(!lauf(server.baseUrl()));

        altesProgrammBleibt();
        // Because ordner ends with a slash, absoluteDir() is the folder itself, and "/../evil" is
        // the file beside it that the entry "..\evil" would create.
        QVERIFY(
            !QFileInfo::exists(QFileInfo(ordner).absoluteDir().absolutePath() + QStringLiteral("/../evil")));
        QVERIFY(!zeilen.contains(QStringLiteral("Datei entpackt")));
        // The run gets as far as the download in each case; the messages after that depend on the
        // failure.
        QCOMPARE(zeilen.mid(0, 2),
            QStringList({ QStringLiteral("KalveroUpdater gestartet"), QStringLiteral("Starte Download") }));
        QVERIFY(zeilen.contains(QStringLiteral("Datei konnte nicht entpackt werden")));
        QVERIFY2(zeilen.join(u'\n').contains(grund), qPrintable(zeilen.join(u'\n')));
        // Only a complete, checked archive counts as downloaded.
        const bool geladen = fall == u"kaputt" || fall == u"ausbruch";
        QCOMPARE(zeilen.contains(QStringLiteral("Download abgeschlossen")), geladen);
        // The file is in the folder in exactly those cases that report a finished download, so a
        // refused or broken one leaves no archive behind.
        QCOMPARE(QFileInfo::exists(ordner + QStringLiteral("Kalvero50.CAB")), geladen);
    }

    // With an old archive in the folder and no server, nothing is unpacked.
    void keinServer()
    {
        // This old archive is a valid one and could be unpacked. The run must remove it and not
        // fall back on it when the download fails.
        schreibeUpdaterdatei(ordner + QStringLiteral("Kalvero50.CAB"), programmarchiv(marker));
        QVERIFY(!lauf(QStringLiteral("https://127.0.0.1:%1").arg(kalvero::test::closedLocalPort())));
        altesProgrammBleibt();
        QVERIFY(!QFileInfo::exists(ordner + QStringLiteral("Kalvero50.CAB")));
        QCOMPARE(zeilen.first(), QStringLiteral("KalveroUpdater gestartet"));
        QCOMPARE(zeilen.last(), QStringLiteral("Datei konnte nicht entpackt werden"));
        // Index 2 is the message right after the start line and "Starte Download".
        QVERIFY(zeilen.at(2).startsWith(QStringLiteral("Download fehlgeschlagen: Keine Verbindung")));
    }

    void ohneSchluesselWirdNichtsInstalliert()
    {
        LocalHttpsServer server;
        const QByteArray archiv = programmarchiv(marker);
        archivAnbieten(server, archiv, archiv);
        // lauf() builds its own environment with the key set, so this test changes a copy and runs
        // Updaterlauf itself.
        Updaterumgebung u = umgebung(server.baseUrl());
        u.schluessel.clear();
        zeilen.clear();
        QVERIFY(!Updaterlauf(u, [this](const QString &zeile) { zeilen << zeile; }).ausfuehren());
        altesProgrammBleibt();
        // The offer is valid and only the key is absent. The request list shows that the run stops
        // before it even asks for the archive.
        QVERIFY(server.requests().filter(QStringLiteral("Kalvero50.CAB")).isEmpty());
    }

    void downloadstandTexte_data()
    {
        QTest::addColumn<qint64>("empfangen");
        QTest::addColumn<qint64>("gesamt");
        QTest::addColumn<qint64>("vergangenMs");
        QTest::addColumn<int>("prozent");
        QTest::addColumn<QString>("fortschritt");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("restzeit");
        // QtTest needs the streamed type to match the column's type, hence qint64 here and the
        // casts around plain numbers below.
        const qint64 mb = 1 << 20;
        // 10 of 40 MB are 25 percent; 10 MB in 2 seconds make 5.0 MB/s, and the remaining 30 MB
        // take 6 seconds at that rate.
        QTest::newRow("a quarter after two seconds")
            << 10 * mb << 40 * mb << qint64(2000) << 25 << QStringLiteral("10.0 MB of 40.0 MB")
            << QStringLiteral("5.0 MB/s") << QStringLiteral("00:00:06");
        // A total of -1 means unknown: the percentage stays 0, and the total and the remaining
        // time are left out.
        QTest::newRow("total unknown") << 3 * mb << qint64(-1) << qint64(1000) << 0
                                       << QStringLiteral("3.0 MB") << QStringLiteral("3.0 MB/s") << QString();
        // With no time elapsed and nothing received there is no rate to divide by, so the rate
        // reads 0.0 and the remaining time stays empty.
        QTest::newRow("nothing yet at the start")
            << qint64(0) << 40 * mb << qint64(0) << 0 << QStringLiteral("0.0 MB of 40.0 MB")
            << QStringLiteral("0.0 MB/s") << QString();
    }

    void downloadstandTexte()
    {
        QFETCH(qint64, empfangen);
        QFETCH(qint64, gesamt);
        QFETCH(qint64, vergangenMs);
        const Downloadstand stand = downloadstand(empfangen, gesamt, vergangenMs);
        // QTEST fetches the expected value from the column named in its second argument, so these
        // four need no QFETCH.
        QTEST(stand.prozent, "prozent");
        QTEST(stand.fortschritt, "fortschritt");
        QTEST(stand.rate, "rate");
        QTEST(stand.restzeit, "restzeit");
    }

    // The window shows the download's progress while it runs and closes after a good run.
    void fensterLauf()
    {
        LocalHttpsServer server;
        const QByteArray archiv = programmarchiv(marker);
        archivAnbieten(server, archiv, archiv);
        auto *fenster = new TUpdaterFenster(umgebung(server.baseUrl()));
        // The window closes itself after a good run. Without this setting it could be deleted
        // then, and the checks below would read a dead object; the test deletes it at the end
        // instead.
        fenster->setAttribute(Qt::WA_DeleteOnClose, false);
        int fortschrittGezeigt = 0;
        // Connected before show(), so no change is missed. The signal comes only when the value
        // really changes.
        connect(fenster->Downloadfortschritt->ProgressBar1, &QProgressBar::valueChanged, this,
            [&] { ++fortschrittGezeigt; });
        // Nothing else is called to begin the update: the window starts it by itself once the
        // event loop runs in the wait below.
        fenster->show();
        QTRY_VERIFY_WITH_TIMEOUT(!fenster->isVisible(), 20000);
        QVERIFY(fortschrittGezeigt > 0);
        QCOMPARE(fenster->Downloadfortschritt->ProgressBar1->value(), 100);
        QCOMPARE(fenster->Memo1->toPlainText().split(u'\n').last(), QStringLiteral("Datei entpackt"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(marker), 20000);
        delete fenster;
    }

    void fensterZeigtOrtUndAdresse()
    {
        // Building the window fixes title, folder and address but starts no run, so the message
        // box is still empty. The download address is the host base with the archive's path
        // appended.
        TUpdaterFenster fenster(umgebung(QStringLiteral("https://updates.example")));
        QCOMPARE(fenster.windowTitle(), QStringLiteral("OstrelUpdater"));
        QCOMPARE(fenster.fromurl, QStringLiteral("https://updates.example/secure/Kalvero50.CAB"));
        QCOMPARE(fenster.programmpfad, ordner);
        QVERIFY(fenster.Memo1->toPlainText().isEmpty());
    }
};

// The window tests use widgets, which need a QApplication, so the guiless variant would not do
// here.
QTEST_MAIN(TestUpdaterlauf)
#include "tst_updaterlauf.moc"
