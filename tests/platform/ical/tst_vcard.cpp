/*
 * Checks that a ContactCard survives the way to vCard text and back, and that VcfAddressBook
 * changes its own cards in a .vcf file without losing those of others. The conversion tests work
 * on strings alone. The address book tests write a file by hand, then go through load(), put() and
 * flush(), and read the result with a second book and partly as raw bytes.
 */
#include "platform/ical/vcard.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::ical::ContactCard;

// Lets a QVariant hold a card, which addColumn() and QFETCH() need.
Q_DECLARE_METATYPE(ContactCard)

class TestVcard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void rundreise_data()
    {
        QTest::addColumn<ContactCard>("karte");
        // The values are given by position in the order of the struct's members. A member inserted
        // or moved there shifts them without an error where the types agree.
        ContactCard voll { u"1234"_s, u"K-77"_s, u"Herrn"_s, u"Müller-Lüdenscheidt"_s, u"Hans"_s, u"Weg 1"_s,
            u"40210"_s, u"Düsseldorf"_s, u"Deutschland"_s, u"0211 1"_s, u"0211 2"_s, u"0171 3"_s, u"0211 4"_s,
            u"h@example.org"_s, QDate(1980, 2, 29) };
        QTest::newRow("every field, umlauts and a leap-day birthday") << voll;
        ContactCard sonderzeichen;
        sonderzeichen.customerId = u"5"_s;
        sonderzeichen.lastName = u"Semi;Colon, Komma\\Strich"_s;
        sonderzeichen.firstName = u"Zwei\nZeilen"_s;
        QTest::newRow("separators and a line break are escaped") << sonderzeichen;
        ContactCard lang;
        lang.customerId = u"6"_s;
        // Each ä takes 2 bytes in UTF-8, so the name has 180 bytes and needs more than two lines
        // of 75. A fold in the middle of a character would spoil it on reading.
        lang.lastName = QString(90, u'ä');
        QTest::newRow("a long name is folded and unfolded") << lang;
        ContactCard nurSchluessel;
        nurSchluessel.customerId = u"7"_s;
        QTest::newRow("only the key") << nurSchluessel;
    }

    void rundreise()
    {
        QFETCH(ContactCard, karte);
        const QString text = kalvero::ical::toVCard(karte);
        // The limit of 75 counts bytes without the line end, not characters, hence toUtf8().
        for (const QString &zeile : text.split(u"\r\n"_s))
            QVERIFY2(zeile.toUtf8().size() <= 75, qPrintable(zeile));
        const std::optional<ContactCard> gelesen = kalvero::ical::fromVCard(text);
        QVERIFY(gelesen);
        QCOMPARE(*gelesen, karte);
    }

    void keineKarte()
    {
        QVERIFY(!kalvero::ical::fromVCard(u"BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n"_s));
        // A null text gives no card either, not an empty one.
        QVERIFY(!kalvero::ical::fromVCard(QString()));
    }

    // Cards of other people stay as they were; a card of the same customer is replaced.
    void adressbuch()
    {
        const QString datei = kalvero::test::freshDir(u"vcard"_s) + u"/kontakte.vcf"_s;
        QFile fremd(datei);
        QVERIFY(fremd.open(QIODevice::WriteOnly));
        fremd.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Fremd\r\nNOTE:bleibt\r\nEND:VCARD\r\n");
        fremd.close();

        kalvero::ical::VcfAddressBook buch(datei);
        buch.load();
        QCOMPARE(buch.count(), 1);
        ContactCard karte;
        karte.customerId = u"1"_s;
        karte.lastName = u"Alt"_s;
        buch.put(karte);
        karte.lastName = u"Neu"_s;
        // The second put() has the same customer id and takes the place of the first. Two cards
        // are therefore expected later, the foreign one and this one, not three.
        buch.put(karte);
        buch.flush();

        kalvero::ical::VcfAddressBook wieder(datei);
        wieder.load();
        QCOMPARE(wieder.count(), 2);
        QCOMPARE(wieder.findByCustomerId(u"1"_s)->lastName, u"Neu"_s);
        QVERIFY(!wieder.findByCustomerId(u"2"_s));
        QFile gelesen(datei);
        QVERIFY(gelesen.open(QIODevice::ReadOnly));
        // NOTE is looked for in the raw bytes, since the foreign card has no customer id to find
        // it by.
        QVERIFY(gelesen.readAll().contains("NOTE:bleibt"));
    }

    // A last card cut off before its end line is kept, closed, when the book is written back.
    void abgebrocheneKarteBleibt()
    {
        const QString datei = kalvero::test::freshDir(u"vcard_abgebrochen"_s) + u"/kontakte.vcf"_s;
        QFile fremd(datei);
        QVERIFY(fremd.open(QIODevice::WriteOnly));
        fremd.write("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Fremd\r\nNOTE:abgebrochen\r\n");
        fremd.close();
        kalvero::ical::VcfAddressBook buch(datei);
        buch.load();
        ContactCard karte;
        karte.customerId = u"1"_s;
        karte.lastName = u"Neu"_s;
        buch.put(karte);
        buch.flush();
        QFile gelesen(datei);
        QVERIFY(gelesen.open(QIODevice::ReadOnly));
        const QByteArray inhalt = gelesen.readAll();
        QVERIFY(inhalt.contains("NOTE:abgebrochen"));
        kalvero::ical::VcfAddressBook wieder(datei);
        wieder.load();
        // Two cards show that the cut-off one was closed before the new one was written. Otherwise
        // the new card would have run into it.
        QCOMPARE(wieder.count(), 2);
        QCOMPARE(wieder.findByCustomerId(u"1"_s)->lastName, u"Neu"_s);
    }

    // A missing file counts as an empty address book, unlike a missing calendar file, which
    // IcsCalendar refuses.
    void fehlendeDateiIstLeer()
    {
        kalvero::ical::VcfAddressBook buch(kalvero::test::freshDir(u"leer"_s) + u"/fehlt.vcf"_s);
        buch.load();
        QCOMPARE(buch.count(), 0);
    }

    void unlesbareDatei()
    {
        // The path is a folder: it exists but cannot be read as a file, so load() must throw and
        // not start with an empty book.
        kalvero::ical::VcfAddressBook buch(kalvero::test::freshDir(u"ordner"_s));
        QVERIFY_THROWS_EXCEPTION(kalvero::ical::IcalError, buch.load());
    }
};

QTEST_MAIN(TestVcard)
#include "tst_vcard.moc"
