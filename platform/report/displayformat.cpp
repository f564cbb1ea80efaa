/*
 * Turns a QVariant into German report text. DisplayFormat::apply() picks the route from the
 * value's type and the characters of the pattern: yes/no sections, a date pattern, a number
 * pattern, or the plain default text, which is also the fallback when value and pattern do not
 * fit. Number patterns are split into sections, parsed into a NumberSection and applied to the
 * absolute value, while formatNumber() decides on section and sign.
 */
#include "platform/report/displayformat.h"

#include "platform/report/expression.h"

#include <QDateTime>
#include <QLocale>
#include <cfloat>
#include <cmath>

using namespace Qt::StringLiterals;

namespace kalvero::report {

namespace {

const QLocale &german()
{
    static const QLocale locale(QLocale::German, QLocale::Germany);
    return locale;
}

bool isNumberPattern(const QString &pattern)
{
    return pattern.contains(u'#') || pattern.contains(u'0');
}

bool isDatePattern(const QString &pattern)
{
    // '#' or '0' anywhere makes it a number pattern, so letters in a text around the digits do not
    // turn it into a date.
    if (isNumberPattern(pattern))
        return false;
    for (const QChar c : pattern) {
        if (u"dMyhHms"_s.contains(c))
            return true;
    }
    return false;
}

// Dates arrive as QDate/QDateTime from typed fields and as ISO text from SQLite.
QDateTime asDateTime(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().startOfDay();
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        // The whole text must match one form; anything else ends in an invalid QDateTime, which
        // apply() answers with the default text.
        for (const QString &form : { u"yyyy-MM-dd HH:mm:ss"_s, u"yyyy-MM-ddTHH:mm:ss"_s, u"yyyy-MM-dd"_s }) {
            const QDateTime parsed = QDateTime::fromString(text, form);
            if (parsed.isValid())
                return parsed;
        }
    }
    return {};
}

QString formatDateTime(const QDateTime &value)
{
    if (value.time() == QTime(0, 0))
        return value.toString(u"dd.MM.yyyy"_s);
    if (value.time().second() == 0)
        return value.toString(u"dd.MM.yyyy hh:mm"_s);
    return value.toString(u"dd.MM.yyyy hh:mm:ss"_s);
}

QString defaultText(const QVariant &value)
{
    if (value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? u"Ja"_s : u"Nein"_s;
    case QMetaType::Double:
    case QMetaType::Float: {
        QLocale locale = german();
        // Works on a copy because german() is shared and must keep its options. 1234.5 gives
        // "1234,5", without a thousands dot.
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        return locale.toString(value.toDouble(), 'f', QLocale::FloatingPointShortest);
    }
    case QMetaType::QDate:
        return value.toDate().toString(u"dd.MM.yyyy"_s);
    case QMetaType::QDateTime:
        return formatDateTime(value.toDateTime());
    case QMetaType::QTime:
        return value.toTime().toString(u"hh:mm"_s);
    case QMetaType::QByteArray:
        return {};
    default:
        return value.toString();
    }
}

// Splits at ';' outside quoted literals.
QStringList splitSections(const QString &pattern)
{
    // Starts with one empty section, so the result has at least one element even for an empty
    // pattern. The quotes stay in the sections, because parseSection() still needs them to tell
    // literal text from placeholders.
    QStringList sections { QString() };
    QChar quote;
    for (const QChar c : pattern) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            sections.append(QString());
            continue;
        }
        sections.last().append(c);
    }
    return sections;
}

struct NumberSection
{
    QString prefix;
    QString suffix;
    int minIntegerDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
    bool grouping = false;
};

NumberSection parseSection(const QString &section)
{
    // Pattern characters outside quotes; quoted text is literal.
    QString plain;
    // Runs parallel to plain, one entry per character, so a quoted '0' or '#' is kept as text and
    // not taken for a digit position.
    QList<bool> literal;
    QChar quote;
    for (const QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else {
                plain.append(c);
                literal.append(true);
            }
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else {
            plain.append(c);
            literal.append(false);
        }
    }
    qsizetype first = -1;
    qsizetype last = -1;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (!literal[i] && (plain[i] == u'#' || plain[i] == u'0')) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    NumberSection result;
    // Without a digit position the whole section is text. As a zero section, "-" prints just "-",
    // since formatAbsolute() drops a lone 0 when no integer digit is required.
    if (first < 0) {
        result.prefix = plain;
        return result;
    }
    // "#,##0.00 €" gives first 0 and last 7: empty prefix, suffix " €", core "#,##0.00". Its
    // integer part "#,##0" asks for one digit and grouping, its decimal part "00" for exactly two
    // decimals.
    result.prefix = plain.left(first);
    result.suffix = plain.mid(last + 1);
    const QString core = plain.mid(first, last - first + 1);
    const qsizetype dot = core.indexOf(u'.');
    const QString integerPart = dot < 0 ? core : core.left(dot);
    const QString decimalPart = dot < 0 ? QString() : core.mid(dot + 1);
    result.minIntegerDigits = int(integerPart.count(u'0'));
    result.grouping = integerPart.contains(u',');
    result.minDecimals = int(decimalPart.count(u'0'));
    result.maxDecimals = result.minDecimals + int(decimalPart.count(u'#'));
    return result;
}

