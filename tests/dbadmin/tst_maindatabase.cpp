/*
 * Builds the program's main database on SQLite and PostgreSQL and checks what the creation code
 * promises: tables, seed rows, relations, searching, size limits and the layout report. A slot
 * ending in _data lists the cases, and the slot of the same name runs once for each of them,
 * nearly always with both engines. Tests of creation itself start from openEmpty and call
 * schema::createMainDatabase; tests of the finished tables take a ready copy from openMainDatabase
 * and fill it with their own rows. The schema provider is shared by the whole run, so it is set
 * before the first test and cleared after the last.
 */
#include "../core/hauptdatenbank.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/referenzdaten.h"
#include "dbadmin/schemacatalogue.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "testenv.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

// A new, empty database of the engine under a connection name of its own.
std::shared_ptr<db::Connection> openEmpty(bool postgres)
{
    // The name is unique per test and data row. For the row "sqlite, ISO list" of
    // newDatabaseHasCountries it becomes newdatabasehascountries_sqlite_iso_list. PostgreSQL cuts
    // names after 63 bytes, so long row tags that differ only at the end would meet in one
    // database.
    QString name = u"%1_%2"_s
                       .arg(QString::fromLatin1(QTest::currentTestFunction()),
                           QString::fromLatin1(QTest::currentDataTag()))
                       .toLower();
    // Lower case has to come first, because the pattern would turn capital letters into
    // underscores too. A run such as comma and blank becomes a single underscore.
    name.replace(QRegularExpression(u"[^a-z0-9]+"_s), u"_"_s);
    if (!postgres)
        return db::Connection::openSqlite(test::freshDir(name) + u"/persdat.db"_s, name);
    // PostgreSQL accepts connections only to a database that exists, so it is made first. The same
    // name then serves as database name and connection name.
    test::createPostgresDatabase(name);
    return db::Connection::openPostgres(
        { test::postgresHost(), test::postgresPort(), name, test::postgresUser(), {} }, name);
}

// A main database made here by the function under test.
std::shared_ptr<db::Connection> createdMainDatabase(bool postgres)
{
    auto connection = openEmpty(postgres);
    // No program path is passed here; newDatabaseHasCountries covers the call with one.
    schema::createMainDatabase(*connection);
    return connection;
}

// A copy of the main database that the function made once for the test program.
std::shared_ptr<db::Connection> openMainDatabase(bool postgres)
{
    // Tests rely on finding nothing but the seed rows, for example 12 product groups or a first
    // product number of 1, so rows written by one test must not reach the next.
    return neueHauptdatenbank(postgres);
}

// The engines may hand back dates and yes/no values in different forms. Converting by column type
// lets one expected value serve both.
QVariant readValue(
    db::Connection &connection, const QString &sql, db::ColumnType type, const QVariantMap &params = {})
{
    return db::fromDb(connection.scalar(sql, params), type);
}

qlonglong count(db::Connection &connection, const QString &table)
{
    // A table name cannot be a bound parameter, so it is put into the text as a quoted identifier.
    return connection.scalar(u"SELECT COUNT(*) FROM "_s + connection.quoteIdentifier(table)).toLongLong();
}

} // namespace

