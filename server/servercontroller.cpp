/*
 * Turns the stored settings into run values, works out which main database they point to and runs
 * the HTTP server on it. readSettings() comes first, because the connect, the addresses and the
 * server's configuration draw on the values it fills. verbinden() tries the database for the lamp,
 * remembers its target and calls StartServer(), which copies the values into a ServerConfig; a
 * value changed later therefore reaches the server with the next start. Lamp and server changes
 * are announced with stateChanged, and the getters then give the new state.
 */
#include "server/servercontroller.h"

#include "platform/db/errors.h"
#include "platform/log/dailylog.h"
#include "server/makerservices.h"
#include "server/remoteconfinement.h"

#include <QDir>

namespace kalvero::server {

namespace {

// Milliseconds; the connect, the probes and the HTTP server's configuration share this value.
constexpr int busyTimeoutMs = 2000;

QString plainHttpWarning()
{
    return QStringLiteral(
        "Achtung: Der Server läuft ohne Verschlüsselung (HTTP). Passwörter und Kontaktdaten "
        "gehen im Klartext über das Netz; bitte in den Einstellungen \"SSL verwenden\" einschalten.");
}

QString messageOf(const std::exception &error)
{
    // A database error carries the engine's own text apart from its message, so both are joined
    // when there is one; other exceptions only have what(), read as UTF-8.
    if (const auto *dbError = dynamic_cast<const db::DbError *>(&error)) {
        return dbError->engineText().isEmpty()
            ? dbError->message()
            : dbError->message() + QLatin1Char(' ') + dbError->engineText();
    }
    return QString::fromUtf8(error.what());
}

// The endpoint never uses the main program's PostgreSQL login, which owns the
// tables and may be a superuser: it logs in with a role of its own.
DatabaseTarget remoteDatabase(const DatabaseTarget &main, const LocalSysDat &row)
{
    // Only PostgreSQL gets the second login; any other target, such as the SQLite file, passes
    // through as it is.
    if (main.kind != DatabaseTarget::Kind::Postgres)
        return main;
    // Falling back to the main login would hand the endpoint the owner's rights, so a missing role
    // makes the target unusable and carries the reason as its text.
    if (row.remoteDBRolle.isEmpty())
        return DatabaseTarget::unusable(QStringLiteral(
            "Der RemoteDB-Zugang wird nicht bedient: Für die Hauptdatenbank auf PostgreSQL ist keine "
            "eigene Datenbankrolle eingestellt. Bitte eine Rolle nur mit Rechten auf die Tabellen der "
            "Hauptdatenbank einrichten und in den Einstellungen als \"PostgreSQL-Rolle für RemoteDB\" "
            "eintragen."));
    // A copy: the main target keeps its own login, and everything except user and password carries
    // over.
    db::PostgresParams params = main.postgres;
    params.user = row.remoteDBRolle;
    params.password = row.remoteDBRollenPasswort;
    return DatabaseTarget::postgresql(params);
}

} // namespace

ServerController::ServerController(const QString &programmpfad, QObject *parent)
    : QObject(parent)
    , m_store(ServerSettingsStore::fileIn(programmpfad))
{
    m_values.programmpfad = programmpfad;
    // Plain concatenation, which is why programmpfad has to end in "/".
    m_values.logpfad = programmpfad + QStringLiteral("log/");
    QDir().mkpath(m_values.logpfad);
}

ServerController::~ServerController()
{
    StopServer();
}

bool ServerController::readSettings()
{
    try {
        // The order matters: a new file has two columns only, the upgrade adds the others, and
        // read() then finds each column it asks for.
        m_store.createIfMissing();
        m_store.localsysdaterweitern();
        const LocalSysDat row = m_store.read();
        takeConnection(row);
        m_values.remoteLogin = Credentials { row.remoteDBBenutzer, row.remoteDBPasswort };
        m_values.webKontaktsuche = row.webKontaktsuche;
        m_values.webLogin = Credentials { row.webBenutzerName, row.webBenutzerPasswort };
        m_values.remoteDB = row.remoteDB;
        m_values.port = portText(row);
        m_values.scheme = row.https ? QStringLiteral("https") : QStringLiteral("http");
        m_values.certificateFile = row.httpsZertifikat;
        m_values.keyFile = row.httpsSchluessel;
        return true;
    } catch (const std::exception &error) {
        // A failure ends in the log and the return value; values not yet taken keep their
        // defaults.
        writelogentry(messageOf(error));
        return false;
    }
}

// Picks the main database in three steps: the connection just read from the workstation file, else
// the copy kept from an earlier read, and if neither names PostgreSQL, the SQLite file in the
// configured folder.
DatabaseTarget ServerController::resolveMainDatabase(const LocalSysDat &row)
{
    std::optional<WorkstationConnection> workstation;
    try {
        workstation = readWorkstationConnection(m_values.programmpfad);
        // Written only when it differs from the stored copy; on the first successful read the copy
        // is still empty, so it counts as different.
        if (workstation && workstation != row.workstationCopy)
            m_store.writeWorkstationCopy(*workstation);
    } catch (const std::exception &error) {
        // The running main program holds netzwerk.db: the values read last time serve.
        if (!row.workstationCopy)
            return DatabaseTarget::unusable(messageOf(error)
                + QStringLiteral(
                    " Der Server kennt die Verbindung noch nicht; bitte das Hauptprogramm beenden und "
                    "den Server neu starten."));
        workstation = row.workstationCopy;
    }
    // A workstation entry without the PostgreSQL flag falls through to the SQLite path, just like
    // no entry at all.
    if (workstation && workstation->postgres)
        return DatabaseTarget::postgresql(postgresParams(*workstation));
    if (row.datenbankpfad.trimmed().isEmpty())
        return DatabaseTarget::unusable(QStringLiteral("Im Server ist kein Datenbankpfad eingestellt."));
    // A folder "D:/Daten" gives "D:/Daten/persdat.db", with or without a slash at its end.
    return DatabaseTarget::sqlite(QDir(row.datenbankpfad).filePath(QStringLiteral("persdat.db")));
}

void ServerController::takeConnection(const LocalSysDat &row)
{
    // Must come first, as the endpoint's target is derived from this one.
    m_values.verbindungsstring = resolveMainDatabase(row);
    m_values.remoteVerbindung = remoteDatabase(m_values.verbindungsstring, row);
}

void ServerController::buildAddresses()
{
    const QString origin = m_values.scheme + QStringLiteral("://localhost:") + m_values.port;
    m_values.servicesAddress = origin + servicesPath();
    m_values.kontaktsucheAddress = origin + kontaktsuchePath();
    m_values.remotedbAddress = origin + remotedbPath();
}

void ServerController::verbinden()
{
    trennen();
    setDatabaseLamp(Lamp::Yellow);
    // Set before StartServer(), because serverConfig() passes this target on as the contact
    // database.
    m_connectedTarget = m_values.verbindungsstring;
    try {
        m_connection = CreateDatabaseConnection(
            m_connectedTarget, uniqueConnectionName(QStringLiteral("ADOConnection1")), busyTimeoutMs);
        setDatabaseLamp(Lamp::Lime);
        // Lime only means that the database opened. If this query fails, the lamp turns red while
        // m_connection stays set, so the second attempt below is skipped and the lamp stays red.
        m_connection->exec(QStringLiteral("SELECT * FROM artikel LIMIT 1"));
    } catch (const std::exception &) {
        // A missing table only shows in the lamp; the server still starts.
        setDatabaseLamp(Lamp::Red);
    }
    StartServer();
    // Reached without a connection only when the first attempt failed and the probe in
    // StartServer() then succeeded, so the database has become reachable in between; the lamp gets
    // a second chance.
    if (!m_connection) {
        try {
            m_connection = CreateDatabaseConnection(
                m_connectedTarget, uniqueConnectionName(QStringLiteral("ADOConnection1")), busyTimeoutMs);
            setDatabaseLamp(Lamp::Lime);
        } catch (const std::exception &) {
            setDatabaseLamp(Lamp::Red);
        }
    }
    // Requests open connections of their own; the lamp keeps the result.
    m_connection.reset();
}

void ServerController::trennen()
{
    m_connection.reset();
    setDatabaseLamp(Lamp::Red);
}

void ServerController::StartServer()
{
    // The old server goes first so that its port is free for the new one. If the probe then
    // throws, no server is left.
    StopServer();
    // Probe: without a main database no server is built.
    CreateDatabaseConnection(
        m_values.verbindungsstring, uniqueConnectionName(QStringLiteral("probe")), busyTimeoutMs);
    // The callback runs on a worker thread. The queued call moves the logging to this object's
    // thread, takes the message by value because it runs later, and is dropped if the controller
    // is gone by then.
    auto server = std::make_unique<HttpServerHost>(serverConfig(), [this](const QString &message) {
        QMetaObject::invokeMethod(
            this, [this, message] { writelogentry(QStringLiteral("Fehler bei einer Anfrage: ") + message); },
            Qt::QueuedConnection);
    });
    // m_server is set only after a successful start; otherwise the local pointer destroys the host
    // and serverLamp() shows red.
    if (server->start()) {
        m_server = std::move(server);
        if (plainHttp())
            writelogentry(plainHttpWarning());
        // Checked only with the endpoint switched on. StopServer() has cleared the text of the
        // previous server, so it stays empty when the switch is off.
        if (m_values.remoteDB)
            m_remoteDbProblem = remoteEndpointProblem(
                m_server->config().remoteDatabase, busyTimeoutMs, m_server->config().resultLimits);
        if (!m_remoteDbProblem.isEmpty())
            writelogentry(m_remoteDbProblem);
    }
    emit stateChanged();
}

void ServerController::StopServer()
{
    // Without a server there is no signal either, so stopping twice or destroying an idle
    // controller stays silent.
    if (!m_server)
        return;
    m_server.reset();
    m_remoteDbProblem.clear();
    emit stateChanged();
}

ServerConfig ServerController::serverConfig() const
{
    ServerConfig config;
    config.bindAddress = m_bindAddress;
    config.port = m_values.port.toInt();
    config.https = m_values.scheme == u"https";
    config.certificateFile = m_values.certificateFile;
    config.keyFile = m_values.keyFile;
    config.kontaktsuche = m_values.webKontaktsuche;
    config.remoteDb = m_values.remoteDB;
    config.webLogin = m_values.webLogin;
    config.remoteLogin = m_values.remoteLogin;
    // The target of the last verbinden(), not the current verbindungsstring: a connection changed
    // in the dialog reaches the contact search with the next connect.
    config.contactDatabase = m_connectedTarget;
    config.remoteDatabase = m_values.remoteVerbindung;
    config.settingsFile = m_store.file();
    const QString maker = makerBaseAddress(m_values.programmpfad);
    // Without a maker address the footer links to the relative path "services".
    config.footer.creditUrl = maker.isEmpty() ? QStringLiteral("services") : maker;
    config.busyTimeoutMs = busyTimeoutMs;
    return config;
}

void ServerController::takeDialogValues(const LocalSysDat &row)
{
    // Port, scheme, certificate files and web login are not taken here; they keep what
    // readSettings() found.
    takeConnection(row);
    m_values.remoteLogin = Credentials { row.remoteDBBenutzer, row.remoteDBPasswort };
    m_values.webKontaktsuche = row.webKontaktsuche;
    m_values.remoteDB = row.remoteDB;
}

void ServerController::writelogentry(const QString &text)
{
    DailyLog(m_values.logpfad).write(text);
}

void ServerController::guarded(const std::function<void()> &work)
{
    // Catches what verbinden() and StartServer() let through, such as a failed probe. The signal
    // below follows in either case, so the display also catches up after a failure.
    try {
        work();
    } catch (const std::exception &error) {
        writelogentry(messageOf(error));
    }
    emit stateChanged();
}

bool ServerController::hasServer() const
{
    return m_server != nullptr;
}

bool ServerController::serverRunning() const
{
    return m_server && m_server->running();
}

int ServerController::serverPort() const
{
    return m_server ? m_server->port() : 0;
}

ServerController::Lamp ServerController::databaseLamp() const
{
    return m_databaseLamp;
}

ServerController::Lamp ServerController::serverLamp() const
{
    if (!m_server)
        return Lamp::Red;
    // Yellow stands for a server that was started but is no longer running.
    return m_server->running() ? Lamp::Lime : Lamp::Yellow;
}

bool ServerController::plainHttp() const
{
    // serverRunning() comes first because it also rules out a null m_server.
    return serverRunning() && !m_server->config().https;
}

QString ServerController::remoteDbProblem() const
{
    return m_remoteDbProblem;
}

const RunValues &ServerController::values() const
{
    return m_values;
}

ServerSettingsStore &ServerController::settingsStore()
{
    return m_store;
}

void ServerController::setBindAddress(const QString &address)
{
    // Takes effect with the next StartServer(); a running server keeps its address.
    m_bindAddress = address;
}

void ServerController::setDatabaseLamp(Lamp lamp)
{
    m_databaseLamp = lamp;
    emit stateChanged();
}

} // namespace kalvero::server
