/*
 * Builds the .ui and hands its name field, font chooser, template fields and page name to the base
 * class, which runs the window.
 */
#include "correspondence/briefe/briefvorlagen.h"

#include "correspondence/briefe/briefregeln.h"
#include "ui_briefvorlagen.h"

using namespace Qt::StringLiterals;

TBriefvorlagen::TBriefvorlagen(kalvero::db::Dataset &vorlagen, QWidget *parent)
    : Briefsatzfenster(vorlagen, parent)
    , ui(std::make_unique<Ui::TBriefvorlagen>())
{
    ui->setupUi(this);
    setObjectName(u"Briefvorlagen"_s);
    // References are passed, so setupUi() must have created the widgets.
    einrichten(*ui->edtVorlage, u"Vorlage"_s, *ui->fntAlle, textvorlagenfelder(), u"briefvorlagen.htm"_s);
}

TBriefvorlagen::~TBriefvorlagen() = default;
