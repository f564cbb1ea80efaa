/*
 * Makes two process-wide settings, for SQLite and the time zone, before programmstart creates the
 * application.
 */
#include "core/start/programmstart.h"
#include "platform/app/clock.h"
#include "platform/db/sqlitefold.h"

int main(int argc, char **argv)
{
    kalvero::db::disableSqliteMemoryStatistics();
    kalvero::pinLocalTimeZone();
    return programmstart(argc, argv);
}
