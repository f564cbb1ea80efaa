/*
 * Runs the database upgrade over old layouts and checks the schema, the moved rows, the log and
 * the version marker it leaves. The usual path is an empty database, old tables, old rows, one
 * upgrade and then queries against the result, on SQLite and PostgreSQL alike. Other tests start
 * from a newly created database and exercise the parts that complete contact kinds, rewrite
 * formulas, strip rich text and load countries and postal codes. The catalogue is registered as
 * schema provider before the first test and removed after the last. Each test that needs a
 * database sets up its own, so the tests do not build on each other's rows.
 */
#include "altelayouts.h"
#include "dbadmin/databasechecker.h"
#include "dbadmin/geburtstagskalenderstand.h"
#include "dbadmin/kontaktarten.h"
#include "dbadmin/kontaktsuchindex.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/referenzdaten.h"
#include "dbadmin/richtext.h"
#include "dbadmin/schemacatalogue.h"
#include "dbadmin/upgradesteps.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"
#include "testenv.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

// Reads one value and converts it to the given column type. Dates and booleans may come back from
// the two engines in different forms; after the conversion one expectation serves both.
QVariant dbValue(db::Connection &c, const QString &sql, db::ColumnType type, const QVariantMap &params = {})
{
    return db::fromDb(c.scalar(sql, params), type);
}

// Midnight is the default. Calls with 30 December 1899 mean a time of day alone: that date is day
// zero of the OLE and Delphi date format, so at(1899, 12, 30, 14, 30) stands for 14:30.
QDateTime at(int year, int month, int day, int hour = 0, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// The way in, as dbValue is the way out: it converts a value for the dialect of this connection
// before it is bound. Typed null values pass through here too, for follow-ups and activities
// without a time.
QVariant stored(db::Connection &c, const QVariant &value, db::ColumnType type)
{
    return db::toDb(value, type, c.dialect());
}

// What a second run must leave alone: every table, column and type, and the rows of the tables
// the upgrade moves or rewrites.
QStringList fingerprint(db::Connection &c)
{
    QStringList result;
    // The first text is the SQLite query, the second the PostgreSQL one. They describe a column
    // differently, with its place in the key or with its text length, which does no harm because a
    // fingerprint is compared only with another from the same connection. The sort makes the order
    // of the lines repeatable.
    auto schema = c.exec(
        c.pick(u"SELECT m.name || '.' || p.name || ':' || p.type || ':' || p.pk FROM sqlite_master AS m "
               "JOIN pragma_table_info(m.name) AS p WHERE m.type = 'table' ORDER BY 1"_s,
            u"SELECT table_name || '.' || column_name || ':' || data_type || ':' || "
            u"COALESCE(character_maximum_length, 0) "
            "FROM information_schema.columns WHERE table_schema = current_schema() ORDER BY 1"_s));
    while (schema.next())
        result.append(schema.value(0).toString());
    // These tables are emptied, filled or rewritten by the upgrade, so a second run that moved or
    // added rows again would show in their counts.
    for (const auto &table : { u"TermineNeu"_s, u"wvterm"_s, u"gespr"_s, u"Geburtsdaten"_s, u"Formeln"_s,
             u"Kontaktarten"_s, u"Laender"_s, u"Betriebsstaetten"_s })
        result.append(
            table + u": "_s + c.scalar(u"SELECT COUNT(*) FROM "_s + db::quoteName(table)).toString());
    // A count stays equal if rows are replaced one for one; the smallest UID can reveal that the
    // appointments were given new identities.
    result.append(c.scalar(u"SELECT MIN(UID) FROM TermineNeu"_s).toString());
    return result;
}

// The sample packs several RTF features into one note. The font and colour tables must vanish,
// \'fc is ü in code page 1252, and the blank after \b only ends the control word while the one
// before it is text. The first \par becomes a line break and the last one is dropped, which leaves
// "Rückruf wegen Riester", CR LF, "zweite Zeile".
const QString rtfNote
    = uR"({\rtf1\ansi\deff0{\fonttbl{\f0 Arial;}}{\colortbl;\red0\green0\blue0;}\f0\fs20 R\'fcckruf wegen \b Riester\b0\par zweite Zeile\par})"_s;

// Contacts, follow-ups, activities and details of a database written by an older version.
void fillOldRows(db::Connection &c)
{
    // Contact 1 is the one that the follow-ups, one birthday pair, one service and two of the
    // activities below refer to. There is deliberately no contact 99, which the third activity
    // names.
    c.exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname, Kundennummer, Land, Laenderkuerzel) "
           "VALUES (1, 'Müller', 'Anna', 'K1', 'Deutschland', 'XX')"_s);
    c.exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname, Kundennummer, Land, Laenderkuerzel) "
           "VALUES (2, 'Özdemir', 'Can', 'K2', 'Atlantis', 'AT9')"_s);
    // The date and the time of day go into separate columns, as the old layout keeps them; the
    // upgrade has to join them into one start.
    const auto insertFollowUp = [&](double referenz, const QVariant &uhrzeit, const QString &grund) {
        c.exec(u"INSERT INTO wvterm (Referenz, WVDatum, WVUhrzeit, WVGrund, Nachname, Vorname, Kundennummer) "
               "VALUES (:r, :d, :u, :g, 'Müller', 'Anna', 'K1')"_s,
            { { u"r"_s, referenz }, { u"d"_s, stored(c, at(2019, 3, 4), db::ColumnType::DateTime) },
                { u"u"_s, stored(c, uhrzeit, db::ColumnType::DateTime) }, { u"g"_s, grund } });
    };
    insertFollowUp(1, at(1899, 12, 30, 14, 30), rtfNote);
    // A null that still knows its type, in place of a time: this follow-up has a date only and
    // must not be read as one at midnight with a time.
    insertFollowUp(1, QVariant(QMetaType(QMetaType::QDateTime)), u"nur Datum"_s);
    // The last argument ends up in Notiz, and movesActivitiesIntoTheCalendar finds each
    // appointment again by that text, so it has to differ from call to call. Datum carries 11:11
    // on purpose: a start of 09:00 or 10:00 in the result shows that this time is not taken over.
    const auto insertActivity = [&](double referenz, const QVariant &beginn, const QVariant &ende,
                                    const QVariant &satz, const QString &nachname) {
        c.exec(u"INSERT INTO gespr (Referenz, Datum, Notiz, Kontaktart, GBeginn, GEnde, FBStundensatz) "
               "VALUES (:r, :d, :n, 'Sonstiges', :b, :e, :s)"_s,
            { { u"r"_s, referenz }, { u"d"_s, stored(c, at(2019, 5, 6, 11, 11), db::ColumnType::DateTime) },
                { u"n"_s, nachname }, { u"b"_s, stored(c, beginn, db::ColumnType::DateTime) },
                { u"e"_s, stored(c, ende, db::ColumnType::DateTime) }, { u"s"_s, satz } });
    };
    const QVariant none(QMetaType(QMetaType::QDateTime));
    // The three activities cover the special cases of the move: no times at all, an end before the
    // start with no hourly rate, and a proper span whose contact does not exist.
    insertActivity(1, none, none, 80.0, u"ohne Beginn"_s);
    insertActivity(1, at(1899, 12, 30, 10, 0), at(1899, 12, 30, 9, 0), QVariant(QMetaType(QMetaType::Double)),
        u"Ende vor Beginn"_s);
    insertActivity(99, at(1899, 12, 30, 15, 0), at(1899, 12, 30, 16, 30), 60.0, u"ohne Kontakt"_s);
    // This function fills more than one old layout, and not each of them has the name columns in
    // gespr. Where they exist, they are the sole source of names for contact 99.
    if (c.columnExists(u"gespr"_s, u"Nachname"_s))
        c.exec(
            u"UPDATE gespr SET Nachname = 'Alt', Vorname = 'Name', Kundennummer = 'K99' WHERE Referenz = 99"_s);
    // T1 is a plain appointment and T2 a birthday one. T1 must reach TermineNeu under the same
    // UID, because fillsAddedColumnsOfHeldRows reads it there as its held row.
    if (c.tableExists(u"Termine"_s)) {
        for (const auto &[uid, birthday] : { std::pair { u"T1"_s, false }, std::pair { u"T2"_s, true } }) {
            c.exec(u"INSERT INTO Termine (UID, Beginn, Betreff, Geburtstag) VALUES (:u, :b, 'Termin', :g)"_s,
                { { u"u"_s, uid }, { u"b"_s, stored(c, at(2018, 1, 2, 10, 0), db::ColumnType::DateTime) },
                    { u"g"_s, stored(c, birthday, db::ColumnType::Bool) } });
        }
    }
    c.exec(u"INSERT INTO leistungen (Referenz) VALUES (1)"_s);
    // A service without a contact: the upgrade deletes it and logs the number, while the one above
    // stays.
    c.exec(u"INSERT INTO leistungen (Referenz) VALUES (NULL)"_s);
    c.exec(u"INSERT INTO Geburtsdaten (Referenz, Nachname) VALUES (1, 'Müller')"_s);
    // The same contact has two birthday rows, so Referenz cannot tell them apart and each needs a
    // GEBGUID of its own.
    c.exec(u"INSERT INTO Geburtsdaten (Referenz, Nachname) VALUES (1, 'Müller jun.')"_s);
    // This row belongs to no contact either and has to be gone after the upgrade.
    c.exec(u"INSERT INTO depot (Referenz) VALUES (NULL)"_s);
}

