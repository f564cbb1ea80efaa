/*
 * Creates databases and roles on a real PostgreSQL server, analyses the SQLite main database,
 * copies it over and compares the two sides. Neuanlage works with the administrator's access,
 * while the takeover itself logs in as the newly created role. An Arbeitsdatenbank in the test's
 * own folder keeps a status for each table, which the checks read back; progress lines collect in
 * m_protokoll or in a local list. Tests that create server objects first remove leftovers by name,
 * since databases and roles outlive a failed run. The last test runs the takeover in a child
 * process, so that it can be killed without ending the test program.
 */
#include "core/start/netzwerkdatei.h"
#include "dbadmin/dateianalyse.h"
#include "dbadmin/datenuebernahme.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "dbadmin/serverdatenbank.h"
#include "platform/app/error.h"
#include "platform/crypto/passwordhash.h"
#include "platform/crypto/protector.h"
#include "testenv.h"
#include "uebernahmefixture.h"

#include <QProcess>
#include <QtTest>
#include <csignal>

using namespace Qt::StringLiterals;
using namespace kalvero;
using namespace kalvero::schema;

namespace {

// Host and port travel in one string, so host "db" and port 5432 give "db:5432". The fields are
// server, user and password, in that order; the password stays empty here.
serverdatenbank::Zugang administrator()
{
    return { u"%1:%2"_s.arg(test::postgresHost()).arg(test::postgresPort()), test::postgresUser(), {} };
}

// Connects to the maintenance database and not to the one under test, because PostgreSQL cannot
// drop a database from a session that is connected to it.
std::shared_ptr<db::Connection> alsAdministrator(const QString &name)
{
    return serverdatenbank::verbinden(administrator(), serverdatenbank::wartungsdatenbank, name);
}

// Leftovers of an earlier run of the same test.
void entfernen(const QString &datenbank, const QString &rolle)
{
    // Both names go through bezeichner(), because SQL has no placeholders for identifiers and one
    // of the test names contains double quotes.
    auto admin = alsAdministrator(u"aufraeumen"_s);
    admin->exec(u"DROP DATABASE IF EXISTS %1"_s.arg(serverdatenbank::bezeichner(datenbank)));
    // The role goes after the database: PostgreSQL refuses to drop a role that still owns one.
    admin->exec(u"DROP ROLE IF EXISTS %1"_s.arg(serverdatenbank::bezeichner(rolle)));
}

} // namespace

class TestServeruebernahme : public QObject
{
    Q_OBJECT

    QStringList m_protokoll;

    // The returned function holds this object's pointer and appends to m_protokoll, so one list
    // receives the lines of whichever Neuanlage the running test creates.
    serverdatenbank::Neuanlage::Protokoll protokoll()
    {
        return [this](const QString &zeile) { m_protokoll.append(zeile); };
    }

private slots:
    void initTestCase()
    {
        test::prepareEnvironment();
    }
    void init()
    {
        // Qt Test calls init() before each test function and again before each data row. Without
        // the clearing, the second row of createsDatabaseAndRole could pass on a line that the
        // first one logged.
        m_protokoll.clear();
    }

