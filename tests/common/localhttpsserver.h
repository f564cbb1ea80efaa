#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>

namespace kalvero::test {

// An HTTPS server on 127.0.0.1 with a certificate of a test CA that is made with the
// openssl tool when the first server starts. It answers from a thread of its own, so the
// code under test may wait in any way. trustTestCa() makes this process's TLS trust it.
class LocalHttpsServer
{
public:
    struct Reply
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        int delayMs = 0; // before the answer (ends early when the server stops)
        bool truncate = false; // announces the whole body, sends half, then closes
    };

    LocalHttpsServer();
    ~LocalHttpsServer();

    // GET and POST of path answer with reply; any other path answers 404.
    void route(const QByteArray &path, const Reply &reply);
    QString baseUrl() const; // "https://127.0.0.1:<port>"

    QStringList requests() const; // "METHOD /path" in order
    QList<QByteArray> bodies() const; // request bodies in order
    QList<QByteArray> authorizations() const; // the Authorization header of each request

    static void trustTestCa();
    static QString caCertificateFile();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// A port on 127.0.0.1 where nothing listens.
quint16 closedLocalPort();

} // namespace kalvero::test
