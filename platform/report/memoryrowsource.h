#pragma once

#include "platform/report/rowsource.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

namespace kalvero::report {

// Rows held in memory: the result of a template's query, or rows a caller builds.
class MemoryRowSource : public RowSource
{
public:
    explicit MemoryRowSource(QStringList columns);

    // The values in column order.
    void addRow(QVariantList values);
    qsizetype rowCount() const
    {
        return m_rows.size();
    }

    void first() override;
    void next() override;
    bool eof() const override;
    QStringList fieldNames() const override
    {
        return m_columns;
    }
    bool hasField(const QString &name) const override;
    QVariant value(const QString &name) const override;

private:
    qsizetype column(const QString &name) const;

    QStringList m_columns;
    QList<QVariantList> m_rows;
    qsizetype m_current = 0;
};

} // namespace kalvero::report
