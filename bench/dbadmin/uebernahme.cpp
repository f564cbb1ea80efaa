// The takeover of a generated SQLite main database into a new PostgreSQL database, against
// loading the same rows of the three large tables with psql's \copy from CSV files.
//   bench_uebernahme [contacts] [appointments] [contracts] [runs]
// Needs the PostgreSQL server of scripts/pg-test-server (KALVERO_TEST_PGHOST, KALVERO_TEST_PGPORT).
#include "benchdb.h"
#include "dbadmin/dateianalyse.h"
#include "dbadmin/datenuebernahme.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/serverdatenbank.h"
#include "generate_contacts.h"
#include "indizesdanach.h"
#include "messung.h"
#include "platform/app/clock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

// Peak resident memory of this process in MB.
double spitzenspeicher()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &zeile : status.readAll().split('\n')) {
        if (zeile.startsWith("VmHWM:"))
            return zeile.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return -1;
}

QString reihe(const QString &bis)
{
    return u"WITH RECURSIVE z(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM z WHERE i < %1) "_s.arg(bis);
}

void erzeugen(db::Connection &quelle, int kontakte, int termine, int vertraege)
{
    // A fixture only: no journal and no syncs while the file is written.
    quelle.exec(u"PRAGMA journal_mode = OFF"_s);
    quelle.exec(u"PRAGMA synchronous = OFF"_s);
    schema::createMainDatabase(quelle);
    bench::IndizesDanach indizes(quelle);
    bench::generateContacts(quelle, kontakte);
    quelle.transaction([&] {
        quelle.exec(reihe(QString::number(termine))
                + u"INSERT INTO termineneu (uid, referenz, terminart, nachname, vorname, beginn, ende, "
                  u"betreff, "
                  "terminnotiz, geburtstag, terminerledigt) "
                  "SELECT "_s
                + bench::guidAus(quelle, u"i"_s, 7)
                + u", (i % :k) + 1, i % 3, 'Müller', 'Jürgen', datetime('2020-01-01', '+' || (i % 2000) || ' "
                  u"days'), "
                  "datetime('2020-01-01', '+' || (i % 2000) || ' days', '+1 hours'), 'Beratung "
                  "Altersvorsorge ' || i, "
                  "'Notiz zum Gespräch über die Rürup-Rente', i % 2, "
                  "CASE WHEN i % 5 = 0 THEN datetime('2021-01-01', '+' || (i % 900) || ' days') END FROM z"_s,
            { { u"k"_s, kontakte } });
        quelle.exec(reihe(QString::number(vertraege))
                + u"INSERT INTO abschl (nummer, referenz, datum, institut, produktschluessel, laufzeit, "
                  u"einstand, "
                  "prolongation) SELECT i, (i % :k) + 1, datetime('2015-01-01', '+' || (i % 3000) || ' "
                  "days'), "
                  "'BANK', 'P' || (i % 400), 12 + i % 24, (i % 1000) * 12.5, i % 2 FROM z"_s,
            { { u"k"_s, kontakte } });
    });
    indizes.aufbauen();
}

// The generated SQLite main database. With KALVERO_BENCH_REUSE=1 the file of an earlier run with
// the same numbers is taken again (the takeover only reads it); it is kept in the temp folder.
QString quelldatei(const QString &ordner, int kontakte, int termine, int vertraege)
{
    const bool wiederverwenden = qEnvironmentVariableIntValue("KALVERO_BENCH_REUSE") == 1;
    const QString datei = wiederverwenden
        ? u"%1/kalvero-bench/uebernahme_%2_%3_%4/persdat.db"_s.arg(QDir::tempPath())
              .arg(kontakte)
              .arg(termine)
              .arg(vertraege)
        : ordner + u"/persdat.db"_s;
    if (wiederverwenden && QFile::exists(datei)) {
        auto quelle = db::Connection::openSqlite(datei, u"vorhanden"_s);
        if (quelle->scalar(u"SELECT count(*) FROM stamm"_s).toInt() == kontakte
            && quelle->scalar(u"SELECT count(*) FROM termineneu"_s).toInt() == termine
            && quelle->scalar(u"SELECT count(*) FROM abschl"_s).toInt() == vertraege)
            return datei;
    }
    QDir(QFileInfo(datei).path()).removeRecursively();
    QDir().mkpath(QFileInfo(datei).path());
    auto quelle = db::Connection::openSqlite(datei, u"erzeugen"_s);
    erzeugen(*quelle, kontakte, termine, vertraege);
    return datei;
}

