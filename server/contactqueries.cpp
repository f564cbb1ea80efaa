#include "server/contactqueries.h"

#include "dbadmin/kontaktsuchmuster.h"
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
    // The surname is matched as the program's quick search matches it (folded as the search
    // indexes fold it, through the trigram index where it can serve the text), with only "%" and
    // "_" as wildcards; the customer number as typed.
    const schema::kontaktsuchindex::Schluesselabfrage nachnamen
        = schema::kontaktsuchindex::nachnamenMitTeil(worker.connection(), suchbegriff, maxSearchHits);
    const QString sql = selectColumns + QStringLiteral("WHERE Kundennummer = :kundennummer UNION ")
        + selectColumns + QStringLiteral("WHERE Referenz IN (") + nachnamen.sql
        + QStringLiteral(") LIMIT %1").arg(maxSearchHits);
    QVariantMap parameter = nachnamen.parameter;
    parameter.insert(QStringLiteral("kundennummer"), suchbegriff);
    return worker.select(sql, parameter, [](QSqlQuery &query) {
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
