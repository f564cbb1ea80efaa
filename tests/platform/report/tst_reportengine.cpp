/*
 * Prepares small templates against rows held in memory and checks the outcome: texts in print
 * order, positions in millimetres, page breaks and warnings. A test fills a ReportData, passes it
 * with the template text to prepare(), which parses and then lays out, and inspects the
 * PreparedReport. The expected texts use German number and date forms. Together the tests fix how
 * bands follow each other, over which rows sums and counts run, and what happens when data is
 * missing or does not fit.
 */
#include "platform/report/memoryrowsource.h"
#include "platform/report/reportengine.h"
#include "platform/report/reporterror.h"
#include "platform/report/templateparser.h"
#include "testenv.h"

#include "reportfixture.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero::report;
using namespace kalvero::report::test;

namespace {

// Values are given in the order of the columns. The result is owned by the caller until it is
// moved into a ReportData.
std::unique_ptr<MemoryRowSource> rows(const QStringList &columns, const QList<QVariantList> &values)
{
    auto source = std::make_unique<MemoryRowSource>(columns);
    for (const QVariantList &row : values)
        source->addRow(row);
    return source;
}

// Keeps the order of the page's items and skips those that are not text. The pointers lead into
// the page, so the report must outlive them.
QList<const TextItem *> textItems(const PreparedPage &page, const QString &startingWith)
{
    QList<const TextItem *> result;
    for (const PreparedItem &item : page.items) {
        if (const auto *text = std::get_if<TextItem>(&item); text && text->text.startsWith(startingWith))
            result.append(text);
    }
    return result;
}

PreparedReport prepare(const QString &templateText, ReportData &data)
{
    return ReportEngine::prepare(TemplateParser::parse(templateText, u"test.kbr"_s), data);
}

// The KBR delimiter is needed because the template contains a closing bracket followed by a quote,
// after COUNT(), which would end a plain raw string. The group header names the band z before z is
// declared, so names have to be resolved after reading the whole text.
const QString groupList = uR"KBR(
report font="Arial 9"
page size=A4 margins="20 15 15 15"
band groupheader name=g for=z condition="[u.Ort]" height=6
  text x=0 y=0 width=100 height=5 value="[u.Ort]"
end
band masterdata name=z dataset=u height=5
  text x=10 y=0 width=100 height=5 value="- [u.Name]"
end
band groupfooter for=g height=6
  text x=0 y=0 width=150 height=5 value="Summe [u.Ort]: [SUM(u.Betrag)] ([COUNT()])"
end
band summary height=6
  text x=0 y=0 width=150 height=5 value="Gesamt: [SUM(u.Betrag)] ([COUNT()])"
end
)KBR"_s;

} // namespace

class TestReportEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void groupFootersCloseTheirGroupWithItsSums()
    {
        ReportData data;
        // Registered as U but used as u in the template, so source names must match regardless of
        // case.
        data.addSource(u"U"_s,
            rows({ u"Ort"_s, u"Name"_s, u"Betrag"_s },
                { { u"Aachen"_s, u"a1"_s, 10 }, { u"Aachen"_s, u"a2"_s, 20.25 }, { u"Aachen"_s, u"a3"_s, 30 },
                    { u"Bonn"_s, u"b1"_s, 5 }, { u"Celle"_s, u"c1"_s, 1.5 },
                    { u"Celle"_s, u"c2"_s, QVariant() } }));
        const PreparedReport report = prepare(groupList, data);
        // Aachen adds up to 10 + 20.25 + 30 = 60,25. The empty amount of c2 adds nothing to
        // Celle's sum but counts as a row, hence 1,5 (2). The footer prints the Ort of the group
        // it closes, although just the following row shows that the group is over. The same
        // expressions in the summary run over all six rows.
        QCOMPARE(texts(report),
            QStringList({ u"Aachen"_s, u"- a1"_s, u"- a2"_s, u"- a3"_s, u"Summe Aachen: 60,25 (3)"_s,
                u"Bonn"_s, u"- b1"_s, u"Summe Bonn: 5 (1)"_s, u"Celle"_s, u"- c1"_s, u"- c2"_s,
                u"Summe Celle: 1,5 (2)"_s, u"Gesamt: 66,75 (6)"_s }));
        QVERIFY(report.warnings.isEmpty());
    }

    void pagesBreakRepeatHeadersAndCountThemselves()
    {
        QList<QVariantList> values;
        for (int i = 1; i <= 100; ++i)
            values.append({ u"Zeile %1"_s.arg(i), i });
        ReportData data;
        data.addSource(u"l"_s, rows({ u"Name"_s, u"Wert"_s }, values));
        // Between the margins and above the footer are 297 - 15 - 15 - 10 = 257 mm. The repeated
        // header takes 8, which leaves room for 24 rows of 10 mm, so 100 rows need five pages.
        const PreparedReport report = prepare(uR"KBR(
page size=A4 margins="20 15 15 15"
band header for=zeilen repeat=yes height=8
  text x=0 y=0 width=50 height=6 value="Kopf"
end
band masterdata name=zeilen dataset=l height=10
  text x=0 y=0 width=100 height=5 value="[l.Name]"
end
band pagefooter height=10
  text x=0 y=2 width=100 height=5 value="Seite [Page] von [TotalPages]"
  text x=100 y=2 width=75 height=5 value="Übertrag [SUM(l.Wert)]"
end
)KBR"_s,
            data);
        const qsizetype pageCount = report.pages.size();
        QVERIFY(pageCount > 2);
        int rowsSeen = 0;
        for (qsizetype page = 0; page < pageCount; ++page) {
            const QStringList pageTexts = texts(report.pages.at(page));
            QCOMPARE(pageTexts.first(), u"Kopf"_s);
            // TotalPages must be right on the first page too, although the number is known only
            // after the last row is placed.
            QVERIFY(pageTexts.contains(u"Seite %1 von %2"_s.arg(page + 1).arg(pageCount)));
            int pageSum = 0;
            for (const TextItem *row : textItems(report.pages.at(page), u"Zeile "_s)) {
                ++rowsSeen;
                // The prefix "Zeile " is six characters long, and the number after it equals the
                // row's Wert.
                pageSum += row->text.mid(6).toInt();
                // A row must end above the bottom margin and the page footer, at 272 mm; the small
                // extra allows for rounding.
                QVERIFY(row->box.rect.bottom() <= 297 - 15 - 10 + 0.001);
            }
            // A sum in the page footer covers the rows of its own page: rows 1 to 24 give 300 on
            // the first.
            QVERIFY(pageTexts.contains(u"Übertrag %1"_s.arg(pageSum)));
        }
        // No row may be lost or printed twice at a page break.
        QCOMPARE(rowsSeen, 100);
    }

    void missingFieldsPrintEmptyAndAreReportedOnce()
    {
        ReportData data;
        data.addSource(u"kunde"_s, rows({ u"Name"_s }, { { u"A"_s }, { u"B"_s }, { u"C"_s } }));
        // Three kinds of gap: a field missing from a known source, an unknown source and an
        // unknown variable. Each prints as empty text.
        const PreparedReport report = prepare(uR"KBR(
band masterdata dataset=kunde height=5
  text x=0 y=0 width=100 height=5 value="[kunde.Name]|[kunde.Fehlt]|[lieferant.Name]|[Unbekannt]"
end
)KBR"_s,
            data);
        QCOMPARE(texts(report), QStringList({ u"A|||"_s, u"B|||"_s, u"C|||"_s }));
        // Three rows with three gaps make nine misses but just three warnings, in the order in
        // which the gaps first occur.
        QCOMPARE(report.warnings.size(), 3);
        QVERIFY(report.warnings.at(0).contains(u"„kunde.Fehlt“"_s));
        QVERIFY(report.warnings.at(1).contains(u"„lieferant“"_s));
        QVERIFY(report.warnings.at(2).contains(u"„Unbekannt“"_s));
    }

    void labelsFillColumnsThenRowsThenPages()
    {
        // 8 rows of 37 mm fit on A4: 24 labels a page.
        QList<QVariantList> values;
        for (int i = 0; i < 30; ++i)
            values.append({ u"Vor%1"_s.arg(i), u"Nach"_s, u"Weg 1"_s, u"12345"_s, u"Ort"_s });
        ReportData data;
        data.addSource(
            u"kunde"_s, rows({ u"Vorname"_s, u"Nachname"_s, u"Strasse"_s, u"PLZ"_s, u"Ort"_s }, values));
        const PreparedReport report
            = ReportEngine::prepare(TemplateParser::load(dataFile(u"etiketten.kbr"_s)), data);
        QCOMPARE(report.pages.size(), 2);
        // Page by page, so that index i in the joined list is also the number of the row.
        QList<const TextItem *> labels = textItems(report.pages.at(0), u"Vor"_s);
        labels += textItems(report.pages.at(1), u"Vor"_s);
        QCOMPARE(labels.size(), 30);
        for (int i = 0; i < 30; ++i) {
            const int onPage = i % 24;
            // Columns are 70 mm apart and rows 37 mm; 5 and 8 are where the first label's text
            // sits. Row 28 is the fifth label on page two (onPage 4), so column 1 and row 1 give
            // (75, 45).
            QCOMPARE(
                labels.at(i)->box.rect.topLeft(), QPointF(5 + (onPage % 3) * 70.0, 8 + (onPage / 3) * 37.0));
            QVERIFY(labels.at(i)->text.startsWith(u"Vor%1 Nach\nWeg 1\n12345 Ort"_s.arg(i)));
        }
    }

    void stretchedTextPushesTheNextBand()
    {
        ReportData data;
        data.addSource(
            u"n"_s, rows({ u"Text"_s }, { { u"kurz"_s }, { QString(u"Ein langer Satz. "_s).repeated(40) } }));
        const PreparedReport report = prepare(uR"KBR(
page margins="20 20 20 20"
band masterdata dataset=n height=6
  text x=0 y=0 width=80 height=5 stretch=yes value="[n.Text]"
end
band summary height=5
  text x=0 y=0 width=80 height=5 value="Ende"
end
)KBR"_s,
            data);
        const PreparedPage &page = report.pages.first();
        const TextItem *shortText = textItems(page, u"kurz"_s).first();
        const TextItem *longText = textItems(page, u"Ein"_s).first();
        const TextItem *end = textItems(page, u"Ende"_s).first();
        QCOMPARE(shortText->box.rect.height(), 5.0);
        // The top margin is 20 and the first band keeps its 6 mm, as its text fits into one line.
        QCOMPARE(longText->box.rect.top(), 26.0);
        QVERIFY(longText->box.rect.height() > 30);
        // The band grows just as far as its text, so the summary follows directly without the
        // spare millimetre of an unstretched band.
        QCOMPARE(end->box.rect.top(), longText->box.rect.bottom());
    }

    // A stretching line under a row (a remark) takes room only when it holds a text.
    void anEmptyStretchedTextTakesNoRoom()
    {
        ReportData data;
        data.addSource(u"n"_s,
            rows({ u"Name"_s, u"Bemerkung"_s },
                { { u"Erster"_s, QString() }, { u"Zweiter"_s, u"Rückruf am Montag"_s },
                    { u"Dritter"_s, QString() } }));
        const PreparedReport report = prepare(uR"KBR(
page margins="20 20 20 20"
band masterdata dataset=n height=5
  text x=0 y=0 width=80 height=5 value="[n.Name]"
  text x=10 y=4.9 width=80 height=0.1 stretch=yes value="[n.Bemerkung]"
end
)KBR"_s,
            data);
        const PreparedPage &page = report.pages.first();
        // The remark's box ends at 4.9 + 0.1 = 5 mm, the height of the band, so while empty it
        // adds nothing and the second row starts at 20 + 5 = 25.
        QCOMPARE(textItems(page, u"Zweiter"_s).first()->box.rect.top(), 25.0);
        const TextItem *bemerkung = textItems(page, u"Rückruf"_s).first();
        QVERIFY(bemerkung->box.rect.height() > 3);
        QCOMPARE(textItems(page, u"Dritter"_s).first()->box.rect.top(), bemerkung->box.rect.bottom());
    }

    void detailBandsRunForEachMasterRow()
    {
        ReportData data;
        data.addSource(u"rechnung"_s, rows({ u"Nummer"_s }, { { u"R1"_s }, { u"R2"_s } }));
        // These rows have no link to an invoice, so the three of them run under R1 and again under
        // R2; the source must go back to its start for each master row.
        data.addSource(u"position"_s, rows({ u"Betrag"_s }, { { 1 }, { 2 }, { 3 } }));
        const PreparedReport report = prepare(uR"KBR(
band masterdata name=r dataset=rechnung height=5
  text x=0 y=0 width=50 height=5 value="[rechnung.Nummer]"
end
band detaildata name=p master=r dataset=position height=5
  text x=10 y=0 width=50 height=5 value="[Line]: [position.Betrag]"
end
band footer for=p height=5
  text x=10 y=0 width=80 height=5 value="Summe [rechnung.Nummer]: [SUM(position.Betrag)]"
end
band summary height=5
  text x=0 y=0 width=80 height=5 value="Alle: [SUM(position.Betrag, p)] in [COUNT(r)] Rechnungen"
end
)KBR"_s,
            data);
        // Line and the footer's SUM begin again under each invoice, giving 6 twice. Naming the
        // band p in the summary makes SUM run over both passes, so it gives 12, and COUNT(r)
        // counts the two invoices.
        QCOMPARE(texts(report),
            QStringList({ u"R1"_s, u"1: 1"_s, u"2: 2"_s, u"3: 3"_s, u"Summe R1: 6"_s, u"R2"_s, u"1: 1"_s,
                u"2: 2"_s, u"3: 3"_s, u"Summe R2: 6"_s, u"Alle: 12 in 2 Rechnungen"_s }));
    }

    void rowsAndGroupsStartNewPagesWhenAsked_data()
    {
        QTest::addColumn<QString>("attributes");
        QTest::addColumn<QList<QStringList>>("pages");
        // Row 1 stays on the page of its group header A, and B shares a page with row 3: a break
        // already made by the header must not be made again by the row. Row 2 starts a page
        // without repeating the header.
        QTest::newRow("each row") << u"band masterdata name=z dataset=u startnewpage=yes height=5"_s
                                  << QList<QStringList> { { u"A"_s, u"1"_s }, { u"2"_s },
                                         { u"B"_s, u"3"_s } };
        QTest::newRow("each group") << u"band masterdata name=z dataset=u height=5"_s
                                    << QList<QStringList> { { u"A"_s, u"1"_s, u"2"_s }, { u"B"_s, u"3"_s } };
    }

    void rowsAndGroupsStartNewPagesWhenAsked()
    {
        QFETCH(QString, attributes);
        QFETCH(QList<QStringList>, pages);
        ReportData data;
        data.addSource(
            u"u"_s, rows({ u"G"_s, u"N"_s }, { { u"A"_s, u"1"_s }, { u"A"_s, u"2"_s }, { u"B"_s, u"3"_s } }));
        // The group header asks for a new page in both data rows, yet the first group must not
        // leave an empty page in front of it.
        const PreparedReport report = prepare(uR"KBR(
band groupheader name=g for=z condition="[u.G]" startnewpage=yes height=5
  text x=0 y=0 width=50 height=5 value="[u.G]"
end
%1
  text x=0 y=0 width=50 height=5 value="[u.N]"
end
)KBR"_s.arg(attributes),
            data);
        QCOMPARE(report.pages.size(), pages.size());
        for (qsizetype i = 0; i < pages.size(); ++i)
            QCOMPARE(texts(report.pages.at(i)), pages.at(i));
    }

    void currentRowOnlyPrintsTheSourcesCurrentRow()
    {
        ReportData data;
        auto source = rows({ u"Name"_s }, { { u"erster"_s }, { u"zweiter"_s }, { u"dritter"_s } });
        // The position has to be set before the source is moved into data. range=current must
        // neither rewind nor advance it, so the second row is printed.
        source->first();
        source->next();
        data.addSource(u"kunde"_s, std::move(source));
        const PreparedReport report = prepare(uR"KBR(
band masterdata dataset=kunde range=current height=5
  text x=0 y=0 width=50 height=5 value="[kunde.Name]"
end
)KBR"_s,
            data);
        QCOMPARE(texts(report), QStringList { u"zweiter"_s });
    }

    void variablesComeFromCallerTemplateAndClock()
    {
        ReportData data;
        data.setVariable(u"berichtsvariable01"_s, u"01.01.2024"_s);
        data.setVariable(u"berichtsvariable05"_s, u"Copy"_s);
        // A fixed time makes the Date and Time variables predictable.
        data.now = QDateTime(QDate(2024, 3, 5), QTime(14, 30));
        // Zeitraum refers to a variable set by the caller, in different case. Kreis refers to
        // itself, which must end in empty text and a warning instead of endless recursion.
        const PreparedReport report = prepare(uR"KBR(
variable name=Zeitraum value="ab [BERICHTSVARIABLE01]"
variable name=Kreis value="[Kreis]"
band title height=5
  text x=0 y=0 width=90 height=5 value="[Zeitraum] | [berichtsvariable05] | [Date] [Time] | [Kreis]"
end
)KBR"_s,
            data);
        QCOMPARE(texts(report), QStringList { u"ab 01.01.2024 | Copy | 05.03.2024 14:30 | "_s });
        QCOMPARE(report.warnings.size(), 1);
        QVERIFY(report.warnings.first().contains(u"verweist auf sich selbst"_s));
    }

    // A band that cannot be cut between lines: no stretched text, or a line taller than the page.
    void aBandTallerThanThePageIsPlacedAndReported_data()
    {
        QTest::addColumn<QString>("band");
        QTest::newRow("fixed height") << u"band masterdata dataset=u height=400\n"
                                         u"  text x=0 y=0 width=50 height=5 stretch=yes value=\"[u.N]\""_s;
        // 400 points are about 141 mm, while the page has 100 - 5 - 5 = 90 mm to offer, so not
        // even one line fits.
        QTest::newRow("line taller than the page")
            << u"page width=100 height=100 margins=\"5 5 5 5\"\n"
               u"band masterdata dataset=u height=5\n"
               u"  text x=0 y=0 width=80 height=5 font=\"Arial 400\" stretch=yes value=\"[u.N]\""_s;
    }
    void aBandTallerThanThePageIsPlacedAndReported()
    {
        QFETCH(QString, band);
        ReportData data;
        data.addSource(u"u"_s, rows({ u"N"_s }, { { 1 }, { 2 } }));
        const PreparedReport report = prepare(band + u"\nend\n"_s, data);
        // Each oversized band gets a page of its own, and two of them must not lead to an empty
        // page or an endless search for room.
        QCOMPARE(report.pages.size(), 2);
        QCOMPARE(texts(report), QStringList({ u"1"_s, u"2"_s }));
        // Both rows are too tall, but the warning appears once.
        QCOMPARE(report.warnings,
            QStringList { u"Ein Band ist höher als der freie Platz auf der Seite und wird abgeschnitten."_s });
    }

    void aTemplateQueryNeedsADatabase()
    {
        // The database member is left unset, so preparing must fail with an error and not print an
        // empty band.
        ReportData data;
        QVERIFY_THROWS_EXCEPTION(ReportError,
            prepare(uR"KBR(
query name=q sql="SELECT 1 AS x"
band masterdata dataset=q height=5
  text x=0 y=0 width=50 height=5 value="[q.x]"
end
)KBR"_s,
                data));
    }
};

QTEST_MAIN(TestReportEngine)
#include "tst_reportengine.moc"
