#include "platform/report/reportpainter.h"

#include "platform/report/reporterror.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace kalvero::report {

namespace {

// Text is measured and PDFs are written at this resolution, so that line breaks
// found while laying out are the ones the PDF shows.
constexpr int ReferenceDpi = 1200;

const QImage &referenceDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        const int dotsPerMeter = qRound(ReferenceDpi / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    return device;
}

constexpr double MillimetresPerInch = 25.4;

constexpr double CutTolerance = 0.001; // millimetres
constexpr double LineRounding = 0.01; // pixels of a laid-out document

double pixels(double millimetres)
{
    return millimetres * ReferenceDpi / MillimetresPerInch;
}

double millimetres(double referencePixels)
{
    return referencePixels * MillimetresPerInch / ReferenceDpi;
}

QTextOption textOption(const TextItem &item)
{
    QTextOption option(item.alignment);
    option.setWrapMode(item.wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    return option;
}

int textFlags(const TextItem &item)
{
    return int(item.alignment) | (item.wrap ? Qt::TextWordWrap : 0);
}

// Lays rich text out for one paint device; sizes in that device's pixels.
void setUpDocument(QTextDocument &document, const RichTextItem &item, QPaintDevice *device, double width)
{
    document.documentLayout()->setPaintDevice(device);
    document.setDefaultFont(item.font);
    document.setDocumentMargin(0);
    document.setHtml(item.html);
    document.setTextWidth(width);
}

// Millimetres to the painter's device pixels.
class DeviceScale
{
public:
    explicit DeviceScale(const QPaintDevice *device)
        : m_x(device->logicalDpiX() / MillimetresPerInch)
        , m_y(device->logicalDpiY() / MillimetresPerInch)
    { }
    QRectF rect(const QRectF &mm) const
    {
        return QRectF(mm.x() * m_x, mm.y() * m_y, mm.width() * m_x, mm.height() * m_y);
    }
    double vertical(double mm) const
    {
        return mm * m_y;
    }
    QPointF point(const QPointF &mm) const
    {
        return QPointF(mm.x() * m_x, mm.y() * m_y);
    }
    double length(double mm) const
    {
        return mm * (m_x + m_y) / 2;
    }

private:
    double m_x;
    double m_y;
};

void paintFill(QPainter &painter, const DeviceScale &scale, const Box &box)
{
    if (box.fill.isValid())
        painter.fillRect(scale.rect(box.rect), box.fill);
}

void paintBorders(QPainter &painter, const DeviceScale &scale, const Box &box)
{
    const Borders &b = box.borders;
    if (!b.any())
        return;
    painter.save();
    painter.setPen(QPen(b.color, scale.length(b.width), Qt::SolidLine, Qt::SquareCap));
    const QRectF r = scale.rect(box.rect);
    if (b.top)
        painter.drawLine(r.topLeft(), r.topRight());
    if (b.bottom)
        painter.drawLine(r.bottomLeft(), r.bottomRight());
    if (b.left)
        painter.drawLine(r.topLeft(), r.bottomLeft());
    if (b.right)
        painter.drawLine(r.topRight(), r.bottomRight());
    painter.restore();
}

QRectF contentRect(const Box &box, double padding)
{
    return box.rect.adjusted(padding, padding, -padding, -padding);
}

void paintText(QPainter &painter, const DeviceScale &scale, const TextItem &item)
{
    painter.setFont(item.font);
    painter.setPen(item.color);
    painter.drawText(scale.rect(contentRect(item.box, item.padding)), item.text, textOption(item));
}

// QTextLayout draws the last line above its clip as well, which would put that line
// into the PDF twice. So a part of a text split inside a paragraph starts a paragraph
// of its own there (its lines stay as they were) and the paragraph's lines above it
// are not drawn. Where the part starts now, in the document's pixels.
double startPart(QTextDocument &document, double top)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const double blockTop = document.documentLayout()->blockBoundingRect(block).top();
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QTextLine line = block.layout()->lineAt(i);
            if (blockTop + line.y() < top - LineRounding)
                continue;
            if (i == 0)
                return top;
            QTextCursor cursor(block);
            cursor.setPosition(block.position() + line.textStart());
            QTextBlockFormat format = block.blockFormat();
            QTextBlockFormat head = format;
            head.setBottomMargin(0);
            cursor.setBlockFormat(head);
            format.setTopMargin(0);
            format.setTextIndent(0);
            cursor.insertBlock(format);
            // Laid out anew as a whole: the layout kept from before would end the drawing early.
            document.markContentsDirty(0, document.characterCount());
            return document.documentLayout()->blockBoundingRect(cursor.block()).top();
        }
    }
    return top;
}

