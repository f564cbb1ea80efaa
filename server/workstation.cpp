/*
 * Reads the main program's connection settings from netzwerk.db and turns them into the parameters
 * for opening a PostgreSQL database. readWorkstationConnection copies one row into a
 * WorkstationConnection and unprotects its password; postgresParams then splits the server text
 * into host and port. A missing file gives nullopt while an unreadable one throws, so a caller can
 * tell the two apart.
 */
#include "server/workstation.h"

#include "platform/crypto/protector.h"
#include "platform/db/errors.h"
#include "server/databasetarget.h"

#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace kalvero::server {

// Every nonzero number counts as yes, -1 included; text that is no number converts to 0 and counts
// as no.
bool storedFlag(const QVariant &value)
{
    return !value.isNull() && value.toInt() != 0;
}

// Adds no separator, so programFolder must already end with one.
QString workstationFile(const QString &programFolder)
{
    return programFolder + QStringLiteral("netzwerk.db");
}

std::optional<WorkstationConnection> readWorkstationConnection(const QString &programFolder)
{
    const QString file = workstationFile(programFolder);
    if (!QFileInfo(file).isFile())
        return std::nullopt;
    const QString name = uniqueConnectionName(QStringLiteral("netzwerk"));
    std::optional<WorkstationConnection> result;
    QString failure;
    {
        // Read-only and without the pragmas of our own databases: the file
        // belongs to the main program, which keeps it in its own journal mode.
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(file);
        database.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=200"));
        if (database.open()) {
            QSqlQuery query(database);
            if (query.exec(
                    QStringLiteral("SELECT Netzwerk, Internetverbindung, IPAdresse, SQLDatenbankname, "
                                   "Benutzername, FTPPasswort FROM localsysdat ORDER BY ID LIMIT 1"))) {
                WorkstationConnection connection;
                // An empty table is not an error: the defaults stay, and postgres = false is
                // returned.
                if (query.next()) {
                    connection.postgres = storedFlag(query.value(0)) && storedFlag(query.value(1));
                    connection.server = query.value(2).toString();
                    connection.database = query.value(3).toString();
                    connection.user = query.value(4).toString();
                    connection.password = query.value(5).toString();
                }
                result = connection;
            } else {
                failure = query.lastError().text();
            }
        } else {
            failure = database.lastError().text();
        }
    }
    // Qt wants no QSqlDatabase or QSqlQuery of a connection left when it is removed; the block
    // above ends their lives first.
    QSqlDatabase::removeDatabase(name);
    if (!result)
        throw db::DbError(
            QStringLiteral("Die Arbeitsplatzeinstellungen %1 können nicht gelesen werden.").arg(file),
            QString(), failure);
    // Only a PostgreSQL connection needs the password; it is decrypted last, so
    // that a value of another user's key does not fail an SQLite installation.
    if (result->postgres)
        result->password = Protector::instance().unprotect(result->password);
    else
        result->password.clear();
    return result;
}

db::PostgresParams postgresParams(const WorkstationConnection &connection)
{
    db::PostgresParams params;
    QString host = connection.server.trimmed();
    // "host:port", "[v6-address]:port"; an address with several colons and no
    // brackets is a bare IPv6 address without a port.
    qsizetype colon = -1;
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        // "[::1]:5433" has its bracket at 4, so colon becomes 5; the port is 5433 and the host is
        // cut to "[::1]", which loses its brackets below.
        if (close > 0 && host.mid(close + 1).startsWith(QLatin1Char(':')))
            colon = close + 1;
    } else if (host.count(QLatin1Char(':')) == 1) {
        colon = host.indexOf(QLatin1Char(':'));
    }
    if (colon > 0) {
        bool ok = false;
        const int port = host.mid(colon + 1).toInt(&ok);
        // The host is cut only for a port from 1 to 65535. Otherwise params.port keeps its default
        // and the text stays whole.
        if (ok && port > 0 && port < 65536) {
            params.port = port;
            host.truncate(colon);
        }
    }
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    params.host = host;
    params.database = connection.database;
    params.user = connection.user;
    params.password = connection.password;
    return params;
}

} // namespace kalvero::server
