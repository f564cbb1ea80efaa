#pragma once

#include "platform/db/connection.h"

// Many contacts written at once without the triggers that keep the surname search indexes and the
// e-mail address index contact by contact: those are built once after the rows, as the repair
// path and the connect do (several times faster for a million contacts).
namespace kalvero::bench {

class IndizesDanach
{
public:
    // Drops the triggers (and on PostgreSQL the search indexes) until aufbauen.
    explicit IndizesDanach(db::Connection &verbindung);
    // Builds the indexes from every contact and creates their triggers again.
    void aufbauen();

private:
    db::Connection &m_verbindung;
};

} // namespace kalvero::bench
