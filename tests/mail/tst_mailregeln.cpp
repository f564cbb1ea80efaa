/*
 * Checks the small text rules around outgoing mail and the byte form of the built message, with no
 * database and no mail server. Many slots come in pairs: the _data slot fills a table of inputs
 * and expected values, and the slot of the same stem runs once per row. The encryption slots use
 * the openssl program as an independent second opinion, so it has to be on the path. The MIME
 * slots build a ComposedMail, pass it to generateMail and look for header lines and part types in
 * the resulting bytes. Files are written to a folder that the slot asks freshDir for.
 */
#include "core/common/dateiverschluesselung.h"
#include "mail/mailregeln.h"
#include "mail/mailversand.h"
#include "platform/app/installationsettings.h"
#include "platform/crypto/aes.h"
#include "platform/mail/mailclient.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero::mail;

namespace {

// The sixteen ASCII characters are the sixteen key bytes themselves, not hex digits to decode. The
// openssl program wants hex, so the calls below pass toHex() of this value, which starts 303132.
const QByteArray encSchluessel = "0123456789abcdef";
const QByteArray encIv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
// Twelve bytes, so the padding adds four and the cipher text is a single block of 16 bytes.
const QByteArray encKlartext = "Hallo Welt\r\n";
// openssl enc -aes-128-cbc -K 30313233343536373839616263646566 -iv 000102030405060708090a0b0c0d0e0f
const QByteArray encGeheimtext = QByteArray::fromHex("8845d7f7d51af7a1b4798824326a6805");

// Runs openssl as a filter: the input goes to its standard input, the result comes back from
// standard output. If the program cannot start, the returned array is empty and the caller's
// comparison with non-empty bytes fails.
QByteArray opensslEnc(const QStringList &argumente, const QByteArray &eingabe)
{
    QProcess openssl;
    openssl.start(u"openssl"_s, QStringList { u"enc"_s, u"-aes-128-cbc"_s } + argumente);
    openssl.write(eingabe);
    // openssl enc reads until end of input; without closing the channel it would keep waiting and
    // the wait below would run into its limit of 10 seconds.
    openssl.closeWriteChannel();
    openssl.waitForFinished(10000);
    return openssl.readAllStandardOutput();
}

// Writes a file with the given content, replacing one that exists. The file is closed when datei
// goes out of scope, so callers can read it at once. A failing QVERIFY marks the test as failed
// but leaves only this helper; the calling slot carries on.
void dateiAnlegen(const QString &pfad, const QByteArray &inhalt = "x")
{
    QFile datei(pfad);
    QVERIFY(datei.open(QIODevice::WriteOnly));
    datei.write(inhalt);
}

// The content types of the parts in the order they appear ("multipart/mixed", ...).
QStringList inhaltsarten(const QByteArray &mail)
{
    // The captured group stops at the semicolon, so parameters such as charset or boundary are
    // left out. Latin-1 maps each byte to one character, so the search works on mail in whatever
    // character set; lower-casing makes the comparison independent of the spelling.
    static const QRegularExpression art(
        u"Content-Type: ([a-z]+/[a-z0-9.+-]+)"_s, QRegularExpression::CaseInsensitiveOption);
    QStringList arten;
    auto treffer = art.globalMatch(QString::fromLatin1(mail));
    while (treffer.hasNext())
        arten << treffer.next().captured(1).toLower();
    return arten;
}

} // namespace

// Several slots bear the name of the function they test. Inside the class the slot hides that
// function, which is why the calls are written with a leading "::".
class TestMailregeln : public QObject
{
    Q_OBJECT

private slots:
    void archivkopieName_data()
    {
        QTest::addColumn<QString>("betreff");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain subject") << u"Ihr Vertrag"_s << u"20261217-093005_Ihr Vertrag.eml"_s;
        // Twelve separators stand in this subject, among them the colon, the dot and the tab, and
        // they vanish without a replacement, while the space stays: "Re: a.b/c" begins as "Re
        // abc".
        QTest::newRow("removed characters")
            << u"Re: a.b/c,d\\e|f*g\"h?i<j>k\tl"_s << u"20261217-093005_Re abcdefghijkl.eml"_s;
        // A subject that loses all its characters still gives a usable name: time stamp,
        // underscore and extension.
        QTest::newRow("only removed characters") << u"..::"_s << u"20261217-093005_.eml"_s;
        // The order matters for the result. Four characters times 75 make 300; the cut to 200
        // leaves 50 groups, and removing ":" and "/" leaves 100 letters. Removing first would
        // leave 150 letters, which the limit would not shorten.
        QTest::newRow("300 characters with colons and slashes: first 200, then removed")
            << QString(u"ab:/"_s).repeated(75)
            << u"20261217-093005_"_s + QString(u"ab"_s).repeated(50) + u".eml"_s;
        QTest::newRow("umlauts stay") << u"Grüße"_s << u"20261217-093005_Grüße.eml"_s;
    }
    void archivkopieName()
    {
        QFETCH(QString, betreff);
        QFETCH(QString, name);
        QCOMPARE(::archivkopieName(QDateTime(QDate(2026, 12, 17), QTime(9, 30, 5)), betreff), name);
    }

