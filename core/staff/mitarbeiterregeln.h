#pragma once

#include <QDateTime>
#include <QString>

namespace kalvero::db {
class Connection;
class Dataset;
} // namespace kalvero::db

// The record rules of the staff window over table Personal.

// A new staff member starts enabled, created now, with POP3 port 110, SMTP port 25 and every
// mail switch off.
void mitarbeiterNeuerDatensatz(kalvero::db::Dataset &personal, const QDateTime &jetzt);

// The next free staff number: the largest one plus 1, or 1 in an empty table.
int naechstePersonalnummer(kalvero::db::Connection &db);

// The parts of a staff member's postal address.
struct Mitarbeiteranschrift
{
    QString adressanrede;
    QString vorname;
    QString nachname;
    QString adresszeile2;
    QString adresszeile3;
    QString strasse;
    QString hausnummer;
    QString postleitzahl;
    QString ort;
    QString land;
    bool laenderkennzeichen = false;
};

Mitarbeiteranschrift mitarbeiteranschrift(const kalvero::db::Dataset &personal);

// The address block (AdresseBild), lines separated by CR LF. A salutation or first name of a
// single letter is left out. With the country mark the place is in capitals and a last line
// names the country in capitals, without a line break after it; without it the block ends
// with a line break after the place.
QString adressebilden(const Mitarbeiteranschrift &anschrift);

// Puts the record into edit when it is not being edited or inserted.
void mitarbeiterBearbeiten(kalvero::db::Dataset &personal);

// Copies the weekly hours of a working-time plan (MO .. SO) into the staff record. False when
// there is no plan of that name; the record is left as it was then.
bool arbeitsplanUebernehmen(
    kalvero::db::Dataset &personal, kalvero::db::Connection &db, const QString &bezeichnung);

// "Emaildaten von oben kopieren": the incoming account's user and password for the outgoing one.
void emaildatenKopieren(kalvero::db::Dataset &personal);

// The first missing value for a test of the incoming or outgoing mail account, as the
// message that names it; empty when all are there.
QString fehlenderPop3Wert(const kalvero::db::Dataset &personal);
QString fehlenderSmtpWert(const kalvero::db::Dataset &personal);
