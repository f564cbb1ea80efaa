#include "core/start/datensicherung.h"
#include "platform/zip/ziparchive.h"
#include "testenv.h"

#include <QFile>
#include <QtTest>

class TestDatensicherung : public QObject
{
    Q_OBJECT

    static void schreibe(const QString &datei, const QByteArray &inhalt)
    {
        QFile f(datei);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(inhalt);
    }

private slots:
    void initTestCase() { kalvero::test::prepareEnvironment(); }

    void dateinameNachTagImMonat_data()
    {
        QTest::addColumn<QDate>("heute");
        QTest::addColumn<QString>("datei");
        QTest::newRow("first, no leading zero") << QDate(2026, 3, 1) << QStringLiteral("/p/1.ZIP");
        QTest::newRow("31st") << QDate(2026, 12, 31) << QStringLiteral("/p/31.ZIP");
    }

    void dateinameNachTagImMonat()
    {
        QFETCH(QDate, heute);
        QTEST(sicherungsdatei(QStringLiteral("/p/"), heute), "datei");
    }

    void sicherungErsetztDieDesGleichenTages()
    {
        const QString prg = kalvero::test::freshDir(QStringLiteral("prg")) + QLatin1Char('/');
        const QString daten = kalvero::test::freshDir(QStringLiteral("prg/daten")) + QLatin1Char('/');
        schreibe(daten + QStringLiteral("persdat.db"), "alt");
        datenbankSichern(daten, prg, QDate(2026, 10, 31));
        schreibe(prg + QStringLiteral("31.CAB"), "cab");
        schreibe(daten + QStringLiteral("persdat.db"), "neuer Stand");

        const QString datei = datenbankSichern(daten, prg, QDate(2026, 12, 31));
        QCOMPARE(datei, prg + QStringLiteral("31.ZIP"));
        QVERIFY(!QFile::exists(prg + QStringLiteral("31.CAB")));
        QCOMPARE(kalvero::zipEntries(datei), QStringList{QStringLiteral("persdat.db")});
        const QString entpackt = kalvero::test::freshDir(QStringLiteral("entpackt"));
        kalvero::unzipTo(datei, entpackt);
        QFile gesichert(entpackt + QStringLiteral("/persdat.db"));
        QVERIFY(gesichert.open(QIODevice::ReadOnly));
        QCOMPARE(gesichert.readAll(), QByteArray("neuer Stand"));
    }

    void fehlendeDatenbankWirdGemeldetUndAlteSicherungBleibt()
    {
        const QString prg = kalvero::test::freshDir(QStringLiteral("leer")) + QLatin1Char('/');
        schreibe(prg + QStringLiteral("5.ZIP"), "vorherige Sicherung");
        QVERIFY_THROWS_EXCEPTION(kalvero::ZipError, datenbankSichern(prg + QStringLiteral("daten/"), prg, QDate(2026, 1, 5)));
        QFile alt(prg + QStringLiteral("5.ZIP"));
        QVERIFY(alt.open(QIODevice::ReadOnly));
        QCOMPARE(alt.readAll(), QByteArray("vorherige Sicherung"));
    }
};

QTEST_GUILESS_MAIN(TestDatensicherung)
#include "tst_datensicherung.moc"
