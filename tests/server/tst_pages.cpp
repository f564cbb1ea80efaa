/*
 * Compares the HTML of the services page, the redirect page and the contact search page with
 * expected bytes. The helpers at the top rebuild the fixed parts of a page, and the tests put the
 * variable part between them or look for a fragment. A KontaktsuchePage is made with the session,
 * takes a search result or a card, and gives out its bytes when finish adds the footer. Values
 * must come out as UTF-8, with entities in the markup and percent-encoded in links.
 */
#include "server/pages.h"

#include <QtTest>

using namespace kalvero::server;

namespace {

// Its address is written out again in servicesFoot and kontaktsucheFoot, so all three must change
// together.
const Footer pageFooter { QStringLiteral("https://example.test/") };

const QByteArray bom("\xEF\xBB\xBF");

// Ends inside the value attribute of the session field, so the middle part of each row starts with
// the session value or, without one, with the closing quote. It is built from bom, which must stay
// defined above it: constants in one source file are initialised in order.
const QByteArray servicesHead = bom
    + "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
      "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">"
      "<html xmlns=\"http://www.w3.org/1999/xhtml\" xml:lang=\"de\" lang=\"de\">"
      "<head><title>Services</title>"
      "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />"
      "</head><body style=\"font-family:arial\">"
      "<form action=\"Services\" method=\"post\">"
      "<p><input name=\"session\" type=\"hidden\" value=\"";

const QByteArray servicesFoot
    = "</form><hr></pre><I>Services by <a href=\"https://example.test/\">Kalvero</a></I></body></html>";

const QByteArray loginFields
    = "<br>Benutzername"
      "<br><input autofocus name=\"Benutzername\" type=\"text\" size=\"25\" maxlength=\"25\" ></P>"
      "<p>Passwort"
      "<br><input autofocus name=\"Passwort\" type=\"password\" size=\"25\" maxlength=\"25\" >"
      "<br><br><input type=\"submit\" value=\" Anmelden \"></p>";

// The braces show which encoding was used: they stay as they are in the hidden field but become
// %7B and %7D in links.
const QString sessionId = QStringLiteral("{0A1B2C3D-0000-4000-8000-00000000ABCD}");

// Inserts the session as it is given, so a caller must pass it already escaped for an attribute.
QByteArray kontaktsucheHead(const QByteArray &session)
{
    return bom
        + "<html><body style=\"font-family:arial\"><form action=\"kontaktsuche\" method=\"get\">"
          "<input type=\"hidden\" name=\"session\" value=\""
        + session
        + "\" /><p>Suche:<input autofocus name=\"suchbegriff\" type=\"text\" size=\"15\" maxlength=\"15\" >"
          "<input type=\"submit\" value=\" Absenden \"></p><hr>";
}

// Takes the session percent-encoded, unlike kontaktsucheHead, because it stands in a link here.
QByteArray kontaktsucheFoot(const QByteArray &sessionInLink)
{
    // The literal is split after \xBC because a hex escape takes in every hex digit that follows,
    // and the c of "ck" is one. The other split literals below have the same reason.
    return "</form><p><a href=\"services?session=" + sessionInLink
        + "\">zur\xC3\xBC"
          "ck zu den Services</a></p><hr></pre><I>Kontaktsuche by <a "
          "href=\"https://example.test/\">Kalvero</a>"
          "</I></body></html>";
}

// The second and third name lines, country, email, private and mobile phone stay unset, so a card
// of this contact also covers empty cells.
ContactRow contact(const QString &referenz, const QString &nachname)
{
    ContactRow row;
    row.referenz = referenz;
    row.kundennummer = QStringLiteral("K-") + referenz;
    row.nachname = nachname;
    row.vorname = QStringLiteral("Jörg");
    row.strasseHausNr = QStringLiteral("Hauptstraße 1");
    row.plz = QStringLiteral("12345");
    row.ort = QStringLiteral("Köln");
    row.telefonGeschaeftlich = QStringLiteral("0221 1");
    return row;
}

// Builds the expected card, whose rows appear whether or not they have a value: a default
// ContactRow gives all 14 labels with empty cells. byReferenz switches three labels, those of the
// street and of the private and business phone. Values are not escaped here, so use it only for
// contacts without markup characters.
QByteArray card(const ContactRow &row, bool byReferenz)
{
    const QList<QPair<QByteArray, QString>> lines = {
        { "Referenz", row.referenz },
        { "Kd-Nr.", row.kundennummer },
        { "Name", row.nachname },
        { "Vorname", row.vorname },
        { "Namenzeile2", row.namenzeile2 },
        { "Namenzeile3", row.namenzeile3 },
        { byReferenz ? "Stra\xC3\x9F"
                       "e"
                     : "StrasseHausNr",
            row.strasseHausNr },
        { "PLZ", row.plz },
        { "Ort", row.ort },
        { "Land", row.land },
        { "Email", row.email },
        { byReferenz ? "Telefon Privat" : "TelefonPrivat", row.telefonPrivat },
        { byReferenz ? "Telefon Gesch\xC3\xA4"
                       "ftlich"
                     : "TelefonGesch\xC3\xA4"
                       "ftlich",
            row.telefonGeschaeftlich },
        { "Mobil", row.telefonMobil },
    };
    QByteArray html = "<BR><TABLE border=\"1\" cellspacing=\"0\" cellpadding=\"0\">";
    for (const auto &[label, value] : lines)
        html += "<TR><TD>" + label + "</TD><TD>" + value.toUtf8() + "</TD></TR>";
    return html + "</TABLE>";
}

} // namespace

