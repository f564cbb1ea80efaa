/*
 * Shows the yearly data in an editable dialog with a record toolbar. The dataset and its grid
 * model belong to the shared data module DM2, so the dialog opens the dataset if needed but leaves
 * it open on closing. An unfinished row is posted before the window may close.
 */
#include "contracts/jahresdaten.h"

#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/datamodule/dm2.h"
#include "core/organisation/datensatzleiste.h"
#include "platform/db/dataset.h"

#include <QAction>
#include <QCloseEvent>
#include <QShowEvent>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kalvero::db::DatasetState;

// DM2 must already exist, because toolbar and grid are bound to its objects here.
TJahresdaten::TJahresdaten(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"Jahresdaten"_s);
    setWindowTitle(u"Jahresdaten"_s);
    auto *layout = new QVBoxLayout(this);
    auto *leiste = new TDatensatzleiste(
        { Datensatzknopf::Erster, Datensatzknopf::Vorheriger, Datensatzknopf::Naechster,
            Datensatzknopf::Letzter, Datensatzknopf::Einfuegen, Datensatzknopf::Loeschen,
            Datensatzknopf::Bearbeiten, Datensatzknopf::Uebernehmen, Datensatzknopf::Abbrechen },
        this, TDatensatzleiste::Beschriftung::Text);
    leiste->setDataset(DM2->tablejahrdat);
    leiste->hilfe(u"jahresdaten.htm"_s);
    connect(leiste->aktion(u"Schließen"_s), &QAction::triggered, this, &QDialog::close);
    layout->addWidget(leiste);
    auto *gitter = new QTableView;
    gitter->setObjectName(u"wwDBGrid1"_s);
    gitterBinden(*gitter, *DM2->sourcejahrdat, true);
    layout->addWidget(gitter, 1);
    resize(700, 400);
    if (GF)
        GF->translation(this);
}

void TJahresdaten::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs only when the program shows the window, not when the window system restores it.
    if (!event->spontaneous())
        TDatensatzleiste::ausfuehren([] { oeffnenFallsNoetig(*DM2->tablejahrdat); });
}

// A row still being typed is saved with the window; one that cannot be saved keeps it open.
void TJahresdaten::closeEvent(QCloseEvent *event)
{
    kalvero::db::Dataset &jahrdat = *DM2->tablejahrdat;
    // Only a row in edit or insert needs posting. In any other state the window closes without
    // touching the data.
    const bool offen = jahrdat.state() == DatasetState::Edit || jahrdat.state() == DatasetState::Insert;
    // A false result means the post failed; ignoring the event then keeps the typed row on screen
    // for correction.
    if (offen && !TDatensatzleiste::ausfuehren([&] { jahrdat.post(); })) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
