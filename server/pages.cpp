/*
 * Builds the HTML of the services page, the redirect and the contact search as UTF-8 with a byte
 * order mark. The services page is put together as a QString and converted at the end. The search
 * page grows in one byte buffer: the constructor writes the form, the add methods append tables,
 * and finish() closes the page and gives the buffer away, so it must come last. Values shown as
 * text are HTML-escaped, while session ids and references in links are encoded as query values.
 */
#include "server/pages.h"

#include "server/queryparams.h"

#include <QStringEncoder>
#include <array>
#include <cstring>

namespace kalvero::server {

namespace {

const QByteArray byteOrderMark("\xEF\xBB\xBF");

QByteArray utf8Page(const QString &html)
{
    return byteOrderMark + html.toUtf8();
}

// The intro goes in as markup without escaping, so it must be fixed text; the address is escaped
// because it stands in an attribute.
QString footer(const QString &intro, const Footer &footer)
{
    return QLatin1String("<hr></pre><I>") + intro + QLatin1String("<a href=\"") + htmlEscape(footer.creditUrl)
        + QLatin1String("\">Kalvero</a></I></body></html>");
}

// One row of the card: its label in a search result, its label on a card opened by reference, and
// the field it shows. The labels differ in places, as with "StrasseHausNr" and "Straße".
struct CardLine
{
    const char16_t *suche;
    const char16_t *referenz;
    QString ContactRow::*value;
};

// The order here is the order on the card. The size must match the entries: with fewer, the rest
// would hold null member pointers, which addCard() would follow.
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

const char tableStart[] = "<BR><TABLE border=\"1\" cellspacing=\"0\" cellpadding=\"0\">";

// The contact-search page is written as UTF-8 from the start, each value encoded straight into
// it: a list of 25 contacts made a UTF-16 page and then its UTF-8 copy.
void appendUtf8(QByteArray &page, QStringView text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const qsizetype written = page.size();
    // The encoder writes into raw memory and checks no bounds, so the buffer first grows to the
    // most the text can need and is then cut to what was written.
    page.resize(written + encoder.requiredSpace(text.size()));
    char *const end = encoder.appendToBuffer(page.data() + written, text);
    page.truncate(end - page.constData());
}

void appendEscaped(QByteArray &page, QStringView text)
{
    // Room for the widest form of every character: an entity of six bytes, or UTF-8, which takes
    // at most three bytes for each UTF-16 unit.
    constexpr qsizetype widest = 6;
    const qsizetype written = page.size();
    page.resize(written + widest * text.size());
    // The pointer stays valid because the buffer is not resized again until the end.
    char *out = page.data() + written;
    // ASCII is written as it stands; only the other characters, mostly single umlauts between
    // ASCII letters, go through the encoder.
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // For "Köln", K is copied and this becomes 1; ö is passed over; at l, index 2, the run from 1
    // to 2 is encoded before l is copied.
    qsizetype encoded = 0; // the first character not written yet
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t character = text[i].unicode();
        // Passing over the character leaves it in the open run, which is encoded as a whole, so
        // the two halves of a surrogate pair stay together.
        if (character >= 0x80)
            continue;
        if (encoded < i)
            out = encoder.appendToBuffer(out, text.sliced(encoded, i - encoded));
        if (const char *entity = htmlEntity(text[i])) {
            const size_t length = std::strlen(entity);
            std::memcpy(out, entity, length);
            out += length;
        } else {
            *out++ = char(character);
        }
        encoded = i + 1;
    }
    // A text that ends in other characters, such as "René", still has its last run open after the
    // loop.
    if (encoded < text.size())
        out = encoder.appendToBuffer(out, text.sliced(encoded));
    page.truncate(out - page.constData());
}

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
    // An empty id stands for a visitor who is not logged in and gets the login fields; otherwise
    // the form carries just the hidden id.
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
    // The target is relative: from /kalveroserver/kontaktsuche it leads to
    // /kalveroserver/services.
    return utf8Page(QStringLiteral(
        "<html><head><meta http-equiv=\"refresh\" content=\"0; url=services\" /></head></html>"));
}

