/*
 * Lays a report template out into pages of placed items, reading rows, variables and pictures
 * through ReportData. Building a band evaluates its objects into items relative to the band, and
 * only then does the layout decide whether the band goes on this page, is cut, or starts a new
 * one. Data bands run recursively: each row is printed, fed to the aggregates and followed by its
 * detail bands, while group keys are compared from row to row. The vertical position, the open
 * column row and the repeating headers are shared by all printing steps, so every page change has
 * to go through newPage. The page count is filled in last, when no page can be added any more.
 */
#include "platform/report/reportengine.h"

#include "platform/report/readonlyquery.h"
#include "platform/report/reporterror.h"
#include "platform/report/reportpainter.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace kalvero::report {

void ReportData::addSource(const QString &name, std::unique_ptr<RowSource> source)
{
    // Names are case-folded on the way in and in every lookup, so "Orders" and "ORDERS" are the
    // same source. Replacing a source destroys the old one, which invalidates pointers that
    // source() returned for it.
    m_sources[name.toCaseFolded()] = std::move(source);
}

RowSource *ReportData::source(const QString &name) const
{
    // The pointer stays owned by this object; an unknown name gives null, which callers have to
    // check.
    const auto it = m_sources.find(name.toCaseFolded());
    return it == m_sources.end() ? nullptr : it->second.get();
}

void ReportData::setVariable(const QString &name, const QVariant &value)
{
    m_variables.insert(name.toCaseFolded(), value);
}

bool ReportData::hasVariable(const QString &name) const
{
    return m_variables.contains(name.toCaseFolded());
}

QVariant ReportData::variable(const QString &name) const
{
    // An unknown name gives an invalid QVariant, just as a stored empty value may. Ask hasVariable
    // first where the difference matters.
    return m_variables.value(name.toCaseFolded());
}

namespace {

// Stands for the page count until the last page is known.
const QString TotalPagesMark = QString(QChar(0xE000));

// Positions are sums of doubles, where 0.1 + 0.2 already exceeds 0.3. Without this slack a band
// that exactly fills the page could be pushed to the next one.
constexpr double Tolerance = 0.001; // millimetres

// Running state of one aggregate call. It is fed row by row and can be read at any moment, so a
// footer shows what has been added since the last reset.
struct Accumulator
{
    double sum = 0;
    qint64 count = 0;
    QVariant minimum;
    QVariant maximum;

    void add(AggregateCall::Function function, const QVariant &value)
    {
        // Count takes every row and ignores the value, so rows with a null argument count too. The
        // other functions skip nulls: 10, null and 20 give a sum of 30 and an average of 30 / 2 =
        // 15.
        if (function == AggregateCall::Function::Count) {
            ++count;
            return;
        }
        if (value.isNull())
            return;
        sum += toNumber(value);
        ++count;
        // A null minimum means that no value has been seen yet, so the first value is taken
        // without a comparison. The maximum works the same way.
        if (minimum.isNull() || less(value, minimum))
            minimum = value;
        if (maximum.isNull() || less(maximum, value))
            maximum = value;
    }

    QVariant result(AggregateCall::Function function) const
    {
        switch (function) {
        case AggregateCall::Function::Sum:
            return sum;
        case AggregateCall::Function::Count:
            return count;
        case AggregateCall::Function::Avg:
            // With no values the average is 0 rather than a division by zero. Minimum and maximum
            // stay null in that case.
            return count > 0 ? QVariant(sum / double(count)) : QVariant(0.0);
        case AggregateCall::Function::Min:
            return minimum;
        case AggregateCall::Function::Max:
            return maximum;
        }
        return {};
    }

