/*
 * Builds the invoice window on the shared tables in DM2: a head with toolbar, customer box and
 * invoice search, and three pages for invoice data, positions and texts. Widgets are tied to table
 * fields through two bindings, so edits live in the tables' edit state until speichern posts the
 * position and then the invoice. Signals of the invoice table lead to anzeigen, which redraws
 * whatever the bindings don't cover. Most operations save first, then change the tables inside
 * TDatensatzleiste::ausfuehren, whose false result stops the steps that depend on it. Reports
 * save, refresh their query and fill a shared report context before GF prints, exports or mails.
 * The free functions at the end open the tables before they create the window, because its first
 * show relies on a current invoice.
 */
#include "invoices/rechnung.h"

#include "contacts/ergebnisschnellsuche.h"
#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/common/textvolleditor.h"
#include "core/datamodule/dm2.h"
#include "core/datamodule/feldbindung.h"
#include "core/mainwindow/fensterregister.h"
#include "core/organisation/datensatzleiste.h"
#include "core/records/kontaktwerte.h"
#include "core/report/berichtsausgabe.h"
#include "core/report/berichtsnamen.h"
#include "invoices/rechnungsregeln.h"
#include "invoices/rechnungsvorgaenge.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"
#include "platform/db/field.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using D = Datensatzknopf;
using kalvero::db::Dataset;
using kalvero::db::DatasetState;

// The window that was built last. The constructor sets it, and the destructor clears it if no
// newer window has taken its place.
TRechnung *Rechnung = nullptr;

namespace {

// The customer as the customer box shows it.
QString kundentext(const Dataset &rechnung)
{
    // Without a first name the surname stands alone, so no trailing comma appears; "Muster" and
    // "Eva" give "Muster, Eva".
    const QString nachname = rechnung.value(u"Nachname"_s).toString();
    const QString vorname = rechnung.value(u"Vorname"_s).toString();
    return vorname.isEmpty() ? nachname : nachname + u", "_s + vorname;
}

// Net and purchase line amounts stand out in the position grid.
class PositionsZellen : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        // The base call fills the option from the model and may set a background itself, so the
        // colour has to be assigned after it.
        QStyledItemDelegate::initStyleOption(option, index);
        // The cell is recognised by its field name rather than its column number, so the colour
        // stays right when the columns are rearranged.
        const QString feld = index.data(kalvero::db::DatasetModel::FieldNameRole).toString();
        if (feld.compare(u"Endpreis"_s, Qt::CaseInsensitive) == 0
            || feld.compare(u"Endpreis_EK"_s, Qt::CaseInsensitive) == 0)
            option->backgroundBrush = QColor(0xCC, 0xFF, 0xFF);
    }
};

// Returns the full number of the invoice picked in the quick search, or nullopt when the search
// hands back no dataset. Callers must keep that apart from an empty number.
std::optional<QString> rechnungImSchnellsuchfenster(const QString &suchtext)
{
    kalvero::db::Dataset *treffer = schnellsucheTreffer(u"SucheRechnung"_s,
        { u"Nummerkomplett"_s, u"Nachname"_s, u"Auftragsbezeichnung"_s, u"AuftragnummerKunde"_s }, suchtext);
    return treffer ? std::optional(treffer->field(u"Nummerkomplett"_s).asString()) : std::nullopt;
}

// The setting counts only when the company data table is open and has a row; otherwise the answer
// is false and the field isn't read.
bool mailUeberKalvero()
{
    return DM2->tablesysdat->active() && !DM2->tablesysdat->isEmpty()
        && DM2->tablesysdat->value(u"MailPerOstrel"_s).toBool();
}

// Hands the same edit back so that the call can be wrapped around its creation or binding in one
// expression.
QLineEdit *rechnungNurLesen(QLineEdit *feld)
{
    feld->setReadOnly(true);
    return feld;
}

} // namespace

