#pragma once

#include "platform/report/reporttemplate.h"

#include <QString>
#include <stdexcept>

namespace kalvero::report {

// A template that cannot be read or used: names the file and the line, in German.
class TemplateError : public std::runtime_error
{
public:
    TemplateError(QString fileName, int line, QString text);

    QString fileName() const
    {
        return m_fileName;
    }
    int line() const
    {
        return m_line;
    } // 0 when the error concerns the whole file
    QString text() const
    {
        return m_text;
    }
    QString message() const;

private:
    QString m_fileName;
    int m_line;
    QString m_text;
};

// Reads the text form of a report template (see docs/reports.md).
class TemplateParser
{
public:
    // fileName only names the template in error messages and anchors relative pictures.
    static ReportTemplate parse(const QString &text, const QString &fileName);
    static ReportTemplate load(const QString &path);
};

} // namespace kalvero::report
