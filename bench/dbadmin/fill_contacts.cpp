// Filling stamm of a new main database with 100 000 and 1 000 000 generated contacts.
//   bench_fill_contacts [count ...]  (PostgreSQL too when KALVERO_TEST_PGHOST is set)
#include "benchdb.h"
#include "dbadmin/maindatabase.h"
#include "generate_contacts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

// The clock starts once the new database and its schema exist, so the printed time covers drawing
// and inserting the contacts but no setup. The row count is read back from the table after the
// time is taken.
void measure(db::Dialect dialect, const QString &engine, int count)
{
    auto connection = bench::freshDatabase(dialect, u"bench_fill_%1"_s.arg(count));
    schema::createMainDatabase(*connection);
    QElapsedTimer timer;
    timer.start();
    bench::generateContacts(*connection, count);
    const double seconds = timer.nsecsElapsed() / 1e9;
    const qlonglong stored = connection->scalar(u"SELECT COUNT(*) FROM \"stamm\""_s).toLongLong();
    // The rate is worked out from the requested count, while the number printed before it is what
    // the table really holds, so a difference between the two would show in the output.
    QTextStream(stdout) << engine << ": " << stored << " contacts in " << seconds << " s ("
                        << qRound(count / seconds) << " rows/s)\n";
}

} // namespace

int main(int argc, char **argv)
{
    // Qt looks up its SQL drivers as plugins through the application object, so this has to exist
    // before the first connection.
    QCoreApplication app(argc, argv);
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.append(QString::fromLocal8Bit(argv[i]).toInt());
    if (counts.isEmpty())
        counts = { 100000, 1000000 };
    for (const int count : counts) {
        measure(db::Dialect::Sqlite, u"sqlite"_s, count);
        if (bench::postgresConfigured())
            measure(db::Dialect::Postgres, u"postgres"_s, count);
    }
    return 0;
}
