/*
 * Drives a dataset model and the table dataset beneath it against the test table stamm, and checks
 * that the two stay in step. Each test takes a bool postgres from its data rows and builds its own
 * connection, dataset and model. It then acts on one side, such as setData or append, and reads
 * the result from the other side or by direct SQL. All tests share one catalogue, registered as
 * schema provider before the first and unregistered after the last.
 */
#include "dbfixture.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"
#include "testenv.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

using namespace kalvero;

class TestDatasetModel : public QObject
{
    Q_OBJECT

    test::TestCatalogue m_catalogue;

    // Member order matters: destruction runs in reverse, so the tester goes before the model it
    // watches, and the model before the dataset it was given as a raw pointer.
    struct Grid
    {
        std::shared_ptr<db::Connection> connection;
        std::unique_ptr<db::TableDataset> dataset;
        std::unique_ptr<db::DatasetModel> model;
        std::unique_ptr<QAbstractItemModelTester> tester;
    };

    // The tester is attached before open(), so the model changes caused by opening are checked
    // too. Returning the struct moves only smart pointers; the objects stay put and the raw
    // pointers between them remain valid.
    Grid grid(bool postgres)
    {
        Grid g;
        g.connection = test::openTestDatabase(postgres);
        g.dataset = std::make_unique<db::TableDataset>(g.connection);
        g.dataset->setTableName(QStringLiteral("stamm"));
        g.model = std::make_unique<db::DatasetModel>(g.dataset.get());
        g.tester = std::make_unique<QAbstractItemModelTester>(
            g.model.get(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        g.dataset->open();
        return g;
    }

    // Reads the display role, so the text includes any display format. An invalid value becomes an
    // empty string.
    static QString cell(const Grid &g, int row, const QString &field)
    {
        return g.model->index(row, g.model->columnOf(field)).data().toString();
    }

private slots:
    void initTestCase()
    {
        test::prepareEnvironment();
        db::setSchemaProvider(&m_catalogue);
    }

    void cleanupTestCase()
    {
        db::setSchemaProvider(nullptr);
    }

    void showsVisibleFieldsWithLabelsAndFormats_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void showsVisibleFieldsWithLabelsAndFormats()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        Grid g = grid(postgres);
        g.dataset->field(QStringLiteral("Kennung")).setVisible(false);
        g.dataset->field(QStringLiteral("Umsatz")).setDisplayFormat(QStringLiteral("#,##0.00 €"));
        g.dataset->field(QStringLiteral("Nachname")).setDisplayLabel(QStringLiteral("Name"));
        // The field settings were changed after open(), so the dataset is queried again before the
        // model is read.
        g.dataset->requery();
        QCOMPARE(g.model->rowCount(), 5);
        QCOMPARE(g.model->columnCount(), 7);
        QCOMPARE(g.model->columnOf(QStringLiteral("Kennung")), -1);
        const int name = g.model->columnOf(QStringLiteral("Nachname"));
        QCOMPARE(g.model->headerData(name, Qt::Horizontal).toString(), QStringLiteral("Name"));
        QCOMPARE(g.model->headerData(name, Qt::Horizontal, db::DatasetModel::FieldNameRole).toString(),
            QStringLiteral("Nachname"));
        // Rows count from 0. The pattern is written with a decimal point, but the output follows
        // German style: 300.25 becomes "300,25 €".
        QCOMPARE(cell(g, 3, QStringLiteral("Umsatz")), QStringLiteral("300,25 €"));
        // This row must come out blank, not as "0,00 €".
        QCOMPARE(cell(g, 2, QStringLiteral("Umsatz")), QString());
        const QModelIndex active = g.model->index(0, g.model->columnOf(QStringLiteral("Aktiv")));
        QCOMPARE(active.data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(active.flags().testFlag(Qt::ItemIsUserCheckable));
    }

    void editsGoThroughPost_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void editsGoThroughPost()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        Grid g = grid(postgres);
        const QModelIndex ort = g.model->index(2, g.model->columnOf(QStringLiteral("Ort")));
        // Writing to row 2 moves the dataset to record 3, since recNo counts from 1, and leaves it
        // in Edit. The model shows the new text before it is stored.
        QVERIFY(g.model->setData(ort, QStringLiteral("Düsseldorf")));
        QCOMPARE(g.dataset->state(), db::DatasetState::Edit);
        QCOMPARE(g.dataset->recNo(), 3);
        QCOMPARE(ort.data().toString(), QStringLiteral("Düsseldorf"));
        QVERIFY(g.model->submit());
        // Direct SQL bypasses the model, so this proves that submit() reached the table.
        QCOMPARE(g.connection->scalar(QStringLiteral("SELECT Ort FROM stamm WHERE Referenz = 3")).toString(),
            QStringLiteral("Düsseldorf"));

        // Editing another row posts the pending one first.
        QVERIFY(g.model->setData(ort, QStringLiteral("Essen")));
        QVERIFY(g.model->setData(g.model->index(0, ort.column()), QStringLiteral("Bonn")));
        QCOMPARE(g.connection->scalar(QStringLiteral("SELECT Ort FROM stamm WHERE Referenz = 3")).toString(),
            QStringLiteral("Essen"));
        // Drops only the pending "Bonn"; "Essen" was already posted when the edit moved to row 0.
        g.model->revert();
        QCOMPARE(g.model->index(0, ort.column()).data().toString(), QStringLiteral("München"));

        QSignalSpy failed(g.model.get(), &db::DatasetModel::failed);
        // setData accepts the 60 characters; the refusal comes at submit(), which returns false
        // and emits failed once with the field name in quotes.
        QVERIFY(g.model->setData(ort, QString(60, QLatin1Char('x'))));
        QVERIFY(!g.model->submit());
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed.first().first().toString().contains(QLatin1String("\"Ort\"")));
        g.model->revert();
    }

