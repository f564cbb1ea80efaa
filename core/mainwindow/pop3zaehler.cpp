/*
 * Reads the mail accounts from the Personal table and asks their POP3 servers, one at a time, how
 * many messages wait. starten fills the queue, naechstesKonto opens a socket for its head, and
 * each complete server line moves antwort one step on through greeting, USER, PASS and STAT.
 * Refusal, socket error, time-out and success all end in kontoBeenden, which drops the head and
 * goes on until fertig delivers the sum. While m_socket is set, the head of m_konten is the
 * account being asked, and one timer guards the current wait.
 */
#include "core/mainwindow/pop3zaehler.h"

#include "platform/crypto/protector.h"
#include "platform/db/connection.h"

#include <QSqlQuery>
#include <QSslSocket>

using namespace Qt::StringLiterals;

namespace {

// A line break in a user name or password would end the command early and let the
// rest reach the server as a command of its own.
bool einzeilig(const QString &text)
{
    return !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'));
}

} // namespace

QList<Pop3Konto> pop3KontenLesen(kalvero::db::Connection &verbindung)
{
    QList<Pop3Konto> konten;
    try {
        QSqlQuery zeilen = verbindung.exec(
            u"SELECT EmailPosteingangsserver, EmailPopPort, EmailBenutzerKonto, EmailBenutzerPasswort, "
            u"EmailPOPSSL "
            "FROM Personal WHERE beiEmailEmpfangmiteinbeziehen = TRUE ORDER BY Personalnummer"_s);
        while (zeilen.next()) {
            Pop3Konto konto;
            // The indexes follow the order of the SELECT list; a column inserted there shifts
            // them.
            konto.host = zeilen.value(0).toString().trimmed();
            konto.port = zeilen.value(1).toInt();
            konto.benutzer = zeilen.value(2).toString();
            konto.ssl = zeilen.value(4).toBool();
            try {
                konto.passwort = kalvero::Protector::instance().unprotect(zeilen.value(3).toString());
            } catch (const std::exception &) {
                continue; // protected for another user or workstation
            }
            if (!konto.host.isEmpty())
                konten.append(konto);
        }
    } catch (const std::exception &) {
        // The accounts read so far are still asked.
    }
    return konten;
}

Pop3Zaehler::Pop3Zaehler(QObject *parent)
    : QObject(parent)
{
    m_zeitlimit.setSingleShot(true);
    connect(&m_zeitlimit, &QTimer::timeout, this, [this] { kontoBeenden(std::nullopt); });
}

// Defined here because the unique_ptr needs the complete QSslSocket to delete it.
Pop3Zaehler::~Pop3Zaehler() = default;

void Pop3Zaehler::setzeZeitlimits(int verbindenMs, int antwortMs)
{
    m_verbindenMs = verbindenMs;
    m_antwortMs = antwortMs;
}

void Pop3Zaehler::starten(QList<Pop3Konto> konten)
{
    if (m_laeuft)
        return;
    m_laeuft = true;
    m_summe = 0;
    m_konten = std::move(konten);
    naechstesKonto();
}

void Pop3Zaehler::naechstesKonto()
{
    // Accounts that cannot be sent as single-line commands are dropped unasked and add nothing to
    // the sum.
    while (!m_konten.isEmpty()
        && !(einzeilig(m_konten.first().benutzer) && einzeilig(m_konten.first().passwort)))
        m_konten.removeFirst();
    if (m_konten.isEmpty()) {
        // Cleared before the signal, so that a slot of fertig can start the next count at once.
        // For an empty list the signal comes while starten is still running.
        m_laeuft = false;
        emit fertig(m_summe);
        return;
    }
    // A copy, since an error signalled during the connect call would remove the head of the list.
    const Pop3Konto konto = m_konten.first();
    m_schritt = Schritt::Gruss;
    m_socket = std::make_unique<QSslSocket>();
    connect(m_socket.get(), &QSslSocket::readyRead, this, &Pop3Zaehler::zeilenLesen);
    connect(m_socket.get(), &QAbstractSocket::errorOccurred, this, [this] { kontoBeenden(std::nullopt); });
    // The connect time-out covers the TLS handshake too; the greeting has its own.
    connect(m_socket.get(), konto.ssl ? &QSslSocket::encrypted : &QAbstractSocket::connected, this,
        [this] { m_zeitlimit.start(m_antwortMs); });
    // Started before connecting, so that an error raised inside the connect call finds this timer
    // running and stops it.
    m_zeitlimit.start(m_verbindenMs);
    if (konto.ssl)
        m_socket->connectToHostEncrypted(konto.host, static_cast<quint16>(konto.port));
    else
        m_socket->connectToHost(konto.host, static_cast<quint16>(konto.port));
}

void Pop3Zaehler::zeilenLesen()
{
    // m_socket is tested again each round because antwort may have ended the account. An
    // incomplete line stays in the buffer until its rest arrives.
    while (m_socket && m_socket->canReadLine())
        antwort(m_socket->readLine().trimmed());
}

void Pop3Zaehler::senden(const QByteArray &befehl)
{
    m_socket->write(befehl + "\r\n");
    // Restarts the running timer, so the limit applies to each answer and not to the whole
    // conversation.
    m_zeitlimit.start(m_antwortMs);
}

void Pop3Zaehler::antwort(const QByteArray &zeile)
{
    if (!zeile.startsWith("+OK")) {
        kontoBeenden(std::nullopt);
        return;
    }
    // This reference dies with kontoBeenden, which removes the head; it must not be used after
    // that call.
    const Pop3Konto &konto = m_konten.first();
    switch (m_schritt) {
    case Schritt::Gruss:
        // The step names the command whose answer is awaited, so it is set before sending.
        m_schritt = Schritt::Benutzer;
        senden("USER " + konto.benutzer.toUtf8());
        break;
    case Schritt::Benutzer:
        m_schritt = Schritt::Passwort;
        senden("PASS " + konto.passwort.toUtf8());
        break;
    case Schritt::Passwort:
        m_schritt = Schritt::Stat;
        senden("STAT");
        break;
    case Schritt::Stat: {
        // "+OK <messages> <octets>"
        const QList<QByteArray> teile = zeile.split(' ');
        bool ok = false;
        // "+OK 3 1200" splits into three parts and gives 3. A bare "+OK" or a part that is no
        // number leaves ok false, and the account counts as failed.
        const int anzahl = teile.size() >= 2 ? teile.at(1).toInt(&ok) : 0;
        m_socket->write("QUIT\r\n");
        m_socket->flush();
        kontoBeenden(ok && anzahl >= 0 ? std::optional<int>(anzahl) : std::nullopt);
        break;
    }
    }
}

void Pop3Zaehler::kontoBeenden(std::optional<int> anzahl)
{
    if (!m_socket)
        return;
    m_zeitlimit.stop();
    m_summe += anzahl.value_or(0);
    // The socket may be the sender of the signal that got us here: delete it later.
    QSslSocket *socket = m_socket.release();
    // Cuts the old socket off first; a late error from it would otherwise end the account asked
    // next.
    socket->disconnect(this);
    socket->disconnectFromHost();
    socket->deleteLater();
    m_konten.removeFirst();
    naechstesKonto();
}