// Rounds half away from zero; the small factor lets 2.675 (stored as 2.67499...) go up.
double roundTo(double value, int decimals)
{
    // 1.005 * 100 is stored as 100.49999999999999; the extra factor lifts it just over 100.5, so
    // it rounds to 101 and gives 1.01.
    const double factor = std::pow(10.0, decimals);
    return std::round(value * factor * (1.0 + 4 * DBL_EPSILON)) / factor;
}

QString formatAbsolute(double value, const NumberSection &section)
{
    // Expects a value that is not negative; the caller adds the sign. With "#,##0.##", 1234.5
    // becomes "1234.50", loses the optional zero, is grouped to "1.234" and ends as "1.234,5".
    const QString digits = QString::number(roundTo(value, section.maxDecimals), 'f', section.maxDecimals);
    const qsizetype dot = digits.indexOf(u'.');
    QString integerDigits = dot < 0 ? digits : digits.left(dot);
    QString decimals = dot < 0 ? QString() : digits.mid(dot + 1);
    while (decimals.size() > section.minDecimals && decimals.endsWith(u'0'))
        decimals.chop(1);
    // "#.00" prints 0.5 as ",50": without a '0' before the point the lone zero goes.
    if (integerDigits == u"0" && section.minIntegerDigits == 0)
        integerDigits.clear();
    while (integerDigits.size() < section.minIntegerDigits)
        integerDigits.prepend(u'0');
    if (section.grouping) {
        // Runs from the right so that earlier insertions do not shift later ones: 1234567 gets
        // dots at 4 and then 1. Stopping at 0 avoids a leading dot for "123".
        for (qsizetype i = integerDigits.size() - 3; i > 0; i -= 3)
            integerDigits.insert(i, u'.');
    }
    QString number = integerDigits;
    if (!decimals.isEmpty())
        number += u',' + decimals;
    return section.prefix + number + section.suffix;
}

QString formatNumber(double value, const QString &pattern)
{
    const QStringList sections = splitSections(pattern);
    const NumberSection positive = parseSection(sections.first());
    const double rounded = roundTo(value, positive.maxDecimals);
    // Tests the rounded value, and before the sign: with two decimals both 0.004 and -0.004 take
    // the zero section.
    if (sections.size() >= 3 && rounded == 0.0)
        return formatAbsolute(0.0, parseSection(sections.at(2)));
    // The negative section brings its own sign or brackets, so no minus is added: -5 with "0;(0)"
    // gives "(5)".
    if (value < 0 && sections.size() >= 2)
        return formatAbsolute(-value, parseSection(sections.at(1)));
    const QString text = formatAbsolute(std::abs(value), positive);
    // The rounded value decides on the minus, so -0.004 with "0.00" prints "0,00" and not "-0,00".
    return rounded < 0 ? u'-' + text : text;
}

} // namespace

DisplayFormat::DisplayFormat(QString pattern)
    : m_pattern(std::move(pattern))
{ }

QString DisplayFormat::apply(const QVariant &value) const
{
    if (m_pattern.isEmpty() || value.isNull())
        return defaultText(value);
    // Must come before the pattern tests: "bezahlt;offen" contains an 'h' and would otherwise
    // count as a date pattern.
    if (value.typeId() == QMetaType::Bool) {
        const QStringList sections = splitSections(m_pattern);
        if (sections.size() >= 2)
            return value.toBool() ? sections.at(0) : sections.at(1);
        return defaultText(value);
    }
    if (isDatePattern(m_pattern)) {
        const QDateTime dateTime = asDateTime(value);
        return dateTime.isValid() ? german().toString(dateTime, m_pattern) : defaultText(value);
    }
    if (isNumberPattern(m_pattern)) {
        if (isNumeric(value))
            return formatNumber(value.toDouble(), m_pattern);
        bool ok = false;
        // Accepts numbers stored as text with a decimal point, such as "12.50"; "12,50" does not
        // parse and prints unchanged.
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok ? formatNumber(number, m_pattern) : defaultText(value);
    }
    return defaultText(value);
}

} // namespace kalvero::report
