#include "server/contactqueries.h"

#include "dbadmin/kontaktsuchmuster.h"
#include "platform/db/values.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>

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

QList<ContactRow> searchContacts(WorkerConnection &worker, const QString &suchbegriff,
    const schema::kontaktsuchindex::Teilhaeufigkeit *teilhaeufigkeit)
{
    // The surname is matched as the program's quick search matches it (folded as the search
    // indexes fold it, through the trigram index where it can serve the text), with only "%" and
    // "_" as wildcards; the customer number as typed. Each part gives its first rows in the
    // database's own order, told apart by their last column; the rows of both in the order of the
    // keys, each once, make the list. They are merged here: SQLite's UNION and ORDER BY cost more
    // than the search.
    // SQLite runs the parts of a compound statement one after the other: the surname's statement
    // follows as it is, its limit counting the customer number's rows too, and reading stops after
    // its first rows (as a subquery, each of its values would be copied once more). PostgreSQL may
    // interleave the parts: there the surname's statement keeps its own limit.
    const bool sqlite = !worker.connection().sqldb();
    const schema::kontaktsuchindex::Trefferabfrage nachnamen = schema::kontaktsuchindex::nachnamenMitTeil(
        worker.connection(), suchbegriff, sqlite ? 2 * maxSearchHits : maxSearchHits, teilhaeufigkeit);
    static const QString kundennummern = QStringLiteral("SELECT *, 0 FROM (%1WHERE Kundennummer = :kundennummer "
                                                        "LIMIT %2) AS kundennummern UNION ALL ")
                                             .arg(selectListRow, QString::number(maxSearchHits));
    const QString sql = sqlite
        ? kundennummern + nachnamen.sql
        : kundennummern + QStringLiteral("SELECT * FROM (") + nachnamen.sql + QStringLiteral(") AS nachnamen");
    QVariantMap parameter = nachnamen.parameter;
    parameter.insert(QStringLiteral("kundennummer"), suchbegriff);
    struct Found
    {
        QList<double> keys;
        QList<ContactRow> rows;
    };
    Found found = worker.select(sql, parameter, [](WorkerRows &rows) {
        constexpr int partColumn = listColumns;
        Found found;
        found.keys.reserve(2 * maxSearchHits);
        found.rows.reserve(2 * maxSearchHits);
        int surnames = 0;
        while (surnames < maxSearchHits && rows.next()) {
            found.keys.append(rows.number(0));
            found.rows.append(rowOf(rows, listColumns));
            if (rows.number(partColumn) == 1)
                ++surnames;
        }
        return found;
    });
    // The rows' positions in the order of their keys, each key once.
    QList<qsizetype> order(found.keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return found.keys[a] < found.keys[b]; });
    order.erase(std::unique(order.begin(), order.end(),
                    [&](qsizetype a, qsizetype b) { return found.keys[a] == found.keys[b]; }),
        order.end());
    QList<ContactRow> rows;
    rows.reserve(std::min<qsizetype>(order.size(), maxSearchHits));
    for (const qsizetype position : order) {
        if (rows.size() == maxSearchHits)
            break;
        rows.append(std::move(found.rows[position]));
    }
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
