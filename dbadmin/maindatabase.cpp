/*
 * Compares a live main database with the catalogue and creates a new one in an empty database. The
 * check reads the live catalogue once, passes each catalogue table through checkTable, then looks
 * for relations and views, and gathers every difference in one LayoutReport, which turns itself
 * into German text. It goes from the catalogue to the database, so extra tables, columns or views
 * there are not reported. Creation refuses a database that is not empty, writes tables, seed rows
 * and countries in one transaction, and then calls the sicherstellen functions.
 */
#include "dbadmin/maindatabase.h"

#include "dbadmin/auswertungsstatistik.h"
#include "dbadmin/depotbewertungsstand.h"
#include "dbadmin/emailadressindex.h"
#include "dbadmin/geburtstagskalenderstand.h"
#include "dbadmin/kontaktsuchindex.h"
#include "dbadmin/kontaktzeilenzaehler.h"
#include "dbadmin/liveschema.h"
#include "dbadmin/referenzdaten.h"
#include "dbadmin/schemaddl.h"
#include "dbadmin/seedrows.h"

using namespace Qt::StringLiterals;

namespace kalvero::schema {

namespace {

QString columnName(const db::TableInfo &table, const db::ColumnInfo &column)
{
    return table.name + u'.' + column.name;
}

// Appends what differs in one table to the report. A missing table is reported by its name alone,
// without its columns and key as well.
void checkTable(const LiveSchema &live, const db::TableInfo &table, db::Dialect dialect, LayoutReport &report)
{
    if (!live.hasTable(table.name)) {
        report.missingTables.append(table.name);
        return;
    }
    for (const auto &column : table.columns) {
        const QString liveType = live.columnType(table.name, column.name);
        const QString expected = engineType(column, dialect);
        // An empty live type means the column is missing. Types are compared as text apart from
        // case: VARCHAR(50) matches varchar(50), while varchar(40) is reported.
        if (liveType.isEmpty())
            report.missingColumns.append(columnName(table, column));
        else if (liveType.compare(expected, Qt::CaseInsensitive) != 0)
            report.wrongColumnTypes.append(
                u"%1: %2 statt %3"_s.arg(columnName(table, column), liveType, expected));
    }
    // A table for which the catalogue names no key is not checked for one.
    if (!table.primaryKey.isEmpty() && !live.hasPrimaryKey(table.name, table.primaryKey))
        report.wrongKeys.append(table.name);
}

} // namespace

// createMainDatabase passes this date to the seed rows, so changing it changes what new databases
// are given.
QDate schemaDate()
{
    return QDate(2020, 8, 26);
}

bool LayoutReport::complete() const
{
    // An empty database has no entries in the lists, since checkLayout returns early, so the flag
    // must be tested too.
    return !empty && missingTables.isEmpty() && missingColumns.isEmpty() && wrongColumnTypes.isEmpty()
        && wrongKeys.isEmpty() && missingRelations.isEmpty() && missingViews.isEmpty();
}

QString LayoutReport::description() const
{
    if (empty)
        return u"Die Hauptdatenbank ist leer."_s;
    if (complete())
        return u"Die Hauptdatenbank entspricht dem aktuellen Aufbau."_s;
    const QList<std::pair<QString, QStringList>> parts {
        { u"Es fehlen Tabellen"_s, missingTables },
        { u"Es fehlen Spalten"_s, missingColumns },
        { u"Abweichende Spaltentypen"_s, wrongColumnTypes },
        { u"Abweichende Schlüssel"_s, wrongKeys },
        { u"Es fehlen Beziehungen"_s, missingRelations },
        { u"Es fehlen Abfragen"_s, missingViews },
    };
    QStringList lines { u"Die Hauptdatenbank entspricht nicht dem aktuellen Aufbau."_s };
    for (const auto &[title, names] : parts) {
        // Only lists with entries get a line, such as "Es fehlen Tabellen: depot, stamm".
        if (!names.isEmpty())
            lines.append(title + u": "_s + names.join(u", "_s));
    }
    return lines.join(u'\n');
}

LayoutReport checkLayout(db::Connection &connection, const SchemaCatalogue &catalogue)
{
    const LiveSchema live = LiveSchema::read(connection);
    LayoutReport report;
    report.empty = live.isEmpty();
    if (report.empty)
        return report;
    for (const auto &table : catalogue.tables())
        checkTable(live, table, connection.dialect(), report);
    // A relation is looked up by its tables and columns, so one under another name counts as
    // present; the report uses the catalogue's name.
    for (const auto &relation : catalogue.relations()) {
        if (!live.hasRelation(
                relation.childTable, relation.childColumn, relation.parentTable, relation.parentColumn))
            report.missingRelations.append(relation.name);
    }
    // Views are compared by name only, not by their columns.
    for (const auto &view : catalogue.views()) {
        if (!live.hasView(view.name))
            report.missingViews.append(view.name);
    }
    return report;
}

LayoutReport checkLayout(db::Connection &connection)
{
    return checkLayout(connection, mainCatalogue());
}

// The text is held twice: as UTF-8 for what() and as a QString for message().
LayoutError::LayoutError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{ }

QString LayoutError::message() const
{
    return m_message;
}

void createMainDatabase(db::Connection &connection, const QString &programmpfad)
{
    // Checked before the transaction starts, so a refusal has written nothing.
    if (!LiveSchema::read(connection).isEmpty()) {
        throw LayoutError(
            u"Die Datenbank enthält bereits Tabellen. Eine neue Hauptdatenbank wird nur in einer "
            "leeren Datenbank angelegt; die vorhandenen Daten bleiben unverändert."_s);
    }
    connection.transaction([&] {
        for (const auto &statement : createStatements(connection.dialect()))
            connection.exec(statement);
        for (const auto &row : seedRows(schemaDate()))
            insertSeedRow(connection, row);
        // The address input offers the countries from the first day on. A shipped country file
        // that cannot be read must not keep the user from a database: the ISO list serves then.
        try {
            laenderaktuell(connection, programmpfad, {});
        } catch (const ReferenzdatenFehler &) {
            laenderaktuell(connection, QString(), {});
        }
    });
    // These run after the transaction call has returned, when tables, seed rows and countries have
    // been written.
    kontaktsuchindex::sicherstellen(connection);
    emailadressindex::sicherstellen(connection);
    geburtstagskalenderstand::sicherstellen(connection);
    depotbewertungsstand::sicherstellen(connection);
    kontaktzeilenzaehler::sicherstellen(connection, kontaktzeilenzaehler::depotauswertung);
    kontaktzeilenzaehler::sicherstellen(connection, kontaktzeilenzaehler::abschlussanalyse);
    auswertungsstatistik::sicherstellen(connection);
}

} // namespace kalvero::schema
