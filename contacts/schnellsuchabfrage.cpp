#include "contacts/schnellsuchabfrage.h"

#include "dbadmin/kontaktsuchmuster.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/ordering.h"
#include "platform/db/sqlitefold.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <algorithm>

using namespace Qt::StringLiterals;
using kalvero::db::ColumnType;
using kalvero::db::Connection;
using kalvero::db::DbError;

namespace schnellsuche {

namespace {

const QString adressen = u"SucheAdressen"_s;
const QString telefon = u"SucheTelefon"_s;
const QString rechnung = u"SucheRechnung"_s;
const QString plz = u"SuchePLZ"_s;
const QString artikel = u"SucheArtikel"_s;

const QStringList rechnungsspalten { u"Nummerkomplett"_s, u"Datum"_s, u"Kundennummer"_s, u"Nachname"_s,
    u"Auftragsbezeichnung"_s, u"AuftragnummerKunde"_s, u"Nettosumme"_s, u"Bruttosumme"_s };

const QChar fluchtzeichen = u'\\';

// QColor from the $BBGGRR notation in which the window colours are given.
QColor bgr(quint32 wert)
{
    return QColor(int(wert & 0xFF), int((wert >> 8) & 0xFF), int((wert >> 16) & 0xFF));
}

const QColor rot = bgr(0x0000FF);
const QColor gruen = bgr(0x00FF80);
const QColor blau = bgr(0xFF0000);
const QColor gelb = bgr(0x00FFFF);
const QColor aqua = bgr(0xFFFF00);
const QColor limette = bgr(0x00FF00);

bool istText(const kalvero::db::ColumnInfo &spalte)
{
    return spalte.type == ColumnType::Text || spalte.type == ColumnType::Memo
        || spalte.type == ColumnType::Guid;
}

// A column that is no text is compared in its text form; lower() on PostgreSQL takes text only.
// name: the column as the statement names it (qualified where the statement joins).
QString textausdruck(const QString &name, const kalvero::db::ColumnInfo &spalte)
{
    return istText(spalte) ? name : u"CAST(%1 AS TEXT)"_s.arg(name);
}

bool hatPlatzhalter(const QString &text)
{
    return text.contains(u'%') || text.contains(u'_');
}

// Without letters in the text the case of the column cannot matter: a letter of the column
// meets only a wildcard. Comparing the column as it is then spares folding every row.
bool ohneBuchstaben(const QString &text)
{
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
}

// How the fields are compared with the text; the same for every field of one search.
struct Vergleich
{
    bool falten; // the text has letters: compare the folded column
    // A prefix without wildcards: also given as a range, which an index on the compared
    // expression serves (neither engine uses an index for LIKE over an expression or, on
    // SQLite, over a column without NOCASE). In byte order the range holds exactly the texts
    // that begin with the prefix.
    bool anfang;
    // SQLite only: kfold() costs a text conversion per row. Its own LIKE, which ignores case for
    // ASCII letters, is a cheap first test with every other letter of the pattern left open;
    // it passes all that kfold() matches except texts with the only two characters whose lower
    // case is ASCII or longer (Kelvin sign, capital I with dot), which the test lets through.
    bool vorfilter;
    // A prefix as ranges that an index on the column serves. SQLite: the bare column in ranges
    // that hold every case variant of the prefix (db::foldPrefixRanges), for the plain index.
    // PostgreSQL: the folded column in byte order, for the folded index; every prefix is
    // folded there.
    QList<kalvero::db::FoldRange> bereiche;
};

// SQLite: at most this many ranges per field, one per combination of the case variants of a
// prefix's first letters ("K-05": "K-05", "k-05" and the Kelvin sign's).
constexpr qsizetype hoechstbereiche = 8;

// A text of ASCII characters other than letters, wildcards and the escape character meets a
// column exactly where it meets the column's lower case: lower() turns only characters with a
// case into characters with one or combining marks, so every run of the other ASCII characters
// in the column stays as it is.
bool faltungsfest(const QString &text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() < 0x80 && !c.isLetter() && c != u'%' && c != u'_' && c != u'\\';
    });
}

// gefaltetIndiziert: PostgreSQL, every field searched has a trigram index on its lower case,
// which a text without letters may then be compared with as well.
Vergleich vergleichFuer(
    const Connection &verbindung, const QString &suchtext, bool nurAmAnfang, bool gefaltetIndiziert)
{
    const bool sqlite = !verbindung.sqldb();
    const bool anfang = nurAmAnfang && !hatPlatzhalter(suchtext);
    const bool falten = !ohneBuchstaben(suchtext) || (anfang && !sqlite)
        || (!sqlite && gefaltetIndiziert && faltungsfest(suchtext));
    QList<kalvero::db::FoldRange> bereiche;
    if (anfang && sqlite)
        bereiche = kalvero::db::foldPrefixRanges(suchtext.toLower(), hoechstbereiche);
    else if (anfang && !suchtext.isEmpty())
        bereiche = { { suchtext.toLower(), suchtext.toLower() + QString::fromUcs4(U"\U0010FFFF") } };
    return { falten, anfang, falten && sqlite, bereiche };
}

