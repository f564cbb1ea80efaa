/*
 * Runs an SMTP script and dovecot as child processes and reads the mail back from the files they
 * keep. SmtpPeer learns its port from the script's first line of output, while Pop3Peer picks its
 * ports itself, writes mailbox and configuration, and then probes until dovecot accepts a
 * connection. A failed start leaves a text in fehler() and does not end the test, so check that
 * before using a port. nachrichten() and aufServer() look at the disk on each call, so their
 * results follow what the server has done so far.
 */
#include "mailpeers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <algorithm>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

namespace kalvero::test {

namespace {

constexpr int startfristMs = 15000;

bool dateiSchreiben(const QString &pfad, const QByteArray &inhalt)
{
    QFile datei(pfad);
    return datei.open(QIODevice::WriteOnly | QIODevice::Truncate) && datei.write(inhalt) == inhalt.size();
}

QString quellordner()
{
    return qEnvironmentVariable("KALVERO_TEST_SOURCE_DIR") + QStringLiteral("/tests/common/");
}

// Waits until a port on 127.0.0.1 accepts connections, or the process ends.
bool wartenAufPort(QProcess &prozess, int port)
{
    const QDeadlineTimer frist(startfristMs);
    while (!frist.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
        if (probe.waitForConnected(200))
            return true;
        if (prozess.state() == QProcess::NotRunning)
            return false;
        // Serves as the pause between two tries. It also lets QProcess notice that the child has
        // ended, since no event loop runs here to update state().
        prozess.waitForFinished(50);
    }
    return false;
}

// Asks with SIGTERM first, which gives dovecot the chance to end its own child processes, and
// kills after 5 seconds without a result. A process that never started or has already ended is
// left alone.
void beenden(QProcess &prozess)
{
    if (prozess.state() == QProcess::NotRunning)
        return;
    prozess.terminate();
    if (!prozess.waitForFinished(5000)) {
        prozess.kill();
        prozess.waitForFinished(5000);
    }
}

} // namespace

int freierPort()
{
    QTcpServer server;
    // The listener closes on return, which leaves the port for a peer to bind.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

Testzertifikat testzertifikat(const QString &ordner)
{
    Testzertifikat z { ordner + QStringLiteral("/cert.pem"), ordner + QStringLiteral("/key.pem") };
    // One call makes both files, so the certificate stands for the pair and tests sharing a folder
    // share it.
    if (QFileInfo::exists(z.zertifikat))
        return z;
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
        { QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
            QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
            QStringLiteral("3650"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
            QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost"),
            QStringLiteral("-keyout"), z.schluessel, QStringLiteral("-out"), z.zertifikat });
    openssl.waitForFinished(30000);
    // openssl creates the key for its owner alone; this lets a server running as another user read
    // it too.
    QFile::setPermissions(
        z.schluessel, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return z;
}

SmtpPeer::SmtpPeer(Art art, const QString &ordner, const Testzertifikat &zertifikat, const QString &benutzer,
    const QString &passwort)
    : m_ablage(ordner + QStringLiteral("/eingang"))
{
    QDir().mkpath(m_ablage);
    const QString modus = art == Art::Klartext ? QStringLiteral("plain")
        : art == Art::StartTls                 ? QStringLiteral("starttls")
                                               : QStringLiteral("implicit");
    QStringList argumente { quellordner() + QStringLiteral("smtppeer.py"), modus, m_ablage };
    // The script takes its arguments by position, so these four are passed together or not at all.
    // A user and password given without a certificate are therefore not passed on.
    if (!zertifikat.zertifikat.isEmpty())
        argumente << zertifikat.zertifikat << zertifikat.schluessel << benutzer << passwort;
    // Keeps error output away from the line that carries the port, and available for fehler().
    m_prozess.setProcessChannelMode(QProcess::SeparateChannels);
    // Debian's interpreter, which has python3-aiosmtpd, whatever else is first on the path.
    m_prozess.start(QStringLiteral("/usr/bin/python3"), argumente);
    const QDeadlineTimer frist(startfristMs);
    // Waits for a whole line, not just for some bytes, and gives up when the process ends or the
    // 15 seconds are over.
    while (!frist.hasExpired() && !m_prozess.canReadLine() && m_prozess.state() != QProcess::NotRunning)
        m_prozess.waitForReadyRead(100);
    // "port 40123" gives 40123. After a timeout or an early exit the line is empty, so the port
    // stays 0 and the script's error output goes into fehler().
    const QByteArray zeile = m_prozess.readLine().trimmed();
    if (zeile.startsWith("port "))
        m_port = zeile.mid(5).toInt();
    else
        m_fehler = QStringLiteral("SMTP-Testserver startet nicht: ")
            + QString::fromLocal8Bit(m_prozess.readAllStandardError());
}

SmtpPeer::~SmtpPeer()
{
    beenden(m_prozess);
}

QList<QByteArray> SmtpPeer::nachrichten() const
{
    QList<QByteArray> liste;
    // Counts up from 0.eml and stops at the first number that cannot be opened: with 0.eml, 1.eml
    // and 3.eml the list has two entries.
    for (int i = 0;; ++i) {
        QFile datei(m_ablage + QStringLiteral("/%1.eml").arg(i));
        if (!datei.open(QIODevice::ReadOnly))
            break;
        liste.append(datei.readAll());
    }
    return liste;
}

namespace {

QList<QByteArray> gleicheNachrichten(int anzahl)
{
    return QList<QByteArray>(anzahl,
        QByteArrayLiteral("From: a@example.de\r\nTo: b@example.de\r\nSubject: Test\r\n\r\nHallo\r\n"));
}

} // namespace

Pop3Peer::Pop3Peer(const QString &ordner, const Testzertifikat &zertifikat, const QString &benutzer,
    const QString &passwort, int nachrichten)
    : Pop3Peer(ordner, zertifikat, benutzer, passwort, gleicheNachrichten(nachrichten))
{ }

Pop3Peer::Pop3Peer(const QString &ordner, const Testzertifikat &zertifikat, const QString &benutzer,
    const QString &passwort, const QList<QByteArray> &nachrichten)
{
    const QString dovecot = QStringLiteral("/usr/sbin/dovecot");
    if (!QFileInfo::exists(dovecot)) {
        m_fehler = QStringLiteral("dovecot fehlt (Paket dovecot-pop3d)");
        return;
    }
    // dovecot drops to its own users: the folder must be theirs to enter.
    const passwd *nutzer = getpwnam("dovecot");
    if (!nutzer) {
        m_fehler = QStringLiteral("Der Benutzer dovecot fehlt");
        return;
    }
    const QString wurzel = ordner + QStringLiteral("/dovecot");
    // A Maildir consists of new, cur and tmp. Messages start in new, and dovecot moves them to cur
    // when a session opens the mailbox, which is why aufServer() reads both.
    QDir().mkpath(wurzel + QStringLiteral("/home/Maildir/new"));
    QDir().mkpath(wurzel + QStringLiteral("/home/Maildir/cur"));
    QDir().mkpath(wurzel + QStringLiteral("/home/Maildir/tmp"));
    m_wurzel = wurzel;
    // Counting from 1000 gives names of equal length that sort in the order of the list: the third
    // message is 1002.test, and a tenth would still follow the ninth.
    for (int i = 0; i < nachrichten.size(); ++i)
        dateiSchreiben(wurzel + QStringLiteral("/home/Maildir/new/%1.test").arg(1000 + i), nachrichten.at(i));
    // {PLAIN} tells dovecot that the password is stored as it is, as in "anna:{PLAIN}geheim".
    dateiSchreiben(wurzel + QStringLiteral("/passwd"),
        (benutzer + QStringLiteral(":{PLAIN}") + passwort + QStringLiteral("\n")).toUtf8());
    m_port = freierPort();
    m_tlsPort = freierPort();
    const QString uid = QString::number(nutzer->pw_uid);
    const QString gid = QString::number(nutzer->pw_gid);
    QString konfiguration;
    // The mailbox belongs to the dovecot user, a system user whose id usually lies below dovecot's
    // default minimum, hence first_valid_uid and first_valid_gid. disable_plaintext_auth = no
    // permits a password on the port without TLS, and the empty chroot entries keep those services
    // in the normal file system. The sockets go below base_dir in the short temporary folder,
    // everything else below wurzel.
    QTextStream(&konfiguration) << "protocols = pop3\nlisten = 127.0.0.1\n"
                                << "base_dir = " << m_sockelordner.path() << "/run\nstate_dir = " << wurzel
                                << "/state\n"
                                << "log_path = " << wurzel << "/dovecot.log\n"
                                << "ssl = yes\nssl_cert = <" << zertifikat.zertifikat << "\nssl_key = <"
                                << zertifikat.schluessel << "\n"
                                << "disable_plaintext_auth = no\nauth_mechanisms = plain login\n"
                                << "first_valid_uid = 1\nfirst_valid_gid = 1\n"
                                << "passdb {\n  driver = passwd-file\n  args = " << wurzel << "/passwd\n}\n"
                                << "userdb {\n  driver = static\n  args = uid=" << uid << " gid=" << gid
                                << " home=" << wurzel << "/home\n}\n"
                                << "mail_location = maildir:~/Maildir\npop3_uidl_format = %08Xu%08Xv\n"
                                << "service pop3-login {\n  chroot =\n  inet_listener pop3 {\n    port = "
                                << m_port << "\n  }\n  inet_listener pop3s {\n    port = " << m_tlsPort
                                << "\n    ssl = yes\n  }\n}\n"
                                << "service anvil {\n  chroot =\n}\n";
    dateiSchreiben(wurzel + QStringLiteral("/dovecot.conf"), konfiguration.toUtf8());
    // Adds to the present rights without taking any away. Folders above ordner are not touched, so
    // dovecot's user must be able to pass through them already.
    for (const QString &pfad : { ordner, wurzel, wurzel + QStringLiteral("/home"), m_sockelordner.path() })
        QFile::setPermissions(pfad, QFile::permissions(pfad) | QFile::ExeOther | QFile::ReadOther);
    // The sessions run with this uid and gid, as set in userdb, and must be able to move and
    // delete the messages. Giving files to another user takes root's rights.
    QProcess::execute(QStringLiteral("chown"),
        { QStringLiteral("-R"), uid + u':' + gid, wurzel + QStringLiteral("/home") });
    // -F keeps dovecot in the foreground, so m_prozess is the master process itself. Stopping it
    // and finding its sessions both depend on that.
    m_prozess.start(
        dovecot, { QStringLiteral("-F"), QStringLiteral("-c"), wurzel + QStringLiteral("/dovecot.conf") });
    if (!wartenAufPort(m_prozess, m_port))
        m_fehler = QStringLiteral("dovecot startet nicht: ")
            + QString::fromLocal8Bit(m_prozess.readAllStandardError());
}

void Pop3Peer::sitzungenAbbrechen()
{
    const QString meister = QString::number(m_prozess.processId());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        // Passes over entries that are not processes, and processes that ended since the listing.
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(status.readAll());
        // The line break after the name keeps pop3-login out, and the one after the parent's id
        // keeps 123 from matching 1234. The parent check spares sessions of other dovecot servers.
        // SIGKILL leaves a session no chance to carry out its pending deletions.
        if (text.startsWith(QLatin1String("Name:\tpop3\n"))
            && text.contains(QLatin1String("\nPPid:\t") + meister + u'\n'))
            ::kill(pid.toInt(), SIGKILL);
    }
}

QList<QByteArray> Pop3Peer::aufServer() const
{
    QList<QByteArray> liste;
    for (const QString &unterordner : { QStringLiteral("/home/Maildir/new"), QStringLiteral("/home/Maildir/cur") }) {
        const QDir ordner(m_wurzel + unterordner);
        for (const QString &name : ordner.entryList(QDir::Files)) {
            QFile datei(ordner.filePath(name));
            if (datei.open(QIODevice::ReadOnly))
                liste.append(datei.readAll());
        }
    }
    // dovecot renames a message when it moves it to cur, so only the content gives a stable order.
    // Sort the expected list the same way before comparing.
    std::sort(liste.begin(), liste.end());
    return liste;
}

Pop3Peer::~Pop3Peer()
{
    beenden(m_prozess);
}

} // namespace kalvero::test
