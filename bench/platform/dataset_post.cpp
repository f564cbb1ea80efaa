// Posts through a dataset over the main database's stamm: 10 000 edits of a contact's town,
// without handlers and with a before-post handler that sets one more field (a text, a date),
// reported per block of edits so that a cost growing with the run shows. Without a handler
// only the first round over the contacts writes: later rounds set each town to the value it
// already has, and an unchanged row is not written at all.
//   bench_dataset_post [edits] [contacts]   (PostgreSQL too when KALVERO_TEST_PGHOST is set)
#include "benchdb.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "platform/db/dataset.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QStringList>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

constexpr int blocks = 5;

// Processor time of this thread in milliseconds: other builds on the machine stretch the wall
// time of a long run by whatever share of the processors they take; this does not.
double prozessorzeit()
{
    timespec zeit {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &zeit);
    return zeit.tv_sec * 1e3 + zeit.tv_nsec / 1e6;
}

// Processor milliseconds per post in each fifth of the run.
QList<double> postsMessen(db::Dataset &stamm, int edits)
{
    QList<double> perBlock;
    stamm.first();
    double anfang = prozessorzeit();
    for (int i = 0; i < edits; ++i) {
        if (stamm.eof())
            stamm.first();
        stamm.edit();
        stamm.setValue(u"Ort"_s, i % 2 ? u"Düsseldorf"_s : u"Köln"_s);
        stamm.post();
        stamm.next();
        if ((i + 1) % (edits / blocks) == 0) {
            const double jetzt = prozessorzeit();
            perBlock << (jetzt - anfang) / (edits / blocks);
            anfang = jetzt;
        }
    }
    return perBlock;
}

void zeigen(const char *was, const QList<double> &perBlock)
{
    std::printf("  %-40s", was);
    for (double ms : perBlock)
        std::printf(" %7.3f", ms);
    std::printf("\n");
}

void messen(db::Dialect dialect, const char *engine, int edits, int kontakte)
{
    auto verbindung = bench::freshDatabase(dialect, u"bench_dataset_post"_s);
    schema::createMainDatabase(*verbindung);
    bench::generateContacts(*verbindung, kontakte);
    std::printf("%s, %d edits over %d contacts, processor ms per post in each fifth of the run:\n", engine,
        edits, kontakte);

    db::QueryDataset stamm(verbindung);
    stamm.setSql(u"SELECT * FROM stamm"_s);
    stamm.setSort(u"Referenz"_s);
    stamm.open();
    zeigen("no handler", postsMessen(stamm, edits));

    int n = 0;
    stamm.beforePost = [&n](db::Dataset &ds) { ds.setValue(u"Namenzeile3"_s, u"Zeile %1"_s.arg(++n)); };
    zeigen("before-post sets a text", postsMessen(stamm, edits));

    const QDateTime stichtag(QDate(2024, 5, 1), QTime(8, 0));
    stamm.beforePost
        = [&n, stichtag](db::Dataset &ds) { ds.setValue(u"KontaktErhAm"_s, stichtag.addSecs(++n)); };
    zeigen("before-post sets a date", postsMessen(stamm, edits));
    stamm.close();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int edits = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int kontakte = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000;
    db::setSchemaProvider(&schema::mainCatalogue());
    messen(db::Dialect::Sqlite, "SQLite", edits, kontakte);
    if (bench::postgresConfigured())
        messen(db::Dialect::Postgres, "PostgreSQL", edits, kontakte);
    return 0;
}