QString bedingung(const QStringList &teile)
{
    return teile.size() == 1 ? teile.first() : u'(' + teile.join(u" AND "_s) + u')';
}

QString feldbedingung(const Connection &verbindung, const QString &name,
    const kalvero::db::ColumnInfo &spalte, const Vergleich &v)
{
    const QString wert = textausdruck(name, spalte);
    const QString verglichen = v.falten ? verbindung.fold(wert) : wert;
    QStringList teile;
    if (v.vorfilter)
        teile << u"(%1 LIKE :grob ESCAPE '\\' OR instr(%1, '\u0130') > 0 OR instr(%1, '\u212A') > 0)"_s.arg(
            wert);
    teile << u"%1 LIKE :muster ESCAPE '\\'"_s.arg(verglichen);
    if (v.bereiche.isEmpty() || !istText(spalte))
        return bedingung(teile);
    // One term per range, so that each is an index range of its own (SQLite combines them).
    QStringList je;
    for (qsizetype i = 0; i < v.bereiche.size(); ++i) {
        je << bedingung(teile
            + QStringList { verbindung.sqldb()
                    ? u"%1 COLLATE \"C\" >= :von%2 AND %1 COLLATE \"C\" < :bis%2"_s.arg(verglichen).arg(i)
                    : u"%1 >= :von%2 AND %1 < :bis%2"_s.arg(wert).arg(i) });
    }
    return je.size() == 1 ? je.first() : u'(' + je.join(u" OR "_s) + u')';
}

// The surname of a contact search, compared where the folded surname is indexed: the search
// table on SQLite, the expression lower(Nachname) in byte order on PostgreSQL.
QString namensbedingung(const QString &gefaltet, const Vergleich &v)
{
    QStringList teile { u"%1 LIKE :namensmuster ESCAPE '\\'"_s.arg(gefaltet) };
    if (v.anfang)
        teile << u"%1 >= :namevon AND %1 < :namebis"_s.arg(gefaltet);
    return bedingung(teile);
}

// How the matching contacts reach the name order.
enum class Weg {
    // Walk the name index in order, test each contact and stop at the hundredth match.
    Namenslauf,
    // Fetch every match through the fields' own indexes and sort them.
    Sortiert,
    // The few matches of a text anywhere in the surname, through its trigram index, sorted.
    Namensteile,
    // The few matches of a phone fragment, through the phone columns' trigram index, sorted.
    Telefonteile,
    // SQLite, a text anywhere in the fields of the first search: the few matches through the
    // trigram tables of the surname and of the further fields, compared and sorted in the search
    // table alone.
    Personenteile,
    // The same when the text is frequent or too short for trigrams: the search table walked in
    // name order, compared there, until the hundredth match.
    Personenlauf,
};

// The contacts in name order: the folded surname, then the surname, then the key, so that the
// order is complete and an index holds it. The folded name first orders "MÜLLER", "Müller" and
// "müller" together, as a comparison that ignores case does.
struct Namensordnung
{
    QString von; // FROM clause
    QString gefaltet; // the folded surname as the statement names it
    QString tabelle; // qualifier of the contact columns
    QStringList ordnung; // ORDER BY terms
    QString vergleich = tabelle; // qualifier of the compared columns
};

QString postgresGefaltet(const Connection &verbindung, const QString &stamm)
{
    return u"lower(%1.%2) COLLATE \"C\""_s.arg(stamm, verbindung.quoteIdentifier(u"Nachname"_s));
}

// The name order as terms of PostgreSQL: as the index holds it, or (nichtAusDemIndex) the same
// order in expressions that no index holds, so that the planner fetches the few matches through
// a trigram index and sorts them instead of walking the name index and reading the contact
// behind every entry until the hundredth match.
QStringList postgresOrdnung(const Connection &verbindung, const QString &stamm, bool nichtAusDemIndex)
{
    const QString nachname = u"%1.%2"_s.arg(stamm, verbindung.quoteIdentifier(u"Nachname"_s));
    const QString referenz = u"%1.%2"_s.arg(stamm, verbindung.quoteIdentifier(u"Referenz"_s));
    if (nichtAusDemIndex)
        return { u"(lower(%1) || '') COLLATE \"C\""_s.arg(nachname),
            u"(%1 || '') COLLATE \"C\""_s.arg(nachname), referenz + u" + 0"_s };
    return { postgresGefaltet(verbindung, stamm), nachname + u" COLLATE \"C\""_s, referenz };
}

QString suchtabellenspalte(const Connection &verbindung, const QString &name)
{
    return u"\"k\"."_s + verbindung.quoteIdentifier(name);
}

// SQLite: the search table's name order; ohneIndex ("+") keeps SQLite from walking the search
// table in order and looking up each contact, and has it sort the matches instead.
QStringList sqliteOrdnung(const Connection &verbindung, bool ohneIndex)
{
    namespace index = kalvero::schema::kontaktsuchindex;
    const QString plus = ohneIndex ? u"+"_s : QString();
    return { plus + suchtabellenspalte(verbindung, index::gefaltet),
        plus + suchtabellenspalte(verbindung, index::nachname),
        plus + suchtabellenspalte(verbindung, index::referenz) };
}

