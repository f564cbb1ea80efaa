#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

struct sqlite3;
struct sqlite3_stmt;

namespace kalvero::server {

// A statement a worker prepared once on its connection, with the rows of its last run as the
// pages read them, whichever engine gives them.
class WorkerRows
{
public:
    virtual ~WorkerRows() = default;

    // Binds a named parameter (":name"); a name the statement does not use is ignored. The
    // value as the connection stores it (db::toDb): a number, NULL, or else its text.
    virtual void bindValue(const QString &name, const QVariant &value) = 0;
    // Runs the statement; throws db::DbError.
    virtual void run() = 0;
    // The next row; false after the last.
    virtual bool next() = 0;
    // Lets go of the rows and the read lock, so that nothing is held between requests.
    virtual void finish() = 0;

    virtual bool isNumber(int column) const = 0;
    virtual double number(int column) const = 0;
    // Empty for NULL.
    virtual QString text(int column) const = 0;
};

// SQLite's own interface. The pages' statements skip Qt's SQL layer this way, which made a
// QVariant and a UTF-16 copy of every value and cost about as much as SQLite's own work.
class SqliteRows : public WorkerRows
{
public:
    // Throws db::DbError when the statement does not compile.
    SqliteRows(sqlite3 *handle, const QString &sql);
    ~SqliteRows() override;
    SqliteRows(const SqliteRows &) = delete;
    SqliteRows &operator=(const SqliteRows &) = delete;

    void bindValue(const QString &name, const QVariant &value) override;
    void run() override;
    // Throws db::DbError when a step fails (interrupted by the deadline, a lock held too long).
    bool next() override;
    void finish() override;
    bool isNumber(int column) const override;
    double number(int column) const override;
    QString text(int column) const override;

private:
    [[noreturn]] void fail(const QString &message) const;

    sqlite3 *m_handle;
    sqlite3_stmt *m_statement = nullptr;
    QString m_sql;
};

// libpq on the PostgreSQL connection's own session: the statement prepared once on the server
// under a name of its own, each run one message with its values as text and one answer with
// all rows, read as the UTF-8 the server sends. Qt's SQL layer sent every run as an EXECUTE text
// with its values written in, fetched each row as a result of its own and made a QVariant of
// every value.
class PostgresRows : public WorkerRows
{
public:
    // Throws db::DbError when the statement does not compile.
    PostgresRows(void *session, const QString &sql);
    ~PostgresRows() override;
    PostgresRows(const PostgresRows &) = delete;
    PostgresRows &operator=(const PostgresRows &) = delete;

    void bindValue(const QString &name, const QVariant &value) override;
    void run() override;
    bool next() override;
    void finish() override;
    bool isNumber(int column) const override;
    double number(int column) const override;
    QString text(int column) const override;

private:
    void *m_session; // PGconn
    void *m_result = nullptr; // PGresult of the last run
    int m_row = -1;
    QString m_sql;
    QByteArray m_name;
    QStringList m_parameters; // the named parameters in the order of $1, $2, ...
    QList<QByteArray> m_values;
    QList<bool> m_null;
};

} // namespace kalvero::server
