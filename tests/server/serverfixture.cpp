/*
 * Gives the server tests something to run against and ways to talk to it. MainDatabase opens a
 * named connection, builds the tables and hands out descriptions of the same database for its
 * owner or for the restricted role. rawRequest sends bytes and collects one answer, which statusOf
 * and bodyOf take apart, while RawConnection leaves the socket in the test's hands. A failed
 * database statement ends the test process through qFatal, so callers have no error to check.
 */
#include "serverfixture.h"

#include "dbadmin/kontaktsuchindex.h"
#include "platform/crypto/protector.h"
#include "server/workstation.h"
#include "testenv.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kalvero::server::test {

const QString endpointRole = QStringLiteral("kalvero_remotedb_test");

namespace {

void run(QSqlDatabase &database, const QString &sql)
{
    QSqlQuery query(database);
    if (!query.exec(sql))
        qFatal("fixture statement failed: %s: %s", qPrintable(sql), qPrintable(query.lastError().text()));
}

} // namespace

// On PostgreSQL the order matters: first the role, then its default privileges, then the tables.
// CREATE ROLE has no IF NOT EXISTS, hence the block that swallows the error when the role is
// already there. The connection name comes from the given name, so two objects alive at once need
// different names.
MainDatabase::MainDatabase(bool postgres, const QString &name)
    : m_connection(QStringLiteral("fixture-") + name)
{
    QSqlDatabase database;
    if (postgres) {
        // The name "fenster" gives kalvero_server_fenster. Tests that write this database name
        // into a settings file spell it out themselves and must match it.
        const QString databaseName = QStringLiteral("kalvero_server_") + name.toLower();
        database = kalvero::test::openPostgres(m_connection, databaseName);
        m_target = DatabaseTarget::postgresql(db::PostgresParams { kalvero::test::postgresHost(),
            kalvero::test::postgresPort(), databaseName, kalvero::test::postgresUser(), QString() });
        // Roles belong to the whole server; tests running side by side may make it at once.
        run(database,
            QStringLiteral("DO $$ BEGIN CREATE ROLE %1 LOGIN; EXCEPTION WHEN duplicate_object OR "
                           "unique_violation THEN NULL; END $$")
                .arg(endpointRole));
        // Default privileges apply to tables that this user creates later, not to existing ones.
        // Moved below the CREATE TABLE statements, this would leave the role without access to
        // stamm.
        run(database,
            QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT SELECT, INSERT, UPDATE, DELETE "
                           "ON TABLES TO %1")
                .arg(endpointRole));
        // Sequences have privileges of their own; without them an insert that draws a number from
        // a sequence would be refused.
        run(database,
            QStringLiteral("ALTER DEFAULT PRIVILEGES IN SCHEMA public GRANT USAGE, SELECT ON SEQUENCES TO %1")
                .arg(endpointRole));
    } else {
        m_file = name + QStringLiteral(".db");
        database = kalvero::test::openSqlite(m_connection, m_file);
        // Replaces the short name with the one the open connection reports, so target() and
        // sqliteFile() name the same file.
        m_file = database.databaseName();
        m_target = DatabaseTarget::sqlite(m_file);
        // SQLite records this mode in the file, so connections opened later by the server use it
        // too, and their reads do not block a writer.
        run(database, QStringLiteral("PRAGMA journal_mode=WAL"));
    }
    const QString text = postgres ? QStringLiteral("varchar(50)") : QStringLiteral("TEXT");
    const QString number = postgres ? QStringLiteral("double precision") : QStringLiteral("REAL");
    // Unquoted names, stored in lower case as the main database's layout keeps them.
    run(database,
        QStringLiteral(
            "CREATE TABLE stamm (Referenz %2 PRIMARY KEY, Kundennummer %1, Nachname %1, "
            "Vorname %1, Namenzeile2 %1, Namenzeile3 %1, NachnameLebenspartner %1, StrasseHausNr %1, PLZ %1, Ort %1, "
            "Land %1, Email %1, TelefonPrivat %1, TelefonGeschaeftlich %1, TelefonMobil %1, TelefonAuto %1, "
            "Suchmerkmale %1)")
            .arg(text, number));
    // The main database's surname search table on SQLite, which the contact search reads.
    if (!postgres) {
        for (const QString &statement : kalvero::schema::kontaktsuchindex::createStatements())
            run(database, statement);
    }
    run(database, QStringLiteral("CREATE TABLE artikel (Nummer integer)"));
}

