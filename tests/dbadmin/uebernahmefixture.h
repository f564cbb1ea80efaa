#pragma once

#include "platform/db/connection.h"

#include <QString>
#include <memory>

// A main database file of the current layout with rows in every table: umlauts, quotes, tabs and
// line breaks in texts, NULLs, both flag values, dates, bytes with zeros, and the largest keys.
namespace uebernahmefixture {

std::shared_ptr<kalvero::db::Connection> fuellen(const QString &datei, const QString &verbindungsname);

// Row count and a checksum of every row of a table (rows compared as text, independent of the
// engine's order and storage forms); password columns are left out.
struct Bild
{
    qint64 zeilen = 0;
    QByteArray pruefsumme;
};
Bild tabellenbild(kalvero::db::Connection &verbindung, const QString &tabelle);

// The clear login password and mail password the fixture puts into its staff rows.
QString klartextAnmeldung();
QString klartextMail();

} // namespace uebernahmefixture
