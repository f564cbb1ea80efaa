#include "dbadmin/richtext.h"

#include "platform/app/windows1252.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace kalvero::schema {

namespace {

// Groups whose content is never shown.
bool isHiddenDestination(const QString &word)
{
    static const QStringList hidden { u"fonttbl"_s, u"colortbl"_s, u"stylesheet"_s, u"info"_s, u"pict"_s,
        u"object"_s, u"header"_s, u"footer"_s, u"listtable"_s, u"listoverridetable"_s, u"rsidtbl"_s,
        u"generator"_s, u"xmlnstbl"_s, u"themedata"_s, u"colorschememapping"_s, u"latentstyles"_s,
        u"datastore"_s, u"filetbl"_s, u"revtbl"_s };
    return hidden.contains(word);
}

struct RtfGroupState
{
    bool hidden = false;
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
                ++m_pos;
                if (m_text.mid(m_pos, 2) == u"\\*"_s)
                    groups.last().hidden = true;
            } else if (c == u'}') {
                if (groups.size() > 1)
                    groups.removeLast();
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
        if (!state.hidden)
            m_out += c;
    }

    void putText(const RtfGroupState &state, const QString &text)
    {
        if (!state.hidden)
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
            if (c == u'\'') {
                const QByteArray hex = m_text.mid(m_pos, 2).toLatin1();
                m_pos += 2;
                if (pendingSkip > 0) {
                    --pendingSkip;
                    return;
                }
                bool ok = false;
                const char byte = char(hex.toInt(&ok, 16));
                if (ok)
                    putText(state, decodeWindows1252(QByteArray(1, byte)));
            } else if (c == u'\\' || c == u'{' || c == u'}') {
                put(state, c);
            } else if (c == u'~') {
                put(state, QChar(0x00A0));
            } else if (c == u'\r' || c == u'\n') {
                putText(state, u"\r\n"_s);
            }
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
        if (isHiddenDestination(word)) {
            state.hidden = true;
        } else if (word == u"par"_s || word == u"line"_s) {
            putText(state, u"\r\n"_s);
        } else if (word == u"tab"_s) {
            put(state, u'\t');
        } else if (word == u"uc"_s && hasParameter) {
            state.skipAfterUnicode = parameter;
        } else if (word == u"u"_s && hasParameter) {
            put(state, QChar(char16_t(parameter < 0 ? parameter + 65536 : parameter)));
            pendingSkip = state.skipAfterUnicode;
        } else if (word == u"emdash"_s) {
            put(state, QChar(0x2014));
        } else if (word == u"endash"_s) {
            put(state, QChar(0x2013));
        } else if (word == u"bullet"_s) {
            put(state, QChar(0x2022));
        }
    }

    const QString &m_text;
    qsizetype m_pos = 0;
    QString m_out;
};

} // namespace

QString plainTextOfRichText(const QString &stored)
{
    if (!stored.startsWith(u"{\\rtf"_s))
        return stored;
    return RtfReader(stored).read();
}

} // namespace kalvero::schema
