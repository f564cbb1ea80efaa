#pragma once

#include <QString>
#include <stdexcept>

namespace kalvero {

// Base of the platform layers' exceptions. The message is meant for the user
// (short, German where a window shows it directly); what() holds it as UTF-8.
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &message);
    QString message() const;
};

// The German reason for an operating-system error number (errno), for messages that name
// a file and why it failed; an uncommon number is given with the system's own text.
QString systemErrorText(int code);

} // namespace kalvero
