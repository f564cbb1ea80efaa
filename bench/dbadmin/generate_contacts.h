#pragma once

#include "platform/db/connection.h"

#include <QtGlobal>

// Realistic German contacts for benchmarks: names with umlauts, addresses with real postal codes
// and towns, phone numbers with the town's area code, e-mail addresses. The same seed gives the
// same contacts, so two runs measure the same data.
namespace kalvero::bench {

// Appends count contacts to stamm with keys firstReferenz, firstReferenz + 1, ... in one
// transaction through one prepared statement, run again and again with new values.
void generateContacts(
    db::Connection &connection, int count, quint32 seed = 20200826, double firstReferenz = 1);

} // namespace kalvero::bench
