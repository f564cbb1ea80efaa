#pragma once

#include <QSqlDatabase>

namespace kalvero::db {

// Registers kfold(x) on an open SQLite connection: the Unicode lower case of a text, so
// that comparisons ignore case for umlauts too (SQLite's own lower() and LIKE fold ASCII
// only). Other values pass unchanged. Also turns off SQLite's reading of an unknown
// "name" as a text literal. Returns false when the handle is not SQLite's.
bool registerSqliteFold(const QSqlDatabase &db);

} // namespace kalvero::db
