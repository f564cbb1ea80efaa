/*
 * Parses report expressions into a tree of nodes and evaluates that tree against an EvalContext.
 * ExpressionReader works by recursive descent with one token of look-ahead, one function per
 * precedence level from "or" down to single operands, and throws ExpressionError on bad input.
 * Fields, variables and aggregates are resolved only at evaluation, through the context. Aggregate
 * calls found while parsing are also listed in the Expression, as plain pointers to objects the
 * tree owns.
 */
#include "platform/report/expression.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace kalvero::report {

ExpressionError::ExpressionError(const QString &message)
    : std::runtime_error(message.toStdString())
{ }

QString ExpressionError::message() const
{
    return QString::fromStdString(what());
}

// Goes by the stored type alone: the text "12" and a Bool are not numeric, which makes
// compareValues() compare them as text.
bool isNumeric(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Never fails: text that is not a number counts as 0, and so does null. Text needs a decimal
// point, so "2.5" is 2.5 but "2,5" is 0.
double toNumber(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok ? number : 0.0;
    }
    return value.toDouble();
}

bool isTrue(const QVariant &value)
{
    if (value.isNull())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumeric(value))
        return value.toDouble() != 0.0;
    const QString text = value.toString().trimmed();
    // Any other text is true. That includes "0.0", because text is not converted to a number here.
    return !text.isEmpty() && text != u"0"_s && text.compare(u"false"_s, Qt::CaseInsensitive) != 0;
}

namespace detail {

struct Node
{
    // Nodes are destroyed through pointers to this base, so the destructor has to be virtual.
    virtual ~Node() = default;
    virtual QVariant evaluate(EvalContext &context) const = 0;
};

} // namespace detail

