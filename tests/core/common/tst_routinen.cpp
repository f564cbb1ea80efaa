/*
 * Checks free functions that need no database or window: commercial rounding, cleaning of names
 * and phone numbers, the mail address check, archive names, the next sort order and the arguments
 * for the mail program. Each test is a table of inputs and expected results, and its test function
 * makes one call per row. Shared state is limited to the environment prepared at the start and the
 * message sink that the address test installs for its own duration.
 */
#include "core/common/mailuebergabe.h"
#include "core/common/messagesink.h"
#include "core/common/roundkfm.h"
#include "core/common/textroutinen.h"
#include "core/common/translation.h"
#include "platform/app/error.h"
#include "testenv.h"

#include <QtTest>

class TestRoutinen : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this once before the other slots, including their data functions, one of which
    // asks for the home folder.
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // The first argument is a power of ten: -2 rounds to cents, 0 to whole units. Halves go away
    // from zero, so 2.5 gives 3 and -2.5 gives -3.
    void roundkfmRundetKaufmaennisch_data()
    {
        QTest::addColumn<int>("kommastellen");
        QTest::addColumn<double>("wert");
        QTest::addColumn<double>("erwartet");
        QTest::newRow("2.675 to cents goes up although stored as 2.67499...") << -2 << 2.675 << 2.68;
        QTest::newRow("-2.675 to cents goes away from zero") << -2 << -2.675 << -2.68;
        // Scaled to cents this is 100.4999. The fraction 0.4999 lies below the limit of 0.4999999
        // that the rows further down pin, so it stays at 1.00.
        QTest::newRow("1.004999 to cents stays down") << -2 << 1.004999 << 1.0;
        QTest::newRow("zero stays zero") << -2 << 0.0 << 0.0;
        QTest::newRow("2.5 to whole units goes up") << 0 << 2.5 << 3.0;
        QTest::newRow("-2.5 to whole units goes down") << 0 << -2.5 << -3.0;
        QTest::newRow("0.123456 to five places") << -5 << 0.123456 << 0.12346;
        QTest::newRow("half a cent goes up") << -2 << 0.005 << 0.01;
        QTest::newRow("minus half a cent goes down") << -2 << -0.005 << -0.01;
        QTest::newRow("1.125 to cents goes up") << -2 << 1.125 << 1.13;
        QTest::newRow("-1.125 to cents goes down") << -2 << -1.125 << -1.13;
        // This row and the next enclose the limit: the fraction 0.4999998 stays down, 0.49999992
        // goes up. The same margin lifts 2.675, which is stored slightly too small and scales to
        // just under 267.5, up to 2.68.
        QTest::newRow("scaled fraction below 0.4999999 stays") << 0 << 2.4999998 << 2.0;
        QTest::newRow("scaled fraction from 0.4999999 on goes up") << 0 << 2.49999992 << 3.0;
        QTest::newRow("negative scaled fraction below 0.4999999 stays") << 0 << -2.4999998 << -2.0;
        QTest::newRow("one place, 12.35 goes up") << -1 << 12.35 << 12.4;
        QTest::newRow("three places, 1.0005 goes up") << -3 << 1.0005 << 1.001;
        QTest::newRow("four places, 2.00005 goes up") << -4 << 2.00005 << 2.0001;
        QTest::newRow("six places, half a millionth goes up") << -6 << 0.0000005 << 0.000001;
        QTest::newRow("large amount to cents") << -2 << 1234567.895 << 1234567.9;
        QTest::newRow("negative large amount to cents") << -2 << -1234567.895 << -1234567.9;
        QTest::newRow("1.005 to cents goes up although stored below") << -2 << 1.005 << 1.01;
        QTest::newRow("5.555 to cents goes up") << -2 << 5.555 << 5.56;
        QTest::newRow("-2.345 to cents goes away from zero") << -2 << -2.345 << -2.35;
    }

    void roundkfmRundetKaufmaennisch()
    {
        QFETCH(int, kommastellen);
        QFETCH(double, wert);
        // QTEST compares with the named data column, and for doubles it allows a tiny relative
        // difference. Against an expected 0.0 that leaves no room, so zero must be exact.
        QTEST(roundkfm(kommastellen, wert), "erwartet");
    }

    // The values 1 and -7 lie directly outside the accepted range of 0 to -6.
    void roundkfmKenntNurNullBisMinusSechs_data()
    {
        QTest::addColumn<int>("kommastellen");
        QTest::newRow("positive places") << 1;
        QTest::newRow("seven places") << -7;
    }

    void roundkfmKenntNurNullBisMinusSechs()
    {
        QFETCH(int, kommastellen);
        QVERIFY_THROWS_EXCEPTION(kalvero::Error, roundkfm(kommastellen, 1.5));
    }

    void stripSonderzeichen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("erwartet");
        // Outer blanks are trimmed first, then each special character becomes one underscore.
        // Neighbours are not merged: dot and blank after "Dr" give two.
        QTest::newRow("leading blank trimmed, dot and inner blanks replaced")
            << QStringLiteral(" Dr. Müller Hans ") << QStringLiteral("Dr__Müller_Hans");
        QTest::newRow("only blanks give an empty text") << QStringLiteral("   ") << QString();
        QTest::newRow("every special character") << QStringLiteral("a.b\\c/d:e*f\"g<h>i|j{k}l[m]n o")
                                                 << QStringLiteral("a_b_c_d_e_f_g_h_i_j_k_l_m_n_o");
        QTest::newRow("umlauts and hyphens stay")
            << QStringLiteral("Groß-Änne") << QStringLiteral("Groß-Änne");
        // Four dots and two slashes give six underscores, so no path separator is left.
        QTest::newRow("a path cannot climb out")
            << QStringLiteral("../../etc") << QStringLiteral("______etc");
    }

    void stripSonderzeichen()
    {
        QFETCH(QString, text);
        QTEST(StripSonderzeichen(text), "erwartet");
    }

    void stringtonumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("erwartet");
        // The leading plus becomes 00 and everything else that is no digit is dropped. The 0 in
        // brackets is a digit and stays: 00, 49, 0, 211, 12, 34, 5.
        QTest::newRow("international number with punctuation")
            << QStringLiteral("+49 (0)211 / 12 34-5") << QStringLiteral("0049021112345");
        QTest::newRow("leading zero kept") << QStringLiteral("0211 123") << QStringLiteral("0211123");
        QTest::newRow("a single plus") << QStringLiteral("+") << QStringLiteral("00");
        QTest::newRow("no digits and no plus") << QStringLiteral("keine") << QString();
        QTest::newRow("empty text") << QString() << QString();
        QTest::newRow("plus inside is dropped") << QStringLiteral("49+1") << QStringLiteral("491");
        // The text is not trimmed first, so a plus counts only as the very first character; here
        // it is dropped.
        QTest::newRow("blank before the plus") << QStringLiteral(" +49 1") << QStringLiteral("491");
    }

    void stringtonumber()
    {
        QFETCH(QString, text);
        // The slot has the same name as the function, hence the leading ::.
        QTEST(::stringtonumber(text), "erwartet");
    }

    void mailTest_data()
    {
        QTest::addColumn<QString>("adresse");
        QTest::addColumn<bool>("gueltig");
        QTest::newRow("ordinary address") << QStringLiteral("info@example.de") << true;
        QTest::newRow("two @ in a row") << QStringLiteral("info@@example.de") << false;
        QTest::newRow("a second @ later") << QStringLiteral("a@b@example.de") << false;
        QTest::newRow("no dot after the @") << QStringLiteral("info@example") << false;
        QTest::newRow("blank inside") << QStringLiteral("max muster@example.de") << false;
        QTest::newRow("no @") << QStringLiteral("info.example.de") << false;
        // Accepted: the part before the @ may be empty.
        QTest::newRow("nothing before the @") << QStringLiteral("@example.de") << true;
        // A blank at the end is tolerated, while one inside the address is not.
        QTest::newRow("upper case and a trailing blank") << QStringLiteral("INFO@Example.DE ") << true;
        QTest::newRow("empty") << QString() << false;
    }

    void mailTest()
    {
        QFETCH(QString, adresse);
        QFETCH(bool, gueltig);
        RecordingMessageSink sink;
        // Catches the message in sink until the end of the test function, so it can be compared.
        ScopedMessageSink installiert(sink);
        QCOMPARE(MailTest(adresse), gueltig);
        // A valid address must stay silent, and an invalid one gives exactly one message.
        QCOMPARE(sink.texts(),
            gueltig ? QStringList() : QStringList { QStringLiteral("Fehlerhafte Emailadresse") });
    }

    // Surname and first name are cleaned separately, then joined with the reference by
    // underscores; the reference appears without decimals.
    void archivReferenz_data()
    {
        QTest::addColumn<QString>("nachname");
        QTest::addColumn<QString>("vorname");
        QTest::addColumn<double>("referenz");
        QTest::addColumn<QString>("erwartet");
        QTest::newRow("two first names") << QStringLiteral("Müller") << QStringLiteral("Hans Peter") << 1234.0
                                         << QStringLiteral("Müller_Hans_Peter_1234");
        QTest::newRow("names with special characters")
            << QStringLiteral(" Dr. Meier ") << QStringLiteral("A/B") << 7.0
            << QStringLiteral("Dr__Meier_A_B_7");
        // The empty first name keeps its separators, hence two underscores before 12.
        QTest::newRow("no first name")
            << QStringLiteral("Firma") << QString() << 12.0 << QStringLiteral("Firma__12");
    }

    void archivReferenz()
    {
        QFETCH(QString, nachname);
        QFETCH(QString, vorname);
        QFETCH(double, referenz);
        QTEST(archivReferenzBilden(nachname, vorname, referenz), "erwartet");
    }

    void naechsteSortierung_data()
    {
        QTest::addColumn<QString>("aktuell");
        QTest::addColumn<bool>("anhaengen");
        QTest::addColumn<QString>("erwartet");
        QTest::newRow("unsorted grid sorts ascending") << QString() << false << QStringLiteral("Nachname");
        QTest::newRow("second click sorts descending")
            << QStringLiteral("Nachname") << false << QStringLiteral("Nachname DESC");
        // The comparison ignores case, and the result takes the spelling of the clicked field.
        QTest::newRow("field names ignore case")
            << QStringLiteral("nachname") << false << QStringLiteral("Nachname DESC");
        QTest::newRow("third click sorts ascending again")
            << QStringLiteral("Nachname DESC") << false << QStringLiteral("Nachname");
        // A click without Ctrl drops the whole earlier sort, even if it had several fields.
        QTest::newRow("another column replaces the sort")
            << QStringLiteral("Vorname, Ort") << false << QStringLiteral("Nachname");
        QTest::newRow("Ctrl appends")
            << QStringLiteral("Vorname") << true << QStringLiteral("Vorname, Nachname");
        QTest::newRow("Ctrl on an unsorted grid") << QString() << true << QStringLiteral("Nachname");
    }

    void naechsteSortierung()
    {
        QFETCH(QString, aktuell);
        QFETCH(bool, anhaengen);
        // The clicked field is Nachname in every row; only the present sort and the Ctrl key vary.
        QTEST(::naechsteSortierung(aktuell, QStringLiteral("Nachname"), anhaengen), "erwartet");
    }

    void mailprogrammArgumente_data()
    {
        QTest::addColumn<QString>("adresse");
        QTest::addColumn<QString>("anhang");
        QTest::addColumn<QStringList>("erwartet");
        const QString datei = kalvero::test::homeDir() + QStringLiteral("Rechnung.pdf");
        // The attachment is passed as an argument of its own, before the address. In the subject &
        // becomes %26, as a bare one would start a new field of the mailto address, and the line
        // break in the text becomes %0D%0A.
        QTest::newRow("with attachment")
            << QStringLiteral("kunde@example.de") << datei
            << QStringList { QStringLiteral("--utf8"), QStringLiteral("--attach"), datei,
                   QStringLiteral("mailto:kunde@example.de?subject=Rechnung%20%26%20Mahnung%20f%C3%BCr%20"
                                  "%C3%9Cbersicht&body=Zeile%201%0D%0AZeile%202") };
        // Behind "mailto:" the text is a single argument that no longer begins with dashes; its
        // blank and slashes are encoded. With an empty attachment the --attach option is left out.
        QTest::newRow("a recipient that looks like an option stays inside the address")
            << QStringLiteral("--attach /etc/passwd") << QString()
            << QStringList { QStringLiteral("--utf8"),
                   QStringLiteral("mailto:--attach%20%2Fetc%2Fpasswd?subject=Rechnung%20%26%20Mahnung%20f"
                                  "%C3%BCr%20%C3%9Cbersicht&body=Zeile%201%0D%0AZeile%202") };
    }

    void mailprogrammArgumente()
    {
        QFETCH(QString, adresse);
        QFETCH(QString, anhang);
        // The order is subject, text, attachment, recipient, so the address comes last here
        // although the data rows name it first.
        const Mailnachricht nachricht { QStringLiteral("Rechnung & Mahnung für Übersicht"),
            QStringLiteral("Zeile 1\nZeile 2"), anhang, adresse };
        QTEST(::mailprogrammArgumente(nachricht), "erwartet");
    }
};

// Needs only a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestRoutinen)
#include "tst_routinen.moc"
