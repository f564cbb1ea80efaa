/*
 * Checks AES-128 in CBC mode against a published example, then its hex form for text, its refusal
 * of unusable input and the helpers for random values and comparison. An encrypted message carries
 * its IV in front, which is why decrypt() needs nothing but the message and the key. The known
 * answer fixes the IV; the text tests leave it to the class and so can check only length, alphabet
 * and round trip. Unusable keys and messages are reported as CryptoError.
 */
#include "platform/crypto/aes.h"
#include "testenv.h"

#include <QRegularExpression>
#include <QtTest>

using kalvero::Aes128Cbc;
using kalvero::CryptoError;

namespace {

// NIST SP 800-38A, F.2.1 CBC-AES128.Encrypt.
const QByteArray nistKey = QByteArray::fromHex("2b7e151628aed2a6abf7158809cf4f3c");
const QByteArray nistIv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
const QByteArray nistPlain = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172a"
                                                 "ae2d8a571e03ac9c9eb76fac45af8e51"
                                                 "30c81c46a35ce411e5fbc1191a0a52ef"
                                                 "f69f2445df4f9b17ad2b417be66c3710");
const QByteArray nistCipher = QByteArray::fromHex("7649abac8119b246cee98e9b12e9197d"
                                                  "5086cb9b507219ee95db113a917678b2"
                                                  "73bed6b8e3c1743b7116e69e22229516"
                                                  "3ff1caa1681fac09120eca307586e1a7");

} // namespace

class TestAes : public QObject
{
    Q_OBJECT

private slots:
    void knownAnswer()
    {
        const Aes128Cbc aes(nistKey);
        const QByteArray encrypted = aes.encrypt(nistPlain, nistIv);
        // IV in front, the four NIST blocks, then one block that is all padding.
        QCOMPARE(encrypted.size(), 16 + 64 + 16);
        QCOMPARE(encrypted.left(16), nistIv);
        QCOMPARE(encrypted.mid(16, 64), nistCipher);
        QCOMPARE(aes.decrypt(encrypted), nistPlain);
    }

    void badPaddingIsRefused()
    {
        // Without the padding block the last plain block ends in 0x10, which is no valid padding here.
        QVERIFY_THROWS_EXCEPTION(CryptoError, Aes128Cbc(nistKey).decrypt(nistIv + nistCipher));
    }

    void hexRoundTrip_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::newRow("empty") << QString();
        QTest::newRow("one block exactly") << QStringLiteral("0123456789abcdef");
        QTest::newRow("umlauts") << QStringLiteral("Müller, Jürgen – Straße 1");
    }
    void hexRoundTrip()
    {
        QFETCH(QString, plain);
        // Sixteen ASCII characters, so exactly 16 bytes of key.
        const Aes128Cbc aes(QStringLiteral("Sechzehn Zeichen"));
        const QString hex = aes.encryptToHex(plain);
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]+$")).match(hex).hasMatch());
        // Padding is always added, so an exact multiple of 16 grows by a whole block. For 16 bytes
        // of text: 16 / 16 + 1 = 2 blocks, 16 + 32 = 48 bytes with the IV, 96 hex digits. Empty
        // text still takes one block and gives 64 digits. The text is measured in UTF-8 bytes, not
        // characters.
        QCOMPARE(hex.size(), 2 * (16 + (plain.toUtf8().size() / 16 + 1) * 16));
        QCOMPARE(aes.decryptFromHex(hex), plain);
        // The same text under the same key must look different each time, otherwise equal values
        // could be recognised in what is stored. It shows that the IV is not constant.
        QVERIFY(aes.encryptToHex(plain) != hex);
    }

    void unusableInputIsRefused_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::newRow("not hex") << QStringLiteral("XYZ");
        QTest::newRow("odd length") << QStringLiteral("ABC");
        // 32 digits are the 16 bytes of the IV with no block after it; even empty text would have
        // one.
        QTest::newRow("only an IV") << QString(32, u'0');
        // 62 digits are 31 bytes: the IV and 15 more, one short of a block.
        QTest::newRow("partial block") << QString(32 + 30, u'0');
    }
    void unusableInputIsRefused()
    {
        QFETCH(QString, hex);
        QVERIFY_THROWS_EXCEPTION(CryptoError, Aes128Cbc(nistKey).decryptFromHex(hex));
    }

    void keyMustHave16Bytes()
    {
        QVERIFY_THROWS_EXCEPTION(CryptoError, Aes128Cbc(QStringLiteral("zu kurz")));
        // Sixteen characters but 17 bytes, as "ä" takes two in UTF-8. The length is counted in
        // bytes, and the key is neither cut nor padded to fit.
        QVERIFY_THROWS_EXCEPTION(CryptoError, Aes128Cbc(QStringLiteral("Sechzehn Zeichän")));
    }

    void randomTokenUsesLettersAndDigits()
    {
        // A long token gives a character outside the allowed set many chances to show up.
        const QString token = kalvero::randomToken(200);
        QCOMPARE(token.size(), 200);
        QVERIFY(QRegularExpression(QStringLiteral("^[A-Za-z0-9]+$")).match(token).hasMatch());
        // Two tokens of 24 characters could be equal by chance, but that is too unlikely to
        // matter.
        QVERIFY(kalvero::randomToken(24) != kalvero::randomToken(24));
        QCOMPARE(kalvero::randomBytes(32).size(), 32);
    }

    void constantTimeEquals_data()
    {
        QTest::addColumn<QByteArray>("a");
        QTest::addColumn<QByteArray>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("same") << QByteArray("token") << QByteArray("token") << true;
        QTest::newRow("both empty") << QByteArray() << QByteArray() << true;
        QTest::newRow("last byte differs") << QByteArray("token") << QByteArray("tokeN") << false;
        // The common part is equal here, so the lengths have to be compared as well. The rows
        // check only the result, not the time taken.
        QTest::newRow("prefix") << QByteArray("tok") << QByteArray("token") << false;
    }
    void constantTimeEquals()
    {
        QFETCH(QByteArray, a);
        QFETCH(QByteArray, b);
        QFETCH(bool, equal);
        QCOMPARE(kalvero::constantTimeEquals(a, b), equal);
    }
};

QTEST_GUILESS_MAIN(TestAes)
#include "tst_aes.moc"
