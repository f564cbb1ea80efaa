/*
 * Changes chosen fields to new values in the selected rows of a grid. wwgridchange works out which
 * shown columns may be written, fills the dialog with them through felderSetzen, runs it modally
 * and passes the pairs from aenderungen to sammelaenderung with the marked rows. The dialog may be
 * shared between grids through GridChange, so felderSetzen has to run before it is shown.
 */
#include "core/common/gridchange.h"

#include "core/common/messagesink.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <memory>

TGridChange *GridChange = nullptr;

TGridChange::TGridChange(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("GridChange"));
    setWindowTitle(QStringLiteral("Sammeländerung"));
    auto *layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("zu ändernde/s Feld/er auswählen:")), 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("neue/n Wert/e für Feld setzen:")), 0, 1);
    for (int i = 0; i < 4; ++i) {
        // The widgets are made without a parent; the layout hands them to the dialog, which then
        // deletes them. Row 0 holds the headings, so pair i sits in row i + 1 and the buttons
        // follow in row 5.
        auto *feld = new QComboBox;
        feld->setObjectName(QStringLiteral("ComboBox%1").arg(i + 1));
        feld->setEditable(true);
        auto *wert = new QLineEdit;
        wert->setObjectName(QStringLiteral("Edit%1").arg(i + 1));
        layout->addWidget(feld, i + 1, 0);
        layout->addWidget(wert, i + 1, 1);
        m_felder << feld;
        m_werte << wert;
    }
    auto *knoepfe = new QDialogButtonBox;
    knoepfe->addButton(QStringLiteral("ok"), QDialogButtonBox::AcceptRole);
    knoepfe->addButton(QStringLiteral("abbrechen"), QDialogButtonBox::RejectRole);
    connect(knoepfe, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(knoepfe, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(knoepfe, 5, 0, 1, 2);
}

void TGridChange::felderSetzen(const QStringList &felder)
{
    // The offer is sorted by name without regard to case, on a copy; the caller's list keeps its
    // order.
    QStringList sortiert = felder;
    sortiert.sort(Qt::CaseInsensitive);
    for (int i = 0; i < 4; ++i) {
        m_felder.at(i)->clear();
        m_felder.at(i)->addItems(sortiert);
        // Filling an empty combo box selects its first entry. Without this reset, all four pairs
        // would start with a field chosen, and "ok" would change it.
        m_felder.at(i)->setCurrentIndex(-1);
        m_felder.at(i)->clearEditText();
        m_werte.at(i)->clear();
    }
}

QList<Feldaenderung> TGridChange::aenderungen() const
{
    QList<Feldaenderung> liste;
    for (int i = 0; i < 4; ++i) {
        // The box is editable, so a typed name counts like a picked one. The value is taken
        // untrimmed, and an empty value still makes a pair: "Ort " with "" gives the field Ort and
        // an empty text.
        const QString feld = m_felder.at(i)->currentText().trimmed();
        if (!feld.isEmpty())
            liste.append({ feld, m_werte.at(i)->text() });
    }
    return liste;
}

QComboBox *TGridChange::feld(int nummer) const
{
    // A number outside 0 to 3 gives a null pointer, as value() does not assert.
    return m_felder.value(nummer);
}

QLineEdit *TGridChange::wert(int nummer) const
{
    return m_werte.value(nummer);
}

void wwgridchange(QTableView &gitter)
{
    auto *model = qobject_cast<kalvero::db::DatasetModel *>(gitter.model());
    // Without an open dataset behind the grid nothing is shown, not even a message.
    if (!model || !model->dataset() || !model->dataset()->active())
        return;
    kalvero::db::Dataset &daten = *model->dataset();
    // The offer is what the grid shows and the dataset allows to be written; names are compared
    // without regard to case.
    const QStringList erlaubt = aenderbareFelder(daten);
    QStringList felder;
    for (const Exportspalte &spalte : exportspalten(gitter))
        if (erlaubt.contains(spalte.feld, Qt::CaseInsensitive))
            felder << spalte.feld;

    // The program's one dialog, made at start; a grid without the program (a test) gets its own.
    std::unique_ptr<TGridChange> eigener;
    TGridChange *dialog = GridChange;
    if (!dialog) {
        eigener = std::make_unique<TGridChange>(gitter.window());
        dialog = eigener.get();
    }
    dialog->felderSetzen(felder);
    // Cancelling leaves before the selection is cleared, so the user keeps the marked rows.
    if (dialog->exec() != QDialog::Accepted)
        return;
    // Database errors end here as a message, and the code then goes on to clear the selection.
    // When no row was refused, success is not reported.
    try {
        const Sammelergebnis ergebnis
            = sammelaenderung(daten, markierteZeilen(gitter), dialog->aenderungen());
        if (!ergebnis.abgelehnt.isEmpty())
            meldungen().warning(QStringLiteral("%1 Datensätze geändert; nicht geändert:\n%2")
                                    .arg(ergebnis.gespeichert)
                                    .arg(ergebnis.abgelehnt.join(u'\n')));
    } catch (const kalvero::db::ValidationError &fehler) {
        meldungen().error(fehler.message());
    } catch (const kalvero::db::DbError &fehler) {
        meldungen().error(fehler.message());
    }
    gitter.clearSelection();
}
