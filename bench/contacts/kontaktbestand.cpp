#include "kontaktbestand.h"

#include "benchdb.h"
#include "dbadmin/kontaktsuchindex.h"
#include "dbadmin/maindatabase.h"
#include "generate_contacts.h"
#include "indizesdanach.h"
#include "platform/db/errors.h"
#include "testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTextStream>

using namespace Qt::StringLiterals;

namespace kalvero::bench {

namespace {

QString name(int kontakte)
{
    return u"bench_kontakte_%1"_s.arg(kontakte);
}

std::shared_ptr<db::Connection> frueherer(db::Dialect dialect, int kontakte)
{
    if (qEnvironmentVariableIntValue("KALVERO_BENCH_REUSE") != 1)
        return nullptr;
    try {
        std::shared_ptr<db::Connection> verbindung;
        if (dialect == db::Dialect::Postgres) {
            verbindung = db::Connection::openPostgres(
                { test::postgresHost(), test::postgresPort(), name(kontakte), test::postgresUser(), {} },
                name(kontakte));
        } else {
            const QString datei = QDir::tempPath() + u"/kalvero-bench/"_s + name(kontakte) + u"/persdat.db"_s;
            if (!QFile::exists(datei))
                return nullptr;
            verbindung = db::Connection::openSqlite(datei, name(kontakte));
        }
        if (verbindung->scalar(u"SELECT COUNT(*) FROM stamm"_s).toInt() != kontakte)
            return nullptr;
        // What a start does with the search indexes: nothing on an unchanged database, a build
        // on one that lacks them (drop them by hand to time it).
        QElapsedTimer uhr;
        uhr.start();
        schema::kontaktsuchindex::sicherstellen(*verbindung);
        QTextStream(stdout) << (dialect == db::Dialect::Postgres ? "postgres" : "sqlite")
                            << ": search indexes checked or built in " << uhr.elapsed() / 1000.0 << " s\n";
        return verbindung;
    } catch (const db::DbError &) {
        return nullptr;
    }
}

} // namespace

std::shared_ptr<db::Connection> kontaktbestand(db::Dialect dialect, int kontakte)
{
    if (auto verbindung = frueherer(dialect, kontakte))
        return verbindung;
    auto verbindung = freshDatabase(dialect, name(kontakte));
    schema::createMainDatabase(*verbindung);
    const bool sqlite = dialect == db::Dialect::Sqlite;
    IndizesDanach indizes(*verbindung);
    generateContacts(*verbindung, kontakte);
    verbindung->exec(
        u"UPDATE stamm SET Suchmerkmale = CASE WHEN CAST(Referenz AS INTEGER) % 7 = 0 THEN 'Golf, Reisen'"
        " WHEN CAST(Referenz AS INTEGER) % 13 = 0 THEN 'Segeln' ELSE 'Wandern' END,"
        " NichtInListeAnzeigen = FALSE"_s);
    indizes.aufbauen();
    // A database in use has its statistics, and on PostgreSQL the autovacuum has marked the pages
    // of the loaded rows all-visible, which lets counts in name order read the list's index alone.
    verbindung->exec(sqlite ? u"ANALYZE"_s : u"VACUUM ANALYZE stamm"_s);
    return verbindung;
}

} // namespace kalvero::bench
