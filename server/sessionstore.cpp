#include "server/sessionstore.h"

#include "platform/app/clock.h"
#include "platform/crypto/aes.h"
#include "server/workercontext.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace kalvero::server {

namespace {

const QString timestampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Nothing reads the staff number of a web session; the column may not be empty.
constexpr int webStaffNumber = 0;

// Above this many remembered sessions the expired ones are forgotten.
constexpr qsizetype rememberedLimit = 4096;

// Now to the second, as the stored times are.
QDateTime nowInSeconds()
{
    QDateTime now = Clock::now();
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

} // namespace

SessionStore::SessionStore(const QString &settingsFile, int busyTimeoutMs)
    : m_settings(DatabaseTarget::sqlite(settingsFile))
    , m_busyTimeoutMs(busyTimeoutMs)
{ }

bool SessionStore::isSessionId(const QString &text)
{
    static const QRegularExpression guid(
        QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
    return text.size() == 38 && guid.match(text).hasMatch();
}

QString SessionStore::newSessionId()
{
    QByteArray bytes = randomBytes(16);
    // Marked as a random (version 4) GUID, as any GUID generator would.
    bytes[6] = char((bytes[6] & 0x0F) | 0x40);
    bytes[8] = char((bytes[8] & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex().toUpper());
    return QLatin1Char('{') + hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-')
        + hex.mid(12, 4) + QLatin1Char('-') + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12)
        + QLatin1Char('}');
}

QString SessionStore::createSession(const QString &loginName)
{
    const QString id = newSessionId();
    const QDateTime datum = nowInSeconds();
    WorkerContext::current().withConnection(m_settings, m_busyTimeoutMs, [&](WorkerConnection &worker) {
        worker.connection().exec(
            QStringLiteral("INSERT INTO OstrelServerSessions "
                           "(SessionID, Datum, Personalnummer, Nachname, Vorname, Ablauf) "
                           "VALUES (:id, :datum, :personalnummer, :nachname, :vorname, :ablauf)"),
            { { QStringLiteral("id"), id }, { QStringLiteral("datum"), datum.toString(timestampFormat) },
                { QStringLiteral("personalnummer"), webStaffNumber },
                { QStringLiteral("nachname"), loginName }, { QStringLiteral("vorname"), loginName },
                { QStringLiteral("ablauf"), datum.addDays(1).toString(timestampFormat) } });
    });
    remember(id, datum.addDays(1));
    return id;
}

bool SessionStore::checksession(const QString &sessionId)
{
    if (!isSessionId(sessionId))
        return false;
    const QDateTime now = nowInSeconds();
    if (remembered(sessionId, now))
        return true;
    const QDateTime ablauf
        = WorkerContext::current().withConnection(m_settings, m_busyTimeoutMs, [&](WorkerConnection &worker) {
              return worker.select(
                  QStringLiteral(
                      "SELECT Ablauf FROM OstrelServerSessions WHERE SessionID = :id AND Ablauf > :jetzt"),
                  { { QStringLiteral("id"), sessionId },
                      { QStringLiteral("jetzt"), now.toString(timestampFormat) } },
                  [](QSqlQuery &query) {
                      return query.next() ? QDateTime::fromString(query.value(0).toString(), timestampFormat)
                                          : QDateTime();
                  });
          });
    if (!ablauf.isValid())
        return false;
    remember(sessionId, ablauf);
    return true;
}

bool SessionStore::remembered(const QString &sessionId, const QDateTime &now)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_valid.constFind(sessionId);
    return found != m_valid.constEnd() && *found > now;
}

void SessionStore::remember(const QString &sessionId, const QDateTime &ablauf)
{
    const std::lock_guard lock(m_mutex);
    if (m_valid.size() >= rememberedLimit) {
        const QDateTime now = nowInSeconds();
        m_valid.removeIf([&](const auto &entry) { return entry.value() <= now; });
        if (m_valid.size() >= rememberedLimit)
            m_valid.clear();
    }
    m_valid.insert(sessionId, ablauf);
}

} // namespace kalvero::server
