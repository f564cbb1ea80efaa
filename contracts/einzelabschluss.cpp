/*
 * Builds and runs the modal-style window in which one contract, the current row of the shared
 * dataset DM2->tableabschl, is viewed and edited. The constructor creates the pages and ties
 * inputs to fields through two Feldbindung objects, one for the contract and one for its product
 * record; showing the window runs FormShow, which fills the lists and positions the product
 * record. Widgets that have no direct binding are refreshed by hand from the dataset's signals.
 * Button handlers usually hand over pending input with uebernehmen first, then do their dataset
 * work inside TDatensatzleiste::ausfuehren, whose bool result decides whether they go on. Closing
 * runs through FormCloseQuery, which discards, refuses or saves. The function at the end makes the
 * window reachable through the window registry and a DM2 hook.
 */
#include "contracts/einzelabschluss.h"

#include "contracts/einzelabschlussregeln.h"
#include "contracts/nachladebox.h"
#include "contracts/provisionsberechnung.h"
#include "core/common/desktopprogramme.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/datamodule/feldbindung.h"
#include "core/mainwindow/fensterregister.h"
#include "core/online/herstellerdienste.h"
#include "core/organisation/datensatzleiste.h"
#include "core/records/terminregeln.h"
#include "core/report/berichtsausgabe.h"
#include "core/report/berichtsnamen.h"
#include "core/start/seams.h"
#include "platform/app/clock.h"
#include "platform/app/installationsettings.h"
#include "platform/db/dataset.h"
#include "platform/ini/inifile.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>
#include <functional>
#include <utility>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
using kalvero::db::DatasetState;

namespace {

// Section of the ini file that holds the WKN history, one entry per key; the keys are the running
// numbers "0", "1" and so on that wknVerlaufMerken writes.
const QString wknSektion = u"wkn"_s;
// Upper limit of the history, counting the WKN that was just used.
constexpr int wknVerlaufLaenge = 25;
const QColor pflichtfarbe(Qt::yellow);

// Falls back to an empty string when the settings dataset is closed or has no row, so callers can
// run before settings exist. The result is shown in the header and passed on as the institute for
// filling the product list.
QString einzelabschlussInstitut()
{
    Dataset *einstellungen = DM2->tablesysdat;
    if (!einstellungen->active() || einstellungen->isEmpty())
        return {};
    return einstellungen->value(u"PruduktschluesselInstitut"_s).toString();
}

// The file name is appended directly to programmpfad, so that path has to end with a separator
// already.
QString wknIniDatei()
{
    return pw().programmpfad + u"kalverowkn.ini"_s;
}

// A check box paints its background with the Window role and an input with Base, so the role
// depends on the widget class. A null widget is accepted because callers pass the result of
// m_felder.value, which is null for a field without an input.
void einfaerben(QWidget *feld, const QColor &farbe)
{
    if (!feld)
        return;
    QPalette palette = feld->palette();
    palette.setColor(feld->inherits("QCheckBox") ? QPalette::Window : QPalette::Base, farbe);
    feld->setPalette(palette);
    feld->setAutoFillBackground(true);
}

// Starts editing only from Browse. A row that is already in Edit or Insert is left as it is, so
// earlier unsaved changes and a newly appended row survive the call.
void bearbeitenFallsNoetig(Dataset &daten)
{
    if (daten.state() == DatasetState::Browse)
        daten.edit();
}

// Posts only when a change is open; in other states it does nothing, so it can be called before a
// report or calculation without checking first.
void speichernFallsOffen(Dataset &daten)
{
    if (daten.state() == DatasetState::Edit || daten.state() == DatasetState::Insert)
        daten.post();
}

} // namespace

// DM2 must exist before this runs, since the bindings and queries are built on its datasets in the
// initialiser list. The bindings belong to the dialog as Qt children, while the two queries are
// held by unique_ptr. The dataset signals are connected only after the pages are built, because
// their handlers touch widgets such as m_uebernehmen and m_frischesGeld without testing for null.
TEinzelabschluss::TEinzelabschluss(QWidget *parent)
    : QDialog(parent)
    , m_bindung(new Feldbindung(DM2->tableabschl, this))
    , m_produktbindung(new Feldbindung(DM2->tablepschl, this))
    , m_querypschl(std::make_unique<kalvero::db::QueryDataset>(DM2->ADOConnection1))
    , m_queryProvider(std::make_unique<kalvero::db::QueryDataset>(DM2->ADOConnection1))
{
    setObjectName(u"TEinzelabschluss"_s);
    setWindowTitle(u"Einzelabschluss"_s);
    // Its own task-bar button: a window of its own, not a child of the main window's.
    setWindowFlag(Qt::Window);
    m_querypschl->setObjectName(u"querypschl"_s);
    m_queryProvider->setObjectName(u"queryProvider"_s);
    // Only the SQL is set here; the query runs when providerlisteLaden opens it. NULL and empty
    // providers are filtered out so the list holds no blank entry.
    m_queryProvider->setSql(
        u"SELECT DISTINCT Provider FROM abschl WHERE Provider IS NOT NULL AND Provider <> '' ORDER BY Provider"_s);

    auto *spalte = new QVBoxLayout(this);
    spalte->addWidget(kopfleisteBauen());
    spalte->addWidget(kopfBauen());
    m_register = new QTabWidget;
    m_register->setObjectName(u"AdvPageControl1"_s);
    // The tab order is relied on elsewhere: registerWaehlen selects the securities page by index 1
    // and this one by index 0. The build order matters too, because a field shown on two tabs is
    // registered with the input that is created first.
    m_register->addTab(sonstigeBauen(), u"Sonstige Geschäfte"_s);
    m_register->addTab(wertpapiereBauen(), u"Wertpapiergeschäfte"_s);
    m_register->addTab(weitereBauen(), u"Weitere Infos"_s);
    spalte->addWidget(m_register, 1);
    spalte->addWidget(abrechnungBauen());

    Dataset *abschl = DM2->tableabschl;
    connect(abschl, &Dataset::stateChanged, this, &TEinzelabschluss::zustandZeigen);
    // When another contract becomes current, the widgets without a direct binding have to be
    // refreshed here: the two action states, the follow-up suggestion and the two check boxes
    // whose stored values need translating.
    connect(abschl, &Dataset::currentChanged, this, [this] {
        zustandZeigen();
        vorschlagAktualisieren();
        frischesGeldZeigen();
        zusatzprovisionZeigen();
    });
    // Field names are compared without regard to case, so it does not matter how the code that set
    // the field spelled its name.
    connect(abschl, &Dataset::fieldChanged, this, [this](const QString &feld) {
        const auto ist = [&feld](const char16_t *name) {
            return feld.compare(QString::fromUtf16(name), Qt::CaseInsensitive) == 0;
        };
        if (ist(u"Zusatzprovision"))
            zusatzprovisionZeigen();
        if (ist(u"Vertragsdatum") || ist(u"gueltigbis") || ist(u"DFassungVom") || ist(u"Beschreibung"))
            vorschlagAktualisieren();
    });
    // No signal has arrived yet at this point, so the action states are set once by hand.
    zustandZeigen();
    if (GF)
        GF->translation(this);
}

TEinzelabschluss::~TEinzelabschluss() = default;

// ---- Building -------------------------------------------------------------------------------

QLineEdit *TEinzelabschluss::zeile(
    QGridLayout *raster, int reihe, int spalte, const QString &titel, const QString &feld, bool nurLesen)
{
    auto *eingabe = new QLineEdit;
    // A field shown on two tabs: the second input gets a name of its own.
    eingabe->setObjectName(u"edit"_s + feld + (m_felder.contains(feld) ? u"2"_s : QString()));
    eingabe->setReadOnly(nurLesen);
    m_bindung->binde(eingabe, feld);
    raster->addWidget(new QLabel(titel), reihe, spalte);
    raster->addWidget(eingabe, reihe, spalte + 1);
    // The first input created for a field stays the registered one. For Unterkonto that is
    // editUnterkonto on the first tab; the one on the securities tab becomes editUnterkonto2 and
    // is returned to the caller but not found through m_felder.
    if (!m_felder.contains(feld))
        m_felder.insert(feld, eingabe);
    return eingabe;
}

// Returns the box without placing it; the caller must add it to a layout, which also gives it its
// parent. As in zeile, an input already registered for the field keeps its place in m_felder.
QCheckBox *TEinzelabschluss::haken(const QString &titel, const QString &feld)
{
    auto *box = new QCheckBox(titel);
    box->setObjectName(u"check"_s + feld);
    m_bindung->binde(box, feld);
    if (!m_felder.contains(feld))
        m_felder.insert(feld, box);
    return box;
}

// The caller may hand in a box of its own, as the provider list does with its Nachladebox; with
// null a plain one is created. Unlike zeile and haken, this method registers the box without
// looking for an earlier entry, so a second call for the same field would replace the first in
// m_felder.
QComboBox *TEinzelabschluss::auswahl(
    QGridLayout *raster, int reihe, int spalte, const QString &titel, const QString &feld, QComboBox *box)
{
    if (!box)
        box = new QComboBox;
    box->setObjectName(u"combo"_s + feld);
    m_bindung->binde(box, feld);
    // Text typed by the user is not added to the drop-down list, which stays as the code filled
    // it.
    box->setInsertPolicy(QComboBox::NoInsert);
    raster->addWidget(new QLabel(titel), reihe, spalte);
    raster->addWidget(box, reihe, spalte + 1);
    m_felder.insert(feld, box);
    return box;
}

QPushButton *TEinzelabschluss::knopf(const QString &text, const QString &hinweis)
{
    auto *neu = new QPushButton(text);
    neu->setToolTip(hinweis);
    // Inside a QDialog push buttons are auto-default, so Enter in an input would trigger one of
    // them. Switching that off keeps Enter from starting a calculation or a booking.
    neu->setAutoDefault(false);
    return neu;
}

