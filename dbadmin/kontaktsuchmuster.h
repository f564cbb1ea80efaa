#pragma once

#include "dbadmin/kontaktsuchindex.h"
#include "platform/db/connection.h"
#include "platform/db/sqlitefold.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <array>

// The patterns and statements with which the program's quick search and the server's contact
// search match the contacts' search indexes alike. Header only: the server shares them without
// linking the schema code.
namespace kalvero::schema::kontaktsuchindex {

using namespace Qt::StringLiterals;

// The full-text query of the trigram table for a folded LIKE pattern (with "%" and "_" as
// wildcards and "\" as escape character): every literal run of three or more characters as a
// phrase, all of them required. Empty when no run is that long: then the index cannot narrow
// the search.
inline QString teilsuche(const QString &gefaltetesMuster)
{
    // Trigrams find texts of three characters and more; below that the index has nothing to offer.
    constexpr qsizetype trigrammlaenge = 3;
    QStringList phrasen;
    QString lauf;
    const auto abschliessen = [&] {
        if (QStringView(lauf).toUcs4().size() >= trigrammlaenge)
            phrasen << u'"' + QString(lauf).replace(u'"', u"\"\""_s) + u'"';
        lauf.clear();
    };
    for (qsizetype i = 0; i < gefaltetesMuster.size(); ++i) {
        const QChar zeichen = gefaltetesMuster.at(i);
        if (zeichen == u'\\' && i + 1 < gefaltetesMuster.size()) {
            lauf += gefaltetesMuster.at(++i);
        } else if (zeichen == u'%' || zeichen == u'_') {
            abschliessen();
        } else {
            lauf += zeichen;
        }
    }
    abschliessen();
    return phrasen.join(u" AND "_s);
}

// The same for the phone trigram table, limited to the given phone columns.
inline QString telefonsuche(const QStringList &spalten, const QString &muster)
{
    const QString teile = teilsuche(muster);
    if (teile.isEmpty() || spalten.isEmpty())
        return QString();
    QStringList namen;
    for (const QString &spalte : spalten)
        namen << db::quoteName(spalte);
    return u"{%1} : (%2)"_s.arg(namen.join(u' '), teile);
}

// A text anywhere in the surname, folded as the search indexes fold it, "%" and "_" as wildcards
// and every other character literal: a statement that gives at most grenze such contacts as rows
// of the server's search list (Referenz, Kundennummer, Nachname, Vorname and a 1, which tells them
// from the rows of a part that a caller puts before them) in no particular order, through the
// trigram index where it can serve the text, and its bound values. The quick search matches the
// surname in the same way and sorts.
struct Trefferabfrage
{
    QString sql;
    QVariantMap parameter;
};

// SQLite: the rows of the search table that nachnamenMitTeil reads in full before it asks the
// trigram table (a text in one contact of twenty still finds 25 there).
inline constexpr int vorabZeilen = 500;

// The list columns, named alike in `stamm` and in the search table, each after vor, and the 1.
inline QString trefferspalten(const QString &vor = {})
{
    QStringList namen;
    for (const QString &spalte : { referenz, kundennummer, nachname, vorname })
        namen << vor + db::quoteName(spalte);
    return namen.join(u", "_s) + u", 1"_s;
}

// SQLite: the statement for a text that the trigram index can serve (mitTeilen) or not, matched by
// instr where it holds no wildcard (which costs less than LIKE, row by row) or by LIKE.
inline QString sqliteTreffer(bool mitTeilen, bool mitJokern)
{
    const auto passt = [mitJokern](const QString &vor) {
        return (mitJokern ? u"%1%2 LIKE :muster ESCAPE '\\'"_s : u"instr(%1%2, :text) > 0"_s)
            .arg(vor, db::quoteName(gefaltet));
    };
    if (!mitTeilen)
        return u"SELECT %1 FROM %2 WHERE %3 LIMIT :grenze"_s.arg(trefferspalten(), db::quoteName(tabelle), passt({}));
    // A frequent text has its matches among the first rows of the search table: those are read
    // first, which costs less than the trigram table's lists of a frequent text. Only when they
    // give too few (UNION ALL runs its second part only then) does the trigram table give the
    // matches among the later rows; joined rather than "IN", so that it stops at the last one needed.
    const QString vorn = u"(SELECT min(%1) FROM %2) + %3"_s.arg(
        db::quoteName(nummer), db::quoteName(tabelle), QString::number(vorabZeilen));
    return u"SELECT %1 FROM %2 WHERE %3 < %4 AND %5 UNION ALL "
           u"SELECT %6 FROM %7 JOIN %2 AS k ON k.%3 = %7.rowid WHERE %7 MATCH :teile AND k.%3 >= %4 "
           u"AND %8 LIMIT :grenze"_s.arg(trefferspalten(), db::quoteName(tabelle), db::quoteName(nummer), vorn,
               passt({}), trefferspalten(u"k."_s), db::quoteName(teiltabelle), passt(u"k."_s));
}

// The statements depend on the engine, on whether the trigram index can serve the text and on
// whether it holds a wildcard, not on the text itself: each is written once, and a caller that
// keeps prepared statements by their text finds it at once.
inline Trefferabfrage nachnamenMitTeil(const db::Connection &connection, const QString &text, int grenze)
{
    const QString gefalteterText = connection.sqldb() ? text.toLower() : db::foldForIndex(text);
    QString muster = gefalteterText;
    muster.replace(u'\\', u"\\\\"_s);
    muster = u'%' + muster + u'%';
    QVariantMap parameter { { u"grenze"_s, grenze } };
    if (connection.sqldb()) {
        static const QString postgres
            = u"SELECT %1 FROM %2 WHERE lower(%3) COLLATE \"C\" LIKE :muster ESCAPE '\\' LIMIT :grenze"_s.arg(
                trefferspalten(), db::quoteName(u"stamm"_s), db::quoteName(u"Nachname"_s));
        parameter.insert(u"muster"_s, muster);
        return { postgres, parameter };
    }
    const bool mitJokern = gefalteterText.contains(u'%') || gefalteterText.contains(u'_');
    if (mitJokern)
        parameter.insert(u"muster"_s, muster);
    else
        parameter.insert(u"text"_s, gefalteterText);
    const QString teile = teilsuche(muster);
    if (!teile.isEmpty())
        parameter.insert(u"teile"_s, teile);
    static const std::array<QString, 4> anweisungen { sqliteTreffer(false, false), sqliteTreffer(false, true),
        sqliteTreffer(true, false), sqliteTreffer(true, true) };
    return { anweisungen.at(2 * !teile.isEmpty() + mitJokern), parameter };
}

} // namespace kalvero::schema::kontaktsuchindex
