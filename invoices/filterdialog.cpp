/*
 * Turns up to three typed conditions into one filter expression and switches it on or off at a
 * dataset that belongs to the caller. The buttons call filterSetzen and filterAufheben, which can
 * also be called directly after setBedingung has filled the rows. Both report success, and the
 * dialog closes only then, so a refused expression can be corrected in place. The dataset is held
 * by reference and must outlive the dialog.
 */
#include "invoices/filterdialog.h"

#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/organisation/datensatzleiste.h"
#include "platform/db/dataset.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Offered in the comparison box and tested for in filterausdruck; both use this constant because
// the match is by text.
const QString beginntMit = u"beginnt mit"_s;

} // namespace

QString filterausdruck(const QList<Filterbedingung> &bedingungen)
{
    QStringList teile;
    for (const Filterbedingung &b : bedingungen) {
        // A value of blanks counts as no condition, so these rows cannot search for empty fields.
        if (b.feld.isEmpty() || b.wert.trimmed().isEmpty())
            continue;
        QString wert = b.wert.trimmed();
        wert.replace(u'\'', u"''"_s);
        // "Beginnt mit" becomes an equality with a trailing star: Ort with "Bad" gives Ort =
        // 'Bad*'. Passing the parts to one arg call keeps a "%1" typed in the value from being
        // replaced.
        if (b.vergleich == beginntMit)
            teile << u"%1 = '%2*'"_s.arg(b.feld, wert);
        else
            teile << u"%1 %2 '%3'"_s.arg(b.feld, b.vergleich, wert);
    }
    return teile.join(u" AND "_s);
}

QStringList exportfelder(const QTableView &gitter)
{
    QStringList felder;
    for (const Exportspalte &spalte : exportspalten(gitter))
        felder << spalte.feld;
    return felder;
}

TFilterdialog::TFilterdialog(kalvero::db::Dataset &daten, const QStringList &felder, QWidget *parent)
    : QDialog(parent)
    , m_daten(daten)
{
    setObjectName(u"Filterdialog"_s);
    setWindowTitle(u"Filter"_s);
    auto *spalte = new QVBoxLayout(this);
    auto *raster = new QGridLayout;
    raster->addWidget(new QLabel(u"Feld"_s), 0, 0);
    raster->addWidget(new QLabel(u"Vergleich"_s), 0, 1);
    raster->addWidget(new QLabel(u"Wert"_s), 0, 2);
    for (int i = 0; i < 3; ++i) {
        Zeile zeile { new QComboBox, new QComboBox, new QLineEdit };
        // The empty first entry leaves a fresh row without a field, so filterausdruck skips it.
        zeile.feld->addItem(QString());
        zeile.feld->addItems(felder);
        zeile.vergleich->addItems({ u"="_s, u"<>"_s, u"<"_s, u"<="_s, u">"_s, u">="_s, beginntMit });
        zeile.wert->setObjectName(u"edtWert%1"_s.arg(i + 1));
        zeile.feld->setObjectName(u"cbFeld%1"_s.arg(i + 1));
        zeile.vergleich->setObjectName(u"cbVergleich%1"_s.arg(i + 1));
        raster->addWidget(zeile.feld, i + 1, 0);
        raster->addWidget(zeile.vergleich, i + 1, 1);
        raster->addWidget(zeile.wert, i + 1, 2);
        m_zeilen << zeile;
    }
    spalte->addWidget(new QLabel(u"Es werden nur die Zeilen gezeigt, die alle Bedingungen erfüllen."_s));
    spalte->addLayout(raster);
    auto *knoepfe = new QHBoxLayout;
    auto *setzen = new QPushButton(u"Filter setzen"_s);
    setzen->setDefault(true);
    auto *aufheben = new QPushButton(u"Filter aufheben"_s);
    auto *schliessen = new QPushButton(u"Schließen"_s);
    connect(setzen, &QPushButton::clicked, this, [this] {
        if (filterSetzen())
            accept();
    });
    connect(aufheben, &QPushButton::clicked, this, [this] {
        if (filterAufheben())
            accept();
    });
    connect(schliessen, &QPushButton::clicked, this, &QDialog::reject);
    knoepfe->addStretch();
    knoepfe->addWidget(setzen);
    knoepfe->addWidget(aufheben);
    knoepfe->addWidget(schliessen);
    spalte->addLayout(knoepfe);
    if (GF)
        GF->translation(this);
}

void TFilterdialog::setBedingung(int zeile, const Filterbedingung &bedingung)
{
    // Rows count from 0 here, while the object names count from 1. A row outside the range is
    // ignored, and a field or comparison the box does not offer leaves its choice unchanged.
    if (zeile < 0 || zeile >= m_zeilen.size())
        return;
    m_zeilen[zeile].feld->setCurrentText(bedingung.feld);
    m_zeilen[zeile].vergleich->setCurrentText(bedingung.vergleich);
    m_zeilen[zeile].wert->setText(bedingung.wert);
}

bool TFilterdialog::filterSetzen()
{
    QList<Filterbedingung> bedingungen;
    for (const Zeile &zeile : std::as_const(m_zeilen))
        bedingungen.append({ zeile.feld->currentText(), zeile.vergleich->currentText(), zeile.wert->text() });
    const QString ausdruck = filterausdruck(bedingungen);
    // With no usable condition, setting the filter means taking it off.
    if (ausdruck.isEmpty())
        return filterAufheben();
    const QString bisher = m_daten.filter();
    const bool bisherAn = m_daten.filtered();
    const bool gesetzt = TDatensatzleiste::ausfuehren([&] {
        m_daten.setFilter(ausdruck);
        m_daten.setFiltered(true);
    });
    // The new text may already be in place when the dataset refuses it, so both the old text and
    // the old on/off state are put back.
    if (!gesetzt)
        TDatensatzleiste::ausfuehren([&] {
            m_daten.setFilter(bisher);
            m_daten.setFiltered(bisherAn);
        });
    return gesetzt;
}

bool TFilterdialog::filterAufheben()
{
    // Only the switch is turned off; the expression stays in the dataset.
    return TDatensatzleiste::ausfuehren([this] { m_daten.setFiltered(false); });
}
