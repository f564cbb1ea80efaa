/*
 * Runs the dialog for products, product groups and the formula catalogue on the datasets of the
 * shared data module DM2. The free functions turn datasets into choice entries and hold the rule
 * for taking over a group. The constructor binds grids, fields and boxes to the datasets and
 * connects their signals, but opens no dataset: that happens when the window is shown. From then
 * on a new product row or a changed formula code moves the formula dataset and refreshes the
 * formula text. DM2 must exist before the dialog is constructed.
 */
#include "contracts/produktschluessel.h"

#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/datamodule/feldbindung.h"
#include "core/mainwindow/excelexportwege.h"
#include "core/mainwindow/form1.h"
#include "core/organisation/datensatzleiste.h"
#include "core/report/berichtsausgabe.h"
#include "core/report/berichtsnamen.h"
#include "core/upkeep/pflegeverdrahtung.h"
#include "platform/db/dataset.h"
#include "ui_produktschluessel.h"

#include <QRegularExpression>
#include <QShowEvent>
#include <QToolBar>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
using kalvero::db::DatasetState;

namespace {

// One line of a catalogue text for a choice box.
QString einzeilig(const QString &text)
{
    // A run of line breaks counts as one separator and empty parts are dropped: "A\r\n\r\nB"
    // becomes "A / B", and a break at the start leaves no leading slash.
    return text.split(QRegularExpression(u"[\r\n]+"_s), Qt::SkipEmptyParts).join(u" / "_s);
}

void inLeiste(QWidget *platz, QToolBar *leiste)
{
    // The placeholder must already have a layout from the form. Adding the bar also makes the
    // placeholder its parent widget.
    platz->layout()->addWidget(leiste);
}

} // namespace

QString formelAnzeigen(Dataset &formeln, const QVariant &code)
{
    // A closed catalogue gives an empty text instead of being searched.
    if (!formeln.active())
        return {};
    // A null code skips the search, so the text comes from the row the catalogue stands on. The
    // search moves the caller's dataset itself, and the cursor is not put back.
    if (!code.isNull())
        formeln.locate(u"Berechnungsformel"_s, code.toInt());
    // An open catalogue without rows has no current row to read, hence the second check.
    return formeln.isEmpty() ? QString() : formeln.value(u"Formel"_s).toString();
}

void produktgruppeUebernehmen(Dataset &produkt, Dataset &gruppen, const QVariant &gruppe)
{
    // A product already being edited or inserted takes the values into that pending change.
    // Nothing is posted here, so saving or cancelling stays with the user.
    if (produkt.state() == DatasetState::Browse)
        produkt.edit();
    // The number is written whether or not the group is found, while PGText changes only with a
    // hit. The search also moves the group dataset to the chosen row.
    produkt.setValue(u"Produktgruppe"_s, gruppe);
    if (gruppen.locate(u"Produktgruppe"_s, gruppe.toDouble()))
        produkt.setValue(u"PGText"_s, gruppen.value(u"PGText"_s));
}

QList<Wertauswahl::Eintrag> formelEintraege(Dataset &formeln)
{
    QList<Wertauswahl::Eintrag> eintraege;
    // The loop moves the dataset's own cursor, so the row is remembered and restored afterwards;
    // otherwise the user's current formula would jump to the end.
    const QVariant merke = formeln.bookmark();
    for (formeln.first(); !formeln.eof(); formeln.next()) {
        // The code is the entry's value and the joined text only its label: code 12 with the
        // formula "a", line break, "b" reads "12  a / b".
        const int code = formeln.value(u"Berechnungsformel"_s).toInt();
        eintraege.append(
            { code, u"%1  %2"_s.arg(code).arg(einzeilig(formeln.value(u"Formel"_s).toString())) });
    }
    formeln.gotoBookmark(merke);
    return eintraege;
}

