#pragma once

#include "platform/db/connection.h"

#include <memory>

// The main database of generated contacts that the contact benchmarks share (skewed German
// surnames; every seventh contact with the search characteristic "Golf, Reisen", every
// thirteenth "Segeln", the others "Wandern"; every contact in the list). Generating a million
// contacts takes minutes: with KALVERO_BENCH_REUSE=1 the database of an earlier run with as many
// contacts is taken again (its indexes and counters brought up to date as at connect).
namespace kalvero::bench {

std::shared_ptr<db::Connection> kontaktbestand(db::Dialect dialect, int kontakte);

} // namespace kalvero::bench
