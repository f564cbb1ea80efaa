#pragma once

#include "platform/scan/sanescanner.h"

#include <QDialog>
#include <QHash>
#include <QVariantMap>

class QWidget;

// The scanner's options in a dialog of our own: each option of the device with the control its
// kind asks for (check box, choice list, number box, text), grouped as the device groups them,
// showing the values chosen before. werte() gives the values as chosen now.
class TScanOptionen : public QDialog
{
    Q_OBJECT
public:
    TScanOptionen(const QString &geraet, const QList<kalvero::scan::ScanOption> &optionen,
        const QVariantMap &gewaehlt, QWidget *parent = nullptr);

    QVariantMap werte() const;
    // The control of an option (tests).
    QWidget *steuerelement(const QString &option) const;

private:
    QWidget *bauen(const kalvero::scan::ScanOption &option, const QVariant &wert);

    QHash<QString, QWidget *> m_steuerelemente;
    QList<kalvero::scan::ScanOption> m_optionen;
};
