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

// The copy of the file as it was after the last successful start (netzwerk.db.letzte).
QString letzteGuteKopie(const QString &programmpfad);

// Before the start-up opens the file: a missing, empty (0 bytes) or damaged file is replaced by
// its last good copy, a damaged one kept beside it as netzwerk.db.beschaedigt. Without a copy
// a missing or empty file is made anew with the default row. Returns the German message for
// the user, empty when the file was sound or is made on a new installation.
QString wiederherstellenOderAnlegen(const QString &programmpfad);

// After a successful start: the held file's content into its last good copy, replaced in one
// rename, readable by the owner only (it holds the protected server password). Throws
// kalvero::db::DbError or kalvero::Error when it cannot be written.
void letzteGuteKopieSchreiben(const QString &programmpfad, kalvero::db::Connection &gehalten);

// Opens the file for the whole run and keeps it locked, so that no second
// process can open it meanwhile. Throws kalvero::db::DbError with a German
// text that names the file and the cause: missing or empty, held by another
// process, damaged, disk full.
std::shared_ptr<kalvero::db::Connection> exklusivOeffnen(const QString &programmpfad);

// After the connection was released: copies the file for the call monitor
// when that copy does not exist yet. An existing copy is never replaced.
void kopieAnlegen(const QString &programmpfad);

} // namespace netzwerkdatei
