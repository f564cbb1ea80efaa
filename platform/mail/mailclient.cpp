/*
 * Builds mails and talks to POP3 and SMTP servers through the VMime library. generateMail() turns
 * a composed mail into bytes, and sendSmtpData() carries ready bytes to an envelope of recipients
 * without looking into them; sendSmtp() does both for a simple text mail. The two network paths
 * run alike: register the platform handler, create the service from a URL, let prepareService()
 * set TLS, login, certificates and deadlines, then connect. A failure up to and including
 * connect() becomes a MailError of stage Connect, a later one of stage Transfer, and the
 * connection is closed before the error leaves.
 */
#include "platform/mail/mailclient.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <mutex>
#include <sstream>
#include <vmime/contentDispositionField.hpp>
#include <vmime/contentTypeField.hpp>
#include <vmime/platforms/posix/posixHandler.hpp>
#include <vmime/security/cert/defaultCertificateVerifier.hpp>
#include <vmime/vmime.hpp>

namespace kalvero::mail {

namespace {

// The bundle of trusted authorities that Debian's ca-certificates keeps.
const char *const systemCaBundle = "/etc/ssl/certs/ca-certificates.crt";

// VMime needs its platform handler before anything else is done with it, so the public functions
// here that use the library call this first. call_once keeps calls from several threads from
// registering the handler twice.
void vmimePlatformOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { vmime::platform::setHandler<vmime::platforms::posix::posixHandler>(); });
}

// Gives up when the connect has not finished in time, or later when the server has not
// answered in time; the clock starts again with every answer.
class MailDeadline : public vmime::net::timeoutHandler
{
public:
    MailDeadline(int connectMs, int answerMs)
        : m_connectMs(connectMs)
        , m_answerMs(answerMs)
    {
        m_started.start();
    }
    bool isTimeOut() override
    {
        // The first resetTimeOut() switches from the connect limit to the answer limit for good.
        // With 2000 and 15000 this turns true 2000 ms after construction when no reset came,
        // otherwise 15000 ms after the latest reset.
        return m_started.elapsed() >= (m_answered ? m_answerMs : m_connectMs);
    }
    void resetTimeOut() override
    {
        m_answered = true;
        m_started.restart();
    }
    bool handleTimeOut() override
    {
        // False tells VMime to abandon the operation; true would grant it another round of
        // waiting. The abandoned call then throws, and the caller turns that into a MailError.
        return false;
    }

private:
    int m_connectMs;
    int m_answerMs;
    bool m_answered = false;
    QElapsedTimer m_started;
};

// Hands out a fresh deadline for each request. The handler carries state (its clock and
// m_answered), so one shared between connections would begin the second one with the answer limit
// already in force.
class MailDeadlineFactory : public vmime::net::timeoutHandlerFactory
{
public:
    MailDeadlineFactory(int connectMs, int answerMs)
        : m_connectMs(connectMs)
        , m_answerMs(answerMs)
    { }
    vmime::shared_ptr<vmime::net::timeoutHandler> create() override
    {
        return vmime::make_shared<MailDeadline>(m_connectMs, m_answerMs);
    }

private:
    int m_connectMs;
    int m_answerMs;
};

// Reads the certificates of a PEM file in file order. An empty name or a file that cannot be
// opened gives an empty list, not an error, so an account without an extra file needs no special
// case in certificateChecks().
std::vector<vmime::shared_ptr<vmime::security::cert::X509Certificate>> pemCertificates(const QString &file)
{
    std::vector<vmime::shared_ptr<vmime::security::cert::X509Certificate>> certificates;
    QFile in(file);
    if (file.isEmpty() || !in.open(QIODevice::ReadOnly))
        return certificates;
    const QByteArray all = in.readAll();
    const QByteArray begin = "-----BEGIN CERTIFICATE-----";
    const QByteArray end = "-----END CERTIFICATE-----";
    qsizetype from = all.indexOf(begin);
    while (from >= 0) {
        // A block runs from its begin marker through its end marker. With the begin marker at 0
        // and the 25 character end marker at 1000, mid() takes 1025 bytes. A begin marker without
        // an end stops the loop and keeps what was read before it.
        const qsizetype to = all.indexOf(end, from);
        if (to < 0)
            break;
        const QByteArray pem = all.mid(from, to + end.size() - from);
        try {
            if (auto certificate = vmime::security::cert::X509Certificate::import(
                    reinterpret_cast<const vmime::byte_t *>(pem.constData()),
                    static_cast<size_t>(pem.size())))
                certificates.push_back(certificate);
        } catch (const vmime::exception &) {
            // An unreadable entry of a bundle does not make the others unusable.
        }
        // The search goes on from the end marker, not from behind the old begin marker, which
        // would be the place to find the next block. Since to lies behind from, the loop moves
        // forward even when an entry was skipped.
        from = all.indexOf(begin, to);
    }
    return certificates;
}