    static bool less(const QVariant &a, const QVariant &b)
    {
        // One numeric side is enough to compare both as numbers; otherwise a 9 and a "10" could be
        // ordered as text. Values that QVariant cannot order count as not less, so the earlier one
        // is kept.
        if (isNumeric(a) || isNumeric(b))
            return toNumber(a) < toNumber(b);
        return QVariant::compare(a, b) == QPartialOrdering::Less;
    }
};

// A band with its contents evaluated but without a place on a page. Keeping the two apart lets the
// layout know the final height before it picks the page.
struct BuiltBand
{
    QList<PreparedItem> items; // relative to the band's top left
    QList<qsizetype> stretched; // the items that are texts grown with their content
    double height = 0;
};

// Lines carry two end points instead of a box. The rectangle is normalized because a line drawn
// upwards or to the left would otherwise have a negative height or width.
QRectF extent(const PreparedItem &item)
{
    return std::visit(
        [](const auto &placed) {
            using T = std::decay_t<decltype(placed)>;
            if constexpr (std::is_same_v<T, LineItem>)
                return QRectF(placed.line.line.p1(), placed.line.line.p2()).normalized();
            else
                return placed.box.rect;
        },
        item);
}

// Cuts a stretched text after its last line that fits into `height`; the rest.
std::optional<PreparedItem> splitItem(PreparedItem &item, double height)
{
    // The item passed in is shortened in place and the cut-off part is returned. Nothing is
    // returned for other kinds of items or when the text could not be cut.
    if (auto *text = std::get_if<TextItem>(&item)) {
        if (std::optional<TextItem> rest = splitText(*text, height))
            return PreparedItem(std::move(*rest));
    } else if (auto *rich = std::get_if<RichTextItem>(&item)) {
        if (std::optional<RichTextItem> rest = splitRichText(*rich, height))
            return PreparedItem(std::move(*rest));
    }
    return {};
}

void translateItem(PreparedItem &item, const QPointF &offset)
{
    std::visit(
        [&](auto &placed) {
            using T = std::decay_t<decltype(placed)>;
            if constexpr (std::is_same_v<T, LineItem>)
                placed.line.line.translate(offset);
            else
                placed.box.rect.translate(offset);
        },
        item);
}

// Does one layout run and serves as the context in which the template's expressions are evaluated.
// It keeps pointers to the template's bands and aggregate calls as hash keys, so the template must
// stay alive and unchanged during the run.
class Layouter : public EvalContext
{
public:
    Layouter(const ReportTemplate &reportTemplate, ReportData &data)
        : m_template(reportTemplate)
        , m_data(data)
    {
        m_result.title = reportTemplate.title;
        m_result.page = reportTemplate.page;
        m_pageSize = reportTemplate.page.sizeMillimetres();
        m_pageFooter = reportTemplate.band(BandKind::PageFooter);
        for (const Band &band : reportTemplate.bands) {
            if (band.kind == BandKind::MasterData && !m_firstMaster)
                m_firstMaster = &band;
        }
        // Has to come after the loop above, since aggregates in the title, summary and page bands
        // fall back to m_firstMaster.
        registerAggregates();
    }

    PreparedReport run()
    {
        if (!m_template.page.background.isEmpty())
            m_result.background = picture(m_template.page.background);
        startPage();
        if (const Band *title = m_template.band(BandKind::Title))
            printBand(*title);
        for (const Band &band : m_template.bands) {
            if (band.kind == BandKind::MasterData)
                runDataBand(band);
        }
        flushColumns();
        if (const Band *summary = m_template.band(BandKind::Summary))
            printBand(*summary);
        // newPage finishes only the pages before the last, so the last page gets its footer here.
        finishPage();
        insertPageCount();
        // The result is moved out, so a Layouter can run only once.
        return std::move(m_result);
    }

    // EvalContext
    QVariant fieldValue(const QString &dataset, const QString &field) override
    {
        // Passing false keeps a query that has already run on its current row. Running it again
        // here would reset the row position in the middle of a data band.
        RowSource *source = sourceFor(dataset, false);
        if (!source) {
            warn(u"Die Datenquelle „%1“ ist nicht verbunden; ihre Felder bleiben leer."_s.arg(dataset));
            return {};
        }
        if (!source->hasField(field)) {
            warn(u"Das Feld „%1.%2“ gibt es nicht; es bleibt leer."_s.arg(dataset, field));
            return {};
        }
        // A frozen row takes precedence over the source's current row. While a group footer
        // prints, the source already stands on the next group's first row.
        const auto frozen = m_lastRows.constFind(source);
        if (frozen != m_lastRows.constEnd())
            return frozen->value(field.toCaseFolded());
        return source->value(field);
    }

