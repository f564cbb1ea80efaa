/*
 * Starts a real HTTP server inside the test process and compares its answers with pages built from
 * a fixed contact list by the same page classes. Before a test or data row runs, the settings file
 * is made fresh and the clock is set to a known time. A test then adjusts a configuration, fills a
 * main database if it needs contacts, and starts the host, which must happen before any client is
 * made because the port is known only then. A login yields the session text that later requests
 * carry in their address. Malformed, slow or oversized requests go over raw sockets, and several
 * of those tests end by checking that an ordinary request is still answered.
 */
#include "platform/app/clock.h"
#include "server/httpserverhost.h"
#include "server/pages.h"
#include "server/serversettings.h"
#include "server/stammbeobachter.h"
#include "serverfixture.h"
#include "testenv.h"

#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QUrl>
#include <QtTest>
#include <atomic>
#include <httplib.h>
#include <memory>
#include <thread>
#include <vector>

using namespace kalvero;
using namespace kalvero::server;
using namespace kalvero::server::test;

namespace {

// Goes into both the server's configuration and the expected pages, so whole bodies can be
// compared byte for byte.
const Footer footer { QStringLiteral("services") };
// The default for both the configured login and logIn(); a test that configures other credentials
// must pass them to logIn() as well.
const Credentials webLogin { QStringLiteral("anna"), QStringLiteral("geheim") };

// One row of test data, from which both the stored contact and the expected page row are made, so
// a change here moves both sides together.
struct Contact
{
    // A double because the database helper and the lists of expected hits use one; the values are
    // whole numbers, so comparing them with == is exact.
    double referenz;
    QString kundennummer;
    QString nachname;
    QString vorname;
};

// Builds the 45 test contacts. Several tests rely on exact matches in this list: "mül" must find
// keys 2, 3 and 4, and "Bauer" must find more than 25. Before adding a name, check it against the
// search texts used below.
QList<Contact> contacts()
{
    QList<Contact> list = {
        { 1, QStringLiteral("1001"), QStringLiteral("Lüdenscheid"), QStringLiteral("Ute") },
        { 2, QStringLiteral("1002"), QStringLiteral("MÜLLER"), QStringLiteral("Hans") },
        { 3, QStringLiteral("1003"), QStringLiteral("Müller-Lüdenscheid"), QStringLiteral("Eva") },
        { 4, QStringLiteral("1004"), QStringLiteral("Obermüller"), QStringLiteral("Max") },
        { 5, QStringLiteral("Lang"), QStringLiteral("Zeta"), QStringLiteral("Zoe") },
        { 6, QStringLiteral("1006"), QStringLiteral("Langer"), QStringLiteral("Paul") },
        { 7, QStringLiteral("1007"), QStringLiteral("Kalang"), QStringLiteral("Ida") },
        { 8, QStringLiteral("1008"), QStringLiteral("O'Neil"), QStringLiteral("Sean") },
        { 9, QStringLiteral("1009"), QStringLiteral("Schütz"), QStringLiteral("Jan") },
        { 10, QStringLiteral("1010"), QStringLiteral("Schatz"), QStringLiteral("Lea") },
        { 11, QStringLiteral("1011"), QStringLiteral("Zimmermann"), QStringLiteral("Udo") },
        { 12, QStringLiteral("1012"), QStringLiteral("A+B"), QStringLiteral("Plus") },
        { 13, QStringLiteral("Ober"), QStringLiteral("Obermayr"), QStringLiteral("Lisa") },
        // Customer numbers equal to a frequent surname, one before and one after its contacts.
        { 99, QStringLiteral("Bauer"), QStringLiteral("Adler"), QStringLiteral("Kurt") },
        { 200, QStringLiteral("Bauer"), QStringLiteral("Zander"), QStringLiteral("Kai") },
    };
    // Gives keys 100 to 129, customer numbers 2000 to 2029 and first names "Nr 0" to "Nr 29". With
    // the two customer numbers above, "Bauer" has 32 matches. Key 200 stands before these in the
    // list, so key order in an answer cannot come from insertion order.
    for (int i = 0; i < 30; ++i)
        list.append({ 100.0 + i, QString::number(2000 + i), QStringLiteral("Bauer"),
            QStringLiteral("Nr %1").arg(i) });
    return list;
}

// Makes the row that the page is expected to show for a stored contact. The address is set here
// although fill() passes only four values on, so it has to agree with the address the database
// helper stores.
ContactRow rowOf(const Contact &contact)
{
    ContactRow row;
    // Going through qint64 prints the key without a fraction or exponent, so 3.0 becomes "3".
    row.referenz = QString::number(qint64(contact.referenz));
    row.kundennummer = contact.kundennummer;
    row.nachname = contact.nachname;
    row.vorname = contact.vorname;
    row.strasseHausNr = QStringLiteral("Hauptstraße %1").arg(qint64(contact.referenz));
    row.plz = QStringLiteral("50667");
    row.ort = QStringLiteral("Köln");
    return row;
}

// Looks a contact up by its key. An unknown key is a mistake in the test data and ends the whole
// run through qFatal, so no empty row can slip into an expected page.
ContactRow rowOf(double referenz)
{
    for (const Contact &contact : contacts()) {
        if (contact.referenz == referenz)
            return rowOf(contact);
    }
    qFatal("no such test contact");
}

// A request that got no answer yields an empty array, so a comparison fails with a readable
// difference where dereferencing the result would be undefined.
QByteArray body(const httplib::Result &result)
{
    return result ? QByteArray::fromStdString(result->body) : QByteArray();
}

// Percent-encodes the UTF-8 bytes of a value for use in an address. A plus becomes "%2B" and "ü"
// becomes "%C3%BC", and characters such as "&" cannot split the parameter.
std::string query(const QString &value)
{
    return QUrl::toPercentEncoding(value).toStdString();
}

// Builds the expected page for one search. The rows appear in the order of the hits, so a test
// using it checks the order as well as the choice of contacts. Markup comes from the page class
// itself, which means a changed layout does not break these comparisons.
QByteArray kontaktsuchePage(const QString &session, const QString &suchbegriff, const QList<double> &hits)
{
    KontaktsuchePage page(session);
    QList<ContactRow> rows;
    for (double referenz : hits)
        rows.append(rowOf(referenz));
    page.addSearchResult(suchbegriff, rows);
    return page.finish(footer);
}

} // namespace

