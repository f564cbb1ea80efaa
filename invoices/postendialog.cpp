/*
 * Carries the parts that the dialogs over invoice lists have in common. The constructor builds the
 * window around one query dataset, which the grid, the record bar and the detail fields share, so
 * moving in one moves the others. Loading starts with the first showing and runs through laden(),
 * which gets the statement from the subclass, sorts, opens, returns to the former row and
 * refreshes the sums. Reports, opening an invoice and closing first save the pending row and stop
 * if that fails. Subclasses add their own fields through feld() and betragsraster().
 */
#include "invoices/postendialog.h"

#include "contacts/lists/listenfenster.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/datamodule/dm2.h"
#include "core/datamodule/feldbindung.h"
#include "core/mainwindow/excelexportwege.h"
#include "core/organisation/datensatzleiste.h"
#include "core/report/berichtsausgabe.h"
#include "invoices/rechnung.h"
#include "invoices/zahlungsregeln.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"
#include "platform/db/field.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using D = Datensatzknopf;
using kalvero::db::Dataset;

namespace {

// Used twice: for the number format in postenformateSetzen() and for right alignment in feld().
// The discount rate is missing because its format differs; both places handle it separately.
const QStringList betragsfelder { u"Nettosumme"_s, u"Mehrwertsteuer"_s, u"Bruttosumme"_s, u"Zahlungsbetrag"_s,
    u"Restbetrag"_s, u"Skonto"_s, u"SkontoMWSt"_s, u"SkontoBrutto"_s, u"Kürzung"_s, u"KürzungMWSt"_s,
    u"KürzungBrutto"_s, u"NZNettosumme"_s, u"NZMehrwertsteuer"_s, u"NZBruttosumme"_s, u"NettosummeEK"_s };

QString deutscherBetrag(double betrag)
{
    // 1234.5 becomes "1.234,50 €", whatever the locale of the system.
    return QLocale(QLocale::German).toString(betrag, 'f', 2) + u" €"_s;
}

// The invoice window on an invoice, above the modal dialog: a window opened later than a modal
// dialog takes input only when it is modal itself.
void rechnungUeberDialog(const QString &nummer, TPostenDialog *dialog)
{
    // The window gets the dialog's parent, not the dialog itself, so it does not belong to the
    // dialog.
    TRechnung *fenster = rechnungZeigen(nummer, dialog->parentWidget());
    if (!fenster)
        return;
    fenster->setWindowModality(Qt::ApplicationModal);
    // Qt applies a changed modality to a visible window only after it has been hidden and shown
    // again.
    fenster->hide();
    fenster->show();
    // Fires when the window object is destroyed, not when it is merely hidden. With the dialog as
    // receiver, the connection ends by itself if the dialog goes first.
    QObject::connect(fenster, &QObject::destroyed, dialog, &TPostenDialog::laden);
}

} // namespace

// Needs an open list, whose fields then exist. Names the list lacks are skipped, so lists with
// different columns can share this.
void postenformateSetzen(Dataset &liste)
{
    for (const QString &name : betragsfelder)
        if (kalvero::db::Field *feld = liste.findField(name))
            feld->setDisplayFormat(u"#,##0.00"_s);
    if (kalvero::db::Field *satz = liste.findField(u"Skontosatz"_s))
        satz->setDisplayFormat(u"0.00"_s);
    const QList<std::pair<QString, QString>> titel { { u"Nummerkomplett"_s, u"RE-Nr."_s },
        { u"SammelRENummer"_s, u"S-R-Nr"_s }, { u"Mehrwertsteuer"_s, u"MWSt."_s },
        { u"Mahnung1Datum"_s, u"M1Datum"_s }, { u"Mahnung2Datum"_s, u"M2Datum"_s },
        { u"Mahnung3Datum"_s, u"M3Datum"_s }, { u"TageMahnung1"_s, u"TageM1"_s },
        { u"TageMahnung2"_s, u"TageM2"_s }, { u"TageMahnung3"_s, u"TageM3"_s } };
    for (const auto &[name, text] : titel)
        if (kalvero::db::Field *feld = liste.findField(name))
            feld->setDisplayLabel(text);
}

