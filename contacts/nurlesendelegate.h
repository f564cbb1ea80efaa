#pragma once

#include <QStyledItemDelegate>

// The cells of a grid that only shows its rows: a check box is shown, but neither a click
// nor the space key ticks it (a view hands those to its delegate whatever its edit triggers).
class NurLesenDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool editorEvent(
        QEvent *, QAbstractItemModel *, const QStyleOptionViewItem &, const QModelIndex &) override
    {
        return false;
    }
};
