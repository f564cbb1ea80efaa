/*
 * Checks the contact search by parts of names: first which trigrams a search pattern yields, then
 * that searchContacts finds the same contacts on SQLite and PostgreSQL, with the trigram counts
 * and without them. QtTest runs a test function once per row of its _data function, so each search
 * row fills a database of its own. The expected reference numbers follow from the loop that
 * spreads the names over the contact numbers, so the rows and that loop must change together.
 */
#include "dbadmin/kontaktsuchmuster.h"
#include "server/contactqueries.h"
#include "server/teilhaeufigkeiten.h"
#include "server/workercontext.h"
#include "serverfixture.h"
#include "testenv.h"

#include <QtTest>

using namespace kalvero;
using namespace kalvero::server;
using namespace kalvero::server::test;

class TestKontaktsuchteile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void trigrammeDerLaeufe_data()
    {
        QTest::addColumn<QString>("muster");
        QTest::addColumn<QStringList>("trigramme");
        QTest::newRow("a plain text") << "%müll%" << QStringList { "mül", "üll" };
        // The two letters of ab give no trigram; cde and fgh give one each, and none spans the _
        // between them.
        QTest::newRow("wildcards end the runs, short runs give none")
            << "%ab%cde_fgh%" << QStringList { "cde", "fgh" };
        QTest::newRow("an escaped wildcard is a character") << "%a\\%bc%" << QStringList { "a%b", "%bc" };
        QTest::newRow("each trigram once") << "%aaaaa%" << QStringList { "aaa" };
        // The first character takes two UTF-16 units, so the run is four units long but three
        // characters: counting units would give two trigrams instead of one.
        QTest::newRow("characters beyond 16 bits count as one") << "%\U0001D518ab%" << QStringList { "\U0001D518ab" };
        QTest::newRow("too short") << "%ab%" << QStringList();
    }

    void trigrammeDerLaeufe()
    {
        QFETCH(QString, muster);
        QFETCH(QStringList, trigramme);
        QCOMPARE(kalvero::schema::kontaktsuchindex::trigramme(muster), trigramme);
    }

    void seltensteTeileFindenDieselbenKontakte_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("suchbegriff");
        QTest::addColumn<QStringList>("treffer");
        // Lists every tenth contact from 602 on, as the loop in the test names them. That loop
        // makes 90 of them, 602 to 1492, so the expectation holds only while maxSearchHits is at
        // most 90.
        QStringList weber;
        for (int i = 602; weber.size() < maxSearchHits; i += 10)
            weber << QString::number(i);
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            // Ackerer shares ack, cke and ker with Ackermann, and ere and rer with Bauerer: each
            // trigram is common, but all five together occur in three contacts only.
            QTest::addRow("%s: frequent parts, rare together, before and after the first rows", engine)
                << postgres << "Ackerer" << QStringList { "300", "1200", "1400" };
            QTest::addRow("%s: a rare trigram finds the first rows too", engine)
                << postgres << "zyrkel" << QStringList { "100", "900" };
            QTest::addRow("%s: frequent, only after the first rows", engine) << postgres << "Weber" << weber;
            QTest::addRow("%s: with a wildcard", engine)
                << postgres << "ack%rer" << QStringList { "300", "1200", "1400" };
            QTest::addRow("%s: no hit", engine) << postgres << "Xaver" << QStringList();
        }
    }

    // The search asks the trigram table for the rarest trigrams only, and for a rare text without
    // reading the first rows before: it finds the same contacts as through every trigram, among
    // 1 500 contacts whose frequent names share the searched text's trigrams.
    void seltensteTeileFindenDieselbenKontakte()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, suchbegriff);
        QFETCH(QStringList, treffer);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        MainDatabase database(postgres, QStringLiteral("suchteile"));
        QSqlDatabase db = database.database();
        QVERIFY(db.transaction());
        for (int i = 1; i <= 1500; ++i) {
            QString name = i % 5 == 0 ? QStringLiteral("Ackermann")
                : i % 5 == 1          ? QStringLiteral("Bauerer")
                : i % 10 == 2 && i > 600 ? QStringLiteral("Weber")
                                         : QStringLiteral("Kolb");
            if (i == 300 || i == 1200 || i == 1400)
                name = QStringLiteral("Ackerer");
            if (i == 100 || i == 900)
                name = QStringLiteral("Zyrkel");
            database.addContact(i, QStringLiteral("K%1").arg(i), name);
        }
        // Committed before the search, which reads through the worker's connection and not through
        // db.
        QVERIFY(db.commit());

        WorkerContext context;
        const WorkerContext::Scope scope(context);
        Teilhaeufigkeiten haeufigkeiten;
        context.withConnection(database.target(), 2000, [&](WorkerConnection &worker) {
            // PostgreSQL's trigram index needs no counts: the same statement either way.
            const std::shared_ptr<const Teilhaeufigkeiten::Stand> stand
                = postgres ? nullptr : haeufigkeiten.fuer(worker);
            QVERIFY(postgres || stand);
            const auto schluessel = [](const QList<ContactRow> &rows) {
                QStringList keys;
                for (const ContactRow &row : rows)
                    keys << row.referenz;
                return keys;
            };
            // The first search gets the counts on SQLite and a null pointer on PostgreSQL, the
            // second passes none; stand keeps the counts alive while the bare pointer is in use.
            // The lists must match in order too.
            QCOMPARE(schluessel(searchContacts(worker, suchbegriff, stand.get())), treffer);
            QCOMPARE(schluessel(searchContacts(worker, suchbegriff)), treffer);
        });
    }
};

QTEST_GUILESS_MAIN(TestKontaktsuchteile)
#include "tst_kontaktsuchteile.moc"