// m_liste is declared before the other members and is therefore created first; the field binding
// receives it in its own initialiser. Moving its declaration below m_felder would pass on an
// uninitialised pointer. DM2 must already exist.
TPostenDialog::TPostenDialog(const Aufbau &aufbau, QWidget *parent)
    : QDialog(parent)
    , m_liste(new kalvero::db::QueryDataset(DM2->ADOConnection1, this))
    , m_gitter(new QTableView)
    , m_fuss(new QLabel)
    , m_suche(new QLineEdit)
    , m_leiste(new TDatensatzleiste(
          { D::Erster, D::Vorheriger, D::Naechster, D::Letzter, D::Uebernehmen, D::Abbrechen }))
    , m_berichtsleiste(new QToolBar)
    , m_detail(new QVBoxLayout)
    , m_felder(new Feldbindung(m_liste, this))
    , m_wege(programmExportwege(this))
{
    setObjectName(aufbau.name);
    setWindowTitle(aufbau.titel);
    setLocale(QLocale(QLocale::German, QLocale::Germany));
    // A default that can be replaced after construction; the double click reads the member anew
    // each time.
    rechnungOeffnen = [this](const QString &nummer) { rechnungUeberDialog(nummer, this); };

    m_liste->setObjectName(aufbau.listenname);
    // The list also shows fields such as the surname, so posting needs to know the one table to
    // write and the key that finds the row. The subclass's statement must therefore deliver
    // Nummerkomplett.
    m_liste->setUpdateTable(u"Rechnung"_s);
    m_liste->setKeyFields({ u"Nummerkomplett"_s });
    // Runs with each open, because laden() closes and reopens the list, and formats and titles
    // have to be set again.
    m_liste->afterOpen = [](Dataset &liste) { postenformateSetzen(liste); };

    auto *spalte = new QVBoxLayout(this);
    m_berichtsleiste->setObjectName(u"leisteBerichte"_s);
    m_berichtsleiste->setToolButtonStyle(Qt::ToolButtonTextOnly);
    spalte->addWidget(m_berichtsleiste);
    m_leiste->setObjectName(u"leisteDaten"_s);
    m_leiste->setDataset(m_liste);
    m_leiste->hilfe(aufbau.hilfeseite);
    // The export name is copied into the lambda, as aufbau is a reference that need not outlive
    // the constructor.
    connect(m_leiste->aktion(u"Excel"_s), &QAction::triggered, this,
        [this, name = aufbau.exportname] { wwgridexcelexport(*m_gitter, name, m_wege); });
    // accept() leads to done(), so this button also saves the pending row before closing.
    connect(m_leiste->aktion(u"Schließen"_s), &QAction::triggered, this, &QDialog::accept);
    spalte->addWidget(m_leiste);

    auto *zeile = new QHBoxLayout;
    auto *links = new QVBoxLayout;
    auto *suchzeile = new QHBoxLayout;
    suchzeile->addWidget(new QLabel(aufbau.suchtext));
    m_suche->setObjectName(u"edtSuche"_s);
    m_suche->setPlaceholderText(u"Rechnungsnummer oder Name"_s);
    connect(m_suche, &QLineEdit::returnPressed, this, [this] { suchen(m_suche->text()); });
    suchzeile->addWidget(m_suche);
    suchzeile->addStretch();
    links->addLayout(suchzeile);

    m_gitter->setObjectName(u"wwDBGrid1"_s);
    m_gitter->setToolTip(u"Mit Doppelklick in die Zeile gelangen Sie zu der jeweiligen Rechnung"_s);
    gitterBinden(*m_gitter, *new kalvero::db::DatasetModel(m_liste, this), false);
    gitterSpalten(*m_gitter, aufbau.spalten);
    connect(m_gitter, &QTableView::doubleClicked, this, &TPostenDialog::aktuelleRechnungOeffnen);
    links->addWidget(m_gitter, 1);
    m_fuss->setObjectName(u"labelFuss"_s);
    links->addWidget(m_fuss);
    zeile->addLayout(links, 1);
    auto *rechts = new QWidget;
    rechts->setObjectName(u"panelDetail"_s);
    rechts->setLayout(m_detail);
    rechts->setFixedWidth(520);
    zeile->addWidget(rechts);
    spalte->addLayout(zeile, 1);
    resize(1500, 760);
    if (GF)
        GF->translation(this);
}

TPostenDialog::~TPostenDialog() = default;

// The order matters: the bookmark has to be taken before the close, and the statement and sort
// order have to be set before the open. The position is restored last, on the new rows.
void TPostenDialog::laden()
{
    TDatensatzleiste::ausfuehren([this] {
        // A closed or empty list has no row to remember; the invalid value then skips the return,
        // and the list stays where opening put it.
        const QVariant bisher = m_liste->active() && !m_liste->isEmpty() ? m_liste->bookmark() : QVariant();
        m_liste->close();
        listeSetzen();
        m_liste->setSort(zahlungsregeln::listensortierung());
        m_liste->open();
        if (bisher.isValid())
            m_liste->gotoBookmark(bisher);
        fussLaden();
    });
}

void TPostenDialog::fussLaden()
{
    // The sums come from a separate query on the connection, not from the rows shown. They change
    // only when this runs again, so posting a payment alone does not refresh them.
    const zahlungsregeln::Fusssummen summen = zahlungsregeln::fusssummen(*DM2->ADOConnection1, fussGrenze());
    m_fuss->setText(u"Summen der offenen Rechnungen:   Nettosumme %1   Bruttosumme %2   Restbetrag %3"_s.arg(
        deutscherBetrag(summen.netto), deutscherBetrag(summen.brutto), deutscherBetrag(summen.rest)));
}

