#include "server/contactqueries.h"

#include "dbadmin/kontaktsuchmuster.h"
#include "platform/db/values.h"

#include <QStringList>
#include <cmath>
#include <iterator>

namespace kalvero::server {

namespace {

// Names without quotes: the main database stores them in lower case, to which
// PostgreSQL folds unquoted names and which SQLite matches in any case. In the
// order of rowOf; a list reads the first four only.
const char *const columnNames[]
    = { "Referenz", "Kundennummer", "Nachname", "Vorname", "Namenzeile2", "Namenzeile3", "StrasseHausNr",
          "PLZ", "Ort", "Land", "Email", "TelefonPrivat", "TelefonGeschaeftlich", "TelefonMobil" };
constexpr int cardColumns = int(std::size(columnNames));
constexpr int listColumns = 4;

QString selectOf(int columns)
{
    QStringList names;
    for (int i = 0; i < columns; ++i)
        names << QLatin1String(columnNames[i]);
    return QStringLiteral("SELECT ") + names.join(QStringLiteral(", ")) + QStringLiteral(" FROM stamm ");
}

const QString selectCard = selectOf(cardColumns);
const QString selectListRow = selectOf(listColumns);

// The first columns of a row: the key, then the texts in the order of columnNames.
ContactRow rowOf(const WorkerRows &rows, int columns)
{
    static QString ContactRow::*const texts[] = {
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
    static_assert(std::size(texts) + 1 == std::size(columnNames));
    ContactRow row;
    row.referenz = rows.isNumber(0) ? db::formatKey(rows.number(0)) : rows.text(0);
    for (int column = 1; column < columns; ++column)
        row.*texts[column - 1] = rows.text(column);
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
    // In the order of the keys on both engines, as SQLite gives the union anyway. The keys are
    // gathered once and then looked up by the key's index. PostgreSQL is told so
    // with an array: with "IN", on a database without statistics (just filled) it ran the
    // trigram search again for every contact.
    const QString nachDenSchluesseln = worker.connection().sqldb()
        ? QStringLiteral("WHERE Referenz = ANY (ARRAY(%1))").arg(nachnamen.sql)
        : QStringLiteral("WHERE Referenz IN (%1)").arg(nachnamen.sql);
    const QString sql = selectListRow + QStringLiteral("WHERE Kundennummer = :kundennummer UNION ")
        + selectListRow + nachDenSchluesseln
        + QStringLiteral(" ORDER BY Referenz LIMIT %1").arg(maxSearchHits);
    QVariantMap parameter = nachnamen.parameter;
    parameter.insert(QStringLiteral("kundennummer"), suchbegriff);
    QList<ContactRow> rows = worker.select(sql, parameter, [](WorkerRows &found) {
        QList<ContactRow> rows;
        while (found.next())
            rows.append(rowOf(found, listColumns));
        return rows;
    });
    // A single hit is shown as its card, with every column.
    if (rows.size() == 1) {
        if (std::optional<ContactRow> card = contactByReferenz(worker, rows.first().referenz))
            rows.first() = std::move(*card);
    }
    return rows;
}

std::optional<ContactRow> contactByReferenz(WorkerConnection &worker, const QString &referenz)
{
    const std::optional<double> key = numberOf(referenz);
    if (!key)
        return std::nullopt;
    return worker.select(selectCard + QStringLiteral("WHERE Referenz = :referenz LIMIT 1"),
        { { QStringLiteral("referenz"), *key } }, [](WorkerRows &found) -> std::optional<ContactRow> {
            if (!found.next())
                return std::nullopt;
            return rowOf(found, cardColumns);
        });
}

} // namespace kalvero::server