Namensordnung namensordnung(const Connection &verbindung, const QString &quelle, Weg weg)
{
    const QString stamm = verbindung.quoteIdentifier(quelle);
    if (verbindung.sqldb())
        return { stamm, postgresGefaltet(verbindung, stamm), stamm,
            postgresOrdnung(verbindung, stamm, weg == Weg::Namensteile || weg == Weg::Telefonteile) };
    namespace index = kalvero::schema::kontaktsuchindex;
    const QString k = u"\"k\""_s;
    const QString tabelle = verbindung.quoteIdentifier(index::tabelle);
    const QString nr = verbindung.quoteIdentifier(index::nummer);
    // The walk keeps the search table outside (CROSS JOIN) and stops after the hundredth match.
    // Otherwise the matches are found first: the few of a trigram table are sorted in the search
    // table alone (the surname's) or with their contacts (a phone fragment's, tested in `stamm`);
    // the matches of other fields come through the fields' indexes.
    QString quelleDerNamen = tabelle;
    if (weg == Weg::Namensteile)
        quelleDerNamen
            = u"(SELECT * FROM %1 WHERE %2 IN (SELECT rowid FROM %3 WHERE %3 MATCH :teile) AND %4 LIKE "
              u":namensmuster ESCAPE '\\' ORDER BY %4, %5, %6 LIMIT %7)"_s.arg(tabelle, nr,
                  verbindung.quoteIdentifier(index::teiltabelle), verbindung.quoteIdentifier(index::gefaltet),
                  verbindung.quoteIdentifier(index::nachname), verbindung.quoteIdentifier(index::referenz),
                  QString::number(hoechstzeilen));
    else if (weg == Weg::Telefonteile)
        quelleDerNamen
            = u"(SELECT * FROM %1 WHERE %2 IN (SELECT rowid FROM %3 WHERE %3 MATCH :telefonteile))"_s.arg(
                tabelle, nr, verbindung.quoteIdentifier(index::telefontabelle));
    // The fields of the first search are compared in the search table (the statement's %1),
    // which gives only the hundred first matches to be joined with their contacts.
    const bool personen = weg == Weg::Personenteile || weg == Weg::Personenlauf;
    if (personen)
        quelleDerNamen = u"(SELECT * FROM %1 AS %2 WHERE %3 ORDER BY %4 LIMIT %5)"_s.arg(tabelle, k, u"%1"_s,
            sqliteOrdnung(verbindung, weg == Weg::Personenteile).join(u", "_s), QString::number(hoechstzeilen));
    const QString verbindungsart = weg == Weg::Namenslauf ? u"CROSS JOIN"_s : u"JOIN"_s;
    return { u"%1 AS %2 %3 %4 ON %4.%5 = %6"_s.arg(quelleDerNamen, k, verbindungsart, stamm,
                 verbindung.quoteIdentifier(u"Referenz"_s), suchtabellenspalte(verbindung, index::referenz)),
        suchtabellenspalte(verbindung, index::gefaltet), stamm, sqliteOrdnung(verbindung, weg != Weg::Namenslauf),
        personen ? k : stamm };
}

// Below this many matches the matches of a text anywhere (in the surname, or a phone fragment)
// are fetched through the trigram index and sorted; from this many on they are frequent enough
// that walking the name index in order meets the hundredth soon. SQLite sorts the narrow search
// table alone; PostgreSQL reads the contact of every match.
constexpr int teilgrenzeSqlite = 20000;
constexpr int teilgrenzePostgres = 10000;

// PostgreSQL's estimate of the contacts that meet a condition, from the planner's statistics.
// EXPLAIN cannot be prepared, so its values are written in by the driver, in the very form in
// which the driver sends every bound value; the text is read once, so a value that holds a
// placeholder's name stays a value. Empty when the server gives no plan.
std::optional<double> geschaetzteKontakte(
    Connection &verbindung, const QString &bedingung, const QVariantMap &parameter)
{
    static const QRegularExpression platzhalter(u":([A-Za-z_][A-Za-z0-9_]*)"_s);
    const QString sql = u"EXPLAIN (FORMAT JSON) SELECT 1 FROM stamm WHERE "_s + bedingung;
    QSqlDriver *treiber = verbindung.database().driver();
    QString mitWerten;
    qsizetype bisher = 0;
    for (auto it = platzhalter.globalMatch(sql); it.hasNext();) {
        const QRegularExpressionMatch treffer = it.next();
        QSqlField wert(treffer.captured(1), QMetaType(QMetaType::QString));
        wert.setValue(parameter.value(treffer.captured(1)));
        mitWerten += QStringView(sql).mid(bisher, treffer.capturedStart() - bisher);
        mitWerten += treiber->formatValue(wert);
        bisher = treffer.capturedEnd();
    }
    mitWerten += QStringView(sql).mid(bisher);
    QSqlQuery abfrage(verbindung.database());
    if (!abfrage.exec(mitWerten) || !abfrage.next())
        return std::nullopt;
    const QJsonValue zeilen = QJsonDocument::fromJson(abfrage.value(0).toString().toUtf8())
                                  .array()
                                  .at(0)
                                  .toObject()
                                  .value(u"Plan"_s)
                                  .toObject()
                                  .value(u"Plan Rows"_s);
    if (!zeilen.isDouble())
        return std::nullopt;
    return zeilen.toDouble();
}

