#include "platform/app/rtfzerleger.h"

#include "platform/app/windows1252.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kalvero {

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

// Control words that stand for one character.
QString zeichenDesSymbols(const QString &wort)
{
    static const QHash<QString, QString> symbole {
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

// State of one brace level. An opening brace copies it, so inner groups inherit format and hiding,
// and dropping the copy brings back the outer state.
struct Gruppe
{
    RtfFormat format;
    bool verborgen = false; // a destination that is never shown
    bool versteckt = false; // \v: text formatted as hidden
    int ersatzzeichen = 1; // \ucN: characters that stand in for a \u character

    // Two flags, because \plain clears versteckt while verborgen lasts until the group closes.
    bool sichtbar() const { return !verborgen && !versteckt; }
};

class Zerleger
{
public:
    Zerleger(const QString &text, RtfSenke &senke)
        : m_text(text)
        , m_senke(senke)
    { }

    QString lesen()
    {
        // The first entry stands for the level outside the braces and is not removed, so last()
        // stays valid even after surplus closing braces.
        QList<Gruppe> gruppen { {} };
        int tiefsteEbene = 0;
        int ueberzaehligeKlammern = 0;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c == u'{') {
                gruppen.append(gruppen.last());
                m_ausstehend = 0; // the stand-ins of a \u character end with its group
                ++m_pos;
                // The backslash and star are only looked at here; steuerwort() then consumes them
                // as a symbol without effect.
                if (m_text.mid(m_pos, 2) == u"\\*"_s)
                    gruppen.last().verborgen = true;
            } else if (c == u'}') {
                if (gruppen.size() > 1)
                    gruppen.removeLast();
                else
                    ++ueberzaehligeKlammern;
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
        // For {a}} this reports the surplus brace; {{a} leaves two entries on the stack, so the
        // next check reports 1 unclosed.
        if (ueberzaehligeKlammern > 0)
            return u"Der formatierte Text hat mehr schließende als öffnende Klammern."_s;
        if (gruppen.size() > 1)
            return u"Der formatierte Text ist unvollständig: %1 Klammer(n) werden nicht geschlossen."_s.arg(
                gruppen.size() - 1);
        if (tiefsteEbene < 2)
            return u"Der Text ist kein vollständiger RTF-Text."_s;
        return {};
    }

private:
    void einfuegen(const Gruppe &gruppe, const QString &text)
    {
        if (gruppe.sichtbar() && !text.isEmpty())
            m_senke.text(text, gruppe.format);
    }

    // A character of the text, unless it is the stand-in of a \u character.
    void zeichen(const Gruppe &gruppe, QChar c)
    {
        if (m_ausstehend > 0) {
            --m_ausstehend;
            return;
        }
        einfuegen(gruppe, QString(c));
    }

    void absatz(const Gruppe &gruppe)
    {
        if (gruppe.sichtbar())
            m_senke.absatz();
    }

    void ausrichten(const Gruppe &gruppe, Qt::Alignment ausrichtung)
    {
        // Alignment belongs to the paragraph, so \v does not block it; only a hidden destination
        // does.
        if (!gruppe.verborgen)
            m_senke.ausrichten(ausrichtung);
    }

    // A backslash and what it escapes: a symbol (\'fc, \{, \~, ...) or a control word with
    // its optional number.
    void steuerwort(Gruppe &gruppe)
    {
        ++m_pos; // the backslash
        if (m_pos >= m_text.size())
            return;
        const QChar c = m_text[m_pos];
        if (!c.isLetter()) {
            ++m_pos;
            symbol(gruppe, c);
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
            // A lone minus or a number too big for int leaves mitZahl false, and the word then
            // acts as if it had no number.
            zahl = m_text.mid(zahlAnfang, m_pos - zahlAnfang).toInt(&mitZahl);
        }
        if (m_pos < m_text.size() && m_text[m_pos] == u' ')
            ++m_pos; // the delimiter belongs to the control word
        if (m_ausstehend > 0) {
            --m_ausstehend; // a control word may be the stand-in of a \u character
            return;
        }
        wortAnwenden(gruppe, wort, mitZahl, zahl);
    }

    void symbol(const Gruppe &gruppe, QChar c)
    {
        if (c == u'\'') {
            bool ok = false;
            const int byte = m_text.mid(m_pos, 2).toInt(&ok, 16);
            m_pos = std::min<qsizetype>(m_pos + 2, m_text.size());
            if (ok)
                zeichen(gruppe, decodeWindows1252(QByteArray(1, char(byte))).front());
        } else if (c == u'\\' || c == u'{' || c == u'}') {
            zeichen(gruppe, c);
        } else if (c == u'~') {
            zeichen(gruppe, QChar(0x00A0));
        } else if (c == u'_') {
            zeichen(gruppe, QChar(0x2011));
        } else if (c == u'\r' || c == u'\n') {
            // After an escaped CR the LF of the pair is skipped by lesen(), so CR LF makes one
            // paragraph.
            absatz(gruppe);
        }
    }

    // Words not listed here are ignored. \fs24 stores 24 half points, capped at 800. \bin3 skips
    // three characters from m_pos, which steuerwort() has already moved past the delimiter.
    void wortAnwenden(Gruppe &gruppe, const QString &wort, bool mitZahl, int zahl)
    {
        // \b and \b1 switch on, \b0 switches off.
        const bool an = !mitZahl || zahl != 0;
        RtfFormat &format = gruppe.format;
        if (istVerborgenesZiel(wort))
            gruppe.verborgen = true;
        else if (wort == u"par"_s || wort == u"page"_s || wort == u"sect"_s || wort == u"row"_s)
            absatz(gruppe);
        else if (wort == u"line"_s) {
            if (gruppe.sichtbar())
                m_senke.zeilenumbruch(format);
        } else if (const QString symbol = zeichenDesSymbols(wort); !symbol.isEmpty())
            einfuegen(gruppe, symbol);
        else if (wort == u"uc"_s && mitZahl)
            gruppe.ersatzzeichen = std::max(0, zahl);
        else if (wort == u"u"_s && mitZahl) {
            einfuegen(gruppe, QString(QChar(char16_t(zahl < 0 ? zahl + 65536 : zahl))));
            m_ausstehend = gruppe.ersatzzeichen;
        } else if (wort == u"b"_s)
            format.fett = an;
        else if (wort == u"i"_s)
            format.kursiv = an;
        else if (wort == u"ul"_s)
            format.unterstrichen = an;
        else if (wort == u"ulnone"_s)
            format.unterstrichen = false;
        else if (wort == u"fs"_s && mitZahl)
            format.halbePunkte = std::clamp(zahl, 0, 2 * 400);
        else if (wort == u"plain"_s) {
            format = {};
            gruppe.versteckt = false;
        } else if (wort == u"v"_s)
            gruppe.versteckt = an;
        else if (wort == u"pard"_s || wort == u"ql"_s)
            ausrichten(gruppe, Qt::AlignLeft);
        else if (wort == u"qc"_s)
            ausrichten(gruppe, Qt::AlignHCenter);
        else if (wort == u"qr"_s)
            ausrichten(gruppe, Qt::AlignRight);
        else if (wort == u"qj"_s)
            ausrichten(gruppe, Qt::AlignJustify);
        else if (wort == u"bin"_s && mitZahl && zahl > 0)
            m_pos = std::min<qsizetype>(m_pos + zahl, m_text.size()); // binary data is never text
    }

    const QString &m_text;
    RtfSenke &m_senke;
    qsizetype m_pos = 0;
    int m_ausstehend = 0;
};

} // namespace

// Looks only at the very start: a leading blank makes the text count as plain.
bool istRtf(const QString &text)
{
    return text.startsWith(u"{\\rtf"_s);
}

QString rtfLesen(const QString &rtf, RtfSenke &senke)
{
    return Zerleger(rtf, senke).lesen();
}

} // namespace kalvero
