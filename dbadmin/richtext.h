#pragma once

#include <QString>

namespace kalvero::schema {

// The text that a rich-text control shows for a stored note: RTF ("{\rtf1...") loses its
// formatting, groups of fonts, colours and other destinations, and keeps its paragraphs as line
// breaks (CR LF), tabs and special characters; any other text is returned unchanged.
QString plainTextOfRichText(const QString &stored);

} // namespace kalvero::schema
