#include "mailpeers.h"
#include "platform/mail/mailclient.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero::mail;
using kalvero::test::Pop3Peer;
using kalvero::test::SmtpPeer;

namespace {

const QString benutzer = u"ina@example.de"_s;
const QString passwort = u"Sonne-42"_s;

QString peerOrdner(const QString &name)
{
    return kalvero::test::freshDir(name);
}

MailMessage testnachricht()
{
    return { u"Ina Brandt"_s, u"ina@example.de"_s, u"ina@example.de"_s, u"Testemail aus Kalvero"_s,
        u"Testmail aus Kalvero - Emaileinrichtung"_s };
}

// Runs a mail call and returns the stage of its error, or -1 when it went through.
int fehlerstufe(const std::function<void()> &aufruf)
{
    try {
        aufruf();
        return -1;
    } catch (const MailError &fehler) {
        return int(fehler.stage());
    }
}

} // namespace

class TestMailclient : public QObject
{
    Q_OBJECT

private slots:
    void tlsModus_data()
    {
        QTest::addColumn<bool>("schalter");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("smtp");
        QTest::addColumn<int>("modus");
        QTest::newRow("switch off: no TLS") << false << 465 << true << int(TlsMode::None);
        QTest::newRow("SMTP 465: TLS from the first byte") << true << 465 << true << int(TlsMode::Implicit);
        QTest::newRow("SMTP 587: STARTTLS") << true << 587 << true << int(TlsMode::StartTls);
        QTest::newRow("SMTP 25: STARTTLS") << true << 25 << true << int(TlsMode::StartTls);
        QTest::newRow("POP3 995: TLS from the first byte") << true << 995 << false << int(TlsMode::Implicit);
        QTest::newRow("POP3 110: STLS") << true << 110 << false << int(TlsMode::StartTls);
    }

    void tlsModus()
    {
        QFETCH(bool, schalter);
        QFETCH(int, port);
        QFETCH(bool, smtp);
        QFETCH(int, modus);
        QCOMPARE(int(tlsModeFor(schalter, port, smtp)), modus);
    }

    void smtpSenden_data()
    {
        QTest::addColumn<int>("art");
        QTest::addColumn<bool>("anmelden");
        QTest::addColumn<bool>("vertrauen");
        QTest::addColumn<QString>("kennwort");
        QTest::addColumn<int>("stufe");
        const int verbinden = int(MailError::Stage::Connect);
        QTest::newRow("plain, no login") << int(SmtpPeer::Art::Klartext) << false << true << passwort << -1;
        QTest::newRow("STARTTLS with login")
            << int(SmtpPeer::Art::StartTls) << true << true << passwort << -1;
        QTest::newRow("TLS from the first byte with login")
            << int(SmtpPeer::Art::Implizit) << true << true << passwort << -1;
        QTest::newRow("STARTTLS, certificate not trusted")
            << int(SmtpPeer::Art::StartTls) << true << false << passwort << verbinden;
        QTest::newRow("TLS from the first byte, certificate not trusted")
            << int(SmtpPeer::Art::Implizit) << true << false << passwort << verbinden;
        QTest::newRow("wrong password")
            << int(SmtpPeer::Art::StartTls) << true << true << u"falsch"_s << verbinden;
    }

