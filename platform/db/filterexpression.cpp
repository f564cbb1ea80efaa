/*
 * Translates a filter text into an SQL condition by recursive descent. advance() keeps one token
 * of lookahead in m_tok, and orExpr(), andExpr(), notExpr() and comparison() call each other
 * downwards, in the order in which the operators bind, and return finished SQL pieces. render()
 * hands compared values to the parameter map and puts only their placeholders into the SQL.
 * checkSyntax() runs the same reader without resolver and connection, so it finds errors of
 * grammar but not unknown fields or unfitting values.
 */
#include "filterexpression.h"

#include "displayformat.h"
#include "errors.h"
#include "ordering.h"
#include "values.h"

namespace kalvero::db {

namespace {

enum class Tok { End, Name, String, Number, Date, Op, LParen, RParen };

struct Token
{
    Tok kind = Tok::End;
    QString text;
};

class FilterReader
{
public:
    FilterReader(const QString &text, const FilterExpression::Resolver *resolve, const Connection *connection,
        QVariantMap *params)
        : m_text(text)
        , m_resolve(resolve)
        , m_connection(connection)
        , m_params(params)
    {
        // parse() looks at m_tok right away, so the first token is read here; an unreadable first
        // character therefore throws from the constructor.
        advance();
    }

    QString parse()
    {
        // An empty or blank filter becomes a condition that is always true, so the caller can use
        // the result like any other condition.
        if (m_tok.kind == Tok::End)
            return QStringLiteral("1 = 1");
        QString sql = orExpr();
        // Anything left over is an error; without this test "A = 1 B = 2" would pass as "A = 1".
        if (m_tok.kind != Tok::End)
            fail(QStringLiteral("unerwartetes \"%1\"").arg(m_tok.text));
        return sql;
    }

private:
    [[noreturn]] void fail(const QString &why) const
    {
        throw DbError(QStringLiteral("Der Filter \"%1\" ist ungültig: %2.").arg(m_text, why));
    }