    void createsDatabaseAndRole_data()
    {
        QTest::addColumn<QString>("datenbank");
        QTest::addColumn<QString>("rolle");
        QTest::newRow("plain") << u"kalvero_neu"_s << u"kalvero_buero"_s;
        // Double quotes would end a quoted identifier too early and single quotes a string
        // literal. With both kinds in both names, a statement that inserts a name without escaping
        // fails here.
        QTest::newRow("quotes in both names") << u"Büro \"Nord\" 'alt'"_s << u"o'neil\"s"_s;
    }
    void createsDatabaseAndRole()
    {
        KALVERO_REQUIRE_POSTGRES();
        QFETCH(QString, datenbank);
        QFETCH(QString, rolle);
        entfernen(datenbank, rolle);
        // The apostrophe in the password checks the same for the place where the password is put
        // into a statement.
        serverdatenbank::Neuanlage anlage(administrator(), datenbank, rolle, u"Geheim'1"_s, protokoll());
        anlage.anlegen();
        QVERIFY(anlage.datenbankAngelegt());
        QVERIFY(anlage.rolleAngelegt());

        // This connection stays open until the end of the test and also serves the counts after
        // the rollback. It needs the administrator, because PostgreSQL lets ordinary roles read
        // pg_authid no more than the password verifiers in it.
        auto admin = alsAdministrator(u"pruefen"_s);
        QSqlQuery rollen = admin->exec(
            u"SELECT rolsuper, rolcreaterole, rolcreatedb, rolcanlogin, rolpassword FROM pg_authid WHERE rolname = :n"_s,
            { { u"n"_s, rolle } });
        QVERIFY(rollen.next());
        // The new role must be able to log in and nothing beyond that: no superuser, no creating
        // of roles, no creating of databases.
        QCOMPARE(rollen.value(0).toBool(), false);
        QCOMPARE(rollen.value(1).toBool(), false);
        QCOMPARE(rollen.value(2).toBool(), false);
        QCOMPARE(rollen.value(3).toBool(), true);
        // PostgreSQL stores a SCRAM verifier as the method name, "$" and the iteration count
        // before the salt. The prefix therefore shows that neither clear text nor an MD5 hash was
        // stored, and that 4096 iterations were used.
        QVERIFY(rollen.value(4).toString().startsWith(u"SCRAM-SHA-256$4096:"_s));
        // The column datdba holds the owner's object id, which pg_get_userbyid turns into a name.
        // The database has to belong to the new role and not to the administrator who created it.
        QCOMPARE(admin
                     ->scalar(u"SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = :n"_s,
                         { { u"n"_s, datenbank } })
                     .toString(),
            rolle);
        QVERIFY(
            m_protokoll.contains(u"Verbindungsprüfung für neuen SQL-Benutzer...erfolgreich abgeschlossen"_s));

        // What the run created goes again when the run fails.
        anlage.rueckgaengig();
        // A count gives a row even when nothing matches, so 0 says that the database is gone and
        // not that the query found no result.
        QCOMPARE(
            admin->scalar(u"SELECT count(*) FROM pg_database WHERE datname = :n"_s, { { u"n"_s, datenbank } })
                .toInt(),
            0);
        QCOMPARE(admin->scalar(u"SELECT count(*) FROM pg_roles WHERE rolname = :n"_s, { { u"n"_s, rolle } })
                     .toInt(),
            0);
    }

    void existingDatabaseIsRefusedBeforeAnythingIsCreated()
    {
        KALVERO_REQUIRE_POSTGRES();
        entfernen(u"schon_da"_s, u"neue_rolle"_s);
        // The database has to exist before the Neuanlage is asked about it, while the role must
        // not, or the count at the end would find one that this run did not create.
        test::createPostgresDatabase(u"schon_da"_s);
        serverdatenbank::Neuanlage anlage(
            administrator(), u"schon_da"_s, u"neue_rolle"_s, u"x"_s, protokoll());
        QVERIFY(anlage.datenbankVorhanden());
        try {
            // When anlegen() returns normally, QFAIL records the failure and leaves the test
            // function, so the checks below run after a refusal and not after a success.
            anlage.anlegen();
            QFAIL("an existing database was not refused");
        } catch (const Error &e) {
            QCOMPARE(e.message(),
                u"Datenbank ist bereits vorhanden, bitte einen anderen Datenbanknamen vergeben"_s);
        }
        QVERIFY(!anlage.rolleAngelegt());
        // The flag is the object's own word; the server is asked as well, in case a role was
        // created without being noted.
        QCOMPARE(alsAdministrator(u"pruefen"_s)
                     ->scalar(u"SELECT count(*) FROM pg_roles WHERE rolname = 'neue_rolle'"_s)
                     .toInt(),
            0);
    }

    void roleWithServerRightsIsRefused()
    {
        KALVERO_REQUIRE_POSTGRES();
        // The role name passed here is a mere filler. The role under test is the administrator's
        // own, which a cleanup must not try to drop.
        entfernen(u"fuer_admin"_s, u"x"_s);
        serverdatenbank::Neuanlage anlage(
            administrator(), u"fuer_admin"_s, test::postgresUser(), u"x"_s, protokoll());
        // The administrator's role already exists and has rights over the whole server. The
        // refusal must come before the database is created, which the flag on the next line
        // confirms.
        QVERIFY_THROWS_EXCEPTION(Error, anlage.anlegen());
        QVERIFY(!anlage.datenbankAngelegt());
    }