// Adds the same four report commands to either tool bar. The name is read from the box when the
// command is triggered, not when it is built, so a typed name works as well as a listed one. The
// combo box must therefore live as long as the tool bar's actions.
void TEinzelabschluss::berichtsaktionen(QToolBar *leiste, QComboBox *auswahl, bool vertragMarkieren)
{
    // The third column says whether a command may mark the contract as billed. It is combined with
    // vertragMarkieren: printing from the contract bar marks, printing an order form does not, and
    // editing a layout marks in neither bar.
    const struct
    {
        const char16_t *text;
        void (TGF::*verb)();
        bool markiert;
    } verben[] = {
        { u"Berichtslayout im FastReport anpassen", &TGF::BerichtsBearbeitung, false },
        { u"Berichtsvorschau öffnen", &TGF::BerichtsVorschau, true },
        { u"Bericht drucken", &TGF::BerichtsDruck, true },
        { u"Bericht in PDF exportieren", &TGF::BerichtsExport, true },
    };
    for (const auto &verb : verben) {
        QAction *aktion = leiste->addAction(QString::fromUtf16(verb.text));
        connect(aktion, &QAction::triggered, this,
            [this, auswahl, v = verb.verb, markieren = verb.markiert && vertragMarkieren] {
                bericht(auswahl->currentText().trimmed(), v, markieren);
            });
    }
}

QWidget *TEinzelabschluss::kopfleisteBauen()
{
    auto *leiste = new QToolBar;
    leiste->setObjectName(u"leisteKopf"_s);
    leiste->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Both actions work directly on the dataset and are enabled only while a change is open;
    // zustandZeigen keeps that in step with the dataset's state.
    m_uebernehmen = leiste->addAction(u"Übernehmen"_s);
    connect(m_uebernehmen, &QAction::triggered, this,
        [] { TDatensatzleiste::ausfuehren([] { DM2->tableabschl->post(); }); });
    m_abbrechen = leiste->addAction(u"Bearbeiten abbrechen"_s);
    connect(m_abbrechen, &QAction::triggered, this,
        [] { TDatensatzleiste::ausfuehren([] { DM2->tableabschl->cancel(); }); });
    connect(leiste->addAction(u"Hilfe"_s), &QAction::triggered, this, [] {
        if (GF)
            GF->hilfeaufruf(u"einzelabschluss.htm"_s);
    });
    QAction *rechner = leiste->addAction(u"Taschenrechner öffnen"_s);
    // Looked up once while the window is built, so a calculator installed later shows up only in a
    // newly created window.
    rechner->setEnabled(!taschenrechnerProgramm().isEmpty());
    if (!rechner->isEnabled())
        rechner->setToolTip(u"Auf diesem Rechner wurde kein Taschenrechner gefunden."_s);
    connect(rechner, &QAction::triggered, this, &TEinzelabschluss::taschenrechnerClick);
    // QDialog::close leads to closeEvent and therefore to the same query as the title bar's
    // button, so unsaved changes are handled here too.
    connect(leiste->addAction(u"Fenster schließen"_s), &QAction::triggered, this, &QDialog::close);
    // The reports in a second row, so the window keeps a sensible width.
    auto *berichte = new QToolBar;
    berichte->setObjectName(u"leisteBerichte"_s);
    berichte->setToolButtonStyle(Qt::ToolButtonTextOnly);
    berichte->addWidget(new QLabel(u"Berichtsauswahl: "_s));
    m_berichte = new QComboBox;
    m_berichte->setObjectName(u"comboBerichte"_s);
    m_berichte->setEditable(true);
    m_berichte->setInsertPolicy(QComboBox::NoInsert);
    m_berichte->addItems(berichtsnamen::vertragsberichte());
    berichte->addWidget(m_berichte);
    // Passing true lets a successful preview, print or export from this bar mark the contract as
    // billed; the order form bar passes false.
    berichtsaktionen(berichte, m_berichte, true);
    connect(berichte->addAction(u"per Email verschicken"_s), &QAction::triggered, this,
        &TEinzelabschluss::berichtMailen);
    auto *kopf = new QWidget;
    auto *zeilen = new QVBoxLayout(kopf);
    zeilen->setContentsMargins(0, 0, 0, 0);
    zeilen->setSpacing(0);
    zeilen->addWidget(leiste);
    zeilen->addWidget(berichte);
    return kopf;
}

QWidget *TEinzelabschluss::kopfBauen()
{
    auto *kopf = new QWidget;
    auto *raster = new QGridLayout(kopf);
    raster->setContentsMargins(0, 0, 0, 0);

    m_checkAlleProdukte
        = new QCheckBox(u"alle meine Produktschlüssel in der Auswahlbox anzeigen, auch abgelaufene"_s);
    m_checkAlleProdukte->setObjectName(u"checkAlleProdukte"_s);
    // Connected to clicked and not to toggled: clicked comes only from the user, so the setChecked
    // calls in FormShow do not reload the product list a second time.
    connect(m_checkAlleProdukte, &QCheckBox::clicked, this, &TEinzelabschluss::checkProdukteClick);
    raster->addWidget(m_checkAlleProdukte, 0, 0, 1, 6);
    m_institut = new QLabel;
    m_institut->setObjectName(u"labelInstitut"_s);
    raster->addWidget(m_institut, 0, 6, 1, 2);

    auto *kunde = new QGroupBox(u"Geschäft/Kunde:"_s);
    auto *kundeRaster = new QGridLayout(kunde);
    // These fields identify the customer and the contract and are created read-only in the loop
    // below. The IBAN is added separately after it because it stays editable.
    const std::pair<const char16_t *, const char16_t *> kundenfelder[] { { u"Nr.", u"Nummer" },
        { u"Kunde", u"Referenz" }, { u"Name", u"Nachname" }, { u"Vorname", u"Vorname" },
        { u"Filiale", u"Filialnummer" }, { u"Kundennr.", u"Kontonummer" }, { u"BLZ", u"BLZ" } };
    int stelle = 0;
    // Four fields fit in a row, and each needs two grid columns for label and input. Kontonummer
    // at index 5 lands in row 5 / 4 = 1, column (5 % 4) * 2 = 2. The seventh field ends in columns
    // 4 and 5 of row 1, which leaves column 6 free for the IBAN; adding a field here would collide
    // with it.
    for (const auto &[titel, feld] : kundenfelder) {
        zeile(kundeRaster, stelle / 4, (stelle % 4) * 2, QString::fromUtf16(titel), QString::fromUtf16(feld),
            true);
        ++stelle;
    }
    // Relies on the loop having registered both fields; the result of value is used without a null
    // test.
    m_felder.value(u"Nummer"_s)->setToolTip(u"laufende Referenznummer des Geschäftes"_s);
    m_felder.value(u"Referenz"_s)->setToolTip(u"laufende Referenznummer des Kunden"_s);
    zeile(kundeRaster, 1, 6, u"IBAN"_s, u"AB_IBAN"_s);
    raster->addWidget(kunde, 1, 0, 1, 8);

    zeile(raster, 2, 0, u"Vertragsdatum:"_s, u"Vertragsdatum"_s);
    zeile(raster, 2, 2, u"Statistikdatum:"_s, u"Datum"_s);
    raster->addWidget(new QLabel(u"Produktschlüssel:"_s), 3, 0);
    m_produkt = new QComboBox;
    m_produkt->setObjectName(u"comboProduktschluessel"_s);
    m_produkt->setMinimumContentsLength(30);
    // activated is emitted only for a choice by the user, so rebuilding the list or setting the
    // index in produktauswahlZeigen does not count as choosing a product.
    connect(m_produkt, &QComboBox::activated, this, &TEinzelabschluss::produktGewaehlt);
    raster->addWidget(m_produkt, 3, 1, 1, 3);
    zeile(raster, 4, 0, u"Beschreibung"_s, u"Beschreibung"_s, true);
    zeile(raster, 4, 2, u"Produktgruppe"_s, u"PGText"_s, true);
    auto *hinweis = new QTextEdit;
    hinweis->setObjectName(u"memoHinweistext"_s);
    hinweis->setReadOnly(true);
    hinweis->setMaximumHeight(48);
    // Bound to the product record and not to the contract, so the text follows the row that
    // produktdatensatzPositionieren selects.
    m_produktbindung->binde(hinweis, u"Hinweistext"_s);
    raster->addWidget(hinweis, 5, 0, 1, 4);
    auto *melden = knopf(u"Fehlenden Produktschlüssel an das Kalvero-Team melden"_s);
    melden->setObjectName(u"btnProduktschluesselMelden"_s);
    connect(melden, &QPushButton::clicked, this, &TEinzelabschluss::produktschluesselMeldenClick);
    raster->addWidget(melden, 6, 0, 1, 4);

    auto *merkmale = new QGridLayout;
    merkmale->addWidget(haken(u"Neugeschäft (EP):"_s, u"Neugeschaeft"_s), 0, 0);
    m_frischesGeld = new QCheckBox(u"Frisches Geld Ja/Nein"_s);
    m_frischesGeld->setObjectName(u"checkFrischesGeld"_s);
    // The third state stands for a contract whose FG holds neither "F" nor ".". The box is not
    // bound, because Feldbindung is given a plain field elsewhere while this one needs the
    // translation in frischesGeldZeigen; the read-only input beside it shows the raw letter.
    m_frischesGeld->setTristate(true);
    connect(m_frischesGeld, &QCheckBox::clicked, this, &TEinzelabschluss::frischesGeldClick);
    merkmale->addWidget(m_frischesGeld, 1, 0);
    auto *fg = new QLineEdit;
    fg->setObjectName(u"editFG"_s);
    fg->setReadOnly(true);
    fg->setMaximumWidth(40);
    m_bindung->binde(fg, u"FG"_s);
    merkmale->addWidget(fg, 1, 1);
    merkmale->addWidget(haken(u"Kundenverbindung < 1 Jahr"_s, u"Kundebis1Jahr"_s), 2, 0);
    merkmale->addWidget(haken(u"Kundenverbindung > 1 Jahr"_s, u"Kundeab1Jahr"_s), 3, 0);
    merkmale->addWidget(haken(u"Premiumprovision"_s, u"Premium"_s), 4, 0);
    raster->addLayout(merkmale, 2, 4, 5, 2);

    auto *betraege = new QGridLayout;
    zeile(betraege, 0, 0, u"Frisches G.Anteil %:"_s, u"FGAnteil"_s);
    zeile(betraege, 1, 0, u"Frisches G.Eingang:"_s, u"FGDatum"_s);
    zeile(betraege, 2, 0, u"Herkunft:"_s, u"FGHerkunft"_s);
    zeile(betraege, 3, 0, u"Rabattsatz"_s, u"Rabattsatz"_s)
        ->setToolTip(u"Rabattierung Wert zwischen 0-100"_s);
    zeile(betraege, 4, 0, u"Berechnungsformel"_s, u"Berechnungsformel"_s, true);
    zeile(betraege, 0, 2, u"Vertragssumme:"_s, u"UmsatzEuro"_s);
    zeile(betraege, 1, 2, u"Provision:"_s, u"ProvEuro"_s);
    auto *berechnen = knopf(
        u"berechnen"_s, u"berechnet, soweit alle Informationen vorhanden, den Vorschlag für die Provision"_s);
    berechnen->setObjectName(u"btnBerechnen"_s);
    connect(berechnen, &QPushButton::clicked, this, &TEinzelabschluss::berechnenClick);
    betraege->addWidget(berechnen, 1, 4);
    zeile(betraege, 2, 2, u"Bewertung/Vertr.€:"_s, u"Bewertung"_s);
    zeile(betraege, 3, 2, u"Prov. an Zuträger"_s, u"ProvisionAnVermittler"_s);
    m_mitarbeit = auswahl(betraege, 4, 2, u"Abschl.-Mitarbeit:"_s, u"AbschlussMitarbeit"_s);
    betraege->addWidget(haken(u"Vertr.€ verschenkt"_s, u"VEverschenkt"_s), 5, 2, 1, 2);
    m_nurZusatzprovision = new QCheckBox(u"nur Zusatzprovision"_s);
    m_nurZusatzprovision->setObjectName(u"checkZusatzprovision"_s);
    // Not bound, because the stored value runs opposite to the tick: ticked is stored as 0.
    // zusatzprovisionClick writes it and zusatzprovisionZeigen reads it back.
    connect(m_nurZusatzprovision, &QCheckBox::clicked, this, &TEinzelabschluss::zusatzprovisionClick);
    betraege->addWidget(m_nurZusatzprovision, 5, 0, 1, 2);
    raster->addLayout(betraege, 2, 6, 5, 2);
    return kopf;
}

