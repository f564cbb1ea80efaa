#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace kalvero {

// Local sockets that only the user's own processes can reach. They live in
// $XDG_RUNTIME_DIR/kalvero (mode 0700, owned by the user); each socket file has mode 0600.
// A socket or folder owned by another user, or open to the group or others, is never used,
// and both ends check that the peer runs as the same user (SO_PEERCRED).
//
// One message is a frame: its length as a 32-bit little-endian number, then its bytes.
// The answer is one 32-bit little-endian number.

// The socket folder, created with mode 0700 when missing; empty when it is not private
// (another owner, wider mode, not a folder) or cannot be made.
QString privateSocketFolder();
// The path of the socket `name` in that folder; empty when the folder is not private.
QString privateSocketPath(const QString &name);
// True when `path` is a socket owned by this user with no rights for group and others,
// in a folder that is owned by this user with mode 0700.
bool socketIsPrivate(const QString &path);
// True when a private socket is there and a process of this user listens on it (a socket
// file left behind by a process that ended is not).
bool privateSocketAnswers(const QString &path);
// True when the process at the other end of a connected socket runs as this user.
bool peerIsSameUser(const QLocalSocket &socket);

inline constexpr quint32 privateFrameLimit = 64 * 1024;

// Listens on a private socket and answers each frame with the number the handler returns.
// Frames from a peer of another user, and frames longer than privateFrameLimit, are dropped
// with the connection.
class PrivateMessageServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<quint32(const QByteArray &message)>;
    PrivateMessageServer(Handler handler, QObject *parent = nullptr);
    ~PrivateMessageServer() override;

    // Listens on `path` (from privateSocketPath). A stale socket of our own at that path
    // is replaced; false when the path is not private or listening fails.
    bool listen(const QString &path);
    QString path() const;

private:
    void accept();
    void read(QLocalSocket *peer);

    Handler m_handler;
    QLocalServer *m_server;
};

// Sends one frame to a private socket and hands the answer (nothing when the socket is not
// private, nobody listens, the peer is another user or no answer came in time) to `done`,
// always later, through the event loop: the caller never waits.
void sendPrivateMessage(const QString &path, const QByteArray &message, int timeoutMs, QObject *context,
    std::function<void(std::optional<quint32> answer)> done);

} // namespace kalvero