QList<Wertauswahl::Eintrag> gruppenEintraege(Dataset &gruppen)
{
    QList<Wertauswahl::Eintrag> eintraege;
    const QVariant merke = gruppen.bookmark();
    for (gruppen.first(); !gruppen.eof(); gruppen.next()) {
        // Group numbers are doubles. The label uses the short number format, so 3.0 reads "3" and
        // 2.5 reads "2.5", while the entry keeps the full value.
        const double nummer = gruppen.value(u"Produktgruppe"_s).toDouble();
        eintraege.append({ nummer, u"%1  %2"_s.arg(nummer).arg(gruppen.value(u"PGText"_s).toString()) });
    }
    gruppen.gotoBookmark(merke);
    return eintraege;
}

QList<Wertauswahl::Eintrag> zuschlagsmodusEintraege()
{
    // The numbers are what the product's ExperteBerechnung field holds, and the commission
    // calculation reads that field as an integer. Renumbering the modes would change what stored
    // products mean.
    return { { 0, u"keine"_s }, { 1, u"nur Experte"_s }, { 2, u"nur Karriere"_s },
        { 3, u"Experte und Karriere"_s } };
}

QStringList institutsauswahl()
{
    // These texts go into the product's Institut field, and the commission's product lookup
    // compares the contract's institute with that field. Respelling an entry beyond upper and
    // lower case would part new products from existing contracts.
    return { u"BHW"_s, u"Bonnfinanz"_s, u"CBK"_s, u"DB"_s, u"Dreba"_s, u"Freie FB"_s, u"Haspa"_s, u"HypoVB"_s,
        u"nicht gewählt"_s, u"Postbank"_s, u"Sonstige"_s, u"SSKDessau"_s, u"Victoria"_s };
}

QStringList produktspalten()
{
    return { u"Institut"_s, u"Produktschluessel"_s, u"Beschreibung"_s, u"Produktgruppe"_s, u"PGText"_s,
        u"Hinweistext"_s, u"Abrechnung"_s, u"Rate"_s, u"Laufzeit"_s, u"ProlongationUmschuldung"_s,
        u"Nominalmarge"_s, u"Einstand"_s, u"Bearbeitungsgebuehr"_s, u"MargeBank"_s, u"ProvisionBank"_s,
        u"BonusSpareinlagen"_s, u"MindestLaufzeitMonate"_s, u"MaxLaufzeitMonate"_s, u"Provisionsanteil"_s,
        u"ProvisionsanteilNeu"_s, u"ProvisionFixEUR"_s, u"ProvisionFixEURNeu"_s, u"Mindestbetrag"_s,
        u"Maximalbetrag"_s, u"Berechnungsformel"_s, u"BankProvisionFixEUR"_s, u"BankProvisionProzent"_s,
        u"FocusStatistik"_s, u"abgelaufen"_s, u"ExpertenBereich"_s, u"ExperteBerechnung"_s };
}