QWidget *TEinzelabschluss::sonstigeBauen()
{
    auto *seite = new QWidget;
    auto *raster = new QGridLayout(seite);
    raster->addWidget(haken(u"meldepflichtiges Geschäft (Kredite)"_s, u"meldepflichtigKredit"_s), 0, 0, 1, 2);
    zeile(raster, 1, 0, u"Nominalzinssatz:"_s, u"Nominalzinssatz"_s);
    zeile(raster, 2, 0, u"Disagio in %:"_s, u"Disagio"_s);
    zeile(raster, 3, 0, u"Effektivzinssatz in %:"_s, u"Effektivzinssatz"_s);
    zeile(raster, 4, 0, u"Rate:"_s, u"RateEUR"_s);
    QComboBox *zahlungsweise = auswahl(raster, 5, 0, u"Zahlungsweise:"_s, u"Zahlungsweise"_s);
    zahlungsweise->addItems({ u"[Auswahl]"_s, u"monatlich"_s, u"zweimonatlich"_s, u"quartalsweise"_s,
        u"halbjährlich"_s, u"jährlich"_s, u"einmalig"_s });
    m_laufzeitJahre = zeile(raster, 6, 0, u"Laufzeit / Jahre oder:"_s, u"LaufzeitJahre"_s);
    m_laufzeitMonate = zeile(raster, 7, 0, u"Laufzeit / Monate:"_s, u"Laufzeit"_s);
    // Each of the two term fields recalculates the other. The handlers read the value from the
    // dataset and not from the input, so the binding has to have stored the text by then; zeile
    // sets that binding up before these connections are made.
    connect(m_laufzeitMonate, &QLineEdit::editingFinished, this, &TEinzelabschluss::laufzeitMonateVerlassen);
    connect(m_laufzeitJahre, &QLineEdit::editingFinished, this, &TEinzelabschluss::laufzeitJahreVerlassen);
    zeile(raster, 8, 0, u"Ablaufdatum:"_s, u"Ablaufdatum"_s);
    zeile(raster, 9, 0, u"Unterkonto:"_s, u"Unterkonto"_s);
    QLineEdit *sondertilgung = zeile(raster, 10, 0, u"Sondertilgung:"_s, u"Sondertilgung"_s);
    m_prolongation = haken(u"Prolongation"_s, u"Prolongation"_s);
    raster->addWidget(m_prolongation, 11, 0, 1, 2);

    zeile(raster, 0, 2, u"Nominalmarge in %:"_s, u"Nominalmarge"_s);
    zeile(raster, 1, 2, u"Einstand in %:"_s, u"Einstand"_s);
    zeile(raster, 2, 2, u"Bearbeitungsgebühr:"_s, u"BGEUR"_s);
    zeile(raster, 3, 2, u"Marge Bank in %"_s, u"MargeBank"_s);
    zeile(raster, 4, 2, u"Provision Bank:"_s, u"ProvBankEUR"_s);
    zeile(raster, 5, 2, u"Bonus (in % bei Spar)"_s, u"BonusEUR"_s);
    zeile(raster, 6, 2, u"Schätzkosten"_s, u"Schaetzkosten"_s);
    zeile(raster, 7, 2, u"sonstiger Text:"_s, u"SonstigerText"_s);
    zeile(raster, 8, 2, u"Bemerkung:"_s, u"ABBemerkung"_s);
    zeile(raster, 9, 2, u"BSV-Nr./LV-Nr.:"_s, u"Reserve1"_s);
    auto *anbieter = new Nachladebox;
    // The provider list is read through this callback rather than in FormShow, so showing the
    // window does not have to wait for a query over the contracts.
    anbieter->vorDemOeffnen = [this] { providerlisteLaden(); };
    m_provider = auswahl(raster, 10, 2, u"Provider"_s, u"Provider"_s, anbieter);
    auto *abrechnung = new QCheckBox(u"Abrechnung erstellen"_s);
    abrechnung->setObjectName(u"checkAbrechnungErstellen"_s);
    m_produktbindung->binde(abrechnung, u"Abrechnung"_s);
    // QCheckBox has no read-only mode. Ignoring mouse and keyboard focus keeps this box a pure
    // display of the product's setting without the greyed look of a disabled one.
    abrechnung->setAttribute(Qt::WA_TransparentForMouseEvents);
    abrechnung->setFocusPolicy(Qt::NoFocus);
    raster->addWidget(abrechnung, 11, 2, 1, 2);

    raster->addWidget(haken(u"VL"_s, u"VL"_s), 0, 4);
    m_felder.value(u"VL"_s)->setToolTip(u"Vermögenswirksame Leistungen"_s);
    raster->addWidget(haken(u"BAV"_s, u"BAV"_s), 1, 4);
    raster->addWidget(haken(u"BAV Zahlung per Lastschrift"_s, u"BAVLastschrift"_s), 2, 4, 1, 2);
    zeile(raster, 3, 4, u"BAV-Beitrag Arbeitgeber"_s, u"BAVBeitragAG"_s);
    zeile(raster, 4, 4, u"BAV-Beitrag Arbeitnehmer"_s, u"BAVBeitragAN"_s);
    zeile(raster, 5, 4, u"BAV-Name (AN)"_s, u"BAVNameAN"_s);

    auto *vorschlag = new QGroupBox(u"Vorschlag für die maschinell generierte Wiedervorlage"_s);
    auto *vRaster = new QGridLayout(vorschlag);
    WVTerminVorschlag = new QDateEdit;
    WVTerminVorschlag->setObjectName(u"WVTerminVorschlag"_s);
    WVTerminVorschlag->setCalendarPopup(true);
    WVTerminVorschlag->setDisplayFormat(u"dd.MM.yyyy"_s);
    WVTerminVorschlag->setDate(kalvero::Clock::today());
    vRaster->addWidget(WVTerminVorschlag, 0, 0);
    m_vorschlagText = new QLineEdit;
    m_vorschlagText->setObjectName(u"editWVText"_s);
    vRaster->addWidget(m_vorschlagText, 1, 0);
    auto *eintragen = knopf(u"in Wiedervorlagen eintragen"_s,
        u"wenn Sie hier klicken, werden WV-Datum und WV-Text in die Liste der Wiedervorlagen automatisch "
        u"eingetragen"_s);
    eintragen->setObjectName(u"btnWiedervorlage"_s);
    connect(eintragen, &QPushButton::clicked, this, &TEinzelabschluss::wiedervorlageEintragenClick);
    vRaster->addWidget(eintragen, 2, 0);
    raster->addWidget(vorschlag, 6, 4, 6, 2);

    // textChanged also fires when text is set by code, so the suggestion follows when the binding
    // shows another contract and not only while the user types.
    for (QLineEdit *feld : { m_laufzeitMonate, m_laufzeitJahre, sondertilgung })
        connect(feld, &QLineEdit::textChanged, this, &TEinzelabschluss::vorschlagAktualisieren);
    raster->setRowStretch(12, 1);
    return seite;
}

