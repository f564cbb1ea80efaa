/*
 * Checks that the table EmailAdressen, an index of the contacts' mail addresses, follows every
 * kind of change to stamm. Triggers in the database keep it, and the full reconcile serves as the
 * yardstick: a test changes contacts, takes the index as text, reconciles and expects the same
 * text again. Further tests take databases whose triggers are missing or of an older kind through
 * sicherstellen, which brings them up to date. The birthday register's counter is tested along
 * with it, as its triggers go through the same replacement on PostgreSQL.
 */
#include "../core/hauptdatenbank.h"
#include "dbadmin/emailadressindex.h"
#include "dbadmin/geburtstagskalenderstand.h"
#include "dbadmin/zaehlertabelle.h"
#include "platform/db/connection.h"
#include "platform/db/values.h"
#include "testenv.h"

#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

// Every row of the index with its ID, in ID order.
QStringList indexzeilen(db::Connection &db)
{
    QStringList zeilen;
    QSqlQuery abfrage = db.exec(u"SELECT ID, Referenz, Email, Nachname, Vorname, KeinNewsletter, Kundennummer"
                                " FROM EmailAdressen ORDER BY ID"_s);
    while (abfrage.next()) {
        QStringList werte { abfrage.value(0).toString(), db::formatKey(abfrage.value(1).toDouble()) };
        // The columns Email, Nachname and Vorname. A NULL gets a sign of its own so that it cannot
        // be mistaken for empty text.
        for (int spalte = 2; spalte < 5; ++spalte)
            werte << (abfrage.isNull(spalte) ? u"∅"_s : abfrage.value(spalte).toString());
        werte << (abfrage.value(5).toBool() ? u"ja"_s : u"nein"_s)
              << (abfrage.isNull(6) ? u"∅"_s : abfrage.value(6).toString());
        zeilen << werte.join(u'|');
    }
    return zeilen;
}

// Two contacts; the first with all three addresses, the second with one.
void kontakteAnlegen(db::Connection &db)
{
    // Gives four index rows: three for the first contact and one for the second, whose NULL and
    // empty address count as none. The third address belongs to the partner, so its row carries
    // Maier and Jo instead of the contact's name.
    db.exec(u"INSERT INTO stamm (Referenz, Kundennummer, Nachname, Vorname, EMail, EMail2, EMail3,"
            " NachnameLebenspartner, VornameLebenspartner, KeinNewsletter) VALUES"
            " (1, 'K1', 'Müller', 'Eva', 'eva@example.org', 'eva2@example.org', 'jo@example.org', 'Maier',"
            " 'Jo', FALSE),"
            " (2, 'K2', 'Schmidt', 'Paul', 'paul@example.org', NULL, '', NULL, NULL, FALSE)"_s);
}

// PostgreSQL: the mail index's insert trigger and the birthday register's triggers as they were
// made before they ran once per statement.
void zeilentriggerAnlegen(db::Connection &db)
{
    // The name stays the same and only the kind of trigger changes, so the old one has to be
    // dropped before it can be created again. The mail index's update and delete triggers are not
    // touched; they run once per row in the current layout too.
    db.exec(u"DROP TRIGGER emailadressen_insert ON stamm"_s);
    db.exec(u"CREATE TRIGGER emailadressen_insert AFTER INSERT ON stamm FOR EACH ROW"
            " EXECUTE FUNCTION emailadressen_abgleich()"_s);
    // arg() replaces every %1 in the text, so the event lands both in the trigger's name and in
    // its AFTER clause.
    for (const QString ereignis : { u"insert"_s, u"update"_s, u"delete"_s }) {
        db.exec(u"DROP TRIGGER geburtstagskalender_geburtsdaten_%1 ON Geburtsdaten"_s.arg(ereignis));
        db.exec(u"CREATE TRIGGER geburtstagskalender_geburtsdaten_%1 AFTER %1 ON Geburtsdaten FOR EACH ROW"
                " EXECUTE FUNCTION geburtstagskalender_geaendert()"_s.arg(ereignis));
    }
}