    void analysisOfASoundDatabaseFindsNothing()
    {
        const QString ordner = test::freshDir(u"gesund"_s) + u'/';
        auto haupt = db::Connection::openSqlite(ordner + u"persdat.db"_s, u"gesund"_s);
        createMainDatabase(*haupt);
        // A fixed date makes the file name predictable: 18 December 2026 gives
        // verarbeitung2026_12_18.db, which is checked below.
        dateianalyse::Arbeitsdatenbank arbeit(
            dateianalyse::Arbeitsdatenbank::dateiname(ordner, QDate(2026, 12, 18)));
        QStringList bericht;
        // Of the three callbacks just the first is set; it collects the report lines. They become
        // the failure message, so a failed check shows what the analysis objected to.
        const auto ergebnis = dateianalyse::analysieren(*haupt, ordner + u"persdat.db"_s, arbeit, ordner,
            { [&](const QString &z) { bericht.append(z); }, {}, {} });
        QVERIFY2(ergebnis.fehlerfrei(), qPrintable(bericht.join(u'\n')));
        QVERIFY(ergebnis.fremdeTabellen.isEmpty());
        QVERIFY(bericht.contains(u"Es wurden alle erwarteten Tabellen gefunden"_s));
        QVERIFY(bericht.contains(u"Es wurden alle erwarteten Primärschlüssel gefunden"_s));
        QCOMPARE(dateianalyse::urteil(ergebnis), u"Die Diagnose ergab keine Fehler"_s);
        // The analysis leaves these two text files in the folder it was given, beside the
        // database.
        QVERIFY(QFile::exists(ordner + u"prepsqltext.txt"_s));
        QVERIFY(QFile::exists(ordner + u"kontrollwerte.txt"_s));
        QVERIFY(arbeit.datei().endsWith(u"verarbeitung2026_12_18.db"_s));
        arbeit.entfernen();
        // The object still knows its path after entfernen(), so datei() can be asked whether the
        // file has gone.
        QVERIFY(!QFile::exists(arbeit.datei()));
    }

    void analysisFindsMissingTableWrongKeyAndForeignTable()
    {
        const QString ordner = test::freshDir(u"kaputt"_s) + u'/';
        auto haupt = db::Connection::openSqlite(ordner + u"persdat.db"_s, u"kaputt"_s);
        createMainDatabase(*haupt);
        // Three separate kinds of damage follow, and each must end up in its own list: a missing
        // table, a table with another key, and a table the catalogue does not know. SQLite
        // compares table names without regard to case, so lower case is enough here.
        haupt->exec(u"DROP TABLE zeitraum"_s);
        haupt->exec(u"DROP TABLE filialen"_s);
        // The table is created again under its old name, so it counts as present and its primary
        // key is what the analysis reports.
        haupt->exec(
            u"CREATE TABLE filialen (filiale VARCHAR(50) NOT NULL, stellennummer VARCHAR(20) NOT NULL, "
            "PRIMARY KEY (stellennummer, filiale))"_s);
        haupt->exec(u"CREATE TABLE notizzettel (nr INTEGER PRIMARY KEY, text TEXT)"_s);
        dateianalyse::Arbeitsdatenbank arbeit(
            dateianalyse::Arbeitsdatenbank::dateiname(ordner, QDate(2026, 12, 18)));
        QStringList bericht;
        const auto ergebnis = dateianalyse::analysieren(
            *haupt, {}, arbeit, ordner, { [&](const QString &z) { bericht.append(z); }, {}, {} });
        // A table known to the catalogue is reported in the spelling the program uses, "Zeitraum"
        // or "FILIALEN", although the statements above wrote it in lower case. The foreign table
        // keeps the spelling found in the file. Comparing whole lists also rules out additional
        // findings.
        QCOMPARE(ergebnis.fehlendeTabellen, QStringList { u"Zeitraum"_s });
        QCOMPARE(ergebnis.falscheSchluessel, QStringList { u"FILIALEN"_s });
        QCOMPARE(ergebnis.fremdeTabellen, QStringList { u"notizzettel"_s });
        QVERIFY(bericht.contains(u"Tabelle fehlt Zeitraum"_s));
        QVERIFY(bericht.contains(u"Es fehlen Tabellen: 1"_s));
        QVERIFY(bericht.contains(u"Primärschlüssel falsch in Tabelle FILIALEN"_s));
        QVERIFY(bericht.contains(u"Unstimmigkeiten bei Primärschlüsseln in Tabellen: 1"_s));
        QVERIFY(dateianalyse::urteil(ergebnis).startsWith(u"Es wurden Fehler diagnostiziert."_s));
        // The foreign table is entered in the work database too, marked by its sort key, so it can
        // be told apart from the tables of the catalogue.
        QCOMPARE(
            arbeit.verbindung()
                .scalar(u"SELECT \"Sortierschlüssel\" FROM VBTabellen WHERE Tabellenname = 'notizzettel'"_s)
                .toInt(),
            dateianalyse::sortierschluesselFremd);
        // A second run on the same day empties the work tables and never doubles the reference list.
        dateianalyse::analysieren(*haupt, {}, arbeit, ordner, {});
        QCOMPARE(arbeit.verbindung().scalar(u"SELECT count(*) FROM KontrollwerteTabellen"_s).toInt(),
            int(dateianalyse::kontrollwerte().size()));
    }

