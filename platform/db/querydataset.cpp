/*
 * Makes a dataset out of a free SQL statement, with one text per engine. The setters store the
 * statement, its parameters and hints about table, keys and types; those that change the
 * statement, table or keys close the dataset first. describe then turns them into a Source: it
 * wraps the statement as a subquery, probes its columns and decides whether rows can be written
 * back. The helpers read the SQL with patterns rather than a parser, and where a pattern does not
 * fit, the dataset goes without the feature in question.
 */
#include "dataset.h"
#include "errors.h"

#include <QRegularExpression>

namespace kalvero::db {

namespace {

// The patterns capture a quoted name in one group and a bare name in the next; just one of them is
// filled.
QString unquoted(const QRegularExpressionMatch &m, int group)
{
    return m.captured(group).isEmpty() ? m.captured(group + 1) : m.captured(group);
}

// The tables a statement reads, for the types of its columns (a catalogue look-up only;
// nothing found here goes into a statement).
QStringList namedTables(const QString &sql)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\b(?:FROM|JOIN)\\s+(?:\"([^\"]+)\"|([A-Za-z_]\\w*))"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList tables;
    for (auto it = pattern.globalMatch(sql); it.hasNext();) {
        const QString name = unquoted(it.next(), 1);
        if (!tables.contains(name, Qt::CaseInsensitive))
            tables << name;
    }
    return tables;
}

// The one table of "SELECT ... FROM table [alias] [WHERE ...] [ORDER BY ...]"; such a
// statement is updatable as the original's provider made it.
QString soleTable(const QString &sql)
{
    // These words are looked for anywhere in the text, even inside a literal. A false hit merely
    // means that no table is derived from the statement.
    static const QRegularExpression combined(
        QStringLiteral("\\b(?:JOIN|UNION|INTERSECT|EXCEPT|GROUP\\s+BY|HAVING|DISTINCT)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    // After the table and an optional alias, only WHERE, ORDER, LIMIT or the end may follow.
    // "SELECT ID FROM Kunden k WHERE ID = 1" gives Kunden, while "SELECT * FROM a, b" fails at the
    // comma and gives nothing.
    static const QRegularExpression single(
        QStringLiteral("^\\s*SELECT\\s+(?:(?!\\bFROM\\b).)*?\\bFROM\\s+(?:\"([^\"]+)\"|([A-Za-z_]\\w*))"
                       "(?:\\s+(?:AS\\s+)?(?!WHERE\\b|ORDER\\b|LIMIT\\b)[A-Za-z_]\\w*)?\\s*(?:(?:WHERE|ORDER|"
                       "LIMIT)\\b.*)?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    if (combined.match(sql).hasMatch())
        return {};
    const QRegularExpressionMatch m = single.match(sql);
    return m.hasMatch() ? unquoted(m, 1) : QString();
}

// The statement is later put in parentheses, where a semicolon would be a syntax error. The loop
// also handles several, with spaces between them.
QString withoutTrailingSemicolon(QString sql)
{
    sql = sql.trimmed();
    while (sql.endsWith(QLatin1Char(';')))
        sql = sql.chopped(1).trimmed();
    return sql;
}

// The statement without its closing top-level "ORDER BY <columns>", or empty when it has none,
// orders by an expression, or has a LIMIT or locking clause that the order decides. Quoted text
// and parentheses are stepped over, so an ORDER BY of a subquery or window stays.
QString withoutClosingOrder(const QString &sql)
{
    static const QRegularExpression orderBy(
        QStringLiteral("\\bORDER\\s+BY\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression orderList(QStringLiteral("^ORDER\\s+BY\\s+[\\w\\s.,\"]+$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression decidedByOrder(
        QStringLiteral("\\b(?:LIMIT|OFFSET|FETCH|FOR)\\b"), QRegularExpression::CaseInsensitiveOption);
    // Position of the last ORDER BY found outside quotes and parentheses.
    qsizetype start = -1;
    int depth = 0;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar ch = sql.at(i);
        // A doubled quote inside a literal closes and reopens it at once, so 'O''Brien' is stepped
        // over correctly.
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
        } else if (ch == QLatin1Char('\'') || ch == QLatin1Char('"')) {
            quote = ch;
        } else if (ch == QLatin1Char('(')) {
            ++depth;
        } else if (ch == QLatin1Char(')')) {
            --depth;
        } else if (depth == 0 && (ch == QLatin1Char('O') || ch == QLatin1Char('o'))) {
            // The match is anchored at this position but still sees the character before it, so a
            // name that merely ends in "order" is not taken for the keyword.
            const QRegularExpressionMatch m = orderBy.match(
                sql, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (m.hasMatch())
                start = i;
        }
    }
    // Unbalanced quotes or parentheses mean that the scan cannot be relied on, so the order is
    // kept.
    if (start <= 0 || !quote.isNull() || depth != 0)
        return {};
    const QString order = sql.mid(start);
    // "SELECT * FROM t ORDER BY Name DESC" becomes "SELECT * FROM t". With "ORDER BY Name LIMIT 5"
    // the result is empty, since without the order the limit would pick other rows.
    if (!orderList.match(order).hasMatch() || decidedByOrder.match(order).hasMatch())
        return {};
    return sql.left(start).trimmed();
}

// "SELECT * FROM table" with at most an ORDER BY: every row of the table is in the result.
bool selectsWholeTable(const QString &statement, const QString &table)
{
    // An alias, a WHERE or a column list makes this fail, so true is returned only for the plain
    // form.
    static const QRegularExpression whole(
        QStringLiteral(R"re(^\s*SELECT\s+\*\s+FROM\s+"?([A-Za-z_][A-Za-z0-9_]*)"?\s*(ORDER\s+BY\s+[A-Za-z0-9_", ]+)?\s*$)re"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = whole.match(statement);
    return m.hasMatch() && m.captured(1).compare(table, Qt::CaseInsensitive) == 0;
}

} // namespace

QueryDataset::QueryDataset(std::shared_ptr<Connection> connection, QObject *parent)
    : Dataset(std::move(connection), parent)
{ }

// Also drops the count statements, which belonged to the previous query. setCountSql must
// therefore be called after this.
void QueryDataset::setSql(const QString &sqlite, const QString &postgres)
{
    close();
    m_sqlite = sqlite;
    m_postgres = postgres;
    m_countSqlite.clear();
    m_countPostgres.clear();
}

void QueryDataset::setCountSql(const QString &sqlite, const QString &postgres)
{
    close();
    m_countSqlite = sqlite;
    m_countPostgres = postgres;
}

// The PostgreSQL text is optional: without it, or without a connection, the first text is used.
QString QueryDataset::sql() const
{
    const std::shared_ptr<Connection> c = connection();
    return c && c->sqldb() && !m_postgres.isEmpty() ? m_postgres : m_sqlite;
}

// The leading colon is optional: ":von" and "von" address the same entry. Unlike the statement
// setters, this does not close the dataset.
void QueryDataset::setParam(const QString &name, const QVariant &value)
{
    m_params.insert(name.startsWith(QLatin1Char(':')) ? name.mid(1) : name, value);
}

QVariant QueryDataset::param(const QString &name) const
{
    return m_params.value(name.startsWith(QLatin1Char(':')) ? name.mid(1) : name);
}

const QVariantMap &QueryDataset::params() const
{
    return m_params;
}

void QueryDataset::clearParams()
{
    m_params.clear();
}

void QueryDataset::setUpdateTable(const QString &table)
{
    close();
    m_updateTable = table;
}

void QueryDataset::setKeyFields(const QStringList &fields)
{
    close();
    m_keyFields = fields;
}

void QueryDataset::setColumnType(const QString &column, ColumnType type)
{
    // Stored in lower case, so two spellings of one column share an entry and the later type wins.
    m_columnTypes.insert(column.toLower(), type);
}

// Needs a connection and a statement; an empty statement throws. The catalogue look-ups serve to
// type the columns and find the key, while the columns themselves come from probing the query with
// the current parameters.
Dataset::Source QueryDataset::describe()
{
    const QString statement = withoutTrailingSemicolon(sql());
    if (statement.isEmpty())
        throw DbError(QStringLiteral("Der Datenmenge ist keine Abfrage zugeordnet."));
    Connection &db = *connection();
    const QString updateName = m_updateTable.isEmpty() ? soleTable(statement) : m_updateTable;

    QList<TableInfo> catalogue;
    std::optional<TableInfo> update;
    if (!updateName.isEmpty()) {
        // A table named by the program must exist; one found in the text may be a view or a CTE.
        try {
            update = db.resolveTable(updateName);
            catalogue << *update;
        } catch (const DbError &) {
            if (!m_updateTable.isEmpty())
                throw;
        }
    }
    for (const QString &name : namedTables(statement)) {
        // The update table is already in the catalogue list and is not looked up twice.
        if (update && name.compare(update->name, Qt::CaseInsensitive) == 0)
            continue;
        // A name that is not in the catalogue, such as that of a CTE, only contributes no column
        // types.
        try {
            catalogue << db.resolveTable(name);
        } catch (const DbError &) { }
    }

    Source source;
    source.from = QLatin1Char('(') + statement + QStringLiteral(") kalvero_q");
    source.plainStatement = statement;
    source.countStatement = withoutTrailingSemicolon(
        db.sqldb() && !m_countPostgres.isEmpty() ? m_countPostgres : m_countSqlite);
    // Left unset when the order must stay or there is none to remove.
    if (const QString unordered = withoutClosingOrder(statement); !unordered.isEmpty())
        source.unorderedFrom = QLatin1Char('(') + unordered + QStringLiteral(") kalvero_q");
    source.columns = probeColumns(source.from, m_params, catalogue, m_columnTypes);
    source.paged = false;
    // True only when every name is a column of the result, ignoring case. The check for an empty
    // list is needed because all_of is true for one.
    auto inResult = [&](const QStringList &names) {
        return !names.isEmpty() && std::all_of(names.cbegin(), names.cend(), [&](const QString &n) {
            return std::any_of(source.columns.cbegin(), source.columns.cend(),
                [&](const ColumnInfo &c) { return c.name.compare(n, Qt::CaseInsensitive) == 0; });
        });
    };
    // Keys named by the program must all be in the result, and they take precedence over the
    // table's primary key below.
    if (!m_keyFields.isEmpty()) {
        if (!inResult(m_keyFields))
            throw DbError(QStringLiteral("Die Schlüsselfelder \"%1\" fehlen im Ergebnis der Abfrage.")
                              .arg(m_keyFields.join(QStringLiteral(", "))));
        source.keyFields = m_keyFields;
    }
    if (update) {
        // For a table with key ID, "SELECT Name FROM Kunden" lacks the key, so updateTable stays
        // unset.
        const bool keyed = update->primaryKey.isEmpty() || inResult(update->primaryKey);
        // At least one result column must belong to the table; a statement of computed values
        // alone has nothing to write back.
        const bool anyColumn = std::any_of(source.columns.cbegin(), source.columns.cend(),
            [&](const ColumnInfo &c) { return update->column(c.name) != nullptr; });
        // Rows that cannot be told apart by the table's key cannot be written.
        if (keyed && anyColumn) {
            source.updateTable = update->name;
            // Set only together with updateTable, so it describes that same table.
            source.wholeTable = selectsWholeTable(statement, update->name);
            if (source.keyFields.isEmpty())
                source.keyFields = update->primaryKey;
        }
    }
    return source;
}

QVariantMap QueryDataset::parameters() const
{
    return m_params;
}

} // namespace kalvero::db
