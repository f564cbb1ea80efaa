#pragma once

#include "server/workstation.h"

#include <QString>
#include <optional>

namespace kalvero::server {

// The settings row (table localsysdat of grunddatserver.db). Passwords are
// held in clear here; the store protects them on the way to the file.
struct LocalSysDat
{
    QString verbindungsname = QStringLiteral("Kalvero");
    QString datenbankpfad; // folder of the main database persdat.db
    QString remoteDBBenutzer;
    QString remoteDBPasswort;
    // On PostgreSQL the endpoint logs in with a role of its own that may only
    // read and write the main database's tables.
    QString remoteDBRolle;
    QString remoteDBRollenPasswort;
    QString ostrelKundennummer; // kept, not read
    bool webKontaktsuche = false;
    bool remoteDB = false;
    QString webBenutzerName;
    QString webBenutzerPasswort;
    bool https = false;
    int port = 2001; // 0 for an empty column
    QString httpsZertifikat; // PEM files for HTTPS
    QString httpsSchluessel;
    // The connection values last read from the main program's netzwerk.db, for
    // the times the running main program holds that file.
    std::optional<WorkstationConnection> workstationCopy;

    bool operator==(const LocalSysDat &) const = default;
};

// "2001" for an empty or zero port, else the port as text.
QString portText(const LocalSysDat &row);

// The server's own settings database grunddatserver.db in the program folder.
// Every call opens the file and closes it again, so it is free at rest.
class ServerSettingsStore
{
public:
    explicit ServerSettingsStore(QString file);

    static QString fileIn(const QString &programFolder);
    QString file() const;

    // Creates the file with the two columns it has when installed and one
    // settings row, when it is missing. Throws db::DbError.
    void createIfMissing();

    // The settings upgrade: adds each column and table that is missing, one
    // statement at a time; a statement whose change is there already is skipped.
    void localsysdaterweitern();

    // The first row; defaults when the table is empty. Throws db::DbError, or
    // CryptoError when a protected password cannot be decrypted.
    LocalSysDat read();

    // Writes the first row (appends it when there is none), passwords
    // protected. The copy of the workstation's connection is not touched.
    void write(const LocalSysDat &row);

    // Keeps the connection values just read from netzwerk.db.
    void writeWorkstationCopy(const WorkstationConnection &copy);

private:
    QString m_file;
};

} // namespace kalvero::server
