/*
 * Gives tests clean folders and open databases, steered by environment variables.
 * prepareEnvironment() empties the home folder, so it has to run before a test puts files there.
 * PostgreSQL databases are created over one administrative connection per thread, either empty or
 * as a copy of a template that ensurePostgresTemplate() fills once. A database that cannot be
 * opened or created ends the program, so callers need not check the connection they get.
 */
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QProcessEnvironment>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace kalvero::test {

namespace {

QString envPath(const char *name)
{
    return qEnvironmentVariable(name);
}

void makeEmpty(const QString &path)
{
    // An unset variable arrives here as an empty path, which QDir would take for the current
    // folder and delete.
    if (path.isEmpty())
        return;
    QDir dir(path);
    if (dir.exists())
        dir.removeRecursively();
    QDir().mkpath(path);
}

QSqlDatabase openPostgresRaw(const QString &connectionName, const QString &databaseName)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(postgresHost());
    db.setPort(postgresPort());
    db.setUserName(postgresUser());
    db.setDatabaseName(databaseName);
    if (!db.open())
        qFatal("cannot open PostgreSQL test database %s: %s", qPrintable(databaseName),
            qPrintable(db.lastError().text()));
    return db;
}

// The connection to the server's maintenance database that creates the test databases,
// one per thread, open for the life of the program: a new server process costs more
// than the statement it would run.
QSqlDatabase adminConnection()
{
    // Qt allows a connection only in the thread that made it, so the thread's id is part of the
    // name.
    const QString name = QStringLiteral("kalvero_test_admin_%1").arg(quintptr(QThread::currentThreadId()));
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase db = QSqlDatabase::database(name);
        // A closed connection is opened anew below under the same name; this handle is gone by
        // then.
        if (db.isOpen())
            return db;
    }
    return openPostgresRaw(name, QStringLiteral("postgres"));
}

} // namespace

void prepareEnvironment()
{
    makeEmpty(envPath("KALVERO_HOME"));
    makeEmpty(envPath("XDG_CONFIG_HOME"));
    const QString runtime = envPath("XDG_RUNTIME_DIR");
    makeEmpty(runtime);
    // The XDG rules demand a runtime folder that its user alone can access.
    if (!runtime.isEmpty())
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString homeDir()
{
    // The result ends in a slash, so callers append a name directly.
    QString home = envPath("KALVERO_HOME");
    if (home.isEmpty())
        home = QDir::tempPath() + QStringLiteral("/kalvero-test-home");
    QDir().mkpath(home);
    if (!home.endsWith(QLatin1Char('/')))
        home += QLatin1Char('/');
    return home;
}

QString freshDir(const QString &name)
{
    const QString path = homeDir() + name;
    makeEmpty(path);
    return path;
}

QString sourceDir()
{
    return envPath("KALVERO_TEST_SOURCE_DIR");
}

QSqlDatabase openSqlite(const QString &connectionName, const QString &fileName)
{
    const QString file = homeDir() + (fileName.isEmpty() ? connectionName + QStringLiteral(".db") : fileName);
    // Each call starts with an empty database, even if an earlier run left the file behind.
    QFile::remove(file);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(file);
    if (!db.open())
        qFatal("cannot open SQLite test file %s", qPrintable(file));
    return db;
}

bool postgresAvailable()
{
    return !envPath("KALVERO_TEST_PGHOST").isEmpty();
}

bool runningInCi()
{
    return !envPath("CI").isEmpty();
}

QString postgresHost()
{
    return envPath("KALVERO_TEST_PGHOST");
}

int postgresPort()
{
    bool ok = false;
    const int port = envPath("KALVERO_TEST_PGPORT").toInt(&ok);
    // An unset or non-numeric value gives PostgreSQL's standard port.
    return ok ? port : 5432;
}

QString postgresUser()
{
    const QString user = envPath("KALVERO_TEST_PGUSER");
    return user.isEmpty() ? QStringLiteral("postgres") : user;
}

QSqlDatabase openPostgres(const QString &connectionName, const QString &databaseName)
{
    // Drops a database of this name first; openExistingPostgres() keeps its content. template0
    // accepts any encoding and locale.
    createPostgresDatabase(databaseName, QStringLiteral("template0"));
    return openPostgresRaw(connectionName, databaseName);
}

QSqlDatabase openExistingPostgres(const QString &connectionName, const QString &databaseName)
{
    return openPostgresRaw(connectionName, databaseName);
}

void createPostgresDatabase(const QString &databaseName, const QString &templateName)
{
    QSqlQuery q(adminConnection());
    // FORCE ends sessions that would otherwise block the drop. If the drop fails, the CREATE below
    // finds the name taken and reports it. Names cannot be bound as values, so they are put
    // between double quotes and must not contain one.
    q.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(databaseName));
    // A file copy of the template costs half the server time of the default strategy,
    // which writes every page of the copy to the write-ahead log.
    if (!q.exec(QStringLiteral("CREATE DATABASE \"%1\" TEMPLATE \"%2\" STRATEGY FILE_COPY ENCODING 'UTF8' "
                               "LC_COLLATE 'C.UTF-8' LC_CTYPE 'C.UTF-8'")
                    .arg(databaseName, templateName)))
        qFatal(
            "cannot create test database %s: %s", qPrintable(databaseName), qPrintable(q.lastError().text()));
}

void ensurePostgresTemplate(const QString &templateName, const std::function<void(const QString &)> &fill)
{
    static QMutex guard;
    static QSet<QString> ensured;
    // Covers the threads of this program, while the advisory lock covers other processes. It is
    // held while fill runs, so fill must not call this function again: the mutex is not recursive.
    const QMutexLocker locked(&guard);
    if (ensured.contains(templateName))
        return;
    QSqlQuery q(adminConnection());
    // Tests running side by side make the template once; the others wait here.
    q.prepare(QStringLiteral("SELECT pg_advisory_lock(hashtext(?))"));
    q.addBindValue(templateName);
    if (!q.exec())
        qFatal("cannot lock template %s: %s", qPrintable(templateName), qPrintable(q.lastError().text()));
    q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"));
    q.addBindValue(templateName);
    q.exec();
    // Asked only once the lock is held, so a process that had to wait finds the finished template
    // and skips the work.
    if (!q.next()) {
        // Filled under another name and renamed when complete, so a failed fill
        // never leaves a half-made template behind.
        const QString filling = templateName + QStringLiteral("_filling");
        createPostgresDatabase(filling, QStringLiteral("template0"));
        // fill must close its connections to the database before it returns, since PostgreSQL does
        // not rename a database that is in use. Leftovers of a failed fill are dropped by the next
        // attempt.
        fill(filling);
        if (!q.exec(QStringLiteral("ALTER DATABASE \"%1\" RENAME TO \"%2\"").arg(filling, templateName)))
            qFatal(
                "cannot finish template %s: %s", qPrintable(templateName), qPrintable(q.lastError().text()));
    }
    // The lock belongs to the session, and the administrative connection stays open, so it has to
    // be released here. If qFatal ends the program earlier, the server releases it with the
    // session.
    q.prepare(QStringLiteral("SELECT pg_advisory_unlock(hashtext(?))"));
    q.addBindValue(templateName);
    q.exec();
    ensured.insert(templateName);
}

} // namespace kalvero::test
