#pragma once

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

namespace kalvero {

// Lets one instance of a program run per user and program folder. The first
// instance holds a lock file and listens on a local socket; a second start
// finds the lock, asks the first to come to the front and is told to end.
// Lock and socket live in the user's runtime folder ($XDG_RUNTIME_DIR).
class RunOnceGuard : public QObject
{
    Q_OBJECT
public:
    // key names the program ("Kalvero50"); the program folder is part of the
    // lock's name, so two installations can run side by side.
    explicit RunOnceGuard(QString key, QObject *parent = nullptr);
    ~RunOnceGuard() override;

    // true: this is the first instance (it now listens for later starts).
    // false: another instance runs; it has been asked to raise its window.
    bool tryAcquire();

    // True while a process of this program folder holds the lock of that key (another
    // program, such as the updater, asks whether the program still runs).
    static bool heldElsewhere(const QString &key);

signals:
    // A later start asked this instance to raise its window.
    void raiseRequested();

private:
    void listen();
    void askRunningInstanceToRaise() const;

    QString m_name; // base name of lock file and socket
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

} // namespace kalvero
