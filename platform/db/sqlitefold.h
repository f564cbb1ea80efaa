#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

struct sqlite3;

namespace kalvero::db {

// The SQLite handle behind an open connection; null when the connection is not SQLite's.
sqlite3 *sqliteHandle(const QSqlDatabase &db);

// Turns off SQLite's memory statistics before the library starts. With them on, every
// allocation of every connection takes one global mutex, which serialises parallel readers
// (the server's workers) on the folding function's allocations. Must run before the first
// connection of the process is opened; later calls do nothing. Every program calls it first
// thing in main(); opening a connection calls it as well.
void disableSqliteMemoryStatistics();

// Registers kfold(x) on an open SQLite connection: the Unicode lower case of a text, so
// that comparisons ignore case for umlauts too (SQLite's own lower() and LIKE fold ASCII
// only). Other values pass unchanged. Also turns off SQLite's reading of an unknown
// "name" as a text literal. Returns false when the handle is not SQLite's.
bool registerSqliteFold(const QSqlDatabase &db);

// The folding that an index kept by plain triggers can carry: ASCII letters, the Latin
// capitals of U+00C0..U+017F (umlauts, accented letters), capital sharp s, the Kelvin and
// Angstrom signs lower-cased, every other character as it is. The program folds its search
// texts with foldForIndex(). The same in SQL of SQLite's built-in functions only, so that a
// row written by any tool (the sqlite3 program) is folded the same way: SQLite's parser refuses
// one expression that deep, so it comes in foldForIndexSqlSteps() steps, applied in turn
// (step 0 to the text, each further step to the result of the one before).
QString foldForIndex(const QString &text);

// Whether a search for the character c in kfold()ed text finds it in foldForIndex()ed text as
// well: every character whose lower case (kfold) is c folds to c for the index too, and c is not
// a later character of a longer lower case (capital I with dot: "i" and a combining dot). False
// for letters beyond the Latin ones that foldForIndex folds (Greek, Cyrillic, ...), and for the
// replacement character that kfold() makes of text that is no UTF-8.
bool foldForIndexKeeps(char32_t c);

// Byte-order ranges [from, to) that together hold every text whose Unicode lower case (kfold)
// begins with the lower-case prefix, so that a plain index on a column serves a prefix search
// that ignores case: one range per combination of the case variants of the prefix's leading
// characters (at most maxRanges), the rest of the prefix bounded by its smallest and its
// largest variant at each position. Only for prefixes of characters below U+0180 (ASCII,
// Latin-1, Latin Extended-A), whose case variants are known; empty otherwise and for an empty
// prefix.
struct FoldRange
{
    QString from;
    QString to;
};
QList<FoldRange> foldPrefixRanges(const QString &lowerPrefix, qsizetype maxRanges);
// The characters whose lower case begins with c (c itself among them when it is lower case).
QList<QChar> foldVariants(QChar c);
int foldForIndexSqlSteps();
QString foldForIndexSqlStep(const QString &expr, int step);
// An SQL condition (built-in functions only) that holds when the text may have a character that the
// steps fold besides the ASCII letters (it has one that is neither ASCII nor one of the commonest
// small letters of names); where it does not, lower() alone folds it as the steps do.
QString foldForIndexSqlNeedsSteps(const QString &expr);

// The German sort key of a text (DIN 5007-1: umlauts as their base letters, ß as ss, case
// ignored) that an SQLite index can keep without a function of this program: SQLite's lower()
// (ASCII letters) and one replace() per letter for the umlauts, ß and the commonest accented
// letters of names (é, è, ç, ş, ı, č, ...). SQLite's parser takes only a few more than twenty
// nested calls in one statement, so further letters keep their place after z. In byte order the
// keys sort names in German order; the text itself then settles ties (germanSortKeySql gives
// the same key in SQL of SQLite's built-in functions; a value that is not text stays as it is).
QString germanSortKey(const QString &text);
QString germanSortKeySql(const QString &expr);
// The first character of germanSortKeySql(expr) for a text ("" for an empty one), in SQL of
// SQLite's built-in functions nested only a few deep, so that a trigger can compute it.
QString germanSortInitialSql(const QString &expr);

} // namespace kalvero::db