// SQLite: whether the trigram tables give fewer than the limit of rows for their queries (a
// contact found in two tables counts twice).
bool wenigeTrigrammtreffer(Connection &verbindung, const QList<std::pair<QString, QString>> &tabellenUndTeile)
{
    QStringList teile;
    QVariantMap parameter;
    for (const auto &[teiltabelle, abfrage] : tabellenUndTeile) {
        const QString tabelle = verbindung.quoteIdentifier(teiltabelle);
        const QString name = u"teile%1"_s.arg(teile.size());
        teile << u"SELECT 1 FROM %1 WHERE %1 MATCH :%2"_s.arg(tabelle, name);
        parameter.insert(name, abfrage);
    }
    return verbindung
               .scalar(u"SELECT COUNT(*) FROM (%1 LIMIT %2)"_s.arg(
                           teile.join(u" UNION ALL "_s), QString::number(teilgrenzeSqlite)),
                   parameter)
               .toInt()
        < teilgrenzeSqlite;
}

// Whether a trigram index narrows a search to fewer than the limit of contacts. SQLite counts
// the trigram table's matches of teile and stops at the limit, so a frequent text costs no more
// than a rare one. PostgreSQL's trigram index cannot stop early (its bitmap collects every match
// before a LIMIT), so the count there would cost as much as the search: the planner's estimate of
// the contacts that meet the condition decides instead. Not when the index cannot serve the text
// (no run of three characters between wildcards, or no index on PostgreSQL).
bool wenigeTreffer(Connection &verbindung, const QString &teiltabelle, const QString &teile,
    bool postgresIndex, const QString &bedingung, const QVariantMap &parameter)
{
    if (teile.isEmpty())
        return false;
    if (verbindung.sqldb()) {
        if (!postgresIndex)
            return false;
        const std::optional<double> geschaetzt = geschaetzteKontakte(verbindung, bedingung, parameter);
        return geschaetzt && *geschaetzt < teilgrenzePostgres;
    }
    return wenigeTrigrammtreffer(verbindung, { { teiltabelle, teile } });
}

// The phone columns of `stamm` that a search names, when it names no other field; empty else.
QStringList nurTelefonspalten(const QStringList &namen)
{
    const QStringList &telefon = kalvero::schema::kontaktsuchindex::telefonspalten();
    QStringList spalten;
    for (const QString &name : namen) {
        const auto gefunden = std::find_if(telefon.cbegin(), telefon.cend(),
            [&](const QString &spalte) { return spalte.compare(name, Qt::CaseInsensitive) == 0; });
        if (gefunden == telefon.cend())
            return {};
        spalten << *gefunden;
    }
    return spalten;
}

bool istNachname(const QString &feld)
{
    return feld.compare(u"Nachname"_s, Qt::CaseInsensitive) == 0;
}

// Whether every field searched is the surname or one of the further fields of the first search.
bool nurPersonenfelder(const QStringList &namen)
{
    return std::all_of(namen.cbegin(), namen.cend(), [](const QString &name) {
        return istNachname(name)
            || kalvero::schema::kontaktsuchindex::personenspalten().contains(name, Qt::CaseInsensitive);
    });
}

// PostgreSQL: whether every field searched is the surname or one of the further fields of the
// first search, and their trigram indexes are there.
bool personenfelderMitIndex(Connection &verbindung, const QStringList &namen)
{
    namespace index = kalvero::schema::kontaktsuchindex;
    if (!verbindung.sqldb() || !nurPersonenfelder(namen))
        return false;
    const bool nachname = std::any_of(namen.cbegin(), namen.cend(), istNachname);
    return index::personenindexVorhanden(verbindung) && (!nachname || index::teilindexVorhanden(verbindung));
}

// SQLite: the pattern for the trigram tables of the fields of the first search. They hold the
// fields folded for the index (db::foldForIndex), the search compares them folded by kfold(): a
// character that the two fold differently, and the separator between the further fields, becomes
// a wildcard, so that the literal runs around it (the trigram query) are in the index wherever the
// search matches.
QString indexmuster(const QString &muster)
{
    const QList<uint> zeichen = muster.toUcs4();
    QString ergebnis;
    for (qsizetype i = 0; i < zeichen.size(); ++i) {
        const bool maskiert = zeichen.at(i) == U'\\' && i + 1 < zeichen.size();
        const char32_t c = zeichen.at(maskiert ? ++i : i);
        if (c == kalvero::schema::kontaktsuchindex::personentrenner || !kalvero::db::foldForIndexKeeps(c)) {
            ergebnis += u'_';
            continue;
        }
        if (maskiert)
            ergebnis += u'\\';
        ergebnis += QString::fromUcs4(&c, 1);
    }
    return ergebnis;
}

