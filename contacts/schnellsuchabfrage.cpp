#include "contacts/schnellsuchabfrage.h"

#include "dbadmin/kontaktsuchindex.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/sqlitefold.h"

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

Vergleich vergleichFuer(const Connection &verbindung, const QString &suchtext, bool nurAmAnfang)
{
    const bool sqlite = !verbindung.sqldb();
    const bool anfang = nurAmAnfang && !hatPlatzhalter(suchtext);
    const bool falten = !ohneBuchstaben(suchtext) || (anfang && !sqlite);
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

// The contacts in name order: the folded surname, then the surname, then the key, so that the
// order is complete and an index holds it. The folded name first orders "MÜLLER", "Müller" and
// "müller" together, as a comparison that ignores case does.
struct Namensordnung
{
    QString von; // FROM clause
    QString gefaltet; // the folded surname as the statement names it
    QString tabelle; // qualifier of the contact columns
    QStringList ordnung; // ORDER BY terms
};

// nurNachname: the surname is the only field searched. sortieren: the matches are few (found
// through the trigram table) and sorted, instead of walking the search table in order.
Namensordnung namensordnung(
    const Connection &verbindung, const QString &quelle, bool nurNachname, bool sortieren)
{
    const QString stamm = verbindung.quoteIdentifier(quelle);
    if (verbindung.sqldb()) {
        const QString nachname = u"%1.%2"_s.arg(stamm, verbindung.quoteIdentifier(u"Nachname"_s));
        const QString gefaltet = u"lower(%1) COLLATE \"C\""_s.arg(nachname);
        const QString referenz = u"%1.%2"_s.arg(stamm, verbindung.quoteIdentifier(u"Referenz"_s));
        // The same order in expressions that no index holds: the planner then fetches the few
        // matches through the trigram index and sorts them, instead of walking the name index
        // and reading the contact behind every entry until the hundredth match.
        if (sortieren)
            return { stamm, gefaltet, stamm,
                { u"(lower(%1) || '') COLLATE \"C\""_s.arg(nachname),
                    u"(%1 || '') COLLATE \"C\""_s.arg(nachname), referenz + u" + 0"_s } };
        return { stamm, gefaltet, stamm, { gefaltet, nachname + u" COLLATE \"C\""_s, referenz } };
    }
    namespace index = kalvero::schema::kontaktsuchindex;
    const QString k = u"\"k\""_s;
    auto spalte = [&](const QString &name) { return k + u'.' + verbindung.quoteIdentifier(name); };
    // With the surname alone SQLite walks the search table in its order and stops after the
    // hundredth match (CROSS JOIN keeps the table outside). With further fields every contact
    // must be tested anyway; "+" keeps SQLite from walking the search table in order and
    // looking up each contact, and has it sort the matches instead. The few matches of the
    // trigram table are sorted in the search table alone, and only the hundred first are
    // joined with their contacts.
    const QString verbindungsart = nurNachname ? u"CROSS JOIN"_s : u"JOIN"_s;
    const QString plus = nurNachname && !sortieren ? QString() : u"+"_s;
    const QString tabelle = verbindung.quoteIdentifier(index::tabelle);
    const QString quelleDerNamen = sortieren
        ? u"(SELECT * FROM %1 WHERE %2 IN (SELECT rowid FROM %3 WHERE %3 MATCH :teile) AND %4 LIKE "
          u":namensmuster "
          u"ESCAPE '\\' ORDER BY %4, %5, %6 LIMIT %7)"_s.arg(tabelle,
              verbindung.quoteIdentifier(index::nummer), verbindung.quoteIdentifier(index::teiltabelle),
              verbindung.quoteIdentifier(index::gefaltet), verbindung.quoteIdentifier(index::nachname),
              verbindung.quoteIdentifier(index::referenz), QString::number(hoechstzeilen))
        : tabelle;
    return { u"%1 AS %2 %3 %4 ON %4.%5 = %6"_s.arg(quelleDerNamen, k, verbindungsart, stamm,
                 verbindung.quoteIdentifier(u"Referenz"_s), spalte(index::referenz)),
        spalte(index::gefaltet), stamm,
        { plus + spalte(index::gefaltet), plus + spalte(index::nachname), plus + spalte(index::referenz) } };
}

// Below this many matches the matches of a text anywhere in the surname are fetched through
// the trigram index and sorted; from this many on they are frequent enough that walking the
// name index in order meets the hundredth soon. SQLite sorts the narrow search table alone;
// PostgreSQL reads the contact of every match.
constexpr int teilgrenzeSqlite = 20000;
constexpr int teilgrenzePostgres = 10000;

// Whether the trigram index narrows a surname searched anywhere to fewer than the limit of
// contacts: not when it cannot serve the text (no run of three characters between wildcards,
// or on PostgreSQL no index) or the matches are many. Counting stops at the limit, so a
// frequent text costs no more than a rare one.
bool wenigeTeiltreffer(Connection &verbindung, const QString &gefaltetesMuster, const QString &gefaltet)
{
    namespace index = kalvero::schema::kontaktsuchindex;
    const QString teile = index::teilsuche(gefaltetesMuster);
    if (teile.isEmpty())
        return false;
    const int teilgrenze = verbindung.sqldb() ? teilgrenzePostgres : teilgrenzeSqlite;
    const QString grenze = QString::number(teilgrenze);
    if (!verbindung.sqldb()) {
        const QString tabelle = verbindung.quoteIdentifier(index::teiltabelle);
        return verbindung
                   .scalar(u"SELECT COUNT(*) FROM (SELECT 1 FROM %1 WHERE %1 MATCH :teile LIMIT %2)"_s.arg(
                               tabelle, grenze),
                       { { u"teile"_s, teile } })
                   .toInt()
            < teilgrenze;
    }
    if (!index::teilindexVorhanden(verbindung))
        return false;
    return verbindung
               .scalar(
                   u"SELECT COUNT(*) FROM (SELECT 1 FROM stamm WHERE %1 LIKE :muster ESCAPE '\\' LIMIT %2) AS t"_s
                       .arg(gefaltet, grenze),
                   { { u"muster"_s, gefaltetesMuster } })
               .toInt()
        < teilgrenze;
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
    const bool nurNachname
        = namen.size() == 1 && namen.first().compare(u"Nachname"_s, Qt::CaseInsensitive) == 0;
    // The search table and the text as its triggers fold them; PostgreSQL's lower() folds as
    // Qt's lower case does.
    const QString namensgefaltet
        = verbindung.sqldb() ? suchtext.toLower() : kalvero::db::foldForIndex(suchtext);
    const QString namensmuster = suchmuster(namensgefaltet, nurAmAnfang, false);
    const bool sortieren = kontaktsuche && nurNachname && !nurAmAnfang
        && wenigeTeiltreffer(
            verbindung, namensmuster, namensordnung(verbindung, quelle.name, nurNachname, false).gefaltet);
    // SQLite names the trigram table in the statement; PostgreSQL's planner finds its index.
    const QString teile = sortieren && !verbindung.sqldb()
        ? kalvero::schema::kontaktsuchindex::teilsuche(namensmuster)
        : QString();
    const Namensordnung name
        = kontaktsuche ? namensordnung(verbindung, quelle.name, nurNachname, sortieren) : Namensordnung {};
    auto qualifiziert = [&](const QString &spalte) {
        const QString bloss = verbindung.quoteIdentifier(spalte);
        return kontaktsuche ? name.tabelle + u'.' + bloss : bloss;
    };

    Anfrage anfrage;
    QStringList bedingungen;
    const Vergleich vergleich = vergleichFuer(verbindung, suchtext, nurAmAnfang);
    bool namensfeld = false;
    for (const QString &feld : namen) {
        const kalvero::db::ColumnInfo *spalte = quelle.column(feld);
        if (!spalte)
            throw DbError(
                u"Das Feld \"%1\" gibt es in \"%2\" nicht. Bitte wählen Sie ein anderes Suchfeld."_s.arg(
                    feld, quelle.name));
        // SQLite: with further fields the surname is compared in `stamm` like them, so that one
        // index per field serves the search (the search table then gives the order only).
        if (kontaktsuche && spalte->name.compare(u"Nachname"_s, Qt::CaseInsensitive) == 0
            && (nurNachname || verbindung.sqldb())) {
            bedingungen << namensbedingung(name.gefaltet, vergleich);
            namensfeld = true;
        } else {
            bedingungen << feldbedingung(verbindung, qualifiziert(spalte->name), *spalte, vergleich);
        }
        anfrage.felder << feld;
    }
    if (bedingungen.isEmpty())
        throw DbError(u"Es ist kein Suchfeld angegeben."_s);

    QStringList spalten;
    for (const QString &spaltenname : p.spalten) {
        const kalvero::db::ColumnInfo *spalte = quelle.column(spaltenname);
        if (!spalte)
            throw DbError(u"Das Feld \"%1\" fehlt in \"%2\"."_s.arg(spaltenname, quelle.name));
        const QString bloss = verbindung.quoteIdentifier(spalte->name);
        spalten << (kontaktsuche ? u"%1 AS %2"_s.arg(qualifiziert(spalte->name), bloss) : bloss);
    }
    QString ordnung;
    if (kontaktsuche) {
        ordnung = u" ORDER BY "_s + name.ordnung.join(u", "_s);
    } else if (!p.ordnung.isEmpty()) {
        const QString feld = p.ordnung.section(u' ', 0, 0);
        // Sorted by the text, not by the column: with the column both engines like to walk the
        // index in order and test every row until a hundred match, which reads nearly the
        // whole table when the matches are rare or late in the order.
        const kalvero::db::ColumnInfo *spalte = quelle.column(feld);
        const bool text = spalte && (spalte->type == ColumnType::Text || spalte->type == ColumnType::Memo);
        ordnung = u" ORDER BY "_s + verbindung.quoteIdentifier(feld) + (text ? u" || ''"_s : QString())
            + p.ordnung.mid(feld.size());
    }
    anfrage.sql
        = u"SELECT %1 FROM %2 WHERE %3%4 LIMIT %5"_s.arg(spalten.isEmpty() ? u"*"_s : spalten.join(u", "_s),
            kontaktsuche ? name.von : verbindung.quoteIdentifier(quelle.name), bedingungen.join(u" OR "_s),
            ordnung, QString::number(hoechstzeilen));
    const QString muster = suchmuster(suchtext, nurAmAnfang);
    if (bedingungen.size() > int(namensfeld))
        anfrage.parameter.insert(u"muster"_s, muster);
    if (vergleich.vorfilter && bedingungen.size() > int(namensfeld))
        anfrage.parameter.insert(u"grob"_s, grobmuster(muster));
    if (bedingungen.size() > int(namensfeld)) {
        for (qsizetype i = 0; i < vergleich.bereiche.size(); ++i) {
            anfrage.parameter.insert(u"von%1"_s.arg(i), vergleich.bereiche.at(i).from);
            anfrage.parameter.insert(u"bis%1"_s.arg(i), vergleich.bereiche.at(i).to);
        }
    }
    if (namensfeld) {
        anfrage.parameter.insert(u"namensmuster"_s, namensmuster);
        if (vergleich.anfang) {
            anfrage.parameter.insert(u"namevon"_s, namensgefaltet);
            anfrage.parameter.insert(u"namebis"_s, namensgefaltet + QString::fromUcs4(U"\U0010FFFF"));
        }
        if (!teile.isEmpty())
            anfrage.parameter.insert(u"teile"_s, teile);
    }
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

} // namespace schnellsuche
