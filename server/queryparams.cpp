/*
 * Turns request bytes into text and puts text into a form that fits a page. Reading rests on one
 * decoder that works on bytes, so UTF-8 is interpreted only once the escapes are resolved. The
 * query is decoded as a whole and searched afterwards, while a form body is split first and
 * decoded piece by piece. No state is shared between calls, but GetQueryParam decodes nothing
 * itself and so takes text that is already decoded.
 */
#include "server/queryparams.h"

#include <QUrl>
#include <algorithm>

namespace kalvero::server {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes %XX escapes; a "%" that does not start a valid escape stays as it is,
// as a browser would have sent it.
QByteArray percentDecoded(std::string_view raw, bool plusIsBlank)
{
    QByteArray out;
    out.reserve(qsizetype(raw.size()));
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if (c == '%' && i + 2 < raw.size()) {
            const int high = hexValue(raw[i + 1]);
            const int low = hexValue(raw[i + 2]);
            if (high >= 0 && low >= 0) {
                out.append(char(high * 16 + low));
                // With the loop's own step this passes the whole escape, so decoded output is not
                // scanned again: "%2541" gives "%41", not "A".
                i += 2;
                continue;
            }
        }
        out.append(plusIsBlank && c == '+' ? ' ' : c);
    }
    return out;
}

} // namespace

QString parameterText(std::string_view rawTarget)
{
    const size_t question = rawTarget.find('?');
    if (question == std::string_view::npos)
        return QString();
    QString text = QString::fromUtf8(percentDecoded(rawTarget.substr(question), false));
    // Tested on the raw target, because after decoding a typed plus and a "+" for a blank look
    // alike: "?q=a+b" gives "?q=a b", but "?q=a%2Bb+c" gives "?q=a+b+c".
    if (rawTarget.find("%2B") == std::string_view::npos)
        text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return text;
}

QString GetQueryParam(const QString &text, const QString &name)
{
    const qsizetype position = text.indexOf(name);
    if (name.isEmpty() || position < 0)
        return QString();
    // For "?id=7&x=1" and "id" this holds "id=7&x=1", is cut to "id=7" and yields "7".
    QString rest = text.mid(position);
    const qsizetype ampersand = rest.indexOf(QLatin1Char('&'));
    if (ampersand >= 0)
        rest.truncate(ampersand);
    const qsizetype equals = rest.indexOf(QLatin1Char('='));
    return equals >= 0 ? rest.mid(equals + 1) : rest;
}

QString formField(std::string_view body, const QString &name)
{
    const QByteArray wanted = name.toUtf8();
    size_t start = 0;
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos)
            end = body.size();
        // Split before decoding, so an escaped separator stays inside its value: "a=1%262&b=3"
        // gives "1&2" for "a".
        const std::string_view pair = body.substr(start, end - start);
        const size_t equals = pair.find('=');
        const std::string_view key = pair.substr(0, equals);
        if (percentDecoded(key, true) == wanted)
            return equals == std::string_view::npos
                ? QString()
                : QString::fromUtf8(percentDecoded(pair.substr(equals + 1), true));
        // After the last field this lies one past the body's size, which ends the loop.
        start = end + 1;
    }
    return QString();
}

// The null result doubles as "false" where htmlEscape uses this function as a predicate.
const char *htmlEntity(QChar c)
{
    switch (c.unicode()) {
    case '&':
        return "&amp;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '"':
        return "&quot;";
    case '\'':
        return "&#39;";
    default:
        return nullptr;
    }
}

QString htmlEscape(const QString &text)
{
    // Most values need no escape: they are handed back shared, without a copy.
    if (std::none_of(text.cbegin(), text.cend(), htmlEntity))
        return text;
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        if (const char *entity = htmlEntity(c))
            out += QLatin1String(entity);
        else
            out += c;
    }
    return out;
}

QString urlQueryValue(const QString &value)
{
    // Keys are digits only and need no encoding; the characters that percent-encoding leaves as
    // they are need no HTML escape either.
    const auto unreserved = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-'
            || c == u'.' || c == u'_' || c == u'~';
    };
    if (std::all_of(value.cbegin(), value.cend(), unreserved))
        return value;
    // Percent-encoding leaves only ASCII, so Latin-1 loses nothing: "ä&" becomes "%C3%A4%26".
    return htmlEscape(QString::fromLatin1(QUrl::toPercentEncoding(value)));
}

} // namespace kalvero::server