// The internet check asks the main window at the time of the click and answers false while there
// is none.
TProduktschluessel::TProduktschluessel(QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TProduktschluessel>())
    , m_bindung(new Feldbindung(DM2->tablepschl, this))
    , m_wege(programmExportwege(this))
    , m_internetpruefung([] { return Form1 && Form1->internetStatusZeigen(); })
{
    // The widgets used below exist only after this call.
    m_ui->setupUi(this);
    Ui::TProduktschluessel &ui = *m_ui;

    gitterBinden(*ui.gridProdukte, *DM2->sourcepschl, false);
    gitterSpalten(*ui.gridProdukte, produktspalten());
    gitterBinden(*ui.gridGruppen, *DM2->sourcePgroup, true);
    gitterBinden(*ui.gridFormeln, *DM2->sourceFormeln, false);

    ui.comboInstitut->addItems(institutsauswahl());
    m_bindung->binde(ui.comboInstitut, u"Institut"_s);
    // Each row pairs an edit with the product field it shows, so a further text field needs just
    // another row here.
    const std::pair<QLineEdit *, QString> zeilen[] { { ui.editProduktschluessel, u"Produktschluessel"_s },
        { ui.editBeschreibung, u"Beschreibung"_s }, { ui.editHinweistext, u"Hinweistext"_s },
        { ui.editMindestLaufzeit, u"MindestLaufzeitMonate"_s },
        { ui.editMaxLaufzeit, u"MaxLaufzeitMonate"_s }, { ui.editMindestbetrag, u"Mindestbetrag"_s },
        { ui.editMaximalbetrag, u"Maximalbetrag"_s }, { ui.editProvisionFix, u"ProvisionFixEUR"_s },
        { ui.editProvisionFixNeu, u"ProvisionFixEURNeu"_s },
        { ui.editProvisionsanteil, u"Provisionsanteil"_s },
        { ui.editProvisionsanteilNeu, u"ProvisionsanteilNeu"_s },
        { ui.editBankProvisionProzent, u"BankProvisionProzent"_s },
        { ui.editBankProvisionFix, u"BankProvisionFixEUR"_s },
        { ui.editExpertenBereich, u"ExpertenBereich"_s } };
    for (const auto &[feld, name] : zeilen)
        m_bindung->binde(feld, name);
    const std::pair<QCheckBox *, QString> haken[] { { ui.checkRate, u"Rate"_s },
        { ui.checkLaufzeit, u"Laufzeit"_s }, { ui.checkProlongation, u"ProlongationUmschuldung"_s },
        { ui.checkNominalmarge, u"Nominalmarge"_s }, { ui.checkEinstand, u"Einstand"_s },
        { ui.checkBearbeitungsgebuehr, u"Bearbeitungsgebuehr"_s }, { ui.checkMargeBank, u"MargeBank"_s },
        { ui.checkProvisionBank, u"ProvisionBank"_s }, { ui.checkBonusSpareinlagen, u"BonusSpareinlagen"_s },
        { ui.checkAbrechnung, u"Abrechnung"_s }, { ui.checkFocusStatistik, u"FocusStatistik"_s },
        { ui.checkAbgelaufen, u"abgelaufen"_s } };
    for (const auto &[feld, name] : haken)
        m_bindung->binde(feld, name);

    // These boxes show a label but store a different value, so they go through Wertauswahl instead
    // of the plain field binding.
    m_formel = new Wertauswahl(ui.comboBerechnungsformel, DM2->tablepschl, u"Berechnungsformel"_s, this);
    m_gruppe = new Wertauswahl(ui.comboProduktgruppe, DM2->tablepschl, u"Produktgruppe"_s, this);
    // Choosing a group has to write two fields, number and name, so this box gets its own handler.
    m_gruppe->gewaehlt = [](const QVariant &gruppe) {
        produktgruppeUebernehmen(*DM2->tablepschl, *DM2->tablePgroup, gruppe);
    };
    m_zuschlag = new Wertauswahl(ui.comboExperteBerechnung, DM2->tablepschl, u"ExperteBerechnung"_s, this);
    // The modes are fixed and set once. Formulas and groups come from datasets that may still be
    // closed here, so auswahlFuellen loads them later.
    m_zuschlag->setzeEintraege(zuschlagsmodusEintraege());

    Dataset *produkte = DM2->tablepschl;
    // Passing the dialog as receiver ends these connections when it is destroyed, while the data
    // module's dataset lives on.
    connect(produkte, &Dataset::currentChanged, this, &TProduktschluessel::formelZeigen);
    // A changed code must refresh the formula text without a change of row. Other fields are
    // ignored, so editing them does not move the catalogue.
    connect(produkte, &Dataset::fieldChanged, this, [this](const QString &feld) {
        if (feld.compare(u"Berechnungsformel"_s, Qt::CaseInsensitive) == 0)
            formelZeigen();
    });
    // Groups edited on their tab are offered at once on the products' tab.
    connect(ui.AdvPageControl1, &QTabWidget::currentChanged, this, [this] { auswahlFuellen(); });

    connect(ui.btnAktualisieren, &QPushButton::clicked, this, &TProduktschluessel::katalogAktualisieren);
    leistenBauen();
    if (GF)
        GF->translation(this);
}

