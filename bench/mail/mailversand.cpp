// Sending a mail with a 10 MB attachment to a local SMTP server: the program's send (build the
// MIME form, keep it as the scratch copy, send those bytes) against a bare libvmime send of the
// same message (message builder with a file attachment, transport->send of the message).
#include "mailpeers.h"
#include "messung.h"
#include "platform/mail/mailclient.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <vmime/platforms/posix/posixHandler.hpp>
#include <vmime/vmime.hpp>

using namespace Qt::StringLiterals;
using namespace kalvero::bench;

namespace {

// A bare SMTP sink in a thread of its own: answers every command with success and swallows the
// data, so that the figures show the client's work rather than a slow server's.
class SchnelleSenke : public QThread
{
public:
    SchnelleSenke()
    {
        // Port 0 lets the system choose a free one. Listening starts before the thread does, so
        // port() is valid as soon as the constructor returns.
        m_server.listen(QHostAddress::LocalHost, 0);
        // Must be called here, in the thread that owns the server and before start(), because
        // run() uses the server from the new thread.
        m_server.moveToThread(this);
        start();
    }
    ~SchnelleSenke() override
    {
        // run() looks at this request between its waits, so the end can take 100 ms when idle and
        // up to 5 s with a silent connection open. Waiting here keeps m_server alive until run()
        // has left it.
        requestInterruption();
        wait();
    }
    int port() const
    {
        return m_server.serverPort();
    }

protected:
    // Serves one connection at a time with blocking calls and no event loop. It switches between
    // reading commands and swallowing message data, and rest holds the bytes not yet dealt with.
    void run() override
    {
        while (!isInterruptionRequested()) {
            // The short timeout is what lets the loop notice an interruption while no client
            // connects.
            if (!m_server.waitForNewConnection(100))
                continue;
            std::unique_ptr<QTcpSocket> verbindung(m_server.nextPendingConnection());
            verbindung->write("220 senke\r\n");
            bool daten = false;
            QByteArray rest;
            // Ends when the client has gone or has sent nothing for five seconds, and the sink is
            // then free for the next connection.
            while (verbindung->state() == QAbstractSocket::ConnectedState
                && verbindung->waitForReadyRead(5000)) {
                rest += verbindung->readAll();
                if (daten) {
                    const qsizetype ende = rest.indexOf("\r\n.\r\n");
                    if (ende < 0) {
                        // The end mark has five bytes and may be split between two reads. If one
                        // read ends in CR LF dot CR, these four bytes are kept and the LF of the
                        // next read completes the mark. The rest is dropped, so a 10 MB mail does
                        // not pile up in memory.
                        rest = rest.right(4);
                        continue;
                    }
                    // Bytes behind the end mark may already be the next command, so they stay for
                    // the loop below.
                    rest = rest.mid(ende + 5);
                    daten = false;
                    verbindung->write("250 OK\r\n");
                }
                qsizetype zeile;
                // Takes complete lines only; a partial command stays in rest until more arrives.
                // The loop stops after DATA so that message text is not read as commands.
                while (!daten && (zeile = rest.indexOf("\r\n")) >= 0) {
                    const QByteArray befehl = rest.left(zeile).toUpper();
                    rest = rest.mid(zeile + 2);
                    // The hyphen after 250 announces a further line of the answer and the space
                    // marks the last one.
                    if (befehl.startsWith("EHLO"))
                        verbindung->write("250-senke\r\n250 8BITMIME\r\n");
                    else if (befehl.startsWith("DATA")) {
                        verbindung->write("354 go\r\n");
                        daten = true;
                    } else if (befehl.startsWith("QUIT")) {
                        verbindung->write("221 bye\r\n");
                        // The farewell must leave the socket before the connection is closed.
                        verbindung->waitForBytesWritten(1000);
                        verbindung->disconnectFromHost();
                    } else
                        verbindung->write("250 OK\r\n");
                }
                // Without an event loop it is the waiting that sends the queued answers. After
                // QUIT the connection is no longer in the connected state and this is skipped.
                if (verbindung->state() == QAbstractSocket::ConnectedState)
                    verbindung->waitForBytesWritten(1000);
            }
        }
    }

private:
    QTcpServer m_server;
};

// The yardstick for programSend: builds the message and sends it over a connection of its own, so
// connecting and disconnecting count on both sides.
void bareVmimeSend(int port, const QString &anlage)
{
    vmime::messageBuilder builder;
    builder.setExpeditor(vmime::mailbox(vmime::emailAddress("ina@example.de")));
    vmime::addressList an;
    an.appendAddress(vmime::make_shared<vmime::mailbox>(vmime::emailAddress("kunde@example.de")));
    builder.setRecipients(an);
    builder.setSubject(vmime::text("Ihre Unterlagen"));
    builder.getTextPart()->setText(
        vmime::make_shared<vmime::stringContentHandler>("Guten Tag, anbei die Unterlagen."));
    // Attached by its path, so reading and encoding the file belong to the timed work.
    builder.appendAttachment(vmime::make_shared<vmime::fileAttachment>(
        anlage.toStdString(), vmime::mediaType("application/pdf"), vmime::text("Unterlagen.pdf")));
    auto session = vmime::net::session::create();
    auto transport = session->getTransport(vmime::utility::url("smtp", "127.0.0.1", port));
    // The sinks ask for no login; programSend switches it off as well.
    transport->setProperty("options.need-authentication", false);
    transport->connect();
    transport->send(builder.construct());
    transport->disconnect();
}

// Sends the same text and attachment as bareVmimeSend, with an HTML version of the text in
// addition.
void programSend(int port, const QString &anlage, const QString &arbeitsordner)
{
    kalvero::mail::ComposedMail mail { u"Ina Brandt"_s, u"ina@example.de"_s, { u"kunde@example.de"_s }, {},
        {}, u"Ihre Unterlagen"_s, u"Guten Tag, anbei die Unterlagen."_s,
        u"<p>Guten Tag, anbei die Unterlagen.</p>"_s, { { anlage, u"Unterlagen.pdf"_s } }, 3, false };
    // The MIME form is built once, and the same bytes go into the scratch copy and to the server,
    // so the copy matches what was sent.
    const kalvero::mail::GeneratedMail erzeugt = kalvero::mail::generateMail(mail);
    QFile kopie(arbeitsordner + u"/gesendet.eml"_s);
    kopie.open(QIODevice::WriteOnly | QIODevice::Truncate);
    kopie.write(erzeugt.bytes);
    kopie.close();
    kalvero::mail::ServerAccount konto;
    konto.host = u"127.0.0.1"_s;
    konto.port = port;
    konto.authenticate = false;
    // The progress callback does nothing, so no display work enters the figures.
    kalvero::mail::sendSmtpData(konto, mail.fromAddress, mail.to, erzeugt.bytes, [](qint64, qint64) {});
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Set before the SMTP peer is created further down.
    qputenv("KALVERO_TEST_SOURCE_DIR", KALVERO_SOURCE_DIR);
    const int runden = argc > 1 ? QByteArray(argv[1]).toInt() : 5;
    // vmime needs its platform handler before any other use of the library, so this comes before
    // both kinds of send.
    vmime::platform::setHandler<vmime::platforms::posix::posixHandler>();
    QTemporaryDir ordner;
    // A scanned contract is incompressible: random bytes.
    const QString anlage = ordner.filePath(u"Unterlagen.pdf"_s);
    QFile datei(anlage);
    datei.open(QIODevice::WriteOnly);
    QByteArray inhalt(10 * 1024 * 1024, Qt::Uninitialized);
    // The buffer starts uninitialised; 10 485 760 bytes are exactly 2 621 440 values of four
    // bytes, so the fill covers all of it. The seed keeps the content the same from one start to
    // the next.
    QRandomGenerator(20261217).fillRange(reinterpret_cast<quint32 *>(inhalt.data()), inhalt.size() / 4);
    datei.write(inhalt);
    datei.close();

    kalvero::test::SmtpPeer aiosmtpd(kalvero::test::SmtpPeer::Art::Klartext, ordner.filePath(u"senke"_s));
    // The comparison needs both servers, so the program ends here with exit code 1.
    if (!aiosmtpd.fehler().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(aiosmtpd.fehler()));
        return 1;
    }
    SchnelleSenke schnell;
    // Two servers show how much of the time is the receiver's: what both clients lose to a slow
    // server pulls the ratio towards 1.
    for (const auto &[name, port] : { std::pair { "aiosmtpd (Python)", aiosmtpd.port() },
             std::pair { "bare sink (C++)", schnell.port() } }) {
        QList<double> programm, blank;
        for (int i = 0; i < runden; ++i) {
            QElapsedTimer uhr;
            uhr.start();
            // The two sends alternate within a round, so a change in the machine's load during the
            // measurement hits both.
            bareVmimeSend(port, anlage);
            blank << millisekunden(uhr);
            uhr.restart();
            programSend(port, anlage, ordner.path());
            programm << millisekunden(uhr);
        }
        std::printf("10 MB attachment to %s, %d runs, median wall time: program %.0f ms, bare vmime %.0f ms, "
                    "ratio %.2f\n",
            name, runden, median(programm), median(blank), median(programm) / median(blank));
    }
    return 0;
}
