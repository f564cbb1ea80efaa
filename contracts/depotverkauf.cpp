/*
 * Reads and checks the entries of a sale and books it on the depot table. The expected order is
 * verkaufPruefen, then verkaufswerte, then positionVerkaufen, since the later two do not repeat
 * the checks. A partial sale splits the position: the old number becomes the sold part, and a new
 * row takes the rest together with its share of the other income.
 */
#include "contracts/depotverkauf.h"

#include "contracts/depotbewertung.h"
#include "core/upkeep/datenpflege.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;

// German notation applies: "1.234,5" gives 1234.5. Empty or unreadable text gives nullopt, which
// keeps it distinct from an entered 0.
std::optional<double> zahlLesen(const QString &text)
{
    bool ok = false;
    const double zahl = QLocale(QLocale::German).toDouble(text.trimmed(), &ok);
    // The locale also reads "nan" and "inf", which would pass every range check.
    if (!ok || !std::isfinite(zahl))
        return std::nullopt;
    return zahl;
}

QDate datumLesen(const QString &text)
{
    const QString t = text.trimmed();
    for (const QString &form : { u"d.M.yyyy"_s, u"d.M.yy"_s }) {
        QDate datum = QDate::fromString(t, form);
        if (datum.isValid()) {
            // Qt reads a two-digit year as 19yy, so "5.3.24" first becomes 1924 and is moved to
            // 2024. Years typed with four digits stay as they are.
            if (form.endsWith(u"yy"_s) && !form.endsWith(u"yyyy"_s))
                datum = datum.addYears(100);
            return datum;
        }
    }
    return {};
}

// Gathers all complaints instead of stopping at the first; an empty list means the entries are
// valid. Range checks run only on values that could be read. A price or rate of 0 passes but a
// count of 0 does not, and a sale on the purchase date or today is allowed. Without a valid
// purchase date that comparison is skipped.
QStringList verkaufPruefen(const Verkaufseingabe &eingabe, double bestand, const QDate &kaufdatum, const QDate &heute)
{
    QStringList meldungen;
    const std::optional<double> anzahl = zahlLesen(eingabe.anzahl);
    const std::optional<double> devisenkurs = zahlLesen(eingabe.devisenkurs);
    const std::optional<double> verkaufkurs = zahlLesen(eingabe.verkaufkurs);
    const QDate datum = datumLesen(eingabe.verkaufdatum);
    if (!anzahl)
        meldungen << u"Bitte überprüfen Sie die Anzahl"_s;
    if (!devisenkurs)
        meldungen << u"Bitte überprüfen Sie den Devisenkurs-Verkauf"_s;
    if (!verkaufkurs)
        meldungen << u"Bitte überprüfen Sie den Verkaufkurs"_s;
    if (!datum.isValid())
        meldungen << u"Bitte überprüfen Sie das Verkaufdatum"_s;
    if (anzahl && *anzahl <= 0)
        meldungen << u"Bitte überprüfen Sie die Anzahl: "_s + eingabe.anzahl.trimmed();
    if (anzahl && *anzahl > bestand)
        meldungen << u"Bitte überprüfen Sie die Anzahl, diese überschreitet den Bestand"_s;
    if (verkaufkurs && *verkaufkurs < 0)
        meldungen << u"Bitte überprüfen Sie den Verkaufkurs"_s;
    if (devisenkurs && *devisenkurs < 0)
        meldungen << u"Bitte überprüfen Sie den Devisenkurs-Verkauf"_s;
    if (datum.isValid() && kaufdatum.isValid() && datum < kaufdatum)
        meldungen << u"Bitte überprüfen Sie das Verkaufdatum (ist kleiner als Kaufdatum)"_s;
    if (datum.isValid() && datum > heute)
        meldungen << u"Bitte überprüfen Sie das Verkaufdatum (ist größer als das Tagesdatum)"_s;
    return meldungen;
}

// Unreadable entries turn into 0 or an invalid date here, so the result is meaningful only after
// verkaufPruefen has returned an empty list.
Verkaufswerte verkaufswerte(const Verkaufseingabe &eingabe)
{
    return { zahlLesen(eingabe.anzahl).value_or(0), zahlLesen(eingabe.devisenkurs).value_or(0),
        zahlLesen(eingabe.verkaufkurs).value_or(0), datumLesen(eingabe.verkaufdatum) };
}

void sonstigenErtragSummieren(Connection &db, qlonglong nummer)
{
    // A position whose rows were all deleted or cancel out gets 0: a stale amount would come
    // back as a row "übernommen" at the next connect.
    db.exec(u"UPDATE depot SET SonstigerErtrag = (SELECT COALESCE(SUM(e.Betrag), 0.0) FROM ErtraegeDepot e"
            " WHERE e.NummerDepot = depot.Nummer) WHERE Nummer = :n"_s,
        { { u"n"_s, nummer } });
}

