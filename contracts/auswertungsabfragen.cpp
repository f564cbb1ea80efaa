#include "contracts/auswertungsabfragen.h"

#include "core/datamodule/dm2.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/sqlitefold.h"

#include <QStringList>
#include <array>
#include <deque>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <string_view>

using namespace Qt::StringLiterals;
using kalvero::db::QueryDataset;

namespace auswertungen {

namespace {

const QString grundlage = u"kalvero_auswertung"_s;
const QString stellen = u"kalvero_auswertung_stellen"_s;
const QString feinsummen = u"kalvero_auswertung_fein"_s;

QString imZeitraum(Basis basis)
{
    return u"a.%1 >= :PVON AND a.%1 <= :PBIS"_s.arg(basisspalte(basis));
}

// The sums of the evaluations over the rows of the temporary table, named as the data module's
// statements name them.
QString summenDerGrundlage(bool mitAnzahlNG)
{
    return u"CAST(SUM(Anzahl) AS DOUBLE PRECISION) AS Anzahl, SUM(Umsatz) AS Umsatz, SUM(Provision) AS "
           u"Provision,"
           " SUM(Bewertungszahl) AS Bewertungszahl"_s
        + (mitAnzahlNG ? u", CAST(SUM(AnzahlNG) AS DOUBLE PRECISION) AS AnzahlNG"_s : QString())
        + u", SUM(UmsatzNG) AS UmsatzNG, SUM(ProvisionNG) AS ProvisionNG, SUM(BewertungNG) AS BewertungNG FROM "_s
        + grundlage;
}

// The contacts (outer, from IX_stamm_Geschaeftsstelle) with their contracts of the period (from
// IX_abschl_Kontakt): SQLite's CROSS JOIN keeps this order, in which neither table's rows are read.
QString kontakteMitVertraegenSqlite(Basis basis)
{
    return u" FROM stamm s CROSS JOIN abschl a ON a.Referenz = s.Referenz WHERE "_s + imZeitraum(basis);
}

// What each contract adds to the sums of TDM2::auswertungssummen(true), in their order.
constexpr int summenAnzahl = 8;
const QString summanden = TDM2::auswertungssummanden().join(u", "_s);

// One value of a group key as GROUP BY compares it: empty, a number, or a text byte by byte. The
// text points into the row being read, so looking a key up copies nothing; a key kept in the map
// holds its own copy.
struct Schluesselwert
{
    int art = SQLITE_NULL; // SQLITE_NULL, SQLITE_FLOAT (any number) or SQLITE_TEXT
    double zahl = 0;
    std::string_view text;

    static Schluesselwert aus(sqlite3_stmt *zeile, int spalte)
    {
        switch (sqlite3_column_type(zeile, spalte)) {
        case SQLITE_NULL:
            return {};
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            return { SQLITE_FLOAT, sqlite3_column_double(zeile, spalte), {} };
        default: {
            const auto *zeichen = reinterpret_cast<const char *>(sqlite3_column_text(zeile, spalte));
            return { SQLITE_TEXT, 0, std::string_view(zeichen, std::size_t(sqlite3_column_bytes(zeile, spalte))) };
        }
        }
    }
    QVariant wert() const
    {
        return art == SQLITE_NULL ? QVariant()
            : art == SQLITE_FLOAT ? QVariant(zahl)
                                  : QVariant(QString::fromUtf8(text.data(), qsizetype(text.size())));
    }
    auto operator<=>(const Schluesselwert &) const = default;
};

using Stellenschluessel = std::array<Schluesselwert, 3>; // office, product group, group text

// A SUM as SQL adds: empty values are skipped, and it stays empty when every value was.
struct Summe
{
    double wert = 0;
    bool leer = true;

