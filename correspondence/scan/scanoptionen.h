#pragma once

#include "platform/scan/sanescanner.h"

#include <QDialog>
#include <QHash>
#include <QVariantMap>

class QWidget;

// The scanner's options in a dialog of our own: each option of the device with the control its
// kind asks for (check box, choice list, number box, text), grouped as the device groups them,
// showing the values chosen before. werte() gives the values chosen before together with the
// options changed in the dialog; an option left as the device showed it is not set, so a
// value the device reports oddly is never written back.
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
    static QVariant steuerwert(QWidget *element);

    QHash<QString, QWidget *> m_steuerelemente;
    QHash<QString, QVariant> m_anfangswerte; // what each control showed at the start
    QList<kalvero::scan::ScanOption> m_optionen;
    QVariantMap m_gewaehlt;
};
