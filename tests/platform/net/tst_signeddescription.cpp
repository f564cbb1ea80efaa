#include "platform/net/signeddescription.h"
#include "testsigner.h"

#include <QtTest>

using kalvero::net::DescriptionError;
using kalvero::net::SignedDescription;
using kalvero::test::TestSigner;

class TestSignedDescription : public QObject
{
    Q_OBJECT

    TestSigner signer;

private slots:
    void gueltig()
    {
        const SignedDescription beschreibung
            = SignedDescription::verified(signer.describe(QStringLiteral("wkn.zip"), "abc",
                                              QStringLiteral("2.1"), QStringLiteral("2026-05-04T03:02:01")),
                signer.publicKey());
        QCOMPARE(beschreibung.file(), QStringLiteral("wkn.zip"));
        QCOMPARE(beschreibung.version(), QStringLiteral("2.1"));
        QCOMPARE(beschreibung.issued(), QDateTime(QDate(2026, 5, 4), QTime(3, 2, 1)));
        QCOMPARE(beschreibung.size(), qint64(3));
        QCOMPARE(beschreibung.sha256().toHex(),
            QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    }

    void abgelehnt_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("fremderSchluessel");
        QTest::addColumn<QString>("grund");
        const QByteArray gut = signer.describe(QStringLiteral("wkn.zip"), "abc");
        QByteArray geaendert = gut;
        geaendert.replace("Groesse=3", "Groesse=4");
        QTest::newRow("value changed after signing") << geaendert << false << QStringLiteral("Signatur");
        QTest::newRow("another key") << gut << true << QStringLiteral("Signatur");
        QTest::newRow("no signature line")
            << gut.left(gut.indexOf("Signatur=")) << false << QStringLiteral("Signatur fehlt");
        QTest::newRow("no header") << QByteArray("Datei=wkn.zip\nSignatur=AAAA\n") << false
                                   << QStringLiteral("Kopfzeile");
        QTest::newRow("file with a folder")
            << signer.description({ { QStringLiteral("Datei"), QStringLiteral("../wkn.zip") } }) << false
            << QStringLiteral("unzulässig");
    }

    void abgelehnt()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, fremderSchluessel);
        QFETCH(QString, grund);
        TestSigner fremd;
        try {
            SignedDescription::verified(text, fremderSchluessel ? fremd.publicKey() : signer.publicKey());
            QFAIL("accepted");
        } catch (const DescriptionError &fehler) {
            QVERIFY2(fehler.message().contains(grund), qPrintable(fehler.message()));
        }
    }

    void ohneSchluesselNichts()
    {
        QVERIFY_THROWS_EXCEPTION(DescriptionError,
            SignedDescription::verified(signer.describe(QStringLiteral("a"), "a"), QByteArray()));
        QVERIFY(kalvero::net::publicKeyFromSetting(QStringLiteral("kein Schlüssel")).isEmpty());
        QCOMPARE(kalvero::net::publicKeyFromSetting(signer.publicKeySetting()), signer.publicKey());
    }

    void versionen_data()
    {
        QTest::addColumn<QString>("angeboten");
        QTest::addColumn<QString>("installiert");
        QTest::addColumn<bool>("neuer");
        QTest::newRow("1.10 after 1.9") << QStringLiteral("1.10") << QStringLiteral("1.9") << true;
        QTest::newRow("same") << QStringLiteral("6.68") << QStringLiteral("6.68") << false;
        QTest::newRow("older") << QStringLiteral("6.67") << QStringLiteral("6.68") << false;
        QTest::newRow("extra part") << QStringLiteral("6.68.1") << QStringLiteral("6.68") << true;
    }

    void versionen()
    {
        QFETCH(QString, angeboten);
        QFETCH(QString, installiert);
        QTEST(kalvero::net::versionNewer(angeboten, installiert), "neuer");
    }
};

QTEST_GUILESS_MAIN(TestSignedDescription)
#include "tst_signeddescription.moc"