QWidget *TEinzelabschluss::wertpapiereBauen()
{
    auto *seite = new QWidget;
    auto *spalte = new QVBoxLayout(seite);
    auto *raster = new QGridLayout;
    spalte->addLayout(raster);

    zeile(raster, 0, 0, u"Fonds/ISIN/WKN:"_s, u"Fonds"_s, true);
    zeile(raster, 0, 2, u"ISIN"_s, u"ISIN"_s, true);
    m_wkn = auswahl(raster, 0, 4, u"WKN"_s, u"WKN"_s);
    // Reacts to a choice by the user only; loading the history or restoring the text does not
    // start a search.
    connect(m_wkn, &QComboBox::activated, this, &TEinzelabschluss::wknAuswahlGeschlossen);
    m_wertpapiersuche = knopf(u"Wertpapiersuche (lokal)"_s);
    m_wertpapiersuche->setObjectName(u"btnWertpapiersuche"_s);
    connect(m_wertpapiersuche, &QPushButton::clicked, this, &TEinzelabschluss::wertpapiersucheClick);
    raster->addWidget(m_wertpapiersuche, 0, 6);
    auto *server = knopf(u"Wertpapieränderung (SERVER)"_s);
    server->setObjectName(u"btnWertpapieraenderung"_s);
    connect(server, &QPushButton::clicked, this, &TEinzelabschluss::wertpapieraenderungClick);
    raster->addWidget(server, 0, 7);

    zeile(raster, 1, 0, u"Ausgabeaufschlag:"_s, u"Ausgabeaufschlag"_s);
    auto *neuRechnen
        = knopf(u"*R"_s, u"FondsBoni, KursBrutto neu berechnen mit dem links angeführten Ausgabeaufschlag"_s);
    neuRechnen->setObjectName(u"btnAufschlagNeu"_s);
    neuRechnen->setMaximumWidth(40);
    connect(neuRechnen, &QPushButton::clicked, this, &TEinzelabschluss::aufschlagNeuClick);
    raster->addWidget(neuRechnen, 1, 2);
    QLineEdit *brutto = zeile(raster, 2, 0, u"KursBrutto:"_s, u"KursBrutto"_s);
    connect(brutto, &QLineEdit::editingFinished, this, &TEinzelabschluss::bruttokursVerlassen);
    zeile(raster, 3, 0, u"Anzahl:"_s, u"Stueck"_s);
    raster->addWidget(new QLabel(u"Devise:"_s), 4, 0);
    m_devise = new QComboBox;
    m_devise->setObjectName(u"comboDevise"_s);
    connect(m_devise, &QComboBox::activated, this, &TEinzelabschluss::deviseGewaehlt);
    raster->addWidget(m_devise, 4, 1);
    zeile(raster, 5, 0, u"Devisenkurs"_s, u"Devisenkurs"_s);
    zeile(raster, 6, 0, u"FondsBoni:"_s, u"FondsBoni"_s);
    zeile(raster, 7, 0, u"KursNetto:"_s, u"Kaufkurs"_s);

    zeile(raster, 1, 3, u"Nominal:"_s, u"DNominale"_s);
    zeile(raster, 2, 3, u"Währung:"_s, u"DWaehrung"_s);
    zeile(raster, 3, 3, u"Limit:"_s, u"Limit"_s);
    zeile(raster, 4, 3, u"Börsenplatz:"_s, u"Boersenplatz"_s);
    zeile(raster, 5, 3, u"gültig bis:"_s, u"gueltigbis"_s);
    // Unterkonto and ProvBankEUR already have an input on the first tab. These second inputs show
    // the same fields, but m_felder keeps pointing to the first ones, so the colour set by
    // pflichtfelderMarkieren appears only there.
    zeile(raster, 6, 3, u"Unterkonto"_s, u"Unterkonto"_s);
    zeile(raster, 7, 3, u"Provision Bank"_s, u"ProvBankEUR"_s);
    zeile(raster, 8, 3, u"Transaktionsmodell"_s, u"DTransaktionsmodell"_s);

    zeile(raster, 1, 5, u"Depotnummer"_s, u"DDepotnummer"_s);
    zeile(raster, 2, 5, u"Kontonummer"_s, u"DKontonummer"_s);
    zeile(raster, 3, 5, u"Depotinhaber"_s, u"DDepotinhaber"_s);
    zeile(raster, 4, 5, u"Bevollmächtigter"_s, u"DBevollmaechtigter"_s);
    zeile(raster, 5, 5, u"Fassung vom"_s, u"DFassungVom"_s);
    zeile(raster, 6, 5, u"Zusatzvermerk:"_s, u"Zusatzvermerk"_s);
    zeile(raster, 7, 5, u"besond. Vermerk:"_s, u"BesondererVermerk"_s);

    auto *auftrag = new QGridLayout;
    const std::pair<const char16_t *, const char16_t *> auftragshaken[] { { u"tagesgültig", u"tagesgueltig" },
        { u"bis ultimo", u"ultimo" }, { u"Stop-Buy", u"StopBuy" }, { u"Stop-Loss", u"StopLoss" },
        { u"Kauf", u"Kauf" }, { u"Verkauf", u"Verkauf" }, { u"Zeichnung", u"Zeichnung" },
        { u"Änderung", u"DAenderung" }, { u"Streichung", u"DStreichung" },
        { u"Billigst/Best.", u"DBilligstBestens" }, { u"Kundeninitiative", u"DKundeninitiative" },
        { u"telefonisch", u"DTelefonisch" }, { u"Persönl./Fax/Briefl.", u"DPersoenlichFaxBrief" },
        { u"Verkaufsunterlagen liegen vor", u"DVerkaufsunterlLiegenvor" },
        { u"gem. tel. Auftrag", u"DtelefAuftrag" }, { u"PB Preismodell", u"PBPreismodell" },
        { u"Fondsprospekt ausgehändigt", u"ProspektDWS" },
        { u"meldepflicht. Geschäft (Wertpapier)", u"meldepflichtig" },
        { u"Verkaufsprospekt zusenden, Order wird später erteilt ", u"Anlage1" },
        { u"Verzicht auf Prospekt, Order soll ausgeführt werden.", u"Anlage2" },
        { u"Propekt zusenden, Order sofort ausführen", u"Anlage3" } };
    int stelle = 0;
    // Fills the grid row by row with four boxes each, so the order of the table is the order on
    // screen. An entry can be added without touching any position.
    for (const auto &[titel, feld] : auftragshaken) {
        auftrag->addWidget(
            haken(QString::fromUtf16(titel), QString::fromUtf16(feld)), stelle / 4, stelle % 4);
        ++stelle;
    }
    // After the loop stelle is the number of boxes. With 21 of them the last, index 20, sits in
    // row 5, and 21 / 4 + 1 = 6 puts the label in the row below.
    auftrag->addWidget(new QLabel(u"OrderEntgegennahme: "_s), stelle / 4 + 1, 0);
    spalte->addLayout(auftrag);

    auto *rechnen = new QHBoxLayout;
    const std::pair<const char16_t *, const char16_t *> rechenknoepfe[] {
        { u"Vertragssumme berechnen", u"hier starten Sie die Berechnung der Vertragssumme (Kurs*Anzahl)" },
        { u"gerundete Stückzahl berechnen",
            u"hier starten Sie die Berechnung der Stückzahl (Vertragssumme/Kurs) Stückzahl wird gerundet" },
        { u"Stückzahl berechnen",
            u"hier starten Sie die Berechnung der Stückzahl (Vertragssumme/Kurs) Stückzahl wird nicht "
            u"gerundet" },
    };
    // The index is passed on as the kind of calculation, so the table order must match
    // wertpapierRechnung: 0 is the contract sum, 1 the rounded number of pieces, 2 the unrounded
    // one.
    for (int art = 0; art < 3; ++art) {
        auto *neu = knopf(
            QString::fromUtf16(rechenknoepfe[art].first), QString::fromUtf16(rechenknoepfe[art].second));
        neu->setObjectName(u"btnWertpapierRechnung%1"_s.arg(art));
        connect(neu, &QPushButton::clicked, this, [this, art] { wertpapierRechnung(art); });
        rechnen->addWidget(neu);
    }
    rechnen->addStretch(1);
    spalte->addLayout(rechnen);

    auto *leiste = new QToolBar;
    leiste->setObjectName(u"leisteAuftrag"_s);
    leiste->setToolButtonStyle(Qt::ToolButtonTextOnly);
    leiste->addWidget(new QLabel(u"Berichtsauswahl: "_s));
    m_auftragsformulare = new QComboBox;
    m_auftragsformulare->setObjectName(u"comboAuftragsformulare"_s);
    m_auftragsformulare->setEditable(true);
    m_auftragsformulare->setInsertPolicy(QComboBox::NoInsert);
    m_auftragsformulare->addItems(berichtsnamen::auftragsformulare());
    leiste->addWidget(m_auftragsformulare);
    berichtsaktionen(leiste, m_auftragsformulare, false);
    m_depotkauf = leiste->addAction(u"Kauf im Depot des Kunden eintragen"_s);
    m_depotkauf->setObjectName(u"actDepotkauf"_s);
    connect(m_depotkauf, &QAction::triggered, this, &TEinzelabschluss::depotkaufClick);
    spalte->addWidget(leiste);
    spalte->addStretch(1);

    // The securities picker and the position editor come with the portfolio windows; until they
    // are there, the commands that need them wait disabled.
    const auto verfuegbar = [this] {
        const std::pair<QWidget *, QString> knoepfe[] { { m_wertpapiersuche, u"TWertpapiere"_s } };
        for (const auto &[widget, klasse] : knoepfe) {
            const bool da = fensterregister().vorhanden(klasse);
            widget->setEnabled(da);
            widget->setToolTip(da ? QString() : nichtVerfuegbarText());
        }
        const bool editor = fensterregister().vorhanden(u"TDepotEinzelwert"_s);
        m_depotkauf->setEnabled(editor);
        m_depotkauf->setToolTip(editor ? m_depotkauf->text() : nichtVerfuegbarText());
    };
    verfuegbar();
    // Windows can be registered after this dialog has been built; the check then runs again and
    // enables the commands. The dialog is the connection's context, so the handler is dropped when
    // the dialog is destroyed.
    connect(&fensterregister(), &Fensterregister::registriert, this, verfuegbar);
    return seite;
}

QWidget *TEinzelabschluss::weitereBauen()
{
    auto *seite = new QWidget;
    auto *raster = new QGridLayout(seite);
    zeile(raster, 0, 0, u"Vollauszahlung am"_s, u"Vollauszahlung"_s);
    zeile(raster, 1, 0, u"Anf. Tilgungssatz"_s, u"Tilgungssatz"_s);
    zeile(raster, 2, 0, u"Restschuld Ende ZiBi"_s, u"RestschuldEndeZiBi"_s);
    zeile(raster, 3, 0, u"Aktenzeichen"_s, u"Aktenzeichen"_s);
    // The input has to exist before this line and has to be the QLineEdit made by zeile, since the
    // result of the cast goes straight into connect.
    connect(qobject_cast<QLineEdit *>(m_felder.value(u"RestschuldEndeZiBi"_s)), &QLineEdit::textChanged, this,
        &TEinzelabschluss::vorschlagAktualisieren);
    raster->setRowStretch(4, 1);
    raster->setColumnStretch(2, 1);
    return seite;
}

