#include "dbadmin/klartextbereinigung.h"

#include "dbadmin/richtext.h"
#include "dbadmin/schemacatalogue.h"
#include "platform/db/connection.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace kalvero::schema::klartextbereinigung {

namespace {

// The plain-text columns of a table as the database has them: Text and Memo columns that the
// catalogue does not mark as formatted text.
QStringList plainColumnsOf(db::Connection &connection, const db::TableInfo &table)
{
    const db::TableInfo live = connection.liveTable(table.name);
    QStringList columns;
    for (const db::ColumnInfo &column : table.columns) {
        const bool text = column.type == db::ColumnType::Text || column.type == db::ColumnType::Memo;
        if (text && !column.formattedText && live.column(column.name))
            columns.append(column.name);
    }
    return columns;
}

// Whether a column's value begins as stored rich text does (the same on both engines).
QString beginsAsRichText(const QString &column)
{
    return u"(substr(%1, 1, %2) = :rtf OR substr(%1, 1, %3) = :html)"_s.arg(
        db::quoteName(column), QString::number(rtfPrefix.size()), QString::number(htmlDocumentPrefix.size()));
}

// Rewrites every rich-text value of the table's plain-text columns as its plain text. One scan
// reads the candidates of all columns; each distinct value is then written back once for all
// rows that hold it, so the table needs no key.
void plainTextInTable(db::Connection &connection, const db::TableInfo &table)
{
    const QStringList columns = plainColumnsOf(connection, table);
    if (columns.isEmpty())
        return;
    QStringList selected;
    QStringList conditions;
    for (const QString &column : columns) {
        selected.append(db::quoteName(column));
        conditions.append(beginsAsRichText(column));
    }
    const QVariantMap prefixes { { u"rtf"_s, rtfPrefix.toString() },
        { u"html"_s, htmlDocumentPrefix.toString() } };
    QList<QSet<QString>> found(columns.size());
    auto read = connection.exec(u"SELECT %1 FROM %2 WHERE %3"_s.arg(selected.join(u", "_s),
                                    db::quoteName(table.name), conditions.join(u" OR "_s)),
        prefixes);
    while (read.next()) {
        for (qsizetype i = 0; i < columns.size(); ++i) {
            const QString value = read.value(int(i)).toString();
            if (value.startsWith(rtfPrefix) || value.startsWith(htmlDocumentPrefix))
                found[i].insert(value);
        }
    }
    for (qsizetype i = 0; i < columns.size(); ++i) {
        for (const QString &rich : std::as_const(found.at(i))) {
            const QString plain = plainTextOfRichText(rich);
            // A field emptied in a rich-text control leaves an empty document: it holds nothing.
            const QVariant value
                = plain.isEmpty() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(plain);
            connection.exec(u"UPDATE %1 SET %2 = :plain WHERE %2 = :rich"_s.arg(
                                db::quoteName(table.name), db::quoteName(columns.at(i))),
                { { u"plain"_s, value }, { u"rich"_s, rich } });
        }
    }
}

} // namespace

QString marke()
{
    return u"KlartextBereinigt"_s;
}

void bereinigen(db::Connection &connection)
{
    for (const db::TableInfo &table : mainCatalogue().tables()) {
        if (connection.tableExists(table.name))
            plainTextInTable(connection, table);
    }
}

bool nachholen(db::Connection &connection)
{
    const QVariant gesetzt = connection.scalar(
        u"SELECT Wert FROM Schluesselzaehler WHERE Tabelle = :t"_s, { { u"t"_s, marke() } });
    if (!gesetzt.isNull())
        return false;
    connection.transaction([&] {
        bereinigen(connection);
        vermerken(connection);
    });
    return true;
}

void vermerken(db::Connection &connection)
{
    if (!connection.tableExists(u"Schluesselzaehler"_s))
        return;
    connection.exec(u"INSERT INTO Schluesselzaehler (Tabelle, Wert) VALUES (:t, 1)"
                    " ON CONFLICT (Tabelle) DO NOTHING"_s,
        { { u"t"_s, marke() } });
}

} // namespace kalvero::schema::klartextbereinigung
