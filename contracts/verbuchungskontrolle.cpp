/*
 * Lists contracts whose commission is not yet booked, books them one at a time, and evaluates the
 * booked ones by date, by product and for the focus statistics. The free functions give the
 * datasets their SQL once, when the window is built; after that neuLaden binds the period of a
 * page, reopens its datasets and renews footer, formats and chart. The open list differs: it has
 * no period and works on two datasets owned by DM2. Showing the window reads the stored periods
 * before the first load; closing it saves pending rows first, then the periods, and closes the
 * datasets last.
 */
#include "contracts/verbuchungskontrolle.h"

#include "contacts/lists/listenfenster.h"
#include "contracts/auswertungshilfen.h"
#include "contracts/berichtsverben.h"
#include "contracts/nachladebox.h"
#include "contracts/vertragslistenfenster.h"
#include "core/common/einstellungsini.h"
#include "core/common/gf.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/excelexportwege.h"
#include "core/organisation/datensatzleiste.h"
#include "core/records/vertragsregeln.h"
#include "core/report/berichtsausgabe.h"
#include "core/report/berichtsnamen.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QRadioButton>
#include <QScopeGuard>
#include <QShowEvent>
#include <QSplitter>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>
#include <QValueAxis>

using namespace Qt::StringLiterals;
using kalvero::db::ColumnType;
using kalvero::db::Dataset;
using kalvero::db::QueryDataset;

namespace verbuchung {

namespace {

// Half open like a clock interval: zeitraumSetzen sets :bis to midnight after the last day. The
// text has no leading space and is meant to follow WHERE or AND.
const QString imZeitraum = u"Verbuchungsdatum >= :von AND Verbuchungsdatum < :bis"_s;
// A NULL amount fails this comparison just as 0 does. A contract booked with 0 therefore appears
// in the booked list, which filters by date alone, but not in the income and product statistics.
// The constant is built from the one above, so their order in the file must stay.
const QString eingegangen = u" FROM abschl WHERE ProvGebEuro <> 0 AND "_s + imZeitraum;

// Sums and other computed columns carry no declared type in SQLite, so their types are stated by
// name.
void alsZahl(QueryDataset &daten, const QStringList &spalten, ColumnType typ = ColumnType::Double)
{
    for (const QString &spalte : spalten)
        daten.setColumnType(spalte, typ);
}

} // namespace

// Has to run for each dataset before it is opened, as the statements all contain both parameters.
// A period up to 31.03. binds 01.04. at 00:00, so a booking with a time on the last day still
// counts.
void zeitraumSetzen(QueryDataset &daten, const Zeitraum &zeitraum)
{
    daten.setParam(u"von"_s, QDateTime(zeitraum.von, QTime(0, 0)));
    daten.setParam(u"bis"_s, QDateTime(zeitraum.bis.addDays(1), QTime(0, 0)));
}

// List and totals share one condition, so the footer covers exactly the listed rows. S1 to S5 are
// turnover, commission, booked commission, difference and bank commission; neuLaden reads them by
// these names. Nummer gives rows of the same day a fixed order.
void verbuchteSetzen(QueryDataset &liste, QueryDataset &summen)
{
    liste.setSql(u"SELECT * FROM abschl WHERE "_s + imZeitraum + u" ORDER BY Verbuchungsdatum, Nummer"_s);
    summen.setSql(u"SELECT SUM(UmsatzEuro) AS S1, SUM(ProvEuro) AS S2, SUM(ProvGebEuro) AS S3,"
                  " SUM(DifferenzEUR) AS S4, SUM(ProvBankEUR) AS S5 FROM abschl WHERE "_s
        + imZeitraum);
    alsZahl(summen, { u"S1"_s, u"S2"_s, u"S3"_s, u"S4"_s, u"S5"_s });
}

// One row per booking date plus a single row over all of them, built from the same sum text so
// that both have the same columns. As buchen stores the date at midnight, what it books on one day
// falls into one group.
void einnahmenSetzen(QueryDataset &einnahmen, QueryDataset &summe)
{
    const QString summen
        = u"SUM(UmsatzEuro) AS Umsatz, SUM(Bewertung) AS Bewertungen, SUM(ProvGebEuro) AS Provision"_s;
    einnahmen.setSql(u"SELECT Verbuchungsdatum, "_s + summen + eingegangen
        + u" GROUP BY Verbuchungsdatum ORDER BY Verbuchungsdatum"_s);
    summe.setSql(u"SELECT "_s + summen + eingegangen);
    for (QueryDataset *daten : { &einnahmen, &summe })
        alsZahl(*daten, { u"Umsatz"_s, u"Bewertungen"_s, u"Provision"_s });
}

// The same sums at three levels: product, product group and the whole period. COUNT(UmsatzEuro)
// skips contracts whose turnover is NULL, so the number can be lower than the number of rows.
void statistikSetzen(QueryDataset &produkte, QueryDataset &gruppen, QueryDataset &summe)
{
    const QString summen = u"COUNT(UmsatzEuro) AS Anzahl, SUM(UmsatzEuro) AS Umsatz,"
                           " SUM(ProvGebEuro) AS ProvisionGebucht, SUM(Bewertung) AS Bewertung"_s;
    produkte.setSql(u"SELECT Produktgruppe, PGText, Produktschluessel, Beschreibung, "_s + summen
        + eingegangen
        + u" GROUP BY Produktgruppe, PGText, Produktschluessel, Beschreibung"
          " ORDER BY Produktgruppe, PGText, Produktschluessel, Beschreibung"_s);
    gruppen.setSql(u"SELECT Produktgruppe, PGText, "_s + summen + eingegangen
        + u" GROUP BY Produktgruppe, PGText ORDER BY Produktgruppe, PGText"_s);
    summe.setSql(u"SELECT "_s + summen + eingegangen);
    for (QueryDataset *daten : { &produkte, &gruppen, &summe }) {
        alsZahl(*daten, { u"Umsatz"_s, u"ProvisionGebucht"_s, u"Bewertung"_s });
        // The count is a whole number, so it is declared apart from the sums.
        alsZahl(*daten, { u"Anzahl"_s }, ColumnType::Long);
    }
}

// Splits the groups by calendar year as well: a period from 01.07.2023 to 30.06.2024 can give the
// same product group twice, once for 2023 and once for 2024.
void focusSetzen(QueryDataset &gruppen, QueryDataset &summe)
{
    const QString summen = u"SUM(UmsatzEuro) AS Umsatz, SUM(ProvGebEuro) AS ProvisionGebucht,"
                           " SUM(Bewertung) AS Bewertung"_s;
    const QString focus = eingegangen + u" AND FocusStatistik = TRUE"_s;
    // %1 stands in three places, and a single arg() call replaces them all. That keeps the
    // selected, grouped and sorted expressions identical in either SQL dialect.
    const QString jahr = u"SELECT %1 AS Jahr, Produktgruppe, PGText, "_s + summen + focus
        + u" GROUP BY %1, Produktgruppe, PGText ORDER BY %1, Produktgruppe, PGText"_s;
    // SQLite's expression comes first, PostgreSQL's second. Both are cast to an integer, so Jahr
    // reads as a number in either engine.
    gruppen.setSql(jahr.arg(u"CAST(strftime('%Y', Verbuchungsdatum) AS INTEGER)"_s),
        jahr.arg(u"CAST(EXTRACT(YEAR FROM Verbuchungsdatum) AS integer)"_s));
    summe.setSql(u"SELECT "_s + summen + focus);
    for (QueryDataset *daten : { &gruppen, &summe })
        alsZahl(*daten, { u"Umsatz"_s, u"ProvisionGebucht"_s, u"Bewertung"_s });
    alsZahl(gruppen, { u"Jahr"_s }, ColumnType::Long);
}

// Works on the current row; the caller makes sure there is one. An edit already under way is not
// started again, so what the user has typed is saved together with the booking.
void buchen(Dataset &offen, const QDate &buchungsdatum)
{
    if (offen.state() == kalvero::db::DatasetState::Browse)
        offen.edit();
    if (!offen.value(u"Abgerechnet"_s).toBool())
        offen.setValue(u"Abgerechnet"_s, true);
    const QVariant provision = offen.value(u"ProvEuro"_s);
    // A missing commission is booked as 0, so the amount is not NULL afterwards. With a commission
    // of 120.50 the booked amount becomes 120.50 too.
    offen.setValue(u"ProvGebEuro"_s, provision.isNull() ? QVariant(0.0) : provision);
    // Midnight matches the period comparison and keeps the bookings of one day in one group of the
    // income statistics.
    offen.setValue(u"Verbuchungsdatum"_s, QDateTime(buchungsdatum, QTime(0, 0)));
    offen.post();
}

// Starts from the periods passed in and replaces them one by one, so what was read before a
// failure is kept. If the third of four is invalid, the first two come from the ini and the last
// two stay unchanged.
QList<Zeitraum> zeitraeumeLesen(const Einstellungsini &ini, const QList<Zeitraum> &bisher, const QDate &heute)
{
    QList<Zeitraum> zeitraeume = bisher;
    try {
        // The ini counts its periods from 1, the list from 0.
        for (int bereich = 1; bereich <= zeitraeume.size(); ++bereich) {
            const QDateTime von = ini.lesen(einstellung::pickdatumvon(bereich, heute));
            const QDateTime bis = ini.lesen(einstellung::pickdatumbis(bereich, heute));
            // A period is taken over only with both ends, so a stored start is not combined with
            // an end from elsewhere.
            if (!von.isValid() || !bis.isValid())
                break;
            zeitraeume[bereich - 1] = { von.date(), bis.date() };
        }
    } catch (const std::exception &) {
        // An unreadable file leaves the pickers as they are, without a message.
    }
    return zeitraeume;
}

// Counterpart of zeitraeumeLesen with the same keys and numbering. The dates are written with a
// time of midnight because they are read back as date and time.
void zeitraeumeSchreiben(Einstellungsini &ini, const QList<Zeitraum> &zeitraeume, const QDate &heute)
{
    try {
        for (int bereich = 1; bereich <= zeitraeume.size(); ++bereich) {
            const Zeitraum &zeitraum = zeitraeume.at(bereich - 1);
            ini.schreiben(einstellung::pickdatumvon(bereich, heute), QDateTime(zeitraum.von, QTime(0, 0)));
            ini.schreiben(einstellung::pickdatumbis(bereich, heute), QDateTime(zeitraum.bis, QTime(0, 0)));
        }
    } catch (const std::exception &) {
        // A settings file that cannot be written keeps the periods of this run only.
    }
}

} // namespace verbuchung

