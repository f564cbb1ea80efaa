/*
 * Turns column values into German text and reads such text back. formatDisplay() sends a value
 * either through its display format, with formatNumber() for numbers and qtDateFormat() for dates,
 * or, when the format is empty, through standardAnzeige(), which falls back on plainText() for
 * types without a rule of their own. parseText() goes the other way and tells an empty input from
 * an unreadable one by returning a null QVariant or nullopt. The functions share no state.
 */
#include "displayformat.h"

#include "values.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace kalvero::db {

namespace {

QLocale german()
{
    QLocale locale(QLocale::German, QLocale::Germany);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

QString numberText(double value)
{
    // Whole numbers take the integer path, so 1234.0 gives "1234". The limit keeps the cast within
    // qint64; for infinity and NaN the cast would be undefined.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return german().toString(value, 'f', QLocale::FloatingPointShortest);
}

// Delphi's FormatFloat for its first section: 0 and # digit places, "," thousands,
// "." decimal point; everything else, and quoted text, is literal.
QString formatNumber(double value, const QString &format)
{
    const QString section = format.section(QLatin1Char(';'), 0, 0);
    QString prefix, suffix, pattern;
    bool inPattern = false, afterPattern = false;
    QChar quote;
    for (const QChar c : section) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                (afterPattern ? suffix : prefix) += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            continue;
        }
        const bool placeholder = c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char(',')
            || c == QLatin1Char('.');
        // The first run of placeholders is the pattern, and the next unquoted character of another
        // kind closes it for good. In "0.0 %" the pattern is "0.0" and the suffix " %"; the value
        // is not multiplied by 100.
        if (placeholder && !afterPattern) {
            inPattern = true;
            pattern += c;
        } else {
            if (inPattern)
                afterPattern = true;
            (afterPattern ? suffix : prefix) += c;
        }
    }
    const qsizetype point = pattern.indexOf(QLatin1Char('.'));
    const QString integral = point < 0 ? pattern : pattern.left(point);
    const QString fraction = point < 0 ? QString() : pattern.mid(point + 1);
    // Zeros are compulsory digits and # optional ones: "#,##0.0#" needs one integral digit, at
    // least one decimal and at most two.
    const int minDecimals = int(fraction.count(QLatin1Char('0')));
    const int maxDecimals = int(fraction.count(QLatin1Char('0')) + fraction.count(QLatin1Char('#')));
    const int minIntegral = int(integral.count(QLatin1Char('0')));

    QLocale locale(QLocale::German, QLocale::Germany);
    if (!integral.contains(QLatin1Char(',')))
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
    const double rounded
        = std::round(std::fabs(value) * std::pow(10.0, maxDecimals)) / std::pow(10.0, maxDecimals);
    QString digits = locale.toString(rounded, 'f', maxDecimals);
    if (maxDecimals > minDecimals) {
        int drop = 0;
        // Only the optional decimals may go: "0.0#" turns 2 into "2,00", drops one zero and keeps
        // "2,0", while "0.##" drops both and then the bare comma, giving "2".
        while (drop < maxDecimals - minDecimals && digits.at(digits.size() - 1 - drop) == QLatin1Char('0'))
            ++drop;
        digits.chop(drop);
        if (digits.endsWith(locale.decimalPoint()))
            digits.chop(locale.decimalPoint().size());
    }
    qsizetype integralDigits = digits.indexOf(locale.decimalPoint());
    if (integralDigits < 0)
        integralDigits = digits.size();
    // Without a 0 before the point, the leading zero goes if decimals remain: "#.##" shows 0.5 as
    // ",5" but 0 as "0". With more zeros than digits the number is padded, so "000" shows 7 as
    // "007".
    if (integralDigits == 1 && digits.startsWith(QLatin1Char('0')) && minIntegral == 0 && maxDecimals > 0
        && integralDigits < digits.size())
        digits.remove(0, 1);
    else if (integralDigits < minIntegral)
        digits.prepend(QString(minIntegral - integralDigits, QLatin1Char('0')));
    // A value that rounds to zero loses its sign: -0.001 with "0.00" shows "0,00", not "-0,00".
    const bool negative = value < 0 && rounded != 0.0;
    return (negative ? QStringLiteral("-") : QString()) + prefix + digits + suffix;
}

