#pragma once

#include "platform/db/errors.h"

#include <QString>

// How the user puts a backup of the database file back by hand, for the messages of a damaged
// or emptied file.
QString zurueckspielenText(const QString &datei);

// The German message of a database error that the user can act on (a damaged
// file, a full disk, a file held by another program), naming the file; empty
// for any other error.
QString dateifehlerText(const QString &datei, const kalvero::db::DbError &fehler);

// The error with that message in place of the engine's generic one; any other
// error is returned as it is.
kalvero::db::DbError mitDateiursache(const QString &datei, const kalvero::db::DbError &fehler);
