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
    static QDate today();
    static void setFixed(const QDateTime &moment);
    static void reset(); // back to the system clock
};

} // namespace kalvero
