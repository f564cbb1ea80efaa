/*
 * Presents a dataset to Qt's item views as a table of its visible fields. Reads go from a view's
 * column through the column map to a field, then to the dataset for the cell value. Dataset
 * signals travel the other way and become model resets, row insertions, row removals and data
 * changes. Two things are cached between resets: the column map and the row count. Calls that
 * change the dataset run through one wrapper that turns exceptions into a false result.
 */
#include "datasetmodel.h"

#include "displayformat.h"
#include "errors.h"

namespace kalvero::db {

DatasetModel::DatasetModel(Dataset *dataset, QObject *parent)
    : QAbstractTableModel(parent)
    , m_dataset(dataset)
{
    rebuildColumns();
    connect(dataset, &Dataset::dataReset, this, &DatasetModel::reset);
    connect(dataset, &Dataset::rowChanged, this, [this](int row) {
        // The column check matters because with no visible field the last index would be column
        // -1, which is invalid.
        if (row >= 0 && row < rowCount() && !m_columns.isEmpty())
            emit dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
    });
    // The row count is read once per reset; before that there is nothing to move.
    connect(dataset, &Dataset::rowAboutToBeInserted, this, [this](int row) {
        if (m_rowCount >= 0)
            beginInsertRows({}, row, row);
    });
    connect(dataset, &Dataset::rowInserted, this, [this] {
        if (m_rowCount >= 0) {
            // The count changes between begin and end, so views that ask for rowCount() during
            // endInsertRows() already get the new number. With 10 rows cached, they read 11.
            ++m_rowCount;
            endInsertRows();
        }
    });
    connect(dataset, &Dataset::rowAboutToBeRemoved, this, [this](int row) {
        if (m_rowCount >= 0)
            beginRemoveRows({}, row, row);
    });
    connect(dataset, &Dataset::rowRemoved, this, [this] {
        if (m_rowCount >= 0) {
            --m_rowCount;
            endRemoveRows();
        }
    });
    connect(dataset, &Dataset::currentChanged, this,
        [this] { emit currentRowChanged(m_dataset ? m_dataset->viewCurrentRow() : -1); });
}

Dataset *DatasetModel::dataset() const
{
    return m_dataset;
}

Field *DatasetModel::fieldAt(int column) const
{
    if (!m_dataset || column < 0 || column >= m_columns.size())
        return nullptr;
    const QList<Field *> fields = m_dataset->fields();
    const int index = m_columns.at(column);
    // Columns and field indexes differ once a field is hidden: with field 1 of 0, 1, 2 hidden, the
    // map is 0, 2 and column 1 gives field 2. The bounds test covers a field list that has become
    // shorter since the map was built.
    return index < fields.size() ? fields.at(index) : nullptr;
}

int DatasetModel::columnOf(const QString &fieldName) const
{
    for (qsizetype c = 0; c < m_columns.size(); ++c) {
        if (fieldAt(int(c))->name().compare(fieldName, Qt::CaseInsensitive) == 0)
            return int(c);
    }
    return -1;
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent has no rows.
    if (parent.isValid() || !m_dataset)
        return 0;
    // Asked once per reset: the count of a large table is one COUNT(*), the rows come by pages.
    if (m_rowCount < 0)
        m_rowCount = m_dataset->viewRowCount();
    return m_rowCount;
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    // A field found here also proves that the dataset still exists, so the cases below use
    // m_dataset without another test.
    const Field *f = fieldAt(index.column());
    if (!f)
        return {};
    switch (role) {
    case Qt::DisplayRole: {
        // A Bool cell gives no text because its check state shows the value; a null value appears
        // unchecked.
        if (f->type() == ColumnType::Bool)
            return {};
        return formatDisplay(m_dataset->viewValue(index.row(), f->index()), f->type(), f->displayFormat());
    }
    case Qt::EditRole:
    case ValueRole:
        return m_dataset->viewValue(index.row(), f->index());
    case Qt::CheckStateRole:
        if (f->type() != ColumnType::Bool)
            return {};
        return m_dataset->viewValue(index.row(), f->index()).toBool() ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        if (f->type() == ColumnType::Double || f->type() == ColumnType::Currency || isIntegerType(f->type()))
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case FieldNameRole:
        return f->name();
    default:
        return {};
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        const Field *f = fieldAt(section);
        if (f && role == Qt::DisplayRole)
            return f->displayLabel();
        if (f && role == FieldNameRole)
            return f->name();
        return {};
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    const Field *f = index.isValid() ? fieldAt(index.column()) : nullptr;
    // A Bool field is toggled by its check box and gets no text editor.
    if (f && !f->readOnly())
        flags |= f->type() == ColumnType::Bool ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return flags;
}

bool DatasetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    Field *f = fieldAt(index.column());
    if (!f || f->readOnly())
        return false;
    const bool check = role == Qt::CheckStateRole && f->type() == ColumnType::Bool;
    if (role != Qt::EditRole && role != ValueRole && !check)
        return false;
    return guarded([&] {
        // The row must become current before edit() and setValue(), since both act on the
        // dataset's current row. The value is not posted here; that waits for submit().
        m_dataset->moveToViewRow(index.row());
        m_dataset->edit();
        // A check box sends a Qt::CheckState, so 2 stores true while 0 and 1 store false.
        f->setValue(check ? QVariant(value.toInt() == Qt::Checked) : value);
    });
}

void DatasetModel::sort(int column, Qt::SortOrder order)
{
    const Field *f = fieldAt(column);
    // A calculated field is computed per row by a handler, so the statement has no column to order
    // by.
    if (!f || f->calculated())
        return;
    guarded([&] {
        m_dataset->setSort(f->name() + (order == Qt::DescendingOrder ? QStringLiteral(" DESC") : QString()));
    });
}

bool DatasetModel::submit()
{
    return !m_dataset || guarded([&] { m_dataset->post(); });
}

void DatasetModel::revert()
{
    if (m_dataset)
        guarded([&] { m_dataset->cancel(); });
}

QHash<int, QByteArray> DatasetModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractTableModel::roleNames();
    names.insert(FieldNameRole, "fieldName");
    names.insert(ValueRole, "value");
    return names;
}

bool DatasetModel::guarded(const std::function<void()> &work)
{
    // Called from views and delegates inside Qt's event loop, where no exception may pass:
    // whatever a rule or the data layer throws ends here, and the row stays as the failed
    // call left it (a refused post keeps it in edit).
    try {
        work();
        // An Abort returns false like other failures but emits no message.
        return true;
    } catch (const Abort &) {
    } catch (const std::exception &e) {
        emit failed(userMessage(e));
    }
    return false;
}

void DatasetModel::rebuildColumns()
{
    m_columns.clear();
    if (!m_dataset)
        return;
    for (const Field *f : m_dataset->fields()) {
        // Visibility is read here alone, so showing or hiding a field reaches the views at the
        // next reset.
        if (f->visible())
            m_columns << f->index();
    }
}

void DatasetModel::reset()
{
    beginResetModel();
    // -1 marks the count as unknown; the next rowCount() asks the dataset again. Both caches
    // change inside the reset, so views never combine old columns with new rows.
    m_rowCount = -1;
    rebuildColumns();
    endResetModel();
}

} // namespace kalvero::db