class TestPages : public QObject
{
    Q_OBJECT

private slots:
    void servicesPage_data();
    void servicesPage();
    void servicesPageEscapesTheSessionValue();
    void redirectPage();
    void searchWithoutHitsShowsAnEmptyCard();
    void searchWithOneHitShowsItsCard();
    void searchWithSeveralHitsShowsTheList();
    void cardByReferenzUsesItsOwnLabels();
    void valuesAreEscaped();
    void valuesAreWrittenAsUtf8_data();
    void valuesAreWrittenAsUtf8();
};

void TestPages::servicesPage_data()
{
    QTest::addColumn<QString>("session");
    QTest::addColumn<bool>("kontaktsuche");
    QTest::addColumn<QByteArray>("middle");
    // The contact search is allowed here and still gets no link: without a session the login
    // fields take its place.
    QTest::newRow("anonymous shows the login fields")
        << QString() << true << ("\"size=\"50\" maxlength=\"50\" >" + loginFields + "<hr>");
    QTest::newRow("logged in with contact search shows the link")
        << sessionId << true
        << (sessionId.toUtf8()
               + "\"size=\"50\" maxlength=\"50\" ><hr>"
                 "<P><a href=\"kontaktsuche?session=%7B0A1B2C3D-0000-4000-8000-00000000ABCD%7D\">"
                 "Kontaktsuche</a></P>");
    QTest::newRow("logged in without contact search shows neither")
        << sessionId << false << (sessionId.toUtf8() + "\"size=\"50\" maxlength=\"50\" ><hr>");
}

void TestPages::servicesPage()
{
    QFETCH(QString, session);
    QFETCH(bool, kontaktsuche);
    QFETCH(QByteArray, middle);
    QCOMPARE(kalvero::server::servicesPage(session, kontaktsuche, pageFooter),
        servicesHead + middle + servicesFoot);
}

void TestPages::servicesPageEscapesTheSessionValue()
{
    // The same value is needed in two encodings: entities in the hidden field, percent-encoding in
    // the link, where even the slash becomes %2F. The two positive checks make sure the value is
    // written and not just dropped.
    const QByteArray page
        = kalvero::server::servicesPage(QStringLiteral("\"><script>x</script>"), true, pageFooter);
    QVERIFY(!page.contains("<script>"));
    QVERIFY(page.contains("value=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;\"size="));
    QVERIFY(page.contains("kontaktsuche?session=%22%3E%3Cscript%3Ex%3C%2Fscript%3E\""));
}

void TestPages::redirectPage()
{
    QCOMPARE(kalvero::server::redirectPage(),
        bom + "<html><head><meta http-equiv=\"refresh\" content=\"0; url=services\" /></head></html>");
}

void TestPages::searchWithoutHitsShowsAnEmptyCard()
{
    KontaktsuchePage page(sessionId);
    page.addSearchResult(QStringLiteral("Xyz"), {});
    const QByteArray session = sessionId.toUtf8();
    // No hit gives the card with the labels of the search, not those of addCard. Comparing the
    // whole page also covers the session in both its encodings.
    QCOMPARE(page.finish(pageFooter),
        kontaktsucheHead(session) + "<br>gesucht wurde:Xyz" + card(ContactRow(), false)
            + kontaktsucheFoot("%7B0A1B2C3D-0000-4000-8000-00000000ABCD%7D"));
}

void TestPages::searchWithOneHitShowsItsCard()
{
    const ContactRow row = contact(QStringLiteral("17"), QStringLiteral("Müller"));
    KontaktsuchePage page(sessionId);
    page.addSearchResult(QStringLiteral("mül"), { row });
    const QByteArray html = page.finish(pageFooter);
    // A single hit is shown as a card at once, without a list. The closing form tag in the
    // fragment proves that nothing follows the card.
    QVERIFY(html.contains("<br>gesucht wurde:m\xC3\xBCl" + card(row, false) + "</form>"));
}

