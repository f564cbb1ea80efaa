/*
 * Keeps the server's settings as one row in a small SQLite file and converts it to and from
 * LocalSysDat. A new file starts with two columns, localsysdaterweitern() brings it to the full
 * set, and only then do read() and the two writers find the columns they name. Both writers go
 * through writeFirstRow(), which addresses the same row that read() returns, each with its own set
 * of columns. Passwords are encrypted on writing and decrypted on reading, so the rest of the
 * program sees them in clear.
 */
#include "server/serversettings.h"

#include "platform/crypto/protector.h"
#include "platform/db/errors.h"
#include "server/databasetarget.h"

#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>

namespace kalvero::server {

namespace {

// The whole list runs at each upgrade, so a new column is simply added as one more statement, and
// read() and a writer have to name it too. An added column is NULL in the existing row, which
// read() must be able to take. SQLite ignores the case of table names and does not enforce the
// lengths, so a protected password may be longer than 50 characters.
const QStringList upgradeStatements = {
    QStringLiteral("ALTER TABLE LOCALSYSDAT ADD RemoteDBBenutzer nvarchar(50)"),
    QStringLiteral("ALTER TABLE LOCALSYSDAT ADD RemoteDBPasswort nvarchar(50)"),
    QStringLiteral("ALTER TABLE LOCALSYSDAT ADD OstrelKundennummer nvarchar(13)"),
    QStringLiteral("ALTER TABLE LOCALSYSDAT ADD WebKontaktsuche BIT"),
    QStringLiteral("ALTER TABLE LOCALSYSDAT ADD RemoteDB BIT"),
    QStringLiteral("ALTER TABLE LOCALSYSDAT ADD WebBenutzerName nvarchar(50)"),
    QStringLiteral("ALTER TABLE LOCALSYSDAT ADD WebBenutzerPasswort nvarchar(50)"),
    QStringLiteral("ALTER TABLE LOCALSYSDAT ADD HTTPS BIT"),
    QStringLiteral("ALTER TABLE LOCALSYSDAT ADD PORT INTEGER"),
    QStringLiteral("CREATE TABLE OstrelServerSessions (SessionID TEXT NOT NULL PRIMARY KEY, "
                   "Datum TEXT NOT NULL, Personalnummer INTEGER NOT NULL, Nachname nvarchar(40), "
                   "Vorname nvarchar(40), Ablauf TEXT NOT NULL)"),
    // The certificate and key of HTTPS are files named in the settings.
    QStringLiteral("ALTER TABLE LOCALSYSDAT ADD HTTPSZertifikat nvarchar(250)"),
    QStringLiteral("ALTER TABLE LOCALSYSDAT ADD HTTPSSchluessel nvarchar(250)"),
    // The copy of the main program's PostgreSQL connection (SQLVerbindung null: never read).
    QStringLiteral("ALTER TABLE LOCALSYSDAT ADD SQLVerbindung BIT"),
    QStringLiteral("ALTER TABLE LOCALSYSDAT ADD SQLServer nvarchar(50)"),
    QStringLiteral("ALTER TABLE LOCALSYSDAT ADD SQLDatenbankname nvarchar(150)"),
    QStringLiteral("ALTER TABLE LOCALSYSDAT ADD SQLBenutzer nvarchar(50)"),
    QStringLiteral("ALTER TABLE LOCALSYSDAT ADD SQLPasswort nvarchar(50)"),
    // The PostgreSQL role of the remote-database endpoint.
    QStringLiteral("ALTER TABLE LOCALSYSDAT ADD RemoteDBRolle nvarchar(63)"),
    QStringLiteral("ALTER TABLE LOCALSYSDAT ADD RemoteDBRollenPasswort nvarchar(50)"),
};

std::shared_ptr<db::Connection> openSettings(const QString &file)
{
    // Qt keeps connections by name, so each opening gets a name of its own and two that overlap do
    // not replace each other. The last number is the wait for a locked file in milliseconds.
    return CreateDatabaseConnection(
        DatabaseTarget::sqlite(file), uniqueConnectionName(QStringLiteral("localconnect")), 2000);
}

QString protectedText(const QString &clear)
{
    // An empty password stays empty instead of becoming ciphertext, so the file still shows that
    // none is set.
    return clear.isEmpty() ? QString() : Protector::instance().protect(clear);
}

} // namespace

QString portText(const LocalSysDat &row)
{
    // An upgraded file has NULL in PORT, which read() turns into 0, and so it ends up at "2001";
    // 8080 gives "8080".
    return row.port == 0 ? QStringLiteral("2001") : QString::number(row.port);
}

ServerSettingsStore::ServerSettingsStore(QString file)
    : m_file(std::move(file))
{ }

QString ServerSettingsStore::fileIn(const QString &programFolder)
{
    // The folder needs its trailing slash: "C:/Prog" would give "C:/Proggrunddatserver.db".
    return programFolder + QStringLiteral("grunddatserver.db");
}

QString ServerSettingsStore::file() const
{
    return m_file;
}

void ServerSettingsStore::createIfMissing()
{
    // An existing file is left alone whatever its columns; bringing it up to date is the upgrade's
    // task.
    if (QFileInfo::exists(m_file))
        return;
    auto connection
        = db::Connection::openSqlite(m_file, uniqueConnectionName(QStringLiteral("localconnect")));
    // One transaction, so the table does not appear without its row.
    connection->transaction([&] {
        connection->exec(QStringLiteral(
            "CREATE TABLE localsysdat (Verbindungsname nvarchar(50), Datenbankpfad nvarchar(250))"));
        // The name comes from a default LocalSysDat, which keeps that default in one place. The
        // empty path makes the controller report that no database path is set, unless a PostgreSQL
        // connection is found.
        connection->exec(
            QStringLiteral("INSERT INTO localsysdat (Verbindungsname, Datenbankpfad) VALUES (:name, '')"),
            { { QStringLiteral("name"), LocalSysDat().verbindungsname } });
    });
}

void ServerSettingsStore::localsysdaterweitern()
{
    auto connection = openSettings(m_file);
    // Each statement stands alone, without a common transaction: on a second run the first one
    // already fails because its column exists, and that must not stop the later ones.
    for (const QString &statement : upgradeStatements) {
        try {
            connection->exec(statement);
        } catch (const db::DbError &) {
            // The column or table is there already.
        }
    }
}

LocalSysDat ServerSettingsStore::read()
{
    auto connection = openSettings(m_file);
    // The lowest rowid, the same row that writeFirstRow() updates; any further rows are ignored.
    QSqlQuery query = connection->exec(QStringLiteral("SELECT * FROM localsysdat ORDER BY rowid LIMIT 1"));
    LocalSysDat row;
    // The defaults of the struct apply here: port 2001, both switches off and no workstation copy.
    if (!query.next())
        return row;
    const QSqlRecord record = query.record();
    // Looks columns up by name, so the order in which upgrades added them does not matter.
    const auto value = [&](const char *column) { return query.value(record.indexOf(QLatin1String(column))); };
    const Protector &protector = Protector::instance();
    row.verbindungsname = value("Verbindungsname").toString();
    row.datenbankpfad = value("Datenbankpfad").toString();
    row.remoteDBBenutzer = value("RemoteDBBenutzer").toString();
    // A password that cannot be decrypted throws and ends the whole read, so the caller never gets
    // a half-filled row.
    row.remoteDBPasswort = protector.unprotect(value("RemoteDBPasswort").toString());
    row.remoteDBRolle = value("RemoteDBRolle").toString();
    row.remoteDBRollenPasswort = protector.unprotect(value("RemoteDBRollenPasswort").toString());
    row.ostrelKundennummer = value("OstrelKundennummer").toString();
    row.webKontaktsuche = storedFlag(value("WebKontaktsuche"));
    row.remoteDB = storedFlag(value("RemoteDB"));
    row.webBenutzerName = value("WebBenutzerName").toString();
    row.webBenutzerPasswort = protector.unprotect(value("WebBenutzerPasswort").toString());
    row.https = storedFlag(value("HTTPS"));
    // NULL becomes 0 here, not the struct's default of 2001; portText() makes up for that.
    row.port = value("PORT").toInt();
    row.httpsZertifikat = value("HTTPSZertifikat").toString();
    row.httpsSchluessel = value("HTTPSSchluessel").toString();
    // NULL means the workstation's connection was never read, and the copy stays empty. A stored 0
    // means it was read and does not use PostgreSQL, which is a valid copy.
    if (!value("SQLVerbindung").isNull()) {
        row.workstationCopy = WorkstationConnection { storedFlag(value("SQLVerbindung")),
            value("SQLServer").toString(), value("SQLDatenbankname").toString(),
            value("SQLBenutzer").toString(), protector.unprotect(value("SQLPasswort").toString()) };
    }
    return row;
}

namespace {

// Writes the named columns of the first row, or appends the row when the table is empty.
void writeFirstRow(db::Connection &connection, const QVariantMap &values)
{
    QStringList assignments;
    QStringList columns;
    QStringList placeholders;
    // Builds the parts of both statements in one pass, so columns and placeholders keep the same
    // order. PORT and HTTPS, sorted by the map, give "HTTPS = :HTTPS, PORT = :PORT" for the update
    // and "HTTPS, PORT" with ":HTTPS, :PORT" for the insert. The keys go into the SQL text as they
    // are and must be fixed column names; the values are bound.
    for (auto it = values.begin(); it != values.end(); ++it) {
        assignments.append(it.key() + QStringLiteral(" = :") + it.key());
        columns.append(it.key());
        placeholders.append(QLatin1Char(':') + it.key());
    }
    connection.transaction([&] {
        // In an empty table MIN(rowid) is NULL, which matches nothing, so the count is 0. SQLite
        // also counts a row whose values stay the same, so saving unchanged settings does not lead
        // to an insert.
        const int changed = connection.execCount(
            QStringLiteral("UPDATE localsysdat SET %1 WHERE rowid = (SELECT MIN(rowid) FROM localsysdat)")
                .arg(assignments.join(QStringLiteral(", "))),
            values);
        // Columns missing from the map stay NULL in the new row; a row appended by
        // writeWorkstationCopy() therefore reads back with port 0.
        if (changed == 0)
            connection.exec(
                QStringLiteral("INSERT INTO localsysdat (%1) VALUES (%2)")
                    .arg(columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", "))),
                values);
    });
}

} // namespace