void paintRichText(QPainter &painter, const DeviceScale &scale, const RichTextItem &item)
{
    const QRectF target = scale.rect(contentRect(item.box, item.padding));
    QTextDocument document;
    setUpDocument(document, item, painter.device(), target.width());
    // The box shows the laid-out text from its offset on, as far as the box reaches.
    const double top = item.offset > 0 ? startPart(document, scale.vertical(item.offset)) : 0;
    const QRectF shown(QPointF(0, top), target.size());
    painter.save();
    painter.translate(target.topLeft() - shown.topLeft());
    painter.setClipRect(shown);
    QAbstractTextDocumentLayout::PaintContext context;
    // A line that only touches the edge belongs to the neighbouring part of a text
    // split across pages; it is left out rather than clipped, so no PDF holds it twice.
    constexpr double Hair = 0.5; // device pixels
    context.clip = shown.adjusted(0, Hair, 0, -Hair);
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}

QRectF fitted(const QRectF &target, const QSize &imageSize, PictureObject::Fit fit)
{
    if (fit == PictureObject::Fit::Stretch || imageSize.isEmpty())
        return target;
    QSizeF size = QSizeF(imageSize).scaled(target.size(), Qt::KeepAspectRatio);
    return QRectF(target.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void paintPicture(
    QPainter &painter, const DeviceScale &scale, const PictureItem &item, const PaintOptions &options)
{
    const QRectF mm = fitted(item.box.rect, item.image.size(), item.fit);
    QImage image = item.image;
    if (!options.printOptimized) {
        // Screen resolution keeps PDFs small when they are only read on screen.
        constexpr double ScreenDotsPerMm = 96 / MillimetresPerInch;
        const QSize screenSize(
            qMax(1, qRound(mm.width() * ScreenDotsPerMm)), qMax(1, qRound(mm.height() * ScreenDotsPerMm)));
        if (screenSize.width() < image.width())
            image = image.scaled(screenSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    painter.drawImage(scale.rect(mm), image);
}

void paintLine(QPainter &painter, const DeviceScale &scale, const LineObject &line)
{
    painter.save();
    painter.setPen(QPen(line.color, scale.length(line.width), line.style, Qt::FlatCap));
    painter.drawLine(scale.point(line.line.p1()), scale.point(line.line.p2()));
    painter.restore();
}

void paintItem(
    QPainter &painter, const DeviceScale &scale, const PreparedItem &item, const PaintOptions &options)
{
    if (const auto *text = std::get_if<TextItem>(&item)) {
        paintFill(painter, scale, text->box);
        paintText(painter, scale, *text);
        paintBorders(painter, scale, text->box);
    } else if (const auto *rich = std::get_if<RichTextItem>(&item)) {
        paintFill(painter, scale, rich->box);
        paintRichText(painter, scale, *rich);
        paintBorders(painter, scale, rich->box);
    } else if (const auto *picture = std::get_if<PictureItem>(&item)) {
        paintFill(painter, scale, picture->box);
        paintPicture(painter, scale, *picture, options);
        paintBorders(painter, scale, picture->box);
    } else if (const auto *line = std::get_if<LineItem>(&item)) {
        paintLine(painter, scale, line->line);
    } else if (const auto *frame = std::get_if<FrameItem>(&item)) {
        paintFill(painter, scale, frame->box);
        paintBorders(painter, scale, frame->box);
    }
}

void paintPages(
    QPagedPaintDevice &device, const PreparedReport &report, const PaintOptions &options, int passes)
{
    QPainter painter;
    if (!painter.begin(&device))
        throw ReportError(u"Die Ausgabe des Berichts ließ sich nicht beginnen."_s);
    bool firstPage = true;
    for (int pass = 0; pass < passes; ++pass) {
        for (qsizetype page = 0; page < report.pages.size(); ++page) {
            if (!firstPage && !device.newPage())
                throw ReportError(u"Die Ausgabe des Berichts ließ sich nicht fortsetzen."_s);
            firstPage = false;
            paintPage(painter, report, page, options);
        }
    }
    painter.end();
}

} // namespace

double measureTextHeight(const TextItem &item)
{
    // An empty text needs no room: a stretching remark line below a row keeps the row short.
    if (item.text.isEmpty())
        return 0;
    const QRectF content = contentRect(item.box, item.padding);
    const QFontMetricsF metrics(item.font, &referenceDevice());
    const QRectF bounds
        = metrics.boundingRect(QRectF(0, 0, pixels(content.width()), 1e9), textFlags(item), item.text);
    return millimetres(bounds.height()) + 2 * item.padding;
}

double measureRichTextHeight(const RichTextItem &item)
{
    QImage device = referenceDevice();
    QTextDocument document;
    setUpDocument(document, item, &device, pixels(contentRect(item.box, item.padding).width()));
    return millimetres(document.size().height()) + 2 * item.padding;
}

std::optional<TextItem> splitText(TextItem &item, double height)
{
    // The line ends where the painter breaks the text; the text up to a line end is
    // measured as the painter lays it out. The rest starts a line of its own, so it
    // breaks into the same lines again.
    QString text = item.text;
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, QFont(item.font, &referenceDevice()), &referenceDevice());
    layout.setTextOption(textOption(item));
    QList<qsizetype> lineEnds;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(pixels(contentRect(item.box, item.padding).width()));
        lineEnds.append(line.textStart() + line.textLength());
    }
    layout.endLayout();
    const auto head = [&](qsizetype end) {
        TextItem part = item;
        part.text = item.text.left(end);
        if (part.text.endsWith(u'\n'))
            part.text.chop(1);
        part.box.rect.setHeight(measureTextHeight(part));
        return part;
    };
    const auto fitting = std::partition_point(lineEnds.cbegin(), lineEnds.cend(),
        [&](qsizetype end) { return head(end).box.rect.height() <= height + CutTolerance; });
    if (fitting == lineEnds.cbegin())
        return {};
    TextItem rest = item;
    rest.text = item.text.mid(*(fitting - 1));
    rest.box.rect.setHeight(measureTextHeight(rest));
    item = head(*(fitting - 1));
    return rest;
}

std::optional<RichTextItem> splitRichText(RichTextItem &item, double height)
{
    QImage device = referenceDevice();
    QTextDocument document;
    setUpDocument(document, item, &device, pixels(contentRect(item.box, item.padding).width()));
    QList<std::pair<double, double>> lines; // top and bottom of every line, in the document's pixels
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const double blockTop = document.documentLayout()->blockBoundingRect(block).top();
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            // Not height(), which is rounded up and would make neighbouring lines overlap.
            const QTextLine line = block.layout()->lineAt(i);
            lines.append({ blockTop + line.y(), blockTop + line.y() + line.ascent() + line.descent() });
        }
    }
    const double from = pixels(item.offset);
    double cut = from + pixels(height - 2 * item.padding);
    // Up to the top of every line the cut would go through (the cells of a table
    // row hold lines of different heights) until it goes through none.
    for (bool moved = true; moved;) {
        moved = false;
        for (const auto &[top, bottom] : std::as_const(lines)) {
            if (top < cut - LineRounding && bottom > cut + LineRounding) {
                cut = top;
                moved = true;
            }
        }
    }
    const auto shown = [&](const std::pair<double, double> &line) {
        return line.first >= from - LineRounding && line.second <= cut + LineRounding;
    };
    if (std::none_of(lines.cbegin(), lines.cend(), shown))
        return {};
    const double end = document.size().height();
    double next = end;
    for (const auto &[top, bottom] : std::as_const(lines)) {
        if (top >= cut - LineRounding)
            next = std::min(next, top);
    }
    RichTextItem rest = item;
    rest.offset = millimetres(next);
    rest.box.rect.setHeight(next < end ? millimetres(end - next) + 2 * item.padding : 0);
    item.box.rect.setHeight(millimetres(cut - from) + 2 * item.padding);
    return rest;
}

