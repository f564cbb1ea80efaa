#include "dbadmin/richtext.h"

#include "platform/app/rtfzerleger.h"

#include <QTextDocument>
#include <QTextDocumentFragment>

using namespace Qt::StringLiterals;

namespace kalvero::schema {

namespace {

// RTF as a rich-text control shows it without formatting: paragraphs and line breaks as CR LF.
class Klartextsenke : public RtfSenke
{
public:
    void text(const QString &text, const RtfFormat &) override { m_text += text; }
    void absatz() override { m_text += u"\r\n"_s; }
    void zeilenumbruch(const RtfFormat &) override { m_text += u"\r\n"_s; }

    QString ergebnis()
    {
        // A control's text ends without the paragraph mark of its last paragraph.
        while (m_text.endsWith(u"\r\n"_s))
            m_text.chop(2);
        return m_text;
    }

private:
    QString m_text;
};

} // namespace

QString plainTextOfRichText(const QString &stored)
{
    if (stored.startsWith(rtfPrefix)) {
        Klartextsenke klartext;
        rtfLesen(stored, klartext);
        return klartext.ergebnis();
    }
    if (stored.startsWith(htmlDocumentPrefix))
        return QTextDocumentFragment::fromHtml(stored).toPlainText();
    return stored;
}

QString plainTextOfStored(const QString &stored)
{
    if (!Qt::mightBeRichText(stored))
        return plainTextOfRichText(stored);
    QTextDocument dokument;
    dokument.setHtml(stored);
    return dokument.toPlainText();
}

} // namespace kalvero::schema