// Monday comes first because QDate::dayOfWeek() counts from 1 for Monday and the lookup subtracts
// 1.
const char *const kurzeWochentage[] = { "Mo", "Di", "Mi", "Do", "Fr", "Sa", "So" };

// Delphi's date tokens to Qt's: m after h is the minute, n is the minute, h is 24-hour.
// Weekday names are put in as literal text, German and without the locale's full stop
// ("Sa, 19.12.2026"), whatever the locale of the machine.
QString qtDateFormat(const QString &format, const QDate &datum)
{
    QString out;
    bool afterHour = false;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i).toLower();
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run).toLower() == c)
            ++run;
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // The literal ends at the next quote of the same kind, or at the end of the format
            // when it is not closed. It is quoted again so that Qt does not read tokens in it.
            const qsizetype close = format.indexOf(format.at(i), i + 1);
            const QString literal = format.mid(i + 1, (close < 0 ? format.size() : close) - i - 1);
            out += QLatin1Char('\'') + literal + QLatin1Char('\'');
            i = close < 0 ? format.size() : close + 1;
            continue;
        }
        if (c == QLatin1Char('d') && run >= 3) {
            const QString tag = run == 3 ? QString::fromLatin1(kurzeWochentage[datum.dayOfWeek() - 1])
                                         : german().standaloneDayName(datum.dayOfWeek(), QLocale::LongFormat);
            out += QLatin1Char('\'') + tag + QLatin1Char('\'');
        } else if (c == QLatin1Char('m')) {
            // Only the first run of m after an hour means minutes; clearing the flag makes the
            // next one the month again. "hh:mm dd.mm.yyyy" becomes "HH:mm dd.MM.yyyy".
            out += QString(run, afterHour ? QLatin1Char('m') : QLatin1Char('M'));
            afterHour = false;
        } else if (c == QLatin1Char('n')) {
            out += QString(run, QLatin1Char('m'));
        } else if (c == QLatin1Char('h')) {
            out += QString(run, QLatin1Char('H'));
            afterHour = true;
        } else if (c == QLatin1Char('d') || c == QLatin1Char('y') || c == QLatin1Char('s')) {
            out += QString(run, c);
        } else if (c == QLatin1Char('/')) {
            out += QLatin1Char('.');
        } else if (c.isLetter()) {
            // Other letters are quoted because Qt would read some of them, such as z or t, as
            // tokens of its own.
            out += QLatin1Char('\'') + format.mid(i, run) + QLatin1Char('\'');
        } else {
            out += format.mid(i, run);
        }
        i += run;
    }
    return out;
}

// A time of day without a date is stored on the zero day of the old date arithmetic.
bool nurUhrzeit(const QDateTime &dt)
{
    return dt.date() == QDate(1899, 12, 30);
}

// A number without a format: at most twelve significant digits, so sums that the
// engine adds in binary show as "21688,47", not "21688,4699999997".
QString gerundeteZahl(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e12)
        return numberText(value);
    // log10(0) is minus infinity, so zero is counted as one digit by hand, and values below 1 are
    // raised to one digit too. 21688.4699999997 has five digits before the comma, which leaves
    // seven decimals: "21688,4700000", then "21688,47".
    const int stellenVorDemKomma
        = value == 0.0 ? 1 : std::max(1, int(std::floor(std::log10(std::fabs(value)))) + 1);
    const int nachkomma = std::clamp(12 - stellenVorDemKomma, 0, 10);
    QString text = german().toString(value, 'f', nachkomma);
    // Zeros are cut only behind a decimal comma; 300000000000 is printed without one and would
    // otherwise shrink to "3".
    if (text.contains(german().decimalPoint())) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(german().decimalPoint()))
            text.chop(german().decimalPoint().size());
    }
    // A tiny negative value such as -0.00000000001 rounds to "-0,0000000000", which the trimming
    // leaves as "-0".
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

// How a value shows when its field has no format of its own, per kind of field: money
// with two decimals, times of day as "07:00", yes/no as "Ja"/"Nein".
QString standardAnzeige(const QVariant &value, ColumnType type)
{
    switch (type) {
    case ColumnType::Currency:
        return formatNumber(value.toDouble(), QStringLiteral("#,##0.00"));
    case ColumnType::Double:
        return gerundeteZahl(value.toDouble());
    case ColumnType::Bool:
        return value.toBool() ? QStringLiteral("Ja") : QStringLiteral("Nein");
    case ColumnType::DateTime: {
        const QDateTime dt = value.toDateTime();
        if (nurUhrzeit(dt))
            return dt.time().toString(
                dt.time().second() ? QStringLiteral("HH:mm:ss") : QStringLiteral("HH:mm"));
        return plainText(value, type);
    }
    default:
        return plainText(value, type);
    }
}

} // namespace