    void freierKopiename_data()
    {
        QTest::addColumn<QStringList>("vorhanden");
        QTest::addColumn<QString>("name");
        QTest::newRow("free") << QStringList {} << u"a.eml"_s;
        // A name counts as taken when the .enc file of the same stem exists, although the name
        // asked for ends in .eml. Numbering starts at 2.
        QTest::newRow("encrypted copy exists") << QStringList { u"a.enc"_s } << u"a (2).eml"_s;
        QTest::newRow("plain copy exists") << QStringList { u"a.eml"_s } << u"a (2).eml"_s;
        QTest::newRow("second suffix taken too")
            << QStringList { u"a.enc"_s, u"a (2).enc"_s } << u"a (3).eml"_s;
    }
    void freierKopiename()
    {
        QFETCH(QStringList, vorhanden);
        QFETCH(QString, name);
        // The slash is added here because folder and file name are joined by plain concatenation,
        // both below and in the call under test.
        const QString ordner = kalvero::test::freshDir(u"kopiename"_s) + u'/';
        for (const QString &datei : vorhanden)
            dateiAnlegen(ordner + datei);
        QCOMPARE(::freierKopiename(ordner, u"a.eml"_s), name);
    }

    void adresseEinfuegen_data()
    {
        QTest::addColumn<QString>("feld");
        QTest::addColumn<QString>("ergebnis");
        QTest::newRow("empty field") << QString() << u"neu@example.de"_s;
        // The limit lies between 7 and 8 characters: a shorter field is replaced by the new
        // address, a longer one keeps its content and gets "; " and the address behind it.
        QTest::newRow("6 characters count as empty") << u"abcdef"_s << u"neu@example.de"_s;
        QTest::newRow("7 characters count as empty") << u"abcdefg"_s << u"neu@example.de"_s;
        QTest::newRow("8 characters: appended") << u"a@bcd.de"_s << u"a@bcd.de; neu@example.de"_s;
    }
    void adresseEinfuegen()
    {
        QFETCH(QString, feld);
        QFETCH(QString, ergebnis);
        QCOMPARE(::adresseEinfuegen(feld, u"neu@example.de"_s), ergebnis);
    }

    void achtEmpfaengerNacheinander()
    {
        // Starts from a null string, so the first address must go in without a separator before
        // it. From then on the field is 17 characters or longer, past the limit for an empty
        // field, and each call appends.
        QString feld;
        QStringList adressen;
        for (int i = 1; i <= 8; ++i) {
            adressen << u"kunde%1@example.de"_s.arg(i);
            feld = ::adresseEinfuegen(feld, adressen.last());
        }
        QCOMPARE(feld, adressen.join(u"; "_s));
        // The way back: addressList has to split what adresseEinfuegen joined, with the same
        // addresses in the same order.
        QCOMPARE(addressList(feld), adressen);
    }

    void verteilerliste()
    {
        QString liste;
        // The third address has blanks around it on purpose; they must be gone in the list. Each
        // line ends in ";" and CRLF, the last one too.
        for (const QString &adresse : { u"a@x.de"_s, u"b@x.de"_s, u" c@x.de "_s })
            liste = verteilerzeileAnfuegen(liste, adresse);
        QCOMPARE(liste, u"a@x.de;\r\nb@x.de;\r\nc@x.de;\r\n"_s);
        // The separator after the last address must not give an empty fourth entry. The
        // parentheses around the list keep the macro from taking its commas as argument
        // separators.
        QCOMPARE(addressList(liste), (QStringList { u"a@x.de"_s, u"b@x.de"_s, u"c@x.de"_s }));
    }