QWidget *TEinzelabschluss::abrechnungBauen()
{
    auto *gruppe = new QGroupBox(u"abrechnungsspezifische Daten zum Einzelabschluß"_s);
    auto *raster = new QGridLayout(gruppe);
    zeile(raster, 0, 0, u"Abrechnungsdatum:"_s, u"druckdatum"_s);
    raster->addWidget(haken(u"abgerechnet"_s, u"Abgerechnet"_s), 1, 0);
    auto *bezahlt = knopf(u"komplett als bezahlt verbuchen"_s);
    bezahlt->setObjectName(u"btnBezahlt"_s);
    connect(bezahlt, &QPushButton::clicked, this, &TEinzelabschluss::bezahltVerbuchenClick);
    raster->addWidget(bezahlt, 1, 1);
    zeile(raster, 0, 2, u"Verbuchungsdatum:"_s, u"Verbuchungsdatum"_s);
    zeile(raster, 1, 2, u"Provision gebucht:"_s, u"ProvGebEuro"_s);
    zeile(raster, 2, 2, u"Differenz:"_s, u"DifferenzEUR"_s, true);
    raster->addWidget(haken(u"Geschäft widerrufen"_s, u"Widerrufen"_s), 2, 0);

    auto *haftung = new QGroupBox(u"Stornohaftung"_s);
    auto *hRaster = new QGridLayout(haftung);
    // Builds one row of the liability group: a button that sets a field and the input that shows
    // it. The value comes as a function, so it is worked out at the click from the contract that
    // is current then. The click handler copies field name and function, because this lambda's
    // arguments are gone by the time the button is pressed.
    const auto haftungsknopf = [this, hRaster](int reihe, const QString &text, const QString &hinweis,
                                   const QString &feld, const std::function<QVariant()> &wert) {
        auto *neu = knopf(text, hinweis);
        neu->setObjectName(u"btnHaftung"_s + feld);
        connect(neu, &QPushButton::clicked, this, [this, feld, wert] { haftungSetzen(feld, wert()); });
        hRaster->addWidget(neu, reihe, 0);
        auto *eingabe = new QLineEdit;
        eingabe->setObjectName(u"edit"_s + feld);
        m_bindung->binde(eingabe, feld);
        m_felder.insert(feld, eingabe);
        hRaster->addWidget(eingabe, reihe, 1);
    };
    Dataset *abschl = DM2->tableabschl;
    haftungsknopf(0, u"von"_s, u"VON-Datum = Vertragsdatum setzen"_s, u"StornohaftungVON"_s,
        [abschl] { return abschl->value(u"Vertragsdatum"_s); });
    haftungsknopf(1, u"Ursprungsbetrag"_s, u"Ursprungsbetrag=Provision setzen"_s,
        u"StornohaftungUrsprungsbetrag"_s, [abschl] { return abschl->value(u"ProvEuro"_s); });
    hRaster->addWidget(new QLabel(u"bis"_s), 2, 0);
    auto *bis = new QLineEdit;
    bis->setObjectName(u"editStornohaftungBIS"_s);
    m_bindung->binde(bis, u"StornohaftungBIS"_s);
    m_felder.insert(u"StornohaftungBIS"_s, bis);
    hRaster->addWidget(bis, 2, 1);
    auto *fuenf = knopf(u"5 Jahre"_s, u"BIS-Datum auf VON-Datum + 5 Jahre setzen"_s);
    fuenf->setObjectName(u"btnFuenfJahre"_s);
    // The start date is read from the dataset at the click. When fuenfJahreNach yields no valid
    // date, the end date is cleared instead of keeping an old one that does not belong to the
    // start date.
    connect(fuenf, &QPushButton::clicked, this, [this, abschl] {
        const QDateTime bisDatum = fuenfJahreNach(abschl->value(u"StornohaftungVON"_s).toDateTime());
        haftungSetzen(u"StornohaftungBIS"_s, bisDatum.isValid() ? QVariant(bisDatum) : QVariant());
    });
    hRaster->addWidget(fuenf, 2, 2);
    zeile(hRaster, 3, 0, u"Stornoreserve:"_s, u"StornoReserve"_s, true);
    raster->addWidget(haftung, 0, 4, 3, 1);
    return gruppe;
}

// ---- Show and the lists ---------------------------------------------------------------------

void TEinzelabschluss::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored. Refilling then would reset the lists and the chosen tab while the user is working.
    if (!event->spontaneous())
        FormShow();
}

// Prepares the window for the current contract on each show. The steps depend on each other: the
// product list decides the state of the check box, the product dataset must be open before it is
// positioned, and the mandatory fields are marked from the row found there. The bound inputs are
// shown last.
void TEinzelabschluss::FormShow()
{
    // A window that was closed and is shown again must ask again on closing; without the reset
    // closeEvent would skip FormCloseQuery.
    m_schliesstGeprueft = false;
    TDatensatzleiste::ausfuehren([this] {
        const QString institut = einzelabschlussInstitut();
        m_institut->setText(institut);

        m_checkAlleProdukte->setChecked(false);
        produktlisteFuellen(*m_querypschl, Produktumfang::InstitutUndSonstige, institut);
        const QString schluessel = DM2->tableabschl->value(u"Produktschluessel"_s).toString();
        // If the contract's product is not in the narrower list, the full list is loaded and the
        // box ticked to match, so that the product can still be shown as selected. A contract
        // without a product keeps the narrower list.
        if (!schluessel.isEmpty()
            && !m_querypschl->locate(
                u"Produktschluessel"_s, schluessel, kalvero::db::LocateOption::CaseInsensitive)) {
            m_checkAlleProdukte->setChecked(true);
            produktlisteFuellen(*m_querypschl, Produktumfang::Alle, institut);
        }
        produktauswahlZeigen();
        DM2->tablepschl->setSort(u"Institut, Produktschluessel"_s);
        if (!DM2->tablepschl->active())
            DM2->tablepschl->open();
        // Must come before pflichtfelderMarkieren, which reads its flags from whatever product row
        // is current.
        produktdatensatzPositionieren();
        pflichtfelderMarkieren();
        registerWaehlen();
        wknVerlaufLaden();
        m_auftragsformulare->setCurrentText(auftragsformularVorschlag(institut));

        // The list of names is filled only when the dataset has a connection; otherwise the box
        // keeps what it had. The loop moves the shared dataset's cursor to the end, so nothing
        // after it may count on an earlier position.
        if (DM2->tablebetreuer->connection()) {
            if (!DM2->tablebetreuer->active())
                DM2->tablebetreuer->open();
            QStringList namen;
            for (DM2->tablebetreuer->first(); !DM2->tablebetreuer->eof(); DM2->tablebetreuer->next())
                namen << DM2->tablebetreuer->value(u"Name"_s).toString();
            m_mitarbeit->clear();
            m_mitarbeit->addItems(namen);
        }
        m_devise->clear();
        // The empty entry at index 0 stands for no choice, and deviseGewaehlt ignores it. Each
        // real entry carries its rate as item data, so the rate never has to be parsed back out of
        // the display text.
        m_devise->addItem(QString());
        Dataset &devisen = *DM2->tabledevisen;
        devisen.setSort(u"Devise"_s);
        if (!devisen.active())
            devisen.open();
        for (devisen.first(); !devisen.eof(); devisen.next())
            m_devise->addItem(u"%1 | %2 | %3 | %4 | %5"_s.arg(devisen.value(u"DWKN"_s).toString(),
                                  devisen.value(u"Devise"_s).toString(),
                                  devisen.value(u"Datum"_s).toDate().toString(u"dd.MM.yyyy"_s),
                                  devisen.value(u"Kurs"_s).toString(), devisen.value(u"ISIN"_s).toString()),
                devisen.value(u"Kurs"_s));
    });
    // Runs after the lists are filled, because clearing and filling the boxes changes the text
    // they show. It stands outside the block, so the contract's values are displayed even if one
    // of the lists could not be loaded.
    m_bindung->anzeigen();
    frischesGeldZeigen();
    zusatzprovisionZeigen();
    zustandZeigen();
    vorschlagAktualisieren();
}

void TEinzelabschluss::providerlisteLaden()
{
    TDatensatzleiste::ausfuehren([this] {
        // Closing first makes open run the query again, so providers saved since the last time
        // appear in the list.
        m_queryProvider->close();
        m_queryProvider->open();
        QStringList anbieter;
        for (m_queryProvider->first(); !m_queryProvider->eof(); m_queryProvider->next())
            anbieter << m_queryProvider->value(u"Provider"_s).toString();
        // The box shows the contract's provider; filling its list must not change that.
        const QString gezeigt = m_provider->currentText();
        const QSignalBlocker sperre(m_provider);
        m_provider->clear();
        m_provider->addItems(anbieter);
        m_provider->setEditText(gezeigt);
    });
}

// Reloads the list when the user clicks the check box. Unticked gives NurInstitut, a different
// scope from InstitutUndSonstige, with which FormShow starts.
void TEinzelabschluss::produktlisteLaden(bool alle)
{
    TDatensatzleiste::ausfuehren([this, alle] {
        produktlisteFuellen(*m_querypschl, alle ? Produktumfang::Alle : Produktumfang::NurInstitut,
            einzelabschlussInstitut());
        produktauswahlZeigen();
    });
}

// Rebuilds the product box from the query's rows and then selects the entry that belongs to the
// contract. It only displays; the contract is not changed here. The query's cursor ends up behind
// the last row, which is why produktGewaehlt locates its row anew.
void TEinzelabschluss::produktauswahlZeigen()
{
    const QSignalBlocker sperre(m_produkt);
    m_produkt->clear();
    Dataset &liste = *m_querypschl;
    for (liste.first(); !liste.eof(); liste.next()) {
        const QString schluessel = liste.value(u"Produktschluessel"_s).toString();
        const QString institut = liste.value(u"Institut"_s).toString();
        // The item data holds institute and key in this order, and the search below as well as
        // produktGewaehlt rely on it. The visible text is for reading only.
        m_produkt->addItem(
            u"%1  %2  (%3)"_s.arg(schluessel, liste.value(u"Beschreibung"_s).toString(), institut),
            QStringList { institut, schluessel });
    }
    const QString schluessel
        = DM2->tableabschl->active() ? DM2->tableabschl->value(u"Produktschluessel"_s).toString() : QString();
    const QString institut
        = DM2->tableabschl->active() ? DM2->tableabschl->value(u"Institut"_s).toString() : QString();
    int gefunden = -1;
    // The same key can exist for several institutes. The first match by key serves as a fallback
    // and a later one with the contract's institute replaces it. With entries A/100 and B/100, a
    // contract of institute B ends at index 1 and one of institute C stays at index 0. An empty
    // key skips the search and leaves -1.
    for (int i = 0; i < m_produkt->count() && !schluessel.isEmpty(); ++i) {
        const QStringList wert = m_produkt->itemData(i).toStringList();
        if (wert.value(1).compare(schluessel, Qt::CaseInsensitive) != 0)
            continue;
        if (gefunden < 0 || wert.value(0) == institut)
            gefunden = i;
    }
    // With index -1 the box shows its placeholder, so a product key missing from the list remains
    // visible instead of the box looking empty.
    m_produkt->setCurrentIndex(gefunden);
    m_produkt->setPlaceholderText(schluessel);
}

