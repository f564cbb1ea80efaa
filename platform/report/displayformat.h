#pragma once

#include <QString>
#include <QVariant>

namespace kalvero::report {

// Turns a value into the text a report prints, in German notation.
//
// Number patterns: "#,##0.00", "0.000", "#,##0.00 €"; ',' asks for thousands
// grouping, '.' marks the decimals ('0' always printed, '#' only when not zero);
// text before and after the digits is kept. Up to three sections separated by
// ';' give the forms for positive, negative and zero values.
// Date patterns use Qt's letters: "dd.MM.yyyy", "dd.MM.yyyy hh:mm".
// Yes/no values take a pattern "text for yes;text for no".
// Without a pattern numbers print in their shortest exact form with a decimal
// comma, dates as dd.MM.yyyy (with the time when it is not midnight).
class DisplayFormat
{
public:
    DisplayFormat() = default;
    explicit DisplayFormat(QString pattern);

    QString pattern() const
    {
        return m_pattern;
    }
    bool isEmpty() const
    {
        return m_pattern.isEmpty();
    }
    QString apply(const QVariant &value) const;

private:
    QString m_pattern;
};

} // namespace kalvero::report
