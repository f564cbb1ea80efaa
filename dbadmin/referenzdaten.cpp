/*
 * Reads reference lists from text files, CSV files or the installed ISO country list, checks them
 * against the column types and sizes in the schema catalogue, and replaces the matching table with
 * them. Raw bytes become lines, lines become typed values, and values become rows keyed by column
 * name. Parsing finishes before the first write, so a refused file never reaches the database.
 * Country loads also copy the codes into the contact and staff tables, which therefore has to
 * happen after the new countries are in place.
 */
#include "dbadmin/referenzdaten.h"

#include "dbadmin/schemacatalogue.h"
#include "platform/app/windows1252.h"
#include "platform/db/values.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSet>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace kalvero::schema {

// The message is held twice because std::runtime_error stores only bytes; m_message gives a window
// the text without converting it back.
ReferenzdatenFehler::ReferenzdatenFehler(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{ }

QString ReferenzdatenFehler::message() const
{
    return m_message;
}

namespace {

// The name must be in the catalogue, because the lookup result is dereferenced unchecked. The
// reference stays valid for the whole run, since the catalogue is a static object.
const db::TableInfo &referenceTable(const QString &name)
{
    return *mainCatalogue().findTable(name);
}

// The stored value of one text of a reference file; what does not fit its column is refused with
// the German reason.
QVariant referenceValue(const db::ColumnInfo &column, const QString &text, QString &reason)
{
    const QString value = text.trimmed();
    // Blank text is a missing value and no error: the result is a null of the column's type and
    // reason stays empty. Callers must therefore test reason, not the returned value, to recognise
    // a refusal.
    if (value.isEmpty())
        return QVariant(db::metaTypeOf(column.type));
    bool ok = true;
    switch (column.type) {
    case db::ColumnType::Double: {
        // German notation is tried first, so "12,5" gives 12.5 and "1.234" gives 1234 with the
        // point as thousands separator. Text that this reading rejects, such as "12.5", gets a
        // second try with a decimal point.
        double number = QLocale(QLocale::German).toDouble(value, &ok);
        if (!ok)
            number = value.toDouble(&ok);
        if (ok)
            return number;
        break;
    }
    case db::ColumnType::Long: {
        const qlonglong number = value.toLongLong(&ok);
        if (ok)
            return number;
        break;
    }
    default:
        // The length is measured after trimming, so padding in the file does not count. A size of
        // zero or less means the column has no limit to check.
        if (column.size > 0 && value.size() > column.size) {
            reason = u"„%1“ ist länger als %2 Zeichen"_s.arg(value).arg(column.size);
            return {};
        }
        return value;
    }
    reason = u"„%1“ ist keine Zahl"_s.arg(value);
    return {};
}

// Replaces every row of the table; inside the caller's transaction when there is one.
void replaceRows(db::Connection &connection, const db::TableInfo &table, const QList<QVariantMap> &rows)
{
    // Deleting and inserting share one transaction, so a failing insert brings the old rows back.
    connection.transaction([&] {
        connection.exec(u"DELETE FROM "_s + db::quoteName(table.name));
        QStringList names;
        QStringList parameters;
        // Placeholders are numbered by column position, so three columns give ":p0, :p1, :p2"; the
        // loop that fills the values must use the same numbering.
        for (qsizetype i = 0; i < table.columns.size(); ++i) {
            names.append(db::quoteName(table.columns[i].name));
            parameters.append(u":p%1"_s.arg(i));
        }
        const QString insert = u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(
            db::quoteName(table.name), names.join(u", "_s), parameters.join(u", "_s));
        for (const auto &row : rows) {
            QVariantMap values;
            for (qsizetype i = 0; i < table.columns.size(); ++i) {
                const db::ColumnInfo &column = table.columns[i];
                // A column that the row does not mention is written as a typed null. The ISO list
                // relies on this, as it supplies only some of the columns of Laender.
                values.insert(u"p%1"_s.arg(i),
                    db::toDb(row.value(column.name, QVariant(db::metaTypeOf(column.type))), column.type,
                        connection.dialect()));
            }
            connection.exec(insert, values);
        }
    });
}

// Both line-end styles give the same list: "a\r\nb\r\n" and "a\nb" both become "a", "b". Empty
// content gives an empty list. Only one trailing empty line is dropped; further blank lines stay
// and count as lines.
QStringList fileLines(const QByteArray &content)
{
    QString text = decodeUtf8OrWindows1252(content);
    text.replace(u"\r\n"_s, u"\n"_s);
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the line end of the last line
    return lines;
}

// The translations of a gettext catalogue (.mo): original -> translated text.
QHash<QString, QString> gettextCatalogue(const QString &file)
{
    // A catalogue that cannot be opened or recognised yields an empty hash, so the caller's
    // lookups fall back to the English name instead of failing.
    QHash<QString, QString> result;
    QFile mo(file);
    if (!mo.open(QIODevice::ReadOnly))
        return result;
    const QByteArray data = mo.readAll();
    if (data.size() < 28)
        return result;
    // Reads past the end of the data give 0 instead of touching foreign memory, so a truncated
    // file produces empty entries.
    const auto word = [&](qsizetype at) -> quint32 {
        if (at < 0 || at + 4 > data.size())
            return 0;
        return qFromLittleEndian<quint32>(data.constData() + at);
    };
    if (word(0) != 0x950412deU)
        return result; // only the little-endian form is shipped on this platform
    const quint32 count = word(8);
    const quint32 originals = word(12);
    const quint32 translations = word(16);
    // Each table entry takes 8 bytes, the length followed by the offset of the text. With a table
    // at 28, entry 3 has its length at 52 and its offset at 56. The sum is formed in qsizetype
    // because two large 32-bit values could wrap around and pass the bounds check.
    const auto entry = [&](quint32 table, quint32 index) {
        const quint32 length = word(table + index * 8);
        const quint32 offset = word(table + index * 8 + 4);
        if (qsizetype(offset) + qsizetype(length) > data.size())
            return QString();
        return QString::fromUtf8(data.mid(offset, length));
    };
    for (quint32 i = 0; i < count; ++i)
        result.insert(entry(originals, i), entry(translations, i));
    return result;
}

// ISO names that are too long are shortened to the column size, whereas values from a user's file
// are refused for the same reason.
QString cut(const QString &text, int size)
{
    return text.left(size);
}

void updateCountryCodes(db::Connection &connection)
{
    // The match is on the exact country name. Rows whose country is not in Laender keep the code
    // they have.
    for (const auto &table : { u"stamm"_s, u"Personal"_s }) {
        connection.exec(
            u"UPDATE %1 SET Laenderkuerzel = l.Laenderkuerzel FROM Laender AS l WHERE l.Land = %1.Land"_s.arg(
                db::quoteName(table)));
    }
}

} // namespace

QList<Land> laenderAusDatei(const QByteArray &inhalt)
{
    const db::TableInfo &table = referenceTable(u"Laender"_s);
    const QStringList lines = fileLines(inhalt);
    const qsizetype perCountry = table.columns.size();
    QList<Land> countries;
    QHash<QString, qsizetype> byCode;
    for (qsizetype first = 0; first < lines.size(); first += perCountry) {
        QVariantMap values;
        for (qsizetype i = 0; i < perCountry; ++i) {
            const db::ColumnInfo &column = table.columns[i];
            QString reason;
            // Past the end of the file value() returns empty text, which becomes a null, so a
            // short last record is accepted.
            const QVariant value = referenceValue(column, lines.value(first + i), reason);
            if (!reason.isEmpty()) {
                throw ReferenzdatenFehler(u"Die Länderdatei ist fehlerhaft und wurde nicht übernommen: Zeile "
                                          u"%1 (%2 des Landes „%3“): %4. "
                                          "Die bisherigen Länder bleiben erhalten."_s.arg(first + i + 1)
                                              .arg(column.name, lines.value(first).trimmed(), reason));
            }
            values.insert(column.name, value);
        }
        const QString code = values.value(u"Laenderkuerzel"_s).toString();
        // The code is the key for merging records, so a record without one is refused. This
        // includes a blank line left after the last complete record.
        if (code.isEmpty()) {
            throw ReferenzdatenFehler(u"Die Länderdatei ist fehlerhaft und wurde nicht übernommen: Zeile %1 "
                                      u"enthält kein Länderkürzel. "
                                      "Die bisherigen Länder bleiben erhalten."_s.arg(first + 1));
        }
        const QString folded = code.toUpper();
        if (const auto known = byCode.find(folded); known != byCode.end()) {
            // A later record of the same code changes the country; its toll stays as first read.
            values.insert(u"Maut"_s, countries[*known].werte.value(u"Maut"_s));
            // The first spelling of the code is kept as well: "DE" followed by "de" stays "DE",
            // and the country keeps its place in the list.
            values.insert(u"Laenderkuerzel"_s, countries[*known].werte.value(u"Laenderkuerzel"_s));
            countries[*known].werte = values;
        } else {
            // The size before the append is the index the new country is about to get. Indexes are
            // stored because pointers into the list could become invalid as it grows.
            byCode.insert(folded, countries.size());
            countries.append({ values });
        }
    }
    return countries;
}

QList<Land> laenderAusIsoCodes(const QString &isoCodesOrdner, const QString &localeOrdner)
{
    QFile file(isoCodesOrdner + u"iso_3166-1.json"_s);
    // An empty list is the signal for "no source"; laenderaktuell then leaves the existing
    // countries alone. JSON that cannot be parsed ends the same way.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonArray entries = QJsonDocument::fromJson(file.readAll()).object().value(u"3166-1"_s).toArray();
    const QHash<QString, QString> german = gettextCatalogue(localeOrdner + u"de/LC_MESSAGES/iso_3166-1.mo"_s);
    const QHash<QString, QString> french = gettextCatalogue(localeOrdner + u"fr/LC_MESSAGES/iso_3166-1.mo"_s);
    QList<Land> countries;
    for (const auto &entry : entries) {
        const QJsonObject country = entry.toObject();
        const QString english = country.value(u"name"_s).toString();
        const QString germanName = german.value(english, english);
        // Contacts keep their country in 20 characters: the common name where the full one is
        // longer ("Bolivien" for "Bolivien, Plurinationaler Staat").
        QString shortName = germanName;
        const QString common = country.value(u"common_name"_s).toString();
        if (shortName.size() > 20 && !common.isEmpty())
            shortName = german.value(common, common);
        const QString alpha2 = country.value(u"alpha_2"_s).toString();
        // The two-letter code fills both code columns. The numeric code arrives as text and loses
        // its leading zeros, so "004" is stored as 4. Currency, toll and the other unnamed columns
        // become null when the rows are written.
        countries.append({ { { u"Laenderkuerzel"_s, alpha2 }, { u"Land"_s, cut(shortName, 20) },
            { u"ISO3166LK2"_s, alpha2 }, { u"ISO3166LK3"_s, country.value(u"alpha_3"_s).toString() },
            { u"ISO3166NUM"_s, country.value(u"numeric"_s).toString().toLongLong() },
            { u"LandGerman"_s, cut(germanName, 50) }, { u"LandEnglish"_s, cut(english, 50) },
            { u"LandFrench"_s, cut(french.value(english, english), 50) } } });
    }
    return countries;
}

void laenderaktuell(db::Connection &connection, const QString &programmpfad,
    const std::function<void(const QString &)> &protokoll)
{
    QList<Land> countries;
    QFile file(programmpfad + u"laenderneu.txt"_s);
    // With an empty path the bare file name would be looked up in the working directory, hence the
    // extra test. A file that exists but cannot be opened is an error and does not fall back to
    // the ISO list.
    if (!programmpfad.isEmpty() && file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw ReferenzdatenFehler(
                u"Die Länderdatei %1 kann nicht gelesen werden."_s.arg(file.fileName()));
        countries = laenderAusDatei(file.readAll());
    } else {
        countries = laenderAusIsoCodes();
        if (countries.isEmpty() && protokoll)
            protokoll(u"Länderliste: weder laenderneu.txt noch die ISO-Länderliste gefunden."_s);
    }
    QList<QVariantMap> rows;
    for (const auto &country : countries)
        rows.append(country.werte);
    connection.transaction([&] {
        // An empty list must not reach replaceRows, which would delete all countries. The codes
        // are updated even then, from the rows already in the table.
        if (!countries.isEmpty())
            replaceRows(connection, referenceTable(u"Laender"_s), rows);
        updateCountryCodes(connection);
    });
}

namespace {

int loadCsv(db::Connection &connection, const QString &tableName, const QString &file, const QString &what)
{
    const db::TableInfo &table = referenceTable(tableName);
    QFile csv(file);
    if (!csv.open(QIODevice::ReadOnly))
        throw ReferenzdatenFehler(u"Die Datei %1 kann nicht gelesen werden."_s.arg(file));
    const QStringList lines = fileLines(csv.readAll());
    // Builds the exception and leaves the throw to the caller. The line passed in counts from 0
    // and is shown counting from 1.
    const auto refuse = [&](qsizetype line, const QString &reason) {
        return ReferenzdatenFehler(u"Die %1-Datei ist fehlerhaft und wurde nicht übernommen: Zeile %2: %3. "
                                   "Die bisherigen Einträge bleiben erhalten."_s.arg(what)
                                       .arg(line + 1)
                                       .arg(reason));
    };
    QStringList expected;
    for (const auto &column : table.columns)
        expected.append(column.name);
    // All columns must be named in table order, since the fields below are assigned by position;
    // only upper and lower case may differ.
    if (lines.isEmpty() || lines.first().trimmed().compare(expected.join(u';'), Qt::CaseInsensitive) != 0)
        throw refuse(0, u"die erste Zeile muss die Spalten „%1“ nennen"_s.arg(expected.join(u';')));
    QList<QVariantMap> rows;
    QSet<QString> keys;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        // Quotation marks have no special meaning, so a semicolon inside a value splits it and the
        // field count no longer fits.
        const QStringList fields = lines[i].split(u';');
        if (fields.size() != table.columns.size())
            throw refuse(i, u"%1 statt %2 Felder"_s.arg(fields.size()).arg(table.columns.size()));
        QVariantMap row;
        for (qsizetype f = 0; f < fields.size(); ++f) {
            QString reason;
            QVariant value = referenceValue(table.columns[f], fields[f], reason);
            if (!reason.isEmpty())
                throw refuse(i, table.columns[f].name + u": "_s + reason);
            row.insert(table.columns[f].name, value);
        }
        const QString key = table.primaryKey.first();
        // The key is filled in before the duplicate check, so generated and supplied keys pass the
        // same test. Comparing in upper case makes two spellings of one GUID a duplicate.
        if (row.value(key).toString().isEmpty())
            row.insert(key, db::newGuid());
        if (keys.contains(row.value(key).toString().toUpper()))
            throw refuse(i, u"die Kennung %1 kommt mehrfach vor"_s.arg(row.value(key).toString()));
        keys.insert(row.value(key).toString().toUpper());
        rows.append(row);
    }
    // Reached only when all lines were accepted. A file with just the heading line empties the
    // table and returns 0.
    replaceRows(connection, table, rows);
    return int(rows.size());
}

} // namespace

int plzLaden(db::Connection &connection, const QString &datei)
{
    return loadCsv(connection, u"PLZ"_s, datei, u"Postleitzahlen"_s);
}

int blzLaden(db::Connection &connection, const QString &datei)
{
    return loadCsv(connection, u"BLZ"_s, datei, u"Bankleitzahlen"_s);
}

} // namespace kalvero::schema
