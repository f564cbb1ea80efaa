#include "platform/mail/mailclient.h"

#include <QElapsedTimer>
#include <QFile>
#include <mutex>
#include <vmime/platforms/posix/posixHandler.hpp>
#include <vmime/security/cert/defaultCertificateVerifier.hpp>
#include <vmime/vmime.hpp>

namespace kalvero::mail {

namespace {

// The bundle of trusted authorities that Debian's ca-certificates keeps.
const char *const systemCaBundle = "/etc/ssl/certs/ca-certificates.crt";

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
        return m_started.elapsed() >= (m_answered ? m_answerMs : m_connectMs);
    }
    void resetTimeOut() override
    {
        m_answered = true;
        m_started.restart();
    }
    bool handleTimeOut() override
    {
        return false;
    }

private:
    int m_connectMs;
    int m_answerMs;
    bool m_answered = false;
    QElapsedTimer m_started;
};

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
        from = all.indexOf(begin, to);
    }
    return certificates;
}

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

void prepareService(vmime::net::service &service, const ServerAccount &account)
{
    const bool startTls = account.tls == TlsMode::StartTls;
    service.setProperty("connection.tls", startTls);
    service.setProperty("connection.tls.required", startTls);
    service.setProperty("auth.username", account.user.toStdString());
    service.setProperty("auth.password", account.password.toStdString());
    service.setCertificateVerifier(certificateChecks(account));
    service.setTimeoutHandlerFactory(
        vmime::make_shared<MailDeadlineFactory>(account.timeoutMs, account.answerTimeoutMs));
}

vmime::utility::url serverUrl(const char *plain, const char *implicit, const ServerAccount &account)
{
    return vmime::utility::url(
        account.tls == TlsMode::Implicit ? implicit : plain, account.host.toStdString(), account.port);
}

QString vmimeMessage(const std::exception &error)
{
    return QString::fromLocal8Bit(error.what());
}

void disconnectQuietly(vmime::net::service &service)
{
    try {
        if (service.isConnected())
            service.disconnect();
    } catch (const std::exception &) {
        // A connection that breaks while closing is closed all the same.
    }
}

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

} // namespace

MailError::MailError(Stage stage, const QString &message)
    : kalvero::Error(message)
    , m_stage(stage)
{ }

TlsMode tlsModeFor(bool tlsSwitch, int port, bool smtp)
{
    if (!tlsSwitch)
        return TlsMode::None;
    return port == (smtp ? 465 : 995) ? TlsMode::Implicit : TlsMode::StartTls;
}

int countPop3Messages(const ServerAccount &account)
{
    vmimePlatformOnce();
    auto session = vmime::net::session::create();
    vmime::shared_ptr<vmime::net::store> store;
    try {
        store = session->getStore(serverUrl("pop3", "pop3s", account));
        prepareService(*store, account);
        store->setProperty("options.sasl.fallback", true);
        store->connect();
    } catch (const std::exception &error) {
        if (store)
            disconnectQuietly(*store);
        throw MailError(MailError::Stage::Connect, vmimeMessage(error));
    }
    try {
        auto folder = store->getDefaultFolder();
        folder->open(vmime::net::folder::MODE_READ_ONLY);
        const auto count = static_cast<int>(folder->getMessageCount());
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
    auto session = vmime::net::session::create();
    vmime::shared_ptr<vmime::net::transport> transport;
    try {
        transport = session->getTransport(serverUrl("smtp", "smtps", account));
        prepareService(*transport, account);
        transport->setProperty("options.need-authentication", account.authenticate);
        transport->connect();
    } catch (const std::exception &error) {
        if (transport)
            disconnectQuietly(*transport);
        throw MailError(MailError::Stage::Connect, vmimeMessage(error));
    }
    try {
        transport->send(buildMessage(message));
        disconnectQuietly(*transport);
    } catch (const std::exception &error) {
        disconnectQuietly(*transport);
        throw MailError(MailError::Stage::Transfer, vmimeMessage(error));
    }
}

} // namespace kalvero::mail
