/*
 * Checks how template text becomes a ReportTemplate and how faults in it are reported. Two tests
 * compare parsed values such as margins, positions, queries and escapes in detail. A table of
 * broken templates pins the line and the reason carried by the TemplateError. The remaining tests
 * read a missing file, the template files found in two folders and the example printed in the
 * manual, so that these keep in step with the parser.
 */
#include "platform/report/templateparser.h"
#include "testenv.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero::report;

namespace {

// Answers each lookup with an invalid QVariant, which is enough to evaluate a text made of
// literals alone.
class NoData : public EvalContext
{
public:
    QVariant fieldValue(const QString &, const QString &) override
    {
        return {};
    }
    QVariant variableValue(const QString &) override
    {
        return {};
    }
    QVariant aggregateValue(const AggregateCall &) override
    {
        return {};
    }
};

} // namespace

class TestTemplateParser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void readsAGroupList()
    {
        const ReportTemplate t = TemplateParser::load(dataFile(u"gruppenliste.kbr"_s));
        QCOMPARE(t.title, u"Umsatzliste"_s);
        QCOMPARE(t.font.pointSizeF(), 9.0);
        QCOMPARE(t.page.margins, QMarginsF(20, 15, 15, 15));
        QCOMPARE(t.page.sizeMillimetres(), QSizeF(210, 297));
        const Band *zeilen = t.dataBand(u"Zeilen"_s);
        QVERIFY(zeilen);
        QCOMPARE(zeilen->dataset, u"umsatz"_s);
        QCOMPARE(zeilen->height, 5.0);
        // The size is checked first because objects.at(2) below needs three entries. std::get
        // throws if the object is of another kind.
        QCOMPARE(zeilen->objects.size(), 3);
        const auto &betrag = std::get<TextObject>(zeilen->objects.at(2));
        // The box is measured from the left margin: 135 + 40 = 175 mm is just the width between
        // the margins 20 and 15 on a page of 210.
        QCOMPARE(betrag.box.rect, QRectF(135, 0, 40, 5));
        QCOMPARE(betrag.alignment, Qt::AlignRight | Qt::AlignTop);
        QCOMPARE(betrag.format.pattern(), u"#,##0.00 €"_s);
        const Band *header = t.band(BandKind::Header);
        QVERIFY(header && header->repeat);
        QCOMPARE(std::get<TextObject>(header->objects.at(0)).font.bold(), true);
        const Band *group = t.band(BandKind::GroupHeader);
        // A group header points to the data band it divides, while the group footer points to the
        // group by its name.
        QCOMPARE(group->target, u"zeilen"_s);
        QCOMPARE(t.band(BandKind::GroupFooter)->target, u"ort"_s);
    }

    void readsHereDocumentsAndEscapes()
    {
        const QString text
            = u"\n"
              "query name=q param.nr=\"[kunde.Nummer]\" sql=<<SQL\n"
              "    SELECT *\n"
              "      FROM stamm\n"
              "     WHERE Referenz = :nr\n"
              "SQL\n"
              "band title height=10\n"
              "  text x=1 y=2 width=30 height=5 value=\"Er sagte \\\"ja\\\"\\nund ging\" format=\"0.0\"\n"
              "  line x=0 y=5 width=-10 height=0 style=dash\n"
              "end\n"_s;
        const ReportTemplate t = TemplateParser::parse(text, u"test.kbr"_s);
        QCOMPARE(t.queries.size(), 1);
        // The indent common to all lines, four spaces, is removed and the rest kept, so FROM still
        // has two spaces and WHERE one. There is no line break at the end.
        QCOMPARE(t.queries.first().sql, u"SELECT *\n  FROM stamm\n WHERE Referenz = :nr"_s);
        // The name is stored without its param. prefix and so matches :nr in the SQL.
        QCOMPARE(t.queries.first().parameters.first().first, u"nr"_s);
        const Band *title = t.band(BandKind::Title);
        QCOMPARE(title->line, 7);
        const auto &line = std::get<LineObject>(title->objects.at(1));
        // A line object may have a negative width: it runs from x = 0 to x = -10 at a constant y
        // of 5.
        QCOMPARE(line.line, QLineF(0, 5, -10, 5));
        QCOMPARE(line.style, Qt::DashLine);
        NoData noData;
        // The escaped quotes and the \n must arrive as real characters. The number format has no
        // effect, as the text contains no number.
        QCOMPARE(
            std::get<TextObject>(title->objects.at(0)).text.evaluate(noData), u"Er sagte \"ja\"\nund ging"_s);
    }

    void reportsFileAndLine_data()
    {
        QTest::addColumn<QString>("text");
        // The line counts from 1. For something left open it is the line where that began, since
        // the end of the text would not help to find it.
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("reason");
        QTest::newRow("unknown statement")
            << u"report\nbogus x=1"_s << 2 << u"unbekannte Anweisung „bogus“"_s;
        QTest::newRow("unknown attribute") << u"band title height=5\n  text x=0 y=0 widht=5 height=5\nend"_s
                                           << 2 << u"unbekanntes Merkmal „widht“"_s;
        QTest::newRow("open quote") << u"\n\nreport title=\"abc"_s << 3 << u"Anführungszeichen fehlt"_s;
        QTest::newRow("band without end") << u"band title height=5\n  text x=0 y=0 width=5 height=5"_s << 1
                                          << u"nicht mit „end“ abgeschlossen"_s;
        QTest::newRow("band inside band") << u"band title height=5\nband summary height=5\nend"_s << 2
                                          << u"aus Zeile 1 ist nicht mit „end“"_s;
        QTest::newRow("stray end") << u"# Kommentar\nend"_s << 2 << u"„end“ ohne"_s;
        QTest::newRow("bad number") << u"band title height=fünf\nend"_s << 1
                                    << u"„fünf“ ist kein gültiger Wert"_s;
        QTest::newRow("bad expression")
            << u"band title height=5\n  text x=0 y=0 width=5 height=5 value=\"[1 +]\"\nend"_s << 2
            << u"Ausdruck „1 +“"_s;
        QTest::newRow("missing bracket")
            << u"band title height=5\n  text x=0 y=0 width=5 height=5 value=\"[a.b\"\nend"_s << 2 << u"„]“"_s;
        // This and the following rows have correct syntax but name a band or group that is not
        // declared.
        QTest::newRow("unknown data band")
            << u"band footer for=nirgends height=5\nend"_s << 1 << u"kein Datenband namens „nirgends“"_s;
        QTest::newRow("unknown group")
            << u"band groupfooter for=g height=5\nend"_s << 1 << u"keine Gruppe namens „g“"_s;
        QTest::newRow("detail without master")
            << u"band detaildata dataset=a master=m height=5\nend"_s << 1 << u"kein Datenband namens „m“"_s;
        QTest::newRow("second title")
            << u"band title height=5\nend\nband title height=5\nend"_s << 3 << u"nur einmal"_s;
        // SQL is checked while parsing, so a writing query is refused before a database is
        // involved.
        QTest::newRow("writing query")
            << u"query name=q sql=\"DELETE FROM stamm\""_s << 1 << u"nur eine Leseabfrage (SELECT)"_s;
        QTest::newRow("two statements")
            << u"query name=q sql=\"SELECT 1; DROP TABLE stamm\""_s << 1 << u"nur eine einzige Anweisung"_s;
        QTest::newRow("here document without end")
            << u"query name=q sql=<<SQL\nSELECT 1"_s << 1 << u"die Zeile „SQL“"_s;
        QTest::newRow("text without size")
            << u"band title height=5\n  text x=0 y=0 value=\"a\"\nend"_s << 2 << u"fehlen width und height"_s;
        QTest::newRow("unknown page size") << u"page size=A9"_s << 1 << u"erlaubt: A3, A4"_s;
        // The second argument of an aggregate names a data band, and this is checked at parse time
        // too, even deep inside a text.
        QTest::newRow("unknown aggregate band")
            << u"band summary height=5\n  text x=0 y=0 width=5 height=5 value=\"[SUM(a.b, weg)]\"\nend"_s << 2
            << u"kein Datenband namens „weg“"_s;
    }

    void reportsFileAndLine()
    {
        QFETCH(QString, text);
        QFETCH(int, line);
        QFETCH(QString, reason);
        try {
            // parse() works on the given text; the path is just a label for messages and need not
            // exist.
            TemplateParser::parse(text, u"/pfad/Vorlage.kbr"_s);
            QFAIL("no error");
        } catch (const TemplateError &error) {
            QCOMPARE(error.fileName(), u"/pfad/Vorlage.kbr"_s);
            QCOMPARE(error.line(), line);
            QVERIFY2(error.text().contains(reason), qPrintable(error.message()));
            // The full message puts file and line in front of the reason, while fileName(), line()
            // and text() give the parts separately.
            QVERIFY(error.message().startsWith(u"Berichtsvorlage /pfad/Vorlage.kbr, Zeile %1: "_s.arg(line)));
        }
    }

    void aMissingFileIsNamed()
    {
        try {
            // A file that cannot be read must raise the same error type as a faulty one, so
            // callers need one handler for both.
            TemplateParser::load(kalvero::test::homeDir() + u"fehlt.kbr"_s);
            QFAIL("no error");
        } catch (const TemplateError &error) {
            QVERIFY(error.message().contains(u"fehlt.kbr"_s));
        }
    }

    void shippedTemplatesRead_data()
    {
        QTest::addColumn<QString>("file");
        // The rows come from the folder's contents, so a newly added template is tested without
        // changing this code.
        const QDir folder(kalvero::test::sourceDir() + u"/resources/reports"_s);
        for (const QString &name : folder.entryList({ u"*.kbr"_s }))
            QTest::newRow(qPrintable(name)) << folder.filePath(name);
        // An empty name makes dataFile() return the data folder itself.
        for (const QString &name : QDir(dataFile({})).entryList({ u"*.kbr"_s }))
            QTest::newRow(qPrintable(name)) << dataFile(name);
    }

    void shippedTemplatesRead()
    {
        QFETCH(QString, file);
        // Parsing needs no data, so a misspelled field name in a template does not show up here.
        const ReportTemplate t = TemplateParser::load(file);
        QVERIFY(!t.bands.isEmpty());
    }

    void theDocumentedExampleReads()
    {
        QFile manual(kalvero::test::sourceDir() + u"/docs/reports.md"_s);
        QVERIFY(manual.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(manual.readAll());
        // Finds the section heading, then the first code fence after it; 4 skips the three
        // backticks and the line break. The opening fence must therefore carry no language tag, or
        // the search would go on to a later fence.
        const qsizetype start = text.indexOf(u"```\n"_s, text.indexOf(u"## The template format"_s)) + 4;
        const ReportTemplate t
            = TemplateParser::parse(text.mid(start, text.indexOf(u"```"_s, start) - start), u"reports.md"_s);
        // Title and band count belong to the manual's example, so editing that example may mean
        // changing these two values.
        QCOMPARE(t.title, u"Kontaktliste"_s);
        QCOMPARE(t.bands.size(), 5);
    }

private:
    static QString dataFile(const QString &name)
    {
        return kalvero::test::sourceDir() + u"/tests/platform/report/data/"_s + name;
    }
};

QTEST_MAIN(TestTemplateParser)
#include "tst_templateparser.moc"