// Certificates of the account's extra file go in twice: as further roots, so that they can vouch
// for server certificates they signed, and as trusted certificates in their own right, so that the
// file may also hold the certificate of the server itself. The files are read anew for every
// connection.
vmime::shared_ptr<vmime::security::cert::certificateVerifier> certificateChecks(const ServerAccount &account)
{
    auto verifier = vmime::make_shared<vmime::security::cert::defaultCertificateVerifier>();
    auto roots = pemCertificates(QString::fromLatin1(systemCaBundle));
    const auto extra = pemCertificates(account.extraCaFile);
    roots.insert(roots.end(), extra.begin(), extra.end());
    verifier->setX509RootCAs(roots);
    verifier->setX509TrustedCerts(extra);
    return verifier;
}

// Sets everything a POP3 or SMTP service must know before connect(); the settings have to be in
// place by then, so call this between creating the service and connecting it.
void prepareService(vmime::net::service &service, const ServerAccount &account)
{
    // Both properties concern the upgrade of a plain connection, so they stay false for Implicit,
    // where serverUrl() has already chosen a TLS scheme. "required" makes the connect fail when
    // the server offers no upgrade; without it the login could go on unencrypted.
    const bool startTls = account.tls == TlsMode::StartTls;
    service.setProperty("connection.tls", startTls);
    service.setProperty("connection.tls.required", startTls);
    service.setProperty("auth.username", account.user.toStdString());
    service.setProperty("auth.password", account.password.toStdString());
    service.setCertificateVerifier(certificateChecks(account));
    service.setTimeoutHandlerFactory(
        vmime::make_shared<MailDeadlineFactory>(account.timeoutMs, account.answerTimeoutMs));
}

// The scheme picks the kind of connection: port 995 with TlsMode::Implicit gives a pop3s URL,
// while StartTls and None both give pop3 and differ in the properties set by prepareService().
// User and password are left out of the URL and travel as properties.
vmime::utility::url serverUrl(const char *plain, const char *implicit, const ServerAccount &account)
{
    return vmime::utility::url(
        account.tls == TlsMode::Implicit ? implicit : plain, account.host.toStdString(), account.port);
}

QString vmimeMessage(const std::exception &error)
{
    return QString::fromLocal8Bit(error.what());
}

// Called from catch blocks and after finished work, so it must not let an exception out. There it
// would replace the error about to be reported, or make a mail that the server has already
// accepted look like a failed one.
void disconnectQuietly(vmime::net::service &service)
{
    try {
        if (service.isConnected())
            service.disconnect();
    } catch (const std::exception &) {
        // A connection that breaks while closing is closed all the same.
    }
}

// The bytes must match the charset named beside them in the part or header. "ü" becomes the single
// byte FC for iso-8859-1 and C3 BC otherwise; any other charset name gets UTF-8 bytes too, so
// callers should pass just the two names charsetFor() returns. Latin-1 needs text without
// characters above 0xFF, which charsetFor() ensures for generateMail().
std::string encodedText(const QString &text, const QString &charset)
{
    const QByteArray bytes = charset.compare(QLatin1String("iso-8859-1"), Qt::CaseInsensitive) == 0
        ? text.toLatin1()
        : text.toUtf8();
    return bytes.toStdString();
}

