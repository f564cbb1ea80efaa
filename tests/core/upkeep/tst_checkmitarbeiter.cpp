/*
 * Checks that checkmitarbeiter keeps an adviser row (number 1000) and an administrator row in
 * Personal, fed from the adviser's data in sysdat, and that anfangspasswoerter hands out lasting
 * passwords for each installation. The tests build a new Datenmodul, set sysdat and any existing
 * staff by SQL, run the check and compare the whole table as text. sysdat is therefore always
 * prepared before the call that reads it. The rename tests also save through tablesysdat, where
 * the save alone must carry the new name over to the staff row.
 */
#include "../programmfixturen.h"
#include "core/upkeep/checkmitarbeiter.h"
#include "pflegefixturen.h"
#include "platform/app/installationsettings.h"
#include "platform/crypto/passwordhash.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::ColumnType;
using kalvero::db::Connection;

namespace {

// Two different values, so that a mix-up of the two rows shows when the hashes are verified.
const Anfangspasswoerter testpasswoerter { u"berater-start"_s, u"admin-start"_s };
// Has a time of day on purpose: CreatedTime must keep 09:30:12, while Eintrittsdatum must drop it.
const QDateTime startzeit(QDate(2026, 12, 17), QTime(9, 30, 12));

// Changes the existing settings row and does not create one, so sysdat must already be filled. The
// mail sender is set to NULL so that checkmitarbeiter has a gap to close; a test that needs a
// sender sets it afterwards.
void beraterdatenSetzen(Connection &db)
{
    db.exec(u"UPDATE sysdat SET FBNachname = 'Sommer', FBVorname = 'Lena', FBStrasse = 'Hauptstr. 1', FBPLZ "
            u"= '70173',"
            " FBOrt = 'Stuttgart', FBEmail = 'lena@example.de', EmailBenutzerPasswort = 'geschuetzt:abc',"
            " EmailSMTPPort = 587, PersonalnummerMailversand = NULL"_s);
}

// Every staff row as "number|surname|login|enabled".
QStringList personal(Connection &db)
{
    QStringList zeilen;
    // Sorted by number, so the lists compare in a fixed order and first() is the row with the
    // lowest number, 1000 in the adviser tests. A NULL login shows as empty text, as in
    // "5|administrator||an".
    QSqlQuery abfrage = db.exec(
        u"SELECT Personalnummer, Nachname, LoginName, Enabled FROM Personal ORDER BY Personalnummer"_s);
    while (abfrage.next())
        zeilen.append(u"%1|%2|%3|%4"_s.arg(abfrage.value(0).toString(), abfrage.value(1).toString(),
            abfrage.value(2).toString(),
            kalvero::db::fromDb(abfrage.value(3), ColumnType::Bool).toBool() ? u"an"_s : u"aus"_s));
    return zeilen;
}

QString gespeichertesPasswort(Connection &db, int nummer)
{
    return db.scalar(u"SELECT Password FROM Personal WHERE Personalnummer = :nr"_s, { { u"nr"_s, nummer } })
        .toString();
}

} // namespace

