/*
 * Checks the repair and copying of the main database file, the cabinets of the document folders
 * and the database upkeep. Each test lays out its own folders below one temporary directory, calls
 * the function under test and compares files, row counts and the texts it reports. Two rules run
 * through the tests: a refused or failed run leaves the existing file as it was, and a successful
 * repair keeps the predecessor under another name. Apart from the upkeep test, which runs on both
 * engines, everything works on files without the engine rows.
 */
#include "../core/beschaedigungen.h"
#include "dbadmin/datensicherung.h"
#include "platform/app/error.h"
#include "platform/db/sqlitefile.h"
#include "sqlitedateien.h"
#include "testenv.h"
#include "tests/platform/app/testfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace kalvero::test;

class TestDatensicherung : public QObject
{
    Q_OBJECT

private:
    // Shared by the tests and deleted with its contents together with the test object. Tests keep
    // apart by using different folder names; the rows of one test meet in the same folder.
    QTemporaryDir m_dir;

    // A program folder and a data folder with a main database in them.
    struct Installation
    {
        // Both folder paths end with a slash, so file names are appended to them directly.
        QString programmpfad;
        QString datenpfad;
        QString datei;
    };

    // Lays out the folders and writes the sample database. With a name used before, as in the
    // second row of the bad files test, it works in the folder that the earlier call left behind.
    Installation installation(const QString &name)
    {
        const QString wurzel = m_dir.filePath(name) + u'/';
        // The file's path stays empty here and is set once the data folder exists.
        Installation i { wurzel, wurzel + QStringLiteral("daten/"), {} };
        QDir().mkpath(i.datenpfad);
        i.datei = i.datenpfad + QStringLiteral("persdat.db");
        schreibeBeispieldatenbank(i.datei);
        return i;
    }