    QVariant variableValue(const QString &name) override
    {
        // The built-in names are tested first, so neither the caller nor the template can redefine
        // them. After them the caller's variables win over the template's own.
        const QString folded = name.toCaseFolded();
        if (folded == u"page")
            return m_pageNumber;
        if (folded == u"totalpages")
            return TotalPagesMark;
        if (folded == u"date")
            return m_data.now.date();
        if (folded == u"time")
            return m_data.now.time();
        if (folded == u"line")
            return m_lines.isEmpty() ? 0 : m_lines.last();
        if (m_data.hasVariable(name))
            return m_data.variable(name);
        for (const Variable &variable : m_template.variables) {
            if (variable.name.toCaseFolded() != folded)
                continue;
            // Template variables can refer to each other. If A uses B and B uses A, the second
            // request for A ends here with an empty value instead of recursing without end.
            if (m_evaluating.contains(folded)) {
                warn(u"Die Variable „%1“ verweist auf sich selbst."_s.arg(name));
                return {};
            }
            m_evaluating.insert(folded);
            const QVariant value = variable.value.evaluateValue(*this);
            m_evaluating.remove(folded);
            return value;
        }
        warn(u"Die Variable „%1“ gibt es nicht; sie bleibt leer."_s.arg(name));
        return {};
    }

    QVariant aggregateValue(const AggregateCall &call) override
    {
        const auto it = m_accumulators.constFind(&call);
        // Only calls in text and rich text objects are registered; a call found anywhere else
        // evaluates to 0.
        return it == m_accumulators.constEnd() ? QVariant(0) : it->result(call.function());
    }

private:
    // --- Data ---------------------------------------------------------------

    RowSource *sourceFor(const QString &name, bool runQueryAgain)
    {
        // A template query hides a caller's source of the same name.
        const Query *query = m_template.query(name);
        if (!query)
            return m_data.source(name);
        const QString key = query->name.toCaseFolded();
        auto it = m_queryResults.find(key);
        // A query without parameters gives the same rows every time: it runs once.
        if (it == m_queryResults.end() || (runQueryAgain && !query->parameters.isEmpty())) {
            // Parameters are evaluated against the rows that are current now. That is how a detail
            // query follows its master: each master row gives new parameters and so a new result.
            QVariantMap parameters;
            for (const auto &[parameter, value] : query->parameters)
                parameters.insert(parameter, value.evaluateValue(*this));
            auto rows = readOnlyDatabase(*query).run(query->name, query->sql, parameters);
            // Standing on the first row lets bands outside the data band, such as the title, read
            // the query's fields.
            rows->first();
            // The old result is destroyed by the assignment below. Its frozen row is keyed by
            // address, and a later source allocated at the same address would otherwise inherit
            // it.
            if (it != m_queryResults.end())
                m_lastRows.remove(it->second.get());
            it = m_queryResults.insert_or_assign(key, std::move(rows)).first;
        }
        return it->second.get();
    }

    ReadOnlyDatabase &readOnlyDatabase(const Query &query)
    {
        // The read-only access is opened with the first query and then shared, so a template
        // without queries needs no database connection.
        if (!m_readOnly) {
            if (!m_data.database.isValid())
                throw ReportError(
                    u"Für die Abfrage „%1“ des Berichts besteht keine Datenbankverbindung."_s.arg(
                        query.name));
            m_readOnly = std::make_unique<ReadOnlyDatabase>(m_data.database);
        }
        return *m_readOnly;
    }

    QImage picture(const QString &file)
    {
        if (file.isEmpty())
            return {};
        auto cached = m_pictures.constFind(file);
        if (cached != m_pictures.constEnd())
            return *cached;
        // An absolute path is tried as it stands. A relative one is looked up beside the template
        // first, so a picture there wins over one of the same name in the picture folders.
        QStringList candidates { file };
        if (QFileInfo(file).isRelative()) {
            candidates = { QFileInfo(m_template.fileName).dir().filePath(file) };
            for (const QString &folder : std::as_const(m_data.pictureFolders))
                candidates.append(QDir(folder).filePath(file));
        }
        QImage image;
        for (const QString &candidate : std::as_const(candidates)) {
            if (image.load(candidate))
                break;
        }
        if (image.isNull())
            warn(u"Das Bild „%1“ wurde nicht gefunden."_s.arg(file));
        // Failed lookups are cached too, as null images, so a missing picture in a row band does
        // not search the folders again for each row.
        m_pictures.insert(file, image);
        return image;
    }

    // --- Aggregates -----------------------------------------------------------

    const Band *groupHeader(const QString &name) const
    {
        for (const Band &band : m_template.bands) {
            if (band.kind == BandKind::GroupHeader && band.name.compare(name, Qt::CaseInsensitive) == 0)
                return &band;
        }
        return nullptr;
    }