// Returns false for blank text or a closed list, without touching the sort order.
bool TPostenDialog::suchen(const QString &text)
{
    const QString gesucht = text.trimmed();
    if (gesucht.isEmpty() || !m_liste->active())
        return false;
    bool gefunden = false;
    TDatensatzleiste::ausfuehren([&] {
        // Newest first, so a surname with several invoices finds the latest one. This order stays
        // in place after the search, until laden() sets the usual one.
        m_liste->setSort(u"Jahr DESC, Nummerkomplett DESC"_s);
        const auto optionen
            = kalvero::db::LocateOption::CaseInsensitive | kalvero::db::LocateOption::PartialKey;
        // The surname is tried only if no number matches. Case is ignored and the beginning is
        // enough: "mül" finds "Müller".
        gefunden = m_liste->locate(u"Nummerkomplett"_s, gesucht, optionen)
            || m_liste->locate(u"Nachname"_s, gesucht, optionen);
    });
    return gefunden;
}

bool TPostenDialog::berichtVorbereiten(const QString &berichtsname)
{
    // The context is set only after the row is saved, so that a report does not start while an
    // edit is still pending.
    return offeneZeileSpeichern(*m_liste) && berichtskontextSetzen(berichtsname, m_liste, drittDaten());
}

// The verbs of GF take no arguments and work on the report context, so it has to be prepared
// before the call. A false from there also covers a missing GF, which is why the pointer is used
// below without another check.
bool TPostenDialog::bericht(void (TGF::*verb)(), const QString &berichtsname)
{
    if (!berichtVorbereiten(berichtsname))
        return false;
    try {
        (GF->*verb)();
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
        return false;
    }
    return true;
}

// The object name is "edt" plus the field name, and TOffenePosten looks up the reduction's edit by
// it. The edit has no parent yet; the caller must put it into a layout, which passes it to the
// window.
QLineEdit *TPostenDialog::feld(const QString &name, bool nurLesen, const QString &hinweis)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(u"edt"_s + name);
    edit->setReadOnly(nurLesen);
    edit->setToolTip(hinweis);
    if (betragsfelder.contains(name) || name == u"Skontosatz"_s)
        edit->setAlignment(Qt::AlignRight);
    m_felder->binde(edit, name);
    return edit;
}

// Returns a layout without an owner, which the caller has to set on a widget. Row 0 and column 0
// hold the headings, hence the + 1 on both indexes: the net reduction, z = 0 and s = 2, lands in
// row 1, column 3.
QGridLayout *TPostenDialog::betragsraster(bool kuerzungBearbeitbar)
{
    auto *raster = new QGridLayout;
    const QStringList spalten { u"Rechnung"_s, u"Skonto"_s, u"Kürzung"_s, u"# n.K. inkl. Skonto"_s };
    for (int i = 0; i < spalten.size(); ++i)
        raster->addWidget(new QLabel(spalten.at(i)), 0, i + 1);
    const QList<std::pair<QString, QStringList>> zeilen {
        { u"Nettosummen"_s, { u"Nettosumme"_s, u"Skonto"_s, u"Kürzung"_s, u"NZNettosumme"_s } },
        { u"Mehrwertsteuer"_s,
            { u"Mehrwertsteuer"_s, u"SkontoMWSt"_s, u"KürzungMWSt"_s, u"NZMehrwertsteuer"_s } },
        { u"Bruttosummen"_s,
            { u"Bruttosumme"_s, u"SkontoBrutto"_s, u"KürzungBrutto"_s, u"NZBruttosumme"_s } },
    };
    for (int z = 0; z < zeilen.size(); ++z) {
        raster->addWidget(new QLabel(zeilen.at(z).first), z + 1, 0);
        for (int s = 0; s < zeilen.at(z).second.size(); ++s) {
            const QString &name = zeilen.at(z).second.at(s);
            // Only the net reduction can ever be typed in; its VAT and gross amounts stay
            // read-only even when the argument is true.
            const bool bearbeitbar = kuerzungBearbeitbar && name == u"Kürzung"_s;
            raster->addWidget(
                feld(name, !bearbeitbar,
                    bearbeitbar ? u"um welchen Betrag hat der Kunde die Rechnung gekürzt"_s : QString()),
                z + 1, s + 1);
        }
    }
    return raster;
}

void TPostenDialog::aktuelleRechnungOeffnen()
{
    // Checked from left to right: the save is tried only with a current row, and a failed save
    // keeps the invoice closed. The number is read after that.
    if (!m_liste->active() || m_liste->isEmpty() || !offeneZeileSpeichern(*m_liste) || !rechnungOeffnen)
        return;
    rechnungOeffnen(m_liste->value(u"Nummerkomplett"_s).toString());
}

void TPostenDialog::showEvent(QShowEvent *ereignis)
{
    // The first loading has to wait until here: in the base constructor, the subclass's
    // listeSetzen() could not yet be called. Column widths are fitted once, so later reloads leave
    // them as the user set them.
    if (!m_geladen) {
        m_geladen = true;
        laden();
        wwgridautosize(*m_gitter);
    }
    QDialog::showEvent(ereignis);
}

void TPostenDialog::done(int ergebnis)
{
    // A list that could not be opened has nothing to save and must not block closing. If saving
    // fails, the early return keeps both the dialog and the list open, so the input is not lost.
    if (m_liste->active() && !offeneZeileSpeichern(*m_liste))
        return;
    m_liste->close();
    QDialog::done(ergebnis);
}
