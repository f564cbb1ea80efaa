#pragma once

#include <QList>
#include <QString>

class QAbstractItemModel;
class QTableView;

// The column layout of a grid as the grid-layout ini keeps it: the columns in
// their shown order, each with its field name, width and whether it is shown.
// Stored in one key "Spalten" of the grid's section: the columns joined by ";;",
// each as "Feld<TAB>Breite<TAB>1|0".
class Gitterlayout
{
public:
    struct Spalte
    {
        QString feld;
        int breite = 0; // 0 keeps the grid's own width (hidden columns are saved so)
        bool sichtbar = true;
    };

    // Entries that cannot be read are skipped; an empty or broken text gives an empty layout.
    static Gitterlayout ausText(const QString &text);
    // Empty when the grid shows no columns or a column has no name (its dataset is gone).
    static Gitterlayout vonGitter(const QTableView &gitter);

    QString text() const;
    bool leer() const
    {
        return m_spalten.isEmpty();
    }
    const QList<Spalte> &spalten() const
    {
        return m_spalten;
    }

    // Puts the grid's columns into the stored order, widths and visibility. A
    // stored field the grid no longer has is ignored; a column the layout does
    // not know yet is shown after the known ones, in its own order.
    void anwenden(QTableView &gitter) const;

private:
    QList<Spalte> m_spalten;
};

// The field a grid column shows: the model's field name, else its title.
QString spaltenfeld(const QAbstractItemModel &model, int spalte);

// The section of a grid in the grid-layout ini: window name and grid name joined
// without a separator, so two windows with grids of one name keep separate layouts.
QString gitterabschnitt(const QString &fenstername, const QString &gittername);

// The key of the layout inside the grid's section.
QString gitterlayoutSchluessel();