// Qt Test calls the private slots by name: a slot ending in "_data" supplies rows for the slot
// without the ending, and init() and cleanup() surround each row. State carried between the
// helpers is the settings file, the running host and the collected errors.
class TestHttpServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void login_data();
    void login();
    void servicesPageChecksTheSession_data();
    void servicesPageChecksTheSession();
    void sessionExpires();
    void refusedSessionsAreRedirected_data();
    void refusedSessionsAreRedirected();
    void kontaktsuche_data();
    void kontaktsuche();
    void searchAndCardTogether_data();
    void searchAndCardTogether();
    void listShowsChangedContacts_data();
    void listShowsChangedContacts();
    void searchSeesLaterChanges_data();
    void searchSeesLaterChanges();
    void successiveSearchesOnOneConnection_data();
    void successiveSearchesOnOneConnection();
    void successiveClientsShareDatabaseConnections();
    void rawPlusAndInvalidUtf8();
    void mainDatabaseGone();
    void mainDatabaseLocked();
    void badRequests_data();
    void badRequests();
    void slowClientDoesNotBlockOthers();
    void slowConnectionsDoNotStarveOthers();
    void connectionsPerAddressAreCapped();
    void headMustArriveInTime();
    void bodyMustArriveInTime();
    void oversizedHeadsDoNotKeepMemory();

private:
    ServerConfig config(const DatabaseTarget &main) const;
    void start(const ServerConfig &config);
    httplib::Client client() const;
    QString logIn(const Credentials &credentials = webLogin);
    int sessionRows();
    void fill(MainDatabase &database);
    void expectServing();

    // Holds the sessions as well as the settings, so a new path in init() also means that no
    // session survives from an earlier row.
    QString m_settingsFile;
    // Owns the server for one test row. It is empty until start() is called, and client() must not
    // be used before that.
    std::unique_ptr<HttpServerHost> m_host;
    // Filled by the callback given to the host. Tests use it to show why a request failed, or to
    // require that nothing, or exactly one thing, was reported.
    QStringList m_errors;
};

void TestHttpServer::initTestCase()
{
    kalvero::test::prepareEnvironment();
}

void TestHttpServer::init()
{
    m_settingsFile
        = kalvero::test::freshDir(QStringLiteral("settings")) + QStringLiteral("/grunddatserver.db");
    // The file and its tables must exist before a host is started on them, so creation comes first
    // and the extension of the schema second.
    ServerSettingsStore store(m_settingsFile);
    store.createIfMissing();
    store.localsysdaterweitern();
    m_errors.clear();
    // The server runs in this process and shares the clock, so session times can be compared as
    // fixed text and expiry can be tested without waiting.
    Clock::setFixed(QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0)));
}

void TestHttpServer::cleanup()
{
    // The host goes first, so that it does not outlive the fixed time it was started with.
    m_host.reset();
    Clock::reset();
}

// Returns a complete configuration by value, so a test can change single settings before start()
// without affecting other tests.
ServerConfig TestHttpServer::config(const DatabaseTarget &main) const
{
    ServerConfig config;
    config.bindAddress = QStringLiteral("127.0.0.1");
    // Port 0 lets the system choose a free port, which avoids clashes with other programs; the
    // real number is read from the host afterwards.
    config.port = 0;
    config.kontaktsuche = true;
    config.webLogin = webLogin;
    config.contactDatabase = main;
    config.remoteDatabase = main;
    config.settingsFile = m_settingsFile;
    config.footer = footer;
    config.workerThreads = 8;
    return config;
}

// Replaces any earlier host. A failed QVERIFY marks the test as failed but returns from this
// helper alone, not from the test that called it.
void TestHttpServer::start(const ServerConfig &config)
{
    m_host = std::make_unique<HttpServerHost>(
        config, [this](const QString &message) { m_errors.append(message); });
    QVERIFY(m_host->start());
    QVERIFY(m_host->running());
}

// Each call makes a new client and therefore a new connection. A test that needs one connection
// for several requests must keep the client and switch keep-alive on.
httplib::Client TestHttpServer::client() const
{
    httplib::Client client("127.0.0.1", m_host->port());
    // Addresses are sent exactly as the tests write them; encoding is left to query(), so the two
    // cannot interfere.
    client.set_url_encode(false);
    return client;
}

// Logs in through the form as a browser would and reads the session from the hidden field of the
// answered page. A refused login, or no answer at all, gives an empty string.
QString TestHttpServer::logIn(const Credentials &credentials)
{
    const httplib::Params form { { "Benutzername", credentials.user.toStdString() },
        { "Passwort", credentials.password.toStdString() } };
    const auto result = client().Post("/kalveroserver/Services", form);
    static const QRegularExpression hidden(
        QStringLiteral("name=\"session\" type=\"hidden\" value=\"([^\"]*)\""));
    return hidden.match(QString::fromUtf8(body(result))).captured(1);
}

// Counts directly in the settings file over a connection of its own, so the result shows what the
// server stored and not what its page claims.
int TestHttpServer::sessionRows()
{
    auto connection = db::Connection::openSqlite(m_settingsFile, QStringLiteral("sessions-check"));
    return connection->scalar(QStringLiteral("SELECT COUNT(*) FROM OstrelServerSessions")).toInt();
}

// Writes the contacts in a single transaction, which spares a commit per contact. Tests call it
// before start(), so the server finds the full list from its first search on.
void TestHttpServer::fill(MainDatabase &database)
{
    QSqlDatabase connection = database.database();
    QVERIFY(connection.transaction());
    for (const Contact &contact : contacts())
        database.addContact(contact.referenz, contact.kundennummer, contact.nachname, contact.vorname);
    QVERIFY(connection.commit());
}

// A request without a session needs no main database and must give status 200, which makes it a
// cheap check that the server survived what was done to it before.
void TestHttpServer::expectServing()
{
    const auto result = client().Get("/kalveroserver/services");
    QVERIFY(result);
    QCOMPARE(result->status, 200);
}

void TestHttpServer::login_data()
{
    QTest::addColumn<QString>("storedUser");
    QTest::addColumn<QString>("storedPassword");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("admitted");
    QTest::newRow("correct login") << "anna"
                                   << "geheim"
                                   << "anna"
                                   << "geheim" << true;
    // The blank, plus, ampersand, equals and percent signs all have a meaning in form encoding, so
    // a single mistake in decoding would change the password and refuse this login.
    QTest::newRow("umlauts and signs") << "jörg"
                                       << "pä ss+&=%"
                                       << "jörg"
                                       << "pä ss+&=%" << true;
    QTest::newRow("wrong password") << "anna"
                                    << "geheim"
                                    << "anna"
                                    << "falsch" << false;
    QTest::newRow("wrong name") << "anna"
                                << "geheim"
                                << "bert"
                                << "geheim" << false;
    QTest::newRow("name in other case") << "anna"
                                        << "geheim"
                                        << "Anna"
                                        << "geheim" << false;
    // Shows that the password is compared as typed: trimming it would turn "geheim " into the
    // stored value and admit the user.
    QTest::newRow("password with extra blank") << "anna"
                                               << "geheim"
                                               << "anna"
                                               << "geheim " << false;
    QTest::newRow("empty password field") << "anna"
                                          << "geheim"
                                          << "anna"
                                          << "" << false;
    QTest::newRow("empty name field") << "anna"
                                      << "geheim"
                                      << ""
                                      << "geheim" << false;
    QTest::newRow("empty stored password admits nobody") << "anna"
                                                         << ""
                                                         << "anna"
                                                         << "x" << false;
    QTest::newRow("empty stored name admits nobody") << ""
                                                     << "geheim"
                                                     << "x"
                                                     << "geheim" << false;
}

