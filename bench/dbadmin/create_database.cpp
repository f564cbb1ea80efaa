// Creating a new main database: DDL, seed rows and schema marker in one transaction.
// Goal: well under one second on SQLite.
//   bench_create_database [runs]     (PostgreSQL too when KALVERO_TEST_PGHOST is set)
#include "benchdb.h"
#include "dbadmin/maindatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

void measure(db::Dialect dialect, const QString &engine, int runs)
{
    QList<qint64> times;
    for (int run = 0; run < runs; ++run) {
        auto connection = bench::freshDatabase(dialect, u"bench_create_%1"_s.arg(run));
        QElapsedTimer timer;
        timer.start();
        schema::createMainDatabase(*connection);
        times.append(timer.nsecsElapsed() / 1000);
    }
    std::sort(times.begin(), times.end());
    QTextStream(stdout) << engine << ": create main database, median " << times[times.size() / 2] / 1000.0
                        << " ms, fastest " << times.first() / 1000.0 << " ms, slowest "
                        << times.last() / 1000.0 << " ms over " << runs << " runs\n";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
    measure(db::Dialect::Sqlite, u"sqlite"_s, runs);
    if (bench::postgresConfigured())
        measure(db::Dialect::Postgres, u"postgres"_s, runs);
    else
        QTextStream(stdout) << "postgres: skipped (KALVERO_TEST_PGHOST not set)\n";
    return 0;
}
