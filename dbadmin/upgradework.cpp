#include "dbadmin/liveschemaeditor.h"
#include "dbadmin/referenzdaten.h"
#include "dbadmin/richtext.h"
#include "dbadmin/upgradelists.h"
#include "platform/app/clock.h"
#include "platform/db/values.h"

#include <algorithm>

using namespace Qt::StringLiterals;

// The data steps of the schema history that one statement cannot do.
namespace kalvero::schema::upgrade::lists::steps {

namespace {

// Gives every row a new GUID and turns its rich-text note into the plain text that a rich-text
// control shows, so the note moves into the calendar's plain-text column unchanged in content.
// The GUIDs come in one statement; only the notes in RTF are read and written back, a hundred
// rows per statement, since a table may hold tens of thousands of them.
void identitiesAndPlainText(
    StepContext &context, const QString &table, const QString &guidColumn, const QString &noteColumn)
{
    db::Connection &c = context.connection;
    newGuids(context, table, guidColumn);
    QList<std::pair<qlonglong, QString>> rows;
    auto read = c.exec(u"SELECT ID, %1 FROM %2 WHERE substr(%1, 1, 5) = :rtf"_s.arg(
                           db::quoteName(noteColumn), db::quoteName(table)),
        { { u"rtf"_s, u"{\\rtf"_s } });
    while (read.next())
        rows.append({ read.value(0).toLongLong(), read.value(1).toString() });
    constexpr qsizetype rowsPerStatement = 100;
    for (qsizetype first = 0; first < rows.size(); first += rowsPerStatement) {
        const qsizetype count = std::min(rowsPerStatement, rows.size() - first);
        QStringList values;
        QVariantMap params;
        for (qsizetype i = 0; i < count; ++i) {
            values.append(u"(CAST(:i%1 AS bigint), :n%1)"_s.arg(i));
            params.insert(u"i%1"_s.arg(i), rows[first + i].first);
            params.insert(u"n%1"_s.arg(i), plainTextOfRichText(rows[first + i].second));
        }
        c.exec(u"UPDATE %1 SET %2 = v.column2 FROM (VALUES %3) AS v WHERE %1.ID = v.column1"_s.arg(
                   db::quoteName(table), db::quoteName(noteColumn), values.join(u", "_s)),
            params);
    }
}

} // namespace

void followUpIdentities(StepContext &context)
{
    identitiesAndPlainText(context, u"wvterm"_s, u"WVGUID"_s, u"WVGrund"_s);
}

void activityIdentities(StepContext &context)
{
    identitiesAndPlainText(context, u"gespr"_s, u"GESPRGUID"_s, u"Notiz"_s);
}

void newGuids(StepContext &context, const QString &table, const QString &column)
{
    // One statement for all rows: the tables may hold hundreds of thousands of them.
    const QString target = u"UPDATE %1 SET %2 = "_s.arg(db::quoteName(table), db::quoteName(column));
    context.connection.exec(context.connection.pick(target
            + u"'{' || hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-' || hex(randomblob(2)) || '-' "
              u"|| "
              "hex(randomblob(2)) || '-' || hex(randomblob(6)) || '}'"_s,
        target + u"'{' || upper(CAST(gen_random_uuid() AS text)) || '}'"_s));
}

void firstVersionRow(StepContext &context)
{
    // A year back, so that the daily upkeep runs at the next connect.
    const QVariant earlier = db::toDb(QDateTime(Clock::today().addDays(-360), QTime(0, 0)),
        db::ColumnType::DateTime, context.connection.dialect());
    context.connection.exec(
        u"INSERT INTO DBVERSION (DVersion, DPflege) VALUES (:d, :d)"_s, { { u"d"_s, earlier } });
}

void deleteOrphans(StepContext &context)
{
    for (const auto &[table, what] : { std::pair { u"leistungen"_s, u"Leistungen"_s },
             std::pair { u"abschl"_s, u"Verträge"_s }, std::pair { u"depot"_s, u"Depotpositionen"_s } }) {
        const int deleted = context.connection.execCount(
            u"DELETE FROM %1 WHERE Referenz IS NULL"_s.arg(db::quoteName(table)));
        if (deleted > 0)
            context.log(u"Datenbankerweiterung: %1 %2 ohne Kontakt gelöscht."_s.arg(deleted).arg(what));
    }
}

void securitiesTables(StepContext &context)
{
    // The server's list is refilled by the securities import at connect; the file database
    // keeps its own.
    if (context.connection.sqldb())
        context.editor.replaceTable(u"WKN"_s);
}

void loadCountries(StepContext &context)
{
    laenderaktuell(context.connection, context.programmpfad, context.log);
}

} // namespace kalvero::schema::upgrade::lists::steps
