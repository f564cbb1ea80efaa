#pragma once

#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "platform/db/connection.h"
#include "testenv.h"

#include <QRegularExpression>
#include <QtTest>

// A new main database of the engine, named after the running test function and
// data row, so every test row works on a database of its own.
inline std::shared_ptr<kalvero::db::Connection> neueHauptdatenbank(bool postgres)
{
    using kalvero::db::Connection;
    QString name = QStringLiteral("%1_%2")
                       .arg(QString::fromLatin1(QTest::currentTestFunction()),
                           QString::fromLatin1(QTest::currentDataTag()))
                       .toLower();
    name.replace(QRegularExpression(QStringLiteral("[^a-z0-9]+")), QStringLiteral("_"));
    std::shared_ptr<Connection> verbindung;
    if (postgres) {
        {
            QSqlDatabase angelegt = kalvero::test::openPostgres(name + QStringLiteral("_setup"), name);
            angelegt.close();
        }
        QSqlDatabase::removeDatabase(name + QStringLiteral("_setup"));
        verbindung = Connection::openPostgres({ kalvero::test::postgresHost(), kalvero::test::postgresPort(),
                                                  name, kalvero::test::postgresUser(), {} },
            name);
    } else {
        verbindung
            = Connection::openSqlite(kalvero::test::freshDir(name) + QStringLiteral("/persdat.db"), name);
    }
    kalvero::db::setSchemaProvider(&kalvero::schema::mainCatalogue());
    kalvero::schema::createMainDatabase(*verbindung);
    return verbindung;
}

// Skips the PostgreSQL row when no test server runs (fails under CI).
#define HAUPTDATENBANK_ZEILE()                                                                               \
    QFETCH(bool, postgres);                                                                                  \
    if (postgres)                                                                                            \
        KALVERO_REQUIRE_POSTGRES();