void TestHttpServer::login()
{
    QFETCH(QString, storedUser);
    QFETCH(QString, storedPassword);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, admitted);
    // Logging in touches the settings database only, so an unusable main database must not matter.
    ServerConfig settings = config(DatabaseTarget::unusable(QStringLiteral("unused")));
    settings.webLogin = Credentials { storedUser, storedPassword };
    start(settings);

    // The login form posts to "Services", as the page's form says.
    const httplib::Params form { { "session", "" }, { "Benutzername", user.toStdString() },
        { "Passwort", password.toStdString() } };
    const auto result = client().Post("/kalveroserver/Services", form);
    QVERIFY(result);
    QCOMPARE(result->status, 200);
    // The header values are compared as exact text, so even a changed blank or letter case in the
    // content type fails here.
    QCOMPARE(result->get_header_value("Content-Type"), std::string("text/html;charset=utf-8"));
    QCOMPARE(result->get_header_value("Cache-Control"), std::string("no-store"));
    QCOMPARE(result->get_header_value("Referrer-Policy"), std::string("no-referrer"));
    QCOMPARE(result->get_header_value("X-Frame-Options"), std::string("DENY"));
    QCOMPARE(result->get_header_value("Content-Security-Policy"), std::string("frame-ancestors 'none'"));
    QCOMPARE(result->get_header_value("X-Content-Type-Options"), std::string("nosniff"));

    static const QRegularExpression hidden(QStringLiteral("type=\"hidden\" value=\"([^\"]*)\""));
    // The server makes the session up, so it cannot be predicted. It is read from the page first,
    // and the whole expected page is then built with it.
    const QString session = hidden.match(QString::fromUtf8(body(result))).captured(1);
    QCOMPARE(!session.isEmpty(), admitted);
    // When the login was refused, the session is empty and the expected page is the login form
    // once more.
    QCOMPARE(body(result), servicesPage(session, true, footer));
    // A refused attempt must leave no row behind, not even an unusable one.
    QCOMPARE(sessionRows(), admitted ? 1 : 0);
    if (admitted) {
        auto connection = db::Connection::openSqlite(m_settingsFile, QStringLiteral("row-check"));
        QSqlQuery row = connection->exec(
            QStringLiteral("SELECT Nachname, Vorname, Datum, Ablauf FROM OstrelServerSessions"));
        QVERIFY(row.next());
        // The login has a single name, and it is stored in both name columns.
        QCOMPARE(row.value(0).toString(), user);
        QCOMPARE(row.value(1).toString(), user);
        QCOMPARE(row.value(2).toString(), QStringLiteral("2024-03-05 10:00:00"));
        // The expiry is exactly 24 hours after the fixed login time, which is the boundary that
        // sessionExpires() tests.
        QCOMPARE(row.value(3).toString(), QStringLiteral("2024-03-06 10:00:00"));
    }
}

void TestHttpServer::servicesPageChecksTheSession_data()
{
    QTest::addColumn<QString>("session"); // "valid" stands for a session made by a login
    QTest::addColumn<bool>("kontaktsuche");
    QTest::addColumn<bool>("loggedIn");
    QTest::newRow("no session shows the login") << "" << true << false;
    // Correct in form but not issued by this server, so the check has to look into the stored
    // sessions and not merely at the format.
    QTest::newRow("unknown GUID shows the login")
        << "{0A1B2C3D-0000-4000-8000-00000000ABCD}" << true << false;
    QTest::newRow("not a GUID shows the login") << "<script>" << true << false;
    QTest::newRow("valid session shows the link") << "valid" << true << true;
    // The session counts, yet the page is built with contact search switched off.
    QTest::newRow("valid session without contact search") << "valid" << false << true;
}

void TestHttpServer::servicesPageChecksTheSession()
{
    QFETCH(QString, session);
    QFETCH(bool, kontaktsuche);
    QFETCH(bool, loggedIn);
    ServerConfig settings = config(DatabaseTarget::unusable(QStringLiteral("unused")));
    settings.kontaktsuche = kontaktsuche;
    start(settings);
    // Replaced only after start(), because a real session needs a running server to issue it.
    if (session == u"valid")
        session = logIn();
    const auto result = client().Get("/kalveroserver/services?session=" + query(session));
    QVERIFY(result);
    // For a refused session the expected page is built with an empty one, so the text that was
    // sent, "<script>" for example, must not come back in the page.
    QCOMPARE(body(result), servicesPage(loggedIn ? session : QString(), kontaktsuche, footer));
}

// Tests both sides of the expiry of a session made at 10:00:00 the day before. At 09:59:59 it is
// accepted and at 10:00:00 it is refused, so the stored expiry is the first moment at which it no
// longer counts. The successful request one second earlier also shows that use does not prolong a
// session.
void TestHttpServer::sessionExpires()
{
    MainDatabase database(false, QStringLiteral("expiry"));
    start(config(database.target()));
    const QString session = logIn();
    const std::string path = "/kalveroserver/kontaktsuche?session=" + query(session);

    Clock::setFixed(QDateTime(QDate(2024, 3, 6), QTime(9, 59, 59)));
    // Without a search text or key, the page has neither a result nor a card, so an unfilled
    // database is enough.
    QCOMPARE(body(client().Get(path)), KontaktsuchePage(session).finish(footer));
    Clock::setFixed(QDateTime(QDate(2024, 3, 6), QTime(10, 0, 0)));
    QCOMPARE(body(client().Get(path)), redirectPage());
}

void TestHttpServer::refusedSessionsAreRedirected_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("no session") << "/kalveroserver/kontaktsuche?suchbegriff=Bauer";
    QTest::newRow("empty session") << "/kalveroserver/kontaktsuche?session=&suchbegriff=Bauer";
    // Decodes to ' OR 1=1--, which would change an SQL statement if it were pasted into one. It
    // has to be handled as a plain value that matches no session.
    QTest::newRow("not a GUID") << "/kalveroserver/kontaktsuche?session=%27%20OR%201=1--&suchbegriff=Bauer";
    QTest::newRow("unknown GUID")
        << "/kalveroserver/kontaktsuche?session=%7B0A1B2C3D-0000-4000-8000-00000000ABCD%7D";
}