// SQLite: the condition that narrows the search table to the rows that the trigram tables of the
// surname (teile) and of the further fields (personenteile) give, with " AND " after it; empty
// without them.
QString personenkandidaten(const Connection &verbindung, bool nachnamensteile, bool personenteile)
{
    namespace index = kalvero::schema::kontaktsuchindex;
    QStringList quellen;
    const auto quelle = [&](const QString &tabelle, const QString &parameter) {
        quellen << u"SELECT rowid FROM %1 WHERE %1 MATCH :%2"_s.arg(verbindung.quoteIdentifier(tabelle), parameter);
    };
    if (nachnamensteile)
        quelle(index::teiltabelle, u"teile"_s);
    if (personenteile)
        quelle(index::personenteiltabelle, u"personenteile"_s);
    if (quellen.isEmpty())
        return QString();
    return u"%1 IN (%2) AND "_s.arg(suchtabellenspalte(verbindung, index::nummer), quellen.join(u" UNION ALL "_s));
}

// The merged search of a surname prefix and further fields: the key and name order of the first
// hundred of each source, as "z" with the search table's column names.
QString zweiQuellen(
    const Connection &verbindung, const QString &stamm, const QString &nachname, const QString &weitere)
{
    namespace index = kalvero::schema::kontaktsuchindex;
    const QString grenze = QString::number(hoechstzeilen);
    const QString referenz = verbindung.quoteIdentifier(u"Referenz"_s);
    if (verbindung.sqldb()) {
        const QStringList ordnung = postgresOrdnung(verbindung, stamm, false);
        const QString schluessel = u"%1 AS %2, %3 AS %4, %5 AS %6"_s.arg(ordnung.at(2),
            verbindung.quoteIdentifier(index::referenz), ordnung.at(0),
            verbindung.quoteIdentifier(index::gefaltet), ordnung.at(1),
            verbindung.quoteIdentifier(index::nachname));
        const QString je = u"(SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT %5)"_s;
        return u"(%1 UNION %2) AS \"z\" JOIN %3 ON %3.%4 = \"z\".%4"_s.arg(
            je.arg(schluessel, stamm, nachname, ordnung.join(u", "_s), grenze),
            je.arg(schluessel, stamm, weitere, ordnung.join(u", "_s), grenze), stamm, referenz);
    }
    const QString schluessel = QStringList { suchtabellenspalte(verbindung, index::referenz),
        suchtabellenspalte(verbindung, index::gefaltet), suchtabellenspalte(verbindung, index::nachname) }
                                   .join(u", "_s);
    const QString suche = verbindung.quoteIdentifier(index::tabelle) + u" AS \"k\""_s;
    const QString je = u"SELECT * FROM (SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT %5)"_s;
    return u"(%1 UNION %2) AS \"z\" JOIN %3 ON %3.%4 = \"z\".%5"_s.arg(
        je.arg(schluessel, suche, nachname, sqliteOrdnung(verbindung, false).join(u", "_s), grenze),
        je.arg(schluessel,
            u"%1 JOIN %2 ON %2.%3 = %4"_s.arg(
                suche, stamm, referenz, suchtabellenspalte(verbindung, index::referenz)),
            weitere, sqliteOrdnung(verbindung, true).join(u", "_s), grenze),
        stamm, referenz, verbindung.quoteIdentifier(index::referenz));
}

// The name order of the merged rows (at most twice a hundred).
QStringList zusammengefuehrteOrdnung(const Connection &verbindung)
{
    namespace index = kalvero::schema::kontaktsuchindex;
    QStringList ordnung;
    for (const QString &spalte : { index::gefaltet, index::nachname, index::referenz })
        ordnung << u"\"z\"."_s + verbindung.quoteIdentifier(spalte);
    return ordnung;
}

bool istKontaktsuche(const Profil &p)
{
    return p.quelle.compare(u"stamm"_s, Qt::CaseInsensitive) == 0
        && p.ordnung.compare(u"Nachname"_s, Qt::CaseInsensitive) == 0;
}

// The pattern for SQLite's own LIKE: ASCII as it stands, any other character left open.
QString grobmuster(const QString &muster)
{
    QString grob;
    for (const char32_t zeichen : muster.toUcs4())
        grob += zeichen < 0x80 ? QChar(char16_t(zeichen)) : QChar(u'_');
    return grob;
}

} // namespace

Profil profil(const QString &profilname)
{
    if (profilname.compare(adressen, Qt::CaseInsensitive) == 0)
        return { u"stamm"_s,
            { u"Nachname"_s, u"Vorname"_s, u"Namenzeile2"_s, u"PLZ"_s, u"Ort"_s, u"Kundennummer"_s,
                u"AdresseBild"_s, u"Briefanrede1"_s, u"Referenz"_s, u"NachnameLebenspartner"_s },
            u"Nachname"_s };
    if (profilname.compare(telefon, Qt::CaseInsensitive) == 0)
        return { u"stamm"_s,
            { u"Nachname"_s, u"Vorname"_s, u"Namenzeile2"_s, u"TelefonPrivat"_s, u"TelefonGeschaeftlich"_s,
                u"TelefonMobil"_s, u"TelefonAuto"_s, u"PLZ"_s, u"Ort"_s, u"Kundennummer"_s, u"Referenz"_s,
                u"NachnameLebenspartner"_s },
            u"Nachname"_s };
    if (profilname.compare(rechnung, Qt::CaseInsensitive) == 0)
        return { u"Rechnung"_s, rechnungsspalten, u"Nummerkomplett DESC"_s };
    // The view joins the postal codes with their countries and names the columns plainly
    // (Laenderkuerzel of PLZ, Land of Laender), so the fields need no table prefix.
    if (profilname.compare(plz, Qt::CaseInsensitive) == 0)
        return { u"SuchePLZ"_s, { u"PLZ"_s, u"Ort"_s, u"Laenderkuerzel"_s, u"Land"_s, u"Region"_s },
            u"PLZ"_s };
    return { profilname, {}, {} };
}