    // The data band whose rows an aggregate without a named band runs over.
    const Band *defaultDataBand(const Band &scope) const
    {
        switch (scope.kind) {
        case BandKind::MasterData:
        case BandKind::DetailData:
            return &scope;
        case BandKind::Header:
        case BandKind::Footer:
        case BandKind::GroupHeader:
            return m_template.dataBand(scope.target);
        case BandKind::GroupFooter:
            // A group footer names its group, not a data band, so the way to the rows leads
            // through the group header's target.
            if (const Band *header = groupHeader(scope.target))
                return m_template.dataBand(header->target);
            return nullptr;
        default:
            return m_firstMaster;
        }
    }

    void registerAggregates()
    {
        for (const Band &band : m_template.bands) {
            for (const ReportObject &object : band.objects) {
                QList<const AggregateCall *> calls;
                if (const auto *text = std::get_if<TextObject>(&object))
                    calls = text->text.aggregates();
                else if (const auto *rich = std::get_if<RichTextObject>(&object))
                    calls = rich->html.aggregates() + rich->source.aggregates();
                for (const AggregateCall *call : std::as_const(calls)) {
                    const Band *dataBand = call->dataBand().isEmpty() ? defaultDataBand(band)
                                                                      : m_template.dataBand(call->dataBand());
                    // Each call is tied to two bands: the data band whose rows feed it, and the
                    // band it stands in, which decides when it starts again. A sum in a group
                    // footer thus takes every row of the data band and returns to zero with each
                    // new group. A call without a data band stays registered but is never fed.
                    m_accumulators.insert(call, Accumulator {});
                    if (dataBand)
                        m_feeds[dataBand].append(call);
                    m_resets[&band].append(call);
                }
            }
        }
    }

    void resetAggregates(const Band *scope)
    {
        // Callers pass optional bands such as a missing page footer or group footer directly, so
        // null is accepted.
        if (!scope)
            return;
        for (const AggregateCall *call : m_resets.value(scope))
            m_accumulators[call] = Accumulator {};
    }

    void feedAggregates(const Band &dataBand)
    {
        // The argument is evaluated against the current row, so this must run before the source
        // moves on.
        for (const AggregateCall *call : m_feeds.value(&dataBand))
            m_accumulators[call].add(call->function(), call->argument(*this));
    }

    // --- Building bands ----------------------------------------------------------

    PreparedItem buildText(const TextObject &object, double &height)
    {
        TextItem item { object.box, object.text.evaluate(*this, object.format), object.font, object.color,
            object.alignment, object.wrap, object.padding };
        // Stretching only ever enlarges the box. In a band 10 high, a text at top 4 that measures
        // 12 ends at 16, and the band's height grows to 16 with it.
        if (object.stretch)
            item.box.rect.setHeight(std::max(item.box.rect.height(), measureTextHeight(item)));
        height = std::max(height, item.box.rect.bottom());
        return item;
    }

    PreparedItem buildRichText(const RichTextObject &object, double &height)
    {
        QString html;
        if (!object.html.isEmpty()) {
            html = object.html.evaluate(*this, {}, true);
        } else {
            // Stored content may be plain text or HTML. Plain text is converted so that its line
            // breaks survive and characters such as "<" are not read as markup.
            const QString stored = object.source.evaluateValue(*this).toString();
            html = Qt::mightBeRichText(stored) ? stored
                                               : Qt::convertFromPlainText(stored, Qt::WhiteSpaceNormal);
        }
        RichTextItem item { object.box, html, object.font, object.padding };
        if (object.stretch)
            item.box.rect.setHeight(std::max(item.box.rect.height(), measureRichTextHeight(item)));
        height = std::max(height, item.box.rect.bottom());
        return item;
    }

    PreparedItem buildPicture(const PictureObject &object)
    {
        QImage image;
        if (!object.file.isEmpty()) {
            image = picture(object.file.evaluate(*this));
        } else {
            const QVariant bytes = object.source.evaluateValue(*this);
            // A null value leaves the image empty but still yields an item, so the picture's box
            // keeps its place.
            if (!bytes.isNull())
                image = QImage::fromData(bytes.toByteArray());
        }
        return PictureItem { object.box, image, object.fit };
    }

