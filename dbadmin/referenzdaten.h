#pragma once

#include "platform/db/connection.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <stdexcept>

// The reference lists of the address input: countries (Laender), postal codes (PLZ) and bank codes
// (BLZ). Each load replaces the table's rows in one transaction; a file with a bad record is
// refused whole with a German message and the old rows stay.
namespace kalvero::schema {

class ReferenzdatenFehler : public std::runtime_error
{
public:
    explicit ReferenzdatenFehler(const QString &message);
    QString message() const;

private:
    QString m_message;
};

// One country, one value per column of Laender (column name -> value; empty text for no value).
struct Land
{
    QVariantMap werte;
};

// The country file "laenderneu.txt": 17 lines per country (code, name, currency, key, toll,
// ISO 3166 two-letter code, German, English and French name, three-letter code, numeric code,
// domain, DPD code letters and number, currency, car code, old code), UTF-8 or Windows-1252.
// Two records of one code (in any case) give one country with the later values, except the toll,
// which keeps the earlier one. A last record with fewer lines has empty values for the rest.
// Throws ReferenzdatenFehler naming the country and line of a value that does not fit.
QList<Land> laenderAusDatei(const QByteArray &inhalt);

// The countries of Debian's ISO 3166 list (package iso-codes), with German names from its
// translations; empty when the package is not installed.
QList<Land> laenderAusIsoCodes(const QString &isoCodesOrdner = QStringLiteral("/usr/share/iso-codes/json/"),
    const QString &localeOrdner = QStringLiteral("/usr/share/locale/"));

// laenderaktuell: the countries from programmpfad + "laenderneu.txt" when it exists (and
// programmpfad is not empty), else from
// the ISO list, replace the rows of Laender; then every contact and staff member whose country
// name is a country's name gets its code. Runs inside the caller's transaction when there is one.
void laenderaktuell(db::Connection &connection, const QString &programmpfad,
    const std::function<void(const QString &)> &protokoll);

// Postal and bank codes from a CSV file of the user (UTF-8 or Windows-1252, separator ';',
// first line the column names as in the table: PLZ: PLZGUID;Laenderkuerzel;PLZ;Ort;Ortsklasse;
// Region;RegionKurz, BLZ: BLZGUID;Bankleitzahl;PLZ;Ort;BankBezeichnung;Laenderkuerzel;BIC; an
// empty GUID gets a new one). Replaces the table's rows; returns the number of rows loaded.
int plzLaden(db::Connection &connection, const QString &datei);
int blzLaden(db::Connection &connection, const QString &datei);

} // namespace kalvero::schema
