#pragma once

#include "server/credentials.h"
#include "server/databasetarget.h"
#include "server/httpserverhost.h"
#include "server/serversettings.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace kalvero::server {

// The values the server program holds for the run: read from its settings at
// the first show; the settings dialog replaces some of them.
struct RunValues
{
    QString programmpfad; // with a trailing "/"
    QString logpfad; // programmpfad + "log/"
    DatabaseTarget verbindungsstring; // the main database as the settings name it now
    // The same database as the remote-database endpoint reaches it: on
    // PostgreSQL with the endpoint's own role.
    DatabaseTarget remoteVerbindung;
    Credentials remoteLogin;
    bool webKontaktsuche = false;
    bool remoteDB = false;
    Credentials webLogin;
    QString port = QStringLiteral("2001");
    QString scheme = QStringLiteral("http");
    QString certificateFile;
    QString keyFile;
    QString servicesAddress;
    QString kontaktsucheAddress;
    QString remotedbAddress;
};

// The work of the server program without its window: settings, log, the
// connect with its status, and the start and stop of the HTTP server. Lives on
// the user-interface thread; the HTTP server's workers report failed requests
// back to it, and it logs them there.
class ServerController : public QObject
{
    Q_OBJECT

public:
    enum class Lamp { Red, Yellow, Lime };

    explicit ServerController(const QString &programmpfad, QObject *parent = nullptr);
    ~ServerController() override;

    // First show: creates and upgrades the settings file when needed and takes
    // the run values from it. False (and the cause logged) when that fails.
    bool readSettings();
    // The three module addresses from the scheme and the port.
    void buildAddresses();

    // Connect: opens the main database with the current connection values,
    // probes it, and starts the server. Throws what the server's probe throws.
    void verbinden();
    // Closes the connection of the last connect; database lamp red.
    void trennen();
    // Builds and starts a new HTTP server with the modules of the current
    // switches. Throws db::DbError when the main database cannot be opened;
    // a server that does not start is dropped without a message.
    void StartServer();
    void StopServer();

    // The settings dialog closed: takes the connection, the remote login and
    // the two switches from the row it showed (also when not saved).
    void takeDialogValues(const LocalSysDat &row);

    // Appends a line to the daily log; never throws.
    void writelogentry(const QString &text);
    // Runs work as the program's exception handler would: an exception goes to the log.
    void guarded(const std::function<void()> &work);

    bool hasServer() const;
    bool serverRunning() const;
    // The port the running server listens on; 0 without one.
    int serverPort() const;
    Lamp databaseLamp() const;
    Lamp serverLamp() const;
    // True while the server runs over plain HTTP, where passwords and contact
    // data travel unencrypted.
    bool plainHttp() const;
    // Why the running server's remote-database endpoint refuses to serve
    // (a PostgreSQL role with rights beyond the tables, no role set, no
    // database); empty when it serves or is off.
    QString remoteDbProblem() const;

    const RunValues &values() const;
    ServerSettingsStore &settingsStore();

    // For tests: where the server listens (every address by default).
    void setBindAddress(const QString &address);

signals:
    void stateChanged();

private:
    DatabaseTarget resolveMainDatabase(const LocalSysDat &row);
    void takeConnection(const LocalSysDat &row);
    ServerConfig serverConfig() const;
    void setDatabaseLamp(Lamp lamp);

    RunValues m_values;
    ServerSettingsStore m_store;
    DatabaseTarget m_connectedTarget; // the connection text of the last connect
    std::shared_ptr<db::Connection> m_connection; // open only during a connect
    std::unique_ptr<HttpServerHost> m_server;
    Lamp m_databaseLamp = Lamp::Red;
    QString m_remoteDbProblem;
    QString m_bindAddress = QStringLiteral("0.0.0.0");
};

} // namespace kalvero::server
