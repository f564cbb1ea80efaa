#pragma once

#include <QDate>
#include <QString>

namespace kalvero::db {
class Connection;
}

// Colour value of "no staff colour" (white).
constexpr int keineFarbe = 16777215;

// PostgreSQL compiles a statement it expects to be costly to machine code before running it;
// for the long expressions of the upkeep's statements the compiling can take longer than
// the run. Switched off for the rest of the transaction; nothing on SQLite.
void ohneMaschinencode(kalvero::db::Connection &db);

// A version-4 GUID in the stored form "{UPPER-CASE}", made by the engine for each row.
QString neueGuidSql(const kalvero::db::Connection &db);

// A staff colour as an appointment keeps it: 0 and none stand for "no colour".
QString personalfarbeSql(const QString &farbe);

// The daily upkeep of the main database: staff numbers and colours of contacts and birthdays,
// appointments without a usable time, contact and staff names of the appointments, reminder
// lead times, GUIDs of the services and the contact group marker. Set-based statements that
// touch only the rows they change; one transaction (a savepoint inside the caller's).
void datenpflege(kalvero::db::Connection &db);

// Gives every row of leistungen without LEISTGUID a new GUID of its own.
void leistungenOhneGuidVersehen(kalvero::db::Connection &db);

// Makes sure JAHRDAT holds the twelve month rows of the year of heute, and mends rows that
// carry their month start as their year start. One transaction.
void jahresdatensetzen(kalvero::db::Connection &db, const QDate &heute);