QString plainText(const QVariant &value, ColumnType type)
{
    if (value.isNull())
        return {};
    switch (type) {
    case ColumnType::Double:
    case ColumnType::Currency:
        return numberText(value.toDouble());
    case ColumnType::Long:
    case ColumnType::Short:
    case ColumnType::AutoNumber:
        return QString::number(value.toLongLong());
    case ColumnType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case ColumnType::DateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd.MM.yyyy"))
                                        : dt.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    }
    case ColumnType::Blob:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

QString formatDisplay(const QVariant &value, ColumnType type, const QString &format)
{
    if (value.isNull())
        return {};
    if (format.isEmpty())
        return standardAnzeige(value, type);
    switch (type) {
    case ColumnType::Double:
    case ColumnType::Currency:
    case ColumnType::Long:
    case ColumnType::Short:
    case ColumnType::AutoNumber:
        return formatNumber(value.toDouble(), format);
    case ColumnType::DateTime: {
        const QDateTime dt = value.toDateTime();
        return german().toString(dt, qtDateFormat(format, dt.date()));
    }
    // Text, Bool and Blob columns ignore a display format and show as they would without one.
    default:
        return standardAnzeige(value, type);
    }
}

std::optional<QVariant> parseText(const QString &input, ColumnType type)
{
    const QString text = input.trimmed();
    // Text is returned untrimmed and before the test for emptiness, so its spaces survive and an
    // empty text stays an empty string instead of null.
    if (isTextType(type))
        return QVariant(input);
    // The null keeps the column's type, and the result is not nullopt: an empty input is a valid
    // way to clear a value.
    if (text.isEmpty())
        return QVariant(metaTypeOf(type));
    bool ok = false;
    switch (type) {
    case ColumnType::Double:
    case ColumnType::Currency: {
        // A money field shows "1.234,50 €"; the user may leave the sign when editing it.
        QString zahl = text;
        if (zahl.endsWith(u'€'))
            zahl = zahl.chopped(1).trimmed();
        QLocale locale(QLocale::German, QLocale::Germany);
        // German reading comes first, so "1.234" is 1234. Only when that fails is the point tried
        // as the decimal sign, as in "1.5".
        double number = locale.toDouble(zahl, &ok);
        if (!ok)
            number = zahl.toDouble(&ok);
        return ok ? std::optional<QVariant>(number) : std::nullopt;
    }
    case ColumnType::Long:
    case ColumnType::Short:
    case ColumnType::AutoNumber: {
        const qlonglong number = text.toLongLong(&ok);
        return ok ? std::optional<QVariant>(number) : std::nullopt;
    }
    case ColumnType::Bool: {
        const QString t = text.toLower();
        if (t == QLatin1String("true") || t == QLatin1String("ja") || t == QLatin1String("wahr")
            || t == QLatin1String("1") || t == QLatin1String("-1"))
            return QVariant(true);
        if (t == QLatin1String("false") || t == QLatin1String("nein") || t == QLatin1String("falsch")
            || t == QLatin1String("0"))
            return QVariant(false);
        return std::nullopt;
    }
    case ColumnType::DateTime: {
        // Each format has to match the whole text, so a date with a time does not pass as a date
        // alone, and "5.3.2026" fails until "d.M.yyyy". Formats without a time give midnight,
        // which plainText() then leaves out.
        for (const char *format : { "dd.MM.yyyy HH:mm:ss", "dd.MM.yyyy HH:mm", "dd.MM.yyyy", "d.M.yyyy",
                 "yyyy-MM-dd HH:mm:ss", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-dd" }) {
            const QDateTime dt = QDateTime::fromString(text, QLatin1String(format));
            if (dt.isValid())
                return QVariant(dt);
        }
        return std::nullopt;
    }
    case ColumnType::Blob:
        return QVariant(input.toUtf8());
    default:
        return QVariant(input);
    }
}

} // namespace kalvero::db
