#pragma once

#include <QString>
#include <stdexcept>

namespace kalvero::report {

// A report that cannot be produced (a template query that fails, a PDF that
// cannot be written); the text is German and can be shown as it is.
class ReportError : public std::runtime_error
{
public:
    explicit ReportError(const QString &message)
        : std::runtime_error(message.toStdString())
    { }
    QString message() const
    {
        return QString::fromStdString(what());
    }
};

} // namespace kalvero::report
