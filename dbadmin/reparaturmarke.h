#pragma once

#include "platform/db/connection.h"
#include "platform/db/values.h"

#include <QDateTime>

// The schema marker that a repair leaves in the repaired main database: the empty date of the
// earlier program (30.12.1899) in DBVERSION.DVersion. The connect compares the marker with the
// schema date and so runs the whole upgrade on the repaired file; the upgrade finds the mark and
// also builds the search tables anew from the contacts. Header only: the repair tool, which
// links nothing of the main program, sets the mark too.
namespace kalvero::schema {

inline QVariant reparaturmarke(db::Dialect dialect)
{
    return db::toDb(QDateTime(QDate(1899, 12, 30), QTime(0, 0)), db::ColumnType::DateTime, dialect);
}

// Sets the mark in the SQLite file; false when the file has no marker table.
inline bool reparaturmarkeSetzen(const QString &datei, const QString &verbindungsname)
{
    auto db = db::Connection::openSqlite(datei, verbindungsname);
    if (!db->tableExists(QStringLiteral("DBVERSION")))
        return false;
    db->exec(QStringLiteral("UPDATE DBVERSION SET DVersion = :d"),
        { { QStringLiteral("d"), reparaturmarke(db->dialect()) } });
    return true;
}

inline bool reparaturmarkeGesetzt(db::Connection &connection)
{
    return connection.tableExists(QStringLiteral("DBVERSION"))
        && connection
               .scalar(QStringLiteral("SELECT COUNT(*) FROM DBVERSION WHERE DVersion = :d"),
                   { { QStringLiteral("d"), reparaturmarke(connection.dialect()) } })
               .toInt()
        > 0;
}

} // namespace kalvero::schema
