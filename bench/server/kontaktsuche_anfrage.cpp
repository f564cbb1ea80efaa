// One contact-search request handled without HTTP, on one thread: the page module's own work
// (session check, statements, page) per request, which the server's rates are made of.
//   bench_kontaktsuche_anfrage [contacts] [requests]   (defaults 100000, 20000)
// The times of a shared machine vary by half from minute to minute; under callgrind each page's
// requests are dumped on their own, and their instructions compare two builds exactly:
//   valgrind --tool=callgrind --instr-atstart=no bench_kontaktsuche_anfrage 20000 1000
#include "benchdb.h"
#include "dbadmin/maindatabase.h"
#include "generate_contacts.h"
#include "server/kontaktsuchemodule.h"
#include "server/serversettings.h"
#include "server/sessionstore.h"
#include "server/workercontext.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>
#include <chrono>
#include <httplib.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_ZERO_STATS
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

using namespace kalvero;
using namespace kalvero::server;

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    const int contacts = arguments.value(1, QStringLiteral("100000")).toInt();
    const int requests = arguments.value(2, QStringLiteral("20000")).toInt();
    QTextStream out(stdout);

    auto connection = bench::freshDatabase(db::Dialect::Sqlite, QStringLiteral("bench_kontaktsuche_anfrage"));
    schema::createMainDatabase(*connection);
    bench::generateContacts(*connection, contacts);

    // The session store reads and writes through the worker's connections, as in the server.
    WorkerContext context;
    const WorkerContext::Scope scope(context);
    QTemporaryDir settingsFolder;
    ServerSettingsStore store(settingsFolder.filePath(QStringLiteral("grunddatserver.db")));
    store.createIfMissing();
    store.localsysdaterweitern();
    SessionStore sessions(store.file(), 2000);
    const QString session = sessions.createSession(QStringLiteral("bench"));
    KontaktsucheSettings settings;
    settings.database = DatabaseTarget::sqlite(connection->database().databaseName());
    TKontaktsucheModule module(settings, sessions);

    const QString base = QStringLiteral("/kalveroserver/kontaktsuche?session=")
        + QString::fromLatin1(QUrl::toPercentEncoding(session));
    const QList<QPair<QString, QString>> pages = {
        { QStringLiteral("search form with session check"), base },
        { QStringLiteral("card by key"), base + QStringLiteral("&Referenz=50000") },
        { QStringLiteral("search \"müll\" (25 hits, list)"), base + QStringLiteral("&suchbegriff=m%C3%BCll") },
        { QStringLiteral("search \"Xyzzy\" (no hit)"), base + QStringLiteral("&suchbegriff=Xyzzy") },
    };
    out << "\n| request | µs per request (one thread) | page bytes |\n|---|---|---|\n";
    for (const auto &[name, target] : pages) {
        httplib::Request request;
        request.target = target.toStdString();
        // A response of its own for each request, as the server makes one.
        const auto answer = [&] {
            httplib::Response response;
            module.ProcessRequest(request, response);
            return response.body.size();
        };
        for (int i = 0; i < 200; ++i)
            answer();
        CALLGRIND_START_INSTRUMENTATION;
        CALLGRIND_ZERO_STATS;
        const auto start = std::chrono::steady_clock::now();
        size_t bytes = 0;
        for (int i = 0; i < requests; ++i)
            bytes = answer();
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        CALLGRIND_DUMP_STATS_AT(name.toUtf8().constData());
        CALLGRIND_STOP_INSTRUMENTATION;
        out << "| " << name << " | " << QString::number(spent.count() / requests, 'f', 1) << " | "
            << bytes << " |\n";
        out.flush();
    }
    return 0;
}