vmime::shared_ptr<vmime::message> buildMessage(const MailMessage &message)
{
    auto mail = vmime::make_shared<vmime::message>();
    auto header = mail->getHeader();
    header->From()->setValue(vmime::mailbox(
        vmime::text(vmime::word(message.fromName.toStdString(), vmime::charset(vmime::charsets::UTF_8))),
        vmime::emailAddress(message.fromAddress.toStdString())));
    vmime::addressList to;
    to.appendAddress(vmime::make_shared<vmime::mailbox>(vmime::emailAddress(message.to.toStdString())));
    header->To()->setValue(to);
    header->Subject()->setValue(
        vmime::text(vmime::word(message.subject.toStdString(), vmime::charset(vmime::charsets::UTF_8))));
    header->Date()->setValue(vmime::datetime::now());
    header->MimeVersion()->setValue(std::string("1.0"));
    header->ContentType()->setValue(vmime::mediaType("multipart", "mixed"));

    auto part = vmime::make_shared<vmime::bodyPart>();
    part->getBody()->setContents(
        vmime::make_shared<vmime::stringContentHandler>(encodedText(message.text, message.charset)),
        vmime::mediaType("text", "plain"), vmime::charset(message.charset.toStdString()),
        vmime::encoding(vmime::encodingTypes::QUOTED_PRINTABLE));
    mail->getBody()->appendPart(part);
    return mail;
}

// Plain ASCII stays readable in the header; other text becomes an encoded word.
vmime::text headerText(const QString &raw, const QString &charset)
{
    // A line break would end the header line and let the rest pass as a header of its own.
    QString text = raw;
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    // A single character outside ASCII turns the whole text into the mail's charset. The ASCII
    // case is labelled US-ASCII even in a utf-8 mail, as its bytes are the same in both.
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return vmime::text(vmime::word(text.toStdString(), vmime::charset(vmime::charsets::US_ASCII)));
    return vmime::text(vmime::word(encodedText(text, charset), vmime::charset(charset.toStdString())));
}

QByteArray generatedBytes(const vmime::component &message)
{
    std::ostringstream out;
    vmime::utility::outputStreamAdapter adapter(out);
    message.generate(adapter);
    return QByteArray::fromStdString(out.str());
}

// The leading digit carries the value, and priorityOf() in the parser reads just that digit back.
// Values outside 1 to 5 fall to the default and are sent as normal.
const char *priorityText(int priority)
{
    switch (priority) {
    case 1:
        return "1 (Highest)";
    case 2:
        return "2 (High)";
    case 4:
        return "4 (Low)";
    case 5:
        return "5 (Lowest)";
    default:
        return "3 (Normal)";
    }
}

// Quoted-printable keeps the part in short ASCII lines whatever the charset, while mostly Latin
// text stays readable. The charset given here must be the one the text is encoded with, so one
// argument serves both.
vmime::shared_ptr<vmime::bodyPart> textPart(
    const char *subtype, const char *description, const QString &text, const QString &charset)
{
    auto part = vmime::make_shared<vmime::bodyPart>();
    part->getBody()->setContents(vmime::make_shared<vmime::stringContentHandler>(encodedText(text, charset)),
        vmime::mediaType("text", subtype), vmime::charset(charset.toStdString()),
        vmime::encoding(vmime::encodingTypes::QUOTED_PRINTABLE));
    part->getHeader()->ContentDescription()->setValue(vmime::text(description));
    return part;
}

