// Opens a dataset over a table of a million contacts and times what a grid does with it:
// the first page, a jump to the end, scrolling there, locating a key and a name.
// Runs on SQLite always and on PostgreSQL when KALVERO_TEST_PGHOST/PORT are set.
//   bench_dataset_paging [rows]
#include "platform/db/dataset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>

using namespace kalvero;

namespace {

// Resident memory of this process, from the VmRSS line Linux keeps in /proc. If the file can't be
// opened or has no such line the result is 0, so a growth computed from two such calls prints as 0
// and not as an error.
long rssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmRSS:    5120 kB" loses its six-character label, is trimmed to "5120
        // kB" and cut at the blank, which leaves 5120. Without the trim, the padding would make
        // the first piece empty.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// Reads the timer when called and leaves it running, so the call belongs right after the step it
// names, and the next step needs its own restart.
void report(const char *what, const QElapsedTimer &timer)
{
    std::printf("  %-52s %9.1f ms\n", what, double(timer.nsecsElapsed()) / 1e6);
}

// Keys and names come out alike on both engines: x runs from 1 to rows, and the surname is picked
// by x % 5 with x appended. Key 7 gives 7 % 5 = 2 and so "Schäfer7", the name that run looks for
// later.
void fill(db::Connection &c, int rows)
{
    const QString create
        = c.pick(QStringLiteral("CREATE TABLE stamm (referenz REAL NOT NULL PRIMARY KEY, nachname TEXT, "
                                "vorname TEXT, ort TEXT, aktiv INTEGER NOT NULL DEFAULT 0)"),
            QStringLiteral("CREATE TABLE stamm (referenz double precision NOT NULL PRIMARY KEY, nachname "
                           "varchar(50), vorname varchar(50), ort varchar(50), aktiv boolean NOT NULL "
                           "DEFAULT FALSE)"));
    // PostgreSQL arrays count from 1, hence x % 5 + 1 in the insert. The order must match the CASE
    // branches of the SQLite statement, or one key would carry different names on the two engines.
    const QString names = QStringLiteral("(ARRAY['Müller','Özdemir','Schäfer','Meier','Groß'])");
    const QString insert
        = c.pick(QStringLiteral(
                     "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < :rows) "
                     "INSERT INTO stamm SELECT x, CASE x % 5 WHEN 0 THEN 'Müller' WHEN 1 THEN 'Özdemir' "
                     "WHEN 2 THEN 'Schäfer' WHEN 3 THEN 'Meier' ELSE 'Groß' END || x, 'Vorname' || (x % 97), "
                     "'Ort' || (x % 13), x % 2 FROM n"),
            QStringLiteral("INSERT INTO stamm SELECT x, %1[x % 5 + 1] || x, 'Vorname' || (x % 97), 'Ort' || "
                           "(x % 13), x % 2 = 0 FROM generate_series(1, :rows) AS x")
                .arg(names));
    c.exec(create);
    c.transaction([&] { c.exec(insert, { { QStringLiteral("rows"), rows } }); });
    // Created after the load, so the insert does not have to maintain it row by row.
    c.exec(QStringLiteral("CREATE INDEX stamm_nachname ON stamm (nachname)"));
    if (c.sqldb())
        c.exec(QStringLiteral("ANALYZE stamm"));
}

// The steps share one dataset and build on its state: scrolling back starts where last stopped,
// and the name search and the twenty jumps run under the sort set before them. Moving a step
// changes what the later ones measure.
void run(const std::shared_ptr<db::Connection> &c, const char *engine, int rows)
{
    std::printf("%s, %d rows\n", engine, rows);
    QElapsedTimer timer;
    timer.start();
    fill(*c, rows);
    report("fill the table (not part of the layer)", timer);

    // Taken after the fill, so memory used for loading belongs to the baseline and not to the
    // growth printed at the end.
    const long rssBefore = rssKiB();
    db::TableDataset ds(c);
    ds.setTableName(QStringLiteral("stamm"));
    // Receives a pointer to ds; declared after it, the model is destroyed first and cannot outlive
    // it.
    db::DatasetModel model(&ds);

    timer.restart();
    ds.open();
    for (int row = 0; row < 40; ++row)
        ds.viewValue(row, 1);
    report("open by key and read the first 40 rows", timer);

    timer.restart();
    model.rowCount();
    report("row count for a grid (COUNT(*))", timer);

    timer.restart();
    ds.last();
    report("last (jump to the end)", timer);

    timer.restart();
    for (int i = 0; i < 1000; ++i)
        ds.prior();
    report("scroll back 1000 rows from the end", timer);

    timer.restart();
    // For 1,000,000 rows the key is 2,000,000 / 3 = 666,666, which exists because the keys have no
    // gaps.
    ds.locate(QStringLiteral("Referenz"), double(rows * 2 / 3));
    report("locate a key (row at two thirds)", timer);
    std::printf("    found at row %d\n", ds.recNo());

    timer.restart();
    ds.setSort(QStringLiteral("Nachname"));
    for (int row = 0; row < 40; ++row)
        ds.viewValue(row, 1);
    report("sort by an indexed name, keep the row, first 40", timer);

    timer.restart();
    ds.locate(QStringLiteral("Nachname"), QStringLiteral("schäfer7"),
        db::LocateOption::CaseInsensitive | db::LocateOption::PartialKey);
    report("locate a name, case and umlauts ignored, partial", timer);
    std::printf("    found at row %d\n", ds.recNo());

    // What a contact window does on every jump: locate one contact by its key in the sorted
    // list, here twenty contacts spread over the table, each far from the cached pages.
    timer.restart();
    const int jumps = 20;
    // Dividing by jumps + 1 keeps the keys inside the table: with 1,000,000 rows they run from
    // 47,619 to 952,380. The product is formed in 64 bits, since rows * 20 would pass the int
    // range above about 107 million rows.
    for (int i = 1; i <= jumps; ++i)
        ds.locate(QStringLiteral("Referenz"), double(qint64(rows) * i / (jumps + 1)));
    std::printf("  %-52s %9.1f ms\n", "locate by key in the list sorted by name (each)",
        double(timer.nsecsElapsed()) / 1e6 / jumps);
    std::printf("    found at row %d\n", ds.recNo());

    timer.restart();
    ds.setSort(QString());
    ds.first();
    int seen = 0;
    // A table with fewer than 100 000 rows ends the walk at eof, which is tested before the field
    // is read.
    while (!ds.eof() && seen < 100000) {
        ds.field(QStringLiteral("Nachname")).asString();
        ds.next();
        ++seen;
    }
    report("first, then next through 100 000 rows", timer);
    // Measured before close, so what the dataset still holds is counted.
    std::printf("    memory growth while working: %ld KiB\n", rssKiB() - rssBefore);
    ds.close();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir dir;
    // The connection is a temporary that lives until run returns, so this reference to it is gone
    // before dir removes the database file at the end of main.
    run(db::Connection::openSqlite(dir.filePath(QStringLiteral("bench.db")), QStringLiteral("bench_sqlite")),
        "SQLite", rows);

    const QString host = qEnvironmentVariable("KALVERO_TEST_PGHOST");
    if (host.isEmpty()) {
        std::printf("PostgreSQL skipped (KALVERO_TEST_PGHOST not set)\n");
        return 0;
    }
    const QString database = QStringLiteral("kalvero_bench_dataset");
    {
        // The server refuses to drop or create the database a session is connected to, so this
        // goes through "postgres". The block releases this connection before the measured one
        // opens.
        auto admin = db::Connection::openPostgres(
            { host, qEnvironmentVariableIntValue("KALVERO_TEST_PGPORT"), QStringLiteral("postgres"),
                qEnvironmentVariable("KALVERO_TEST_PGUSER", QStringLiteral("postgres")), {} },
            QStringLiteral("bench_admin"));
        admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database));
        // template0 accepts an encoding and locale that differ from the server's defaults;
        // template1 may refuse them.
        admin->exec(
            QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' "
                           "LC_CTYPE 'C.UTF-8'")
                .arg(database));
    }
    run(db::Connection::openPostgres(
            { host, qEnvironmentVariableIntValue("KALVERO_TEST_PGPORT"), database,
                qEnvironmentVariable("KALVERO_TEST_PGUSER", QStringLiteral("postgres")), {} },
            QStringLiteral("bench_pg")),
        "PostgreSQL", rows);
    return 0;
}