class TestCheckmitarbeiter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void leereTabelle_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void leereTabelle()
    {
        // Supplies the variable postgres from the current row, which the next line uses to choose
        // the engine.
        KALVERO_ENGINE_ROW();
        Datenmodul modul(postgres);
        Connection &db = modul.db();
        beraterdatenSetzen(db);
        checkmitarbeiter(modul.dm, testpasswoerter, startzeit);

        // In an empty table both rows are made enabled. The login is first name, dot, surname:
        // Lena and Sommer give "Lena.Sommer".
        QCOMPARE(personal(db),
            (QStringList {
                u"1000|Sommer|Lena.Sommer|an"_s, u"9999|Administrator|Admin.Administrator|an"_s }));
        // The sender was NULL, so it now points to the new adviser.
        QCOMPARE(db.scalar(u"SELECT PersonalnummerMailversand FROM sysdat"_s).toInt(), 1000);
        QSqlQuery berater
            = db.exec(u"SELECT Schreibzeichen, Strasse, Postleitzahl, Ort, Email, EmailFirma,"
                      " EmailBenutzerPasswort, EmailSMTPPort, beiEmailEmpfangmiteinbeziehen, CreatedTime,"
                      " Eintrittsdatum FROM Personal WHERE Personalnummer = 1000"_s);
        QVERIFY(berater.next());
        // The initials come from first name and surname, L and S.
        QCOMPARE(berater.value(0).toString(), u"LS"_s);
        QCOMPARE(berater.value(1).toString(), u"Hauptstr. 1"_s);
        QCOMPARE(berater.value(2).toString(), u"70173"_s);
        QCOMPARE(berater.value(3).toString(), u"Stuttgart"_s);
        // The one address from sysdat fills both the private and the company field.
        QCOMPARE(berater.value(4).toString(), u"lena@example.de"_s);
        QCOMPARE(berater.value(5).toString(), u"lena@example.de"_s);
        // The stored password is copied as it stands, still in its protected form, and is not
        // protected a second time.
        QCOMPARE(berater.value(6).toString(), u"geschuetzt:abc"_s);
        QCOMPARE(berater.value(7).toInt(), 587);
        // Read through fromDb because the raw value of a truth or time column can differ between
        // the engines.
        QVERIFY(kalvero::db::fromDb(berater.value(8), ColumnType::Bool).toBool());
        QCOMPARE(kalvero::db::fromDb(berater.value(9), ColumnType::DateTime).toDateTime(), startzeit);
        // The entry date is the start day at midnight: 17 December 09:30:12 becomes 17 December
        // 00:00.
        QCOMPARE(kalvero::db::fromDb(berater.value(10), ColumnType::DateTime).toDateTime(),
            QDateTime(startzeit.date(), QTime(0, 0)));
        QCOMPARE(db.scalar(u"SELECT Schreibzeichen FROM Personal WHERE Personalnummer = 9999"_s).toString(),
            u"AA"_s);
        // The passwords are kept as hashes of the installation's initial passwords, never in clear.
        QVERIFY(kalvero::verifyPassword(testpasswoerter.berater, gespeichertesPasswort(db, 1000)));
        QVERIFY(kalvero::verifyPassword(testpasswoerter.administrator, gespeichertesPasswort(db, 9999)));
        QVERIFY(!gespeichertesPasswort(db, 9999).contains(testpasswoerter.administrator));
    }

    void vorhandeneZeilen_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("vorher");
        QTest::addColumn<QStringList>("danach");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            // The surname is compared without regard to case, so row 5 counts as the administrator
            // and no row 9999 is added.
            QTest::addRow("%s: \"administrator\" in lower case counts", engine)
                << postgres
                << u"INSERT INTO Personal (Personalnummer, Nachname, Enabled) VALUES (1000, 'Sommer', TRUE),"
                   " (5, 'administrator', TRUE)"_s
                << QStringList { u"5|administrator||an"_s, u"1000|Sommer||an"_s };
            // The surname decides, not the login: "Chef" still has the administrator's login but
            // does not count. As 9999 is taken, the new row gets 10000.
            QTest::addRow("%s: renamed administrator: a new one, disabled", engine)
                << postgres
                << u"INSERT INTO Personal (Personalnummer, Nachname, LoginName, Enabled) VALUES"
                   " (1000, 'Sommer', 'x', TRUE), (9999, 'Chef', 'Admin.Administrator', TRUE)"_s
                << QStringList { u"1000|Sommer|x|an"_s, u"9999|Chef|Admin.Administrator|an"_s,
                       u"10000|Administrator|Admin.Administrator|aus"_s };
            // Number 9999 is free again and is used. Because the table already held staff, the row
            // is made disabled, unlike in the empty table of leereTabelle, so nobody gains a
            // working administrator login unasked.
            QTest::addRow("%s: deleted administrator: a new one, disabled", engine)
                << postgres
                << u"INSERT INTO Personal (Personalnummer, Nachname, LoginName, Enabled) VALUES"
                   " (1000, 'Sommer', 'x', TRUE)"_s
                << QStringList { u"1000|Sommer|x|an"_s, u"9999|Administrator|Admin.Administrator|aus"_s };
            // A missing adviser comes back enabled even beside existing staff, while the
            // administrator row that is there keeps its disabled state.
            QTest::addRow("%s: deleted adviser row is made again", engine)
                << postgres
                << u"INSERT INTO Personal (Personalnummer, Nachname, LoginName, Enabled) VALUES"
                   " (9999, 'Administrator', 'Admin.Administrator', FALSE)"_s
                << QStringList { u"1000|Sommer|Lena.Sommer|an"_s,
                       u"9999|Administrator|Admin.Administrator|aus"_s };
        }
    }

    void vorhandeneZeilen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, vorher);
        QFETCH(QStringList, danach);
        Datenmodul modul(postgres);
        Connection &db = modul.db();
        beraterdatenSetzen(db);
        // Must come after beraterdatenSetzen, which sets the sender to NULL. The 5 lets the last
        // check tell a kept value from the 1000 that would be filled in.
        db.exec(u"UPDATE sysdat SET PersonalnummerMailversand = 5"_s);
        db.exec(vorher);
        checkmitarbeiter(modul.dm, testpasswoerter, startzeit);
        QCOMPARE(personal(db), danach);
        // An existing mail sender is never changed.
        QCOMPARE(db.scalar(u"SELECT PersonalnummerMailversand FROM sysdat"_s).toInt(), 5);
    }

    // The first connect made the adviser's row from the shipped settings row (".Mustermann");
    // the name entered in the options renames it in the same save, and so does the next start
    // for a row made so by an earlier version. A login changed by hand stays.
    void beraterzeileFolgtDenOptionen_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("inDenOptionen");
        QTest::addColumn<QString>("loginVorher");
        QTest::addColumn<QString>("loginDanach");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: saved in the options", engine)
                << postgres << true << u".Mustermann"_s << u"Lena.Sommer"_s;
            QTest::addRow("%s: at the next start", engine)
                << postgres << false << u".Mustermann"_s << u"Lena.Sommer"_s;
            // Only the login is protected here. The names, initials and FullName still follow the
            // options, as the shared checks further down require.
            QTest::addRow("%s: login changed by hand stays", engine)
                << postgres << true << u"chefin"_s << u"chefin"_s;
        }
    }
    void beraterzeileFolgtDenOptionen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, inDenOptionen);
        QFETCH(QString, loginVorher);
        QFETCH(QString, loginDanach);
        Datenmodul modul(postgres);
        Connection &db = modul.db();
        // Without a first name the login begins with the dot, which gives the ".Mustermann" that
        // marks a row as made from the shipped settings.
        db.exec(u"UPDATE sysdat SET FBNachname = 'Mustermann', FBVorname = NULL"_s);
        checkmitarbeiter(modul.dm, testpasswoerter, startzeit);
        QCOMPARE(personal(db).first(), u"1000|Mustermann|.Mustermann|an"_s);
        // For the first two cases this writes back the same login; only the third one really
        // changes it.
        db.exec(
            u"UPDATE Personal SET LoginName = :l WHERE Personalnummer = 1000"_s, { { u"l"_s, loginVorher } });

        if (inDenOptionen) {
            auto &sysdat = *modul.dm.tablesysdat;
            // Loads the row changed by SQL above, so that the edit starts from the current values.
            sysdat.requery();
            sysdat.edit();
            sysdat.setValue(u"FBVorname"_s, u"Lena"_s);
            // The blanks around the name must be gone in the staff row, which is expected to hold
            // "Sommer" and not " Sommer ".
            sysdat.setValue(u"FBNachname"_s, u" Sommer "_s);
            // No checkmitarbeiter follows in this branch, so the save itself has to rename the
            // staff row.
            sysdat.post();
        } else {
            // Plain SQL goes past tablesysdat and its save, so the staff row keeps the old name
            // until the next check. The requery brings the new values into the table before that
            // check runs.
            beraterdatenSetzen(db);
            modul.dm.tablesysdat->requery();
            checkmitarbeiter(modul.dm, testpasswoerter, startzeit);
        }
        QCOMPARE(personal(db).first(), u"1000|Sommer|%1|an"_s.arg(loginDanach));
        QSqlQuery berater = db.exec(
            u"SELECT Vorname, Schreibzeichen, FullName FROM Personal WHERE Personalnummer = 1000"_s);
        QVERIFY(berater.next());
        QCOMPARE(berater.value(0).toString(), u"Lena"_s);
        QCOMPARE(berater.value(1).toString(), u"LS"_s);
        // FullName takes the new name in all cases, even where the login stays "chefin".
        QCOMPARE(berater.value(2).toString(), u"Lena.Sommer"_s);
        // Still the adviser and the administrator: the row was renamed, not joined by a new one.
        QCOMPARE(db.scalar(u"SELECT COUNT(*) FROM Personal"_s).toInt(), 2);

        // Renamed by hand in the staff window: a later change in the options leaves it.
        db.exec(u"UPDATE Personal SET Nachname = 'Sommer-Berg' WHERE Personalnummer = 1000"_s);
        auto &sysdat = *modul.dm.tablesysdat;
        sysdat.requery();
        sysdat.edit();
        // The staff row says "Sommer-Berg" while the settings said "Sommer". That difference shows
        // the change made by hand, so "Winter" must not reach the row.
        sysdat.setValue(u"FBNachname"_s, u"Winter"_s);
        sysdat.post();
        QCOMPARE(personal(db).first(), u"1000|Sommer-Berg|%1|an"_s.arg(loginDanach));
    }

    void anfangspasswoerterAusDerInstallation()
    {
        // A fresh folder holds no stored passwords, so the first call has to make them.
        const QString ordner = programmordnerDerZeile();
        const Anfangspasswoerter erste = anfangspasswoerter(ordner);
        QCOMPARE(erste.berater.size(), 16);
        QVERIFY(erste.administrator != erste.berater);
        // The second call must find what the first one stored. New values on each call would no
        // longer match the hashes already written to the staff rows.
        const Anfangspasswoerter zweite = anfangspasswoerter(ordner);
        QCOMPARE(zweite.berater, erste.berater);
        QCOMPARE(zweite.administrator, erste.administrator);
        // A value the installer set is taken as it is.
        kalvero::InstallationSettings(ordner).setValue(u"PasswortAdministrator"_s, u"vom-Installateur"_s);
        // The settings are read again on each call, so a value changed between two calls takes
        // effect at once.
        QCOMPARE(anfangspasswoerter(ordner).administrator, u"vom-Installateur"_s);
    }
};

QTEST_GUILESS_MAIN(TestCheckmitarbeiter)
#include "tst_checkmitarbeiter.moc"
