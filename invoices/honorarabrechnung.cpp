/*
 * Lists billable appointments and turns the selected ones into an invoice by driving an invoice
 * window and the shared datasets of DM2. The selection is first copied into Termin values, then
 * rechnungSchreiben creates the invoice, adds a position per appointment and marks each as billed,
 * inside one transaction. Errors travel as exceptions out of the transaction to
 * TDatensatzleiste::ausfuehren, whose result decides whether the datasets are read again. DM2 must
 * exist before the window is built.
 */
#include "invoices/honorarabrechnung.h"

#include "contacts/lists/listenfenster.h"
#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/datamodule/dm2.h"
#include "core/organisation/datensatzleiste.h"
#include "invoices/rechnung.h"
#include "platform/app/error.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"
#include "platform/db/field.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHeaderView>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using D = Datensatzknopf;
using kalvero::db::Dataset;
using kalvero::db::DatasetState;

namespace honorarabrechnung {

QString listenSql(bool alle)
{
    QString sql
        = u"SELECT Referenz, Kundennummer, Nachname, Vorname, Beginn, Ende, Kontaktart, TerminNotiz,"
          " Personalnummer, DauerStunden, StundensatzKunde, Erloes, Stundensatz, Aufwand, abgerechnet, UID,"
          " TerminArt FROM TermineNeu WHERE TerminArt = 2"_s;
    // A mark that was never set is NULL and counts as not billed; the comparison with FALSE alone
    // would drop those rows.
    if (!alle)
        sql += u" AND (abgerechnet IS NULL OR abgerechnet = FALSE)"_s;
    return sql;
}

QString positionsueberschrift(const QDateTime &beginn, const QDateTime &ende)
{
    const QString format = u"dd.MM.yyyy HH:mm"_s;
    // An invalid time formats as an empty string, so an appointment without an end gives its begin
    // followed by " - ".
    return beginn.toString(format) + u" - "_s + ende.toString(format);
}

QString positionsbeschreibung(const QString &notiz)
{
    // Trimming only decides whether there is a note; a real note goes into the invoice with its
    // blanks unchanged.
    return notiz.trimmed().isEmpty() ? u"."_s : notiz;
}

QString einKundeText()
{
    return u"Ihre Auswahl darf nur für einen Kunden getroffen werden"_s;
}

QString keineAuswahlText()
{
    return u"Bitte zuerst die Termine auswählen, für die eine Rechnung erstellt werden soll."_s;
}

} // namespace honorarabrechnung

