/*
 * Tests the database layer: conversion of values to and from their stored form, display texts, and
 * how a Connection behaves on SQLite and PostgreSQL. The conversion and display tests need no
 * database and are tables of input and expected output. Most others open a freshly seeded database
 * through open(), once per engine by way of a postgres column. The transaction tests judge by the
 * rows left in Protokoll, whose Text is unique, so that a repeated text serves as a ready-made
 * failure.
 */
#include "dbfixture.h"
#include "platform/db/connection.h"
#include "platform/db/displayformat.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"
#include "testenv.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

using namespace kalvero;
using db::ColumnType;
using db::Dialect;

class TestConnection : public QObject
{
    Q_OBJECT

    std::shared_ptr<db::Connection> open(bool postgres)
    {
        // A new database per call, so the row counts below start from an empty Protokoll whatever
        // ran before.
        return test::openTestDatabase(postgres);
    }

private slots:
    void initTestCase()
    {
        test::prepareEnvironment();
    }

    void formatKey_data()
    {
        QTest::addColumn<double>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole number has no decimals") << 1234.0 << QStringLiteral("1234");
        // QString::number with its default six digits would give 9.87654e+07 here.
        QTest::newRow("large key") << 98765432.0 << QStringLiteral("98765432");
        // Rounded, not cut: dropping the decimals would give 1233, a different key.
        QTest::newRow("float noise is rounded away") << 1233.9999999 << QStringLiteral("1234");
    }

    void formatKey()
    {
        QFETCH(double, key);
        QFETCH(QString, text);
        QCOMPARE(db::formatKey(key), text);
    }

    void newGuidIsUpperCaseWithBraces()
    {
        // Eight digits, three groups of four and one of twelve make 38 characters with hyphens and
        // braces; lower-case digits do not match.
        static const QRegularExpression form(
            QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$"));
        const QString guid = db::newGuid();
        QVERIFY2(form.match(guid).hasMatch(), qPrintable(guid));
        QVERIFY(guid != db::newGuid());
    }

    void storedForm_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<ColumnType>("type");
        // The dialect travels as an int and is turned back into a Dialect in storedForm.
        QTest::addColumn<int>("dialect");
        QTest::addColumn<QVariant>("stored");
        // The 900 milliseconds show whether seconds are cut or rounded: 23:59:58 is expected,
        // while rounding would give 23:59:59.
        const QDateTime dt(QDate(2023, 12, 31), QTime(23, 59, 58, 900));
        const int sqlite = int(Dialect::Sqlite), pg = int(Dialect::Postgres);
        // SQLite has no boolean storage class, so yes is stored as the integer 1.
        QTest::newRow("yes on sqlite is 1") << QVariant(true) << ColumnType::Bool << sqlite << QVariant(1);
        QTest::newRow("yes on postgres is boolean")
            << QVariant(true) << ColumnType::Bool << pg << QVariant(true);
        QTest::newRow("date keeps its time, whole seconds")
            << QVariant(dt) << ColumnType::DateTime << pg << QVariant(QStringLiteral("2023-12-31 23:59:58"));
        QTest::newRow("a date alone gets midnight")
            << QVariant(QDate(2024, 1, 2)) << ColumnType::DateTime << sqlite
            << QVariant(QStringLiteral("2024-01-02 00:00:00"));
        // 0.123456 becomes 0.1235 as Currency; the row after it keeps the same number whole as a
        // Double.
        QTest::newRow("currency rounded to four decimals")
            << QVariant(0.123456) << ColumnType::Currency << sqlite << QVariant(0.1235);
        QTest::newRow("double kept") << QVariant(0.123456) << ColumnType::Double << pg << QVariant(0.123456);
        QTest::newRow("guid upper-cased") << QVariant(QStringLiteral("{ab-cd}")) << ColumnType::Guid << sqlite
                                          << QVariant(QStringLiteral("{AB-CD}"));
        QTest::newRow("null stays null") << QVariant() << ColumnType::Long << pg << QVariant();
    }