// Qt Test calls initTestCase first, then the test slots in the order of their declaration, and
// cleanupTestCase last. The tests do not build on each other, since each opens a database of its
// own.
class TestMainDatabase : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        test::prepareEnvironment();
        // Only the address of the catalogue is handed over, so the catalogue has to outlive the
        // tests, until cleanupTestCase replaces it with null.
        db::setSchemaProvider(&schema::mainCatalogue());
    }

    void cleanupTestCase()
    {
        db::setSchemaProvider(nullptr);
    }

    void createsEveryTableAndColumn_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void createsEveryTableAndColumn()
    {
        // Supplies the local variable postgres from the current data row. A _data slot that writes
        // its own table therefore needs a bool column named "postgres".
        KALVERO_ENGINE_ROW();
        auto connection = createdMainDatabase(postgres);
        // The expectation comes from the catalogue itself, so a table or column added there is
        // tested without a change here. The message names the first one that is missing.
        for (const auto &table : schema::mainCatalogue().tables()) {
            QVERIFY2(connection->tableExists(table.name), qPrintable(table.name));
            for (const auto &column : table.columns)
                QVERIFY2(connection->columnExists(table.name, column.name),
                    qPrintable(table.name + u'.' + column.name));
        }
        // The loops above look at names only. The report also covers views, relations, column
        // types and keys.
        const schema::LayoutReport report = schema::checkLayout(*connection);
        QVERIFY2(report.complete(), qPrintable(report.description()));
    }

    void writesSeedRows_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void writesSeedRows()
    {
        KALVERO_ENGINE_ROW();
        auto connection = createdMainDatabase(postgres);
        auto &c = *connection;
        QCOMPARE(readValue(c, u"SELECT DVersion FROM DBVERSION"_s, db::ColumnType::DateTime).toDateTime(),
            QDateTime(QDate(2020, 8, 26), QTime(0, 0)));
        // The row in DBVERSION exists, as the check before shows, but this date starts out as
        // NULL.
        QVERIFY(c.scalar(u"SELECT DPflege FROM DBVERSION"_s).isNull());
        QCOMPARE(count(c, u"sysdat"_s), 1);
        QCOMPARE(c.scalar(u"SELECT FBNachname FROM sysdat"_s).toString(), u"Mustermann"_s);
        // The umlaut shows that seed texts reach the database in the right encoding.
        QCOMPARE(c.scalar(u"SELECT Statustext FROM RechnungStatus WHERE Status = 4"_s).toString(),
            u"vollständig bezahlt"_s);
        QCOMPARE(c.scalar(u"SELECT ArtderMenge FROM Mengenarten"_s).toString(), u"Stunden"_s);
        QCOMPARE(
            c.scalar(u"SELECT PGText FROM PGruppen WHERE Produktgruppe = 6"_s).toString(), u"Kredite / PK"_s);
        QCOMPARE(count(c, u"PGruppen"_s), 12);
        QCOMPARE(count(c, u"Formeln"_s), 29);
        // The text must arrive character by character, with CR LF as line ends and the blank that
        // stands before the second of them.
        QCOMPARE(c.scalar(u"SELECT Formel FROM Formeln WHERE Berechnungsformel = 1070"_s).toString(),
            u"Sonstige Geschäfte\r\nProvisionBank = BankProvisionFixEUR \r\n"
            "Provision = ProvisionFix oder ProvisionFixNeu gemäß Produktschlüsseleintrag"_s);
        QCOMPARE(count(c, u"Kontaktarten"_s), 21);
        const QVariantMap kind { { u"kind"_s, u"Neukdngespr. bei Kunde"_s } };
        const QDateTime start = readValue(
            c, u"SELECT GBeginn FROM Kontaktarten WHERE Kontaktart = :kind"_s, db::ColumnType::DateTime, kind)
                                    .toDateTime();
        const QDateTime end = readValue(
            c, u"SELECT GEnde FROM Kontaktarten WHERE Kontaktart = :kind"_s, db::ColumnType::DateTime, kind)
                                  .toDateTime();
        // Only the distance between the two times counts, so the test does not depend on the
        // calendar day stored with them: 120 minutes are 7200 seconds.
        QCOMPARE(start.secsTo(end), 120 * 60);
    }

    // Call and mail tables keep the contact key as text; it must meet the Double key of stamm.
    void contactKeyAsTextMeetsReferenz_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void contactKeyAsTextMeetsReferenz()
    {
        KALVERO_ENGINE_ROW();
        auto connection = openMainDatabase(postgres);
        auto &c = *connection;
        c.exec(u"INSERT INTO stamm (Referenz, Nachname) VALUES (:r, 'Köhler')"_s, { { u"r"_s, 1234.0 } });
        const double referenz = c.scalar(u"SELECT Referenz FROM stamm"_s).toDouble();
        // The key is a double, but its text form must have no decimal part: 1234.0 becomes "1234".
        QCOMPARE(db::formatKey(referenz), u"1234"_s);
        c.exec(u"INSERT INTO Email (Kundennummer, EmailBetreff) VALUES (:k, 'Angebot')"_s,
            { { u"k"_s, db::formatKey(referenz) } });
        // The cast goes through BIGINT because SQLite turns a real number straight into '1234.0',
        // which would never equal '1234'. Twenty characters hold any BIGINT, at most 19 digits and
        // a sign.
        const QVariant name
            = c.scalar(u"SELECT s.Nachname FROM Email AS e JOIN stamm AS s "
                       "ON CAST(CAST(s.Referenz AS BIGINT) AS VARCHAR(20)) = e.Kundennummer"_s);
        QCOMPARE(name.toString(), u"Köhler"_s);
    }

    void yesNoReadsBack_data()
    {
        // The cases differ in how the flag gets into the row: as a converted parameter, as an SQL
        // literal, or not at all, which must read as false.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<bool>("expected");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s, bound true", engine)
                << postgres << u"INSERT INTO Konten (KontoNummer, GUV) VALUES (1, :flag)"_s << true;
            QTest::addRow("%s, literal TRUE", engine)
                << postgres << u"INSERT INTO Konten (KontoNummer, GUV) VALUES (1, TRUE)"_s << true;
            QTest::addRow("%s, never set", engine)
                << postgres << u"INSERT INTO Konten (KontoNummer) VALUES (1)"_s << false;
        }
    }

    void yesNoReadsBack()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, insert);
        QFETCH(bool, expected);
        auto connection = openMainDatabase(postgres);
        auto &c = *connection;
        QVariantMap params;
        // Only the first kind of statement has the placeholder, so the others run without
        // parameters.
        if (insert.contains(u":flag"_s))
            params.insert(u"flag"_s, c.toDb(true));
        c.exec(insert, params);
        QCOMPARE(readValue(c, u"SELECT GUV FROM Konten"_s, db::ColumnType::Bool).toBool(), expected);
        // Reading back is not enough, since queries filter on the flag in SQL. In SQLite TRUE is
        // just the number 1, so a stored -1 would not be counted here.
        QCOMPARE(c.scalar(u"SELECT COUNT(*) FROM Konten WHERE GUV = TRUE"_s).toInt(), expected ? 1 : 0);
    }

    void deletingPositionDeletesItsIncome_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void deletingPositionDeletesItsIncome()
    {
        KALVERO_ENGINE_ROW();
        auto connection = openMainDatabase(postgres);
        auto &c = *connection;
        c.exec(u"INSERT INTO depot (Nummer, Referenz) VALUES (7, 1), (8, 1)"_s);
        // Two incomes belong to position 7 and one to position 8, so the deletion must take
        // exactly two of three.
        for (const int position : { 7, 7, 8 }) {
            c.exec(u"INSERT INTO ErtraegeDepot (ID, NummerDepot, Betrag) VALUES (:id, :nr, 12.5)"_s,
                { { u"id"_s, db::newGuid() }, { u"nr"_s, position } });
        }
        // The test deletes from depot only; the income rows have to go by the database's own
        // rules.
        c.exec(u"DELETE FROM depot WHERE Nummer = 7"_s);
        QCOMPARE(c.scalar(u"SELECT COUNT(*) FROM ErtraegeDepot WHERE NummerDepot = 7"_s).toInt(), 0);
        // The income of position 8 must survive, which rules out a deletion that takes too much.
        QCOMPARE(count(c, u"ErtraegeDepot"_s), 1);
    }

    void deletingContactDeletesItsMailings_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void deletingContactDeletesItsMailings()
    {
        KALVERO_ENGINE_ROW();
        auto connection = openMainDatabase(postgres);
        auto &c = *connection;
        c.exec(u"INSERT INTO stamm (Referenz) VALUES (1), (2)"_s);
        // Both contacts have a mailing with Art 2 and the same name. Only a deletion that goes by
        // Referenz leaves the one of contact 2.
        c.exec(u"INSERT INTO Mailings (Art, Referenz, Bezeichnung) "
               "VALUES (1, 1, 'Frühjahr'), (2, 1, 'Sommer'), (2, 2, 'Sommer')"_s);
        c.exec(u"DELETE FROM stamm WHERE Referenz = 1"_s);
        QCOMPARE(c.scalar(u"SELECT COUNT(*) FROM Mailings WHERE Referenz = 1"_s).toInt(), 0);
        QCOMPARE(count(c, u"Mailings"_s), 1);
    }

    void renamedKeyCarriesIntoChildren_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("rename");
        QTest::addColumn<QString>("check");
        QTest::addColumn<QString>("expected");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            // Group 4 comes from the seed rows, so the setup needs the product alone. After the
            // update the product must show 40 without having been touched itself.
            QTest::addRow("%s, product group renumbered", engine)
                << postgres << u"INSERT INTO PRODUKT (Produktschluessel, Produktgruppe) VALUES ('BSV1', 4)"_s
                << u"UPDATE PGruppen SET Produktgruppe = 40 WHERE Produktgruppe = 4"_s
                << u"SELECT Produktgruppe FROM PRODUKT WHERE Produktschluessel = 'BSV1'"_s << u"40"_s;
            // The site has to be inserted before the employee who refers to it.
            QTest::addRow("%s, site renamed", engine)
                << postgres
                << u"INSERT INTO Betriebsstaetten (Betriebsstaette) VALUES ('Köln');"
                   "INSERT INTO Personal (Personalnummer, Betriebsstaette) VALUES (1, 'Köln')"_s
                << u"UPDATE Betriebsstaetten SET Betriebsstaette = 'Köln-Süd'"_s
                << u"SELECT Betriebsstaette FROM Personal WHERE Personalnummer = 1"_s << u"Köln-Süd"_s;
        }
    }

    void renamedKeyCarriesIntoChildren()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, setup);
        QFETCH(QString, rename);
        QFETCH(QString, check);
        QFETCH(QString, expected);
        auto connection = openMainDatabase(postgres);
        auto &c = *connection;
        // Each statement is sent on its own. The split is a plain one: a setup text must have no
        // semicolon inside a literal, and none at the end, as that would give an empty statement.
        for (const auto &statement : setup.split(u';'))
            c.exec(statement);
        c.exec(rename);
        // Comparing as text lets the numeric key 40 and the name Köln-Süd share one column of
        // expected values.
        QCOMPARE(c.scalar(check).toString(), expected);
    }

    void usedProductGroupCannotBeDeleted_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void usedProductGroupCannotBeDeleted()
    {
        KALVERO_ENGINE_ROW();
        auto connection = openMainDatabase(postgres);
        auto &c = *connection;
        c.exec(u"INSERT INTO PRODUKT (Produktschluessel, Produktgruppe) VALUES ('BSV1', 4)"_s);
        // No transaction is open here. Inside one, PostgreSQL would refuse the count that follows
        // until a rollback.
        QVERIFY_THROWS_EXCEPTION(db::DbError, c.exec(u"DELETE FROM PGruppen WHERE Produktgruppe = 4"_s));
        // Still the 12 groups of the seed rows, so the refused deletion removed nothing.
        QCOMPARE(count(c, u"PGruppen"_s), 12);
    }

    // PRODUKT numbers its rows outside the key, as the engines do for their keys.
    void productsGetRunningNumbers_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void productsGetRunningNumbers()
    {
        KALVERO_ENGINE_ROW();
        auto connection = openMainDatabase(postgres);
        auto &c = *connection;
        // The inserts leave out ID, so the database has to assign it, in the order of insertion.
        for (const auto &key : { u"BSV1"_s, u"BSV2"_s })
            c.exec(u"INSERT INTO PRODUKT (Produktschluessel, Produktgruppe) VALUES (:k, 4)"_s,
                { { u"k"_s, key } });
        // Starting at 1 also shows that creating and copying the database used up no product
        // number.
        QCOMPARE(c.scalar(u"SELECT ID FROM PRODUKT WHERE Produktschluessel = 'BSV1'"_s).toInt(), 1);
        QCOMPARE(c.scalar(u"SELECT ID FROM PRODUKT WHERE Produktschluessel = 'BSV2'"_s).toInt(), 2);
    }

    // Names with umlauts, hyphens and reserved words are written and read like any other.
    void namesThatNeedQuotes_data()
    {
        // Each row names a table, its key column with a value, and the awkward column with a value
        // to write and read back.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("keyColumn");
        QTest::addColumn<QVariant>("key");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s, umlaut", engine) << postgres << u"Rechnung"_s << u"Nummerkomplett"_s
                                                << QVariant(u"R20.00001"_s) << u"Kürzung"_s << QVariant(12.5);
            QTest::addRow("%s, umlaut and sharp s", engine)
                << postgres << u"TexteMahnungen"_s << u"ID"_s << QVariant(2) << u"Mahnung1Gruß"_s
                << QVariant(u"Viele Grüße"_s);
            // Without quotes this name would be read as a subtraction, W minus Bezeichnung.
            QTest::addRow("%s, hyphen", engine)
                << postgres << u"WKN"_s << u"ISIN"_s << QVariant(u"DE0005190003"_s) << u"W-Bezeichnung"_s
                << QVariant(u"Bayerische Motoren Werke"_s);
            QTest::addRow("%s, reserved Limit", engine)
                << postgres << u"abschl"_s << u"Nummer"_s << QVariant(3) << u"Limit"_s << QVariant(101.25);
            QTest::addRow("%s, reserved Alter", engine)
                << postgres << u"stamm"_s << u"Referenz"_s << QVariant(5.0) << u"Alter"_s << QVariant(44);
            // DO is reserved in PostgreSQL but not in SQLite, so a missing quote would show on one
            // engine only.
            QTest::addRow("%s, reserved DO", engine) << postgres << u"Personal"_s << u"Personalnummer"_s
                                                     << QVariant(9) << u"DO"_s << QVariant(7.5);
        }
    }

    void namesThatNeedQuotes()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, table);
        QFETCH(QString, keyColumn);
        QFETCH(QVariant, key);
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        auto connection = openMainDatabase(postgres);
        auto &c = *connection;
        const QString t = c.quoteIdentifier(table);
        const QString k = c.quoteIdentifier(keyColumn);
        const QString v = c.quoteIdentifier(column);
        // Names go in quoted and values are bound. Passing all three names to one arg call
        // replaces the markers in a single pass, so a name is not searched for markers again.
        c.exec(u"INSERT INTO %1 (%2, %3) VALUES (:k, :v)"_s.arg(t, k, v),
            { { u"k"_s, key }, { u"v"_s, value } });
        // The catalogue decides how the value is read. Both lookups are dereferenced at once, so a
        // data row may name only tables and columns that the catalogue knows.
        const db::ColumnType type = schema::mainCatalogue().table(table)->column(column)->type;
        // Text is compared because an engine may return another number type than the one bound;
        // 12.5 reads as "12.5" either way.
        QCOMPARE(readValue(c, u"SELECT %1 FROM %2 WHERE %3 = :k"_s.arg(v, t, k), type, { { u"k"_s, key } })
                     .toString(),
            value.toString());
    }

    void textLongerThanColumnIsRefused_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void textLongerThanColumnIsRefused()
    {
        KALVERO_ENGINE_ROW();
        auto connection = openMainDatabase(postgres);
        // The limit is tested through the dataset, whose check has to work for SQLite as well,
        // which does not enforce the length of a VARCHAR.
        db::TableDataset contacts(connection);
        contacts.setTableName(u"stamm"_s);
        contacts.open();
        contacts.append();
        contacts.setValue(u"Referenz"_s, 1.0);
        // The umlaut takes two bytes in UTF-8, so 51 characters are 102 bytes. The limit counts
        // characters: below, 50 umlauts with 100 bytes must pass.
        contacts.setValue(u"Nachname"_s, QString(51, u'ä'));
        // Written as try and catch because the message matters too: it has to name the column for
        // the user to find the entry.
        try {
            contacts.post();
            QFAIL("post accepted a surname of 51 characters");
        } catch (const db::ValidationError &error) {
            QVERIFY2(
                error.message().contains(u"Nachname"_s, Qt::CaseInsensitive), qPrintable(error.message()));
        }
        QCOMPARE(count(*connection, u"stamm"_s), 0);
        // A refused post leaves the new row open for editing, so correcting the one value and
        // posting again is enough; Referenz is still set.
        contacts.setValue(u"Nachname"_s, QString(50, u'ä'));
        contacts.post();
        QCOMPARE(count(*connection, u"stamm"_s), 1);
    }

    // Below the datasets PostgreSQL still enforces the sizes itself.
    void postgresRefusesTextLongerThanColumn()
    {
        KALVERO_REQUIRE_POSTGRES();
        auto connection = openMainDatabase(true);
        // A direct statement bypasses the dataset's check, so the refusal comes from the server.
        QVERIFY_THROWS_EXCEPTION(db::DbError,
            connection->exec(u"INSERT INTO stamm (Referenz, PLZ) "
                             "VALUES (1, '123456')"_s));
        QCOMPARE(count(*connection, u"stamm"_s), 0);
    }

    void searchIgnoresCaseOfUmlauts_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void searchIgnoresCaseOfUmlauts()
    {
        KALVERO_ENGINE_ROW();
        auto connection = openMainDatabase(postgres);
        auto &c = *connection;
        int referenz = 0;
        for (const auto &name : { u"Müller"_s, u"MÜLLER-LÜDENSCHEIDT"_s, u"Mueller"_s, u"Möller"_s })
            c.exec(u"INSERT INTO stamm (Referenz, Nachname) VALUES (:r, :n)"_s,
                { { u"r"_s, ++referenz }, { u"n"_s, name } });
        // The connection supplies the condition for its engine, as SQLite's own LIKE ignores case
        // for ASCII letters only. The rows were written to stamm and are sought through
        // SucheAdressen.
        const QString sql = u"SELECT COUNT(*) FROM SucheAdressen WHERE "_s
            + c.caseInsensitivePrefixMatch(u"Nachname"_s, u"name"_s);
        // "müll" finds Müller and MÜLLER-LÜDENSCHEIDT. Mueller does not count, because ü and ue
        // stay different, and neither does Möller.
        QCOMPARE(c.scalar(sql, { { u"name"_s, u"müll"_s } }).toInt(), 2);
        QCOMPARE(c.scalar(sql, { { u"name"_s, u"MÖ"_s } }).toInt(), 1);
    }

    void newDatabaseHasCountries_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("mitDatei");
        for (const bool postgres : { false, true }) {
            QTest::addRow("%s, shipped country file", postgres ? "postgres" : "sqlite") << postgres << true;
            QTest::addRow("%s, ISO list", postgres ? "postgres" : "sqlite") << postgres << false;
        }
    }

    // The options' country codes and the address input need the countries from the first day.
    void newDatabaseHasCountries()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, mitDatei);
        // Without a country file the ISO list is the only source, so an empty list leaves nothing
        // to test.
        if (!mitDatei && schema::laenderAusIsoCodes().isEmpty())
            QSKIP("package iso-codes not installed");
        // The path ends in a slash because the file name is appended to it directly. In the case
        // without a file the directory stays empty.
        const QString programmpfad = test::freshDir(u"programm_%1_%2"_s.arg(postgres).arg(mitDatei)) + u'/';
        if (mitDatei) {
            // The file object lives only in this block, so its destructor writes out and closes
            // the file before createMainDatabase reads it.
            QFile datei(programmpfad + u"laenderneu.txt"_s);
            QVERIFY(datei.open(QIODevice::WriteOnly));
            // Each country takes 17 lines, one field per line. The empty fifth line of Austria has
            // to stay, or the fields after it would move up by one.
            datei.write("D\r\nDeutschland\r\nEUR\r\n049\r\n1,5\r\nDE\r\nDeutschland\r\nGermany\r\n"
                        "Allemagne\r\nDEU\r\n276\r\n.de\r\nD\r\n276\r\nEUR\r\nD\r\nD\r\n"
                        "A\r\nÖsterreich\r\nEUR\r\n043\r\n\r\nAT\r\nÖsterreich\r\nAustria\r\n"
                        "Autriche\r\nAUT\r\n040\r\n.at\r\nA\r\n040\r\nEUR\r\nA\r\nA\r\n");
        }
        auto connection = openEmpty(postgres);
        schema::createMainDatabase(*connection, programmpfad);
        if (mitDatei) {
            // Two blocks in the file give two rows, so the ISO list is not added on top of a
            // country file.
            QCOMPARE(count(*connection, u"Laender"_s), 2);
            QCOMPARE(connection->scalar(u"SELECT Land FROM Laender WHERE Laenderkuerzel = 'A'"_s).toString(),
                u"Österreich"_s);
        } else {
            // Only a lower bound, because the list belongs to an installed package and can change.
            // Its keys are two-letter codes such as FR, while the file above uses D and A.
            QVERIFY(count(*connection, u"Laender"_s) > 200);
            QCOMPARE(connection->scalar(u"SELECT LandGerman FROM Laender WHERE Laenderkuerzel = 'FR'"_s)
                         .toString(),
                u"Frankreich"_s);
        }
    }

    void leavesDatabaseWithTablesAlone_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void leavesDatabaseWithTablesAlone()
    {
        KALVERO_ENGINE_ROW();
        auto connection = openEmpty(postgres);
        auto &c = *connection;
        // One table with a row is enough to make the database count as used, even though its
        // layout is far from complete.
        c.exec(u"CREATE TABLE stamm (Referenz REAL PRIMARY KEY, Nachname VARCHAR(50))"_s);
        c.exec(u"INSERT INTO stamm VALUES (1, 'Weiß')"_s);
        QVERIFY_THROWS_EXCEPTION(schema::LayoutError, schema::createMainDatabase(c));
        QCOMPARE(c.scalar(u"SELECT Nachname FROM stamm"_s).toString(), u"Weiß"_s);
        // The refusal must come before anything is created, so no other table may have appeared.
        QVERIFY(!c.tableExists(u"sysdat"_s));
        const schema::LayoutReport report = schema::checkLayout(c);
        QVERIFY(!report.empty);
        QVERIFY(!report.complete());
        // A table that is absent is listed as a table; one that exists but lacks columns is listed
        // by column, in the form table.column.
        QVERIFY(report.missingTables.contains(u"sysdat"_s));
        QVERIFY(!report.missingTables.contains(u"stamm"_s));
        QVERIFY(report.missingColumns.contains(u"stamm.Kundennummer"_s));
        QVERIFY(report.description().contains(u"sysdat"_s));
    }

    void reportsWhatIsMissing_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("missingColumn");
        QTest::addColumn<QString>("missingView");
        QTest::addColumn<QString>("missingRelation");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s, column dropped", engine)
                << postgres << u"ALTER TABLE stamm DROP COLUMN Email3"_s << u"stamm.Email3"_s << QString()
                << QString();
            QTest::addRow("%s, view dropped", engine)
                << postgres << u"DROP VIEW SuchePLZ"_s << QString() << u"SuchePLZ"_s << QString();
            // Dropping the child table takes its relation along. The column cell stays empty
            // because the columns of a missing table are not reported one by one.
            QTest::addRow("%s, child table dropped", engine)
                << postgres << u"DROP TABLE Mailings"_s << QString() << QString() << u"MailingsStamm"_s;
        }
    }

    void reportsWhatIsMissing()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, change);
        QFETCH(QString, missingColumn);
        QFETCH(QString, missingView);
        QFETCH(QString, missingRelation);
        auto connection = openMainDatabase(postgres);
        // The e-mail address triggers read the column, so SQLite would refuse to drop it.
        if (change.contains(u"DROP COLUMN"_s)) {
            // PostgreSQL ties a trigger to its table and needs the ON part, which SQLite does not
            // accept.
            for (const char *trigger :
                { "emailadressen_insert", "emailadressen_update", "emailadressen_delete" })
                connection->exec(connection->pick(u"DROP TRIGGER %1"_s, u"DROP TRIGGER %1 ON stamm"_s)
                                     .arg(QLatin1String(trigger)));
        }
        connection->exec(change);
        const schema::LayoutReport report = schema::checkLayout(*connection);
        QVERIFY(!report.complete());
        // The lists must match exactly: an empty cell demands an empty list, so one loss may not
        // show up under other headings.
        QCOMPARE(
            report.missingColumns, missingColumn.isEmpty() ? QStringList() : QStringList { missingColumn });
        QCOMPARE(report.missingViews, missingView.isEmpty() ? QStringList() : QStringList { missingView });
        QCOMPARE(report.missingRelations,
            missingRelation.isEmpty() ? QStringList() : QStringList { missingRelation });
        // Something missing must not be reported as something wrong as well.
        QVERIFY(report.wrongColumnTypes.isEmpty());
        QVERIFY(report.wrongKeys.isEmpty());
    }

    // A temporary table of the same name is invisible to the emptiness check but catches the
    // seed rows, after every table has been created; none of them must stay behind.
    void failedCreationLeavesDatabaseEmpty_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void failedCreationLeavesDatabaseEmpty()
    {
        KALVERO_ENGINE_ROW();
        auto connection = openEmpty(postgres);
        // Both engines look up a plain name among temporary tables first. The seed row for sysdat
        // thus meets a table that has only the column Nummer, and the insert fails.
        connection->exec(u"CREATE TEMPORARY TABLE sysdat (Nummer INTEGER)"_s);
        QVERIFY_THROWS_EXCEPTION(db::DbError, schema::createMainDatabase(*connection));
        // All tables existed by the time of the failure, so this holds only if creation and seed
        // rows share one transaction; both engines can roll back CREATE TABLE.
        QVERIFY(schema::checkLayout(*connection).empty);
        // The function has to end its transaction itself when it fails, or the caller's next
        // statements would run inside it.
        QVERIFY(!connection->inTransaction());
    }
};

// The tests run with a core application and need no display. The include below is required because
// a class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(TestMainDatabase)
#include "tst_maindatabase.moc"
