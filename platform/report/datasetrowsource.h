#pragma once

#include "platform/report/rowsource.h"

#include <QPointer>

namespace kalvero::db {
class Dataset;
}

namespace kalvero::report {

// A dataset of the program as a report's data source. The report scrolls the
// dataset itself, so detail datasets follow their master as usual (suspending
// the bound views would suspend that too); the dataset returns to its row when
// the source ends. A closed dataset counts as empty.
class DatasetRowSource : public RowSource
{
public:
    explicit DatasetRowSource(db::Dataset &dataset);
    ~DatasetRowSource() override;
    DatasetRowSource(const DatasetRowSource &) = delete;
    DatasetRowSource &operator=(const DatasetRowSource &) = delete;

    void first() override;
    void next() override;
    bool eof() const override;
    QStringList fieldNames() const override;
    bool hasField(const QString &name) const override;
    QVariant value(const QString &name) const override;

private:
    bool usable() const;

    QPointer<db::Dataset> m_dataset;
    QVariant m_bookmark;
    bool m_moved = false;
};

} // namespace kalvero::report
