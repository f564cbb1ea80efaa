/*
 * Checks the upkeep of the main database: datenpflege mends appointments, contacts and service
 * rows, and jahresdatensetzen keeps the twelve month rows of a year. The tests put faulty rows
 * into a new database, run the upkeep once and read the same rows back; jahresdaten runs it twice,
 * to build the year and to fill the gap. Most run on SQLite and PostgreSQL alike, with times read
 * through fromDb so that one expectation fits both. teilindizes only asks SQLite for its query
 * plan and changes nothing.
 */
#include "../hauptdatenbank.h"
#include "core/upkeep/datenpflege.h"
#include "dbadmin/maintables.h"
#include "pflegefixturen.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::ColumnType;
using kalvero::db::Connection;

namespace {

// The year is always 2026, so the data rows name only what differs.
QDateTime zeitpunkt(int monat, int tag, int stunde, int minute)
{
    return QDateTime(QDate(2026, monat, tag), QTime(stunde, minute));
}

// The values come as QVariant so that a test can store NULL in each column. Without a lead time a
// typed null is bound, which stores NULL and not 0.
void terminAnlegen(Connection &db, const QString &uid, const QVariant &beginn, const QVariant &ende,
    const QVariant &vorlauf = QVariant(QMetaType(QMetaType::Int)))
{
    db.exec(u"INSERT INTO TermineNeu (UID, Beginn, Ende, AlarmBefore) VALUES (:uid, :b, :e, :a)"_s,
        { { u"uid"_s, uid }, { u"b"_s, beginn }, { u"e"_s, ende }, { u"a"_s, vorlauf } });
}

// A null that still carries the date-time type, so it is bound as NULL for a time column.
const QVariant keinZeitpunkt = QVariant(QMetaType(QMetaType::QDateTime));

} // namespace

