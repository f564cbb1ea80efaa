/*
 * Builds a dialog of program and system facts and fills it when it is shown. The constructor only
 * creates the captions, the layout and empty value labels. showEvent then puts the values in, so
 * each opening reads them afresh. The maker's lines come from the installation settings under the
 * program path, the rest from the platform helpers and Qt.
 */
#include "core/mainwindow/info.h"

#include "core/common/gf.h"
#include "core/common/programmwerte.h"
#include "platform/app/installationsettings.h"
#include "platform/app/paths.h"
#include "platform/version.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QSysInfo>
#include <QVBoxLayout>

namespace {

// The label is created without a parent; adding it to a layout of the dialog later gives it one.
// Its text can be selected with the mouse, so a user can copy a value out.
QLabel *wertlabel(const QString &name)
{
    auto *label = new QLabel;
    label->setObjectName(name);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

TInfo::TInfo(QWidget *parent)
    : QDialog(parent)
    , labelCompilation(wertlabel(QStringLiteral("labelCompilation")))
    , labelDatum(wertlabel(QStringLiteral("labelDatum")))
    , labelProgrammpfad(wertlabel(QStringLiteral("labelProgrammpfad")))
    , labelComputer(wertlabel(QStringLiteral("labelComputer")))
    , labelSystemordner(wertlabel(QStringLiteral("labelSystemordner")))
    , labelSystem(wertlabel(QStringLiteral("labelSystem")))
    , labelRechtshinweis(wertlabel(QStringLiteral("labelRechtshinweis")))
    , labelHersteller(wertlabel(QStringLiteral("labelHersteller")))
{
    setObjectName(QStringLiteral("Info"));
    setWindowTitle(QStringLiteral("Info"));
    auto *spalten = new QVBoxLayout(this);
    auto *formular = new QFormLayout;
    formular->addRow(QStringLiteral("Compilation:"), labelCompilation);
    formular->addRow(QStringLiteral("Date:"), labelDatum);
    formular->addRow(QStringLiteral("Program-Path:"), labelProgrammpfad);
    formular->addRow(QStringLiteral("Computer-Name:"), labelComputer);
    formular->addRow(QStringLiteral("OS - Directory:"), labelSystemordner);
    formular->addRow(QStringLiteral("Operating System:"), labelSystem);
    spalten->addLayout(formular);
    spalten->addWidget(labelRechtshinweis);
    labelHersteller->setFrameShape(QFrame::StyledPanel);
    labelHersteller->setWordWrap(true);
    spalten->addWidget(labelHersteller);
    auto *knoepfe = new QDialogButtonBox(QDialogButtonBox::Ok);
    connect(knoepfe, &QDialogButtonBox::accepted, this, &QDialog::accept);
    spalten->addWidget(knoepfe);
    // Called after all widgets are in place. The value labels are still empty here, so only the
    // title, the captions and the button carry text.
    if (GF)
        GF->translation(this);
}

void TInfo::showEvent(QShowEvent *event)
{
    labelCompilation->setText(kalvero::productVersion());
    labelDatum->setText(kalvero::buildDate().toString(QStringLiteral("dd.MM.yyyy")));
    labelProgrammpfad->setText(pw().programmpfad);
    labelComputer->setText(kalvero::computerName());
    // The system's own folders start at the root on this platform.
    labelSystemordner->setText(QDir::rootPath());
    labelSystem->setText(QSysInfo::prettyProductName());
    labelRechtshinweis->setText(kalvero::legalNotice());
    // The maker's contact is the installation's to supply.
    const kalvero::InstallationSettings installation(pw().programmpfad);
    // trimmed() removes the line break that join leaves when an entry is empty: a name without a
    // mail address gives one line, and two empty entries give an empty label.
    labelHersteller->setText(QStringList { installation.value(QStringLiteral("Herstellername")),
        installation.value(QStringLiteral("SupportEmail")) }
                                 .join(u'\n')
                                 .trimmed());
    QDialog::showEvent(event);
}
