#pragma once

#include <QString>

namespace kalvero::schema {

// How stored rich text begins: RTF of older versions, and the HTML document of the program's
// rich-text fields.
inline constexpr QStringView rtfPrefix = u"{\\rtf";
inline constexpr QStringView htmlDocumentPrefix = u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\"";

// The text that a rich-text control shows for a stored note: RTF ("{\rtf1...") loses its
// formatting, groups of fonts, colours and other destinations, and keeps its paragraphs as line
// breaks (CR LF), tabs and special characters; an HTML document of the program's rich-text fields
// keeps its text with a line feed per paragraph; any other text is returned unchanged.
QString plainTextOfRichText(const QString &stored);

// The plain lines of any stored text field: Qt's HTML (any form), RTF of older versions, or
// plain text with its line breaks.
QString plainTextOfStored(const QString &stored);

} // namespace kalvero::schema