class TestDatenpflege : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void terminzeiten_data()
    {
        QTest::addColumn<bool>("postgres");
        // QVariant instead of QDateTime, so that a row can carry a missing time as well as a real
        // one.
        QTest::addColumn<QVariant>("beginn");
        QTest::addColumn<QVariant>("ende");
        QTest::addColumn<QVariant>("vorlauf");
        QTest::addColumn<bool>("bleibt");
        QTest::addColumn<QDateTime>("endeDanach");
        QTest::addColumn<int>("vorlaufDanach");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            // For deleted rows the last two values are only placeholders; the test returns before
            // it reads them.
            QTest::addRow("%s: end before begin: deleted", engine)
                << postgres << QVariant(zeitpunkt(3, 2, 10, 0)) << QVariant(zeitpunkt(3, 2, 9, 0))
                << QVariant(15) << false << QDateTime() << 0;
            QTest::addRow("%s: no begin: deleted", engine)
                << postgres << keinZeitpunkt << QVariant(zeitpunkt(3, 2, 9, 0)) << QVariant(15) << false
                << QDateTime() << 0;
            // The end is the begin plus 15 minutes and may cross midnight: 2 March 23:50 gives 3
            // March 00:05.
            QTest::addRow("%s: no end: 15 minutes", engine)
                << postgres << QVariant(zeitpunkt(3, 2, 23, 50)) << keinZeitpunkt << QVariant(15) << true
                << zeitpunkt(3, 3, 0, 5) << 15;
            // 1439 is one minute less than a day (24 * 60 - 1). A longer lead time is cut to it
            // and the appointment itself stays.
            QTest::addRow("%s: lead time 2000 minutes: 1439", engine)
                << postgres << QVariant(zeitpunkt(3, 2, 10, 0)) << QVariant(zeitpunkt(3, 2, 11, 0))
                << QVariant(2000) << true << zeitpunkt(3, 2, 11, 0) << 1439;
            // Holds two limits at once: 1439 is still allowed, and an end equal to the begin is
            // not before it, so the row is kept.
            QTest::addRow("%s: lead time 1439 minutes kept", engine)
                << postgres << QVariant(zeitpunkt(3, 2, 10, 0)) << QVariant(zeitpunkt(3, 2, 10, 0))
                << QVariant(1439) << true << zeitpunkt(3, 2, 10, 0) << 1439;
        }
    }

    void terminzeiten()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QVariant, beginn);
        QFETCH(QVariant, ende);
        QFETCH(QVariant, vorlauf);
        QFETCH(bool, bleibt);
        QFETCH(QDateTime, endeDanach);
        QFETCH(int, vorlaufDanach);
        auto db = neueHauptdatenbank(postgres);
        terminAnlegen(*db, u"{T}"_s, beginn, ende, vorlauf);
        datenpflege(*db);
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM TermineNeu"_s).toInt(), bleibt ? 1 : 0);
        // A deleted appointment leaves no row whose end or lead time could be compared.
        if (!bleibt)
            return;
        QCOMPARE(
            wertAls(*db, u"SELECT Ende FROM TermineNeu"_s, ColumnType::DateTime).toDateTime(), endeDanach);
        QCOMPARE(db->scalar(u"SELECT AlarmBefore FROM TermineNeu"_s).toInt(), vorlaufDanach);
    }

    void teilindizes_data()
    {
        QTest::addColumn<QString>("tabelle");
        QTest::addColumn<QString>("bedingung");
        QTest::addColumn<QString>("index");
        namespace tabellen = kalvero::schema::maintables;
        // The conditions come from the schema code and are not written out again here, so the plan
        // is checked for the very text the program supplies.
        QTest::newRow("contacts") << u"stamm"_s << tabellen::contactsToMend() << u"IX_stamm_Pflege"_s;
        QTest::newRow("birthday rows")
            << u"Geburtsdaten"_s << tabellen::birthdaysToMend() << u"IX_Geburtsdaten_Pflege"_s;
        QTest::newRow("appointments")
            << u"TermineNeu"_s << tabellen::appointmentsToMend() << u"IX_TermineNeu_Pflege"_s;
    }

    // A tidy database holds no row to mend: the upkeep at every connect reads the empty partial
    // index of each table instead of every contact, birthday row and appointment.
    void teilindizes()
    {
        QFETCH(QString, tabelle);
        QFETCH(QString, bedingung);
        QFETCH(QString, index);
        // SQLite only, because EXPLAIN QUERY PLAN and its detail column belong to that engine.
        auto db = neueHauptdatenbank(false);
        // SQLite uses a partial index only when the WHERE clause of the query implies the
        // condition of the index. A change to one of the two without the other would bring the
        // full table scan back, and this test would fail. The statement is only planned, not run,
        // so an empty table is enough.
        QSqlQuery zeilen
            = db->exec(u"EXPLAIN QUERY PLAN SELECT 1 FROM %1 WHERE %2"_s.arg(tabelle, bedingung));
        QStringList plan;
        while (zeilen.next())
            plan << zeilen.value(u"detail"_s).toString();
        // The plan text is given as the failure message, so a miss shows what SQLite chose
        // instead.
        QVERIFY2(plan.join(u' ').contains(index, Qt::CaseInsensitive), qPrintable(plan.join(u' ')));
    }

    void namenFarbenUndSchluessel_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void namenFarbenUndSchluessel()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        // Contact 1 has a colour but no staff member, contact 2 a staff member but colour 0. Both
        // must end with keineFarbe.
        db->exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname, Personalnummer, PFarbe) VALUES"
                 " (1, 'Müller', 'Anna', NULL, 5), (2, 'Schmidt', 'Jan', 1000, 0)"_s);
        db->exec(
            u"INSERT INTO Personal (Personalnummer, Nachname, Vorname, Farbe) VALUES (1000, 'Berater', 'Bea', 255)"_s);
        // {A} points to contact 1 and staff member 1000 but carries outdated names. {B} points to
        // neither, so it shows what the upkeep does without a source to copy from.
        db->exec(
            u"INSERT INTO TermineNeu (UID, Referenz, Nachname, Vorname, Personalnummer, PFarbe, Beginn, Ende,"
            " TerminArt) VALUES ('{A}', 1, 'Alt', 'Alt', 1000, 0, :b, :b, NULL),"
            " ('{B}', NULL, 'Frei', 'Text', NULL, 0, :b, :b, 1)"_s,
            { { u"b"_s, zeitpunkt(5, 1, 9, 0) } });
        // One row lacks its GUID and the other has a fixed one, to show that only the gap is
        // filled.
        db->exec(u"INSERT INTO leistungen (Referenz, LEISTGUID) VALUES (1, NULL), (2, '{FEST}')"_s);
        datenpflege(*db);

        // A missing staff number becomes 0 and not NULL; appointment {B} below follows the same
        // rule.
        QCOMPARE(db->scalar(u"SELECT Personalnummer FROM stamm WHERE Referenz = 1"_s).toInt(), 0);
        QCOMPARE(db->scalar(u"SELECT PFarbe FROM stamm WHERE Referenz = 1"_s).toInt(), keineFarbe);
        // Staff member 1000 has colour 255, but a contact does not take it over. Only the
        // appointment does.
        QCOMPARE(db->scalar(u"SELECT PFarbe FROM stamm WHERE Referenz = 2"_s).toInt(), keineFarbe);
        QCOMPARE(db->scalar(u"SELECT Kontaktverbund FROM stamm WHERE Referenz = 2"_s).toString(), u"[-]"_s);
        // The appointment of a contact takes its names, that of a staff member its names and colour.
        QCOMPARE(db->scalar(u"SELECT Nachname || '/' || Vorname || '/' || PNachname || '/' || PVorname"
                            " FROM TermineNeu WHERE UID = '{A}'"_s)
                     .toString(),
            u"Müller/Anna/Berater/Bea"_s);
        // The colour 255 is that of staff member 1000 and replaces the 0 stored with the
        // appointment.
        QCOMPARE(db->scalar(u"SELECT PFarbe FROM TermineNeu WHERE UID = '{A}'"_s).toInt(), 255);
        QCOMPARE(db->scalar(u"SELECT TerminArt FROM TermineNeu WHERE UID = '{A}'"_s).toInt(), 0);
        // Without a contact the name is free text typed into the appointment, so it must not be
        // emptied.
        QCOMPARE(db->scalar(u"SELECT Nachname FROM TermineNeu WHERE UID = '{B}'"_s).toString(), u"Frei"_s);
        QCOMPARE(db->scalar(u"SELECT Personalnummer FROM TermineNeu WHERE UID = '{B}'"_s).toInt(), 0);
        QCOMPARE(db->scalar(u"SELECT PFarbe FROM TermineNeu WHERE UID = '{B}'"_s).toInt(), keineFarbe);
        // The new value must be a random (version 4) GUID in braces with capital letters: the
        // third group starts with 4, the fourth with 8, 9, A or B. The same form on both engines
        // keeps text comparisons reliable.
        const QString neu = db->scalar(u"SELECT LEISTGUID FROM leistungen WHERE Referenz = 1"_s).toString();
        QVERIFY2(QRegularExpression(
                     u"^\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}$"_s)
                     .match(neu)
                     .hasMatch(),
            qPrintable(neu));
        QCOMPARE(
            db->scalar(u"SELECT LEISTGUID FROM leistungen WHERE Referenz = 2"_s).toString(), u"{FEST}"_s);
    }

    void jahresdaten_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<int>("vorhandeneMonate");
        QTest::addColumn<int>("zeilenDanach");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: empty: twelve rows", engine) << postgres << 0 << 12;
            QTest::addRow("%s: five months: seven more", engine) << postgres << 5 << 12;
            QTest::addRow("%s: full year: no row", engine) << postgres << 12 << 12;
        }
    }

    void jahresdaten()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(int, vorhandeneMonate);
        QFETCH(int, zeilenDanach);
        auto db = neueHauptdatenbank(postgres);
        // Clears whatever the new database may already hold, so the counts below start from zero.
        db->exec(u"DELETE FROM JAHRDAT"_s);
        // The first call builds the full year, from which the next statement cuts the tail. With 5
        // months the limit is 1 June, so January to May stay; with 12 it is 1 January 2027 and
        // nothing goes.
        jahresdatensetzen(*db, QDate(2026, 12, 17));
        db->exec(u"DELETE FROM JAHRDAT WHERE DatumMonatBeginn >= :ab"_s,
            { { u"ab"_s, QDateTime(QDate(2026, 1, 1).addMonths(vorhandeneMonate), QTime(0, 0)) } });
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM JAHRDAT"_s).toInt(), vorhandeneMonate);
        // Only the missing months may be added: 12 - 5 = 7 rows. For a full year the call must add
        // nothing, so it can be repeated without making duplicates.
        jahresdatensetzen(*db, QDate(2026, 12, 17));
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM JAHRDAT"_s).toInt(), zeilenDanach);
        // February shows that the month end is worked out from the calendar: 28 days in 2026. Both
        // end columns hold midnight at the start of the last day, so a comparison with a later
        // time on that day needs care.
        const QDateTime februar(QDate(2026, 2, 1), QTime(0, 0));
        QCOMPARE(wertAls(*db, u"SELECT DatumMonatEnde FROM JAHRDAT WHERE DatumMonatBeginn = :m"_s,
                     ColumnType::DateTime, { { u"m"_s, februar } })
                     .toDateTime(),
            QDateTime(QDate(2026, 2, 28), QTime(0, 0)));
        QCOMPARE(wertAls(*db, u"SELECT DatumJahrEnde FROM JAHRDAT WHERE DatumMonatBeginn = :m"_s,
                     ColumnType::DateTime, { { u"m"_s, februar } })
                     .toDateTime(),
            QDateTime(QDate(2026, 12, 31), QTime(0, 0)));
    }

    void jahresbeginnRepariert_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A row of an earlier year that carries its month start as the year start gets 1 January.
    void jahresbeginnRepariert()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        const QDateTime maerz(QDate(2024, 3, 1), QTime(0, 0));
        // Binds :m to both the month start and the year start, which produces the faulty row: 1
        // March 2024 in both columns.
        db->exec(u"INSERT INTO JAHRDAT (DatumMonatBeginn, DatumMonatEnde, DatumJahrBeginn, DatumJahrEnde)"
                 " VALUES (:m, :e, :m, :e)"_s,
            { { u"m"_s, maerz }, { u"e"_s, QDateTime(QDate(2024, 3, 31), QTime(0, 0)) } });
        // The call is for 2026, yet the row of 2024 must be mended too, so the repair is not
        // limited to the year passed in. The expected year start keeps the row's own year, 2024.
        jahresdatensetzen(*db, QDate(2026, 12, 17));
        QCOMPARE(wertAls(*db, u"SELECT DatumJahrBeginn FROM JAHRDAT WHERE DatumMonatBeginn = :m"_s,
                     ColumnType::DateTime, { { u"m"_s, maerz } })
                     .toDateTime(),
            QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
    }
};

QTEST_GUILESS_MAIN(TestDatenpflege)
#include "tst_datenpflege.moc"
