#pragma once

#include "dataset.h"

#include <QAbstractTableModel>
#include <QPointer>

namespace kalvero::db {

// A grid's view of a dataset: columns are the visible fields, headers their display
// labels, cells their display texts. Edits go through the dataset's edit/post cycle:
// setData() puts the row into edit, submit() posts, revert() cancels. A click on a
// column title sorts by re-running the statement. Works with QDataWidgetMapper (use
// its ManualSubmit policy and connect currentRowChanged to setCurrentIndex).
class DatasetModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Role {
        FieldNameRole = Qt::UserRole + 1, // the field's name (header and cells)
        ValueRole, // the field's value in its Qt type (as Qt::EditRole)
    };
    Q_ENUM(Role)

    explicit DatasetModel(Dataset *dataset, QObject *parent = nullptr);

    Dataset *dataset() const;
    Field *fieldAt(int column) const;
    int columnOf(const QString &fieldName) const; // -1 when not shown

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    bool submit() override;
    void revert() override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void currentRowChanged(int row);
    // An edit, post or sort started from a view failed; the German message is for the user.
    // A silent abort reports nothing.
    void failed(const QString &message);

private:
    void rebuildColumns();
    void reset();
    bool guarded(const std::function<void()> &work);

    QPointer<Dataset> m_dataset;
    QList<int> m_columns; // field indexes of the visible fields
    mutable int m_rowCount = -1;
};

} // namespace kalvero::db
