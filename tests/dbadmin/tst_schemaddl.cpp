/*
 * Checks the schema catalogue together with the DDL and the seed rows that go with it. The DDL for
 * each dialect is rendered as one text and compared with a stored file. Most other tests ask the
 * main catalogue directly about names, view columns, NOT NULL flags and the fit of seed values.
 * The last one builds small catalogues with one contradiction each and expects the constructor to
 * refuse them. No database is opened, and the tests pass no state to each other, so each can be
 * run alone.
 */
#include "dbadmin/schemacatalogue.h"
#include "dbadmin/schemaddl.h"
#include "dbadmin/seedrows.h"
#include "testenv.h"

#include <QFile>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero;

// The generated DDL against the reviewed golden files, and the catalogue's own promises. To
// accept a deliberate change of the layout, run this test once with KALVERO_UPDATE_GOLDEN=1 and
// review the diff of tests/dbadmin/golden/.
class TestSchemaDdl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        test::prepareEnvironment();
    }

    void matchesGoldenFile_data()
    {
        QTest::addColumn<db::Dialect>("dialect");
        QTest::addColumn<QString>("file");
        QTest::newRow("sqlite") << db::Dialect::Sqlite << u"schema-sqlite.sql"_s;
        QTest::newRow("postgres") << db::Dialect::Postgres << u"schema-postgres.sql"_s;
    }

    void matchesGoldenFile()
    {
        QFETCH(db::Dialect, dialect);
        QFETCH(QString, file);
        // Statements are joined with a semicolon and a blank line, and the last one gets its own
        // semicolon and line end. The whole text is compared, so a changed order of statements or
        // a changed blank fails as surely as a changed column.
        const QString generated = schema::createStatements(dialect).join(u";\n\n"_s) + u";\n"_s;
        const QString path = test::sourceDir() + u"/tests/dbadmin/golden/"_s + file;
        QFile golden(path);
        // An unset or non-numeric variable reads as 0 and leads to the comparison. With 1 the file
        // is overwritten and the test returns before comparing.
        if (qEnvironmentVariableIntValue("KALVERO_UPDATE_GOLDEN") == 1) {
            QVERIFY2(golden.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
            golden.write(generated.toUtf8());
            return;
        }
        QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(path));
        QCOMPARE(generated, QString::fromUtf8(golden.readAll()));
    }

    void findsNamesIgnoringCase_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("spelled");
        QTest::newRow("upper case table") << u"PRODUKT"_s << u"PRODUKT"_s;
        QTest::newRow("mixed case of the same table") << u"Produkt"_s << u"PRODUKT"_s;
        QTest::newRow("lower case of a mixed-case table") << u"laender"_s << u"Laender"_s;
        QTest::newRow("upper case of a lower-case table") << u"KONTAKTVON"_s << u"Kontaktvon"_s;
        QTest::newRow("view") << u"sucheplz"_s << u"SuchePLZ"_s;
    }

    void findsNamesIgnoringCase()
    {
        QFETCH(QString, asked);
        QFETCH(QString, spelled);
        const auto info = schema::mainCatalogue().table(asked);
        QVERIFY(info.has_value());
        // The entry carries the catalogue's spelling, not the one asked for: asking for Produkt
        // gives PRODUKT.
        QCOMPARE(info->name, spelled);
    }

    void unknownNameHasNoEntry()
    {
        QVERIFY(!schema::mainCatalogue().table(u"Termine"_s).has_value());
    }

    // Datasets over a view need the sizes and types of the source columns, under the view's names.
    void viewTakesTypesFromItsSources()
    {
        const auto view = schema::mainCatalogue().table(u"SuchePLZ"_s);
        QVERIFY(view.has_value());
        // A view has no key of its own, even where its source tables have one.
        QVERIFY(view->primaryKey.isEmpty());
        const db::ColumnInfo *currency = view->column(u"ISO-Waehrung"_s);
        QVERIFY(currency);
        QCOMPARE(currency->type, db::ColumnType::Text);
        QCOMPARE(currency->size, 5);
        const auto addresses = schema::mainCatalogue().table(u"SucheAdressen"_s);
        QCOMPARE(addresses->column(u"AdresseBild"_s)->name, u"AdresseBild"_s);
        QCOMPARE(addresses->column(u"AdresseBild"_s)->size, 255);
    }

    void notNullWhereTheLayoutSaysSo_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("notNull");
        QTest::newRow("part of a composite key") << u"DBExpertenStatus"_s << u"bis"_s << true;
        QTest::newRow("text key") << u"FILIALEN"_s << u"Filiale"_s << true;
        QTest::newRow("required outside the key") << u"Mailings"_s << u"Referenz"_s << true;
        // The counter-case: without it, a catalogue that marked all columns NOT NULL would pass.
        QTest::newRow("ordinary column") << u"stamm"_s << u"Nachname"_s << false;
    }

    void notNullWhereTheLayoutSaysSo()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(bool, notNull);
        QCOMPARE(schema::mainCatalogue().table(table)->column(column)->notNull, notNull);
    }

    // A seed value that names no column or does not fit would make the creation fail on
    // PostgreSQL and store a cut value nowhere else.
    void seedRowsFitTheirColumns()
    {
        // A fixed date keeps the rows the same on whatever day the test runs.
        for (const auto &row : schema::seedRows(QDate(2020, 8, 26))) {
            const auto table = schema::mainCatalogue().table(row.table);
            QVERIFY2(table.has_value(), qPrintable(row.table));
            for (auto it = row.values.cbegin(); it != row.values.cend(); ++it) {
                const db::ColumnInfo *column = table->column(it.key());
                QVERIFY2(column, qPrintable(row.table + u'.' + it.key()));
                // The length counts UTF-16 units, and a value exactly as long as the column still
                // fits. Other column types have no length to check here.
                if (column->type == db::ColumnType::Text)
                    QVERIFY2(it.value().toString().size() <= column->size, qPrintable(it.key()));
            }
        }
    }

    void catalogueRefusesContradictions_data()
    {
        QTest::addColumn<QList<db::TableInfo>>("tables");
        QTest::addColumn<QList<schema::Relation>>("relations");
        // The braces give the table name, its columns as name, type, size and NOT NULL, and then
        // the key columns. Eltern and Kind are sound by themselves, so the relation rows below
        // fail because of the relation alone.
        db::TableInfo parent { u"Eltern"_s, { { u"ID"_s, db::ColumnType::Long, 0, true } }, { u"ID"_s } };
        db::TableInfo child { u"Kind"_s, { { u"ElternID"_s, db::ColumnType::Long, 0, false } }, {} };
        db::TableInfo wrongKey { u"Falsch"_s, { { u"ID"_s, db::ColumnType::Long, 0, true } },
            { u"Nummer"_s } };
        db::TableInfo unsized { u"Ohne"_s, { { u"Name"_s, db::ColumnType::Text, 0, false } }, {} };
        QTest::newRow("key names a missing column")
            << QList<db::TableInfo> { wrongKey } << QList<schema::Relation> {};
        QTest::newRow("text column without size")
            << QList<db::TableInfo> { unsized } << QList<schema::Relation> {};
        QTest::newRow("same table twice")
            << QList<db::TableInfo> { parent, parent } << QList<schema::Relation> {};
        QTest::newRow("relation to a missing column")
            << QList<db::TableInfo> { parent, child }
            << QList<schema::Relation> { { u"R"_s, u"Kind"_s, u"Fehlt"_s, u"Eltern"_s, u"ID"_s, true } };
        // A relation names the referring table and column first, then the table and column
        // referred to. Here the ends are swapped: Eltern.ID would point to Kind.ElternID, and Kind
        // has no key at all.
        QTest::newRow("relation to a column that is not the key")
            << QList<db::TableInfo> { parent, child }
            << QList<schema::Relation> { { u"R"_s, u"Eltern"_s, u"ID"_s, u"Kind"_s, u"ElternID"_s, true } };
    }

    void catalogueRefusesContradictions()
    {
        QFETCH(QList<db::TableInfo>, tables);
        QFETCH(QList<schema::Relation>, relations);
        // The constructor does the checking, so building the object is the whole test. Another
        // exception type than std::logic_error, or none, fails the row.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, schema::SchemaCatalogue(tables, relations, {}, {}, {}));
    }
};

// The guiless main creates a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestSchemaDdl)
#include "tst_schemaddl.moc"
