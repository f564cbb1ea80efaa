#include "correspondence/briefe/rtfleser.h"

#include "platform/app/windows1252.h"

#include <QHash>
#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Groups whose content is never shown.
bool istVerborgenesZiel(const QString &wort)
{
    static const QStringList verborgen { u"fonttbl"_s, u"colortbl"_s, u"stylesheet"_s, u"info"_s, u"pict"_s,
        u"object"_s, u"header"_s, u"footer"_s, u"listtable"_s, u"listoverridetable"_s, u"rsidtbl"_s,
        u"generator"_s, u"xmlnstbl"_s, u"themedata"_s, u"colorschememapping"_s, u"latentstyles"_s,
        u"datastore"_s, u"filetbl"_s, u"revtbl"_s, u"pntext"_s, u"listtext"_s };
    return verborgen.contains(wort);
}

QString zeichenDesSymbols(const QString &wort)
{
    static const QHash<QString, QString> symbole {
        { u"line"_s, QString(QChar::LineSeparator) },
        { u"tab"_s, u"\t"_s },
        { u"cell"_s, u"\t"_s },
        { u"emdash"_s, QString(QChar(0x2014)) },
        { u"endash"_s, QString(QChar(0x2013)) },
        { u"bullet"_s, QString(QChar(0x2022)) },
        { u"lquote"_s, QString(QChar(0x2018)) },
        { u"rquote"_s, QString(QChar(0x2019)) },
        { u"ldblquote"_s, QString(QChar(0x201C)) },
        { u"rdblquote"_s, QString(QChar(0x201D)) },
        { u"emspace"_s, QString(QChar(0x2003)) },
        { u"enspace"_s, QString(QChar(0x2002)) },
    };
    return symbole.value(wort);
}

struct Gruppe
{
    bool verborgen = false; // a destination that is never shown, or text formatted as hidden
    bool fett = false;
    bool kursiv = false;
    bool unterstrichen = false;
    int halbePunkte = 0; // \fsN; 0: the document's size
    int ersatzzeichen = 1; // \ucN: characters that stand in for a \u character

    void zuruecksetzen() // \plain
    {
        fett = kursiv = unterstrichen = false;
        halbePunkte = 0;
    }
};

class RtfLeser
{
public:
    explicit RtfLeser(const QString &text)
        : m_text(text)
        , m_cursor(&m_dokument)
    { }

    RtfText lesen()
    {
        QList<Gruppe> gruppen { {} };
        int tiefsteEbene = 0;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c == u'{') {
                gruppen.append(gruppen.last());
                m_ausstehend = 0; // the stand-ins of a \u character end with its group
                ++m_pos;
                if (m_text.mid(m_pos, 2) == u"\\*"_s)
                    gruppen.last().verborgen = true;
            } else if (c == u'}') {
                if (gruppen.size() > 1)
                    gruppen.removeLast();
                else
                    ++m_ueberzaehligeKlammern;
                m_ausstehend = 0;
                ++m_pos;
            } else if (c == u'\\') {
                steuerwort(gruppen.last());
            } else if (c == u'\r' || c == u'\n') {
                ++m_pos;
            } else {
                ++m_pos;
                zeichen(gruppen.last(), c);
            }
            tiefsteEbene = std::max(tiefsteEbene, int(gruppen.size()));
        }
        RtfText ergebnis;
        if (m_ueberzaehligeKlammern > 0)
            ergebnis.fehler = u"Der formatierte Text hat mehr schließende als öffnende Klammern."_s;
        else if (gruppen.size() > 1)
            ergebnis.fehler
                = u"Der formatierte Text ist unvollständig: %1 Klammer(n) werden nicht geschlossen."_s.arg(
                    gruppen.size() - 1);
        else if (tiefsteEbene < 2)
            ergebnis.fehler = u"Der Text ist kein vollständiger RTF-Text."_s;
        // A word processor ends its last paragraph with \par too; that makes no empty line.
        QTextCursor ende(&m_dokument);
        ende.movePosition(QTextCursor::End);
        if (m_dokument.blockCount() > 1 && ende.block().text().isEmpty())
            ende.deletePreviousChar();
        ergebnis.html = m_dokument.toHtml();
        return ergebnis;
    }

