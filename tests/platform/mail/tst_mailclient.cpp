/*
 * Runs the mail client against servers on the loopback address: sending by SMTP, counting by POP3,
 * and POP3 sessions whose requests are queued before their answers are taken. The choice of TLS
 * mode is checked without a server. Errors are compared as numbers so that good and bad outcomes
 * fit one data column. In tests with SmtpPeer or Pop3Peer, the peer's start error is checked
 * before its port goes into an account.
 */
#include "mailpeers.h"
#include "platform/mail/mailclient.h"
#include "platform/mail/pop3.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <atomic>
#include <future>
#include <thread>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero::mail;
using kalvero::test::Pop3Peer;
using kalvero::test::SmtpPeer;

namespace {

// The login the peers are set up with; rows that expect a refusal send "falsch" as the password
// instead.
const QString benutzer = u"ina@example.de"_s;
const QString passwort = u"Sonne-42"_s;

QString peerOrdner(const QString &name)
{
    return kalvero::test::freshDir(name);
}

// smtpSenden looks for the subject, body and address in the raw mail, so a change here needs the
// same change there.
MailMessage testnachricht()
{
    return { u"Ina Brandt"_s, u"ina@example.de"_s, u"ina@example.de"_s, u"Testemail aus Kalvero"_s,
        u"Testmail aus Kalvero - Emaileinrichtung"_s };
}

// Runs a mail call and returns the stage of its error, or -1 when it went through.
int fehlerstufe(const std::function<void()> &aufruf)
{
    // Only MailError is turned into a number. Any other exception leaves this function and fails
    // the test.
    try {
        aufruf();
        return -1;
    } catch (const MailError &fehler) {
        return int(fehler.stage());
    }
}

// A POP3 server on its own thread that does not announce PIPELINING. It serves the given
// messages to any login and notes whether a command arrived before the answer to the one
// before it was sent.
class SchlichterPop3Server
{
public:
    explicit SchlichterPop3Server(const QList<QByteArray> &nachrichten)
        : m_nachrichten(nachrichten)
    {
        // The future has to be taken before the promise moves into the thread. The thread starts
        // in the constructor body, when all members it uses already exist.
        std::promise<quint16> port;
        m_port = port.get_future();
        m_faden = std::thread([this, port = std::move(port)]() mutable { bedienen(port); });
    }
    // Waits for bedienen to return, which happens after QUIT or when one of its waits fails. A
    // client that stays connected without sending QUIT can hold this up for 15 seconds.
    ~SchlichterPop3Server()
    {
        m_faden.join();
    }

    // Blocks until the server thread listens, so a client cannot connect too early. The future
    // gives its value once; call this a single time per object.
    quint16 port()
    {
        return m_port.get();
    }
    bool vorzeitig() const
    {
        return m_vorzeitig;
    }

private:
    // Serves one connection and then ends. Server and socket are created here because Qt sockets
    // must be used in the thread they belong to; the blocking wait calls do without an event loop.
    void bedienen(std::promise<quint16> &port)
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        port.set_value(server.serverPort());
        if (!server.waitForNewConnection(15000))
            return;
        // Declared after the server, so the socket is deleted first and the server, its parent,
        // does not delete it again.
        std::unique_ptr<QTcpSocket> verbindung(server.nextPendingConnection());
        verbindung->write("+OK bereit\r\n");
        QByteArray puffer;
        for (;;) {
            // TCP keeps no command borders: a read may bring half a line or several, so bytes are
            // collected until a line end is there.
            while (!puffer.contains("\r\n")) {
                if (!verbindung->waitForReadyRead(15000))
                    return;
                puffer += verbindung->readAll();
            }
            const qsizetype ende = puffer.indexOf("\r\n");
            const QList<QByteArray> befehl = puffer.left(ende).split(' ');
            puffer.remove(0, ende + 2);
            // Anything left after taking one line was sent before this command's answer. If "RETR
            // 1\r\nRETR 2\r\n" arrives together, "RETR 2\r\n" remains and the flag turns true.
            // bytesAvailable adds what the socket holds but puffer does not yet. Once set, the
            // flag stays set.
            m_vorzeitig = m_vorzeitig || !puffer.isEmpty() || verbindung->bytesAvailable() > 0;
            // A command without an argument gives 0, which the range check below turns away, so a
            // bare RETR is answered with -ERR.
            const int nummer = befehl.value(1).toInt();
            // The list leaves out PIPELINING, which is what the client has to notice. For RETR
            // only the closing dot line is added, so the stored messages must end in "\r\n" and
            // have no line that starts with a dot.
            if (befehl.first() == "CAPA")
                verbindung->write("+OK\r\nUSER\r\nUIDL\r\n.\r\n");
            else if (befehl.first() == "RETR" && nummer >= 1 && nummer <= m_nachrichten.size())
                verbindung->write("+OK\r\n" + m_nachrichten.at(nummer - 1) + ".\r\n");
            else if (befehl.first() == "RETR")
                verbindung->write("-ERR keine solche Nachricht\r\n");
            else
                verbindung->write("+OK\r\n");
            // Without an event loop the bytes go out during this wait. It stands before the QUIT
            // check so that the last answer is sent before the socket is destroyed.
            verbindung->waitForBytesWritten(15000);
            if (befehl.first() == "QUIT")
                return;
        }
    }

