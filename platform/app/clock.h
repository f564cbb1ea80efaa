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

// Names the system's time zone in TZ when nothing names one, before any local time is used. With
// TZ unset glibc reads /etc/localtime again (a file lookup) at every local-time conversion, and a
// contact or contract row converts a dozen dates at each save; named once, the zone is read once.
// The program then keeps the zone it started with, as most programs do.
void pinLocalTimeZone();

} // namespace kalvero
