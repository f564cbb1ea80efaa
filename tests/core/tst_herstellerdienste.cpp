/*
 * Checks the online test, the reading of the public address from a page and the file download
 * against a small HTTP server inside the test process, so no outside host is needed. The host to
 * ask is written to the installation settings of a fresh program folder, and
 * checkinternetconnection is then called with that same folder. Page parsing is also checked
 * alone, on plain strings.
 */
#include "core/herstellerdienste.h"
#include "localhttpserver.h"
#include "platform/app/installationsettings.h"
#include "testenv.h"

#include <QtTest>

using kalvero::test::LocalHttpServer;

class TestHerstellerdienste : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { kalvero::test::prepareEnvironment(); }

    void adresseAusSeite_data()
    {
        QTest::addColumn<QString>("seite");
        QTest::addColumn<QString>("adresse");
        // The result starts at "ADR" itself and ends before the next closing tag, so the label
        // stays part of the address text.
        QTest::newRow("address after the markers")
            << QStringLiteral("<html>Ihre IP <b>ADR: 203.0.113.7</b></html>") << QStringLiteral("ADR: 203.0.113.7");
        QTest::newRow("no IP marker") << QStringLiteral("<b>ADR 1.2.3.4</b>") << QString();
        // The order of the markers counts: an "ADR" that stands before "IP" is not used, and the
        // result is empty.
        QTest::newRow("no ADR after IP") << QStringLiteral("ADR first, then IP 1.2.3.4</b>") << QString();
        QTest::newRow("no closing tag") << QStringLiteral("IP ADR 1.2.3.4") << QString();
        QTest::newRow("empty page") << QString() << QString();
    }

    void adresseAusSeite()
    {
        QFETCH(QString, seite);
        QTEST(oeffentlicheAdresseAusSeite(seite), "adresse");
    }

    void ohneHostKeinAufrufUndOffline()
    {
        // Filled beforehand so that the test can tell a cleared address from one that was never
        // touched.
        QString adresse = QStringLiteral("alt");
        QVERIFY(!checkinternetconnection(kalvero::test::homeDir(), &adresse));
        QVERIFY(adresse.isEmpty());
    }

    void internetpruefungGegenHost()
    {
        LocalHttpServer server;
        server.route("/myip.php", {200, "<p>Ihre IP: ADR 198.51.100.4</p>"});
        const QString prg = kalvero::test::freshDir(QStringLiteral("online")) + QLatin1Char('/');
        // The address is stored with a trailing slash here and without one in
        // fehlerseiteGiltAlsOffline. The request must still be for "/myip.php" with a single
        // slash.
        kalvero::InstallationSettings(prg).setValue(herstellerhostSchluessel(Herstellerhost::Marke),
                                                    server.baseUrl() + QStringLiteral("/"));
        QString adresse;
        QVERIFY(checkinternetconnection(prg, &adresse));
        QCOMPARE(adresse, QStringLiteral("ADR 198.51.100.4"));
        // Exactly one request is expected, so a second call or a retry would fail here.
        QCOMPARE(server.requests(), QStringList{QStringLiteral("GET /myip.php")});
    }

    void fehlerseiteGiltAlsOffline()
    {
        LocalHttpServer server;
        // The body would give a valid address, so only the status 500 can make the result offline.
        server.route("/myip.php", {500, "IP ADR 1.2.3.4</p>"});
        const QString prg = kalvero::test::freshDir(QStringLiteral("fehler")) + QLatin1Char('/');
        kalvero::InstallationSettings(prg).setValue(herstellerhostSchluessel(Herstellerhost::Marke), server.baseUrl());
        QVERIFY(!checkinternetconnection(prg));
    }

    void downloadErsetztDateiNurVollstaendig()
    {
        LocalHttpServer server;
        server.route("/da.zip", {200, "inhalt"});
        const QString ziel = kalvero::test::freshDir(QStringLiteral("laden")) + QStringLiteral("/datei.zip");
        QVERIFY(dateiLaden(server.baseUrl() + QStringLiteral("/da.zip"), ziel));
        QFile f(ziel);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("inhalt"));
        // Closed before the next download so that no open handle stands in the way of replacing
        // the file, and so that the later open starts again at the beginning.
        f.close();
        // No route exists for this path, so the load must fail. The target from the first download
        // has to survive with its old content instead of being emptied or removed.
        QVERIFY(!dateiLaden(server.baseUrl() + QStringLiteral("/fehlt.zip"), ziel));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("inhalt"));
    }
};

QTEST_GUILESS_MAIN(TestHerstellerdienste)
#include "tst_herstellerdienste.moc"
