#include "sqlitefold.h"

#include <QList>
#include <QSet>
#include <QSqlDriver>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <mutex>
#include <sqlite3.h>
#include <utility>

namespace kalvero::db {

namespace {

void kfold(sqlite3_context *context, int, sqlite3_value **argv)
{
    sqlite3_value *value = argv[0];
    if (sqlite3_value_type(value) != SQLITE_TEXT) {
        sqlite3_result_value(context, value);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    const QByteArray folded = QString::fromUtf8(text, sqlite3_value_bytes(value)).toLower().toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

// Capital letter -> small letter, each one UTF-16 unit.
using FoldPair = std::pair<QChar, QChar>;

const QList<FoldPair> &latinFoldPairs()
{
    static const QList<FoldPair> pairs = [] {
        QList<FoldPair> result;
        auto add = [&result](char16_t code) {
            const QChar capital(code);
            const QChar small = capital.toLower();
            if (small != capital)
                result.append({ capital, small });
        };
        for (char16_t code = 0x00C0; code <= 0x017F; ++code)
            add(code);
        add(0x1E9E); // capital sharp s
        add(0x212A); // Kelvin sign, whose lower case is the ASCII k
        add(0x212B); // Angstrom sign
        return result;
    }();
    return pairs;
}

// SQLite's parser takes little more than twenty nested calls inside a trigger, and a subquery
// per group nests deeper still: the replacements are made in steps of this many.
constexpr qsizetype foldStepSize = 16;

QChar foldIndexChar(QChar c)
{
    if (c.unicode() >= 'A' && c.unicode() <= 'Z')
        return QChar(char16_t(c.unicode() + ('a' - 'A')));
    if (c.unicode() < 0xC0)
        return c;
    for (const auto &[capital, small] : latinFoldPairs()) {
        if (capital == c)
            return small;
    }
    return c;
}

// The letters of the German sort key besides the ASCII ones, the umlauts and ß first.
struct SortLetter
{
    char16_t letter;
    const char *base;
};
constexpr SortLetter sortLetters[] = { { u'Ä', "a" }, { u'ä', "a" }, { u'Ö', "o" }, { u'ö', "o" },
    { u'Ü', "u" }, { u'ü', "u" }, { u'ß', "ss" }, { u'é', "e" }, { u'É', "e" }, { u'è', "e" }, { u'Ç', "c" },
    { u'ç', "c" }, { u'Ş', "s" }, { u'ş', "s" }, { u'İ', "i" }, { u'ı', "i" }, { u'č', "c" }, { u'ć', "c" },
    { u'ó', "o" } };

} // namespace

void disableSqliteMemoryStatistics()
{
    static std::once_flag once;
    // SQLITE_MISUSE when the library has started already: then it is too late, and harmless.
    std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.data());
}

bool registerSqliteFold(const QSqlDatabase &db)
{
    sqlite3 *sqlite = sqliteHandle(db);
    if (!sqlite)
        return false;
    // A double-quoted name that matches no column must be an error, not a text literal:
    // every identifier is quoted, and a misspelt one would otherwise compare as text.
    sqlite3_db_config(sqlite, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
    sqlite3_db_config(sqlite, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
    return sqlite3_create_function_v2(sqlite, "kfold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, kfold,
               nullptr, nullptr, nullptr)
        == SQLITE_OK;
}

QString foldForIndex(const QString &text)
{
    QString folded = text;
    for (QChar &c : folded)
        c = foldIndexChar(c);
    return folded;
}

bool foldForIndexKeeps(char32_t c)
{
    static const QSet<char32_t> differing = [] {
        QSet<char32_t> chars { 0xFFFD };
        for (char32_t x = 0; x <= QChar::LastValidCodePoint; ++x) {
            // Only a character with a lower case of its own folds at all.
            if (QChar::toLower(x) == x && QChar::category(x) != QChar::Letter_Uppercase
                && QChar::category(x) != QChar::Letter_Titlecase)
                continue;
            const QString single = QString::fromUcs4(&x, 1);
            const QList<uint> lower = single.toLower().toUcs4();
            const QList<uint> index = foldForIndex(single).toUcs4();
            if (lower == index || lower.isEmpty())
                continue;
            if (index.first() != lower.first())
                chars.insert(lower.first());
            for (qsizetype i = 1; i < lower.size(); ++i)
                chars.insert(lower.at(i));
        }
        return chars;
    }();
    return !differing.contains(c);
}

QList<QChar> foldVariants(QChar c)
{
    // Besides the upper and title case of a letter, only these characters lower-case into the
    // range below U+0180: Kelvin and Angstrom signs, capital sharp s, capital I with dot.
    const QChar kandidaten[]
        = { c, c.toUpper(), c.toTitleCase(), QChar(0x212A), QChar(0x212B), QChar(0x1E9E), QChar(0x0130) };
    QList<QChar> varianten;
    for (const QChar kandidat : kandidaten) {
        if (!varianten.contains(kandidat) && QString(kandidat).toLower().startsWith(c))
            varianten.append(kandidat);
    }
    return varianten;
}

QList<FoldRange> foldPrefixRanges(const QString &lowerPrefix, qsizetype maxRanges)
{
    QList<QList<QChar>> varianten;
    for (const QChar c : lowerPrefix) {
        if (c.unicode() >= 0x180)
            return {};
        varianten.append(foldVariants(c));
        if (varianten.last().isEmpty())
            return {};
    }
    if (varianten.isEmpty())
        return {};
    // Every combination of the leading characters' variants as long as their number stays
    // within maxRanges: each range then holds only texts that begin with one exact combination.
    QStringList anfaenge { QString() };
    qsizetype stelle = 0;
    for (; stelle < varianten.size(); ++stelle) {
        if (anfaenge.size() * varianten.at(stelle).size() > maxRanges)
            break;
        QStringList weiter;
        for (const QString &anfang : std::as_const(anfaenge)) {
            for (const QChar variante : varianten.at(stelle))
                weiter << anfang + variante;
        }
        anfaenge = weiter;
    }
    QString restVon;
    QString restBis;
    for (; stelle < varianten.size(); ++stelle) {
        const QList<QChar> &v = varianten.at(stelle);
        restVon += *std::min_element(v.cbegin(), v.cend());
        restBis += *std::max_element(v.cbegin(), v.cend());
    }
    QList<FoldRange> ranges;
    for (const QString &anfang : std::as_const(anfaenge))
        ranges.append({ anfang + restVon, anfang + restBis + QString::fromUcs4(U"\U0010FFFF") });
    return ranges;
}

int foldForIndexSqlSteps()
{
    return int((latinFoldPairs().size() + foldStepSize - 1) / foldStepSize);
}

QString foldForIndexSqlStep(const QString &expr, int step)
{
    const QList<FoldPair> &pairs = latinFoldPairs();
    const qsizetype start = qsizetype(step) * foldStepSize;
    QString sql = expr;
    for (qsizetype i = start; i < std::min(start + foldStepSize, pairs.size()); ++i)
        sql = QStringLiteral("replace(%1, '%2', '%3')").arg(sql, pairs.at(i).first, pairs.at(i).second);
    // lower() folds exactly the ASCII letters without ICU; once is enough.
    return step == 0 ? QStringLiteral("lower(%1)").arg(sql) : sql;
}

QString foldForIndexSqlNeedsSteps(const QString &expr)
{
    // A character besides ASCII and the commonest small letters of names, none of which a step
    // changes: a GLOB over a short class of characters costs a fraction of one replace() call.
    return QStringLiteral("(%1 GLOB ('*[^' || char(1) || '-~äöüßéèçó]*'))").arg(expr);
}

QString germanSortKey(const QString &text)
{
    QString key;
    key.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z') {
            key += QChar(char16_t(c.unicode() + ('a' - 'A')));
            continue;
        }
        const auto *found = std::find_if(std::cbegin(sortLetters), std::cend(sortLetters),
            [c](const SortLetter &s) { return s.letter == c.unicode(); });
        if (found != std::cend(sortLetters))
            key += QLatin1String(found->base);
        else
            key += c;
    }
    return key;
}

QString germanSortKeySql(const QString &expr)
{
    QString sql = QStringLiteral("lower(%1)").arg(expr);
    for (const SortLetter &s : sortLetters)
        sql = QStringLiteral("replace(%1, '%2', '%3')").arg(sql, QChar(s.letter), QLatin1String(s.base));
    // A number (a column of a statement whose type the program does not know) keeps its
    // numeric order before every text.
    return QStringLiteral("CASE WHEN typeof(%1) = 'text' THEN %2 ELSE %1 END").arg(expr, sql);
}

QString germanSortInitialSql(const QString &expr)
{
    QString letters;
    QString bases;
    for (const SortLetter &s : sortLetters) {
        letters += QChar(s.letter);
        bases += QLatin1Char(s.base[0]);
    }
    const QString first = QStringLiteral("substr(%1, 1, 1)").arg(expr);
    return QStringLiteral("CASE WHEN %1 = '' THEN '' WHEN instr('%2', %1) > 0 THEN substr('%3', instr('%2', %1), 1)"
                          " ELSE lower(%1) END")
        .arg(first, letters, bases);
}

} // namespace kalvero::db
