#pragma once

#include "platform/db/tableinfo.h"

#include <QList>
#include <QString>
#include <QStringList>

// Short builders for the table lists of the main catalogue, so that each column reads as one line
// in the terms the layout is written in: Text(n), Memo, Double, Currency, Long, Short, Yes/No,
// Date/Time, GUID, AutoNumber and OLE object.
namespace kalvero::schema::build {

inline db::ColumnInfo column(const QString &name, db::ColumnType type, int size = 0)
{
    db::ColumnInfo info;
    info.name = name;
    info.type = type;
    info.size = size;
    return info;
}

inline db::ColumnInfo text(const QString &name, int size)
{
    return column(name, db::ColumnType::Text, size);
}

// Passwords are stored in their protected form (prefix, nonce, cipher text and tag in base64) or as
// a salted hash, both far longer than the clear values that older layouts sized these columns for.
inline db::ColumnInfo protectedText(const QString &name)
{
    return text(name, 255);
}

inline db::ColumnInfo memo(const QString &name)
{
    return column(name, db::ColumnType::Memo);
}

// A Memo whose text is formatted (fonts, emphasis, lists) and kept as the program's rich text;
// the edit fields and reports treat every other text column as plain text.
inline db::ColumnInfo richText(const QString &name)
{
    db::ColumnInfo info = memo(name);
    info.formattedText = true;
    return info;
}

inline db::ColumnInfo dbl(const QString &name)
{
    return column(name, db::ColumnType::Double);
}

inline db::ColumnInfo currency(const QString &name)
{
    return column(name, db::ColumnType::Currency);
}

inline db::ColumnInfo lng(const QString &name)
{
    return column(name, db::ColumnType::Long);
}

inline db::ColumnInfo shrt(const QString &name)
{
    return column(name, db::ColumnType::Short);
}

inline db::ColumnInfo yesNo(const QString &name)
{
    return column(name, db::ColumnType::Bool);
}

inline db::ColumnInfo dateTime(const QString &name)
{
    return column(name, db::ColumnType::DateTime);
}

// GUIDs are kept as text in braces, upper case: 38 characters.
inline db::ColumnInfo guid(const QString &name)
{
    return column(name, db::ColumnType::Guid, 38);
}

inline db::ColumnInfo autoNumber(const QString &name)
{
    return column(name, db::ColumnType::AutoNumber);
}

inline db::ColumnInfo blob(const QString &name)
{
    return column(name, db::ColumnType::Blob);
}

inline db::ColumnInfo notNull(db::ColumnInfo info)
{
    info.notNull = true;
    return info;
}

// Key columns never hold NULL; saying so on the column also makes SQLite refuse it, which
// otherwise lets NULL into a primary key that is not an integer.
inline db::TableInfo table(const QString &name, const QStringList &primaryKey, QList<db::ColumnInfo> columns)
{
    for (auto &info : columns) {
        if (primaryKey.contains(info.name))
            info.notNull = true;
    }
    db::TableInfo table;
    table.name = name;
    table.columns = std::move(columns);
    table.primaryKey = primaryKey;
    return table;
}

} // namespace kalvero::schema::build
