#pragma once

#include "platform/db/connection.h"

#include <QSqlQuery>
#include <QString>
#include <functional>
#include <memory>

// Fresh databases for the benchmarks of this folder: an SQLite file in a temporary folder, or a
// database on the PostgreSQL server that scripts/pg-test-server starts (KALVERO_TEST_PGHOST and
// KALVERO_TEST_PGPORT, as for the tests).
namespace kalvero::bench {

bool postgresConfigured();
std::shared_ptr<db::Connection> freshDatabase(db::Dialect dialect, const QString &name);

// An SQL expression for a GUID of the stored form built from the number expression zahl, unique
// per number and table.
QString guidAus(const db::Connection &db, const QString &zahl, int tabelle);

// Prepares sql on q and runs it count times with the values that werte binds for each row;
// throws on the first row the engine refuses.
void zeilenEinfuegen(
    QSqlQuery &q, const QString &sql, int anzahl, const std::function<void(QSqlQuery &, int)> &werte);

// The same in one transaction of its own.
void fuellen(db::Connection &verbindung, const QString &sql, int anzahl,
    const std::function<void(QSqlQuery &, int)> &werte);

// Runs messen on SQLite and, when the test server is set up, on PostgreSQL, with the number of
// rows and of runs from the command line (`bench_x [rows] [runs]`, nine runs unless given);
// KALVERO_BENCH_ENGINE=sqlite or postgres runs that engine alone.
void aufBeidenMaschinen(int argc, char **argv, int zeilen,
    const std::function<void(db::Dialect, const QString &engine, int zeilen, int laeufe)> &messen);

} // namespace kalvero::bench