    BuiltBand build(const Band &band)
    {
        BuiltBand built;
        built.height = band.height;
        built.items.reserve(band.objects.size());
        for (const ReportObject &object : band.objects) {
            const auto *text = std::get_if<TextObject>(&object);
            const auto *rich = std::get_if<RichTextObject>(&object);
            // The index is noted before the item is appended, when the list's size equals the
            // position the item will get.
            if ((text && text->stretch) || (rich && rich->stretch))
                built.stretched.append(built.items.size());
            if (text)
                built.items.append(buildText(*text, built.height));
            else if (rich)
                built.items.append(buildRichText(*rich, built.height));
            else if (const auto *pictureObject = std::get_if<PictureObject>(&object))
                built.items.append(buildPicture(*pictureObject));
            else if (const auto *line = std::get_if<LineObject>(&object))
                built.items.append(LineItem { *line });
            else if (const auto *frame = std::get_if<FrameObject>(&object))
                built.items.append(FrameItem { frame->box });
        }
        return built;
    }

    void place(BuiltBand &built, double x, double y)
    {
        for (PreparedItem &item : built.items) {
            // Items are moved out, so a built band can be placed only once. Its height stays
            // valid, and callers still use it to advance.
            translateItem(item, QPointF(x, y));
            m_result.pages.last().items.append(std::move(item));
        }
    }

    // --- Pages -------------------------------------------------------------------

    double left() const
    {
        return m_template.page.margins.left();
    }
    double printableWidth() const
    {
        return m_pageSize.width() - m_template.page.margins.left() - m_template.page.margins.right();
    }
    double bodyBottom() const
    {
        // The footer's space is reserved on every page, with its height from the template. A page
        // 297 high with a bottom margin of 10 and a footer of 15 has a body that ends at 272.
        return m_pageSize.height() - m_template.page.margins.bottom()
            - (m_pageFooter ? m_pageFooter->height : 0);
    }

    void startPage()
    {
        m_result.pages.append(PreparedPage {});
        // The number is raised before anything is built, so the page header and the repeated
        // headers already show the new page.
        ++m_pageNumber;
        m_y = m_template.page.margins.top();
        m_bodyHasContent = false;
        // Page sums restart here, after finishPage has printed the old footer. Aggregates in the
        // page header are not reset and therefore carry on from page to page.
        resetAggregates(m_pageFooter);
        const Band *pageHeader = m_template.band(BandKind::PageHeader);
        if (pageHeader && (m_pageNumber > 1 || pageHeader->onFirstPage)) {
            BuiltBand built = build(*pageHeader);
            place(built, left(), m_y);
            m_y += built.height;
        }
        // Headers that repeat do not count as content, so a row that does not fit
        // below them is placed anyway instead of starting page after page.
        m_reprinting = true;
        for (const Band *header : std::as_const(m_repeating))
            printBand(*header);
        m_reprinting = false;
        // Printing the repeated headers has set this flag, so it is cleared once more.
        m_bodyHasContent = false;
    }

    void finishPage()
    {
        if (!m_pageFooter)
            return;
        // Built only when the page is complete, so that its sums cover the rows printed on it. It
        // is placed at the end of the body, not at the current position.
        BuiltBand built = build(*m_pageFooter);
        place(built, left(), bodyBottom());
    }

    void newPage()
    {
        finishPage();
        startPage();
    }

    // Starts a new page unless the current one holds no band yet.
    void breakPage()
    {
        flushColumns();
        if (m_bodyHasContent)
            newPage();
    }

    // Makes room for a band of the given height; true when a new page was started.
    bool ensureSpace(double height)
    {
        if (m_y + height <= bodyBottom() + Tolerance)
            return false;
        // With m_y at 250 and a body ending at 272, a band 30 high starts a new page. On a page
        // without content a new one would offer no more room, and while headers are reprinted it
        // would lead back into startPage, so the band is placed as it is.
        if (m_bodyHasContent && !m_reprinting) {
            newPage();
            return true;
        }
        warn(u"Ein Band ist höher als der freie Platz auf der Seite und wird abgeschnitten."_s);
        return false;
    }

