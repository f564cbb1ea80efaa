/*
 * Parses texts with embedded expressions into parts and evaluates them, and answers lookups on a
 * template's bands, queries, page size and fonts. The constructor does all the parsing, so syntax
 * errors surface there and evaluation only walks the parts in order. Lookups return the first
 * match as a pointer into the template's own list, valid while that list is unchanged, or null.
 */
#include "platform/report/reporttemplate.h"

using namespace Qt::StringLiterals;

namespace kalvero::report {

// A part with a null expression is literal text. "Nr. [x] [[" becomes the literal "Nr. ", the
// expression x and the literal " [". A "]" outside an expression is ordinary text.
TextTemplate::TextTemplate(const QString &text)
{
    QString literal;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c != u'[') {
            literal += c;
            ++i;
            continue;
        }
        if (i + 1 < text.size() && text.at(i + 1) == u'[') {
            literal += u'[';
            i += 2;
            continue;
        }
        // The closing bracket is the first one outside quotes.
        qsizetype end = i + 1;
        // Null means outside quotes. Only the character that opened a quote closes it, so in
        // ['a]b'] the first bracket is skipped and the last one ends the expression.
        QChar quote;
        while (end < text.size()) {
            const QChar d = text.at(end);
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
            } else if (d == u'\'' || d == u'"') {
                quote = d;
            } else if (d == u']') {
                break;
            }
            ++end;
        }
        // An unclosed quote ends up here too, since it hides every later bracket.
        if (end >= text.size())
            throw ExpressionError(u"In „%1“ fehlt die schließende Klammer „]“."_s.arg(text));
        // Empty literals are left out, so "[x]" gives exactly one part; evaluateValue depends on
        // that.
        if (!literal.isEmpty())
            m_parts.append({ literal, nullptr });
        literal.clear();
        // Copies of the template share the parsed expression.
        m_parts.append({ QString(), std::make_shared<const Expression>(text.mid(i + 1, end - i - 1)) });
        i = end + 1;
    }
    if (!literal.isEmpty())
        m_parts.append({ literal, nullptr });
}

QList<const AggregateCall *> TextTemplate::aggregates() const
{
    QList<const AggregateCall *> result;
    for (const Part &part : m_parts) {
        if (part.expression)
            result += part.expression->aggregates();
    }
    return result;
}

QString TextTemplate::evaluate(EvalContext &context, const DisplayFormat &format, bool escapeHtml) const
{
    QString result;
    for (const Part &part : m_parts) {
        if (!part.expression) {
            result += part.literal;
            continue;
        }
        const QString value = format.apply(part.expression->evaluate(context));
        // Escaping comes after formatting, so characters added by the format are escaped as well.
        result += escapeHtml ? value.toHtmlEscaped() : value;
    }
    return result;
}

QVariant TextTemplate::evaluateValue(EvalContext &context) const
{
    // A single space around the brackets already makes a second part, and the result is then text
    // instead of the raw value.
    if (m_parts.size() == 1 && m_parts.first().expression)
        return m_parts.first().expression->evaluate(context);
    return evaluate(context);
}

QSizeF PageSetup::sizeMillimetres() const
{
    const QSizeF portrait = size.size(QPageSize::Millimeter);
    // A4 in landscape gives 297 x 210.
    if (orientation == QPageLayout::Landscape)
        return portrait.transposed();
    return portrait;
}

QPageLayout PageSetup::layout() const
{
    return QPageLayout(size, orientation, QMarginsF(), QPageLayout::Millimeter);
}

const Band *ReportTemplate::band(BandKind kind) const
{
    for (const Band &candidate : bands) {
        if (candidate.kind == kind)
            return &candidate;
    }
    return nullptr;
}

const Band *ReportTemplate::dataBand(const QString &name) const
{
    for (const Band &candidate : bands) {
        // A data band without a name is never found, not even by an empty name.
        if (candidate.isData() && !candidate.name.isEmpty()
            && candidate.name.compare(name, Qt::CaseInsensitive) == 0)
            return &candidate;
    }
    return nullptr;
}

const Query *ReportTemplate::query(const QString &name) const
{
    for (const Query &candidate : queries) {
        if (candidate.name.compare(name, Qt::CaseInsensitive) == 0)
            return &candidate;
    }
    return nullptr;
}

// Words apply from left to right on top of base, so a later size or style wins. "Times New Roman
// 12 bold" joins the unrecognised words into the family and sets 12 points and bold; without such
// words base's family stays. ok must not be null, and turns false only for a size outside the
// range above 0 up to 500.
QFont parseFont(const QString &text, const QFont &base, bool *ok)
{
    QFont font = base;
    QStringList family;
    *ok = true;
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        bool isNumber = false;
        const double size = word.toDouble(&isNumber);
        const QString lower = word.toLower();
        if (isNumber) {
            if (size <= 0 || size > 500)
                *ok = false;
            font.setPointSizeF(size);
        } else if (lower == u"bold") {
            font.setBold(true);
        } else if (lower == u"italic") {
            font.setItalic(true);
        } else if (lower == u"underline") {
            font.setUnderline(true);
        } else if (lower == u"regular") {
            // Also clears styles inherited from base.
            font.setBold(false);
            font.setItalic(false);
            font.setUnderline(false);
        } else {
            family.append(word);
        }
    }
    if (!family.isEmpty())
        font.setFamily(family.join(u' '));
    return font;
}

} // namespace kalvero::report