QString suchmuster(const QString &suchtext, bool nurAmAnfang, bool falten)
{
    QString muster = falten ? suchtext.toLower() : suchtext;
    muster.replace(fluchtzeichen, QString(2, fluchtzeichen));
    return (nurAmAnfang ? QString() : u"%"_s) + muster + u'%';
}

Anfrage bauen(Connection &verbindung, const QString &profilname, const QStringList &felder,
    const QString &suchtext, bool nurAmAnfang)
{
    namespace index = kalvero::schema::kontaktsuchindex;
    const Profil p = profil(profilname);
    // The program's catalogue answers without a round trip (the live catalogue of PostgreSQL
    // takes milliseconds); a table or view it does not know is looked up in the database.
    kalvero::db::TableInfo quelle;
    try {
        if (p.quelle.trimmed().isEmpty())
            throw DbError(QString());
        quelle = verbindung.resolveTable(p.quelle);
    } catch (const DbError &) {
        throw DbError(u"Die Tabelle oder Sicht \"%1\" gibt es in der Datenbank nicht."_s.arg(p.quelle));
    }

    const bool kontaktsuche = istKontaktsuche(p);
    QStringList namen;
    for (const QString &feld : felder) {
        if (!feld.trimmed().isEmpty())
            namen << feld.trimmed();
    }
    const bool nurNachname = namen.size() == 1 && istNachname(namen.first());
    // The search table and the text as its triggers fold them; PostgreSQL's lower() folds as
    // Qt's lower case does.
    const QString namensgefaltet
        = verbindung.sqldb() ? suchtext.toLower() : kalvero::db::foldForIndex(suchtext);
    const QString namensmuster = suchmuster(namensgefaltet, nurAmAnfang, false);
    const QString muster = suchmuster(suchtext, nurAmAnfang);
    const Vergleich vergleich = vergleichFuer(
        verbindung, suchtext, nurAmAnfang, kontaktsuche && personenfelderMitIndex(verbindung, namen));
    // A prefix in the surname and further fields: the first hundred in name order by the surname
    // (read in order from its index) and the first hundred of the further fields (found through
    // their indexes) are merged, instead of sorting every match of a common surname.
    const bool vereinigt = kontaktsuche && !nurNachname && vergleich.anfang
        && std::any_of(namen.cbegin(), namen.cend(), istNachname)
        && !std::all_of(namen.cbegin(), namen.cend(), istNachname);
    const QString stamm = verbindung.quoteIdentifier(quelle.name);

    Weg weg = nurNachname ? Weg::Namenslauf : Weg::Sortiert;
    QString teile; // the trigram query the statement names, if any
    if (kontaktsuche && nurNachname && !nurAmAnfang) {
        const QString namensteile = index::teilsuche(namensmuster);
        if (wenigeTreffer(verbindung, index::teiltabelle, namensteile,
                verbindung.sqldb() && index::teilindexVorhanden(verbindung),
                postgresGefaltet(verbindung, stamm) + u" LIKE :muster ESCAPE '\\'"_s,
                { { u"muster"_s, namensmuster } })) {
            weg = Weg::Namensteile;
            teile = namensteile;
        }
    }
    // A phone fragment: digits have no case, so the columns are compared as typed, which a
    // trigram index over them serves.
    const QStringList telefon = kontaktsuche && !nurAmAnfang && ohneBuchstaben(suchtext)
        ? nurTelefonspalten(namen)
        : QStringList {};
    const QString telefonteile = index::telefonsuche(telefon, muster);
    if (!telefonteile.isEmpty()) {
        QStringList jeSpalte;
        for (const QString &spalte : telefon)
            jeSpalte << u"%1.%2 LIKE :muster ESCAPE '\\'"_s.arg(stamm, verbindung.quoteIdentifier(spalte));
        weg = wenigeTreffer(verbindung, index::telefontabelle, telefonteile,
                  verbindung.sqldb() && index::telefonindexVorhanden(verbindung), jeSpalte.join(u" OR "_s),
                  { { u"muster"_s, muster } })
            ? Weg::Telefonteile
            : Weg::Namenslauf;
    }
    // SQLite, a text anywhere in the fields of the first search: compared in the search table,
    // whose trigram tables give the few matches of a text; a frequent or short text walks it.
    QString personenteile; // the trigram query of the further fields, if the statement names it
    if (kontaktsuche && !verbindung.sqldb() && !nurNachname && !vergleich.anfang && nurPersonenfelder(namen)
        && verbindung.tableExists(index::personenteiltabelle)) {
        weg = Weg::Personenlauf;
        const QString gesucht = index::teilsuche(indexmuster(muster));
        const bool mitNachname = std::any_of(namen.cbegin(), namen.cend(), istNachname);
        QList<std::pair<QString, QString>> tabellenUndTeile { { index::personenteiltabelle, gesucht } };
        if (mitNachname)
            tabellenUndTeile.append({ index::teiltabelle, gesucht });
        if (!gesucht.isEmpty() && wenigeTrigrammtreffer(verbindung, tabellenUndTeile)) {
            weg = Weg::Personenteile;
            personenteile = gesucht;
            if (mitNachname)
                teile = gesucht;
        }
    }
    Namensordnung name = kontaktsuche ? namensordnung(verbindung, quelle.name, weg) : Namensordnung {};
    auto qualifiziert = [&](const QString &spalte, const QString &tabelle) {
        const QString bloss = verbindung.quoteIdentifier(spalte);
        return kontaktsuche ? tabelle + u'.' + bloss : bloss;
    };

    Anfrage anfrage;
    QStringList bedingungen;
    QString nachnamensbedingung;
    QStringList weitere;
    for (const QString &feld : namen) {
        const kalvero::db::ColumnInfo *spalte = quelle.column(feld);
        if (!spalte)
            throw DbError(
                u"Das Feld \"%1\" gibt es in \"%2\" nicht. Bitte wählen Sie ein anderes Suchfeld."_s.arg(
                    feld, quelle.name));
        // SQLite: with further fields anywhere the surname is compared in `stamm` like them, so
        // that one index per field serves the search (the search table then gives the order only).
        if (kontaktsuche && istNachname(spalte->name) && (nurNachname || vereinigt || verbindung.sqldb())) {
            nachnamensbedingung = namensbedingung(name.gefaltet, vergleich);
            bedingungen << nachnamensbedingung;
        } else {
            weitere << feldbedingung(verbindung, qualifiziert(spalte->name, name.vergleich), *spalte, vergleich);
            bedingungen << weitere.last();
        }
        anfrage.felder << feld;
    }
    if (bedingungen.isEmpty())
        throw DbError(u"Es ist kein Suchfeld angegeben."_s);
    // PostgreSQL, a text anywhere in the surname and the further fields of the first search: the
    // trigram indexes find few matches, which are fetched and sorted; frequent ones are met soon
    // by walking the name index in order.
    if (kontaktsuche && weg == Weg::Sortiert && !vergleich.anfang && personenfelderMitIndex(verbindung, namen)
        && wenigeTreffer(verbindung, QString(), index::teilsuche(muster), true, bedingungen.join(u" OR "_s),
            { { u"muster"_s, muster }, { u"namensmuster"_s, namensmuster } }))
        name.ordnung = postgresOrdnung(verbindung, stamm, true);

    QStringList spalten;
    for (const QString &spaltenname : p.spalten) {
        const kalvero::db::ColumnInfo *spalte = quelle.column(spaltenname);
        if (!spalte)
            throw DbError(u"Das Feld \"%1\" fehlt in \"%2\"."_s.arg(spaltenname, quelle.name));
        const QString bloss = verbindung.quoteIdentifier(spalte->name);
        spalten << (kontaktsuche ? u"%1 AS %2"_s.arg(qualifiziert(spalte->name, name.tabelle), bloss) : bloss);
    }
    const QString auswahl = spalten.isEmpty() ? u"*"_s : spalten.join(u", "_s);
    if (kontaktsuche) {
        for (const QString &spalte : { u"Nachname"_s, u"Vorname"_s, u"Referenz"_s }) {
            if (p.spalten.contains(spalte, Qt::CaseInsensitive))
                anfrage.namensfolge << spalte;
        }
        if (!anfrage.namensfolge.contains(u"Nachname"_s))
            anfrage.namensfolge.clear();
    }
    const QString grenze = u" LIMIT "_s + QString::number(hoechstzeilen);
    if (vereinigt) {
        anfrage.sql = u"SELECT %1 FROM %2 ORDER BY %3%4"_s.arg(auswahl,
            zweiQuellen(verbindung, stamm, nachnamensbedingung, weitere.join(u" OR "_s)),
            zusammengefuehrteOrdnung(verbindung).join(u", "_s), grenze);
    } else {
        QString ordnung;
        if (kontaktsuche) {
            ordnung = u" ORDER BY "_s + name.ordnung.join(u", "_s);
        } else if (!p.ordnung.isEmpty()) {
            const QString feld = p.ordnung.section(u' ', 0, 0);
            // Sorted by the text, not by the column: with the column both engines like to walk
            // the index in order and test every row until a hundred match, which reads nearly the
            // whole table when the matches are rare or late in the order.
            const kalvero::db::ColumnInfo *spalte = quelle.column(feld);
            const bool text
                = spalte && (spalte->type == ColumnType::Text || spalte->type == ColumnType::Memo);
            ordnung = u" ORDER BY "_s + verbindung.quoteIdentifier(feld) + (text ? u" || ''"_s : QString())
                + p.ordnung.mid(feld.size());
        }
        if (name.vergleich != name.tabelle)
            anfrage.sql = u"SELECT %1 FROM %2%3%4"_s.arg(auswahl,
                name.von.arg(personenkandidaten(verbindung, !teile.isEmpty(), !personenteile.isEmpty())
                    + u'(' + bedingungen.join(u" OR "_s) + u')'),
                ordnung, grenze);
        else
            anfrage.sql = u"SELECT %1 FROM %2 WHERE %3%4%5"_s.arg(
                auswahl, kontaktsuche ? name.von : stamm, bedingungen.join(u" OR "_s), ordnung, grenze);
    }
    if (!weitere.isEmpty()) {
        anfrage.parameter.insert(u"muster"_s, muster);
        if (vergleich.vorfilter)
            anfrage.parameter.insert(u"grob"_s, grobmuster(muster));
        for (qsizetype i = 0; i < vergleich.bereiche.size(); ++i) {
            anfrage.parameter.insert(u"von%1"_s.arg(i), vergleich.bereiche.at(i).from);
            anfrage.parameter.insert(u"bis%1"_s.arg(i), vergleich.bereiche.at(i).to);
        }
    }
    if (!nachnamensbedingung.isEmpty()) {
        anfrage.parameter.insert(u"namensmuster"_s, namensmuster);
        if (vergleich.anfang) {
            anfrage.parameter.insert(u"namevon"_s, namensgefaltet);
            anfrage.parameter.insert(u"namebis"_s, namensgefaltet + QString::fromUcs4(U"\U0010FFFF"));
        }
    }
    // SQLite names the trigram tables in the statement; PostgreSQL's planner finds its indexes.
    if (!verbindung.sqldb() && (weg == Weg::Namensteile || weg == Weg::Personenteile) && !teile.isEmpty())
        anfrage.parameter.insert(u"teile"_s, teile);
    if (!personenteile.isEmpty())
        anfrage.parameter.insert(u"personenteile"_s, personenteile);
    if (!verbindung.sqldb() && weg == Weg::Telefonteile)
        anfrage.parameter.insert(u"telefonteile"_s, telefonteile);
    return anfrage;
}

