/*
 * Checks how the public address is read from a page, how the internet check answers, and that a
 * download replaces a file only when it succeeds. A local HTTP server plays the host, and its
 * address is written into the settings of a new folder, where the check looks it up. The check
 * exists in a waiting form and in one that answers through a callback, and both run through the
 * same rows.
 */
#include "core/online/herstellerdienste.h"
#include "localhttpserver.h"
#include "platform/app/installationsettings.h"
#include "testenv.h"

#include <QtTest>

using kalvero::test::LocalHttpServer;

class TestHerstellerdienste : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void adresseAusSeite_data()
    {
        QTest::addColumn<QString>("seite");
        QTest::addColumn<QString>("adresse");
        // The result starts with the marker ADR itself and ends before the closing tag, so the
        // label stays part of the address text.
        QTest::newRow("address after the markers")
            << QStringLiteral("<html>Ihre IP <b>ADR: 203.0.113.7</b></html>")
            << QStringLiteral("ADR: 203.0.113.7");
        QTest::newRow("no IP marker") << QStringLiteral("<b>ADR 1.2.3.4</b>") << QString();
        // The order of the markers matters: ADR is searched only after IP. Here it stands before
        // it, so nothing is found although both words are on the page.
        QTest::newRow("no ADR after IP") << QStringLiteral("ADR first, then IP 1.2.3.4</b>") << QString();
        QTest::newRow("no closing tag") << QStringLiteral("IP ADR 1.2.3.4") << QString();
        QTest::newRow("empty page") << QString() << QString();
    }

    void adresseAusSeite()
    {
        QFETCH(QString, seite);
        QTEST(oeffentlicheAdresseAusSeite(seite), "adresse");
    }

    // The waiting check of the start-up and the one without waiting of the dashboard give the
    // same answer for the same host.
    void internetpruefung_data()
    {
        QTest::addColumn<bool>("ohneWarten");
        QTest::addColumn<int>("status"); // 0: no host configured
        QTest::addColumn<QByteArray>("seite");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("adresse");
        // The four cases are added once for each form of the check, which gives eight rows with
        // the same expected answers.
        for (const bool ohneWarten : { false, true }) {
            const char *art = ohneWarten ? "without waiting" : "waiting";
            QTest::addRow("%s: no host, no request", art)
                << ohneWarten << 0 << QByteArray() << false << QString();
            QTest::addRow("%s: address page", art)
                << ohneWarten << 200 << QByteArray("<p>Ihre IP: ADR 198.51.100.4</p>") << true
                << QStringLiteral("ADR 198.51.100.4");
            // The body holds a readable address, so only the status 500 can make this row offline.
            QTest::addRow("%s: error page counts as offline", art)
                << ohneWarten << 500 << QByteArray("IP ADR 1.2.3.4</p>") << false << QString();
            QTest::addRow("%s: page without address", art)
                << ohneWarten << 200 << QByteArray("<p>Wartung</p>") << false << QString();
        }
    }

    void internetpruefung()
    {
        QFETCH(bool, ohneWarten);
        QFETCH(int, status);
        QFETCH(QByteArray, seite);
        LocalHttpServer server;
        // With status 0 this route exists as well, but no host is written to the settings, so
        // nothing may ask for it.
        server.route("/myip.php", { status, seite });
        const QString prg = kalvero::test::freshDir(QStringLiteral("online")) + QLatin1Char('/');
        // The slash added to the host is deliberate: the server must still see /myip.php with a
        // single slash.
        if (status != 0)
            kalvero::InstallationSettings(prg).setValue(
                herstellerhostSchluessel(Herstellerhost::Marke), server.baseUrl() + QStringLiteral("/"));
        bool online = false;
        // Starts with a wrong value, so the rows that expect an empty address also prove that a
        // failed check clears the old one.
        QString adresse = QStringLiteral("alt");
        if (ohneWarten) {
            QObject kontext;
            bool beantwortet = false;
            // The callback writes to local variables by reference, so the test has to stay in this
            // block until it has been called.
            checkinternetconnectionOhneWarten(prg, &kontext, [&](bool ergebnis, const QString &gefunden) {
                beantwortet = true;
                online = ergebnis;
                adresse = gefunden;
            });
            // Keeps the event loop running until the answer is there. A plain check would fail,
            // since the reply can't arrive without it.
            QTRY_VERIFY(beantwortet);
        } else {
            online = checkinternetconnection(prg, &adresse);
        }
        QTEST(online, "online");
        QTEST(adresse, "adresse");
        QCOMPARE(
            server.requests(), status == 0 ? QStringList() : QStringList { QStringLiteral("GET /myip.php") });
    }

    void downloadErsetztDateiNurVollstaendig()
    {
        LocalHttpServer server;
        server.route("/da.zip", { 200, "inhalt" });
        const QString ziel = kalvero::test::freshDir(QStringLiteral("laden")) + QStringLiteral("/datei.zip");
        QVERIFY(dateiLaden(server.baseUrl() + QStringLiteral("/da.zip"), ziel));
        QFile f(ziel);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("inhalt"));
        // Closed before the next download because f is opened again below, and because an open
        // file can't be replaced on every platform.
        f.close();
        // No route exists for this name, so the download fails. The target already holds the first
        // content and must keep it.
        QVERIFY(!dateiLaden(server.baseUrl() + QStringLiteral("/fehlt.zip"), ziel));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("inhalt"));
    }
};

QTEST_GUILESS_MAIN(TestHerstellerdienste)
#include "tst_herstellerdienste.moc"