// The dataset is a child of the window and goes with it. Nothing is read here; the list is loaded
// by showEvent, so SQL and sort order are not set before that.
THonorarAbrechnung::THonorarAbrechnung(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_liste(new kalvero::db::QueryDataset(DM2->ADOConnection1, this))
    , m_gitter(new QTableView)
    , m_alle(new QCheckBox(u"auch bereits abgerechnete Positionen anzeigen"_s))
    , m_leiste(new TDatensatzleiste(
          { D::Erster, D::Vorheriger, D::Naechster, D::Letzter, D::Uebernehmen, D::Abbrechen }))
{
    setObjectName(u"HonorarAbrechnung"_s);
    setWindowTitle(u"Honorarabrechnung (Rechnungen erstellen)"_s);
    // The parent is asked for when an invoice is made, not now, so a later change of parent
    // counts.
    rechnungsfenster = [this] { return rechnungsfensterOeffnen(parentWidget()); };
    m_liste->setObjectName(u"queryHonorar"_s);
    m_liste->setUpdateTable(u"TermineNeu"_s);
    m_liste->setKeyFields({ u"UID"_s });
    // Set as a hook because laden closes and opens the dataset again, and the display formats are
    // applied to the fields after each opening. A field that is not found is passed over.
    m_liste->afterOpen = [](Dataset &liste) {
        if (kalvero::db::Field *dauer = liste.findField(u"DauerStunden"_s))
            dauer->setDisplayFormat(u"0.00"_s);
        for (const QString &name : { u"StundensatzKunde"_s, u"Erloes"_s, u"Stundensatz"_s, u"Aufwand"_s })
            if (kalvero::db::Field *feld = liste.findField(name))
                feld->setDisplayFormat(u"#,##0.00"_s);
    };

    auto *spalte = new QVBoxLayout(this);
    m_leiste->setObjectName(u"leisteHonorar"_s);
    m_leiste->setDataset(m_liste);
    m_leiste->hilfe(u"honorarabrechnung.htm"_s);
    connect(m_leiste->aktion(u"Schließen"_s), &QAction::triggered, this, &QWidget::close);
    spalte->addWidget(m_leiste);
    m_alle->setObjectName(u"chkAuchAbgerechnete"_s);
    connect(m_alle, &QCheckBox::toggled, this, &THonorarAbrechnung::laden);
    spalte->addWidget(m_alle);

    m_gitter->setObjectName(u"wwDBGrid1"_s);
    m_gitter->setStyleSheet(u"QToolTip { background-color: #EBEBEB; }"_s);
    // The read-only list below names the columns of listenSql except abgerechnet. A column added
    // to the query has to be added there too if it is not meant to be edited.
    auto *model = new Listenmodell(m_liste, this);
    // Only the billed mark is edited here.
    model->setNurLesen({ u"Referenz"_s, u"Kundennummer"_s, u"Nachname"_s, u"Vorname"_s, u"Beginn"_s,
        u"Ende"_s, u"Kontaktart"_s, u"TerminNotiz"_s, u"Personalnummer"_s, u"DauerStunden"_s,
        u"StundensatzKunde"_s, u"Erloes"_s, u"Stundensatz"_s, u"Aufwand"_s, u"UID"_s, u"TerminArt"_s });
    gitterBinden(*m_gitter, *model, true);
    m_gitter->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto *abgerechnet = new QAction(u"ausgewählte auf abgerechnet setzen"_s, m_gitter);
    connect(abgerechnet, &QAction::triggered, this, &THonorarAbrechnung::abgerechnetSetzen);
    auto *rechnung = new QAction(u"für ausgewählte eine Rechnung erstellen"_s, m_gitter);
    rechnung->setObjectName(u"actRechnungErstellen"_s);
    connect(rechnung, &QAction::triggered, this, &THonorarAbrechnung::rechnungErstellen);
    QAction *mehrfach = auswahlmenue(*m_gitter, u"Mehrfachauswahl EIN/AUS"_s, { abgerechnet, rechnung });
    // Multiple selection is switched on from the start, since an invoice usually gathers several
    // appointments.
    mehrfach->setChecked(true);
    spalte->addWidget(m_gitter, 1);
    resize(1200, 640);
    if (GF)
        GF->translation(this);
}

THonorarAbrechnung::~THonorarAbrechnung() = default;

void THonorarAbrechnung::laden()
{
    // The dataset is closed before it gets the other query. Sorting by Referenz first keeps one
    // customer's appointments together, which makes a valid selection for an invoice easy.
    TDatensatzleiste::ausfuehren([this] {
        m_liste->close();
        m_liste->setSql(honorarabrechnung::listenSql(m_alle->isChecked()));
        m_liste->setSort(u"Referenz, Beginn"_s);
        m_liste->open();
    });
}

QList<THonorarAbrechnung::Termin> THonorarAbrechnung::ausgewaehlteTermine()
{
    QList<Termin> termine;
    for (const QVariant &zeile : markierteZeilen(*m_gitter)) {
        // Reading the values moves the list's cursor to each marked row. Rows that can no longer
        // be found are left out here, so the result may be shorter than the selection.
        if (!m_liste->gotoBookmark(zeile))
            continue;
        // The order follows the members of Termin: the hourly rate comes before the hours, and
        // both are double, so a swap would compile unnoticed.
        termine.append({ zeile, m_liste->value(u"Referenz"_s).toDouble(),
            m_liste->value(u"Beginn"_s).toDateTime(), m_liste->value(u"Ende"_s).toDateTime(),
            m_liste->value(u"TerminNotiz"_s).toString(), m_liste->value(u"StundensatzKunde"_s).toDouble(),
            m_liste->value(u"DauerStunden"_s).toDouble() });
    }
    return termine;
}

bool THonorarAbrechnung::rechnungErstellen()
{
    // An edited row is stored first, because collecting the selection moves the cursor away from
    // it.
    if (!offeneZeileSpeichern(*m_liste))
        return false;
    QList<Termin> termine;
    if (!TDatensatzleiste::ausfuehren([&] { termine = ausgewaehlteTermine(); }))
        return false;
    // Without a selection no invoice is made: an empty invoice for whatever row is current is
    // never what the user asked for.
    if (termine.isEmpty()) {
        meldungen().information(honorarabrechnung::keineAuswahlText());
        return false;
    }
    // Each Referenz is compared with the first one, before any window opens: 17, 17, 18 stops at
    // the third appointment with a message and nothing written.
    for (const Termin &termin : std::as_const(termine))
        if (termin.referenz != termine.first().referenz) {
            meldungen().information(honorarabrechnung::einKundeText());
            return false;
        }
    TRechnung *fenster = rechnungsfenster ? rechnungsfenster() : nullptr;
    if (!fenster)
        return false;
    // The transaction sits inside ausfuehren so that an exception leaves the transaction first and
    // is reported afterwards. With the order reversed the transaction would end normally after an
    // error.
    const bool geschrieben = TDatensatzleiste::ausfuehren(
        [&] { DM2->ADOConnection1->transaction([&] { rechnungSchreiben(*fenster, termine); }); });
    if (!geschrieben) {
        // The invoice window and the lists show again what is stored.
        TDatensatzleiste::ausfuehren([this] {
            // Rows still being entered are cancelled before the datasets are read again, the
            // positions ahead of the invoice they belong to.
            DM2->tablepositionenRechnung->cancel();
            DM2->tableRechnung->cancel();
            DM2->tableRechnung->requery();
            DM2->tablepositionenRechnung->requery();
            m_liste->requery();
        });
        return false;
    }
    // Cleared so that the appointments just billed are not still selected for a second invoice.
    m_gitter->clearSelection();
    return true;
}

// The window's methods return nothing that is used here, so after each call the dataset state
// shows whether the step worked, and an exception ends the whole transaction if not. termine must
// not be empty, as the customer is taken from its first entry.
void THonorarAbrechnung::rechnungSchreiben(TRechnung &fenster, const QList<Termin> &termine)
{
    Dataset &rechnung = *DM2->tableRechnung;
    Dataset &positionen = *DM2->tablepositionenRechnung;
    // A window that already stands on a new invoice is used as it is; a second click would ask for
    // another one.
    if (rechnung.state() != DatasetState::Insert)
        fenster.speedbutton1Click();
    if (rechnung.state() != DatasetState::Insert)
        throw kalvero::Error(u"Die neue Rechnung konnte nicht angelegt werden."_s);
    fenster.kundeGewaehlt(termine.first().referenz);
    // Browse means the invoice row is stored once the customer is chosen. The positions are added
    // only after that.
    if (rechnung.state() != DatasetState::Browse)
        throw kalvero::Error(u"Die neue Rechnung konnte nicht gespeichert werden."_s);
    for (const Termin &termin : termine) {
        fenster.Button1Click();
        if (positionen.state() != DatasetState::Insert)
            throw kalvero::Error(u"Die Position konnte nicht angelegt werden."_s);
        positionen.setValue(u"Artikelnummer"_s, u"0"_s);
        positionen.setValue(
            u"Artikelueberschrift"_s, honorarabrechnung::positionsueberschrift(termin.beginn, termin.ende));
        positionen.setValue(u"Artikelbeschreibung"_s, honorarabrechnung::positionsbeschreibung(termin.notiz));
        positionen.setValue(u"ArtderMenge"_s, u"Stunden"_s);
        // Rate and hours go in separately: 1.5 hours at 80 become Verkaufspreis 80 and Menge 1.5.
        positionen.setValue(u"Verkaufspreis"_s, termin.stundensatz);
        positionen.setValue(u"Menge"_s, termin.stunden);
        positionen.setValue(u"Zuordnung"_s, u"Sonstiges"_s);
        positionen.post();
        // Unlike abgerechnetSetzen, a missing appointment is an error here: its position is
        // already posted, and going on would bill something that cannot be marked.
        if (!m_liste->gotoBookmark(termin.bookmark))
            throw kalvero::Error(u"Ein gewählter Termin ist inzwischen gelöscht worden."_s);
        m_liste->edit();
        m_liste->setValue(u"abgerechnet"_s, true);
        m_liste->post();
    }
}

bool THonorarAbrechnung::abgerechnetSetzen()
{
    const QVariantList zeilen = markierteZeilen(*m_gitter);
    const bool gesetzt = TDatensatzleiste::ausfuehren([&] {
        DM2->ADOConnection1->transaction([&] {
            for (const QVariant &zeile : zeilen) {
                // Rows that are gone are skipped, and an empty selection writes nothing. The marks
                // share one transaction, so a failure at the third row also takes back the first
                // two.
                if (!m_liste->gotoBookmark(zeile))
                    continue;
                m_liste->edit();
                m_liste->setValue(u"abgerechnet"_s, true);
                m_liste->post();
            }
        });
    });
    // After a failure the list may still show marks that were not stored, so it is read again.
    if (!gesetzt)
        TDatensatzleiste::ausfuehren([this] { m_liste->requery(); });
    m_gitter->clearSelection();
    return gesetzt;
}

void THonorarAbrechnung::showEvent(QShowEvent *ereignis)
{
    QWidget::showEvent(ereignis);
    // Spontaneous events come from the window system, for example on restoring a minimised window;
    // they must not reload the list under the user. Other showings read it afresh.
    if (ereignis->spontaneous())
        return;
    laden();
    // The columns fit their content at the first showing; a layout the user saved comes over it.
    if (!m_angepasst) {
        // Has to follow laden, because the widths are taken from the loaded content.
        wwgridautosize(*m_gitter);
        m_angepasst = true;
    }
}

void THonorarAbrechnung::closeEvent(QCloseEvent *ereignis)
{
    // If the edited row cannot be stored the window stays open, so the input is not lost.
    if (!offeneZeileSpeichern(*m_liste)) {
        ereignis->ignore();
        return;
    }
    QWidget::closeEvent(ereignis);
}
