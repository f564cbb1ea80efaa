/*
 * Shows the contracts of a period in six tabs: the contract list with group sums, office sums, bar
 * chart, product-key sums with pies, collaboration list and monthly sums. The controls of the
 * upper panel lead to aktualisieren(), which takes the period from the settings record, refills
 * the base of the sums, reopens the datasets and then redraws footers and charts. The monthly tab
 * has its own date range and runs through monatsstatistik() alone. Most datasets belong to DM2 and
 * are shared, so they are closed before each refresh and again when the window closes. Reports
 * receive the same datasets by numbered position in the shared report context, which must be
 * filled before the report verb runs.
 */
#include "contracts/auswertungen.h"

#include "contracts/auswertungsdiagramme.h"
#include "contracts/auswertungshilfen.h"
#include "contracts/berichtsverben.h"
#include "contracts/vertragslistenfenster.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/excelexportwege.h"
#include "core/organisation/datensatzleiste.h"
#include "core/report/berichtsausgabe.h"
#include "core/report/berichtsnamen.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"

#include <QAction>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
using kalvero::db::QueryDataset;

namespace auswertungen {

namespace {

const QString statistikPeriode = u"a.Datum >= :PVON AND a.Datum <= :PBIS"_s;

// A period without contracts can leave the totals without a row; the footer then shows zeros
// instead of reading a field of no record. A null field also counts as 0.
double summenwert(const Dataset &summe, const QString &feld)
{
    return summe.isEmpty() ? 0 : summe.value(feld).toDouble();
}

// Share of the whole in per cent: 25 of 200 passes 12.5 to prozent(). A whole of 0 gives an empty
// text, which fusstext() leaves out, so nothing is divided by zero.
QString anteilText(double teil, double ganzes)
{
    return ganzes == 0 ? QString() : auswertung::prozent(teil / ganzes * 100);
}

} // namespace

// Exchanges only the date column of the period condition. The parameters PVON and PBIS keep their
// names, so the caller binds the same two values for either base.
QString mitBasis(const QString &statement, Basis basis)
{
    if (basis == Basis::Statistikdatum)
        return statement;
    // replace() changes the string in place, so it works on a copy and the caller's statement
    // remains usable for the next refresh.
    QString text = statement;
    return text.replace(statistikPeriode, u"a.Vertragsdatum >= :PVON AND a.Vertragsdatum <= :PBIS"_s);
}

// Pairs of column name and finished text for the footer of the product groups. Ratio and AnteilNG
// are computed from the totals, not added up from the rows: a Provision of 500 on an Umsatz of
// 10000 gives 5 per cent, whatever the single groups show.
QList<Fusswert> gruppenfuss(const Dataset &summe)
{
    const auto w = [&](const QString &feld) { return summenwert(summe, feld); };
    return { { u"Gruppe"_s, u"Gesamt:"_s }, { u"Anzahl"_s, auswertung::zahl(w(u"Anzahl"_s), 0) },
        { u"Umsatz"_s, auswertung::euro(w(u"Umsatz"_s)) },
        { u"Provision"_s, auswertung::euro(w(u"Provision"_s)) },
        { u"Ratio"_s, anteilText(w(u"Provision"_s), w(u"Umsatz"_s)) },
        { u"Bewertungszahl"_s, auswertung::zahl(w(u"Bewertungszahl"_s), 0) },
        { u"AnzahlNG"_s, auswertung::zahl(w(u"AnzahlNG"_s), 0) },
        { u"UmsatzNG"_s, auswertung::euro(w(u"UmsatzNG"_s)) },
        { u"ProvisionNG"_s, auswertung::euro(w(u"ProvisionNG"_s)) },
        { u"BewertungNG"_s, auswertung::euro(w(u"BewertungNG"_s)) },
        { u"AnteilNG"_s, anteilText(w(u"UmsatzNG"_s), w(u"Umsatz"_s)) } };
}

// Footer of the office sums, from the same totals row as gruppenfuss() but without Ratio and with
// another reading of BewertungNG: here it is a share of Bewertungszahl, so 30 of 120 appears as 25
// per cent. If Bewertungszahl is 0, the plain number is shown instead.
QList<Fusswert> stellenfuss(const Dataset &summe)
{
    const auto w = [&](const QString &feld) { return summenwert(summe, feld); };
    const double bewertung = w(u"Bewertungszahl"_s);
    return { { u"Gruppe"_s, u"Gesamt:"_s }, { u"Anzahl"_s, auswertung::zahl(w(u"Anzahl"_s), 0) },
        { u"Umsatz"_s, auswertung::euro(w(u"Umsatz"_s)) },
        { u"Provision"_s, auswertung::euro(w(u"Provision"_s)) },
        { u"Bewertungszahl"_s, auswertung::zahl(bewertung) },
        { u"AnzahlNG"_s, auswertung::zahl(w(u"AnzahlNG"_s), 0) },
        { u"UmsatzNG"_s, auswertung::euro(w(u"UmsatzNG"_s)) },
        { u"ProvisionNG"_s, auswertung::euro(w(u"ProvisionNG"_s)) },
        { u"BewertungNG"_s,
            bewertung != 0 ? anteilText(w(u"BewertungNG"_s), bewertung)
                           : auswertung::zahl(w(u"BewertungNG"_s)) },
        { u"AnteilNG"_s, anteilText(w(u"UmsatzNG"_s), w(u"Umsatz"_s)) } };
}

} // namespace auswertungen