    void rowsFollowInsertDeleteAndSort_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void rowsFollowInsertDeleteAndSort()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        Grid g = grid(postgres);
        QSignalSpy current(g.model.get(), &db::DatasetModel::currentRowChanged);
        g.dataset->append();
        QCOMPARE(g.model->rowCount(), 6);
        // With five rows present, the appended one gets index 5.
        QCOMPARE(current.last().first().toInt(), 5);
        g.dataset->setValue(QStringLiteral("Referenz"), 6.0);
        g.dataset->setValue(QStringLiteral("Nachname"), QStringLiteral("Bauer"));
        QCOMPARE(cell(g, 5, QStringLiteral("Nachname")), QStringLiteral("Bauer"));
        g.dataset->cancel();
        QCOMPARE(g.model->rowCount(), 5);

        g.dataset->insert();
        g.dataset->setValue(QStringLiteral("Referenz"), 0.5);
        g.dataset->setValue(QStringLiteral("Nachname"), QStringLiteral("Bauer"));
        // Once posted, the record with Referenz 0.5 must stand in row 0, and the count stays at 6.
        g.dataset->post();
        QCOMPARE(g.model->rowCount(), 6);
        QCOMPARE(cell(g, 0, QStringLiteral("Nachname")), QStringLiteral("Bauer"));

        // Record 3 is row 2, so the new Bauer in row 0 is not the one removed.
        g.dataset->setRecNo(3);
        g.dataset->remove();
        QCOMPARE(g.model->rowCount(), 5);

        // Sorting through the model sets the dataset's own sort expression, so the dataset does
        // the ordering.
        g.model->sort(g.model->columnOf(QStringLiteral("Nachname")), Qt::DescendingOrder);
        QCOMPARE(g.dataset->sort(), QStringLiteral("Nachname DESC"));
        // German order: Özdemir stands with the O, below Schulz.
        QCOMPARE(cell(g, 0, QStringLiteral("Nachname")), QStringLiteral("Schulz"));
        // Comparing by plain character code would put Ö after Z and Özdemir first in this
        // descending list.
        QCOMPARE(cell(g, 1, QStringLiteral("Nachname")), QStringLiteral("Özdemir"));
        QCOMPARE(g.model->rowCount(), 5);

        g.dataset->disableControls();
        // The loop has no post(): it relies on next() to store each edit. Vorname is not the sort
        // field, so the edits do not reorder the rows being walked.
        for (g.dataset->first(); !g.dataset->eof(); g.dataset->next()) {
            g.dataset->edit();
            g.dataset->setValue(QStringLiteral("Vorname"), QStringLiteral("X"));
        }
        g.dataset->enableControls();
        // The model must show values changed while controls were disabled.
        QCOMPARE(cell(g, 2, QStringLiteral("Vorname")), QStringLiteral("X"));

        g.dataset->close();
        QCOMPARE(g.model->rowCount(), 0);
    }
};

// A core application without a GUI is enough, as no widgets are created.
QTEST_GUILESS_MAIN(TestDatasetModel)
#include "tst_datasetmodel.moc"