void TestPages::searchWithSeveralHitsShowsTheList()
{
    KontaktsuchePage page(sessionId);
    page.addSearchResult(QStringLiteral("er"),
        { contact(QStringLiteral("1"), QStringLiteral("Meier")),
            contact(QStringLiteral("2"), QStringLiteral("Bauer")) });
    // Stops before the reference number, which each row below adds twice: as the end of the
    // address and as the text of the link.
    const QByteArray link
        = "<a href=\"kontaktsuche?session=%7B0A1B2C3D-0000-4000-8000-00000000ABCD%7D&Referenz=";
    const QByteArray expected
        = "<br>gesucht wurde:er<BR><TABLE border=\"1\" cellspacing=\"0\" cellpadding=\"0\">"
          "<TR><TH>Referenz</TH><TH>Kdn-Nr</TH><TH>Nachname</TH><TH>Vorname</TH></TR>"
          "<TR><TD>"
        + link + "1\">1</a></TD><TD>K-1</TD><TD>Meier</TD><TD>J\xC3\xB6rg</TD></TR><TR><TD>" + link
        + "2\">2</a></TD><TD>K-2</TD><TD>Bauer</TD><TD>J\xC3\xB6rg</TD></TR></TABLE></form>";
    QVERIFY2(page.finish(pageFooter).contains(expected), "list of hits");
}

void TestPages::cardByReferenzUsesItsOwnLabels()
{
    const ContactRow row = contact(QStringLiteral("42"), QStringLiteral("Schäfer"));
    KontaktsuchePage page(sessionId);
    page.addCard(row);
    QCOMPARE(page.finish(pageFooter),
        kontaktsucheHead(sessionId.toUtf8()) + card(row, true)
            + kontaktsucheFoot("%7B0A1B2C3D-0000-4000-8000-00000000ABCD%7D"));
    // A contact that was not found gives an empty card, still with the labels of addCard.
    KontaktsuchePage empty(sessionId);
    empty.addCard(std::nullopt);
    QVERIFY(empty.finish(pageFooter).contains(card(ContactRow(), true)));
}

void TestPages::valuesAreEscaped()
{
    ContactRow row = contact(QStringLiteral("5"), QStringLiteral("<b>O'Neil & Co</b>"));
    KontaktsuchePage page(sessionId);
    // The row is passed twice because two hits give the list; the card of a single hit is covered
    // by valuesAreWrittenAsUtf8.
    page.addSearchResult(QStringLiteral("\"><script>"), { row, row });
    const QByteArray html = page.finish(pageFooter);
    QVERIFY(!html.contains("<script>"));
    // The search is case-sensitive and includes the closing bracket, so the page's own br and body
    // tags do not match.
    QVERIFY(!html.contains("<b>"));
    QVERIFY(html.contains("gesucht wurde:&quot;&gt;&lt;script&gt;"));
    QVERIFY(html.contains("<TD>&lt;b&gt;O&#39;Neil &amp; Co&lt;/b&gt;</TD>"));
}

// The rows put characters of one to four bytes next to entities and at both ends of the value,
// where a wrong length or offset would show. The euro row, for example, has 9 UTF-16 units but 13
// bytes: 7 for "Preis 5" and 3 for each sign.
void TestPages::valuesAreWrittenAsUtf8_data()
{
    QTest::addColumn<QString>("nachname");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("plain ASCII") << QStringLiteral("Bauer") << QByteArray("Bauer");
    QTest::newRow("umlauts and sharp s") << QStringLiteral("Größe-Übel")
                                         << QByteArray("Gr\xC3\xB6\xC3\x9F"
                                                       "e-\xC3\x9C"
                                                       "bel");
    QTest::newRow("entities between umlauts")
        << QStringLiteral("Ä&Ö<ü") << QByteArray("\xC3\x84&amp;\xC3\x96&lt;\xC3\xBC");
    QTest::newRow("entity first and last") << QStringLiteral("'Ö\"") << QByteArray("&#39;\xC3\x96&quot;");
    // One character of two UTF-16 units must become one sequence of four bytes, not two encoded
    // halves.
    QTest::newRow("outside the basic plane")
        << QStringLiteral("N\U0001F600x") << QByteArray("N\xF0\x9F\x98\x80x");
    QTest::newRow("three-byte characters at the end")
        << QStringLiteral("Preis 5\u20AC\u20AC") << QByteArray("Preis 5\xE2\x82\xAC\xE2\x82\xAC");
    QTest::newRow("empty") << QString() << QByteArray();
}

// Each value is encoded into the page as UTF-8 around the entities that replace markup.
void TestPages::valuesAreWrittenAsUtf8()
{
    QFETCH(QString, nachname);
    QFETCH(QByteArray, written);
    KontaktsuchePage page(sessionId);
    page.addSearchResult(QStringLiteral("x"), { contact(QStringLiteral("7"), nachname) });
    const QByteArray html = page.finish(pageFooter);
    // The one hit gives a card, and the cell tags on both sides of the value reveal missing or
    // surplus bytes. On failure the whole page is printed.
    QVERIFY2(html.contains("<TD>Name</TD><TD>" + written + "</TD>"), html.constData());
}

QTEST_GUILESS_MAIN(TestPages)
#include "tst_pages.moc"
