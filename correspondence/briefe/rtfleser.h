#pragma once

#include <QString>

// Turns the RTF that older letters keep in their text blocks into the program's rich text
// (Qt HTML), keeping what word processors write most: paragraphs and line breaks, bold,
// italic, underline, font sizes, paragraph alignment, Windows-1252 escapes (\'fc) and Unicode
// characters (\u252). Font, colour and style tables and other hidden destinations are skipped.
struct RtfText
{
    QString html;
    // Empty when the RTF was read whole; otherwise a German note of what was wrong. The html
    // then holds as much of the text as could be read.
    QString fehler;
};

bool istRtf(const QString &text);
RtfText rtfAlsHtml(const QString &rtf);