// Moves the product dataset to the contract's product, which also drives the widgets bound to it.
// Institute and key together are tried first, then the key alone. With an empty key the cursor
// stays where it was, so a reader of the row has to check for the key itself, as
// pflichtfelderMarkieren does.
void TEinzelabschluss::produktdatensatzPositionieren()
{
    Dataset &produkte = *DM2->tablepschl;
    const QString schluessel = DM2->tableabschl->value(u"Produktschluessel"_s).toString();
    const QString institut = DM2->tableabschl->value(u"Institut"_s).toString();
    if (schluessel.isEmpty())
        return;
    if (!produkte.locate({ u"Institut"_s, u"Produktschluessel"_s }, { institut, schluessel },
            kalvero::db::LocateOption::CaseInsensitive))
        produkte.locate(u"Produktschluessel"_s, schluessel, kalvero::db::LocateOption::CaseInsensitive);
}

void TEinzelabschluss::pflichtfelderMarkieren()
{
    Dataset &produkt = *DM2->tablepschl;
    // Without a product key the current product row belongs to some other contract or to none, so
    // its flags must not be used; the inputs then all go back to white.
    const bool daten = produkt.active() && !produkt.isEmpty()
        && !DM2->tableabschl->value(u"Produktschluessel"_s).toString().isEmpty();
    // Left is the flag in the product record, right the contract field it makes mandatory. The
    // names differ in several pairs, for instance Bearbeitungsgebuehr and BGEUR, so both have to
    // be listed.
    const std::pair<const char16_t *, const char16_t *> pflicht[] { { u"Rate", u"RateEUR" },
        { u"Laufzeit", u"Laufzeit" }, { u"Nominalmarge", u"Nominalmarge" }, { u"Einstand", u"Einstand" },
        { u"Bearbeitungsgebuehr", u"BGEUR" }, { u"MargeBank", u"MargeBank" },
        { u"ProvisionBank", u"ProvBankEUR" }, { u"BonusSpareinlagen", u"BonusEUR" } };
    for (const auto &[merkmal, feld] : pflicht) {
        const bool gesetzt = daten && produkt.value(QString::fromUtf16(merkmal)).toBool();
        einfaerben(m_felder.value(QString::fromUtf16(feld)), gesetzt ? pflichtfarbe : QColor(Qt::white));
    }
    const bool prolongation = daten && produkt.value(u"ProlongationUmschuldung"_s).toBool();
    // A check box is coloured through its window background, so its unmarked colour is grey and
    // not the white of the inputs.
    einfaerben(m_prolongation, prolongation ? pflichtfarbe : QColor(0xC0, 0xC0, 0xC0));
    // Marked whatever the product says, even when there is no product.
    einfaerben(m_felder.value(u"Unterkonto"_s), pflichtfarbe);
}

void TEinzelabschluss::registerWaehlen()
{
    // Index 1 is the securities page and 0 the general one, as added in the constructor.
    m_register->setCurrentIndex(wertpapierformel(DM2->tableabschl->value(u"Berechnungsformel"_s)) ? 1 : 0);
}

// Clearing the box also drops the contract's WKN shown in it, so that is read from the dataset
// first and put back at the end. Signals are blocked meanwhile so that these changes do not pass
// for input.
void TEinzelabschluss::wknVerlaufLaden()
{
    const kalvero::IniFile ini(wknIniDatei());
    const QString aktuell = DM2->tableabschl->value(u"WKN"_s).toString();
    const QSignalBlocker sperre(m_wkn);
    m_wkn->clear();
    for (const QString &schluessel : ini.readSection(wknSektion))
        m_wkn->addItem(ini.readString(wknSektion, schluessel));
    m_wkn->setEditText(aktuell);
}

// Puts the WKN in front and keeps the others in their order, without a second entry for the same
// WKN in other case. From A, B, C a search for B makes B, A, C. With 25 entries and a new one, the
// new one and the first 24 remain.
void TEinzelabschluss::wknVerlaufMerken(const QString &wkn)
{
    QStringList verlauf { wkn };
    for (int i = 0; i < m_wkn->count() && verlauf.size() < wknVerlaufLaenge; ++i)
        if (m_wkn->itemText(i).compare(wkn, Qt::CaseInsensitive) != 0)
            verlauf << m_wkn->itemText(i);
    try {
        kalvero::IniFile ini(wknIniDatei());
        // Removing the section first gets rid of numbered entries that a shorter list would not
        // overwrite.
        ini.eraseSection(wknSektion);
        for (int i = 0; i < verlauf.size(); ++i)
            ini.writeString(wknSektion, u"%1"_s.arg(i), verlauf.at(i));
    } catch (const std::exception &) {
        // The history is only a convenience; a read-only folder must not stop the search.
    }
    const QSignalBlocker sperre(m_wkn);
    // The text is saved before clear and restored after the fill, so remembering a WKN does not
    // alter what the user sees in the box.
    const QString text = m_wkn->currentText();
    m_wkn->clear();
    m_wkn->addItems(verlauf);
    m_wkn->setEditText(text);
}

void TEinzelabschluss::zustandZeigen()
{
    const DatasetState zustand = DM2->tableabschl->state();
    // A newly appended row counts as being edited too, so it can be saved or cancelled like a
    // changed one.
    const bool bearbeitet = zustand == DatasetState::Edit || zustand == DatasetState::Insert;
    m_uebernehmen->setEnabled(bearbeitet);
    m_abbrechen->setEnabled(bearbeitet);
}

// Translates the stored letter: "F" is ticked, "." is unticked, and anything else, including NULL
// and a closed dataset, is undetermined. setCheckState does not emit clicked, so showing the state
// does not write it back to the contract.
void TEinzelabschluss::frischesGeldZeigen()
{
    const QString fg = DM2->tableabschl->active() ? DM2->tableabschl->value(u"FG"_s).toString() : QString();
    m_frischesGeld->setCheckState(fg == u"F"_s ? Qt::Checked
            : fg == u"."_s                     ? Qt::Unchecked
                                               : Qt::PartiallyChecked);
}

void TEinzelabschluss::zusatzprovisionZeigen()
{
    const QVariant wert
        = DM2->tableabschl->active() ? DM2->tableabschl->value(u"Zusatzprovision"_s) : QVariant();
    // The NULL test is needed because toInt turns NULL into 0, which would tick the box for a
    // contract where nothing has been entered.
    m_nurZusatzprovision->setChecked(!wert.isNull() && wert.toInt() == 0);
}

// ---- Actions --------------------------------------------------------------------------------

void TEinzelabschluss::produktGewaehlt(int index)
{
    const QStringList wert = m_produkt->itemData(index).toStringList();
    Dataset &abschl = *DM2->tableabschl;
    // Choosing the product the contract already has changes nothing, so the contract is not put
    // into editing needlessly. The size test rejects an entry without proper item data, for
    // example with an index outside the list.
    if (wert.size() != 2
        || (wert.at(1) == abschl.value(u"Produktschluessel"_s).toString()
            && wert.at(0) == abschl.value(u"Institut"_s).toString()))
        return;
    TDatensatzleiste::ausfuehren([this, &wert, &abschl] {
        // The row must be found first, since produktwahlAus takes the values from the query's
        // current row. The comparison can be exact because both values came from this query when
        // the box was filled.
        if (!m_querypschl->locate({ u"Institut"_s, u"Produktschluessel"_s }, { wert.at(0), wert.at(1) }))
            return;
        produktUebernehmen(abschl, produktwahlAus(*m_querypschl));
        // The contract now holds the new product, so the product row, the mandatory marks and the
        // tab are brought in line, in the same order as in FormShow.
        produktdatensatzPositionieren();
        pflichtfelderMarkieren();
        registerWaehlen();
    });
    // Outside the block, so that the box is set back to the contract's real product when the
    // change did not go through.
    produktauswahlZeigen();
}

void TEinzelabschluss::checkProdukteClick()
{
    produktlisteLaden(m_checkAlleProdukte->isChecked());
}

void TEinzelabschluss::laufzeitMonateVerlassen()
{
    Dataset &abschl = *DM2->tableabschl;
    // Merely leaving the field must not start a change, so the conversion runs only while the row
    // is already open.
    if (abschl.state() != DatasetState::Edit && abschl.state() != DatasetState::Insert)
        return;
    const QVariant monate = abschl.value(u"Laufzeit"_s);
    TDatensatzleiste::ausfuehren([&] {
        // NULL stays NULL instead of becoming 0 years. 18 months give 1.5 years, and
        // laufzeitJahreVerlassen turns 1.5 back into 18.
        abschl.setValue(u"LaufzeitJahre"_s, monate.isNull() ? QVariant() : QVariant(monate.toDouble() / 12));
    });
}

void TEinzelabschluss::laufzeitJahreVerlassen()
{
    Dataset &abschl = *DM2->tableabschl;
    if (abschl.state() != DatasetState::Edit && abschl.state() != DatasetState::Insert)
        return;
    const QVariant jahre = abschl.value(u"LaufzeitJahre"_s);
    TDatensatzleiste::ausfuehren([&] {
        // The result is not rounded: 2.5 years give 30 months, while a value such as 1.3 gives a
        // fraction, 15.6. NULL clears the months as well.
        abschl.setValue(u"Laufzeit"_s, jahre.isNull() ? QVariant() : QVariant(jahre.toDouble() * 12));
    });
}