    void storedForm()
    {
        QFETCH(QVariant, value);
        QFETCH(ColumnType, type);
        QFETCH(int, dialect);
        QFETCH(QVariant, stored);
        const QVariant actual = db::toDb(value, type, Dialect(dialect));
        // Checked apart from the values, so that null and a zero or empty value cannot pass for
        // each other.
        QCOMPARE(actual.isNull(), stored.isNull());
        QCOMPARE(actual, stored);
    }

    void readForm_data()
    {
        QTest::addColumn<QVariant>("raw");
        QTest::addColumn<ColumnType>("type");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("sqlite date text")
            << QVariant(QStringLiteral("2024-05-06 07:08:09")) << ColumnType::DateTime
            << QVariant(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        // The T is taken like a blank, and the 250 milliseconds are dropped, as toDb drops its
        // 900.
        QTest::newRow("date text with T and fraction")
            << QVariant(QStringLiteral("2024-05-06T07:08:09.250")) << ColumnType::DateTime
            << QVariant(QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)));
        QTest::newRow("date text alone is midnight")
            << QVariant(QStringLiteral("2024-02-29")) << ColumnType::DateTime
            << QVariant(QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
        QTest::newRow("date text with minutes only")
            << QVariant(QStringLiteral("2024-05-06 07:08")) << ColumnType::DateTime
            << QVariant(QDateTime(QDate(2024, 5, 6), QTime(7, 8)));
        // 2023 has no 29 February, while 2024 two rows above has one. The result is a null that
        // still has the type QDateTime, not a neighbouring day such as 1 March.
        QTest::newRow("impossible date text is null")
            << QVariant(QStringLiteral("2023-02-29 07:08:09")) << ColumnType::DateTime
            << QVariant(QMetaType(QMetaType::QDateTime));
        QTest::newRow("sqlite yes") << QVariant(qlonglong(1)) << ColumnType::Bool << QVariant(true);
        QTest::newRow("postgres integer as qlonglong")
            << QVariant(int(7)) << ColumnType::Long << QVariant(qlonglong(7));
        QTest::newRow("null keeps the type")
            << QVariant() << ColumnType::Double << QVariant(QMetaType(QMetaType::Double));
    }

    void readForm()
    {
        QFETCH(QVariant, raw);
        QFETCH(ColumnType, type);
        QFETCH(QVariant, value);
        const QVariant actual = db::fromDb(raw, type);
        // QVariant compares numbers of different types by value, so an int 7 equals a qlonglong 7;
        // without this line the PostgreSQL integer row would pass unconverted.
        QCOMPARE(actual.typeId(), value.typeId());
        QCOMPARE(actual.isNull(), value.isNull());
        QCOMPARE(actual, value);
    }