    void takeoverCopiesEveryRow()
    {
        KALVERO_REQUIRE_POSTGRES();
        const QString ordner = test::freshDir(u"uebernahme"_s) + u'/';
        // The returned connection stays open, as it is both the source of the takeover and the
        // side to compare with afterwards.
        auto haupt = uebernahmefixture::fuellen(ordner + u"persdat.db"_s, u"quelle"_s);
        entfernen(u"uebernahme_ziel"_s, u"uebernahme_rolle"_s);
        serverdatenbank::Neuanlage anlage(
            administrator(), u"uebernahme_ziel"_s, u"uebernahme_rolle"_s, u"pw"_s, protokoll());
        anlage.anlegen();

        dateianalyse::Arbeitsdatenbank arbeit(
            dateianalyse::Arbeitsdatenbank::dateiname(ordner, QDate::currentDate()));
        QStringList bericht;
        // The takeover gets the access of the new role, not the administrator's, so it also proves
        // that the role's rights are enough to build and fill the tables.
        const serverdatenbank::Zugang rolle { administrator().server, u"uebernahme_rolle"_s, u"pw"_s };
        const int abgebrochen
            = datenuebernahme::automatischeUebernahme(*haupt, ordner + u"persdat.db"_s, arbeit, ordner, rolle,
                u"uebernahme_ziel"_s, {}, { [&](const QString &z) { bericht.append(z); }, {}, {}, {}, {} });
        QVERIFY2(abgebrochen == 0, qPrintable(bericht.join(u'\n')));
        // Status 1 marks a table that was taken over. Looking for other values finds a failed
        // table even if the returned number had missed it.
        QCOMPARE(
            arbeit.verbindung().scalar(u"SELECT count(*) FROM VBTabellen WHERE Status <> 1"_s).toInt(), 0);

        auto ziel = serverdatenbank::verbinden(rolle, u"uebernahme_ziel"_s, u"ziel"_s);
        const LayoutReport layout = checkLayout(*ziel);
        QVERIFY2(layout.complete(), qPrintable(layout.description()));
        // Walking through the catalogue rather than through the report means that a table which
        // was silently skipped is noticed too.
        for (const auto &tabelle : mainCatalogue().tables()) {
            const auto quelle = uebernahmefixture::tabellenbild(*haupt, tabelle.name);
            const auto server = uebernahmefixture::tabellenbild(*ziel, tabelle.name);
            // Two empty tables would have equal images and prove nothing, so the source must have
            // at least one row.
            QVERIFY2(quelle.zeilen > 0, qPrintable(tabelle.name));
            QCOMPARE(server.zeilen, quelle.zeilen);
            QVERIFY2(server.pruefsumme == quelle.pruefsumme, qPrintable(tabelle.name));
        }
        // Clear passwords do not travel as they are: the login's as its hash, a mail password protected.
        QSqlQuery personal = ziel->exec(
            u"SELECT password, emailbenutzerpasswort FROM personal WHERE password IS NOT NULL"_s);
        QVERIFY(personal.next());
        // The hash cannot be turned back, so the known clear text is verified against it.
        QVERIFY(verifyPassword(uebernahmefixture::klartextAnmeldung(), personal.value(0).toString()));
        QVERIFY(Protector::isProtected(personal.value(1).toString()));
        // Protection, unlike the hash, has to be reversible, as a mail password is needed in clear
        // text to log in to a mail server.
        QCOMPARE(
            Protector::instance().unprotect(personal.value(1).toString()), uebernahmefixture::klartextMail());

        // An auto number goes on after the largest copied key.
        const qlonglong groesster = ziel->scalar(u"SELECT max(id) FROM gespr"_s).toLongLong();
        QCOMPARE(
            ziel->scalar(u"INSERT INTO gespr DEFAULT VALUES RETURNING id"_s).toLongLong(), groesster + 1);
        // By default PostgreSQL does not drop a database that other sessions are using, so this
        // connection is given up before the rollback.
        ziel.reset();
        anlage.rueckgaengig();
    }

