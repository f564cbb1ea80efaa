/*
 * Builds the window that edits named letterhead defaults, with a grid of the names beside the
 * editors for the current row. Grid and editors share the dataset passed in, so moving in one
 * moves the other.
 */
#include "correspondence/briefe/briefglobal.h"

#include "core/common/gridroutinen.h"
#include "core/datamodule/dm2.h"
#include "core/organisation/datensatzleiste.h"
#include "correspondence/briefe/briefregeln.h"
#include "platform/db/datasetmodel.h"
#include "ui_briefglobal.h"

#include <QHeaderView>

using namespace Qt::StringLiterals;

TBriefglobal::TBriefglobal(kalvero::db::Dataset &voreinstellungen, QWidget *parent)
    : Briefsatzfenster(voreinstellungen, parent)
    , ui(std::make_unique<Ui::TBriefglobal>())
{
    ui->setupUi(this);
    setObjectName(u"Briefglobal"_s);
    auto *modell = new kalvero::db::DatasetModel(&voreinstellungen, this);
    gitterBinden(*ui->grdVoreinstellungen, *modell, true);
    gitterSpalten(*ui->grdVoreinstellungen, { u"Einstellung"_s });
    // The names are the one column: it takes the grid's width, so no name is cut off.
    ui->grdVoreinstellungen->horizontalHeader()->setStretchLastSection(true);
    connect(ui->btnFirmendaten, &QPushButton::clicked, this, &TBriefglobal::firmendatenClick);
    // Must follow setupUi(), because einrichten() looks up the buttons and block editors by object
    // name.
    einrichten(*ui->edtEinstellung, u"Einstellung"_s, *ui->fntAlle, voreinstellungsfelder(),
        u"briefvoreinstellung.htm"_s);
}

TBriefglobal::~TBriefglobal() = default;

void TBriefglobal::firmendatenClick()
{
    // Without the settings dataset or a defaults row, there is nothing to copy from or into, and
    // the click has no effect.
    if (!DM2 || !DM2->tablesysdat || daten().isEmpty())
        return;
    TDatensatzleiste::ausfuehren([this] { firmendatenUebernehmen(*DM2->tablesysdat, daten()); });
}
