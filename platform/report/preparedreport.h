#pragma once

#include "platform/report/reporttemplate.h"

#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QSizeF>
#include <QStringList>
#include <variant>

namespace kalvero::report {

// A report laid out into pages: every object placed in millimetres from the
// page's top left corner, every expression replaced by its text. Painting it
// needs no data any more, so the preview, the printer and the PDF writer all
// show the same pages.
struct TextItem
{
    Box box;
    QString text;
    QFont font;
    QColor color;
    Qt::Alignment alignment;
    bool wrap = true;
    double padding = 0;
};

struct RichTextItem
{
    Box box;
    QString html;
    QFont font;
    double padding = 0;
    // A later part of a text split across pages: the millimetres of the laid-out
    // text above this part, which the box shows from its top on.
    double offset = 0;
};

struct PictureItem
{
    Box box;
    QImage image;
    PictureObject::Fit fit = PictureObject::Fit::KeepAspect;
};

struct LineItem
{
    LineObject line;
};

struct FrameItem
{
    Box box;
};

using PreparedItem = std::variant<TextItem, RichTextItem, PictureItem, LineItem, FrameItem>;

struct PreparedPage
{
    QList<PreparedItem> items;
};

struct PreparedReport
{
    QString title;
    PageSetup page;
    QImage background; // printed under every page when asked for
    QList<PreparedPage> pages;
    QStringList warnings; // fields that were missing and the like, each once
};

} // namespace kalvero::report
