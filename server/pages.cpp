#include "server/pages.h"

#include "server/queryparams.h"

#include <array>

namespace kalvero::server {

namespace {

const QByteArray byteOrderMark("\xEF\xBB\xBF");

QByteArray utf8Page(const QString &html)
{
    return byteOrderMark + html.toUtf8();
}

QString footer(const QString &intro, const Footer &footer)
{
    return QLatin1String("<hr></pre><I>") + intro + QLatin1String("<a href=\"") + htmlEscape(footer.creditUrl)
        + QLatin1String("\">Kalvero</a></I></body></html>");
}

struct CardLine
{
    const char16_t *suche;
    const char16_t *referenz;
    QString ContactRow::*value;
};

const std::array<CardLine, 14> cardLines { {
    { u"Referenz", u"Referenz", &ContactRow::referenz },
    { u"Kd-Nr.", u"Kd-Nr.", &ContactRow::kundennummer },
    { u"Name", u"Name", &ContactRow::nachname },
    { u"Vorname", u"Vorname", &ContactRow::vorname },
    { u"Namenzeile2", u"Namenzeile2", &ContactRow::namenzeile2 },
    { u"Namenzeile3", u"Namenzeile3", &ContactRow::namenzeile3 },
    { u"StrasseHausNr", u"Straße", &ContactRow::strasseHausNr },
    { u"PLZ", u"PLZ", &ContactRow::plz },
    { u"Ort", u"Ort", &ContactRow::ort },
    { u"Land", u"Land", &ContactRow::land },
    { u"Email", u"Email", &ContactRow::email },
    { u"TelefonPrivat", u"Telefon Privat", &ContactRow::telefonPrivat },
    { u"TelefonGeschäftlich", u"Telefon Geschäftlich", &ContactRow::telefonGeschaeftlich },
    { u"Mobil", u"Mobil", &ContactRow::telefonMobil },
} };

const QLatin1String tableStart("<BR><TABLE border=\"1\" cellspacing=\"0\" cellpadding=\"0\">");

} // namespace

QByteArray servicesPage(const QString &sessionId, bool kontaktsuche, const Footer &pageFooter)
{
    QString html = QStringLiteral("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
                                  "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"
                                  "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"de\" lang=\"de\">"
                                  "<head><title>Services</title>"
                                  "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"
                                  "</head><body style=\"font-family:arial\">"
                                  "<form action=\"Services\" method=\"post\">"
                                  "<p><input name=\"session\" type=\"hidden\" value=\"");
    html += htmlEscape(sessionId);
    html += QLatin1String("\"size=\"50\" maxlength=\"50\" >");
    if (sessionId.isEmpty())
        html += QLatin1String(
            "<br>Benutzername"
            "<br><input autofocus name=\"Benutzername\" type=\"text\" size=\"25\" maxlength=\"25\" ></P>"
            "<p>Passwort"
            "<br><input autofocus name=\"Passwort\" type=\"password\" size=\"25\" maxlength=\"25\" >"
            "<br><br><input type=\"submit\" value=\" Anmelden \"></p>");
    html += QLatin1String("<hr>");
    if (!sessionId.isEmpty() && kontaktsuche)
        html += QLatin1String("<P><a href=\"kontaktsuche?session=") + urlQueryValue(sessionId)
            + QLatin1String("\">Kontaktsuche</a></P>");
    html += QLatin1String("</form>");
    html += footer(QStringLiteral("Services by "), pageFooter);
    return utf8Page(html);
}

QByteArray redirectPage()
{
    return utf8Page(QStringLiteral(
        "<html><head><meta http-equiv=\"refresh\" content=\"0; url=services\" /></head></html>"));
}

KontaktsuchePage::KontaktsuchePage(const QString &sessionId)
    : m_sessionId(sessionId)
{
    // Room for a list of 25 contacts, so that the page is not copied as it grows.
    constexpr qsizetype expectedPage = 8 * 1024;
    m_html.reserve(expectedPage);
    m_html += QStringLiteral("<html><body style=\"font-family:arial\">"
                             "<form action=\"kontaktsuche\" method=\"get\">"
                             "<input type=\"hidden\" name=\"session\" value=\"");
    m_html += htmlEscape(sessionId);
    m_html += QLatin1String(
        "\" />"
        "<p>Suche:<input autofocus name=\"suchbegriff\" type=\"text\" size=\"15\" maxlength=\"15\" >"
        "<input type=\"submit\" value=\" Absenden \"></p>"
        "<hr>");
}

void KontaktsuchePage::addSearchResult(const QString &suchbegriff, const QList<ContactRow> &rows)
{
    m_html += QLatin1String("<br>gesucht wurde:") + htmlEscape(suchbegriff);
    if (rows.size() < 2)
        addCard(rows.isEmpty() ? ContactRow() : rows.first(), CardLabels::Suche);
    else
        addList(rows);
}

void KontaktsuchePage::addCard(const std::optional<ContactRow> &row)
{
    addCard(row.value_or(ContactRow()), CardLabels::Referenz);
}

void KontaktsuchePage::addCard(const ContactRow &row, CardLabels labels)
{
    m_html += tableStart;
    for (const CardLine &line : cardLines) {
        m_html += QLatin1String("<TR><TD>");
        m_html += QString::fromUtf16(labels == CardLabels::Suche ? line.suche : line.referenz);
        m_html += QLatin1String("</TD><TD>") + htmlEscape(row.*line.value) + QLatin1String("</TD></TR>");
    }
    m_html += QLatin1String("</TABLE>");
}

void KontaktsuchePage::addList(const QList<ContactRow> &rows)
{
    m_html += tableStart;
    m_html += QLatin1String("<TR><TH>Referenz</TH><TH>Kdn-Nr</TH><TH>Nachname</TH><TH>Vorname</TH></TR>");
    const QString sessionInLink = urlQueryValue(m_sessionId);
    for (const ContactRow &row : rows) {
        m_html += QLatin1String("<TR><TD><a href=\"kontaktsuche?session=") + sessionInLink
            + QLatin1String("&Referenz=") + urlQueryValue(row.referenz) + QLatin1String("\">")
            + htmlEscape(row.referenz) + QLatin1String("</a></TD>");
        m_html += QLatin1String("<TD>") + htmlEscape(row.kundennummer) + QLatin1String("</TD>");
        m_html += QLatin1String("<TD>") + htmlEscape(row.nachname) + QLatin1String("</TD>");
        m_html += QLatin1String("<TD>") + htmlEscape(row.vorname) + QLatin1String("</TD></TR>");
    }
    m_html += QLatin1String("</TABLE>");
}

QByteArray KontaktsuchePage::finish(const Footer &pageFooter)
{
    m_html += QLatin1String("</form><p><a href=\"services?session=") + urlQueryValue(m_sessionId)
        + QStringLiteral("\">zurück zu den Services</a></p>");
    m_html += footer(QStringLiteral("Kontaktsuche by "), pageFooter);
    return utf8Page(m_html);
}

} // namespace kalvero::server
