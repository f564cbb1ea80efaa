/*
 * Checks scramSha256Verifier, which turns a password into the text PostgreSQL keeps for SCRAM
 * logins: method, iteration count, salt and two keys. With salt and count given the result is
 * fixed and is compared with known texts. Called with the password alone it takes a new salt each
 * time, so only the form and the difference can be checked.
 */
#include "platform/crypto/scram.h"
#include "testenv.h"

#include <QtTest>

class TestScram : public QObject
{
    Q_OBJECT

private slots:
    // Verifiers computed independently (PBKDF2-HMAC-SHA256, HMAC "Client Key"/"Server Key",
    // SHA-256 of the client key), as PostgreSQL stores them in pg_authid.
    void knownVerifiers_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<QString>("verifier");
        QTest::newRow("ascii") << QStringLiteral("pencil") << QByteArrayLiteral("0123456789abcdef")
                               << QStringLiteral("SCRAM-SHA-256$4096:MDEyMzQ1Njc4OWFiY2RlZg==$"
                                                 "nQpbZ77WudtqufPwikHXGRt6g2QJ4zns8bZLw273DRM=:"
                                                 "jn2amWP1q1h+jgjy0YTO14S6/F02SV7taipOeB7ef20=");
        // The quotes must go into the hash as they stand, and the sharp s, being outside ASCII,
        // makes the result depend on the password's encoding.
        QTest::newRow("quotes and sharp s") << QStringLiteral("Geheim'\"ß") << QByteArray(16, '\0')
                                            << QStringLiteral("SCRAM-SHA-256$4096:AAAAAAAAAAAAAAAAAAAAAA==$"
                                                              "rke8lkGv7PIFtAewDRKdW0JVL98H45sabbR2Zpjul+o=:"
                                                              "SiwEni42WjElmHtVtdJSVa5T08rzzQeFOjUYrUiWhmw=");
    }
    void knownVerifiers()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, salt);
        QFETCH(QString, verifier);
        QCOMPARE(kalvero::scramSha256Verifier(password, salt, 4096), verifier);
    }

    void randomSaltEachTime()
    {
        const QString first = kalvero::scramSha256Verifier(QStringLiteral("pencil"));
        const QString second = kalvero::scramSha256Verifier(QStringLiteral("pencil"));
        QVERIFY(first.startsWith(QStringLiteral("SCRAM-SHA-256$4096:")));
        // Password and count are equal, so only the salt and the keys derived with it can differ.
        QVERIFY(first != second);
        QVERIFY(!first.contains(QStringLiteral("pencil")));
    }
};

QTEST_GUILESS_MAIN(TestScram)
#include "tst_scram.moc"
