#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kalvero::db {

// Neutral column types; the schema catalogue maps them to each engine's DDL.
enum class ColumnType { Text, Memo, Double, Currency, Long, Short, Bool, DateTime, Guid, AutoNumber, Blob };

struct ColumnInfo
{
    QString name;
    ColumnType type = ColumnType::Text;
    int size = 0; // maximum length of a Text column; 0 = unlimited
    bool notNull = false;
    // A Memo that holds formatted text (the program's rich text, HTML); every other text
    // column holds plain text.
    bool formattedText = false;
};

struct TableInfo
{
    QString name;
    QList<ColumnInfo> columns;
    QStringList primaryKey;

    // Case-insensitive, because PostgreSQL folds unquoted names and the program
    // spells some names differently in different places.
    const ColumnInfo *column(const QString &name) const;
};

// The program registers its schema catalogue here; datasets take column types,
// sizes and keys from it before they fall back to the live catalogue.
class SchemaProvider
{
public:
    virtual ~SchemaProvider() = default;
    virtual std::optional<TableInfo> table(const QString &name) const = 0;
};

void setSchemaProvider(const SchemaProvider *provider); // nullptr = none
const SchemaProvider *schemaProvider();

bool isTextType(ColumnType type); // Text, Memo, Guid
bool isIntegerType(ColumnType type); // Long, Short, AutoNumber

} // namespace kalvero::db
