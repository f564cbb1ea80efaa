#include "contracts/depotbewertung.h"

#include "core/datamodule/dm2.h"
#include "core/start/seams.h"
#include "core/upkeep/datenpflege.h"
#include "dbadmin/depotbewertungsstand.h"
#include "platform/app/clock.h"
#include "platform/db/centrounding.h"
#include "platform/db/connection.h"

#include <QDateTime>
#include <QSqlQuery>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::roundedToCentsSql;
namespace stand = kalvero::schema::depotbewertungsstand;

namespace depotbewertung {

namespace {

// Whole days from one date to the other, the time of day left out.
QString tage(const Connection &db, const QString &von, const QString &bis)
{
    return db.pick(u"(julianday(date(%2)) - julianday(date(%1)))"_s, u"(CAST(%2 AS DATE) - CAST(%1 AS DATE))"_s)
        .arg(von, bis);
}

// A rate that is empty or not positive counts as 1.
QString kursOderEins(const QString &kurs)
{
    return u"CASE WHEN %1 IS NULL OR %1 <= 0 THEN 1.0 ELSE %1 END"_s.arg(kurs);
}

// The new values of the positions (all, or those of the condition on d), built in layers: the inputs
// after the guards and the price tables, the amounts and days, the result, development and
// yield. Columns: nr and the names of the columns written.
QString neueWerte(const Connection &db, const QString &auswahl)
{
    // Both engines would pull the layers into one another and compute a value (and its
    // rounding) once for every use; an offset keeps each layer computed once per row.
    const QString schicht = db.pick(u" LIMIT -1 OFFSET 0"_s, u" OFFSET 0"_s);
    const QString heute = db.pick(u":heute"_s, u"CAST(:heute AS TIMESTAMP)"_s);
    const QString kauf = kursOderEins(u"d.Devisenkurs_Kauf"_s);
    const QString faktor = u"CASE WHEN w.ISIN IS NULL THEN d.Kursfaktor ELSE w.Kursfaktor END"_s;
    const QString eingaben
        = u"SELECT d.Nummer AS nr, d.Kaufkurs AS kaufkurs, d.Anzahl AS anzahl, d.Verkaufkurs AS verkaufkurs,"
          " d.Kaufdatum AS kaufdatum, d.Verkaufdatum AS verkaufdatum, d.Rendite AS bisherigerendite,"
          " COALESCE(d.SonstigerErtrag, 0.0) AS sonstigerertrag,"
          " %1 AS devisenkurs_kauf, %2 AS devisenkurs_verkauf,"
          " CASE WHEN x.DWKN IS NOT NULL THEN %3"
          " WHEN d.Devisenkurs_Bewertung IS NULL THEN %1"
          " WHEN d.Devisenkurs_Bewertung <= 0 THEN 1.0 ELSE d.Devisenkurs_Bewertung END AS devisenkurs_bewertung,"
          " CASE WHEN w.ISIN IS NULL THEN %4 ELSE w.Datum END AS kursdatum,"
          " CASE WHEN w.ISIN IS NULL THEN 0.0 ELSE w.Kurs END AS bewertungkurs,"
          " CASE WHEN w.ISIN IS NULL THEN d.RisikoKlasse ELSE w.Risikoklasse END AS risikoklasse,"
          " CASE WHEN w.ISIN IS NULL THEN d.Branche ELSE w.Branche END AS branche,"
          " CASE WHEN w.ISIN IS NULL THEN d.Bezeichnung ELSE w.%5 END AS bezeichnung,"
          " CASE WHEN %6 >= 1 THEN %6 ELSE 1.0 END AS kursfaktor,"
          " CASE WHEN w.ISIN IS NULL THEN FALSE ELSE COALESCE(w.datenpool, FALSE) END AS datenpool"
          " FROM depot d LEFT JOIN WKN w ON w.ISIN = d.ISIN LEFT JOIN Devisen x ON x.DWKN = d.DWKN"_s.arg(
              kauf, kursOderEins(u"d.Devisenkurs_Verkauf"_s), kursOderEins(u"x.Kurs"_s), heute,
              db.quoteIdentifier(u"W-Bezeichnung"_s), faktor)
        + (auswahl.isEmpty() ? QString() : u" WHERE "_s + auswahl) + schicht;
    const QString betraege
        = u"SELECT k.*, %1 AS kaufbetrag, %2 AS verkaufbetrag, %3 AS bewertung,"
          " CASE WHEN k.verkaufdatum IS NULL THEN %4 ELSE %5 END AS tage FROM (%6) k"_s.arg(
              roundedToCentsSql(db, u"k.kaufkurs * k.anzahl / k.kursfaktor / k.devisenkurs_kauf"_s),
              roundedToCentsSql(db, u"k.verkaufkurs / k.devisenkurs_verkauf * k.anzahl / k.kursfaktor"_s),
              roundedToCentsSql(db, u"k.bewertungkurs / k.devisenkurs_bewertung / k.kursfaktor * k.anzahl"_s),
              tage(db, u"k.kaufdatum"_s, u"k.kursdatum"_s), tage(db, u"k.kaufdatum"_s, u"k.verkaufdatum"_s),
              eingaben)
        + schicht;
    const QString erfolg = u"SELECT a.*, CASE WHEN a.verkaufdatum IS NULL"
                           " THEN a.bewertung - a.kaufbetrag + a.sonstigerertrag"
                           " ELSE a.verkaufbetrag - a.kaufbetrag + a.sonstigerertrag END AS erfolg FROM (%1) a"_s.arg(
                               betraege)
        + schicht;
    return u"SELECT b.*, %1 AS entwicklung,"
           " CASE WHEN b.tage > 0 THEN %2 ELSE b.bisherigerendite END AS rendite FROM (%3) b"_s.arg(
               roundedToCentsSql(db, u"b.erfolg / NULLIF(b.kaufbetrag, 0) * 100"_s),
               roundedToCentsSql(db, u"(b.erfolg / b.tage * 360) / NULLIF(b.kaufbetrag, 0) * 100"_s), erfolg)
        + schicht;
}

// spalte among the values of the subquery auswahl. PostgreSQL estimates the rows of a subquery
// of changed keys badly (every price row of a small change, millions of positions) and then
// reads every position; an array is one value to it, so it looks the few keys up in the index.
QString unter(const Connection &db, const QString &spalte, const QString &auswahl)
{
    return db.pick(u"%1 IN (%2)"_s, u"%1 = ANY(ARRAY(%2))"_s).arg(spalte, auswahl);
}

// The positions whose values can have changed since the valuation of the day bisher: those
// written since, those whose price or rate row changed (added and deleted rows too) and, on
// another day, those without a price row, whose price date is the day.
QString zuBewerten(Connection &db, const QDate &bisher, const QDate &heute, const stand::Preisaenderungen &geaendert)
{
    QStringList teile { u"SELECT Nummer FROM %1"_s.arg(stand::neuBewerten) };
    if (geaendert.wertpapiere)
        teile << u"SELECT p.Nummer FROM depot p WHERE "_s + unter(db, u"p.ISIN"_s, stand::geaenderteWertpapiere(db));
    if (geaendert.devisen)
        teile << u"SELECT p.Nummer FROM depot p WHERE "_s + unter(db, u"p.DWKN"_s, stand::geaenderteDevisen(db));
    // The securities without a price row: the positions' distinct ISINs, one step through their
    // index per security (instead of a read of every position), less those of the price list.
    // Their positions through that index; those without an ISIN apart, as an OR would keep the
    // engine from using the index.
    if (bisher != heute)
        teile << u"SELECT Nummer FROM depot WHERE ISIN IS NULL"_s
              << u"SELECT p.Nummer FROM depot p WHERE "_s
                + unter(db, u"p.ISIN"_s,
                    u"WITH RECURSIVE i(ISIN) AS (SELECT MIN(ISIN) FROM depot UNION ALL SELECT (SELECT MIN(q.ISIN)"
                    " FROM depot q WHERE q.ISIN > i.ISIN) FROM i WHERE i.ISIN IS NOT NULL)"
                    " SELECT ISIN FROM i WHERE ISIN IS NOT NULL EXCEPT SELECT ISIN FROM WKN"_s);
    return unter(db, u"d.Nummer"_s, teile.join(u" UNION "_s));
}

// Whether more than half of the price rows differ from the ones the last valuation read.
bool neuePreisliste(Connection &db)
{
    return db.scalar(u"SELECT COUNT(*) FROM (%1) g"_s.arg(stand::geaenderteWertpapiere(db))).toInt() * 2
        > db.scalar(u"SELECT COUNT(*) FROM WKN"_s).toInt();
}

// Writes the new values of the positions of the condition (all when it is empty), a row only
// when one of its values changes.
void bewerten(Connection &db, const QDate &heute, const QString &auswahl)
{
    QStringList zuweisungen;
    QStringList unterschiede;
    for (const QString &spalte : stand::bewerteteSpalten()) {
        const QString neu = u"n."_s + spalte.toLower();
        zuweisungen << u"%1 = %2"_s.arg(spalte, neu);
        unterschiede << u"depot.%1 IS DISTINCT FROM %2"_s.arg(spalte, neu);
    }
    // PostgreSQL compiles this wide statement just in time when it expects many rows: about a
    // second of a connect's few seconds, for a computation that is a small part of the run.
    // Over many positions it would join the new values to depot by hashing every position,
    // which does not fit the join's memory: both sides went to temporary files in batches (a
    // third of the run over all). Each position's row is found by its key instead.
    const QStringList einstellungen = db.sqldb() ? QStringList { u"jit"_s, u"enable_hashjoin"_s } : QStringList();
    for (const QString &einstellung : einstellungen)
        db.exec(u"SET LOCAL %1 = off"_s.arg(einstellung));
    db.exec(u"UPDATE depot SET %1 FROM (%2) n WHERE depot.Nummer = n.nr AND (%3)"_s.arg(
                zuweisungen.join(u", "_s), neueWerte(db, auswahl), unterschiede.join(u" OR "_s)),
        { { u"heute"_s, QDateTime(heute, QTime(0, 0)) } });
    for (const QString &einstellung : einstellungen)
        db.exec(u"SET LOCAL %1 = DEFAULT"_s.arg(einstellung));
}

// The positions the record names, locked against other writers on PostgreSQL until the
// transaction ends (SQLite has one writer at a time), so none of them changes between its
// valuation and the removal of its record row.
QList<qlonglong> vermerktePositionen(Connection &db)
{
    QList<qlonglong> nummern;
    QSqlQuery zeilen = db.exec(u"SELECT d.Nummer FROM depot d WHERE d.Nummer IN (SELECT Nummer FROM %1)%2"_s.arg(
        stand::neuBewerten, db.pick(QString(), u" ORDER BY d.Nummer FOR UPDATE"_s)));
    while (zeilen.next())
        nummern << zeilen.value(0).toLongLong();
    return nummern;
}

} // namespace

void kalkdepotwerte(Connection &db, const QDate &heute)
{
    db.transaction([&] {
        ohneMaschinencode(db);
        // Positions, prices and rates written meanwhile by another workstation wait, so none is
        // written after the record of changes was read and before it is emptied.
        if (db.sqldb()) {
            db.exec(u"LOCK TABLE WKN, Devisen IN SHARE MODE"_s);
            db.exec(u"LOCK TABLE depot IN SHARE ROW EXCLUSIVE MODE"_s);
        }
        stand::eigeneSchreibvorgaengeAuslassen(db, true);
        const bool bereit = stand::bereit(db);
        const QDate bisher = bereit ? stand::bewertetAm(db) : QDate();
        const stand::Preisaenderungen geaendert = bereit ? stand::preisaenderungen(db) : stand::Preisaenderungen {};
        // After a new price list (most prices changed) the run over all leaves the same values
        // and spares looking up the positions of each changed price.
        const bool alle = !bisher.isValid() || (geaendert.wertpapiere && neuePreisliste(db));
        bewerten(db, heute, alle ? QString() : zuBewerten(db, bisher, heute, geaendert));
        if (bereit)
            stand::vermerken(db, heute, geaendert);
        stand::eigeneSchreibvorgaengeAuslassen(db, false);
    });
}

void gespeicherteBewerten(Connection &db, const QDate &heute)
{
    // Without its triggers the record may miss the saved position: the full routine values all.
    // A record of many positions (an import) is the connect's work.
    const int wenigePositionen = 1000;
    if (!stand::bereit(db)
        || db.scalar(u"SELECT COUNT(*) FROM %1"_s.arg(stand::neuBewerten)).toInt() > wenigePositionen) {
        kalkdepotwerte(db, heute);
        return;
    }
    db.transaction([&] {
        stand::eigeneSchreibvorgaengeAuslassen(db, true);
        const QList<qlonglong> nummern = vermerktePositionen(db);
        if (!nummern.isEmpty()) {
            QStringList liste;
            for (const qlonglong nummer : nummern)
                liste << QString::number(nummer);
            const QString auswahl = u"Nummer IN (%1)"_s.arg(liste.join(u", "_s));
            bewerten(db, heute, u"d."_s + auswahl);
            db.exec(u"DELETE FROM %1 WHERE %2"_s.arg(stand::neuBewerten, auswahl));
        }
        stand::eigeneSchreibvorgaengeAuslassen(db, false);
    });
}

void kalkdepotwerte2(Connection &db, const QDate &heute)
{
    db.transaction([&] {
        db.exec(u"INSERT INTO ErtraegeDepot (ID, NummerDepot, Datum, Bezeichnung, Betrag)"
                " SELECT %1, d.Nummer, COALESCE(d.Verkaufdatum, %2), 'übernommen', d.SonstigerErtrag"
                " FROM depot d WHERE d.SonstigerErtrag <> 0"
                " AND NOT EXISTS (SELECT 1 FROM ErtraegeDepot e WHERE e.NummerDepot = d.Nummer)"_s.arg(
                    neueGuidSql(db), db.pick(u":heute"_s, u"CAST(:heute AS TIMESTAMP)"_s)),
            { { u"heute"_s, QDateTime(heute, QTime(0, 0)) } });
    });
}

void verdrahten()
{
    StartSeams &s = seams();
    s.kalkdepotwerte2 = [] { kalkdepotwerte2(*DM2->ADOConnection1, kalvero::Clock::today()); };
    s.kalkdepotwerte = [] { kalkdepotwerte(*DM2->ADOConnection1, kalvero::Clock::today()); };
    s.gespeicherteDepotwerte = [] { gespeicherteBewerten(*DM2->ADOConnection1, kalvero::Clock::today()); };
}

} // namespace depotbewertung
