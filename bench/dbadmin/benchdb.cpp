/*
 * Builds an empty database for a benchmark and runs its measurement once per selected engine.
 * aufBeidenMaschinen hands the dialect and both counts to a callback, which gets its connection
 * from freshDatabase and can load tables through fuellen. PostgreSQL takes part only when the test
 * environment reports a server.
 */
#include "benchdb.h"

#include "testenv.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace kalvero::bench {

bool postgresConfigured()
{
    return test::postgresAvailable();
}

std::shared_ptr<db::Connection> freshDatabase(db::Dialect dialect, const QString &name)
{
    const QString lowered = name.toLower();
    if (dialect == db::Dialect::Sqlite) {
        const QString folder = QDir::tempPath() + u"/kalvero-bench/"_s + lowered;
        // Wipes what an earlier run left under this name, so a name must not be reused while its
        // first database is still open.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        return db::Connection::openSqlite(folder + u"/persdat.db"_s, lowered);
    }
    {
        // The inner scope ends this handle before removeDatabase, because Qt warns when a
        // connection is removed while a QSqlDatabase copy of it exists.
        QSqlDatabase created = test::openPostgres(lowered + u"_setup"_s, lowered);
        created.close();
    }
    QSqlDatabase::removeDatabase(lowered + u"_setup"_s);
    return db::Connection::openPostgres(
        { test::postgresHost(), test::postgresPort(), lowered, test::postgresUser(), {} }, lowered);
}

QString guidAus(const db::Connection &db, const QString &zahl, int tabelle)
{
    // Concatenated, not arg(): the printf formats hold "%0..." sequences.
    const QString nummer = QString::number(tabelle);
    // Table 3 and number 255 give {00000003-0000-4000-8000-0000000000FF} on both engines.
    return db.pick(u"printf('{%08X-0000-4000-8000-%012X}', "_s + nummer + u", "_s + zahl + u")"_s,
        u"'{' || lpad(upper(to_hex("_s + nummer + u")), 8, '0') || '-0000-4000-8000-' || lpad(upper(to_hex("_s
            + zahl + u")), 12, '0') || '}'"_s);
}

void zeilenEinfuegen(
    QSqlQuery &q, const QString &sql, int anzahl, const std::function<void(QSqlQuery &, int)> &werte)
{
    q.prepare(sql);
    for (int i = 0; i < anzahl; ++i) {
        werte(q, i);
        if (!q.exec())
            throw std::runtime_error(q.lastError().text().toStdString());
    }
}

void fuellen(db::Connection &verbindung, const QString &sql, int anzahl,
    const std::function<void(QSqlQuery &, int)> &werte)
{
    // Outside a transaction each INSERT would commit on its own, which dominates the time of a
    // large fill.
    verbindung.transaction([&] {
        QSqlQuery q(verbindung.database());
        zeilenEinfuegen(q, sql, anzahl, werte);
    });
}

void aufBeidenMaschinen(int argc, char **argv, int zeilen,
    const std::function<void(db::Dialect, const QString &engine, int zeilen, int laeufe)> &messen)
{
    if (argc > 1)
        zeilen = QString::fromLocal8Bit(argv[1]).toInt();
    const int laeufe = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 9;
    const QString nur = qEnvironmentVariable("KALVERO_BENCH_ENGINE");
    // The comparison is case-sensitive: a value that matches neither name measures nothing.
    if (nur.isEmpty() || nur == u"sqlite"_s)
        messen(db::Dialect::Sqlite, u"sqlite"_s, zeilen, laeufe);
    if (postgresConfigured() && (nur.isEmpty() || nur == u"postgres"_s))
        messen(db::Dialect::Postgres, u"postgres"_s, zeilen, laeufe);
}

} // namespace kalvero::bench