// Defined here because the header only declares the Ui class, and unique_ptr needs the complete
// type to delete it.
TProduktschluessel::~TProduktschluessel() = default;

void TProduktschluessel::leistenBauen()
{
    Ui::TProduktschluessel &ui = *m_ui;
    const QList<Datensatzknopf> bewegen { Datensatzknopf::Erster, Datensatzknopf::Vorheriger,
        Datensatzknopf::Naechster, Datensatzknopf::Letzter };
    // The bars get the dialog as parent, so Qt frees them with it.
    const auto leiste = [this](Dataset *daten, const QList<Datensatzknopf> &knoepfe) {
        auto *neu = new TDatensatzleiste(knoepfe, this, TDatensatzleiste::Beschriftung::Text);
        neu->setDataset(daten);
        neu->hilfe(u"produktschlussel.htm"_s);
        return neu;
    };
    m_produkte = leiste(DM2->tablepschl,
        bewegen
            + QList { Datensatzknopf::Einfuegen, Datensatzknopf::Loeschen, Datensatzknopf::Uebernehmen,
                Datensatzknopf::Abbrechen });
    m_produkte->aktion(u"Filter"_s, false);
    connect(m_produkte->aktion(u"Berichtslayout im FastReport anpassen"_s), &QAction::triggered, this,
        [this] { bericht(berichtsnamen::produktschluessel, DM2->tablepschl, &TGF::BerichtsBearbeitung); });
    connect(m_produkte->aktion(u"Berichtsvorschau öffnen"_s), &QAction::triggered, this,
        [this] { bericht(berichtsnamen::produktschluessel, DM2->tablepschl, &TGF::BerichtsVorschau); });
    connect(m_produkte->aktion(u"Bericht drucken"_s), &QAction::triggered, this,
        [this] { bericht(berichtsnamen::produktschluessel, DM2->tablepschl, &TGF::BerichtsDruck); });
    connect(m_produkte->aktion(u"Bericht in PDF exportieren"_s), &QAction::triggered, this,
        [this] { bericht(berichtsnamen::produktschluessel, DM2->tablepschl, &TGF::BerichtsExport); });
    // The export ways are read at the click, so a later setExportwege still takes effect.
    connect(m_produkte->aktion(u"Bericht in Excel exportieren"_s), &QAction::triggered, this,
        [this] { wwgridexcelexport(*m_ui->gridProdukte, u"Produktschluessel.xls"_s, m_wege); });
    connect(m_produkte->aktion(u"Schließen"_s), &QAction::triggered, this, &QDialog::close);
    inLeiste(ui.leisteProdukte, m_produkte);

    auto *gruppen = leiste(DM2->tablePgroup,
        bewegen
            + QList { Datensatzknopf::Einfuegen, Datensatzknopf::Loeschen, Datensatzknopf::Bearbeiten,
                Datensatzknopf::Uebernehmen, Datensatzknopf::Abbrechen });
    connect(gruppen->aktion(u"Schließen"_s), &QAction::triggered, this, &QDialog::close);
    inLeiste(ui.leisteGruppen, gruppen);

    // The formula bar gets only the movement buttons, so it offers no way to insert, change or
    // delete a formula.
    auto *formeln = leiste(DM2->queryFormeln, bewegen);
    connect(formeln->aktion(u"Berichtslayout im FastReport anpassen"_s), &QAction::triggered, this,
        [this] { bericht(berichtsnamen::berechnungsformeln, DM2->queryFormeln, &TGF::BerichtsBearbeitung); });
    connect(formeln->aktion(u"Berichtsvorschau öffnen"_s), &QAction::triggered, this,
        [this] { bericht(berichtsnamen::berechnungsformeln, DM2->queryFormeln, &TGF::BerichtsVorschau); });
    connect(formeln->aktion(u"Bericht drucken"_s), &QAction::triggered, this,
        [this] { bericht(berichtsnamen::berechnungsformeln, DM2->queryFormeln, &TGF::BerichtsDruck); });
    inLeiste(ui.leisteFormeln, formeln);
}

