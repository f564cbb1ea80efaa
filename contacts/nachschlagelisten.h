#pragma once

#include "core/organisation/datensatzleiste.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>

class QTableView;

namespace kalvero::db {
class Connection;
class Dataset;
class DatasetModel;
class TableDataset;
} // namespace kalvero::db

// One of the lists that the contact window's boxes offer: its dialog class, caption, table,
// the data module's dataset (empty: the dialog keeps a table of its own), the columns shown
// (field, width in characters), buttons, help page and minimum size.
struct Nachschlageliste
{
    QString klasse;
    QString caption;
    QString tabelle;
    QString dataset; // component name in the data module; empty: the dialog's own table
    QList<QPair<QString, int>> spalten;
    QList<Datensatzknopf> knoepfe;
    QString hilfe;
    bool mindestgroesse = true; // at least 800 x 600
    QString farbspalte {}; // a colour column, edited with a colour choice and painted in its colour
};

// The nine lists in the order of the main window's lookup menu.
const QList<Nachschlageliste> &nachschlagelisten();
const Nachschlageliste *nachschlageliste(const QString &klasse);

// The dialog of one list: an editable grid with sortable titles, the record tool bar, help
// and close. Closing saves a pending edit of the list; a save that fails keeps the dialog
// open with the message, so nothing typed is lost unseen.
class TNachschlageliste : public QDialog
{
    Q_OBJECT

public:
    TNachschlageliste(const Nachschlageliste &liste, std::shared_ptr<kalvero::db::Connection> verbindung,
        QWidget *parent = nullptr);
    ~TNachschlageliste() override;

    kalvero::db::Dataset &daten() const;
    TDatensatzleiste &leiste() const;
    QTableView &wwDBGrid1() const;

protected:
    void showEvent(QShowEvent *ereignis) override;
    void done(int ergebnis) override;

private:
    const Nachschlageliste &m_liste;
    std::unique_ptr<kalvero::db::TableDataset> m_eigeneTabelle;
    kalvero::db::Dataset *m_daten;
    QTableView *m_gitter;
    TDatensatzleiste *m_leiste;
};

// Registers the nine dialogs in the window register under their class names.
void nachschlagelistenRegistrieren();
