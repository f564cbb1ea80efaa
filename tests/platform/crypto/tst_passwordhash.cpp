/*
 * Checks password hashing from both ends: verifyPassword must accept what hashPassword made from
 * the same text, refuse another text, and refuse stored values of a foreign form. Qt Test runs a
 * slot ending in _data first and then the slot it is named after, once per row. No complete hash
 * is written down as expected, since two hashes of one password differ.
 */
#include "platform/crypto/passwordhash.h"
#include "testenv.h"

#include <QtTest>

class TestPasswordHash : public QObject
{
    Q_OBJECT

private slots:
    void verify_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("attempt");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("right password")
            << QStringLiteral("Sommer2024!") << QStringLiteral("Sommer2024!") << true;
        QTest::newRow("umlauts") << QStringLiteral("Grüße aus Köln") << QStringLiteral("Grüße aus Köln")
                                 << true;
        QTest::newRow("empty password") << QString() << QString() << true;
        QTest::newRow("other case") << QStringLiteral("Sommer2024!") << QStringLiteral("sommer2024!")
                                    << false;
        QTest::newRow("umlaut replaced") << QStringLiteral("Grüße") << QStringLiteral("Grusse") << false;
        QTest::newRow("empty attempt") << QStringLiteral("x") << QString() << false;
    }
    void verify()
    {
        QFETCH(QString, password);
        QFETCH(QString, attempt);
        QFETCH(bool, accepted);
        const QString encoded = kalvero::hashPassword(password);
        // Checked on its own, so a change of algorithm or version shows up even if both functions
        // still agree with each other.
        QVERIFY(encoded.startsWith(QLatin1String("$argon2id$v=19$")));
        QCOMPARE(kalvero::verifyPassword(attempt, encoded), accepted);
    }

    void equalPasswordsGetDifferentHashes()
    {
        QVERIFY(kalvero::hashPassword(QStringLiteral("gleich"))
            != kalvero::hashPassword(QStringLiteral("gleich")));
    }

    void foreignStoredValuesAreRejected_data()
    {
        QTest::addColumn<QString>("stored");
        // The attempt is the same word, so a fallback comparing clear text would let this row in.
        QTest::newRow("clear text") << QStringLiteral("geheim");
        QTest::newRow("empty") << QString();
        QTest::newRow("argon2i") << QStringLiteral("$argon2i$v=19$m=16,t=2,p=1$c2FsdHNhbHQ$Zm9vYmFy");
        // Right algorithm, version and parameters, but only one field follows them where the row
        // above has two.
        QTest::newRow("broken argon2id") << QStringLiteral("$argon2id$v=19$m=19456,t=2,p=1$kaputt");
    }
    void foreignStoredValuesAreRejected()
    {
        QFETCH(QString, stored);
        QVERIFY(!kalvero::verifyPassword(QStringLiteral("geheim"), stored));
    }
};

QTEST_GUILESS_MAIN(TestPasswordHash)
#include "tst_passwordhash.moc"
