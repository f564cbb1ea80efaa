/*
 * Passes short messages between processes of one user over a local socket. A request is a frame of
 * four little-endian length bytes and the message; the answer is a four-byte number.
 * PrivateMessageServer calls its handler for each complete frame, and sendPrivateMessage sends one
 * frame and reports the answer, or nothing on failure or timeout. Both ends check the folder
 * before they use a path and the other side's user id once connected. Serving and sending run on
 * Qt signals and need an event loop.
 */
#include "platform/app/privatesocket.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kalvero {

namespace {

// allowed names the permission bits that may be set, not those that must be: with 0600 a mode of
// 0400 passes, while 0660 leaves 0060 over and fails.
bool ownedPrivately(const struct stat &info, mode_t type, mode_t allowed)
{
    return (info.st_mode & S_IFMT) == type && info.st_uid == getuid() && (info.st_mode & 0777 & ~allowed) == 0;
}

bool folderIsPrivate(const QString &folder)
{
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link fails on its type. The last test demands
    // all three owner bits, since ownedPrivately would also accept 0500.
    return lstat(QFile::encodeName(folder).constData(), &info) == 0 && ownedPrivately(info, S_IFDIR, 0700)
        && (info.st_mode & 0700) == 0700;
}

QByteArray number(quint32 value)
{
    QByteArray bytes(4, '\0');
    // 5 becomes the bytes 05 00 00 00 on every machine.
    qToLittleEndian(value, bytes.data());
    return bytes;
}

} // namespace

QString privateSocketFolder()
{
    // Qt makes the runtime folder (mode 0700) when it is missing and checks its owner.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return {};
    const QString folder = QDir(runtime).filePath(QStringLiteral("kalvero"));
    // mkdir with 0700 does not follow or widen anything that is already there; lstat then
    // decides whether what is there is ours alone.
    mkdir(QFile::encodeName(folder).constData(), 0700);
    return folderIsPrivate(folder) ? folder : QString();
}

QString privateSocketPath(const QString &name)
{
    const QString folder = privateSocketFolder();
    return folder.isEmpty() ? QString() : folder + u'/' + name;
}

bool socketIsPrivate(const QString &path)
{
    struct stat info {};
    // The socket's own mode does not tell who may replace it under its name; the folder's does, so
    // both are checked.
    return !path.isEmpty() && folderIsPrivate(QFileInfo(path).absolutePath())
        && lstat(QFile::encodeName(path).constData(), &info) == 0 && ownedPrivately(info, S_IFSOCK, 0600);
}

bool privateSocketAnswers(const QString &path)
{
    if (!socketIsPrivate(path))
        return false;
    // A local connect is accepted or refused at once; a socket file left by a process that
    // ended is refused.
    QLocalSocket socket;
    socket.connectToServer(path);
    const bool answers = socket.waitForConnected(200) && peerIsSameUser(socket);
    socket.abort();
    return answers;
}

bool peerIsSameUser(const QLocalSocket &socket)
{
    struct ucred credentials {};
    socklen_t length = sizeof credentials;
    const auto descriptor = static_cast<int>(socket.socketDescriptor());
    // The kernel recorded these credentials when the connection was made, so they do not depend on
    // what the peer sends. A socket without a descriptor (-1) counts as foreign.
    return descriptor >= 0 && getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0
        && credentials.uid == getuid();
}

PrivateMessageServer::PrivateMessageServer(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_server(new QLocalServer(this))
{
    connect(m_server, &QLocalServer::newConnection, this, &PrivateMessageServer::accept);
}

PrivateMessageServer::~PrivateMessageServer()
{
    m_server->close();
}

bool PrivateMessageServer::listen(const QString &path)
{
    if (path.isEmpty() || !folderIsPrivate(QFileInfo(path).absolutePath()))
        return false;
    struct stat info {};
    if (lstat(QFile::encodeName(path).constData(), &info) == 0) {
        // Only a socket of our own is replaced; anything else at that path stays and we do not listen.
        if ((info.st_mode & S_IFMT) != S_IFSOCK || info.st_uid != getuid())
            return false;
        // Listening fails on a name that exists, so a leftover socket is removed. A server still
        // running there would get no new connections; privateSocketAnswers tells beforehand
        // whether one answers.
        QFile::remove(path);
    }
    if (!m_server->listen(path))
        return false;
    // socketIsPrivate on the sending side refuses any bit beyond 0600, so a server whose mode
    // cannot be set would be of no use. Until then the folder's 0700 keeps other users out.
    if (chmod(QFile::encodeName(path).constData(), 0600) != 0) {
        m_server->close();
        return false;
    }
    return true;
}

QString PrivateMessageServer::path() const
{
    return m_server->fullServerName();
}

void PrivateMessageServer::accept()
{
    // Several connections may be waiting at one signal, so the loop takes them until none is left.
    while (QLocalSocket *peer = m_server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        if (!peerIsSameUser(*peer)) {
            peer->abort();
            peer->deleteLater();
            continue;
        }
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { read(peer); });
        // Bytes that came before readyRead was connected raise no further signal, so they are read
        // now.
        read(peer);
    }
}

