#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace kalvero::report {

// The rows a report reads from one data source: a dataset of the program, the
// result of a template's own query, or rows a caller builds. Field names are
// matched without regard to case.
class RowSource
{
public:
    virtual ~RowSource() = default;

    virtual void first() = 0;
    virtual void next() = 0;
    virtual bool eof() const = 0;
    virtual QStringList fieldNames() const = 0;
    virtual bool hasField(const QString &name) const = 0;
    // The current row's value; null when there is no current row.
    virtual QVariant value(const QString &name) const = 0;
};

} // namespace kalvero::report