// The names of all triggers of both registers that run once per row: six after
// zeilentriggerAnlegen, two once sicherstellen has replaced the old ones.
QStringList alleZeilentrigger(db::Connection &db)
{
    return schema::zaehlertabelle::zeilenweiseTrigger(db, u"emailadressen"_s)
        + schema::zaehlertabelle::zeilenweiseTrigger(db, u"geburtstagskalender_geburtsdaten"_s);
}

} // namespace

// The tests start from new main databases that already have the triggers; those about older
// databases first take them away or swap them.
class TestEmailAdressindex : public QObject
{
    Q_OBJECT

private slots:
    // Whatever a contact's change, the index the triggers keep is the one the full reconcile gives.
    void triggerHaltenDenAbgleich_data()
    {
        // The engine is a column written out here, because the rows are every change on every
        // engine: twelve changes on two engines make 24 rows.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("aenderung");
        QTest::addColumn<QString>("erwartet");
        QTest::addColumn<QString>("entfernt");
        struct Aenderung
        {
            // erwartet is a piece of text that the index must contain after the change, entfernt
            // one that must be gone; an empty entfernt skips that check. The pieces leave out the
            // ID and begin with the separator, so |2| matches the contact's Referenz and not an ID
            // of 2, which stands at the start of its line.
            const char *name;
            QString sql;
            QString erwartet;
            QString entfernt;
        };
        // One change for each column that the index takes over, plus insert, delete and a save
        // that sets EMail to itself. The insert fills EMail3 alone, so the one new row has to
        // carry the partner's name and must not show the contact's.
        const Aenderung aenderungen[] = {
            { "insert",
                u"INSERT INTO stamm (Referenz, Nachname, Vorname, EMail3, NachnameLebenspartner)"
                " VALUES (3, 'Neu', 'Ina', 'p@example.org', 'Partner')"_s,
                u"|3|p@example.org|Partner|∅|nein|∅"_s, u"|3|p@example.org|Neu"_s },
            { "email", u"UPDATE stamm SET EMail = 'neu@example.org' WHERE Referenz = 1"_s,
                u"|1|neu@example.org|Müller|Eva|"_s, u"|eva@example.org"_s },
            { "email2", u"UPDATE stamm SET EMail2 = 'p2@example.org' WHERE Referenz = 2"_s,
                u"|2|p2@example.org|Schmidt|Paul|"_s, QString() },
            { "email3", u"UPDATE stamm SET EMail3 = NULL WHERE Referenz = 1"_s, u"|1|eva2@example.org|"_s,
                u"jo@example.org"_s },
            { "nachname", u"UPDATE stamm SET Nachname = 'Möller' WHERE Referenz = 1"_s,
                u"|1|eva2@example.org|Möller|Eva|"_s, u"|Müller|"_s },
            { "vorname", u"UPDATE stamm SET Vorname = NULL WHERE Referenz = 2"_s,
                u"|2|paul@example.org|Schmidt|∅|"_s, u"|Paul|"_s },
            { "partner", u"UPDATE stamm SET NachnameLebenspartner = 'Bauer' WHERE Referenz = 1"_s,
                u"|1|jo@example.org|Bauer|Jo|"_s, u"|Maier|"_s },
            { "newsletter", u"UPDATE stamm SET KeinNewsletter = TRUE WHERE Referenz = 1"_s,
                u"|1|eva@example.org|Müller|Eva|ja|K1"_s, u"|Eva|nein|"_s },
            { "kundennummer", u"UPDATE stamm SET Kundennummer = 'K9' WHERE Referenz = 2"_s,
                u"|2|paul@example.org|Schmidt|Paul|nein|K9"_s, u"|K2"_s },
            { "referenz", u"UPDATE stamm SET Referenz = 7 WHERE Referenz = 2"_s, u"|7|paul@example.org|"_s,
                u"|2|"_s },
            { "unbeteiligt", u"UPDATE stamm SET EMail = EMail, Ort = 'Bonn' WHERE Referenz = 1"_s,
                u"|1|eva@example.org|Müller|Eva|"_s, QString() },
            { "delete", u"DELETE FROM stamm WHERE Referenz = 1"_s, u"|2|paul@example.org|"_s, u"|1|"_s },
        };
        for (const bool postgres : { false, true }) {
            for (const Aenderung &a : aenderungen)
                QTest::addRow("%s_%s", postgres ? "pg" : "sqlite", a.name)
                    << postgres << a.sql << a.erwartet << a.entfernt;
        }
    }

