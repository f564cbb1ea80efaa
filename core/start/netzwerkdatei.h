#pragma once

#include "platform/db/connection.h"

#include <QString>
#include <QVariantMap>
#include <memory>

// The per-workstation settings file netzwerk.db in the program folder with its
// one-row table localsysdat: whether this is a network installation, where the
// main database and the file store lie, and how to reach a PostgreSQL server.
namespace netzwerkdatei {

QString dateiname(const QString &programmpfad);
QString kopieFuerAnrufmonitor(const QString &programmpfad);

// The placeholder that stands in FTPPasswort until the user enters a real one.
QString platzhalterPasswort();

// The values of a new settings row.
QVariantMap standardzeile(const QString &programmpfad);

// Creates the file with its table and default row when it does not exist or
// is empty (0 bytes).
// Throws kalvero::db::DbError when the file cannot be created.
void erstellenWennFehlt(const QString &programmpfad);

// Opens the file for the whole run and keeps it locked, so that no second
// process can open it meanwhile. Throws kalvero::db::DbError with a German
// text that names the file and the cause: missing or empty, held by another
// process, damaged, disk full.
std::shared_ptr<kalvero::db::Connection> exklusivOeffnen(const QString &programmpfad);

// After the connection was released: copies the file for the call monitor
// when that copy does not exist yet. An existing copy is never replaced.
void kopieAnlegen(const QString &programmpfad);

} // namespace netzwerkdatei
