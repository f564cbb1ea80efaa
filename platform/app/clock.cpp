#include "platform/app/clock.h"

#include <QMutex>
#include <QtGlobal>
#include <ctime>

namespace kalvero {

namespace {

struct FixedMoment
{
    QMutex mutex;
    QDateTime moment; // invalid: the system clock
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
    QMutexLocker locker(&f.mutex);
    return f.moment.isValid() ? f.moment : QDateTime::currentDateTime();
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
