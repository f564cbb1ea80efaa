/*
 * Runs the SQL of a report template on a connection of its own and copies the result into memory.
 * A statement first passes a check of its words, made on a copy without comments and quoted parts;
 * only then is it prepared, bound and executed. The connection is itself switched to read-only
 * when it is opened, independently of that check. Failures on the way reach the caller as
 * ReportError with a German text.
 */
#include "platform/report/readonlyquery.h"

#include "platform/report/reporterror.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

using namespace Qt::StringLiterals;

namespace kalvero::report {

namespace {

// The statement with comments, strings and quoted names blanked out, so that
// only the words of the statement itself remain.
QString statementSkeleton(const QString &sql)
{
    // Example: SELECT 'a;b' FROM t becomes SELECT, some spaces and FROM t, so the semicolon inside
    // the text is not taken for the end of a statement.
    QString result;
    qsizetype i = 0;
    const auto skipTo = [&](const QString &end) {
        const qsizetype found = sql.indexOf(end, i);
        i = found < 0 ? sql.size() : found + end.size();
        result += u' ';
    };
    while (i < sql.size()) {
        const QChar c = sql.at(i);
        if (sql.mid(i, 2) == u"--") {
            skipTo(u"\n"_s);
        } else if (sql.mid(i, 2) == u"/*") {
            i += 2;
            skipTo(u"*/"_s);
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            ++i;
            skipTo(QString(c)); // a doubled quote simply starts the next blanked part
        } else if (c == u'$') {
            // PostgreSQL dollar quoting: $tag$ ... $tag$
            static const QRegularExpression tag(u"\\$[A-Za-z_0-9]*\\$"_s);
            // Anchored at i, so a tag further on is not picked up here. A lone $ as in $1 does not
            // match and is copied like other characters.
            const QRegularExpressionMatch match = tag.match(
                sql, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (match.hasMatch()) {
                i += match.capturedLength();
                skipTo(match.captured());
            } else {
                result += c;
                ++i;
            }
        } else {
            result += c;
            ++i;
        }
    }
    return result;
}

QVariant sqliteValue(const QVariant &value)
{
    // SQLite keeps date/time columns as text; hand them on as dates, as PostgreSQL does.
    static const QRegularExpression dateTime(u"^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"_s);
    // Only the full form matches: 2024-03-05 14:30:00 becomes a QDateTime, while 2024-03-05 alone
    // stays text.
    if (value.typeId() == QMetaType::QString && dateTime.match(value.toString()).hasMatch())
        return QDateTime::fromString(value.toString(), u"yyyy-MM-dd HH:mm:ss"_s);
    return value;
}

} // namespace

QString readOnlyStatementProblem(const QString &sql)
{
    QString skeleton = statementSkeleton(sql).trimmed();
    // Trailing semicolons are harmless: "SELECT 1 ; ;" shrinks to "SELECT 1 ;" and then to "SELECT
    // 1". One that is left after this separates two statements.
    while (skeleton.endsWith(u';'))
        skeleton = skeleton.chopped(1).trimmed();
    if (skeleton.isEmpty())
        return u"die Abfrage ist leer."_s;
    if (skeleton.contains(u';'))
        return u"nur eine einzige Anweisung ist erlaubt."_s;
    // The underscore belongs to a word, so a column named update_time is not mistaken for UPDATE.
    static const QRegularExpression words(u"[A-Za-z_]+"_s);
    auto it = words.globalMatch(skeleton);
    const QString first = it.hasNext() ? it.next().captured().toUpper() : QString();
    if (first != u"SELECT" && first != u"WITH")
        return u"erlaubt ist nur eine Leseabfrage (SELECT), nicht „%1“."_s.arg(
            first.isEmpty() ? skeleton : first);
    // The first word alone is not enough: PostgreSQL accepts WITH x AS (DELETE ... RETURNING ...)
    // SELECT, and SELECT ... INTO creates a table. A column that bears one of these words as its
    // name has to be quoted, which blanks it in the skeleton.
    static const QStringList changing { u"INSERT"_s, u"UPDATE"_s, u"DELETE"_s, u"MERGE"_s, u"INTO"_s };
    while (it.hasNext()) {
        const QString word = it.next().captured().toUpper();
        if (changing.contains(word))
            return u"eine Leseabfrage darf kein %1 enthalten."_s.arg(word);
    }
    return {};
}

ReadOnlyDatabase::ReadOnlyDatabase(const QSqlDatabase &main)
{
    // Qt finds connections by name, and adding one under a name in use replaces the old one; the
    // counter gives each object its own.
    static QAtomicInt counter;
    m_connectionName = u"kalvero-report-readonly-%1"_s.arg(counter.fetchAndAddRelaxed(1));
    QSqlDatabase db = QSqlDatabase::cloneDatabase(main, m_connectionName);
    m_sqlite = main.driverName() == u"QSQLITE";
    // Connect options take effect only when set before open().
    if (m_sqlite)
        db.setConnectOptions(u"QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"_s);
    else if (main.driverName() != u"QPSQL")
        throw ReportError(
            u"Berichtsabfragen sind über den Datenbanktreiber %1 nicht möglich."_s.arg(main.driverName()));
    if (!db.open())
        throw ReportError(u"Die Datenbank ließ sich für die Abfragen des Berichts nicht öffnen: %1"_s.arg(
            db.lastError().text()));
    const QString readOnly
        = m_sqlite ? u"PRAGMA query_only = ON"_s : u"SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY"_s;
    // Runs before any query of the report; if the setting is refused, construction fails and run()
    // can never be reached.
    QSqlQuery setup(db);
    if (!setup.exec(readOnly))
        throw ReportError(
            u"Die Datenbank ließ sich nicht schreibgeschützt öffnen: %1"_s.arg(setup.lastError().text()));
}

ReadOnlyDatabase::~ReadOnlyDatabase()
{
    {
        // The inner block ends the life of this handle before removeDatabase(), which expects that
        // nothing uses the connection any more.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
}

std::unique_ptr<MemoryRowSource> ReadOnlyDatabase::run(
    const QString &queryName, const QString &sql, const QVariantMap &parameters)
{
    const QString problem = readOnlyStatementProblem(sql);
    if (!problem.isEmpty())
        throw ReportError(
            u"Die Abfrage „%1“ des Berichts wird nicht ausgeführt: %2"_s.arg(queryName, problem));
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    // The rows are read once from front to back, so the driver need not cache them; this has to be
    // set before the query is executed.
    query.setForwardOnly(true);
    const auto failed = [&] {
        return ReportError(u"Die Abfrage „%1“ des Berichts ließ sich nicht ausführen: %2"_s.arg(
            queryName, query.lastError().text()));
    };
    if (!query.prepare(sql))
        throw failed();
    // The keys of the map come without the colon: an entry "von" fills the placeholder :von.
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        query.bindValue(u':' + it.key(), it.value());
    if (!query.exec())
        throw failed();
    // The column names come from the record, not from a row, so an empty result still knows its
    // fields.
    const QSqlRecord record = query.record();
    QStringList columns;
    for (int i = 0; i < record.count(); ++i)
        columns.append(record.fieldName(i));
    auto rows = std::make_unique<MemoryRowSource>(columns);
    while (query.next()) {
        QVariantList values;
        values.reserve(record.count());
        for (int i = 0; i < record.count(); ++i)
            values.append(m_sqlite ? sqliteValue(query.value(i)) : query.value(i));
        // The rows are copied out, so the result stays usable after this connection is closed.
        rows->addRow(std::move(values));
    }
    return rows;
}

} // namespace kalvero::report