    void smtpSenden()
    {
        QFETCH(int, art);
        QFETCH(bool, anmelden);
        QFETCH(bool, vertrauen);
        QFETCH(QString, kennwort);
        QFETCH(int, stufe);
        const QString ordner = peerOrdner(u"smtp"_s);
        const auto zertifikat = kalvero::test::testzertifikat(ordner);
        const auto peerArt = static_cast<SmtpPeer::Art>(art);
        SmtpPeer server(peerArt, ordner,
            peerArt == SmtpPeer::Art::Klartext ? kalvero::test::Testzertifikat {} : zertifikat, benutzer,
            passwort);
        if (!server.fehler().isEmpty())
            KALVERO_SKIP_OR_FAIL(server.fehler());
        ServerAccount konto { u"127.0.0.1"_s, server.port(), benutzer, kennwort,
            peerArt == SmtpPeer::Art::Klartext       ? TlsMode::None
                : peerArt == SmtpPeer::Art::StartTls ? TlsMode::StartTls
                                                     : TlsMode::Implicit,
            anmelden, 2000, 15000, vertrauen ? zertifikat.zertifikat : QString() };
        QCOMPARE(fehlerstufe([&] { sendSmtp(konto, testnachricht()); }), stufe);
        const QList<QByteArray> eingang = server.nachrichten();
        QCOMPARE(eingang.size(), stufe == -1 ? 1 : 0);
        if (stufe == -1) {
            const QByteArray mail = eingang.first();
            QVERIFY(mail.contains("Subject: Testemail aus Kalvero"));
            QVERIFY(mail.contains("multipart/mixed"));
            QVERIFY(mail.contains("text/plain; charset=iso-8859-1"));
            QVERIFY(mail.contains("Testmail aus Kalvero - Emaileinrichtung"));
            QVERIFY(mail.contains("ina@example.de"));
            QVERIFY(!mail.contains(passwort.toUtf8()));
        }
    }

    void smtpOhneServer_data()
    {
        QTest::addColumn<bool>("stumm");
        QTest::newRow("nobody listening") << false;
        QTest::newRow("server never answers") << true;
    }

    void smtpOhneServer()
    {
        QFETCH(bool, stumm);
        QTcpServer stummerServer;
        int port = kalvero::test::freierPort();
        if (stumm) {
            // The kernel takes the connection into the backlog; no greeting ever follows.
            QVERIFY(stummerServer.listen(QHostAddress::LocalHost, 0));
            port = stummerServer.serverPort();
        }
        ServerAccount konto { u"127.0.0.1"_s, port, benutzer, passwort, TlsMode::None, false, 1000, 1000,
            {} };
        QElapsedTimer dauer;
        dauer.start();
        QCOMPARE(fehlerstufe([&] { sendSmtp(konto, testnachricht()); }), int(MailError::Stage::Connect));
        QCOMPARE(fehlerstufe([&] { countPop3Messages(konto); }), int(MailError::Stage::Connect));
        QVERIFY2(dauer.elapsed() < 10000, qPrintable(QString::number(dauer.elapsed())));
    }

    void pop3Zaehlen_data()
    {
        QTest::addColumn<int>("modus");
        QTest::addColumn<QString>("kennwort");
        QTest::addColumn<bool>("vertrauen");
        QTest::addColumn<int>("ergebnis"); // the count, or -1 - stage
        QTest::newRow("plain") << int(TlsMode::None) << passwort << true << 3;
        QTest::newRow("STLS") << int(TlsMode::StartTls) << passwort << true << 3;
        QTest::newRow("TLS from the first byte") << int(TlsMode::Implicit) << passwort << true << 3;
        QTest::newRow("certificate not trusted")
            << int(TlsMode::Implicit) << passwort << false << -1 - int(MailError::Stage::Connect);
        QTest::newRow("login refused")
            << int(TlsMode::None) << u"falsch"_s << true << -1 - int(MailError::Stage::Connect);
    }

    void pop3Zaehlen()
    {
        QFETCH(int, modus);
        QFETCH(QString, kennwort);
        QFETCH(bool, vertrauen);
        QFETCH(int, ergebnis);
        const QString ordner = peerOrdner(u"pop3"_s);
        const auto zertifikat = kalvero::test::testzertifikat(ordner);
        Pop3Peer server(ordner, zertifikat, benutzer, passwort, 3);
        if (!server.fehler().isEmpty())
            KALVERO_SKIP_OR_FAIL(server.fehler());
        const auto tls = static_cast<TlsMode>(modus);
        ServerAccount konto { u"127.0.0.1"_s, tls == TlsMode::Implicit ? server.tlsPort() : server.port(),
            benutzer, kennwort, tls, true, 2000, 15000, vertrauen ? zertifikat.zertifikat : QString() };
        int ist = 0;
        try {
            ist = countPop3Messages(konto);
        } catch (const MailError &fehler) {
            ist = -1 - int(fehler.stage());
        }
        QCOMPARE(ist, ergebnis);
    }
};

QTEST_GUILESS_MAIN(TestMailclient)
#include "tst_mailclient.moc"
