#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace kalvero {
class IniFile;
}
namespace kalvero::db {
class QueryDataset;
}

// What the today view TToday shows up to "Datum bis": the bounds, the five queries with their
// panels and columns, and the places of the panels in Today.INI. Plain functions; the window
// calls them.

// From today 00:00 to the end of the last day shown: "Datum bis" + 0.9999 days (23:59:51).
struct Todaygrenzen
{
    QDateTime heute;
    QDateTime bis;
};
Todaygrenzen todayGrenzen(const QDate &heute, const QDate &datumBis);

// The five lists in the order in which they are reloaded.
enum class Todayliste { Termine, Geburtstage, Aufgaben, Akquisitionen, Wiedervorlagen };
inline constexpr int todayListen = 5;

struct Todayabfrage
{
    QString name; // the query's component name, under which the report knows it
    QString panel; // its section of Today.INI
    QString caption;
    QString sqlite;
    QString postgres;
    QStringList spalten; // the columns shown, in order
    bool abHeute = false; // bound below by today as well; the others include overdue rows
    QString sortierung; // the list's order, by which the dataset reads it in pages
};
const Todayabfrage &todayAbfrage(Todayliste liste);
// The German column title of a shown column whose name is not one; empty for the others.
QString todaySpaltentitel(const QString &spalte);

// Puts the statement of the list into the query and binds the bounds; aliased columns get
// their types. The query is left closed.
void todayAbfrageVorbereiten(kalvero::db::QueryDataset &abfrage, Todayliste liste);
void todayGrenzenBinden(kalvero::db::QueryDataset &abfrage, Todayliste liste, const Todaygrenzen &grenzen);

// The report variables berichtsvariable01 (today) and 02 ("Datum bis") as date texts.
QString todayDatumstext(const QDate &datum);

// ---- Panels ---------------------------------------------------------------------------------
// The caption bar of a panel; a folded panel shows only that.
inline constexpr int todayKopfhoehe = 24;

// The place of a panel as Today.INI keeps it: Top, Left, Height, FullHeight, Width, Collaps.
struct Panellage
{
    QRect rahmen; // the shown frame (only the caption's height when folded)
    int volleHoehe = 0; // the height when unfolded
    bool eingeklappt = false;

    bool operator==(const Panellage &) const = default;
};

// Where a panel stands before the user has moved it: two columns of panels, the follow-ups
// across the bottom.
Panellage todayStandardlage(Todayliste liste);
// The stored place of the panel, or the standard place when its section is missing. Sizes
// below a panel's caption are taken as the standard ones.
Panellage panellageLesen(const kalvero::IniFile &ini, const QString &abschnitt, const Panellage &standard);
void panellageSchreiben(kalvero::IniFile &ini, const QString &abschnitt, const Panellage &lage);