struct PsqlZeiten
{
    double mitIndizes; // into the tables as the takeover left them, every index in place
    double nurSchluessel; // into the same tables with their primary keys only
    double indizesDanach; // the other indexes built again after that load
};

// The rows of the tables written to CSV files with psql's \copy, then loaded again from them
// (one psql run per table, timed together): once into the emptied tables with every index of the
// layout, once more with only the primary keys left, after which the other indexes are built
// again in one more psql run.
PsqlZeiten psqlLaden(const QString &datenbank, const QString &ordner, const QStringList &tabellen)
{
    const QString host = qEnvironmentVariable("KALVERO_TEST_PGHOST");
    const QString port = qEnvironmentVariable("KALVERO_TEST_PGPORT");
    auto psql = [&](const QString &befehl) {
        QProcess prozess;
        prozess.start(u"psql"_s,
            { u"-q"_s, u"-At"_s, u"-h"_s, host, u"-p"_s, port, u"-U"_s, u"postgres"_s, u"-d"_s, datenbank,
                u"-c"_s, befehl });
        if (!prozess.waitForFinished(-1) || prozess.exitCode() != 0)
            throw std::runtime_error("psql failed");
        return QString::fromUtf8(prozess.readAllStandardOutput());
    };
    for (const QString &t : tabellen)
        psql(u"\\copy %1 TO '%2/%1.csv' CSV"_s.arg(t, ordner));
    const auto laden = [&] {
        psql(u"TRUNCATE %1 CASCADE"_s.arg(tabellen.join(u", "_s)));
        QElapsedTimer uhr;
        uhr.start();
        for (const QString &t : tabellen)
            psql(u"\\copy %1 FROM '%2/%1.csv' CSV"_s.arg(t, ordner));
        return uhr.nsecsElapsed() / 1e9;
    };
    PsqlZeiten zeiten {};
    zeiten.mitIndizes = laden();
    const QString welche = u"FROM pg_indexes WHERE tablename IN ('%1') AND indexname NOT LIKE '%_pkey'"_s.arg(
        tabellen.join(u"', '"_s));
    const QString indizes = psql(u"SELECT string_agg(quote_ident(indexname), ', ') "_s + welche).trimmed();
    const QString anlegen = psql(u"SELECT string_agg(indexdef, '; ') "_s + welche).trimmed();
    if (!indizes.isEmpty())
        psql(u"DROP INDEX "_s + indizes);
    zeiten.nurSchluessel = laden();
    QElapsedTimer uhr;
    uhr.start();
    if (!anlegen.isEmpty())
        psql(anlegen);
    zeiten.indizesDanach = uhr.nsecsElapsed() / 1e9;
    return zeiten;
}

struct Lauf
{
    double uebernahme; // s
    double prozessor; // s, every thread of this process
    PsqlZeiten psql;
    int abgebrochen;
};

