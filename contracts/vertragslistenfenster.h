#pragma once

#include "core/common/gridroutinen.h"
#include "core/organisation/datensatzleiste.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QLabel;
class QTableView;
struct Berichtskontext;

namespace kalvero::db {
class QueryDataset;
} // namespace kalvero::db

// Columns that fit their content measure the first fifty rows, not Qt's first thousand: over a
// long paged list those would read five pages and lay out every cell of them at each fitting.
void ersteZeilenMessen(QTableView &gitter);

// The frame the contract lists share: the record bar with help, the window's text, the report
// choice with the four report verbs, the Excel export, the grid over the list and a footer line.
// A double click on a row opens its contact. The window lives for the run (shown again by the
// main window's command); each show reloads the list.
class TVertragslistenfenster : public QWidget
{
    Q_OBJECT

public:
    kalvero::db::QueryDataset *liste() const
    {
        return m_liste;
    }
    QTableView *gitter() const
    {
        return m_gitter;
    }
    QComboBox *berichtsauswahl() const
    {
        return m_berichte;
    }
    QLabel *fusszeile() const
    {
        return m_fuss;
    }
    TDatensatzleiste *leiste() const
    {
        return m_leiste;
    }
    // The right, save dialog and program of the Excel export; a test replaces them.
    void setExportwege(Excelexportwege wege)
    {
        m_wege = std::move(wege);
    }

    // The report verbs of the tool bar, by their captions.
    enum class Berichtsverb { Bearbeiten, Vorschau, Drucken, Pdf };
    // Runs a verb with the chosen report name. A name that is no plain file name (a path) is
    // refused by the report routines. True when the template was found and the verb ran.
    bool bericht(Berichtsverb verb);

protected:
    struct Aufbau
    {
        QString name {}; // object name
        QString titel {};
        QString text {}; // the window's text above the grid
        QString hilfeseite {};
        QStringList berichte {}; // the report choice; empty: no choice, berichtsname is used
        QString berichtsname {};
        QString exportname {}; // empty: no Excel export
        QList<Datensatzknopf> knoepfe {};
        bool bearbeitbar = false;
    };
    // A list without a parent becomes the window's.
    TVertragslistenfenster(kalvero::db::QueryDataset *liste, const Aufbau &aufbau, QWidget *parent);

    // Fills the report slots (the name is set already).
    virtual void berichtsdatenSetzen(Berichtskontext &kontext) = 0;
    // After a verb that produced the report (preview, print or PDF with the template found).
    virtual void nachBericht()
    { }
    // Rebuilds and opens the list; the default reopens it.
    virtual void neuLaden();
    // Opens the contact of the current row.
    virtual void kontaktZeigen();

    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    QToolBar *berichtsleiste() const
    {
        return m_berichtsleiste;
    }

private:
    kalvero::db::QueryDataset *m_liste;
    TDatensatzleiste *m_leiste;
    QToolBar *m_berichtsleiste;
    QComboBox *m_berichte = nullptr;
    QTableView *m_gitter;
    QLabel *m_fuss;
    QString m_berichtsname;
    Excelexportwege m_wege;
    bool m_angepasst = false;
};
