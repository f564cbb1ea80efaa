#include "platform/app/runonceguard.h"

#include "platform/app/paths.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>

namespace kalvero {

namespace {

const QByteArray raiseMessage = QByteArrayLiteral("raise\n");
constexpr int answerWaitMs = 2000;

// Short enough for the length limit of socket paths.
QString guardName(QString key)
{
    const QByteArray folder = QFileInfo(programFolder()).canonicalFilePath().toUtf8();
    const QByteArray hash = QCryptographicHash::hash(folder, QCryptographicHash::Sha256).toHex().left(12);
    key.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_-]")), QStringLiteral("_"));
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + u'/' + key.left(24) + u'-'
        + QString::fromLatin1(hash);
}

} // namespace

RunOnceGuard::RunOnceGuard(QString key, QObject *parent)
    : QObject(parent)
    , m_name(guardName(std::move(key)))
{ }

RunOnceGuard::~RunOnceGuard()
{
    // Closing removes the socket file. That must happen while we still hold the
    // lock, or it could remove the socket of an instance started just after us.
    if (m_server)
        m_server->close();
}

bool RunOnceGuard::tryAcquire()
{
    if (m_lock)
        return true;
    auto lock = std::make_unique<QLockFile>(m_name + QStringLiteral(".lock"));
    // The lock of a crashed instance is recognised by its dead process, not by age.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        askRunningInstanceToRaise();
        return false;
    }
    m_lock = std::move(lock);
    listen();
    return true;
}

bool RunOnceGuard::heldElsewhere(const QString &key)
{
    QLockFile lock(guardName(key) + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
        return true;
    lock.unlock();
    return false;
}

void RunOnceGuard::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket left over by a crashed instance is stale.
    QLocalServer::removeServer(m_name);
    m_server->listen(m_name);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *peer = m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                if (peer->canReadLine() && peer->readLine() == raiseMessage)
                    emit raiseRequested();
                peer->disconnectFromServer();
            });
        }
    });
}

void RunOnceGuard::askRunningInstanceToRaise() const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(answerWaitMs))
        return;
    socket.write(raiseMessage);
    socket.waitForBytesWritten(answerWaitMs);
    socket.disconnectFromServer();
}

} // namespace kalvero
