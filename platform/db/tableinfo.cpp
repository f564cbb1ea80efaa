/*
 * Finds columns by name in any case, groups column types into text and integer kinds, and holds
 * the one schema provider of the process.
 */
#include "tableinfo.h"

namespace kalvero::db {

namespace {
// Only a borrowed pointer: nothing here deletes it, so the registered object has to outlive its
// registration.
const SchemaProvider *g_provider = nullptr;
}

const ColumnInfo *TableInfo::column(const QString &name) const
{
    for (const ColumnInfo &c : columns) {
        if (c.name.compare(name, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

void setSchemaProvider(const SchemaProvider *provider)
{
    g_provider = provider;
}

const SchemaProvider *schemaProvider()
{
    return g_provider;
}

bool isTextType(ColumnType type)
{
    return type == ColumnType::Text || type == ColumnType::Memo || type == ColumnType::Guid;
}

bool isIntegerType(ColumnType type)
{
    return type == ColumnType::Long || type == ColumnType::Short || type == ColumnType::AutoNumber;
}

} // namespace kalvero::db
