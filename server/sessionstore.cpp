/*
 * Issues the ids of web sessions and checks them on later requests. A session is a table row that
 * is valid for one day; its expiry is also remembered in m_valid, so repeated checks need no
 * database. The table decides whenever memory has no valid entry, which lets sessions outlive a
 * restart and allows memory to be emptied at any time. Worker threads share m_valid under m_mutex,
 * while the database work runs on the connection of the current worker's context.
 */
#include "server/sessionstore.h"

#include "platform/app/clock.h"
#include "platform/crypto/aes.h"
#include "server/workercontext.h"

#include <mutex>

namespace kalvero::server {

namespace {

// Largest unit first and with fixed widths, so comparing the texts in SQL also compares the times.
const QString timestampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// Nothing reads the staff number of a web session; the column may not be empty.
constexpr int webStaffNumber = 0;

// Above this many remembered sessions the expired ones are forgotten.
constexpr qsizetype rememberedLimit = 4096;

// Now to the second, as the stored times are.
QDateTime nowInSeconds()
{
    QDateTime now = Clock::now();
    // Drops the milliseconds: 10:15:30.750 becomes 10:15:30.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    return now;
}

// The expiry check runs on every request: in UTC, which needs no time-zone lookup, to the
// second as the stored times are.
qint64 utcSecondsNow()
{
    return Clock::nowUtc().toSecsSinceEpoch();
}

bool isUpperHexDigit(QChar c)
{
    // Lower case is refused, since newSessionId() writes upper case only.
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}

} // namespace

SessionStore::SessionStore(const QString &settingsFile, int busyTimeoutMs)
    : m_settings(DatabaseTarget::sqlite(settingsFile))
    , m_busyTimeoutMs(busyTimeoutMs)
{ }

bool SessionStore::isSessionId(const QString &text)
{
    // "{8-4-4-4-12}": braces at both ends, hyphens after the 8th, 12th, 16th and 20th digit.
    constexpr qsizetype length = 38;
    // The length is checked first, so front() and back() are not called on an empty text.
    if (text.size() != length || text.front() != u'{' || text.back() != u'}')
        return false;
    for (qsizetype i = 1; i < length - 1; ++i) {
        // Index 0 is the brace, so the first hyphen is at 1 + 8 = 9; the next ones follow after
        // four digits each, at 14, 19 and 24.
        const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
        if (hyphen ? text.at(i) != u'-' : !isUpperHexDigit(text.at(i)))
            return false;
    }
    return true;
}

QString SessionStore::newSessionId()
{
    QByteArray bytes = randomBytes(16);
    // Marked as a random (version 4) GUID, as any GUID generator would.
    bytes[6] = char((bytes[6] & 0x0F) | 0x40);
    // Sets the top two bits to 10, so the fourth group starts with 8, 9, A or B: 0xC5 becomes
    // 0x85.
    bytes[8] = char((bytes[8] & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex().toUpper());
    // 32 digits, four hyphens and two braces make the 38 characters isSessionId() expects.
    return QLatin1Char('{') + hex.mid(0, 8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-')
        + hex.mid(12, 4) + QLatin1Char('-') + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20, 12)
        + QLatin1Char('}');
}

QString SessionStore::createSession(const QString &loginName)
{
    const QString id = newSessionId();
    const QDateTime datum = nowInSeconds();
    // The row is written before the id is remembered, so a failed insert leaves no session that
    // exists in memory only.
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
    // Malformed ids end here and cost neither a lock nor a query.
    if (!isSessionId(sessionId))
        return false;
    if (remembered(sessionId))
        return true;
    const QDateTime now = nowInSeconds();
    const QDateTime ablauf
        = WorkerContext::current().withConnection(m_settings, m_busyTimeoutMs, [&](WorkerConnection &worker) {
              return worker.select(
                  QStringLiteral(
                      "SELECT Ablauf FROM OstrelServerSessions WHERE SessionID = :id AND Ablauf > :jetzt"),
                  { { QStringLiteral("id"), sessionId },
                      { QStringLiteral("jetzt"), now.toString(timestampFormat) } },
                  [](WorkerRows &rows) {
                      // An unknown id and an expired one both give no row, and thus an invalid
                      // time that is refused below.
                      return rows.next() ? QDateTime::fromString(rows.text(0), timestampFormat) : QDateTime();
                  });
          });
    if (!ablauf.isValid())
        return false;
    // Remembers the stored expiry without extending it; the next check of this id is answered from
    // memory.
    remember(sessionId, ablauf);
    return true;
}

bool SessionStore::remembered(const QString &sessionId)
{
    const qint64 now = utcSecondsNow();
    // A shared lock, so checks on several threads do not wait for each other.
    const std::shared_lock lock(m_mutex);
    const auto found = m_valid.constFind(sessionId);
    // False only means that memory cannot confirm the id; checksession() then asks the table. As
    // in the SQL, a session ends in the very second of its expiry.
    return found != m_valid.constEnd() && *found > now;
}

void SessionStore::remember(const QString &sessionId, const QDateTime &ablauf)
{
    const qint64 expiry = ablauf.toSecsSinceEpoch();
    const std::unique_lock lock(m_mutex);
    // At 4096 entries the expired ones go first. If all are still valid, everything is dropped,
    // and those sessions are found again through the table.
    if (m_valid.size() >= rememberedLimit) {
        const qint64 now = utcSecondsNow();
        m_valid.removeIf([&](const auto &entry) { return entry.value() <= now; });
        if (m_valid.size() >= rememberedLimit)
            m_valid.clear();
    }
    m_valid.insert(sessionId, expiry);
}

} // namespace kalvero::server
