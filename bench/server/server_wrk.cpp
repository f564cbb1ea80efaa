// The contact search of KalveroServer under load, measured with wrk over loopback.
//   bench_server_wrk [contacts] [seconds] [connections]   (defaults 100000, 10, 8)
// Fills stamm of a new main database with generated contacts (PostgreSQL too when
// KALVERO_TEST_PGHOST is set), starts the server with the contact search on, logs in once and
// runs wrk against a static page of the same server and against the search pages with that
// session (each page asks for the same text again and again: the server keeps the lists it read
// while the contacts do not change, so after the first request a search costs no statement), then
// against each kind of search with a thousand different texts in turn, more than a worker keeps,
// so that every request reads the database. Prints one Markdown table per engine, with the CPU
// time the server (this process:
// on PostgreSQL without the database server's own processes) and wrk spent per request, which
// a loaded machine changes less than the rates.
#include "benchdb.h"
#include "dbadmin/maindatabase.h"
#include "generate_contacts.h"
#include "server/httpserverhost.h"
#include "server/serversettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>
#include <atomic>
#include <httplib.h>
#include <sys/resource.h>

using namespace kalvero;
using namespace kalvero::server;

namespace {

struct Figures
{
    double requestsPerSecond = 0;
    QString latency;
    double serverCpuUs = 0; // CPU time of this process (the server) per request
    double wrkCpuUs = 0;
};

// CPU seconds (user and system) of this process or of its children that were waited for.
double cpuSeconds(int who)
{
    rusage usage {};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs wrk against the URL, or, given paths, against each of them in turn (a request script).
Figures runWrk(const QString &url, const QStringList &paths, int seconds, int connections)
{
    QStringList arguments { QStringLiteral("-t4"), QStringLiteral("-c%1").arg(connections),
        QStringLiteral("-d%1s").arg(seconds) };
    QTemporaryDir scriptFolder;
    if (!paths.isEmpty()) {
        QFile script(scriptFolder.filePath(QStringLiteral("paths.lua")));
        if (!script.open(QIODevice::WriteOnly))
            return {};
        QTextStream lua(&script);
        lua << "paths = {\n";
        for (const QString &path : paths)
            lua << "  \"" << path << "\",\n";
        lua << "}\ni = 0\nrequest = function()\n  i = i + 1\n  return wrk.format(\"GET\", paths[(i % #paths) + 1])\nend\n";
        lua.flush();
        arguments << QStringLiteral("-s") << script.fileName();
    }
    arguments << url;
    const double serverBefore = cpuSeconds(RUSAGE_SELF);
    const double wrkBefore = cpuSeconds(RUSAGE_CHILDREN);
    QProcess wrk;
    wrk.start(QStringLiteral("wrk"), arguments);
    wrk.waitForFinished(seconds * 1000 + 30000);
    const QString output = QString::fromLocal8Bit(wrk.readAllStandardOutput());
    Figures figures;
    figures.requestsPerSecond = QRegularExpression(QStringLiteral("Requests/sec:\\s+([0-9.]+)"))
                                    .match(output)
                                    .captured(1)
                                    .toDouble();
    figures.latency = QRegularExpression(QStringLiteral("Latency\\s+(\\S+)")).match(output).captured(1);
    if (output.contains(QStringLiteral("Non-2xx")))
        figures.latency += QStringLiteral(" (errors!)");
    const double requests = figures.requestsPerSecond * seconds;
    if (requests > 0) {
        figures.serverCpuUs = (cpuSeconds(RUSAGE_SELF) - serverBefore) * 1e6 / requests;
        figures.wrkCpuUs = (cpuSeconds(RUSAGE_CHILDREN) - wrkBefore) * 1e6 / requests;
    }
    return figures;
}

QString scalarText(db::Connection &connection, const QString &sql)
{
    return connection.scalar(sql).toString();
}

void measure(db::Dialect dialect, const QString &engine, int contacts, int seconds, int connections)
{
    QTextStream out(stdout);
    auto connection = bench::freshDatabase(dialect, QStringLiteral("bench_server"));
    schema::createMainDatabase(*connection);
    bench::generateContacts(*connection, contacts);
    // A database in use has its statistics; right after filling, PostgreSQL's own ANALYZE may
    // not have run yet, and the figures would depend on when it does.
    if (dialect == db::Dialect::Postgres)
        connection->exec(QStringLiteral("ANALYZE"));
    const QString commonName = scalarText(*connection,
        QStringLiteral("SELECT Nachname FROM stamm GROUP BY Nachname ORDER BY COUNT(*) DESC LIMIT 1"));
    const QString middleKey
        = db::formatKey(connection->scalar(QStringLiteral("SELECT MAX(Referenz) FROM stamm")).toDouble() / 2);
    const QString rareName = scalarText(*connection,
        QStringLiteral("SELECT Nachname FROM stamm GROUP BY Nachname HAVING COUNT(*) = 1 ORDER BY Nachname LIMIT 1"));
    const QString customerNumber
        = scalarText(*connection, QStringLiteral("SELECT Kundennummer FROM stamm WHERE Referenz = ") + middleKey);

    QTemporaryDir settingsFolder;
    ServerSettingsStore store(settingsFolder.filePath(QStringLiteral("grunddatserver.db")));
    store.createIfMissing();
    store.localsysdaterweitern();

    ServerConfig config;
    config.bindAddress = QStringLiteral("127.0.0.1");
    config.port = 0;
    config.kontaktsuche = true;
    config.webLogin = Credentials { QStringLiteral("bench"), QStringLiteral("bench") };
    config.settingsFile = store.file();
    config.footer.creditUrl = QStringLiteral("services");
    if (dialect == db::Dialect::Sqlite) {
        config.contactDatabase = DatabaseTarget::sqlite(connection->database().databaseName());
    } else {
        const QSqlDatabase database = connection->database();
        config.contactDatabase = DatabaseTarget::postgresql(
            { database.hostName(), database.port(), database.databaseName(), database.userName(), {} });
    }
    std::atomic<int> errors { 0 };
    HttpServerHost host(config, [&errors](const QString &message) {
        if (errors++ < 3)
            QTextStream(stderr) << "request failed: " << message << '\n';
    });
    if (!host.start()) {
        out << "server does not start\n";
        return;
    }
    httplib::Client client("127.0.0.1", host.port());
    const auto login = client.Post(
        "/kalveroserver/services", "Benutzername=bench&Passwort=bench", "application/x-www-form-urlencoded");
    const QString session = QRegularExpression(QStringLiteral("value=\"(\\{[^\"]+\\})\""))
                                .match(QString::fromStdString(login->body))
                                .captured(1);
    const QString base = QStringLiteral("http://127.0.0.1:%1/kalveroserver/").arg(host.port());
    const QString withSession = base + QStringLiteral("kontaktsuche?session=")
        + QString::fromLatin1(QUrl::toPercentEncoding(session));
    const auto search = [&](const QString &text) {
        return withSession + QStringLiteral("&suchbegriff=")
            + QString::fromLatin1(QUrl::toPercentEncoding(text));
    };

    // Texts of each kind asked once each in turn, more than a worker keeps (so every request reads
    // the database): rare names (one contact each), customer numbers, parts of the frequent names
    // (25 hits each) and texts without a hit.
    const auto column = [&](const QString &sql) {
        QStringList texts;
        QSqlQuery found = connection->exec(sql);
        while (found.next())
            texts << found.value(0).toString();
        return texts;
    };
    const QStringList rareNames = column(QStringLiteral(
        "SELECT Nachname FROM stamm GROUP BY Nachname HAVING COUNT(*) = 1 ORDER BY Nachname LIMIT 1000"));
    const QStringList customerNumbers = column(QStringLiteral(
        "SELECT Kundennummer FROM stamm WHERE Kundennummer IS NOT NULL ORDER BY Referenz DESC LIMIT 1000"));
    QStringList commonParts;
    for (const QString &name : column(QStringLiteral("SELECT Nachname FROM stamm GROUP BY Nachname "
                                                     "HAVING COUNT(*) >= %1 ORDER BY COUNT(*) DESC")
                                          .arg(qMax(50, contacts / 500)))) {
        for (qsizetype from = 0; from + 3 <= name.size(); ++from) {
            for (qsizetype length = 3; from + length <= name.size(); ++length)
                commonParts << name.mid(from, length).toLower();
        }
    }
    commonParts.removeDuplicates();
    commonParts = commonParts.mid(0, 1000);
    QStringList noHits;
    for (int i = 0; noHits.size() < 1000; ++i)
        noHits << QStringLiteral("Xyzzy%1%2%3").arg(QChar(u'a' + i % 26)).arg(QChar(u'a' + i / 26 % 26)).arg(
            QChar(u'a' + i / 676));
    const QString pathOfSearch = QStringLiteral("/kalveroserver/kontaktsuche?session=")
        + QString::fromLatin1(QUrl::toPercentEncoding(session)) + QStringLiteral("&suchbegriff=");
    const auto pathsOf = [&](const QStringList &texts) {
        QStringList paths;
        for (const QString &text : texts)
            paths << pathOfSearch + QString::fromLatin1(QUrl::toPercentEncoding(text));
        return paths;
    };
    struct Page
    {
        QString name;
        QString url;
        QStringList paths = {};
    };
    const QList<Page> pages = {
        { QStringLiteral("static page (login form, no database)"), base + QStringLiteral("services") },
        { QStringLiteral("search form with session check"), withSession },
        { QStringLiteral("card by key (`Referenz=%1`)").arg(middleKey),
            withSession + QStringLiteral("&Referenz=") + middleKey },
        { QStringLiteral("search \"%1\" (25 hits, list)").arg(commonName.left(4).toLower()),
            search(commonName.left(4).toLower()) },
        { QStringLiteral("search \"%1\" (rare name, one hit, card)").arg(rareName), search(rareName) },
        { QStringLiteral("search \"%1\" (customer number, card)").arg(customerNumber), search(customerNumber) },
        { QStringLiteral("search \"Xyzzy\" (no hit)"), search(QStringLiteral("Xyzzy")) },
        { QStringLiteral("%1 different parts of frequent names in turn (25 hits, list; none kept)")
                .arg(commonParts.size()),
            base, pathsOf(commonParts) },
        { QStringLiteral("%1 different rare names in turn (one hit, card; none kept)").arg(rareNames.size()), base,
            pathsOf(rareNames) },
        { QStringLiteral("%1 different customer numbers in turn (card; none kept)").arg(customerNumbers.size()),
            base, pathsOf(customerNumbers) },
        { QStringLiteral("%1 different texts without a hit in turn (none kept)").arg(noHits.size()), base,
            pathsOf(noHits) },
    };
    out << "\n### " << engine << ", " << contacts << " contacts, wrk -t4 -c" << connections << " -d"
        << seconds
        << "s\n\n| page | requests/s | mean latency | share of the static page | server CPU per request | "
           "wrk CPU "
           "per request |\n|---|---|---|---|---|---|\n";
    out.flush(); // a watcher (CPU time per page) sees each page start
    double staticRate = 0;
    for (const auto &[name, url, paths] : pages) {
        const Figures figures = runWrk(url, paths, seconds, connections);
        if (staticRate == 0)
            staticRate = figures.requestsPerSecond;
        out << "| " << name << " | " << qRound(figures.requestsPerSecond) << " | " << figures.latency << " | "
            << qRound(100 * figures.requestsPerSecond / staticRate) << " % | " << qRound(figures.serverCpuUs)
            << " µs | " << qRound(figures.wrkCpuUs) << " µs |\n";
        out.flush();
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const int contacts = arguments.value(1, QStringLiteral("100000")).toInt();
    const int seconds = arguments.value(2, QStringLiteral("10")).toInt();
    const int connections = arguments.value(3, QStringLiteral("8")).toInt();
    // KALVERO_BENCH_ENGINE=sqlite or postgres measures that engine alone.
    const QString engine = qEnvironmentVariable("KALVERO_BENCH_ENGINE");
    if (engine != QStringLiteral("postgres"))
        measure(db::Dialect::Sqlite, QStringLiteral("SQLite"), contacts, seconds, connections);
    if (engine != QStringLiteral("sqlite") && bench::postgresConfigured())
        measure(db::Dialect::Postgres, QStringLiteral("PostgreSQL"), contacts, seconds, connections);
    return 0;
}