void ServerSettingsStore::write(const LocalSysDat &row)
{
    auto connection = openSettings(m_file);
    // row.workstationCopy is left out on purpose of the column list: a dialog that saves an older
    // row cannot overwrite a newer copy. Switches are stored as 0 or 1.
    writeFirstRow(*connection,
        {
            { QStringLiteral("Verbindungsname"), row.verbindungsname },
            { QStringLiteral("Datenbankpfad"), row.datenbankpfad },
            { QStringLiteral("RemoteDBBenutzer"), row.remoteDBBenutzer },
            { QStringLiteral("RemoteDBPasswort"), protectedText(row.remoteDBPasswort) },
            { QStringLiteral("RemoteDBRolle"), row.remoteDBRolle },
            { QStringLiteral("RemoteDBRollenPasswort"), protectedText(row.remoteDBRollenPasswort) },
            { QStringLiteral("OstrelKundennummer"), row.ostrelKundennummer },
            { QStringLiteral("WebKontaktsuche"), int(row.webKontaktsuche) },
            { QStringLiteral("RemoteDB"), int(row.remoteDB) },
            { QStringLiteral("WebBenutzerName"), row.webBenutzerName },
            { QStringLiteral("WebBenutzerPasswort"), protectedText(row.webBenutzerPasswort) },
            { QStringLiteral("HTTPS"), int(row.https) },
            { QStringLiteral("PORT"), row.port },
            { QStringLiteral("HTTPSZertifikat"), row.httpsZertifikat },
            { QStringLiteral("HTTPSSchluessel"), row.httpsSchluessel },
        });
}

void ServerSettingsStore::writeWorkstationCopy(const WorkstationConnection &copy)
{
    auto connection = openSettings(m_file);
    // SQLVerbindung is written as 0 or 1, never NULL, and from then on read() returns a copy. The
    // other settings keep their values.
    writeFirstRow(*connection,
        {
            { QStringLiteral("SQLVerbindung"), int(copy.postgres) },
            { QStringLiteral("SQLServer"), copy.server },
            { QStringLiteral("SQLDatenbankname"), copy.database },
            { QStringLiteral("SQLBenutzer"), copy.user },
            { QStringLiteral("SQLPasswort"), protectedText(copy.password) },
        });
}

} // namespace kalvero::server
