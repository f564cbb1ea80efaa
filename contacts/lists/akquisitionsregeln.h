#pragma once

#include <QColor>
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace kalvero::db {
class Connection;
class Dataset;
} // namespace kalvero::db

// The rules of the acquisition list over the service matrix (leistungen), without a window.
namespace akquisition {

// The eight status texts; the first character is the status number.
const QStringList &statustexte();

// The items of "Fragestellung:" in their order; the first shows everything.
const QStringList &fragestellungen();

struct Abfrage
{
    QString sql;
    QVariantMap parameter;
};

// Every service row (also one whose contact is gone: its contact columns are empty) with the
// contact's columns, narrowed by the question's condition. An unknown question shows all.
Abfrage liste(const QString &fragestellung);
// The order after a question was chosen.
inline const QString namensordnung = QStringLiteral("Nachname, Vorname, Key");

struct Statusfarbe
{
    QColor text;
    QColor hintergrund;
};
// By the first character of the shown status: "1" white on blue; "2" to "4" white on green;
// "5" navy on yellow; "6" to "8" navy on red; anything else keeps the grid's colours (invalid).
Statusfarbe statusfarbe(const QString &status);

// Brings the contact's names and number stored with each service row up to the contact's;
// only rows that differ are written. Returns the rows changed.
int namenAuffrischen(kalvero::db::Connection &db);

// A status chosen in the detail panel: the row gets it; a row being edited (not a new one)
// also gets today's date as Statusdatum.
void statusWaehlen(kalvero::db::Dataset &leistungen, const QString &status, const QDate &heute);

} // namespace akquisition
