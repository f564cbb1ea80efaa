#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace kalvero::db {
class Connection;
}

// The rules of the quick search that need no window: what a search profile searches and
// returns, the statement of a search, the texts of the result line and the cell colours.
namespace schnellsuche {

// Every search shows at most this many rows.
inline constexpr int hoechstzeilen = 100;

// What a profile searches: the source table or view, the result columns (empty: all
// columns of the source) and the order of the rows (empty: none).
struct Profil
{
    QString quelle;
    QStringList spalten;
    QString ordnung;
};

// The four named profiles; any other name searches the table or view of that name.
Profil profil(const QString &profilname);

struct Anfrage
{
    QString sql;
    QVariantMap parameter;
    QStringList felder; // the fields searched, as the caller spelt them
    // The result's columns that order the rows as the result list shows them: surname, first
    // name and key of a contact search; empty for other searches (the statement's own order).
    QStringList namensfolge;
};

// The statement of the result list: a contact search's rows (at most hoechstzeilen) in German
// name order (Ä with A, ß as ss; docs/database.md), which the search's own order, made for its
// index, is not; any other search as built.
QString anzeigeSql(const kalvero::db::Connection &verbindung, const Anfrage &anfrage);

// The statement of one search: at most hoechstzeilen rows of the profile's columns where the
// first field or any further field matches the text (a prefix with nurAmAnfang, else a part
// anywhere), ignoring case for umlauts too. "%" and "_" in the text are wildcards, everything
// else is literal; the text is bound. Empty fields are skipped. The source and every field
// are looked up in the live catalogue first: an unknown name throws kalvero::db::DbError with
// a German message, and nothing of it reaches a statement.
Anfrage bauen(kalvero::db::Connection &verbindung, const QString &profilname, const QStringList &felder,
    const QString &suchtext, bool nurAmAnfang);

// The bound pattern: the text (folded as the database folds the column unless falten is false,
// for a text folded already), with "%" after it and, unless nurAmAnfang, before it; the escape
// character itself is escaped.
QString suchmuster(const QString &suchtext, bool nurAmAnfang, bool falten = true);

struct Ergebniszeile
{
    QString text;
    QColor farbe;
};

inline const QString anfangstext = QStringLiteral("Suchergebnis");
Ergebniszeile ergebniszeile(int anzahl);

// The list of the field box after a search: the result's columns, fixed lists for some profiles.
QStringList feldauswahl(const QString &profilname, const QStringList &ergebnisspalten);

// Colours of one grid cell; an unset colour leaves the grid's own.
struct Zellfarbe
{
    std::optional<QColor> hintergrund;
    std::optional<QColor> text;
};

// hervorhebung: the five highlight fields of the last search (the main field first).
Zellfarbe zellfarbe(const QString &spalte, const QVariant &wert, const QString &zelltext,
    const QString &suchtext, const QStringList &hervorhebung, bool ausgewaehlt);

// A colour number as the "Farbe" columns hold it: blue, green and red bytes ($BBGGRR).
QColor ausFarbnummer(qint64 nummer);

} // namespace schnellsuche