// The bindings are made in the initialiser list because the page builders in the body already
// attach their edits to them. Both get the window as parent and go with it, while the report query
// is held by a unique_ptr.
TRechnung::TRechnung(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_queryRPT(std::make_unique<kalvero::db::QueryDataset>(DM2->ADOConnection1))
    , m_rechnungsfelder(new Feldbindung(DM2->tableRechnung, this))
    , m_positionsfelder(new Feldbindung(DM2->tablepositionenRechnung, this))
{
    setObjectName(u"Rechnung"_s);
    setWindowTitle(u"Rechnung"_s);
    // Closing destroys the window, so pointers to it end with an accepted close; the destructor
    // then clears the global pointer and the hook in DM2.
    setAttribute(Qt::WA_DeleteOnClose);
    setLocale(QLocale(QLocale::German, QLocale::Germany));
    m_queryRPT->setObjectName(u"queryRPT"_s);
    m_queryRPT->setSql(rechnungsberichtSql());
    // The searches and the description dialog are replaceable function members. Their users test
    // them for being empty before calling.
    kundensuche = kontaktImSchnellsuchfenster;
    rechnungssuche = rechnungImSchnellsuchfenster;
    // nullopt means cancelled, while a confirmed empty text is a real value that clears the
    // description. The two must not be merged.
    beschreibungsdialog = [this](const QString &text) -> std::optional<QString> {
        bool ok = false;
        const QString neu = QInputDialog::getMultiLineText(
            this, u"Artikelbeschreibung"_s, u"Artikelbeschreibung"_s, text, &ok);
        return ok ? std::optional(neu) : std::nullopt;
    };

    auto *layout = new QVBoxLayout(this);
    // The builders also set the member widgets that anzeigen uses, so all of them have to run
    // before the table signals are connected below.
    layout->addWidget(kopfBauen());
    m_seiten = new QTabWidget;
    m_seiten->setObjectName(u"AdvPageControl1"_s);
    m_seiten->addTab(rechnungsseiteBauen(), u"Rechnungsdaten"_s);
    m_seiten->addTab(positionsseiteBauen(), u"Liste aller Positionen"_s);
    m_seiten->addTab(textseiteBauen(), u"Texte für Rechnung / Gutschrift"_s);
    layout->addWidget(m_seiten, 1);

    Dataset *rechnung = DM2->tableRechnung;
    // Moving to another invoice, a change between browsing and editing, and a reread of the table
    // all change what the head must show, so the three signals share one slot.
    connect(rechnung, &Dataset::currentChanged, this, &TRechnung::anzeigen);
    connect(rechnung, &Dataset::stateChanged, this, &TRechnung::anzeigen);
    connect(rechnung, &Dataset::dataReset, this, &TRechnung::anzeigen);
    Rechnung = this;
    // The hook captures this window and shows the first page with the cursor in the customer box.
    // It has to be taken back before the window is gone, which the destructor does.
    DM2->rechnungAngelegt = [this] {
        m_seiten->setCurrentIndex(0);
        m_kunde->setFocus();
    };
    resize(1100, 760);
    if (GF)
        GF->translation(this);
}

TRechnung::~TRechnung()
{
    // If a second window was opened meanwhile, the pointer and the hook belong to that one and
    // must stay. DM2 is tested because the data module may already be gone when the window is
    // destroyed.
    if (Rechnung == this) {
        Rechnung = nullptr;
        if (DM2)
            DM2->rechnungAngelegt = nullptr;
    }
}

// ---- Layout -----------------------------------------------------------------------------------

QWidget *TRechnung::kopfBauen()
{
    auto *kopf = new QWidget;
    auto *spalten = new QVBoxLayout(kopf);
    spalten->setContentsMargins(0, 0, 0, 0);

    auto *leiste = new QToolBar;
    leiste->setObjectName(u"Toolbar"_s);
    connect(leiste->addAction(u"Hilfe"_s), &QAction::triggered, this, [] {
        if (GF)
            GF->hilfeaufruf(u"Rechnung.htm"_s);
    });
    m_leiste = new TDatensatzleiste(
        { D::Erster, D::Vorheriger, D::Naechster, D::Letzter, D::Loeschen, D::Abbrechen, D::Uebernehmen });
    m_leiste->setObjectName(u"leisteRechnung"_s);
    m_leiste->setDataset(DM2->tableRechnung);
    leiste->addWidget(m_leiste);
    QAction *neu = leiste->addAction(u"Neue Rechnung"_s);
    neu->setObjectName(u"speedbutton1"_s);
    connect(neu, &QAction::triggered, this, &TRechnung::speedbutton1Click);
    leiste->addSeparator();
    leiste->addWidget(new QLabel(u"Berichtsauswahl: "_s));
    m_berichtsauswahl = new QComboBox;
    m_berichtsauswahl->setObjectName(u"Berichtsauswahl"_s);
    m_berichtsauswahl->addItems(berichtsnamen::rechnungsberichte());
    m_berichtsauswahl->setCurrentText(u"RechnungDB"_s);
    leiste->addWidget(m_berichtsauswahl);
    // One table row per report button: caption, tooltip and the verb handed to berichtClick. A new
    // button needs a row here and a case in the switch there.
    const QList<std::tuple<QString, QString, Verb>> verben {
        { u"Layout"_s, u"Berichtslayout im FastReport anpassen"_s, Verb::Layout },
        { u"Vorschau"_s, u"Berichtsvorschau öffnen"_s, Verb::Vorschau },
        { u"Drucken"_s, u"Bericht drucken"_s, Verb::Druck },
        { u"PDF"_s, u"Bericht in PDF exportieren"_s, Verb::Pdf },
        { u"Kopie"_s, u"Bericht mit Kopiedruck"_s, Verb::Kopie },
        { u"Email"_s, u"Rechnung per Email versenden"_s, Verb::Mail },
    };
    for (const auto &[text, hinweis, verb] : verben) {
        QAction *aktion = leiste->addAction(text);
        aktion->setToolTip(hinweis);
        // The tooltip text doubles as the object name, so rewording a tooltip also changes the
        // name under which the action can be found.
        aktion->setObjectName(hinweis);
        // The verb is captured by value because the list and its loop variables no longer exist
        // when the button is pressed.
        connect(aktion, &QAction::triggered, this, [this, verb] { berichtClick(verb); });
    }
    leiste->addSeparator();
    connect(leiste->addAction(u"Schließen"_s), &QAction::triggered, this, &QWidget::close);
    spalten->addWidget(leiste);

    auto *zeile = new QGridLayout;
    auto *nummerLabel = new QLabel(u"Rechnung Nr."_s);
    nummerLabel->setObjectName(u"lblNummer"_s);
    nummerLabel->setCursor(Qt::PointingHandCursor);
    // A QLabel has no click signal, so eventFilter watches for the mouse release and recognises
    // the label by its object name lblNummer.
    nummerLabel->installEventFilter(this);
    // Read-only from the start; nummerFreigeben unlocks it for an unsaved invoice and anzeigen
    // locks it again.
    m_nummer = rechnungNurLesen(new QLineEdit);
    m_nummer->setObjectName(u"edtNummer"_s);
    m_nummer->setToolTip(u"Nummer wird automatisch vergeben"_s);
    m_rechnungsfelder->binde(m_nummer, u"Nummerkomplett"_s);
    zeile->addWidget(nummerLabel, 0, 0);
    zeile->addWidget(m_nummer, 0, 1);

    zeile->addWidget(new QLabel(u"Kunde wählen"_s), 0, 2);
    m_kunde = new QLineEdit;
    m_kunde->setObjectName(u"wwDBLookupCombo2"_s);
    m_kunde->setPlaceholderText(u"Name oder Kundennummer, Enter sucht"_s);
    // Enter starts the search with the typed text. A search that ends without a choice leaves the
    // invoice untouched.
    connect(m_kunde, &QLineEdit::returnPressed, this, [this] {
        if (!kundensuche)
            return;
        if (const std::optional<double> referenz = kundensuche(m_kunde->text()))
            kundeGewaehlt(*referenz);
    });
    zeile->addWidget(m_kunde, 0, 3);

    zeile->addWidget(new QLabel(u"Rechnung suchen: "_s), 0, 4);
    m_suche = new QLineEdit;
    m_suche->setObjectName(u"edtRechnungSuchen"_s);
    connect(m_suche, &QLineEdit::returnPressed, this, [this] {
        // Pending edits are saved before the search opens, since locate will move the table off
        // the current invoice. If saving fails, the search isn't started and the user stays on the
        // record.
        if (!rechnungssuche || !speichern())
            return;
        if (const std::optional<QString> nummer = rechnungssuche(m_suche->text()))
            TDatensatzleiste::ausfuehren([&] { DM2->tableRechnung->locate(u"Nummerkomplett"_s, *nummer); });
    });
    zeile->addWidget(m_suche, 0, 5);

    m_gesperrt = new QCheckBox(u"Beleg sperren"_s);
    m_gesperrt->setObjectName(u"chkGesperrt"_s);
    // Without this the check box would not paint the palette's Window colour, and the red that
    // anzeigen sets for a locked invoice would not show.
    m_gesperrt->setAutoFillBackground(true);
    m_rechnungsfelder->binde(m_gesperrt, u"gesperrt"_s);
    zeile->addWidget(m_gesperrt, 0, 6);
    zeile->addWidget(new QLabel(u"RE-Status"_s), 0, 7);
    m_status = new QLabel;
    m_status->setObjectName(u"lblStatus"_s);
    zeile->addWidget(m_status, 0, 8);
    zeile->setColumnStretch(3, 1);
    zeile->setColumnStretch(5, 1);
    spalten->addLayout(zeile);
    return kopf;
}

QWidget *TRechnung::rechnungsseiteBauen()
{
    auto *seite = new QWidget;
    auto *spalten = new QHBoxLayout(seite);
    // Creates a line edit, binds it to the invoice field and adds it as a form row. The object
    // name is "edt" plus the field name, so "Ort" becomes "edtOrt".
    const auto feld = [this](QFormLayout *form, const QString &name, const QString &label,
                          const QString &hinweis = QString(), bool lesen = false) {
        auto *edit = new QLineEdit;
        edit->setObjectName(u"edt"_s + name);
        edit->setReadOnly(lesen);
        edit->setToolTip(hinweis);
        m_rechnungsfelder->binde(edit, name);
        form->addRow(label, edit);
        return edit;
    };
    auto *links = new QFormLayout;
    feld(links, u"Datum"_s, u"Datum"_s);
    feld(links, u"Nachname"_s, u"Nachname"_s);
    feld(links, u"Vorname"_s, u"Vorname"_s);
    auto *adresse = new QTextEdit;
    adresse->setObjectName(u"memAdresseBild"_s);
    // Pasted formatting is dropped, so the address stays plain text.
    adresse->setAcceptRichText(false);
    adresse->setMaximumHeight(80);
    m_rechnungsfelder->binde(adresse, u"AdresseBild"_s);
    links->addRow(u"Hauptadresse"_s, adresse);
    auto *lieferung = new QTextEdit;
    lieferung->setObjectName(u"memLieferanschriftBild"_s);
    lieferung->setAcceptRichText(false);
    lieferung->setMaximumHeight(80);
    lieferung->setToolTip(u"abweichende Lieferanschrift "_s);
    m_rechnungsfelder->binde(lieferung, u"LieferanschriftBild"_s);
    links->addRow(u"Lieferanschrift"_s, lieferung);
    feld(links, u"Postleitzahl"_s, u"PLZ"_s);
    feld(links, u"Ort"_s, u"Ort"_s);
    feld(links, u"Länderkürzel"_s, u"Länderkürzel"_s);
    feld(links, u"Land"_s, u"Land"_s);
    feld(links, u"Briefanrede1"_s, u"Briefanrede"_s);
    feld(links, u"Briefanrede2"_s, u"Briefanrede 2"_s);
    feld(links, u"EMail"_s, u"E-Mail"_s, QString(), true);
    feld(links, u"USTID"_s, u"USt-IdNr."_s);
    auto *ausweis = new QCheckBox(u"Umsatzsteuerausweis"_s);
    ausweis->setObjectName(u"chkUmsatzsteuerausweis"_s);
    m_rechnungsfelder->binde(ausweis, u"Umsatzsteuerausweis"_s);
    links->addRow(QString(), ausweis);

    auto *mitte = new QFormLayout;
    m_zahlungsbedingung = new QComboBox;
    m_zahlungsbedingung->setObjectName(u"cmbZahlungsbedingung"_s);
    // The activated signal comes from a choice by the user, not from setCurrentIndex. That lets
    // anzeigen set the box while browsing without writing the terms into the invoice again.
    connect(m_zahlungsbedingung, &QComboBox::activated, this,
        [this](int index) { zahlungsbedingungGewaehlt(m_zahlungsbedingung->itemData(index).toInt()); });
    mitte->addRow(u"Zahlungsbedingung"_s, m_zahlungsbedingung);
    feld(mitte, u"ZahlungsbedingungText"_s, u"Text"_s);
    feld(mitte, u"TageZiel"_s, u"Tage Ziel"_s);
    feld(mitte, u"Fälligkeit"_s, u"Fälligkeit"_s,
        u"Das Fälligkeitsdatum wird automatisch auf Basis des Versanddatums und der Zahlungsbedingung ermittelt"_s,
        true);
    feld(mitte, u"Auftragsbezeichnung"_s, u"Auftragsbezeichnung"_s, u"Bezeichnung/Grund dieses Auftrages"_s);
    feld(mitte, u"AuftragnummerKunde"_s, u"Auftragnr. Kunde"_s);
    feld(mitte, u"BestelldatumKunde"_s, u"Bestelldatum Kunde"_s);
    feld(mitte, u"Lieferdatum"_s, u"Lieferdatum"_s);
    feld(mitte, u"Versanddatum"_s, u"RE-Versanddatum"_s);
    m_schreibzeichen = new QComboBox;
    m_schreibzeichen->setObjectName(u"cmbSchreibzeichen"_s);
    // As with the payment terms, activated keeps the box from writing back when anzeigen merely
    // selects the entry of the current invoice.
    connect(m_schreibzeichen, &QComboBox::activated, this,
        [this](int index) { schreibzeichenGewaehlt(m_schreibzeichen->itemText(index)); });
    mitte->addRow(u"Schreibzeichen"_s, m_schreibzeichen);
    feld(mitte, u"Unterzeichner"_s, u"Unterzeichner"_s);
    feld(mitte, u"EmailMA"_s, u"E-Mail MA"_s);
    feld(mitte, u"TelefonMA"_s, u"Telefon MA"_s);
    feld(mitte, u"GSRENrn"_s, u"GS zu RE-Nr./Nrn."_s);
    feld(mitte, u"SammelRENummer"_s, u"Sammel-RE-Nr."_s);
    feld(mitte, u"SammelREDatum"_s, u"für Datum:"_s);

    spalten->addLayout(links, 1);
    spalten->addLayout(mitte, 1);
    spalten->addWidget(summenBauen());
    return seite;
}

QWidget *TRechnung::summenBauen()
{
    auto *gruppe = new QGroupBox(u"Summen"_s);
    gruppe->setObjectName(u"grpSummen"_s);
    auto *gitter = new QGridLayout(gruppe);
    // Same pattern as on the invoice page, but placed in a grid and right-aligned so that the
    // amounts line up.
    const auto feld = [this, gitter](const QString &name, int zeile, int spalte, bool lesen,
                          const QString &hinweis = QString()) {
        auto *edit = new QLineEdit;
        edit->setObjectName(u"edt"_s + name);
        edit->setReadOnly(lesen);
        edit->setToolTip(hinweis);
        edit->setAlignment(Qt::AlignRight);
        m_rechnungsfelder->binde(edit, name);
        gitter->addWidget(edit, zeile, spalte);
        return edit;
    };
    gitter->addWidget(new QLabel(u"MWSt.-Satz"_s), 0, 1);
    gitter->addWidget(new QLabel(u"Netto"_s), 0, 2);
    gitter->addWidget(new QLabel(u"MWSt."_s), 0, 3);
    // The field names are spelled out because they can't be built from the index: the third net
    // field is written with a capital S.
    const QStringList netto { u"Nettosumme01"_s, u"Nettosumme02"_s, u"NettoSumme03"_s };
    const QStringList mwst { u"Mehrwertsteuer01"_s, u"Mehrwertsteuer02"_s, u"Mehrwertsteuer03"_s };
    const QStringList hinweise { u"Standard MWSt.-Satz"_s, QString(), u"verminderter MWSt.-Satz"_s };
    // Each pass fills one grid row below the headings: i = 0 gives row 1 with Mehrwertsteuersatz1,
    // Nettosumme01 and Mehrwertsteuer01. The rate can be edited, the two sums are read-only.
    for (int i = 0; i < 3; ++i) {
        gitter->addWidget(new QLabel(u"Nettosumme %1"_s.arg(i + 1)), i + 1, 0);
        QLineEdit *satz = feld(u"Mehrwertsteuersatz%1"_s.arg(i + 1), i + 1, 1, false, hinweise.at(i));
        // Rates changed by hand regroup the positions at once.
        connect(satz, &QLineEdit::editingFinished, this, [this] {
            // editingFinished also fires when the field is merely left. In browse state nothing
            // was changed, so there is nothing to regroup.
            if (DM2->tableRechnung->state() == DatasetState::Browse)
                return;
            // Calls the data module's handler for a saved position directly, although no position
            // was posted, so that the changed rate takes effect without touching a position.
            TDatensatzleiste::ausfuehren(
                [] { DM2->tablepositionenRechnungAfterPost(*DM2->tablepositionenRechnung); });
            // The rates offered for a position come from the invoice, so the list has to follow
            // the change.
            satzauswahlFuellen();
        });
        feld(netto.at(i), i + 1, 2, true);
        feld(mwst.at(i), i + 1, 3, true);
    }
    const QList<std::pair<QString, QString>> summen { { u"Summe Nettosumme"_s, u"Nettosumme"_s },
        { u"Mehrwertsteuer"_s, u"Mehrwertsteuer"_s }, { u"Bruttosumme"_s, u"Bruttosumme"_s },
        { u"Restbetrag"_s, u"Restbetrag"_s }, { u"Wareneinsatz"_s, u"Wareneinsatz"_s } };
    // Rows 0 to 3 hold the headings and the three rates, so the totals start at row 4. Their
    // labels span two columns, which puts the values under the net column.
    int zeile = 4;
    for (const auto &[text, name] : summen) {
        gitter->addWidget(new QLabel(text), zeile, 0, 1, 2);
        feld(name, zeile++, 2, true);
    }
    return gruppe;
}

QWidget *TRechnung::positionsseiteBauen()
{
    auto *seite = new QWidget;
    auto *spalten = new QVBoxLayout(seite);
    m_positionsgitter = new QTableView;
    m_positionsgitter->setObjectName(u"gridPositionen"_s);
    // A view doesn't own its delegate, so the grid is made its parent and deletes it.
    m_positionsgitter->setItemDelegate(new PositionsZellen(m_positionsgitter));
    gitterBinden(*m_positionsgitter, *DM2->sourcePositionenRechnung, true);
    gitterSpalten(*m_positionsgitter,
        { u"PosNr"_s, u"PosUNr"_s, u"Summe"_s, u"Artikelnummer"_s, u"Artikelueberschrift"_s,
            u"Artikelbeschreibung"_s, u"Menge"_s, u"ArtderMenge"_s, u"Mehrwertsteuersatz"_s,
            u"Verkaufspreis"_s, u"Endpreis"_s, u"Einkaufspreis"_s, u"Endpreis_EK"_s });
    spalten->addWidget(m_positionsgitter, 1);

    auto *einzel = new QGroupBox(u"Einzelposition"_s);
    einzel->setObjectName(u"grpEinzelposition"_s);
    auto *einzelLayout = new QVBoxLayout(einzel);
    m_positionsleiste
        = new TDatensatzleiste({ D::Vorheriger, D::Naechster, D::Loeschen, D::Abbrechen, D::Uebernehmen });
    m_positionsleiste->setObjectName(u"leistePosition"_s);
    m_positionsleiste->setDataset(DM2->tablepositionenRechnung);
    QAction *neuePos = m_positionsleiste->aktion(u"neue Pos."_s);
    neuePos->setObjectName(u"Button1"_s);
    neuePos->setToolTip(u"weitere Position hinzufügen"_s);
    connect(neuePos, &QAction::triggered, this, &TRechnung::Button1Click);
    QAction *stundensatz = m_positionsleiste->aktion(u"Stundensatz"_s);
    stundensatz->setObjectName(u"btnStundensatz"_s);
    stundensatz->setToolTip(u"den Stundensatz des Kunden übernehmen"_s);
    connect(stundensatz, &QAction::triggered, this, &TRechnung::stundensatzClick);
    einzelLayout->addWidget(m_positionsleiste);

    auto *felder = new QGridLayout;
    int spalte = 0;
    // The column counter is captured by reference and moves on with each call, so the order of the
    // calls is the order of the fields on screen. The flag makes leaving the field save the
    // position.
    const auto feld = [&](const QString &name, const QString &label, bool speichertBeimVerlassen = false) {
        auto *edit = new QLineEdit;
        edit->setObjectName(u"pos"_s + name);
        m_positionsfelder->binde(edit, name);
        if (speichertBeimVerlassen)
            connect(edit, &QLineEdit::editingFinished, this, &TRechnung::positionSpeichern);
        felder->addWidget(new QLabel(label), 0, spalte);
        felder->addWidget(edit, 1, spalte++);
        return edit;
    };
    feld(u"PosNr"_s, u"Pos"_s);
    feld(u"PosUNr"_s, u"PosU"_s);
    feld(u"Artikelnummer"_s, u"Artikelnummer"_s);
    feld(u"Artikelueberschrift"_s, u"Artikelüberschrift"_s);
    feld(u"Menge"_s, u"Menge"_s, true);
    m_mengenart = new QComboBox;
    m_mengenart->setObjectName(u"posArtderMenge"_s);
    m_mengenart->setEditable(true);
    m_positionsfelder->binde(m_mengenart, u"ArtderMenge"_s);
    felder->addWidget(new QLabel(u"Mengenart"_s), 0, spalte);
    felder->addWidget(m_mengenart, 1, spalte++);
    m_satz = new QComboBox;
    m_satz->setObjectName(u"posMehrwertsteuersatz"_s);
    m_satz->setEditable(true);
    m_positionsfelder->binde(m_satz, u"Mehrwertsteuersatz"_s);
    // The rate can be typed or picked, so both signals save. When both fire for one change, the
    // second finds the table browsing again and does nothing.
    connect(m_satz->lineEdit(), &QLineEdit::editingFinished, this, &TRechnung::positionSpeichern);
    connect(m_satz, &QComboBox::activated, this, &TRechnung::positionSpeichern);
    felder->addWidget(new QLabel(u"MWSt."_s), 0, spalte);
    felder->addWidget(m_satz, 1, spalte++);
    feld(u"Verkaufspreis"_s, u"Verkaufspreis"_s, true);
    feld(u"Einkaufspreis"_s, u"Einkaufspreis"_s, true);
    // Line totals are shown but can't be typed over; feld binds the edit and the wrapper then
    // locks it.
    rechnungNurLesen(feld(u"Endpreis"_s, u"Endpreis"_s));
    rechnungNurLesen(feld(u"Endpreis_EK"_s, u"Wareneinsatz"_s));
    auto *gruppensumme = new QCheckBox(u"Gruppensumme"_s);
    gruppensumme->setObjectName(u"posSumme"_s);
    m_positionsfelder->binde(gruppensumme, u"Summe"_s);
    felder->addWidget(gruppensumme, 1, spalte++);
    einzelLayout->addLayout(felder);
    auto *unten = new QGridLayout;
    auto *beschreibung = new QTextEdit;
    beschreibung->setObjectName(u"posArtikelbeschreibung"_s);
    beschreibung->setAcceptRichText(false);
    beschreibung->setMaximumHeight(90);
    beschreibung->setToolTip(u"Doppelklick öffnet die Beschreibung in einem eigenen Fenster"_s);
    m_positionsfelder->binde(beschreibung, u"Artikelbeschreibung"_s);
    // A text edit receives mouse events on its viewport, so the filter must sit there. The
    // viewport gets its own object name because eventFilter tells its sources apart by name.
    beschreibung->viewport()->setObjectName(u"posArtikelbeschreibungFlaeche"_s);
    beschreibung->viewport()->installEventFilter(this);
    unten->addWidget(new QLabel(u"Artikelbeschreibung"_s), 0, 0);
    unten->addWidget(beschreibung, 1, 0, 1, 4);
    auto *zuordnung = new QComboBox;
    zuordnung->setObjectName(u"posZuordnung"_s);
    zuordnung->setEditable(true);
    zuordnung->addItems({ u"Warenbestand"_s, u"Fremdleistung"_s, u"Kosten"_s, u"Sonstiges"_s });
    m_positionsfelder->binde(zuordnung, u"Zuordnung"_s);
    unten->addWidget(new QLabel(u"Zuordnung"_s), 0, 4);
    unten->addWidget(zuordnung, 1, 4);
    const QList<std::pair<QString, QString>> weitere { { u"ArtikelnummerKunde"_s, u"Art.-Nr. Kunde"_s },
        { u"Seriennummer"_s, u"Seriennummer"_s }, { u"ER"_s, u"ER"_s } };
    // Rows 0 and 1 of this grid hold the description and the assignment, so the extra fields start
    // at row 2 in the two right-hand columns.
    int zeile = 2;
    for (const auto &[name, label] : weitere) {
        auto *edit = new QLineEdit;
        edit->setObjectName(u"pos"_s + name);
        edit->setReadOnly(name == u"ER"_s);
        m_positionsfelder->binde(edit, name);
        unten->addWidget(new QLabel(label), zeile, 4);
        unten->addWidget(edit, zeile++, 5);
    }
    einzelLayout->addLayout(unten);
    spalten->addWidget(einzel);
    return seite;
}

QWidget *TRechnung::textseiteBauen()
{
    auto *seite = new QWidget;
    auto *spalten = new QVBoxLayout(seite);
    const QList<std::pair<QString, QString>> texte { { u"Kopftext"_s, u"Kopfzeile"_s },
        { u"Schlußbemerkung"_s, u"Schlussbemerkung"_s }, { u"Gruß"_s, u"Gruß"_s } };
    for (const auto &[feld, label] : texte) {
        auto *text = new QTextEdit;
        // The object name comes from the label, not from the field: the field Kopftext ends up as
        // memKopfzeile.
        text->setObjectName(u"mem"_s + label);
        text->setToolTip(label);
        m_rechnungsfelder->binde(text, feld);
        // A double click opens the full editor with fonts and styles.
        volleditorAnbinden(*text);
        spalten->addWidget(new QLabel(label));
        spalten->addWidget(text, 1);
    }
    return seite;
}

// ---- Showing --------------------------------------------------------------------------------

void TRechnung::showEvent(QShowEvent *ereignis)
{
    QWidget::showEvent(ereignis);
    // A window gets a show event again each time it is hidden and shown. Opening tables and
    // filling lists belongs to the first one, and repeating it could start another new invoice.
    if (m_gezeigt)
        return;
    m_gezeigt = true;
    // The tables are opened if needed before the lists are read from them. The lists in turn must
    // be filled before anzeigen can select the entries of the current invoice.
    TDatensatzleiste::ausfuehren([this] {
        for (Dataset *daten :
            { static_cast<Dataset *>(DM2->tablestatus), static_cast<Dataset *>(DM2->tableRechnung),
                static_cast<Dataset *>(DM2->tablepositionenRechnung),
                static_cast<Dataset *>(DM2->tablezahlungsbedingungen),
                static_cast<Dataset *>(DM2->tablemengenarten),
                static_cast<Dataset *>(DM2->tableMitarbeiter) })
            oeffnenFallsNoetig(*daten);
        // Button1Click depends on this order: within an invoice the last row carries the highest
        // PosNr, from which the next number is derived.
        DM2->tablepositionenRechnung->setSort(u"Nummerkomplett, PosNr, PosUNr"_s);
        // Short headings keep the narrow grid columns readable. A field the table doesn't have is
        // skipped.
        for (const auto &[feld, titel] :
            QList<std::pair<QString, QString>> { { u"PosNr"_s, u"Pos"_s }, { u"PosUNr"_s, u"PosU"_s },
                { u"Summe"_s, u"S"_s }, { u"Mehrwertsteuersatz"_s, u"MWSt."_s } })
            if (kalvero::db::Field *spalte = DM2->tablepositionenRechnung->findField(feld))
                spalte->setDisplayLabel(titel);
        m_zahlungsbedingung->clear();
        DM2->tablezahlungsbedingungen->forEachRow(
            { &DM2->tablezahlungsbedingungen->field(u"Zahlungsbedingung"_s),
                &DM2->tablezahlungsbedingungen->field(u"ZahlungsbedingungText"_s) },
            [this](const QVariantList &werte) {
                // The entry shows number and text, while the bare number is stored as item data.
                // The activated handler reads that data and anzeigen finds the entry by it, so the
                // caption can change freely.
                m_zahlungsbedingung->addItem(
                    u"%1 – %2"_s.arg(werte.value(0).toInt()).arg(werte.value(1).toString()),
                    werte.value(0).toInt());
            });
        m_mengenart->clear();
        DM2->tablemengenarten->forEachRow({ &DM2->tablemengenarten->field(u"ArtderMenge"_s) },
            [this](const QVariantList &werte) { m_mengenart->addItem(werte.value(0).toString()); });
        m_schreibzeichen->clear();
        DM2->tableMitarbeiter->forEachRow(
            { &DM2->tableMitarbeiter->field(u"Schreibzeichen"_s) }, [this](const QVariantList &werte) {
                // Staff without a sign are left out; an empty entry would match invoices that have
                // none.
                if (!werte.value(0).toString().isEmpty())
                    m_schreibzeichen->addItem(werte.value(0).toString());
            });
        // No invoice yet: the window starts with a new one.
        if (m_nummer->text().size() < 2)
            speedbutton1Click();
    });
    // Signals that arrived before the lists were filled could not select anything in them, so the
    // head is drawn once more.
    anzeigen();
}

void TRechnung::anzeigen()
{
    // Runs on each move, state change and reset of the invoice table. It must not write to that
    // table, or it would set off its own signals again.
    Dataset &rechnung = *DM2->tableRechnung;
    // An invoice being entered counts as present even if the table has no stored row. Without one
    // the head is cleared and the lock box disabled.
    const bool da = rechnung.active() && (!rechnung.isEmpty() || rechnung.state() == DatasetState::Insert);
    // Two different questions: whether the lock is already stored, and whether the box is ticked
    // right now. A fresh tick turns the box red but leaves it enabled, so it can be undone until
    // the invoice is saved.
    const bool gesperrt = da && gespeichertGesperrt(rechnung);
    const bool angehakt = da && rechnung.value(u"gesperrt"_s).toBool();
    m_gesperrt->setText(angehakt ? u"G E S P E R R T"_s : u"Beleg sperren"_s);
    QPalette farben = m_gesperrt->palette();
    farben.setColor(QPalette::Window, angehakt ? QColor(Qt::red) : QColor(0xE2, 0xEA, 0xF1));
    m_gesperrt->setPalette(farben);
    // A stored lock cannot be taken back.
    m_gesperrt->setEnabled(da && !gesperrt);
    QString statustext;
    if (da) {
        // The text is looked up by number in the status table. If that table is closed, has no
        // such row or the text is empty, the number itself is shown, so status 3 without a text
        // reads "3".
        const int status = rechnung.value(u"Status"_s).toInt();
        Dataset &texte = *DM2->tablestatus;
        if (texte.active() && texte.locate(u"Status"_s, status))
            statustext = texte.value(u"Statustext"_s).toString();
        if (statustext.isEmpty())
            statustext = QString::number(status);
    }
    m_status->setText(statustext);
    // The choice boxes show what the current invoice holds, not the last choice made.
    m_kunde->setText(da ? kundentext(rechnung) : QString());
    // findData gives -1 for terms that aren't in the list, and index -1 clears the box, so an
    // unknown value shows as no choice rather than as a wrong one. The same holds for findText
    // below.
    m_zahlungsbedingung->setCurrentIndex(
        da ? m_zahlungsbedingung->findData(rechnung.value(u"Zahlungsbedingung"_s).toInt()) : -1);
    m_schreibzeichen->setCurrentIndex(
        da ? m_schreibzeichen->findText(rechnung.value(u"Schreibzeichen"_s).toString()) : -1);
    // A number unlocked for a new invoice is locked again as soon as the table leaves the insert
    // state, whether by saving or by cancelling.
    if (m_nummer->isReadOnly() == false && rechnung.state() != DatasetState::Insert)
        m_nummer->setReadOnly(true);
    satzauswahlFuellen();
}

void TRechnung::satzauswahlFuellen()
{
    Dataset &rechnung = *DM2->tableRechnung;
    if (!rechnung.active())
        return;
    // Clearing and refilling an editable box changes its edit text, so the current rate is kept
    // here and put back at the end. Otherwise the position would seem to have another rate.
    const QString text = m_satz->currentText();
    m_satz->clear();
    // The German locale writes 19.0 as "19" and 7.5 as "7,5", the way rates are typed in this
    // window.
    const QLocale deutsch(QLocale::German);
    for (const QString &feld : { u"Mehrwertsteuersatz1"_s, u"Mehrwertsteuersatz2"_s })
        m_satz->addItem(deutsch.toString(rechnung.value(feld).toDouble()));
    m_satz->addItem(u"0"_s);
    m_satz->setEditText(text);
}

bool TRechnung::eventFilter(QObject *objekt, QEvent *ereignis)
{
    // Handles the click on the number label. Returning true ends the event here.
    if (objekt->objectName() == u"lblNummer"_s && ereignis->type() == QEvent::MouseButtonRelease) {
        nummerFreigeben();
        return true;
    }
    // The double click is consumed, so the text edit doesn't select a word while the dialog opens.
    if (objekt->objectName() == u"posArtikelbeschreibungFlaeche"_s
        && ereignis->type() == QEvent::MouseButtonDblClick) {
        beschreibungBearbeiten();
        return true;
    }
    return QWidget::eventFilter(objekt, ereignis);
}

// ---- Operations ------------------------------------------------------------------------------

bool TRechnung::speichern()
{
    // Returns true also when there was nothing to save, so callers can read false as "stay on this
    // record". A failing position keeps the invoice from being posted, because both run in the
    // same step.
    return TDatensatzleiste::ausfuehren([] {
        Dataset &positionen = *DM2->tablepositionenRechnung;
        Dataset &rechnung = *DM2->tableRechnung;
        // The position is posted first so that the rereading caused by the invoice post already
        // finds it stored. The active test is needed because a closed table isn't in browse state
        // either.
        if (positionen.state() != DatasetState::Browse && positionen.active())
            positionen.post();
        // The early return leaves just the inner function; saving a position alone still counts as
        // success.
        if (rechnung.state() == DatasetState::Browse || !rechnung.active())
            return;
        // Saving the invoice reads its positions afresh; the cursor stays on the position.
        const QVariant position
            = positionen.active() && !positionen.isEmpty() ? positionen.value(u"IDRechnung"_s) : QVariant();
        rechnung.post();
        // With no positions there is no ID to return to, and the cursor is left where the reread
        // put it.
        if (!position.isNull())
            positionen.locate(u"IDRechnung"_s, position);
    });
}

void TRechnung::positionSpeichern()
{
    // Connected to editingFinished, which fires on every loss of focus, so an unchanged position
    // must cost nothing. An edited one goes through speichern, which posts a pending invoice as
    // well.
    if (DM2->tablepositionenRechnung->state() != DatasetState::Browse)
        speichern();
}

void TRechnung::speedbutton1Click()
{
    // Appending while edits can't be saved would leave the faulty record, so a failed save ends
    // the request and the user can correct it.
    if (!speichern())
        return;
    TDatensatzleiste::ausfuehren([] { DM2->tableRechnung->append(); });
}

void TRechnung::kundeGewaehlt(double referenz)
{
    TDatensatzleiste::ausfuehren([referenz] {
        // Picking the customer the saved invoice already has changes nothing, which keeps address
        // details edited by hand. While the invoice is being entered or edited, the customer's
        // data is taken over even if the number is the same.
        Dataset &rechnung = *DM2->tableRechnung;
        if (rechnung.state() == DatasetState::Browse && !rechnung.isEmpty()
            && rechnung.value(u"Kundennummer"_s).toDouble() == referenz)
            return;
        kundeUebernehmen(*DM2->ADOConnection1, rechnung, referenz);
    });
    speichern();
    // The box still holds the typed search text. If the invoice wasn't changed no signal need
    // follow, so the name is written here: "mus" turns back into "Muster, Eva".
    m_kunde->setText(kundentext(*DM2->tableRechnung));
}

void TRechnung::Button1Click()
{
    m_seiten->setCurrentIndex(1);
    // The invoice has to be stored before it gets a position; if that fails, no position is
    // started.
    if (!speichern())
        return;
    TDatensatzleiste::ausfuehren([] {
        Dataset &positionen = *DM2->tablepositionenRechnung;
        // Stays null for an invoice without positions, and the numbering rule is given that null
        // instead of a number.
        QVariant letzte;
        if (!positionen.isEmpty()) {
            // Moves to the row with the highest PosNr by the sort order set in showEvent. The
            // number must be read before append, because afterwards the current row is the new,
            // empty one.
            positionen.last();
            letzte = positionen.value(u"PosNr"_s);
        }
        positionen.append();
        positionen.setValue(u"PosNr"_s, naechstePositionsnummer(letzte));
    });
    // Finds the edit by the name positionsseiteBauen gave it, "pos" plus the field name; renaming
    // it there would silently drop the focus.
    if (auto *artikel = findChild<QLineEdit *>(u"posArtikelnummer"_s))
        artikel->setFocus();
}

void TRechnung::beschreibungBearbeiten()
{
    // Saving comes first so that the dialog starts from the stored text. Without a position or a
    // dialog there is nothing to edit.
    if (!speichern() || !DM2->tablepositionenRechnung->active() || DM2->tablepositionenRechnung->isEmpty()
        || !beschreibungsdialog)
        return;
    const std::optional<QString> text
        = beschreibungsdialog(DM2->tablepositionenRechnung->value(u"Artikelbeschreibung"_s).toString());
    if (text)
        TDatensatzleiste::ausfuehren([&] {
            Dataset &position = *DM2->tablepositionenRechnung;
            // speichern normally leaves the position browsing, and a value can be set only in an
            // edit state. The test avoids opening an edit that is already under way.
            if (position.state() == DatasetState::Browse)
                position.edit();
            position.setValue(u"Artikelbeschreibung"_s, *text);
        });
    // Closing the dialog saves the position.
    positionSpeichern();
}

void TRechnung::stundensatzClick()
{
    if (!speichern() || DM2->tablepositionenRechnung->isEmpty())
        return;
    // The customer number is kept as a double. Format 'f' with no decimals turns 1234567 into
    // "1234567", where the default format would give "1.23457e+06" and the lookup would miss the
    // customer.
    const double satz = stundensatzholen(*DM2->ADOConnection1,
        QString::number(DM2->tableRechnung->value(u"Kundennummer"_s).toDouble(), 'f', 0));
    TDatensatzleiste::ausfuehren([satz] {
        Dataset &position = *DM2->tablepositionenRechnung;
        // No state test is needed here: the speichern above has posted a pending position, so the
        // row is browsing.
        position.edit();
        position.setValue(u"Verkaufspreis"_s, satz);
        // Price and unit are set together, as an hourly rate makes sense just with hours as the
        // quantity.
        position.setValue(u"ArtderMenge"_s, u"Stunden"_s);
    });
    speichern();
}

void TRechnung::zahlungsbedingungGewaehlt(int bedingung)
{
    // The index handler passes the number of the terms, not the list position. The result is saved
    // at once, together with a position still being edited.
    TDatensatzleiste::ausfuehren(
        [bedingung] { zahlungsbedingungUebernehmen(*DM2->ADOConnection1, *DM2->tableRechnung, bedingung); });
    speichern();
}

void TRechnung::schreibzeichenGewaehlt(const QString &schreibzeichen)
{
    TDatensatzleiste::ausfuehren([&schreibzeichen] {
        Dataset &rechnung = *DM2->tableRechnung;
        // Starts an edit if none is open and leaves it open: unlike the payment terms, the change
        // waits for the next save.
        if (rechnung.state() == DatasetState::Browse)
            rechnung.edit();
        rechnung.setValue(u"Schreibzeichen"_s, schreibzeichen);
        // The firm's address and phone, whoever signs.
        rechnung.setValue(u"EmailMA"_s, DM2->tablesysdat->value(u"FBEmail"_s));
        rechnung.setValue(u"TelefonMA"_s, DM2->tablesysdat->value(u"FBTelefongesch"_s));
    });
}

void TRechnung::nummerFreigeben()
{
    // The positions carry the number: a stored invoice keeps it, or they would lose their invoice.
    if (DM2->tableRechnung->state() != DatasetState::Insert) {
        meldungen().information(u"Die Nummer einer gespeicherten Rechnung kann nicht geändert werden."_s);
        return;
    }
    // Unlocked for this new invoice only; anzeigen locks the edit again once the insert state
    // ends.
    m_nummer->setReadOnly(false);
    m_nummer->setFocus();
}

// ---- Reports ---------------------------------------------------------------------------------

bool TRechnung::berichtVorbereiten(Verb verb)
{
    // The tests here cover the callers too: after a true result berichtClick may use GF without
    // testing it. Saving is needed because the report runs its own query on the database and would
    // miss edits still held in the table.
    if (!GF || !speichern())
        return false;
    Dataset &rechnung = *DM2->tableRechnung;
    if (!rechnung.active() || rechnung.isEmpty())
        return false;
    // A locked invoice takes no date any more: it goes to the report as it is.
    if (verb != Verb::Layout && rechnung.value(u"Versanddatum"_s).isNull() && !gespeichertGesperrt(rechnung)
        && meldungen().ask(versandFrageText())) {
        // Reached when the dispatch date is empty and the user agreed to set it, so a second print
        // keeps the first date. Declining still produces the report; a failed post does not.
        const bool markiert = TDatensatzleiste::ausfuehren([&rechnung] {
            rechnung.edit();
            // The field takes a date with time, so today is stored as midnight.
            rechnung.setValue(u"Versanddatum"_s, QDateTime(kalvero::Clock::today(), QTime(0, 0)));
            rechnung.post();
        });
        if (!markiert)
            return false;
    }
    return TDatensatzleiste::ausfuehren([this, &rechnung] {
        const QString name = m_berichtsauswahl->currentText();
        if (name == u"Sammelrechnung"_s) {
            // The collective dataset is refreshed for this report alone. Closing and reopening
            // after the parameter is set makes it read the rows for the new number.
            DM2->tablesammelrechnung->setParam(u"SammelRENummer"_s, rechnung.value(u"SammelRENummer"_s));
            DM2->tablesammelrechnung->close();
            DM2->tablesammelrechnung->open();
        }
        // An open query keeps its old rows, so it is closed and opened again for each report, even
        // for the same invoice, whose data may have changed.
        m_queryRPT->setParam(u"Nummerkomplett"_s, rechnung.value(u"Nummerkomplett"_s));
        m_queryRPT->close();
        m_queryRPT->open();
        // The report reads its data by slot number: company data in 1, the invoice in 2, the
        // collective invoice in 3. Report layouts depend on these places, so they must not be
        // swapped.
        Berichtskontext &kontext = GF->berichte().kontext;
        kontext.berichtsname = name;
        kontext.setBerichtsdaten(1, DM2->tablesysdat);
        // The query still belongs to this window; the context is handed a plain pointer, valid as
        // long as the window lives.
        kontext.setBerichtsdaten(2, m_queryRPT.get());
        kontext.setBerichtsdaten(3, DM2->tablesammelrechnung);
    });
}

void TRechnung::berichtClick(Verb verb)
{
    if (!berichtVorbereiten(verb))
        return;
    // A failing report is shown as a message, because an exception must not travel out of a slot
    // into Qt's event loop.
    try {
        switch (verb) {
        case Verb::Layout:
            GF->BerichtsBearbeitung();
            break;
        case Verb::Vorschau:
            GF->BerichtsVorschau();
            break;
        case Verb::Druck:
            GF->BerichtsDruck();
            break;
        case Verb::Pdf:
            GF->BerichtsExport();
            break;
        case Verb::Kopie:
            GF->BerichtsDruckKopie();
            break;
        case Verb::Mail:
            mailUebergeben();
            break;
        }
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
}

void TRechnung::mailUebergeben()
{
    // Recipient and customer come from the invoice row, not from the report query.
    // berichtVorbereiten has already filled the context that berichtMailen works on.
    const Dataset &rechnung = *DM2->tableRechnung;
    berichtMailen(rechnung.value(u"EMail"_s).toString(), rechnung.value(u"Kundennummer"_s).toDouble(),
        rechnung.value(u"Nachname"_s).toString(), maileditor);
}

void berichtMailen(const QString &empfaenger, double kundennummer, const QString &kundenname,
    const std::function<void(const Rechnungsmail &mail)> &maileditor)
{
    // Expects GF to exist and the report context to be filled, since the report name is taken from
    // it as the subject. The built-in editor is used when the setting asks for it and a callback
    // is present; if either is missing, BerichtsVersand does the work alone.
    const bool mitEditor = mailUeberKalvero() && maileditor;
    Berichtsausgabe &ausgabe = GF->berichte();
    const QString betreff = ausgabe.kontext.berichtsname;
    ausgabe.kontext.berichtsmailempfaenger = empfaenger;
    ausgabe.kontext.berichtsmailbetreff = betreff;
    ausgabe.kontext.mailmiteditor = mitEditor ? 1 : 0;
    // Ends here when sending failed, and also when no editor is involved, as nothing is left to
    // hand over.
    if (!GF->BerichtsVersand() || !mitEditor)
        return;
    const QFileInfo pdf(ausgabe.berichtspdfdatei());
    // The editor gets a path rather than the content, so the file is tested first and a missing
    // PDF is reported by name instead of opening a mail without its attachment.
    if (!pdf.isReadable()) {
        meldungen().error(u"Die PDF-Datei %1 kann nicht gelesen werden."_s.arg(pdf.filePath()));
        return;
    }
    Rechnungsmail mail;
    mail.kundennummer = kundennummer;
    mail.kundenname = kundenname;
    mail.betreff = betreff;
    // The absolute path keeps the attachment valid even if the working directory changes while the
    // mail is being written.
    mail.pdfdatei = pdf.absoluteFilePath();
    mail.anzeigename = ausgabe.berichtsanzeigename();
    mail.groesse = pdf.size();
    maileditor(mail);
}

// ---- Closing ---------------------------------------------------------------------------------

void TRechnung::closeEvent(QCloseEvent *ereignis)
{
    Dataset &rechnung = *DM2->tableRechnung;
    // A new invoice that never got a customer is dropped rather than kept half made.
    if (rechnung.state() == DatasetState::Insert && rechnung.value(u"Kundennummer"_s).toDouble() <= 0) {
        // The position is cancelled before the invoice it hangs on. An empty customer number
        // converts to 0, so the test above covers both empty and zero.
        DM2->tablepositionenRechnung->cancel();
        rechnung.cancel();
    }
    // If saving fails the close is refused, so the entries stay on screen for correction instead
    // of being lost with the window.
    if (!speichern()) {
        ereignis->ignore();
        return;
    }
    QWidget::closeEvent(ereignis);
}

TRechnung *rechnungsfensterOeffnen(QWidget *besitzer)
{
    // The invoice table is sorted by year and number and moved to its last row, so the window
    // starts on the latest invoice. This must precede show, because the first show event starts a
    // new invoice when it finds no number.
    const bool offen = TDatensatzleiste::ausfuehren([] {
        DM2->tablestatus->open();
        DM2->tableRechnung->setSort(u"Jahr, Nummerkomplett"_s);
        DM2->tableRechnung->open();
        DM2->tableRechnung->last();
        DM2->tablepositionenRechnung->open();
    });
    // Without its tables the window would have nothing to show, so none is created and callers
    // must expect nullptr.
    if (!offen)
        return nullptr;
    // A registered window type is created through the register. The cast yields nullptr if that
    // returns something other than a TRechnung.
    if (fensterregister().vorhanden(u"TRechnung"_s))
        return qobject_cast<TRechnung *>(fensterregister().oeffnen(u"TRechnung"_s, Lebensdauer::Neu, besitzer));
    // Fallback without a register entry. The window isn't owned by the caller: it deletes itself
    // on close.
    auto *fenster = new TRechnung(besitzer);
    fenster->show();
    return fenster;
}

TRechnung *rechnungZeigen(const QString &nummer, QWidget *besitzer)
{
    TRechnung *fenster = rechnungsfensterOeffnen(besitzer);
    if (!fenster)
        return nullptr;
    TDatensatzleiste::ausfuehren([&] {
        Dataset &rechnung = *DM2->tableRechnung;
        // A new invoice the empty table gave the window is not wanted here.
        if (rechnung.state() == DatasetState::Insert && rechnung.value(u"Kundennummer"_s).toDouble() <= 0)
            rechnung.cancel();
        // Upper and lower case don't matter and part of the number is enough. If nothing matches,
        // the window is returned all the same.
        rechnung.locate(u"Nummerkomplett"_s, nummer,
            kalvero::db::LocateOption::CaseInsensitive | kalvero::db::LocateOption::PartialKey);
    });
    return fenster;
}

TRechnung *rechnungFuerKontakt(double referenz, QWidget *besitzer)
{
    TRechnung *fenster = rechnungsfensterOeffnen(besitzer);
    if (!fenster)
        return nullptr;
    // An empty table already gave the window its new invoice.
    if (DM2->tableRechnung->state() != DatasetState::Insert)
        fenster->speedbutton1Click();
    // Tested again because the request for a new invoice may have failed at saving. The table
    // would then still stand on an existing invoice, and the contact would overwrite that one's
    // customer.
    if (DM2->tableRechnung->state() == DatasetState::Insert)
        fenster->kundeGewaehlt(referenz);
    return fenster;
}
