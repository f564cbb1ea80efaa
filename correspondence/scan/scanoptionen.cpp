/*
 * Builds one control for each device option and later reports which of them the user changed. The
 * constructor creates the controls through bauen() and at once reads each one back with
 * steuerwert(), keeping that reading as its starting value. werte() reads the controls the same
 * way and compares, so both readings have gone through the same rounding and clamping. The scanner
 * is not touched here: the window takes the map from werte() after OK and passes it on with the
 * next scan.
 */
#include "correspondence/scan/scanoptionen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kalvero::scan::ScanOption;

namespace {

// Doubles are written the German way, so 0.5 with the unit mm reads "0,5 mm". This is only the
// label; the unformatted value travels as the item's data.
QString auswahltext(const QVariant &wert, const QString &einheit)
{
    const QString zahl = wert.typeId() == QMetaType::Double ? QLocale(QLocale::German).toString(wert.toDouble())
                                                             : wert.toString();
    return einheit.isEmpty() ? zahl : zahl + u' ' + einheit;
}

} // namespace

TScanOptionen::TScanOptionen(const QString &geraet, const QList<ScanOption> &optionen, const QVariantMap &gewaehlt,
    QWidget *parent)
    : QDialog(parent)
    , m_optionen(optionen)
    , m_gewaehlt(gewaehlt)
{
    setObjectName(u"ScanOptionen"_s);
    setWindowTitle(u"Scanner-Einstellungen"_s);
    auto *inhalt = new QWidget;
    auto *spalte = new QVBoxLayout(inhalt);
    QFormLayout *formular = nullptr;
    QString gruppe = u"\n"_s; // no group has this title: the first option opens its box
    for (const ScanOption &option : optionen) {
        // Only neighbours are compared: a group whose options are not next to each other in the
        // list gets a second box with the same title.
        if (!formular || option.group != gruppe) {
            gruppe = option.group;
            auto *kasten = new QGroupBox(gruppe.isEmpty() ? u"Allgemein"_s : gruppe);
            formular = new QFormLayout(kasten);
            spalte->addWidget(kasten);
        }
        // A value chosen earlier wins over the one the device reports.
        QWidget *element = bauen(option, gewaehlt.value(option.name, option.value));
        element->setObjectName(option.name);
        element->setToolTip(option.description);
        element->setEnabled(option.settable);
        m_steuerelemente.insert(option.name, element);
        // Read from the control, not from the option: a device value of 0.123 becomes 0.12 in the
        // two-decimal box, and comparing with 0.123 would make an untouched option look changed.
        m_anfangswerte.insert(option.name, steuerwert(element));
        formular->addRow(option.title + u':', element);
    }
    spalte->addStretch(1);
    auto *rollen = new QScrollArea;
    rollen->setWidgetResizable(true);
    rollen->setWidget(inhalt);

    auto *knoepfe = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    knoepfe->button(QDialogButtonBox::Ok)->setText(u"OK"_s);
    knoepfe->button(QDialogButtonBox::Cancel)->setText(u"Abbrechen"_s);
    connect(knoepfe, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(knoepfe, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(u"Scanner: "_s + geraet));
    layout->addWidget(rollen, 1);
    layout->addWidget(knoepfe);
    resize(560, 640);
}

QWidget *TScanOptionen::bauen(const ScanOption &option, const QVariant &wert)
{
    if (option.kind == ScanOption::Kind::Flag) {
        auto *haken = new QCheckBox;
        haken->setChecked(wert.toBool());
        return haken;
    }
    // Tested before the number kinds, so a number with fixed choices becomes a list and not a spin
    // box.
    if (!option.choices.isEmpty()) {
        auto *auswahl = new QComboBox;
        for (const QVariant &wahl : option.choices)
            auswahl->addItem(auswahltext(wahl, option.unit), wahl);
        // Compared as text, so an integer 300 also matches a choice held as the double 300.0.
        // Without a match the first entry stays selected and counts as the starting value.
        for (int i = 0; i < option.choices.size(); ++i) {
            if (option.choices.at(i).toString() == wert.toString())
                auswahl->setCurrentIndex(i);
        }
        return auswahl;
    }
    if (option.kind == ScanOption::Kind::Integer) {
        auto *zahl = new QSpinBox;
        // The limits count only if minimum is below maximum; with both at 0 the wide range
        // applies. The range must be set before the value, because a new spin box ends at 99 and
        // would cut 300 down to that.
        const bool bereich = option.minimum < option.maximum;
        zahl->setRange(bereich ? int(option.minimum) : -1000000, bereich ? int(option.maximum) : 1000000);
        zahl->setSingleStep(option.step > 0 ? int(option.step) : 1);
        zahl->setSuffix(option.unit.isEmpty() ? QString() : u' ' + option.unit);
        zahl->setValue(wert.toInt());
        return zahl;
    }
    if (option.kind == ScanOption::Kind::Decimal) {
        auto *zahl = new QDoubleSpinBox;
        const bool bereich = option.minimum < option.maximum;
        zahl->setDecimals(2);
        zahl->setRange(bereich ? option.minimum : -1000000, bereich ? option.maximum : 1000000);
        zahl->setSingleStep(option.step > 0 ? option.step : 1);
        zahl->setSuffix(option.unit.isEmpty() ? QString() : u' ' + option.unit);
        zahl->setValue(wert.toDouble());
        return zahl;
    }
    auto *text = new QLineEdit(wert.toString());
    return text;
}

// Counterpart of bauen(): a control class added there needs a branch here, or its option reads as
// invalid both times and never counts as changed.
QVariant TScanOptionen::steuerwert(QWidget *element)
{
    if (auto *haken = qobject_cast<QCheckBox *>(element))
        return haken->isChecked();
    if (auto *auswahl = qobject_cast<QComboBox *>(element))
        return auswahl->currentData();
    if (auto *zahl = qobject_cast<QSpinBox *>(element))
        return zahl->value();
    if (auto *dezimal = qobject_cast<QDoubleSpinBox *>(element))
        return dezimal->value();
    if (auto *text = qobject_cast<QLineEdit *>(element))
        return text->text();
    return {};
}

QVariantMap TScanOptionen::werte() const
{
    // Starting from the earlier choices keeps entries for options that are unchanged, locked or no
    // longer offered by the device.
    QVariantMap werte = m_gewaehlt;
    for (const ScanOption &option : m_optionen) {
        QWidget *element = m_steuerelemente.value(option.name);
        if (!option.settable || !element)
            continue;
        const QVariant wert = steuerwert(element);
        if (wert != m_anfangswerte.value(option.name))
            werte.insert(option.name, wert);
    }
    return werte;
}

// Null for a name that has no control.
QWidget *TScanOptionen::steuerelement(const QString &option) const
{
    return m_steuerelemente.value(option);
}