    void addieren(sqlite3_stmt *zeile, int spalte)
    {
        if (sqlite3_column_type(zeile, spalte) == SQLITE_NULL)
            return;
        wert += sqlite3_column_double(zeile, spalte);
        leer = false;
    }
};

struct Stellensummen
{
    qlonglong zeilen = 0;
    std::array<Summe, summenAnzahl> summen;
};

// The office sums on SQLite. Grouping the contracts by office and product group, SQLite sorted
// every contract of the period (0.3 of 0.4 s at 300 000), since the walk through the offices'
// contacts gives them in office order only; here the walk's rows are added up per office and
// group as SUM and COUNT(*) add them, and the few sums go into the table.
void stellenSummierenSqlite(kalvero::db::Connection &db, const QString &tabelle, const QString &spalten,
    Basis basis, const Grenzen &grenzen)
{
    sqlite3 *handle = kalvero::db::sqliteHandle(db.database());
    const QString sql = stellenQuelleSql(basis);
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *roh = nullptr;
    const int vorbereitet = sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &roh, nullptr);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> zeile(roh, sqlite3_finalize);
    const auto fehler = [&] {
        return kalvero::db::DbError(u"Die Abschlüsse der Geschäftsstellen konnten nicht gelesen werden."_s, sql,
            QString::fromUtf8(sqlite3_errmsg(handle)));
    };
    if (vorbereitet != SQLITE_OK)
        throw fehler();
    // Bound in the stored form, as the connection binds them.
    for (const auto &[name, wert] : { std::pair(":PVON", grenzen.von), std::pair(":PBIS", grenzen.bis) }) {
        const QByteArray gespeichert = db.toDb(wert).toString().toUtf8();
        if (sqlite3_bind_text(zeile.get(), sqlite3_bind_parameter_index(zeile.get(), name), gespeichert.constData(),
                int(gespeichert.size()), SQLITE_TRANSIENT)
            != SQLITE_OK)
            throw fehler();
    }
    std::map<Stellenschluessel, Stellensummen> stellen;
    std::deque<std::string> texte; // what the keys in the map point to; a deque never moves them
    int schritt = SQLITE_ROW;
    while ((schritt = sqlite3_step(zeile.get())) == SQLITE_ROW) {
        Stellenschluessel schluessel { Schluesselwert::aus(zeile.get(), 0), Schluesselwert::aus(zeile.get(), 1),
            Schluesselwert::aus(zeile.get(), 2) };
        auto gefunden = stellen.find(schluessel);
        if (gefunden == stellen.end()) {
            // A new key keeps copies of its texts, which the row it came from is about to drop.
            for (Schluesselwert &wert : schluessel)
                if (wert.art == SQLITE_TEXT)
                    wert.text = texte.emplace_back(wert.text);
            gefunden = stellen.emplace(schluessel, Stellensummen {}).first;
        }
        Stellensummen &summen = gefunden->second;
        ++summen.zeilen;
        for (int i = 0; i < summenAnzahl; ++i)
            summen.summen[std::size_t(i)].addieren(zeile.get(), 3 + i);
    }
    if (schritt != SQLITE_DONE)
        throw fehler();
    const QString einfuegen = u"INSERT INTO %1 (Geschaeftsstelle, Produktgruppe, Gruppe, Zeilen, %2) VALUES"
                              " (:s, :g, :t, :z, :a0, :a1, :a2, :a3, :a4, :a5, :a6, :a7)"_s.arg(tabelle, spalten);
    for (const auto &[schluessel, summen] : stellen) {
        QVariantMap werte { { u"s"_s, schluessel[0].wert() }, { u"g"_s, schluessel[1].wert() },
            { u"t"_s, schluessel[2].wert() }, { u"z"_s, summen.zeilen } };
        for (int i = 0; i < summenAnzahl; ++i) {
            const Summe &summe = summen.summen[std::size_t(i)];
            werte.insert(u"a%1"_s.arg(i), summe.leer ? QVariant() : QVariant(summe.wert));
        }
        db.exec(einfuegen, werte);
    }
}

// A bound of the period written into the statement, as numbers only: PostgreSQL takes no
// parameters in CREATE TABLE AS, and a colon would have the connection prepare the statement.
QString zeitpunktPostgres(const QDateTime &zeitpunkt)
{
    const QDate tag = zeitpunkt.date();
    const QTime zeit = zeitpunkt.time();
    return u"make_timestamp(%1, %2, %3, %4, %5, %6)"_s.arg(tag.year())
        .arg(tag.month())
        .arg(tag.day())
        .arg(zeit.hour())
        .arg(zeit.minute())
        .arg(QString::number(zeit.second() + zeit.msec() / 1000.0, 'f', 3));
}

// The columns of the sums in both temporary tables, in the order of TDM2::auswertungssummen(true).
const QString summenspalten
    = u"Anzahl, Umsatz, Provision, Bewertungszahl, AnzahlNG, UmsatzNG, ProvisionNG, BewertungNG"_s;

// The monthly statistic on SQLite: the contracts of each day are summed first in the order of
// IX_abschl_Auswertung (groups, keys, day), so that only those day sums are sorted into months.
// The statistics date is stored as "YYYY-MM-DD hh:mm:ss", so year and month are its first
// characters. The unary plus keeps SQLite from the date indexes, which would make it sort every
// contract of the period.
const QString monatsSqlite
    = u"SELECT CAST(substr(Tag, 1, 4) AS INTEGER) AS Jahr, CAST(substr(Tag, 6, 2) AS INTEGER) AS Monat,"
      " Produktgruppe, PGText, CAST(SUM(Zeilen) AS DOUBLE PRECISION) AS Anzahl, SUM(Umsatz) AS Umsatz,"
      " SUM(Provision) AS Provision FROM (SELECT Datum AS Tag, Produktgruppe, PGText, COUNT(Datum) AS Zeilen,"
      " SUM(UmsatzEuro) AS Umsatz, SUM(ProvEuro) AS Provision FROM abschl WHERE +Datum >= :von AND +Datum <= "
      ":bis"
      " GROUP BY Produktgruppe, PGText, Produktschluessel, Beschreibung, Datum) tage"
      " GROUP BY substr(Tag, 1, 7), Produktgruppe, PGText ORDER BY 1, 2, Produktgruppe, PGText"_s;
const QString monatsPostgres
    = u"SELECT CAST(EXTRACT(YEAR FROM Monatsbeginn) AS integer) AS Jahr,"
      " CAST(EXTRACT(MONTH FROM Monatsbeginn) AS integer) AS Monat, Produktgruppe, PGText, Anzahl, Umsatz,"
      " Provision FROM (SELECT date_trunc('month', Datum) AS Monatsbeginn, Produktgruppe, PGText,"
      " CAST(COUNT(Datum) AS DOUBLE PRECISION) AS Anzahl, SUM(UmsatzEuro) AS Umsatz, SUM(ProvEuro) AS "
      "Provision"
      " FROM abschl WHERE Datum >= :von AND Datum <= :bis GROUP BY 1, Produktgruppe, PGText) monate"
      " ORDER BY Monatsbeginn, Produktgruppe, PGText"_s;

// PostgreSQL: the one pass into a temporary table of its own, and both tables grouped from its
// rows. CREATE TABLE AS, unlike INSERT, lets the engine read the contracts with parallel workers;
// the table goes at the commit.
void feinsummenPostgres(kalvero::db::Connection &db, Basis basis, const Grenzen &grenzen)
{
    QStringList summen;
    for (const QString &spalte : summenspalten.split(u", "_s))
        summen << u"SUM(%1)"_s.arg(spalte);
    const bool einProzess = ohneParallelleser(grenzen);
    db.exec(u"DROP TABLE IF EXISTS "_s + feinsummen);
    if (einProzess)
        db.exec(u"SET LOCAL max_parallel_workers_per_gather = 0"_s);
    db.exec(u"CREATE TEMP TABLE %1 ON COMMIT DROP AS "_s.arg(feinsummen) + einDurchgangSql(basis, grenzen));
    if (einProzess)
        db.exec(u"SET LOCAL max_parallel_workers_per_gather TO DEFAULT"_s);
    db.exec(u"INSERT INTO %1 (Produktgruppe, PGText, Produktschluessel, Beschreibung, MitarbeitZeilen, %2)"
            " SELECT Produktgruppe, PGText, Produktschluessel, Beschreibung, SUM(MitarbeitZeilen), %3 FROM %4"
            " GROUP BY Produktgruppe, PGText, Produktschluessel, Beschreibung"_s.arg(
                grundlage, summenspalten, summen.join(u", "_s), feinsummen));
    db.exec(u"INSERT INTO %1 (Geschaeftsstelle, Produktgruppe, Gruppe, Zeilen, %2)"
            " SELECT Geschaeftsstelle, Produktgruppe, PGText, SUM(Zeilen), %3 FROM %4 WHERE MitKontakt"
            " GROUP BY Geschaeftsstelle, Produktgruppe, PGText"_s.arg(
                stellen, summenspalten, summen.join(u", "_s), feinsummen));
}

} // namespace

