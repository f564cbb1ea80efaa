/*
 * Runs the dataset classes against SQLite and, where it is available, PostgreSQL, and compares
 * what they show with what direct SQL finds in the tables. Most tests come in pairs: a slot ending
 * in _data fills a table of cases, usually one per engine, and the slot of the same name fetches a
 * case, opens a new test database and drives a dataset through it. Changes go through the dataset
 * and are then checked past it on the same connection, so a value that merely sits in the
 * dataset's buffer is not mistaken for a stored one. The tests share the schema provider, which is
 * set before the first test and taken back after the last. The seeded database holds five contacts
 * with the keys 1 to 5; tests that need many rows start unseeded and fill their own.
 */
#include "dbfixture.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"
#include "platform/db/sqlitefold.h"
#include "testenv.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QtTest>
#include <numeric>

using namespace kalvero;
using db::DatasetState;

namespace {

// Records the name of every event handler that runs, in order.
void logEvents(db::Dataset &ds, QStringList &log)
{
    // The table holds pointers to the dataset's handler members, so assigning through them
    // replaces whatever handler was set before. A test that needs a handler of its own must
    // therefore install it after this call.
    const std::pair<db::Dataset::Handler *, const char *> handlers[] = {
        { &ds.beforeOpen, "beforeOpen" },
        { &ds.afterOpen, "afterOpen" },
        { &ds.beforeClose, "beforeClose" },
        { &ds.afterClose, "afterClose" },
        { &ds.beforeInsert, "beforeInsert" },
        { &ds.afterInsert, "afterInsert" },
        { &ds.onNewRecord, "onNewRecord" },
        { &ds.beforeEdit, "beforeEdit" },
        { &ds.afterEdit, "afterEdit" },
        { &ds.beforePost, "beforePost" },
        { &ds.afterPost, "afterPost" },
        { &ds.beforeCancel, "beforeCancel" },
        { &ds.afterCancel, "afterCancel" },
        { &ds.beforeDelete, "beforeDelete" },
        { &ds.afterDelete, "afterDelete" },
        { &ds.beforeScroll, "beforeScroll" },
        { &ds.afterScroll, "afterScroll" },
    };
    for (const auto &[handler, name] : handlers) {
        // A variable of its own for the lambda to capture: before C++20 a lambda cannot capture a
        // structured binding such as name.
        const QString text = QString::fromLatin1(name);
        *handler = [&log, text](db::Dataset &) { log << text; };
    }
}

// A step of a test scenario, run on an open contact dataset.
using Step = std::function<void(db::Dataset &)>;

// Leaves the current row edited and modified but not posted. On a freshly opened contact dataset
// that is contact 1, so the table still says MÜLLER until a post turns it into "Neu".
const Step editName = [](db::Dataset &ds) {
    ds.edit();
    ds.setValue(QStringLiteral("Nachname"), QStringLiteral("Neu"));
};
// Leaves a new, modified row waiting for its post. Key 99 is free among the seeded keys 1 to 5, so
// a post of it can succeed.
const Step appendContact = [](db::Dataset &ds) {
    ds.append();
    ds.setValue(QStringLiteral("Referenz"), 99.0);
    ds.setValue(QStringLiteral("Nachname"), QStringLiteral("Zander"));
};

} // namespace

// Qt Test stores table columns as QVariant, so types used in addColumn() and QFETCH() must be
// known to the meta-type system. The macro has to stand at global scope and before the first use
// of the type in the class below.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(kalvero::db::DatasetState)

class TestDataset : public QObject
{
    Q_OBJECT

private:
    // Registered as the schema provider by address, so it must live until cleanupTestCase() has
    // taken it back; as a member it lives as long as the test object.
    test::TestCatalogue m_catalogue;

    // Gives null when PostgreSQL is asked for but not available, so a test calls REQUIRE_ENGINE
    // before it uses the result. With seed false the contact table starts empty, for tests that
    // fill it or count on its exact size.
    std::shared_ptr<db::Connection> open(bool postgres, bool seed = true)
    {
        if (postgres && !kalvero::test::postgresAvailable())
            return nullptr;
        return test::openTestDatabase(postgres, seed);
    }

    // The dataset comes back closed, so that a caller can still set sort, page size, filter and
    // handlers before the first read.
    std::unique_ptr<db::TableDataset> contacts(const std::shared_ptr<db::Connection> &c)
    {
        auto ds = std::make_unique<db::TableDataset>(c);
        ds->setTableName(QStringLiteral("stamm"));
        return ds;
    }

    // Reads by SQL past any dataset, which is how the tests tell a stored name from one that is
    // still pending. A missing contact gives a null value; a test uses that to prove a deletion.
    static QVariant nameInDb(db::Connection &c, double key)
    {
        return c.scalar(QStringLiteral("SELECT Nachname FROM stamm WHERE Referenz = :r"),
            { { QStringLiteral("r"), key } });
    }

    // Adds one case per engine, "open" becoming "open on sqlite" and "open on postgres". The
    // engine flag is streamed before the callback runs, so a table filled through here must
    // declare its column "postgres" first, and the callback must stream the remaining values in
    // the order of their columns.
    static void addEngineRows(const QString &name, const std::function<void(QTestData &)> &columns)
    {
        for (bool postgres : { false, true })
            columns(QTest::newRow(qPrintable(
                        name + (postgres ? QStringLiteral(" on postgres") : QStringLiteral(" on sqlite"))))
                << postgres);
    }

// A macro, so that KALVERO_REQUIRE_POSTGRES() expands inside the test function itself and can act
// on it. The do/while makes it one statement that takes a semicolon like a call.
#define REQUIRE_ENGINE(postgres)                                                                             \
    do {                                                                                                     \
        if (postgres)                                                                                        \
            KALVERO_REQUIRE_POSTGRES();                                                                      \
    } while (false)

private slots:
    // Qt Test runs this once before the first test, so datasets opened in any test find the
    // catalogue in place.
    void initTestCase()
    {
        test::prepareEnvironment();
        db::setSchemaProvider(&m_catalogue);
    }

    void cleanupTestCase()
    {
        // The catalogue dies with this object, so the global pointer to it must be gone before
        // that.
        db::setSchemaProvider(nullptr);
    }

