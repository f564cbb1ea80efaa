#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QTableView;
class QToolBar;
class QWidget;

namespace kalvero::db {
class Dataset;
class DatasetModel;
} // namespace kalvero::db

// Shows the dataset's rows in the grid, and keeps the grid's current row and the dataset's
// current row together both ways.
void gitterBinden(QTableView &gitter, kalvero::db::DatasetModel &quelle, bool bearbeitbar);
// Opens a dataset that is not open yet.
void oeffnenFallsNoetig(kalvero::db::Dataset &daten);

// The record toolbar of the product, group and period windows: help, first, previous, next and
// last row, and the edit verbs that a window offers, each working on one dataset. An error of the
// dataset becomes its German message, and the row stays as the user left it.
class Datensatzleiste : public QObject
{
    Q_OBJECT

public:
    enum Verb { Einfuegen = 0x1, Loeschen = 0x2, Bearbeiten = 0x4, Speichern = 0x8, Abbrechen = 0x10 };

    Datensatzleiste(kalvero::db::Dataset *daten, const QString &hilfeseite, int verben, QWidget *parent);

    QToolBar *leiste() const
    {
        return m_leiste;
    }
    // A further command; unavailable ones are shown disabled with the usual tooltip.
    QAction *aktion(const QString &text, bool verfuegbar = true);
    QAction *aktionFuerVerb(Verb verb) const;

    // Runs work on the dataset and shows its error; true when it went through.
    static bool ausfuehren(const std::function<void()> &work);

private:
    void zustandZeigen();

    kalvero::db::Dataset *m_daten;
    QToolBar *m_leiste;
    QAction *m_verben[5] {};
};