Grenzen periodengrenzen(const QDate &erster, const QDate &letzter)
{
    // 0.999 of a day: 86 313.6 seconds after midnight.
    return { QDateTime(erster, QTime(0, 0)), QDateTime(letzter, QTime(0, 0)).addMSecs(86313600) };
}

QString basisspalte(Basis basis)
{
    return basis == Basis::Statistikdatum ? u"Datum"_s : u"Vertragsdatum"_s;
}

QString einDurchgangSql(Basis basis, const Grenzen &grenzen)
{
    // Each contract with its contact's office (from IX_stamm_Geschaeftsstelle), summed per contact
    // presence, office, group, text, key and description: at most a few hundred rows.
    return u"SELECT s.Referenz IS NOT NULL AS MitKontakt, s.Geschaeftsstelle, a.Produktgruppe, a.PGText,"
           " a.Produktschluessel, a.Beschreibung, COUNT(*) AS Zeilen,"
           " SUM(CASE WHEN a.AbschlussMitarbeit <> '' THEN 1 ELSE 0 END) AS MitarbeitZeilen, "_s
        + TDM2::auswertungssummen(true)
        + u" FROM abschl a LEFT JOIN stamm s ON s.Referenz = a.Referenz WHERE a.%1 >= %2 AND a.%1 <= %3"
          " GROUP BY 1, 2, 3, 4, 5, 6"_s.arg(
              basisspalte(basis), zeitpunktPostgres(grenzen.von), zeitpunktPostgres(grenzen.bis));
}

