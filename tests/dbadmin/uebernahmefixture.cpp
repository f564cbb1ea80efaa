/*
 * Fills a new SQLite main database with awkward test values and reduces a table from either
 * database to a row count and a checksum that can be compared. fuellen() goes through the
 * catalogue and asks wert() for a value per column, so new tables and columns are covered without
 * a change here. tabellenbild() reads a table back and brings each value into one text form
 * through normalform(), because the SQLite and PostgreSQL drivers deliver the same value in
 * different types. Password columns are filled but left out of the checksum, since the takeover
 * changes them.
 */
#include "uebernahmefixture.h"

#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "platform/db/values.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QSqlRecord>
#include <algorithm>

using namespace Qt::StringLiterals;
using kalvero::db::ColumnType;

namespace uebernahmefixture {

namespace {

// Used on both sides: wert() gives these columns a known clear text, tabellenbild() skips them.
// The comparison is case-sensitive and expects the catalogue's spelling.
bool kennwortspalte(const QString &tabelle, const QString &spalte)
{
    return (tabelle == u"Personal"_s || tabelle == u"sysdat"_s) && spalte.contains(u"Passw"_s);
}

QVariant wert(const kalvero::db::TableInfo &tabelle, const kalvero::db::ColumnInfo &spalte, int zeile)
{
    const bool schluessel = tabelle.primaryKey.contains(spalte.name);
    // Keys, NOT NULL columns and auto numbers are exempt, so the third row can still be inserted.
    if (!schluessel && !spalte.notNull && zeile == 2 && spalte.type != ColumnType::AutoNumber)
        return QVariant(); // the third row is empty wherever it may be
    // This has to come before the general password check, which matches the same column and would
    // give it the mail password.
    if (tabelle.name == u"Personal"_s && spalte.name == u"Password"_s)
        return klartextAnmeldung();
    if (kennwortspalte(tabelle.name, spalte.name))
        return klartextMail();
    switch (spalte.type) {
    case ColumnType::Text: {
        const QString text
            = schluessel ? u"K%1Ä"_s.arg(zeile) : u"Müller\t\"O'Neil\"\\Straße\nÄÖÜ %1"_s.arg(zeile);
        // Cutting to the declared size keeps the text within what the server column accepts. In
        // short columns the row number at the end is lost first; keys carry it in second place, as
        // in "K0Ä".
        return text.left(spalte.size);
    }
    case ColumnType::Guid:
        return kalvero::db::newGuid();
    case ColumnType::Memo:
        // Backslash and N is how COPY's text format marks NULL, so this text arrives intact only
        // if the backslash is escaped.
        return u"Grüße aus Köln,\r\nZeile zwei\tmit Tab und \\N %1"_s.arg(zeile);
    case ColumnType::Double:
        // As a key, the first row gets a number above 2147483647, which would not fit a 32-bit
        // integer.
        return zeile == 0 && schluessel ? 9999999999.0 : 1234.5 + zeile;
    case ColumnType::Currency:
        return 19.9951 * (zeile + 1);
    case ColumnType::Long:
        // The first row has the largest 32-bit value, the others 11 and 12.
        return zeile == 0 ? 2147483647 : zeile + 10;
    case ColumnType::AutoNumber: // the largest key that still leaves room for the next one
        return zeile == 0 ? 2147483000 : zeile + 10;
    case ColumnType::Short:
        return zeile == 0 ? 32767 : zeile + 10;
    case ColumnType::Bool:
        return zeile != 1;
    case ColumnType::DateTime:
        return QDateTime(QDate(2024, 2, 29).addDays(zeile), QTime(23, 59, 58));
    case ColumnType::Blob:
        // The length is given because the data begins with a zero byte, at which a plain C string
        // would end. The rows have 10, 20 and 30 bytes.
        return QByteArray("\x00\x01\xfe\xff\\\t PNG", 10).repeated(zeile + 1);
    }
    return {};
}

QString normalform(const QVariant &wert, ColumnType typ)
{
    if (wert.isNull())
        return u"<NULL>"_s;
    switch (typ) {
    case ColumnType::Bool:
        return wert.toBool() ? u"1"_s : u"0"_s;
    case ColumnType::DateTime:
        return wert.toDateTime().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    case ColumnType::Double:
    case ColumnType::Currency:
        // Fifteen significant digits are what a double holds reliably; differences beyond them are
        // rounding and not a copying error.
        return QString::number(wert.toDouble(), 'g', 15);
    case ColumnType::Long:
    case ColumnType::Short:
    case ColumnType::AutoNumber:
        return QString::number(wert.toLongLong());
    case ColumnType::Blob:
        return QString::fromLatin1(wert.toByteArray().toHex());
    default:
        return wert.toString();
    }
}

} // namespace

QString klartextAnmeldung()
{
    return u"Anmeldung-Grüße1"_s;
}

QString klartextMail()
{
    return u"Mailkennwort"_s;
}

std::shared_ptr<kalvero::db::Connection> fuellen(const QString &datei, const QString &verbindungsname)
{
    auto verbindung = kalvero::db::Connection::openSqlite(datei, verbindungsname);
    kalvero::schema::createMainDatabase(*verbindung);
    const auto &katalog = kalvero::schema::mainCatalogue();
    // SQLite's defer_foreign_keys holds until the transaction ends, so the setting and all inserts
    // must share one. The relations are then checked at the commit.
    verbindung->transaction([&] {
        // Children may come before their parents in the layout's order.
        verbindung->exec(u"PRAGMA defer_foreign_keys = ON"_s);
        for (const auto &tabelle : katalog.tables()) {
            for (int zeile = 0; zeile < 3; ++zeile) {
                QStringList spalten;
                QStringList platzhalter;
                QVariantMap werte;
                for (const auto &spalte : tabelle.columns) {
                    // Relations: a child row refers to the first row of its parent.
                    QVariant v = wert(tabelle, spalte, zeile);
                    for (const auto &r : katalog.relations()) {
                        if (r.childTable == tabelle.name && r.childColumn == spalte.name) {
                            const auto *eltern = katalog.findTable(r.parentTable);
                            // All three child rows get the parent's row 0, even where wert() had
                            // chosen NULL for the third. This parent value is computed afresh, not
                            // read from the database.
                            v = wert(*eltern, *eltern->column(r.parentColumn), 0);
                        }
                    }
                    // Numbered placeholders p0, p1 and so on avoid column names that would not be
                    // valid as placeholder names.
                    const QString p = u"p%1"_s.arg(spalten.size());
                    spalten.append(verbindung->quoteIdentifier(spalte.name));
                    platzhalter.append(u':' + p);
                    werte.insert(p, kalvero::db::toDb(v, spalte.type, kalvero::db::Dialect::Sqlite));
                }
                // Seed rows may already hold a key; such a row keeps its seed values.
                verbindung->tryStep([&] {
                    verbindung->exec(
                        u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(verbindung->quoteIdentifier(tabelle.name),
                            spalten.join(u", "_s), platzhalter.join(u", "_s)),
                        werte);
                });
            }
        }
    });
    return verbindung;
}

// The name must be one the main catalogue knows, as its entry supplies the column list and types
// for both databases.
Bild tabellenbild(kalvero::db::Connection &verbindung, const QString &tabellenname)
{
    const auto *tabelle = kalvero::schema::mainCatalogue().findTable(tabellenname);
    QStringList spalten;
    QList<ColumnType> typen;
    for (const auto &spalte : tabelle->columns) {
        if (kennwortspalte(tabelle->name, spalte.name))
            continue;
        spalten.append(verbindung.quoteIdentifier(spalte.name));
        typen.append(spalte.type);
    }
    QSqlQuery zeilen = verbindung.exec(
        u"SELECT %1 FROM %2"_s.arg(spalten.join(u", "_s), verbindung.quoteIdentifier(tabelle->name)));
    QStringList texte;
    while (zeilen.next()) {
        QStringList felder;
        for (int i = 0; i < typen.size(); ++i) {
            QVariant v = zeilen.value(i);
            // SQLite keeps dates as text; an empty text is no date and arrives on the server as NULL.
            if (typen[i] == ColumnType::DateTime && v.typeId() == QMetaType::QString)
                v = v.toString().isEmpty() ? QVariant()
                                           : QDateTime::fromString(v.toString(), u"yyyy-MM-dd HH:mm:ss"_s);
            felder.append(normalform(v, typen[i]));
        }
        // Control characters separate fields and rows. With an ordinary separator, text containing
        // it could make two different rows look alike.
        texte.append(felder.join(u'\x1f'));
    }
    // The query has no ORDER BY, as the two databases may sort text differently. Sorting the
    // finished rows here gives both sides the same order and keeps duplicates.
    std::sort(texte.begin(), texte.end());
    return { qint64(texte.size()),
        QCryptographicHash::hash(texte.join(u'\x1e').toUtf8(), QCryptographicHash::Sha256).toHex() };
}

} // namespace uebernahmefixture
