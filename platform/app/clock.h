#pragma once

#include <QDate>
#include <QDateTime>

namespace kalvero {

// The one source of "now" for rules that depend on the date, so tests can fix
// it. Safe to use from several threads.
class Clock
{
public:
    static QDateTime now(); // local time
    // The same moment in UTC. Cheaper than now(), which reads the time zone: for
    // comparisons made on every request.
    static QDateTime nowUtc();
    static QDate today();
    static void setFixed(const QDateTime &moment);
    static void reset(); // back to the system clock
};

} // namespace kalvero