bool ohneParallelleser(const Grenzen &grenzen)
{
    // A period of a year or less holds at most a year's contracts, a range of the date index that
    // one process sums sooner than workers start on a busy server (300 000 contracts at load 24:
    // every contract 1.0 s in one process, 0.63 s with two workers; a year's 42 000 0.10 s in one
    // process, 0.35 s with workers).
    return grenzen.von.daysTo(grenzen.bis) <= 366;
}

QString grundlageSql(Basis basis)
{
    // The unary plus keeps the planner from the date indexes, which would read the period in date
    // order and sort every contract into its group; IX_abschl_Auswertung holds the groups in order
    // and the dates beside them.
    const QString zeitraum = u"+a.%1 >= :PVON AND +a.%1 <= :PBIS"_s.arg(basisspalte(basis));
    return u"SELECT a.Produktgruppe, a.PGText, a.Produktschluessel, a.Beschreibung,"
           " SUM(CASE WHEN a.AbschlussMitarbeit <> '' THEN 1 ELSE 0 END), "_s
        + TDM2::auswertungssummen(true) + u" FROM abschl a WHERE "_s + zeitraum
        + u" GROUP BY a.Produktgruppe, a.PGText, a.Produktschluessel, a.Beschreibung"_s;
}

void grundlageFuellen(kalvero::db::Connection &db, Basis basis, const Grenzen &grenzen)
{
    // REAL on SQLite, whose driver reads only that spelling as a number.
    const QString zahl = db.pick(u"REAL"_s, u"DOUBLE PRECISION"_s);
    QStringList summen;
    for (const QString &spalte : summenspalten.split(u", "_s))
        summen << spalte + u' ' + zahl;
    const QVariantMap zeitraum { { u"PVON"_s, grenzen.von }, { u"PBIS"_s, grenzen.bis } };
    db.transaction([&] {
        db.exec(
            u"CREATE TEMP TABLE IF NOT EXISTS %1 (Produktgruppe %2, PGText VARCHAR(25),"
            " Produktschluessel VARCHAR(13), Beschreibung VARCHAR(50), MitarbeitZeilen INTEGER, %3)"_s.arg(
                grundlage, zahl, summen.join(u", "_s)));
        db.exec(u"CREATE TEMP TABLE IF NOT EXISTS %1 (Geschaeftsstelle VARCHAR(20), Produktgruppe %2,"
                " Gruppe VARCHAR(25), Zeilen INTEGER, %3)"_s.arg(stellen, zahl, summen.join(u", "_s)));
        db.exec(u"DELETE FROM "_s + grundlage);
        db.exec(u"DELETE FROM "_s + stellen);
        if (db.sqldb()) {
            feinsummenPostgres(db, basis, grenzen);
            return;
        }
        db.exec(
            u"INSERT INTO %1 (Produktgruppe, PGText, Produktschluessel, Beschreibung, MitarbeitZeilen, %2) "_s
                    .arg(grundlage, summenspalten)
                + grundlageSql(basis),
            zeitraum);
        stellenSummierenSqlite(db, stellen, summenspalten, basis, grenzen);
    });
}