namespace {

const QString geld = u"#,##0.00 €"_s;

// The German format is fixed and does not follow the system settings: 1234.5 becomes 1.234,50. A
// NULL value, such as the sum over no rows, becomes 0,00.
QString betrag(const QVariant &wert, int stellen = 2)
{
    return QLocale(QLocale::German, QLocale::Germany).toString(wert.toDouble(), 'f', stellen);
}

// PostgreSQL gives the names of computed columns in lower case; their titles keep the spelling.
void titelSetzen(Dataset &daten)
{
    // One list of names serves all queries; a name the dataset does not have is skipped.
    for (const QString &name : { u"Anzahl"_s, u"Umsatz"_s, u"Bewertung"_s, u"Bewertungen"_s, u"Provision"_s,
             u"ProvisionGebucht"_s, u"Jahr"_s })
        if (kalvero::db::Field *feld = daten.findField(name))
            feld->setDisplayLabel(name);
}

// The pages with a period, in the order of the ini's periods.
constexpr TVerbuchungskontrolle::Seite periodenseiten[] { TVerbuchungskontrolle::Verbuchte,
    TVerbuchungskontrolle::Statistik, TVerbuchungskontrolle::Einnahmen, TVerbuchungskontrolle::Focus };

} // namespace

// Builds in a fixed order: footer labels and datasets first, then their SQL, then the pages, which
// take both from m_fuss and m_daten.
TVerbuchungskontrolle::TVerbuchungskontrolle(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_seiten(new QTabWidget)
    , m_wege(programmExportwege(this))
{
    setObjectName(u"Verbuchungskontrolle"_s);
    setWindowTitle(u"Verbuchungskontrolle"_s);
    // One label per page; the value of the page serves as index into m_fuss.
    for (int i = 0; i <= Focus; ++i) {
        auto *fuss = new QLabel;
        fuss->setObjectName(u"labelFuss%1"_s.arg(i));
        m_fuss.append(fuss);
    }
    // These two belong to DM2 and are only registered here. They are found by name like the
    // window's own datasets, and closeEvent closes them along with the rest.
    m_daten.insert(u"tableverbkontr"_s, DM2->tableverbkontr);
    m_daten.insert(u"VerbKontrSumme"_s, DM2->VerbKontrSumme);
    for (const QString &name :
        { u"tableVerbuchte"_s, u"querySummenVerbuchte"_s, u"tableEinnahmen"_s, u"querySumEinnahmen"_s,
            u"queryVNP"_s, u"queryVNG"_s, u"querysvng"_s, u"queryFocusG"_s, u"queryFocusS"_s })
        datenmenge(name);
    // The statements stay the same for the life of the window; later loads change only the two
    // period parameters.
    verbuchung::verbuchteSetzen(*daten(u"tableVerbuchte"_s), *daten(u"querySummenVerbuchte"_s));
    verbuchung::einnahmenSetzen(*daten(u"tableEinnahmen"_s), *daten(u"querySumEinnahmen"_s));
    verbuchung::statistikSetzen(*daten(u"queryVNP"_s), *daten(u"queryVNG"_s), *daten(u"querysvng"_s));
    verbuchung::focusSetzen(*daten(u"queryFocusG"_s), *daten(u"queryFocusS"_s));
    // An edit in the booked list is a contract save: rounded commissions, the open rest, the
    // liability and the reserve as everywhere else.
    daten(u"tableVerbuchte"_s)->setUpdateTable(u"abschl"_s);
    daten(u"tableVerbuchte"_s)->beforePost = [](Dataset &vertrag) {
        vertragVorDemSpeichern(vertrag, kalvero::Clock::today());
        pw().planungaktuell = false;
    };

    m_seiten->setObjectName(u"PageControl1"_s);
    // The tab index is converted straight into a Seite when a page is loaded, so the tabs must be
    // added in the order of that enum.
    m_seiten->addTab(offeneSeite(), u"Liste der noch nicht verbuchten Provisionen"_s);
    m_seiten->addTab(einnahmenSeite(), u"Statistik der Einnahmen"_s);
    m_seiten->addTab(verbuchteSeite(), u"Liste der verbuchten Provisionen"_s);
    m_seiten->addTab(statistikSeite(), u"Statistik verbuchter Provisionen"_s);
    m_seiten->addTab(focusSeite(), u"FocusStatistik"_s);
    // Connected only now, because adding the first tab already emits this signal and would load
    // data during construction.
    connect(m_seiten, &QTabWidget::currentChanged, this,
        [this](int seite) { TDatensatzleiste::ausfuehren([this, seite] { neuLaden(Seite(seite)); }); });
    auto *spalte = new QVBoxLayout(this);
    spalte->addWidget(m_seiten);
    resize(1240, 720);
    if (GF)
        GF->translation(this);
}

TVerbuchungskontrolle::~TVerbuchungskontrolle() = default;

// The window becomes the parent and frees the dataset; the name serves both as object name and as
// key in m_daten.
QueryDataset *TVerbuchungskontrolle::datenmenge(const QString &name)
{
    auto *neu = new QueryDataset(DM2->ADOConnection1, this);
    neu->setObjectName(name);
    m_daten.insert(name, neu);
    return neu;
}

// Gives a null pointer for a name that was never registered. The loading code uses the result
// without a test, so the names there must match those of the constructor.
QueryDataset *TVerbuchungskontrolle::daten(const QString &name) const
{
    return m_daten.value(name);
}

QTableView *TVerbuchungskontrolle::gitter(const QString &name) const
{
    return m_gitter.value(name);
}

QDateEdit *TVerbuchungskontrolle::von(Seite seite) const
{
    return m_perioden.value(seite).von;
}

QDateEdit *TVerbuchungskontrolle::bis(Seite seite) const
{
    return m_perioden.value(seite).bis;
}

// The model belongs to the window, the grid to the page whose layout takes it. The entry in
// m_gitter lets the export buttons and spaltenAnpassen find the grid by name.
QTableView *TVerbuchungskontrolle::gitterBauen(const QString &name, Dataset *daten, bool bearbeitbar)
{
    auto *neu = new QTableView;
    neu->setObjectName(name);
    gitterBinden(*neu, *new kalvero::db::DatasetModel(daten, this), bearbeitbar);
    ersteZeilenMessen(*neu);
    m_gitter.insert(name, neu);
    return neu;
}

// Builds both pickers in one loop through pointers to the two members, then stores the pair under
// its page. Afterwards zeitraum() can be asked for that page.
QWidget *TVerbuchungskontrolle::periodeBauen(Seite seite)
{
    auto *zeile = new QWidget;
    auto *reihe = new QHBoxLayout(zeile);
    reihe->setContentsMargins(0, 0, 0, 0);
    reihe->addWidget(new QLabel(u"Datum von / bis:"_s));
    Periode periode;
    const QDate heute = kalvero::Clock::today();
    for (QDateEdit **picker : { &periode.von, &periode.bis }) {
        *picker = new QDateEdit;
        (*picker)->setCalendarPopup(true);
        (*picker)->setDisplayFormat(u"dd.MM.yyyy"_s);
        reihe->addWidget(*picker);
        // Fires when the user finishes an entry, not on setDate, so presetting the dates does not
        // load the page.
        connect(*picker, &QDateEdit::editingFinished, this,
            [this, seite] { TDatensatzleiste::ausfuehren([this, seite] { neuLaden(seite); }); });
    }
    periode.von->setObjectName(u"pickdatumvon%1"_s.arg(seite));
    periode.bis->setObjectName(u"pickdatumbis%1"_s.arg(seite));
    // The whole current year is the default; showEvent passes it on as the fallback for periods
    // that cannot be read.
    periode.von->setDate(QDate(heute.year(), 1, 1));
    periode.bis->setDate(QDate(heute.year(), 12, 31));
    m_perioden.insert(seite, periode);
    reihe->addStretch(1);
    return zeile;
}

QWidget *TVerbuchungskontrolle::seitenleiste(
    Seite seite, const QString &bericht, const QList<std::pair<QString, QString>> &exporte)
{
    auto *leiste = new QToolBar;
    leiste->setToolButtonStyle(Qt::ToolButtonTextOnly);
    connect(leiste->addAction(u"Hilfe"_s), &QAction::triggered, this, [] {
        if (GF)
            GF->hilfeaufruf(u"verbuchungskontrolle.htm"_s);
    });
    connect(leiste->addAction(u"aktualisieren"_s), &QAction::triggered, this,
        [this, seite] { TDatensatzleiste::ausfuehren([this, seite] { neuLaden(seite); }); });
    // The parameter hides the method of the same name, hence the explicit this.
    berichtsverbenAnfuegen(
        *leiste, this, [this, seite, bericht](Berichtsaufruf v) { this->bericht(seite, bericht, v); });
    // With several exports each button needs a name of its own, taken from the file name without
    // its four-character ending: StatistikVerbuchteGP.xls becomes "Excel-Export
    // StatistikVerbuchteGP".
    for (const auto &[gittername, datei] : exporte) {
        QAction *export_ = leiste->addAction(exporte.size() > 1 ? u"Excel-Export %1"_s.arg(datei.chopped(4))
                                                                : u"Bericht in Excel exportieren"_s);
        // Grid name and file name are copied into the lambda, since the list passed in no longer
        // exists at the click. The grid is looked up only then, because the toolbar is built
        // before it.
        connect(export_, &QAction::triggered, this,
            [this, g = gittername, d = datei] { wwgridexcelexport(*gitter(g), d, m_wege); });
    }
    connect(leiste->addAction(u"Schließen"_s), &QAction::triggered, this, &QWidget::close);
    return leiste;
}

QWidget *TVerbuchungskontrolle::offeneSeite()
{
    auto *seite = new QWidget;
    auto *spalte = new QVBoxLayout(seite);
    auto *navigation = new TDatensatzleiste(
        { Datensatzknopf::Erster, Datensatzknopf::Vorheriger, Datensatzknopf::Naechster,
            Datensatzknopf::Letzter, Datensatzknopf::Uebernehmen },
        this, TDatensatzleiste::Beschriftung::Text);
    // Navigation, grid and booking share this dataset, so the buttons move the row that buchen
    // works on.
    navigation->setDataset(DM2->tableverbkontr);
    QAction *buchen = navigation->aktion(u"verbuchen"_s);
    buchen->setObjectName(u"actVerbuchen"_s);
    buchen->setToolTip(u"Klicken um einen Position als verbucht zu markieren"_s);
    connect(buchen, &QAction::triggered, this, &TVerbuchungskontrolle::buchen);
    spalte->addWidget(navigation);
    spalte->addWidget(seitenleiste(Offen, berichtsnamen::verbuchungskontrolle, {}));

    auto *einstellungen = new QHBoxLayout;
    auto *datum = new QGroupBox(u"Datum mit dem die Verbuchung auf Knopfdruck erfolgen soll:"_s);
    auto *datumReihe = new QHBoxLayout(datum);
    m_buchungsdatum = new QDateEdit;
    m_buchungsdatum->setObjectName(u"DatumVerbuchungskontrolle"_s);
    m_buchungsdatum->setCalendarPopup(true);
    m_buchungsdatum->setDisplayFormat(u"dd.MM.yyyy"_s);
    m_buchungsdatum->setToolTip(
        u"Hier können Sie das Datum für die Bearbeitung der Verbuchungskontrolle voreinstellen"_s);
    // Stores the date in the settings row, which buchen prefers to the picker. Without an open,
    // filled settings dataset nothing is stored, and buchen falls back on the picker.
    connect(m_buchungsdatum, &QDateEdit::editingFinished, this, [this] {
        TDatensatzleiste::ausfuehren([this] {
            Dataset &einstellung = *DM2->tablesysdat;
            if (!einstellung.active() || einstellung.isEmpty())
                return;
            einstellung.edit();
            einstellung.setValue(
                u"DatumVerbuchungskontrolle"_s, QDateTime(m_buchungsdatum->date(), QTime(0, 0)));
            einstellung.post();
        });
    });
    datumReihe->addWidget(m_buchungsdatum);
    datumReihe->addWidget(new QLabel(u"sämtliche Verbuchungen erfolgen über dieses Datum"_s));
    einstellungen->addWidget(datum);
    auto *auswahl = new QGroupBox(u"Selektionseinstellung"_s);
    auto *auswahlSpalte = new QVBoxLayout(auswahl);
    m_auswahl = new QButtonGroup(this);
    // The position is also the button's id: 0 limits the list to settled contracts, 1 shows all.
    // The loading code asks for checkedId() == 0, so the order of the texts carries meaning.
    const QString texte[] { u"nur abgerechnete Geschäfte ohne geleistete Provisionszahlung"_s,
        u"alle Geschäfte ohne geleistete Provisionszahlung "_s };
    for (int i = 0; i < 2; ++i) {
        auto *knopf = new QRadioButton(texte[i]);
        knopf->setObjectName(u"radioSelektion%1"_s.arg(i));
        m_auswahl->addButton(knopf, i);
        auswahlSpalte->addWidget(knopf);
    }
    // The preselection happens in code, and idClicked reports only clicks, so it does not cause a
    // load.
    m_auswahl->button(1)->setChecked(true);
    connect(m_auswahl, &QButtonGroup::idClicked, this,
        [this] { TDatensatzleiste::ausfuehren([this] { neuLaden(Offen); }); });
    einstellungen->addWidget(auswahl);
    auto *suche = new QVBoxLayout;
    suche->addWidget(new QLabel(u"Schnellsuche nach Kundenname:"_s));
    m_schnellsuche = new Nachladebox;
    m_schnellsuche->setObjectName(u"comboSchnellsuche"_s);
    m_schnellsuche->setMinimumContentsLength(28);
    // Sorts the list by name and then moves to the first match, so the contracts of one person
    // stand together. The sort is set only if it differs, and neuLaden keeps it on later loads.
    connect(m_schnellsuche, &QComboBox::activated, this, [this](int index) {
        TDatensatzleiste::ausfuehren([this, index] {
            Dataset &offen = *DM2->tableverbkontr;
            // The two name parts come from the entry's data and not from its text, because a name
            // that contains a comma could not be split again.
            const QStringList name = m_schnellsuche->itemData(index).toStringList();
            if (offen.sort() != u"Nachname, Vorname"_s)
                offen.setSort(u"Nachname, Vorname"_s);
            if (name.size() == 2)
                offen.locate({ u"Nachname"_s, u"Vorname"_s }, { name.at(0), name.at(1) });
        });
    });
    suche->addWidget(m_schnellsuche);
    einstellungen->addLayout(suche);
    spalte->addLayout(einstellungen);
    QTableView *offen = gitterBauen(u"wwDBGrid3"_s, DM2->tableverbkontr, true);
    // The contact comes from the dataset's current record, not from the index that the signal
    // supplies.
    connect(offen, &QTableView::doubleClicked, this,
        [] { auswertung::kontaktBriefeOeffnen(DM2->tableverbkontr->value(u"Referenz"_s)); });
    spalte->addWidget(offen, 1);
    spalte->addWidget(m_fuss.at(Offen));
    return seite;
}

// The grid shows the sums per booking date, the chart their commissions. The view starts without
// data; diagrammZeigen gives it a chart with each load of the page.
QWidget *TVerbuchungskontrolle::einnahmenSeite()
{
    auto *seite = new QWidget;
    auto *spalte = new QVBoxLayout(seite);
    spalte->addWidget(
        seitenleiste(Einnahmen, berichtsnamen::einnahmen, { { u"wwDBGrid11"_s, u"Einnahmen.xls"_s } }));
    spalte->addWidget(periodeBauen(Einnahmen));
    auto *teilung = new QSplitter;
    auto *tabelle
        = new QGroupBox(u"Tabellenansicht der monatlichen Einnahmen (Gruppierung nach Verbuchungsdatum)"_s);
    auto *tabelleSpalte = new QVBoxLayout(tabelle);
    tabelleSpalte->addWidget(gitterBauen(u"wwDBGrid11"_s, daten(u"tableEinnahmen"_s), false), 1);
    tabelleSpalte->addWidget(m_fuss.at(Einnahmen));
    teilung->addWidget(tabelle);
    auto *grafik = new QGroupBox(u"graphische Darstellung der monatlichen Einnahmen"_s);
    auto *grafikSpalte = new QVBoxLayout(grafik);
    auto *ansicht = new QChartView;
    ansicht->setObjectName(u"DBChart1"_s);
    ansicht->setRenderHint(QPainter::Antialiasing);
    m_diagramm = ansicht;
    grafikSpalte->addWidget(ansicht);
    teilung->addWidget(grafik);
    spalte->addWidget(teilung, 1);
    return seite;
}

QWidget *TVerbuchungskontrolle::verbuchteSeite()
{
    auto *seite = new QWidget;
    auto *spalte = new QVBoxLayout(seite);
    auto *navigation = new TDatensatzleiste(
        { Datensatzknopf::Erster, Datensatzknopf::Vorheriger, Datensatzknopf::Naechster,
            Datensatzknopf::Letzter, Datensatzknopf::Uebernehmen },
        this, TDatensatzleiste::Beschriftung::Text);
    // Saving through this bar or the grid ends in the same dataset, so the beforePost handler of
    // the constructor applies to both.
    navigation->setDataset(daten(u"tableVerbuchte"_s));
    spalte->addWidget(navigation);
    spalte->addWidget(
        seitenleiste(Verbuchte, berichtsnamen::listeVerbuchte, { { u"wwDBGrid1"_s, u"Verbuchte.xls"_s } }));
    spalte->addWidget(periodeBauen(Verbuchte));
    QTableView *liste = gitterBauen(u"wwDBGrid1"_s, daten(u"tableVerbuchte"_s), true);
    connect(liste, &QTableView::doubleClicked, this,
        [this] { auswertung::kontaktBriefeOeffnen(daten(u"tableVerbuchte"_s)->value(u"Referenz"_s)); });
    spalte->addWidget(liste, 1);
    spalte->addWidget(m_fuss.at(Verbuchte));
    return seite;
}

// Products above, product groups below, both for one period. As there are two exports, the buttons
// carry the file names.
QWidget *TVerbuchungskontrolle::statistikSeite()
{
    auto *seite = new QWidget;
    auto *spalte = new QVBoxLayout(seite);
    spalte->addWidget(seitenleiste(Statistik, berichtsnamen::statistikVerbuchte,
        { { u"wwDBGrid2"_s, u"StatistikVerbuchteGP.xls"_s },
            { u"wwDBGrid4"_s, u"StatistikVerbuchteGruppe.xls"_s } }));
    spalte->addWidget(periodeBauen(Statistik));
    auto *teilung = new QSplitter(Qt::Vertical);
    teilung->addWidget(gitterBauen(u"wwDBGrid2"_s, daten(u"queryVNP"_s), false));
    teilung->addWidget(gitterBauen(u"wwDBGrid4"_s, daten(u"queryVNG"_s), false));
    spalte->addWidget(teilung, 1);
    spalte->addWidget(m_fuss.at(Statistik));
    return seite;
}

// Only the grouped rows have a grid; the total in queryFocusS serves the footer alone.
QWidget *TVerbuchungskontrolle::focusSeite()
{
    auto *seite = new QWidget;
    auto *spalte = new QVBoxLayout(seite);
    spalte->addWidget(
        seitenleiste(Focus, berichtsnamen::focusStatistik, { { u"wwDBGrid5"_s, u"FocusStatistik.xls"_s } }));
    spalte->addWidget(periodeBauen(Focus));
    spalte->addWidget(gitterBauen(u"wwDBGrid5"_s, daten(u"queryFocusG"_s), false), 1);
    spalte->addWidget(m_fuss.at(Focus));
    return seite;
}

// Valid only for pages with a period: Offen has no pickers, which is why neuLaden and bericht
// treat it separately before they call this.
verbuchung::Zeitraum TVerbuchungskontrolle::zeitraum(Seite seite) const
{
    const Periode periode = m_perioden.value(seite);
    return { periode.von->date(), periode.bis->date() };
}

// Lists the periods in the order of periodenseiten, which gives the numbers in the ini: Verbuchte
// is 1, Statistik 2, Einnahmen 3 and Focus 4. This is not the order of the tabs, and changing it
// would assign stored periods to other pages.
QList<verbuchung::Zeitraum> TVerbuchungskontrolle::zeitraeume() const
{
    QList<verbuchung::Zeitraum> liste;
    for (const Seite seite : periodenseiten)
        liste.append(zeitraum(seite));
    return liste;
}

// Every load of a page passes through here: tab change, new period, refresh button, selection and
// showing the window. Offen takes the first branch and returns; the other pages share the helper,
// the footer and the report variables.
void TVerbuchungskontrolle::neuLaden(Seite seite)
{
    // Closes, binds the period of this page and reopens. The titles are set after each opening,
    // when the fields of the result are there.
    const auto neuOeffnen = [this, seite](std::initializer_list<const char16_t *> namen) {
        for (const char16_t *name : namen) {
            QueryDataset *menge = daten(QString::fromUtf16(name));
            menge->close();
            verbuchung::zeitraumSetzen(*menge, zeitraum(seite));
            menge->open();
            titelSetzen(*menge);
        }
    };
    if (seite == Offen) {
        const bool nurAbgerechnete = m_auswahl->checkedId() == 0;
        Dataset &offen = *DM2->tableverbkontr;
        // Closed before the statement is exchanged, since the selection decides which SQL the list
        // runs on.
        offen.close();
        DM2->tableverbkontr->setSql(TDM2::verbuchungskontrolleSql(nurAbgerechnete));
        // In pages in the statement's order; a sort the user chose (a column, the quick search) stays.
        if (offen.sort().isEmpty())
            offen.setSort(u"Buchungsfolge, Nachname"_s);
        // The grid takes the list's columns once, with the order column hidden and the formats set.
        {
            offen.disableControls();
            // The guard also runs if opening or a field access throws, so the grid is not left cut
            // off from its dataset.
            const auto zeigen = qScopeGuard([&offen] { offen.enableControls(); });
            offen.open();
            offen.field(u"Buchungsfolge"_s).setVisible(false);
            for (const QString &feld : { u"UmsatzEuro"_s, u"ProvEuro"_s, u"DifferenzEUR"_s, u"ProvGebEuro"_s })
                offen.field(feld).setDisplayFormat(geld);
        }
        // The names of the open list are read when the quick search is opened.
        m_schnellsuche->clear();
        // The selection is captured by value, so the names offered later match the list loaded
        // now. Together with the clearing above this discards the names of an earlier selection.
        m_schnellsuche->vorDemOeffnen = [this, nurAbgerechnete] { schnellsucheFuellen(nurAbgerechnete); };
        fussOffen();
        spaltenAnpassen();
        // The open list has no period, so the report variables stay untouched.
        return;
    }
    const QString von = zeitraum(seite).von.toString(u"dd.MM.yyyy"_s);
    const QString bis = zeitraum(seite).bis.toString(u"dd.MM.yyyy"_s);
    QStringList fuss;
    switch (seite) {
    case Einnahmen: {
        neuOeffnen({ u"querySumEinnahmen", u"tableEinnahmen" });
        Dataset &summe = *daten(u"querySumEinnahmen"_s);
        // A total without GROUP BY gives one row even if nothing was booked; betrag then shows its
        // NULL sums as 0.
        fuss << u"Umsatz: %1 €"_s.arg(betrag(summe.value(u"Umsatz"_s)))
             << u"Bewertungen: %1"_s.arg(betrag(summe.value(u"Bewertungen"_s), 0))
             << u"Provision: %1 €"_s.arg(betrag(summe.value(u"Provision"_s)));
        // The footer has its figures as text now, and no grid or report of this window uses this
        // total, so it is closed straight away.
        summe.close();
        for (const QString &feld : { u"Umsatz"_s, u"Provision"_s })
            daten(u"tableEinnahmen"_s)->field(feld).setDisplayFormat(geld);
        // Needs tableEinnahmen open, as the chart is drawn from its rows.
        diagrammZeigen();
        break;
    }
    case Verbuchte: {
        neuOeffnen({ u"querySummenVerbuchte", u"tableVerbuchte" });
        Dataset &summe = *daten(u"querySummenVerbuchte"_s);
        fuss << u"Umsatz: %1"_s.arg(betrag(summe.value(u"S1"_s)))
             << u"Provision: %1"_s.arg(betrag(summe.value(u"S2"_s)))
             << u"verbucht: %1"_s.arg(betrag(summe.value(u"S3"_s)))
             << u"Differenz: %1"_s.arg(betrag(summe.value(u"S4"_s)))
             << u"Bankprovision: %1"_s.arg(betrag(summe.value(u"S5"_s)));
        for (const QString &feld :
            { u"UmsatzEuro"_s, u"ProvEuro"_s, u"ProvGebEuro"_s, u"DifferenzEUR"_s, u"ProvBankEUR"_s })
            daten(u"tableVerbuchte"_s)->field(feld).setDisplayFormat(geld);
        break;
    }
    case Statistik: {
        // querysvng stays open after the footer is written: berichtsdaten hands it to the reports
        // in slot 7.
        neuOeffnen({ u"querysvng", u"queryVNG", u"queryVNP" });
        Dataset &summe = *daten(u"querysvng"_s);
        fuss << u"Anzahl: %1"_s.arg(betrag(summe.value(u"Anzahl"_s)))
             << u"Umsatz: %1"_s.arg(betrag(summe.value(u"Umsatz"_s)))
             << u"Provision gebucht: %1"_s.arg(betrag(summe.value(u"ProvisionGebucht"_s)))
             << u"Bewertung: %1"_s.arg(betrag(summe.value(u"Bewertung"_s)));
        break;
    }
    case Focus: {
        neuOeffnen({ u"queryFocusS", u"queryFocusG" });
        Dataset &summe = *daten(u"queryFocusS"_s);
        fuss << u"Umsatz: %1"_s.arg(betrag(summe.value(u"Umsatz"_s)))
             << u"Provision gebucht: %1"_s.arg(betrag(summe.value(u"ProvisionGebucht"_s)))
             << u"Bewertung: %1"_s.arg(betrag(summe.value(u"Bewertung"_s)));
        summe.close();
        break;
    }
    // Offen has already returned above; the case only keeps the switch complete.
    case Offen:
        break;
    }
    m_fuss.at(seite)->setText(fuss.join(u"    "_s));
    spaltenAnpassen();
    if (GF) {
        GF->berichte().kontext.setBerichtsvariable(1, von);
        GF->berichte().kontext.setBerichtsvariable(2, bis);
    }
}

void TVerbuchungskontrolle::spaltenAnpassen()
{
    // Each grid fits its columns to the content of its first load; a layout the user saved is
    // laid over it once the window shows, and later loads keep the widths.
    for (auto it = m_gitter.cbegin(); it != m_gitter.cend(); ++it) {
        // A grid without columns has not been loaded yet. It is passed over without being marked,
        // so its own first load still fits it. At the first load of one page this applies to the
        // grids of pages not opened so far.
        if (m_angepasst.contains(it.key()) || it.value()->model()->columnCount() == 0)
            continue;
        wwgridautosize(*it.value());
        m_angepasst.insert(it.key());
    }
}

// Runs when the box is opened and expects it empty, which neuLaden sees to: addItems appends, and
// the data is then assigned by position from 0.
void TVerbuchungskontrolle::schnellsucheFuellen(bool nurAbgerechnete)
{
    QStringList texte;
    QList<QVariant> namen;
    // Wraps the statement of the open list as a subquery, so both have the same conditions.
    // section() keeps the text before the first " ORDER BY", so that statement may contain it only
    // at its end. DISTINCT leaves one entry for a person with several contracts.
    QSqlQuery zeilen = DM2->ADOConnection1->exec(u"SELECT DISTINCT Nachname, Vorname FROM ("_s
        + TDM2::verbuchungskontrolleSql(nurAbgerechnete).section(u" ORDER BY"_s, 0, 0)
        + u") offen ORDER BY Nachname, Vorname"_s);
    while (zeilen.next()) {
        const QString nachname = zeilen.value(0).toString();
        const QString vorname = zeilen.value(1).toString();
        texte << u"%1, %2"_s.arg(nachname, vorname);
        // Kept next to the text at the same position, so that the quick search can look for both
        // parts exactly.
        namen << QStringList { nachname, vorname };
    }
    // The entries are inserted at once (one row insertion for the model), then given their names.
    m_schnellsuche->addItems(texte);
    for (qsizetype i = 0; i < namen.size(); ++i)
        m_schnellsuche->setItemData(int(i), namen.at(i));
}

// Called after a load and after each booking. The statement is set anew every time because it
// depends on the selection, and the sums come from the database, not from the pages of the list
// that happen to be read.
void TVerbuchungskontrolle::fussOffen()
{
    QueryDataset &summe = *DM2->VerbKontrSumme;
    summe.close();
    summe.setSql(TDM2::verbKontrSummeSql(m_auswahl->checkedId() == 0));
    summe.open();
    const QLocale deutsch(QLocale::German, QLocale::Germany);
    const auto waehrung = [&](const QString &feld) {
        // Formats in German independently of the system: 1234.5 becomes 1.234,50 € and a NULL sum
        // 0,00 €.
        return deutsch.toCurrencyString(summe.value(feld).toDouble(), u"€"_s, 2);
    };
    m_fuss.at(Offen)->setText(u"Umsatz: %1    Provision: %2    offen: %3    verbucht: %4"_s.arg(
        waehrung(u"Umsatz"_s), waehrung(u"Prov"_s), waehrung(u"DifferenzEUR"_s), waehrung(u"ProvGebEuro"_s)));
    summe.close();
}

void TVerbuchungskontrolle::diagrammZeigen()
{
    auto *balken = new QBarSet(u"Provision"_s);
    QStringList tage;
    double hoechster = 0;
    Dataset &einnahmen = *daten(u"tableEinnahmen"_s);
    // The loop moves the current row of the dataset that the grid shows; the bookmark brings the
    // user back to the old row. It is invalid when there was no row to mark, and then nothing is
    // restored.
    const QVariant zurueck = einnahmen.bookmark();
    for (einnahmen.first(); !einnahmen.eof(); einnahmen.next()) {
        const double provision = einnahmen.value(u"Provision"_s).toDouble();
        *balken << provision;
        hoechster = std::max(hoechster, provision);
        tage << einnahmen.value(u"Verbuchungsdatum"_s).toDate().toString(u"dd.MM.yyyy"_s);
    }
    if (zurueck.isValid())
        einnahmen.gotoBookmark(zurueck);
    auto *reihe = new QBarSeries;
    reihe->append(balken);
    auto *diagramm = new QChart;
    diagramm->setTitle(u"Provisionen pro Verbuchung"_s);
    diagramm->addSeries(reihe);
    diagramm->legend()->hide();
    diagramm->setLocalizeNumbers(true);
    diagramm->setLocale(QLocale(QLocale::German, QLocale::Germany));
    auto *x = new QBarCategoryAxis;
    x->append(tage);
    x->setLabelsAngle(-90);
    // An axis has to belong to the chart before a series can be attached to it, and the series
    // must have been added first as well.
    diagramm->addAxis(x, Qt::AlignBottom);
    reihe->attachAxis(x);
    auto *y = new QValueAxis;
    // Leaves a tenth of space above the highest bar: 500 gives an axis up to 550. Without a
    // positive amount it runs to 1, so that the range is not empty.
    y->setRange(0, hoechster > 0 ? hoechster * 1.1 : 1);
    y->setLabelFormat(u"%.2f"_s);
    diagramm->addAxis(y, Qt::AlignLeft);
    reihe->attachAxis(y);
    auto *ansicht = static_cast<QChartView *>(m_diagramm);
    // setChart hands the ownership of the previous chart back to the caller, so it is deleted here
    // once the new one is in place. Without that each load would leave a chart behind.
    QChart *alt = ansicht->chart();
    ansicht->setChart(diagramm);
    delete alt;
}

// Books the current row of the open list and renews the footer. The list is not reloaded here.
void TVerbuchungskontrolle::buchen()
{
    TDatensatzleiste::ausfuehren([this] {
        Dataset &offen = *DM2->tableverbkontr;
        if (!offen.active() || offen.isEmpty())
            return;
        // The date in the settings row takes precedence; the picker is used only if that dataset
        // is closed or empty or holds no valid date.
        const QDateTime datum = DM2->tablesysdat->active() && !DM2->tablesysdat->isEmpty()
            ? DM2->tablesysdat->value(u"DatumVerbuchungskontrolle"_s).toDateTime()
            : QDateTime();
        // The namespace is needed because the member function has the same name and would be found
        // first.
        verbuchung::buchen(offen, datum.isValid() ? datum.date() : m_buchungsdatum->date());
        fussOffen();
    });
}

// The slot numbers are fixed by content: product groups are 5, products 6 and their total 7, on
// Offen as on Statistik. Offen also passes the booked list and the statistics, in the state of
// their last load; this method opens nothing itself.
void TVerbuchungskontrolle::berichtsdaten(Seite seite, Berichtskontext &kontext)
{
    kontext.setBerichtsdaten(1, DM2->tablesysdat);
    switch (seite) {
    case Offen:
        kontext.setBerichtsdaten(2, DM2->tableverbkontr);
        kontext.setBerichtsdaten(4, daten(u"tableVerbuchte"_s));
        kontext.setBerichtsdaten(5, daten(u"queryVNG"_s));
        kontext.setBerichtsdaten(6, daten(u"queryVNP"_s));
        kontext.setBerichtsdaten(7, daten(u"querysvng"_s));
        break;
    case Einnahmen:
        kontext.setBerichtsdaten(2, daten(u"tableEinnahmen"_s));
        break;
    case Verbuchte:
        kontext.setBerichtsdaten(2, daten(u"tableVerbuchte"_s));
        break;
    case Statistik:
        kontext.setBerichtsdaten(5, daten(u"queryVNG"_s));
        kontext.setBerichtsdaten(6, daten(u"queryVNP"_s));
        kontext.setBerichtsdaten(7, daten(u"querysvng"_s));
        break;
    case Focus:
        kontext.setBerichtsdaten(2, daten(u"queryFocusG"_s));
        break;
    }
}

void TVerbuchungskontrolle::bericht(Seite seite, const QString &name, void (TGF::*verb)())
{
    // Pending edits in both editable lists are saved first. If either cannot be saved, no report
    // is started, so it does not run beside unsaved values.
    if (!GF || !offeneZeileSpeichern(*DM2->tableverbkontr)
        || !offeneZeileSpeichern(*daten(u"tableVerbuchte"_s)))
        return;
    Berichtskontext &kontext = GF->berichte().kontext;
    kontext.berichtsname = name;
    if (seite != Offen) {
        kontext.setBerichtsvariable(1, zeitraum(seite).von.toString(u"dd.MM.yyyy"_s));
        kontext.setBerichtsvariable(2, zeitraum(seite).bis.toString(u"dd.MM.yyyy"_s));
    }
    // The context must be complete before the verb is called, since the verb itself receives no
    // arguments.
    berichtsdaten(seite, kontext);
    (GF->*verb)();
}

void TVerbuchungskontrolle::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as restoring a minimized window; they
    // must not overwrite chosen dates or reload.
    if (event->spontaneous())
        return;
    if (GF) {
        // The present picker dates go in as the fallback, so periods that cannot be read come back
        // unchanged.
        const QList<verbuchung::Zeitraum> gelesen
            = verbuchung::zeitraeumeLesen(GF->einstellungsini(), zeitraeume(), kalvero::Clock::today());
        for (qsizetype i = 0; i < gelesen.size(); ++i) {
            // value() returns a copy of the pair, but it holds pointers, so the real pickers are
            // set. The index links both lists, which is why zeitraeume() and this loop use the
            // same array.
            m_perioden.value(periodenseiten[i]).von->setDate(gelesen.at(i).von);
            m_perioden.value(periodenseiten[i]).bis->setDate(gelesen.at(i).bis);
        }
    }
    TDatensatzleiste::ausfuehren([this] {
        // Opened before the booking date is read from it; if the row is missing or the date
        // invalid, today is preset.
        oeffnenFallsNoetig(*DM2->tablesysdat);
        const QDateTime datum = DM2->tablesysdat->isEmpty()
            ? QDateTime()
            : DM2->tablesysdat->value(u"DatumVerbuchungskontrolle"_s).toDateTime();
        m_buchungsdatum->setDate(datum.isValid() ? datum.date() : kalvero::Clock::today());
        neuLaden(Seite(m_seiten->currentIndex()));
        // The open list is loaded even when another page is in front, so its footer, columns and
        // quick search are ready from the start.
        if (m_seiten->currentIndex() != Offen)
            neuLaden(Offen);
    });
}

void TVerbuchungskontrolle::closeEvent(QCloseEvent *event)
{
    // If a pending row cannot be saved the window stays open and the input is kept. This comes
    // before anything else, so a refused close neither writes the periods nor closes a dataset.
    if (!offeneZeileSpeichern(*DM2->tableverbkontr) || !offeneZeileSpeichern(*daten(u"tableVerbuchte"_s))) {
        event->ignore();
        return;
    }
    if (GF)
        verbuchung::zeitraeumeSchreiben(GF->einstellungsini(), zeitraeume(), kalvero::Clock::today());
    // Includes the two datasets of DM2, which outlive the window; they are opened again by the
    // load when it is next shown. as_const keeps the loop from copying the shared container.
    for (QueryDataset *menge : std::as_const(m_daten))
        menge->close();
    QWidget::closeEvent(event);
}
