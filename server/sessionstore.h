#pragma once

#include "server/databasetarget.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <shared_mutex>

namespace kalvero::server {

// Web sessions: one row of OstrelServerSessions in the server's settings
// database per login, valid for one day. Used from the HTTP server's worker
// threads, each through its own connection (WorkerContext). Rows are written
// once and never changed, so a session found valid is remembered with its
// expiry: later requests check the expiry without asking the database.
class SessionStore
{
public:
    SessionStore(const QString &settingsFile, int busyTimeoutMs);

    // Writes a new session for the login name and returns its id, a GUID text
    // from a cryptographic random source ("{8-4-4-4-12}", upper case).
    QString createSession(const QString &loginName);

    // True when a row with this id exists whose expiry lies after now. An empty
    // id, or one that is no GUID text, is refused without asking the database.
    bool checksession(const QString &sessionId);

    static bool isSessionId(const QString &text);
    static QString newSessionId();

private:
    bool remembered(const QString &sessionId);
    void remember(const QString &sessionId, const QDateTime &ablauf);

    DatabaseTarget m_settings;
    int m_busyTimeoutMs;
    // Every request of the contact search reads here, only a login or a first visit writes.
    std::shared_mutex m_mutex;
    QHash<QString, qint64> m_valid; // id -> expiry in seconds since the epoch
};

} // namespace kalvero::server
