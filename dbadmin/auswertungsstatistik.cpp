/*
 * Looks up the statistics object in PostgreSQL's catalogue by name and current schema and, when it
 * is missing, creates it and gathers it once.
 */
#include "dbadmin/auswertungsstatistik.h"

#include "platform/db/connection.h"

using namespace Qt::StringLiterals;

namespace kalvero::schema::auswertungsstatistik {

void sicherstellen(db::Connection &connection)
{
    if (!connection.sqldb())
        return;
    const QString name = u"kalvero_abschl_gruppen"_s;
    const bool vorhanden
        = connection
              .scalar(u"SELECT COUNT(*) FROM pg_statistic_ext e INNER JOIN pg_namespace n"
                      " ON n.oid = e.stxnamespace WHERE e.stxname = :name AND n.nspname = current_schema()"_s,
                  { { u"name"_s, name } })
              .toInt()
        > 0;
    if (vorhanden)
        return;
    connection.exec(u"CREATE STATISTICS IF NOT EXISTS %1 (ndistinct)"
                    " ON Produktgruppe, PGText, Produktschluessel, Beschreibung FROM abschl"_s.arg(name));
    // CREATE STATISTICS only defines the object; the planner has no combination counts to use
    // until an ANALYZE has filled it.
    connection.exec(u"ANALYZE abschl"_s);
}

} // namespace kalvero::schema::auswertungsstatistik
