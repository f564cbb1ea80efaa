#pragma once

#include "testenv.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// Real mail servers on 127.0.0.1 for tests, each in a folder of its own and stopped with its
// object. A peer that cannot start (the package is missing) reports why in fehler().
namespace kalvero::test {

// A self-signed certificate for "127.0.0.1" (also named localhost), made with openssl.
struct Testzertifikat
{
    QString zertifikat;
    QString schluessel;
};
Testzertifikat testzertifikat(const QString &ordner);

class SmtpPeer
{
public:
    enum class Art { Klartext, StartTls, Implizit };

    // Without user the server takes mail without a login.
    SmtpPeer(Art art, const QString &ordner, const Testzertifikat &zertifikat = {},
        const QString &benutzer = {}, const QString &passwort = {});
    ~SmtpPeer();

    int port() const
    {
        return m_port;
    }
    QString fehler() const
    {
        return m_fehler;
    }
    // The messages received so far, oldest first.
    QList<QByteArray> nachrichten() const;

private:
    QProcess m_prozess;
    QString m_ablage;
    int m_port = 0;
    QString m_fehler;
};

// dovecot serving POP3 on one port and POP3S on another for one user whose mailbox holds the
// given number of messages.
class Pop3Peer
{
public:
    Pop3Peer(const QString &ordner, const Testzertifikat &zertifikat, const QString &benutzer,
        const QString &passwort, int nachrichten);
    // The mailbox holds these messages, byte for byte, in this order.
    Pop3Peer(const QString &ordner, const Testzertifikat &zertifikat, const QString &benutzer,
        const QString &passwort, const QList<QByteArray> &nachrichten);
    ~Pop3Peer();

    // Breaks every logged-in session at once, as a dropped connection does: the server keeps
    // running, the sessions' marked messages stay.
    void sitzungenAbbrechen();
    // The messages the mailbox holds now, sorted by their bytes.
    QList<QByteArray> aufServer() const;

    int port() const
    {
        return m_port;
    }
    int tlsPort() const
    {
        return m_tlsPort;
    }
    QString fehler() const
    {
        return m_fehler;
    }

private:
    // dovecot's sockets live here: a socket's path may not exceed 107 bytes, which the test
    // folder below a deep checkout easily does.
    QTemporaryDir m_sockelordner { QStringLiteral("/tmp/kvpop-XXXXXX") };
    QProcess m_prozess;
    QString m_wurzel;
    int m_port = 0;
    int m_tlsPort = 0;
    QString m_fehler;
};

// A free TCP port on 127.0.0.1 at the time of asking.
int freierPort();

} // namespace kalvero::test

// A test whose mail peer could not start skips with the reason, and fails under CI.
#define KALVERO_SKIP_OR_FAIL(grund)                                                                          \
    do {                                                                                                     \
        if (kalvero::test::runningInCi())                                                                    \
            QFAIL(qPrintable(grund));                                                                        \
        QSKIP(qPrintable(grund));                                                                            \
    } while (false)