void TestHttpServer::refusedSessionsAreRedirected()
{
    QFETCH(QString, path);
    // The main database is unusable: a refused session must not reach it.
    start(config(DatabaseTarget::unusable(QStringLiteral("must not be opened"))));
    const auto result = client().Get(path.toStdString());
    QVERIFY(result);
    // The redirect is made by the page's content, not by a 3xx status.
    QCOMPARE(result->status, 200);
    // The charset is written "UTF8" here and "utf-8" on the services page; both spellings are
    // fixed by these tests.
    QCOMPARE(result->get_header_value("Content-Type"), std::string("text/html;charset=UTF8"));
    QCOMPARE(body(result), redirectPage());
    // Opening the unusable database would have failed, so an empty error list supports that the
    // session was checked first.
    QVERIFY(m_errors.isEmpty());
}

void TestHttpServer::kontaktsuche_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<QString>("suchbegriff");
    QTest::addColumn<QList<double>>("hits");
    // The lowest 25 keys of both parts: the customer number's 99 and the first 24 Bauers.
    QList<double> first25 { 99 };
    // Together with 99 this gives keys 99 to 123, which are 25. Keys 124 to 129 and 200 match as
    // well but fall beyond the limit.
    for (int i = 0; i < 24; ++i)
        first25.append(100 + i);
    // Both engines get the same rows, since case folding, wildcards, order and the limit must not
    // depend on the database in use.
    for (const bool postgres : { false, true }) {
        const char *engine = postgres ? "postgres" : "sqlite";
        QTest::addRow("%s: no hit gives an empty card", engine) << postgres << "Xaver" << QList<double>();
        QTest::addRow("%s: one hit gives its card", engine)
            << postgres << "Zimmermann" << QList<double> { 11 };
        QTest::addRow("%s: lower case finds upper case and double names", engine)
            << postgres << "mül" << QList<double> { 2, 3, 4 };
        // Finds "O'Neil" although its "n" is upper case in both texts and the text is too short
        // for the index, so the slower way of searching must give equally complete results.
        QTest::addRow("%s: two characters, too short for the trigram index", engine)
            << postgres << "'N" << QList<double> { 8 };
        QTest::addRow("%s: a part inside the name, upper case", engine)
            << postgres << "RMÜL" << QList<double> { 4 };
        // Contact 5 matches by its customer number "Lang", while "Langer" and "Kalang" match by
        // surname; the two sources are merged in key order.
        QTest::addRow("%s: customer number and surnames together", engine)
            << postgres << "Lang" << QList<double> { 5, 6, 7 };
        QTest::addRow("%s: a quote is ordinary text", engine) << postgres << "O'Neil" << QList<double> { 8 };
        QTest::addRow("%s: percent acts as wildcard", engine)
            << postgres << "Sch%tz" << QList<double> { 9, 10 };
        // The "ü" of "Schütz" takes two bytes in UTF-8, so the underscore has to stand for a
        // character and not for a byte.
        QTest::addRow("%s: underscore stands for one character", engine)
            << postgres << "sch_tz" << QList<double> { 9, 10 };
        // Matches "Müller-Lüdenscheid" by its "r-L" and "Obermüller" by its "rmül". "MÜLLER" is
        // not found because no "l" follows its "R".
        QTest::addRow("%s: wildcards in a text too short for the trigram index", engine)
            << postgres << "r%l" << QList<double> { 3, 4 };
        // The C++ literal is the text "Sch" with one backslash. "Schütz" and "Schatz" must not
        // appear, as they would if the backslash were dropped.
        QTest::addRow("%s: a backslash is ordinary text", engine) << postgres << "Sch\\" << QList<double>();
        QTest::addRow("%s: markup is only echoed", engine) << postgres << "<script>" << QList<double>();
        // Contact 13 has "Ober" as customer number and "Obermayr" as surname, so it is found in
        // both ways and would appear twice without removal of duplicates.
        QTest::addRow("%s: a contact found by customer number and surname is listed once", engine)
            << postgres << "Ober" << QList<double> { 4, 13 };
        QTest::addRow("%s: more than 25 hits list the 25 lowest keys", engine) << postgres << "Bauer" << first25;
    }
}

void TestHttpServer::kontaktsuche()
{
    QFETCH(bool, postgres);
    QFETCH(QString, suchbegriff);
    QFETCH(QList<double>, hits);
    if (postgres)
        KALVERO_REQUIRE_POSTGRES();
    MainDatabase database(postgres, QStringLiteral("suche"));
    fill(database);
    start(config(database.target()));
    const QString session = logIn();

    const auto result = client().Get(
        "/kalveroserver/kontaktsuche?session=" + query(session) + "&suchbegriff=" + query(suchbegriff));
    QVERIFY(result);
    // Puts the errors reported by the server into the failure message, since the page itself does
    // not say what went wrong.
    QVERIFY2(result->status == 200, qPrintable(m_errors.join(u'\n')));
    QCOMPARE(result->get_header_value("Cache-Control"), std::string("no-store"));
    QCOMPARE(result->get_header_value("Referrer-Policy"), std::string("no-referrer"));
    QCOMPARE(body(result), kontaktsuchePage(session, suchbegriff, hits));
}

void TestHttpServer::listShowsChangedContacts_data()
{
    // Supplies the column "postgres" that the test fetches, so the test runs for both engines.
    KALVERO_ENGINE_ROWS();
}

// The list shows the contacts as they are now, however they were changed: a new first name or
// customer number alone, and together with the surname.
void TestHttpServer::listShowsChangedContacts()
{
    QFETCH(bool, postgres);
    if (postgres)
        KALVERO_REQUIRE_POSTGRES();
    MainDatabase database(postgres, QStringLiteral("geaendert"));
    fill(database);
    QSqlQuery change(database.database());
    // Neither changed column is the surname, so a list built from values copied when the surname
    // was last written would still show "Hans" and "1002".
    QVERIFY(change.exec(QStringLiteral("UPDATE stamm SET Vorname = 'Hanna', Kundennummer = 'K-2' WHERE Referenz = 2")));
    QVERIFY(change.exec(
        QStringLiteral("UPDATE stamm SET Nachname = 'Müllerin', Vorname = 'Evi' WHERE Referenz = 3")));
    start(config(database.target()));
    const QString session = logIn();

    // "Müllerin" still contains "mül", so the same three keys are expected and only the displayed
    // values differ.
    QList<ContactRow> rows { rowOf(2), rowOf(3), rowOf(4) };
    rows[0].vorname = QStringLiteral("Hanna");
    rows[0].kundennummer = QStringLiteral("K-2");
    rows[1].nachname = QStringLiteral("Müllerin");
    rows[1].vorname = QStringLiteral("Evi");
    KontaktsuchePage expected(session);
    expected.addSearchResult(QStringLiteral("mül"), rows);
    QCOMPARE(body(client().Get(
                 "/kalveroserver/kontaktsuche?session=" + query(session) + "&suchbegriff=" + query(QStringLiteral("mül")))),
        expected.finish(footer));
}

