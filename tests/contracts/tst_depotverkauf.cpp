/*
 * Tests the sale of a depot position in two stages: first the checks on the typed-in values, which
 * need no database, then the sale itself on SQLite and PostgreSQL. The database tests first store
 * a position with its income rows, then sell part or all of it and read both tables back. A
 * partial sale must split count and income between the old row and a new one. The last two tests
 * break the sale off, once by a failing statement and once by killing the selling process, and
 * expect the stored data to be unchanged.
 */
#include "../core/hauptdatenbank.h"
#include "contracts/depotbewertung.h"
#include "contracts/depotverkauf.h"
#include "platform/db/errors.h"

#include <QProcess>
#include <QtTest>
#include <csignal>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;

namespace {

// A fixed current day keeps the results independent of the clock. The date rows below are built
// around it: 30.06.2026 passes, 01.07.2026 is rejected.
const QDate verkaufsheute(2026, 6, 30);

// Stores an open position bought at 10 and one income row per amount, then has the total in
// SonstigerErtrag computed from those rows. Returns the number of the position, which the tests
// use as their key.
qlonglong positionMitErtraegen(Connection &db, double anzahl, const QList<double> &ertraege)
{
    db.exec(u"INSERT INTO depot (Referenz, WKN, Bezeichnung, Kaufdatum, Anzahl, Kaufkurs, DepotName, KursZiel,"
            " DepotBemerkung, SonstigerErtrag, Kursfaktor) VALUES (4711, '100001', 'Fonds A', :kauf, :anzahl, 10,"
            " 'Hauptdepot', 12, 'Sparplan', 0, 1)"_s,
        { { u"kauf"_s, QDateTime(QDate(2026, 1, 2), QTime(0, 0)) }, { u"anzahl"_s, anzahl } });
    // The highest number is the row just inserted only as long as nothing else writes to depot in
    // between.
    const qlonglong nummer = db.scalar(u"SELECT MAX(Nummer) FROM depot"_s).toLongLong();
    // The counter supplies the last digit of the id, so ids stay well-formed for up to nine
    // amounts. It restarts with each call, so a second call with income on the same database would
    // repeat ids.
    int i = 0;
    for (const double betrag : ertraege)
        db.exec(u"INSERT INTO ErtraegeDepot (ID, NummerDepot, Datum, Bezeichnung, Betrag)"
                " VALUES (:id, :n, :datum, 'Ausschüttung', :betrag)"_s,
            { { u"id"_s, u"{00000000-0000-4000-8000-00000000000%1}"_s.arg(++i) }, { u"n"_s, nummer },
                { u"datum"_s, QDateTime(QDate(2026, 3, 15), QTime(0, 0)) }, { u"betrag"_s, betrag } });
    sonstigenErtragSummieren(db, nummer);
    return nummer;
}

// Reads one column of a position. A column name cannot be bound as a parameter, so it is put into
// the SQL text and must be a fixed name from the test; the number is bound.
QVariant positionswert(Connection &db, qlonglong nummer, const QString &spalte)
{
    return db.scalar(u"SELECT %1 FROM depot WHERE Nummer = :n"_s.arg(spalte), { { u"n"_s, nummer } });
}

// Returns the income amounts of a position in ascending order, so expected lists must be sorted
// the same way. A position without income gives an empty list.
QList<double> ertraege(Connection &db, qlonglong nummer)
{
    QList<double> betraege;
    QSqlQuery q = db.exec(u"SELECT Betrag FROM ErtraegeDepot WHERE NummerDepot = :n ORDER BY Betrag"_s,
        { { u"n"_s, nummer } });
    while (q.next())
        betraege << q.value(0).toDouble();
    return betraege;
}

} // namespace

