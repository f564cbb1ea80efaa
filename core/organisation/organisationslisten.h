#pragma once

#include "core/organisation/datensatzleiste.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

class QTableView;

namespace kalvero::db {
class Connection;
class TableDataset;
} // namespace kalvero::db

// One organisation list that staff records refer to: its window, table, grid
// columns (field, width in characters), data buttons, help page and the column
// of the staff table that names its rows.
struct Organisationsliste
{
    QString fenster; // component name: the section of its layouts
    QString caption;
    QString tabelle;
    QString schluessel;
    QList<std::pair<QString, int>> spalten;
    QList<Datensatzknopf> knoepfe;
    QString hilfe;
    QString personalfeld;
};

const Organisationsliste &abteilungenListe();
const Organisationsliste &arbeitsgruppenListe();
const Organisationsliste &arbeitsplanListe();
const Organisationsliste &betriebsstaettenListe();

// How many staff records name the row wert of the list.
int organisationVerwendet(kalvero::db::Connection &db, const Organisationsliste &liste, const QVariant &wert);

// Refuses, with a German message, to delete a row that staff records still name:
// the staff window would otherwise show a department nobody can choose any more.
bool organisationLoeschenErlaubt(
    kalvero::db::Connection &db, const Organisationsliste &liste, const QVariant &wert);

// The list editor: a grid with sortable titles over the window's own table on the
// main connection, the record tool bar, a help and a close button. Opened modally,
// centred on its owner; the table is open while the window is.
class TOrganisationsfenster : public QDialog
{
    Q_OBJECT

public:
    TOrganisationsfenster(const Organisationsliste &liste,
        std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent = nullptr);
    ~TOrganisationsfenster() override;

    kalvero::db::TableDataset &tabelle() const;
    TDatensatzleiste &leiste() const;
    QTableView &wwDBGrid1() const;

protected:
    void showEvent(QShowEvent *ereignis) override;
    void done(int ergebnis) override;

private:
    const Organisationsliste &m_liste;
    std::unique_ptr<kalvero::db::TableDataset> m_tabelle;
    QTableView *m_gitter;
    TDatensatzleiste *m_leiste;
};

// The four lists under the names the staff window opens them by.
class TAbteilungen : public TOrganisationsfenster
{
public:
    explicit TAbteilungen(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent = nullptr)
        : TOrganisationsfenster(abteilungenListe(), std::move(verbindung), parent)
    { }
};

class TArbeitsgruppen : public TOrganisationsfenster
{
public:
    explicit TArbeitsgruppen(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent = nullptr)
        : TOrganisationsfenster(arbeitsgruppenListe(), std::move(verbindung), parent)
    { }
};

class TArbeitsplan : public TOrganisationsfenster
{
public:
    explicit TArbeitsplan(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent = nullptr)
        : TOrganisationsfenster(arbeitsplanListe(), std::move(verbindung), parent)
    { }
};

class TBetriebsstaetten : public TOrganisationsfenster
{
public:
    explicit TBetriebsstaetten(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent = nullptr)
        : TOrganisationsfenster(betriebsstaettenListe(), std::move(verbindung), parent)
    { }
};
