/*
 * Exercises the handling of whole SQLite files: taking a hold on one, copying and compacting it,
 * swapping it for another, recovering a damaged one and backing up one in use. The tests build
 * sample databases in a shared temporary folder, act on them through SqliteFileHold or the free
 * functions, and then compare row counts or raw bytes. Failures are told apart by DbCause: Held
 * when another program has the file open, Damaged when the content is no database.
 */
#include "platform/app/error.h"
#include "platform/db/sqlitefile.h"
#include "sqlitedateien.h"
#include "testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using kalvero::db::DbCause;
using kalvero::db::DbError;
using kalvero::db::SqliteFileHold;
using namespace kalvero::test;

class TestSqliteFile : public QObject
{
    Q_OBJECT

private:
    // One folder serves all tests of the run, so each test uses file names of its own. It is
    // deleted with the test object.
    QTemporaryDir m_dir;

    QString newDatabase(const QString &name)
    {
        const QString file = m_dir.filePath(name);
        schreibeBeispieldatenbank(file);
        return file;
    }

private slots:
    void holdCopiesAndCompactsEveryRow()
    {
        const QString file = newDatabase(QStringLiteral("ganz.db"));
        // Counted before the hold is taken, as the reference for both copies.
        const auto rows = kalvero::db::sqliteRowCounts(file);
        QCOMPARE(rows.value(QStringLiteral("stamm")), 3000);
        SqliteFileHold hold(file);
        // Taking the hold must leave no write-ahead log beside the file, so that the main file
        // alone carries the data.
        QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal")));
        QVERIFY(hold.integrityProblems().isEmpty());
        const QString copy = m_dir.filePath(QStringLiteral("ganz_kopie.db"));
        hold.backupTo(copy);
        const QString compact = m_dir.filePath(QStringLiteral("ganz_kompakt.db"));
        hold.vacuumInto(compact);
        // The copies are opened for counting after the hold has been given up. They must match the
        // source table by table, not just in the total.
        hold.release();
        QCOMPARE(kalvero::db::sqliteRowCounts(copy), rows);
        QCOMPARE(kalvero::db::sqliteRowCounts(compact), rows);
    }

    void holdIsRefusedWhileAnotherProgramHasTheFileOpen()
    {
        const QString file = newDatabase(QStringLiteral("belegt.db"));
        // Lives until the end of the test, so the file stays open elsewhere during the whole
        // attempt to take the hold.
        FremdesProgramm other(file);
        try {
            SqliteFileHold hold(file, 100);
            QFAIL("the hold was taken");
        } catch (const DbError &error) {
            QCOMPARE(error.cause(), DbCause::Held);
        }
    }

    void replaceKeepsTheOldFileAndItsLogAside()
    {
        const QString file = newDatabase(QStringLiteral("tausch.db"));
        const QByteArray before = dateiinhalt(file);
        // A log left by a program that ended without folding it in.
        const QByteArray log("WAL-Rest");
        // SQLite finds a log by the database's name plus "-wal". The log has to move along with
        // the old file, or it would lie beside a new database it does not belong to.
        QFile wal(file + QStringLiteral("-wal"));
        QVERIFY(wal.open(QIODevice::WriteOnly));
        wal.write(log);
        wal.close();
        const QString replacement = m_dir.filePath(QStringLiteral("neu.db"));
        schreibeBeispieldatenbank(replacement, 10);
        const QString aside = m_dir.filePath(QStringLiteral("VorRep.db"));
        kalvero::db::replaceDatabaseFile(file, replacement, aside);
        // The old database is set aside byte for byte with its log under the matching name. The
        // replacement is moved, not copied, so its own name is gone afterwards.
        QCOMPARE(dateiinhalt(aside), before);
        QCOMPARE(dateiinhalt(aside + QStringLiteral("-wal")), log);
        QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal")));
        QVERIFY(!QFileInfo::exists(replacement));
    }

