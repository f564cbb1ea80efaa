#include "server/contactqueries.h"

#include "dbadmin/kontaktsuchindex.h"
#include "platform/db/sqlitefold.h"
#include "platform/db/values.h"

#include <QSqlQuery>
#include <cmath>

namespace kalvero::server {

namespace {

// Names without quotes: the main database stores them in lower case, to which
// PostgreSQL folds unquoted names and which SQLite matches in any case.
const QString selectColumns
    = QStringLiteral("SELECT Referenz, Kundennummer, Nachname, Vorname, Namenzeile2, Namenzeile3, "
                     "StrasseHausNr, PLZ, Ort, Land, "
                     "Email, TelefonPrivat, TelefonGeschaeftlich, TelefonMobil FROM stamm ");

QString referenzText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? db::formatKey(number) : value.toString();
}

ContactRow rowOf(const QSqlQuery &query)
{
    ContactRow row;
    row.referenz = referenzText(query.value(0));
    QString ContactRow::*const texts[] = {
        &ContactRow::kundennummer,
        &ContactRow::nachname,
        &ContactRow::vorname,
        &ContactRow::namenzeile2,
        &ContactRow::namenzeile3,
        &ContactRow::strasseHausNr,
        &ContactRow::plz,
        &ContactRow::ort,
        &ContactRow::land,
        &ContactRow::email,
        &ContactRow::telefonPrivat,
        &ContactRow::telefonGeschaeftlich,
        &ContactRow::telefonMobil,
    };
    int column = 1;
    for (QString ContactRow::*text : texts)
        row.*text = query.value(column++).toString();
    return row;
}

std::optional<double> numberOf(const QString &text)
{
    // Keys are whole numbers; a decimal comma is taken as well as a point.
    QString normalized = text.trimmed();
    normalized.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double number = normalized.toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    return number;
}

} // namespace

QList<ContactRow> searchContacts(WorkerConnection &worker, const QString &suchbegriff)
{
    db::Connection &connection = worker.connection();
    namespace index = schema::kontaktsuchindex;
    // The text is matched as typed, with only % and _ as wildcards (PostgreSQL would take a
    // backslash as an escape character without ESCAPE ''). On SQLite the surname is matched in
    // the contacts' search table, folded as its triggers fold it: a scan of that narrow table
    // that stops at the last hit needed, and no call of the program's folding function per row.
    const QString nachnamen = connection.sqldb()
        ? QStringLiteral("SELECT Referenz FROM stamm WHERE lower(Nachname) LIKE lower(:nachname) ESCAPE ''")
        : QStringLiteral("SELECT %1 FROM %2 WHERE %3 LIKE :nachname")
              .arg(connection.quoteIdentifier(index::referenz), connection.quoteIdentifier(index::tabelle),
                  connection.quoteIdentifier(index::gefaltet));
    const QString limit = QStringLiteral(" LIMIT %1").arg(maxSearchHits);
    const QString sql = selectColumns + QStringLiteral("WHERE Kundennummer = :kundennummer UNION ")
        + selectColumns + QStringLiteral("WHERE Referenz IN (") + nachnamen + limit + QLatin1Char(')')
        + limit;
    const QString muster = QLatin1Char('%') + suchbegriff + QLatin1Char('%');
    return worker.select(sql,
        { { QStringLiteral("kundennummer"), suchbegriff },
            { QStringLiteral("nachname"), connection.sqldb() ? muster : db::foldForIndex(muster) } },
        [](QSqlQuery &query) {
            QList<ContactRow> rows;
            while (query.next())
                rows.append(rowOf(query));
            return rows;
        });
}

std::optional<ContactRow> contactByReferenz(WorkerConnection &worker, const QString &referenz)
{
    const std::optional<double> key = numberOf(referenz);
    if (!key)
        return std::nullopt;
    return worker.select(selectColumns + QStringLiteral("WHERE Referenz = :referenz LIMIT 1"),
        { { QStringLiteral("referenz"), *key } }, [](QSqlQuery &query) -> std::optional<ContactRow> {
            if (!query.next())
                return std::nullopt;
            return rowOf(query);
        });
}

} // namespace kalvero::server
