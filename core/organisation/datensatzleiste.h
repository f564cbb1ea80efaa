#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QToolBar>
#include <functional>

class QAction;
class QDialog;
class QPushButton;
class QTableView;

namespace kalvero::db {
class Dataset;
}

// The data buttons of a record tool bar.
enum class Datensatzknopf {
    Erster,
    Vorheriger,
    Naechster,
    Letzter,
    Einfuegen,
    Loeschen,
    Bearbeiten,
    Uebernehmen,
    Abbrechen,
    Aktualisieren,
};

// The hint of a button ("Erster Datensatz", ..., "Daten aktualisieren").
QString datensatzknopfHinweis(Datensatzknopf knopf);

// The short caption of a button on a bar that shows words instead of images
// ("Erster Datensatz", ..., "Einfügen", "Speichern", "Abbrechen").
QString datensatzknopfText(Datensatzknopf knopf);

// Whether a button can act on the dataset as it stands (a row to move to, a row
// being edited to save, ...).
bool datensatzknopfMoeglich(const kalvero::db::Dataset &daten, Datensatzknopf knopf);

// What a button does to the dataset. "Datensatz löschen" first asks darfLoeschen
// (which may refuse with its own message), then asks "Datensatz löschen?" and
// deletes only on "Ja". Throws the data layer's errors.
void datensatzknopfAusfuehren(
    kalvero::db::Dataset &daten, Datensatzknopf knopf, const std::function<bool()> &darfLoeschen = {});

// A tool bar of data buttons bound to one dataset, in the order given, each with
// its hint; the buttons follow the dataset's state. Errors end in the German
// error box. Used by the organisation lists, the staff window and the contract
// windows (those show words, a help button and commands of their own).
class TDatensatzleiste : public QToolBar
{
    Q_OBJECT

public:
    enum class Beschriftung { Bild, Text };

    explicit TDatensatzleiste(const QList<Datensatzknopf> &knoepfe, QWidget *parent = nullptr,
        Beschriftung beschriftung = Beschriftung::Bild);

    void setDataset(kalvero::db::Dataset *daten);
    QAction *aktion(Datensatzknopf knopf) const; // nullptr when the bar lacks it

    // "Hilfe" in front of the data buttons, opening the given help page.
    QAction *hilfe(const QString &hilfeseite);
    // A further command after the data buttons; an unavailable one is shown
    // disabled with the usual tooltip.
    QAction *aktion(const QString &text, bool verfuegbar = true);

    // Runs work on a dataset; an error of the data layer ends in the German error
    // box (a cancel silently). True when the work went through.
    static bool ausfuehren(const std::function<void()> &work);

    // Asked before a row is deleted; false keeps the row (the check shows why).
    std::function<bool()> darfLoeschen;

private:
    void zustandZeigen();

    QList<std::pair<Datensatzknopf, QAction *>> m_aktionen;
    QPointer<kalvero::db::Dataset> m_daten;
    QList<QMetaObject::Connection> m_verbindungen;
};

// Lays out a list window the way the program's lists look: the record tool bar,
// "Hilfe" (opening the given help page) and "Schließen" in a row above the grid.
// Returns the "Schließen" button, which accepts the dialog.
QPushButton *listenfensterAnordnen(
    QDialog &fenster, TDatensatzleiste *leiste, QTableView *gitter, const QString &hilfeseite);

// Before a list window shows: only the given fields are visible in the grid, each as wide as
// the given number of average characters; the window is centred over its owner's window.
void listenfensterVorbereiten(
    QDialog &fenster, QTableView &gitter, const QList<std::pair<QString, int>> &spalten);

// When a list window closes: a row being edited or inserted is saved first. False when it
// cannot be saved (the message is shown, the row stays in edit for the user to mend or cancel).
bool offeneZeileSpeichern(kalvero::db::Dataset &daten);
