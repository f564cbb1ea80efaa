/*
 * Feeds a report from a live dataset by moving the dataset's own cursor. The constructor bookmarks
 * the current row, first() and next() note that the cursor was moved, and the destructor goes back
 * only in that case. The dataset is held through a QPointer, so its destruction during the report
 * reads as an empty source.
 */
#include "platform/report/datasetrowsource.h"

#include "platform/db/dataset.h"
#include "platform/db/field.h"

namespace kalvero::report {

DatasetRowSource::DatasetRowSource(db::Dataset &dataset)
    : m_dataset(&dataset)
{
    if (usable())
        m_bookmark = m_dataset->bookmark();
}

DatasetRowSource::~DatasetRowSource()
{
    if (!m_dataset)
        return;
    try {
        if (m_moved && m_bookmark.isValid() && usable())
            m_dataset->gotoBookmark(m_bookmark);
    } catch (...) {
        // The row the dataset stood on may be gone; it then stays where the report left it.
    }
}

bool DatasetRowSource::usable() const
{
    return m_dataset && m_dataset->active();
}

void DatasetRowSource::first()
{
    if (!usable())
        return;
    m_moved = true;
    m_dataset->first();
}

void DatasetRowSource::next()
{
    if (!usable())
        return;
    m_moved = true;
    m_dataset->next();
}

bool DatasetRowSource::eof() const
{
    // An unusable dataset reports its end at once, so a loop over the rows stops although next()
    // does nothing.
    return !usable() || m_dataset->isEmpty() || m_dataset->eof();
}

QStringList DatasetRowSource::fieldNames() const
{
    QStringList names;
    if (!m_dataset)
        return names;
    // Needs no open dataset, unlike value().
    for (const db::Field *field : m_dataset->fields())
        names.append(field->name());
    return names;
}

bool DatasetRowSource::hasField(const QString &name) const
{
    return m_dataset && m_dataset->findField(name);
}

QVariant DatasetRowSource::value(const QString &name) const
{
    if (!usable() || m_dataset->isEmpty())
        return {};
    const db::Field *field = m_dataset->findField(name);
    return field ? field->value() : QVariant();
}

} // namespace kalvero::report
