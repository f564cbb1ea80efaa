/*
 * Runs the archive reference lookup, the hourly fee lookup and the transfer of security numbers to
 * an online pool against new main databases. Contacts and depot rows are inserted with plain SQL
 * by small helpers, the function under test is called, and the outcome is read back from the
 * table, the file system or the requests a local server received. The pool tests share one sample
 * depot and differ in how the other side behaves: it accepts, rejects, hangs up or is not there.
 * Each test function is paired with a _data function, whose rows choose between SQLite and
 * PostgreSQL.
 */
#include "core/records/kontaktwerte.h"
#include "core/online/wknpool.h"
#include "../hauptdatenbank.h"
#include "localhttpserver.h"
#include "platform/db/connection.h"
#include "testenv.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using kalvero::db::Connection;
using kalvero::test::LocalHttpServer;

namespace {

// The key is a double so that the 12-digit key used below fits. An omitted archive reference or
// fee goes in as an empty QVariant and leaves its column NULL, which is the state of a contact
// that has none yet.
void kontaktAnlegen(Connection &db, double referenz, const QString &nachname, const QString &vorname,
    const QVariant &archivReferenz = {}, const QVariant &stundensatz = {})
{
    db.exec(QStringLiteral("INSERT INTO stamm (Referenz, Nachname, Vorname, ArchivReferenz, Stundensatz)"
                           " VALUES (:referenz, :nachname, :vorname, :archiv, :satz)"),
        { { QStringLiteral("referenz"), referenz }, { QStringLiteral("nachname"), nachname },
            { QStringLiteral("vorname"), vorname }, { QStringLiteral("archiv"), archivReferenz },
            { QStringLiteral("satz"), stundensatz } });
}

// A NULL column comes back as an empty string, so comparing with QString() proves that nothing was
// stored.
QString gespeicherteArchivReferenz(Connection &db, double referenz)
{
    return db
        .scalar(QStringLiteral("SELECT ArchivReferenz FROM stamm WHERE Referenz = :r"),
            { { QStringLiteral("r"), referenz } })
        .toString();
}

// All positions belong to contact 1, because only the number and the reported flag matter to the
// transfer. An empty QVariant makes a position without a number.
void positionAnlegen(Connection &db, const QVariant &isin, bool gemeldet)
{
    db.exec(QStringLiteral("INSERT INTO depot (Referenz, ISIN, datenpool) VALUES (1, :isin, :gemeldet)"),
        { { QStringLiteral("isin"), isin }, { QStringLiteral("gemeldet"), gemeldet } });
}

// The numbers of positions not reported yet, in order.
QStringList offen(Connection &db)
{
    // Rows are listed, not distinct numbers: two open positions with DE0001 give two entries. The
    // fixed sort order lets the tests compare whole lists.
    QSqlQuery abfrage = db.exec(QStringLiteral(
        "SELECT ISIN FROM depot WHERE ISIN IS NOT NULL AND datenpool = FALSE ORDER BY ISIN, Nummer"));
    QStringList nummern;
    while (abfrage.next())
        nummern << abfrage.value(0).toString();
    return nummern;
}

// Three of the five rows are open and carry a number, but they hold only two different numbers,
// DE0001 twice and DE0002 once. DE0003 is already reported and the last row has no number, so
// neither may be sent.
void beispielDepot(Connection &db)
{
    positionAnlegen(db, QStringLiteral("DE0001"), false);
    positionAnlegen(db, QStringLiteral("DE0001"), false);
    positionAnlegen(db, QStringLiteral("DE0002"), false);
    positionAnlegen(db, QStringLiteral("DE0003"), true);
    positionAnlegen(db, QVariant(), false);
}

// Reads what arrives and drops the connection without a word: a pool that does not answer.
class StummerServer : public QTcpServer
{
public:
    StummerServer()
    {
        // Port 0 lets the system pick a free port; adresse() reads the chosen one back through
        // serverPort().
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                // The socket is also the context object, so the handler goes away together with
                // it.
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    empfangen += socket->readAll();
                    // Closing without writing a status line leaves the client with a broken
                    // connection instead of an HTTP answer. The socket is still inside its own
                    // signal here, so it may only be deleted later.
                    socket->abort();
                    socket->deleteLater();
                });
            }
        });
    }
    QString adresse() const
    {
        return QStringLiteral("http://127.0.0.1:%1/pool").arg(serverPort());
    }
    // Raw bytes of all connections in sequence, HTTP headers included, so tests search in it
    // rather than compare it.
    QByteArray empfangen;
};

} // namespace

