#pragma once

#include "dbadmin/kontaktsuchmuster.h"
#include "server/pages.h"
#include "server/workercontext.h"

#include <QList>
#include <QString>
#include <optional>

// The two reads of the contact search on table stamm of the main database.
namespace kalvero::server {

// At most this many contacts are listed for one search.
constexpr int maxSearchHits = 25;

// Contacts whose customer number equals the text or whose surname contains it,
// ignoring case (umlauts too), in the order of their keys: of each kind the first
// the database gives, of both the 25 with the lowest keys. "%" and "_" in the text
// act as wildcards. As the page shows them: a single hit with every column (its
// card), several with the list's columns only (key, customer number, surname,
// first name).
// teilhaeufigkeit: on SQLite, the trigrams' counts, with which the search asks the trigram table
// for the text's rarest trigrams only (the same rows, found with less work); may be null.
QList<ContactRow> searchContacts(WorkerConnection &connection, const QString &suchbegriff,
    const schema::kontaktsuchindex::Teilhaeufigkeit *teilhaeufigkeit = nullptr);

// The contact with this key; a text that is no number finds none.
std::optional<ContactRow> contactByReferenz(WorkerConnection &connection, const QString &referenz);

} // namespace kalvero::server