void PrivateMessageServer::read(QLocalSocket *peer)
{
    while (peer->bytesAvailable() >= 4) {
        // peek leaves the length in the buffer, so a frame that arrives in pieces is looked at
        // afresh on the next readyRead. A message of 10 bytes is taken once 14 are there.
        QByteArray head = peer->peek(4);
        const quint32 length = qFromLittleEndian<quint32>(head.constData());
        // Tested before waiting for the message, so that an oversized announcement does not keep
        // the buffer filling.
        if (length > privateFrameLimit) {
            peer->abort();
            return;
        }
        if (peer->bytesAvailable() < 4 + qint64(length))
            return;
        peer->skip(4);
        const QByteArray message = peer->read(length);
        // Must exist before the handler runs: a QPointer turns null only if it already watches the
        // object when that is destroyed.
        const QPointer<QLocalSocket> lebt(peer);
        const quint32 answer = m_handler ? m_handler(message) : 0;
        // The handler may run an event loop (a window shown): the peer may be gone by now.
        if (!lebt || peer->state() != QLocalSocket::ConnectedState)
            return;
        peer->write(number(answer));
        peer->flush();
    }
}

void sendPrivateMessage(const QString &path, const QByteArray &message, int timeoutMs, QObject *context,
    std::function<void(std::optional<quint32> answer)> done)
{
    // The state that the callbacks of one request share. A set done marks it as still open, so the
    // first of answer, error and timeout wins and later calls of finish do nothing.
    struct Request
    {
        QLocalSocket *socket = nullptr;
        QTimer *timer = nullptr;
        std::function<void(std::optional<quint32>)> done;
        void finish(std::optional<quint32> answer)
        {
            if (!done)
                return;
            const auto callback = std::move(done);
            // Cleared before abort, whose signals could lead back into finish. The callback comes
            // last, when the request needs nothing more.
            done = nullptr;
            timer->stop();
            socket->abort();
            socket->deleteLater();
            timer->deleteLater();
            callback(answer);
        }
    };
    auto request = std::make_shared<Request>();
    // Socket and timer belong to context, which must not be null. If it is destroyed first, they
    // go with it and done is not called any more.
    request->socket = new QLocalSocket(context);
    request->timer = new QTimer(context);
    request->done = std::move(done);
    request->timer->setSingleShot(true);
    QObject::connect(request->timer, &QTimer::timeout, context, [request] { request->finish(std::nullopt); });
    // A request that cannot be sent is refused through the timer at 0 ms, so done runs from the
    // event loop and not inside this call.
    if (!socketIsPrivate(path) || qsizetype(message.size()) > qsizetype(privateFrameLimit)) {
        request->timer->start(0);
        return;
    }
    QLocalSocket *socket = request->socket;
    QObject::connect(socket, &QLocalSocket::connected, context, [request, message] {
        if (!peerIsSameUser(*request->socket)) {
            request->finish(std::nullopt);
            return;
        }
        request->socket->write(number(quint32(message.size())) + message);
    });
    QObject::connect(socket, &QLocalSocket::readyRead, context, [request] {
        // A partial answer waits for its fourth byte. The number is read before finish aborts the
        // socket.
        if (request->socket->bytesAvailable() >= 4)
            request->finish(qFromLittleEndian<quint32>(request->socket->read(4).constData()));
    });
    QObject::connect(socket, &QLocalSocket::errorOccurred, context, [request] {
        // Deliver later: an error during connectToServer must not call back inside it.
        QTimer::singleShot(0, request->timer, [request] { request->finish(std::nullopt); });
    });
    // Started before connecting, so timeoutMs covers the connection, the sending and the handler's
    // work together.
    request->timer->start(timeoutMs);
    socket->connectToServer(path);
}

} // namespace kalvero
