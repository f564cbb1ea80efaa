/*
 * Checks the life of the settings file netzwerk.db: creation with default values, exclusive
 * opening, the copy for the call monitor, and recovery from the last good copy. The tests change a
 * value such as Netzwerk from its default and read it back later, which shows whether a file was
 * kept, copied or made anew. Connections are closed before the next step wherever a held file
 * would get in its way.
 */
#include "core/start/netzwerkdatei.h"
#include "platform/crypto/protector.h"
#include "platform/db/errors.h"
#include "testenv.h"

#include <QFile>
#include <QtTest>

using kalvero::db::Connection;
using kalvero::db::DbError;

// There is no init() here: each test makes a folder of its own under a different name and passes
// it with a trailing slash, because the expected paths are formed by plain appending.
class TestNetzwerkdatei : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { kalvero::test::prepareEnvironment(); }

    void newFileHasExactlyOneDefaultRow()
    {
        const QString ordner = kalvero::test::freshDir(QStringLiteral("neu")) + QLatin1Char('/');
        netzwerkdatei::erstellenWennFehlt(ordner);
        QVERIFY(QFile::exists(ordner + QStringLiteral("netzwerk.db")));
        // The intermediate file netzwerk.db.neu must be gone once creation has finished.
        QVERIFY(!QFile::exists(ordner + QStringLiteral("netzwerk.db.neu")));

        auto db = Connection::openSqlite(ordner + QStringLiteral("netzwerk.db"), QStringLiteral("lesen"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT count(*) FROM localsysdat")).toInt(), 1);
        QSqlQuery zeile = db->exec(QStringLiteral("SELECT * FROM localsysdat"));
        QVERIFY(zeile.next());
        QCOMPARE(zeile.value(QStringLiteral("Netzwerk")).toInt(), 0);
        QCOMPARE(zeile.value(QStringLiteral("Internetverbindung")).toInt(), 0);
        // Both paths are derived from the folder passed in, so they are compared with ordner and
        // not with fixed text.
        QCOMPARE(zeile.value(QStringLiteral("Datenbankpfad")).toString(), ordner + QStringLiteral("daten/persdat.db"));
        QCOMPARE(zeile.value(QStringLiteral("DateiAblagePfad")).toString(), ordner + QStringLiteral("daten/"));
        QCOMPARE(zeile.value(QStringLiteral("IPAdresse")).toString(), QStringLiteral("LOCALHOST"));
        QCOMPARE(zeile.value(QStringLiteral("SQLDatenbankname")).toString(), QStringLiteral("kalvero"));
        QCOMPARE(zeile.value(QStringLiteral("Benutzername")).toString(), QStringLiteral("Benutzername"));
        QCOMPARE(zeile.value(QStringLiteral("FTPBenutzer")).toString(), QStringLiteral("SQLNCLI10"));
        const QString passwort = zeile.value(QStringLiteral("FTPPasswort")).toString();
        // The password column must hold the protected form, so the test first checks the form and
        // then compares the unprotected text with the placeholder.
        QVERIFY(kalvero::Protector::isProtected(passwort));
        QCOMPARE(kalvero::Protector::instance().unprotect(passwort), netzwerkdatei::platzhalterPasswort());
    }

    void existingFileIsLeftAlone()
    {
        const QString ordner = kalvero::test::freshDir(QStringLiteral("vorhanden")) + QLatin1Char('/');
        // The new file has Netzwerk = 0. The block sets it to 1 and closes its connection, so a 1
        // after the second call proves that the existing file was not rebuilt.
        netzwerkdatei::erstellenWennFehlt(ordner);
        {
            auto db = Connection::openSqlite(ordner + QStringLiteral("netzwerk.db"), QStringLiteral("aendern"));
            db->exec(QStringLiteral("UPDATE localsysdat SET Netzwerk = 1"));
        }
        netzwerkdatei::erstellenWennFehlt(ordner);
        auto db = Connection::openSqlite(ordner + QStringLiteral("netzwerk.db"), QStringLiteral("pruefen"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT Netzwerk FROM localsysdat")).toInt(), 1);
    }

    void exclusiveOpenKeepsOthersOut()
    {
        const QString ordner = kalvero::test::freshDir(QStringLiteral("exklusiv")) + QLatin1Char('/');
        netzwerkdatei::erstellenWennFehlt(ordner);
        auto gehalten = netzwerkdatei::exklusivOeffnen(ordner);
        QCOMPARE(gehalten->scalar(QStringLiteral("SELECT count(*) FROM localsysdat")).toInt(), 1);
        // The first connection is still held in gehalten, so this open has to throw. The message
        // must speak of the Arbeitsplatzeinstellungen, so that the user learns which file is in
        // use.
        try {
            auto zweite = netzwerkdatei::exklusivOeffnen(ordner);
            QFAIL("a second open of a held settings file must fail");
        } catch (const DbError &fehler) {
            QVERIFY2(fehler.message().contains(QStringLiteral("Arbeitsplatzeinstellungen")),
                     qPrintable(fehler.message()));
        }
        // Dropping the pointer ends the hold; without this the last open would fail like the
        // second one.
        gehalten.reset();
        QVERIFY(netzwerkdatei::exklusivOeffnen(ordner) != nullptr);
    }

    void missingFileIsAnErrorForTheExclusiveOpen()
    {
        const QString ordner = kalvero::test::freshDir(QStringLiteral("fehlt")) + QLatin1Char('/');
        QVERIFY_THROWS_EXCEPTION(DbError, netzwerkdatei::exklusivOeffnen(ordner));
        // SQLite by default creates a missing file when it opens one, so the test also checks that
        // the failed open left no netzwerk.db behind.
        QVERIFY(!QFile::exists(ordner + QStringLiteral("netzwerk.db")));
    }

    void copyForCallMonitorIsMadeOnceAndNeverReplaced()
    {
        const QString ordner = kalvero::test::freshDir(QStringLiteral("kopie")) + QLatin1Char('/');
        netzwerkdatei::erstellenWennFehlt(ordner);
        const QString kopie = netzwerkdatei::kopieFuerAnrufmonitor(ordner);
        // The first call makes the copy while SQLDatenbankname is still kalvero. The original is
        // then changed to geaendert, and the second call must leave the copy with the old value.
        netzwerkdatei::kopieAnlegen(ordner);
        QVERIFY(QFile::exists(kopie));
        {
            auto db = Connection::openSqlite(ordner + QStringLiteral("netzwerk.db"), QStringLiteral("spaeter"));
            db->exec(QStringLiteral("UPDATE localsysdat SET SQLDatenbankname = 'geaendert'"));
        }
        netzwerkdatei::kopieAnlegen(ordner);
        auto db = Connection::openSqlite(kopie, QStringLiteral("kopie"));
        QCOMPARE(db->scalar(QStringLiteral("SELECT SQLDatenbankname FROM localsysdat")).toString(),
                 QStringLiteral("kalvero"));
    }

    // SQLite takes a file of zero bytes for a valid empty database, so a plain open would succeed
    // without any settings table. The exclusive open therefore has to refuse it, while
    // erstellenWennFehlt has to fill it with the one default row.
    void emptyFileIsReplacedLikeAMissingOne()
    {
        const QString ordner = kalvero::test::freshDir(QStringLiteral("nullbyte")) + QLatin1Char('/');
        QFile leer(ordner + QStringLiteral("netzwerk.db"));
        QVERIFY(leer.open(QIODevice::WriteOnly));
        leer.close();
        QVERIFY_THROWS_EXCEPTION(DbError, netzwerkdatei::exklusivOeffnen(ordner));

        netzwerkdatei::erstellenWennFehlt(ordner);
        auto gehalten = netzwerkdatei::exklusivOeffnen(ordner);
        QCOMPARE(gehalten->scalar(QStringLiteral("SELECT count(*) FROM localsysdat")).toInt(), 1);
    }

    // A damaged file and a file held by another program both make the exclusive open fail, but
    // they need different messages. This one must contain the path and the word beschädigt, and
    // must not blame another program.
    void damagedFileIsNamedAsDamagedNotAsHeld()
    {
        const QString ordner = kalvero::test::freshDir(QStringLiteral("kaputt")) + QLatin1Char('/');
        QFile kaputt(ordner + QStringLiteral("netzwerk.db"));
        QVERIFY(kaputt.open(QIODevice::WriteOnly));
        kaputt.write(QByteArray(4096, 'x'));
        kaputt.close();
        try {
            netzwerkdatei::exklusivOeffnen(ordner);
            QFAIL("a damaged settings file was opened");
        } catch (const DbError &fehler) {
            QVERIFY2(fehler.message().contains(QStringLiteral("beschädigt")), qPrintable(fehler.message()));
            QVERIFY2(fehler.message().contains(ordner + QStringLiteral("netzwerk.db")),
                qPrintable(fehler.message()));
            QVERIFY2(
                !fehler.message().contains(QStringLiteral("anderes Programm")), qPrintable(fehler.message()));
        }
    }

    // The copy after a start holds the settings as they were; a missing, empty or damaged file
    // is put back from it with a message, a sound one is left alone; without a copy an empty file
    // is made anew (with a message) and a missing one silently (a new installation).
    void restoredFromTheLastGoodCopy_data()
    {
        QTest::addColumn<int>("schaden"); // 0 none, 1 missing, 2 empty, 3 damaged
        QTest::addColumn<bool>("kopieDa");
        QTest::addColumn<QString>("meldung"); // part of the message; empty: none
        // 1 means that the changed settings survived or came back from the copy, 0 that a new file
        // with default values was made.
        QTest::addColumn<int>("netzwerk"); // Netzwerk afterwards
        QTest::newRow("sound file") << 0 << true << QString() << 1;
        QTest::newRow("missing, copy")
            << 1 << true << QStringLiteral("fehlten. Sie wurden aus der Kopie") << 1;
        QTest::newRow("empty, copy") << 2 << true << QStringLiteral("waren leer. Sie wurden aus der Kopie")
                                     << 1;
        QTest::newRow("damaged, copy")
            << 3 << true << QStringLiteral("waren beschädigt. Sie wurden aus der Kopie") << 1;
        QTest::newRow("empty, no copy")
            << 2 << false << QStringLiteral("waren leer und es gab keine Kopie") << 0;
        QTest::newRow("missing, no copy") << 1 << false << QString() << 0;
    }
    // Each row goes through the same steps: make the file, set Netzwerk to 1, write the copy if
    // wanted, do the damage, recover, check. For "damaged, copy" the file is overwritten with x,
    // the message names the damage and the copy, the damaged file is kept as
    // netzwerk.db.beschaedigt, and Netzwerk reads 1 again. For "empty, no copy" nothing holds the
    // 1 any more, so it reads 0.
    void restoredFromTheLastGoodCopy()
    {
        QFETCH(int, schaden);
        QFETCH(bool, kopieDa);
        QFETCH(QString, meldung);
        QFETCH(int, netzwerk);
        const QString ordner = kalvero::test::freshDir(QStringLiteral("letzte")) + QLatin1Char('/');
        const QString datei = netzwerkdatei::dateiname(ordner);
        netzwerkdatei::erstellenWennFehlt(ordner);
        {
            // The copy is written through the connection that holds the file, after the update, so
            // it contains Netzwerk = 1. The block then releases the file before it is damaged and
            // opened again.
            auto gehalten = netzwerkdatei::exklusivOeffnen(ordner);
            gehalten->exec(QStringLiteral("UPDATE localsysdat SET Netzwerk = 1"));
            if (kopieDa)
                netzwerkdatei::letzteGuteKopieSchreiben(ordner, *gehalten);
        }
        // The settings include a password column, so neither the group nor others may read or
        // write the copy. The mask leaves the owner's rights and the execute bits out of the
        // comparison.
        if (kopieDa)
            QCOMPARE(QFile::permissions(netzwerkdatei::letzteGuteKopie(ordner))
                    & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                QFile::Permissions());
        if (schaden == 1) {
            QVERIFY(QFile::remove(datei));
        } else if (schaden >= 2) {
            // Truncating alone gives the empty file of case 2; case 3 then fills it with bytes
            // that are no SQLite database.
            QFile f(datei);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (schaden == 3)
                f.write(QByteArray(8192, 'x'));
        }

        const QString text = netzwerkdatei::wiederherstellenOderAnlegen(ordner);
        // Every text contains the empty string, so a row that expects no message needs its own
        // check that the text is empty.
        if (meldung.isEmpty())
            QVERIFY2(text.isEmpty(), qPrintable(text));
        else
            QVERIFY2(text.contains(datei) && text.contains(meldung), qPrintable(text));
        // Only a damaged file is set aside under this name; a missing or empty one leaves nothing
        // worth keeping.
        QCOMPARE(QFile::exists(datei + QStringLiteral(".beschaedigt")), schaden == 3);
        // The exclusive open must succeed in every case, which also shows that recovery has let go
        // of the file. The count guards against a second settings row.
        auto gehalten = netzwerkdatei::exklusivOeffnen(ordner);
        QCOMPARE(gehalten->scalar(QStringLiteral("SELECT Netzwerk FROM localsysdat")).toInt(), netzwerk);
        QCOMPARE(gehalten->scalar(QStringLiteral("SELECT COUNT(*) FROM localsysdat")).toInt(), 1);
    }
};

// Supplies a main() without a GUI application. The .moc include after it is needed because the
// Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestNetzwerkdatei)
#include "tst_netzwerkdatei.moc"
