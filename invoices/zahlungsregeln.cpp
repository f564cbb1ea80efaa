/*
 * Computes payment amounts, reduction and status for an invoice row, builds the SQL for open and
 * overdue lists with their footer sums, and sets dunning marks. The row functions read the inputs
 * from the dataset, calculate in whole cents and write the results back in euros, leaving the row
 * in edit for the caller to save. Inputs must therefore be set before neuBerechnen() is called, as
 * kuerzungAutomatisch() and vollzahlungEintragen() do. Lists and sums share offenBedingung(), so
 * they agree on what counts as open.
 */
#include "invoices/zahlungsregeln.h"

#include "platform/app/error.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

#include <cmath>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
using kalvero::db::DatasetState;

namespace zahlungsregeln {

namespace {

void bearbeiten(Dataset &rechnung)
{
    if (rechnung.state() == DatasetState::Browse)
        rechnung.edit();
}

// A whole number of cents from a euro quotient, rounded half up as the original computes it.
qint64 ganzeCent(double wert)
{
    // Halves go towards the larger value for negatives too: 2.5 becomes 3, but -2.5 becomes -2,
    // where std::round would give -3.
    return static_cast<qint64>(std::floor(wert + 0.5));
}

} // namespace

void neuBerechnen(Dataset &rechnung)
{
    bearbeiten(rechnung);
    const Abschlusseingaben e = abschlusseingaben(rechnung);
    const Abschluss a = rechnungsabschluss(e);
    abschlussbetraegeSetzen(rechnung, a);
    rechnung.setValue(u"Status"_s, zahlungsstatus(a.restbetrag, e.bruttosumme));
}

qint64 automatischeKuerzung(const Abschlusseingaben &e)
{
    if (e.zahlungsbetrag == 0)
        throw kalvero::Error(ohneZahlungsbetragText());
    // At exactly 100 the division below would be by zero, and above it the sign would flip.
    if (e.skontosatz >= 100)
        throw kalvero::Error(skontoVollText());
    Abschlusseingaben ohne = e;
    ohne.kuerzung = 0;
    // Example: 116.62 paid, 19 % VAT and 2 % discount give a net of 98.00, then 98.00 / 98 * 100 =
    // 100.00 before discount. With a net sum of 105.00 the trial reduction is 5.00.
    const qint64 nettoDerZahlung = ganzeCent(inEuro(e.zahlungsbetrag) / (e.satz1 + 100.0) * 10000.0);
    const qint64 nettoVorSkonto
        = ganzeCent(static_cast<double>(nettoDerZahlung) / 100.0 / (100.0 - e.skontosatz) * 10000.0);
    ohne.kuerzung = e.nettosumme - nettoVorSkonto;
    // A full calculation with the trial reduction shows what rounding leaves open, and that rest
    // is added.
    return ohne.kuerzung + rechnungsabschluss(ohne).restbetrag;
}

void kuerzungAutomatisch(Dataset &rechnung)
{
    // Calculated before the row goes into edit, because this can throw and the row must then stay
    // untouched.
    const qint64 kuerzung = automatischeKuerzung(abschlusseingaben(rechnung));
    bearbeiten(rechnung);
    rechnung.setValue(u"Kürzung"_s, inEuro(kuerzung));
    neuBerechnen(rechnung);
}

void vollzahlungEintragen(Dataset &rechnung, const QDate &zahlungsdatum)
{
    bearbeiten(rechnung);
    // An invalid date, the default argument, keeps the payment date already in the row.
    if (zahlungsdatum.isValid())
        rechnung.setValue(u"Zahlungsdatum"_s, QDateTime(zahlungsdatum, QTime(0, 0)));
    rechnung.setValue(u"Zahlungsbetrag"_s, inEuro(inCent(rechnung.value(u"Bruttosumme"_s).toDouble())));
    neuBerechnen(rechnung);
}

QString ohneZahlungsbetragText()
{
    return u"Bitte erst einen Zahlungsbetrag eingeben."_s;
}

QString skontoVollText()
{
    return u"Bei einem Skonto von 100 % oder mehr lässt sich keine Kürzung berechnen. Bitte den Skontosatz "
           "prüfen."_s;
}

QString offenBedingung(const QString &tabelle)
{
    const QString spalte = tabelle.isEmpty() ? u"Restbetrag"_s : tabelle + u".Restbetrag"_s;
    // Half a cent as the limit hides floating-point residue such as 0.003, while an overpayment of
    // -0.01 still counts as open. A NULL amount fails the comparison and is not open.
    return u"ABS(%1) >= 0.005"_s.arg(spalte);
}

QString offenePostenSql(bool alle)
{
    return alle ? u"SELECT * FROM Rechnung"_s : u"SELECT * FROM Rechnung WHERE "_s + offenBedingung();
}

QString ueberfaelligePostenSql()
{
    return u"SELECT r.*, z.TageMahnung1, z.TageMahnung2, z.TageMahnung3 FROM Rechnung r"
           " LEFT JOIN Zahlungsbedingung z ON z.Zahlungsbedingung = r.Zahlungsbedingung"
           " WHERE "_s
        + offenBedingung(u"r"_s) + u" AND r.Fälligkeit < :morgen"_s;
}

QString listensortierung()
{
    return u"Kundennummer, Jahr, Nummerkomplett"_s;
}

Fusssummen fusssummen(kalvero::db::Connection &db, const std::optional<QDate> &morgen)
{
    QString sql = u"SELECT SUM(Nettosumme), SUM(Bruttosumme), SUM(Restbetrag) FROM Rechnung WHERE "_s
        + offenBedingung();
    QVariantMap parameter;
    if (morgen) {
        sql += u" AND Fälligkeit < :morgen"_s;
        parameter.insert(u"morgen"_s, QDateTime(*morgen, QTime(0, 0)));
    }
    const std::optional<QSqlRecord> zeile = db.firstRowPrepared(sql, parameter);
    if (!zeile)
        return {};
    return { inEuro(inCent(zeile->value(0).toDouble())), inEuro(inCent(zeile->value(1).toDouble())),
        inEuro(inCent(zeile->value(2).toDouble())) };
}

int mahnstufe(const QString &berichtsname)
{
    // The whole name must match, in any case: "mahnung2" gives 2, "Mahnung20" gives 0.
    for (int stufe = 1; stufe <= 3; ++stufe)
        if (berichtsname.compare(u"Mahnung%1"_s.arg(stufe), Qt::CaseInsensitive) == 0)
            return stufe;
    return 0;
}

bool mahnstufeMarkieren(Dataset &rechnung, int stufe, const QDate &heute)
{
    if (stufe < 1 || stufe > 3)
        return false;
    const QString marke = u"Mahnung%1"_s.arg(stufe);
    // Tested before the row goes into edit, so a level already marked leaves both date and dataset
    // state alone.
    if (rechnung.value(marke).toBool())
        return false;
    bearbeiten(rechnung);
    rechnung.setValue(marke, true);
    rechnung.setValue(marke + u"Datum"_s, QDateTime(heute, QTime(0, 0)));
    return true;
}

} // namespace zahlungsregeln
