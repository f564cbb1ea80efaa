#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <stdexcept>

namespace kalvero::report {

class AggregateCall;

// What an expression asks of the report while it is evaluated: the current row's
// fields, the variables and the running aggregates.
class EvalContext
{
public:
    virtual ~EvalContext() = default;
    virtual QVariant fieldValue(const QString &dataset, const QString &field) = 0;
    virtual QVariant variableValue(const QString &name) = 0;
    virtual QVariant aggregateValue(const AggregateCall &call) = 0;
};

// A syntax error in an expression; the text is German and names the expression.
class ExpressionError : public std::runtime_error
{
public:
    explicit ExpressionError(const QString &message);
    QString message() const;
};

namespace detail {
struct Node;
}

// One SUM, COUNT, AVG, MIN or MAX call. The layout engine accumulates it over the
// rows of a data band and answers it through EvalContext::aggregateValue.
class AggregateCall
{
public:
    enum class Function { Sum, Count, Avg, Min, Max };

    AggregateCall(Function function, std::unique_ptr<detail::Node> argument, QString dataBand);
    ~AggregateCall();

    Function function() const
    {
        return m_function;
    }
    // The data band named as second argument; empty means the band of the scope.
    QString dataBand() const
    {
        return m_dataBand;
    }
    // The argument's value for the current row (1 for COUNT without argument).
    QVariant argument(EvalContext &context) const;

private:
    Function m_function;
    std::unique_ptr<detail::Node> m_argument;
    QString m_dataBand;
};

// A parsed expression as written between square brackets in a template:
//   dataset.field, variable, 'text', 12.5, + - * /, = <> < > <= >=, and or not,
//   IIF(condition, a, b), SUM/AVG/MIN/MAX(expression[, databand]), COUNT([databand]).
// Names are matched without regard to case.
class Expression
{
public:
    explicit Expression(const QString &text); // throws ExpressionError
    ~Expression();
    Expression(const Expression &) = delete;
    Expression &operator=(const Expression &) = delete;

    QString text() const
    {
        return m_text;
    }
    QVariant evaluate(EvalContext &context) const;
    const QList<const AggregateCall *> &aggregates() const
    {
        return m_aggregates;
    }

private:
    QString m_text;
    std::unique_ptr<detail::Node> m_root;
    QList<const AggregateCall *> m_aggregates;
};

// Value helpers shared by the evaluator and the layout engine.
bool isNumeric(const QVariant &value);
double toNumber(const QVariant &value);
bool isTrue(const QVariant &value);

} // namespace kalvero::report
