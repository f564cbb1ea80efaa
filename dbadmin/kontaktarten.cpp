/*
 * Brings two tables in line with rows built into the program: Formeln is emptied and refilled,
 * while Kontaktarten only gains the names it lacks.
 */
#include "dbadmin/kontaktarten.h"

#include "dbadmin/seedrows.h"

using namespace Qt::StringLiterals;

namespace kalvero::schema {

void Formelpruefung(db::Connection &connection)
{
    connection.transaction([&] {
        connection.exec(u"DELETE FROM Formeln"_s);
        for (const auto &row : formulaRows())
            insertSeedRow(connection, row);
    });
}

int SetKontaktArten(db::Connection &connection)
{
    int added = 0;
    connection.transaction([&] {
        // Each lookup also sees the rows inserted just before it, so a name listed twice would be
        // added once.
        for (const auto &row : contactKindRows()) {
            const QVariantMap name { { u"k"_s, row.values.value(u"Kontaktart"_s) } };
            if (connection.scalar(u"SELECT COUNT(*) FROM Kontaktarten WHERE Kontaktart = :k"_s, name).toInt()
                > 0)
                continue;
            insertSeedRow(connection, row);
            ++added;
        }
    });
    return added;
}

} // namespace kalvero::schema