// Takes the term from the input's text, so it works while the user is still typing, but date and
// description from the dataset. Without a term or without a suggestion the previous content stays.
// With one, date and text are overwritten, including what the user changed by hand.
void TEinzelabschluss::vorschlagAktualisieren()
{
    if (!m_laufzeitMonate || m_laufzeitMonate->text().trimmed().isEmpty() || !DM2->tableabschl->active())
        return;
    const auto vorschlag
        = wiedervorlageVorschlagen(DM2->tableabschl->value(u"Vertragsdatum"_s).toDateTime().date(),
            m_laufzeitMonate->text(), DM2->tableabschl->value(u"Beschreibung"_s).toString());
    if (!vorschlag)
        return;
    WVTerminVorschlag->setDate(vorschlag->datum);
    m_vorschlagText->setText(vorschlag->text);
}

void TEinzelabschluss::wiedervorlageEintragenClick()
{
    Dataset &wiedervorlagen = *DM2->tablewiedervorlagen;
    const bool angelegt = TDatensatzleiste::ausfuehren([&] {
        if (!wiedervorlagen.active())
            wiedervorlagen.open();
        // Adds a new row for the contract's customer. Date and time of day go into separate
        // fields: the date with midnight as its time, the start at 8:00 through uhrzeitwert.
        wiedervorlagen.append();
        wiedervorlagen.setValue(u"Referenz"_s, DM2->tableabschl->value(u"Referenz"_s));
        wiedervorlagen.setValue(u"BeginnDatum"_s, QDateTime(WVTerminVorschlag->date(), QTime(0, 0)));
        wiedervorlagen.setValue(u"BeginnUhrzeit"_s, uhrzeitwert(QTime(8, 0)));
        wiedervorlagen.setValue(u"TerminNotiz"_s, m_vorschlagText->text());
        // The name is an extra taken from the customer dataset; without a current customer row the
        // follow-up is still created, just without it.
        if (DM2->tablestamm->active() && !DM2->tablestamm->isEmpty())
            wiedervorlagen.setValue(u"Nachname"_s, DM2->tablestamm->value(u"Nachname"_s));
        try {
            wiedervorlagen.post();
        } catch (...) {
            // A follow-up that cannot be saved is not left half made.
            wiedervorlagen.cancel();
            // Passed on after the clean-up so that the block counts as failed and the success
            // message below is not shown.
            throw;
        }
    });
    if (angelegt)
        meldungen().information(u"Wiedervorlage wurde angelegt."_s);
}

void TEinzelabschluss::berechnenClick()
{
    // The calculation reads the contract dataset, so text still standing in an input has to be
    // written there first.
    m_bindung->uebernehmen();
    std::optional<Provisionseinstellungen> einstellungen;
    if (!TDatensatzleiste::ausfuehren(
            [&] { einstellungen = provisionseinstellungenLesen(*DM2->tableabschl->connection()); }))
        return;
    // Dereferencing is sound here because the method has returned already if the settings could
    // not be read.
    provisionBerechnen(*DM2->tableabschl, *einstellungen);
}

void TEinzelabschluss::wertpapiersucheClick()
{
    kalvero::db::QueryDataset &wertpapiere = *DM2->tablewkn;
    Dataset &abschl = *DM2->tableabschl;
    m_bindung->uebernehmen();
    const bool gesucht = TDatensatzleiste::ausfuehren([&] {
        if (!wertpapiere.connection())
            wertpapiere.setConnection(DM2->ADOConnection1);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // The guard restores the cursor even if a search throws; a plain call at the end would
        // leave the wait cursor on for the whole application.
        const auto zurueck = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
        const QString fonds = abschl.value(u"Fonds"_s).toString();
        const QString wkn = abschl.value(u"WKN"_s).toString();
        // Each search runs only if its own text is long enough. If both are, they run one after
        // the other on the same dataset, name first. If neither is, the selection window still
        // opens with the dataset as it was.
        if (suchtextLangGenug(fonds))
            wertpapiereNachNameSuchen(wertpapiere, fonds);
        if (suchtextLangGenug(wkn))
            wertpapiereNachWknSuchen(wertpapiere, wkn);
    });
    if (!gesucht)
        return;
    try {
        // Opened modally, so the code below continues only after the window has closed and takes
        // over the row that is current then.
        fensterregister().oeffnen(u"TWertpapiere"_s, Lebensdauer::Modal, this);
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
        return;
    }
    // With no search done the dataset may still be closed, and then there is no row to take over.
    if (wertpapiere.active())
        TDatensatzleiste::ausfuehren([&] { wertpapierUebernehmen(abschl, wertpapiere); });
}

void TEinzelabschluss::wknAuswahlGeschlossen()
{
    const QString wkn = m_wkn->currentText().trimmed();
    if (!suchtextLangGenug(wkn))
        return;
    kalvero::db::QueryDataset &wertpapiere = *DM2->tablewkn;
    bool gefunden = false;
    TDatensatzleiste::ausfuehren([&] {
        if (!wertpapiere.connection())
            wertpapiere.setConnection(DM2->ADOConnection1);
        {
            // The inner block ends the wait cursor before the found security is written to the
            // contract.
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            const auto zurueck = qScopeGuard([] { QGuiApplication::restoreOverrideCursor(); });
            wertpapiereNachWknSuchen(wertpapiere, wkn);
        }
        gefunden = wertpapierUebernehmen(*DM2->tableabschl, wertpapiere);
    });
    // Only a WKN that led to a security enters the history, so mistyped ones do not push out
    // useful entries.
    if (gefunden)
        wknVerlaufMerken(wkn);
    else
        meldungen().information(
            u"Zu der WKN „%1“ wurde kein Wertpapier gefunden, die Eingaben bleiben erhalten."_s.arg(wkn));
}

void TEinzelabschluss::aufschlagNeuClick()
{
    Dataset &abschl = *DM2->tableabschl;
    m_bindung->uebernehmen();
    // Open changes are saved before the calculation, and the result is saved again below. The
    // other calculations on this page write their result without posting it themselves. If the
    // first save fails, nothing is calculated.
    if (!TDatensatzleiste::ausfuehren([&] { speichernFallsOffen(abschl); }))
        return;
    // The values before the calculation are kept, because wertpapierauftragSchreiben is given both
    // the old and the new state.
    const Wertpapierauftrag vorher = wertpapierauftragAus(abschl);
    const Wertpapierergebnis ergebnis = aufschlagNeuBerechnen(vorher);
    if (!ergebnis.ok()) {
        meldungen().warning(ergebnis.meldung);
        return;
    }
    TDatensatzleiste::ausfuehren([&] {
        wertpapierauftragSchreiben(abschl, vorher, ergebnis.werte);
        abschl.post();
    });
}

void TEinzelabschluss::bruttokursVerlassen()
{
    Dataset &abschl = *DM2->tableabschl;
    // A field left while the window closes changes nothing any more.
    if (!isVisible() || !abschl.active() || (abschl.isEmpty() && abschl.state() != DatasetState::Insert))
        return;
    const Wertpapierauftrag vorher = wertpapierauftragAus(abschl);
    // The leading :: is needed: inside the class the name means this method itself, which hides
    // the free function that does the calculation.
    const Wertpapierergebnis ergebnis = ::bruttokursVerlassen(vorher);
    if (!ergebnis.ok()) {
        meldungen().warning(ergebnis.meldung);
        return;
    }
    TDatensatzleiste::ausfuehren([&] { wertpapierauftragSchreiben(abschl, vorher, ergebnis.werte); });
}

void TEinzelabschluss::wertpapierRechnung(int art)
{
    Dataset &abschl = *DM2->tableabschl;
    m_bindung->uebernehmen();
    const Wertpapierauftrag vorher = wertpapierauftragAus(abschl);
    // Kind 0 calculates the sum from price and pieces; 1 and 2 both calculate the pieces, and the
    // second argument is true only for 1, which asks for rounding.
    const Wertpapierergebnis ergebnis
        = art == 0 ? vertragssummeBerechnen(vorher) : stueckzahlBerechnen(vorher, art == 1);
    if (!ergebnis.ok()) {
        meldungen().warning(ergebnis.meldung);
        return;
    }
    TDatensatzleiste::ausfuehren([&] { wertpapierauftragSchreiben(abschl, vorher, ergebnis.werte); });
}

void TEinzelabschluss::deviseGewaehlt(int index)
{
    const QVariant kurs = m_devise->itemData(index);
    if (index <= 0 || kurs.isNull())
        return;
    TDatensatzleiste::ausfuehren([&] {
        bearbeitenFallsNoetig(*DM2->tableabschl);
        DM2->tableabschl->setValue(u"Devisenkurs"_s, kurs.toDouble());
    });
}

