/*
 * Repairs SQLite files in a temporary folder and checks the result code, the reported lines and
 * the files left behind. A test lays out a repair folder and a database under daten, may damage or
 * lock that file, then calls ausfuehren, whose callbacks append to m_zeilen and m_status. Both
 * lists are emptied before each test and each data row, so first() and last() speak of the current
 * one. The start time is passed in rather than read from the clock, which makes the names of the
 * copies predictable.
 */
#include "../core/beschaedigungen.h"
#include "platform/db/sqlitefile.h"
#include "repair/reparaturlauf.h"
#include "sqlitedateien.h"
#include "testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace kalvero::test;

class TestReparaturlauf : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QStringList m_zeilen;
    QStringList m_status;

    // The paths of one run. The folder ends with a slash because tests append file names to it
    // directly.
    struct Lauf
    {
        QString reparaturordner;
        QString datei;
    };

    // Lays out one run below m_dir. The tests share that folder, so each passes its own name to
    // keep its files apart. The daten folder is made before the sample database is written into
    // it.
    Lauf vorbereiten(const QString &name)
    {
        const QString wurzel = m_dir.filePath(name) + u'/';
        Lauf lauf { wurzel + QStringLiteral("reparatur/"), wurzel + QStringLiteral("daten/persdat.db") };
        QDir().mkpath(lauf.reparaturordner);
        QDir().mkpath(wurzel + QStringLiteral("daten"));
        schreibeBeispieldatenbank(lauf.datei);
        return lauf;
    }

    // Runs one repair. The default start has single-digit parts, so its stamp also shows the zero
    // padding: 5 March 2026, 9:05:07 becomes 20260305090507.
    Reparaturlauf::Ergebnis ausfuehren(
        const Lauf &lauf, const QDateTime &start = QDateTime(QDate(2026, 3, 5), QTime(9, 5, 7)))
    {
        Reparaturlauf r(lauf.reparaturordner, lauf.datei, start,
            { [this](const QString &t) { m_zeilen << t; }, [this](const QString &t) { m_status << t; } });
        return r.ausfuehren();
    }

