#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>

class QTableView;

namespace kalvero::db {
class Dataset;
class DatasetModel;
} // namespace kalvero::db

// The grid routines every list window wires to its grids. Sorting by a title
// click is wwgridsortier (translation.h); the rules here run without a window.

// The title image of a column (the numbers of the main window's image list).
enum class Titelbild { Vorschlag = -1, Titelmenue = 24, Aufsteigend = 174, Absteigend = 175 };

// Which image the title of the column showing feld gets under the sort text:
// plain substring tests, so with the sort "Nachname" a column "Name" shows the
// ascending arrow too; " DESC" after the field wins.
Titelbild wwgridtitel(const QString &sortierung, const QString &feld, bool titelmenue);

// Fits every shown column to its content.
void wwgridautosize(QTableView &gitter);

// The one way a grid shows a dataset: whole rows, one at a time, and the grid's current
// row and the dataset's current row kept together both ways (a click moves the dataset,
// a move of the dataset moves the grid; a move the dataset refuses puts the grid back),
// so the row the user sees selected is the row every command changes or deletes. Errors
// of edits in the grid are shown as their German message. Windows never call setModel
// on a dataset grid themselves.
void gitterBinden(QTableView &gitter, kalvero::db::DatasetModel &quelle, bool bearbeitbar);
// Shows exactly these fields in this order (names ignore case) and hides the grid's other
// columns, also after every reset of the model (a dataset rebuilds its columns when it opens).
// A layout the user saved is applied over it.
void gitterSpalten(QTableView &gitter, const QStringList &felder);
// Opens a dataset that is not open yet.
void oeffnenFallsNoetig(kalvero::db::Dataset &daten);

// The background of a cell painted in a staff member's colour ($BBGGRR, as PFarbe keeps it):
// a QColor, or an invalid QVariant (the grid's own white) for a staff member without colour,
// which the rows keep as 0 or none.
QVariant personalzellfarbe(const QVariant &farbe);

// ---- Excel export -------------------------------------------------------------

// Callers pass names such as "Kassenbuch.xls"; the workbook is written as .xlsx
// (the format the writer makes), the sheet is named after the file.
QString excelDateiname(const QString &Dateiname);
QString excelBlattname(const QString &Dateiname);

struct Exportspalte
{
    QString feld;
    QString titel;
};

// The shown columns of the grid in their shown order, with their titles.
QList<Exportspalte> exportspalten(const QTableView &gitter);

// Writes the title row and every row of the dataset (all of them, not only the
// loaded page) into the workbook datei, typed: numbers as numbers, dates as
// dates, the rest as text. The dataset keeps its current row. Throws
// kalvero::XlsxError (the old file is kept) or kalvero::db::DbError.
void datenExportieren(kalvero::db::Dataset &daten, const QList<Exportspalte> &spalten, const QString &datei,
    const QString &blatt);

// What the export needs from the desktop; the program fills it with the main
// window's right, the save dialog and the desktop's program for .xlsx files.
struct Excelexportwege
{
    std::function<bool()> erlaubt; // the right actexcelexport
    std::function<QString(const QString &vorschlag)> dateiWaehlen; // empty: cancelled
    std::function<void(const QString &datei)> oeffnen;
};

// Exports the grid's rows and columns. Without the right, or when the user
// cancels the save dialog, nothing is written. A failed write is reported in
// German and keeps the old file. True when the workbook was written.
bool wwgridexcelexport(QTableView &gitter, const QString &Dateiname, const Excelexportwege &wege);

// ---- Bulk change --------------------------------------------------------------

struct Feldaenderung
{
    QString feld;
    QString wert; // converted by the field ("47800", "17.12.2026", "1,5"); empty = no value
};

struct Sammelergebnis
{
    int gespeichert = 0;
    QStringList abgelehnt; // one German line per row that was left as it was
};

// The fields a bulk change may set: the dataset's own writable fields.
QStringList aenderbareFelder(const kalvero::db::Dataset &daten);

// Sets the fields of every row named by its bookmark, in the given order, and
// saves each row through the dataset (its own save rules apply). All rows in one
// transaction; a row that fails (a value that does not fit, a rule that refuses,
// a row gone meanwhile) is left unchanged and reported, the others are saved.
// Field names must be aenderbareFelder(); any other name refuses the whole change
// with kalvero::db::ValidationError before a row is touched.
Sammelergebnis sammelaenderung(
    kalvero::db::Dataset &daten, const QVariantList &zeilen, const QList<Feldaenderung> &aenderungen);

// The bookmarks of the rows selected in the grid, in the order they were selected.
QVariantList markierteZeilen(QTableView &gitter);
