#pragma once

#include "platform/report/preparedreport.h"
#include "platform/report/reporttemplate.h"
#include "platform/report/rowsource.h"

#include <QDateTime>
#include <QHash>
#include <QSqlDatabase>
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>

namespace kalvero::report {

// Everything a template reads from outside: its data sources by the names it
// uses for them, the variables the caller answers, the main database for the
// template's own queries, and the clock.
class ReportData
{
public:
    ReportData() = default;
    ReportData(ReportData &&) = default;
    ReportData &operator=(ReportData &&) = default;

    // A later source of the same name replaces the earlier one.
    void addSource(const QString &name, std::unique_ptr<RowSource> source);
    RowSource *source(const QString &name) const;

    void setVariable(const QString &name, const QVariant &value);
    bool hasVariable(const QString &name) const;
    QVariant variable(const QString &name) const;

    QSqlDatabase database; // invalid: the template may hold no queries
    QStringList pictureFolders; // searched for picture files after the template's own folder
    QDateTime now; // the report's [Date] and [Time]

private:
    std::map<QString, std::unique_ptr<RowSource>> m_sources; // by folded name
    QHash<QString, QVariant> m_variables; // by folded name
};

// Lays a template out into pages.
//
// Bands: the title on the first page, the page header at the top and the page
// footer at the bottom of every page, each master data band once per row of its
// source with its group headers and footers, header and footer, its detail data
// bands once per master row, the summary at the end. A band that does not fit on
// the page starts a new one, unless its stretched texts can be cut between their
// lines: then it fills the page and its texts continue on the next pages.
class ReportEngine
{
public:
    // Throws ReportError when a template query cannot run.
    static PreparedReport prepare(const ReportTemplate &reportTemplate, ReportData &data);
};

} // namespace kalvero::report