namespace {

// Every column of depot but its number, for the copy of a position.
QStringList kopierteSpalten(Connection &db)
{
    // The columns come from the table's definition, so a column added to depot is copied without a
    // change here.
    QStringList spalten;
    for (const auto &spalte : db.resolveTable(u"depot"_s).columns) {
        if (spalte.name.compare(u"Nummer"_s, Qt::CaseInsensitive) != 0)
            spalten << db.quoteIdentifier(spalte.name);
    }
    return spalten;
}

qlonglong restAnlegen(Connection &db, qlonglong nummer, double rest)
{
    QStringList spalten = kopierteSpalten(db);
    // Both lists start out equal, so each column is filled from itself; only the entry for Anzahl
    // is replaced by the remaining count. Nummer is in neither list, and the new row's number
    // comes back through RETURNING.
    QStringList werte = spalten;
    werte[spalten.indexOf(db.quoteIdentifier(u"Anzahl"_s))] = u"CAST(:rest AS DOUBLE PRECISION)"_s;
    QSqlQuery neu = db.exec(u"INSERT INTO depot (%1) SELECT %2 FROM depot WHERE Nummer = :n RETURNING Nummer"_s.arg(
                                spalten.join(u", "_s), werte.join(u", "_s)),
        { { u"n"_s, nummer }, { u"rest"_s, rest } });
    if (!neu.next())
        throw kalvero::db::DbError(u"Die Depotposition %1 wurde nicht gefunden."_s.arg(nummer));
    return neu.value(0).toLongLong();
}

} // namespace

// Returns the number of the new position holding the rest, or nullopt when the whole holding was
// sold. All steps share one transaction, because a split position with undivided income would
// count amounts twice.
std::optional<qlonglong> positionVerkaufen(Connection &db, qlonglong nummer, const Verkaufswerte &werte, const QDate &heute)
{
    std::optional<qlonglong> neu;
    db.transaction([&] {
        const double bestand
            = db.scalar(u"SELECT Anzahl FROM depot WHERE Nummer = :n"_s, { { u"n"_s, nummer } }).toDouble();
        QVariantMap verkauf { { u"n"_s, nummer }, { u"datum"_s, QDateTime(werte.verkaufdatum, QTime(0, 0)) },
            { u"kurs"_s, werte.verkaufkurs }, { u"devisenkurs"_s, werte.devisenkurs }, { u"anzahl"_s, werte.anzahl } };
        if (werte.anzahl < bestand) {
            // The sold share S / N of each income row stays with the sold position.
            const QString anteilSql = u"CAST(:s AS DOUBLE PRECISION) / CAST(:n AS DOUBLE PRECISION)"_s;
            // The copy has to be made before the sale data are written below; otherwise the rest
            // would carry the Verkaufdatum too and no longer count as open.
            neu = restAnlegen(db, nummer, bestand - werte.anzahl);
            // In this map :n is the holding before the sale, while in verkauf it is the position
            // number.
            const QVariantMap anteil { { u"alt"_s, nummer }, { u"neu"_s, *neu }, { u"s"_s, werte.anzahl },
                { u"n"_s, bestand } };
            // Must run before the update that follows, as it needs the full amounts. Selling 40 of
            // 100 with an income of 10 gives the rest 10 - 0.4 * 10 = 6, and the update then
            // leaves 4 with the sold part. The casts in the share prevent an integer division,
            // which would yield 0.
            db.exec(u"INSERT INTO ErtraegeDepot (ID, NummerDepot, Datum, Bezeichnung, Betrag)"
                    " SELECT %1, :neu, Datum, Bezeichnung, Betrag - %2 * Betrag FROM ErtraegeDepot"
                    " WHERE NummerDepot = :alt"_s.arg(neueGuidSql(db), anteilSql),
                anteil);
            db.exec(u"UPDATE ErtraegeDepot SET Betrag = %1 * Betrag WHERE NummerDepot = :alt"_s.arg(anteilSql),
                { { u"alt"_s, nummer }, { u"s"_s, werte.anzahl }, { u"n"_s, bestand } });
            // The copied row still holds the undivided SonstigerErtrag, so both totals are rebuilt
            // from the split income rows.
            sonstigenErtragSummieren(db, *neu);
            sonstigenErtragSummieren(db, nummer);
        }
        db.exec(u"UPDATE depot SET Verkaufdatum = :datum, Devisenkurs_Verkauf = :devisenkurs,"
                " Verkaufkurs = :kurs, Anzahl = :anzahl WHERE Nummer = :n"_s,
            verkauf);
        // Both positions are recorded as changed: the valuation values them.
        depotbewertung::gespeicherteBewerten(db, heute);
    });
    return neu;
}