void TestHttpServer::searchAndCardTogether_data()
{
    KALVERO_ENGINE_ROWS();
}

void TestHttpServer::searchAndCardTogether()
{
    QFETCH(bool, postgres);
    if (postgres)
        KALVERO_REQUIRE_POSTGRES();
    MainDatabase database(postgres, QStringLiteral("karte"));
    fill(database);
    start(config(database.target()));
    const QString session = logIn();
    const std::string base = "/kalveroserver/kontaktsuche?session=" + query(session);

    // One request may carry both a search text and a key. The search result is added before the
    // card, and the card may belong to a contact that the search did not find.
    KontaktsuchePage both(session);
    both.addSearchResult(QStringLiteral("Zimmermann"), { rowOf(11) });
    both.addCard(rowOf(3));
    QCOMPARE(body(client().Get(base + "&suchbegriff=Zimmermann&Referenz=3")), both.finish(footer));

    // With a key alone, the page has no search section at all, not even an empty one.
    KontaktsuchePage byKey(session);
    byKey.addCard(rowOf(102));
    QCOMPARE(body(client().Get(base + "&Referenz=102")), byKey.finish(footer));

    // A key that is not a number is answered with an empty card, as for a contact that does not
    // exist, and not with an error.
    KontaktsuchePage noNumber(session);
    noNumber.addCard(std::nullopt);
    QCOMPARE(body(client().Get(base + "&Referenz=abc")), noNumber.finish(footer));
}

void TestHttpServer::searchSeesLaterChanges_data()
{
    QTest::addColumn<bool>("postgres");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("rows"); // key;customer number;surname;first name
    for (const bool postgres : { false, true }) {
        const char *engine = postgres ? "postgres" : "sqlite";
        QTest::addRow("%s: first name", engine)
            << postgres << QStringLiteral("UPDATE stamm SET Vorname = 'Hanna' WHERE Referenz = 2")
            << QStringList { QStringLiteral("2;1002;MÜLLER;Hanna"), QStringLiteral("3;1003;Müller-Lüdenscheid;Eva"),
                   QStringLiteral("4;1004;Obermüller;Max") };
        // The new key 14 is greater than the other three, so the contact is expected last in the
        // list.
        QTest::addRow("%s: new contact", engine)
            << postgres
            << QStringLiteral("INSERT INTO stamm (Referenz, Kundennummer, Nachname, Vorname) "
                              "VALUES (14, '1014', 'Mülheim', 'Tom')")
            << QStringList { QStringLiteral("2;1002;MÜLLER;Hans"), QStringLiteral("3;1003;Müller-Lüdenscheid;Eva"),
                   QStringLiteral("4;1004;Obermüller;Max"), QStringLiteral("14;1014;Mülheim;Tom") };
        // Two contacts remain, so the answer is still a list; a single hit would give a card and
        // need the address as well.
        QTest::addRow("%s: surname no longer found", engine)
            << postgres << QStringLiteral("UPDATE stamm SET Nachname = 'Meier' WHERE Referenz = 3")
            << QStringList { QStringLiteral("2;1002;MÜLLER;Hans"), QStringLiteral("4;1004;Obermüller;Max") };
        QTest::addRow("%s: deleted", engine)
            << postgres << QStringLiteral("DELETE FROM stamm WHERE Referenz = 4")
            << QStringList { QStringLiteral("2;1002;MÜLLER;Hans"), QStringLiteral("3;1003;Müller-Lüdenscheid;Eva") };
    }
}

// A search asked again on the same connection may come from the list read before: a change of
// the contacts by another connection shows in the next search (on PostgreSQL once the server has
// been told of it, which comes with the commit).
void TestHttpServer::searchSeesLaterChanges()
{
    QFETCH(bool, postgres);
    QFETCH(QString, change);
    QFETCH(QStringList, rows);
    if (postgres)
        KALVERO_REQUIRE_POSTGRES();
    MainDatabase database(postgres, QStringLiteral("spaeter"));
    fill(database);
    start(config(database.target()));
    if (postgres) {
        // The server listens for changes: lists read from now on are kept.
        const auto listening = [&] {
            // The view pg_stat_activity shows the last statement of a session, so a LISTEN found
            // under the watcher's application name means that it has been issued. In the pattern
            // 'LISTEN %' the percent sign has no digit after it, so arg() leaves it alone and
            // fills in the name only.
            QSqlQuery sessions(database.database());
            return sessions.exec(QStringLiteral("SELECT 1 FROM pg_stat_activity WHERE datname = current_database() "
                                                "AND application_name = '%1' AND query LIKE 'LISTEN %'")
                                     .arg(QLatin1String(Stammbeobachter::anwendungsname)))
                && sessions.next();
        };
        // Without this wait the searches could run before lists are kept, and the test would pass
        // without trying a kept list.
        QTRY_VERIFY(listening());
    }
    const QString session = logIn();
    httplib::Client keepAlive = client();
    keepAlive.set_keep_alive(true);
    const std::string path = "/kalveroserver/kontaktsuche?session=" + query(session) + "&suchbegriff="
        + query(QStringLiteral("mül"));
    // The first search reads the list and the second one may be answered from what was kept; both
    // must show the state before the change.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(body(keepAlive.Get(path)), kontaktsuchePage(session, QStringLiteral("mül"), { 2, 3, 4 }));

    // Runs on the test's own connection outside a transaction, so the change is committed as soon
    // as exec() returns.
    QSqlQuery changing(database.database());
    QVERIFY2(changing.exec(change), qPrintable(changing.lastError().text()));
    QList<ContactRow> expectedRows;
    for (const QString &row : rows) {
        const QStringList values = row.split(QLatin1Char(';'));
        // The address fields stay empty. The comparison works because the expected answers here
        // are lists of two or more contacts, which do not show an address.
        ContactRow contact;
        contact.referenz = values.at(0);
        contact.kundennummer = values.at(1);
        contact.nachname = values.at(2);
        contact.vorname = values.at(3);
        expectedRows.append(contact);
    }
    KontaktsuchePage expected(session);
    expected.addSearchResult(QStringLiteral("mül"), expectedRows);
    const QByteArray expectedPage = expected.finish(footer);
    // The notice from PostgreSQL arrives a little later, so the request is repeated until the page
    // fits or the time is up. With SQLite, the very next search must already show the change.
    if (postgres)
        QTRY_COMPARE(body(keepAlive.Get(path)), expectedPage);
    else
        QCOMPARE(body(keepAlive.Get(path)), expectedPage);
}