    // A column of a type the map does not know: its statement fails and counts, the table's copy
    // fails, and the run does not end as a clean takeover.
    void failedStatementCountsAsFailure()
    {
        KALVERO_REQUIRE_POSTGRES();
        const QString ordner = test::freshDir(u"unbekannt"_s) + u'/';
        auto haupt = db::Connection::openSqlite(ordner + u"persdat.db"_s, u"unbekannt"_s);
        createMainDatabase(*haupt);
        // SQLite accepts any word as a column type, so the unknown type gets into the source
        // without an error and first matters when the server table is built.
        haupt->exec(u"ALTER TABLE wohnst ADD COLUMN lage GEOMETRY"_s);
        // The row gives the copy something to transfer into the column that could not be created
        // on the server.
        haupt->exec(u"INSERT INTO wohnst (wohnstatus, lage) VALUES ('Eigentum', 'x')"_s);
        entfernen(u"unbekannt_ziel"_s, u"unbekannt_rolle"_s);
        serverdatenbank::Neuanlage anlage(
            administrator(), u"unbekannt_ziel"_s, u"unbekannt_rolle"_s, u"pw"_s, protokoll());
        anlage.anlegen();
        dateianalyse::Arbeitsdatenbank arbeit(
            dateianalyse::Arbeitsdatenbank::dateiname(ordner, QDate::currentDate()));
        QStringList bericht;
        const int abgebrochen = datenuebernahme::automatischeUebernahme(*haupt, ordner + u"persdat.db"_s,
            arbeit, ordner, { administrator().server, u"unbekannt_rolle"_s, u"pw"_s }, u"unbekannt_ziel"_s,
            {}, { [&](const QString &z) { bericht.append(z); }, {}, {}, {}, {} });
        QCOMPARE(abgebrochen, 1);
        // The two spaces before NULL are intended: for an unknown type the map yields no type
        // name, and the statement is logged exactly as it was sent.
        QVERIFY(bericht.contains(u"Fehler bei: ALTER TABLE \"wohnst\" ADD \"lage\"  NULL"_s));
        // Only the beginning is compared, because a reason may follow the table name.
        QVERIFY(std::any_of(bericht.cbegin(), bericht.cend(),
            [](const QString &z) { return z.startsWith(u"Importproblem bei Tabelle: WOHNST"_s); }));
        // A failed table has status 2, where the complete takeover above expects 1.
        QCOMPARE(arbeit.verbindung()
                     .scalar(u"SELECT Status FROM VBTabellen WHERE Tabellenname = 'WOHNST'"_s)
                     .toInt(),
            2);
        anlage.rueckgaengig();
    }