void TProduktschluessel::katalogAktualisieren()
{
    // Without a connection the method ends before a pending product edit is saved or the catalogue
    // is touched.
    if (!m_internetpruefung()) {
        meldungen().warning(u"Keine Internetverbindung gefunden"_s);
        return;
    }
    // What the merge reports goes to the status bar and the log as at start-up; here, where the
    // user asked for it, it is shown as well.
    Pflegeanzeige anzeige = hauptfensteranzeige();
    QStringList berichte;
    // The old callback is copied into the lambda before the assignment replaces it; calling
    // anzeige.protokoll from inside would recurse without end. The list is captured by reference,
    // which holds because it outlives the merge below.
    anzeige.protokoll = [protokollieren = anzeige.protokoll, &berichte](const QString &text) {
        // Calling an empty std::function would throw.
        if (protokollieren)
            protokollieren(text);
        berichte.append(text);
    };
    // A product being edited is saved before the merge; a refused save ends in the error box.
    if (!TDatensatzleiste::ausfuehren([&] { produktkatalogAbgleichen(*DM2, pw().programmpfad, anzeige); }))
        return;
    // All reports appear in one box, one per line, and a merge that reported nothing stays quiet.
    if (!berichte.isEmpty())
        meldungen().warning(berichte.join(u'\n'));
}

void TProduktschluessel::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance after minimising. They
    // must not run the opening steps again.
    if (!event->spontaneous())
        FormShow();
}

void TProduktschluessel::FormShow()
{
    // Groups and formulas are opened before the products, so a row change reported while the
    // products open already finds the formula catalogue. The boxes are filled after that because
    // auswahlFuellen skips closed datasets. The last call covers products that were open before
    // and report no change.
    TDatensatzleiste::ausfuehren([this] {
        oeffnenFallsNoetig(*DM2->tablePgroup);
        oeffnenFallsNoetig(*DM2->queryFormeln);
        DM2->tablepschl->setSort(u"Institut, Produktschluessel"_s);
        oeffnenFallsNoetig(*DM2->tablepschl);
        auswahlFuellen();
        formelZeigen();
    });
}

void TProduktschluessel::auswahlFuellen()
{
    if (DM2->queryFormeln->active())
        m_formel->setzeEintraege(formelEintraege(*DM2->queryFormeln));
    // Filling the box walks through the groups, which would take the cursor off a group being
    // edited or inserted. In that case the box keeps its old entries until the next change of tab.
    if (DM2->tablePgroup->active() && DM2->tablePgroup->state() == DatasetState::Browse)
        m_gruppe->setzeEintraege(gruppenEintraege(*DM2->tablePgroup));
}

void TProduktschluessel::formelZeigen()
{
    TDatensatzleiste::ausfuehren([this] {
        // Signals can arrive while the products are closed; the text then stays as it is.
        if (!DM2->tablepschl->active())
            return;
        const QString text
            = formelAnzeigen(*DM2->queryFormeln, DM2->tablepschl->value(u"Berechnungsformel"_s));
        m_ui->memoFormel->setPlainText(text);
    });
}

void TProduktschluessel::bericht(const QString &name, Dataset *daten, void (TGF::*verb)())
{
    if (!GF)
        return;
    // This is the report context of GF itself, not a copy. The verb takes no arguments, so name
    // and datasets must be set before it is called, and they stay set afterwards.
    Berichtskontext &kontext = GF->berichte().kontext;
    kontext.berichtsname = name;
    kontext.setBerichtsdaten(1, DM2->tablesysdat);
    kontext.setBerichtsdaten(2, daten);
    (GF->*verb)();
}
