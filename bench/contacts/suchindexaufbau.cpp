// The first start's build of the contacts' search indexes on an existing main database of
// generated contacts (kontaktbestand.h): each run takes away what a database from before the
// search indexes lacks (SQLite: the phone trigram table, so the search tables are built again
// as a whole; PostgreSQL: the trigram indexes and the contact list's index) and times
// kontaktsuchindex::sicherstellen, the call a start makes, in wall time and in this process's
// processor time (on PostgreSQL the server's processes do most of the work).
//   bench_suchindexaufbau [contacts] [runs]     default 1000000 contacts, 3 runs
//   PostgreSQL too when KALVERO_TEST_PGHOST is set (scripts/pg-test-server); KALVERO_BENCH_REUSE=1
//   takes the database of an earlier run (the generation of a million contacts takes minutes);
//   KALVERO_BENCH_SQLITE_SKIP=1 leaves SQLite out.
#include "benchdb.h"
#include "kontaktbestand.h"
#include "dbadmin/kontaktsuchindex.h"
#include "dbadmin/schemacatalogue.h"
#include "messung.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

namespace suchindex = schema::kontaktsuchindex;

void wegnehmen(db::Connection &verbindung)
{
    if (!verbindung.sqldb()) {
        verbindung.exec(u"DROP TABLE IF EXISTS %1"_s.arg(verbindung.quoteIdentifier(suchindex::telefontabelle)));
        return;
    }
    for (const QString &index : suchindex::trigrammindexnamen() + QStringList { suchindex::listenindex })
        verbindung.exec(u"DROP INDEX IF EXISTS %1"_s.arg(verbindung.quoteIdentifier(index)));
}

void messen(db::Dialect dialect, const QString &engine, int kontakte, int laeufe)
{
    auto verbindung = bench::kontaktbestand(dialect, kontakte);
    QTextStream out(stdout);
    QList<double> wand, prozessor;
    for (int lauf = 0; lauf < laeufe; ++lauf) {
        wegnehmen(*verbindung);
        const double vorher = bench::prozessorzeitDesProzesses();
        QElapsedTimer uhr;
        uhr.start();
        suchindex::sicherstellen(*verbindung);
        wand << bench::millisekunden(uhr) / 1000.0;
        prozessor << (bench::prozessorzeitDesProzesses() - vorher) / 1000.0;
        out << engine << " run " << lauf + 1 << ": " << wand.last() << " s (program processor " << prozessor.last()
            << " s)\n";
        out.flush();
    }
    out << engine << ", " << kontakte << " contacts, median of " << laeufe << ": " << bench::median(wand)
        << " s (program processor " << bench::median(prozessor) << " s)\n";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList argumente = app.arguments().mid(1);
    const int kontakte = argumente.size() > 0 ? argumente.at(0).toInt() : 1000000;
    const int laeufe = argumente.size() > 1 ? argumente.at(1).toInt() : 3;
    db::setSchemaProvider(&schema::mainCatalogue());
    if (qEnvironmentVariableIntValue("KALVERO_BENCH_SQLITE_SKIP") != 1)
        messen(db::Dialect::Sqlite, u"sqlite"_s, kontakte, laeufe);
    if (bench::postgresConfigured())
        messen(db::Dialect::Postgres, u"postgres"_s, kontakte, laeufe);
    return 0;
}
