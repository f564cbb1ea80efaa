#pragma once

#include "dbadmin/kontaktsuchindex.h"
#include "platform/db/connection.h"
#include "platform/db/sqlitefold.h"

#include <QString>
#include <QStringList>
#include <QHash>
#include <QVariantMap>
#include <algorithm>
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

// The trigrams of a folded LIKE pattern's literal runs (as teilsuche reads them), each once, in the
// order they first appear.
inline QStringList trigramme(const QString &gefaltetesMuster)
{
    QStringList gefunden;
    QList<char32_t> lauf;
    const auto abschliessen = [&] {
        for (qsizetype i = 0; i + 3 <= lauf.size(); ++i) {
            const QString trigramm = QString::fromUcs4(lauf.constData() + i, 3);
            if (!gefunden.contains(trigramm))
                gefunden << trigramm;
        }
        lauf.clear();
    };
    const QList<uint> zeichen = gefaltetesMuster.toUcs4();
    for (qsizetype i = 0; i < zeichen.size(); ++i) {
        if (zeichen.at(i) == u'\\' && i + 1 < zeichen.size())
            lauf << char32_t(zeichen.at(++i));
        else if (zeichen.at(i) == u'%' || zeichen.at(i) == u'_')
            abschliessen();
        else
            lauf << char32_t(zeichen.at(i));
    }
    abschliessen();
    return gefunden;
}

// SQLite: in how many rows of a trigram table each trigram occurs, and how many rows the search
// table has, as read at some moment: it steers only which trigrams a search asks for.
struct Teilhaeufigkeit
{
    QHash<QString, qint64> zeilen;
    qint64 gesamt = 0;
};

// How many of a pattern's rarest trigrams the search asks for: with three, the rows the trigram
// table gives that do not hold the whole text are few; each more costs a list to merge.
inline constexpr qsizetype selteneTeile = 3;

// The full-text query of the trigram table through the pattern's rarest trigrams, each required
// on its own (its rows hold the text's rows and a few more, which the search compares with the
// whole text anyway), and the number of rows holding the rarest one. A phrase of every trigram
// makes the table merge the lists of all of them, of a frequent one too: many times the work.
// Empty when the pattern has no run of three characters.
struct SeltenerTeil
{
    QString abfrage;
    qint64 zeilen = 0;
};

inline SeltenerTeil seltensteTeile(const QString &gefaltetesMuster, const Teilhaeufigkeit &haeufigkeit)
{
    const QStringList teile = trigramme(gefaltetesMuster);
    if (teile.isEmpty())
        return {};
    QList<std::pair<qint64, qsizetype>> gezaehlt; // each trigram's count and position
    gezaehlt.reserve(teile.size());
    for (qsizetype i = 0; i < teile.size(); ++i)
        gezaehlt.append({ haeufigkeit.zeilen.value(teile.at(i)), i });
    std::sort(gezaehlt.begin(), gezaehlt.end());
    QStringList phrasen;
    for (qsizetype i = 0; i < std::min(selteneTeile, gezaehlt.size()); ++i)
        phrasen << u'"' + QString(teile.at(gezaehlt.at(i).second)).replace(u'"', u"\"\""_s) + u'"';
    return { phrasen.join(u" AND "_s), gezaehlt.first().first };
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
// instr where it holds no wildcard (which costs less than LIKE, row by row) or by LIKE; with the
// trigram index, first through the first rows of the search table (vorab) or not.
inline QString sqliteTreffer(bool mitTeilen, bool mitJokern, bool vorab)
{
    const auto passt = [mitJokern](const QString &vor) {
        return (mitJokern ? u"%1%2 LIKE :muster ESCAPE '\\'"_s : u"instr(%1%2, :text) > 0"_s)
            .arg(vor, db::quoteName(gefaltet));
    };
    if (!mitTeilen)
        return u"SELECT %1 FROM %2 WHERE %3 LIMIT :grenze"_s.arg(trefferspalten(), db::quoteName(tabelle), passt({}));
    if (!vorab)
        return u"SELECT %1 FROM %2 JOIN %3 AS k ON k.%4 = %2.rowid WHERE %2 MATCH :teile AND %5 LIMIT :grenze"_s.arg(
            trefferspalten(u"k."_s), db::quoteName(teiltabelle), db::quoteName(tabelle), db::quoteName(nummer),
            passt(u"k."_s));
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

// A text whose rarest trigram is in fewer than one row in this many has few matches among the
// first rows of the search table (fewer than 10 in 500): with the trigrams' counts at hand the
// search asks the trigram table at once, which took a third to a half of the time of reading
// those rows first for such texts at 100 000 contacts.
inline constexpr qint64 seltenAb = 50;

// The statements depend on the engine, on whether the trigram index can serve the text, on
// whether it holds a wildcard and on whether the first rows of the search table are read first,
// not on the text itself: each is written once, and a caller that keeps prepared statements by
// their text finds it at once. SQLite: with the trigrams' counts (haeufigkeit), the trigram table
// is asked for the text's rarest trigrams only, and for a text whose rarest trigram is rare
// without reading the first rows before. The rows found are the same either way: the first ones
// in the search table's order that hold the text.
inline Trefferabfrage nachnamenMitTeil(
    const db::Connection &connection, const QString &text, int grenze, const Teilhaeufigkeit *haeufigkeit = nullptr)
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
    QString teile;
    bool vorab = true;
    if (haeufigkeit) {
        const SeltenerTeil selten = seltensteTeile(muster, *haeufigkeit);
        teile = selten.abfrage;
        vorab = selten.zeilen * seltenAb >= haeufigkeit->gesamt;
    } else {
        teile = teilsuche(muster);
    }
    if (!teile.isEmpty())
        parameter.insert(u"teile"_s, teile);
    static const std::array<QString, 6> anweisungen { sqliteTreffer(false, false, true),
        sqliteTreffer(false, true, true), sqliteTreffer(true, false, true), sqliteTreffer(true, true, true),
        sqliteTreffer(true, false, false), sqliteTreffer(true, true, false) };
    const int form = teile.isEmpty() ? 0 : vorab ? 2 : 4;
    return { anweisungen.at(form + mitJokern), parameter };
}

} // namespace kalvero::schema::kontaktsuchindex
