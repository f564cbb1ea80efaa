/*
 * Builds a window around one query: record bar, report bar, explanatory text, grid and footer
 * label, with titles, buttons and report names taken from the Aufbau. Bars, grid and reports share
 * the dataset m_liste, which is opened when the window is shown and closed when the window closes.
 * A report or a close first saves the row being edited and is given up if that fails.
 */
#include "contracts/vertragslistenfenster.h"

#include "contacts/lists/listenfenster.h"
#include "core/common/gf.h"
#include "core/mainwindow/excelexportwege.h"
#include "core/report/berichtsausgabe.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The list must not be null and is not opened here; showEvent() does that. Report bar, grid and
// footer start without a parent and pass to the window when the layout takes them.
TVertragslistenfenster::TVertragslistenfenster(
    kalvero::db::QueryDataset *liste, const Aufbau &aufbau, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_liste(liste)
    , m_leiste(new TDatensatzleiste(aufbau.knoepfe, this, TDatensatzleiste::Beschriftung::Text))
    , m_berichtsleiste(new QToolBar)
    , m_gitter(new QTableView)
    , m_fuss(new QLabel)
    , m_berichtsname(aufbau.berichtsname)
    , m_wege(programmExportwege(this))
{
    setObjectName(aufbau.name);
    // A list of the window's own is made before the window: the window takes it over.
    if (!m_liste->parent())
        m_liste->setParent(this);
    setWindowTitle(aufbau.titel);

    auto *spalte = new QVBoxLayout(this);
    m_leiste->setDataset(m_liste);
    m_leiste->hilfe(aufbau.hilfeseite);
    spalte->addWidget(m_leiste);

    m_berichtsleiste->setObjectName(u"leisteBerichte"_s);
    m_berichtsleiste->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Without report names there is no combo box, and bericht() falls back to m_berichtsname.
    if (!aufbau.berichte.isEmpty()) {
        m_berichtsleiste->addWidget(new QLabel(u"Berichtsauswahl: "_s));
        m_berichte = new QComboBox;
        m_berichte->setObjectName(u"comboBerichte"_s);
        // A typed name that is not in the list is used for the report but not added to the list.
        m_berichte->setEditable(true);
        m_berichte->setInsertPolicy(QComboBox::NoInsert);
        m_berichte->setMinimumContentsLength(24);
        m_berichte->addItems(aufbau.berichte);
        m_berichtsleiste->addWidget(m_berichte);
    }
    const std::pair<const char16_t *, Berichtsverb> verben[] {
        { u"Berichtslayout im FastReport anpassen", Berichtsverb::Bearbeiten },
        { u"Berichtsvorschau öffnen", Berichtsverb::Vorschau },
        { u"Bericht drucken", Berichtsverb::Drucken },
        { u"Bericht in PDF exportieren", Berichtsverb::Pdf },
    };
    // The verb is copied into the lambda, since the array is gone by the time an action is
    // triggered.
    for (const auto &[text, verb] : verben)
        connect(m_berichtsleiste->addAction(QString::fromUtf16(text)), &QAction::triggered, this,
            [this, v = verb] { bericht(v); });
    if (!aufbau.exportname.isEmpty())
        connect(m_berichtsleiste->addAction(u"Bericht in Excel exportieren"_s), &QAction::triggered, this,
            [this, name = aufbau.exportname] { wwgridexcelexport(*m_gitter, name, m_wege); });
    connect(m_berichtsleiste->addAction(u"Schließen"_s), &QAction::triggered, this, &QWidget::close);
    spalte->addWidget(m_berichtsleiste);

    auto *text = new QLabel(aufbau.text);
    text->setObjectName(u"labelText"_s);
    text->setWordWrap(true);
    spalte->addWidget(text);

    m_gitter->setObjectName(u"wwDBGrid1"_s);
    // The model gets the window as its parent because a view does not own its model.
    gitterBinden(*m_gitter, *new kalvero::db::DatasetModel(m_liste, this), aufbau.bearbeitbar);
    ersteZeilenMessen(*m_gitter);
    connect(m_gitter, &QTableView::doubleClicked, this, [this] { kontaktZeigen(); });
    spalte->addWidget(m_gitter, 1);
    m_fuss->setObjectName(u"labelFuss"_s);
    spalte->addWidget(m_fuss);
    resize(1240, 680);
    if (GF)
        GF->translation(this);
}

void ersteZeilenMessen(QTableView &gitter)
{
    // Not the rows in view only: the columns are fitted before the grid is laid out, when no row
    // is in view yet, and a value wider than its title would be cut.
    gitter.horizontalHeader()->setResizeContentsPrecision(50);
}

// True only after preview, print or PDF with an existing template file; nachBericht() runs in just
// those cases.
bool TVertragslistenfenster::bericht(Berichtsverb verb)
{
    if (!GF)
        return false;
    if (!offeneZeileSpeichern(*m_liste))
        return false;
    // The context is shared through GF, so name and data must be set before the verb runs. A typed
    // " Liste " becomes "Liste".
    Berichtskontext &kontext = GF->berichte().kontext;
    kontext.berichtsname = m_berichte ? m_berichte->currentText().trimmed() : m_berichtsname;
    berichtsdatenSetzen(kontext);
    switch (verb) {
    case Berichtsverb::Bearbeiten:
        GF->BerichtsBearbeitung();
        return false;
    case Berichtsverb::Vorschau:
        GF->BerichtsVorschau();
        break;
    case Berichtsverb::Drucken:
        GF->BerichtsDruck();
        break;
    case Berichtsverb::Pdf:
        GF->BerichtsExport();
        break;
    }
    // A refused name or a missing template produces nothing.
    const QString vorlage = GF->berichte().berichtsdatei();
    if (vorlage.isEmpty() || !QFileInfo(vorlage).isFile())
        return false;
    nachBericht();
    return true;
}

void TVertragslistenfenster::neuLaden()
{
    m_liste->close();
    m_liste->open();
}

// Takes the reference from the dataset's current row, not from the clicked index. A closed or
// empty list does nothing.
void TVertragslistenfenster::kontaktZeigen()
{
    if (m_liste->active() && !m_liste->isEmpty())
        kontaktOeffnen(m_liste->value(u"Referenz"_s), false);
}

void TVertragslistenfenster::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimised window;
    // the list is not reloaded then.
    if (event->spontaneous())
        return;
    TDatensatzleiste::ausfuehren([this] { neuLaden(); });
    // The columns fit their content at the first showing; a layout the user saved is laid over
    // it once the window shows.
    if (!m_angepasst) {
        // Fitted after the reload, when there are rows to measure, and only once, so that later
        // showings keep the widths the user has set.
        wwgridautosize(*m_gitter);
        m_angepasst = true;
    }
}

void TVertragslistenfenster::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open, with the unsaved row still in it.
    if (!offeneZeileSpeichern(*m_liste)) {
        event->ignore();
        return;
    }
    m_liste->close();
    QWidget::closeEvent(event);
}
