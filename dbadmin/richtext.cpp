#include "dbadmin/richtext.h"

#include "platform/app/windows1252.h"

#include <QHash>
#include <QList>
#include <QTextDocumentFragment>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace kalvero::schema {

namespace {

// Groups whose content is never shown.
bool isHiddenDestination(const QString &word)
{
    static const QStringList hidden { u"fonttbl"_s, u"colortbl"_s, u"stylesheet"_s, u"info"_s, u"pict"_s,
        u"object"_s, u"header"_s, u"footer"_s, u"listtable"_s, u"listoverridetable"_s, u"rsidtbl"_s,
        u"generator"_s, u"xmlnstbl"_s, u"themedata"_s, u"colorschememapping"_s, u"latentstyles"_s,
        u"datastore"_s, u"filetbl"_s, u"revtbl"_s, u"pntext"_s, u"listtext"_s };
    return hidden.contains(word);
}

// Control words that stand for one character or a break.
QString textOfSymbol(const QString &word)
{
    static const QHash<QString, QString> symbols {
        { u"par"_s, u"\r\n"_s },
        { u"line"_s, u"\r\n"_s },
        { u"page"_s, u"\r\n"_s },
        { u"sect"_s, u"\r\n"_s },
        { u"row"_s, u"\r\n"_s },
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
    return symbols.value(word);
}

struct RtfGroupState
{
    bool hidden = false; // a destination that is never shown
    bool hiddenText = false; // \v: text formatted as hidden
    int skipAfterUnicode = 1; // \ucN: characters that stand in for a \u character
};

class RtfReader
{
public:
    explicit RtfReader(const QString &text)
        : m_text(text)
    { }

    QString read()
    {
        QList<RtfGroupState> groups { {} };
        int pendingSkip = 0;
        while (m_pos < m_text.size()) {
            const QChar c = m_text[m_pos];
            if (c == u'{') {
                groups.append(groups.last());
                pendingSkip = 0; // the stand-ins of a \u character end with its group
                ++m_pos;
                if (m_text.mid(m_pos, 2) == u"\\*"_s)
                    groups.last().hidden = true;
            } else if (c == u'}') {
                if (groups.size() > 1)
                    groups.removeLast();
                pendingSkip = 0;
                ++m_pos;
            } else if (c == u'\\') {
                controlWord(groups.last(), pendingSkip);
            } else if (c == u'\r' || c == u'\n') {
                ++m_pos;
            } else {
                ++m_pos;
                if (pendingSkip > 0)
                    --pendingSkip;
                else
                    put(groups.last(), c);
            }
        }
        // A control's text ends without the paragraph mark of its last paragraph.
        while (m_out.endsWith(u"\r\n"_s))
            m_out.chop(2);
        return m_out;
    }

private:
    void put(const RtfGroupState &state, QChar c)
    {
        if (!state.hidden && !state.hiddenText)
            m_out += c;
    }

    void putText(const RtfGroupState &state, const QString &text)
    {
        if (!state.hidden && !state.hiddenText)
            m_out += text;
    }

    void controlWord(RtfGroupState &state, int &pendingSkip)
    {
        ++m_pos; // the backslash
        if (m_pos >= m_text.size())
            return;
        const QChar c = m_text[m_pos];
        if (!c.isLetter()) {
            ++m_pos;
            const QByteArray hex = c == u'\'' ? m_text.mid(m_pos, 2).toLatin1() : QByteArray();
            m_pos += hex.size();
            if (pendingSkip > 0) {
                --pendingSkip; // the stand-in of a \u character
                return;
            }
            bool ok = false;
            const char byte = char(hex.toInt(&ok, 16));
            if (c == u'\'' && ok)
                putText(state, decodeWindows1252(QByteArray(1, byte)));
            else if (c == u'\\' || c == u'{' || c == u'}')
                put(state, c);
            else if (c == u'~')
                put(state, QChar(0x00A0));
            else if (c == u'_')
                put(state, QChar(0x2011));
            else if (c == u'\r' || c == u'\n')
                putText(state, u"\r\n"_s);
            return;
        }
        const qsizetype start = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos].isLetter())
            ++m_pos;
        const QString word = m_text.mid(start, m_pos - start);
        bool hasParameter = false;
        int parameter = 0;
        const qsizetype numberStart = m_pos;
        if (m_pos < m_text.size() && (m_text[m_pos] == u'-' || m_text[m_pos].isDigit())) {
            ++m_pos;
            while (m_pos < m_text.size() && m_text[m_pos].isDigit())
                ++m_pos;
            parameter = m_text.mid(numberStart, m_pos - numberStart).toInt(&hasParameter);
        }
        if (m_pos < m_text.size() && m_text[m_pos] == u' ')
            ++m_pos; // the delimiter belongs to the control word
        if (pendingSkip > 0) {
            --pendingSkip; // a control word may be the stand-in of a \u character
            return;
        }
        if (isHiddenDestination(word)) {
            state.hidden = true;
        } else if (const QString symbol = textOfSymbol(word); !symbol.isEmpty()) {
            putText(state, symbol);
        } else if (word == u"uc"_s && hasParameter) {
            state.skipAfterUnicode = parameter;
        } else if (word == u"u"_s && hasParameter) {
            put(state, QChar(char16_t(parameter < 0 ? parameter + 65536 : parameter)));
            pendingSkip = state.skipAfterUnicode;
        } else if (word == u"v"_s) {
            state.hiddenText = !hasParameter || parameter != 0;
        } else if (word == u"plain"_s) {
            state.hiddenText = false;
        } else if (word == u"bin"_s && hasParameter && parameter > 0) {
            m_pos = std::min<qsizetype>(m_pos + parameter, m_text.size()); // binary data is never text
        }
    }

    const QString &m_text;
    qsizetype m_pos = 0;
    QString m_out;
};

} // namespace

QString plainTextOfRichText(const QString &stored)
{
    if (stored.startsWith(rtfPrefix))
        return RtfReader(stored).read();
    if (stored.startsWith(htmlDocumentPrefix))
        return QTextDocumentFragment::fromHtml(stored).toPlainText();
    return stored;
}

} // namespace kalvero::schema
