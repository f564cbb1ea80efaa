#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

namespace kalvero::db {
class Connection;
}

// The sale of a securities position, in whole or in part, and the checks of the sale dialog.

// What the user typed into the sale dialog, as typed (German number and date format).
struct Verkaufseingabe
{
    QString anzahl;
    QString devisenkurs;
    QString verkaufkurs;
    QString verkaufdatum;
};

// The checked values of a sale.
struct Verkaufswerte
{
    double anzahl = 0;
    double devisenkurs = 0;
    double verkaufkurs = 0;
    QDate verkaufdatum;
};

// A number in the workstation's (German) format; nullopt when it is none.
std::optional<double> zahlLesen(const QString &text);
// A date typed as "18.12.2026" (or "18.12.26"); invalid when it cannot be read.
QDate datumLesen(const QString &text);

// Every check of the sale dialog in its order; the messages of the checks that fail (empty:
// the sale may go on). bestand: the position's Anzahl.
QStringList verkaufPruefen(const Verkaufseingabe &eingabe, double bestand, const QDate &kaufdatum, const QDate &heute);
// The values of an input that passed the checks.
Verkaufswerte verkaufswerte(const Verkaufseingabe &eingabe);

// Sells position nummer with the checked values. All of its pieces: the position is marked sold.
// Part of them: the position becomes the sold part (werte.anzahl pieces, the sold share of each
// income row) and a new open position with every other value of it takes the rest of the pieces
// and of the income; both positions' SonstigerErtrag is the sum of their rows. Both positions
// are valued. One transaction. Returns the new position's number (nullopt for a full sale).
std::optional<qlonglong> positionVerkaufen(
    kalvero::db::Connection &db, qlonglong nummer, const Verkaufswerte &werte, const QDate &heute);

// Sets the position's SonstigerErtrag to the sum of its income rows (0 without rows).
void sonstigenErtragSummieren(kalvero::db::Connection &db, qlonglong nummer);
