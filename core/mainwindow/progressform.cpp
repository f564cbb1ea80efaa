/*
 * Shows a centred window with a caption and a percentage bar, which the caller moves on from
 * inside its running job.
 */
#include "core/mainwindow/progressform.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

Tprogressform::Tprogressform(const QString &label2, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
    , Label2(new QLabel(label2, this))
    , ProgressBar1(new QProgressBar(this))
{
    setObjectName(QStringLiteral("Tprogressform"));
    setWindowTitle(QStringLiteral("Bearbeitungsfortschritt"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Bearbeitung läuft...."), this));
    layout->addWidget(Label2);
    ProgressBar1->setRange(0, 100);
    layout->addWidget(ProgressBar1);
    resize(480, sizeHint().height());
    if (const QScreen *bildschirm = screen())
        move(bildschirm->availableGeometry().center() - rect().center());
}

void Tprogressform::setPosition(int prozent)
{
    ProgressBar1->setValue(prozent);
    // The job blocks the event loop, so the window repaints only through this call. Other pending
    // events are handled here too, which means slots can run in the middle of the job.
    QCoreApplication::processEvents();
}
