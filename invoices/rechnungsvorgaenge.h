#pragma once

#include <QString>
#include <QVariant>

namespace kalvero::db {
class Connection;
class Dataset;
} // namespace kalvero::db

// What the invoice window does to an invoice apart from showing it; each works on the
// datasets it is given, so tests and the fee billing run it without a window.

// The chosen customer into the invoice: names, address block (also as delivery address),
// postal fields, salutation, e-mail, VAT number and VAT flag, and the customer's payment
// term with its text and days when such a term exists. False (nothing copied) when the
// invoice already has this customer or there is no such contact.
bool kundeUebernehmen(kalvero::db::Connection &db, kalvero::db::Dataset &rechnung, double referenz);

// The chosen payment term's text and days into the invoice (put into edit when it is not).
// False when there is no such term.
bool zahlungsbedingungUebernehmen(kalvero::db::Connection &db, kalvero::db::Dataset &rechnung, int bedingung);

// The number of a position appended after the last one (PosNr + 1; 1 for the first).
double naechstePositionsnummer(const QVariant &letztePosNr);

// The single invoice for the reports: every invoice column and the position columns, one
// row per position (one row without positions), ordered by PosNr, PosUNr. Parameter
// :Nummerkomplett.
QString rechnungsberichtSql();

// The question before an invoice without dispatch date is printed.
QString versandFrageText();
