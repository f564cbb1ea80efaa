/*
 * Runs the daily backup of persdat.db against files on disk and checks what is left afterwards.
 * The archive is named after the day of the month, so a later backup on the same day number takes
 * the place of the earlier one. The tests that touch the disk set up a program folder and a data
 * folder below it, call datenbankSichern or neuesteSicherung, and then compare file names, file
 * contents or the rows read back out of the zip. The failure cases check that an older archive
 * survives.
 */
#include "core/start/datensicherung.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/zip/ziparchive.h"
#include "testenv.h"

#include <QFile>
#include <QtTest>

using kalvero::db::Connection;

class TestDatensicherung : public QObject
{
    Q_OBJECT

    QString m_prg;
    // Ends in a slash, like m_prg, so the tests append file names directly.
    QString m_daten;
    // Counts up over the whole run and is not reset in init(), so each oeffne() call passes a new
    // connection name: sicherungstest_1, sicherungstest_2 and so on.
    int m_verbindungen = 0;

    // Overwrites the file if it exists. QVERIFY returns only from this helper, so after a failed
    // open the failure is recorded but the calling test runs on.
    static void schreibe(const QString &datei, const QByteArray &inhalt)
    {
        QFile f(datei);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(inhalt);
    }

    std::shared_ptr<Connection> oeffne(const QString &datei)
    {
        return Connection::openSqlite(datei, QStringLiteral("sicherungstest_%1").arg(++m_verbindungen));
    }

    // The names in the persdat.db that the zip holds.
    QStringList gesicherteNamen(const QString &zip)
    {
        const QString entpackt = kalvero::test::freshDir(QStringLiteral("entpackt"));
        kalvero::unzipTo(zip, entpackt);
        auto gesichert = oeffne(entpackt + QStringLiteral("/persdat.db"));
        QStringList namen;
        QSqlQuery abfrage = gesichert->exec(QStringLiteral("SELECT Nachname FROM stamm ORDER BY Nachname"));
        while (abfrage.next())
            namen.append(abfrage.value(0).toString());
        return namen;
    }

    // Adds one row per call and keeps the earlier ones, so calls with Alt and then Neu leave both
    // names in stamm. A caller that ignores the returned pointer gives up its hold on the
    // connection at once; the write-ahead log test keeps it on purpose.
    std::shared_ptr<Connection> datenbankMit(const QString &nachname)
    {
        auto db = oeffne(m_daten + QStringLiteral("persdat.db"));
        db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS stamm (Nachname TEXT)"));
        db->exec(QStringLiteral("INSERT INTO stamm (Nachname) VALUES (:n)"),
            { { QStringLiteral("n"), nachname } });
        return db;
    }

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // Qt Test calls this before each test function and each data row. The data folder lies inside
    // the program folder, so the program folder is made first.
    void init()
    {
        m_prg = kalvero::test::freshDir(QStringLiteral("prg")) + QLatin1Char('/');
        m_daten = kalvero::test::freshDir(QStringLiteral("prg/daten")) + QLatin1Char('/');
    }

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

    // 31 October and 31 December share the day number 31, so the second call has to write over the
    // first call's 31.ZIP. The 31.CAB of the same day must go as well, and so must the
    // intermediate 31.ZIP.persdat.db.
    void sicherungErsetztDieDesGleichenTages()
    {
        datenbankMit(QStringLiteral("Alt"));
        datenbankSichern(m_daten, m_prg, QDate(2026, 10, 31));
        schreibe(m_prg + QStringLiteral("31.CAB"), "cab");
        datenbankMit(QStringLiteral("Neu"));

        const QString datei = datenbankSichern(m_daten, m_prg, QDate(2026, 12, 31));
        QCOMPARE(datei, m_prg + QStringLiteral("31.ZIP"));
        QVERIFY(!QFile::exists(m_prg + QStringLiteral("31.CAB")));
        QCOMPARE(kalvero::zipEntries(datei), QStringList { QStringLiteral("persdat.db") });
        QCOMPARE(gesicherteNamen(datei), (QStringList { QStringLiteral("Alt"), QStringLiteral("Neu") }));
        QVERIFY(!QFile::exists(m_prg + QStringLiteral("31.ZIP.persdat.db")));
    }

    // The server or a second workstation keeps its connection while this one closes.
    void zeileImWriteAheadLogEinerAnderenVerbindungIstGesichert()
    {
        auto andere = datenbankMit(QStringLiteral("Vorher"));
        // With automatic checkpoints off, the truncating checkpoint moves Vorher into persdat.db
        // and empties the log. The next insert then exists only in persdat.db-wal, and a plain
        // copy of persdat.db would hold Vorher alone.
        andere->exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
        andere->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        andere->exec(QStringLiteral("INSERT INTO stamm (Nachname) VALUES ('Imlog')"));
        QVERIFY(QFileInfo(m_daten + QStringLiteral("persdat.db-wal")).size() > 0);

        const QString datei = datenbankSichern(m_daten, m_prg, QDate(2026, 5, 7));
        QCOMPARE(gesicherteNamen(datei), (QStringList { QStringLiteral("Imlog"), QStringLiteral("Vorher") }));
        // The other connection must still work after the backup and see both of its rows.
        QCOMPARE(andere->scalar(QStringLiteral("SELECT count(*) FROM stamm")).toInt(), 2);
    }