    // A band taller than the rest of the page continues on the next pages when
    // its stretched texts can be cut between their lines.
    void printBand(const Band &band)
    {
        // A row of columns may still be open; closing it moves m_y below its tallest cell before
        // the free space is measured.
        flushColumns();
        BuiltBand built = build(band);
        std::optional<BuiltBand> rest = splitToFit(built);
        // Cutting is tried first, and only a band that cannot be cut moves to the next page as a
        // whole. Building it again is harmless because aggregates are fed only after printing.
        if (!rest && ensureSpace(built.height)) {
            built = build(band); // page numbers and page sums belong to the new page
            rest = splitToFit(built);
            if (!rest)
                ensureSpace(built.height); // reports a band taller than a whole page
        }
        while (rest) {
            placeBody(built);
            newPage();
            // The remaining texts are carried over, not evaluated again, so they keep the values
            // from when the band was built.
            built = std::move(*rest);
            rest = splitToFit(built);
            if (!rest)
                ensureSpace(built.height);
        }
        placeBody(built);
    }

    void placeBody(BuiltBand &built)
    {
        place(built, left(), m_y);
        m_y += built.height;
        m_bodyHasContent = true;
    }

    // Cuts a band that does not fit the rest of the page after the last line of each
    // stretched text that fits: the band keeps what fits and fills the page, the
    // returned band holds the texts' further lines from its top. Nothing, and the
    // band unchanged, when it fits, when no line fits or when another of its
    // objects reaches below the page's body. A rest with no line left is dropped.
    std::optional<BuiltBand> splitToFit(BuiltBand &built)
    {
        // The room is measured from the band's top, like the items' coordinates. With 40 left, a
        // stretched text at top 10 and 50 high is cut at 30, and what follows continues at the top
        // of the next page.
        const double room = bodyBottom() - m_y;
        if (m_reprinting || built.height <= room + Tolerance)
            return {};
        BuiltBand kept;
        BuiltBand rest;
        bool anyCut = false;
        for (qsizetype i = 0; i < built.items.size(); ++i) {
            // Works on a copy, so that giving up further down leaves the band unchanged.
            PreparedItem item = built.items.at(i);
            const QRectF box = extent(item);
            if (box.bottom() <= room + Tolerance) {
                kept.items.append(std::move(item));
                continue;
            }
            if (!built.stretched.contains(i))
                return {};
            std::optional<PreparedItem> further = box.top() < room ? splitItem(item, room - box.top())
                                                                  : std::nullopt;
            anyCut = anyCut || further;
            if (further)
                kept.items.append(std::move(item));
            // A text of which no line fits continues as a whole.
            PreparedItem moved = further ? std::move(*further) : std::move(item);
            // Each remainder moves to the top of the next part on its own, whatever its original
            // offset was.
            translateItem(moved, QPointF(0, -extent(moved).top()));
            if (extent(moved).height() <= Tolerance)
                continue;
            // Recorded with its new index, so that a remainder longer than a whole page can be cut
            // again.
            rest.stretched.append(rest.items.size());
            rest.height = std::max(rest.height, extent(moved).bottom());
            rest.items.append(std::move(moved));
        }
        // If no text could be cut, the whole band should move on instead of leaving its other
        // objects behind.
        if (!anyCut)
            return {};
        kept.height = room;
        built = std::move(kept);
        // The band has already been replaced by its shortened form, exactly as high as the room,
        // so the caller prints it on this page without a break.
        if (rest.items.isEmpty())
            return {};
        return rest;
    }

    // Rows of a band with columns are placed side by side, then below each other.
    void printRow(const Band &band)
    {
        if (band.columns <= 1) {
            printBand(band);
            return;
        }
        // Columns of another data band may still be open, and their cells must not share a row
        // with this band's.
        if (m_columnBand != &band)
            flushColumns();
        BuiltBand built = build(band);
        // Only the first cell of a row may start a new page; the following cells stay beside it at
        // m_columnTop. The cell is built again after a break because its page values have changed.
        if (m_columnIndex == 0) {
            if (ensureSpace(built.height))
                built = build(band);
            m_columnTop = m_y;
            m_columnRowHeight = 0;
        }
        m_columnBand = &band; // after a page break, which closes any open row
        // Without a fixed width the columns share what the gaps leave. For 190 of printable width,
        // three columns and a gap of 5, each is (190 - 10) / 3 = 60 wide and the third starts 130
        // from the left margin.
        const double width = band.columnWidth > 0
            ? band.columnWidth
            : (printableWidth() - (band.columns - 1) * band.columnGap) / band.columns;
        place(built, left() + m_columnIndex * (width + band.columnGap), m_columnTop);
        m_columnRowHeight = std::max(m_columnRowHeight, built.height);
        m_bodyHasContent = true;
        if (++m_columnIndex == band.columns)
            flushColumns();
    }

