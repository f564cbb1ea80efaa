#pragma once

#include "platform/app/error.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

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

    MailError(Stage stage, const QString &message, const QString &refusedRecipient = {});
    Stage stage() const
    {
        return m_stage;
    }
    // The address the server refused (Transfer stage); empty for other failures.
    QString refusedRecipient() const
    {
        return m_refusedRecipient;
    }

private:
    Stage m_stage;
    QString m_refusedRecipient;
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

// A file sent with a mail: read from path, named name in the mail.
struct MailAttachment
{
    QString path; // absolute
    QString name;
};

// A composed mail with a plain and an HTML form of its text and attachments in order;
// without an HTML form it is a plain mail.
struct ComposedMail
{
    QString fromName;
    QString fromAddress;
    QStringList to;
    QStringList cc;
    QStringList bcc;
    QString subject;
    QString plainText;
    QString htmlText; // empty: the mail carries the plain text only
    QList<MailAttachment> attachments;
    int priority = 3; // 1 highest .. 5 lowest
    bool readReceipt = false; // asks for a receipt to the sender
};

// The generated message: its bytes as stored and sent, and its Message-ID.
struct GeneratedMail
{
    QByteArray bytes;
    QString messageId;
    QString charset;
};

// "iso-8859-1" when every text fits that character set, else "utf-8".
QString charsetFor(const QStringList &texts);
// "application/" and the file name's extension without its dot, lower case;
// "application/octet-stream" for a name without extension.
QString attachmentContentType(const QString &fileName);
// The HTML with the character set it declares (a <meta charset> or a Content-Type meta, as
// Qt's rich text writes "utf-8") set to charset, so that the declaration matches the bytes the
// part carries. HTML that declares none is returned unchanged.
QString htmlWithCharset(const QString &html, const QString &charset);
// Splits an address field ("a@x.de; b@y.de", also with "," or line breaks) into its addresses.
QStringList addressList(const QString &field);

// Builds the MIME form: without attachments multipart/alternative of text/plain and
// text/html; with them multipart/mixed of that alternative and one part per attachment.
// A plain mail (no HTML form) is multipart/mixed of one text/plain part and the attachments.
// Throws kalvero::Error with a German message when an attachment cannot be read.
GeneratedMail generateMail(const ComposedMail &mail);

// Bytes done so far and the total, during the DATA transfer.
using SendProgress = std::function<void(qint64 done, qint64 total)>;

// Sends ready bytes to the recipients (envelope), exactly as given. Throws MailError:
// Connect when the server is not reached or refuses TLS or the login; Transfer after
// that, with refusedRecipient() set for a recipient the server refused.
void sendSmtpData(const ServerAccount &account, const QString &from, const QStringList &recipients,
    const QByteArray &bytes, const SendProgress &progress = {});

} // namespace kalvero::mail
