#pragma once

#include "platform/report/displayformat.h"
#include "platform/report/expression.h"

#include <QColor>
#include <QFont>
#include <QLineF>
#include <QList>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <memory>
#include <variant>

namespace kalvero::report {

// A text with embedded [expressions], parsed once when the template is read.
// "[[" stands for a literal "[".
class TextTemplate
{
public:
    TextTemplate() = default;
    explicit TextTemplate(const QString &text); // throws ExpressionError

    bool isEmpty() const
    {
        return m_parts.isEmpty();
    }
    QList<const AggregateCall *> aggregates() const;

    // Every expression's value through the display format, joined with the literal text.
    QString evaluate(EvalContext &context, const DisplayFormat &format = {}, bool escapeHtml = false) const;
    // A template that is one expression gives that expression's raw value (a picture's
    // bytes, a field's rich text); any other gives its text.
    QVariant evaluateValue(EvalContext &context) const;

private:
    struct Part
    {
        QString literal;
        std::shared_ptr<const Expression> expression;
    };
    QList<Part> m_parts;
};

// Lengths are millimetres; an object's position is relative to its band's top left.
struct Borders
{
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
    double width = 0.2;
    QColor color = Qt::black;

    bool any() const
    {
        return left || top || right || bottom;
    }
};

struct Box
{
    QRectF rect;
    Borders borders;
    QColor fill; // invalid: transparent
};

struct TextObject
{
    Box box;
    TextTemplate text;
    QFont font;
    QColor color = Qt::black;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wrap = true;
    bool stretch = false;
    double padding = 0; // space between the box's edge and its text
    DisplayFormat format;
};

struct RichTextObject
{
    Box box;
    TextTemplate html; // the template's own HTML; field values in it are escaped
    TextTemplate source; // or a field that holds a whole rich text (HTML) or plain text
    QFont font;
    bool stretch = false;
    double padding = 0;
};

struct PictureObject
{
    enum class Fit { KeepAspect, Stretch };
    Box box;
    TextTemplate file; // a picture file, relative to the template's folder or a picture folder
    TextTemplate source; // or a field holding the picture's bytes
    Fit fit = Fit::KeepAspect;
};

struct LineObject
{
    QLineF line;
    double width = 0.2;
    QColor color = Qt::black;
    Qt::PenStyle style = Qt::SolidLine;
};

struct FrameObject
{
    Box box;
};

using ReportObject = std::variant<TextObject, RichTextObject, PictureObject, LineObject, FrameObject>;

enum class BandKind {
    Title,
    PageHeader,
    PageFooter,
    Summary,
    MasterData,
    DetailData,
    Header,
    Footer,
    GroupHeader,
    GroupFooter
};

struct Band
{
    BandKind kind = BandKind::Title;
    int line = 0; // where the band starts in the template file
    QString name;
    double height = 0;
    QList<ReportObject> objects;

    // Data bands.
    QString dataset;
    QString master; // detail data: the name of its master band
    bool currentRowOnly = false; // print the source's current row only
    bool startNewPage
        = false; // data band: each row after the first; group header: each group after the first
    int columns = 1; // label sheets: rows placed side by side
    double columnWidth = 0; // 0: the printable width shared evenly
    double columnGap = 0;

    // Header, footer, group header and group footer: the data band or group they belong to.
    QString target;
    TextTemplate condition; // group header: a new group starts where this text changes
    bool repeat = false; // header and group header: printed again at the top of each new page
    bool onFirstPage = true; // page header

    bool isData() const
    {
        return kind == BandKind::MasterData || kind == BandKind::DetailData;
    }
};

struct Query
{
    QString name;
    QString sql;
    QList<std::pair<QString, TextTemplate>> parameters; // :name -> value
    int line = 0;
};

struct Variable
{
    QString name;
    TextTemplate value;
};

struct PageSetup
{
    QPageSize size { QPageSize::A4 };
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QMarginsF margins { 20, 15, 15, 15 }; // left, top, right, bottom
    QString background; // picture file printed under every page

    QSizeF sizeMillimetres() const;
    QPageLayout layout() const; // without margins: reports position everything themselves
};

struct ReportTemplate
{
    QString fileName;
    QString title;
    QFont font;
    PageSetup page;
    QList<Query> queries;
    QList<Variable> variables;
    QList<Band> bands;

    const Band *band(BandKind kind) const;
    const Band *dataBand(const QString &name) const;
    const Query *query(const QString &name) const;
};

// "Arial 10 bold italic underline": the family, then size and styles in any order.
QFont parseFont(const QString &text, const QFont &base, bool *ok);

} // namespace kalvero::report