    void flushColumns()
    {
        // With no open row m_y stays as it is, so this can be called at any time, also twice in a
        // row.
        if (m_columnBand && m_columnIndex > 0)
            m_y = m_columnTop + m_columnRowHeight;
        m_columnBand = nullptr;
        m_columnIndex = 0;
    }

    void insertPageCount()
    {
        const QString total = QString::number(m_result.pages.size());
        for (PreparedPage &page : m_result.pages) {
            for (PreparedItem &item : page.items) {
                if (auto *text = std::get_if<TextItem>(&item))
                    text->text.replace(TotalPagesMark, total);
                else if (auto *rich = std::get_if<RichTextItem>(&item))
                    rich->html.replace(TotalPagesMark, total);
            }
        }
    }

    // --- Data bands -----------------------------------------------------------

    const Band *attached(BandKind kind, const Band &target) const
    {
        for (const Band &band : m_template.bands) {
            if (band.kind == kind && band.target.compare(target.name, Qt::CaseInsensitive) == 0
                && !target.name.isEmpty())
                return &band;
        }
        return nullptr;
    }

    QList<const Band *> groupsOf(const Band &dataBand) const
    {
        // The order in the template is the order of nesting: the first group header is the
        // outermost level.
        QList<const Band *> groups;
        for (const Band &band : m_template.bands) {
            if (band.kind == BandKind::GroupHeader && !dataBand.name.isEmpty()
                && band.target.compare(dataBand.name, Qt::CaseInsensitive) == 0)
                groups.append(&band);
        }
        return groups;
    }

    QList<const Band *> detailsOf(const Band &dataBand) const
    {
        QList<const Band *> details;
        for (const Band &band : m_template.bands) {
            if (band.kind == BandKind::DetailData && !dataBand.name.isEmpty()
                && band.master.compare(dataBand.name, Qt::CaseInsensitive) == 0)
                details.append(&band);
        }
        return details;
    }

    const Band *groupFooter(const Band &group) const
    {
        if (group.name.isEmpty())
            return nullptr;
        for (const Band &band : m_template.bands) {
            if (band.kind == BandKind::GroupFooter
                && band.target.compare(group.name, Qt::CaseInsensitive) == 0)
                return &band;
        }
        return nullptr;
    }

    void openHeader(const Band *header)
    {
        if (!header)
            return;
        // Registered as repeating only after it has printed. Otherwise a page break caused by the
        // header itself would print it twice on the new page.
        printBand(*header);
        if (header->repeat)
            m_repeating.append(header);
    }

    void closeHeader(const Band *header)
    {
        if (header && header->repeat)
            m_repeating.removeOne(header);
    }

    void closeGroups(const QList<const Band *> &groups, qsizetype from)
    {
        // Inner groups close before outer ones. Each footer prints while its header is still
        // registered, so a footer that moves to a new page finds the header repeated above it.
        for (qsizetype level = groups.size() - 1; level >= from; --level) {
            if (const Band *footer = groupFooter(*groups.at(level)))
                printBand(*footer);
            closeHeader(groups.at(level));
        }
    }

    // The row a source stood on before it moved on: group footers, the band's
    // footer and the summary show the values of the last row they close.
    QHash<QString, QVariant> snapshot(const RowSource &source) const
    {
        QHash<QString, QVariant> row;
        for (const QString &name : source.fieldNames())
            row.insert(name.toCaseFolded(), source.value(name));
        return row;
    }

    QStringList groupKeys(const QList<const Band *> &groups)
    {
        QStringList keys;
        for (const Band *group : groups)
            keys.append(group->condition.evaluate(*this));
        return keys;
    }

    void openGroups(const QList<const Band *> &groups, qsizetype from, bool firstRow)
    {
        for (qsizetype level = from; level < groups.size(); ++level) {
            const Band *group = groups.at(level);
            // The break comes before the reset and the header, so the header lands on the new
            // page. The band's first row is exempt, which keeps the first group directly below the
            // band's header.
            if (group->startNewPage && !firstRow)
                breakPage();
            resetAggregates(group);
            resetAggregates(groupFooter(*group));
            openHeader(group);
        }
    }

