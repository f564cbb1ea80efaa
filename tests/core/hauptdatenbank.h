#pragma once

#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "platform/db/connection.h"
#include "testenv.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// The main layout is made once per test server and once per test program on SQLite;
// each test gets a copy, which is far quicker than creating the layout again.
inline void fuelleHauptdatenbank(kalvero::db::Connection &verbindung)
{
    kalvero::db::setSchemaProvider(&kalvero::schema::mainCatalogue());
    kalvero::schema::createMainDatabase(verbindung);
}

inline kalvero::db::PostgresParams testserver(const QString &datenbank)
{
    return { kalvero::test::postgresHost(), kalvero::test::postgresPort(), datenbank,
        kalvero::test::postgresUser(), {} };
}

inline QString sqliteHauptvorlage()
{
    static QTemporaryDir ordner;
    static const QString datei = [] {
        const QString pfad = ordner.filePath(QStringLiteral("persdat.db"));
        // Closing the only connection folds the write-ahead log into the file.
        fuelleHauptdatenbank(*kalvero::db::Connection::openSqlite(pfad, QStringLiteral("hauptvorlage")));
        return pfad;
    }();
    return datei;
}

// A new main database of the engine under the given name (a database on the test server,
// a file in a folder of that name).
inline std::shared_ptr<kalvero::db::Connection> neueHauptdatenbank(bool postgres, const QString &name)
{
    using kalvero::db::Connection;
    kalvero::db::setSchemaProvider(&kalvero::schema::mainCatalogue());
    if (postgres) {
        const QString vorlage = QStringLiteral("kalvero_hauptvorlage");
        kalvero::test::ensurePostgresTemplate(vorlage, [](const QString &datenbank) {
            fuelleHauptdatenbank(*Connection::openPostgres(testserver(datenbank), datenbank));
        });
        kalvero::test::createPostgresDatabase(name, vorlage);
        return Connection::openPostgres(testserver(name), name);
    }
    const QString datei = kalvero::test::freshDir(name) + QStringLiteral("/persdat.db");
    if (!QFile::copy(sqliteHauptvorlage(), datei))
        qFatal("cannot copy the main database template to %s", qPrintable(datei));
    return Connection::openSqlite(datei, name);
}

// A new main database of the engine, named after the running test, test function and data
// row, so every test row works on a database of its own. The tests of one program run side by
// side on one server and may have functions of the same name: a short key of the test's name
// (the application name carries it) leads the name, and a name longer than PostgreSQL keeps
// (63 bytes) ends in a key of the whole instead of being cut.
inline std::shared_ptr<kalvero::db::Connection> neueHauptdatenbank(bool postgres)
{
    const auto schluessel = [](const QString &text, int laenge) {
        return QString::fromLatin1(
            QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(laenge));
    };
    QString name = QStringLiteral("%1_%2_%3")
                       .arg(schluessel(QCoreApplication::applicationName(), 6),
                           QString::fromLatin1(QTest::currentTestFunction()),
                           QString::fromLatin1(QTest::currentDataTag()))
                       .toLower();
    name.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("_"));
    if (name.size() > 63)
        name = name.left(54) + u'_' + schluessel(name, 8);
    return neueHauptdatenbank(postgres, name);
}

// Counts every row inserted into, changed in or deleted from the given tables from now on, to
// show that a step writes nothing it need not (on PostgreSQL every written row is a new row
// version: the database grows). geschriebeneZeilen reads the count.
inline void schreibzaehlerAnlegen(kalvero::db::Connection &db, const QStringList &tabellen)
{
    db.exec(QStringLiteral("CREATE TABLE schreibzaehler (n INTEGER NOT NULL)"));
    db.exec(QStringLiteral("INSERT INTO schreibzaehler (n) VALUES (0)"));
    const bool postgres = db.dialect() == kalvero::db::Dialect::Postgres;
    if (postgres)
        db.exec(QStringLiteral("CREATE FUNCTION zeile_geschrieben() RETURNS trigger LANGUAGE plpgsql AS"
                               " 'BEGIN UPDATE schreibzaehler SET n = n + 1; RETURN NULL; END'"));
    for (const QString &tabelle : tabellen) {
        if (postgres) {
            db.exec(QStringLiteral("CREATE TRIGGER %1_geschrieben AFTER INSERT OR UPDATE OR DELETE ON %1"
                                   " FOR EACH ROW EXECUTE FUNCTION zeile_geschrieben()")
                        .arg(tabelle));
            continue;
        }
        for (const char *ereignis : { "INSERT", "UPDATE", "DELETE" })
            db.exec(QStringLiteral("CREATE TRIGGER %1_geschrieben_%2 AFTER %2 ON %1"
                                   " BEGIN UPDATE schreibzaehler SET n = n + 1; END")
                        .arg(tabelle, QLatin1String(ereignis)));
    }
}

inline int geschriebeneZeilen(kalvero::db::Connection &db)
{
    return db.scalar(QStringLiteral("SELECT n FROM schreibzaehler")).toInt();
}