KontaktsuchePage::KontaktsuchePage(const QString &sessionId)
    : m_sessionId(sessionId)
{
    // Room for a list of 25 contacts, so that the page is not copied as it grows.
    constexpr qsizetype expectedPage = 8 * 1024;
    m_html.reserve(expectedPage);
    m_html += byteOrderMark;
    m_html += "<html><body style=\"font-family:arial\">"
              "<form action=\"kontaktsuche\" method=\"get\">"
              "<input type=\"hidden\" name=\"session\" value=\"";
    appendEscaped(m_html, sessionId);
    m_html += "\" />"
              "<p>Suche:<input autofocus name=\"suchbegriff\" type=\"text\" size=\"15\" maxlength=\"15\" >"
              "<input type=\"submit\" value=\" Absenden \"></p>"
              "<hr>";
}

void KontaktsuchePage::addSearchResult(const QString &suchbegriff, const QList<ContactRow> &rows)
{
    m_html += "<br>gesucht wurde:";
    appendEscaped(m_html, suchbegriff);
    // A single hit is shown at once as a card, and no hit as a card with empty values; a list
    // starts at two rows.
    if (rows.size() < 2)
        addCard(rows.isEmpty() ? ContactRow() : rows.first(), CardLabels::Suche);
    else
        addList(rows);
}

void KontaktsuchePage::addCard(const std::optional<ContactRow> &row)
{
    // A reference that finds no contact gives the labels with empty values.
    addCard(row.value_or(ContactRow()), CardLabels::Referenz);
}

void KontaktsuchePage::addCard(const ContactRow &row, CardLabels labels)
{
    m_html += tableStart;
    for (const CardLine &line : cardLines) {
        m_html += "<TR><TD>";
        appendUtf8(m_html, labels == CardLabels::Suche ? line.suche : line.referenz);
        m_html += "</TD><TD>";
        appendEscaped(m_html, row.*line.value);
        m_html += "</TD></TR>";
    }
    m_html += "</TABLE>";
}

void KontaktsuchePage::addList(const QList<ContactRow> &rows)
{
    m_html += tableStart;
    m_html += "<TR><TH>Referenz</TH><TH>Kdn-Nr</TH><TH>Nachname</TH><TH>Vorname</TH></TR>";
    // The session is the same in each row, so the start of the link is encoded once, ahead of the
    // loop.
    const QByteArray rowStart
        = "<TR><TD><a href=\"kontaktsuche?session=" + urlQueryValue(m_sessionId).toUtf8() + "&Referenz=";
    for (const ContactRow &row : rows) {
        m_html += rowStart;
        // The reference is written twice, encoded for the link and escaped for display. Following
        // the link brings it back as the parameter that opens the card.
        appendUtf8(m_html, urlQueryValue(row.referenz));
        m_html += "\">";
        appendEscaped(m_html, row.referenz);
        m_html += "</a></TD><TD>";
        appendEscaped(m_html, row.kundennummer);
        m_html += "</TD><TD>";
        appendEscaped(m_html, row.nachname);
        m_html += "</TD><TD>";
        appendEscaped(m_html, row.vorname);
        m_html += "</TD></TR>";
    }
    m_html += "</TABLE>";
}

QByteArray KontaktsuchePage::finish(const Footer &pageFooter)
{
    m_html += "</form><p><a href=\"services?session=";
    appendUtf8(m_html, urlQueryValue(m_sessionId));
    m_html += "\">zurück zu den Services</a></p>";
    appendUtf8(m_html, footer(QStringLiteral("Kontaktsuche by "), pageFooter));
    // A member is not moved by a plain return, so without std::move the whole page would be
    // copied. The object holds no usable page afterwards.
    return std::move(m_html);
}

} // namespace kalvero::server