    // A takeover killed half-way switches nothing: the workstation stays on SQLite, and a
    // second run into a new database takes every row over.
    void killedTakeoverLeavesWorkstationOnSqlite()
    {
        KALVERO_REQUIRE_POSTGRES();
        const QString ordner = test::freshDir(u"abbruch"_s) + u'/';
        // The filled file is wanted here, not the connection. Releasing it at once leaves the file
        // to the child processes, which open it themselves.
        uebernahmefixture::fuellen(ordner + u"persdat.db"_s, u"abbruchquelle"_s).reset();
        netzwerkdatei::erstellenWennFehlt(ordner);
        const QString einstellungen = netzwerkdatei::dateiname(ordner);
        for (const QString &name : { u"abbruch_eins"_s, u"abbruch_zwei"_s })
            entfernen(name, u"abbruch_rolle"_s);
        // The child reads its arguments by position, so this order is a contract with its main
        // function. The last one tells it where to halt: 20 is used for the run to be killed, 0
        // for the run that goes through.
        auto argumente = [&](const QString &datenbank, int anhalten) {
            return QStringList { ordner + u"persdat.db"_s, ordner, administrator().server,
                test::postgresUser(), datenbank, u"abbruch_rolle"_s, u"pw"_s, einstellungen,
                QString::number(anhalten) };
        };

        QProcess kind;
        kind.start(QStringLiteral(UEBERNAHMEKIND), argumente(u"abbruch_eins"_s, 20));
        QByteArray ausgabe;
        // Output may arrive in pieces, so it is gathered until the word is complete. The loop also
        // ends when the child exits or stays silent for two minutes (120000 ms); the check after
        // it then fails with the child's error output.
        while (!ausgabe.contains("HALT") && kind.waitForReadyRead(120000))
            ausgabe += kind.readAllStandardOutput();
        QVERIFY2(ausgabe.contains("HALT"), kind.readAllStandardError().constData());
        ::kill(pid_t(kind.processId()), SIGKILL);
        QVERIFY(kind.waitForFinished());
        // QProcess reports death by a signal as CrashExit. A child that had finished by itself
        // would give NormalExit, and then the test would not have interrupted anything.
        QCOMPARE(kind.exitStatus(), QProcess::CrashExit);

        auto pruefen = [&] {
            auto datei = db::Connection::openSqlite(einstellungen, u"einstellungen"_s);
            return datei->exec(u"SELECT Internetverbindung, SQLDatenbankname FROM localsysdat"_s);
        };
        {
            // The block ends the query before the second child starts. An unfinished SELECT holds
            // a read lock in SQLite, which could keep the child from writing to the settings file.
            QSqlQuery zeile = pruefen();
            QVERIFY(zeile.next());
            QCOMPARE(zeile.value(0).toBool(), false);
        }

        // execute() waits for the child and returns its exit code; a child that cannot be started
        // or crashes gives a negative number, so 0 stands for a complete run.
        QCOMPARE(QProcess::execute(QStringLiteral(UEBERNAHMEKIND), argumente(u"abbruch_zwei"_s, 0)), 0);
        {
            QSqlQuery zeile = pruefen();
            QVERIFY(zeile.next());
            QCOMPARE(zeile.value(0).toBool(), true);
            // The name matters as much as the switch: the workstation must point to the second
            // database, not to the half-filled first one.
            QCOMPARE(zeile.value(1).toString(), u"abbruch_zwei"_s);
        }
        auto quelle = db::Connection::openSqlite(ordner + u"persdat.db"_s, u"abbruchvergleich"_s);
        auto ziel = serverdatenbank::verbinden(
            { administrator().server, u"abbruch_rolle"_s, u"pw"_s }, u"abbruch_zwei"_s, u"abbruchziel"_s);
        // Three tables are enough here, as takeoverCopiesEveryRow compares the whole catalogue.
        // The checksum covers the text of all rows, so a missing row would change it as well.
        for (const QString &tabelle : { u"stamm"_s, u"TermineNeu"_s, u"abschl"_s })
            QCOMPARE(uebernahmefixture::tabellenbild(*ziel, tabelle).pruefsumme,
                uebernahmefixture::tabellenbild(*quelle, tabelle).pruefsumme);
    }
};

// The main function creates a QCoreApplication, so no display is needed. The .moc file has to be
// included after it because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestServeruebernahme)
#include "tst_serveruebernahme.moc"