    QList<QByteArray> m_nachrichten;
    std::future<quint16> m_port;
    // Written by the server thread and read by the test thread, hence atomic.
    std::atomic<bool> m_vorzeitig = false;
    std::thread m_faden;
};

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
        // Port 465 would mean TLS from the first byte, so this row shows that the switch outranks
        // the port.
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
        // A refused certificate and a refused login both count as failures to connect, not as
        // failures of the transfer. The value -1 in the last column stands for a mail that went
        // through.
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
        // The TLS mode follows the kind of peer. The peer's certificate is handed over only in
        // rows with vertrauen set; the others must fail with the Connect stage.
        ServerAccount konto { u"127.0.0.1"_s, server.port(), benutzer, kennwort,
            peerArt == SmtpPeer::Art::Klartext       ? TlsMode::None
                : peerArt == SmtpPeer::Art::StartTls ? TlsMode::StartTls
                                                     : TlsMode::Implicit,
            anmelden, 2000, 15000, vertrauen ? zertifikat.zertifikat : QString() };
        QCOMPARE(fehlerstufe([&] { sendSmtp(konto, testnachricht()); }), stufe);
        // A failed send must leave nothing at the server, so the expected count is 0 for any stage
        // and 1 for -1.
        const QList<QByteArray> eingang = server.nachrichten();
        QCOMPARE(eingang.size(), stufe == -1 ? 1 : 0);
        if (stufe == -1) {
            // Taking the first mail is valid because the size check above has already left the
            // test if there was none.
            const QByteArray mail = eingang.first();
            QVERIFY(mail.contains("Subject: Testemail aus Kalvero"));
            QVERIFY(mail.contains("multipart/mixed"));
            QVERIFY(mail.contains("text/plain; charset=iso-8859-1"));
            QVERIFY(mail.contains("Testmail aus Kalvero - Emaileinrichtung"));
            QVERIFY(mail.contains("ina@example.de"));
            // The account's password must not turn up readable in the mail itself.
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
        // With stumm false nothing listens on this port. Otherwise it is replaced below by the
        // port of a server that accepts but stays silent.
        int port = kalvero::test::freierPort();
        if (stumm) {
            // The kernel takes the connection into the backlog; no greeting ever follows.
            QVERIFY(stummerServer.listen(QHostAddress::LocalHost, 0));
            port = stummerServer.serverPort();
        }
        ServerAccount konto { u"127.0.0.1"_s, port, benutzer, passwort, TlsMode::None, false, 1000, 1000,
            {} };
        // One timer spans the SMTP and the POP3 call, so together they must give up in under 10000
        // ms.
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
        // Counts are zero or more, so failures are moved below zero: a stage with value 0 becomes
        // -1 and one with value 1 becomes -2. A plain stage number could be mistaken for a count.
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
        // The peer has a separate port for TLS from the first byte; plain and STLS sessions share
        // the other one.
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

    // Requests sent ahead of their answers (the server announces PIPELINING) come back in order
    // and byte for byte as when read one by one; a refused one fails with the server's text and
    // ends the session.
    void pop3Gebuendelt()
    {
        const QString ordner = peerOrdner(u"pop3"_s);
        const auto zertifikat = kalvero::test::testzertifikat(ordner);
        Pop3Peer server(ordner, zertifikat, benutzer, passwort, 3);
        if (!server.fehler().isEmpty())
            KALVERO_SKIP_OR_FAIL(server.fehler());
        const ServerAccount konto { u"127.0.0.1"_s, server.port(), benutzer, passwort, TlsMode::None, true, 2000,
            15000, {} };
        // The reference: each message is fetched and answered before the next request, in a
        // session of its own that ends before the queued one begins.
        QList<QByteArray> einzeln;
        Pop3Session eins(konto);
        eins.connect();
        for (int nummer = 1; nummer <= 3; ++nummer)
            einzeln << eins.retrieve(nummer);
        eins.quit();

        Pop3Session sitzung(konto);
        sitzung.connect();
        // Without this check the test could pass while requests were sent one at a time.
        QVERIFY(sitzung.pipelining());
        for (int nummer = 1; nummer <= 3; ++nummer)
            sitzung.requestRetrieve(nummer);
        // The answers are due in request order: three messages, then the +OK for the deletion,
        // then the error for message 9, which does not exist among the three.
        sitzung.requestDelete(2);
        sitzung.requestRetrieve(9);
        for (int nummer = 1; nummer <= 3; ++nummer)
            QCOMPARE(sitzung.takeAnswer(), einzeln.at(nummer - 1));
        QVERIFY(sitzung.takeAnswer().startsWith("+OK"));
        try {
            // The error belongs to the request whose answer is taken, so it appears here and not
            // at requestRetrieve(9). It is a Transfer error because the login was long done.
            sitzung.takeAnswer();
            QFAIL("RETR of a message that is not there went through");
        } catch (const MailError &fehler) {
            QCOMPARE(fehler.stage(), MailError::Stage::Transfer);
            QVERIFY2(fehler.message().startsWith(u"Der POP3-Server meldet einen Fehler"_s), qPrintable(fehler.message()));
        }
        // The refused request has closed the session without QUIT. POP3 carries out deletions only
        // at QUIT, so message 2, though marked, is still among the three on the server.
        QVERIFY(!sitzung.isConnected());
        QCOMPARE(server.aufServer().size(), 3);
    }

    // A server without PIPELINING gets each request only after the answer before it.
    void pop3Einzeln()
    {
        // Both texts end in "\r\n", as the server adds nothing but the closing dot line, and
        // takeAnswer must return them unchanged.
        const QList<QByteArray> nachrichten { "Subject: eins\r\n\r\nText\r\n", "Subject: zwei\r\n\r\nmehr\r\n" };
        SchlichterPop3Server server(nachrichten);
        const ServerAccount konto { u"127.0.0.1"_s, server.port(), benutzer, passwort, TlsMode::None, true, 2000,
            15000, {} };
        Pop3Session sitzung(konto);
        sitzung.connect();
        QVERIFY(!sitzung.pipelining());
        // The caller queues requests just as with a pipelining server. Holding them back is the
        // session's task, and the answers still come in request order.
        sitzung.requestRetrieve(1);
        sitzung.requestRetrieve(2);
        sitzung.requestDelete(1);
        QCOMPARE(sitzung.takeAnswer(), nachrichten.at(0));
        QCOMPARE(sitzung.takeAnswer(), nachrichten.at(1));
        QVERIFY(sitzung.takeAnswer().startsWith("+OK"));
        // QUIT also lets the server thread leave its loop, so the destructor's join does not have
        // to wait for a timeout.
        sitzung.quit();
        QVERIFY(!server.vorzeitig());
    }
};

QTEST_GUILESS_MAIN(TestMailclient)
#include "tst_mailclient.moc"
