#pragma once

#include "platform/mail/mailclient.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <deque>
#include <memory>

class QSslSocket;

namespace kalvero::mail {

// Limits of a POP3 session: no answer may take longer than the account's answerTimeoutMs
// between two reads, no message may exceed maxMessageBytes, no status line maxLineBytes.
struct Pop3Limits
{
    qint64 maxMessageBytes = 64LL * 1024 * 1024;
    int maxLineBytes = 8192;
    int maxListEntries = 1000000;
};

// One logged-in POP3 session (RFC 1939): connect with no TLS, TLS from the first byte or
// STLS (required), certificates checked as for SMTP (system authorities plus the account's
// extra PEM file, the host name must match), then USER/PASS. Messages are read byte for
// byte as the server keeps them: only the transfer's dot-stuffing is undone.
// Every failure throws MailError with a German message: Connect until the login is
// accepted, Transfer afterwards. Marked messages are deleted by the server only at quit();
// a session that ends any other way (a dropped connection, close()) deletes nothing.
// RETR and DELE may also be requested ahead of their answers: when the server announces
// PIPELINING (RFC 2449) the requests not sent yet go out together at sendRequests() or when
// the first answer is taken, so the server works on the next message while this side reads and stores the one
// before; otherwise each goes out when the answer before it has been read. The other commands need every answer taken first.
class Pop3Session
{
public:
    explicit Pop3Session(const ServerAccount &account, const Pop3Limits &limits = {});
    ~Pop3Session();
    Pop3Session(const Pop3Session &) = delete;
    Pop3Session &operator=(const Pop3Session &) = delete;

    struct Mailbox
    {
        int count = 0;
        qint64 octets = 0;
    };

    void connect();
    bool isConnected() const;
    Mailbox stat();
    // The unique id of each of the count messages STAT named, index 0 for message 1; empty
    // entries when the server does not offer UIDL.
    QList<QString> uidl(int count);
    // The size in octets of each of the count messages STAT named (LIST), index 0 for message 1.
    QList<qint64> sizes(int count);
    // Whether the server announced PIPELINING after the login.
    bool pipelining() const;
    QByteArray top(int number, int lines);
    QByteArray retrieve(int number);
    void markDeleted(int number);
    void requestRetrieve(int number);
    void requestDelete(int number);
    // Sends the requests not sent yet (all when pipelining, else the oldest), so that the server
    // works on them before their answers are taken; takeAnswer() sends them in any case.
    void sendRequests();
    // The answer to the oldest request not taken yet: a message for RETR, the status line for DELE.
    QByteArray takeAnswer();
    // QUIT: the server deletes the marked messages. The connection is closed either way.
    void quit();
    // Drops the connection without QUIT: nothing marked is deleted.
    void close();

private:
    void nachlesen();
    QByteArray readLine();
    QByteArray command(const QByteArray &line, MailError::Stage stage);
    QByteArray multiline(qint64 limit);
    void readCapabilities();
    void request(const QByteArray &line, bool multiline);
    void send(const QByteArray &lines);
    [[noreturn]] void fail(MailError::Stage stage, const QString &message);
    void startTls();

    ServerAccount m_account;
    Pop3Limits m_limits;
    std::unique_ptr<QSslSocket> m_socket;
    QByteArray m_buffer;
    struct Request
    {
        QByteArray line;
        bool multiline = false;
    };
    std::deque<Request> m_requests; // requested, answer not taken yet, oldest first
    size_t m_sent = 0; // how many of m_requests went out
    bool m_pipelining = false;
};

} // namespace kalvero::mail
