/*
 * Keeps a row's raw values beside lazily converted ones; reading and comparing fill the same
 * cache, which set() writes directly.
 */
#include "record.h"

#include "values.h"

namespace kalvero::db {

Record::Record(QList<ColumnType> types, QVariantList raw)
    : m_types(std::move(types))
    , m_raw(std::move(raw))
    , m_values(m_types.size())
    , m_converted(m_types.size(), false)
{ }

qsizetype Record::size() const
{
    return m_types.size();
}

const QVariant &Record::at(qsizetype index) const
{
    // The flag, not the value, marks a finished conversion, so a null result isn't converted
    // again.
    if (!m_converted.at(index)) {
        m_values[index] = fromDb(index < m_raw.size() ? m_raw.at(index) : QVariant(), m_types.at(index));
        m_converted[index] = true;
    }
    return m_values.at(index);
}

void Record::set(qsizetype index, const QVariant &value)
{
    m_values[index] = value;
    m_converted[index] = true;
}

bool Record::same(qsizetype index, const Record &other) const
{
    // Copied Qt lists share one buffer until changed, so equal pointers mean the same stored row.
    if (!m_converted.at(index) && !other.m_converted.at(index)
        && m_raw.constData() == other.m_raw.constData())
        return true;
    const QVariant &a = at(index);
    const QVariant &b = other.at(index);
    return a.isNull() == b.isNull() && (a.isNull() || a == b);
}

void Record::clear()
{
    *this = Record();
}

} // namespace kalvero::db
