#pragma once

#include "platform/report/preparedreport.h"
#include "testenv.h"

#include <QStringList>

// Shared by the report engine's tests.
namespace kalvero::report::test {

// The texts of a page or a whole report in the order they were laid out.
inline QStringList texts(const PreparedPage &page)
{
    QStringList result;
    for (const PreparedItem &item : page.items) {
        if (const auto *text = std::get_if<TextItem>(&item))
            result.append(text->text);
    }
    return result;
}

inline QStringList texts(const PreparedReport &report)
{
    QStringList result;
    for (const PreparedPage &page : report.pages)
        result.append(texts(page));
    return result;
}

// A template or data file of this folder's data/ folder.
inline QString dataFile(const QString &name)
{
    return kalvero::test::sourceDir() + QStringLiteral("/tests/platform/report/data/") + name;
}

} // namespace kalvero::report::test
