// Lays out a list of 1 000 rows with groups, sums and page numbers and writes it
// as PDF. Goal: well under a second for the whole run.

#include "platform/report/memoryrowsource.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportpainter.h"
#include "platform/report/templateparser.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace kalvero::report;

namespace {

// The columns span 0 to 60, 60 to 100, 100 to 135 and 135 to 175 mm, and the header, line and
// footer use the same 175, so a changed width must be carried through the bands. The groups follow
// umsatz.Ort, which relies on rows delivering each town as one block. The same SUM expression
// stands in the group footer and in the summary; for 1 000 rows the Berlin group adds up to 44,875
// and the whole list to 724,375.
const QString liste
    = u"report title=\"Umsatzliste\" font=\"Arial 9\"\n"
      "page size=A4 margins=\"20 15 15 15\"\n"
      "band header for=zeilen repeat=yes height=7\n"
      "  text x=0 y=1 width=60 height=5 font=\"Arial 9 bold\" value=\"Name\"\n"
      "  text x=60 y=1 width=40 height=5 font=\"Arial 9 bold\" value=\"Ort\"\n"
      "  text x=135 y=1 width=40 height=5 font=\"Arial 9 bold\" align=right value=\"Betrag\"\n"
      "  line x=0 y=6.5 width=175 linewidth=0.3\n"
      "end\n"
      "band groupheader name=ort for=zeilen condition=\"[umsatz.Ort]\" height=7\n"
      "  text x=0 y=1 width=175 height=5 font=\"Arial 10 bold\" value=\"[umsatz.Ort]\"\n"
      "end\n"
      "band masterdata name=zeilen dataset=umsatz height=5\n"
      "  text x=0 y=0 width=60 height=5 value=\"[umsatz.Name]\"\n"
      "  text x=60 y=0 width=40 height=5 value=\"[umsatz.Ort]\"\n"
      "  text x=100 y=0 width=35 height=5 format=\"dd.MM.yyyy\" value=\"[umsatz.Datum]\"\n"
      "  text x=135 y=0 width=40 height=5 align=right format=\"#,##0.00 €\" value=\"[umsatz.Betrag]\"\n"
      "end\n"
      "band groupfooter for=ort height=8\n"
      "  text x=60 y=1 width=75 height=5 value=\"Summe [umsatz.Ort]:\"\n"
      "  text x=135 y=1 width=40 height=5 align=right format=\"#,##0.00 €\" value=\"[SUM(umsatz.Betrag)]\"\n"
      "end\n"
      "band summary height=10\n"
      "  text x=135 y=3 width=40 height=5 align=right format=\"#,##0.00 €\" value=\"[SUM(umsatz.Betrag)]\"\n"
      "end\n"
      "band pagefooter height=10\n"
      "  text x=0 y=4 width=175 height=5 align=center value=\"Seite [Page] von [TotalPages]\"\n"
      "end\n"_s;

// The result depends on count alone, so each run lays out identical data. The values in addRow
// must keep the order of the column names given to the source.
ReportData rows(int count)
{
    auto source
        = std::make_unique<MemoryRowSource>(QStringList { u"Name"_s, u"Ort"_s, u"Datum"_s, u"Betrag"_s });
    const QStringList towns { u"Berlin"_s, u"Hamburg"_s, u"Köln"_s, u"München"_s, u"Stuttgart"_s };
    // Integer division turns i into contiguous towns: with count 1000, rows 0 to 199 give index 0,
    // row 200 gives 1 and row 999 gives 4995 / 1000 = 4, the last valid index. Dates wrap after
    // 365 rows, and amounts climb from 100.00 to 1,348.75.
    for (int i = 0; i < count; ++i)
        source->addRow({ u"Kunde %1"_s.arg(i), towns.at(i * towns.size() / count),
            QDate(2024, 1, 1).addDays(i % 365), 100.0 + i * 1.25 });
    ReportData data;
    // Ownership moves into data here, so rows have to be added before this call.
    data.addSource(u"umsatz"_s, std::move(source));
    return data;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to precede the QApplication, which picks its platform plugin on construction; the run
    // then needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const ReportTemplate reportTemplate = TemplateParser::parse(liste, u"liste.kbr"_s);
    constexpr int Runs = 5;
    qint64 best = std::numeric_limits<qint64>::max();
    for (int run = 0; run < Runs; ++run) {
        // Built anew before the timer starts, so creating the rows is not part of the measured
        // time.
        ReportData data = rows(1000);
        QElapsedTimer timer;
        timer.start();
        const PreparedReport report = ReportEngine::prepare(reportTemplate, data);
        const qint64 layout = timer.elapsed();
        const QByteArray pdf = renderPdf(report, {});
        // Counted from the same start as layout, so it includes it: 120 and 200 would mean 80 ms
        // for the PDF.
        const qint64 total = timer.elapsed();
        // The minimum drops runs slowed by first-time work or by other load on the machine.
        best = std::min(best, total);
        out << u"run %1: %2 pages, layout %3 ms, layout + PDF %4 ms, %5 KiB\n"_s.arg(run + 1)
                   .arg(report.pages.size())
                   .arg(layout)
                   .arg(total)
                   .arg(pdf.size() / 1024);
    }
    out << u"best of %1: %2 ms for 1 000 rows to PDF (goal: under 1 000 ms)\n"_s.arg(Runs).arg(best);
    // The exit code carries the verdict for scripts: 999 ms passes, 1000 ms fails.
    return best < 1000 ? 0 : 1;
}
