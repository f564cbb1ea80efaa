/*
 * Drives a ReportDesigner without user input: a test puts template text into its editor, refreshes
 * the preview and reads back the prepared report and the status text. The designer gets a file
 * path and the function customers(), which supplies two customers as data. Covered are a new file
 * and saving it, a preview with data, a syntax error and an unknown field.
 */
#include "platform/report/memoryrowsource.h"
#include "platform/report/reportdesigner.h"
#include "testenv.h"

#include <QPlainTextEdit>
#include "reportfixture.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero::report;
using namespace kalvero::report::test;

namespace {

// Passed to the designer as a function, so it can be called again for another preview; a call
// builds a new row source and hands its ownership to the ReportData.
ReportData customers()
{
    ReportData data;
    auto rows = std::make_unique<MemoryRowSource>(QStringList { u"Name"_s });
    rows->addRow({ u"Erika Mustermann"_s });
    rows->addRow({ u"Max Müller"_s });
    data.addSource(u"kunde"_s, std::move(rows));
    return data;
}

const QString customerList = uR"(report title="Kunden"
band masterdata dataset=kunde height=6
  text x=0 y=0 width=80 height=5 value="[kunde.Name]"
end
)"_s;

} // namespace

class TestReportDesigner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void aNewTemplateStartsEmptyAndIsSavedWhereAsked()
    {
        // The test does not create the EigeneBerichte folder itself, so save() must cope with a
        // parent folder that may not exist yet.
        const QString file = kalvero::test::freshDir(u"neu"_s) + u"/EigeneBerichte/Neu.kbr"_s;
        ReportDesigner designer(file, customers);
        QVERIFY(designer.editor()->toPlainText().contains(u"report title=\"Neu\""_s));
        // A preview must exist right after construction, without a call to refreshPreview().
        QVERIFY(designer.preparedReport());
        QCOMPARE(designer.preparedReport()->pages.size(), 1);
        QVERIFY(designer.statusText().isEmpty());

        designer.editor()->setPlainText(customerList);
        QVERIFY(designer.save());
        QFile saved(file);
        // Opened without QIODevice::Text, so line endings are compared exactly as written.
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(saved.readAll()), customerList);
        QVERIFY(!designer.editor()->document()->isModified());
    }

    void thePreviewShowsTheReportsData()
    {
        ReportDesigner designer(kalvero::test::freshDir(u"daten"_s) + u"/Kunden.kbr"_s, customers);
        designer.editor()->setPlainText(customerList);
        // Called directly because the test runs no event loop in which a delayed refresh could
        // happen.
        designer.refreshPreview();
        QCOMPARE(texts(*designer.preparedReport()), QStringList({ u"Erika Mustermann"_s, u"Max Müller"_s }));
    }

    void aSyntaxErrorNamesFileAndLineAndKeepsTheLastPreview()
    {
        const QString file = kalvero::test::freshDir(u"fehler"_s) + u"/Kunden.kbr"_s;
        ReportDesigner designer(file, customers);
        designer.editor()->setPlainText(customerList);
        designer.refreshPreview();
        designer.editor()->setPlainText(QString(customerList).replace(u"height=5"_s, u"hight=5"_s));
        designer.refreshPreview();
        QVERIFY2(
            designer.statusText().contains(u"%1, Zeile 3"_s.arg(file)), qPrintable(designer.statusText()));
        // The faulty text gives no report, so the two names must still come from the refresh
        // before it.
        QCOMPARE(texts(*designer.preparedReport()), QStringList({ u"Erika Mustermann"_s, u"Max Müller"_s }));
    }

    void missingFieldsShowBelowTheText()
    {
        ReportDesigner designer(kalvero::test::freshDir(u"feld"_s) + u"/K.kbr"_s, customers);
        designer.editor()->setPlainText(QString(customerList).replace(u"kunde.Name"_s, u"kunde.Vorname"_s));
        designer.refreshPreview();
        // An unknown field is no syntax error: the template still parses, and the status text
        // names the field.
        QVERIFY(designer.statusText().contains(u"„kunde.Vorname“"_s));
    }
};

QTEST_MAIN(TestReportDesigner)
#include "tst_reportdesigner.moc"