void TEinzelabschluss::depotkaufClick()
{
    Dataset &abschl = *DM2->tableabschl;
    m_bindung->uebernehmen();
    // Checked before anything is appended, so a contract that cannot be entered leaves the
    // positions untouched.
    if (const QString meldung = depotkaufPruefen(abschl); !meldung.isEmpty()) {
        meldungen().warning(meldung);
        return;
    }
    Dataset &positionen = *DM2->tabledepbew;
    const bool angelegt = TDatensatzleiste::ausfuehren([&] {
        if (!positionen.active())
            positionen.open();
        // Set only while the row is appended and filled. The guard resets this program-wide flag
        // even if append or filling throws; otherwise it would stay on for later work in other
        // windows.
        pw().duplizierenaktiv = true;
        const auto zuruecksetzen = qScopeGuard([] { pw().duplizierenaktiv = false; });
        positionen.append();
        depotkaufFuellen(positionen, abschl);
    });
    if (!angelegt)
        return;
    try {
        // The new row is still unsaved when the editor opens and is shared with it through
        // DM2->tabledepbew. The modal call returns once the editor is closed, so the state tested
        // afterwards is the final one.
        fensterregister().oeffnen(u"TDepotEinzelwert"_s, Lebensdauer::Modal, this);
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
    // The editor saves or discards the position; one it left open is not kept half made.
    if (positionen.state() == DatasetState::Insert)
        positionen.cancel();
}

void TEinzelabschluss::bezahltVerbuchenClick()
{
    if (!meldungen().ask(u"Soll dieses Geschäft als abgerechnet und verbucht gekennzeichnte werden?"_s))
        return;
    m_bindung->uebernehmen();
    if (TDatensatzleiste::ausfuehren([] { alsBezahltVerbuchen(*DM2->tableabschl, kalvero::Clock::today()); }))
        meldungen().information(u"Geschäft wurde ausgezeichnet, bitte überprüfen Sie das Verbuchungsdatum"_s);
}

void TEinzelabschluss::haftungSetzen(const QString &feld, const QVariant &wert)
{
    // Pending input goes in first so that the new value is written last. The post then saves the
    // whole contract, including other changes that were still open.
    m_bindung->uebernehmen();
    TDatensatzleiste::ausfuehren([&] {
        Dataset &abschl = *DM2->tableabschl;
        bearbeitenFallsNoetig(abschl);
        abschl.setValue(feld, wert);
        abschl.post();
    });
}

void TEinzelabschluss::bericht(const QString &name, void (TGF::*verb)(), bool vertragMarkieren)
{
    if (!GF)
        return;
    m_bindung->uebernehmen();
    // The report works on the contract dataset, so open changes are saved first. If that fails, no
    // report is made and the contract is not marked.
    if (!TDatensatzleiste::ausfuehren([] { speichernFallsOffen(*DM2->tableabschl); }))
        return;
    Berichtskontext &kontext = GF->berichte().kontext;
    kontext.berichtsname = name;
    // The position in this array fixes the number of the report slot, counted from 1: the contract
    // at index 5 becomes slot 6. berichtMailen has the same list, and the two have to stay in the
    // same order.
    const Dataset *plaetze[] { DM2->tablesysdat, DM2->tablestamm, DM2->tablewiedervorlagen, DM2->tablegespr,
        DM2->tableleistungen, DM2->tableabschl, DM2->tabledepbew };
    for (int slot = 0; slot < 7; ++slot)
        kontext.setBerichtsdaten(slot + 1, const_cast<Dataset *>(plaetze[slot]));
    (GF->*verb)();
    // Only a report that could be made marks the contract: a refused name or a missing template
    // leaves it as it was.
    const QString vorlage = GF->berichte().berichtsdatei();
    // The called verb returns nothing, so success is judged by whether the template file it used
    // exists.
    if (vertragMarkieren && !vorlage.isEmpty() && QFileInfo(vorlage).isFile())
        TDatensatzleiste::ausfuehren(
            [] { alsAbgerechnetMarkieren(*DM2->tableabschl, kalvero::Clock::now()); });
}

void TEinzelabschluss::berichtMailen()
{
    if (!GF)
        return;
    m_bindung->uebernehmen();
    if (!TDatensatzleiste::ausfuehren([] { speichernFallsOffen(*DM2->tableabschl); }))
        return;
    const QString name = m_berichte->currentText().trimmed();
    Dataset &einstellungen = *DM2->tablesysdat;
    // The mail editor is used only if the setting asks for it and the window was given a
    // maileditor function. Testing the function here keeps the later call from running into an
    // empty std::function.
    const bool mitEditor = einstellungen.active() && !einstellungen.isEmpty()
        && einstellungen.value(u"MailPerOstrel"_s).toBool() && maileditor;
    Berichtsausgabe &ausgabe = GF->berichte();
    ausgabe.kontext.berichtsname = name;
    const Dataset *plaetze[] { DM2->tablesysdat, DM2->tablestamm, DM2->tablewiedervorlagen, DM2->tablegespr,
        DM2->tableleistungen, DM2->tableabschl, DM2->tabledepbew };
    for (int slot = 0; slot < 7; ++slot)
        ausgabe.kontext.setBerichtsdaten(slot + 1, const_cast<Dataset *>(plaetze[slot]));
    ausgabe.kontext.mailmiteditor = mitEditor ? 1 : 0;
    // Without the editor the work ends with BerichtsVersand. With it, the PDF's path and display
    // name are read only afterwards, so the dispatch must have succeeded first. Unlike bericht,
    // this path does not mark the contract as billed.
    if (!GF->BerichtsVersand() || !mitEditor)
        return;
    try {
        if (!maileditor(DM2->tableabschl->value(u"Referenz"_s).toString(), name, ausgabe.berichtspdfdatei(),
                ausgabe.berichtsanzeigename()))
            meldungen().error(u"Der Mail-Editor konnte nicht geöffnet werden."_s);
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
}

void TEinzelabschluss::taschenrechnerClick()
{
    if (!taschenrechnerStarten())
        meldungen().warning(u"Der Taschenrechner konnte nicht gestartet werden."_s);
}

void TEinzelabschluss::wertpapieraenderungClick()
{
    const QUrl adresse
        = wertpapieraenderungAdresse(herstellerhostBasis(pw().programmpfad, Herstellerhost::Kundenbereich),
            DM2->tableabschl->value(u"ISIN"_s).toString());
    if (adresse.isEmpty()) {
        meldungen().warning(
            u"Für diese Seite ist in den Installationseinstellungen keine Adresse eingetragen."_s);
        return;
    }
    // The hook may be unset, and then nothing happens. The address is passed fully encoded, so
    // blanks and special characters in it arrive as percent codes.
    if (seams().browserOeffnen)
        seams().browserOeffnen(adresse.toString(QUrl::FullyEncoded));
}

void TEinzelabschluss::produktschluesselMeldenClick()
{
    // The support address is read from the installation settings at each click, so a corrected
    // entry works without restarting. An empty result means none is usable, and the user is told
    // so.
    const QUrl adresse = produktschluesselMeldenAdresse(
        kalvero::InstallationSettings(pw().programmpfad).value(u"SupportEmail"_s));
    if (adresse.isEmpty()) {
        meldungen().warning(
            u"Für den Support ist in den Installationseinstellungen keine E-Mail-Adresse eingetragen."_s);
        return;
    }
    if (seams().browserOeffnen)
        seams().browserOeffnen(adresse.toString(QUrl::FullyEncoded));
}

// Qt moves a three-state box from unticked to undetermined, then to ticked. Skipping the middle
// state here means one click is enough to go from no to yes, and the user can never set the box to
// undetermined.
void TEinzelabschluss::frischesGeldClick()
{
    // A click moves on from the undetermined state to a plain yes or no.
    if (m_frischesGeld->checkState() == Qt::PartiallyChecked)
        m_frischesGeld->setCheckState(Qt::Checked);
    TDatensatzleiste::ausfuehren([this] {
        bearbeitenFallsNoetig(*DM2->tableabschl);
        DM2->tableabschl->setValue(u"FG"_s, m_frischesGeld->checkState() == Qt::Checked ? u"F"_s : u"."_s);
    });
}

void TEinzelabschluss::zusatzprovisionClick(bool nurZusatz)
{
    TDatensatzleiste::ausfuehren([nurZusatz] {
        bearbeitenFallsNoetig(*DM2->tableabschl);
        // Ticked is stored as 0 and unticked as 1, the reverse of what the tick suggests;
        // zusatzprovisionZeigen reads it the same way.
        DM2->tableabschl->setValue(u"Zusatzprovision"_s, nurZusatz ? 0 : 1);
    });
}

// ---- Close ----------------------------------------------------------------------------------

bool TEinzelabschluss::FormCloseQuery()
{
    Dataset &abschl = *DM2->tableabschl;
    if (!abschl.active())
        return true;
    // Done before the check, so that schliessenPruefen judges the text typed last and not an older
    // value.
    m_bindung->uebernehmen();
    const Schliessentscheid entscheid = schliessenPruefen(abschl);
    if (entscheid.art == Schliessen::Verwerfen)
        return TDatensatzleiste::ausfuehren([&] {
            // cancel is called only when a change is open; a row that is just being viewed can be
            // left without it.
            if (abschl.state() == DatasetState::Edit || abschl.state() == DatasetState::Insert)
                abschl.cancel();
        });
    if (entscheid.art == Schliessen::Offen) {
        meldungen().warning(entscheid.meldung);
        return false;
    }
    // Reached when the contract is neither to be discarded nor incomplete. The result is passed
    // on, so a contract that cannot be saved keeps the window open.
    return TDatensatzleiste::ausfuehren([&] {
        bearbeitenFallsNoetig(abschl);
        // FG is written on each close that saves, which is why the row is put into editing even if
        // nothing was changed. An undetermined box is stored as "." here.
        abschl.setValue(u"FG"_s, m_frischesGeld->checkState() == Qt::Checked ? u"F"_s : u"."_s);
        abschl.post();
    });
}

void TEinzelabschluss::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open. The flag spares a second query when the event
    // comes again after the check has passed.
    if (!m_schliesstGeprueft && !FormCloseQuery()) {
        event->ignore();
        return;
    }
    // Must be set before QDialog::closeEvent, because that calls reject. With the flag unset
    // reject would call close again instead of ending the dialog. Pressing Escape thus runs
    // reject, close, closeEvent, the query, and finally reject once more with the flag set.
    m_schliesstGeprueft = true;
    // Both product and provider query are reopened when needed, by FormShow and
    // providerlisteLaden, so a hidden window holds no open result sets.
    m_querypschl->close();
    m_queryProvider->close();
    QDialog::closeEvent(event);
}

void TEinzelabschluss::reject()
{
    // Escape goes through the close query as well; the close itself ends here again.
    if (m_schliesstGeprueft)
        QDialog::reject();
    else
        close();
}

void einzelabschlussVerdrahten(const Vertragsmaileditor &maileditor)
{
    // The factory creates the window on the heap with the given owner as parent and hands it to
    // the registry. The mail function is copied into the lambda, since the reference passed in
    // need not outlive this call.
    fensterregister().registrieren(u"TEinzelabschluss"_s, [maileditor](QWidget *besitzer) {
        auto *fenster = new TEinzelabschluss(besitzer);
        fenster->maileditor = maileditor;
        return fenster;
    });
    // Without the data module only the registration is made; the hook below has nothing to be
    // attached to.
    if (!DM2)
        return;
    DM2->einzelabschlussZeigen = [maileditor] {
        // Here the dialog lives on the stack for the length of exec, so each call starts with a
        // new window and everything it owns is released on return.
        TEinzelabschluss fenster(QApplication::activeWindow());
        fenster.maileditor = maileditor;
        // Set before exec; the FormShow run by showing the window may replace this date with a
        // suggestion worked out from the contract's term.
        fenster.WVTerminVorschlag->setDate(kalvero::Clock::today());
        fenster.exec();
    };
}
