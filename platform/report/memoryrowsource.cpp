/*
 * Holds finished rows in a list and walks them with one shared cursor, so first() has to run again
 * before a second pass.
 */
#include "platform/report/memoryrowsource.h"

namespace kalvero::report {

MemoryRowSource::MemoryRowSource(QStringList columns)
    : m_columns(std::move(columns))
{ }

void MemoryRowSource::addRow(QVariantList values)
{
    // With three columns, a row of two values gains an invalid QVariant and one of four loses its
    // last, so value() can index every stored row.
    values.resize(m_columns.size());
    m_rows.append(std::move(values));
}

void MemoryRowSource::first()
{
    m_current = 0;
}

void MemoryRowSource::next()
{
    if (m_current < m_rows.size())
        ++m_current;
}

bool MemoryRowSource::eof() const
{
    return m_current >= m_rows.size();
}

bool MemoryRowSource::hasField(const QString &name) const
{
    return column(name) >= 0;
}

QVariant MemoryRowSource::value(const QString &name) const
{
    const qsizetype index = column(name);
    if (index < 0 || eof())
        return {};
    return m_rows.at(m_current).at(index);
}

qsizetype MemoryRowSource::column(const QString &name) const
{
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace kalvero::report
