#pragma once

#include "tableinfo.h"

#include <QList>
#include <QVariant>

namespace kalvero::db {

// The values of one row as its fields see them (fromDb() of the stored form), each converted
// when it is first read. A wide row (stamm has some 150 columns, two dozen of them dates, and
// a local date asks the system's time-zone rules) then costs a walk or a post only the
// columns that are read or set, not all of them each time a row becomes current.
class Record
{
public:
    Record() = default;
    // types: the fields' types in their order; raw: the stored values of the first fields
    // (the fields after them, such as calculated ones, start as null).
    Record(QList<ColumnType> types, QVariantList raw);

    qsizetype size() const;
    const QVariant &at(qsizetype index) const;
    void set(qsizetype index, const QVariant &value); // already in the field's type
    // Whether both records hold the same value there; values that neither has converted yet
    // and that come from the same stored row compare without a conversion.
    bool same(qsizetype index, const Record &other) const;
    void clear();

private:
    QList<ColumnType> m_types;
    QVariantList m_raw;
    mutable QVariantList m_values;
    mutable QList<bool> m_converted;
};

} // namespace kalvero::db
