#pragma once

#include <QDate>
#include <QString>
#include <optional>

namespace kalvero::db {
class Connection;
class Dataset;
} // namespace kalvero::db

// The cash book (table Kassenbuch): one row per voucher, receipts positive, payments negative,
// and in Saldo the running balance in the order of Datum, then Belegnummer.

// Recomputes the running balance of the whole book in one transaction, summing whole cents,
// and rewrites only the rows whose balance changed.
void kassenbuchberechnen(kalvero::db::Connection &db);

// The last voucher before the first day of a period, whose balance the period carries forward.
struct Saldovortrag
{
    QDate datum;
    double saldo = 0;
};
std::optional<Saldovortrag> saldovortrag(kalvero::db::Connection &db, const QDate &von);
// Its statement: parameter :von (the first day of the period).
QString saldovortragSql();

// The statement of a period's vouchers: parameters :von (first day) and :bisAusschliesslich
// (the day after the last day, as the dates carry a time).
QString kassenbuchZeitraumSql();

// A voucher entered in the dialog.
void kassenbelegVorbelegen(kalvero::db::Dataset &beleg);
// Refuses a voucher without date with "Belegdatum fehlt, bitte eintragen" (kalvero::Error) and
// rounds its amount to cents.
void kassenbelegVorDemSpeichern(kalvero::db::Dataset &beleg);

QString belegdatumFehltText();