    void displayFormat_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<ColumnType>("type");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        // In the format the comma groups thousands and the point starts the decimals; the text has
        // them the German way round. The percent sign does not multiply: 85.5 gives 85,50 and not
        // 8550,00.
        QTest::newRow("percent sign is literal") << QVariant(85.5) << ColumnType::Double
                                                 << QStringLiteral("#,##0.00 %") << QStringLiteral("85,50 %");
        QTest::newRow("thousands") << QVariant(1234567.891) << ColumnType::Currency
                                   << QStringLiteral("#,##0.00") << QStringLiteral("1.234.567,89");
        QTest::newRow("negative") << QVariant(-0.5) << ColumnType::Double << QStringLiteral("0.00")
                                  << QStringLiteral("-0,50");
        // A # shows a digit only where there is one: with 0.00 the same 2.5 would read 2,50.
        QTest::newRow("optional decimals")
            << QVariant(2.5) << ColumnType::Double << QStringLiteral("0.##") << QStringLiteral("2,5");
        QTest::newRow("quoted suffix")
            << QVariant(3.0) << ColumnType::Double << QStringLiteral("0 'Stk.'") << QStringLiteral("3 Stk.");
        // nn is the minute, which leaves mm to the month: 7 March, 09:05 gives 03 in the date and
        // 05 in the time.
        QTest::newRow("date with minutes")
            << QVariant(QDateTime(QDate(2024, 3, 7), QTime(9, 5))) << ColumnType::DateTime
            << QStringLiteral("dd.mm.yyyy hh:nn") << QStringLiteral("07.03.2024 09:05");
        // After hh, mm is read as the minute; taken as the month it would give 09:03.
        QTest::newRow("mm after hh is the minute")
            << QVariant(QDateTime(QDate(2024, 3, 7), QTime(9, 5))) << ColumnType::DateTime
            << QStringLiteral("hh:mm") << QStringLiteral("09:05");
        QTest::newRow("no format, whole number")
            << QVariant(1234.0) << ColumnType::Double << QString() << QStringLiteral("1234");
        // Without a format of the field, per kind of field.
        QTest::newRow("money, two decimals")
            << QVariant(577.8) << ColumnType::Currency << QString() << QStringLiteral("577,80");
        QTest::newRow("money, negative")
            << QVariant(-7.9) << ColumnType::Currency << QString() << QStringLiteral("-7,90");
        QTest::newRow("money, thousands")
            << QVariant(21688.4699999997) << ColumnType::Currency << QString() << QStringLiteral("21.688,47");
        // The same number as in the row above: a Double loses the binary noise too, but gets no
        // thousands point as Currency does.
        QTest::newRow("sum in binary")
            << QVariant(21688.4699999997) << ColumnType::Double << QString() << QStringLiteral("21688,47");
        // Rules out two fixed decimals for a Double, which would cut this to 0,01.
        QTest::newRow("small fraction kept")
            << QVariant(0.0125) << ColumnType::Double << QString() << QStringLiteral("0,0125");
        // 30 December 1899 is day zero of Access date values, so a value on that day counts as a
        // time alone and shows no date. The next row is the opposite case: midnight on another day
        // shows no time.
        QTest::newRow("time of day") << QVariant(QDateTime(QDate(1899, 12, 30), QTime(7, 0)))
                                     << ColumnType::DateTime << QString() << QStringLiteral("07:00");
        QTest::newRow("date") << QVariant(QDateTime(QDate(2026, 12, 19), QTime(0, 0))) << ColumnType::DateTime
                              << QString() << QStringLiteral("19.12.2026");
        QTest::newRow("yes") << QVariant(true) << ColumnType::Bool << QString() << QStringLiteral("Ja");
        QTest::newRow("no") << QVariant(false) << ColumnType::Bool << QString() << QStringLiteral("Nein");
        QTest::newRow("weekday") << QVariant(QDateTime(QDate(2026, 12, 19), QTime(0, 0)))
                                 << ColumnType::DateTime << QStringLiteral("ddd, dd.mm.yyyy")
                                 << QStringLiteral("Sa, 19.12.2026");
        QTest::newRow("weekday in full")
            << QVariant(QDateTime(QDate(2026, 12, 21), QTime(0, 0))) << ColumnType::DateTime
            << QStringLiteral("dddd, d. mmmm yyyy") << QStringLiteral("Montag, 21. Dezember 2026");
        // Null shows as nothing, even with a format that writes 0,00 for a zero.
        QTest::newRow("null is empty") << QVariant(QMetaType(QMetaType::Double)) << ColumnType::Double
                                       << QStringLiteral("0.00") << QString();
    }

    void displayFormat()
    {
        QFETCH(QVariant, value);
        QFETCH(ColumnType, type);
        QFETCH(QString, format);
        QFETCH(QString, text);
        QCOMPARE(db::formatDisplay(value, type, format), text);
    }

    void sqliteSettings()
    {
        auto c = open(false);
        // In WAL mode readers can go on while another connection writes.
        QCOMPARE(c->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        // SQLite normally leaves foreign keys off until a connection turns them on; without that,
        // references between tables would go unchecked.
        QCOMPARE(c->scalar(QStringLiteral("PRAGMA foreign_keys")).toInt(), 1);
        QVERIFY(!c->sqldb());
        // The SQLite text comes first and the PostgreSQL text second; callers that swap them send
        // each engine the other's SQL.
        QCOMPARE(c->pick(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a"));
    }

    void engineErrorCarriesContext_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void engineErrorCarriesContext()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        auto c = open(postgres);
        const QString sql = QStringLiteral("SELECT Fehlt FROM stamm WHERE Referenz = :r");
        try {
            c->exec(sql, { { QStringLiteral("r"), 1 } });
            QFAIL("an unknown column was accepted");
        } catch (const db::DbError &e) {
            // The error carries the statement as it was passed in, with the placeholder :r and not
            // its value.
            QCOMPARE(e.statement(), sql);
            // PostgreSQL folds an unquoted name to lower case and so reports fehlt, hence the
            // comparison without case.
            QVERIFY2(e.engineText().contains(QLatin1String("fehlt"), Qt::CaseInsensitive),
                qPrintable(e.engineText()));
            QVERIFY(!e.message().isEmpty());
        }
    }

    void foldingIgnoresCaseOfUmlauts_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("matches");
        for (bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            // Two rows, not three matches: MÜLLER of München fits by name and by town but is one
            // contact.
            QTest::addRow("umlaut prefix in other case on %s", engine)
                << postgres << QStringLiteral("mü") << 2;
            QTest::addRow("whole word on %s", engine) << postgres << QStringLiteral("MÜLLER") << 1;
            // Left as a wildcard, % would match the contacts wholesale, and _ would stand for one
            // letter, so that M_ier found a name like Meier. The quote and backslash rows also
            // show that such characters do not break the statement.
            QTest::addRow("percent is literal on %s", engine) << postgres << QStringLiteral("%") << 0;
            QTest::addRow("underscore is literal on %s", engine) << postgres << QStringLiteral("M_ier") << 0;
            QTest::addRow("quote is literal on %s", engine) << postgres << QStringLiteral("O'") << 0;
            QTest::addRow("backslash is literal on %s", engine) << postgres << QStringLiteral("\\") << 0;
        }
    }

    void foldingIgnoresCaseOfUmlauts()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, typed);
        QFETCH(int, matches);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        auto c = open(postgres);
        // MÜLLER of München and the contact of Münster start with "mü".
        const QString sql = QStringLiteral("SELECT COUNT(*) FROM stamm WHERE %1 OR %2")
                                .arg(c->caseInsensitivePrefixMatch(
                                         c->quoteIdentifier(QStringLiteral("Nachname")), QStringLiteral("t")),
                                    c->caseInsensitivePrefixMatch(
                                        c->quoteIdentifier(QStringLiteral("Ort")), QStringLiteral("t")));
        QCOMPARE(c->scalar(sql, { { QStringLiteral("t"), typed } }).toInt(), matches);
    }

    void transactions_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void transactions()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        auto c = open(postgres);
        // Protokoll takes each text once, so calling log again with a stored text is how this test
        // provokes a failure.
        const auto log = [&](const char *text) {
            c->exec(QStringLiteral("INSERT INTO Protokoll (Text) VALUES (:t)"),
                { { QStringLiteral("t"), QString::fromLatin1(text) } });
        };
        // Leaves two rows: "outer" and "step" are committed, "inner" goes with its nested
        // transaction, and the second "outer" fails inside its own step.
        c->transaction([&] {
            log("outer");
            // The abort leaves the nested transaction as db::Abort; catching it here lets the
            // outer transaction go on with "outer" still in place.
            QVERIFY_THROWS_EXCEPTION(db::Abort, c->transaction([&] {
                log("inner");
                db::abort();
            }));
            // The step fails on the unique text; on PostgreSQL the transaction goes on.
            QVERIFY(!c->tryStep([&] { log("outer"); }));
            QVERIFY(c->tryStep([&] { log("step"); }));
        });
        QCOMPARE(test::rowCount(*c, QStringLiteral("Protokoll")), 2);
        // "lost" is inserted first, then the repeated "step" fails. Nothing catches the error
        // inside, so the transaction is rolled back with "lost" and the count stays 2.
        QVERIFY_THROWS_EXCEPTION(db::DbError, c->transaction([&] {
            log("lost");
            log("step");
        }));
        QCOMPARE(test::rowCount(*c, QStringLiteral("Protokoll")), 2);
        // The failure must also end the transaction as the connection sees it, not just undo the
        // rows.
        QVERIFY(!c->inTransaction());
    }

    void wholeTransaction_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Bulk work that stores all or nothing: nested transactions inside it take no savepoints, so
    // a nested failure, even one caught and gone on from, keeps the whole from committing; a
    // step that may fail keeps its own savepoint.
    void wholeTransaction()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        auto c = open(postgres);
        const auto log = [&](const char *text) {
            c->exec(QStringLiteral("INSERT INTO Protokoll (Text) VALUES (:t)"),
                { { QStringLiteral("t"), QString::fromLatin1(text) } });
        };
        // Leaves "a" and "b". The failing step loses its "step" row along with the repeated "a",
        // while the first "a", written before the step began, stays.
        c->wholeTransaction([&] {
            c->transaction([&] { log("a"); });
            QVERIFY(c->inTransaction());
            QVERIFY(!c->tryStep([&] {
                log("step");
                log("a"); // the unique text: only the step is undone
            }));
            c->transaction([&] { log("b"); });
        });
        QCOMPARE(test::rowCount(*c, QStringLiteral("Protokoll")), 2);

        // "c" and "e" succeed and the abort is caught, but "d" cannot be taken back by itself, so
        // a commit would store a part that was meant to be undone. The whole ends in DbError
        // instead, and none of the three rows is kept.
        QVERIFY_THROWS_EXCEPTION(db::DbError, c->wholeTransaction([&] {
            log("c");
            try {
                c->transaction([&] {
                    log("d");
                    db::abort();
                });
            } catch (const db::Abort &) {
                // caught and gone on from: "d" was not undone alone
            }
            log("e");
        }));
        QCOMPARE(test::rowCount(*c, QStringLiteral("Protokoll")), 2);
        QVERIFY(!c->inTransaction());
        // The failure above must not outlast its wholeTransaction: this one commits "f" and brings
        // the count to 3.
        c->transaction([&] {
            c->transaction([&] { log("f"); }); // ordinary nesting again
        });
        QCOMPARE(test::rowCount(*c, QStringLiteral("Protokoll")), 3);
    }

    // A kept statement runs again with other values, reports a missing row, survives a failed run
    // inside a rolled-back transaction and holds nothing open that would stop a commit.
    void preparedStatementRunsAgain_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void preparedStatementRunsAgain()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        auto c = open(postgres);
        // RETURNING makes the insert yield a row, so firstRowPrepared can run it just like the
        // lookup.
        const QString insert = QStringLiteral("INSERT INTO Protokoll (Text) VALUES (:t) RETURNING Text");
        const QString lookup = QStringLiteral("SELECT Text FROM Protokoll WHERE Text = :t");
        const auto text = [](const char *t) {
            return QVariantMap { { QStringLiteral("t"), QString::fromLatin1(t) } };
        };
        // The same insert text runs twice and must use the new value the second time. The commit
        // then follows with both statements already used, which would fail if one of them still
        // blocked it.
        c->transaction([&] {
            QCOMPARE(c->firstRowPrepared(insert, text("eins"))->value(0).toString(), QStringLiteral("eins"));
            QCOMPARE(c->firstRowPrepared(insert, text("zwei"))->value(0).toString(), QStringLiteral("zwei"));
            QVERIFY(c->firstRowPrepared(lookup, text("eins")).has_value());
        });
        // A missing row is an empty optional and not an error. The calls above may dereference at
        // once because a successful insert returns its row.
        QVERIFY(!c->firstRowPrepared(lookup, text("drei")).has_value());
        // "eins" is stored already, so the insert fails and its transaction is rolled back. The
        // step after it runs the same statement with "drei" and must succeed, which makes three
        // rows in all.
        QVERIFY_THROWS_EXCEPTION(
            db::DbError, c->transaction([&] { c->firstRowPrepared(insert, text("eins")); }));
        c->transaction([&] { c->firstRowPrepared(insert, text("drei")); });
        QCOMPARE(test::rowCount(*c, QStringLiteral("Protokoll")), 3);
        // Lower-cased before comparing, since PostgreSQL folds the unquoted column name while
        // SQLite can report it as written.
        QCOMPARE(c->firstRowPrepared(lookup, text("drei"))->fieldName(0).toLower(), QStringLiteral("text"));
    }

    void liveCatalogue_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void liveCatalogue()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        auto c = open(postgres);
        // Lookups ignore case: the same table is asked for as VERTRAG, vertrag and Vertrag.
        QVERIFY(c->tableExists(QStringLiteral("VERTRAG")));
        QVERIFY(c->columnExists(QStringLiteral("vertrag"), QStringLiteral("produkt")));
        QVERIFY(!c->columnExists(QStringLiteral("Vertrag"), QStringLiteral("Fehlt")));
        QVERIFY(!c->tableExists(QStringLiteral("Fehlt")));
        // The list is exact, in lower case and in alphabetical order, so a table added to the
        // fixture has to be added here as well.
        QCOMPARE(c->tables(),
            (QStringList {
                QStringLiteral("protokoll"), QStringLiteral("stamm"), QStringLiteral("vertrag") }));
        const db::TableInfo info = c->liveTable(QStringLiteral("vertrag"));
        QCOMPARE(info.name, QStringLiteral("vertrag")); // the stored form
        QCOMPARE(info.primaryKey, QStringList { QStringLiteral("id") });
        QCOMPARE(info.column(QStringLiteral("id"))->type, ColumnType::AutoNumber);
        QCOMPARE(info.column(QStringLiteral("Betrag"))->type, ColumnType::Double);
        // For an unknown table tableExists answers false, whereas liveTable throws and does not
        // hand back an empty description.
        QVERIFY_THROWS_EXCEPTION(db::DbError, c->liveTable(QStringLiteral("Fehlt")));
    }

    // The three causes a user can act on are told apart from any other failure.
    void sqliteErrorsNameTheirCause()
    {
        const QString folder = test::freshDir(QStringLiteral("causes")) + QLatin1Char('/');

        QFile damaged(folder + QStringLiteral("damaged.db"));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // These bytes do not begin with an SQLite header. SQLite looks at the header on first
        // access and not on opening, so the query has to stand inside the try as well.
        damaged.write(QByteArray(8192, 'x'));
        damaged.close();
        try {
            db::Connection::openSqlite(damaged.fileName(), QStringLiteral("cause_damaged"))
                ->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
            QFAIL("a file that is no database was opened");
        } catch (const db::DbError &error) {
            QCOMPARE(error.cause(), db::DbCause::Damaged);
        }

        auto full
            = db::Connection::openSqlite(folder + QStringLiteral("full.db"), QStringLiteral("cause_full"));
        full->exec(QStringLiteral("CREATE TABLE t (x TEXT)"));
        // Simulates a full disk. With the usual page of 4096 bytes five pages hold 20480 bytes,
        // too few for the 40000 letters below. The table is created first so that the limit stops
        // only the insert.
        full->exec(QStringLiteral("PRAGMA max_page_count = 5"));
        try {
            full->exec(QStringLiteral("INSERT INTO t (x) VALUES (:x)"),
                { { QStringLiteral("x"), QString(40000, u'a') } });
            QFAIL("the insert went beyond the page limit");
        } catch (const db::DbError &error) {
            QCOMPARE(error.cause(), db::DbCause::DiskFull);
        }

        auto holder
            = db::Connection::openSqlite(folder + QStringLiteral("held.db"), QStringLiteral("cause_holder"));
        // Created before the lock is taken, so the second connection can see t and fails on the
        // lock, not on a missing table.
        holder->exec(QStringLiteral("CREATE TABLE t (x INTEGER)"));
        // Holds the write lock until the COMMIT below, so the insert through the waiting
        // connection falls inside that time.
        holder->exec(QStringLiteral("BEGIN EXCLUSIVE"));
        holder->exec(QStringLiteral("INSERT INTO t (x) VALUES (1)"));
        auto waiting = db::Connection::openSqlite(
            folder + QStringLiteral("held.db"), QStringLiteral("cause_waiting"), 0);
        try {
            waiting->exec(QStringLiteral("INSERT INTO t (x) VALUES (2)"));
            QFAIL("the insert passed an exclusive lock");
        } catch (const db::DbError &error) {
            QCOMPARE(error.cause(), db::DbCause::Held);
        }
        holder->exec(QStringLiteral("COMMIT"));

        // A mistake in the statement is none of the three causes and must come out as Other. It
        // runs on the connection whose insert failed above, so that earlier DiskFull must not
        // stick to later errors.
        try {
            full->exec(QStringLiteral("SELECT nichtda FROM t"));
            QFAIL("an unknown column was read");
        } catch (const db::DbError &error) {
            QCOMPARE(error.cause(), db::DbCause::Other);
        }
    }
};

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
