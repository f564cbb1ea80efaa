#pragma once

#include "platform/app/error.h"

#include <QString>

namespace kalvero::mail {

// How a connection to a mail server is secured.
enum class TlsMode {
    None,
    StartTls, // plain connect, then STARTTLS (SMTP) or STLS (POP3), required
    Implicit, // TLS from the first byte (SMTPS, POP3S)
};

// One mail server account. Certificates are checked against the system's trusted
// authorities and, when given, those of an extra PEM file; the host name must match.
struct ServerAccount
{
    QString host;
    int port = 0;
    QString user;
    QString password; // clear, in memory only
    TlsMode tls = TlsMode::None;
    bool authenticate = true; // SMTP only: POP3 always logs in
    int timeoutMs = 2000; // for the connect
    int answerTimeoutMs = 15000; // for every answer once connected (a TLS handshake, a slow login)
    QString extraCaFile;
};

// The mode a staff record's settings ask for: no TLS without the switch; with it TLS from
// the first byte on the TLS ports (465 for SMTP, 995 for POP3) and STARTTLS on the others.
TlsMode tlsModeFor(bool tlsSwitch, int port, bool smtp);

class MailError : public kalvero::Error
{
public:
    enum class Stage {
        Connect, // the server could not be reached, refused TLS or the login
        Transfer, // connected and logged in, but the count or the sending failed
    };

    MailError(Stage stage, const QString &message);
    Stage stage() const
    {
        return m_stage;
    }

private:
    Stage m_stage;
};

// Connects, logs in and returns the number of messages waiting (STAT). Throws MailError.
int countPop3Messages(const ServerAccount &account);

struct MailMessage
{
    QString fromName;
    QString fromAddress;
    QString to;
    QString subject;
    QString text;
    QString charset = QStringLiteral("iso-8859-1");
};

// Sends one message as multipart/mixed with a single text/plain part. Throws MailError.
void sendSmtp(const ServerAccount &account, const MailMessage &message);

} // namespace kalvero::mail