    // Keywords have no token kind of their own; they are names compared by text, so "and" and
    // "AND" are alike.
    bool keyword(const char *word) const
    {
        return m_tok.kind == Tok::Name && m_tok.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    // AND sits one level deeper and so binds tighter, and the brackets make that explicit: A = 1
    // OR B = 2 AND C = 3 is built as (A = 1 OR (B = 2 AND C = 3)). Further OR terms are nested to
    // the left.
    QString orExpr()
    {
        QString sql = andExpr();
        while (keyword("OR")) {
            advance();
            sql = QStringLiteral("(%1 OR %2)").arg(sql, andExpr());
        }
        return sql;
    }

    QString andExpr()
    {
        QString sql = notExpr();
        while (keyword("AND")) {
            advance();
            sql = QStringLiteral("(%1 AND %2)").arg(sql, notExpr());
        }
        return sql;
    }

    QString notExpr()
    {
        if (keyword("NOT")) {
            // NOT calls itself and so takes only the next term: in NOT A = 1 AND B = 2 just the
            // first comparison is negated.
            advance();
            return QStringLiteral("NOT (%1)").arg(notExpr());
        }
        if (m_tok.kind == Tok::LParen) {
            advance();
            QString sql = orExpr();
            if (m_tok.kind != Tok::RParen)
                fail(QStringLiteral("\")\" fehlt"));
            advance();
            return QLatin1Char('(') + sql + QLatin1Char(')');
        }
        return comparison();
    }

    QString comparison()
    {
        if (m_tok.kind != Tok::Name)
            fail(QStringLiteral("Feldname erwartet"));
        const QString name = m_tok.text;
        advance();
        if (keyword("IS")) {
            advance();
            bool negated = false;
            if (keyword("NOT")) {
                negated = true;
                advance();
            }
            if (!keyword("NULL"))
                fail(QStringLiteral("NULL erwartet"));
            advance();
            return column(name) + (negated ? QStringLiteral(" IS NOT NULL") : QStringLiteral(" IS NULL"));
        }
        QString op;
        if (keyword("LIKE")) {
            op = QStringLiteral("LIKE");
        } else if (m_tok.kind == Tok::Op) {
            op = m_tok.text == QLatin1String("!=") ? QStringLiteral("<>") : m_tok.text;
        } else {
            fail(QStringLiteral("Vergleich erwartet nach \"%1\"").arg(name));
        }
        advance();
        // The token has to be copied before advance() replaces it; the keyword tests below still
        // look at the same token. Another field name is refused, so a comparison is between a
        // field and a literal.
        const Token literal = m_tok;
        if (literal.kind != Tok::String && literal.kind != Tok::Number && literal.kind != Tok::Date
            && !keyword("TRUE") && !keyword("FALSE") && !keyword("NULL"))
            fail(QStringLiteral("Wert erwartet nach \"%1\"").arg(name));
        advance();
        return render(name, op, literal);
    }

    QString column(const QString &name) const
    {
        // The SQL gets the name the resolver returned, not the spelling in the filter.
        return m_connection ? m_connection->quoteIdentifier(info(name).name) : QString();
    }

    ColumnInfo info(const QString &name) const
    {
        if (!m_resolve)
            return ColumnInfo { name, ColumnType::Text, 0, false };
        std::optional<ColumnInfo> c = (*m_resolve)(name);
        if (!c)
            fail(QStringLiteral("das Feld \"%1\" gibt es nicht").arg(name));
        return *c;
    }

    QString render(const QString &name, const QString &op, const Token &literal)
    {
        if (!m_connection)
            return {};
        const ColumnInfo c = info(name);
        const QString col = m_connection->quoteIdentifier(c.name);
        // In SQL a comparison with NULL is never true, so = NULL and <> NULL are turned into IS
        // NULL and IS NOT NULL.
        if (literal.kind == Tok::Name
            && literal.text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
            if (op == QLatin1String("="))
                return col + QStringLiteral(" IS NULL");
            if (op == QLatin1String("<>"))
                return col + QStringLiteral(" IS NOT NULL");
            fail(QStringLiteral("NULL lässt sich nur mit = oder <> vergleichen"));
        }
        if (isTextType(c.type)) {
            QString text = literal.text;
            if (op == QLatin1String("LIKE")) {
                // The wildcards * and ? are accepted beside SQL's own: 'M?ier*' becomes "M_ier%".
                text.replace(QLatin1Char('*'), QLatin1Char('%')).replace(QLatin1Char('?'), QLatin1Char('_'));
                return m_connection->fold(col) + QStringLiteral(" LIKE ")
                    + m_connection->fold(addParam(*m_params, text));
            }
            // One * or % at the end makes = and <> a prefix test: Ort = 'Ber*' looks for the
            // prefix "Ber". With < or > the star stays part of the value.
            const bool wildcard = text.endsWith(QLatin1Char('*')) || text.endsWith(QLatin1Char('%'));
            if (wildcard && (op == QLatin1String("=") || op == QLatin1String("<>"))) {
                const QString p = addParam(*m_params, text.chopped(1));
                const QString match = m_connection->caseInsensitivePrefixMatch(col, p);
                return op == QLatin1String("=") ? match : QStringLiteral("NOT (%1)").arg(match);
            }
            return m_connection->fold(col) + QLatin1Char(' ') + op + QLatin1Char(' ')
                + m_connection->fold(addParam(*m_params, text));
        }
        if (op == QLatin1String("LIKE"))
            fail(QStringLiteral("LIKE passt nur zu Textfeldern"));
        return col + QLatin1Char(' ') + op + QLatin1Char(' ')
            + addParam(*m_params, toDb(typedValue(c, literal), c.type, m_connection->dialect()));
    }

    QVariant typedValue(const ColumnInfo &c, const Token &literal) const
    {
        // A bare number is written in SQL notation ("1.5"); quoted text may be German ("1,5").
        bool numeric = false;
        const double number = literal.text.toDouble(&numeric);
        if (literal.kind == Tok::Number && numeric
            && (isIntegerType(c.type) || c.type == ColumnType::Double || c.type == ColumnType::Currency))
            return number;
        // parseText() accepts whatever text for a Blob, so Blob columns are kept out and can be
        // tested for NULL only. The null test refuses an empty string for a number or a date.
        const std::optional<QVariant> value
            = c.type == ColumnType::Blob ? std::nullopt : parseText(literal.text, c.type);
        if (!value || value->isNull())
            fail(QStringLiteral("\"%1\" passt nicht zum Feld \"%2\"").arg(literal.text, c.name));
        return *value;
    }

    void advance()
    {
        while (m_pos < m_text.size() && m_text.at(m_pos).isSpace())
            ++m_pos;
        m_tok = Token();
        if (m_pos >= m_text.size())
            return;
        const QChar c = m_text.at(m_pos);
        if (c == QLatin1Char('(') || c == QLatin1Char(')')) {
            m_tok = { c == QLatin1Char('(') ? Tok::LParen : Tok::RParen, QString(c) };
            ++m_pos;
        } else if (c == QLatin1Char('\'')) {
            m_tok = { Tok::String, quoted(QLatin1Char('\'')) };
        } else if (c == QLatin1Char('#')) {
            m_tok = { Tok::Date, quoted(QLatin1Char('#')) };
        } else if (c == QLatin1Char('"')) {
            m_tok = { Tok::Name, quoted(QLatin1Char('"')) };
        } else if (c == QLatin1Char('[')) {
            m_tok = { Tok::Name, quoted(QLatin1Char(']')) };
        } else if (QStringLiteral("=<>!").contains(c)) {
            // Two characters are tried first, or "<=" would be split into "<" and "=".
            const QString two = m_text.mid(m_pos, 2);
            const bool pair = two == QLatin1String("<>") || two == QLatin1String("<=")
                || two == QLatin1String(">=") || two == QLatin1String("!=");
            m_tok = { Tok::Op, pair ? two : QString(c) };
            if (m_tok.text == QLatin1String("!"))
                fail(QStringLiteral("unerwartetes \"!\""));
            m_pos += m_tok.text.size();
        } else if (c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('.')) {
            // A minus counts only as the first character. Digits and points are gathered without a
            // check, which lets 19.12.2026 stay one token; for columns other than text,
            // typedValue() rejects what does not fit.
            const qsizetype start = m_pos++;
            while (
                m_pos < m_text.size() && (m_text.at(m_pos).isDigit() || m_text.at(m_pos) == QLatin1Char('.')))
                ++m_pos;
            m_tok = { Tok::Number, m_text.mid(start, m_pos - start) };
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            const qsizetype start = m_pos;
            while (m_pos < m_text.size()
                && (m_text.at(m_pos).isLetterOrNumber() || m_text.at(m_pos) == QLatin1Char('_')))
                ++m_pos;
            m_tok = { Tok::Name, m_text.mid(start, m_pos - start) };
        } else {
            fail(QStringLiteral("unerwartetes \"%1\"").arg(c));
        }
    }

    // Text up to the closing character; a doubled closing quote stands for itself.
    QString quoted(QChar close)
    {
        QString value;
        for (++m_pos; m_pos < m_text.size(); ++m_pos) {
            if (m_text.at(m_pos) == close) {
                // The literal 'it''s' gives "it's". Names in square brackets have no such form:
                // the first ] ends them.
                if (close != QLatin1Char(']') && m_pos + 1 < m_text.size() && m_text.at(m_pos + 1) == close) {
                    value += close;
                    ++m_pos;
                    continue;
                }
                ++m_pos;
                return value;
            }
            value += m_text.at(m_pos);
        }
        fail(QStringLiteral("\"%1\" wird nicht geschlossen").arg(close));
    }

    QString m_text;
    qsizetype m_pos = 0;
    Token m_tok;
    const FilterExpression::Resolver *m_resolve;
    const Connection *m_connection;
    QVariantMap *m_params;
};

} // namespace

QString FilterExpression::toSql(
    const QString &expression, const Resolver &resolve, const Connection &connection, QVariantMap &params)
{
    // A filter that fails half-way may already have left parameters of earlier comparisons in
    // params.
    return FilterReader(expression, &resolve, &connection, &params).parse();
}

void FilterExpression::checkSyntax(const QString &expression)
{
    FilterReader(expression, nullptr, nullptr, nullptr).parse();
}

} // namespace kalvero::db
