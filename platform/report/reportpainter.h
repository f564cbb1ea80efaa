#pragma once

#include "platform/report/preparedreport.h"

#include <QByteArray>
#include <QString>
#include <optional>

class QPainter;
class QPagedPaintDevice;
class QPrinter;

namespace kalvero::report {

struct PaintOptions
{
    bool background = true; // the page's background picture
    bool printOptimized = true; // pictures at full resolution; otherwise reduced to screen resolution
};

// The four PDF switches of the settings. Qt's PDF writer always embeds the fonts
// it uses (as subsets) and always compresses, so embeddedFonts and compressed
// cannot make a difference; they are kept so the settings survive unchanged.
struct PdfOptions
{
    QString title;
    bool embeddedFonts = false;
    bool printOptimized = true;
    bool background = false;
    bool compressed = true;
};

// Heights in millimetres of a text laid out exactly as the painter draws it.
double measureTextHeight(const TextItem &item);
double measureRichTextHeight(const RichTextItem &item);

// Cut a stretched text after its last line that fits into `height` millimetres
// of its box, never through a line: the item keeps the lines that fit and a box
// just as tall, the returned item holds the other lines (same box top, its height
// what they need; 0 when none is left). Nothing, and the item unchanged, when
// not even its first line fits.
std::optional<TextItem> splitText(TextItem &item, double height);
std::optional<RichTextItem> splitRichText(RichTextItem &item, double height);

void paintPage(
    QPainter &painter, const PreparedReport &report, qsizetype pageIndex, const PaintOptions &options);

// Paper size and orientation of the report, positions from the paper's corner.
void preparePrinter(QPrinter &printer, const PreparedReport &report);
// Prints every page; repeats the pages for the copies when the printer cannot.
void printReport(QPrinter &printer, const PreparedReport &report);

QByteArray renderPdf(const PreparedReport &report, const PdfOptions &options);
// Writes the PDF with mode 0600 (reports carry personal data); the file appears
// whole or not at all. Throws ReportError.
void writePdfFile(const PreparedReport &report, const PdfOptions &options, const QString &path);

} // namespace kalvero::report
