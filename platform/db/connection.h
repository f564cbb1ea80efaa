#pragma once

#include "tableinfo.h"
#include "values.h"

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kalvero::db {

struct PostgresParams
{
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString password;
};

// PostgreSQL: the collation of texts in German order that the program creates (see
// Connection::germanCollation()).
inline const QString germanCollationName = QStringLiteral("kalvero_de");

// One open database connection of either engine. Identifiers are always quoted
// (see quoteIdentifier) and every value is bound.
class Connection
{
public:
    // Opens (and creates when missing) an SQLite file with WAL journal, foreign keys on,
    // a busy timeout, and the case folding function kfold registered. Throws DbError.
    // busyTimeoutMs: how long a statement waits for a lock another connection holds.
    static std::shared_ptr<Connection> openSqlite(
        const QString &file, const QString &name, int busyTimeoutMs = 10000);
    static std::shared_ptr<Connection> openPostgres(const PostgresParams &p, const QString &name);

    ~Connection(); // closes and removes the QSqlDatabase connection
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    Dialect dialect() const;
    bool sqldb() const; // true on PostgreSQL
    QSqlDatabase database() const;
    QString name() const;
    // Where the data lies, for messages: the file, or the database and its server.
    QString storageName() const;

    // The statement text of this connection's dialect out of a pair.
    const QString &pick(const QString &sqlite, const QString &postgres) const;

    // Runs a statement with named parameters (":name" keys, the colon optional) and
    // returns the positioned-before-first query. Throws DbError.
    QSqlQuery exec(const QString &sql, const QVariantMap &params = {});
    QVariant scalar(const QString &sql, const QVariantMap &params = {}); // first column of the first row
    int execCount(const QString &sql, const QVariantMap &params = {}); // rows affected
    // Runs a statement that the connection keeps prepared for its next run with other values,
    // and returns its first row with the column names (nullopt when there is none). The
    // statement is reset at once, so nothing stays open between runs. For statements that run
    // very often: it saves the parse on SQLite and two round trips on PostgreSQL. Throws DbError.
    std::optional<QSqlRecord> firstRowPrepared(const QString &sql, const QVariantMap &params = {});
    // The same for a writing statement: the number of rows it changed. Throws DbError.
    int execCountPrepared(const QString &sql, const QVariantMap &params = {});
    // The same with "?" placeholders bound in order: for statements a caller builds once and runs
    // with many rows (a dataset's insert), which spares the lookup of every value by its name.
    // The values of the first row, or nullopt when there is none.
    std::optional<QVariantList> firstRowPreparedPositional(const QString &sql, const QVariantList &values);
    int execCountPreparedPositional(const QString &sql, const QVariantList &values);

    // Runs work in a transaction; nested calls become savepoints. An exception rolls
    // back (to the savepoint) and is rethrown.
    void transaction(const std::function<void()> &work);
    // Runs work in one transaction that stands or falls as a whole, for bulk work that stores all
    // or nothing (an import file): transactions nested in it take no savepoints (SQLite keeps a
    // journal of every page a savepoint changes; PostgreSQL needs two more round trips for each).
    // A failure anywhere inside rolls all of it back, also one that a nested caller caught and
    // went on from: the commit then refuses. tryStep keeps its savepoint. Inside another
    // transaction it is a nested transaction like any other.
    void wholeTransaction(const std::function<void()> &work);
    // Runs work in its own savepoint; false (and rolled back) when it threw DbError.
    // For a step that may fail, such as an upgrade statement whose change is already there.
    bool tryStep(const std::function<void()> &work);
    // Runs work, a single writing statement, so that its failure leaves a surrounding
    // transaction usable: in a savepoint where the engine needs one (PostgreSQL inside a
    // transaction), else as it stands, which spares the savepoint's round trips.
    void isolatedStatement(const std::function<void()> &work);
    bool inTransaction() const;

    // The live catalogue of either engine (PRAGMA table_info / information_schema).
    bool tableExists(const QString &table);
    bool columnExists(const QString &table, const QString &column);
    QStringList tables();
    TableInfo liveTable(const QString &table); // throws DbError when the table does not exist

    // The table as the program's schema catalogue describes it, else as the live
    // catalogue does. Throws DbError with a German message when it does not exist.
    TableInfo resolveTable(const QString &table);

    // The stored form of a table or column name (quoteName): quoted, ASCII lower case.
    QString quoteIdentifier(const QString &name) const;
    // Case and umlaut folding of an SQL expression: kfold(x) on SQLite, lower(x) on PostgreSQL.
    QString fold(const QString &expr) const;
    // "fold(expr) LIKE fold(escaped :param) || '%'": the bound text is matched as a
    // prefix with % and _ taken literally.
    QString caseInsensitivePrefixMatch(const QString &expr, const QString &param) const;

    // PostgreSQL: the collation that orders texts in German (DIN 5007-1, ICU) as statement text
    // (with its schema, so that a changed search path still finds it): "kalvero_de", which
    // opening the connection creates in the current schema where it is missing; where that is
    // not possible (no ICU, no right to create) the server's own "de-x-icu"; else empty (the
    // database's order). Empty on SQLite, which orders by a sort key (germanSortKeySql).
    QString germanCollation() const;
    // Whether germanCollation() is the program's own, the one the catalogue's indexes use.
    bool hasOwnGermanCollation() const;
    // The statement that creates "kalvero_de" where it is missing (PostgreSQL).
    static QString createGermanCollationStatement();

    // Bound values in the stored form of this engine (toDb without a column type).
    QVariant toDb(const QVariant &value) const;

private:
    Connection(QString name, Dialect dialect);
    void initSqlite();
    [[noreturn]] void fail(const QSqlQuery &query, const QString &message, const QString &sql);
    void bind(QSqlQuery &query, const QSet<QString> &names, const QVariantMap &params) const;
    QSqlQuery &runPrepared(const QString &sql, const QVariantMap &params);
    QSqlQuery &runPreparedPositional(const QString &sql, const QVariantList &values);

    struct Prepared
    {
        QSqlQuery query;
        QSet<QString> names;
    };
    Prepared &prepared(const QString &sql);
    QSqlQuery &execPrepared(const QString &sql, Prepared &statement);

    QString m_name;
    Dialect m_dialect;
    void initPostgres();

    void savepointTransaction(const std::function<void()> &work);

    int m_depth = 0;
    bool m_whole = false; // a wholeTransaction runs
    bool m_wholeFailed = false; // something inside it failed
    QString m_germanCollation;
    bool m_ownGermanCollation = false;
    std::vector<QSqlQuery> m_failed; // failed statements of the running transaction
    QHash<QString, std::shared_ptr<Prepared>> m_prepared; // firstRowPrepared's statements by text
};

// A table or column name as the database stores it: in double quotes (umlauts,
// hyphens, reserved words) and in ASCII lower case, the form to which PostgreSQL
// folds unquoted names. SQLite matches names without regard to case anyway.
QString quoteName(const QString &name);

} // namespace kalvero::db
