#include "core/start/programmstart.h"
#include "platform/db/sqlitefold.h"

int main(int argc, char **argv)
{
    kalvero::db::disableSqliteMemoryStatistics();
    return programmstart(argc, argv);
}
