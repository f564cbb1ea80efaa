#include "contacts/schnellsuchabfrage.h"

#include "platform/db/connection.h"
#include "platform/db/errors.h"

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

// A column that is no text is compared in its text form; lower() on PostgreSQL takes text only.
QString textausdruck(const Connection &verbindung, const kalvero::db::ColumnInfo &spalte)
{
    const QString name = verbindung.quoteIdentifier(spalte.name);
    const bool text = spalte.type == ColumnType::Text || spalte.type == ColumnType::Memo
        || spalte.type == ColumnType::Guid;
    return text ? name : u"CAST(%1 AS TEXT)"_s.arg(name);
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
    // SQLite only: kfold() costs a text conversion per row. Its own LIKE, which ignores case for
    // ASCII letters, is a cheap first test with every other letter of the pattern left open;
    // it passes all that kfold() matches except texts with the only two characters whose lower
    // case is ASCII or longer (Kelvin sign, capital I with dot), which the test lets through.
    bool vorfilter;
    // SQLite only: the prefix once more as a range, which an index on kfold(column) can serve
    // (SQLite uses no index for LIKE over an expression). In byte order the range holds
    // exactly the texts that begin with the prefix.
    bool bereich;
};

Vergleich vergleichFuer(const Connection &verbindung, const QString &suchtext, bool nurAmAnfang)
{
    const bool falten = !ohneBuchstaben(suchtext);
    const bool sqlite = !verbindung.sqldb();
    return { falten, falten && sqlite, nurAmAnfang && !hatPlatzhalter(suchtext) && sqlite };
}

QString feldbedingung(const Connection &verbindung, const kalvero::db::ColumnInfo &spalte, const Vergleich &v)
{
    const QString wert = textausdruck(verbindung, spalte);
    const QString verglichen = v.falten ? verbindung.fold(wert) : wert;
    QStringList teile;
    if (v.vorfilter)
        teile << u"(%1 LIKE :grob ESCAPE '\\' OR instr(%1, '\u0130') > 0 OR instr(%1, '\u212A') > 0)"_s.arg(
            wert);
    teile << u"%1 LIKE :muster ESCAPE '\\'"_s.arg(verglichen);
    if (v.bereich && wert == verbindung.quoteIdentifier(spalte.name))
        teile << u"%1 >= :von AND %1 < :bis"_s.arg(verglichen);
    return teile.size() == 1 ? teile.first() : u'(' + teile.join(u" AND "_s) + u')';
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

QString suchmuster(const QString &suchtext, bool nurAmAnfang)
{
    QString muster = suchtext.toLower();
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

    Anfrage anfrage;
    QStringList bedingungen;
    const Vergleich vergleich = vergleichFuer(verbindung, suchtext, nurAmAnfang);
    for (const QString &feld : felder) {
        if (feld.trimmed().isEmpty())
            continue;
        const kalvero::db::ColumnInfo *spalte = quelle.column(feld.trimmed());
        if (!spalte)
            throw DbError(
                u"Das Feld \"%1\" gibt es in \"%2\" nicht. Bitte wählen Sie ein anderes Suchfeld."_s.arg(
                    feld.trimmed(), quelle.name));
        bedingungen << feldbedingung(verbindung, *spalte, vergleich);
        anfrage.felder << feld.trimmed();
    }
    if (bedingungen.isEmpty())
        throw DbError(u"Es ist kein Suchfeld angegeben."_s);

    QStringList spalten;
    for (const QString &name : p.spalten) {
        const kalvero::db::ColumnInfo *spalte = quelle.column(name);
        if (!spalte)
            throw DbError(u"Das Feld \"%1\" fehlt in \"%2\"."_s.arg(name, quelle.name));
        spalten << verbindung.quoteIdentifier(spalte->name);
    }
    QString ordnung;
    if (!p.ordnung.isEmpty()) {
        const QString feld = p.ordnung.section(u' ', 0, 0);
        // Sorted by the text, not by the column: with the column both engines like to walk the
        // surname index in order and test every row until a hundred match, which reads nearly
        // the whole table when the matches are rare or late in the alphabet. The text sorts the
        // same, and the engine filters first (by an index on the folded name where there is one).
        const kalvero::db::ColumnInfo *spalte = quelle.column(feld);
        const bool text = spalte && (spalte->type == ColumnType::Text || spalte->type == ColumnType::Memo);
        ordnung = u" ORDER BY "_s + verbindung.quoteIdentifier(feld) + (text ? u" || ''"_s : QString())
            + p.ordnung.mid(feld.size());
    }
    anfrage.sql = u"SELECT %1 FROM %2 WHERE %3%4 LIMIT %5"_s.arg(
        spalten.isEmpty() ? u"*"_s : spalten.join(u", "_s), verbindung.quoteIdentifier(quelle.name),
        bedingungen.join(u" OR "_s), ordnung, QString::number(hoechstzeilen));
    const QString muster = suchmuster(suchtext, nurAmAnfang);
    anfrage.parameter.insert(u"muster"_s, muster);
    if (vergleich.vorfilter)
        anfrage.parameter.insert(u"grob"_s, grobmuster(muster));
    if (vergleich.bereich) {
        const QString von = suchtext.toLower();
        anfrage.parameter.insert(u"von"_s, von);
        anfrage.parameter.insert(u"bis"_s, von + QString::fromUcs4(U"\U0010FFFF"));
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
