/*
 * Converts RTF to HTML by letting the parser call a sink, which writes text, paragraphs and
 * alignment into a QTextDocument through one cursor. Qt then serialises that document, and a
 * parser error is returned beside whatever had been written by then.
 */
#include "correspondence/briefe/rtfleser.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// RTF as the program's rich text: one text block per paragraph, with the characters' formats
// and the paragraphs' alignment.
class Htmlsenke : public kalvero::RtfSenke
{
public:
    Htmlsenke()
        : m_cursor(&m_dokument)
    { }

    void text(const QString &text, const kalvero::RtfFormat &format) override
    {
        m_cursor.insertText(text, zeichenformat(format));
    }

    void absatz() override { m_cursor.insertBlock(m_absatzformat); }

    void zeilenumbruch(const kalvero::RtfFormat &format) override
    {
        // Qt treats this character as a line break within the block, so the paragraph stays one.
        text(QString(QChar::LineSeparator), format);
    }

    void ausrichten(Qt::Alignment ausrichtung) override
    {
        // Remembered for the paragraphs that absatz() starts later, then applied to the one
        // already begun.
        m_absatzformat.setAlignment(ausrichtung);
        QTextBlockFormat f = m_cursor.blockFormat();
        f.setAlignment(ausrichtung);
        m_cursor.setBlockFormat(f);
    }

    QString html()
    {
        // A word processor ends its last paragraph with \par too; that makes no empty line.
        QTextCursor ende(&m_dokument);
        ende.movePosition(QTextCursor::End);
        // A text with no paragraph break keeps its single block, even when empty.
        if (m_dokument.blockCount() > 1 && ende.block().text().isEmpty())
            ende.deletePreviousChar();
        return m_dokument.toHtml();
    }

private:
    static QTextCharFormat zeichenformat(const kalvero::RtfFormat &format)
    {
        QTextCharFormat f;
        f.setFontWeight(format.fett ? QFont::Bold : QFont::Normal);
        f.setFontItalic(format.kursiv);
        f.setFontUnderline(format.unterstrichen);
        // RTF counts in half points, so 24 gives 12 pt; 0 leaves the size unset.
        if (format.halbePunkte > 0)
            f.setFontPointSize(format.halbePunkte / 2.0);
        return f;
    }

    // Must stay declared before m_cursor, which is constructed on it.
    QTextDocument m_dokument;
    QTextCursor m_cursor;
    QTextBlockFormat m_absatzformat;
};

} // namespace

RtfText rtfAlsHtml(const QString &rtf)
{
    Htmlsenke senke;
    RtfText ergebnis;
    ergebnis.fehler = kalvero::rtfLesen(rtf, senke);
    ergebnis.html = senke.html();
    return ergebnis;
}
