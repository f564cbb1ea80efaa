#include "contracts/depotbewertung.h"

#include "core/datamodule/dm2.h"
#include "core/start/seams.h"
#include "core/upkeep/datenpflege.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"

#include <QDateTime>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;

namespace depotbewertung {

namespace {

// The database's round to cents; SQLite's round and PostgreSQL's round of the decimal value
// give the same cents for the same double.
QString gerundet(const Connection &db, const QString &ausdruck)
{
    return db.pick(u"round(%1, 2)"_s, u"CAST(round(CAST(%1 AS NUMERIC), 2) AS DOUBLE PRECISION)"_s).arg(ausdruck);
}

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

// The new values of the positions (all, or the one of :nummer), built in layers: the inputs
// after the guards and the price tables, the amounts and days, the result, development and
// yield. Columns: nr and the names of the columns written.
QString neueWerte(const Connection &db, bool einePosition)
{
    // PostgreSQL would pull the layers into one another and compute a value (and its costly
    // decimal rounding) once for every use; OFFSET 0 keeps each layer computed once per row.
    // SQLite computes faster with the layers pulled together.
    const QString schicht = db.pick(QString(), u" OFFSET 0"_s);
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
        + (einePosition ? u" WHERE d.Nummer = :nummer"_s : QString()) + schicht;
    const QString betraege
        = u"SELECT k.*, %1 AS kaufbetrag, %2 AS verkaufbetrag, %3 AS bewertung,"
          " CASE WHEN k.verkaufdatum IS NULL THEN %4 ELSE %5 END AS tage FROM (%6) k"_s.arg(
              gerundet(db, u"k.kaufkurs * k.anzahl / k.kursfaktor / k.devisenkurs_kauf"_s),
              gerundet(db, u"k.verkaufkurs / k.devisenkurs_verkauf * k.anzahl / k.kursfaktor"_s),
              gerundet(db, u"k.bewertungkurs / k.devisenkurs_bewertung / k.kursfaktor * k.anzahl"_s),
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
               gerundet(db, u"b.erfolg / NULLIF(b.kaufbetrag, 0) * 100"_s),
               gerundet(db, u"(b.erfolg / b.tage * 360) / NULLIF(b.kaufbetrag, 0) * 100"_s), erfolg)
        + schicht;
}

// The columns the valuation writes, by their names in neueWerte.
const QStringList &geschriebeneSpalten()
{
    static const QStringList spalten { u"Kursdatum"_s, u"Bewertungkurs"_s, u"SonstigerErtrag"_s,
        u"Devisenkurs_Kauf"_s, u"Devisenkurs_Verkauf"_s, u"Devisenkurs_Bewertung"_s, u"datenpool"_s,
        u"RisikoKlasse"_s, u"Branche"_s, u"Bezeichnung"_s, u"Kursfaktor"_s, u"Kaufbetrag"_s,
        u"Verkaufbetrag"_s, u"Bewertung"_s, u"Tage"_s, u"Erfolg"_s, u"Entwicklung"_s, u"Rendite"_s };
    return spalten;
}

void bewerten(Connection &db, const QDate &heute, std::optional<qlonglong> nummer)
{
    QStringList zuweisungen;
    QStringList unterschiede;
    for (const QString &spalte : geschriebeneSpalten()) {
        const QString neu = u"n."_s + spalte.toLower();
        zuweisungen << u"%1 = %2"_s.arg(spalte, neu);
        unterschiede << u"depot.%1 IS DISTINCT FROM %2"_s.arg(spalte, neu);
    }
    const QString sql = u"UPDATE depot SET %1 FROM (%2) n WHERE depot.Nummer = n.nr AND (%3)"_s.arg(
        zuweisungen.join(u", "_s), neueWerte(db, nummer.has_value()), unterschiede.join(u" OR "_s));
    QVariantMap parameter { { u"heute"_s, QDateTime(heute, QTime(0, 0)) } };
    if (nummer)
        parameter.insert(u"nummer"_s, *nummer);
    db.transaction([&] {
        ohneMaschinencode(db);
        db.exec(sql, parameter);
    });
}

} // namespace

void kalkdepotwerte(Connection &db, const QDate &heute)
{
    bewerten(db, heute, std::nullopt);
}

void positionBewerten(Connection &db, qlonglong nummer, const QDate &heute)
{
    bewerten(db, heute, nummer);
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

void Bewertungsstand::vollstaendig(const std::shared_ptr<Connection> &db, const QDate &heute)
{
    m_verbindung = db;
    m_tag = heute;
}

void Bewertungsstand::preiseGeaendert()
{
    m_verbindung.reset();
    m_tag = QDate();
}

bool Bewertungsstand::aktuell(const std::shared_ptr<Connection> &db, const QDate &heute) const
{
    const bool dieselbe = !m_verbindung.owner_before(db) && !db.owner_before(m_verbindung);
    return db && dieselbe && !m_verbindung.expired() && m_tag == heute;
}

void Bewertungsstand::nachAenderung(const std::shared_ptr<Connection> &db, qlonglong nummer, const QDate &heute)
{
    if (!aktuell(db, heute)) {
        kalkdepotwerte(*db, heute);
        vollstaendig(db, heute);
    } else if (nummer > 0) {
        positionBewerten(*db, nummer, heute);
    }
}

Bewertungsstand &bewertungsstand()
{
    static Bewertungsstand stand;
    return stand;
}

void verdrahten()
{
    StartSeams &s = seams();
    s.kalkdepotwerte2 = [] { kalkdepotwerte2(*DM2->ADOConnection1, kalvero::Clock::today()); };
    s.kalkdepotwerte = [] {
        const QDate heute = kalvero::Clock::today();
        kalkdepotwerte(*DM2->ADOConnection1, heute);
        bewertungsstand().vollstaendig(DM2->ADOConnection1, heute);
    };
    s.kalkdepotwertePosition = [](qlonglong nummer) {
        bewertungsstand().nachAenderung(DM2->ADOConnection1, nummer, kalvero::Clock::today());
    };
}

} // namespace depotbewertung
