#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QToolBar>
#include <functional>

class QAction;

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
// error box. Used by the organisation lists and the staff window.
class TDatensatzleiste : public QToolBar
{
    Q_OBJECT

public:
    explicit TDatensatzleiste(const QList<Datensatzknopf> &knoepfe, QWidget *parent = nullptr);

    void setDataset(kalvero::db::Dataset *daten);
    QAction *aktion(Datensatzknopf knopf) const; // nullptr when the bar lacks it

    // Asked before a row is deleted; false keeps the row (the check shows why).
    std::function<bool()> darfLoeschen;

private:
    void zustandZeigen();

    QList<std::pair<Datensatzknopf, QAction *>> m_aktionen;
    QPointer<kalvero::db::Dataset> m_daten;
    QList<QMetaObject::Connection> m_verbindungen;
};