// Reads the whole file into memory and wraps it as one part. An unreadable file throws
// kalvero::Error, not MailError; as generateMail() runs apart from sending, this happens before
// any connection is made.
vmime::shared_ptr<vmime::bodyPart> attachmentPart(const MailAttachment &attachment)
{
    QFile file(attachment.path);
    if (!file.open(QIODevice::ReadOnly))
        throw kalvero::Error(QStringLiteral("Die Anlage %1 kann nicht gelesen werden: %2")
                                 .arg(attachment.path, file.errorString()));
    const QByteArray content = file.readAll();
    const std::string type = attachmentContentType(attachment.name).toStdString();
    // attachmentContentType() returns exactly one slash, so the split is well defined:
    // "application/pdf" gives "application" and "pdf".
    const auto slash = type.find('/');
    auto part = vmime::make_shared<vmime::bodyPart>();
    part->getBody()->setContents(vmime::make_shared<vmime::stringContentHandler>(content.toStdString()),
        vmime::mediaType(type.substr(0, slash), type.substr(slash + 1)));
    part->getBody()->setEncoding(vmime::encoding(vmime::encodingTypes::BASE64));
    const vmime::word name(attachment.name.toStdString(), vmime::charset(vmime::charsets::UTF_8));
    // The file name is written twice, as the name parameter of Content-Type and as the filename of
    // Content-Disposition, because mail programs differ in which one they read. The casts are
    // needed since the header hands out general fields without parameters.
    auto contentType = vmime::dynamicCast<vmime::contentTypeField>(part->getHeader()->ContentType());
    contentType->getParameter("name")->setValue(name);
    auto disposition
        = vmime::dynamicCast<vmime::contentDispositionField>(part->getHeader()->ContentDisposition());
    disposition->setValue(vmime::contentDisposition(vmime::contentDispositionTypes::ATTACHMENT));
    disposition->setFilename(name);
    return part;
}

// The address of a refused RCPT command ("RCPT TO:<a@b.de>"); empty for other commands.
QString refusedAddress(const vmime::exceptions::command_error &error)
{
    const QString command = QString::fromStdString(error.command());
    if (!command.startsWith(QLatin1String("RCPT"), Qt::CaseInsensitive))
        return {};
    const qsizetype open = command.indexOf(u'<');
    const qsizetype close = command.indexOf(u'>', open + 1);
    return open >= 0 && close > open ? command.mid(open + 1, close - open - 1) : command.mid(8).trimmed();
}

// Passes VMime's progress calls on to the caller's function. It keeps a reference, so that
// function must outlive the listener, and it must not be empty, because calling an empty
// std::function throws.
class TransferProgress : public vmime::utility::progressListener
{
public:
    explicit TransferProgress(const SendProgress &report)
        : m_report(report)
    { }
    void start(const size_t predictedTotal) override
    {
        m_report(0, static_cast<qint64>(predictedTotal));
    }
    void progress(const size_t current, const size_t currentTotal) override
    {
        m_report(static_cast<qint64>(current), static_cast<qint64>(currentTotal));
    }
    void stop(const size_t total) override
    {
        m_report(static_cast<qint64>(total), static_cast<qint64>(total));
    }

private:
    const SendProgress &m_report;
};

} // namespace

MailError::MailError(Stage stage, const QString &message, const QString &refusedRecipient)
    : kalvero::Error(message)
    , m_stage(stage)
    , m_refusedRecipient(refusedRecipient)
{ }

// Each TLS port counts for its own protocol only: with the switch on, 465 gives Implicit for SMTP
// but StartTls for POP3, and 587 gives StartTls for both.
TlsMode tlsModeFor(bool tlsSwitch, int port, bool smtp)
{
    if (!tlsSwitch)
        return TlsMode::None;
    return port == (smtp ? 465 : 995) ? TlsMode::Implicit : TlsMode::StartTls;
}

// Two try blocks tell the stages apart: trouble with the URL, TLS or the login is Connect, trouble
// with the folder is Transfer. The default folder is the inbox, the one folder POP3 has.
int countPop3Messages(const ServerAccount &account)
{
    vmimePlatformOnce();
    auto session = vmime::net::session::create();
    vmime::shared_ptr<vmime::net::store> store;
    try {
        store = session->getStore(serverUrl("pop3", "pop3s", account));
        prepareService(*store, account);
        // Lets the login fall back to POP3's own commands when SASL authentication fails.
        store->setProperty("options.sasl.fallback", true);
        store->connect();
    } catch (const std::exception &error) {
        // store is still null when creating the service itself threw.
        if (store)
            disconnectQuietly(*store);
        throw MailError(MailError::Stage::Connect, vmimeMessage(error));
    }
    try {
        auto folder = store->getDefaultFolder();
        folder->open(vmime::net::folder::MODE_READ_ONLY);
        const auto count = static_cast<int>(folder->getMessageCount());
        // False means no expunge, so together with the read-only mode the count leaves the mailbox
        // as it was.
        folder->close(false);
        disconnectQuietly(*store);
        return count;
    } catch (const std::exception &error) {
        disconnectQuietly(*store);
        throw MailError(MailError::Stage::Transfer, vmimeMessage(error));
    }
}