private:
    QTextCharFormat format(const Gruppe &gruppe) const
    {
        QTextCharFormat f;
        f.setFontWeight(gruppe.fett ? QFont::Bold : QFont::Normal);
        f.setFontItalic(gruppe.kursiv);
        f.setFontUnderline(gruppe.unterstrichen);
        if (gruppe.halbePunkte > 0)
            f.setFontPointSize(gruppe.halbePunkte / 2.0);
        return f;
    }

    void einfuegen(const Gruppe &gruppe, const QString &text)
    {
        if (gruppe.verborgen || text.isEmpty())
            return;
        m_cursor.insertText(text, format(gruppe));
    }

    void zeichen(const Gruppe &gruppe, QChar c)
    {
        if (m_ausstehend > 0) {
            --m_ausstehend; // the stand-in of a \u character
            return;
        }
        einfuegen(gruppe, QString(c));
    }

    void absatz(const Gruppe &gruppe)
    {
        if (gruppe.verborgen)
            return;
        m_cursor.insertBlock(m_absatzformat);
    }

    void ausrichten(Qt::Alignment ausrichtung)
    {
        m_absatzformat.setAlignment(ausrichtung);
        QTextBlockFormat f = m_cursor.blockFormat();
        f.setAlignment(ausrichtung);
        m_cursor.setBlockFormat(f);
    }

    void steuerwort(Gruppe &gruppe)
    {
        ++m_pos; // the backslash
        if (m_pos >= m_text.size())
            return;
        const QChar c = m_text[m_pos];
        if (!c.isLetter()) {
            ++m_pos;
            if (c == u'\'') {
                bool ok = false;
                const int byte = m_text.mid(m_pos, 2).toInt(&ok, 16);
                m_pos = std::min<qsizetype>(m_pos + 2, m_text.size());
                if (ok)
                    zeichen(gruppe, kalvero::decodeWindows1252(QByteArray(1, char(byte))).front());
            } else if (c == u'\\' || c == u'{' || c == u'}') {
                zeichen(gruppe, c);
            } else if (c == u'~') {
                zeichen(gruppe, QChar(0x00A0));
            } else if (c == u'_') {
                zeichen(gruppe, QChar(0x2011));
            } else if (c == u'\r' || c == u'\n') {
                absatz(gruppe);
            }
            return;
        }
        const qsizetype anfang = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos].isLetter())
            ++m_pos;
        const QString wort = m_text.mid(anfang, m_pos - anfang);
        bool mitZahl = false;
        int zahl = 0;
        const qsizetype zahlAnfang = m_pos;
        if (m_pos < m_text.size() && (m_text[m_pos] == u'-' || m_text[m_pos].isDigit())) {
            ++m_pos;
            while (m_pos < m_text.size() && m_text[m_pos].isDigit())
                ++m_pos;
            zahl = m_text.mid(zahlAnfang, m_pos - zahlAnfang).toInt(&mitZahl);
        }
        if (m_pos < m_text.size() && m_text[m_pos] == u' ')
            ++m_pos; // the delimiter belongs to the control word
        if (m_ausstehend > 0) {
            --m_ausstehend; // a control word may be the stand-in of a \u character
            return;
        }
        const bool an = !mitZahl || zahl != 0;
        if (istVerborgenesZiel(wort))
            gruppe.verborgen = true;
        else if (wort == u"par"_s || wort == u"page"_s || wort == u"sect"_s || wort == u"row"_s)
            absatz(gruppe);
        else if (const QString symbol = zeichenDesSymbols(wort); !symbol.isEmpty())
            einfuegen(gruppe, symbol);
        else if (wort == u"uc"_s && mitZahl)
            gruppe.ersatzzeichen = std::max(0, zahl);
        else if (wort == u"u"_s && mitZahl) {
            einfuegen(gruppe, QString(QChar(char16_t(zahl < 0 ? zahl + 65536 : zahl))));
            m_ausstehend = gruppe.ersatzzeichen;
        } else if (wort == u"b"_s)
            gruppe.fett = an;
        else if (wort == u"i"_s)
            gruppe.kursiv = an;
        else if (wort == u"ul"_s)
            gruppe.unterstrichen = an;
        else if (wort == u"ulnone"_s)
            gruppe.unterstrichen = false;
        else if (wort == u"fs"_s && mitZahl)
            gruppe.halbePunkte = std::clamp(zahl, 0, 2 * 400);
        else if (wort == u"plain"_s)
            gruppe.zuruecksetzen();
        else if (wort == u"v"_s)
            gruppe.verborgen = gruppe.verborgen || an;
        else if (wort == u"pard"_s)
            ausrichten(Qt::AlignLeft);
        else if (wort == u"qc"_s)
            ausrichten(Qt::AlignHCenter);
        else if (wort == u"qr"_s)
            ausrichten(Qt::AlignRight);
        else if (wort == u"qj"_s)
            ausrichten(Qt::AlignJustify);
        else if (wort == u"ql"_s)
            ausrichten(Qt::AlignLeft);
        else if (wort == u"bin"_s && mitZahl && zahl > 0)
            m_pos = std::min<qsizetype>(m_pos + zahl, m_text.size()); // binary data is never text
    }

    const QString &m_text;
    qsizetype m_pos = 0;
    int m_ausstehend = 0;
    int m_ueberzaehligeKlammern = 0;
    QTextDocument m_dokument;
    QTextCursor m_cursor;
    QTextBlockFormat m_absatzformat;
};

} // namespace

bool istRtf(const QString &text)
{
    return text.startsWith(u"{\\rtf"_s);
}

RtfText rtfAlsHtml(const QString &rtf)
{
    return RtfLeser(rtf).lesen();
}