namespace {

using auswertungen::Basis;
using auswertungen::Zeitraumwahl;

// Titles of the columns the sums read from the temporary tables, which PostgreSQL names in lower case.
const QStringList summenspalten { u"Statistikdatum"_s, u"Anzahl"_s, u"Umsatz"_s, u"Provision"_s,
    u"Bewertungszahl"_s, u"AnzahlNG"_s, u"UmsatzNG"_s, u"ProvisionNG"_s, u"BewertungNG"_s, u"Gruppe"_s,
    u"Geschaeftsstelle"_s, u"Produktgruppe"_s, u"Produktschluessel"_s, u"Beschreibung"_s };

// Joins the pairs into one line, four spaces apart, and skips empty texts. The entry Gruppe
// carries the label "Gesamt:" and so appears without its column name; an Anzahl with the text 12
// becomes "Anzahl: 12".
QString fusstext(const QList<auswertungen::Fusswert> &werte)
{
    QStringList teile;
    for (const auto &[spalte, text] : werte)
        if (!text.isEmpty())
            teile << (spalte == u"Gruppe"_s ? text : spalte + u": "_s + text);
    return teile.join(u"    "_s);
}

// A null or unreadable value converts to an invalid date, and the caller's default takes its
// place.
QDate datumAus(const QVariant &wert, const QDate &sonst)
{
    const QDate datum = wert.toDate();
    return datum.isValid() ? datum : sonst;
}

} // namespace