MainDatabase::~MainDatabase()
{
    // The handle is a temporary that ends with this statement. Qt warns about a connection still
    // in use if a copy from database() outlives this object.
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

QSqlDatabase MainDatabase::database() const
{
    // The false keeps Qt from opening the connection when it is closed.
    return QSqlDatabase::database(m_connection, false);
}

DatabaseTarget MainDatabase::target() const
{
    return m_target;
}

// SQLite has no roles, so both targets are equal there. On PostgreSQL just the user changes; host,
// port and database name stay.
DatabaseTarget MainDatabase::endpointTarget() const
{
    if (m_target.kind != DatabaseTarget::Kind::Postgres)
        return m_target;
    db::PostgresParams params = m_target.postgres;
    params.user = endpointRole;
    return DatabaseTarget::postgresql(params);
}

// Empty on PostgreSQL.
QString MainDatabase::sqliteFile() const
{
    return m_file;
}

// The values are bound by position, so their order must follow the column list. An omitted first
// name is a null string and is stored as NULL. Referenz is the primary key: adding the same one
// twice ends the process. It also numbers the street, so 7 lives at "Hauptstraße 7".
void MainDatabase::addContact(
    double referenz, const QString &kundennummer, const QString &nachname, const QString &vorname)
{
    QSqlDatabase db = database();
    QSqlQuery query(db);
    query.prepare(
        QStringLiteral("INSERT INTO stamm (Referenz, Kundennummer, Nachname, Vorname, StrasseHausNr, PLZ, "
                       "Ort) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    query.addBindValue(referenz);
    query.addBindValue(kundennummer);
    query.addBindValue(nachname);
    query.addBindValue(vorname);
    query.addBindValue(QStringLiteral("Hauptstraße %1").arg(int(referenz)));
    query.addBindValue(QStringLiteral("50667"));
    query.addBindValue(QStringLiteral("Köln"));
    if (!query.exec())
        qFatal("cannot add contact: %s", qPrintable(query.lastError().text()));
}

void writeWorkstationFile(const QString &programFolder, bool netzwerk, bool postgres, const QString &server,
    const QString &database, const QString &user, const QString &password)
{
    const QString name = QStringLiteral("netzwerk-writer");
    {
        // The inner block lets the connection handle and the query go before removeDatabase, which
        // needs both to be gone.
        QSqlDatabase file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        file.setDatabaseName(workstationFile(programFolder));
        if (!file.open())
            qFatal("cannot write netzwerk.db");
        // A second call for the same folder ends the process here, because the table already
        // exists.
        run(file,
            QStringLiteral("CREATE TABLE localsysdat (ID INTEGER PRIMARY KEY AUTOINCREMENT, Netzwerk BIT, "
                           "Internetverbindung BIT, IPAdresse nvarchar(50), SQLDatenbankname "
                           "nvarchar(150), Benutzername nvarchar(50), FTPPasswort TEXT)"));
        QSqlQuery query(file);
        query.prepare(
            QStringLiteral("INSERT INTO localsysdat (Netzwerk, Internetverbindung, IPAdresse, "
                           "SQLDatenbankname, Benutzername, FTPPasswort) VALUES (?, ?, ?, ?, ?, ?)"));
        query.addBindValue(int(netzwerk));
        query.addBindValue(int(postgres));
        query.addBindValue(server);
        query.addBindValue(database);
        query.addBindValue(user);
        // Only the password passes through the Protector; the other values are stored as given.
        query.addBindValue(Protector::instance().protect(password));
        if (!query.exec())
            qFatal("cannot write netzwerk.db: %s", qPrintable(query.lastError().text()));
    }
    QSqlDatabase::removeDatabase(name);
}

int freePort()
{
    QTcpServer probe;
    // Port 0 lets the system choose. The probe gives the port up on return, so the server can bind
    // it, but so could another process in between.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Returns nothing when no connection comes about within 5 seconds. If the server closes early or
// stays silent for 10 seconds, the part received so far is returned.
QByteArray rawRequest(int port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForConnected(5000))
        return QByteArray();
    socket.write(request);
    socket.flush();
    // Reads one whole answer: the server may keep the connection open afterwards.
    QByteArray answer;
    // Stays negative until the blank line after the headers has arrived, since the length is
    // unknown before that.
    qsizetype expected = -1;
    while (expected < 0 || answer.size() < expected) {
        if (!socket.waitForReadyRead(10000))
            break;
        answer += socket.readAll();
        const qsizetype headerEnd = answer.indexOf("\r\n\r\n");
        if (expected < 0 && headerEnd >= 0) {
            static const QRegularExpression length(
                QStringLiteral("\r\nContent-Length: *(\\d+)"), QRegularExpression::CaseInsensitiveOption);
            const auto match = length.match(QString::fromLatin1(answer.left(headerEnd)));
            // With the blank line at offset 120 and a Content-Length of 15, the answer is whole at
            // 120 + 4 + 15 = 139 bytes. Without that header the goal is 124, the end of the
            // headers.
            expected = headerEnd + 4 + (match.hasMatch() ? match.captured(1).toLongLong() : 0);
        }
    }
    return answer;
}

int statusOf(const QByteArray &answer)
{
    if (!answer.startsWith("HTTP/1.1 "))
        return 0;
    // The prefix is 9 characters long, so "HTTP/1.1 404 Not Found" gives 404. An answer with
    // another protocol version counts as none.
    return answer.mid(9, 3).toInt();
}

QByteArray bodyOf(const QByteArray &answer)
{
    const qsizetype end = answer.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : answer.mid(end + 4);
}

RawConnection::RawConnection(const char *sourceAddress, int port)
    : m_socket(::socket(AF_INET, SOCK_STREAM, 0))
{
    sockaddr_in source {};
    source.sin_family = AF_INET;
    ::inet_pton(AF_INET, sourceAddress, &source.sin_addr);
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(quint16(port));
    ::inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
    // The source port stays 0, so the system picks one and just the address is fixed. The chain
    // stops at the first failure; a socket that was opened is still closed by the destructor.
    m_connected = m_socket >= 0 && ::bind(m_socket, reinterpret_cast<sockaddr *>(&source), sizeof source) == 0
        && ::connect(m_socket, reinterpret_cast<sockaddr *>(&target), sizeof target) == 0;
}

RawConnection::~RawConnection()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

bool RawConnection::connected() const
{
    return m_connected;
}

bool RawConnection::send(const QByteArray &bytes)
{
    for (qsizetype sent = 0; sent < bytes.size();) {
        // The system may take fewer bytes than offered, so the loop goes on from what was sent.
        // Without MSG_NOSIGNAL, writing to a connection the server has closed would kill the test
        // process with SIGPIPE.
        const ssize_t n
            = ::send(m_socket, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

QByteArray RawConnection::answer(int timeoutMs)
{
    QByteArray answer;
    char buffer[4096];
    pollfd entry { m_socket, POLLIN, 0 };
    // The timeout starts anew for each piece: with 500 ms, pieces arriving 400 ms apart are all
    // read. Silence, a close or an error ends the loop, and what came before is returned.
    while (::poll(&entry, 1, timeoutMs) > 0) {
        const ssize_t n = ::recv(m_socket, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        answer.append(buffer, n);
    }
    return answer;
}

bool RawConnection::heldOpen()
{
    char byte;
    // Looks without waiting and leaves the byte in the queue for a later answer(). A result of 0
    // means closed and 1 means data is there; just "would block" counts as held open.
    const ssize_t n = ::recv(m_socket, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

qint64 residentBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Files under /proc report a size of 0, so the content is read whole and then split. "VmRSS:
    // 2048 kB" becomes 2048 * 1024 = 2097152; without such a line the result is -1.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

std::pair<QString, QString> makeTestCertificate(const QString &folder)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    if (!key || !certificate)
        qFatal("cannot make a test key");
    // The field counts from zero, so 2 means version 3, which extensions need.
    X509_set_version(certificate.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
    // Valid from an hour ago, so a small difference between clocks does not make it invalid; it
    // ends a year from now.
    X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600L * 24 * 365);
    X509_set_pubkey(certificate.get(), key.get());
    X509_NAME *name = X509_get_subject_name(certificate.get());
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("localhost"), -1, -1, 0);
    // Issuer and subject are the same name, which together with signing by its own key makes it
    // self-signed.
    X509_set_issuer_name(certificate.get(), name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate.get(), certificate.get(), nullptr, nullptr, 0);
    // Clients compare the host with these names, so a test may connect by name or by address.
    X509_EXTENSION *names
        = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    X509_add_ext(certificate.get(), names, -1);
    // The certificate took a copy of the extension, so this one is freed here.
    X509_EXTENSION_free(names);
    // Signing comes last because the signature covers the fields set above; a later change would
    // break it.
    if (X509_sign(certificate.get(), key.get(), EVP_sha256()) == 0)
        qFatal("cannot sign the test certificate");

    const QString certificateFile = folder + QStringLiteral("/server.crt");
    const QString keyFile = folder + QStringLiteral("/server.key");
    FILE *out = std::fopen(QFile::encodeName(certificateFile).constData(), "w");
    PEM_write_X509(out, certificate.get());
    std::fclose(out);
    out = std::fopen(QFile::encodeName(keyFile).constData(), "w");
    // No cipher and no passphrase are given, so the server can load the key without asking for
    // one.
    PEM_write_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    return { certificateFile, keyFile };
}

} // namespace kalvero::server::test
