#include "contracts/jahresdaten.h"

#include "contracts/datensatzleiste.h"
#include "core/common/gf.h"
#include "core/datamodule/dm2.h"
#include "platform/db/dataset.h"

#include <QAction>
#include <QCloseEvent>
#include <QShowEvent>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kalvero::db::DatasetState;

TJahresdaten::TJahresdaten(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"Jahresdaten"_s);
    setWindowTitle(u"Jahresdaten"_s);
    auto *layout = new QVBoxLayout(this);
    auto *leiste = new Datensatzleiste(DM2->tablejahrdat, u"jahresdaten.htm"_s,
        Datensatzleiste::Einfuegen | Datensatzleiste::Loeschen | Datensatzleiste::Bearbeiten
            | Datensatzleiste::Speichern | Datensatzleiste::Abbrechen,
        this);
    connect(leiste->aktion(u"Schließen"_s), &QAction::triggered, this, &QDialog::close);
    layout->addWidget(leiste->leiste());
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
    if (!event->spontaneous())
        Datensatzleiste::ausfuehren([] { oeffnenFallsNoetig(*DM2->tablejahrdat); });
}

// A row still being typed is saved with the window; one that cannot be saved keeps it open.
void TJahresdaten::closeEvent(QCloseEvent *event)
{
    kalvero::db::Dataset &jahrdat = *DM2->tablejahrdat;
    const bool offen = jahrdat.state() == DatasetState::Edit || jahrdat.state() == DatasetState::Insert;
    if (offen && !Datensatzleiste::ausfuehren([&] { jahrdat.post(); })) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
