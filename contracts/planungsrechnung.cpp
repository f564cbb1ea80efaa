/*
 * Computes the planning figures inside the database and supplies the small rules around them.
 * Contract figures are summed per year and product group into PlanungIst, which is refilled on
 * each run, and are carried from there into Planung. The yearly sums are then read from Planung by
 * the statement of jahressummenSql. The year context lives in pw(), where the planning window
 * picks it up for its time-proportional figures and the day label.
 */
#include "contracts/planungsrechnung.h"

#include "core/common/programmwerte.h"
#include "platform/db/connection.h"

#include <QDateTime>
#include <cmath>

using namespace Qt::StringLiterals;

namespace planung {

namespace {

// The calendar year of the statistics date, as a number on either engine.
const QString jahrSqlite = u"CAST(strftime('%Y', a.Datum) AS INTEGER)"_s;
const QString jahrPostgres = u"CAST(EXTRACT(YEAR FROM a.Datum) AS integer)"_s;

// The actual figures per year and product group. The product is named by its key within its
// institute, so a key that two institutes use counts each contract once. A group is one row
// even where its products spell the group's name differently.
QString istZahlenSql(const QString &jahr)
{
    // The single arg() call fills both places of %1, so SELECT and GROUP BY use the same year
    // expression. The inner join drops contracts whose key and institute match no product;
    // COALESCE turns a sum over nothing but nulls into 0.
    return u"INSERT INTO PlanungIst (Jahr, Produktgruppe, PGText, IstUmsatz, IstProvision, IstBewertung)"
           " SELECT %1, p.Produktgruppe, MAX(p.PGText), COALESCE(SUM(a.UmsatzEuro), 0),"
           " COALESCE(SUM(a.ProvEuro), 0), COALESCE(SUM(a.Bewertung), 0)"
           " FROM abschl a INNER JOIN PRODUKT p ON p.Produktschluessel = a.Produktschluessel"
           " AND p.Institut = a.Institut WHERE a.Datum IS NOT NULL GROUP BY %1, p.Produktgruppe"_s.arg(jahr);
}

// actual / plan × 100 where the plan is above 0, else empty: the same on both engines.
QString anteil(const QString &zaehler, const QString &nenner)
{
    // Both texts are filled in by one arg() call, so neither is searched for markers again. A CASE
    // without ELSE yields null. An actual of 150 against a plan of 200 gives 150 * 100 / 200 = 75.
    return u"CASE WHEN %2 > 0 THEN %1 * 100 / %2 END"_s.arg(zaehler, nenner);
}

} // namespace

// 1 March 2024 gives year 2024, 366 days and day 61.
Planjahr jahreskontext(const QDate &heute)
{
    return { heute.year(), heute.daysInYear(), heute.dayOfYear() };
}

void jahreskontextSetzen(const QDate &heute)
{
    const Planjahr jahr = jahreskontext(heute);
    pw().planjahr = jahr.jahr;
    pw().planjahrtage = jahr.tage;
    pw().planjahrtag = jahr.tag;
}

void istZahlenNeuBerechnen(kalvero::db::Connection &db)
{
    db.transaction([&] {
        db.exec(u"UPDATE Planung SET PlanUmsatz = COALESCE(PlanUmsatz, 0),"
                " PlanProvision = COALESCE(PlanProvision, 0), PlanBewertung = COALESCE(PlanBewertung, 0),"
                " IstUmsatz = COALESCE(IstUmsatz, 0), IstProvision = COALESCE(IstProvision, 0),"
                " IstBewertung = COALESCE(IstBewertung, 0)"
                " WHERE PlanUmsatz IS NULL OR PlanProvision IS NULL OR PlanBewertung IS NULL"
                " OR IstUmsatz IS NULL OR IstProvision IS NULL OR IstBewertung IS NULL"_s);
        // Emptied first, because the next statement inserts all groups anew and old rows would
        // remain beside them.
        db.exec(u"DELETE FROM PlanungIst"_s);
        db.exec(db.pick(istZahlenSql(jahrSqlite), istZahlenSql(jahrPostgres)));
        // The cast is needed because PostgreSQL rounds to a number of places only for NUMERIC. A
        // commission of 1234.50 on a turnover of 40000 gives 3.08625, stored as 3.09.
        db.exec(u"UPDATE PlanungIst SET IstRatio = ROUND(CAST(IstProvision * 100 / IstUmsatz AS NUMERIC), 2)"
                " WHERE IstUmsatz <> 0"_s);
        // The following update reaches just the rows with a match in PlanungIst; without this
        // reset, a group whose contracts are gone would keep its old figures.
        db.exec(u"UPDATE Planung SET IstUmsatz = 0, IstProvision = 0, IstBewertung = 0, IstRatio = 0"_s);
        db.exec(u"UPDATE Planung SET IstUmsatz = i.IstUmsatz, IstProvision = i.IstProvision,"
                " IstBewertung = i.IstBewertung, IstRatio = i.IstRatio FROM PlanungIst i"
                " WHERE i.Jahr = Planung.Jahr AND i.Produktgruppe = Planung.Produktgruppe"_s);
        // No target columns are named here; where they are null afterwards, the first statement of
        // the next run sets them to 0.
        db.exec(u"INSERT INTO Planung (Jahr, Produktgruppe, PGText, IstUmsatz, IstProvision, IstBewertung,"
                " IstRatio) SELECT i.Jahr, i.Produktgruppe, i.PGText, i.IstUmsatz, i.IstProvision,"
                " i.IstBewertung, i.IstRatio FROM PlanungIst i WHERE NOT EXISTS (SELECT 1 FROM Planung p"
                " WHERE p.Jahr = i.Jahr AND p.Produktgruppe = i.Produktgruppe)"_s);
        // Comes last because it needs the new actual figures and must also cover the rows just
        // inserted.
        db.exec(u"UPDATE Planung SET PlanRatio = "_s + anteil(u"PlanProvision"_s, u"PlanUmsatz"_s)
            + u", ZielerreichungUmsatz = "_s + anteil(u"IstUmsatz"_s, u"PlanUmsatz"_s)
            + u", ZielerreichungProvision = "_s + anteil(u"IstProvision"_s, u"PlanProvision"_s)
            + u", ZielerreichungBewertung = "_s + anteil(u"IstBewertung"_s, u"PlanBewertung"_s));
    });
}

// With nurJahr the caller has to set the parameter before opening. A year without planning rows
// gives an empty result, not a row of zeros.
QString jahressummenSql(bool nurJahr)
{
    return u"SELECT Jahr, SUM(PlanUmsatz) AS JPlanUmsatz, SUM(PlanProvision) AS JPlanProvision,"
           " SUM(PlanBewertung) AS JPlanBewertung, SUM(IstUmsatz) AS JIstUmsatz,"
           " SUM(IstProvision) AS JIstProvision, SUM(IstBewertung) AS JIstBewertung FROM Planung"_s
        + (nurJahr ? u" WHERE Jahr = :jahr"_s : QString()) + u" GROUP BY Jahr ORDER BY Jahr"_s;
}

int smileybild(double plansumme, const std::optional<double> &zielerreichung)
{
    if (plansumme < 1)
        return 0;
    // NaN needs its own test: it compares false with both 90 and 100 and would otherwise end up as
    // image 3.
    if (!zielerreichung || std::isnan(*zielerreichung) || *zielerreichung < 90)
        return 1;
    return *zielerreichung < 100 ? 2 : 3;
}

QString panelTitel(const QDateTime &jetzt)
{
    return u"Zielerreichung  zuletzt aktualisiert: "_s + jetzt.toString(u"dd.MM.yyyy hh:mm:ss"_s);
}

// Each arg() fills the lowest marker left, so the order year, day, number of days must stay as it
// is.
QString tagestext(const Planjahr &jahr)
{
    return u"zeitanteiliger Zielerreichungsgrad wird für das Jahr %1 ermittelt, es ist Tag %2 von insgesamt %3 "
           "Tagen."_s.arg(jahr.jahr)
        .arg(jahr.tag)
        .arg(jahr.tage);
}

} // namespace planung