// Builds the whole window but runs no query; the data come with showEvent(). Only m_mitarbeit and
// m_monate are the window's own datasets, the other grids show datasets of DM2.
TAuswertungen::TAuswertungen(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_seiten(new QTabWidget)
    , m_gruppenfuss(new QLabel)
    , m_stellenfuss(new QLabel)
    , m_mitarbeit(new QueryDataset(DM2->ADOConnection1, this))
    , m_monate(new QueryDataset(DM2->ADOConnection1, this))
    , m_wege(programmExportwege(this))
{
    setObjectName(u"Auswertungen"_s);
    setWindowTitle(u"Auswertungen"_s);
    m_mitarbeit->setObjectName(u"queryMAVertrieb"_s);
    m_monate->setObjectName(u"queryMTSummen"_s);
    // Keeps the statement up to the first " ORDER BY ", in exactly this spelling, because
    // aktualisieren() sets the order itself through setSort(). This text is the unchanged starting
    // point for mitBasis() at every refresh.
    m_vertragsstatement = DM2->tablequAbschluss->sql().section(u" ORDER BY "_s, 0, 0);

    auto *spalte = new QVBoxLayout(this);
    spalte->addWidget(obenBauen());
    spalte->addWidget(monatsleisteBauen());
    // The two panels take turns: seiteGewechselt() shows this one on the monthly tab and hides the
    // upper one.
    m_monatsleiste->hide();

    m_seiten->setObjectName(u"PageControl1"_s);
    // "Abschluss-Statistik": the contracts above the product-group sums.
    auto *statistik = new QSplitter(Qt::Vertical);
    // The object names of the grids are also their keys in m_gitter; exportieren() and
    // monatsstatistik() find the grids by them, so a new name must be changed there too.
    QTableView *vertraege = gitterBauen(u"wwDBGrid7"_s, DM2->tablequAbschluss);
    gitterSpalten(*vertraege,
        { u"Statistikdatum"_s, u"Vertragsdatum"_s, u"Kundennummer"_s, u"Nachname"_s, u"Produktschluessel"_s,
            u"UmsatzEuro"_s, u"ProvEuro"_s, u"Bewertung"_s, u"Neugeschaeft"_s, u"Abgerechnet"_s, u"Nummer"_s,
            u"PGText"_s, u"Vorname"_s, u"FG"_s, u"ProvBankEUR"_s, u"KontaktErhvon"_s,
            u"ProvisionAnVermittler"_s, u"AbschlussMitarbeit"_s, u"Zusatzprovision"_s });
    // Takes Referenz from the dataset's current record, not from the clicked index.
    connect(vertraege, &QTableView::doubleClicked, this,
        [] { auswertung::kontaktBriefeOeffnen(DM2->tablequAbschluss->value(u"Referenz"_s)); });
    statistik->addWidget(vertraege);
    QTableView *gruppen = gitterBauen(u"wwDBGrid5"_s, DM2->tablequabschlussgruppiert);
    gruppen->setToolTip(u"Zeigt die aufgelaufenen Summen pro Produktgruppe"_s);
    statistik->addWidget(mitFuss(gruppen, m_gruppenfuss));
    // Extra height is shared three to two between the contracts and the group sums.
    statistik->setStretchFactor(0, 3);
    statistik->setStretchFactor(1, 2);
    m_seiten->addTab(statistik, u"Abschluss-Statistik"_s);

    m_seiten->addTab(mitFuss(gitterBauen(u"wwDBGrid1"_s, DM2->tablequabschlG), m_stellenfuss),
        u"Abschlüsse nach Geschäftsstellen"_s);

    auto *grafik = new QWidget;
    auto *grafikSpalte = new QVBoxLayout(grafik);
    auto *drucken = new QPushButton(u"Grafik drucken"_s);
    drucken->setObjectName(u"btnGrafikDrucken"_s);
    grafikSpalte->addWidget(drucken, 0, Qt::AlignLeft);
    // All three charts are made here, though only DBChart1 belongs to this page; DBChart2 and
    // DBChart3 go into the splitter of the product-key page below. diagrammeZeichnen() finds them
    // by name.
    for (const QString &name : { u"DBChart1"_s, u"DBChart2"_s, u"DBChart3"_s }) {
        auto *ansicht = new QChartView(new QChart);
        ansicht->setObjectName(name);
        ansicht->setRenderHint(QPainter::Antialiasing);
        ansicht->setMinimumHeight(260);
        m_diagramme.insert(name, ansicht);
    }
    // The painter is created only after the dialog is accepted, since it starts the print job. It
    // is declared after the printer and so destroyed first, which ends the job while the printer
    // still exists.
    connect(drucken, &QPushButton::clicked, this, [this] {
        QPrinter drucker;
        drucker.setPageOrientation(QPageLayout::Landscape);
        QPrintDialog dialog(&drucker, this);
        if (dialog.exec() != QDialog::Accepted)
            return;
        QPainter maler(&drucker);
        diagramm(u"DBChart1"_s)->render(&maler);
    });
    grafikSpalte->addWidget(m_diagramme.value(u"DBChart1"_s), 1);
    m_seiten->addTab(grafik, u"Abschlüsse als Grafik"_s);

    auto *schluessel = new QSplitter(Qt::Vertical);
    schluessel->addWidget(gitterBauen(u"wwDBGrid8"_s, DM2->tableabschlgruppiertPSchl));
    auto *torten = new QSplitter;
    torten->addWidget(m_diagramme.value(u"DBChart2"_s));
    torten->addWidget(m_diagramme.value(u"DBChart3"_s));
    schluessel->addWidget(torten);
    m_seiten->addTab(schluessel, u"Abschlüsse gruppiert nach Produktschlüsseln"_s);

    QTableView *mitarbeit = gitterBauen(u"wwDBGrid2"_s, m_mitarbeit);
    connect(mitarbeit, &QTableView::doubleClicked, this,
        [this] { auswertung::kontaktBriefeOeffnen(m_mitarbeit->value(u"Referenz"_s)); });
    m_seiten->addTab(mitarbeit, u"Statistik AbschlussMitarbeit"_s);
    m_seiten->addTab(gitterBauen(u"wwDBGrid3"_s, m_monate), u"Monatliche Statistik"_s);
    // Connected after all tabs are added: the first addTab() already changes the current page and
    // would otherwise run seiteGewechselt() during construction.
    connect(m_seiten, &QTabWidget::currentChanged, this, &TAuswertungen::seiteGewechselt);
    spalte->addWidget(m_seiten, 1);

    // The monthly range starts as 1 January of the current year up to today. The editors exist
    // only since monatsleisteBauen(), and setting a date in code does not emit editingFinished, so
    // no query starts here.
    const QDate heute = kalvero::Clock::today();
    m_monatVon->setDate(QDate(heute.year(), 1, 1));
    m_monatBis->setDate(heute);
    resize(1500, 860);
    if (GF)
        GF->translation(this);
}

TAuswertungen::~TAuswertungen() = default;

// Binds a new grid to the dataset through a model that belongs to the window, and registers it
// under its name. The grid has no parent yet; the tab, splitter or layout it is put into takes it
// over.
QTableView *TAuswertungen::gitterBauen(const QString &name, Dataset *daten)
{
    auto *neu = new QTableView;
    neu->setObjectName(name);
    gitterBinden(*neu, *new kalvero::db::DatasetModel(daten, this), false);
    ersteZeilenMessen(*neu);
    m_gitter.insert(name, neu);
    return neu;
}

// Puts the total line under the grid. Only the grid grows with the window, and the text can be
// selected with the mouse so that totals can be copied.
QWidget *TAuswertungen::mitFuss(QTableView *gitter, QLabel *fuss)
{
    auto *rahmen = new QWidget;
    auto *spalte = new QVBoxLayout(rahmen);
    spalte->setContentsMargins(0, 0, 0, 0);
    spalte->addWidget(gitter, 1);
    fuss->setTextInteractionFlags(Qt::TextSelectableByMouse);
    spalte->addWidget(fuss);
    return rahmen;
}

// Creates the upper panel and with it m_zeitraum, m_basis, m_berichte, m_voreinstellung and the
// date editors. It must run before aktualisieren() or a report, which read these controls without
// checking them.
QWidget *TAuswertungen::obenBauen()
{
    m_oben = new QWidget;
    m_oben->setObjectName(u"PanelOben"_s);
    auto *obenSpalte = new QVBoxLayout(m_oben);
    obenSpalte->setContentsMargins(0, 0, 0, 0);
    auto *reihe = new QHBoxLayout;
    obenSpalte->addLayout(reihe);

    auto *zeitraum = new QGroupBox(u"Zeitraum auswählen"_s);
    zeitraum->setObjectName(u"RadioGroup2"_s);
    auto *zeitraumSpalte = new QVBoxLayout(zeitraum);
    m_zeitraum = new QButtonGroup(this);
    const QString zeitraeume[] { u"alle Geschäfte"_s, u"Monat"_s, u"Jahr"_s };
    // The button ids 0 to 2 are read back as Zeitraumwahl in aktualisieren(), so the order of the
    // texts must follow the enumeration.
    for (int i = 0; i < 3; ++i) {
        auto *knopf = new QRadioButton(zeitraeume[i]);
        m_zeitraum->addButton(knopf, i);
        zeitraumSpalte->addWidget(knopf);
    }
    m_zeitraum->button(int(Zeitraumwahl::Monat))->setChecked(true);
    // idClicked comes only from a click by the user. The setChecked() calls in the code therefore
    // do not start a refresh of their own.
    connect(m_zeitraum, &QButtonGroup::idClicked, this, [this] { aktualisieren(); });
    reihe->addWidget(zeitraum);

    auto *perioden = new QGroupBox;
    auto *raster = new QGridLayout(perioden);
    raster->addWidget(new QLabel(u"Monatszeitraum:"_s), 0, 0);
    raster->addWidget(new QLabel(u"Jahreszeitraum:"_s), 1, 0);
    const QString felder[] { u"DatumBeginnlfdMonat"_s, u"DatumEndelfdMonat"_s, u"DatumBeginnlfdJahr"_s,
        u"DatumEndelfdJahr"_s };
    // Lays the four fields out in two rows beside the labels in column 0: i = 2 lands in row 1,
    // column 1, and i = 3 in row 1, column 2.
    for (int i = 0; i < 4; ++i) {
        auto *datum = new QDateEdit;
        datum->setObjectName(felder[i]);
        datum->setCalendarPopup(true);
        datum->setDisplayFormat(u"dd.MM.yyyy"_s);
        m_sysdatDaten.insert(felder[i], datum);
        raster->addWidget(datum, i / 2, 1 + i % 2);
        // editingFinished also comes when the editor merely loses the focus, so the date is
        // compared first and an unchanged one is not written. The field name is captured by value
        // because the local array is gone when the signal arrives.
        connect(datum, &QDateEdit::editingFinished, this, [this, feld = felder[i], datum] {
            const bool gespeichert = TDatensatzleiste::ausfuehren([&] {
                Dataset &einstellungen = *DM2->tablesysdat;
                oeffnenFallsNoetig(einstellungen);
                if (einstellungen.isEmpty() || einstellungen.value(feld).toDate() == datum->date())
                    return;
                einstellungen.edit();
                einstellungen.setValue(feld, QDateTime(datum->date(), QTime(0, 0)));
                einstellungen.post();
            });
            if (gespeichert)
                aktualisieren();
        });
    }
    raster->addWidget(new QLabel(u"Zeitraum aus Voreinstellung:"_s), 2, 0);
    m_voreinstellung = new QComboBox;
    m_voreinstellung->setObjectName(u"DBLookupComboBox1"_s);
    m_voreinstellung->setMaxVisibleItems(12);
    m_voreinstellung->setMinimumContentsLength(46);
    // activated is emitted only for a choice by the user; filling and resetting the list in
    // voreinstellungenLaden() thus leaves the stored settings alone.
    connect(m_voreinstellung, &QComboBox::activated, this, &TAuswertungen::voreinstellungUebernehmen);
    raster->addWidget(m_voreinstellung, 2, 1, 1, 2);
    reihe->addWidget(perioden);

    auto *basis = new QGroupBox(u"Statistik auf Basis von..."_s);
    basis->setObjectName(u"RadioDatum"_s);
    auto *basisSpalte = new QVBoxLayout(basis);
    m_basis = new QButtonGroup(this);
    const QString basen[] { u"Statistikdatum"_s, u"Vertragsdatum"_s };
    // As with the period, the ids are cast back, here to Basis: 0 stands for Statistikdatum and
    // the other button for Vertragsdatum.
    for (int i = 0; i < 2; ++i) {
        auto *knopf = new QRadioButton(basen[i]);
        m_basis->addButton(knopf, i);
        basisSpalte->addWidget(knopf);
    }
    m_basis->button(0)->setChecked(true);
    connect(m_basis, &QButtonGroup::idClicked, this, [this] { aktualisieren(); });
    reihe->addWidget(basis);

    auto *auswahl = new QHBoxLayout;
    auswahl->addWidget(new QLabel(u"Berichtsauswahl: "_s));
    m_berichte = new QComboBox;
    m_berichte->setObjectName(u"comboBerichte"_s);
    m_berichte->setEditable(true);
    // The user may type a report name that is not in the list; it is used for the report but not
    // added to the entries.
    m_berichte->setInsertPolicy(QComboBox::NoInsert);
    m_berichte->setMinimumContentsLength(26);
    m_berichte->addItems(berichtsnamen::auswertungsberichte());
    m_berichte->setCurrentText(auswertungen::vorgewaehlterBericht);
    auswahl->addWidget(m_berichte);
    auswahl->addStretch(1);
    reihe->addLayout(auswahl, 1);
    auto *leiste = new QToolBar;
    leiste->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(leiste->addAction(u"Hilfe"_s), &QAction::triggered, this, [] {
        if (GF)
            GF->hilfeaufruf(u"Auswertungen.htm"_s);
    });
    // Every verb of the toolbar passes through bericht(), which fills the report context before
    // calling it.
    berichtsverbenAnfuegen(*leiste, this, [this](Berichtsaufruf v) { bericht(v); });
    connect(leiste->addAction(u"per Email verschicken"_s), &QAction::triggered, this,
        &TAuswertungen::berichtMailen);
    QAction *export_ = leiste->addAction(u"Bericht in Excel exportieren"_s);
    export_->setObjectName(u"actExcelExport"_s);
    connect(export_, &QAction::triggered, this, &TAuswertungen::exportieren);
    connect(leiste->addAction(u"Schließen"_s), &QAction::triggered, this, &QWidget::close);
    obenSpalte->addWidget(leiste);
    return m_oben;
}

// Creates the panel of the monthly tab together with m_monatVon and m_monatBis, which the
// constructor sets afterwards.
QWidget *TAuswertungen::monatsleisteBauen()
{
    m_monatsleiste = new QWidget;
    m_monatsleiste->setObjectName(u"PanelMonat"_s);
    auto *reihe = new QHBoxLayout(m_monatsleiste);
    reihe->setContentsMargins(0, 0, 0, 0);
    // Loops over the addresses of the two members, so that each new editor is stored in the member
    // itself.
    for (QDateEdit **picker : { &m_monatVon, &m_monatBis }) {
        reihe->addWidget(new QLabel(picker == &m_monatVon ? u"Datum von"_s : u"Datum bis"_s));
        *picker = new QDateEdit;
        (*picker)->setCalendarPopup(true);
        (*picker)->setDisplayFormat(u"dd.MM.yyyy"_s);
        // Leaving a date editor runs the query at once; the button below repeats it with the same
        // dates.
        connect(*picker, &QDateEdit::editingFinished, this, &TAuswertungen::monatsstatistik);
        reihe->addWidget(*picker);
    }
    m_monatVon->setObjectName(u"pickDatumvon"_s);
    m_monatBis->setObjectName(u"pickDatumbis"_s);
    auto *abrufen = new QPushButton(u"Daten gemäß Einstellungen abrufen"_s);
    abrufen->setObjectName(u"btnaktualisiereneinstellungen"_s);
    connect(abrufen, &QPushButton::clicked, this, &TAuswertungen::monatsstatistik);
    reihe->addWidget(abrufen);
    auto *leiste = new QToolBar;
    leiste->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(leiste->addAction(u"Hilfe"_s), &QAction::triggered, this, [] {
        if (GF)
            GF->hilfeaufruf(u"Auswertungen.htm"_s);
    });
    // The context is shared with the reports of the upper panel, so name, datasets and variables
    // are set anew right before the verb. Positions 1 and 2 are filled differently here than in
    // bericht(), where 2 is the contract list.
    berichtsverbenAnfuegen(*leiste, this, [this](Berichtsaufruf v) {
        if (!GF)
            return;
        Berichtskontext &kontext = GF->berichte().kontext;
        kontext.berichtsname = berichtsnamen::matrixMonatssummen;
        kontext.setBerichtsdaten(1, DM2->tablesysdat);
        kontext.setBerichtsdaten(2, m_monate);
        kontext.setBerichtsvariable(1, m_monatVon->date().toString(u"dd.MM.yyyy"_s));
        kontext.setBerichtsvariable(2, m_monatBis->date().toString(u"dd.MM.yyyy"_s));
        (GF->*v)();
    });
    connect(leiste->addAction(u"Schließen"_s), &QAction::triggered, this, &QWidget::close);
    reihe->addWidget(leiste, 1);
    return m_monatsleiste;
}

// Turns each record of tablejahrdat into one entry. The text shows the month range and the year
// range; the four raw values travel along as item data, so applying an entry needs no second
// lookup. The list is cleared first because every opening of the window fills it again.
void TAuswertungen::voreinstellungenLaden()
{
    Dataset &jahre = *DM2->tablejahrdat;
    oeffnenFallsNoetig(jahre);
    m_voreinstellung->clear();
    const auto tag = [](const QVariant &wert) { return wert.toDate().toString(u"dd.MM.yyyy"_s); };
    for (jahre.first(); !jahre.eof(); jahre.next()) {
        QVariantList werte;
        for (const QString &feld :
            { u"DatumMonatBeginn"_s, u"DatumMonatEnde"_s, u"DatumJahrBeginn"_s, u"DatumJahrEnde"_s })
            werte << jahre.value(feld);
        m_voreinstellung->addItem(
            u"%1 – %2  |  %3 – %4"_s.arg(tag(werte[0]), tag(werte[1]), tag(werte[2]), tag(werte[3])), werte);
    }
    // The first entry added to an empty box becomes current by itself; -1 takes that back, so no
    // preset looks chosen before the user picks one.
    m_voreinstellung->setCurrentIndex(-1);
}

// Copies a preset into the current settings record and then refreshes. The values lie in the order
// month start, month end, year start, year end, and the field list below must keep that order.
void TAuswertungen::voreinstellungUebernehmen(int index)
{
    const QVariantList werte = m_voreinstellung->itemData(index).toList();
    // An index without item data yields an empty list and changes nothing.
    if (werte.size() != 4)
        return;
    const bool gespeichert = TDatensatzleiste::ausfuehren([&] {
        Dataset &einstellungen = *DM2->tablesysdat;
        oeffnenFallsNoetig(einstellungen);
        if (einstellungen.isEmpty())
            return;
        // A record that is already being edited is carried on instead of being put into edit mode
        // again.
        if (einstellungen.state() == kalvero::db::DatasetState::Browse)
            einstellungen.edit();
        const QString felder[] { u"DatumBeginnlfdMonat"_s, u"DatumEndelfdMonat"_s, u"DatumBeginnlfdJahr"_s,
            u"DatumEndelfdJahr"_s };
        for (int i = 0; i < 4; ++i) {
            einstellungen.setValue(felder[i], werte[i]);
            // The editor follows the stored value. setDate() does not emit editingFinished, so the
            // four steps do not each save and refresh.
            m_sysdatDaten.value(felder[i])->setDate(werte[i].toDate());
        }
        einstellungen.post();
    });
    // aktualisieren() reads the period from the record, so it runs only once the new dates are
    // stored.
    if (gespeichert)
        aktualisieren();
}

// Rebuilds everything except the monthly tab. The order matters: close the datasets, determine the
// period, store it, fill the base of the sums, set the statements, open the datasets, and only
// then write footers and charts, which read the open results.
void TAuswertungen::aktualisieren()
{
    if (qGuiApp)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    TDatensatzleiste::ausfuehren([this] {
        TDM2 &dm = *DM2;
        const QList<QueryDataset *> mengen { dm.tablequAbschlussSumme, dm.tablequAbschluss,
            dm.tablequabschlussgruppiert, dm.tableabschlgruppiertPSchl, dm.tablequabschlG };
        // Closed before grundlageFuellen() so that none of them is still open on the old results
        // while the base is filled again and the statements change.
        for (QueryDataset *menge : mengen)
            menge->close();
        m_mitarbeit->close();
        Dataset &einstellungen = *dm.tablesysdat;
        oeffnenFallsNoetig(einstellungen);
        // Without a settings record there is no period; the datasets then stay closed and the old
        // footers and charts remain.
        if (einstellungen.isEmpty())
            return;
        einstellungen.first();
        const QDate heute = kalvero::Clock::today();
        // These bounds serve for "alle Geschäfte"; the other two choices overwrite them. Contracts
        // dated outside 1950 to 2050 are not counted even there.
        QDate erster(1950, 1, 1);
        QDate letzter(2050, 12, 31);
        switch (Zeitraumwahl(m_zeitraum->checkedId())) {
        // The stored year may differ from the calendar year; only a missing bound falls back to 1
        // January or 31 December of the current year, each on its own.
        case Zeitraumwahl::Jahr:
            erster = datumAus(einstellungen.value(u"DatumBeginnlfdJahr"_s), QDate(heute.year(), 1, 1));
            letzter = datumAus(einstellungen.value(u"DatumEndelfdJahr"_s), QDate(heute.year(), 12, 31));
            break;
        case Zeitraumwahl::Monat:
            // A missing bound falls back to the current month: in February 2024 that is the 1st to
            // the 29th, as daysInMonth() knows leap years.
            erster = datumAus(
                einstellungen.value(u"DatumBeginnlfdMonat"_s), QDate(heute.year(), heute.month(), 1));
            letzter = datumAus(einstellungen.value(u"DatumEndelfdMonat"_s),
                QDate(heute.year(), heute.month(), heute.daysInMonth()));
            break;
        case Zeitraumwahl::AlleGeschaefte:
            break;
        }
        if (einstellungen.state() == kalvero::db::DatasetState::Browse)
            einstellungen.edit();
        // The chosen period is also stored in the settings record, which reports receive as
        // dataset 1, so they can read the bounds the figures were made with.
        einstellungen.setValue(u"FilterStatistikStart"_s, QDateTime(erster, QTime(0, 0)));
        einstellungen.setValue(u"FilterStatistikEnde"_s, QDateTime(letzter, QTime(0, 0)));
        einstellungen.post();

        // The same bounds go to the base of the sums, the contract list and the collaboration
        // list, so all of them cover one period.
        const auswertungen::Grenzen grenzen = auswertungen::periodengrenzen(erster, letzter);
        const Basis basis = Basis(m_basis->checkedId());
        const auto zeitraum = [&](QueryDataset &menge) {
            menge.setParam(u"PVON"_s, grenzen.von);
            menge.setParam(u"PBIS"_s, grenzen.bis);
        };
        // One pass over the period's contracts for the totals, the group and the key sums, one over
        // the contacts with their contracts for the office sums and the contract list's count.
        auswertungen::grundlageFuellen(*dm.ADOConnection1, basis, grenzen);
        dm.tablequAbschlussSumme->setSql(auswertungen::summeSql());
        dm.tablequabschlussgruppiert->setSql(auswertungen::gruppenSql());
        dm.tableabschlgruppiertPSchl->setSql(auswertungen::schluesselSql());
        dm.tablequabschlG->setSql(auswertungen::stellenSql());
        // The contract list is read in pages in the order of the base date, not whole. Its key is
        // the contract's number (a join has none of its own, and the order would take every column).
        QueryDataset &vertraege = *dm.tablequAbschluss;
        vertraege.setKeyFields({ u"Nummer"_s });
        // Starts from the kept statement, not from the dataset's present SQL, in which an earlier
        // refresh may already have exchanged the date column. Switching back to Statistikdatum
        // would otherwise have no effect.
        vertraege.setSql(auswertungen::mitBasis(m_vertragsstatement, basis));
        vertraege.setCountSql(auswertungen::vertragsZaehlungSql());
        zeitraum(vertraege);
        // Many contracts can share a date; Nummer as the second criterion gives them a fixed
        // order, so that no row is repeated or lost between two pages.
        vertraege.setSort(
            basis == Basis::Statistikdatum ? u"Statistikdatum, Nummer"_s : u"Vertragsdatum, Nummer"_s);
        for (QueryDataset *menge : mengen) {
            menge->open();
            auswertung::spaltentitel(*menge, summenspalten);
        }
        // Comes after the loop because summenspalten also names Produktschluessel; the short title
        // has to be the last one set. The field may be absent, hence the check.
        if (kalvero::db::Field *schluessel = dm.tablequAbschluss->findField(u"Produktschluessel"_s))
            schluessel->setDisplayLabel(u"PS"_s);
        fuesseSchreiben();
        // This list has a statement of its own and is not in the list of sums, so it is closed,
        // set and opened separately.
        auswertungen::mitarbeitSetzen(*m_mitarbeit, basis, grenzen);
        m_mitarbeit->open();
        auswertung::anzeigeformat(*m_mitarbeit, { u"UmsatzEuro"_s, u"ProvEuro"_s }, u"#,##0.00 €"_s);
        auswertung::anzeigeformat(*m_mitarbeit, { u"Bewertung"_s }, u"#,##0.00"_s);
        diagrammeZeichnen();
        // Column widths are fitted only at the first completed refresh; later ones keep the widths
        // the user has set. Grids without columns are passed over, and the monthly grid is fitted
        // in monatsstatistik().
        if (!m_angepasst) {
            for (QTableView *gitter : std::as_const(m_gitter))
                if (gitter->model()->columnCount() > 0)
                    wwgridautosize(*gitter);
            m_angepasst = true;
        }
    });
    if (qGuiApp)
        QGuiApplication::restoreOverrideCursor();
}

// Both footers come from the same totals record, so tablequAbschlussSumme must be open.
void TAuswertungen::fuesseSchreiben()
{
    m_gruppenfuss->setText(fusstext(auswertungen::gruppenfuss(*DM2->tablequAbschlussSumme)));
    m_stellenfuss->setText(fusstext(auswertungen::stellenfuss(*DM2->tablequAbschlussSumme)));
}

// Reads the group sums and the key sums row by row from the open datasets. This moves their
// current record, which is why each pass ends with first().
void TAuswertungen::diagrammeZeichnen()
{
    Dataset &gruppen = *DM2->tablequabschlussgruppiert;
    QStringList kategorien;
    diagramm::Reihe umsaetze { u"Umsätze"_s, {}, QColor(0x1f, 0x4e, 0x9a) };
    diagramm::Reihe provisionen { u"Provisionen"_s, {}, QColor(0xd9, 0x82, 0x1e) };
    // Each series gets its own total, so both can be compared on one percentage scale: revenues of
    // 300 and 100 become 75 and 25. With a total of 0 all bars are 0.
    double umsatzSumme = 0;
    double provisionSumme = 0;
    for (gruppen.first(); !gruppen.eof(); gruppen.next()) {
        kategorien << gruppen.value(u"Produktgruppe"_s).toString() + u" "_s
                + gruppen.value(u"Gruppe"_s).toString();
        umsaetze.werte << gruppen.value(u"Umsatz"_s).toDouble();
        provisionen.werte << gruppen.value(u"Provision"_s).toDouble();
        umsatzSumme += umsaetze.werte.last();
        provisionSumme += provisionen.werte.last();
    }
    // The loop leaves the dataset behind its last record; the grid bound to it should stand on the
    // first row again.
    gruppen.first();
    // The marks show each group's share of its series in per cent.
    for (auto &[reihe, summe] :
        { std::pair(&umsaetze, umsatzSumme), std::pair(&provisionen, provisionSumme) })
        for (double &wert : reihe->werte)
            wert = summe != 0 ? wert / summe * 100 : 0;
    diagramm::zeigen(*m_diagramme.value(u"DBChart1"_s),
        diagramm::balken(u"Umsätze und Provisionen"_s, kategorien, { umsaetze, provisionen }, u"@value %"_s));

    Dataset &schluessel = *DM2->tableabschlgruppiertPSchl;
    QList<diagramm::Stueck> umsatz;
    QList<diagramm::Stueck> provision;
    for (schluessel.first(); !schluessel.eof(); schluessel.next()) {
        const QString name = schluessel.value(u"Produktschluessel"_s).toString();
        umsatz.append({ name, schluessel.value(u"Umsatz"_s).toDouble() });
        provision.append({ name, schluessel.value(u"Provision"_s).toDouble() });
    }
    schluessel.first();
    // German notation with two decimals, filled with a zero to at least five characters: 3.5
    // becomes "03,50 %" and 12.5 becomes "12,50 %".
    const auto format = [](double prozent) {
        return QLocale(QLocale::German, QLocale::Germany).toString(prozent, 'f', 2).rightJustified(5, u'0')
            + u" %"_s;
    };
    diagramm::zeigen(*m_diagramme.value(u"DBChart2"_s),
        diagramm::torte(u"Umsatz nach Produktschlüssel"_s, diagramm::tortenstuecke(umsatz, 3, u"Andere"_s),
            format, false));
    diagramm::zeigen(*m_diagramme.value(u"DBChart3"_s),
        diagramm::torte(u"Provision nach Produktschlüssel"_s,
            diagramm::tortenstuecke(provision, 3, u"Andere"_s), format, false));
}

// Runs the monthly query for the dates of its own panel, independent of period and base in the
// upper one. Serves the date editors, the button and each change to the tab.
void TAuswertungen::monatsstatistik()
{
    if (qGuiApp)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    TDatensatzleiste::ausfuehren([this] {
        m_monate->close();
        // Sets the dates in the report context as well, so that it names the range of the figures
        // just read.
        if (GF) {
            GF->berichte().kontext.setBerichtsvariable(1, m_monatVon->date().toString(u"dd.MM.yyyy"_s));
            GF->berichte().kontext.setBerichtsvariable(2, m_monatBis->date().toString(u"dd.MM.yyyy"_s));
        }
        auswertungen::monatsstatistikSetzen(*m_monate, m_monatVon->date(), m_monatBis->date());
        m_monate->open();
        auswertung::spaltentitel(
            *m_monate, { u"Jahr"_s, u"Monat"_s, u"Anzahl"_s, u"Umsatz"_s, u"Provision"_s });
        auswertung::anzeigeformat(*m_monate, { u"Umsatz"_s, u"Provision"_s }, u"#,##0.00 €"_s);
        // Fitted after every query, unlike the other grids, so widths changed by hand do not last
        // here.
        wwgridautosize(*m_gitter.value(u"wwDBGrid3"_s));
    });
    if (qGuiApp)
        QGuiApplication::restoreOverrideCursor();
}

// Compares the tab's position with Monatlich, so the order of the addTab() calls must agree with
// that constant. The monthly figures are read anew at each visit, not kept.
void TAuswertungen::seiteGewechselt(int seite)
{
    const bool monatlich = seite == Monatlich;
    m_oben->setVisible(!monatlich);
    m_monatsleiste->setVisible(monatlich);
    if (monatlich)
        monatsstatistik();
}

// Exports the grid of the current tab; pages without an entry in the table get a message instead.
void TAuswertungen::exportieren()
{
    // The index is the tab's position. The two empty pairs stand for the chart page and the
    // product-key page, and the monthly page at index 5 lies beyond the end.
    const std::pair<const char16_t *, const char16_t *> exporte[] {
        { u"wwDBGrid7", u"AbschlussStatistik.xls" }, { u"wwDBGrid1", u"AbschlussGeschaeftsstellen.xls" }, {},
        {}, { u"wwDBGrid2", u"AbschlussMitarbeit.xls" }
    };
    const int seite = m_seiten->currentIndex();
    // The size is checked first, since index 5 would otherwise read past the five entries.
    if (seite >= int(std::size(exporte)) || !exporte[seite].first) {
        meldungen().information(
            u"Diese Seite bietet keinen Excel-Export; bitte wählen Sie die Abschluss-Statistik, "
            "die Geschäftsstellen oder die Statistik AbschlussMitarbeit."_s);
        return;
    }
    wwgridexcelexport(
        *gitter(QString::fromUtf16(exporte[seite].first)), QString::fromUtf16(exporte[seite].second), m_wege);
}

// One report needs the contracts ordered by KontaktErhvon. The order is set on the shared dataset,
// so the grid shows it too until the next refresh sorts by date again. A closed dataset is left
// alone.
void TAuswertungen::sortierungFuerBericht()
{
    if (m_berichte->currentText().trimmed() == auswertungen::nachKontaktgeber
        && DM2->tablequAbschluss->active())
        DM2->tablequAbschluss->setSort(u"KontaktErhvon, Vertragsdatum"_s);
}

// Fills the context and then calls the given verb, which must come last because it works with
// these values. The positions 1 to 5 are the same as in berichtMailen(); a change in one place
// belongs in the other too.
void TAuswertungen::bericht(void (TGF::*verb)())
{
    if (!GF)
        return;
    TDatensatzleiste::ausfuehren([this, verb] {
        sortierungFuerBericht();
        Berichtskontext &kontext = GF->berichte().kontext;
        // The box can be edited, so blanks around a typed name are removed;
        // sortierungFuerBericht() compares the name in the same way.
        kontext.berichtsname = m_berichte->currentText().trimmed();
        kontext.setBerichtsdaten(1, DM2->tablesysdat);
        kontext.setBerichtsdaten(2, DM2->tablequAbschluss);
        kontext.setBerichtsdaten(3, DM2->tablequabschlG);
        kontext.setBerichtsdaten(4, DM2->tableabschlgruppiertPSchl);
        kontext.setBerichtsdaten(5, m_mitarbeit);
        (GF->*verb)();
    });
}

// Sends the selected report by mail, with the mail editor if the settings ask for it and one is
// available.
void TAuswertungen::berichtMailen()
{
    if (!GF)
        return;
    TDatensatzleiste::ausfuehren([this] {
        sortierungFuerBericht();
        Dataset &einstellungen = *DM2->tablesysdat;
        oeffnenFallsNoetig(einstellungen);
        // maileditor can be unset, so it is tested before it is ever called. A missing settings
        // record means no editor.
        const bool mitEditor
            = !einstellungen.isEmpty() && einstellungen.value(u"MailPerOstrel"_s).toBool() && maileditor;
        const QString name = m_berichte->currentText().trimmed();
        Berichtsausgabe &ausgabe = GF->berichte();
        Berichtskontext &kontext = ausgabe.kontext;
        kontext.berichtsname = name;
        kontext.setBerichtsdaten(1, DM2->tablesysdat);
        kontext.setBerichtsdaten(2, DM2->tablequAbschluss);
        kontext.setBerichtsdaten(3, DM2->tablequabschlG);
        kontext.setBerichtsdaten(4, DM2->tableabschlgruppiertPSchl);
        kontext.setBerichtsdaten(5, m_mitarbeit);
        kontext.berichtsmailbetreff = u"Bericht aus Auswertungen-Kalvero: "_s + name;
        kontext.berichtsmailtext = u"Anbei senden wir Ihnen "_s;
        kontext.berichtsmailempfaenger = u"bitte noch eintragen"_s;
        // The flag has to be in the context before BerichtsVersand() runs.
        kontext.mailmiteditor = mitEditor ? 1 : 0;
        // Without the editor the work ends with BerichtsVersand(). With it, and only if that call
        // succeeded, the PDF file and display name are handed to the editor.
        if (!GF->BerichtsVersand() || !mitEditor)
            return;
        if (!maileditor(name, ausgabe.berichtspdfdatei(), ausgabe.berichtsanzeigename()))
            meldungen().error(u"Der Mail-Editor konnte nicht geöffnet werden."_s);
    });
}

// Loads dates and presets and runs the first query each time the program shows the window.
// Spontaneous events come from the window system, for example when a minimised window returns, and
// leave the view as it is.
void TAuswertungen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    TDatensatzleiste::ausfuehren([this] {
        Dataset &einstellungen = *DM2->tablesysdat;
        oeffnenFallsNoetig(einstellungen);
        const QDate heute = kalvero::Clock::today();
        // Defaults in the same order as the field names below, so i links the two: current month
        // first, then current year. They are only displayed, not stored.
        const QDate vorgaben[] { QDate(heute.year(), heute.month(), 1),
            QDate(heute.year(), heute.month(), heute.daysInMonth()), QDate(heute.year(), 1, 1),
            QDate(heute.year(), 12, 31) };
        int i = 0;
        for (const QString &feld : { u"DatumBeginnlfdMonat"_s, u"DatumEndelfdMonat"_s,
                 u"DatumBeginnlfdJahr"_s, u"DatumEndelfdJahr"_s }) {
            const QSignalBlocker still(m_sysdatDaten.value(feld));
            m_sysdatDaten.value(feld)->setDate(
                einstellungen.isEmpty() ? vorgaben[i] : datumAus(einstellungen.value(feld), vorgaben[i]));
            ++i;
        }
        voreinstellungenLaden();
    });
    // Every opening starts with the month. The button must be set before aktualisieren(), which
    // reads the checked id.
    m_zeitraum->button(int(Zeitraumwahl::Monat))->setChecked(true);
    aktualisieren();
    // If the window was closed on the monthly tab, this change also brings the upper panel back
    // through seiteGewechselt().
    m_seiten->setCurrentIndex(Statistik);
}

// Closes the datasets of DM2 along with the window's own two, so no result stays open behind a
// closed window. The next showEvent() opens them again, the monthly one only when its tab is
// visited.
void TAuswertungen::closeEvent(QCloseEvent *event)
{
    for (QueryDataset *menge :
        { DM2->tablequAbschlussSumme, DM2->tablequAbschluss, DM2->tablequabschlussgruppiert,
            DM2->tableabschlgruppiertPSchl, DM2->tablequabschlG, m_mitarbeit, m_monate })
        menge->close();
    QWidget::closeEvent(event);
}