private slots:
    void init()
    {
        m_zeilen.clear();
        m_status.clear();
    }

    void everyDamageKeepsTheRowsOfWholePages_data()
    {
        beschaedigungenAlsZeilen();
    }

    // The tool brings back the rows of every page that the damage left whole; the main program
    // then runs its upgrade on the repaired file.
    void everyDamageKeepsTheRowsOfWholePages()
    {
        QFETCH(int, art);
        // The copies of the large database go with the row.
        const QTemporaryDir ordner;
        const QString wurzel = ordner.path() + u'/';
        const Lauf lauf { wurzel + QStringLiteral("reparatur/"),
            wurzel + QStringLiteral("daten/persdat.db") };
        QDir().mkpath(lauf.reparaturordner);
        QDir().mkpath(wurzel + QStringLiteral("daten"));
        // Damages a copy, so the shared large database stays whole for the next row.
        QVERIFY(QFile::copy(grosseHauptdatenbank(), lauf.datei));
        // The pages are listed from the intact file; anwenden damages it in the next statement.
        // The other way round, the list would come from a broken file and the expected count would
        // mean nothing.
        const auto blaetter = blattseiten(lauf.datei, QStringLiteral("stamm"));
        const qint64 erwartet
            = kontakteUnbeschaedigterSeiten(blaetter, beschaedigungen().at(art).anwenden(lauf.datei));
        QCOMPARE(ausfuehren(lauf), Reparaturlauf::Ergebnis::Erfolg);
        QVERIFY(m_zeilen.contains(
            QStringLiteral("Die Datenbankerweiterung läuft beim nächsten Start von Kalvero")));
        pruefeReparierteHauptdatenbank(lauf.datei, erwartet);
    }

    void stampAndKinds()
    {
        QCOMPARE(laufstempel(QDateTime(QDate(2026, 3, 5), QTime(9, 5, 7))), QStringLiteral("20260305090507"));
        const auto arten = datenbankarten(QStringLiteral("/p/"));
        QCOMPARE(arten.size(), 4);
        QCOMPARE(arten.at(2).anzeige, QStringLiteral("persdat.db (Kalvero)"));
        QCOMPARE(arten.at(2).dateiname, QStringLiteral("persdat.db"));
        QCOMPARE(arten.at(2).startordner, QStringLiteral("/p/daten/"));
    }

    void happyPathReplacesTheDatabaseWithEqualRows()
    {
        const Lauf lauf = vorbereiten(QStringLiteral("gut"));
        // Counted before the run, because the run puts another file in this place.
        const auto zeilen = kalvero::db::sqliteRowCounts(lauf.datei);
        QCOMPARE(ausfuehren(lauf), Reparaturlauf::Ergebnis::Erfolg);
        const QString vorRep
            = QFileInfo(lauf.datei).absolutePath() + QStringLiteral("/VorRep20260305090507.db");
        QCOMPARE(m_zeilen.first(), QStringLiteral("Initialisierung abgeschlossen"));
        QVERIFY(m_zeilen.contains(QStringLiteral("Umbenennung der Ursprungsdatei erfolgreich. ") + vorRep));
        QCOMPARE(m_zeilen.last(),
            QStringLiteral("Datenbank wurde erfolgreich repariert, Sie können das Programm jetzt beenden"));
        QCOMPARE(m_status.last(),
            QStringLiteral("Reparatur erfolgreich abgeschlossen, Sie können das Programm jetzt beenden"));
        QVERIFY(kalvero::db::sqliteIntegrityProblems(lauf.datei).isEmpty());
        // The same rows are expected in four files: the repaired database, the renamed original
        // beside it and the two stamped copies in the repair folder.
        QCOMPARE(kalvero::db::sqliteRowCounts(lauf.datei), zeilen);
        QCOMPARE(kalvero::db::sqliteRowCounts(vorRep), zeilen);
        QCOMPARE(
            kalvero::db::sqliteRowCounts(lauf.reparaturordner + QStringLiteral("20260305090507.db")), zeilen);
        QCOMPARE(
            kalvero::db::sqliteRowCounts(lauf.reparaturordner + QStringLiteral("20260305090507_kopie.db")),
            zeilen);
    }

    // One second apart is enough to tell runs apart: the stamps end in 090507 and 090508, so the
    // second run must not overwrite what the first one left.
    void runsInDifferentSecondsKeepTheirCopies()
    {
        const Lauf lauf = vorbereiten(QStringLiteral("zweimal"));
        QCOMPARE(
            ausfuehren(lauf, QDateTime(QDate(2026, 3, 5), QTime(9, 5, 7))), Reparaturlauf::Ergebnis::Erfolg);
        QCOMPARE(
            ausfuehren(lauf, QDateTime(QDate(2026, 3, 5), QTime(9, 5, 8))), Reparaturlauf::Ergebnis::Erfolg);
        // Two copies from each of two runs make 4, and one renamed original from each makes 2. The
        // first count takes in any file name, so a leftover side file would fail it too.
        QCOMPARE(QDir(lauf.reparaturordner).entryList(QDir::Files).size(), 4);
        QCOMPARE(
            QDir(QFileInfo(lauf.datei).absolutePath()).entryList({ QStringLiteral("VorRep*.db") }).size(), 2);
    }

    void emptyFileStopsAtTheSizeAndLeavesNoCopies()
    {
        const Lauf lauf = vorbereiten(QStringLiteral("leer"));
        // A write-ahead log can hold pages that are not yet in the main file, so it goes before
        // the file is cut to zero bytes.
        QFile::remove(lauf.datei + QStringLiteral("-wal"));
        QFile(lauf.datei).resize(0);
        QCOMPARE(ausfuehren(lauf), Reparaturlauf::Ergebnis::Abbruch);
        QCOMPARE(m_zeilen.last(),
            QStringLiteral("Größe der Datei kann nicht ermittelt werden, Vorgang wird abgebrochen"));
        QCOMPARE(m_status.last(), QStringLiteral("Programm wurde abgebrochen"));
        QCOMPARE(QDir(lauf.reparaturordner).entryList(QDir::Files), QStringList());
        QCOMPARE(QFileInfo(lauf.datei).size(), 0);
    }

    void damagedPageIsRecovered()
    {
        const Lauf lauf = vorbereiten(QStringLiteral("seite"));
        {
            kalvero::db::SqliteFileHold(lauf.datei).release();
        }
        beschaedigeSeite(lauf.datei, 25);
        // Read after the damage, so the last check proves that the renamed original is the damaged
        // file byte for byte, not a repaired one.
        const QByteArray vorher = dateiinhalt(lauf.datei);
        QCOMPARE(ausfuehren(lauf), Reparaturlauf::Ergebnis::Erfolg);
        QVERIFY(kalvero::db::sqliteIntegrityProblems(lauf.datei).isEmpty());
        // A lower bound instead of an exact count, since rows on the damaged page may be lost.
        QVERIFY(kalvero::db::sqliteRowCounts(lauf.datei).value(QStringLiteral("stamm")) > 2500);
        QCOMPARE(
            dateiinhalt(QFileInfo(lauf.datei).absolutePath() + QStringLiteral("/VorRep20260305090507.db")),
            vorher);
    }

    void unrecoverableFileAbortsClearly()
    {
        const Lauf lauf = vorbereiten(QStringLiteral("hin"));
        QFile::remove(lauf.datei + QStringLiteral("-wal"));
        QFile::remove(lauf.datei + QStringLiteral("-shm"));
        QFile f(lauf.datei);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Not empty, so the run gets past the size check that stops a file of zero bytes, but
        // without the header that an SQLite file begins with. After the abort these bytes must
        // still be in place.
        f.write(QByteArray(16384, '\x5A'));
        f.close();
        QCOMPARE(ausfuehren(lauf), Reparaturlauf::Ergebnis::Abbruch);
        QCOMPARE(m_zeilen.last(), QStringLiteral("Reparatur nicht möglich"));
        QCOMPARE(dateiinhalt(lauf.datei), QByteArray(16384, '\x5A'));
    }

    void fileHeldByAnotherProgramIsNotTouched()
    {
        const Lauf lauf = vorbereiten(QStringLiteral("belegt"));
        const QByteArray vorher = dateiinhalt(lauf.datei);
        {
            // Holds the file for the length of this block. The hold ends before the bytes are
            // compared below.
            FremdesProgramm anderes(lauf.datei);
            QCOMPARE(ausfuehren(lauf), Reparaturlauf::Ergebnis::Abbruch);
        }
        QVERIFY(m_zeilen.last().startsWith(
            QStringLiteral("Die Datenbank wird von einem anderen Programm verwendet")));
        QCOMPARE(dateiinhalt(lauf.datei), vorher);
        QCOMPARE(QDir(lauf.reparaturordner).entryList(QDir::Files), QStringList());
    }
};

// The tests show no windows, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestReparaturlauf)
#include "tst_reparaturlauf.moc"
