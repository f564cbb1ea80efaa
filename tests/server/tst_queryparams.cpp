/*
 * Checks the functions that take request parameters apart and that encode text for HTML and URLs,
 * with one table of cases for each function. Qt Test calls the slot ending in _data first to fill
 * the named columns; the slot of the same name then runs once per row, fetches the columns and
 * compares one result with the expected text. Rows share no state, so their order does not matter.
 * GetQueryParam() is given text in the form parameterText() yields, with a leading question mark
 * and escapes already decoded, while parameterText() and formField() start from raw request bytes.
 */
#include "server/queryparams.h"

#include <QtTest>

using namespace kalvero::server;

class TestQueryParams : public QObject
{
    Q_OBJECT

private slots:
    void getQueryParam_data();
    void getQueryParam();
    void parameterText_data();
    void parameterText();
    void formField_data();
    void formField();
    void htmlEscape_data();
    void htmlEscape();
    void urlQueryValue_data();
    void urlQueryValue();
};

void TestQueryParams::getQueryParam_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain value") << "?session=abc&suchbegriff=Meier"
                                 << "suchbegriff"
                                 << "Meier";
    QTest::newRow("first parameter") << "?session=abc&suchbegriff=Meier"
                                     << "session"
                                     << "abc";
    QTest::newRow("name followed directly by ampersand") << "?session=&suchbegriff=x"
                                                         << "session"
                                                         << "";
    // The result is the piece up to the next ampersand, cut after its first equals sign. Without
    // an equals sign nothing is cut, so the name itself comes back.
    QTest::newRow("name without equals gives the name") << "?Referenz&session=1"
                                                        << "Referenz"
                                                        << "Referenz";
    QTest::newRow("value keeps everything after the first equals") << "?a=b=c&d=e"
                                                                   << "a"
                                                                   << "b=c";
    // A missing name and an empty value both give an empty string, so a caller cannot tell them
    // apart.
    QTest::newRow("missing name") << "?session=abc"
                                  << "Referenz"
                                  << "";
    QTest::newRow("case counts") << "?Session=abc"
                                 << "session"
                                 << "";
    // The first hit for "session" lies inside "xsession", so the result is 1 and not 2.
    // formField() differs here: it compares whole names.
    QTest::newRow("substring anywhere, no boundaries") << "?xsession=1&session=2"
                                                       << "session"
                                                       << "1";
    QTest::newRow("empty text") << ""
                                << "session"
                                << "";
}

void TestQueryParams::getQueryParam()
{
    QFETCH(QString, text);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(GetQueryParam(text, name), expected);
}

void TestQueryParams::parameterText_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no query") << QByteArray("/kalveroserver/services") << "";
    QTest::newRow("plus becomes blank") << QByteArray("/k?suchbegriff=M+ller") << "?suchbegriff=M ller";
    QTest::newRow("percent escapes decoded") << QByteArray("/k?s=%7BA%7D&t=M%C3%BCller") << "?s={A}&t=Müller";
    // One upper-case %2B anywhere switches off the change from plus to blank for the whole query,
    // so x+y in the other parameter keeps its plus too.
    QTest::newRow("upper-case %2B keeps every plus") << QByteArray("/k?a=1%2B1&b=x+y") << "?a=1+1&b=x+y";
    // Here the plus that came out of the escape turns into a blank as well: 1%2b1 ends as "1 1".
    QTest::newRow("lower-case %2b does not") << QByteArray("/k?a=1%2b1&b=x+y") << "?a=1 1&b=x y";
    QTest::newRow("broken escape stays") << QByteArray("/k?a=100%&b=%zz") << "?a=100%&b=%zz";
    // The byte FF occurs in no valid UTF-8 sequence, so decoding puts U+FFFD in its place.
    QTest::newRow("invalid UTF-8 becomes replacement")
        << QByteArray("/k?a=%FF") << QStringLiteral("?a=\uFFFD");
}

void TestQueryParams::parameterText()
{
    QFETCH(QByteArray, target);
    QFETCH(QString, expected);
    // The full qualification is needed: inside the class the plain name finds the test slot, which
    // hides the function under test.
    QCOMPARE(kalvero::server::parameterText(std::string_view(target.constData(), size_t(target.size()))),
        expected);
}

void TestQueryParams::formField_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("standard decoding")
        << QByteArray("session=&Benutzername=Anna+M%C3%BCller&Passwort=a%2Bb") << "Benutzername"
        << "Anna Müller";
    // Unlike in parameterText(), a plus written as an escape stays a plus whatever else the text
    // holds.
    QTest::newRow("encoded plus") << QByteArray("Benutzername=x&Passwort=a%2Bb") << "Passwort"
                                  << "a+b";
    QTest::newRow("whole names only") << QByteArray("XPasswort=1&Passwort=2") << "Passwort"
                                      << "2";
    QTest::newRow("missing field") << QByteArray("Benutzername=x") << "Passwort"
                                   << "";
    QTest::newRow("field without value") << QByteArray("Passwort&Benutzername=x") << "Passwort"
                                         << "";
}

void TestQueryParams::formField()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(
        kalvero::server::formField(std::string_view(body.constData(), size_t(body.size())), name), expected);
}

void TestQueryParams::htmlEscape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("script") << "<script>alert(1)</script>"
                            << "&lt;script&gt;alert(1)&lt;/script&gt;";
    // The ampersand must be escaped once only. Replacing it after the other characters would turn
    // &quot; into &amp;quot;.
    QTest::newRow("quotes and ampersand") << "a\"b'c&d"
                                          << "a&quot;b&#39;c&amp;d";
    QTest::newRow("umlauts unchanged") << "Müller ß"
                                       << "Müller ß";
    // Guards the end of the text, where a loop that copies the stretches between special
    // characters could drop the last one.
    QTest::newRow("special character at the end") << "Müller & Söhne>"
                                                  << "Müller &amp; Söhne&gt;";
    QTest::newRow("empty") << ""
                           << "";
}

void TestQueryParams::htmlEscape()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(kalvero::server::htmlEscape(text), expected);
}

void TestQueryParams::urlQueryValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("session braces encoded") << "{AB-12}"
                                            << "%7BAB-12%7D";
    QTest::newRow("markup characters encoded") << "a&b\"<"
                                               << "a%26b%22%3C";
    QTest::newRow("key digits unchanged") << "50000"
                                          << "50000";
    QTest::newRow("unreserved marks unchanged") << "a-b.c_d~E9"
                                                << "a-b.c_d~E9";
    // Encoding works on UTF-8 bytes, not characters: ä is C3 A4 and gives two escapes.
    QTest::newRow("umlaut as UTF-8 bytes") << "Bär"
                                           << "B%C3%A4r";
    // The blank becomes %20 and not a plus, and hex digits are upper-case. parameterText()
    // therefore sees %2B, leaves pluses alone and gets "a b+c" back.
    QTest::newRow("blank and plus encoded") << "a b+c"
                                            << "a%20b%2Bc";
    QTest::newRow("empty") << ""
                           << "";
}

void TestQueryParams::urlQueryValue()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(kalvero::server::urlQueryValue(value), expected);
}

// No window system is needed, as only a QCoreApplication is made. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestQueryParams)
#include "tst_queryparams.moc"
