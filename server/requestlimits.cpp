/*
 * Enforces the limits on clients: HeadGuard judges a request head byte by byte, and
 * ConnectionCounter pairs each successful enter() with a leave().
 */
#include "server/requestlimits.h"

namespace kalvero::server {

HeadGuard::HeadGuard(int maxHeaderLines, std::size_t maxHeadBytes)
    : m_maxHeaderLines(maxHeaderLines)
    , m_maxHeadBytes(maxHeadBytes)
{ }

void HeadGuard::reset()
{
    m_state = State::Reading;
    m_bytes = 0;
    m_lines = 0;
    m_lineBytes = 0;
    m_lineStartsWithReturn = false;
}

HeadGuard::State HeadGuard::feed(char byte)
{
    // A verdict stands until reset(); later bytes change nothing.
    if (m_state != State::Reading)
        return m_state;
    if (++m_bytes > m_maxHeadBytes)
        return m_state = State::TooLarge;
    if (m_lineBytes == 0)
        m_lineStartsWithReturn = byte == '\r';
    ++m_lineBytes;
    if (byte != '\n')
        return m_state;
    // Only "\r\n" counts as empty, not a lone "\n".
    const bool emptyLine = m_lineBytes == 2 && m_lineStartsWithReturn;
    m_lineBytes = 0;
    // An empty line before the request line just counts as a line. With a limit of 100, 101 lines
    // pass, the request line included.
    if (emptyLine && m_lines > 0)
        return m_state = State::Complete;
    // Lines without "\r" are skipped by the parser, yet they cost as much as any other.
    if (++m_lines > m_maxHeaderLines + 1)
        return m_state = State::TooManyLines;
    return m_state;
}

HeadGuard::State HeadGuard::state() const
{
    return m_state;
}

ConnectionCounter::ConnectionCounter(int perAddress, int total)
    : m_perAddress(perAddress)
    , m_total(total)
{ }

bool ConnectionCounter::enter(const QString &address)
{
    const std::lock_guard lock(m_mutex);
    int &open = m_open[address];
    if (open >= m_perAddress || m_all >= m_total) {
        // The lookup above inserted a zero entry; refused addresses must not pile up in the map.
        if (open == 0)
            m_open.remove(address);
        return false;
    }
    ++open;
    ++m_all;
    return true;
}

void ConnectionCounter::leave(const QString &address)
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_open.find(address);
    // An unmatched leave() must not lower the total.
    if (found == m_open.end())
        return;
    --m_all;
    if (--found.value() == 0)
        m_open.erase(found);
}

} // namespace kalvero::server
