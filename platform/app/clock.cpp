#include "platform/app/clock.h"

#include <QMutex>
#include <QtGlobal>
#include <atomic>
#include <ctime>

namespace kalvero {

namespace {

struct FixedMoment
{
    QMutex mutex;
    QDateTime moment; // invalid: the system clock
    // Set while a moment is fixed, so that reading the system clock takes no lock.
    std::atomic<bool> isFixed { false };
};

FixedMoment &fixed()
{
    static FixedMoment instance;
    return instance;
}

} // namespace

QDateTime Clock::now()
{
    FixedMoment &f = fixed();
    if (!f.isFixed)
        return QDateTime::currentDateTime();
    QMutexLocker locker(&f.mutex);
    return f.moment.isValid() ? f.moment : QDateTime::currentDateTime();
}

QDateTime Clock::nowUtc()
{
    FixedMoment &f = fixed();
    if (!f.isFixed)
        return QDateTime::currentDateTimeUtc();
    QMutexLocker locker(&f.mutex);
    return f.moment.isValid() ? f.moment.toUTC() : QDateTime::currentDateTimeUtc();
}

QDate Clock::today()
{
    return now().date();
}

void Clock::setFixed(const QDateTime &moment)
{
    FixedMoment &f = fixed();
    QMutexLocker locker(&f.mutex);
    f.moment = moment;
    f.isFixed = moment.isValid();
}

void Clock::reset()
{
    setFixed(QDateTime());
}

void pinLocalTimeZone()
{
    if (qEnvironmentVariableIsSet("TZ"))
        return;
    // ":/etc/localtime" is what glibc reads when TZ is unset; Qt takes it as the system zone too.
    qputenv("TZ", ":/etc/localtime");
    tzset();
}

} // namespace kalvero
