#pragma once

#include "dbadmin/kontaktsuchmuster.h"

#include <chrono>
#include <memory>
#include <mutex>

namespace kalvero::server {

class WorkerConnection;

// SQLite: how many contacts each trigram of the surname's trigram table occurs in, read from the
// table's vocabulary once for all workers of a contact search and again when an hour old. The
// search asks the trigram table for a text's rarest trigrams only: a phrase of all of them made
// the table merge the long lists of frequent ones too (a rare name of common parts, such as
// "Ackerbach-Müller", cost several hundred microseconds). The counts steer only which trigrams
// are asked for; every row found is still compared with the whole text, so counts that have
// grown stale cost time, never a hit.
class Teilhaeufigkeiten
{
public:
    using Stand = schema::kontaktsuchindex::Teilhaeufigkeit;

    // The counts, read first on the worker's connection when there are none or they are old;
    // nullptr while another worker reads them or when they cannot be read.
    std::shared_ptr<const Stand> fuer(WorkerConnection &connection);

    static constexpr std::chrono::minutes gueltig { 60 };

private:
    static std::shared_ptr<const Stand> lesen(WorkerConnection &connection);

    std::mutex m_sperre;
    std::shared_ptr<const Stand> m_stand;
    std::chrono::steady_clock::time_point m_gelesen;
    bool m_liest = false;
};

} // namespace kalvero::server
