#pragma once

#include "platform/db/connection.h"

#include <QString>
#include <memory>

// Fresh databases for the benchmarks of this folder: an SQLite file in a temporary folder, or a
// database on the PostgreSQL server that scripts/pg-test-server starts (KALVERO_TEST_PGHOST and
// KALVERO_TEST_PGPORT, as for the tests).
namespace kalvero::bench {

bool postgresConfigured();
std::shared_ptr<db::Connection> freshDatabase(db::Dialect dialect, const QString &name);

} // namespace kalvero::bench
