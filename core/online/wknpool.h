#pragma once

#include <QString>
#include <functional>

namespace kalvero::db {
class Connection;
}

// Reports the securities numbers (ISIN) of the portfolio positions that were not
// reported yet to the maker's securities pool at adresse, one form post per
// number (field ISIN01). The answer of the pool marks every position with that
// number as reported (depot.datenpool). A number the pool refuses is logged and
// stays for the next start; when the pool does not answer at all the run stops
// there, so an unreachable host costs the start-up one time-out, not one per
// number. The upload carries no customer data. Database errors are thrown.
void wknpooluebermitteln(kalvero::db::Connection &db, const QString &adresse,
    const std::function<void(const QString &)> &protokoll, int zeitlimitMs = 8000);