// Qt Test calls a slot once for each row added by the slot of the same name ending in _data. Every
// row builds its own database, so no test relies on what another one left behind.
class TestRoutinenDb : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void archivreferenzWirdBeimErstenAufrufGebildet_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void archivreferenzWirdBeimErstenAufrufGebildet()
    {
        // This macro supplies the postgres variable used in the next line, so it has to come
        // before the database is opened.
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        kontaktAnlegen(*db, 1234, QStringLiteral("Müller"), QStringLiteral("Hans Peter"));
        // The folder name is later appended directly to this path, hence the closing slash.
        const QString archiv = kalvero::test::freshDir(QStringLiteral("archiv")) + QLatin1Char('/');

        // The reference is last name, given names and key joined by underscores, with the blank in
        // "Hans Peter" replaced as well. This first call must also store the result and create the
        // folder, which the next two checks cover.
        QCOMPARE(archivreferenzholen(*db, archiv, QStringLiteral("1234")),
            QStringLiteral("Müller_Hans_Peter_1234"));
        QCOMPARE(gespeicherteArchivReferenz(*db, 1234), QStringLiteral("Müller_Hans_Peter_1234"));
        QVERIFY(QDir(archiv + QStringLiteral("Müller_Hans_Peter_1234")).exists());

        // A later change of the name does not move a stored reference.
        db->exec(QStringLiteral("UPDATE stamm SET Nachname = 'Meier' WHERE Referenz = 1234"));
        // The blanks around the key must be ignored, and the stored text wins over the new name
        // Meier.
        QCOMPARE(archivreferenzholen(*db, archiv, QStringLiteral(" 1234 ")),
            QStringLiteral("Müller_Hans_Peter_1234"));
    }

    // An archive folder that is not there (an unmounted share) is not made up by the lookup.
    void archivreferenzOhneArchivordnerLegtNichtsAn_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void archivreferenzOhneArchivordnerLegtNichtsAn()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        kontaktAnlegen(*db, 77, QStringLiteral("Roth"), QStringLiteral("Eva"));
        const QString freigabe = kalvero::test::freshDir(QStringLiteral("freigabe")) + QLatin1Char('/');
        const QString archiv = freigabe + QStringLiteral("nichtverbunden/archive/");
        QCOMPARE(archivreferenzholen(*db, archiv, QStringLiteral("77")), QStringLiteral("Roth_Eva_77"));
        // The reference is still returned, but no folder may appear. Checking the upper missing
        // level is enough, since "archive" could not exist without it.
        QVERIFY(!QFileInfo::exists(freigabe + QStringLiteral("nichtverbunden")));
    }

    void archivreferenzVorhandenOderUnbekannt_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("kundennummer");
        QTest::addColumn<QString>("erwartet");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: stored reference is kept", engine)
                << postgres << QStringLiteral("7") << QStringLiteral("Vorhanden_7");
            QTest::addRow("%s: unknown key", engine) << postgres << QStringLiteral("999") << QString();
            QTest::addRow("%s: key that is no number", engine)
                << postgres << QStringLiteral("abc") << QString();
            // The two underscores count too: 50 + 1 + 40 + 1 + 12 = 104. The reference must not be
            // cut to fit, as a shortened one could lose part of the key.
            QTest::addRow("%s: reference too long for the column stays empty", engine)
                << postgres << QStringLiteral("123456789012") << QString();
        }
    }

    void archivreferenzVorhandenOderUnbekannt()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, kundennummer);
        auto db = neueHauptdatenbank(postgres);
        kontaktAnlegen(
            *db, 7, QStringLiteral("Schulz"), QStringLiteral("Eva"), QStringLiteral("Vorhanden_7"));
        // 50 + 40 characters of name and a 12-digit key make 104 characters.
        kontaktAnlegen(*db, 123456789012.0, QString(50, u'N'), QString(40, u'V'));
        const QString archiv = kalvero::test::freshDir(QStringLiteral("archiv")) + QLatin1Char('/');

        QTEST(archivreferenzholen(*db, archiv, kundennummer), "erwartet");
        // The archive folder does exist here, so nothing but the lookup itself keeps a folder from
        // being created. That includes the row with a stored reference, which is returned without
        // making its folder.
        QVERIFY(QDir(archiv).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
        QCOMPARE(gespeicherteArchivReferenz(*db, 123456789012.0), QString());
    }

    void stundensatz_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("kundennummer");
        QTest::addColumn<double>("erwartet");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: fee of the contact", engine) << postgres << QStringLiteral("1") << 85.5;
            QTest::addRow("%s: contact without fee", engine) << postgres << QStringLiteral("2") << 0.0;
            // A missing contact and a contact whose fee is NULL both give 0, so callers cannot
            // tell the two apart.
            QTest::addRow("%s: unknown contact", engine) << postgres << QStringLiteral("3") << 0.0;
        }
    }

    void stundensatz()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, kundennummer);
        auto db = neueHauptdatenbank(postgres);
        kontaktAnlegen(*db, 1, QStringLiteral("A"), QStringLiteral("B"), {}, 85.5);
        kontaktAnlegen(*db, 2, QStringLiteral("C"), QStringLiteral("D"));
        QTEST(stundensatzholen(*db, kundennummer), "erwartet");
    }

    void wknpoolMeldetJedeNummerEinmal_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void wknpoolMeldetJedeNummerEinmal()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        beispielDepot(*db);
        LocalHttpServer pool;
        pool.route("/kalvero/wknonline/wknpool.asp", { 200, "OK" });
        QStringList protokoll;

        wknpooluebermitteln(*db, pool.baseUrl() + QStringLiteral("/kalvero/wknonline/wknpool.asp"),
            [&](const QString &text) { protokoll << text; });

        // Three open rows lead to two requests, because DE0001 is sent once for both of its
        // positions.
        QCOMPARE(pool.requests(), QStringList(2, QStringLiteral("POST /kalvero/wknonline/wknpool.asp")));
        // Each number travels in a request of its own, always under the field name ISIN01, in
        // ascending order.
        QCOMPARE(pool.bodies(), (QList<QByteArray> { "ISIN01=DE0001", "ISIN01=DE0002" }));
        // Both DE0001 rows must be marked although only one request was made for them.
        QCOMPARE(offen(*db), QStringList());
        QCOMPARE(protokoll, QStringList());
    }

    void wknpoolAbgelehnteNummernBleiben_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void wknpoolAbgelehnteNummernBleiben()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        beispielDepot(*db);
        LocalHttpServer pool;
        pool.route("/pool", { 500, "Fehler" });
        QStringList protokoll;

        wknpooluebermitteln(
            *db, pool.baseUrl() + QStringLiteral("/pool"), [&](const QString &text) { protokoll << text; });

        // An error status does not stop the run: DE0002 is still tried after DE0001 was rejected.
        QCOMPARE(pool.requests().size(), 2);
        QCOMPARE(offen(*db),
            (QStringList { QStringLiteral("DE0001"), QStringLiteral("DE0001"), QStringLiteral("DE0002") }));
        // One message per rejected number, not per row, so three open rows give two messages.
        QCOMPARE(protokoll.size(), 2);
        QVERIFY(protokoll.first().contains(QStringLiteral("DE0001")));
    }

    void wknpoolOhneAntwortBrichtAb_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void wknpoolOhneAntwortBrichtAb()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        beispielDepot(*db);
        StummerServer pool;
        QStringList protokoll;

        // The server lives in this thread and can react only while events are processed, so the
        // transfer has to run an event loop while it waits.
        wknpooluebermitteln(*db, pool.adresse(), [&](const QString &text) { protokoll << text; });

        QVERIFY(pool.empfangen.contains("ISIN01=DE0001"));
        // Unlike a rejection, a lost connection ends the run: the second number is not tried, all
        // three rows stay open and a single message is logged.
        QVERIFY(!pool.empfangen.contains("DE0002"));
        QCOMPARE(offen(*db).size(), 3);
        QCOMPARE(protokoll.size(), 1);
        QVERIFY(protokoll.first().startsWith(QStringLiteral("Wertpapierpool nicht erreichbar")));
    }

    void wknpoolUnerreichbarerHost_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void wknpoolUnerreichbarerHost()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        beispielDepot(*db);
        quint16 port = 0;
        {
            // Listening finds a free port, and leaving the block closes the server again, so
            // nothing accepts connections on that port afterwards.
            QTcpServer frei;
            QVERIFY(frei.listen(QHostAddress::LocalHost, 0));
            port = frei.serverPort();
        }
        QStringList protokoll;

        wknpooluebermitteln(*db, QStringLiteral("http://127.0.0.1:%1/pool").arg(port),
            [&](const QString &text) { protokoll << text; });

        QCOMPARE(offen(*db).size(), 3);
        QCOMPARE(protokoll.size(), 1);
    }

    void wknpoolOhneNeueNummernSendetNichts_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void wknpoolOhneNeueNummernSendetNichts()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        positionAnlegen(*db, QStringLiteral("DE0003"), true);
        positionAnlegen(*db, QVariant(), false);
        LocalHttpServer pool;
        pool.route("/pool", { 200, "OK" });

        wknpooluebermitteln(*db, pool.baseUrl() + QStringLiteral("/pool"), [](const QString &) {});

        // The pool would have answered with success, so an empty list shows that no request was
        // made at all.
        QCOMPARE(pool.requests(), QStringList());
    }
};

// The transfer needs an event loop but no windows, so a core application is enough. The moc file
// is included below because the test class is declared in this source file.
QTEST_GUILESS_MAIN(TestRoutinenDb)
#include "tst_routinendb.moc"
