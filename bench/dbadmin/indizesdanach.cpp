/*
 * Takes the triggers that maintain the search and e-mail indexes off stamm for a bulk load and
 * restores them afterwards. Callers construct the object, write their contacts and then call
 * aufbauen themselves, as nothing does so when the object goes away.
 */
#include "indizesdanach.h"

#include "dbadmin/emailadressindex.h"
#include "dbadmin/kontaktsuchindex.h"

using namespace Qt::StringLiterals;

namespace kalvero::bench {

IndizesDanach::IndizesDanach(db::Connection &verbindung)
    : m_verbindung(verbindung)
{
    // PostgreSQL needs the table named when a trigger is dropped, SQLite does not; IF EXISTS lets
    // databases without these triggers pass.
    for (const char *trigger :
        { "StammSuche_Insert", "StammSuche_Update", "StammSuche_Delete", "StammSuche_Listenspalten",
            "emailadressen_insert", "emailadressen_update", "emailadressen_delete" })
        verbindung.exec(
            verbindung.pick(u"DROP TRIGGER IF EXISTS %1"_s, u"DROP TRIGGER IF EXISTS %1 ON stamm"_s)
                .arg(QLatin1String(trigger)));
    if (verbindung.sqldb()) {
        namespace suchindex = schema::kontaktsuchindex;
        for (const QString &index : suchindex::trigrammindexnamen())
            verbindung.exec(u"DROP INDEX IF EXISTS %1"_s.arg(verbindung.quoteIdentifier(index)));
    }
}

void IndizesDanach::aufbauen()
{
    if (m_verbindung.sqldb())
        schema::kontaktsuchindex::sicherstellen(m_verbindung);
    else
        schema::kontaktsuchindex::neuAufbauen(m_verbindung);
    schema::emailadressindex::sicherstellen(m_verbindung);
}

} // namespace kalvero::bench
