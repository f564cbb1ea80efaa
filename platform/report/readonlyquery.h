#pragma once

#include "platform/report/memoryrowsource.h"

#include <QSqlDatabase>
#include <QString>
#include <QVariantMap>
#include <memory>

namespace kalvero::report {

// Why a template's statement may not run, in German; empty when it is one query
// that only reads (SELECT, or WITH ... SELECT without data-changing parts).
QString readOnlyStatementProblem(const QString &sql);

// A private connection beside the program's main connection that can only read:
// SQLite opens the file read-only, PostgreSQL runs every transaction read-only.
// So a template's query cannot change data even where the statement check above
// would miss a way (a function with side effects). One per report run.
class ReadOnlyDatabase
{
public:
    explicit ReadOnlyDatabase(const QSqlDatabase &main); // throws ReportError
    ~ReadOnlyDatabase();
    ReadOnlyDatabase(const ReadOnlyDatabase &) = delete;
    ReadOnlyDatabase &operator=(const ReadOnlyDatabase &) = delete;

    // Runs the statement with its :named parameters and returns all of its rows.
    std::unique_ptr<MemoryRowSource> run(const QString &queryName, const QString &sql,
        const QVariantMap &parameters); // throws ReportError

private:
    QString m_connectionName;
    bool m_sqlite = false;
};

} // namespace kalvero::report
