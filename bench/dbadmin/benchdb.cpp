#include "benchdb.h"

#include "testenv.h"

#include <QDir>
#include <QSqlDatabase>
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
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        return db::Connection::openSqlite(folder + u"/persdat.db"_s, lowered);
    }
    {
        QSqlDatabase created = test::openPostgres(lowered + u"_setup"_s, lowered);
        created.close();
    }
    QSqlDatabase::removeDatabase(lowered + u"_setup"_s);
    return db::Connection::openPostgres(
        { test::postgresHost(), test::postgresPort(), lowered, test::postgresUser(), {} }, lowered);
}

} // namespace kalvero::bench
