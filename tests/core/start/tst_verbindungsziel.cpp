/*
 * Checks how a connection target turns into data and storage paths, how a server address splits
 * into host and port, and which date sperrdatumRechnungen derives from a given day. The path tests
 * let setzeProgrammpfade fill a fresh Programmwerte first and then apply uebernehmeZiel to it, so
 * the local folders are what remains when the target does not replace them. The other tests pass
 * plain values in and compare the results with their data row.
 */
#include "core/start/datenbankverbindung.h"
#include "core/common/programmwerte.h"

#include <QtTest>

class TestVerbindungsziel : public QObject
{
    Q_OBJECT

private slots:
    void zielWaehlt_data()
    {
        QTest::addColumn<bool>("netzwerk");
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("sqldb");
        QTest::addColumn<QString>("datenpfad");
        QTest::addColumn<QString>("ablagepfad");
        // Without network mode the target counts for nothing: postgres is true here, yet sqldb
        // stays false and both paths keep the values under /prg.
        QTest::newRow("single workstation ignores the server flag")
            << false << true << false << QStringLiteral("/prg/daten/") << QStringLiteral("/prg/daten/");
        QTest::newRow("single workstation ignores other paths")
            << false << false << false << QStringLiteral("/prg/daten/") << QStringLiteral("/prg/daten/");
        QTest::newRow("network SQLite takes the folders of both paths")
            << true << false << false << QStringLiteral("/netz/db/") << QStringLiteral("/netz/ablage/");
        // sqldb needs both flags. The folders still come from the two paths of the target, even
        // though the data lies on a server.
        QTest::newRow("network PostgreSQL")
            << true << true << true << QStringLiteral("/netz/db/") << QStringLiteral("/netz/ablage/");
    }

    void zielWaehlt()
    {
        QFETCH(bool, netzwerk);
        QFETCH(bool, postgres);
        Programmwerte werte;
        // Must run before uebernehmeZiel, which leaves these paths standing for a single
        // workstation. "/prg" has no trailing slash, and the expected "/prg/daten/" shows that the
        // separator is added.
        setzeProgrammpfade(werte, QStringLiteral("/prg"));
        Verbindungsziel ziel;
        ziel.netzwerk = netzwerk;
        ziel.postgres = postgres;
        ziel.datenbankpfad = QStringLiteral("/netz/db/andere.db");  // only its folder counts
        ziel.dateiAblagePfad = QStringLiteral("/netz/ablage/");
        uebernehmeZiel(ziel, werte);
        QTEST(werte.sqldb, "sqldb");
        QTEST(werte.datenpfad, "datenpfad");
        QTEST(werte.ablagepfad, "ablagepfad");
        // The subfolders must follow the storage path in both modes, for example
        // /netz/ablage/archive/ in the network and /prg/daten/archive/ on a single workstation.
        QCOMPARE(werte.archivpfad, werte.ablagepfad + QStringLiteral("archive/"));
        QCOMPARE(werte.ablagedbpfad, werte.ablagepfad + QStringLiteral("AblageDB/"));
        QCOMPARE(werte.zentraleberichtepfad, werte.ablagepfad + QStringLiteral("ZentraleBerichte/"));
        QCOMPARE(werte.netzwerkbetrieb, netzwerk);
    }

    void ablageOhneSchraegstrichVerliertDenLetztenOrdner()
    {
        Programmwerte werte;
        setzeProgrammpfade(werte, QStringLiteral("/prg/"));
        Verbindungsziel ziel;
        ziel.netzwerk = true;
        ziel.datenbankpfad = QStringLiteral("/netz/db/persdat.db");
        // Only the part up to the last slash is taken as the folder, so "ablage" is read like a
        // file name and "/netz/ablage" gives "/netz/". A storage path therefore needs its trailing
        // slash.
        ziel.dateiAblagePfad = QStringLiteral("/netz/ablage");
        uebernehmeZiel(ziel, werte);
        QCOMPARE(werte.ablagepfad, QStringLiteral("/netz/"));
    }

    void serverAdresse_data()
    {
        QTest::addColumn<QString>("eingabe");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("host only") << QStringLiteral("LOCALHOST") << QStringLiteral("LOCALHOST") << 5432;
        QTest::newRow("colon port") << QStringLiteral("db.example:6543") << QStringLiteral("db.example") << 6543;
        QTest::newRow("comma port as SQL Server writes it")
            << QStringLiteral("10.0.0.5, 5433") << QStringLiteral("10.0.0.5") << 5433;
        QTest::newRow("socket folder") << QStringLiteral("/run/postgresql") << QStringLiteral("/run/postgresql") << 5432;
        // 99999 is above 65535, the highest TCP port, so the text is not split and the PostgreSQL
        // default port 5432 applies.
        QTest::newRow("port out of range stays part of the host")
            << QStringLiteral("host:99999") << QStringLiteral("host:99999") << 5432;
    }

    void serverAdresse()
    {
        QFETCH(QString, eingabe);
        QString host;
        // Starts at 0 so that an expected 5432 can only come from teileServerAdresse.
        int port = 0;
        teileServerAdresse(eingabe, host, port);
        QTEST(host, "host");
        QTEST(port, "port");
    }

    void sperrdatum_data()
    {
        QTest::addColumn<QDate>("heute");
        QTest::addColumn<QDate>("sperrdatum");
        QTest::newRow("mid-month") << QDate(2026, 12, 17) << QDate(2026, 11, 1);
        // The result is the first day of the month before, so 5 January 2027 must also step the
        // year back, to 1 December 2026.
        QTest::newRow("January reaches into the last year") << QDate(2027, 1, 5) << QDate(2026, 12, 1);
        QTest::newRow("first day of the month") << QDate(2026, 3, 1) << QDate(2026, 2, 1);
    }

    void sperrdatum()
    {
        QFETCH(QDate, heute);
        QTEST(sperrdatumRechnungen(heute), "sperrdatum");
    }
};

QTEST_GUILESS_MAIN(TestVerbindungsziel)
#include "tst_verbindungsziel.moc"