    void replaceRefusesAnExistingSetAsideName()
    {
        const QString file = newDatabase(QStringLiteral("bleibt.db"));
        const QByteArray before = dateiinhalt(file);
        const QString replacement = m_dir.filePath(QStringLiteral("bleibt_neu.db"));
        schreibeBeispieldatenbank(replacement, 10);
        const QString aside = m_dir.filePath(QStringLiteral("schonda.db"));
        // Creates an empty file under the set-aside name. Its size of 0 at the end shows that the
        // refused call did not write over it.
        QFile(aside).open(QIODevice::WriteOnly);
        QVERIFY_THROWS_EXCEPTION(kalvero::Error, kalvero::db::replaceDatabaseFile(file, replacement, aside));
        QCOMPARE(dateiinhalt(file), before);
        QCOMPARE(QFileInfo(aside).size(), 0);
    }

    void failedSwapLeavesTheDatabaseInPlace()
    {
        const QString file = newDatabase(QStringLiteral("zurueck.db"));
        const QByteArray before = dateiinhalt(file);
        // A folder cannot be renamed over a file: the swap fails after the set-aside name was made.
        const QString replacement = m_dir.filePath(QStringLiteral("ordner_statt_datei"));
        QVERIFY(QDir().mkpath(replacement));
        const QString aside = m_dir.filePath(QStringLiteral("VorRepZurueck.db"));
        QVERIFY_THROWS_EXCEPTION(kalvero::Error, kalvero::db::replaceDatabaseFile(file, replacement, aside));
        QCOMPARE(dateiinhalt(file), before);
        // The set-aside name made before the failure must be cleared again. Left there, it would
        // make the next attempt with that name fail, as in replaceRefusesAnExistingSetAsideName().
        QVERIFY(!QFileInfo::exists(aside));
    }

    void damagedPageIsRecovered()
    {
        const QString file = newDatabase(QStringLiteral("seite.db"));
        {
            // Taking and releasing the hold leaves the data in the main file without a log, so the
            // damage done next hits the pages that are really read.
            SqliteFileHold(file).release();
        }
        beschaedigeSeite(file, 40);
        QVERIFY(!kalvero::db::sqliteIntegrityProblems(file).isEmpty());
        const QString target = m_dir.filePath(QStringLiteral("seite_gerettet.db"));
        kalvero::db::recoverDatabase(file, target);
        QVERIFY(kalvero::db::sqliteIntegrityProblems(target).isEmpty());
        const auto rows = kalvero::db::sqliteRowCounts(target);
        // A lost page may cost some rows: of the 3000 written more than 2500 must survive. The
        // small table notizen must come back whole.
        QVERIFY(rows.value(QStringLiteral("stamm")) > 2500);
        QCOMPARE(rows.value(QStringLiteral("notizen")), 2);
    }

    void emptyAndForeignFilesAreDamaged_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("0 bytes") << QByteArray();
        QTest::newRow("not a database") << QByteArray(8192, 'z');
    }

    void emptyAndForeignFilesAreDamaged()
    {
        QFETCH(QByteArray, content);
        const QString file = m_dir.filePath(QStringLiteral("fremd.db"));
        QFile f(file);
        // Both data rows use the same file name, so the content of the row before has to be cut
        // off.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        try {
            SqliteFileHold hold(file);
            QFAIL("the hold was taken");
        } catch (const DbError &error) {
            QCOMPARE(error.cause(), DbCause::Damaged);
        }
        // The refused hold must neither repair nor initialise the file, and must not keep it
        // locked. This matters for 0 bytes, which SQLite itself accepts as a new, empty database.
        QCOMPARE(dateiinhalt(file), content);
        QVERIFY(!kalvero::db::sqliteFileHeldElsewhere(file));
    }

    void backupOfAFileInUseIsComplete()
    {
        const QString file = newDatabase(QStringLiteral("inbenutzung.db"));
        FremdesProgramm other(file);
        const QString copy = m_dir.filePath(QStringLiteral("Datenkopie.db"));
        kalvero::db::sqliteBackupFile(file, copy);
        QCOMPARE(kalvero::db::sqliteRowCounts(copy), kalvero::db::sqliteRowCounts(file));
        // The other program still has the file after the backup, so the copy was made beside it
        // without pushing it out.
        QVERIFY(kalvero::db::sqliteFileHeldElsewhere(file));
    }
};

QTEST_GUILESS_MAIN(TestSqliteFile)
#include "tst_sqlitefile.moc"
