#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

// How the web pages read their request: the parameter text of the query, the
// simple parameter lookup the pages use on it, the posted form fields, and the
// escaping of every value written back into a page.
namespace kalvero::server {

// The query of a raw request target ("/path?a=b") with its leading "?" and its
// percent escapes decoded. A "+" becomes a blank unless the raw target holds
// "%2B" (upper case): then a typed plus survives and every "+" stays. Bytes
// that are not UTF-8 become U+FFFD. No query gives an empty text.
QString parameterText(std::string_view rawTarget);

// The first occurrence of name anywhere in text (case-sensitive, no regard to
// parameter boundaries); the rest up to the next "&"; everything after its
// first "=", or the rest itself when it holds no "=". Not found: empty.
QString GetQueryParam(const QString &text, const QString &name);

// The value of the first field called name in an
// application/x-www-form-urlencoded body ("+" is a blank, percent escapes are
// decoded); empty when there is none.
QString formField(std::string_view body, const QString &name);

// The entity that stands for c in an HTML text node or a quoted attribute value; null for a
// character written as it is.
const char *htmlEntity(QChar c);

// Text for an HTML text node or a quoted attribute value.
QString htmlEscape(const QString &text);

// A value for the query of a link: percent-encoded, then escaped for the
// attribute it stands in.
QString urlQueryValue(const QString &value);

} // namespace kalvero::server