    void zeichensatz_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("zeichensatz");
        QTest::newRow("umlauts fit iso-8859-1") << u"Grüße, Straße"_s << u"iso-8859-1"_s;
        // The euro sign is U+20AC, above U+00FF, the last character iso-8859-1 can hold.
        QTest::newRow("euro sign needs UTF-8") << u"Preis 5 €"_s << u"utf-8"_s;
    }
    void zeichensatz()
    {
        QFETCH(QString, text);
        QFETCH(QString, zeichensatz);
        // charsetFor gets several texts at once and returns one character set for them together,
        // so a single text that does not fit decides for the whole mail.
        QCOMPARE(charsetFor({ u"Betreff"_s, text }), zeichensatz);
    }

    void anlagenart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("art");
        QTest::newRow("pdf") << u"Bericht.pdf"_s << u"application/pdf"_s;
        // The type is "application/" and the lower-cased extension, which is why a picture gives
        // application/jpg and not image/jpeg. Without an extension, or with a letter like "ä" in
        // it, the general octet-stream is used.
        QTest::newRow("upper-case extension") << u"SCAN.JPG"_s << u"application/jpg"_s;
        QTest::newRow("no extension") << u"README"_s << u"application/octet-stream"_s;
        QTest::newRow("odd extension") << u"a.ä"_s << u"application/octet-stream"_s;
    }
    void anlagenart()
    {
        QFETCH(QString, name);
        QFETCH(QString, art);
        QCOMPARE(attachmentContentType(name), art);
    }

    // The byte layout of the .enc copies: the IV, then the cipher text of openssl's aes-128-cbc.
    void encBekannteAntwort()
    {
        const kalvero::Aes128Cbc aes(encSchluessel);
        // encrypt returns the IV in front of the cipher text, here 16 + 16 bytes. openssl prints
        // the cipher text alone, hence the different expected values in the two comparisons.
        QCOMPARE(aes.encrypt(encKlartext, encIv), encIv + encGeheimtext);
        const QByteArray openssl = opensslEnc({ u"-K"_s, QString::fromLatin1(encSchluessel.toHex()), u"-iv"_s,
                                                  QString::fromLatin1(encIv.toHex()) },
            encKlartext);
        QCOMPARE(openssl, encGeheimtext);
    }

    // A copy written by the program opens with openssl, and comes back whole.
    void encRundreise()
    {
        const QString ordner = kalvero::test::freshDir(u"enc"_s) + u'/';
        // The key must be in the folder's settings before the first file is encrypted, since
        // TDateiverschluesselung is given only the folder.
        kalvero::InstallationSettings(ordner).setValue(u"AESKey"_s, QString::fromLatin1(encSchluessel));
        // The array starts with undefined content, so the loop has to set all bytes. Multiplying
        // by 7 runs through all 256 byte values, so zero bytes and line ends occur in the data as
        // well.
        QByteArray klar(70000, Qt::Uninitialized);
        for (int i = 0; i < klar.size(); ++i)
            klar[i] = char(i * 7);
        dateiAnlegen(ordner + u"m.eml"_s, klar);
        const TDateiverschluesselung aes(ordner);
        aes.EncryptFile(ordner + u"m.eml"_s, ordner + u"m.enc"_s);
        QFile enc(ordner + u"m.enc"_s);
        QVERIFY(enc.open(QIODevice::ReadOnly));
        const QByteArray inhalt = enc.readAll();
        // 70000 is exactly 4375 blocks of 16. Padding then adds a whole block, giving 4376 * 16 =
        // 70016 bytes, and the IV in front makes 70032.
        QCOMPARE(inhalt.size(), 16 + (klar.size() / 16 + 1) * 16);
        // The IV is taken from the first 16 bytes of the file and not from encIv, so the check
        // holds whichever IV the program used for this copy.
        QCOMPARE(opensslEnc({ u"-d"_s, u"-K"_s, QString::fromLatin1(encSchluessel.toHex()), u"-iv"_s,
                                QString::fromLatin1(inhalt.left(16).toHex()) },
                     inhalt.mid(16)),
            klar);
        aes.DecryptFile(ordner + u"m.enc"_s, ordner + u"zurueck.eml"_s);
        QFile zurueck(ordner + u"zurueck.eml"_s);
        QVERIFY(zurueck.open(QIODevice::ReadOnly));
        QCOMPARE(zurueck.readAll(), klar);
    }

    void mimeAufbau_data()
    {
        QTest::addColumn<QStringList>("anlagen");
        QTest::addColumn<QStringList>("arten");
        QTest::newRow("without attachments: alternative")
            << QStringList {} << QStringList { u"multipart/alternative"_s, u"text/plain"_s, u"text/html"_s };
        // The attachments are not in alphabetical order, so a builder that sorted them would fail.
        // The .txt file counts as application/txt, which tells it apart from the text/plain body.
        QTest::newRow("with attachments: mixed, alternative first, attachments in order")
            << QStringList { u"b.pdf"_s, u"a.txt"_s, u"LIESMICH"_s }
            << QStringList { u"multipart/mixed"_s, u"multipart/alternative"_s, u"text/plain"_s,
                   u"text/html"_s, u"application/pdf"_s, u"application/txt"_s,
                   u"application/octet-stream"_s };
    }
    void mimeAufbau()
    {
        QFETCH(QStringList, anlagen);
        QFETCH(QStringList, arten);
        const QString ordner = kalvero::test::freshDir(u"mime"_s) + u'/';
        ComposedMail mail;
        mail.fromName = u"Ina Brandt"_s;
        mail.fromAddress = u"ina@example.de"_s;
        mail.to = { u"kunde@example.de"_s };
        mail.subject = u"Ihr Vertrag"_s;
        mail.plainText = u"Guten Tag"_s;
        mail.htmlText = u"<p>Guten Tag</p>"_s;
        for (const QString &name : anlagen) {
            // The files must exist before generateMail runs, as it throws for a missing
            // attachment. Their content is just their name.
            dateiAnlegen(ordner + name, name.toUtf8());
            mail.attachments.append({ ordner + name, name });
        }
        const GeneratedMail erzeugt = generateMail(mail);
        QCOMPARE(inhaltsarten(erzeugt.bytes), arten);
        QVERIFY(erzeugt.bytes.contains("Content-Description: ostreltext"));
        QVERIFY(erzeugt.bytes.contains("Content-Description: ostrelhtml"));
        QVERIFY(erzeugt.bytes.contains("charset=iso-8859-1"));
        QVERIFY(erzeugt.bytes.contains("Subject: Ihr Vertrag\r\n"));
        QVERIFY(erzeugt.bytes.contains("From: \"Ina Brandt\" <ina@example.de>\r\n"));
        // messageId comes without angle brackets; the header adds them.
        QVERIFY(erzeugt.bytes.contains("Message-Id: <" + erzeugt.messageId.toLatin1() + ">"));
        // The name may stand with or without quotation marks; both forms are valid for a plain
        // name.
        for (const QString &name : anlagen)
            QVERIFY2(erzeugt.bytes.contains("filename=" + name.toLatin1())
                    || erzeugt.bytes.contains("filename=\"" + name.toLatin1() + "\""),
                qPrintable(name));
        if (!anlagen.isEmpty())
            QVERIFY(erzeugt.bytes.contains("Content-Transfer-Encoding: base64"));
    }

    void mimeKopfzeilen_data()
    {
        QTest::addColumn<int>("prioritaet");
        QTest::addColumn<bool>("bestaetigung");
        QTest::addColumn<QByteArray>("prioritaetszeile");
        QTest::newRow("highest with receipt") << 1 << true << QByteArray("X-Priority: 1 (Highest)");
        QTest::newRow("normal without receipt") << 3 << false << QByteArray("X-Priority: 3 (Normal)");
        QTest::newRow("lowest") << 5 << false << QByteArray("X-Priority: 5 (Lowest)");
    }
    void mimeKopfzeilen()
    {
        QFETCH(int, prioritaet);
        QFETCH(bool, bestaetigung);
        QFETCH(QByteArray, prioritaetszeile);
        // The members are set by position: sender name and address, To, Cc, Bcc, subject, plain
        // text, HTML, attachments, priority, receipt. A new member in the middle of ComposedMail
        // would shift these lists.
        ComposedMail mail { u"Ina"_s, u"ina@example.de"_s, { u"a@example.de"_s }, { u"c@example.de"_s },
            { u"geheim@example.de"_s }, u"Test"_s, u"t"_s, u"<p>t</p>"_s, {}, prioritaet, bestaetigung };
        const QByteArray bytes = generateMail(mail).bytes;
        QVERIFY(bytes.contains(prioritaetszeile));
        // Compares with the column instead of just requiring the line, so the header must also be
        // absent when no receipt is wanted.
        QCOMPARE(bytes.contains("Disposition-Notification-To: ina@example.de"), bestaetigung);
        QVERIFY(bytes.contains("Cc: c@example.de"));
        // A Bcc address may not occur anywhere in the bytes, as the other recipients get the same
        // message.
        QVERIFY(!bytes.contains("geheim@example.de"));
    }

    // A text that iso-8859-1 cannot hold goes as UTF-8, in the subject and the parts.
    void euroAlsUtf8()
    {
        ComposedMail mail { u"Ina"_s, u"ina@example.de"_s, { u"a@example.de"_s }, {}, {}, u"Preis 5 €"_s,
            u"nur 5 €"_s, u"<p>nur 5 €</p>"_s, {}, 3, false };
        const GeneratedMail erzeugt = generateMail(mail);
        QCOMPARE(erzeugt.charset, u"utf-8"_s);
        QVERIFY(erzeugt.bytes.contains("charset=utf-8"));
        // Searches the whole message, so neither the encoded subject nor one of the parts may
        // still name the old character set.
        QVERIFY(!erzeugt.bytes.contains("iso-8859-1"));
        QVERIFY(erzeugt.bytes.contains("=E2=82=AC")); // the euro sign, quoted-printable
    }

    // The plain scratch copy of a mail is the user's alone.
    void arbeitsordnerNurFuerDenBenutzer()
    {
        const QString ordner = mailarbeitsordner();
        QVERIFY(QFileInfo(ordner).isDir());
        // Qt reports the rights of the current user in addition to those of the owner, so the user
        // bits are masked out. What remains must be exactly read, write and execute for the owner;
        // one bit for group or others breaks the equality.
        QCOMPARE(QFile::permissions(ordner) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The declared character set follows the part's, whichever way the HTML declares it.
    void htmlZeichensatzErklaerung_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("erwartet");
        QTest::newRow("Qt's rich text")
            << u"<head><meta name=\"qrichtext\" content=\"1\" /><meta charset=\"utf-8\" /></head>"_s
            << u"<head><meta name=\"qrichtext\" content=\"1\" /><meta charset=\"iso-8859-1\" /></head>"_s;
        QTest::newRow("http-equiv")
            << u"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">"_s
            << u"<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=iso-8859-1\">"_s;
        // Only a declaration inside a meta tag may change; the same words in the body are the
        // user's text and stay.
        QTest::newRow("no declaration")
            << u"<p>charset=utf-8 als Text</p>"_s << u"<p>charset=utf-8 als Text</p>"_s;
    }
    void htmlZeichensatzErklaerung()
    {
        QFETCH(QString, html);
        QFETCH(QString, erwartet);
        QCOMPARE(kalvero::mail::htmlWithCharset(html, u"iso-8859-1"_s), erwartet);
    }

    // A mail without an HTML form is one text/plain part, followed by its attachments.
    void nurKlartext()
    {
        ComposedMail mail { u"Ina"_s, u"ina@example.de"_s, {}, { u"c@example.de"_s }, { u"b@example.de"_s },
            u"Newsletter"_s, u"Grüße"_s, QString(), {}, 3, false };
        const QByteArray bytes = generateMail(mail).bytes;
        // The container is multipart/mixed even with no attachment, unlike a mail with HTML, whose
        // outermost part is then multipart/alternative. To is empty here, and Cc and Bcc alone are
        // enough to build the message.
        QVERIFY(bytes.contains("multipart/mixed"));
        QVERIFY(bytes.contains("text/plain; charset=iso-8859-1"));
        QVERIFY(!bytes.contains("text/html"));
        QVERIFY(!bytes.contains("multipart/alternative"));
        // In iso-8859-1 "ü" is the byte FC and "ß" is DF; as UTF-8 each would take two bytes.
        QVERIFY(bytes.contains("Gr=FC=DFe"));
    }

    void anlageFehlt()
    {
        ComposedMail mail { u"Ina"_s, u"ina@example.de"_s, { u"a@example.de"_s }, {}, {}, u"Test"_s, u"t"_s,
            u"t"_s, { { u"/nicht/da.pdf"_s, u"da.pdf"_s } }, 3, false };
        // A missing file ends the build with an exception, so the caller does not get a mail that
        // silently lacks its attachment.
        QVERIFY_THROWS_EXCEPTION(kalvero::Error, generateMail(mail));
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file has to be included below
// because the Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestMailregeln)
#include "tst_mailregeln.moc"