    // For repairs whose status texts the test does not look at.
    static void ohneStatus(const QString &)
    { }

private slots:
    void namesCarryTheWholeStamp_data()
    {
        QTest::addColumn<QDateTime>("zeit");
        QTest::addColumn<QString>("kopie");
        QTest::addColumn<QString>("beiseite");
        // Every part of the stamp has a fixed width: 9:05:07 on 5 March 2026 gives 20260305090507.
        QTest::newRow("morning, single digits")
            << QDateTime(QDate(2026, 3, 5), QTime(9, 5, 7)) << "/p/ostrelrep20260305090507.db"
            << "/d/VorRep20260305090507.db";
        // Together with the row above: 9 + 5 and 10 + 4 both make 14, so names built from such a
        // sum would collide.
        QTest::newRow("hour and minute that once gave the same sum")
            << QDateTime(QDate(2026, 3, 5), QTime(10, 4, 0)) << "/p/ostrelrep20260305100400.db"
            << "/d/VorRep20260305100400.db";
        // Without leading zeros both times would read 1234; padded they are 120304 and 012304.
        QTest::newRow("12:03:04 differs from 1:23:04")
            << QDateTime(QDate(2026, 12, 31), QTime(12, 3, 4)) << "/p/ostrelrep20261231120304.db"
            << "/d/VorRep20261231120304.db";
        QTest::newRow("midnight") << QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0))
                                  << "/p/ostrelrep20270101000000.db"
                                  << "/d/VorRep20270101000000.db";
    }

    void namesCarryTheWholeStamp()
    {
        QFETCH(QDateTime, zeit);
        QFETCH(QString, kopie);
        QFETCH(QString, beiseite);
        // The time is handed in and not read from the clock, so the expected names can be written
        // out. The copy goes to the first folder, the file set aside to the second.
        QCOMPARE(datensicherung::reparaturkopie(QStringLiteral("/p/"), zeit), kopie);
        QCOMPARE(datensicherung::vorRepDatei(QStringLiteral("/d/"), zeit), beiseite);
    }

    void repairReplacesTheDatabaseAndKeepsItsPredecessor()
    {
        const Installation i = installation(QStringLiteral("gesund"));
        // Row counts by table, taken before the repair; the repaired file, the copy and the file
        // set aside are all measured against them.
        const auto zeilen = kalvero::db::sqliteRowCounts(i.datei);
        const QString kopie = i.programmpfad + QStringLiteral("ostrelrep1.db");
        const QString beiseite = i.datenpfad + QStringLiteral("VorRep1.db");
        QStringList status;
        datensicherung::datenbankdateiReparieren(
            i.datei, kopie, beiseite, [&](const QString &text) { status << text; });
        // Comparing the whole list also fixes the order and shows that a healthy file does not
        // report a recovery.
        QCOMPARE(status,
            QStringList({ QStringLiteral("Sicherungskopie der Datenbank erstellt"),
                QStringLiteral("Datenbankprüfung und Kompaktierung werden gestartet"),
                QStringLiteral("Datenbankprüfung und Kompaktierung wurden ausgeführt") }));
        QVERIFY(kalvero::db::sqliteIntegrityProblems(i.datei).isEmpty());
        QCOMPARE(kalvero::db::sqliteRowCounts(i.datei), zeilen);
        QCOMPARE(kalvero::db::sqliteRowCounts(kopie), zeilen);
        QCOMPARE(kalvero::db::sqliteRowCounts(beiseite), zeilen);
        // A temporary file left in the data folder would mean that the repair did not clear up
        // after itself.
        QCOMPARE(QDir(i.datenpfad).entryList({ QStringLiteral("*.tmp*") }, QDir::Files), QStringList());
    }

    void repairIsRefusedWhileAnotherProgramHoldsTheDatabase()
    {
        const Installation i = installation(QStringLiteral("belegt"));
        const QByteArray vorher = dateiinhalt(i.datei);
        // With write-ahead logging, committed rows may still be in the -wal file alone, so it
        // counts as part of the database and must stay the same too.
        const QByteArray log = dateiinhalt(i.datei + QStringLiteral("-wal"));
        // Lives until the end of the function, so the database is held during the repair and
        // during the comparisons after it.
        FremdesProgramm anderes(i.datei);
        // Written out with try instead of the macro because the message matters here. QFAIL leaves
        // the function if the repair goes through.
        try {
            datensicherung::datenbankdateiReparieren(i.datei, i.programmpfad + QStringLiteral("k.db"),
                i.datenpfad + QStringLiteral("VorRep.db"), ohneStatus);
            QFAIL("the repair ran");
        } catch (const kalvero::Error &fehler) {
            QCOMPARE(fehler.message(), datensicherung::keinExklusiverZugriffText());
        }
        QCOMPARE(dateiinhalt(i.datei), vorher);
        QCOMPARE(dateiinhalt(i.datei + QStringLiteral("-wal")), log);
        QVERIFY(!QFileInfo::exists(i.datenpfad + QStringLiteral("VorRep.db")));
    }

    void damagedDatabaseIsRecovered()
    {
        const Installation i = installation(QStringLiteral("beschaedigt"));
        {
            // The hold is over before the page is damaged and the bytes are read, so vorher is the
            // very file that the repair finds.
            kalvero::db::SqliteFileHold(i.datei).release();
        }
        beschaedigeSeite(i.datei, 30);
        const QByteArray vorher = dateiinhalt(i.datei);
        const QString beiseite = i.datenpfad + QStringLiteral("VorRep.db");
        QStringList status;
        datensicherung::datenbankdateiReparieren(i.datei, i.programmpfad + QStringLiteral("k.db"), beiseite,
            [&](const QString &text) { status << text; });
        QVERIFY(status.contains(QStringLiteral("Die Datenbank ist beschädigt, Wiederherstellung läuft")));
        QVERIFY(kalvero::db::sqliteIntegrityProblems(i.datei).isEmpty());
        // A lower limit and not an exact count, since the rows of a damaged page may be lost.
        QVERIFY(kalvero::db::sqliteRowCounts(i.datei).value(QStringLiteral("stamm")) > 2500);
        // The damaged original is kept byte for byte, so another attempt at recovery can still
        // start from it.
        QCOMPARE(dateiinhalt(beiseite), vorher);
    }

    void everyDamageKeepsTheRowsOfWholePages_data()
    {
        beschaedigungenAlsZeilen(true);
    }

    // The rows of every page that the damage left whole come back, and the repaired file takes
    // the upgrade that the next connect runs.
    void everyDamageKeepsTheRowsOfWholePages()
    {
        // The index of the damage in the list that beschaedigungen() returns.
        QFETCH(int, art);
        // The copies of the large database go with the row.
        const QTemporaryDir ordner;
        const QString wurzel = ordner.path() + u'/';
        const QString datei = wurzel + QStringLiteral("daten/persdat.db");
        QDir().mkpath(wurzel + QStringLiteral("daten"));
        // The damage is done to a copy, so the large database stays whole for the other rows.
        QVERIFY(QFile::copy(grosseHauptdatenbank(), datei));
        // The leaf pages are listed before the damage, while the table's tree can still be walked.
        // anwenden() then damages the file, and its result together with that list gives the
        // number of contacts that must come back.
        const auto blaetter = blattseiten(datei, QStringLiteral("stamm"));
        const qint64 erwartet
            = kontakteUnbeschaedigterSeiten(blaetter, beschaedigungen().at(art).anwenden(datei));
        QStringList status;
        datensicherung::datenbankdateiReparieren(datei, wurzel + QStringLiteral("ostrelrep.db"),
            wurzel + QStringLiteral("daten/VorRep.db"), [&](const QString &text) { status << text; });
        QVERIFY(status.contains(QStringLiteral("Die Datenbank ist beschädigt, Wiederherstellung läuft")));
        pruefeReparierteHauptdatenbank(datei, erwartet);
    }

    void badFilesEndWithAMessageAndTheFileUntouched_data()
    {
        QTest::addColumn<QByteArray>("inhalt");
        // SQLite opens a file of 0 bytes as an empty database, so opening it is no test of its
        // content. A repair that accepted it would report success over a database without tables.
        QTest::newRow("0 bytes") << QByteArray();
        // 16384 equal bytes: neither SQLite's header nor a readable page is left.
        QTest::newRow("overwritten header, nothing to recover") << QByteArray(16384, '\x5A');
    }

    void badFilesEndWithAMessageAndTheFileUntouched()
    {
        QFETCH(QByteArray, inhalt);
        const Installation i = installation(QStringLiteral("kaputt"));
        // The sample database's log must go before the file is overwritten; left beside it, it
        // would no longer belong to the content and could disturb what the repair reads.
        QFile::remove(i.datei + QStringLiteral("-wal"));
        QFile::remove(i.datei + QStringLiteral("-shm"));
        QFile f(i.datei);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(inhalt);
        f.close();
        // Any exception will do; what counts is that the call fails, the content stays and no file
        // is set aside.
        QVERIFY_THROWS_EXCEPTION(std::exception,
            datensicherung::datenbankdateiReparieren(i.datei, i.programmpfad + QStringLiteral("k.db"),
                i.datenpfad + QStringLiteral("VorRep.db"), ohneStatus));
        QCOMPARE(dateiinhalt(i.datei), inhalt);
        QVERIFY(!QFileInfo::exists(i.datenpfad + QStringLiteral("VorRep.db")));
    }

    void copyReportsWhereItWentAndWhenItFailed()
    {
        const Installation i = installation(QStringLiteral("kopie"));
        const QString ziel = i.programmpfad + QStringLiteral("Datenkopie.db");
        QCOMPARE(datensicherung::datenbankKopieren(i.datei, ziel),
            QStringLiteral("Die Datei wurde wie folgt kopiert: ") + ziel);
        QCOMPARE(kalvero::db::sqliteRowCounts(ziel), kalvero::db::sqliteRowCounts(i.datei));
        // The good copy from the first run is the target of the failing one below.
        const QByteArray alt = dateiinhalt(ziel);
        {
            // The limit of 65536 bytes makes the copy fail while writing, as a full disk would. It
            // applies within the block only, so the reads and writes after it are not affected.
            FileSizeLimit voll(64 * 1024);
            QVERIFY_THROWS_EXCEPTION(std::exception, datensicherung::datenbankKopieren(i.datei, ziel));
        }
        // A failed copy must not cost the user the earlier one under the same name.
        QCOMPARE(dateiinhalt(ziel), alt);
        // A missing target folder is an error; the copy does not create it.
        QVERIFY_THROWS_EXCEPTION(std::exception,
            datensicherung::datenbankKopieren(
                i.datei, i.programmpfad + QStringLiteral("fehlt/Datenkopie.db")));
    }

    void cabinetRoundTripWithItsMessages()
    {
        const QString programmpfad = m_dir.filePath(QStringLiteral("cab")) + u'/';
        const QString archivpfad = programmpfad + QStringLiteral("ablage/archive/");
        QDir().mkpath(archivpfad + QStringLiteral("4711"));
        QFile brief(archivpfad + QStringLiteral("4711/Brief.txt"));
        QVERIFY(brief.open(QIODevice::WriteOnly));
        brief.write("Sehr geehrter Herr Müller");
        // Closed before packing, so that the text is on disk and not still in the buffer.
        brief.close();
        const auto sicherung = datensicherung::archive(programmpfad, archivpfad);
        // The cabinet is created in the program folder, not in the archive folder that it packs.
        QCOMPARE(datensicherung::sichern(sicherung),
            programmpfad + QStringLiteral("ARC.CAB wurde für die Dokumentarchive erstellt"));
        // With the original gone, the file read at the end can only come from the cabinet.
        QVERIFY(QFile::remove(archivpfad + QStringLiteral("4711/Brief.txt")));
        QCOMPARE(datensicherung::wiederherstellen(sicherung, programmpfad + QStringLiteral("ARC.CAB")),
            QStringLiteral("Dokumente wurden aus ") + programmpfad
                + QStringLiteral("ARC.CAB wieder hergestellt."));
        QCOMPARE(dateiinhalt(archivpfad + QStringLiteral("4711/Brief.txt")),
            QByteArray("Sehr geehrter Herr Müller"));
    }

    void restoreTakesOnlyOurCabinet_data()
    {
        QTest::addColumn<QString>("gewaehlt");
        QTest::addColumn<QByteArray>("inhalt");
        // One row has the right content in the wrong place, the other the right place with the
        // wrong content. Empty content stands for a copy of the genuine cabinet.
        QTest::newRow("valid cabinet in another folder")
            << QStringLiteral("anderswo/EIG.CAB") << QByteArray();
        QTest::newRow("foreign file under the expected name")
            << QStringLiteral("EIG.CAB") << QByteArray("MSCF?");
    }

    void restoreTakesOnlyOurCabinet()
    {
        QFETCH(QString, gewaehlt);
        QFETCH(QByteArray, inhalt);
        const QString programmpfad = m_dir.filePath(QStringLiteral("eig")) + u'/';
        const QString berichte = programmpfad + QStringLiteral("EigeneBerichte/");
        QDir().mkpath(berichte);
        // The temporary object creates an empty file and closes it at once; it gives the cabinet
        // something to pack.
        QFile(berichte + QStringLiteral("liste.txt")).open(QIODevice::WriteOnly);
        const auto sicherung = datensicherung::eigeneBerichte(programmpfad, berichte);
        // Both rows share the folder, and the second overwrites the cabinet. Packing anew at the
        // start of each row keeps them independent of their order.
        datensicherung::sichern(sicherung);
        const QString pfad = programmpfad + gewaehlt;
        QDir().mkpath(QFileInfo(pfad).absolutePath());
        if (inhalt.isEmpty())
            QFile::copy(sicherung.cabinet, pfad);
        else {
            // The bytes start with the signature of cabinet files, so looking at the signature
            // alone would not be enough to refuse it. The file object ends with this branch, which
            // puts the bytes on disk before the restore reads them.
            QFile f(pfad);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(inhalt);
        }
        try {
            datensicherung::wiederherstellen(sicherung, pfad);
            QFAIL("the restore ran");
        } catch (const kalvero::Error &fehler) {
            // The start of the message is compared; the whole text is printed if it differs.
            QVERIFY2(fehler.message().startsWith(QStringLiteral("Keine gültige Sicherungsdatei")),
                qPrintable(fehler.message()));
        }
    }

    void upkeepChangesNothingOnEitherEngine_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void upkeepChangesNothingOnEitherEngine()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        const QString leer = db->scalar(QStringLiteral("SELECT COUNT(*) FROM stamm")).toString();
        QStringList protokoll;
        datensicherung::Datenbankpflege(*db, [&](const QString &text) { protokoll << text; });
        // The upkeep reports a single line that names the engine in use, and the number of
        // contacts is the same before and after.
        QCOMPARE(protokoll.size(), 1);
        QVERIFY(
            protokoll.first().contains(postgres ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite")));
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM stamm")).toString(), leer);
    }
};

// No window is shown here, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestDatensicherung)
#include "tst_datensicherung.moc"
