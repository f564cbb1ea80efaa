#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>

class QTcpServer;
class QTcpSocket;

namespace kalvero::test {

// A small HTTP/1.1 server on 127.0.0.1 for tests of code that calls the maker's
// hosts. It answers in the test's own event loop, so the code under test must
// wait with an event loop (as the program's synchronous calls do).
class LocalHttpServer : public QObject
{
    Q_OBJECT

public:
    struct Response
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/html; charset=utf-8";
    };

    LocalHttpServer();
    ~LocalHttpServer() override;

    // Serves body for GET/POST of path; any other path answers 404.
    void route(const QByteArray &path, const Response &response);
    QString baseUrl() const;               // "http://127.0.0.1:<port>"
    const QStringList &requests() const { return m_requests; }  // "METHOD /path" in order
    const QList<QByteArray> &bodies() const { return m_bodies; }

private:
    void onConnection();
    void onReadyRead(QTcpSocket *socket);

    QTcpServer *m_server;
    QHash<QByteArray, Response> m_routes;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QStringList m_requests;
    QList<QByteArray> m_bodies;
};

} // namespace kalvero::test
