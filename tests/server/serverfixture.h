#pragma once

#include "server/databasetarget.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <string>

// Shared pieces of the server tests: a main database with the contact columns
// the pages read, on either engine, raw HTTP for requests a client library
// would tidy up, and a self-signed certificate for HTTPS.
namespace kalvero::server::test {

// A main database made for one test: an SQLite file in the test's folder or a
// fresh database on the PostgreSQL test server.
class MainDatabase
{
public:
    MainDatabase(bool postgres, const QString &name);
    ~MainDatabase();

    QSqlDatabase database() const;
    // The database as its owner reaches it (on PostgreSQL the test server's superuser).
    DatabaseTarget target() const;
    // The database as the remote-database endpoint reaches it: on PostgreSQL
    // with endpointRole, which may only read and write the tables.
    DatabaseTarget endpointTarget() const;
    QString sqliteFile() const;

    // Adds a contact; the other columns stay empty.
    void addContact(double referenz, const QString &kundennummer, const QString &nachname,
        const QString &vorname = QString());

private:
    QString m_connection;
    QString m_file;
    DatabaseTarget m_target;
};

// The PostgreSQL role of the endpoint in the tests: it may read and write
// every table the test databases' owner makes, and nothing else.
extern const QString endpointRole;

// The main program's per-workstation file netzwerk.db with its one row.
void writeWorkstationFile(const QString &programFolder, bool netzwerk, bool postgres, const QString &server,
    const QString &database = QStringLiteral("kalvero"), const QString &user = QStringLiteral("berater"),
    const QString &password = QStringLiteral("pg-Geheimnis"));

// Sends the bytes as they are and returns everything the server sends back
// until it closes the connection.
QByteArray rawRequest(int port, const QByteArray &request);

// A port on 127.0.0.1 that was free a moment ago.
int freePort();

// The status code of a raw HTTP answer; 0 when there is none.
int statusOf(const QByteArray &answer);

// The body of a raw HTTP answer (after the blank line).
QByteArray bodyOf(const QByteArray &answer);

// A plain TCP connection from a chosen loopback address (the whole of
// 127.0.0.0/8 reaches the server), for clients that behave as attackers do.
class RawConnection
{
public:
    RawConnection(const char *sourceAddress, int port);
    ~RawConnection();
    RawConnection(const RawConnection &) = delete;
    RawConnection &operator=(const RawConnection &) = delete;

    bool connected() const;
    // Sends as much as the server takes; false once it refuses more.
    bool send(const QByteArray &bytes);
    // Waits up to the time for the server's answer and reads it until it closes.
    QByteArray answer(int timeoutMs);
    // True while the server neither closed the connection nor sent anything.
    bool heldOpen();

private:
    int m_socket = -1;
    bool m_connected = false;
};

// The resident memory of this process in bytes.
qint64 residentBytes();

// Writes a self-signed certificate for "localhost" and its key as PEM files
// into the folder; returns {certificate, key}.
std::pair<QString, QString> makeTestCertificate(const QString &folder);

} // namespace kalvero::server::test
