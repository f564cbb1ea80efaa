#include "sqlitefold.h"

#include <QSqlDriver>
#include <QString>
#include <QVariant>
#include <sqlite3.h>

namespace kalvero::db {

namespace {

void kfold(sqlite3_context *context, int, sqlite3_value **argv)
{
    sqlite3_value *value = argv[0];
    if (sqlite3_value_type(value) != SQLITE_TEXT) {
        sqlite3_result_value(context, value);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    const QByteArray folded = QString::fromUtf8(text, sqlite3_value_bytes(value)).toLower().toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

} // namespace

bool registerSqliteFold(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return false;
    auto *sqlite = *static_cast<sqlite3 *const *>(handle.data());
    if (!sqlite)
        return false;
    // A double-quoted name that matches no column must be an error, not a text literal:
    // every identifier is quoted, and a misspelt one would otherwise compare as text.
    sqlite3_db_config(sqlite, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(sqlite, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    return sqlite3_create_function_v2(sqlite, "kfold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, kfold,
               nullptr, nullptr, nullptr)
        == SQLITE_OK;
}

} // namespace kalvero::db