Ergebniszeile ergebniszeile(int anzahl)
{
    if (anzahl <= 0)
        return { u" Es wurde keine Übereinstimmung gefunden! / No result for this search!"_s, rot };
    if (anzahl >= hoechstzeilen)
        return { u" Es wurden mehr als 100 Übereinstimmungen gefunden, nur die ersten 100 werden angezeigt. "
                 u"Bitte setzen Sie neue Suchkriterien. // More than 100 results, please set new criteria."_s,
            rot };
    return { u" Übereinstimmungen / Results: "_s + QString::number(anzahl), gruen };
}

QStringList feldauswahl(const QString &profilname, const QStringList &ergebnisspalten)
{
    if (profilname.compare(rechnung, Qt::CaseInsensitive) == 0)
        return rechnungsspalten;
    if (profilname.compare(artikel, Qt::CaseInsensitive) == 0)
        return { u"Artikelnummer"_s, u"Artikelnummer2"_s, u"EAN"_s, u"Artikelueberschrift"_s,
            u"Artikelbeschreibung"_s, u"Artikelmatchcode"_s, u"ArtikelnummerLieferant"_s };
    if (profilname.compare(adressen, Qt::CaseInsensitive) == 0)
        return ergebnisspalten + QStringList { u"Suchbegriff"_s };
    return ergebnisspalten;
}

