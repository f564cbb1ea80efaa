/*
 * Decodes bytes with two functions: one that takes them as Windows-1252 and one that tries UTF-8
 * first. The first table holds bytes that are not valid UTF-8, so both functions must agree on it;
 * the second holds valid UTF-8 and goes only to the function that chooses.
 */
#include "platform/app/windows1252.h"

#include <QtTest>

class TestWindows1252 : public QObject
{
    Q_OBJECT

private slots:
    void decode_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("euro sign at 0x80") << QByteArray("\x80") << QStringLiteral("€");
        // The literal is split because "a" is a hex digit and would otherwise be read as part of
        // the escape before it.
        QTest::newRow("German quotes") << QByteArray("\x84"
                                                     "a\x93")
                                       << QStringLiteral("„a“");
        QTest::newRow("Y with diaeresis at 0x9F") << QByteArray("\x9f") << QStringLiteral("Ÿ");
        // Windows-1252 assigns no character to this byte. It becomes U+0081 and is neither dropped
        // nor replaced by a question mark.
        QTest::newRow("undefined 0x81 stays a control") << QByteArray("\x81") << QString(QChar(0x81));
        QTest::newRow("Latin-1 umlauts") << QByteArray("\xe4\xf6\xfc\xdf") << QStringLiteral("äöüß");
    }
    void decode()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(kalvero::decodeWindows1252(bytes), text);
        QCOMPARE(kalvero::decodeUtf8OrWindows1252(bytes), text);
    }

    void validUtf8IsTakenAsUtf8_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // Read as Windows-1252 the two bytes of "ü" would give "Ã¼", so this row fails if the
        // order of the attempts is reversed.
        QTest::newRow("umlauts") << QStringLiteral("Müller €").toUtf8() << QStringLiteral("Müller €");
        QTest::newRow("byte order mark dropped") << QByteArray("\xef\xbb\xbf[A]") << QStringLiteral("[A]");
        QTest::newRow("plain ASCII") << QByteArray("abc") << QStringLiteral("abc");
    }
    void validUtf8IsTakenAsUtf8()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(kalvero::decodeUtf8OrWindows1252(bytes), text);
    }
};

QTEST_GUILESS_MAIN(TestWindows1252)
#include "tst_windows1252.moc"
