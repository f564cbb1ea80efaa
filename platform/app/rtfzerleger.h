#pragma once

#include <QString>
#include <Qt>

namespace kalvero {

// The character formatting an RTF group has reached.
struct RtfFormat
{
    bool fett = false;
    bool kursiv = false;
    bool unterstrichen = false;
    int halbePunkte = 0; // \fsN; 0: the document's size
};

// What a reader makes of the visible content of RTF.
class RtfSenke
{
public:
    virtual ~RtfSenke() = default;
    virtual void text(const QString &text, const RtfFormat &format) = 0;
    // \par, \page, \sect, \row and an escaped line end.
    virtual void absatz() = 0;
    // \line
    virtual void zeilenumbruch(const RtfFormat &format) = 0;
    virtual void ausrichten(Qt::Alignment) { }
};

// Whether stored text is RTF (older versions kept notes and letters so).
bool istRtf(const QString &text);

// Reads RTF as word processors write it and hands its visible content to the sink: text with
// bold, italic, underline and font size, paragraphs and line breaks, paragraph alignment,
// Windows-1252 escapes (\'fc), Unicode characters (\u252) and their stand-ins, the common
// symbols. Font, colour and style tables, other hidden destinations, text formatted as hidden
// and binary data are skipped. Returns an empty text when the RTF was read whole, otherwise a
// German note of what was wrong; the sink then has as much of the text as could be read.
QString rtfLesen(const QString &rtf, RtfSenke &senke);

} // namespace kalvero