void TestHttpServer::successiveSearchesOnOneConnection_data()
{
    KALVERO_ENGINE_ROWS();
}

void TestHttpServer::successiveSearchesOnOneConnection()
{
    QFETCH(bool, postgres);
    if (postgres)
        KALVERO_REQUIRE_POSTGRES();
    MainDatabase database(postgres, QStringLiteral("folge"));
    fill(database);
    start(config(database.target()));
    const QString session = logIn();
    // The lowest 25 keys of both parts: the customer number's 99 and the first 24 Bauers.
    QList<double> first25 { 99 };
    for (int i = 0; i < 24; ++i)
        first25.append(100 + i);
    // One connection kept open: one worker answers every search with its prepared statements,
    // binding new values each time, a list after a card and a card after a list.
    httplib::Client keepAlive = client();
    keepAlive.set_keep_alive(true);
    // The order mixes lists, single cards, an empty result and a text too short for the index.
    // "mül" comes first and last, so a value left over from a search in between would show up in
    // the final answer.
    const QList<QPair<QString, QList<double>>> searches = {
        { QStringLiteral("mül"), { 2, 3, 4 } },
        { QStringLiteral("Bauer"), first25 },
        { QStringLiteral("Zimmermann"), { 11 } },
        { QStringLiteral("Lang"), { 5, 6, 7 } },
        { QStringLiteral("Xaver"), {} },
        { QStringLiteral("'N"), { 8 } },
        { QStringLiteral("mül"), { 2, 3, 4 } },
    };
    for (const auto &[suchbegriff, hits] : searches)
        QCOMPARE(body(keepAlive.Get("/kalveroserver/kontaktsuche?session=" + query(session)
                     + "&suchbegriff=" + query(suchbegriff))),
            kontaktsuchePage(session, suchbegriff, hits));
}

// Clients that come one after the other, each on a connection of its own (as a browser opens
// new ones), are served by the threads of earlier connections with the database connections
// those opened: not every client opens and prepares its own.
void TestHttpServer::successiveClientsShareDatabaseConnections()
{
    MainDatabase database(false, QStringLiteral("nacheinander"));
    fill(database);
    start(config(database.target()));
    const QString session = logIn();
    // Connection names are registered for the whole process, so the test can see those of the
    // server's threads by their prefix "worker-".
    const auto workerConnections = [] {
        QSet<QString> names;
        for (const QString &name : QSqlDatabase::connectionNames()) {
            if (name.startsWith(QStringLiteral("worker-")))
                names.insert(name);
        }
        return names;
    };
    constexpr int clients = 20;
    // Begins with what the login opened, so those connections count towards the limit too.
    QSet<QString> opened = workerConnections();
    for (int i = 0; i < clients; ++i) {
        httplib::Client once = client();
        once.set_keep_alive(false);
        QCOMPARE(body(once.Get(
                     "/kalveroserver/kontaktsuche?session=" + query(session) + "&suchbegriff=Zimmermann")),
            kontaktsuchePage(session, QStringLiteral("Zimmermann"), { 11 }));
        // Names are added up over the run, so a connection that was closed and opened again under
        // a new name counts twice. Looking only at the end would hide that.
        opened += workerConnections();
    }
    // Two connections (main and settings database) per thread; a client may come before the
    // thread of the one before is free again, so a few threads may be in use, not twenty.
    QVERIFY2(opened.size() <= 2 * 4, qPrintable(QStringList(opened.values()).join(u' ')));
}