// The slots ending in _data supply the rows for the test of the same name. The exact row counts in
// the database tests rely on depot and ErtraegeDepot being empty before the position is stored.
class TestDepotverkauf : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // The checks of the sale dialog on a holding of 100 bought on 02.01.2026, today 30.06.2026.
    void pruefungen_data()
    {
        QTest::addColumn<QString>("anzahl");
        QTest::addColumn<QString>("devisenkurs");
        QTest::addColumn<QString>("kurs");
        QTest::addColumn<QString>("datum");
        QTest::addColumn<QStringList>("meldungen");
        const QString kleiner = u"Bitte überprüfen Sie das Verkaufdatum (ist kleiner als Kaufdatum)"_s;
        // Numbers are typed with a decimal comma. An empty list means that the input is accepted.
        QTest::newRow("valid") << u"40"_s << u"1,05"_s << u"12,50"_s << u"15.06.2026"_s << QStringList();
        // The lower limits are inclusive: price and rate may be 0 and the sale may fall on the
        // purchase day. The count of 100 is the whole holding and still allowed.
        QTest::newRow("price and rate 0, purchase day") << u"100"_s << u"0"_s << u"0"_s << u"02.01.2026"_s << QStringList();
        QTest::newRow("today") << u"1"_s << u"1"_s << u"1"_s << u"30.06.2026"_s << QStringList();
        QTest::newRow("count no number") << u"vierzig"_s << u"1"_s << u"1"_s << u"15.06.2026"_s
                                         << QStringList { u"Bitte überprüfen Sie die Anzahl"_s };
        QTest::newRow("rate no number") << u"1"_s << u"x"_s << u"1"_s << u"15.06.2026"_s
                                        << QStringList { u"Bitte überprüfen Sie den Devisenkurs-Verkauf"_s };
        QTest::newRow("price no number") << u"1"_s << u"1"_s << u""_s << u"15.06.2026"_s
                                         << QStringList { u"Bitte überprüfen Sie den Verkaufkurs"_s };
        // Text such as nan and inf can be read as a floating-point number, so a check for
        // readability alone is not enough. Comparisons with NaN are false, which would let it slip
        // through range checks too.
        QTest::newRow("count nan") << u"nan"_s << u"1"_s << u"1"_s << u"15.06.2026"_s
                                   << QStringList { u"Bitte überprüfen Sie die Anzahl"_s };
        QTest::newRow("price inf") << u"1"_s << u"1"_s << u"inf"_s << u"15.06.2026"_s
                                   << QStringList { u"Bitte überprüfen Sie den Verkaufkurs"_s };
        // The format is right but February has no 31st day, so this counts as unreadable rather
        // than out of range.
        QTest::newRow("date unreadable") << u"1"_s << u"1"_s << u"1"_s << u"31.02.2026"_s
                                         << QStringList { u"Bitte überprüfen Sie das Verkaufdatum"_s };
        // A readable count that is not positive is repeated in the message, unlike an unreadable
        // one.
        QTest::newRow("count 0") << u"0"_s << u"1"_s << u"1"_s << u"15.06.2026"_s
                                 << QStringList { u"Bitte überprüfen Sie die Anzahl: 0"_s };
        QTest::newRow("count negative") << u"-5"_s << u"1"_s << u"1"_s << u"15.06.2026"_s
                                        << QStringList { u"Bitte überprüfen Sie die Anzahl: -5"_s };
        QTest::newRow("above holding") << u"100,5"_s << u"1"_s << u"1"_s << u"15.06.2026"_s
                                       << QStringList { u"Bitte überprüfen Sie die Anzahl, diese überschreitet den Bestand"_s };
        QTest::newRow("price negative") << u"1"_s << u"1"_s << u"-1"_s << u"15.06.2026"_s
                                        << QStringList { u"Bitte überprüfen Sie den Verkaufkurs"_s };
        QTest::newRow("rate negative") << u"1"_s << u"-1"_s << u"1"_s << u"15.06.2026"_s
                                       << QStringList { u"Bitte überprüfen Sie den Devisenkurs-Verkauf"_s };
        QTest::newRow("before purchase") << u"1"_s << u"1"_s << u"1"_s << u"01.01.2026"_s << QStringList { kleiner };
        QTest::newRow("after today") << u"1"_s << u"1"_s << u"1"_s << u"01.07.2026"_s
                                     << QStringList { u"Bitte überprüfen Sie das Verkaufdatum (ist größer als das Tagesdatum)"_s };
        // The checks do not stop at the first problem: count, rate and date are reported together,
        // in this order.
        QTest::newRow("several at once") << u"0"_s << u"-1"_s << u"1"_s << u"01.01.2026"_s
                                         << QStringList { u"Bitte überprüfen Sie die Anzahl: 0"_s,
                                                u"Bitte überprüfen Sie den Devisenkurs-Verkauf"_s, kleiner };
    }
    void pruefungen()
    {
        QFETCH(QString, anzahl);
        QFETCH(QString, devisenkurs);
        QFETCH(QString, kurs);
        QFETCH(QString, datum);
        QFETCH(QStringList, meldungen);
        // The whole list is compared, so an extra message or a changed order fails as well.
        QCOMPARE(verkaufPruefen({ anzahl, devisenkurs, kurs, datum }, 100.0, QDate(2026, 1, 2), verkaufsheute), meldungen);
    }

    // Selling 40 of 100 with income 50.00: the position is the sold part with 20.00, a new open
    // position of 60 with the same purchase data holds 30.00. All 100: one sold position, income
    // unchanged. Without income: split without rows.
    void verkaufen_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<double>("verkauft");
        QTest::addColumn<QList<double>>("vorher");
        QTest::addColumn<QList<double>>("verkaufteErtraege");
        QTest::addColumn<QList<double>>("restErtraege");
        for (const bool postgres : { false, true }) {
            const QByteArray e = postgres ? "postgres: " : "sqlite: ";
            // Income is split in proportion to the count: 50 * 40 / 100 = 20 stays with the sold
            // part and 30 goes to the remainder.
            QTest::newRow(e + "40 of 100") << postgres << 40.0 << QList<double> { 50.0 } << QList<double> { 20.0 }
                                           << QList<double> { 30.0 };
            QTest::newRow(e + "all 100") << postgres << 100.0 << QList<double> { 50.0 } << QList<double> { 50.0 }
                                         << QList<double>();
            QTest::newRow(e + "no income") << postgres << 25.0 << QList<double>() << QList<double>() << QList<double>();
        }
    }
    void verkaufen()
    {
        // The variable postgres used below comes from this macro.
        KALVERO_ENGINE_ROW();
        QFETCH(double, verkauft);
        QFETCH(QList<double>, vorher);
        QFETCH(QList<double>, verkaufteErtraege);
        QFETCH(QList<double>, restErtraege);
        auto db = neueHauptdatenbank(postgres);
        const qlonglong nummer = positionMitErtraegen(*db, 100.0, vorher);

        // The result is the number of the new position holding the remainder, or empty when
        // everything was sold. The original number stays with the sold part.
        const std::optional<qlonglong> rest
            = positionVerkaufen(*db, nummer, { verkauft, 1.0, 11.0, QDate(2026, 6, 15) }, verkaufsheute);

        QCOMPARE(rest.has_value(), verkauft < 100.0);
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM depot"_s).toInt(), rest ? 2 : 1);
        QCOMPARE(positionswert(*db, nummer, u"Anzahl"_s).toDouble(), verkauft);
        QCOMPARE(positionswert(*db, nummer, u"Verkaufkurs"_s).toDouble(), 11.0);
        // With rate and price factor both 1 the amount is simply count times price, for example 40
        // * 11 = 440.
        QCOMPARE(positionswert(*db, nummer, u"Verkaufbetrag"_s).toDouble(), verkauft * 11.0);
        QCOMPARE(ertraege(*db, nummer), verkaufteErtraege);
        // The total stored in the position must agree with its income rows after the split, and be
        // 0 without any.
        double summe = 0;
        for (const double b : verkaufteErtraege)
            summe += b;
        QCOMPARE(positionswert(*db, nummer, u"SonstigerErtrag"_s).toDouble(), summe);
        // After a full sale there is no second position, and the checks below dereference rest.
        if (!rest)
            return;
        QCOMPARE(positionswert(*db, *rest, u"Anzahl"_s).toDouble(), 100.0 - verkauft);
        QVERIFY(positionswert(*db, *rest, u"Verkaufdatum"_s).isNull());
        for (const QString &gleich : { u"Kaufdatum"_s, u"Kaufkurs"_s, u"DepotName"_s, u"KursZiel"_s,
                 u"DepotBemerkung"_s, u"Referenz"_s, u"WKN"_s })
            QCOMPARE(positionswert(*db, *rest, gleich), positionswert(*db, nummer, gleich));
        // The purchase amount follows the reduced count: for 60 left it is 60 * 10 = 600.
        QCOMPARE(positionswert(*db, *rest, u"Kaufbetrag"_s).toDouble(), (100.0 - verkauft) * 10.0);
        QCOMPARE(ertraege(*db, *rest), restErtraege);
        double restsumme = 0;
        for (const double b : restErtraege)
            restsumme += b;
        QCOMPARE(positionswert(*db, *rest, u"SonstigerErtrag"_s).toDouble(), restsumme);
        if (!restErtraege.isEmpty())
            QCOMPARE(db->scalar(u"SELECT Bezeichnung FROM ErtraegeDepot WHERE NummerDepot = :n"_s,
                         { { u"n"_s, *rest } }).toString(),
                u"Ausschüttung"_s);
    }

    // A sale that fails half-way leaves the position as it was: no copy, no changed income.
    void verkaufAbgebrochen_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void verkaufAbgebrochen()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        const qlonglong nummer = positionMitErtraegen(*db, 100.0, { 50.0 });
        // The last statement of the sale fails.
        if (postgres) {
            // The trigger raises only when an update sets a sale date; other updates pass because
            // NEW is returned. The quotes are doubled because the function body is itself a string
            // literal.
            db->exec(u"CREATE FUNCTION verkauf_stoppen() RETURNS trigger LANGUAGE plpgsql AS"
                     " 'BEGIN IF NEW.Verkaufdatum IS NOT NULL THEN RAISE EXCEPTION ''gestoppt''; END IF; RETURN NEW; END'"_s);
            db->exec(u"CREATE TRIGGER verkauf_stoppen BEFORE UPDATE ON depot FOR EACH ROW"
                     " EXECUTE FUNCTION verkauf_stoppen()"_s);
        } else {
            // ABORT undoes only the failing statement and leaves an open transaction open, so the
            // earlier steps disappear only if the sale rolls back itself.
            db->exec(u"CREATE TRIGGER verkauf_stoppen BEFORE UPDATE ON depot WHEN NEW.Verkaufdatum IS NOT NULL"
                     " BEGIN SELECT RAISE(ABORT, 'gestoppt'); END"_s);
        }
        bool gescheitert = false;
        try {
            positionVerkaufen(*db, nummer, Verkaufswerte { 40.0, 1.0, 11.0, QDate(2026, 6, 15) }, verkaufsheute);
        } catch (const kalvero::db::DbError &) {
            gescheitert = true;
        }
        QVERIFY(gescheitert);
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM depot"_s).toInt(), 1);
        QCOMPARE(positionswert(*db, nummer, u"Anzahl"_s).toDouble(), 100.0);
        QCOMPARE(ertraege(*db, nummer), QList<double> { 50.0 });
        // Counting the whole table also finds income rows left behind under another position
        // number, which the check before would miss.
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM ErtraegeDepot"_s).toInt(), 1);
    }

    // A sale killed while it runs (the process held inside its transaction, after the copy of
    // the position was written) leaves the position as it was.
    void verkaufGetoetet()
    {
        KALVERO_REQUIRE_POSTGRES();
        // The database has a fixed name because a second process must open it. The same name
        // appears in the child's arguments and in the pg_stat_activity query, so all three must
        // agree.
        auto db = neueHauptdatenbank(true, u"depotverkauf_getoetet"_s);
        const qlonglong nummer = positionMitErtraegen(*db, 100.0, { 50.0 });
        // The income rows of the copy wait for a lock this test holds.
        db->exec(u"CREATE FUNCTION verkauf_warten() RETURNS trigger LANGUAGE plpgsql AS"
                 " 'BEGIN PERFORM pg_advisory_lock(4711); RETURN NULL; END'"_s);
        // A statement-level trigger fires once per INSERT, even one that adds no rows, and its
        // return value is ignored. It is created after the test's own income row is stored, so
        // that insert does not run it.
        db->exec(u"CREATE TRIGGER verkauf_warten BEFORE INSERT ON ErtraegeDepot FOR EACH STATEMENT"
                 " EXECUTE FUNCTION verkauf_warten()"_s);
        // The lock belongs to this database session and must be held before the child starts,
        // otherwise the child would run through without stopping.
        db->exec(u"SELECT pg_advisory_lock(4711)"_s);
        QProcess kind;
        kind.start(QStringLiteral(DEPOTVERKAUFKIND),
            { kalvero::test::postgresHost(), QString::number(kalvero::test::postgresPort()),
                kalvero::test::postgresUser(), u"depotverkauf_getoetet"_s, QString::number(nummer) });
        QVERIFY(kind.waitForStarted());
        QDeadlineTimer frist(20000);
        bool wartet = false;
        // Waits until a session is queued for an advisory lock, which shows that the child has
        // reached the income insert. The loop also ends if the child exits early or 20 seconds
        // pass, and the check below then prints the child's error output.
        while (!wartet && !frist.hasExpired() && kind.state() == QProcess::Running)
            wartet = db->scalar(u"SELECT COUNT(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted"_s).toInt() > 0;
        QVERIFY2(wartet, kind.readAllStandardError().constData());
        ::kill(pid_t(kind.processId()), SIGKILL);
        QVERIFY(kind.waitForFinished());
        // Released only after the child is dead; earlier, it could finish and commit the sale. The
        // server process left behind needs the lock to complete its statement and notice that the
        // client is gone.
        db->exec(u"SELECT pg_advisory_unlock(4711)"_s);
        // The server ends the killed client's transaction once its statement is done.
        frist = QDeadlineTimer(20000);
        // This session is excluded by its own pid, so the count reaches 0 once the child's session
        // has ended. Only then is the outcome of its transaction final.
        while (!frist.hasExpired()
            && db->scalar(u"SELECT COUNT(*) FROM pg_stat_activity WHERE datname = 'depotverkauf_getoetet'"
                          " AND pid <> pg_backend_pid()"_s)
                    .toInt()
                > 0) {
        }
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM depot"_s).toInt(), 1);
        QCOMPARE(positionswert(*db, nummer, u"Anzahl"_s).toDouble(), 100.0);
        QVERIFY(positionswert(*db, nummer, u"Verkaufdatum"_s).isNull());
        QCOMPARE(ertraege(*db, nummer), QList<double> { 50.0 });
    }
};

// The class with Q_OBJECT is defined in a source file, so the moc output has to be included here,
// after the definition.
QTEST_MAIN(TestDepotverkauf)
#include "tst_depotverkauf.moc"
