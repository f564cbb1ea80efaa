#include "localhttpsserver.h"
#include "platform/net/httptransfer.h"
#include "testenv.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtTest>

using kalvero::test::LocalHttpsServer;
using namespace kalvero::net;

namespace {

QByteArray uebertragungLesen(const QString &pfad)
{
    QFile datei(pfad);
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray("<fehlt>");
}

} // namespace

class TestHttptransfer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
        LocalHttpsServer::trustTestCa();
    }

    // Only a complete answer that is what was asked for replaces the file.
    void download_data()
    {
        QTest::addColumn<LocalHttpsServer::Reply>("antwort");
        QTest::addColumn<qint64>("obergrenze");
        QTest::addColumn<QByteArray>("pruefsumme");
        QTest::addColumn<int>("frist");
        QTest::addColumn<QString>("grund"); // empty: the download replaces the file
        const QByteArray neu(100000, 'n');
        const QByteArray summe = QCryptographicHash::hash(neu, QCryptographicHash::Sha256);
        QTest::newRow("complete") << LocalHttpsServer::Reply { 200, neu } << qint64(1 << 20) << QByteArray()
                                  << 0 << QString();
        QTest::newRow("complete with matching checksum")
            << LocalHttpsServer::Reply { 200, neu } << qint64(1 << 20) << summe << 0 << QString();
        QTest::newRow("checksum differs") << LocalHttpsServer::Reply { 200, neu + "x" } << qint64(1 << 20)
                                          << summe << 0 << QStringLiteral("Prüfsumme");
        QTest::newRow("error page") << LocalHttpsServer::Reply { 404, "<html>nicht da</html>" }
                                    << qint64(1 << 20) << QByteArray() << 0 << QStringLiteral("Fehler 404");
        QTest::newRow("cut short") << LocalHttpsServer::Reply { 200, neu, "application/octet-stream", 0,
            true } << qint64(1 << 20)
                                   << QByteArray() << 0 << QStringLiteral("unvollständig");
        QTest::newRow("larger than allowed") << LocalHttpsServer::Reply { 200, neu } << qint64(1000)
                                             << QByteArray() << 0 << QStringLiteral("größer als erlaubt");
        QTest::newRow("slower than the deadline")
            << LocalHttpsServer::Reply { 200, neu, "application/octet-stream", 5000 } << qint64(1 << 20)
            << QByteArray() << 300 << QStringLiteral("Zeitüberschreitung");
    }

    void download()
    {
        QFETCH(LocalHttpsServer::Reply, antwort);
        QFETCH(qint64, obergrenze);
        QFETCH(QByteArray, pruefsumme);
        QFETCH(int, frist);
        QFETCH(QString, grund);
        LocalHttpsServer server;
        server.route("/datei", antwort);
        const QString ordner = kalvero::test::freshDir(QStringLiteral("download"));
        const QString ziel = ordner + QStringLiteral("/datei");
        QFile alt(ziel);
        QVERIFY(alt.open(QIODevice::WriteOnly));
        alt.write("alt");
        alt.close();
        HttpRequest anfrage;
        anfrage.url = server.baseUrl() + QStringLiteral("/datei");
        anfrage.maxBytes = obergrenze;
        anfrage.expectedSha256 = pruefsumme;
        anfrage.deadlineMs = frist;

        const HttpResult ergebnis = httpDownload(anfrage, ziel);

        QVERIFY2(ergebnis.error.contains(grund), qPrintable(ergebnis.error));
        QCOMPARE(ergebnis.ok(), grund.isEmpty());
        QCOMPARE(uebertragungLesen(ziel), grund.isEmpty() ? antwort.body : QByteArray("alt"));
        QCOMPARE(QDir(ordner).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("datei") });
    }

    void zugangsdaten_data()
    {
        QTest::addColumn<bool>("https");
        QTest::newRow("sent over HTTPS") << true;
        QTest::newRow("refused over HTTP") << false;
    }

    void zugangsdaten()
    {
        QFETCH(bool, https);
        LocalHttpsServer server;
        server.route("/p", { 200, "ok" });
        HttpRequest anfrage;
        anfrage.url = https ? server.baseUrl() + QStringLiteral("/p")
                            : QStringLiteral("http://127.0.0.1:%1/p").arg(kalvero::test::closedLocalPort());
        anfrage.user = QStringLiteral("konto");
        anfrage.password = QStringLiteral("geheim");
        QByteArray antwort;
        const HttpResult ergebnis = httpGet(anfrage, &antwort);
        QCOMPARE(ergebnis.ok(), https);
        if (https)
            QCOMPARE(server.authorizations().value(0), "Basic " + QByteArray("konto:geheim").toBase64());
        else
            QVERIFY(ergebnis.error.contains(QStringLiteral("HTTPS")));
    }

    void ungueltigeAdresse()
    {
        HttpRequest anfrage;
        anfrage.url = QStringLiteral("file:///etc/passwd");
        QByteArray antwort;
        QVERIFY(httpGet(anfrage, &antwort).error.startsWith(QStringLiteral("Ungültige Adresse")));
        QVERIFY(antwort.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestHttptransfer)
#include "tst_httptransfer.moc"