// Writes the request by hand so that the bytes in the address reach the server unchanged, and
// looks for literal markup in place of a page built by the page classes.
void TestHttpServer::rawPlusAndInvalidUtf8()
{
    MainDatabase database(false, QStringLiteral("plus"));
    fill(database);
    start(config(database.target()));
    const QByteArray session = QUrl::toPercentEncoding(logIn());
    const auto get = [&](const QByteArray &parameters) {
        return rawRequest(m_host->port(),
            "GET /kalveroserver/kontaktsuche?session=" + session + parameters
                + " HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    };

    // "%2B" in the address keeps the plus, so "A+B" is found.
    QByteArray answer = get("&suchbegriff=A%2BB");
    QCOMPARE(statusOf(answer), 200);
    QVERIFY(bodyOf(answer).contains("<br>gesucht wurde:A+B<BR><TABLE"));
    QVERIFY(bodyOf(answer).contains("<TD>Name</TD><TD>A+B</TD>"));

    // Without "%2B" a plus is a blank.
    answer = get("&suchbegriff=A+B");
    QVERIFY(bodyOf(answer).contains("<br>gesucht wurde:A B<BR>"));
    // No contact matches "A B", so the name cell of the card is empty.
    QVERIFY(bodyOf(answer).contains("<TD>Name</TD><TD></TD>"));

    answer = get("&suchbegriff=%FF%FE");
    QCOMPARE(statusOf(answer), 200);
    // The bytes FF and FE cannot occur in UTF-8. Each becomes one replacement character, EF BF BD,
    // and the request is answered normally.
    QVERIFY(bodyOf(answer).contains("<br>gesucht wurde:\xEF\xBF\xBD\xEF\xBF\xBD<BR>"));
}

void TestHttpServer::mainDatabaseGone()
{
    // Held by pointer so that the test can close its own connection before it removes the file.
    auto database = std::make_unique<MainDatabase>(false, QStringLiteral("weg"));
    fill(*database);
    ServerConfig settings = config(database->target());
    settings.workerThreads = 1; // one worker, so its kept connection is the one tested
    start(settings);
    const QString session = logIn();
    const std::string path
        = "/kalveroserver/kontaktsuche?session=" + query(session) + "&suchbegriff=Zimmermann";
    // This request makes the worker open the connection that it keeps for the next one.
    QCOMPARE(client().Get(path)->status, 200);

    // The kept connection must not go on reading a file that was removed.
    const QString file = database->sqliteFile();
    database.reset();
    QVERIFY(QFile::remove(file));
    // These companion files exist only in SQLite's write-ahead mode, so failing to remove them is
    // not an error.
    QFile::remove(file + QStringLiteral("-wal"));
    QFile::remove(file + QStringLiteral("-shm"));
    const auto gone = client().Get(path);
    QVERIFY(gone);
    QCOMPARE(gone->status, 500);
    // The client gets a general sentence, while the cause goes to the error callback.
    QCOMPARE(body(gone), QByteArray("Die Anfrage konnte nicht bearbeitet werden."));
    QCOMPARE(m_errors.size(), 1);
    QVERIFY(m_errors.first().contains(QStringLiteral("nicht vorhanden")));
    // SQLite creates a missing file when it opens one for writing, so a plain reopening would
    // succeed and show an empty database where an error is due.
    QVERIFY(!QFile::exists(file)); // and must not have made a new, empty one
    expectServing();
}

// Checks that a locked table costs one request and nothing more: the search fails while the lock
// is held and succeeds after it is released.
void TestHttpServer::mainDatabaseLocked()
{
    KALVERO_REQUIRE_POSTGRES();
    MainDatabase database(true, QStringLiteral("sperre"));
    fill(database);
    ServerConfig settings = config(database.target());
    // Keeps the wait short, so the request gives up while the lock is still held.
    settings.busyTimeoutMs = 50;
    start(settings);
    const QString session = logIn();
    const std::string path
        = "/kalveroserver/kontaktsuche?session=" + query(session) + "&suchbegriff=Zimmermann";

    QSqlDatabase locker = database.database();
    QSqlQuery lock(locker);
    QVERIFY(locker.transaction());
    // This is the one lock mode of PostgreSQL that also blocks plain reading, and it lasts until
    // the transaction ends. A weaker mode would let the search through.
    QVERIFY(lock.exec(QStringLiteral("LOCK TABLE \"stamm\" IN ACCESS EXCLUSIVE MODE")));
    const auto locked = client().Get(path);
    QVERIFY(locked);
    QCOMPARE(locked->status, 500);
    QVERIFY(locker.commit());

    const auto again = client().Get(path);
    QVERIFY(again);
    QCOMPARE(body(again), kontaktsuchePage(session, QStringLiteral("Zimmermann"), { 11 }));
}

void TestHttpServer::badRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    // Closes a head: two header lines and the blank line. The closing of the connection is
    // requested so that the raw answer has a clear end.
    const QByteArray end = "Host: localhost\r\nConnection: close\r\n\r\n";
    QTest::newRow("malformed request line") << QByteArray("GARBAGE\r\n\r\n") << 400;
    QTest::newRow("oversized header")
        << ("GET /kalveroserver/services HTTP/1.1\r\nX-Big: " + QByteArray(10000, 'a') + "\r\n" + end) << 400;
    QTest::newRow("oversized address")
        << ("GET /kalveroserver/services?" + QByteArray(9000, 'a') + " HTTP/1.1\r\n" + end) << 414;
    const int bigBody = 17 * 1024 * 1024;
    QTest::newRow("oversized body") << ("POST /kalveroserver/services HTTP/1.1\r\nContent-Length: "
        + QByteArray::number(bigBody) + "\r\n" + end + QByteArray(bigBody, 'a'))
                                    << 413;
    // Far smaller than the body in the row before, yet a login form of this size is refused too.
    QTest::newRow("oversized login form")
        << ("POST /kalveroserver/services HTTP/1.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
            "Content-Length: 9000\r\n"
               + end + QByteArray(9000, 'a'))
        << 413;
    // Makes numbered header lines with values of a chosen length. The line ending can be changed,
    // so the limit can be tried against bare line feeds as well.
    const auto headerLines = [](int count, int length, const char *ending = "\r\n") {
        QByteArray lines;
        for (int i = 0; i < count; ++i)
            lines += "X-" + QByteArray::number(i) + ": " + QByteArray(length, 'a') + ending;
        return lines;
    };
    const QByteArray get = "GET /kalveroserver/services HTTP/1.1\r\n";
    // Host and Connection make two of the hundred lines.
    QTest::newRow("a hundred header lines") << (get + headerLines(98, 10) + end) << 200;
    QTest::newRow("a hundred and one header lines") << (get + headerLines(99, 10) + end) << 431;
    QTest::newRow("a thousand header lines") << (get + headerLines(1000, 10) + end) << 431;
    QTest::newRow("lines without carriage return count too")
        << (get + headerLines(1000, 10, "\n") + end) << 431;
    // The 16 lines take 64118 bytes. With 38 for the request line and 38 for the closing part, the
    // head has 64194, below 65536. A seventeenth line adds 4008 and makes 68202. Both heads have
    // fewer than twenty lines, so it is the size that decides.
    QTest::newRow("head just under 64 KiB") << (get + headerLines(16, 4000) + end) << 200;
    QTest::newRow("head over 64 KiB") << (get + headerLines(17, 4000) + end) << 431;
    QTest::newRow("a megabyte of headers") << (get + headerLines(256, 4000) + end) << 431;
    QTest::newRow("unknown path") << ("GET /kalveroserver/other HTTP/1.1\r\n" + end) << 404;
    QTest::newRow("remote database switched off")
        << ("GET /kalveroserver/remotedb HTTP/1.1\r\n" + end) << 404;
    QTest::newRow("path in other case") << ("GET /KalveroServer/SERVICES HTTP/1.1\r\n" + end) << 200;
}

void TestHttpServer::badRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    start(config(DatabaseTarget::unusable(QStringLiteral("unused"))));
    // Sent raw, because an HTTP client library would refuse to produce some of these requests.
    const QByteArray answer = rawRequest(m_host->port(), request);
    QCOMPARE(statusOf(answer), status);
    // The HTTP library can put the text of an exception into a header of this name; such internal
    // details must not reach the client.
    QVERIFY(!answer.contains("EXCEPTION_WHAT"));
    expectServing();
}

void TestHttpServer::slowClientDoesNotBlockOthers()
{
    start(config(DatabaseTarget::unusable(QStringLiteral("unused"))));
    QTcpSocket slow;
    slow.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_host->port()));
    QVERIFY(slow.waitForConnected(5000));
    // Stops in the middle of a header line, so the server has to go on waiting for the rest. The
    // socket stays open until the end of the test.
    slow.write("GET /kalveroserver/services HTTP/1.1\r\nHost: loc");
    QVERIFY(slow.waitForBytesWritten(5000));
    expectServing();
}