    void triggerHaltenDenAbgleich()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, aenderung);
        QFETCH(QString, erwartet);
        QFETCH(QString, entfernt);
        const auto db = neueHauptdatenbank(postgres);
        kontakteAnlegen(*db);
        // Makes sure that the triggers worked for the insert, before the change itself is judged.
        QCOMPARE(indexzeilen(*db).size(), 4);
        db->exec(aenderung);
        // Taken before the reconcile, so it shows what the triggers alone have done.
        const QStringList gehalten = indexzeilen(*db);
        const QString alle = gehalten.join(u'\n');
        QVERIFY2(alle.contains(erwartet), qPrintable(alle));
        if (!entfernt.isEmpty())
            QVERIFY2(!alle.contains(entfernt), qPrintable(alle));
        // The reconcile must find nothing to do. As the text includes the IDs, replacing a row by
        // an equal one would fail as well.
        schema::emailadressindex::abgleichen(*db);
        QCOMPARE(indexzeilen(*db), gehalten);
    }

    // A save that changes no column of the index leaves its rows (and their IDs) alone.
    void unveraenderteZeilenBleiben_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void unveraenderteZeilenBleiben()
    {
        KALVERO_ENGINE_ROW();
        const auto db = neueHauptdatenbank(postgres);
        kontakteAnlegen(*db);
        const QStringList vorher = indexzeilen(*db);
        // Changes the second address of contact 1, that is the row at index 1. The other three,
        // also those of the same contact, must still be there with their IDs.
        db->exec(u"UPDATE stamm SET EMail2 = 'anders@example.org' WHERE Referenz = 1"_s);
        const QStringList nachher = indexzeilen(*db);
        QCOMPARE(nachher.size(), 4);
        for (const QString &zeile : { vorher.at(0), vorher.at(2), vorher.at(3) })
            QVERIFY2(nachher.contains(zeile), qPrintable(zeile));
    }

    // The full reconcile mends what was written with the triggers missing: stale rows, second
    // copies and missing rows; rows that are right keep their ID.
    void abgleichRichtetAlteZeilen_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void abgleichRichtetAlteZeilen()
    {
        KALVERO_ENGINE_ROW();
        const auto db = neueHauptdatenbank(postgres);
        kontakteAnlegen(*db);
        const QStringList richtig = indexzeilen(*db);
        // Doubles the whole index: each of the four rows gets a copy with a higher ID.
        db->exec(
            u"INSERT INTO EmailAdressen (Referenz, Email, Nachname, Vorname, KeinNewsletter, Kundennummer)"
            " SELECT Referenz, Email, Nachname, Vorname, KeinNewsletter, Kundennummer FROM EmailAdressen"_s);
        // Adds a row for a contact that does not exist and one with an empty address for a contact
        // that does.
        db->exec(
            u"INSERT INTO EmailAdressen (Referenz, Email, Nachname) VALUES (5, 'weg@example.org', 'Alt'),"
            " (2, '', 'Schmidt')"_s);
        // Removes the original and the copy made above, so this address is missing altogether.
        db->exec(u"DELETE FROM EmailAdressen WHERE Email = 'eva2@example.org'"_s);
        schema::emailadressindex::abgleichen(*db);
        const QStringList gerichtet = indexzeilen(*db);
        // Of each pair the older row survives, so the three originals lead with their IDs
        // unchanged. The missing address is written anew, gets the highest ID and therefore comes
        // last.
        QCOMPARE(gerichtet.mid(0, 3), QStringList({ richtig.at(0), richtig.at(2), richtig.at(3) }));
        QCOMPARE(gerichtet.size(), 4);
        QVERIFY2(gerichtet.at(3).endsWith(u"|1|eva2@example.org|Müller|Eva|nein|K1"_s),
            qPrintable(gerichtet.at(3)));
    }

    // A database from before the triggers gets them and a reconciled index in one go.
    void sicherstellenLegtAnUndGleichtAb_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void sicherstellenLegtAnUndGleichtAb()
    {
        KALVERO_ENGINE_ROW();
        const auto db = neueHauptdatenbank(postgres);
        // PostgreSQL wants the table named when a trigger is dropped, SQLite does not accept that;
        // pick() chooses the text for the engine in use.
        for (const char *name : { "emailadressen_insert", "emailadressen_update", "emailadressen_delete" })
            db->exec(db->pick(u"DROP TRIGGER %1"_s, u"DROP TRIGGER %1 ON stamm"_s).arg(QLatin1String(name)));
        kontakteAnlegen(*db);
        // Written without triggers, the contacts leave the index empty. This is the state that
        // sicherstellen has to mend.
        QCOMPARE(indexzeilen(*db), QStringList());
        // True means that triggers were missing, were created and the index was reconciled; the
        // second call finds everything in place and returns false.
        QVERIFY(schema::emailadressindex::sicherstellen(*db));
        QCOMPARE(indexzeilen(*db).size(), 4);
        QVERIFY(!schema::emailadressindex::sicherstellen(*db));
        // The delete takes the three rows of contact 1 with it, which shows that the new triggers
        // are at work and not just the reconcile.
        db->exec(u"DELETE FROM stamm WHERE Referenz = 1"_s);
        QCOMPARE(indexzeilen(*db).size(), 1);
    }

    // PostgreSQL: a database whose mail index and birthday register triggers still run once per
    // row (as made before) gets the per-statement ones at the next connect, without a full
    // reconcile; they write and count exactly as the row triggers did.
    void zeilentriggerWerdenErsetzt()
    {
        KALVERO_REQUIRE_POSTGRES();
        const auto db = neueHauptdatenbank(true);
        namespace stand = schema::geburtstagskalenderstand;
        zeilentriggerAnlegen(*db);
        // The result is false although triggers are replaced: the old ones kept the index right,
        // so no full reconcile is due.
        QVERIFY(!schema::emailadressindex::sicherstellen(*db));
        QVERIFY(!stand::sicherstellen(*db));
        // Of the mail index's triggers only the insert one changes its kind; update and delete are
        // expected to go on running once per row. The birthday register keeps none of that kind.
        QCOMPARE(schema::zaehlertabelle::zeilenweiseTrigger(*db, u"emailadressen"_s),
            QStringList({ u"emailadressen_update"_s, u"emailadressen_delete"_s }));
        QVERIFY(!schema::zaehlertabelle::zeilenweiseTrigger(*db, u"geburtstagskalender_geburtsdaten"_s).size());

        // Two contacts in one statement, so the new trigger has to handle several rows in a single
        // run.
        kontakteAnlegen(*db);
        QCOMPARE(indexzeilen(*db).size(), 4);
        const QStringList gehalten = indexzeilen(*db);
        schema::emailadressindex::abgleichen(*db);
        QCOMPARE(indexzeilen(*db), gehalten);

        // The counter goes up by the number of rows, not of statements: three inserted make 3, a
        // delete without a hit adds nothing, two updated make 5 and three deleted make 8.
        const qint64 vorher = stand::stand(*db).toLongLong();
        db->exec(u"INSERT INTO Geburtsdaten (GebGUID, Referenz) VALUES ('{A}', 1), ('{B}', 1), ('{C}', 2)"_s);
        QCOMPARE(stand::stand(*db).toLongLong(), vorher + 3);
        db->exec(u"DELETE FROM Geburtsdaten WHERE Referenz = 7"_s);
        db->exec(u"UPDATE Geburtsdaten SET GebKal = TRUE WHERE Referenz = 1"_s);
        QCOMPARE(stand::stand(*db).toLongLong(), vorher + 5);
        db->exec(u"DELETE FROM Geburtsdaten"_s);
        QCOMPARE(stand::stand(*db).toLongLong(), vorher + 8);
    }

    // PostgreSQL: while a transaction at another workstation reads the tables, the connect does
    // not wait for it (every other reader would queue behind the wait): the old triggers stay,
    // and a later connect replaces them.
    void zeilentriggerBleibenBeiGesperrterTabelle()
    {
        KALVERO_REQUIRE_POSTGRES();
        const QString name = u"zeilentrigger_gesperrt"_s;
        // The database gets a name so that the second connection can open the same one.
        const auto db = neueHauptdatenbank(true, name);
        zeilentriggerAnlegen(*db);
        const QStringList alt = alleZeilentrigger(*db);
        QCOMPARE(alt.size(), 6);
        {
            const auto andere = db::Connection::openPostgres(testserver(name), name + u"_andere"_s);
            // Starts as true, so the check after the transaction fails if the calls inside were
            // never reached.
            bool angelegt = true;
            andere->transaction([&] {
                // Reading takes a lock on each table that PostgreSQL holds until the transaction
                // ends. Dropping a trigger needs an exclusive lock, which conflicts with it.
                andere->exec(u"SELECT COUNT(*) FROM stamm"_s);
                andere->exec(u"SELECT COUNT(*) FROM Geburtsdaten"_s);
                // The second call runs only if the first returned false. That is the expected
                // case, so both registers are tried while the tables are locked.
                angelegt = schema::emailadressindex::sicherstellen(*db)
                    || schema::geburtstagskalenderstand::sicherstellen(*db);
            });
            QVERIFY(!angelegt);
        }
        // Not one trigger may be missing: giving up halfway, after the drop and before the create,
        // would leave the index without upkeep.
        QCOMPARE(alleZeilentrigger(*db), alt);
        // 0 is PostgreSQL's value for waiting without a limit. The connection must not keep a
        // shorter limit, or later statements would fail where they should wait.
        QCOMPARE(db->scalar(u"SHOW lock_timeout"_s).toString(), u"0"_s);
        // The other connection is closed by now, so the replacement succeeds. It still returns
        // false, since no reconcile was needed.
        QVERIFY(!schema::emailadressindex::sicherstellen(*db));
        QVERIFY(!schema::geburtstagskalenderstand::sicherstellen(*db));
        QCOMPARE(alleZeilentrigger(*db), QStringList({ u"emailadressen_update"_s, u"emailadressen_delete"_s }));
    }

    // Rows that the sqlite3 program writes (it knows nothing of the program's functions) are
    // indexed by the triggers as well.
    void zeilenDesSqlite3Programms()
    {
        const auto db = neueHauptdatenbank(false);
        kontakteAnlegen(*db);
        QProcess sqlite3;
        // The triggers now run inside another process, which has none of the functions that a
        // connection of the program may register. The test's own connection stays open meanwhile.
        // If the sqlite3 program cannot be started, waitForFinished returns false and the test
        // fails.
        sqlite3.start(u"sqlite3"_s,
            { db->database().databaseName(),
                u"INSERT INTO stamm (Referenz, Nachname, EMail) VALUES (900, 'Groß', 'gross@example.org');"
                " UPDATE stamm SET EMail = 'eva@example.com' WHERE Referenz = 1;"
                " DELETE FROM stamm WHERE Referenz = 2;"_s });
        QVERIFY(sqlite3.waitForFinished(30000));
        QCOMPARE(sqlite3.exitCode(), 0);
        QCOMPARE(sqlite3.readAllStandardError(), QByteArray());
        QStringList adressen;
        QSqlQuery abfrage = db->exec(u"SELECT Email FROM EmailAdressen ORDER BY Email"_s);
        while (abfrage.next())
            adressen << abfrage.value(0).toString();
        // The two untouched addresses of contact 1, its changed one and the new contact's; contact
        // 2 is gone. eva2@ sorts before eva@ because the digit comes before the @ sign in byte
        // order.
        QCOMPARE(adressen,
            QStringList({ u"eva2@example.org"_s, u"eva@example.com"_s, u"gross@example.org"_s,
                u"jo@example.org"_s }));
        // The outside changes must leave the same index as the full reconcile, IDs included.
        const QStringList gehalten = indexzeilen(*db);
        schema::emailadressindex::abgleichen(*db);
        QCOMPARE(indexzeilen(*db), gehalten);
    }
};

// Databases and a child process need the event loop classes of QCoreApplication but no window
// system.
QTEST_GUILESS_MAIN(TestEmailAdressindex)
#include "tst_emailadressindex.moc"
