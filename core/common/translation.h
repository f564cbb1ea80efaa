#pragma once

#include <QRgb>
#include <QString>

class QTableView;
class QWidget;

// The common look of the program's windows and the two files in which windows
// remember their layout: the window-size ini (section = window name) and the
// grid-layout ini (section = window name + grid name).
struct Fensterdateien
{
    QString fensterIni;
    QString gitterIni;
};

namespace fensterlook {

inline const QString schrift = QStringLiteral("Arial"); // Liberation Sans, same metrics, on Linux
inline constexpr int gitterSchriftgroesse = 9;
inline constexpr QRgb labelfarbe = 0x396287; // RGB 57, 98, 135
inline constexpr QRgb titelfarbeMitKontextmenue = 0x0066CC;
inline constexpr QRgb gitterlinienfarbe = 0xC0C0C0;
// A grid with this property set to true sorts on title clicks by its own rule.
inline constexpr char eigeneSortierung[] = "kalvero_eigeneSortierung";
inline const QString kontextmenueHinweis
    = QStringLiteral("Spezielle Funktionen sind über das Kontextmenü (rechte Maustaste) verfügbar");

} // namespace fensterlook

// Gives a window the common look and binds its layout, at once and for good:
// - the window, its labels, edit fields, lookup boxes and panels in "Arial"; a
//   label in black or the default text colour turns to the label colour, any
//   other colour is the design's and stays;
// - every grid (QTableView) in "Arial" 9 pt with silver lines; a grid with a
//   context menu gets blue titles and a hint that names the menu, one without
//   black titles and no hint; a click on a column title sorts by that column
//   (unless the grid carries the property fensterlook::eigeneSortierung: it sorts itself);
// - every grid's column order, widths and hidden columns come from the
//   grid-layout ini when the window is shown and go back when it is hidden;
//   a stored column the grid no longer has is ignored, a new one is shown last;
// - the window's size and position come from the window-size ini now and are
//   saved when the window is hidden (closed);
// - Enter in single-line fields, spin and date boxes, check boxes, lookup boxes
//   and lists moves the focus on as Tab does; the key itself still reaches the
//   window (a dialog's default button still sees it).
// A window may call it again (from its show handler): it restyles itself and
// reapplies the stored size and position; the bindings are made once.
void translation(QWidget &fenster, const Fensterdateien &dateien);

// The sort text after a click on the title of the column that shows feld: the
// field ascending, the field descending when the grid was sorted ascending by
// exactly that field, or with anhaengen (Ctrl held) the field added after a comma.
QString naechsteSortierung(const QString &aktuell, const QString &feld, bool anhaengen);

// Sorts the dataset of the grid by a clicked column (see naechsteSortierung,
// Ctrl taken from the keyboard) and marks the column title. Grids that show no
// dataset are left alone; a sort the database refuses is reported.
void wwgridsortier(QTableView &gitter, const QString &feld);