    // Each case has a setup step that runs unobserved and a call whose events are compared as a
    // complete list. An event too many, one missing or two swapped fails the case, which fixes the
    // order that handlers of the program can rely on.
    void eventOrder_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<Step>("setup");
        QTest::addColumn<Step>("call");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<DatasetState>("stateAfter");
        const Step none = [](db::Dataset &) {};
        // The captures by reference are sound because addEngineRows() runs the callback at once,
        // while the arguments are still alive.
        const auto row
            = [&](const QString &name, Step setup, Step call, QStringList events, DatasetState after) {
                  addEngineRows(name, [&](QTestData &d) { d << setup << call << events << after; });
              };
        // The test opens the dataset before the setup, so it has to be closed here for the opening
        // to be seen. Arriving on the first row gives an afterScroll without a beforeScroll, as
        // there was no row to leave.
        row(
            QStringLiteral("open"), [](db::Dataset &ds) { ds.close(); }, [](db::Dataset &ds) { ds.open(); },
            { "beforeOpen", "afterOpen", "afterScroll" }, DatasetState::Browse);
        // onNewRecord runs between the two insert events, so defaults set there are in place when
        // afterInsert sees the row. Going to the new row fires no scroll events.
        row(
            QStringLiteral("append"), none, [](db::Dataset &ds) { ds.append(); },
            { "beforeInsert", "onNewRecord", "afterInsert" }, DatasetState::Insert);
        row(
            QStringLiteral("insert"), none, [](db::Dataset &ds) { ds.insert(); },
            { "beforeInsert", "onNewRecord", "afterInsert" }, DatasetState::Insert);
        // What becomes of an open edit depends on whether a value was set. editName sets one, so
        // the row is posted, and its events come complete before those of the insert begin.
        row(
            QStringLiteral("append posts a modified edit first"), editName,
            [](db::Dataset &ds) { ds.append(); },
            { "beforePost", "afterPost", "beforeInsert", "onNewRecord", "afterInsert" },
            DatasetState::Insert);
        // Here edit() is not followed by setValue(), so there is nothing to save and the edit is
        // cancelled instead of posted.
        row(
            QStringLiteral("append cancels an unmodified edit first"), [](db::Dataset &ds) { ds.edit(); },
            [](db::Dataset &ds) { ds.append(); },
            { "beforeCancel", "afterCancel", "beforeInsert", "onNewRecord", "afterInsert" },
            DatasetState::Insert);
        row(
            QStringLiteral("edit"), none, [](db::Dataset &ds) { ds.edit(); }, { "beforeEdit", "afterEdit" },
            DatasetState::Edit);
        row(
            QStringLiteral("post of an edit"), editName, [](db::Dataset &ds) { ds.post(); },
            { "beforePost", "afterPost" }, DatasetState::Browse);
        // A posted new row stays current, so no scroll event follows the post.
        row(
            QStringLiteral("post of a new row"), appendContact, [](db::Dataset &ds) { ds.post(); },
            { "beforePost", "afterPost" }, DatasetState::Browse);
        row(
            QStringLiteral("cancel of an edit"), editName, [](db::Dataset &ds) { ds.cancel(); },
            { "beforeCancel", "afterCancel" }, DatasetState::Browse);
        row(
            QStringLiteral("cancel of a new row"), appendContact, [](db::Dataset &ds) { ds.cancel(); },
            { "beforeCancel", "afterCancel" }, DatasetState::Browse);
        // After the deletion another row is current, which afterScroll reports. There is no
        // beforeScroll: the old row is deleted, not left.
        row(
            QStringLiteral("delete"), none, [](db::Dataset &ds) { ds.remove(); },
            { "beforeDelete", "afterDelete", "afterScroll" }, DatasetState::Browse);
        // The dataset already stands on its first row, and both scroll events are still expected:
        // they follow the call, not a change of position.
        row(
            QStringLiteral("first"), none, [](db::Dataset &ds) { ds.first(); },
            { "beforeScroll", "afterScroll" }, DatasetState::Browse);
        row(
            QStringLiteral("next"), none, [](db::Dataset &ds) { ds.next(); },
            { "beforeScroll", "afterScroll" }, DatasetState::Browse);
        // Starts from the last row, so that there is a row before it to go to.
        row(
            QStringLiteral("prior"), [](db::Dataset &ds) { ds.last(); }, [](db::Dataset &ds) { ds.prior(); },
            { "beforeScroll", "afterScroll" }, DatasetState::Browse);
        row(
            QStringLiteral("last"), none, [](db::Dataset &ds) { ds.last(); },
            { "beforeScroll", "afterScroll" }, DatasetState::Browse);
        // Leaving a modified new row by scrolling saves it, and only then does the move begin,
        // with its own pair of events.
        row(
            QStringLiteral("next posts a modified new row first"), appendContact,
            [](db::Dataset &ds) { ds.next(); }, { "beforePost", "afterPost", "beforeScroll", "afterScroll" },
            DatasetState::Browse);
        // An appended row without any value set counts as untouched and is dropped, so scrolling
        // past it leaves no empty contact behind.
        row(
            QStringLiteral("next cancels an untouched new row first"), [](db::Dataset &ds) { ds.append(); },
            [](db::Dataset &ds) { ds.next(); },
            { "beforeCancel", "afterCancel", "beforeScroll", "afterScroll" }, DatasetState::Browse);
        // A failing QVERIFY returns from the lambda it stands in, not from the test: the case is
        // marked as failed and the comparisons after it still run.
        row(
            QStringLiteral("locate"), none,
            [](db::Dataset &ds) { QVERIFY(ds.locate(QStringLiteral("Referenz"), 4.0)); },
            { "beforeScroll", "afterScroll" }, DatasetState::Browse);
        row(
            QStringLiteral("goto bookmark"),
            [](db::Dataset &ds) {
                // The setup and the call share nothing but the dataset, so the bookmark travels
                // from one to the other in a dynamic property of the object.
                ds.setProperty("mark", ds.bookmark());
                ds.last();
            },
            [](db::Dataset &ds) { QVERIFY(ds.gotoBookmark(ds.property("mark"))); },
            { "beforeScroll", "afterScroll" }, DatasetState::Browse);
        // Closing drops the edit without post or cancel events. Code that must save pending input
        // has to post before it closes.
        row(
            QStringLiteral("close discards a pending edit"), editName, [](db::Dataset &ds) { ds.close(); },
            { "beforeClose", "afterClose" }, DatasetState::Inactive);
    }

    // The log is attached after the opening and the setup, so it holds the events of the tested
    // call alone.
    void eventOrder()
    {
        QFETCH(bool, postgres);
        QFETCH(Step, setup);
        QFETCH(Step, call);
        QFETCH(QStringList, events);
        QFETCH(DatasetState, stateAfter);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        auto ds = contacts(c);
        ds->open();
        setup(*ds);
        QStringList log;
        logEvents(*ds, log);
        call(*ds);
        QCOMPARE(log, events);
        QCOMPARE(ds->state(), stateAfter);
    }

    // One case per before-event, each with the least setup that makes its call reach the event: an
    // open for beforeOpen needs a closed dataset, a post or a cancel needs a modified edit.
    void abortInBeforeEvent_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("event");
        QTest::addColumn<Step>("setup");
        QTest::addColumn<Step>("call");
        const Step none = [](db::Dataset &) {};
        const auto row = [&](const QString &event, Step setup, Step call) {
            addEngineRows(event, [&](QTestData &d) { d << event << setup << call; });
        };
        row(
            QStringLiteral("beforeOpen"), [](db::Dataset &ds) { ds.close(); },
            [](db::Dataset &ds) { ds.open(); });
        row(QStringLiteral("beforeClose"), none, [](db::Dataset &ds) { ds.close(); });
        row(QStringLiteral("beforeInsert"), none, [](db::Dataset &ds) { ds.append(); });
        row(QStringLiteral("beforeEdit"), none, [](db::Dataset &ds) { ds.edit(); });
        row(QStringLiteral("beforePost"), editName, [](db::Dataset &ds) { ds.post(); });
        row(QStringLiteral("beforeCancel"), editName, [](db::Dataset &ds) { ds.cancel(); });
        row(QStringLiteral("beforeDelete"), none, [](db::Dataset &ds) { ds.remove(); });
        row(QStringLiteral("beforeScroll"), none, [](db::Dataset &ds) { ds.next(); });
    }

    // An abort in a before-event must stop the call before it has changed anything. The test notes
    // state, position and name after the setup and expects the same three after the aborted call,
    // besides an untouched table.
    void abortInBeforeEvent()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, event);
        QFETCH(Step, setup);
        QFETCH(Step, call);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        auto ds = contacts(c);
        ds->open();
        setup(*ds);
        const DatasetState state = ds->state();
        const int recNo = ds->recNo();
        // Field values are read only while the dataset is active; in the beforeOpen case it is
        // closed at this point.
        const QVariant name = ds->active() ? ds->value(QStringLiteral("Nachname")) : QVariant();
        QStringList log;
        logEvents(*ds, log);
        // Maps the event name of the case to the handler member. The aborting handler is assigned
        // after logEvents() and so takes the place of the logging one for this event.
        const QHash<QString, db::Dataset::Handler *> before {
            { QStringLiteral("beforeOpen"), &ds->beforeOpen },
            { QStringLiteral("beforeClose"), &ds->beforeClose },
            { QStringLiteral("beforeInsert"), &ds->beforeInsert },
            { QStringLiteral("beforeEdit"), &ds->beforeEdit },
            { QStringLiteral("beforePost"), &ds->beforePost },
            { QStringLiteral("beforeCancel"), &ds->beforeCancel },
            { QStringLiteral("beforeDelete"), &ds->beforeDelete },
            { QStringLiteral("beforeScroll"), &ds->beforeScroll },
        };
        *before.value(event) = [](db::Dataset &) { db::abort(); };
        // The abort is not swallowed by the dataset: it reaches the caller as db::Abort.
        QVERIFY_THROWS_EXCEPTION(db::Abort, call(*ds));
        QCOMPARE(ds->state(), state);
        QCOMPARE(ds->recNo(), recNo);
        // In the beforePost and beforeCancel cases the name noted is the pending "Neu", so this
        // also proves that an aborted call keeps the user's input.
        if (ds->active())
            QCOMPARE(ds->value(QStringLiteral("Nachname")), name);
        // Five is the number of seeded contacts: an aborted insert has added none and an aborted
        // delete has removed none.
        QCOMPARE(test::rowCount(*c, QStringLiteral("stamm")), 5);
        QCOMPARE(nameInDb(*c, 1.0).toString(), QStringLiteral("MÜLLER"));
    }

    void reentrantHandlers_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A before-post that posts another dataset and re-enters its own post; an after-scroll
    // that scrolls its own dataset again.
    void reentrantHandlers()
    {
        // The guard against re-entry belongs to a single dataset: log.post() runs in full inside
        // the post of ds, while self.post() on ds itself does nothing. Without the guard the
        // handler would call itself without end.
        QFETCH(bool, postgres);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        auto ds = contacts(c);
        db::TableDataset log(c);
        log.setTableName(QStringLiteral("Protokoll"));
        log.open();
        int posts = 0;
        ds->beforePost = [&](db::Dataset &self) {
            ++posts;
            log.append();
            // The handler sees the pending value, so the protocol row gets "Neu" although the
            // contact is not written yet.
            log.setValue(QStringLiteral("Text"), self.value(QStringLiteral("Nachname")));
            log.post();
            self.post(); // ignored: this post is already running
        };
        ds->open();
        // Installed after open(), which fires afterScroll itself and would otherwise be counted.
        int scrolls = 0;
        ds->afterScroll = [&](db::Dataset &self) {
            ++scrolls;
            self.next(); // ignored likewise, no endless scrolling
        };
        editName(*ds);
        ds->post();
        QCOMPARE(posts, 1);
        QCOMPARE(ds->state(), DatasetState::Browse);
        QCOMPARE(nameInDb(*c, 1.0).toString(), QStringLiteral("Neu"));
        QCOMPARE(c->scalar(QStringLiteral("SELECT Text FROM Protokoll")).toString(), QStringLiteral("Neu"));
        // Moves from row 1 to row 2. The handler's own next() is ignored, hence one scroll and not
        // a third row.
        ds->next();
        QCOMPARE(scrolls, 1);
        QCOMPARE(ds->recNo(), 2);
    }

    // The two cases differ in where the post fails: inside the before-post handler, or later when
    // the record itself is written. What the handler wrote must vanish in both.
    void failedPostWritesNothing_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("failInRule");
        addEngineRows(QStringLiteral("rule fails after writing"), [](QTestData &d) { d << true; });
        addEngineRows(
            QStringLiteral("record write fails after the rule wrote"), [](QTestData &d) { d << false; });
    }

    // The before-post handler writes to another table over the same connection. A post that fails
    // at any point has to take back that write and the fields the handler set, yet keep what the
    // user typed, so that the user can go on from there.
    void failedPostWritesNothing()
    {
        QFETCH(bool, postgres);
        QFETCH(bool, failInRule);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        auto ds = contacts(c);
        ds->beforePost = [&](db::Dataset &self) {
            c->exec(QStringLiteral("INSERT INTO Protokoll (Text) VALUES ('Regel')"));
            // A field set by the rule, not by the user. After the failure it must read "Hans"
            // again, while the name the user entered stays "Benutzer".
            self.setValue(QStringLiteral("Vorname"), QStringLiteral("von der Regel"));
            if (failInRule)
                throw db::DbError(QStringLiteral("Regel gescheitert"));
        };
        ds->open();
        ds->edit();
        ds->setValue(QStringLiteral("Nachname"), QStringLiteral("Benutzer"));
        // Key 2 belongs to another contact, so the handler succeeds and the UPDATE after it breaks
        // the primary key.
        if (!failInRule)
            ds->setValue(QStringLiteral("Referenz"), 2.0); // taken: the UPDATE fails
        QVERIFY_THROWS_EXCEPTION(db::DbError, ds->post());
        // The dataset stays in Edit and modified. Falling back to Browse here would lose the
        // user's input.
        QCOMPARE(ds->state(), DatasetState::Edit);
        QVERIFY(ds->modified());
        QCOMPARE(ds->value(QStringLiteral("Nachname")).toString(), QStringLiteral("Benutzer"));
        QCOMPARE(ds->value(QStringLiteral("Vorname")).toString(), QStringLiteral("Hans"));
        // The INSERT of the handler ran before the failure, so an empty table proves that it was
        // rolled back together with the post.
        QCOMPARE(test::rowCount(*c, QStringLiteral("Protokoll")), 0);
        QCOMPARE(nameInDb(*c, 1.0).toString(), QStringLiteral("MÜLLER"));
        // The user can correct and post again.
        ds->beforePost = nullptr;
        // Puts the key back that one of the two cases had changed to 2; for the other it is the
        // value already there.
        ds->setValue(QStringLiteral("Referenz"), 1.0);
        ds->post();
        QCOMPARE(nameInDb(*c, 1.0).toString(), QStringLiteral("Benutzer"));
    }

    // The changes that bulk work makes to contact `key`: several column sets (text, money,
    // date, Yes/No, null), so a batch groups its rows; contact 7 is posted twice.
    static void bulkChange(db::Dataset &ds, int key)
    {
        // Works on the current row; key only steers which values are set, so the caller must keep
        // it in step with the row.
        ds.edit();
        // The remainder picks the set of columns. Key 7 gives 1 and gets the amount 8.75 and the
        // birth date 1960-01-08; key 8 gives 2 and gets Aktiv true and a null first name; key 9
        // gives 0 and gets "Neuort 9".
        switch (key % 3) {
        case 0:
            ds.setValue(QStringLiteral("Ort"), QStringLiteral("Neuort %1").arg(key));
            break;
        case 1:
            ds.setValue(QStringLiteral("Umsatz"), key * 1.25);
            ds.setValue(
                QStringLiteral("Geburtsdatum"), QDateTime(QDate(1960, 1, 1).addDays(key), QTime(8, 30)));
            break;
        default:
            ds.setValue(QStringLiteral("Aktiv"), key % 2 == 0);
            ds.setValue(QStringLiteral("Vorname"), QVariant());
            break;
        }
        ds.post();
        // The second post meets a row whose first change may still be waiting in the batch. Both
        // must arrive: amount and birth date from the first, the name from the second.
        if (key == 7) {
            ds.edit();
            ds.setValue(QStringLiteral("Nachname"), QStringLiteral("Zweimal"));
            ds.post();
        }
    }

    // Reads the stored values by plain SQL in key order, so the contents of two databases can be
    // compared as lists, row against row.
    static QList<QVariantList> storedContacts(db::Connection &c)
    {
        QList<QVariantList> rows;
        QSqlQuery q = c.exec(QStringLiteral("SELECT Referenz, Nachname, Vorname, Ort, Geburtsdatum, Aktiv, "
                                            "Umsatz FROM stamm ORDER BY Referenz"));
        while (q.next()) {
            QVariantList row;
            // The limit is the number of columns in the SELECT above and has to change with it.
            for (int i = 0; i < 7; ++i)
                row << q.value(i);
            rows << row;
        }
        return rows;
    }

    void postBatchWritesWhatSinglePostsWrite_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Makes the same changes in two equally filled databases, once with single posts and once in a
    // batch, and expects equal contents. The single posts are the yardstick, so the values need
    // not be spelled out here.
    void postBatchWritesWhatSinglePostsWrite()
    {
        KALVERO_ENGINE_ROW();
        constexpr int contactCount = 450; // more than a statement's 200 rows in every group
        auto single = open(postgres, false);
        auto batched = open(postgres, false);
        test::fillContacts(*single, contactCount);
        test::fillContacts(*batched, contactCount);
        auto one = contacts(single);
        one->open();
        // key and the current row advance together: the dataset has no sort of its own and so runs
        // in key order, starting at contact 1.
        for (int key = 1; key <= contactCount; ++key, one->next())
            bulkChange(*one, key);

        auto ds = contacts(batched);
        ds->open();
        ds->beginPostBatch();
        for (int key = 1; key <= contactCount; ++key, ds->next())
            bulkChange(*ds, key);
        // A post inside a batch ends in Browse like any other, although the row may not be in the
        // table yet.
        QCOMPARE(ds->state(), DatasetState::Browse);
        ds->last();
        // The dataset already shows the new town of the last row while the table, as the next
        // check finds, still holds the old one.
        QCOMPARE(ds->value(QStringLiteral("Ort")).toString(), QStringLiteral("Neuort 450"));
        // The last rows wait for the end of the batch.
        QCOMPARE(batched->scalar(QStringLiteral("SELECT Ort FROM stamm WHERE Referenz = 450")).toString(),
            QStringLiteral("Ort8"));
        // The end of the batch writes the remaining rows and returns those that could not be
        // written; an empty list means that everything went through.
        QVERIFY(ds->endPostBatch().isEmpty());
        QVERIFY(!ds->inPostBatch());
        QCOMPARE(storedContacts(*batched), storedContacts(*single));
        QCOMPARE(batched->scalar(QStringLiteral("SELECT Nachname FROM stamm WHERE Referenz = 7")).toString(),
            QStringLiteral("Zweimal"));
    }

    // A new contact `key`: several column sets (so runs of rows share a statement or a COPY),
    // texts with the characters COPY escapes, money, dates, Yes/No and nulls.
    static void newContact(db::Dataset &ds, int key)
    {
        // Appends and posts one contact with a key from 1001 upwards. The caller decides whether
        // the post is written singly or collected by a batch.
        ds.append();
        ds.setValue(QStringLiteral("Referenz"), 1000.0 + key);
        // Backslash, tab and line feed have a meaning in the text form of COPY and would split or
        // alter the row if they were not escaped.
        ds.setValue(QStringLiteral("Nachname"), QStringLiteral("Mül\\ler\t%1\nÄ").arg(key));
        // Makes runs of consecutive rows with the same columns: keys 25 to 49 set birth date and
        // Aktiv, 50 to 74 first name and amount, and so on. A change of columns thus falls inside
        // a batch again and again.
        if (key % 50 < 25) {
            ds.setValue(QStringLiteral("Vorname"), QStringLiteral("Eva %1").arg(key));
            ds.setValue(QStringLiteral("Umsatz"), key * 1.1);
        } else {
            ds.setValue(QStringLiteral("Geburtsdatum"), QDateTime(QDate(1960, 1, 1).addDays(key), QTime(8, 30)));
            ds.setValue(QStringLiteral("Aktiv"), key % 2 == 0);
        }
        ds.post();
    }

    void insertBatchWritesWhatSinglePostsWrite_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // The counterpart for new rows: 600 contacts inserted singly and in a batch must leave the
    // same table contents. Both databases start empty, so the row counts can be checked exactly.
    void insertBatchWritesWhatSinglePostsWrite()
    {
        KALVERO_ENGINE_ROW();
        constexpr int newCount = 600; // more than the 512 rows a batch holds
        auto single = open(postgres, false);
        auto batched = open(postgres, false);
        auto one = contacts(single);
        one->open();
        for (int key = 1; key <= newCount; ++key)
            newContact(*one, key);

        auto ds = contacts(batched);
        ds->open();
        ds->beginInsertBatch();
        for (int key = 1; key <= newCount; ++key) {
            newContact(*ds, key);
            // Each row is finished for the caller as soon as it is posted, whether it was written
            // or is still waiting.
            QCOMPARE(ds->state(), DatasetState::Browse);
        }
        // The first 512 rows were written when the batch was full; the others wait.
        QCOMPARE(test::rowCount(*batched, QStringLiteral("stamm")), 512);
        // Writes the remaining 88 of the 600 rows.
        ds->endInsertBatch();
        QCOMPARE(storedContacts(*batched), storedContacts(*single));
        // Guards against two tables that agree because both lack the same rows.
        QCOMPARE(storedContacts(*batched).size(), newCount);
    }

    // A row the database refuses: the batch names it, the surrounding transaction stays
    // usable, the rows before it are written.
    void insertBatchNamesRefusedRow_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Eight rows wait in the batch and the database refuses the sixth. The refusal comes from the
    // database and not from a check in the dataset, so it shows up only when the batch is written.
    void insertBatchNamesRefusedRow()
    {
        KALVERO_ENGINE_ROW();
        auto c = open(postgres);
        // pick() takes the SQLite text first and the PostgreSQL text second. SQLite cannot add a
        // constraint to an existing table, so a trigger refuses the town there.
        c->exec(c->pick(QStringLiteral("CREATE TRIGGER kein_ort BEFORE INSERT ON stamm WHEN NEW.Ort = "
                                       "'Verboten' BEGIN SELECT RAISE(ABORT, 'verboten'); END"),
            QStringLiteral("ALTER TABLE stamm ADD CONSTRAINT kein_ort CHECK (Ort <> 'Verboten')")));
        const int vorher = test::rowCount(*c, QStringLiteral("stamm"));
        auto ds = contacts(c);
        ds->open();
        c->transaction([&] {
            ds->beginInsertBatch();
            for (int key = 1; key <= 8; ++key) {
                ds->append();
                ds->setValue(QStringLiteral("Referenz"), 100.0 + key);
                // The sixth row, which is index 5 when counting from zero; the error below reports
                // that index.
                ds->setValue(QStringLiteral("Ort"), key == 6 ? QStringLiteral("Verboten") : QStringLiteral("Neu"));
                ds->post();
            }
            try {
                ds->endInsertBatch();
                // Reached only if endInsertBatch() did not throw. QFAIL returns from the lambda,
                // so the rest of the transaction body is left out.
                QFAIL("the refused row was not reported");
            } catch (const db::Dataset::InsertBatchError &error) {
                // row() counts from zero within the batch and is no database key: the contact
                // refused has the key 106.
                QCOMPARE(error.row(), 5);
            }
            // PostgreSQL rejects further statements in a transaction after an error unless it is
            // rolled back to a savepoint. This insert therefore works only if the batch has
            // confined its failure.
            c->exec(QStringLiteral("INSERT INTO Protokoll (Text) VALUES ('danach')"));
        });
        QCOMPARE(test::rowCount(*c, QStringLiteral("Protokoll")), 1);
        // The keys 101 to 105 are stored; the refused row and the two behind it are not.
        QCOMPARE(test::rowCount(*c, QStringLiteral("stamm")), vorher + 5);
    }

    void postBatchReportsRowsItCannotWrite_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("refusedByDatabase"); // else deleted meanwhile
        addEngineRows(QStringLiteral("a value the database refuses"), [](QTestData &d) { d << true; });
        addEngineRows(QStringLiteral("a row deleted meanwhile"), [](QTestData &d) { d << false; });
    }

    // Unlike the insert batch, a post batch does not stop at a row it cannot write: it returns the
    // row as a failure and writes the others. Row 3 fails in both cases, either through a refused
    // town or because it is gone by the time it is written.
    void postBatchReportsRowsItCannotWrite()
    {
        QFETCH(bool, postgres);
        QFETCH(bool, refusedByDatabase);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        // Set up only for the refusal; in the other case the row is deleted while its change is
        // waiting.
        if (refusedByDatabase)
            c->exec(c->pick(QStringLiteral("CREATE TRIGGER kein_ort BEFORE UPDATE ON stamm WHEN NEW.Ort = "
                                           "'Verboten' BEGIN SELECT RAISE(ABORT, 'verboten'); END"),
                QStringLiteral("ALTER TABLE stamm ADD CONSTRAINT kein_ort CHECK (Ort <> 'Verboten')")));
        auto ds = contacts(c);
        ds->open();
        // Inside a surrounding transaction, which must stay usable after the refused row.
        c->transaction([&] {
            ds->beginPostBatch();
            // The dataset runs in key order, so key is the contact that is current.
            for (int key = 1; key <= 5; ++key, ds->next()) {
                ds->edit();
                ds->setValue(QStringLiteral("Ort"),
                    key == 3 && refusedByDatabase ? QStringLiteral("Verboten") : QStringLiteral("Neu"));
                ds->post();
            }
            // Deleted past the dataset and before the batch ends, so the UPDATE of contact 3 finds
            // no row. That has to count as a failure, not as a success that changed nothing.
            if (!refusedByDatabase)
                c->exec(QStringLiteral("DELETE FROM stamm WHERE Referenz = 3"));
            // The failures come back as a return value instead of an exception, since several rows
            // of one batch may fail.
            const QList<db::Dataset::PostFailure> failures = ds->endPostBatch();
            QCOMPARE(failures.size(), 1);
            // A bookmark is the list of the row's key values, here the single key 3.0 as a
            // floating-point number.
            QCOMPARE(failures.first().bookmark, QVariant(QVariantList { 3.0 }));
            if (!refusedByDatabase)
                QCOMPARE(failures.first().error.message(),
                    QStringLiteral("Der Datensatz wurde inzwischen geändert oder gelöscht."));
            c->exec(QStringLiteral("INSERT INTO Protokoll (Text) VALUES ('danach')"));
        });
        QCOMPARE(test::rowCount(*c, QStringLiteral("Protokoll")), 1);
        // Contacts 4 and 5 come after the failed row and are written all the same.
        for (const double key : { 1.0, 2.0, 4.0, 5.0 })
            QCOMPARE(c->scalar(QStringLiteral("SELECT Ort FROM stamm WHERE Referenz = :r"),
                          { { QStringLiteral("r"), key } })
                         .toString(),
                QStringLiteral("Neu"));
        // The dataset shows what is stored, not the refused value.
        if (refusedByDatabase) {
            QCOMPARE(c->scalar(QStringLiteral("SELECT Ort FROM stamm WHERE Referenz = 3")).toString(),
                QStringLiteral("Köln"));
            // The refused town was shown as a pending value while the batch ran. After the failure
            // the row must show "Köln" again, or the screen would differ from the table.
            QVERIFY(ds->locate(QStringLiteral("Referenz"), 3.0));
            QCOMPARE(ds->value(QStringLiteral("Ort")).toString(), QStringLiteral("Köln"));
        } else {
            // The dataset must not keep showing the deleted contact from a page it read earlier.
            QVERIFY(!ds->locate(QStringLiteral("Referenz"), 3.0));
        }
    }

    void postBatchWritesAtOnceWhatCannotWait_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("why");
        for (const QString &why : { QStringLiteral("after-post handler"),
                 QStringLiteral("sort field changed"), QStringLiteral("key changed") })
            addEngineRows(why, [&](QTestData &d) { d << why; });
    }

    // Some posts may not wait even inside a batch: when a handler runs after the post, or when the
    // change moves the row in the sort order or gives it another key. The checks therefore stand
    // between post() and endPostBatch(), where a waiting row would not yet be in the table.
    void postBatchWritesAtOnceWhatCannotWait()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, why);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        auto ds = contacts(c);
        int afterPosts = 0;
        // The cases are told apart by the first word of their name. Only this one sets an
        // after-post handler, and it changes the town, which is neither key nor sort field, so the
        // handler alone is the reason not to wait.
        if (why.startsWith(QLatin1String("after")))
            ds->afterPost = [&](db::Dataset &) { ++afterPosts; };
        ds->open();
        ds->setSort(QStringLiteral("Nachname, Referenz"));
        // With the sort by name the first row need not be contact 1, so the row is looked up by
        // its key.
        QVERIFY(ds->locate(QStringLiteral("Referenz"), 1.0));
        ds->beginPostBatch();
        ds->edit();
        // Key 10 is free, so the change of key itself is accepted by the database.
        if (why.startsWith(QLatin1String("key")))
            ds->setValue(QStringLiteral("Referenz"), 10.0);
        else
            ds->setValue(
                why.startsWith(QLatin1String("sort")) ? QStringLiteral("Nachname") : QStringLiteral("Ort"),
                QStringLiteral("Zeitz"));
        ds->post();
        QCOMPARE(test::rowCount(*c, QStringLiteral("stamm")), 5);
        // Matches each of the three changes in one statement, so the count is 1 whichever case
        // runs.
        QCOMPARE(
            c->scalar(QStringLiteral("SELECT COUNT(*) FROM stamm WHERE Nachname = 'Zeitz' OR Ort = 'Zeitz' "
                                     "OR Referenz = 10"))
                .toInt(),
            1);
        // The handler has already run once at this point, before the end of the batch.
        QCOMPARE(afterPosts, why.startsWith(QLatin1String("after")) ? 1 : 0);
        // Nothing is left waiting, so ending the batch has nothing to report.
        QVERIFY(ds->endPostBatch().isEmpty());
    }

    void cancelledPostBatchWritesNothing_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Shows the two ways a batch can end without endPostBatch() doing the writing: cancelling
    // drops the waiting rows, closing the dataset writes them.
    void cancelledPostBatchWritesNothing()
    {
        KALVERO_ENGINE_ROW();
        auto c = open(postgres);
        auto ds = contacts(c);
        // A rule that sets the row's own fields still lets the row wait.
        ds->beforePost
            = [](db::Dataset &self) { self.setValue(QStringLiteral("Vorname"), QStringLiteral("Regel")); };
        ds->open();
        ds->beginPostBatch();
        ds->edit();
        ds->setValue(QStringLiteral("Nachname"), QStringLiteral("Wartet"));
        ds->post();
        // The rule ran at the post, so its value is visible although the next check finds the
        // table unchanged.
        QCOMPARE(ds->value(QStringLiteral("Vorname")).toString(), QStringLiteral("Regel"));
        QCOMPARE(nameInDb(*c, 1.0).toString(), QStringLiteral("MÜLLER"));
        // Dropping the waiting change also takes it out of the rows shown: both the user's name
        // and the first name set by the rule go back to the stored values.
        ds->cancelPostBatch();
        QCOMPARE(nameInDb(*c, 1.0).toString(), QStringLiteral("MÜLLER"));
        QCOMPARE(ds->value(QStringLiteral("Nachname")).toString(), QStringLiteral("MÜLLER"));
        QCOMPARE(ds->value(QStringLiteral("Vorname")).toString(), QStringLiteral("Hans"));
        // Closing the dataset writes what waits rather than dropping it.
        ds->beginPostBatch();
        ds->edit();
        ds->setValue(QStringLiteral("Nachname"), QStringLiteral("Geschlossen"));
        ds->post();
        ds->close();
        // May still be called after the close. The waiting row was written by then, so there is no
        // failure to return.
        QVERIFY(ds->endPostBatch().isEmpty());
        QCOMPARE(nameInDb(*c, 1.0).toString(), QStringLiteral("Geschlossen"));
    }

    void textTooLongIsRefused_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // The length is checked at the post, with a message that names the field and its limit, and
    // the edit stays open for a correction. The limit itself still fits: 51 characters are
    // refused, 50 are stored.
    void textTooLongIsRefused()
    {
        QFETCH(bool, postgres);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        auto ds = contacts(c);
        ds->open();
        ds->edit();
        // One character more than the column takes. setValue() accepts it; the refusal comes from
        // post().
        ds->setValue(QStringLiteral("Nachname"), QString(51, QLatin1Char('x')));
        try {
            ds->post();
            QFAIL("a text longer than its column was posted");
        } catch (const db::ValidationError &e) {
            QCOMPARE(e.message(),
                QStringLiteral("Der Wert für das Feld \"Nachname\" ist zu lang (höchstens 50 Zeichen)."));
        }
        // Still in Edit, so the text can be shortened and posted again without a new edit().
        QCOMPARE(ds->state(), DatasetState::Edit);
        QCOMPARE(nameInDb(*c, 1.0).toString(), QStringLiteral("MÜLLER"));
        ds->setValue(QStringLiteral("Nachname"), QString(50, QLatin1Char('x')));
        ds->post();
        QCOMPARE(nameInDb(*c, 1.0).toString(), QString(50, QLatin1Char('x')));
    }

    void valueConventions_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Follows one row from setValue() through the stored form to the field accessors after a
    // reopen. Both engines have to give the same values to the program although they store dates
    // and Yes/No differently.
    void valueConventions()
    {
        QFETCH(bool, postgres);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        auto ds = contacts(c);
        ds->open();
        ds->append();
        ds->setValue(QStringLiteral("Referenz"), 1234.0);
        // The 500 milliseconds are there to be dropped: dates are kept to the second.
        ds->setValue(QStringLiteral("Geburtsdatum"), QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10, 500)));
        ds->setValue(QStringLiteral("Aktiv"), true);
        // Has more than four decimals on purpose; the stored amount is rounded to 12.3457.
        ds->setValue(QStringLiteral("Umsatz"), 12.345678);
        // Written in lower case and expected back in upper case, so that identifiers compare equal
        // however they were typed.
        ds->setValue(QStringLiteral("Kennung"), QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
        ds->post();

        const QString raw = QStringLiteral("SELECT Geburtsdatum, Aktiv, Umsatz, Kennung FROM stamm "
                                           "WHERE Referenz = 1234");
        QSqlQuery q = c->exec(raw);
        QVERIFY(q.next());
        // PostgreSQL returns a real boolean. SQLite has no such type and keeps the number 1, and
        // the date as text without milliseconds.
        if (postgres) {
            QCOMPARE(q.value(1).typeId(), QMetaType::Bool);
            QCOMPARE(q.value(1).toBool(), true);
        } else {
            QCOMPARE(q.value(0).toString(), QStringLiteral("2024-02-29 13:45:10"));
            QCOMPARE(q.value(1).toInt(), 1);
        }
        QCOMPARE(q.value(2).toDouble(), 12.3457);
        QCOMPARE(q.value(3).toString(), QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}"));

        // Closed and opened again, so that the values below come from the database and not from
        // the row that was just posted.
        ds->close();
        ds->open();
        // The whole number 1234 finds the key although it is stored as the floating-point number
        // 1234.0.
        QVERIFY(ds->locate(QStringLiteral("Referenz"), 1234));
        // Field names are found regardless of case: the column is spelled "Geburtsdatum".
        const db::Field &born = ds->field(QStringLiteral("geburtsdatum"));
        QCOMPARE(born.value().typeId(), QMetaType::QDateTime);
        QCOMPARE(born.asDateTime(), QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10)));
        // asString() gives the German form, day first here and a decimal comma for the amount
        // below. A key with no decimals shows none, "1234" rather than "1234,0".
        QCOMPARE(born.asString(), QStringLiteral("29.02.2024 13:45:10"));
        QCOMPARE(ds->field(QStringLiteral("Aktiv")).value().typeId(), QMetaType::Bool);
        QCOMPARE(ds->field(QStringLiteral("Aktiv")).asBool(), true);
        QCOMPARE(ds->field(QStringLiteral("Umsatz")).asDouble(), 12.3457);
        QCOMPARE(ds->field(QStringLiteral("Umsatz")).asString(), QStringLiteral("12,3457"));
        QCOMPARE(ds->field(QStringLiteral("Referenz")).asString(), QStringLiteral("1234"));
        QCOMPARE(ds->field(QStringLiteral("Referenz")).asInt(), 1234);
        QVERIFY(ds->field(QStringLiteral("Vorname")).isNull());
    }

    void postShowsWhatItWrote_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // An update reads back only the columns it changed; the row must still show every value
    // as stored, the ones a before-post rule set included, and leave the others as read.
    void postShowsWhatItWrote()
    {
        // The rule sets values that change on their way into the table: 12.345678 is stored as
        // 12.3457, and the date loses its milliseconds. A row that kept showing its own input
        // would differ from the table after the post.
        QFETCH(bool, postgres);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        auto ds = contacts(c);
        ds->open();
        QVERIFY(ds->locate(QStringLiteral("Referenz"), 2));
        // Columns that neither the user nor the rule touches; they must come through the partial
        // read-back unchanged.
        const QVariantList before { ds->value(QStringLiteral("Nachname")),
            ds->value(QStringLiteral("Vorname")) };
        ds->beforePost = [](db::Dataset &d) {
            d.setValue(QStringLiteral("Umsatz"), 12.345678);
            d.setValue(QStringLiteral("Geburtsdatum"), QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10, 500)));
        };
        ds->edit();
        ds->setValue(QStringLiteral("Ort"), QStringLiteral("Görlitz"));
        ds->post();

        const QDateTime stored(QDate(2024, 2, 29), QTime(13, 45, 10));
        QCOMPARE(ds->value(QStringLiteral("Ort")).toString(), QStringLiteral("Görlitz"));
        QCOMPARE(ds->value(QStringLiteral("Umsatz")).toDouble(), 12.3457);
        QCOMPARE(ds->value(QStringLiteral("Geburtsdatum")).toDateTime(), stored);
        QCOMPARE(
            (QVariantList { ds->value(QStringLiteral("Nachname")), ds->value(QStringLiteral("Vorname")) }),
            before);
        const int umsatz = ds->field(QStringLiteral("Umsatz")).index();
        // viewValue() reads by row and column, the way a grid does, and must agree with the
        // current row's fields.
        QCOMPARE(ds->viewValue(ds->viewCurrentRow(), umsatz).toDouble(), 12.3457);
        // Leaves the row and comes back, so the values must also be right in the page kept for it,
        // not just in the current record.
        ds->next();
        ds->prior();
        QCOMPARE(ds->value(QStringLiteral("Geburtsdatum")).toDateTime(), stored);
        QCOMPARE(ds->value(QStringLiteral("Ort")).toString(), QStringLiteral("Görlitz"));
    }

    // The second order has many equal towns, so rows with equal sort values meet at page edges,
    // where a read by position or value can easily repeat or skip some.
    void pagingOverLargeTable_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("sort");
        addEngineRows(QStringLiteral("by key"), [](QTestData &d) { d << QString(); });
        addEngineRows(QStringLiteral("by a repeating column, descending"),
            [](QTestData &d) { d << QStringLiteral("Ort DESC, Vorname"); });
    }

    // Reads 2345 rows in pages of 100, which makes 23 full pages and one of 45. The forward walk
    // is the reference for the walk back, the jumps and the lookup by position.
    void pagingOverLargeTable()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, sort);
        REQUIRE_ENGINE(postgres);
        const int rows = 2345;
        auto c = open(postgres, false);
        test::fillContacts(*c, rows);
        auto ds = contacts(c);
        ds->setPageSize(100);
        ds->setSort(sort);
        ds->open();
        QList<double> forward;
        for (ds->first(); !ds->eof(); ds->next()) {
            forward << ds->field(QStringLiteral("Referenz")).asDouble();
            // recNo() counts from 1, so it equals the number of rows collected so far.
            QCOMPARE(ds->recNo(), forward.size());
        }
        QCOMPARE(forward.size(), rows);
        // The right number of rows could still hide one read twice and another skipped; the set
        // rules that out.
        QCOMPARE(QSet<double>(forward.cbegin(), forward.cend()).size(), rows);
        if (sort.isEmpty())
            QVERIFY(std::is_sorted(forward.cbegin(), forward.cend()));

        // From the end the pages are read in reverse; the rows must be the same.
        QList<double> backward;
        // prepend() turns the backward walk round, so both lists can be compared directly.
        for (ds->last(); !ds->bof(); ds->prior())
            backward.prepend(ds->field(QStringLiteral("Referenz")).asDouble());
        QCOMPARE(backward, forward);
        QCOMPARE(ds->recordCount(), rows);

        const double wanted = forward.at(1700);
        // Index 1700 in the list is record number 1701. The same step of one separates
        // setRecNo(2000) from index 1999 below.
        QVERIFY(ds->locate(QStringLiteral("Referenz"), wanted));
        QCOMPARE(ds->recNo(), 1701);
        ds->setRecNo(2000);
        QCOMPARE(ds->field(QStringLiteral("Referenz")).asDouble(), forward.at(1999));
        // View rows count from zero, so rows - 1 is the last one. Column 0 is the key.
        QCOMPARE(ds->viewValue(rows - 1, 0).toDouble(), forward.last());
    }

    // A count kept outside the table (a counter row) can promise more rows than there are: the
    // missing rows read as empty instead of past the end of a page, and the next move lands on
    // the real last row.
    void countAboveTheRows_data()
    {
        QTest::addColumn<bool>("postgres");
        addEngineRows(QStringLiteral("counter too high"), [](QTestData &) { });
    }

    // The count statement claims 1000 rows where 250 exist, as an outdated counter would. Reading,
    // moving and counting must cope with the difference.
    void countAboveTheRows()
    {
        QFETCH(bool, postgres);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres, false);
        test::fillContacts(*c, 250);
        db::QueryDataset ds(c);
        ds.setSql(QStringLiteral("SELECT * FROM stamm"));
        ds.setCountSql(QStringLiteral("SELECT 1000"));
        ds.setPageSize(100);
        ds.setSort(QStringLiteral("Referenz"));
        ds.open();
        QCOMPARE(ds.recordCount(), 1000);
        // View row 550 lies below the promised count but beyond the 250 real rows, so it reads as
        // null.
        QVERIFY(ds.viewValue(550, 0).isNull());
        // last() may not trust the count either: it must find contact 250 and not an empty row
        // 1000.
        ds.last();
        QCOMPARE(ds.field(QStringLiteral("Referenz")).asDouble(),
            c->scalar(QStringLiteral("SELECT MAX(Referenz) FROM stamm")).toDouble());
    }

    // Reading all rows forward gives what a walk with next() shows, in its order, without
    // moving the current row or firing its events; a pending edit is posted first.
    void forEachRow_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("art");
        for (const QString &art : { QStringLiteral("sorted over pages"), QStringLiteral("filtered"),
                 QStringLiteral("calculated field"), QStringLiteral("statement order in memory"),
                 QStringLiteral("pending edit") })
            addEngineRows(art, [&](QTestData &d) { d << art; });
    }

    // Walks the rows with next() first and takes the values shown as the expected result, then
    // reads them with forEachRow() and compares. Each case changes one condition: paging, a
    // filter, a calculated field, the statement's own order, or an edit still open.
    void forEachRow()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, art);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        // A birth date with a time of day, so that the conversion of stored dates has a value to
        // prove itself on.
        c->exec(QStringLiteral("UPDATE stamm SET Geburtsdatum = :g WHERE Referenz = 4"),
            { { QStringLiteral("g"), QDateTime(QDate(1984, 2, 29), QTime(7, 30, 15)) } });
        std::unique_ptr<db::Dataset> ds;
        // No sort is set on this dataset; the order comes from the statement alone.
        if (art == QLatin1String("statement order in memory")) {
            auto query = std::make_unique<db::QueryDataset>(c);
            query->setSql(QStringLiteral("SELECT * FROM stamm ORDER BY Umsatz DESC, Referenz"));
            ds = std::move(query);
        } else {
            ds = contacts(c);
        }
        // Pages of two rows spread the five contacts over three pages, so the reading crosses page
        // edges.
        ds->setPageSize(2);
        if (art == QLatin1String("sorted over pages") || art == QLatin1String("pending edit"))
            ds->setSort(QStringLiteral("Ort DESC, Vorname"));
        if (art == QLatin1String("filtered")) {
            // Keeps contacts 1 and 4 for their town and contact 3 for its missing amount.
            ds->setFilter(QStringLiteral("Ort = 'mün*' OR Umsatz = NULL"));
            ds->setFiltered(true);
        }
        if (art == QLatin1String("calculated field")) {
            ds->addCalculatedField(QStringLiteral("Name"), QMetaType::QString);
            ds->onCalcFields = [](db::Dataset &d) {
                d.setValue(QStringLiteral("Name"),
                    d.value(QStringLiteral("Vorname")).toString() + u' '
                        + d.value(QStringLiteral("Nachname")).toString());
            };
        }
        ds->open();
        const QStringList namen { QStringLiteral("Referenz"), QStringLiteral("Ort"),
            art == QLatin1String("calculated field") ? QStringLiteral("Name") : QStringLiteral("Nachname"),
            QStringLiteral("Geburtsdatum"), QStringLiteral("Umsatz") };
        // The order of this list is the order of the values that forEachRow() passes on. The key
        // comes first, and the sorting further down relies on that.
        QList<db::Field *> felder;
        for (const QString &name : namen)
            felder << &ds->field(name);

        QList<QVariantList> gewandert;
        for (ds->first(); !ds->eof(); ds->next()) {
            QVariantList werte;
            for (const db::Field *f : std::as_const(felder))
                werte << f->value();
            gewandert << werte;
        }
        QVERIFY(!gewandert.isEmpty());
        ds->first();
        // Stops on the second row, so that a reading which left the dataset on the first or the
        // last row would be noticed at the end.
        ds->next();
        if (art == QLatin1String("pending edit")) {
            ds->edit();
            ds->setValue(QStringLiteral("Ort"), QStringLiteral("Aachen"));
            // Row index 1 and column index 1, the town. The expected list is corrected by hand
            // because it was gathered before the edit.
            gewandert[1][1] = QStringLiteral("Aachen"); // the second row, now sorted last
        }
        // Taken after the test's own moves, and the counter below starts after them too, so both
        // watch forEachRow() alone.
        const QVariant aktuell = ds->bookmark();
        int bewegt = 0;
        ds->afterScroll = [&](db::Dataset &) { ++bewegt; };

        QList<QVariantList> gelesen;
        // The callback gets the values in stored form, for example a date as text on SQLite.
        // fromDb() with the field's type turns them into what value() returns.
        ds->forEachRow(felder, [&](const QVariantList &gespeichert) {
            QVariantList werte;
            for (qsizetype i = 0; i < gespeichert.size(); ++i)
                werte << db::fromDb(gespeichert.at(i), felder.at(i)->type());
            gelesen << werte;
        });
        if (art == QLatin1String("pending edit")) {
            // The open edit was posted before the reading, so the new town is in the table and
            // among the rows read.
            QCOMPARE(ds->state(), db::DatasetState::Browse);
            QCOMPARE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM stamm WHERE Ort = 'Aachen'")).toInt(), 1);
            // The edited row moved to the end; compare as sets of rows by their key.
            std::sort(gewandert.begin(), gewandert.end(), [](const QVariantList &a, const QVariantList &b) {
                return a.first().toDouble() < b.first().toDouble();
            });
            std::sort(gelesen.begin(), gelesen.end(), [](const QVariantList &a, const QVariantList &b) {
                return a.first().toDouble() < b.first().toDouble();
            });
        } else {
            QCOMPARE(bewegt, 0);
        }
        QCOMPARE(gelesen, gewandert);
        // The current row is the same before and after, also in the case where the edited row has
        // moved in the sort order.
        QCOMPARE(ds->bookmark(), aktuell);
    }

    // The date and time of a stored date value as fromDb() reads it, from each engine's form.
    void dateAndTimeOf_data()
    {
        // Needs no database: the forms in which the engines hand over a date are given as plain
        // values.
        QTest::addColumn<QVariant>("gespeichert");
        const QDateTime moment(QDate(1984, 2, 29), QTime(7, 30, 15));
        QTest::newRow("SQLite text with time") << QVariant(QStringLiteral("1984-02-29 07:30:15"));
        QTest::newRow("ISO text with T") << QVariant(QStringLiteral("1984-02-29T07:30:15"));
        QTest::newRow("PostgreSQL timestamp") << QVariant(moment);
        QTest::newRow("date alone") << QVariant(QStringLiteral("1984-02-29"));
        QTest::newRow("no date") << QVariant(QStringLiteral("kein Datum"));
        QTest::newRow("null") << QVariant();
    }

    // Holds dateAndTimeOf() against fromDb(), which makes the general conversion the yardstick for
    // the direct one.
    void dateAndTimeOf()
    {
        QFETCH(QVariant, gespeichert);
        const QDateTime erwartet = db::fromDb(gespeichert, db::ColumnType::DateTime).toDateTime();
        const auto [datum, zeit] = db::dateAndTimeOf(gespeichert);
        QCOMPARE(datum, erwartet.date());
        // Without a valid date there is no time to compare; for the text that is no date and for
        // null, the check on the date is enough.
        if (erwartet.isValid())
            QCOMPARE(zeit, erwartet.time());
    }

    void masterDetail_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // The detail follows the master without being touched itself: it is refilled when the master
    // opens or scrolls and emptied when the master closes or its row has no contracts.
    void masterDetail()
    {
        QFETCH(bool, postgres);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        // Contact 1 gets two contracts, contact 2 one and contact 3 none, so each step of the
        // master shows a different count.
        for (const auto &[key, product] : { std::pair { 1, "Fonds" }, { 1, "Bausparen" }, { 2, "Depot" } })
            c->exec(QStringLiteral("INSERT INTO Vertrag (Referenz, Produkt) VALUES (:r, :p)"),
                { { QStringLiteral("r"), double(key) },
                    { QStringLiteral("p"), QString::fromLatin1(product) } });
        auto master = contacts(c);
        db::TableDataset detail(c);
        detail.setTableName(QStringLiteral("Vertrag"));
        detail.setMaster(master.get(), { QStringLiteral("Referenz") }, { QStringLiteral("Referenz") });
        // The detail is opened before its master on purpose. It must then be empty rather than
        // show the contracts of all contacts.
        detail.open();
        QVERIFY2(detail.isEmpty(), "a detail without a master row must be empty");

        master->open();
        QCOMPARE(detail.recordCount(), 2);
        master->next();
        QCOMPARE(detail.recordCount(), 1);
        QCOMPARE(detail.value(QStringLiteral("Produkt")).toString(), QStringLiteral("Depot"));
        master->next();
        QVERIFY(detail.isEmpty());

        detail.append();
        // The new contract takes the linking field from the master's current row, contact 3, so it
        // belongs there without the caller setting it.
        QCOMPARE(detail.value(QStringLiteral("Referenz")).toDouble(), 3.0);
        detail.setValue(QStringLiteral("Produkt"), QStringLiteral("Rente"));
        detail.post();
        QCOMPARE(detail.recordCount(), 1);
        // The ID was never set here; the database gave it, and the post read it back into the row.
        QVERIFY(detail.value(QStringLiteral("ID")).toLongLong() > 0);
        QCOMPARE(c->scalar(QStringLiteral("SELECT Referenz FROM Vertrag WHERE Produkt = 'Rente'")).toDouble(),
            3.0);

        master->close();
        QVERIFY(detail.isEmpty());
    }

    void masterDetailOfQueries_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // The same link between two free statements, where the condition has to be added to the
    // detail's own SQL without losing its order.
    void masterDetailOfQueries()
    {
        QFETCH(bool, postgres);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        c->exec(QStringLiteral("INSERT INTO Vertrag (Referenz, Produkt) VALUES (2, 'Depot'), (2, 'Fonds')"));
        db::QueryDataset master(c);
        master.setSql(QStringLiteral("SELECT Referenz, Nachname FROM stamm ORDER BY Referenz"));
        master.open();
        db::QueryDataset detail(c);
        detail.setSql(QStringLiteral("SELECT ID, Referenz, Produkt FROM Vertrag ORDER BY Produkt DESC"));
        // The linking names are written in different case and must still find the column Referenz
        // on both sides.
        detail.setMaster(&master, { QStringLiteral("referenz") }, { QStringLiteral("REFERENZ") });
        detail.open();
        // The master stands on contact 1, which has no contracts here.
        QVERIFY(detail.isEmpty());
        master.next();
        QCOMPARE(detail.recordCount(), 2);
        // Fonds before Depot is the descending order of the detail's statement, so that order has
        // survived the added link condition.
        QCOMPARE(detail.value(QStringLiteral("Produkt")).toString(), QStringLiteral("Fonds"));
    }

    void locate_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("options");
        QTest::addColumn<int>("recNo"); // 0 = not found
        // Options go through the table as plain numbers and become LocateOptions again in the
        // test; 0 means no option.
        const int ci = int(db::LocateOption::CaseInsensitive);
        const int pk = int(db::LocateOption::PartialKey);
        const auto row = [&](const QString &name, const char *field, QVariant value, int options, int recNo) {
            addEngineRows(
                name, [&](QTestData &d) { d << QString::fromLatin1(field) << value << options << recNo; });
        };
        row(QStringLiteral("lower-case umlauts find upper-case"), "Nachname", QStringLiteral("müller"), ci,
            1);
        row(QStringLiteral("partial key ignoring case"), "Nachname", QStringLiteral("öz"), ci | pk, 3);
        row(QStringLiteral("partial key with case changes after the first letters"), "Nachname",
            QStringLiteral("mÜL"), ci | pk, 1);
        row(QStringLiteral("partial key ignoring case, plain letters"), "Nachname", QStringLiteral("sCHU"),
            ci | pk, 4);
        row(QStringLiteral("whole value in upper case"), "Nachname", QStringLiteral("ÖZDEMIR"), ci, 3);
        // The stored name is MÜLLER, so without the option the lower-case spelling finds nothing.
        row(QStringLiteral("case matters without the option"), "Nachname", QStringLiteral("müller"), 0, 0);
        row(QStringLiteral("partial key keeping case"), "Nachname", QStringLiteral("Sch"), pk, 4);
        // Read as a wildcard, "M%" would find MÜLLER and Meier; taken literally it matches no
        // name.
        row(QStringLiteral("wildcard characters are literal"), "Nachname", QStringLiteral("M%"), ci | pk, 0);
        // A whole number given for a floating-point key.
        row(QStringLiteral("numeric key"), "Referenz", 5, 0, 5);
        row(QStringLiteral("field name in other case"), "ort", QStringLiteral("köln"), ci, 3);
        row(QStringLiteral("no such value"), "Nachname", QStringLiteral("Niemand"), ci, 0);
    }

    void locate()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(int, options);
        QFETCH(int, recNo);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        auto ds = contacts(c);
        ds->open();
        // Starts on row 2, which is not the target of any case: a hit has to move the dataset,
        // also backwards to row 1, and a miss has to leave it where it is.
        ds->setRecNo(2);
        const bool found = ds->locate(field, value, db::LocateOptions(options));
        QCOMPARE(found, recNo > 0);
        QCOMPARE(ds->recNo(), found ? recNo : 2);
    }

    // Names sort as a German reader expects (Ä with A, Ö with O, Ü with U, ß as ss, case second)
    // on both engines: read in pages in both directions, each row located at its place, and the
    // same order from a click on the grid's column title.
    void germanOrder_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<bool>("titleClick");
        addEngineRows(QStringLiteral("ascending"), [](QTestData &d) { d << false << false; });
        addEngineRows(QStringLiteral("descending"), [](QTestData &d) { d << true << false; });
        addEngineRows(QStringLiteral("title click"), [](QTestData &d) { d << false << true; });
    }

    void germanOrder()
    {
        QFETCH(bool, postgres);
        QFETCH(bool, descending);
        QFETCH(bool, titleClick);
        REQUIRE_ENGINE(postgres);
        // Expected order by folded letters: "Çelik" comes before "Cem" because cel sorts before
        // cem, and "Straßburg" before "Strasse" because ß counts as ss. "Strasse" and "Straße"
        // fold to the same text, so a second criterion decides between them.
        const QStringList german { QStringLiteral("Abel"), QStringLiteral("abel"), QStringLiteral("Äbersold"),
            QStringLiteral("Çelik"), QStringLiteral("Cem"), QStringLiteral("Ober"), QStringLiteral("Özdemir"),
            QStringLiteral("Straßburg"), QStringLiteral("Strasse"), QStringLiteral("Straße"),
            QStringLiteral("Übel"), QStringLiteral("Ulm"), QStringLiteral("Zimmermann") };
        auto c = open(postgres, false);
        // Stored in an order of their own, so that neither key nor insertion gives the result.
        const QList<int> stored { 7, 12, 0, 5, 10, 2, 8, 3, 11, 1, 9, 6, 4 };
        // Contact 1 gets the name at index 7, "Straßburg", contact 2 the one at index 12,
        // "Zimmermann", and so on.
        for (qsizetype i = 0; i < stored.size(); ++i)
            c->exec(QStringLiteral("INSERT INTO stamm (Referenz, Nachname) VALUES (:r, :n)"),
                { { QStringLiteral("r"), double(i + 1) }, { QStringLiteral("n"), german.at(stored.at(i)) } });
        QStringList expected = german;
        // An exact reversal, so the pairs that fold to the same text, such as "Abel" and "abel",
        // have to swap as well.
        if (descending)
            std::reverse(expected.begin(), expected.end());

        // Gives a new dataset with no pages read beyond its opening. Pages of two rows make the 13
        // names cross page edges many times.
        const auto liste = [&] {
            auto ds = std::make_unique<db::QueryDataset>(c);
            ds->setSql(QStringLiteral("SELECT * FROM stamm"));
            ds->setPageSize(2);
            if (!titleClick)
                ds->setSort(descending ? QStringLiteral("Nachname DESC") : QStringLiteral("Nachname"));
            ds->open();
            return ds;
        };
        auto ds = liste();
        if (titleClick) {
            db::DatasetModel model(ds.get());
            // The model passes the sort on to the dataset, where it remains after the model is
            // gone; the walks below rely on that in this case.
            model.sort(model.columnOf(QStringLiteral("Nachname")), Qt::AscendingOrder);
            QStringList shown;
            for (int row = 0; row < model.rowCount(); ++row)
                shown << model.data(model.index(row, model.columnOf(QStringLiteral("Nachname")))).toString();
            QCOMPARE(shown, expected);
        }
        QStringList forward;
        for (ds->first(); !ds->eof(); ds->next())
            forward << ds->value(QStringLiteral("Nachname")).toString();
        QCOMPARE(forward, expected);
        QStringList backward;
        for (ds->last(); !ds->bof(); ds->prior())
            backward.prepend(ds->value(QStringLiteral("Nachname")).toString());
        QCOMPARE(backward, expected);
        for (qsizetype i = 0; i < expected.size(); ++i) {
            // A fresh dataset for each name, so that its position has to be worked out and cannot
            // come from pages read for an earlier one.
            auto located = liste();
            if (titleClick)
                located->setSort(QStringLiteral("Nachname"));
            // Looks for the exact spelling: "Straße" must be found at its own place and not at
            // that of "Strasse".
            QVERIFY(located->locate(QStringLiteral("Nachname"), expected.at(i)));
            QCOMPARE(located->recNo(), int(i) + 1);
        }
    }

    // The sort key that SQLite's indexes keep is the key the program binds: SQL and program
    // agree on every letter, covered or not.
    void germanSortKeyInSqlAndProgram_data()
    {
        // The expected key is what two names are compared by: accents and case removed for the
        // letters covered, and ß written as ss.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("umlauts and sharp s") << QStringLiteral("ÄÖÜäöüß") << QStringLiteral("aouaouss");
        QTest::newRow("case") << QStringLiteral("MüLLer") << QStringLiteral("muller");
        QTest::newRow("Turkish") << QStringLiteral("İzmir Işık Şahin Çelik")
                                 << QStringLiteral("izmir isik sahin celik");
        QTest::newRow("accents") << QStringLiteral("Émile Bèze Kovačević Wójcik")
                                 << QStringLiteral("emile beze kovacevic wojcik");
        // Letters that are not covered stay exactly as they are, case included: Ō, Ø and the
        // capital Ć remain, while the small ć becomes c.
        QTest::newRow("other letters keep their place")
            << QStringLiteral("Ōno Ørsted Ćosić") << QStringLiteral("Ōno Ørsted Ćosic");
        QTest::newRow("digits and signs") << QStringLiteral("K-05 / 1") << QStringLiteral("k-05 / 1");
        QTest::newRow("empty") << QStringLiteral("") << QStringLiteral("");
    }

    // The key is computed twice, by the function in the program and by its SQL expression on
    // SQLite. If the two drifted apart, a value bound by the program would miss its place in the
    // order the database uses.
    void germanSortKeyInSqlAndProgram()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QCOMPARE(db::germanSortKey(text), key);
        auto c = open(false, false);
        QCOMPARE(c->scalar(QStringLiteral("SELECT ") + db::germanSortKeySql(QStringLiteral(":t")),
                      { { QStringLiteral("t"), text } })
                     .toString(),
            key);
    }

    // A located row's position comes from counting the rows before it range by range: it must be
    // the row's place in the order, with duplicates of the sort value, NULL at either end and
    // pages read around it.
    void locatedRowHasItsPosition_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("sort");
        // Between them the orders put the NULL values of both columns at either end, and
        // descending and ascending columns are mixed.
        for (const QString &sort : { QStringLiteral("Ort, Vorname"), QStringLiteral("Ort DESC, Vorname"),
                 QStringLiteral("Vorname DESC, Ort") })
            addEngineRows(sort, [&](QTestData &d) { d << sort; });
    }

    void locatedRowHasItsPosition()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, sort);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        // Adds the difficult rows: contacts 2 and 9 are both an Anna in Berlin and 5 and 6 both a
        // Jörg there, so neither sort column separates them. Contacts 7 and 8 have no town, 7 and
        // 10 no first name.
        c->exec(QStringLiteral("INSERT INTO stamm (Referenz, Nachname, Vorname, Ort, Aktiv) VALUES"
                               " (6, 'Albers', 'Jörg', 'Berlin', TRUE), (7, 'Zander', NULL, NULL, TRUE),"
                               " (8, 'Berg', 'Anna', NULL, TRUE), (9, 'Berg', 'Anna', 'Berlin', TRUE),"
                               " (10, 'Kurz', NULL, 'Berlin', TRUE)"));
        const auto liste = [&] {
            auto ds = std::make_unique<db::QueryDataset>(c);
            ds->setSql(QStringLiteral("SELECT * FROM stamm"));
            ds->setSort(sort);
            ds->setPageSize(2);
            ds->open();
            return ds;
        };
        // The plain walk gives the reference order, including the order among rows with equal sort
        // values.
        QList<double> ordnung;
        {
            auto ds = liste();
            for (ds->first(); !ds->eof(); ds->next())
                ordnung << ds->field(QStringLiteral("Referenz")).asDouble();
        }
        QCOMPARE(ordnung.size(), 10);
        for (qsizetype i = 0; i < ordnung.size(); ++i) {
            // Located on a fresh dataset, so the position must be computed from the database
            // instead of from pages already read.
            auto ds = liste();
            QVERIFY(ds->locate(QStringLiteral("Referenz"), ordnung.at(i)));
            QCOMPARE(ds->recNo(), int(i) + 1);
            // The step after the locate checks that the pages around the row were read at the
            // right offset: the neighbour must follow, and eof() may come only after the last row.
            ds->next();
            QCOMPARE(ds->eof(), i + 1 == ordnung.size());
            if (!ds->eof())
                QCOMPARE(ds->field(QStringLiteral("Referenz")).asDouble(), ordnung.at(i + 1));
        }
    }

    // A count statement of the program gives the footer's count while the dataset adds no
    // condition of its own; with a filter of the dataset the rows themselves are counted.
    void countStatement_data()
    {
        QTest::addColumn<bool>("postgres");
        addEngineRows(QStringLiteral("count statement"), [](QTestData &) {});
    }

    // The count statement returns 100 more than there are rows, so the result shows which way of
    // counting was used: 104 from the statement, a true number from the rows.
    void countStatement()
    {
        QFETCH(bool, postgres);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        db::QueryDataset ds(c);
        ds.setSql(QStringLiteral("SELECT * FROM stamm WHERE Referenz > :ab"));
        ds.setCountSql(QStringLiteral("SELECT COUNT(*) + 100 FROM stamm WHERE Referenz > :ab"));
        ds.setParam(QStringLiteral("ab"), 1);
        ds.setSort(QStringLiteral("Nachname"));
        ds.setPageSize(2); // so that the first page leaves the count open
        ds.open();
        QCOMPARE(ds.recordCount(), 104);
        ds.setFilter(QStringLiteral("Ort = 'berlin'"));
        ds.setFiltered(true);
        // The program's count knows nothing of the filter, so it is not used here: contacts 2 and
        // 5 are in Berlin.
        QCOMPARE(ds.recordCount(), 2);
        ds.setFiltered(false);
        QCOMPARE(ds.recordCount(), 104);
        // A new statement drops the count statement that belonged to the old one, even when the
        // text is the same. The four contacts above key 1 are then counted themselves.
        ds.setSql(QStringLiteral("SELECT * FROM stamm WHERE Referenz > :ab"));
        ds.open();
        QCOMPARE(ds.recordCount(), 4);
    }

    void filter_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("expression");
        QTest::addColumn<QList<double>>("keys");
        // The expression also serves as the name of the case. The keys are listed in key order,
        // since the test sets no sort.
        const auto row = [&](const QString &expression, QList<double> keys) {
            addEngineRows(expression, [&](QTestData &d) { d << expression << keys; });
        };
        // Text compares without regard to case.
        row(QStringLiteral("Ort = 'berlin'"), { 2, 5 });
        // An asterisk makes the comparison a pattern, and in the next case so does a percent sign,
        // there negated.
        row(QStringLiteral("Ort = 'mün*'"), { 1, 4 });
        row(QStringLiteral("Ort <> 'Mün%'"), { 2, 3, 5 });
        row(QStringLiteral("Umsatz > 50 AND (Ort = 'München' OR Nachname LIKE '%ulz')"), { 1, 4 });
        // NOT covers just the comparison after it. If it covered the whole expression, contact 3,
        // which has no amount, would be in the result as well.
        row(QStringLiteral("NOT Ort = 'Berlin' AND Umsatz >= 100.5"), { 1, 4 });
        // Means "has no amount". In plain SQL a comparison with NULL is never true and would find
        // nothing.
        row(QStringLiteral("Umsatz = NULL"), { 3 });
        // Brackets mark a field name.
        row(QStringLiteral("[Vorname] = 'jörg' OR Referenz <= 1"), { 1, 5 });
        row(QStringLiteral("Aktiv = TRUE AND Umsatz IS NOT NULL"), { 1, 2, 4, 5 });
        // A doubled quote stands for one quote inside the text. The case shows that the expression
        // is read correctly; no contact has this name.
        row(QStringLiteral("Nachname = 'O''Brien'"), {});
    }

    // The filter is set before the opening, so the first read already uses it. Switching it off on
    // the open dataset must bring back all five contacts.
    void filter()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, expression);
        QFETCH(QList<double>, keys);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        auto ds = contacts(c);
        ds->setFilter(expression);
        ds->setFiltered(true);
        ds->open();
        QList<double> found;
        for (ds->first(); !ds->eof(); ds->next())
            found << ds->field(QStringLiteral("Referenz")).asDouble();
        QCOMPARE(found, keys);
        ds->setFiltered(false);
        QCOMPARE(ds->recordCount(), 5);
    }

    // Each case gives either a filter or a sort and leaves the other empty. Names and values are
    // checked against the fields, so free SQL cannot get through either of them.
    void badFilterOrSortIsRefused_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("sort");
        const auto row = [&](const QString &name, const QString &filter, const QString &sort) {
            addEngineRows(name, [&](QTestData &d) { d << filter << sort; });
        };
        row(QStringLiteral("unknown filter field"), QStringLiteral("Gehalt > 1"), {});
        row(QStringLiteral("statement smuggled into a filter"), QStringLiteral("Ort = 'x'; DROP TABLE stamm"),
            {});
        row(QStringLiteral("text for a number"), QStringLiteral("Umsatz > 'viel'"), {});
        row(QStringLiteral("statement smuggled into a sort"), {},
            QStringLiteral("Nachname; DROP TABLE stamm"));
        row(QStringLiteral("unknown sort field"), {}, QStringLiteral("Gehalt DESC"));
        row(QStringLiteral("bad sort direction"), {}, QStringLiteral("Nachname DOWN"));
    }

    void badFilterOrSortIsRefused()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, filter);
        QFETCH(QString, sort);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        auto ds = contacts(c);
        ds->open();
        // The refusal may come when the text is set or when the filter is switched on; both steps
        // stand inside the check, so either will do.
        QVERIFY_THROWS_EXCEPTION(db::DbError, {
            if (!filter.isEmpty()) {
                ds->setFilter(filter);
                ds->setFiltered(true);
            }
            if (!sort.isEmpty())
                ds->setSort(sort);
        });
        QVERIFY(c->tableExists(QStringLiteral("stamm")));
        // A refused sort must not stick, or the next read would use it again.
        QCOMPARE(ds->sort(), QString());
    }

    void locateAfterTableChanged_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("query");
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("shift"); // rows the change adds before the located row
        QTest::addColumn<double>("target");
        // Its name sorts before all filled ones, so the rows behind it move up by one; the
        // deletion of contact 3 moves them down by one.
        const QString added
            = QStringLiteral("INSERT INTO stamm (Referenz, Nachname) VALUES (0, 'Name0000000')");
        const QString deleted = QStringLiteral("DELETE FROM stamm WHERE Referenz = 3");
        for (bool query : { false, true }) {
            const QString kind = query ? QStringLiteral("query, ") : QStringLiteral("table, ");
            // Row 52 lies on the second page of 50, which the test has read before the change. Row
            // 190 lies on the last page, which has not been read.
            addEngineRows(kind + QStringLiteral("row added before it, its page read"),
                [&](QTestData &d) { d << query << added << 1 << 52.0; });
            addEngineRows(kind + QStringLiteral("row deleted before it, its page read"),
                [&](QTestData &d) { d << query << deleted << -1 << 52.0; });
            addEngineRows(kind + QStringLiteral("row deleted before it, on the last page not read yet"),
                [&](QTestData &d) { d << query << deleted << -1 << 190.0; });
        }
    }

    // Another user adds or deletes a contact while the list is open: a locate must land on
    // the row it found, with today's neighbours and count, not on the old cached pages.
    void locateAfterTableChanged()
    {
        // The filled names rise with the keys, so key and position agree before the change:
        // contact 52 is record 52, and 53 or 51 after it.
        QFETCH(bool, postgres);
        QFETCH(bool, query);
        QFETCH(QString, change);
        QFETCH(int, shift);
        QFETCH(double, target);
        REQUIRE_ENGINE(postgres);
        const int rows = 200;
        auto c = open(postgres, false);
        test::fillContacts(*c, rows);
        std::unique_ptr<db::Dataset> ds;
        if (query) {
            auto q = std::make_unique<db::QueryDataset>(c);
            q->setSql(QStringLiteral("SELECT * FROM stamm"));
            ds = std::move(q);
        } else {
            ds = contacts(c);
        }
        ds->setSort(QStringLiteral("Nachname"));
        ds->setPageSize(50);
        ds->open();
        ds->setRecNo(60); // the first two pages are read now
        ds->first();
        QCOMPARE(ds->recordCount(), rows);

        // Goes past the dataset, which gets no notice of it and still holds its old pages.
        c->exec(change);
        QSignalSpy resets(ds.get(), &db::Dataset::dataReset);
        // Pads the key to seven digits the way the filled names are built: 52 gives "Name0000052".
        QVERIFY(ds->locate(
            QStringLiteral("Nachname"), QStringLiteral("Name%1").arg(int(target), 7, 10, QLatin1Char('0'))));
        QCOMPARE(ds->value(QStringLiteral("Referenz")).toDouble(), target);
        QCOMPARE(ds->recNo(), int(target) + shift);
        // The views are told once that the old rows are no longer valid, not once for each page
        // dropped.
        QCOMPARE(resets.size(), 1);
        // Back across the page edge before it: the rows as they are now.
        for (double expected = target - 1; expected > target - 5; --expected) {
            ds->prior();
            QCOMPARE(ds->value(QStringLiteral("Referenz")).toDouble(), expected);
            QCOMPARE(ds->recNo(), int(expected) + shift);
        }
        // The count follows the change as well: 201 after the insert, 199 after the deletion.
        QCOMPARE(ds->recordCount(), rows + shift);
        ds->last();
        QCOMPARE(ds->value(QStringLiteral("Referenz")).toDouble(), double(rows));
    }

    void bookmarkSurvivesRequery_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A bookmark names a row by its key and not by its position, so it still leads to the row
    // after others have moved in before it.
    void bookmarkSurvivesRequery()
    {
        QFETCH(bool, postgres);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        auto ds = contacts(c);
        ds->setSort(QStringLiteral("Nachname"));
        ds->open();
        QVERIFY(ds->locate(QStringLiteral("Nachname"), QStringLiteral("Meier")));
        const QVariant mark = ds->bookmark();
        QCOMPARE(ds->recNo(), 2);
        // Both new names sort before Meier, which moves it from record 2 to record 4.
        c->exec(QStringLiteral("INSERT INTO stamm (Referenz, Nachname) VALUES (10, 'Adam'), (11, 'Bach')"));
        // The requery stays on the contact that was current, not on the record number.
        ds->requery();
        QCOMPARE(ds->value(QStringLiteral("Nachname")).toString(), QStringLiteral("Meier"));
        QCOMPARE(ds->recNo(), 4);
        ds->first();
        QVERIFY(ds->gotoBookmark(mark));
        QCOMPARE(ds->value(QStringLiteral("Referenz")).toDouble(), 2.0);
        c->exec(QStringLiteral("DELETE FROM stamm WHERE Referenz = 2"));
        ds->requery();
        // The row is gone, so the bookmark is refused with false instead of leading to some
        // neighbour.
        QVERIFY(!ds->gotoBookmark(mark));
    }

    void fieldEvents_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Follows one field through validation, change handler and calculated field, and checks which
    // of these run again at a change, at the post and after a reopen.
    void fieldEvents()
    {
        QFETCH(bool, postgres);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        auto ds = contacts(c);
        ds->addCalculatedField(QStringLiteral("Name"), QMetaType::QString);
        // The handler may set a calculated field although the dataset is only browsing; an
        // ordinary field refuses that, as a check below shows.
        ds->onCalcFields = [](db::Dataset &self) {
            self.setValue(QStringLiteral("Name"),
                self.value(QStringLiteral("Vorname")).toString() + QLatin1Char(' ')
                    + self.value(QStringLiteral("Nachname")).toString());
        };
        ds->open();
        QCOMPARE(ds->value(QStringLiteral("Name")).toString(), QStringLiteral("Hans MÜLLER"));
        // Calculates the value for the second row while the first one stays current.
        QCOMPARE(ds->viewValue(1, ds->field(QStringLiteral("Name")).index()).toString(),
            QStringLiteral("Anna Meier"));
        QVERIFY_THROWS_EXCEPTION(db::DbError, ds->setValue(QStringLiteral("Nachname"), QStringLiteral("x")));

        db::Field &name = ds->field(QStringLiteral("Nachname"));
        QStringList changes;
        // Runs before the value is taken over: when it throws, the field keeps what it had,
        // "Schmidt" in the check further down.
        name.onValidate = [](db::Field &f) {
            if (f.asString().isEmpty())
                throw db::ValidationError(QStringLiteral("Der Nachname darf nicht leer sein."));
        };
        // The handler sees the text as entered, with its blanks, and stores the trimmed one. The
        // list has one entry afterwards, so its own setValue() did not call it again.
        name.onChange = [&](db::Field &f) {
            changes << f.asString();
            f.setValue(f.asString().trimmed()); // setting itself again starts no second change
        };
        ds->edit();
        name.setValue(QStringLiteral(" Schmidt "));
        QCOMPARE(changes, QStringList { QStringLiteral(" Schmidt ") });
        QCOMPARE(name.asString(), QStringLiteral("Schmidt"));
        // The old value is the one before the edit, not the value before the latest change.
        QCOMPARE(name.oldValue().toString(), QStringLiteral("MÜLLER"));
        // The calculated field follows the pending name at once, without waiting for the post.
        QCOMPARE(ds->value(QStringLiteral("Name")).toString(), QStringLiteral("Hans Schmidt"));
        QVERIFY_THROWS_EXCEPTION(db::ValidationError, name.setValue(QString()));
        QCOMPARE(name.asString(), QStringLiteral("Schmidt"));
        ds->post();
        // The post re-reads only what it wrote, and calculates the row again from it.
        QCOMPARE(ds->value(QStringLiteral("Name")).toString(), QStringLiteral("Hans Schmidt"));
        QCOMPARE(ds->value(QStringLiteral("nachname")).toString(), QStringLiteral("Schmidt"));
        ds->close();
        ds->open(); // fields and their handlers are kept across a reopen
        QVERIFY(ds->field(QStringLiteral("Nachname")).onChange);
        QCOMPARE(ds->value(QStringLiteral("Name")).toString(), QStringLiteral("Hans Schmidt"));
    }

    // A running number computed from recNo() numbers the rows a grid shows, not the current row.
    void calculatedFieldSeesTheRowsPosition_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // While a row is being calculated, recNo() gives the position of that row. Without this, each
    // line of a grid would show the number of the current row.
    void calculatedFieldSeesTheRowsPosition()
    {
        QFETCH(bool, postgres);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        auto ds = contacts(c);
        ds->setSort(QStringLiteral("Referenz"));
        ds->addCalculatedField(QStringLiteral("Nr"), QMetaType::Int);
        ds->onCalcFields = [](db::Dataset &self) { self.setValue(QStringLiteral("Nr"), self.recNo()); };
        ds->open();
        const int nr = ds->field(QStringLiteral("Nr")).index();
        const int rows = ds->recordCount();
        // With at least three rows, row 2 further down is neither the first nor the last.
        QVERIFY(rows >= 3);
        QCOMPARE(ds->value(QStringLiteral("Nr")).toInt(), 1);
        for (int row = 0; row < rows; ++row)
            QCOMPARE(ds->viewValue(row, nr).toInt(), row + 1);
        ds->last();
        QCOMPARE(ds->value(QStringLiteral("Nr")).toInt(), rows);
        // Read while the last row is current, so a calculation that used the current position
        // would give the wrong number here.
        QCOMPARE(ds->viewValue(0, nr).toInt(), 1);
        ds->setRecNo(2);
        QCOMPARE(ds->value(QStringLiteral("Nr")).toInt(), 2);
        QCOMPARE(ds->recNo(), 2); // outside the calculation recNo() is the current row again
    }

    void queryDataset_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void queryDataset()
    {
        QFETCH(bool, postgres);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        // Gives contact 1 the sum 5 + 7 = 12 and contact 4 the sum 9; all three amounts pass the
        // limit of 4.
        c->exec(QStringLiteral("INSERT INTO Vertrag (Referenz, Produkt, Betrag) VALUES (1, 'Fonds', 5), "
                               "(1, 'Depot', 7), (4, 'Rente', 9)"));
        db::QueryDataset sums(c);
        sums.setSql(QStringLiteral("SELECT s.Nachname, SUM(v.Betrag) AS Summe FROM stamm s JOIN "
                                   "Vertrag v ON v.Referenz = s.Referenz WHERE v.Betrag > :min "
                                   "GROUP BY s.Nachname ORDER BY 2 DESC"));
        sums.setParam(QStringLiteral("min"), 4);
        sums.open();
        // Summed rows belong to no single table row, so the dataset cannot be written, and edit()
        // throws.
        QVERIFY(sums.readOnly());
        QCOMPARE(sums.value(QStringLiteral("Summe")).toDouble(), 12.0); // the statement's own order
        // The size comes from the table's column, although the field is read through a join and a
        // grouping.
        QCOMPARE(sums.field(QStringLiteral("Nachname")).size(), 50);
        QVERIFY_THROWS_EXCEPTION(db::DbError, sums.edit());

        db::QueryDataset one(c);
        one.setSql(QStringLiteral("select * from stamm where Ort = :ort"),
            QStringLiteral("SELECT * FROM stamm WHERE Ort = :ort"));
        // The parameter name is accepted with the colon here and without it above.
        one.setParam(QStringLiteral(":ort"), QStringLiteral("Berlin"));
        one.setSort(QStringLiteral("Vorname DESC"));
        one.open();
        // All columns of one table including its key: such a statement can be edited without
        // naming an update table.
        QVERIFY(!one.readOnly());
        QCOMPARE(one.recordCount(), 2);
        // The dataset's sort is applied to the statement's result: Jörg comes before Anna in
        // descending order.
        QCOMPARE(one.value(QStringLiteral("Vorname")).toString(), QStringLiteral("Jörg"));
        QCOMPARE(one.field(QStringLiteral("Aktiv")).type(), db::ColumnType::Bool);
        one.edit();
        one.setValue(QStringLiteral("Vorname"), QStringLiteral("Jürgen"));
        one.post();
        QCOMPARE(c->scalar(QStringLiteral("SELECT Vorname FROM stamm WHERE Referenz = 5")).toString(),
            QStringLiteral("Jürgen"));
    }

    // A statement read in the dataset's own order gives the rows, columns and count that the
    // statement gives, whatever order it brings itself: one it closes with is not needed, one
    // that decides which rows come (a LIMIT, a subquery's) is kept, quoted text is no order.
    void sortedStatement_data()
    {
        // A case names the first and last key it expects; the test derives the count and the
        // unbroken run of keys between them.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("firstKey");
        QTest::addColumn<int>("lastKey");
        const auto add = [](const char *name, const char *sql, int firstKey, int lastKey) {
            addEngineRows(QString::fromLatin1(name),
                [&](QTestData &d) { d << QString::fromLatin1(sql) << firstKey << lastKey; });
        };
        add("closing order, long result",
            "SELECT Referenz, Nachname, Ort FROM stamm ORDER BY Ort DESC, Vorname", 1, 2345);
        add("closing order, short result",
            "SELECT Referenz, Nachname, Ort FROM stamm WHERE Referenz <= 30 ORDER BY Nachname DESC", 1, 30);
        // The order inside the statement decides that the 150 highest keys come, 2196 to 2345.
        // Dropping it as unneeded would return other contacts.
        add("order deciding a limit",
            "SELECT Referenz, Nachname, Ort FROM stamm ORDER BY Referenz DESC LIMIT 150", 2196, 2345);
        // Two orders in one statement: the inner one picks the 120 highest keys and has to stay,
        // the closing one has no effect on which rows come.
        add("limited subquery, closing order",
            "SELECT * FROM (SELECT Referenz, Nachname, Ort FROM stamm ORDER BY Referenz DESC LIMIT 120) x "
            "ORDER BY Ort",
            2226, 2345);
        // The words inside the quotes look like an order and contain unbalanced brackets, so a
        // plain text search would cut the statement in the wrong place.
        add("order words in quoted text",
            "SELECT Referenz, Nachname, Ort FROM stamm WHERE Nachname <> 'a) ORDER BY (' ORDER BY \"ort\"", 1,
            2345);
    }

    void sortedStatement()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, sql);
        QFETCH(int, firstKey);
        QFETCH(int, lastKey);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres, false);
        test::fillContacts(*c, 2345);
        db::QueryDataset ds(c);
        ds.setSql(sql);
        ds.setSort(QStringLiteral("Nachname"));
        ds.setPageSize(100);
        ds.open();
        QStringList columns;
        for (const db::Field *f : ds.fields())
            columns << f->name();
        // Exactly the statement's own columns: nothing that was added for sorting or paging may
        // appear as a field.
        QCOMPARE(columns,
            (QStringList { QStringLiteral("Referenz"), QStringLiteral("Nachname"), QStringLiteral("Ort") }));
        QCOMPARE(ds.recordCount(), lastKey - firstKey + 1);
        QList<qint64> keys;
        for (ds.first(); !ds.eof(); ds.next())
            keys << ds.field(QStringLiteral("Referenz")).asInt();
        QList<qint64> expected(lastKey - firstKey + 1);
        // The names rise with the keys, so sorting by name gives the keys in sequence without a
        // gap.
        std::iota(expected.begin(), expected.end(), firstKey);
        QCOMPARE(keys, expected);
    }

    // A join of contracts with their contacts, keyed by the contract, for reading pages by key.
    static void openContracts(db::QueryDataset &ds, const QString &sort, const QString &filter, bool byKey)
    {
        // The join repeats contact columns beside the contract's, so the key has to be named: ID
        // is unique per row, while a contact's key comes back for each of its contracts.
        ds.setSql(QStringLiteral("SELECT v.ID, v.Produkt, v.Betrag, s.* FROM Vertrag v "
                                 "INNER JOIN stamm s ON s.Referenz = v.Referenz WHERE v.Betrag < :grenze"));
        ds.setParam(QStringLiteral("grenze"), 900.0);
        ds.setKeyFields({ QStringLiteral("ID") });
        ds.setSort(sort);
        ds.setFilter(filter);
        ds.setFiltered(!filter.isEmpty());
        ds.setPageSize(50);
        // The one setting in which the two compared datasets differ; like the others it is set
        // before the opening.
        ds.setPagesByKey(byKey);
        ds.open();
    }

    // Two contracts for most contacts, products and amounts repeating, so that orders over them
    // meet ties and NULL on page edges.
    static void fillContracts(db::Connection &c)
    {
        // Contact 22 gets a contract without a product, since 22 is a multiple of 11, over the
        // amount 22. Contact 23 gets "Produkt3" over 23.
        c.exec(QStringLiteral("INSERT INTO vertrag (referenz, produkt, betrag) SELECT referenz, "
                              "CASE WHEN CAST(referenz AS integer) % 11 = 0 THEN NULL ELSE 'Produkt' || "
                              "(CAST(referenz AS integer) % 5) END, "
                              "CAST(referenz AS integer) % 1000 FROM stamm"));
        // Contacts whose key is no multiple of 3 get a second contract with an amount from 0 to 6:
        // for contact 23 it is "Rente" over 2.
        c.exec(QStringLiteral(
            "INSERT INTO vertrag (referenz, produkt, betrag) SELECT referenz, 'Rente', "
            "CAST(referenz AS integer) % 7 FROM stamm WHERE CAST(referenz AS integer) % 3 <> 0"));
    }

    static QVariantList currentRow(const db::Dataset &ds)
    {
        QVariantList row;
        for (const db::Field *f : ds.fields())
            row << f->value();
        return row;
    }

    // Forward from the current row to the end.
    static QList<QVariantList> rowsFromHere(db::Dataset &ds)
    {
        // Leaves the dataset at its end, so a caller that wants to read again has to move it
        // first.
        QList<QVariantList> rows;
        for (; !ds.eof(); ds.next())
            rows << currentRow(ds);
        return rows;
    }

    // The orders run from a unique one to heavily tied ones with NULL, where the key has to decide
    // between equal rows.
    void pagesByKeyReadTheSameRows_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("filter");
        const auto add = [](const char *name, const char *sort, const char *filter) {
            addEngineRows(QString::fromLatin1(name),
                [&](QTestData &d) { d << QString::fromLatin1(sort) << QString::fromLatin1(filter); });
        };
        add("by key alone", "ID", "");
        add("by a column with NULL, descending, and a name", "Ort DESC, Nachname", "");
        add("by product and amount", "Produkt, Betrag DESC", "");
        add("filtered", "Ort, Betrag", "Produkt = 'Rente' OR Ort = 'Ort1*'");
    }

    // Pages read as keys first give the rows of the plain read in its order: forward, backward
    // from the end, far jumps and a locate.
    void pagesByKeyReadTheSameRows()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, sort);
        QFETCH(QString, filter);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres, false);
        // 1234 contacts give 1234 + 823 = 2057 contracts. The limit of 900 in the statement takes
        // out the first contracts of the contacts 900 to 999, which leaves 1957 rows before any
        // filter.
        test::fillContacts(*c, 1234);
        fillContracts(*c);
        db::QueryDataset plain(c);
        db::QueryDataset byKey(c);
        openContracts(plain, sort, filter, false);
        openContracts(byKey, sort, filter, true);
        // Makes sure that the two datasets really read in different ways; otherwise the comparison
        // would prove nothing.
        QVERIFY(byKey.readsPagesByKey());
        QVERIFY(!plain.readsPagesByKey());

        const QList<QVariantList> expected = rowsFromHere(plain);
        // With pages of 50, more than 500 rows mean over ten page edges to cross.
        QVERIFY(expected.size() > 500);
        QCOMPARE(rowsFromHere(byKey), expected);
        QList<QVariantList> backward;
        for (byKey.last(); !byKey.bof(); byKey.prior())
            backward.prepend(currentRow(byKey));
        QCOMPARE(backward, expected);
        QCOMPARE(byKey.recordCount(), expected.size());

        // Closed and opened again to drop the pages read so far, so that the jumps below land on
        // unread ones.
        byKey.close();
        byKey.open();
        // One jump forward, one close to the end and one back again.
        for (int recNo : { 400, int(expected.size()) - 3, 120 }) {
            byKey.setRecNo(recNo);
            QCOMPARE(currentRow(byKey), expected.at(recNo - 1));
        }
        // Index 333 is record 334, and column 0 is the contract's ID.
        const QVariant wanted = expected.at(333).at(0);
        QVERIFY(byKey.locate(QStringLiteral("ID"), wanted));
        QCOMPARE(byKey.recNo(), 334);
        byKey.next();
        QCOMPARE(currentRow(byKey), expected.at(334));
    }

    void pagesByKeyAfterChangesElsewhere_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QStringList>("changes");
        addEngineRows(QStringLiteral("rows moved in the order, amounts changed"), [](QTestData &d) {
            // 'Aaa' sorts before the other products, so these rows move ahead of the place already
            // reached; the half amounts shift others among their neighbours.
            d << QStringList { QStringLiteral("UPDATE vertrag SET produkt = 'Aaa' WHERE id % 17 = 0"),
                QStringLiteral("UPDATE vertrag SET betrag = betrag + 0.5 WHERE id % 5 = 0") };
        });
        addEngineRows(QStringLiteral("rows deleted and added"), [](QTestData &d) {
            d << QStringList { QStringLiteral(
                                   "DELETE FROM vertrag WHERE id % 13 = 0 OR id BETWEEN 100 AND 180"),
                QStringLiteral("INSERT INTO vertrag (referenz, produkt, betrag) VALUES (5, 'Produkt2', 1)") };
        });
        addEngineRows(QStringLiteral("rows leave the result"), [](QTestData &d) {
            // An amount of 950 fails the statement's limit of 900, and contracts of a deleted
            // contact lose their partner in the join. Both kinds drop out of the result, though
            // the contract row of each still exists.
            d << QStringList { QStringLiteral("UPDATE vertrag SET betrag = 950 WHERE id % 4 = 0"),
                QStringLiteral("DELETE FROM stamm WHERE referenz BETWEEN 300 AND 340") };
        });
    }

    // Another workstation changes the rows while two pages are read: the dataset reading by key
    // walks on to the same rows in the same order as the plain one, and after a requery too.
    void pagesByKeyAfterChangesElsewhere()
    {
        // The plain dataset is again the yardstick. Both have read the same pages when the change
        // comes, so they must agree on what they still show from before and on what they read
        // afterwards.
        QFETCH(bool, postgres);
        QFETCH(QStringList, changes);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres, false);
        test::fillContacts(*c, 800);
        fillContracts(*c);
        db::QueryDataset plain(c);
        db::QueryDataset byKey(c);
        for (db::QueryDataset *ds : { &plain, &byKey }) {
            openContracts(*ds, QStringLiteral("Produkt, Betrag DESC"), {}, ds == &byKey);
            // Record 60 lies on the second page of 50 rows.
            ds->setRecNo(60);
        }
        QVERIFY(byKey.readsPagesByKey());
        const QVariantList before = currentRow(byKey);
        QCOMPARE(before, currentRow(plain));

        // A separate connection, so that the changes arrive from outside and not through the one
        // the datasets read with.
        auto other = test::openSecondConnection(*c);
        for (const QString &change : changes)
            other->exec(change);

        const QList<QVariantList> expected = rowsFromHere(plain);
        QCOMPARE(rowsFromHere(byKey), expected);
        plain.requery();
        byKey.requery();
        // A requery does not go to the start by itself, so both are moved there before the
        // complete walk.
        plain.first();
        byKey.first();
        QCOMPARE(rowsFromHere(byKey), rowsFromHere(plain));
    }

    // Rows in the statement's own order: a posted new row stays where it was inserted, with the
    // values the table gave it, and the result is not read again (another writer's row stays out).
    void newRowInStatementOrder_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Without a sort the dataset cannot work out a place for a new row from its values, so the row
    // stays where the user put it. A reopen then shows the table's contents, the other writer's
    // row included.
    void newRowInStatementOrder()
    {
        QFETCH(bool, postgres);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        db::QueryDataset kontakte(c);
        kontakte.setSql(QStringLiteral("SELECT * FROM stamm"));
        // Names the table that posts of this statement go to.
        kontakte.setUpdateTable(QStringLiteral("stamm"));
        kontakte.open();
        const int vorher = kontakte.recordCount();
        kontakte.setRecNo(2);
        kontakte.insert();
        kontakte.setValue(QStringLiteral("Referenz"), 20);
        kontakte.setValue(QStringLiteral("Nachname"), QStringLiteral("Neumann"));
        // Written by another hand while the insert is open. It must not show after the post, and
        // it tells a re-read from a row merely added to those in memory.
        c->exec(QStringLiteral("INSERT INTO stamm (Referenz, Nachname) VALUES (21, 'Anderer')"));
        kontakte.post();
        QCOMPARE(kontakte.recNo(), 2);
        QCOMPARE(kontakte.value(QStringLiteral("Nachname")).toString(), QStringLiteral("Neumann"));
        QCOMPARE(kontakte.value(QStringLiteral("Aktiv")), QVariant(false)); // the column's default
        // One more and not two: the row with key 21 is in the table but not in this result.
        QCOMPARE(kontakte.recordCount(), vorher + 1);
        kontakte.append();
        kontakte.setValue(QStringLiteral("Referenz"), 22);
        kontakte.post();
        QCOMPARE(kontakte.recNo(), vorher + 2);
        kontakte.prior();
        // The rows now run 1, 20, 2, 3, 4, 5, 22, so the one before the appended row is contact 5.
        QCOMPARE(kontakte.value(QStringLiteral("Referenz")).toDouble(), 5.0);
        kontakte.close();
        kontakte.open();
        // The reopen reads the table anew and finds all three added rows: 20, 21 and 22.
        QCOMPARE(kontakte.recordCount(), vorher + 3);
    }

    void postedRowsTakeTheirSortedPlace_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("query"); // "SELECT * FROM stamm" instead of the table
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("filter");
        for (bool query : { false, true }) {
            const QString kind = query ? QStringLiteral("query, ") : QStringLiteral("table, ");
            addEngineRows(kind + QStringLiteral("by name"),
                [](QTestData &d) { d << false << QStringLiteral("Nachname") << QString(); });
            addEngineRows(kind + QStringLiteral("by town descending and first name"),
                [](QTestData &d) { d << false << QStringLiteral("Ort DESC, Vorname") << QString(); });
        }
        addEngineRows(QStringLiteral("by key"), [](QTestData &d) { d << false << QString() << QString(); });
        addEngineRows(QStringLiteral("by name, filtered"),
            [](QTestData &d) { d << false << QStringLiteral("Nachname") << QStringLiteral("Ort <> 'Bonn'"); });
    }

    // New and renamed rows of a sorted dataset stand where a fresh read of the rows puts them,
    // with the values and defaults the engine stored, while pages of other rows were read before.
    void postedRowsTakeTheirSortedPlace()
    {
        QFETCH(bool, postgres);
        QFETCH(bool, query);
        QFETCH(QString, sort);
        QFETCH(QString, filter);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres, false);
        test::fillContacts(*c, 40);
        // Builds datasets with identical settings, one to work with and one to read the finished
        // rows fresh for comparison.
        const auto sorted = [&] {
            std::unique_ptr<db::Dataset> ds;
            if (query) {
                auto q = std::make_unique<db::QueryDataset>(c);
                q->setSql(QStringLiteral("SELECT * FROM stamm"));
                ds = std::move(q);
            } else {
                ds = contacts(c);
            }
            ds->setPageSize(4);
            ds->setSort(sort);
            ds->setFilter(filter);
            ds->setFiltered(!filter.isEmpty());
            return ds;
        };
        auto ds = sorted();
        // A calculated number taken from recNo() makes it visible whether a row shown after a post
        // knows its new position.
        ds->addCalculatedField(QStringLiteral("Nr"), QMetaType::Int);
        ds->onCalcFields = [](db::Dataset &self) { self.setValue(QStringLiteral("Nr"), self.recNo()); };
        ds->open();
        ds->last(); // pages read before the new rows come
        // Chosen for their places: umlauts that sort among plain letters, a missing town, a name
        // equal to a filled one, the same name in other case, and a town that the filter excludes.
        const struct
        {
            double key;
            QString name;
            QVariant town;
        } added[] = {
            { 101, QStringLiteral("Ärger"), QStringLiteral("Köln") },
            { 102, QStringLiteral("Zähler"), QVariant() },
            { 103, QStringLiteral("Name0000020"), QStringLiteral("Aachen") },
            { 104, QStringLiteral("ärger"), QStringLiteral("Zwickau") },
            { 105, QStringLiteral("Müller"), QStringLiteral("Bonn") },
        };
        for (const auto &row : added) {
            ds->append();
            ds->setValue(QStringLiteral("Referenz"), row.key);
            ds->setValue(QStringLiteral("Nachname"), row.name);
            ds->setValue(QStringLiteral("Vorname"), QStringLiteral("Jörg"));
            ds->setValue(QStringLiteral("Ort"), row.town);
            ds->post();
            // Under the filter a row without a town or in Bonn leaves the rows shown.
            if (filter.isEmpty() || (!row.town.isNull() && row.town != QStringLiteral("Bonn"))) {
                QCOMPARE(ds->value(QStringLiteral("Nachname")).toString(), row.name);
                QCOMPARE(ds->value(QStringLiteral("Aktiv")), QVariant(false)); // the column's default
            }
        }
        // The last row is found at its place when asked, and its neighbours are the stored rows.
        auto fresh = sorted();
        fresh->open();
        QList<double> expected;
        for (; !fresh->eof(); fresh->next())
            expected << fresh->value(QStringLiteral("Referenz")).toDouble();
        QCOMPARE(ds->recordCount(), int(expected.size()));
        // Contact 105 was posted last and is therefore current. It lives in Bonn, so under the
        // filter the fresh read does not contain it and the index is -1.
        const qsizetype place = expected.indexOf(105.0);
        if (filter.isEmpty()) {
            QCOMPARE(ds->recNo(), int(place) + 1);
            QCOMPARE(ds->value(QStringLiteral("Nr")).toInt(), int(place) + 1);
        } else {
            QCOMPARE(place, -1);
        }

        // Changes the current row so that it has to move: "Aal" sorts to the front by name, and
        // the town Essen passes the filter.
        ds->edit();
        ds->setValue(QStringLiteral("Nachname"), QStringLiteral("Aal"));
        ds->setValue(QStringLiteral("Ort"), QStringLiteral("Essen"));
        ds->post();
        fresh->requery();
        expected.clear();
        for (fresh->first(); !fresh->eof(); fresh->next())
            expected << fresh->value(QStringLiteral("Referenz")).toDouble();
        QList<double> shown;
        for (ds->first(); !ds->eof(); ds->next())
            shown << ds->value(QStringLiteral("Referenz")).toDouble();
        QCOMPARE(shown, expected);
        QCOMPARE(ds->recordCount(), int(expected.size()));
        // Contact 104 lives in Zwickau and so is there with and without the filter.
        QVERIFY(ds->locate(QStringLiteral("Referenz"), 104.0));
        QCOMPARE(ds->recNo(), int(expected.indexOf(104.0)) + 1);
    }

    void postedRowIsCurrentUntilPlaced_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Between the post of a new row and the question for its place, the row is current: it can
    // be edited again, deleted, cancelled back to, and another workstation's new rows do not
    // put another row in its stead.
    void postedRowIsCurrentUntilPlaced()
    {
        // The place of a new row is worked out only when somebody asks for it. Until then the
        // dataset must hold on to the row by its key, or an edit or a delete could hit a
        // neighbour.
        QFETCH(bool, postgres);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres, false);
        test::fillContacts(*c, 20);
        auto ds = contacts(c);
        ds->setPageSize(4);
        ds->setSort(QStringLiteral("Nachname DESC"));
        ds->open();
        ds->append();
        ds->setValue(QStringLiteral("Referenz"), 50.0);
        ds->setValue(QStringLiteral("Nachname"), QStringLiteral("Nz"));
        ds->post();
        // In descending order this name comes first, so it pushes the posted row from record 1 to
        // record 2 before its place is asked for.
        c->exec(QStringLiteral("INSERT INTO stamm (Referenz, Nachname) VALUES (51, 'Zuerst')"));
        ds->edit();
        ds->setValue(QStringLiteral("Ort"), QStringLiteral("Jena"));
        ds->post();
        QCOMPARE(c->scalar(QStringLiteral("SELECT Ort FROM stamm WHERE Referenz = 50")).toString(),
            QStringLiteral("Jena"));
        // A cancelled append has to return to the posted row and not to some row at its presumed
        // position.
        ds->append();
        ds->cancel();
        QCOMPARE(ds->value(QStringLiteral("Referenz")).toDouble(), 50.0);
        QCOMPARE(ds->bookmark(), QVariant(QVariantList { 50.0 }));
        QCOMPARE(ds->recNo(), 2); // after "Zuerst"
        // Deletes contact 50 and nothing else. The row behind it, the highest of the filled names,
        // moves up to record 2.
        ds->remove();
        QVERIFY(nameInDb(*c, 50).isNull());
        QCOMPARE(ds->recNo(), 2);
        QCOMPARE(ds->value(QStringLiteral("Nachname")).toString(), QStringLiteral("Name0000020"));

        // Deleted elsewhere before its place was asked for: a delete here removes nothing else.
        ds->append();
        ds->setValue(QStringLiteral("Referenz"), 60.0);
        ds->setValue(QStringLiteral("Nachname"), QStringLiteral("Weg"));
        ds->post();
        c->exec(QStringLiteral("DELETE FROM stamm WHERE Referenz = 60"));
        const int vorher = test::rowCount(*c, QStringLiteral("stamm"));
        // The row no longer exists, so the delete fails with an error. Succeeding silently on the
        // row that stands in its place would be far worse.
        QVERIFY_THROWS_EXCEPTION(db::DbError, ds->remove());
        QCOMPARE(test::rowCount(*c, QStringLiteral("stamm")), vorher);
    }

    void identifiers_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Names with umlauts, hyphens, reserved words and mixed case, read from the live catalogue.
    void identifiers()
    {
        QFETCH(bool, postgres);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres, false);
        // The names contain umlauts and are given as UTF-8; quoteIdentifier() puts them into the
        // form the engine of this connection expects.
        const auto q = [&](const char *name) { return c->quoteIdentifier(QString::fromUtf8(name)); };
        c->exec(
            QStringLiteral("CREATE TABLE %1 (%2 integer PRIMARY KEY, %3 double precision, %4 varchar(10), "
                           "%5 integer)")
                .arg(q("Größe-Liste"), q("Nr"), q("Limit"), q("DO"), q("Alter")));
        db::TableDataset ds(c);
        // Written in lower case although the table was created with capitals; the catalogue gives
        // the true spelling.
        ds.setTableName(QStringLiteral("größe-liste"));
        ds.setSort(QStringLiteral("alter DESC"));
        ds.open();
        ds.append();
        ds.setValue(QStringLiteral("Nr"), 7);
        ds.setValue(QStringLiteral("limit"), 1.5);
        ds.setValue(QStringLiteral("do"), QStringLiteral("ja"));
        ds.setValue(QStringLiteral("Alter"), 42);
        ds.post();
        // Limit and DO are reserved words, yet they are written without quotes here: the dataset
        // recognises them as fields and quotes them itself. 'JA' finds the stored "ja".
        ds.setFilter(QStringLiteral("Limit > 1 AND DO = 'JA'"));
        ds.setFiltered(true);
        QCOMPARE(ds.recordCount(), 1);
        // The declared length of the column is checked for PostgreSQL only.
        if (postgres)
            QCOMPARE(ds.field(QStringLiteral("DO")).size(), 10);
        ds.remove();
        QCOMPARE(test::rowCount(*c, QStringLiteral("Größe-Liste")), 0);

        db::TableDataset bad(c);
        // The quote inside the name would end a quoted identifier and let the rest run as a
        // statement of its own. The open has to fail and the table has to be there afterwards.
        bad.setTableName(QStringLiteral("stamm\"; DROP TABLE \"Größe-Liste"));
        QVERIFY_THROWS_EXCEPTION(db::DbError, bad.open());
        QVERIFY(c->tableExists(QStringLiteral("Größe-Liste")));
    }

    void handlerClosingItsDataset_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<Step>("call");
        addEngineRows(
            QStringLiteral("scroll"), [](QTestData &d) { d << Step([](db::Dataset &ds) { ds.next(); }); });
        addEngineRows(QStringLiteral("post"), [](QTestData &d) {
            d << Step([](db::Dataset &ds) {
                editName(ds);
                ds.post();
            });
        });
    }

    // A before-handler that closes its own dataset stops the call instead of leaving it
    // to work on a closed dataset.
    void handlerClosingItsDataset()
    {
        // Both before-handlers close the dataset while a call is under way. The call has to notice
        // this after the handler returns, stop with an error and write nothing.
        QFETCH(bool, postgres);
        QFETCH(Step, call);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        auto ds = contacts(c);
        ds->open();
        // One lambda for two events: the scroll case meets it as beforeScroll, the post case as
        // beforePost.
        ds->beforeScroll = ds->beforePost = [](db::Dataset &self) { self.close(); };
        QVERIFY_THROWS_EXCEPTION(db::DbError, call(*ds));
        QVERIFY(!ds->active());
        // In the post case the pending "Neu" must not have reached the table.
        QCOMPARE(nameInDb(*c, 1.0).toString(), QStringLiteral("MÜLLER"));
    }

    void disableControls_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // For loops over many rows: between disableControls() and enableControls() the views hear
    // nothing, and afterwards they get a single notice instead of one per row.
    void disableControls()
    {
        QFETCH(bool, postgres);
        REQUIRE_ENGINE(postgres);
        auto c = open(postgres);
        auto ds = contacts(c);
        ds->open();
        // The spies start after the opening, whose own signals would otherwise be counted.
        QSignalSpy current(ds.get(), &db::Dataset::currentChanged);
        QSignalSpy reset(ds.get(), &db::Dataset::dataReset);
        ds->disableControls();
        for (ds->first(); !ds->eof(); ds->next()) {
            // The rows are edited and posted as usual; it is the signals that are held back, not
            // the work.
            ds->edit();
            ds->setValue(QStringLiteral("Umsatz"), 1.0);
            ds->post();
        }
        QCOMPARE(current.size(), 0);
        ds->enableControls();
        // One reset, because the rows may have changed, and one notice for the current row,
        // however many moves and posts came before.
        QCOMPARE(reset.size(), 1);
        QCOMPARE(current.size(), 1);
        // Five contacts with an amount of 1.0 each, so the loop has reached every row despite the
        // silence.
        QCOMPARE(c->scalar(QStringLiteral("SELECT SUM(Umsatz) FROM stamm")).toDouble(), 5.0);
    }
};

// Runs the tests with a core application, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