void sendSmtp(const ServerAccount &account, const MailMessage &message)
{
    vmimePlatformOnce();
    sendSmtpData(account, message.fromAddress, { message.to }, generatedBytes(*buildMessage(message)));
}

// One character above 0xFF decides for the whole mail: "ü" (U+00FC) still fits iso-8859-1, "€"
// (U+20AC) does not and gives utf-8. An empty list gives iso-8859-1.
QString charsetFor(const QStringList &texts)
{
    for (const QString &text : texts)
        for (const QChar c : text)
            if (c.unicode() > 0xFF)
                return QStringLiteral("utf-8");
    return QStringLiteral("iso-8859-1");
}

// "Plan.PDF" gives application/pdf and "a.tar.gz" gives application/gz, as suffix() takes what
// follows the last dot. An extension with characters other than ASCII letters, digits, "-" and "+"
// would not make a valid subtype and falls back to octet-stream.
QString attachmentContentType(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const bool token = !suffix.isEmpty() && std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
        return (c.isLetterOrNumber() && c.unicode() < 0x80) || c == u'-' || c == u'+';
    });
    return QStringLiteral("application/") + (token ? suffix : QStringLiteral("octet-stream"));
}

QString htmlWithCharset(const QString &html, const QString &charset)
{
    // <meta charset="utf-8" /> and <meta http-equiv="Content-Type" content="text/html; charset=utf-8">
    static const QRegularExpression declaration(
        QStringLiteral("(<meta\\b[^>]*?\\bcharset\\s*=\\s*[\"']?)([A-Za-z0-9_.:-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    QString result;
    qsizetype from = 0;
    auto matches = declaration.globalMatch(html);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // Copies the HTML up to the old charset name and puts the new one in its place. For
        // charset="utf-8" group 1 ends with the opening quote and group 2 is utf-8, so the quotes
        // and the rest of the tag stay untouched.
        result += QStringView(html).mid(from, match.capturedStart(2) - from);
        result += charset;
        from = match.capturedEnd(2);
    }
    result += QStringView(html).mid(from);
    return result;
}

QStringList addressList(const QString &field)
{
    static const QRegularExpression separators(QStringLiteral("[;,\\r\\n]+"));
    QStringList addresses;
    for (const QString &part : field.split(separators, Qt::SkipEmptyParts)) {
        const QString address = part.trimmed();
        if (!address.isEmpty())
            addresses.append(address);
    }
    return addresses;
}

// One charset is chosen for sender name, subject and both texts together, so that headers and
// parts agree. mail.bcc is not written into the message; blind recipients get the mail only if the
// caller adds them to the recipients of sendSmtpData().
GeneratedMail generateMail(const ComposedMail &mail)
{
    vmimePlatformOnce();
    const QString charset = charsetFor({ mail.fromName, mail.subject, mail.plainText, mail.htmlText });
    auto message = vmime::make_shared<vmime::message>();
    auto header = message->getHeader();
    header->From()->setValue(vmime::mailbox(
        headerText(mail.fromName, charset), vmime::emailAddress(mail.fromAddress.trimmed().toStdString())));
    const auto setAddresses
        = [](const vmime::shared_ptr<vmime::headerField> &field, const QStringList &list) {
              vmime::addressList addresses;
              for (const QString &address : list)
                  addresses.appendAddress(
                      vmime::make_shared<vmime::mailbox>(vmime::emailAddress(address.toStdString())));
              field->setValue(addresses);
          };
    // An empty list leaves the field out instead of writing one without addresses.
    if (!mail.to.isEmpty())
        setAddresses(header->To(), mail.to);
    if (!mail.cc.isEmpty())
        setAddresses(header->Cc(), mail.cc);
    header->Subject()->setValue(headerText(mail.subject, charset));
    header->Date()->setValue(vmime::datetime::now());
    header->MimeVersion()->setValue(std::string("1.0"));
    // The ID is generated here, not left to the library, so that the one returned to the caller is
    // the one in the header.
    const vmime::messageId id = vmime::messageId::generateId();
    header->MessageId()->setValue(id);
    header->getField("X-Priority")->setValue(std::string(priorityText(mail.priority)));
    if (mail.readReceipt) {
        vmime::mailboxList receipt;
        receipt.appendMailbox(vmime::make_shared<vmime::mailbox>(
            vmime::emailAddress(mail.fromAddress.trimmed().toStdString())));
        header->DispositionNotificationTo()->setValue(receipt);
    }

    if (mail.htmlText.isEmpty()) {
        header->ContentType()->setValue(vmime::mediaType("multipart", "mixed"));
        message->getBody()->appendPart(textPart("plain", "ostreltext", mail.plainText, charset));
    } else {
        // Without attachments the message itself is the alternative; with them the alternative is
        // a part of its own, nested in multipart/mixed. Plain text goes before HTML because
        // readers take the last form they can show.
        auto alternative = mail.attachments.isEmpty() ? message : vmime::make_shared<vmime::bodyPart>();
        alternative->getHeader()->ContentType()->setValue(vmime::mediaType("multipart", "alternative"));
        alternative->getBody()->appendPart(textPart("plain", "ostreltext", mail.plainText, charset));
        alternative->getBody()->appendPart(
            textPart("html", "ostrelhtml", htmlWithCharset(mail.htmlText, charset), charset));
        if (!mail.attachments.isEmpty()) {
            header->ContentType()->setValue(vmime::mediaType("multipart", "mixed"));
            message->getBody()->appendPart(alternative);
        }
    }
    // Whenever there are attachments the message is multipart/mixed by now, so they follow the
    // text in the order given.
    for (const MailAttachment &attachment : mail.attachments)
        message->getBody()->appendPart(attachmentPart(attachment));
    return { generatedBytes(*message), QString::fromStdString(id.getId()), charset };
}

// The envelope alone decides who receives the mail; To and Cc inside the bytes are not consulted.
// Recipients are used as they come, so they should be trimmed already, as addressList() returns
// them.
void sendSmtpData(const ServerAccount &account, const QString &from, const QStringList &recipients,
    const QByteArray &bytes, const SendProgress &progress)
{
    vmimePlatformOnce();
    auto session = vmime::net::session::create();
    vmime::shared_ptr<vmime::net::transport> transport;
    try {
        transport = session->getTransport(serverUrl("smtp", "smtps", account));
        prepareService(*transport, account);
        // False skips the login, for servers that accept mail without one; user and password are
        // set but then not needed.
        transport->setProperty("options.need-authentication", account.authenticate);
        transport->connect();
    } catch (const std::exception &error) {
        if (transport)
            disconnectQuietly(*transport);
        throw MailError(MailError::Stage::Connect, vmimeMessage(error));
    }
    try {
        vmime::mailboxList envelope;
        for (const QString &recipient : recipients)
            envelope.appendMailbox(
                vmime::make_shared<vmime::mailbox>(vmime::emailAddress(recipient.toStdString())));
        if (envelope.isEmpty())
            throw MailError(MailError::Stage::Transfer, QStringLiteral("Die Mail hat keinen Empfänger."));
        const std::string data = bytes.toStdString();
        vmime::utility::inputStreamStringAdapter stream(data);
        TransferProgress listener(progress);
        // The listener is passed only for a non-empty progress function, as it calls the function
        // unchecked.
        transport->send(vmime::mailbox(vmime::emailAddress(from.trimmed().toStdString())), envelope, stream,
            data.size(), progress ? &listener : nullptr);
        disconnectQuietly(*transport);
    } catch (const MailError &) {
        // This handler comes first so that the error for an empty envelope leaves with its own
        // text. command_error must likewise stand before std::exception, its base, or the refused
        // address would be lost.
        disconnectQuietly(*transport);
        throw;
    } catch (const vmime::exceptions::command_error &error) {
        disconnectQuietly(*transport);
        throw MailError(MailError::Stage::Transfer, vmimeMessage(error), refusedAddress(error));
    } catch (const std::exception &error) {
        disconnectQuietly(*transport);
        throw MailError(MailError::Stage::Transfer, vmimeMessage(error));
    }
}

} // namespace kalvero::mail
