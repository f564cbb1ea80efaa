#pragma once

namespace kalvero::db {
class Connection;
}

// PostgreSQL estimates the number of groups of several columns as the product of each column's
// number of distinct values. The contract evaluations group the contracts by product group,
// group text, product key and description, which go together (a key has one group): at 300 000
// contracts the estimate was 30 000 groups where there were 40, so the engine sorted every
// contract to disk instead of hashing, and summed without parallel workers. A statistics object
// on the four columns gives the engine their true number of combinations; ANALYZE (autovacuum's
// too) keeps it current.
namespace kalvero::schema::auswertungsstatistik {

// At connect and for a new database: on PostgreSQL creates the statistics object when it is
// missing and gathers it at once; SQLite has none and needs none (it groups by its indexes).
void sicherstellen(db::Connection &connection);

} // namespace kalvero::schema::auswertungsstatistik