void paintPage(
    QPainter &painter, const PreparedReport &report, qsizetype pageIndex, const PaintOptions &options)
{
    const DeviceScale scale(painter.device());
    if (options.background && !report.background.isNull())
        painter.drawImage(
            scale.rect(QRectF(QPointF(0, 0), report.page.sizeMillimetres())), report.background);
    for (const PreparedItem &item : report.pages.at(pageIndex).items)
        paintItem(painter, scale, item, options);
}

void preparePrinter(QPrinter &printer, const PreparedReport &report)
{
    printer.setFullPage(true);
    printer.setPageSize(report.page.size);
    printer.setPageOrientation(report.page.orientation);
    printer.setDocName(report.title);
}

void printReport(QPrinter &printer, const PreparedReport &report)
{
    preparePrinter(printer, report);
    paintPages(printer, report, PaintOptions {}, printer.supportsMultipleCopies() ? 1 : printer.copyCount());
}

QByteArray renderPdf(const PreparedReport &report, const PdfOptions &options)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(ReferenceDpi);
        writer.setTitle(options.title.isEmpty() ? report.title : options.title);
        writer.setCreator(QCoreApplication::applicationName());
        writer.setPageLayout(report.page.layout());
        paintPages(writer, report, PaintOptions { options.background, options.printOptimized }, 1);
    }
    return buffer.data();
}

void writePdfFile(const PreparedReport &report, const PdfOptions &options, const QString &path)
{
    const QByteArray pdf = renderPdf(report, options);
    QSaveFile file(path);
    const auto failed = [&] {
        return ReportError(u"Die Datei %1 ließ sich nicht schreiben: %2"_s.arg(
            QFileInfo(path).fileName(), file.errorString()));
    };
    if (!file.open(QIODevice::WriteOnly))
        throw failed();
    // Set before the first byte is written: the file may hold personal data.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw failed();
    if (file.write(pdf) != pdf.size() || !file.commit())
        throw failed();
}

} // namespace kalvero::report
