#pragma once

#include "platform/db/connection.h"
#include "platform/db/tableinfo.h"

#include <memory>

// A small contact database on either engine: stamm (keyed by Referenz), Vertrag (detail
// rows with an AutoNumber key) and Protokoll (written by rules), plus a schema provider
// describing them as the program's catalogue would.
namespace kalvero::test {

class TestCatalogue : public db::SchemaProvider
{
public:
    std::optional<db::TableInfo> table(const QString &name) const override;
};

// Opens a fresh database of the engine (a new SQLite file or PostgreSQL database),
// creates the tables and fills stamm with the rows of seedContacts().
std::shared_ptr<db::Connection> openTestDatabase(bool postgres, bool seed = true);

// Another connection to the database of first (the same file or PostgreSQL schema), as
// another workstation would have.
std::shared_ptr<db::Connection> openSecondConnection(const db::Connection &first);

// Referenz, Nachname, Vorname, Ort, Umsatz: five contacts, sorted by key.
QList<QVariantList> seedContacts();

// Inserts count contacts with keys 1..count (names "Name0000001"...); every seventh has no Ort.
void fillContacts(db::Connection &connection, int count);

int rowCount(db::Connection &connection, const QString &table);

} // namespace kalvero::test