    void runDataBand(const Band &band)
    {
        RowSource *source = sourceFor(band.dataset, true);
        if (!source) {
            warn(u"Die Datenquelle „%1“ ist nicht verbunden; das Band bleibt leer."_s.arg(band.dataset));
            return;
        }
        // A row frozen by an earlier run over this source would hide the rows read now.
        m_lastRows.remove(source);
        if (!band.currentRowOnly)
            source->first();
        // Without rows nothing is printed, not even the band's header and footer.
        if (source->eof())
            return;
        const Band *header = attached(BandKind::Header, band);
        const Band *footer = attached(BandKind::Footer, band);
        resetAggregates(&band);
        resetAggregates(header);
        resetAggregates(footer);
        openHeader(header);
        const QList<const Band *> groups = groupsOf(band);
        QStringList keys = groupKeys(groups);
        openGroups(groups, 0, true);
        // A stack, since detail bands run inside their master's loop and count their own lines.
        m_lines.append(0);
        // Page numbers start at 1, so 0 never matches and the first row does not force a page
        // break.
        int pageOfLastRow = 0;
        while (true) {
            ++m_lines.last();
            // Each row on a page of its own; a group header that just began a page shares it.
            if (band.startNewPage && pageOfLastRow == m_pageNumber)
                breakPage();
            printRow(band);
            pageOfLastRow = m_pageNumber;
            // Fed after printing: if the row had to move to a new page, the old page's footer has
            // been printed without it.
            feedAggregates(band);
            for (const Band *detail : detailsOf(band))
                runDataBand(*detail);
            if (band.currentRowOnly)
                break;
            const QHash<QString, QVariant> lastRow = snapshot(*source);
            source->next();
            if (source->eof()) {
                // The row stays frozen after the loop, because the footers below and the summary
                // still read this source although it has run out of rows.
                m_lastRows.insert(source, lastRow);
                break;
            }
            const QStringList current = groupKeys(groups);
            // Finds the outermost group whose key changed; all levels inside it change as well.
            // From (A, X) to (B, X) this gives 0 and both groups close, from (A, X) to (A, Y) it
            // gives 1 and only the inner one does.
            qsizetype changed = 0;
            while (changed < groups.size() && current.at(changed) == keys.at(changed))
                ++changed;
            if (changed < groups.size()) {
                // Closing footers must see the old row and opening headers the new one, so the
                // frozen row is in force only between these two calls.
                m_lastRows.insert(source, lastRow);
                closeGroups(groups, changed);
                m_lastRows.remove(source);
                openGroups(groups, changed, false);
            }
            keys = current;
        }
        closeGroups(groups, 0);
        m_lines.removeLast();
        if (footer)
            printBand(*footer);
        closeHeader(header);
    }

    void warn(const QString &text)
    {
        // The same problem usually occurs again on each row; it is reported once per run.
        if (m_warned.contains(text))
            return;
        m_warned.insert(text);
        m_result.warnings.append(text);
    }

    const ReportTemplate &m_template;
    ReportData &m_data;
    PreparedReport m_result;
    QSizeF m_pageSize;
    const Band *m_pageFooter = nullptr;
    const Band *m_firstMaster = nullptr;

    int m_pageNumber = 0;
    double m_y = 0;
    bool m_bodyHasContent = false;
    bool m_reprinting = false;
    // Headers of the data bands and groups now open, outermost first, which is also the order in
    // which startPage prints them again.
    QList<const Band *> m_repeating;
    QList<int> m_lines;

    const Band *m_columnBand = nullptr;
    int m_columnIndex = 0;
    double m_columnTop = 0;
    double m_columnRowHeight = 0;

    QHash<const AggregateCall *, Accumulator> m_accumulators;
    QHash<const Band *, QList<const AggregateCall *>> m_feeds;
    QHash<const Band *, QList<const AggregateCall *>> m_resets;

    std::unique_ptr<ReadOnlyDatabase> m_readOnly;
    // A std::map because its values are move-only and its iterators survive insertions: evaluating
    // a query's parameters may run another query while sourceFor holds an iterator.
    std::map<QString, std::unique_ptr<MemoryRowSource>> m_queryResults;
    QHash<QString, QImage> m_pictures;
    QHash<const RowSource *, QHash<QString, QVariant>> m_lastRows;
    QSet<QString> m_evaluating;
    QSet<QString> m_warned;
};

} // namespace

PreparedReport ReportEngine::prepare(const ReportTemplate &reportTemplate, ReportData &data)
{
    // The sources in `data` are moved along by the run and are left where it ended, which is why
    // the parameter is not const.
    return Layouter(reportTemplate, data).run();
}

} // namespace kalvero::report