// Cuts to the minute, the precision of the expectations. A NULL yields an invalid date and so an
// empty text, which makes a comparison with a date fail with a readable message.
QString datedText(db::Connection &c, const QString &sql)
{
    return dbValue(c, sql, db::ColumnType::DateTime).toDateTime().toString(u"yyyy-MM-dd HH:mm"_s);
}

// Keeps the log next to the result so that a failed check can print what the run reported.
struct UpgradeOutcome
{
    UpgradeErgebnis ergebnis;
    QStringList protokoll;
};

// One complete run with its own checker. An exception from datenbankcheck passes through to the
// caller and no outcome is returned then; stopsAtAnUnguardedFailure relies on this.
UpgradeOutcome upgrade(db::Connection &connection, const QString &programmpfad = {})
{
    TDatabaseChecker checker;
    UpgradeOutcome outcome;
    checker.setProgrammpfad(programmpfad);
    // Of the four callbacks only the last is given. It appends each message to the outcome while
    // the check runs, so the log keeps the order of the messages.
    checker.setAnzeige({ {}, {}, {}, [&](const QString &text) { outcome.protokoll.append(text); } });
    outcome.ergebnis = checker.datenbankcheck(connection);
    return outcome;
}

} // namespace

// The function ending in _data supplies the rows of the test with the same name, and Qt calls the
// test once for each row. Tests with an engine column thus run twice or more, each time with a
// database set up anew.
class TestSchemaUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        test::prepareEnvironment();
        // The provider is global to the process, not part of a connection, so it is set once
        // before any database is opened. cleanupTestCase takes it back.
        db::setSchemaProvider(&schema::mainCatalogue());
    }

    void cleanupTestCase()
    {
        db::setSchemaProvider(nullptr);
    }

    // The history ends at the catalogue: every column a step adds or changes is one of it, but for
    // the few the layout no longer lists, which carry their own type.
    void stepsNameCatalogueColumns()
    {
        // Findings are collected and reported together, so one run names all the columns that do
        // not match.
        QStringList unknown;
        for (const auto &stage : schema::upgrade::stages()) {
            for (const auto &unit : stage.units) {
                for (const auto &action : unit.actions) {
                    // The other kinds of action are passed over; the check is about columns that
                    // are added or get a new type.
                    if (action.kind != schema::upgrade::ActionKind::AddColumns
                        && action.kind != schema::upgrade::ActionKind::ChangeType)
                        continue;
                    const db::TableInfo *table = schema::mainCatalogue().findTable(action.table);
                    for (const auto &column : action.columns) {
                        const bool unlisted = std::any_of(action.extra.cbegin(), action.extra.cend(),
                            [&](const db::ColumnInfo &info) { return info.name == column; });
                        // A table the catalogue does not know is accepted as long as each of its
                        // columns brings its own type in extra. Without that type the column must
                        // be found in the catalogue, since nothing else in the action describes
                        // it.
                        if (!unlisted && (!table || !table->column(column)))
                            unknown.append(unit.name + u' ' + action.table + u'.' + column);
                    }
                }
            }
        }
        QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(u", "_s)));
    }

    void endsAtTheCurrentLayout_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<int>("stand");
        QTest::newRow("oldest layout, sqlite") << false << int(test::AlterStand::Aelteste);
        QTest::newRow("oldest layout, postgres") << true << int(test::AlterStand::Aelteste);
        QTest::newRow("6.05 layout, sqlite") << false << int(test::AlterStand::Version605);
        QTest::newRow("6.05 layout, postgres") << true << int(test::AlterStand::Version605);
    }

    // The upgraded database has what a new one has, and a second run changes nothing.
    void endsAtTheCurrentLayout()
    {
        // This macro reads the row's engine and provides the local postgres used below.
        KALVERO_ENGINE_ROW();
        QFETCH(int, stand);
        auto connection = test::leereDatenbank(postgres);
        auto &c = *connection;
        test::alteTabellenAnlegen(c, test::AlterStand(stand));
        fillOldRows(c);
        const UpgradeOutcome first = upgrade(c);
        // The list of failed units is checked before the marker: if a unit fails, the message is
        // the whole log and not just a missing marker.
        QVERIFY2(first.ergebnis.fehlgeschlagen.isEmpty(), qPrintable(first.protokoll.join(u'\n')));
        QVERIFY(first.ergebnis.markerGeschrieben);
        // checkLayout compares the database with the catalogue by columns; the table lists are
        // compared separately below, which also finds tables left over from the old layout.
        const schema::LayoutReport report = schema::checkLayout(c);
        QVERIFY2(report.complete(), qPrintable(report.description()));
        QCOMPARE(datedText(c, u"SELECT DVersion FROM DBVERSION"_s), u"2020-08-26 00:00"_s);

        // The lambda limits the life of the fresh connection: its table names are taken and it is
        // released before the comparison goes on.
        QStringList freshTables = [&] {
            auto fresh = db::Connection::openSqlite(test::freshDir(u"fresh"_s) + u"/neu.db"_s, u"fresh"_s);
            schema::createMainDatabase(*fresh);
            return fresh->tables();
        }();
        QStringList upgradedTables = c.tables();
        // PostgreSQL folds unquoted names to lower case while SQLite keeps the spelling, so both
        // lists are levelled first and sorted after that. Sorting before would leave an order that
        // depends on the case.
        for (auto *list : { &freshTables, &upgradedTables }) {
            for (auto &name : *list)
                name = name.toLower();
            list->sort();
        }
        // The fresh database is an SQLite file; the search tables (the trigram tables with the
        // tables they keep their indexes in) exist only there.
        if (c.sqldb()) {
            // Matching by prefix also removes the companion tables, whose names begin with that of
            // their search table.
            freshTables.removeIf([](const QString &name) {
                return name.startsWith(schema::kontaktsuchindex::tabelle.toLower())
                    || name.startsWith(schema::kontaktsuchindex::telefontabelle.toLower())
                    || name.startsWith(schema::kontaktsuchindex::personenteiltabelle.toLower());
            });
        }
        QCOMPARE(upgradedTables, freshTables);

        // Taken after the first run, so it describes the finished state; the second run starts
        // from a database whose marker is already current.
        const QStringList before = fingerprint(c);
        const UpgradeOutcome second = upgrade(c);
        QVERIFY2(second.ergebnis.fehlgeschlagen.isEmpty(), qPrintable(second.protokoll.join(u'\n')));
        QCOMPARE(fingerprint(c), before);
    }

    void fillsAddedColumnsOfHeldRows_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("existingRow");
        QTest::addColumn<QVariant>("newRow");
        // An invalid QVariant stands for NULL in the expectations; valueOf in the test brings
        // database nulls to the same form.
        const QVariant empty;
        for (const bool postgres : { false, true }) {
            // Names the row after the case and the engine and already streams the engine as the
            // first column. The callers below go on with table, column, type and the two expected
            // values.
            const auto row = [&](const char *what) -> QTestData & {
                return QTest::addRow("%s, %s", what, postgres ? "postgres" : "sqlite") << postgres;
            };
            // The case where old and new rows differ by value and not just by NULL: held contacts
            // get the flag set, while a contact written later has it cleared.
            row("birthday flag set") << u"stamm"_s << u"GebKal"_s << int(db::ColumnType::Bool)
                                     << QVariant(true) << QVariant(false);
            row("deceased flag cleared") << u"stamm"_s << u"verstorben"_s << int(db::ColumnType::Bool)
                                         << QVariant(false) << QVariant(false);
            row("agent costs zero") << u"stamm"_s << u"KostenVermittler"_s << int(db::ColumnType::Double)
                                    << QVariant(0.0) << empty;
            row("no contact group") << u"stamm"_s << u"Kontaktverbund"_s << int(db::ColumnType::Text)
                                    << QVariant(u"[-]"_s) << empty;
            row("appointment kind zero")
                << u"TermineNeu"_s << u"TerminArt"_s << int(db::ColumnType::Long) << QVariant(0) << empty;
            row("article number as text") << u"TermineNeu"_s << u"Artikelnummer"_s
                                          << int(db::ColumnType::Text) << QVariant(u"0"_s) << empty;
        }
    }

    // A column added with a value has it in the rows the table held at the upgrade; a row written
    // later gets the column's own default, as after adding the column and setting it in every row.
    void fillsAddedColumnsOfHeldRows()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(int, type);
        QFETCH(QVariant, existingRow);
        QFETCH(QVariant, newRow);
        auto connection = test::leereDatenbank(postgres);
        auto &c = *connection;
        test::alteTabellenAnlegen(c, test::AlterStand::Aelteste);
        fillOldRows(c);
        const UpgradeOutcome outcome = upgrade(c);
        QVERIFY2(outcome.ergebnis.fehlgeschlagen.isEmpty(), qPrintable(outcome.protokoll.join(u'\n')));
        // The two tables have different keys: a number for stamm, a text for TermineNeu. Row 1 or
        // T1 comes from fillOldRows and lived through the upgrade; 3 and T3 are free, since
        // fillOldRows uses 1 and 2 or T1 and T2.
        const QString keyColumn = table == u"stamm"_s ? u"Referenz"_s : u"UID"_s;
        const QVariant existingKey = table == u"stamm"_s ? QVariant(1) : QVariant(u"T1"_s);
        const QVariant laterKey = table == u"stamm"_s ? QVariant(3) : QVariant(u"T3"_s);
        // Only the key is given, so all other columns show what the database itself puts in. Names
        // of tables and columns cannot be bound as parameters and are set into the text; the key
        // is bound.
        c.exec(u"INSERT INTO %1 (%2) VALUES (:k)"_s.arg(table, keyColumn), { { u"k"_s, laterKey } });
        const QString value = u"SELECT %1 FROM %2 WHERE %3 = :k"_s.arg(column, table, keyColumn);
        const auto valueOf = [&](const QVariant &key) {
            const QVariant read = dbValue(c, value, db::ColumnType(type), { { u"k"_s, key } });
            // A null read from the database may still carry a type, and QCOMPARE would hold it
            // different from the invalid QVariant in the data rows.
            return read.isNull() ? QVariant() : read;
        };
        // For KostenVermittler, for example, contact 1 must read 0.0 and contact 3 NULL.
        QCOMPARE(valueOf(existingKey), existingRow);
        QCOMPARE(valueOf(laterKey), newRow);
    }

    void movesFollowUpsIntoTheCalendar_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Each follow-up becomes an appointment of kind 1, 15 minutes long, with a plain-text note.
    void movesFollowUpsIntoTheCalendar()
    {
        KALVERO_ENGINE_ROW();
        auto connection = test::leereDatenbank(postgres);
        auto &c = *connection;
        test::alteTabellenAnlegen(c, test::AlterStand::Version605);
        fillOldRows(c);
        upgrade(c);
        // The old table stays in the layout but is emptied, so a later run finds nothing to move a
        // second time.
        QCOMPARE(c.scalar(u"SELECT COUNT(*) FROM wvterm"_s).toInt(), 0);
        QCOMPARE(c.scalar(u"SELECT COUNT(*) FROM TermineNeu WHERE TerminArt = 1"_s).toInt(), 2);
        // The shared tail of the queries picks exactly one of the two follow-ups, by whether a
        // time is stored. The scalar reads below need that, as they take a single value.
        const QString timed = u" FROM TermineNeu WHERE TerminArt = 1 AND BeginnUhrzeit IS NOT NULL"_s;
        QCOMPARE(c.scalar(u"SELECT Betreff"_s + timed).toString(), u"WV: K1 Müller Anna"_s);
        // The date 2019-03-04 and the separate 14:30 are joined into one start, and 15 minutes
        // more give the end at 14:45.
        QCOMPARE(datedText(c, u"SELECT Beginn"_s + timed), u"2019-03-04 14:30"_s);
        QCOMPARE(datedText(c, u"SELECT Ende"_s + timed), u"2019-03-04 14:45"_s);
        QCOMPARE(c.scalar(u"SELECT Color"_s + timed).toInt(), 39423);
        QCOMPARE(c.scalar(u"SELECT Shape"_s + timed).toInt(), 2);
        // The RTF markup of rtfNote is gone and its paragraph break has become CR LF.
        QCOMPARE(
            c.scalar(u"SELECT TerminNotiz"_s + timed).toString(), u"Rückruf wegen Riester\r\nzweite Zeile"_s);
        QCOMPARE(c.scalar(u"SELECT Artikelnummer"_s + timed).toString(), u"0"_s);
        const QString untimed = u" FROM TermineNeu WHERE TerminArt = 1 AND BeginnUhrzeit IS NULL"_s;
        QCOMPARE(datedText(c, u"SELECT Beginn"_s + untimed), u"2019-03-04 00:00"_s);
        // The 15 minutes apply to timed follow-ups alone. Without a time the start is the bare
        // date at midnight, and no end is made up for it.
        QVERIFY(c.scalar(u"SELECT Ende"_s + untimed).isNull());
    }

    void movesActivitiesIntoTheCalendar_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("notiz");
        QTest::addColumn<QString>("beginn");
        QTest::addColumn<QString>("ende");
        QTest::addColumn<double>("stunden");
        QTest::addColumn<double>("aufwand");
        QTest::addColumn<QString>("betreff");
        for (const bool postgres : { false, true }) {
            const QString engine = postgres ? u"postgres"_s : u"sqlite"_s;
            // Without a start the activity is set to 09:00 and gets 15 minutes. That is 0.25
            // hours, at a rate of 80 an hour 20.0.
            QTest::newRow(qPrintable(u"no start: 09:00 to 09:15, "_s + engine))
                << postgres << u"ohne Beginn"_s << u"2019-05-06 09:00"_s << u"2019-05-06 09:15"_s << 0.25
                << 20.0 << u"Aktivität: Müller, Anna K1"_s;
            // The stored end of 09:00 lies before the start of 10:00 and is replaced by start plus
            // 15 minutes, not swapped with it. The missing rate counts as 0, so the effort is 0.0
            // and not NULL.
            QTest::newRow(qPrintable(u"end before start: 15 minutes, no rate counts 0, "_s + engine))
                << postgres << u"Ende vor Beginn"_s << u"2019-05-06 10:00"_s << u"2019-05-06 10:15"_s << 0.25
                << 0.0 << u"Aktivität: Müller, Anna K1"_s;
            // From 15:00 to 16:30 is 1.5 hours, at 60 an hour 90.0. Contact 99 does not exist, so
            // the subject is made from the names held in gespr itself.
            QTest::newRow(qPrintable(u"no contact keeps its names, "_s + engine))
                << postgres << u"ohne Kontakt"_s << u"2019-05-06 15:00"_s << u"2019-05-06 16:30"_s << 1.5
                << 90.0 << u"Aktivität: Alt, Name K99"_s;
        }
    }

    void movesActivitiesIntoTheCalendar()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, notiz);
        QFETCH(QString, beginn);
        QFETCH(QString, ende);
        QFETCH(double, stunden);
        QFETCH(double, aufwand);
        QFETCH(QString, betreff);
        auto connection = test::leereDatenbank(postgres);
        auto &c = *connection;
        test::alteTabellenAnlegen(c, test::AlterStand::Version605);
        fillOldRows(c);
        upgrade(c);
        QCOMPARE(c.scalar(u"SELECT COUNT(*) FROM gespr"_s).toInt(), 0);
        // The note text identifies the activity, since all three become appointments of kind 2 and
        // two of them share a contact.
        const QString row = u" FROM TermineNeu WHERE TerminArt = 2 AND TerminNotiz = :n"_s;
        const QVariantMap n { { u"n"_s, notiz } };
        // Start and end are read with the note as a parameter, which datedText does not take;
        // hence the conversion is written out here.
        QCOMPARE(dbValue(c, u"SELECT Beginn"_s + row, db::ColumnType::DateTime, n)
                     .toDateTime()
                     .toString(u"yyyy-MM-dd HH:mm"_s),
            beginn);
        QCOMPARE(dbValue(c, u"SELECT Ende"_s + row, db::ColumnType::DateTime, n)
                     .toDateTime()
                     .toString(u"yyyy-MM-dd HH:mm"_s),
            ende);
        QCOMPARE(c.scalar(u"SELECT DauerStunden"_s + row, n).toDouble(), stunden);
        QCOMPARE(c.scalar(u"SELECT Aufwand"_s + row, n).toDouble(), aufwand);
        QCOMPARE(c.scalar(u"SELECT Betreff"_s + row, n).toString(), betreff);
        QCOMPARE(c.scalar(u"SELECT Color"_s + row, n).toInt(), 16700000);
    }

    void givesBirthdaysAndServicesIdentities_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // GEBGUID replaces the old counter as the key; services without contact are gone.
    void givesBirthdaysAndServicesIdentities()
    {
        KALVERO_ENGINE_ROW();
        auto connection = test::leereDatenbank(postgres);
        auto &c = *connection;
        test::alteTabellenAnlegen(c, test::AlterStand::Version605);
        fillOldRows(c);
        const UpgradeOutcome outcome = upgrade(c);
        // Two rows and two different identities; a NULL or a value used twice would lower the
        // count.
        QCOMPARE(c.scalar(u"SELECT COUNT(DISTINCT GEBGUID) FROM Geburtsdaten"_s).toInt(), 2);
        // Pins the written form of the identity: braces around it, upper-case hexadecimal digits
        // and groups of 8, 4, 4, 4 and 12.
        QVERIFY(c.scalar(u"SELECT MIN(GEBGUID) FROM Geburtsdaten"_s)
                    .toString()
                    .contains(QRegularExpression(
                        u"^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"_s)));
        QCOMPARE(c.scalar(u"SELECT MIN(TerminArt) FROM Geburtsdaten"_s).toInt(), 6);
        // The old counter column must be gone, not merely no longer the key.
        QVERIFY(!c.columnExists(u"Geburtsdaten"_s, u"ID"_s));
        QCOMPARE(c.scalar(u"SELECT COUNT(*) FROM leistungen"_s).toInt(), 1);
        QCOMPARE(c.scalar(u"SELECT TerminArt FROM leistungen"_s).toInt(), 5);
        QCOMPARE(c.scalar(u"SELECT COUNT(*) FROM depot"_s).toInt(), 0);
        // The 1 is the service that fillOldRows wrote with a NULL contact; the deletion is logged
        // because it loses data of the user.
        QVERIFY(outcome.protokoll.contains(u"Datenbankerweiterung: 1 Leistungen ohne Kontakt gelöscht."_s));
    }

    void oneRunCompletesAnOldLayoutWithoutKeyCounters_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<int>("stand");
        QTest::newRow("oldest layout, sqlite") << false << int(test::AlterStand::Aelteste);
        QTest::newRow("oldest layout, postgres") << true << int(test::AlterStand::Aelteste);
        QTest::newRow("6.05 layout, sqlite") << false << int(test::AlterStand::Version605);
        QTest::newRow("6.05 layout, postgres") << true << int(test::AlterStand::Version605);
    }

    // Databases made before this program have no key counters: the index steps need them, so
    // the run makes them itself and is complete at once (marker, every index, birthday rows).
    void oneRunCompletesAnOldLayoutWithoutKeyCounters()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(int, stand);
        auto connection = test::leereDatenbank(postgres);
        auto &c = *connection;
        test::alteTabellenAnlegen(c, test::AlterStand(stand));
        fillOldRows(c);
        // Makes sure of the starting point: if the old layout already had the counter table, the
        // test would prove nothing about the run making it.
        QVERIFY(!c.tableExists(u"Schluesselzaehler"_s));
        const UpgradeOutcome run = upgrade(c);
        QVERIFY2(run.ergebnis.fehlgeschlagen.isEmpty(), qPrintable(run.protokoll.join(u'\n')));
        QVERIFY(run.ergebnis.markerGeschrieben);
        QCOMPARE(datedText(c, u"SELECT DVersion FROM DBVERSION"_s), u"2020-08-26 00:00"_s);
        QStringList missing;
        for (const auto &index : schema::mainCatalogue().indexes()) {
            // Some indexes belong to one engine only, so the catalogue is asked which of them to
            // expect here.
            if (!(postgres ? index.onPostgres() : index.onSqlite()))
                continue;
            // Both queries compare with the name in lower case, so an index is expected to be
            // stored that way on either engine, however the catalogue spells it.
            const QString sql = postgres
                ? u"SELECT COUNT(*) FROM pg_indexes WHERE schemaname = current_schema() AND indexname = lower(:n)"_s
                : u"SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = lower(:n)"_s;
            if (c.scalar(sql, { { u"n"_s, index.name } }).toInt() == 0)
                missing << index.name;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u", "_s)));
        QCOMPARE(c.scalar(u"SELECT COUNT(*) FROM Geburtsdaten"_s).toInt(), 2);
        // The birthday appointments that the run deleted are built anew by the next rewrite.
        QVERIFY(schema::geburtstagskalenderstand::gebautBei(c, false).isNull());
        QVERIFY(schema::geburtstagskalenderstand::gebautBei(c, true).isNull());
        QVERIFY(!schema::geburtstagskalenderstand::stand(c).isNull());
    }

    void retriesAFailedUnitAtTheNextRun_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Two rates of one currency keep Devisen from getting its key: the run logs the unit, leaves
    // the marker old and finishes once the data allows it.
    void retriesAFailedUnitAtTheNextRun()
    {
        KALVERO_ENGINE_ROW();
        auto connection = test::leereDatenbank(postgres);
        auto &c = *connection;
        test::alteTabellenAnlegen(c, test::AlterStand::Version605);
        // The old layout lets the same currency in twice because Devisen has no key yet. The other
        // old rows are left out, so that this is the one thing the run can stumble over.
        c.exec(u"INSERT INTO Devisen (DWKN) VALUES ('USD')"_s);
        c.exec(u"INSERT INTO Devisen (DWKN) VALUES ('USD')"_s);
        const UpgradeOutcome failed = upgrade(c);
        // Exactly one failed unit: the run goes on past it and the other units do their work.
        QCOMPARE(failed.ergebnis.fehlgeschlagen.size(), 1);
        QVERIFY(!failed.ergebnis.markerGeschrieben);
        // The log has to name the very unit that the result lists, so that the user can tell which
        // step is still open.
        QVERIFY(failed.protokoll.join(u'\n').contains(
            u"Schritt %1"_s.arg(failed.ergebnis.fehlgeschlagen.first())));
        QVERIFY(datedText(c, u"SELECT DVersion FROM DBVERSION"_s) != u"2020-08-26 00:00"_s);
        // The failed unit must not cost any data: both rates are still there for the user to sort
        // out.
        QCOMPARE(c.scalar(u"SELECT COUNT(*) FROM Devisen"_s).toInt(), 2);

        // With no rows left the key can be created. The next run takes up the open unit again
        // because the marker was left old.
        c.exec(u"DELETE FROM Devisen"_s);
        const UpgradeOutcome finished = upgrade(c);
        QVERIFY(finished.ergebnis.markerGeschrieben);
        QVERIFY2(schema::checkLayout(c).complete(), qPrintable(schema::checkLayout(c).description()));
    }

    void stopsAtAnUnguardedFailure_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A contact-kind table of the user's own making under the layout's name is kept and reported;
    // the kinds cannot be written, which ends the run with the marker unchanged.
    void stopsAtAnUnguardedFailure()
    {
        KALVERO_ENGINE_ROW();
        auto connection = test::leereDatenbank(postgres);
        auto &c = *connection;
        // Starts from a current database and only sets the marker back, so that the upgrade sees
        // work to do while the rest of the layout is already complete.
        schema::createMainDatabase(c);
        c.exec(u"UPDATE DBVERSION SET DVersion = :d"_s,
            { { u"d"_s, stored(c, at(2019, 1, 1), db::ColumnType::DateTime) } });
        c.exec(u"DROP TABLE Kontaktarten"_s);
        // Has the expected table name and a Kontaktart column, but not the other columns the
        // shipped kinds are written with, such as GBeginn.
        c.exec(u"CREATE TABLE Kontaktarten (Kontaktart varchar(50), Bemerkung varchar(50))"_s);
        c.exec(u"INSERT INTO Kontaktarten (Kontaktart, Bemerkung) VALUES ('Messe', 'eigene')"_s);
        bool stopped = false;
        // Only DbError counts as the expected stop. If the run ends normally the flag stays false
        // and the test fails; another exception type leaves the test function and fails it too.
        try {
            upgrade(c);
        } catch (const db::DbError &) {
            stopped = true;
        }
        QVERIFY(stopped);
        // Still the date set above, so the next start tries the upgrade again.
        QCOMPARE(datedText(c, u"SELECT DVersion FROM DBVERSION"_s), u"2019-01-01 00:00"_s);
        QCOMPARE(c.scalar(u"SELECT Bemerkung FROM Kontaktarten"_s).toString(), u"eigene"_s);
        // The report names a missing column as table, dot and column, and it finds this one
        // although the table itself exists.
        QVERIFY(schema::checkLayout(c).missingColumns.contains(u"Kontaktarten.GBeginn"_s));
    }

    void completesTheContactKinds_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Renamed kinds come back under their shipped name, deleted ones return, the user's times
    // and own kinds stay.
    void completesTheContactKinds()
    {
        KALVERO_ENGINE_ROW();
        auto connection = test::leereDatenbank(postgres);
        auto &c = *connection;
        schema::createMainDatabase(c);
        // Four kinds of change by a user are prepared: a shipped kind renamed, one deleted, the
        // time of one altered and a new kind added.
        c.exec(u"UPDATE Kontaktarten SET Kontaktart = 'Sonstiges (alt)' WHERE Kontaktart = 'Sonstiges'"_s);
        c.exec(u"DELETE FROM Kontaktarten WHERE Kontaktart = 'Videoberatung'"_s);
        c.exec(u"UPDATE Kontaktarten SET GEnde = :e WHERE Kontaktart = 'Schriftverkehr'"_s,
            { { u"e"_s, stored(c, at(1899, 12, 30, 4, 0), db::ColumnType::DateTime) } });
        c.exec(u"INSERT INTO Kontaktarten (Kontaktart) VALUES ('Messe')"_s);
        // The result counts the kinds that had to be put in order: Sonstiges, which no longer had
        // its name, and Videoberatung, which was gone. The changed time of Schriftverkehr does not
        // count.
        QCOMPARE(schema::SetKontaktArten(c), 2);
        QCOMPARE(c.scalar(u"SELECT COUNT(*) FROM Kontaktarten"_s).toInt(), 23);
        // A kind that comes back has its shipped time again, here 01:15, held as a time of day on
        // day zero.
        QCOMPARE(datedText(c, u"SELECT GEnde FROM Kontaktarten WHERE Kontaktart = 'Videoberatung'"_s),
            u"1899-12-30 01:15"_s);
        QCOMPARE(datedText(c, u"SELECT GEnde FROM Kontaktarten WHERE Kontaktart = 'Sonstiges'"_s),
            u"1899-12-30 01:30"_s);
        // The 4 hours set by the user are kept: an existing kind is not reset to its shipped time.
        QCOMPARE(datedText(c, u"SELECT GEnde FROM Kontaktarten WHERE Kontaktart = 'Schriftverkehr'"_s),
            u"1899-12-30 04:00"_s);
        // A second call finds nothing to do, so the function can run at each start without
        // altering anything.
        QCOMPARE(schema::SetKontaktArten(c), 0);
    }

    // The shipped rows, 18 from 0 to 1200 and 11 from 5000 to 5080, make up the 29 that the test
    // counts. The texts are compared character by character, blanks before a line end included, so
    // a change has to be made here and in the shipped rows alike. The pieces without a prefix take
    // on the u of the first piece when the compiler joins them.
    void rewritesTheFormulaCatalogue_data()
    {
        QTest::addColumn<int>("nummer");
        QTest::addColumn<QString>("formel");
        QTest::newRow("0") << 0
                           << QStringView(u"Sonstige Geschäfte"
                                          "\r\n"
                                          "keine Formel hinterlegt")
                                  .toString();
        QTest::newRow("1050") << 1050
                              << QStringView(u"Sonstige Geschäfte"
                                             "\r\n"
                                             "Provision =ProvisonBank * Provisionsanteil/100 "
                                             "(Provisionsanteil gemäss Eintrag in Optionen/Einstellungen)")
                                     .toString();
        QTest::newRow("1060") << 1060
                              << QStringView(u"Sonstige Geschäfte"
                                             "\r\n"
                                             "Provision =ProvisonBank * Provisionsanteil/100 "
                                             "(Provisionsanteil gemäss Eintrag in Produktschlüssel)")
                                     .toString();
        QTest::newRow("1070")
            << 1070
            << QStringView(u"Sonstige Geschäfte"
                           "\r\n"
                           "ProvisionBank = BankProvisionFixEUR "
                           "\r\n"
                           "Provision = ProvisionFix oder ProvisionFixNeu gemäß Produktschlüsseleintrag")
                   .toString();
        // This text divides by 1000, where 1140 divides by 100: for an Umsatz of 10000 and a share
        // of 5 the one describes 50, the other 500. The test checks the wording and calculates
        // nothing.
        QTest::newRow("1080")
            << 1080
            << QStringView(u"Sonstige Geschäfte"
                           "\r\n"
                           "Provision = Umsatz * Provisionsanteil/1000 gemäß Produktschlüsseleintrag")
                   .toString();
        QTest::newRow("1081")
            << 1081
            << QStringView(u"Sonstige Geschäfte"
                           "\r\n"
                           "Provision = Umsatz * Provisionsanteil/1000 gemäß Produktschlüsseleintrag"
                           "\r\n"
                           "ProvisionBank = Umsatz*MargeBank/100"
                           "\r\n"
                           "Bewertung = ProvisionBank")
                   .toString();
        QTest::newRow("1090")
            << 1090
            << QStringView(u"Sonstige Geschäfte"
                           "\r\n"
                           "ProvisionBank = Umsatz*BankProvisionProzent/100 "
                           "\r\n"
                           "Provision = Umsatz * Provisionsanteil/100 gemäß Produktschlüsseleintrag")
                   .toString();
        QTest::newRow("1100")
            << 1100
            << QStringView(
                   u"Sonstige Geschäfte"
                   "\r\n"
                   "ProvisionBank = Bearbeitungsgebühr "
                   "\r\n"
                   "Provision = Bearbeitungsgebühr * Provisionsanteil/100 gemäß Produktschlüsseleintrag")
                   .toString();
        QTest::newRow("1110")
            << 1110
            << QStringView(u"Sonstige Geschäfte"
                           "\r\n"
                           "ProvisionBank =Umsatz * MargeBank/100"
                           "\r\n"
                           "Provision = ProvisionBank * Provisionsanteil/100 gemäß Produktschlüsseleintrag")
                   .toString();
        QTest::newRow("1120") << 1120
                              << QStringView(
                                     u"Sonstige Geschäfte"
                                     "\r\n"
                                     "Provision = Umsatz * Provisionsanteil/100 gemäß Produktschlüsseleintrag"
                                     "\r\n"
                                     "Bewertung=Provision * 2")
                                     .toString();
        // The factor takes the surcharge for paying in instalments out again: an Umsatz of 1050
        // with the factor 1.05 counts as 1000 in both formulas.
        QTest::newRow("1130")
            << 1130
            << QStringView(u"Sonstige Geschäfte"
                           "\r\n"
                           "ProvisionBank = (Umsatz/FaktorZahlungsweise) * BankProvisionProzent/100 "
                           "\r\n"
                           "Provision = (Umsatz/FaktorZahlungsweise) * Provisionsanteil/100 gemäß "
                           "Produktschlüsseleintrag"
                           "\r\n"
                           "Bewertung=Provision * 2"
                           "\r\n"
                           "FaktorZahlungsweise generell = 1.05 / halbjährlich + quartalsweise = 1.03 / "
                           "jährlich + einmalig = 1")
                   .toString();
        QTest::newRow("1140")
            << 1140
            << QStringView(u"Sonstige Geschäfte"
                           "\r\n"
                           "Provision = Umsatz * Provisionsanteil/100 gemäß Produktschlüsseleintrag")
                   .toString();
        QTest::newRow("1150")
            << 1150
            << QStringView(u"Sonstige Geschäfte"
                           "\r\n"
                           "Umsatz = Rate*LaufzeitMonate"
                           "\r\n"
                           "Provision = Umsatz * Provisionsanteil/100 gemäß Produktschlüsseleintrag")
                   .toString();
        QTest::newRow("1160")
            << 1160
            << QStringView(u"Sonstige Geschäfte"
                           "\r\n"
                           "ProvisionBank = (Umsatz*Nominalmarge/100)+Bearbeitungsgebühr"
                           "\r\n"
                           "Provision = ProvisionBank * Provisionsanteil/100 gemäß Produktschlüsseleintrag")
                   .toString();
        QTest::newRow("1170")
            << 1170
            << QStringView(u"Sonstige Geschäfte"
                           "\r\n"
                           "ProvisionBank = Umsatz*(MargeBank/100)*(LaufzeitMonate/12)"
                           "\r\n"
                           "Provision = ProvisionBank * Provisionsanteil/100 gemäß Produktschlüsseleintrag")
                   .toString();
        // The factor applies to the sum of margin and fee. With an Umsatz of 10000, a margin of 2
        // and a fee of 100 this is 300, and 240 for a term under 36 months. At exactly 36 months
        // the factor is 1.
        QTest::newRow("1180")
            << 1180
            << QStringView(u"Sonstige Geschäfte"
                           "\r\n"
                           "Laufzeitfaktor = 0,8 Laufzeit<36 Mte, 1 Laufzeit>=36 Mte"
                           "\r\n"
                           "ProvisionBank = ((Umsatz*Nominalmarge/100)+Bearbeitungsgebühr)*Laufzeitfaktor"
                           "\r\n"
                           "Provision = ProvisionBank * Provisionsanteil/100 gemäß Produktschlüsseleintrag")
                   .toString();
        QTest::newRow("1190") << 1190
                              << QStringView(
                                     u"Sonstige Geschäfte"
                                     "\r\n"
                                     "Provision = Umsatz * Provisionsanteil/100 gemäß Produktschlüsseleintrag"
                                     "\r\n"
                                     "nach Berechnung Umsatz auf 0 setzen")
                                     .toString();
        QTest::newRow("1200")
            << 1200
            << QStringView(u"Sonstige Geschäfte"
                           "\r\n"
                           "ProvisionBank = (Umsatz*Nominalmarge/100)+Bearbeitungsgebühr"
                           "\r\n"
                           "Provision = ProvisionBank * Provisionsanteil/100 gemäß Produktschlüsseleintrag"
                           "\r\n"
                           "nach Berechnung Umsatz auf 0 setzen")
                   .toString();
        QTest::newRow("5000") << 5000
                              << QStringView(u"Wertpapiergeschäfte"
                                             "\r\n"
                                             "keine Formel hinterlegt")
                                     .toString();
        QTest::newRow("5010") << 5010
                              << QStringView(u"Wertpapiergeschäfte"
                                             "\r\n"
                                             "ProvisionBank =Umsatz * Ausgabeaufschlag/100 "
                                             "\r\n"
                                             "Provision =ProvisonBank * Provisionsanteil/100 "
                                             "(Provisionsanteil gemäss Eintrag in Optionen/Einstellungen)")
                                     .toString();
        // Differs from 5010 in that the surcharge is already contained in the Umsatz: from 1050
        // with a surcharge of 5 this text gives 1050 * 5 / 105 = 50, while 5010 gives 52.5.
        QTest::newRow("5020") << 5020
                              << QStringView(
                                     u"Wertpapiergeschäfte"
                                     "\r\n"
                                     "ProvisionBank =Umsatz * Ausgabeaufschlag/(100+Ausgabeaufschlag) "
                                     "\r\n"
                                     "Provision =ProvisonBank * Provisionsanteil/100 (Provisionsanteil "
                                     "gemäss Eintrag in Optionen/Einstellungen)")
                                     .toString();
        QTest::newRow("5030") << 5030
                              << QStringView(u"Wertpapiergeschäfte"
                                             "\r\n"
                                             "ProvisionBank =Umsatz * Ausgabeaufschlag/100 "
                                             "\r\n"
                                             "Provision =ProvisonBank * Provisionsanteil/100 "
                                             "(Provisionsanteil gemäss Eintrag in Produktschlüssel)")
                                     .toString();
        QTest::newRow("5040") << 5040
                              << QStringView(
                                     u"Wertpapiergeschäfte"
                                     "\r\n"
                                     "ProvisionBank =Umsatz * Ausgabeaufschlag/(100+Ausgabeaufschlag) "
                                     "\r\n"
                                     "Provision =ProvisonBank * Provisionsanteil/100 (Provisionsanteil "
                                     "gemäss Eintrag in Produktschlüssel))")
                                     .toString();
        QTest::newRow("5041") << 5041
                              << QStringView(
                                     u"Wertpapiergeschäfte"
                                     "\r\n"
                                     "ProvisionBank =Umsatz * Ausgabeaufschlag/(100+Ausgabeaufschlag) "
                                     "\r\n"
                                     "Bewertung=ProvisionBank"
                                     "\r\n"
                                     "Provision =ProvisonBank * Provisionsanteil/100 (Provisionsanteil "
                                     "gemäss Eintrag in Produktschlüssel))")
                                     .toString();
        QTest::newRow("5050") << 5050
                              << QStringView(u"Wertpapiergeschäfte"
                                             "\r\n"
                                             "Provision =ProvisonBank * Provisionsanteil/100 "
                                             "(Provisionsanteil gemäss Eintrag in Optionen/Einstellungen)")
                                     .toString();
        QTest::newRow("5060") << 5060
                              << QStringView(u"Wertpapiergeschäfte"
                                             "\r\n"
                                             "Provision =ProvisonBank * Provisionsanteil/100 "
                                             "(Provisionsanteil gemäss Eintrag in Produktschlüssel)")
                                     .toString();
        QTest::newRow("5061") << 5061
                              << QStringView(u"Wertpapiergeschäfte"
                                             "\r\n"
                                             "Provision =ProvisonBank * Provisionsanteil/100 "
                                             "(Provisionsanteil gemäss Eintrag in Produktschlüssel)"
                                             "\r\n"
                                             "Bewertung=ProvisionBank")
                                     .toString();
        QTest::newRow("5070") << 5070
                              << QStringView(u"Wertpapiergeschäfte"
                                             "\r\n"
                                             "ProvisionBank =Umsatz * Ausgabeaufschlag/100 "
                                             "\r\n"
                                             "Bewertung = ProvisonBank"
                                             "\r\n"
                                             "Provision =ProvisonBank * Provisionsanteil/100 "
                                             "(Provisionsanteil gemäss Eintrag in Produktschlüssel))")
                                     .toString();
        QTest::newRow("5080")
            << 5080
            << QStringView(u"Wertpapiergeschäfte"
                           "\r\n"
                           "ProvisionBank = Umsatz*BankProvisionProzent/100 "
                           "\r\n"
                           "Bewertung=ProvisionBank"
                           "\r\n"
                           "Provision = Umsatz * Provisionsanteil/100 gemäß Produktschlüsseleintrag")
                   .toString();
    }

    // Whatever the user changed, the catalogue holds exactly the shipped rows afterwards.
    void rewritesTheFormulaCatalogue()
    {
        QFETCH(int, nummer);
        QFETCH(QString, formel);
        // This test runs on an SQLite file alone and makes a new database for each formula, so
        // each row sees the complete rewrite.
        auto connection
            = db::Connection::openSqlite(test::freshDir(u"formeln"_s) + u"/persdat.db"_s, u"formeln"_s);
        auto &c = *connection;
        schema::createMainDatabase(c);
        // Changes all shipped texts and adds a formula of the user's own. The count of 29 then
        // shows that number 9999 was removed, and the text that the shipped wording is back.
        c.exec(u"UPDATE Formeln SET Formel = 'geändert'"_s);
        c.exec(u"INSERT INTO Formeln (Berechnungsformel, Formel) VALUES (9999, 'eigene')"_s);
        schema::Formelpruefung(c);
        QCOMPARE(c.scalar(u"SELECT COUNT(*) FROM Formeln"_s).toInt(), 29);
        QCOMPARE(
            c.scalar(u"SELECT Formel FROM Formeln WHERE Berechnungsformel = :n"_s, { { u"n"_s, nummer } })
                .toString(),
            formel);
    }

    void turnsRichTextIntoPlainText_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("plain");
        // Text that does not begin as RTF is returned as it is: braces and even \par are kept, so
        // a plain note loses nothing.
        QTest::newRow("plain text stays") << u"{kein RTF} \\par"_s << u"{kein RTF} \\par"_s;
        QTest::newRow("paragraphs, umlauts, hidden tables")
            << rtfNote << u"Rückruf wegen Riester\r\nzweite Zeile"_s;
        QTest::newRow("unicode with stand-in") << uR"({\rtf1\uc1 Preis 5\u8364?\par})"_s << u"Preis 5€"_s;
        QTest::newRow("escaped braces and tab") << uR"({\rtf1 a\{b\}\tab c\\d})"_s << u"a{b}\tc\\d"_s;
        QTest::newRow("ignorable destination") << uR"({\rtf1{\*\generator Msftedit;}Text})"_s << u"Text"_s;
        // Line ends in the RTF source mean nothing; the breaks come from \par. In code page 1252
        // \'80 is the euro sign, and \'84 and \'93 are the German quotes. The hexadecimal form
        // takes exactly two digits, so \'dfe is ß followed by an e.
        QTest::newRow("rich edit note with code page and language")
            << uR"({\rtf1\ansi\ansicpg1252\deff0\deflang1031{\fonttbl{\f0\fnil\fcharset0 Arial;}}
{\*\generator Msftedit 5.41.21.2510;}\viewkind4\uc1\pard\lang1031\f0\fs20 Gr\'fc\'dfe an Fr. M\'f6ller\par
\'80 100, \'84Angebot\'93\par
})"_s << u"Grüße an Fr. Möller\r\n€ 100, „Angebot“"_s;
        QTest::newRow("unicode with hex stand-in") << uR"({\rtf1\uc1 Stra\u223\'dfe})"_s << u"Straße"_s;
        QTest::newRow("unicode without stand-in") << uR"({\rtf1\uc0 \u8364 5})"_s << u"€5"_s;
        QTest::newRow("two stand-ins, one a control word") << uR"({\rtf1\uc2 \u8364\'80?x})"_s << u"€x"_s;
        // RTF writes the code as a signed 16-bit number, so codes above 32767 appear negative:
        // -3971 + 65536 = 61565, which is 0xF07D.
        QTest::newRow("negative unicode above 32767")
            << uR"({\rtf1\uc1 \u-3971?})"_s << QString(QChar(0xF07D));
        QTest::newRow("stand-in count ends with the group") << uR"({\rtf1\uc2{\u8364?}ab})"_s << u"€ab"_s;
        QTest::newRow("line break, page and section")
            << uR"({\rtf1 a\line b\page c\sect d})"_s << u"a\r\nb\r\nc\r\nd"_s;
        // After \rdblquote there are two blanks: the first ends the control word, the second is
        // text and stays.
        QTest::newRow("typographic quotes and dashes")
            << uR"({\rtf1\ldblquote x\rdblquote  \lquote y\rquote \endash z\emdash})"_s << u"“x” ‘y’–z—"_s;
        QTest::newRow("non-breaking space and hyphen, optional hyphen dropped")
            << uR"({\rtf1 10\~kg, E\_Mail, Ver\-sicherung})"_s << u"10\u00a0kg, E\u2011Mail, Versicherung"_s;
        // The group \pntext holds the bullet and tab that older readers show for a list item; they
        // are dropped along with the tables.
        QTest::newRow("color table, style sheet and list text skipped")
            << uR"({\rtf1{\colortbl ;\red255\green0\blue0;}{\stylesheet{\s0 Normal;}}{\pntext\f1\'b7\tab}\cf1 rot})"_s
            << u"rot"_s;
        QTest::newRow("field shows its result only")
            << uR"({\rtf1{\field{\*\fldinst{HYPERLINK "http://x.de"}}{\fldrslt{x.de}}}})"_s << u"x.de"_s;
        // \v hides text until \v0 or the end of its group. The blank that ends \v0 is used up, the
        // next one is text, and the one after the inner group is visible again, so single blanks
        // remain between the words.
        QTest::newRow("hidden text left out")
            << uR"({\rtf1 sichtbar\v  versteckt\v0  wieder{\v weg} da})"_s << u"sichtbar wieder da"_s;
        // Each \cell becomes a tab, also the last one of a row; \row leaves no line break behind
        // at the end of the text.
        QTest::newRow("table cells and rows")
            << uR"({\rtf1\trowd\cellx1000\cellx2000 A\cell B\cell\row})"_s << u"A\tB\t"_s;
        // \bin3 announces three raw characters, here a closing, an opening and a closing brace.
        // Counted as groups they would end the text before the b.
        QTest::newRow("binary data skipped") << uR"({\rtf1 a{\*\blipuid x}\bin3 }{}b})"_s << u"ab"_s;
        QTest::newRow("unclosed groups end with the text") << uR"({\rtf1{\b fett)"_s << u"fett"_s;
    }

    void turnsRichTextIntoPlainText()
    {
        QFETCH(QString, stored);
        QFETCH(QString, plain);
        QCOMPARE(schema::plainTextOfRichText(stored), plain);
    }

    void readsTheCountryFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<int>("countries");
        QTest::addColumn<QString>("land");
        QTest::addColumn<QVariant>("maut");
        // A record is 17 lines without any separator, so the place of a line gives its meaning:
        // the code comes first, the country name second and the toll fifth. The toll has a decimal
        // comma, 1,5 being read as 1.5.
        const QByteArray germany = "D\r\nDeutschland\r\nEUR\r\n049\r\n1,"
                                   "5\r\nDE\r\nDeutschland\r\nGermany\r\nAllemagne\r\nDEU\r\n276\r\n."
                                   "de\r\nD\r\n276\r\nEUR\r\nD\r\nD\r\n";
        const QByteArray again = "d\r\nBRD\r\nEUR\r\n049\r\n9\r\nDE\r\nDeutschland\r\nGermany\r\nAllemagne\r"
                                 "\nDEU\r\n276\r\n.de\r\nD\r\n276\r\nEUR\r\nD\r\nD\r\n";
        QTest::newRow("one record") << germany << 1 << u"Deutschland"_s << QVariant(1.5);
        // The codes D and d count as the same country. The second record replaces the name by BRD,
        // but its toll of 9 does not displace the 1.5 of the first.
        QTest::newRow("same code twice: later values, earlier toll")
            << germany + again << 1 << u"BRD"_s << QVariant(1.5);
        // The file ends after 3 of the 17 lines. The record is still taken, and its toll is null,
        // not 0.
        QTest::newRow("short last record: missing values empty")
            << QByteArray("A\r\nÖsterreich\r\nEUR\r\n") << 1 << u"Österreich"_s << QVariant();
    }

    void readsTheCountryFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(int, countries);
        QFETCH(QString, land);
        QFETCH(QVariant, maut);
        const QList<schema::Land> read = schema::laenderAusDatei(file);
        QCOMPARE(read.size(), countries);
        QCOMPARE(read.last().werte.value(u"Land"_s).toString(), land);
        QCOMPARE(read.last().werte.value(u"Maut"_s).isNull(), maut.isNull());
        if (!maut.isNull())
            QCOMPARE(read.last().werte.value(u"Maut"_s).toDouble(), maut.toDouble());
    }

    void refusesABadCountryFileWhole_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void refusesABadCountryFileWhole()
    {
        KALVERO_ENGINE_ROW();
        auto connection = test::leereDatenbank(postgres);
        auto &c = *connection;
        schema::createMainDatabase(c);
        // A country of the user's own, by which a table that was emptied or refilled would give
        // itself away.
        c.exec(u"INSERT INTO Laender (Laenderkuerzel, Land) VALUES ('XK', 'Kosovo')"_s);
        const qint64 before = c.scalar(u"SELECT COUNT(*) FROM Laender"_s).toLongLong();
        const QString folder = test::freshDir(u"laender"_s) + u'/';
        QFile file(folder + u"laenderneu.txt"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A record that is sound up to its fifth line, the toll, where a word stands instead of a
        // number. The message must name this line and quote the word.
        file.write("A\r\nOesterreich\r\nEUR\r\n043\r\nviel\r\n");
        file.close();
        try {
            schema::laenderaktuell(c, folder, {});
            // Reached only if nothing was thrown. Exceptions of other types are not caught here
            // and fail the test as well.
            QFAIL("a bad toll value was taken");
        } catch (const schema::ReferenzdatenFehler &error) {
            QVERIFY(error.message().contains(u"Zeile 5"_s));
            QVERIFY(error.message().contains(u"„viel“ ist keine Zahl"_s));
        }
        // The same count and the user's own row show that the load left no trace.
        QCOMPARE(c.scalar(u"SELECT COUNT(*) FROM Laender"_s).toLongLong(), before);
        QCOMPARE(c.scalar(u"SELECT Land FROM Laender WHERE Laenderkuerzel = 'XK'"_s).toString(), u"Kosovo"_s);
    }

    void loadsCountriesAndSetsContactCodes_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Without a country file the ISO list of the system gives the countries in German.
    void loadsCountriesAndSetsContactCodes()
    {
        KALVERO_ENGINE_ROW();
        // The expected names come from the system's ISO list; without it the test could not tell a
        // fault of the program from a missing package, so it is skipped.
        if (schema::laenderAusIsoCodes().isEmpty())
            QSKIP("package iso-codes not installed");
        auto connection = test::leereDatenbank(postgres);
        auto &c = *connection;
        schema::createMainDatabase(c);
        c.exec(
            u"INSERT INTO stamm (Referenz, Nachname, Land, Laenderkuerzel) VALUES (1, 'A', 'Deutschland', NULL)"_s);
        c.exec(
            u"INSERT INTO stamm (Referenz, Nachname, Land, Laenderkuerzel) VALUES (2, 'B', 'Atlantis', 'AT9')"_s);
        // The folder holds no country file, which makes the load fall back on the ISO list.
        schema::laenderaktuell(c, test::freshDir(u"ohne_datei"_s) + u'/', {});
        // Contact 1 gets its code from the country name, Deutschland giving DE. No country is
        // called Atlantis, so contact 2 keeps the code it had.
        QCOMPARE(c.scalar(u"SELECT Laenderkuerzel FROM stamm WHERE Referenz = 1"_s).toString(), u"DE"_s);
        QCOMPARE(c.scalar(u"SELECT Laenderkuerzel FROM stamm WHERE Referenz = 2"_s).toString(), u"AT9"_s);
        QCOMPARE(c.scalar(u"SELECT LandGerman FROM Laender WHERE Laenderkuerzel = 'FR'"_s).toString(),
            u"Frankreich"_s);
    }

    void loadsPostalCodesFromCsv_data()
    {
        QTest::addColumn<QByteArray>("csv");
        // For a good file this is the number of rows loaded, for a bad one the number of old rows
        // still there, which is 1. An empty fehler marks a good file.
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("fehler");
        const QByteArray header = "PLZGUID;Laenderkuerzel;PLZ;Ort;Ortsklasse;Region;RegionKurz\r\n";
        // The second record begins with the separator, so its GUID is empty and has to be made by
        // the load.
        QTest::newRow("two rows, one without GUID") << header
                + "{6F9619FF-8B86-D011-B42D-00C04FC964FF};DE;10115;Berlin;A;Berlin;BE\r\n;DE;80331;München;A;"
                  "Bayern;BY\r\n" << 2 << QString();
        QTest::newRow("wrong header") << QByteArray("PLZ;Ort\r\n10115;Berlin\r\n") << 1 << u"erste Zeile"_s;
        QTest::newRow("field too long") << header + ";DE;101150000000;Berlin;A;Berlin;BE\r\n"
                                        << 1 << u"Zeile 2"_s;
        QTest::newRow("missing field") << header + ";DE;10115;Berlin\r\n" << 1 << u"4 statt 7 Felder"_s;
    }

    // A bad file is refused whole with a German message; the old rows stay.
    void loadsPostalCodesFromCsv()
    {
        QFETCH(QByteArray, csv);
        QFETCH(int, rows);
        QFETCH(QString, fehler);
        auto connection = db::Connection::openSqlite(test::freshDir(u"plz"_s) + u"/persdat.db"_s, u"plz"_s);
        auto &c = *connection;
        schema::createMainDatabase(c);
        // The old row: a good load replaces it, a refused one must leave it in place.
        c.exec(u"INSERT INTO PLZ (PLZGUID, PLZ, Ort) VALUES ('{0}', '01067', 'Dresden')"_s);
        const QString file = test::freshDir(u"plzdatei"_s) + u"/plz.csv"_s;
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(csv);
        out.close();
        try {
            QCOMPARE(schema::plzLaden(c, file), rows);
            // Catches a file that was taken although a message was expected, even if the number of
            // rows happens to be right.
            QVERIFY(fehler.isEmpty());
            QCOMPARE(c.scalar(u"SELECT COUNT(*) FROM PLZ WHERE Ort = 'Dresden'"_s).toInt(), 0);
            // COUNT(DISTINCT) leaves out nulls, so 2 means that both rows have an identity and
            // that the one made by the load differs from the one in the file.
            QCOMPARE(c.scalar(u"SELECT COUNT(DISTINCT PLZGUID) FROM PLZ"_s).toInt(), 2);
        } catch (const schema::ReferenzdatenFehler &error) {
            // The empty case is tested separately because each message contains an empty text;
            // without that, a refused good file would pass this check.
            QVERIFY2(!fehler.isEmpty() && error.message().contains(fehler), qPrintable(error.message()));
            QCOMPARE(c.scalar(u"SELECT COUNT(*) FROM PLZ"_s).toInt(), rows);
        }
    }
};

// As there is no graphical application object, rich text is converted here without any GUI classes
// that would need one.
QTEST_GUILESS_MAIN(TestSchemaUpgrade)
#include "tst_schemaupgrade.moc"