    void resteEinerAbgebrochenenSicherungWerdenEntfernt()
    {
        datenbankMit(QStringLiteral("Eins"));
        // The backup below is for day 9, so leftovers of other days, 17 and 3, have to be cleared
        // too. The finished 3.ZIP stays, and so does notiz.ZIP.txt, which has .ZIP. in its name
        // but no day number in front.
        schreibe(m_prg + QStringLiteral("17.ZIP.a1B2c3"), "halbes Archiv");
        schreibe(m_prg + QStringLiteral("3.ZIP.persdat.db"), "halbe Kopie");
        schreibe(m_prg + QStringLiteral("3.ZIP"), "Sicherung eines anderen Tages");
        schreibe(m_prg + QStringLiteral("notiz.ZIP.txt"), "fremde Datei");

        datenbankSichern(m_daten, m_prg, QDate(2026, 5, 9));
        QVERIFY(!QFile::exists(m_prg + QStringLiteral("17.ZIP.a1B2c3")));
        QVERIFY(!QFile::exists(m_prg + QStringLiteral("3.ZIP.persdat.db")));
        QVERIFY(QFile::exists(m_prg + QStringLiteral("3.ZIP")));
        QVERIFY(QFile::exists(m_prg + QStringLiteral("notiz.ZIP.txt")));
        QVERIFY(QFile::exists(m_prg + QStringLiteral("9.ZIP")));
    }

    // init() makes only the folders, so there is no persdat.db here. The content of 5.ZIP is
    // compared, not just its existence, because an archive emptied before the error would still
    // exist.
    void fehlendeDatenbankWirdGemeldetUndAlteSicherungBleibt()
    {
        schreibe(m_prg + QStringLiteral("5.ZIP"), "vorherige Sicherung");
        QVERIFY_THROWS_EXCEPTION(kalvero::ZipError, datenbankSichern(m_daten, m_prg, QDate(2026, 1, 5)));
        QFile alt(m_prg + QStringLiteral("5.ZIP"));
        QVERIFY(alt.open(QIODevice::ReadOnly));
        QCOMPARE(alt.readAll(), QByteArray("vorherige Sicherung"));
    }

    void beschaedigteDatenbankWirdBenanntUndAlteSicherungBleibt()
    {
        // 8192 bytes of x lack the header of an SQLite file, so this is a file that exists but
        // cannot be read as a database.
        schreibe(m_daten + QStringLiteral("persdat.db"), QByteArray(8192, 'x'));
        schreibe(m_prg + QStringLiteral("5.ZIP"), "vorherige Sicherung");
        try {
            datenbankSichern(m_daten, m_prg, QDate(2026, 1, 5));
            QFAIL("a damaged database was backed up");
        } catch (const kalvero::db::DbError &fehler) {
            QVERIFY2(fehler.message().contains(m_daten + QStringLiteral("persdat.db")),
                qPrintable(fehler.message()));
            QVERIFY2(fehler.message().contains(QStringLiteral("beschädigt")), qPrintable(fehler.message()));
        }
        QFile alt(m_prg + QStringLiteral("5.ZIP"));
        QVERIFY(alt.open(QIODevice::ReadOnly));
        QCOMPARE(alt.readAll(), QByteArray("vorherige Sicherung"));
        QVERIFY(!QFile::exists(m_prg + QStringLiteral("5.ZIP.persdat.db")));
    }

    void neuesteSicherungNachSchreibzeit()
    {
        QCOMPARE(neuesteSicherung(m_prg), QString());
        const QDateTime basis(QDate(2026, 3, 1), QTime(12, 0));
        // The second value is the number of days after 1 March: 28.ZIP is the oldest, 1.ZIP is
        // from 2 March and 2.ZIP from 3 March. 40.ZIP and 3.ZIP.a1B2c3 are newer still but must
        // not count, as 40 is no day of a month and the other name goes on after .ZIP. The
        // expected 2.ZIP is neither the highest number nor the last one written.
        const QList<std::pair<QString, int>> dateien { { QStringLiteral("28.ZIP"), 0 },
            { QStringLiteral("2.ZIP"), 2 }, { QStringLiteral("1.ZIP"), 1 }, { QStringLiteral("40.ZIP"), 5 },
            { QStringLiteral("3.ZIP.a1B2c3"), 6 } };
        for (const auto &[name, tage] : dateien) {
            schreibe(m_prg + name, "zip");
            QFile datei(m_prg + name);
            // The time is set after the content is written, since writing would change it again.
            // ReadWrite opens the file without truncating it.
            QVERIFY(datei.open(QIODevice::ReadWrite));
            QVERIFY(datei.setFileTime(basis.addDays(tage), QFileDevice::FileModificationTime));
        }
        QCOMPARE(neuesteSicherung(m_prg), m_prg + QStringLiteral("2.ZIP"));
    }
};

QTEST_GUILESS_MAIN(TestDatensicherung)
#include "tst_datensicherung.moc"