// One takeover into a new database and login, then the psql loads of its three large tables.
Lauf messen(const QString &datei, const QString &ordner)
{
    const schema::serverdatenbank::Zugang admin { qEnvironmentVariable("KALVERO_TEST_PGHOST") + u':'
            + qEnvironmentVariable("KALVERO_TEST_PGPORT"),
        u"postgres"_s, {} };
    const QString name = u"bench_uebernahme"_s;
    {
        auto wartung = schema::serverdatenbank::verbinden(admin, u"postgres"_s, u"wartung"_s);
        wartung->exec(u"DROP DATABASE IF EXISTS bench_uebernahme"_s);
        wartung->exec(u"DROP ROLE IF EXISTS bench_rolle"_s);
    }
    QElapsedTimer uhr;
    uhr.start();
    const double prozessorVorher = bench::prozessorzeitDesProzesses();
    Lauf lauf {};
    {
        schema::serverdatenbank::Neuanlage anlage(
            admin, name, u"bench_rolle"_s, u"pw"_s, [](const QString &) {});
        anlage.anlegen();
        // Each line of the report and each step with the seconds since the start, to see where the time goes.
        const auto bericht = [&](const QString &zeile) {
            QTextStream(stderr) << QString::number(uhr.nsecsElapsed() / 1e9, 'f', 1) << " s  " << zeile
                                << '\n';
        };
        auto quelle = db::Connection::openSqlite(datei, u"quelle"_s);
        schema::dateianalyse::Arbeitsdatenbank arbeit(
            schema::dateianalyse::Arbeitsdatenbank::dateiname(ordner + u'/', Clock::today()));
        lauf.abgebrochen = schema::datenuebernahme::automatischeUebernahme(*quelle, datei, arbeit,
            ordner + u'/', { admin.server, u"bench_rolle"_s, u"pw"_s }, name, {},
            { bericht, bericht, {}, [&](const QString &tabelle) { bericht(tabelle + u" fertig"_s); }, {} });
        arbeit.entfernen();
    }
    lauf.uebernahme = uhr.nsecsElapsed() / 1e9;
    lauf.prozessor = (bench::prozessorzeitDesProzesses() - prozessorVorher) / 1e3;
    lauf.psql = psqlLaden(name, ordner, { u"stamm"_s, u"termineneu"_s, u"abschl"_s });
    return lauf;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!bench::postgresConfigured()) {
        QTextStream(stderr) << "PostgreSQL test server not configured\n";
        return 1;
    }
    const int kontakte = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    const int termine = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 2 * kontakte;
    const int vertraege = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 3 * kontakte / 10;
    const int laeufe = argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 1;
    QTemporaryDir ordner;
    QElapsedTimer uhr;
    uhr.start();
    const QString datei = quelldatei(ordner.path(), kontakte, termine, vertraege);
    QTextStream aus(stdout);
    aus << "rows: " << kontakte << " contacts, " << termine << " appointments, " << vertraege
        << " contracts (generated or found in " << uhr.nsecsElapsed() / 1e9 << " s)\n";
    const double speicherVorher = spitzenspeicher();
    QList<double> uebernahme, prozessor, mitIndizes, nurSchluessel, danach, verhaeltnisMit, verhaeltnisOhne,
        verhaeltnisDanach;
    int abgebrochen = 0;
    for (int i = 0; i < laeufe; ++i) {
        const Lauf lauf = messen(datei, ordner.path());
        abgebrochen |= lauf.abgebrochen;
        uebernahme << lauf.uebernahme;
        prozessor << lauf.prozessor;
        mitIndizes << lauf.psql.mitIndizes;
        nurSchluessel << lauf.psql.nurSchluessel;
        verhaeltnisMit << lauf.uebernahme / lauf.psql.mitIndizes;
        verhaeltnisOhne << lauf.uebernahme / lauf.psql.nurSchluessel;
        danach << lauf.psql.nurSchluessel + lauf.psql.indizesDanach;
        verhaeltnisDanach << lauf.uebernahme / (lauf.psql.nurSchluessel + lauf.psql.indizesDanach);
        aus << "run " << i + 1 << ": takeover " << lauf.uebernahme << " s (processor " << lauf.prozessor
            << " s, abort flag " << lauf.abgebrochen << "); psql \\copy every index " << lauf.psql.mitIndizes
            << " s, keys only " << lauf.psql.nurSchluessel << " s, then the other indexes "
            << lauf.psql.indizesDanach << " s" << Qt::endl;
    }
    aus << "median of " << laeufe << ": takeover " << bench::median(uebernahme) << " s, of which "
        << bench::median(prozessor) << " s processor time of the program\n"
        << "psql \\copy of the three tables from CSV, every index in place: " << bench::median(mitIndizes)
        << " s, ratio " << bench::median(verhaeltnisMit) << "\n"
        << "psql \\copy of the three tables from CSV, primary keys only: " << bench::median(nurSchluessel)
        << " s, ratio " << bench::median(verhaeltnisOhne) << "\n"
        << "psql \\copy of the three tables from CSV with primary keys only, then the other indexes built: "
        << bench::median(danach) << " s, ratio " << bench::median(verhaeltnisDanach) << "\n"
        << "peak memory: " << speicherVorher << " MB before, " << spitzenspeicher()
        << " MB after the takeovers\n";
    return abgebrochen;
}