QColor ausFarbnummer(qint64 nummer)
{
    return bgr(quint32(nummer));
}

Zellfarbe zellfarbe(const QString &spalte, const QVariant &wert, const QString &zelltext,
    const QString &suchtext, const QStringList &hervorhebung, bool ausgewaehlt)
{
    Zellfarbe farbe;
    if (spalte.compare(u"Farbe"_s, Qt::CaseInsensitive) == 0) {
        bool zahl = false;
        const qint64 nummer = wert.toString().trimmed().toLongLong(&zahl);
        if (zahl)
            farbe.hintergrund = farbe.text = ausFarbnummer(nummer);
    }
    for (qsizetype i = 0; i < hervorhebung.size(); ++i) {
        if (hervorhebung.at(i).isEmpty() || spalte.compare(hervorhebung.at(i), Qt::CaseInsensitive) != 0)
            continue;
        if (!suchtext.isEmpty() && zelltext.toLower().contains(suchtext.toLower()))
            farbe.text = ausgewaehlt ? (i < 4 ? gelb : aqua) : blau;
        break;
    }
    if (spalte.compare(u"Bestand"_s, Qt::CaseInsensitive) == 0 && !wert.isNull()) {
        bool zahl = false;
        const double bestand = wert.toDouble(&zahl);
        if (zahl && bestand < 0)
            farbe.hintergrund = rot;
        else if (zahl && bestand > 0)
            farbe.hintergrund = limette;
    }
    return farbe;
}

QString anzeigeSql(const Connection &verbindung, const Anfrage &anfrage)
{
    if (anfrage.namensfolge.isEmpty())
        return anfrage.sql;
    QStringList ordnung;
    for (const QString &spalte : anfrage.namensfolge) {
        const QString name = verbindung.quoteIdentifier(spalte);
        ordnung << (spalte == u"Referenz"_s ? name : kalvero::db::germanOrderBy(name, verbindung));
    }
    return u"SELECT * FROM (%1) AS \"treffer\" ORDER BY %2"_s.arg(anfrage.sql, ordnung.join(u", "_s));
}

} // namespace schnellsuche