void TestHttpServer::slowConnectionsDoNotStarveOthers()
{
    // 200 connections, 25 from each of eight addresses (below the limit per
    // address), each stuck in the middle of its head, as a client that sends
    // one header line every few seconds is.
    start(config(DatabaseTarget::unusable(QStringLiteral("unused"))));
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 200; ++i) {
        const QByteArray source = "127.0.0." + QByteArray::number(2 + i % 8);
        slow.push_back(std::make_unique<RawConnection>(source.constData(), m_host->port()));
        QVERIFY(slow.back()->connected());
        // The blank line that would end the head is left out on purpose.
        QVERIFY(slow.back()->send("GET /kalveroserver/services HTTP/1.1\r\nX-Slow: 1\r\n"));
    }
    QElapsedTimer answered;
    answered.start();
    // An address outside the eight, so the result does not depend on how many connections those
    // hold.
    RawConnection normal("127.0.0.20", m_host->port());
    QVERIFY(
        normal.send("GET /kalveroserver/services HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"));
    // Well before the slow heads' deadline (10 s) would free their threads;
    // the margin keeps a busy test machine from failing the check.
    QCOMPARE(statusOf(normal.answer(5000)), 200);
    QVERIFY(answered.elapsed() < 5000);
    // The slow ones were not simply dropped: they are still waiting.
    QVERIFY(slow.front()->heldOpen());
    QVERIFY(slow.back()->heldOpen());
}

void TestHttpServer::connectionsPerAddressAreCapped()
{
    ServerConfig settings = config(DatabaseTarget::unusable(QStringLiteral("unused")));
    settings.limits.maxConnectionsPerAddress = 4;
    start(settings);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<RawConnection>("127.0.0.2", m_host->port()));
        // An unfinished request keeps the connection, and with it the place, occupied.
        QVERIFY(held.back()->send("GET /kalveroserver/services HTTP/1.1\r\n"));
    }
    // The fifth from the same address is closed without an answer; another address is served.
    RawConnection fifth("127.0.0.2", m_host->port());
    // The result of sending is not checked, because the server may have closed the connection
    // already.
    fifth.send("GET /kalveroserver/services HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
    QCOMPARE(fifth.answer(5000), QByteArray());
    RawConnection other("127.0.0.3", m_host->port());
    QVERIFY(
        other.send("GET /kalveroserver/services HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n"));
    QCOMPARE(statusOf(other.answer(5000)), 200);
    // A closed connection frees its place.
    held.pop_back();
    // The server notices the closing a moment later, so an attempt may still be turned away. Each
    // attempt uses a new connection, which is closed again before the next one.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            RawConnection again("127.0.0.2", m_host->port());
            again.send(
                "GET /kalveroserver/services HTTP/1.1\r\nHost: localhost\r\nConnection: close\r\n\r\n");
            return statusOf(again.answer(5000)) == 200;
        }(),
        5000);
}

void TestHttpServer::headMustArriveInTime()
{
    // A client that keeps sending header lines, each well within the read
    // timeout, is still cut off when its head takes longer than the deadline.
    ServerConfig settings = config(DatabaseTarget::unusable(QStringLiteral("unused")));
    settings.limits.headDeadlineMs = 500;
    start(settings);
    RawConnection slow("127.0.0.2", m_host->port());
    QVERIFY(slow.send("GET /kalveroserver/services HTTP/1.1\r\n"));
    QElapsedTimer elapsed;
    elapsed.start();
    QByteArray answer;
    // Ends with the first answer. The limit of five seconds keeps the test from running on if none
    // comes.
    while (answer.isEmpty() && elapsed.elapsed() < 5000) {
        // A line goes out about every 100 ms, so roughly five are sent before the deadline of 500
        // ms. Sending may fail once the server has closed, so the result is ignored and the answer
        // decides.
        slow.send("X-Slow: 1\r\n");
        answer = slow.answer(100);
    }
    QCOMPARE(statusOf(answer), 408);
    QVERIFY(elapsed.elapsed() < 5000);
    expectServing();
}

void TestHttpServer::bodyMustArriveInTime()
{
    // A client that trickles its body, each byte well within the read
    // timeout, is cut off when the body takes longer than its deadline.
    ServerConfig settings = config(DatabaseTarget::unusable(QStringLiteral("unused")));
    // The head is sent complete at once, so the deadline for heads plays no part here.
    settings.limits.bodyDeadlineMs = 500;
    start(settings);
    RawConnection slow("127.0.0.2", m_host->port());
    QVERIFY(slow.send("POST /kalveroserver/services HTTP/1.1\r\nHost: localhost\r\n"
                      "Content-Length: 1000\r\n\r\n"));
    QElapsedTimer elapsed;
    elapsed.start();
    QByteArray answer;
    while (answer.isEmpty() && elapsed.elapsed() < 5000) {
        // At about ten bytes a second, the announced 1000 bytes would take some 100 seconds, far
        // beyond the deadline.
        slow.send("a");
        answer = slow.answer(100);
    }
    QCOMPARE(statusOf(answer), 408);
    QVERIFY(elapsed.elapsed() < 5000);
    expectServing();
}

// Compares the memory of the process before and after. Client and server share the process, so the
// block of lines below is counted too.
void TestHttpServer::oversizedHeadsDoNotKeepMemory()
{
    start(config(DatabaseTarget::unusable(QStringLiteral("unused"))));
    const qint64 before = residentBytes();
    // Eight clients at once, each offering 100 MB of header lines.
    const QByteArray lines = QByteArray("X-Fill: " + QByteArray(1000, 'a') + "\r\n").repeated(1000);
    std::vector<std::thread> clients;
    std::atomic<int> refused { 0 };
    for (int i = 0; i < 8; ++i) {
        // The counter is copied because the loop changes it while the threads run; the rest is
        // shared by reference and outlives them, since they are joined below.
        clients.emplace_back([&, i] {
            const QByteArray source = "127.0.0." + QByteArray::number(2 + i);
            RawConnection client(source.constData(), m_host->port());
            client.send("GET /kalveroserver/services HTTP/1.1\r\n");
            // Sending stops as soon as it fails, which is how a client notices that the server has
            // closed.
            for (int block = 0; block < 100 && client.send(lines); ++block) { }
            // The threads only count; the checks come after the join, because a failed check
            // returns from the function it stands in.
            if (statusOf(client.answer(2000)) == 431)
                ++refused;
        });
    }
    // Must come before the checks: a failed one leaves the test early, and destroying a thread
    // that was not joined would end the program.
    for (std::thread &client : clients)
        client.join();
    QCOMPARE(refused.load(), 8);
    // The limit is 50 MB for some 808 MB offered, so the test fails if the server keeps more than
    // a small part of the heads.
    QVERIFY2(residentBytes() - before < 50 * 1024 * 1024,
        qPrintable(QStringLiteral("%1 MB more").arg((residentBytes() - before) / (1024 * 1024))));
    expectServing();
}

// Runs with a core application, so no display is needed.
QTEST_GUILESS_MAIN(TestHttpServer)
#include "tst_httpserver.moc"
