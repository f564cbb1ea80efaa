/*
 * Answers each complete request from a table of canned responses, on the thread whose event loop
 * drives the object. Bytes collect per socket until the header and the announced body are there;
 * then the request is recorded, looked up by its path and answered, and the connection is closed.
 */
#include "localhttpserver.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace kalvero::test {

LocalHttpServer::LocalHttpServer()
    : m_server(new QTcpServer(this))
{
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("LocalHttpServer: cannot listen on 127.0.0.1");
    connect(m_server, &QTcpServer::newConnection, this, &LocalHttpServer::onConnection);
}

LocalHttpServer::~LocalHttpServer() = default;

void LocalHttpServer::route(const QByteArray &path, const Response &response)
{
    m_routes.insert(path, response);
}

QString LocalHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort());
}

void LocalHttpServer::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Removed together with the socket: a later socket at the same address would otherwise
            // start with the old bytes.
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void LocalHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    // A request may arrive in pieces, so each readyRead parses the buffer again from its start.
    buffer += socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QByteArray header = buffer.left(headerEnd);
    qsizetype contentLength = 0;
    for (const QByteArray &line : header.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        // 15 is the length of "content-length:", so "Content-Length: 12" leaves 12. Without this
        // header the length stays 0.
        if (trimmed.toLower().startsWith("content-length:"))
            contentLength = trimmed.mid(15).trimmed().toLongLong();
    }
    if (buffer.size() < headerEnd + 4 + contentLength)
        return;
    const QByteArray body = buffer.mid(headerEnd + 4, contentLength);
    buffer.remove(0, headerEnd + 4 + contentLength);

    const QList<QByteArray> requestLine = header.left(header.indexOf('\r')).split(' ');
    const QByteArray method = requestLine.value(0);
    // A query string remains part of the path, so a route has to include it to match.
    const QByteArray path = requestLine.value(1);
    m_requests.append(QString::fromLatin1(method + ' ' + path));
    m_bodies.append(body);

    const auto found = m_routes.constFind(path);
    const Response response = found != m_routes.constEnd() ? *found : Response{404, "not found", "text/plain"};
    QByteArray answer = "HTTP/1.1 " + QByteArray::number(response.status) + " X\r\n";
    answer += "Content-Type: " + response.contentType + "\r\n";
    answer += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    answer += "Connection: close\r\n\r\n";
    answer += response.body;
    socket->write(answer);
    // Closes only after the pending bytes are written.
    socket->disconnectFromHost();
}

} // namespace kalvero::test
