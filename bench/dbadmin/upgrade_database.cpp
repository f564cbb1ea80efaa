// Upgrade of a main database of the oldest layout holding 100 000 contacts, 500 000 old
// appointments, 20 000 follow-ups and 50 000 activities, and a second run on the result.
// Goals: first run under 30 s, second run under 1 s, on SQLite and on PostgreSQL.
//   bench_upgrade_database [slowest]   (PostgreSQL too when KALVERO_TEST_PGHOST is set)
// slowest: how many of the slowest steps of each run to list (default 10), timed from one
// statement-panel text to the next.
#include "altelayouts.h"
#include "benchdb.h"
#include "dbadmin/databasechecker.h"
#include "dbadmin/schemacatalogue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <ctime>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

// Rows made by the engine itself: surnames skewed as in a German customer base (a few names
// very often, many rarely), dates spread over twenty years.
void fillOldDatabase(db::Connection &c)
{
    const QString numbers
        = u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "_s;
    const QString surname
        = u"CASE WHEN i % 10 < 3 THEN 'Müller' WHEN i % 10 < 5 THEN 'Schmidt' WHEN i % 10 < 6 "
          "THEN 'Schneider' WHEN i % 10 < 7 THEN 'Fischer' ELSE 'Name' || (i % 5000) END"_s;
    const QString day
        = c.pick(u"datetime('2005-01-01', '+' || (i % 7300) || ' days', '+' || (i % 10) || ' hours')"_s,
            u"timestamp '2005-01-01' + (i % 7300) * interval '1 day' + (i % 10) * interval '1 hour'"_s);
    const QString time = c.pick(u"datetime('1899-12-30', '+' || (8 + i % 10) || ' hours')"_s,
        u"timestamp '1899-12-30' + (8 + i % 10) * interval '1 hour'"_s);
    const QString text = c.pick(u"CAST(i AS TEXT)"_s, u"CAST(i AS varchar)"_s);
    c.transaction([&] {
        c.exec(numbers.arg(100000)
            + u"INSERT INTO stamm (Referenz, Nachname, Vorname, Kundennummer) "
              "SELECT i, %1, 'Anna', %2 FROM n"_s.arg(surname, text));
        c.exec(numbers.arg(500000)
            + u"INSERT INTO Termine (UID, Beginn, Ende, Betreff, Geburtstag) SELECT 'T' || %1, %2, %2, 'Termin', FALSE FROM n"_s
                  .arg(text, day));
        c.exec(numbers.arg(20000)
            + u"INSERT INTO wvterm (Referenz, WVDatum, WVUhrzeit, WVGrund, Nachname) SELECT i, %1, %2, "
              "'{\\rtf1\\ansi Rückruf\\par}', %3 FROM n"_s.arg(day, time, surname));
        c.exec(numbers.arg(50000)
            + u"INSERT INTO gespr (Referenz, Datum, GBeginn, Notiz) SELECT i, %1, %2, 'Gespräch' FROM n"_s
                  .arg(day, time));
    });
}

// Processor time of this thread in ms: the steadier figure on a machine shared with builds. On
// PostgreSQL the server does the work, so there it counts the client's share only.
double threadProcessorMs()
{
    timespec time {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return time.tv_sec * 1e3 + time.tv_nsec / 1e6;
}

// The time of each step of a run, taken between the texts the statement panel shows.
class StepTimes
{
public:
    void shown(const QString &text)
    {
        close();
        m_current = text.left(90);
        m_timer.start();
    }

    void close()
    {
        if (m_timer.isValid())
            m_times.append({ m_timer.nsecsElapsed() / 1e6, m_current });
        m_timer.invalidate();
    }

    void print(QTextStream &out, int slowest)
    {
        close();
        std::sort(
            m_times.begin(), m_times.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        for (const auto &[ms, text] : m_times.mid(0, slowest))
            out << "    " << QString::number(ms, 'f', 0).rightJustified(7) << " ms  " << text << '\n';
        m_times.clear();
    }

private:
    QElapsedTimer m_timer;
    QString m_current;
    QList<std::pair<double, QString>> m_times;
};

void measure(db::Dialect dialect, const QString &engine, int slowest)
{
    auto connection = bench::freshDatabase(dialect, u"bench_upgrade"_s);
    test::alteTabellenAnlegen(*connection, test::AlterStand::Aelteste);
    fillOldDatabase(*connection);
    TDatabaseChecker checker;
    QStringList log;
    StepTimes steps;
    checker.setAnzeige({ {}, [&](const QString &text) { steps.shown(text); }, {},
        [&](const QString &line) { log.append(line); } });
    QTextStream out(stdout);
    QElapsedTimer timer;
    timer.start();
    double processor = threadProcessorMs();
    const UpgradeErgebnis first = checker.datenbankcheck(*connection);
    const qint64 firstMs = timer.elapsed();
    out << engine << ": upgrade of the oldest layout " << firstMs / 1000.0 << " s (processor "
        << (threadProcessorMs() - processor) / 1000.0 << " s)"
        << (first.markerGeschrieben ? "" : " (INCOMPLETE)") << "; slowest steps:\n";
    steps.print(out, slowest);
    timer.restart();
    processor = threadProcessorMs();
    checker.datenbankcheck(*connection);
    const qint64 secondMs = timer.elapsed();
    out << engine << ": second run " << secondMs << " ms (processor "
        << qRound(threadProcessorMs() - processor) << " ms); slowest steps:\n";
    steps.print(out, slowest);
    for (const auto &line : log)
        out << "  " << line << '\n';
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    db::setSchemaProvider(&schema::mainCatalogue());
    const int slowest = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;
    measure(db::Dialect::Sqlite, u"sqlite"_s, slowest);
    if (bench::postgresConfigured())
        measure(db::Dialect::Postgres, u"postgres"_s, slowest);
    else
        QTextStream(stdout) << "postgres: skipped (KALVERO_TEST_PGHOST not set)\n";
    return 0;
}