namespace {

using detail::Node;
using NodePtr = std::unique_ptr<Node>;

struct Literal : Node
{
    explicit Literal(QVariant v)
        : value(std::move(v))
    { }
    QVariant evaluate(EvalContext &) const override
    {
        return value;
    }
    QVariant value;
};

// Holds names only. Each evaluation asks the context anew, so the same tree serves every row, and
// parsing does not notice an unknown field.
struct FieldRef : Node
{
    FieldRef(QString d, QString f)
        : dataset(std::move(d))
        , field(std::move(f))
    { }
    QVariant evaluate(EvalContext &context) const override
    {
        return context.fieldValue(dataset, field);
    }
    QString dataset;
    QString field;
};

struct VariableRef : Node
{
    explicit VariableRef(QString n)
        : name(std::move(n))
    { }
    QVariant evaluate(EvalContext &context) const override
    {
        return context.variableValue(name);
    }
    QString name;
};

struct Negate : Node
{
    explicit Negate(NodePtr o)
        : operand(std::move(o))
    { }
    QVariant evaluate(EvalContext &context) const override
    {
        // Goes through toNumber(), so the text "5" becomes -5 and the result is a double.
        return -toNumber(operand->evaluate(context));
    }
    NodePtr operand;
};

struct Not : Node
{
    explicit Not(NodePtr o)
        : operand(std::move(o))
    { }
    QVariant evaluate(EvalContext &context) const override
    {
        return !isTrue(operand->evaluate(context));
    }
    NodePtr operand;
};

enum class Op { Add, Sub, Mul, Div, Eq, Ne, Lt, Gt, Le, Ge, And, Or };

bool isTemporal(const QVariant &value)
{
    return value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime;
}

// -1, 0, 1: numbers by value, dates by time, everything else as text.
int compareValues(const QVariant &a, const QVariant &b)
{
    if (isNumeric(a) && isNumeric(b)) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // A QDate converts to the start of its day, so it equals a QDateTime at midnight of that day
    // and is smaller than any later time on it.
    if (isTemporal(a) && isTemporal(b)) {
        const QDateTime x = a.toDateTime();
        const QDateTime y = b.toDateTime();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Mixed types land here too: the number 10 against the text "9" compares "10" with "9" and
    // comes out smaller. Upper and lower case differ.
    const int c = a.toString().compare(b.toString());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

struct Binary : Node
{
    Binary(Op o, NodePtr l, NodePtr r)
        : op(o)
        , left(std::move(l))
        , right(std::move(r))
    { }

    QVariant evaluate(EvalContext &context) const override
    {
        // "and" and "or" come first because they must not evaluate the right side when the left
        // one settles the result. They yield a Bool, not one of the operands.
        if (op == Op::And)
            return isTrue(left->evaluate(context)) && isTrue(right->evaluate(context));
        if (op == Op::Or)
            return isTrue(left->evaluate(context)) || isTrue(right->evaluate(context));
        // All other operators need both sides, evaluated left before right.
        const QVariant a = left->evaluate(context);
        const QVariant b = right->evaluate(context);
        switch (op) {
        case Op::Add:
            // Text joins text, as report authors expect from "+".
            if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
                return a.toString() + b.toString();
            // Reached only when neither side is text: 5 + 3 is 8, while '5' + 3 has already
            // returned "53". Null counts as 0.
            return toNumber(a) + toNumber(b);
        case Op::Sub:
            return toNumber(a) - toNumber(b);
        case Op::Mul:
            return toNumber(a) * toNumber(b);
        case Op::Div: {
            const double divisor = toNumber(b);
            // Dividing by zero yields null instead of infinity, which DisplayFormat prints as
            // empty text. A null divisor or one that is not a number arrives here as 0 too.
            if (divisor == 0.0)
                return {};
            return toNumber(a) / divisor;
        }
        case Op::Eq:
            return compareValues(a, b) == 0;
        case Op::Ne:
            return compareValues(a, b) != 0;
        case Op::Lt:
            return compareValues(a, b) < 0;
        case Op::Gt:
            return compareValues(a, b) > 0;
        case Op::Le:
            return compareValues(a, b) <= 0;
        case Op::Ge:
            return compareValues(a, b) >= 0;
        // Both have returned above the switch; the null after it is not reached for them.
        case Op::And:
        case Op::Or:
            break;
        }
        return {};
    }

    Op op;
    NodePtr left;
    NodePtr right;
};

// Evaluates only the chosen branch, so in IIF(a = 0, 0, SUM(b)) the context is not asked for the
// sum when a is 0.
struct Iif : Node
{
    Iif(NodePtr c, NodePtr y, NodePtr n)
        : condition(std::move(c))
        , whenTrue(std::move(y))
        , whenFalse(std::move(n))
    { }
    QVariant evaluate(EvalContext &context) const override
    {
        return isTrue(condition->evaluate(context)) ? whenTrue->evaluate(context)
                                                    : whenFalse->evaluate(context);
    }
    NodePtr condition;
    NodePtr whenTrue;
    NodePtr whenFalse;
};

// Does not compute the total itself: it hands the call to the context, which can get at the
// operand through AggregateCall::argument().
struct AggregateNode : Node
{
    explicit AggregateNode(std::unique_ptr<AggregateCall> c)
        : call(std::move(c))
    { }
    QVariant evaluate(EvalContext &context) const override
    {
        return context.aggregateValue(*call);
    }
    std::unique_ptr<AggregateCall> call;
};

// Single quotes give a String, double quotes a QuotedName. Keywords have no kind of their own;
// they are Name tokens that isWord() recognises where the grammar allows them.
enum class TokenKind { End, Number, String, Name, QuotedName, Symbol };

struct Token
{
    TokenKind kind = TokenKind::End;
    QString text;
    int position = 0;
};

// Each parse function expects its first token in m_token and leaves there the first token it did
// not use; a new one must keep to this. The aggregates list is held by reference and must outlive
// the reader.
class ExpressionReader
{
public:
    ExpressionReader(const QString &text, QList<const AggregateCall *> &aggregates)
        : m_text(text)
        , m_aggregates(aggregates)
    {
        // Loads the first token, so a bad character at the start already throws from the
        // constructor.
        advance();
    }

    NodePtr parse()
    {
        if (m_token.kind == TokenKind::End)
            fail(u"der Ausdruck ist leer"_s);
        NodePtr node = parseOr();
        // parseOr() stops at the first token it cannot use. Without this check "1 2" would
        // silently evaluate to 1.
        if (m_token.kind != TokenKind::End)
            fail(u"unerwartetes „%1“"_s.arg(m_token.text));
        return node;
    }

private:
    [[noreturn]] void fail(const QString &what) const
    {
        // The two-argument arg() replaces both markers in one pass, so a "%2" inside the
        // expression text is left alone.
        throw ExpressionError(u"Ausdruck „%1“: %2."_s.arg(m_text, what));
    }

    bool isWord(const char *word) const
    {
        // Only unquoted names match, in any case: OR is the operator, while "or" in double quotes
        // remains usable as a name.
        return m_token.kind == TokenKind::Name
            && m_token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    bool isSymbol(const char *symbol) const
    {
        return m_token.kind == TokenKind::Symbol && m_token.text == QLatin1String(symbol);
    }

    void expectSymbol(const char *symbol)
    {
        if (!isSymbol(symbol))
            fail(u"„%1“ erwartet"_s.arg(QLatin1String(symbol)));
        advance();
    }

    void advance()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
        // Set to End before reading on, so text that runs out after white space ends the
        // expression cleanly.
        m_token = Token { TokenKind::End, {}, int(m_pos) };
        if (m_pos >= m_text.size())
            return;
        const QChar c = m_text.at(m_pos);
        if (c.isDigit()) {
            const qsizetype start = m_pos;
            // Takes digits and points greedily: "1.2.3" becomes one token, which parsePrimary()
            // rejects as not a number. Signs are not part of it; parseUnary() handles them.
            while (m_pos < m_text.size() && (m_text.at(m_pos).isDigit() || m_text.at(m_pos) == u'.'))
                ++m_pos;
            m_token = { TokenKind::Number, m_text.mid(start, m_pos - start), int(start) };
        } else if (c == u'\'' || c == u'"') {
            m_token = { c == u'\'' ? TokenKind::String : TokenKind::QuotedName, readQuoted(c), int(m_pos) };
        } else if (c.isLetter() || c == u'_') {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size() && (m_text.at(m_pos).isLetterOrNumber() || m_text.at(m_pos) == u'_'))
                ++m_pos;
            m_token = { TokenKind::Name, m_text.mid(start, m_pos - start), int(start) };
        } else {
            static const QStringList twoCharSymbols { u"<="_s, u">="_s, u"<>"_s };
            // Two characters are tried first, otherwise "<=" would be read as "<" followed by a
            // stray "=".
            const QString two = m_text.mid(m_pos, 2);
            const QString symbol = twoCharSymbols.contains(two) ? two : QString(c);
            // Checking the first character is enough, since the two-character symbols start with
            // '<' or '>'.
            if (!u"+-*/=<>(),."_s.contains(symbol.at(0)))
                fail(u"unerwartetes Zeichen „%1“"_s.arg(symbol));
            m_token = { TokenKind::Symbol, symbol, int(m_pos) };
            m_pos += symbol.size();
        }
    }

    // Reads 'text' or "name"; a doubled quote stands for one.
    QString readQuoted(QChar quote)
    {
        QString value;
        ++m_pos;
        while (true) {
            if (m_pos >= m_text.size())
                fail(u"schließendes %1 fehlt"_s.arg(quote));
            const QChar c = m_text.at(m_pos++);
            if (c == quote) {
                // 'it''s' reads as it's: the first quote of the pair is followed by another, so
                // one is added and reading goes on. A quote followed by anything else closes the
                // text.
                if (m_pos < m_text.size() && m_text.at(m_pos) == quote) {
                    value += quote;
                    ++m_pos;
                    continue;
                }
                return value;
            }
            value += c;
        }
    }

    // The lowest precedence level. Each level first parses the next higher one and then collects
    // its own operators, so a or b and c groups as a or (b and c).
    NodePtr parseOr()
    {
        NodePtr node = parseAnd();
        while (isWord("or")) {
            advance();
            node = std::make_unique<Binary>(Op::Or, std::move(node), parseAnd());
        }
        return node;
    }

    NodePtr parseAnd()
    {
        NodePtr node = parseNot();
        while (isWord("and")) {
            advance();
            node = std::make_unique<Binary>(Op::And, std::move(node), parseNot());
        }
        return node;
    }

    NodePtr parseNot()
    {
        if (isWord("not")) {
            advance();
            // Takes in a whole comparison: not a = b means not (a = b). The recursion allows "not
            // not a".
            return std::make_unique<Not>(parseNot());
        }
        return parseComparison();
    }

    NodePtr parseComparison()
    {
        NodePtr node = parseAdditive();
        static const QList<std::pair<QString, Op>> comparisons { { u"="_s, Op::Eq }, { u"<>"_s, Op::Ne },
            { u"<"_s, Op::Lt }, { u">"_s, Op::Gt }, { u"<="_s, Op::Le }, { u">="_s, Op::Ge } };
        for (const auto &[symbol, op] : comparisons) {
            if (m_token.kind == TokenKind::Symbol && m_token.text == symbol) {
                advance();
                // Returns after one comparison, so they do not chain: in a < b < c the second "<"
                // is left over and reported as unexpected.
                return std::make_unique<Binary>(op, std::move(node), parseAdditive());
            }
        }
        return node;
    }

    NodePtr parseAdditive()
    {
        NodePtr node = parseMultiplicative();
        while (isSymbol("+") || isSymbol("-")) {
            const Op op = isSymbol("+") ? Op::Add : Op::Sub;
            advance();
            // The tree so far becomes the left operand, which groups from the left: 10 - 3 - 2 is
            // (10 - 3) - 2 = 5.
            node = std::make_unique<Binary>(op, std::move(node), parseMultiplicative());
        }
        return node;
    }

    NodePtr parseMultiplicative()
    {
        NodePtr node = parseUnary();
        while (isSymbol("*") || isSymbol("/")) {
            const Op op = isSymbol("*") ? Op::Mul : Op::Div;
            advance();
            node = std::make_unique<Binary>(op, std::move(node), parseUnary());
        }
        return node;
    }

    // Binds tighter than "*" and "/", so -a * b is (-a) * b, and 2 * -3 needs no brackets.
    NodePtr parseUnary()
    {
        if (isSymbol("-")) {
            advance();
            return std::make_unique<Negate>(parseUnary());
        }
        return parsePrimary();
    }

    NodePtr parsePrimary()
    {
        // A copy, because advance() overwrites m_token while the old text is still needed.
        const Token token = m_token;
        switch (token.kind) {
        case TokenKind::End:
            // No break is needed here or after the other failures: fail() throws and is declared
            // [[noreturn]].
            fail(u"der Ausdruck endet zu früh"_s);
        case TokenKind::Number: {
            bool ok = false;
            const double number = token.text.toDouble(&ok);
            if (!ok)
                fail(u"„%1“ ist keine Zahl"_s.arg(token.text));
            advance();
            return std::make_unique<Literal>(number);
        }
        case TokenKind::String:
            advance();
            return std::make_unique<Literal>(token.text);
        case TokenKind::Symbol:
            if (token.text == u"(") {
                advance();
                // Brackets start again at the lowest level, so they may hold any expression,
                // including "or".
                NodePtr inner = parseOr();
                expectSymbol(")");
                return inner;
            }
            fail(u"unerwartetes „%1“"_s.arg(token.text));
        case TokenKind::Name:
        case TokenKind::QuotedName:
            break;
        }
        // What follows the name decides its meaning: "(" makes a function call, "." a dataset's
        // field, anything else a variable.
        advance();
        // A name in double quotes is not taken as a function, even when "(" follows.
        if (token.kind == TokenKind::Name && isSymbol("("))
            return parseCall(token.text);
        if (isSymbol(".")) {
            advance();
            if (m_token.kind != TokenKind::Name && m_token.kind != TokenKind::QuotedName)
                fail(u"Feldname nach „%1.“ erwartet"_s.arg(token.text));
            const QString field = m_token.text;
            advance();
            return std::make_unique<FieldRef>(token.text, field);
        }
        return std::make_unique<VariableRef>(token.text);
    }

    NodePtr parseCall(const QString &name)
    {
        advance(); // "("
        const QString upper = name.toUpper();
        // IIF is handled apart because its three arguments become branches of the tree; the
        // functions in the table below go through parseAggregate(). Function names match in any
        // case.
        if (upper == u"IIF") {
            NodePtr condition = parseOr();
            expectSymbol(",");
            NodePtr whenTrue = parseOr();
            expectSymbol(",");
            NodePtr whenFalse = parseOr();
            expectSymbol(")");
            return std::make_unique<Iif>(std::move(condition), std::move(whenTrue), std::move(whenFalse));
        }
        static const QList<std::pair<QString, AggregateCall::Function>> aggregates {
            { u"SUM"_s, AggregateCall::Function::Sum }, { u"COUNT"_s, AggregateCall::Function::Count },
            { u"AVG"_s, AggregateCall::Function::Avg }, { u"MIN"_s, AggregateCall::Function::Min },
            { u"MAX"_s, AggregateCall::Function::Max }
        };
        for (const auto &[functionName, function] : aggregates) {
            if (upper == functionName)
                return parseAggregate(function);
        }
        fail(u"unbekannte Funktion „%1“"_s.arg(name));
    }

    NodePtr parseAggregate(AggregateCall::Function function)
    {
        // SUM(a + SUM(b)) is refused here. The flag needs no reset on failure, as the exception
        // ends this reader.
        if (m_insideAggregate)
            fail(u"Summenfunktionen lassen sich nicht schachteln"_s);
        m_insideAggregate = true;
        NodePtr argument;
        QString band;
        // COUNT takes only an optional band name, as in COUNT() or COUNT(Band), and leaves the
        // argument null. The other functions need an expression and may add the band after a
        // comma; without one the band name stays empty.
        if (function == AggregateCall::Function::Count) {
            if (!isSymbol(")"))
                band = parseBandName();
        } else {
            argument = parseOr();
            if (isSymbol(",")) {
                advance();
                band = parseBandName();
            }
        }
        expectSymbol(")");
        m_insideAggregate = false;
        auto call = std::make_unique<AggregateCall>(function, std::move(argument), band);
        // The pointer stays valid after the move below, since only ownership passes to the node.
        // Should a later token fail, the Expression constructor throws and the list goes with it.
        m_aggregates.append(call.get());
        return std::make_unique<AggregateNode>(std::move(call));
    }

    QString parseBandName()
    {
        if (m_token.kind != TokenKind::Name)
            fail(u"Name eines Datenbands erwartet"_s);
        const QString band = m_token.text;
        advance();
        return band;
    }

    QString m_text;
    qsizetype m_pos = 0;
    Token m_token;
    bool m_insideAggregate = false;
    QList<const AggregateCall *> &m_aggregates;
};

} // namespace

AggregateCall::AggregateCall(Function function, std::unique_ptr<detail::Node> argument, QString dataBand)
    : m_function(function)
    , m_argument(std::move(argument))
    , m_dataBand(std::move(dataBand))
{ }

// Defined here because destroying the argument needs the complete detail::Node, which is declared
// in this file.
AggregateCall::~AggregateCall() = default;

QVariant AggregateCall::argument(EvalContext &context) const
{
    // COUNT has no operand and delivers 1 instead, so adding up the arguments gives the number of
    // rows.
    return m_argument ? m_argument->evaluate(context) : QVariant(1);
}

Expression::Expression(const QString &text)
    : m_text(text.trimmed())
{
    // The reader fills m_aggregates while it builds the tree, and the entries point into m_root.
    // They must not be used after the tree is gone.
    ExpressionReader parser(m_text, m_aggregates);
    m_root = parser.parse();
}

// Defined here for the same reason as the destructor of AggregateCall: the tree can only be
// deleted where detail::Node is complete.
Expression::~Expression() = default;

QVariant Expression::evaluate(EvalContext &context) const
{
    return m_root->evaluate(context);
}

} // namespace kalvero::report