QString summeSql()
{
    return u"SELECT "_s + summenDerGrundlage(true);
}

QString gruppenSql()
{
    return u"SELECT Produktgruppe, PGText AS Gruppe, "_s + summenDerGrundlage(true)
        + u" GROUP BY Produktgruppe, PGText ORDER BY Produktgruppe, PGText"_s;
}

QString schluesselSql()
{
    return u"SELECT Produktschluessel, Beschreibung, "_s + summenDerGrundlage(false)
        + u" GROUP BY Produktschluessel, Beschreibung ORDER BY Produktschluessel, Beschreibung"_s;
}

QString mitarbeitZaehlungSql()
{
    return u"SELECT COALESCE(SUM(MitarbeitZeilen), 0) FROM "_s + grundlage;
}

QString stellenQuelleSql(Basis basis)
{
    return u"SELECT s.Geschaeftsstelle, a.Produktgruppe, a.PGText, "_s + summanden
        + kontakteMitVertraegenSqlite(basis);
}

QString stellenSql()
{
    return u"SELECT Geschaeftsstelle, Produktgruppe, Gruppe, %1 FROM %2 ORDER BY Geschaeftsstelle, "
           u"Produktgruppe,"
           " Gruppe"_s.arg(summenspalten, stellen);
}

QString vertragsZaehlungSql()
{
    return u"SELECT COALESCE(SUM(Zeilen), 0) FROM "_s + stellen;
}

QString monatsSql(bool postgres)
{
    return postgres ? monatsPostgres : monatsSqlite;
}

QString mitarbeitSql(bool postgres, Basis basis)
{
    // SQLite: the unary plus keeps the planner from the date indexes, from which it would fetch
    // every contract of the period and sort them; IX_abschl_Mitarbeit holds the staff members in
    // order and the dates beside them.
    const QString zeitraum
        = postgres ? imZeitraum(basis) : u"+a.%1 >= :PVON AND +a.%1 <= :PBIS"_s.arg(basisspalte(basis));
    return u"SELECT a.Datum AS Statistikdatum, a.Vertragsdatum, a.Produktschluessel, a.Beschreibung,"
           " a.PGText, a.AbschlussMitarbeit, a.VEverschenkt, a.UmsatzEuro, a.Bewertung, a.ProvEuro,"
           " a.Nachname, a.Vorname, a.Kontonummer, a.Referenz, a.Nummer FROM abschl a WHERE "_s
        + zeitraum + u" AND a.AbschlussMitarbeit IS NOT NULL AND a.AbschlussMitarbeit <> ''"_s;
}

void mitarbeitSetzen(QueryDataset &daten, Basis basis, const Grenzen &grenzen)
{
    daten.setSql(mitarbeitSql(false, basis), mitarbeitSql(true, basis));
    // Read in pages, in the order of the staff member and the statistics date, which
    // IX_abschl_Mitarbeit holds; the count comes from the sums of the period.
    daten.setSort(u"AbschlussMitarbeit, Statistikdatum, Nummer"_s);
    daten.setCountSql(mitarbeitZaehlungSql());
    daten.setColumnType(u"Statistikdatum"_s, kalvero::db::ColumnType::DateTime);
    daten.setParam(u"PVON"_s, grenzen.von);
    daten.setParam(u"PBIS"_s, grenzen.bis);
}

void monatsstatistikSetzen(QueryDataset &daten, const QDate &von, const QDate &bis)
{
    daten.setSql(monatsSqlite, monatsPostgres);
    for (const QString &spalte : { u"Jahr"_s, u"Monat"_s })
        daten.setColumnType(spalte, kalvero::db::ColumnType::Long);
    for (const QString &spalte : { u"Anzahl"_s, u"Umsatz"_s, u"Provision"_s })
        daten.setColumnType(spalte, kalvero::db::ColumnType::Double);
    daten.setParam(u"von"_s, QDateTime(von, QTime(0, 0)));
    daten.setParam(u"bis"_s, QDateTime(bis, QTime(0, 0)));
}

} // namespace auswertungen
