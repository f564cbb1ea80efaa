#pragma once

#include "platform/db/connection.h"

#include <QString>
#include <optional>

namespace kalvero::server {

// What the server takes from the main program's per-workstation settings
// (netzwerk.db, table localsysdat): whether the main database is a PostgreSQL
// database and how to reach it. The password is held unprotected in memory only.
struct WorkstationConnection
{
    bool postgres = false;
    QString server; // host, or host:port
    QString database;
    QString user;
    QString password;

    bool operator==(const WorkstationConnection &) const = default;
};

QString workstationFile(const QString &programFolder);

// A Yes/No column of netzwerk.db as the main program stores it (0/1, NULL = no).
bool storedFlag(const QVariant &value);

// Reads netzwerk.db of the program folder without changing it. None when the
// file does not exist (the main program never ran here). Throws db::DbError
// when it cannot be read, as while the running main program holds it.
std::optional<WorkstationConnection> readWorkstationConnection(const QString &programFolder);

// Host and port from "host" or "host:port" (5432 when no port is given); a
// host may also be the folder of a local socket.
db::PostgresParams postgresParams(const WorkstationConnection &connection);

} // namespace kalvero::server
