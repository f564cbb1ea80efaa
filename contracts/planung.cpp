/*
 * Recomputes the comparison of targets and actual figures for the dashboard, and offers a window
 * in which the targets are edited per year and product group. kalkplanung sets the year context,
 * rebuilds the actual figures in the database, reads the yearly sums and turns them into goal
 * figures. In the window, showEvent fills the year box and then loads the rows, while the
 * planungszeile rules run as dataset handlers when a row is created, calculated or posted. Both
 * paths share DM2's tablePJahr and the year context in pw(), which has to be set before
 * time-proportional figures are calculated.
 */
#include "contracts/planung.h"

#include "contacts/lists/listenfenster.h"
#include "contracts/auswertungshilfen.h"
#include "contracts/berichtsverben.h"
#include "contracts/planungsrechnung.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/dashboard.h"
#include "core/mainwindow/excelexportwege.h"
#include "core/organisation/datensatzleiste.h"
#include "core/report/berichtsausgabe.h"
#include "core/report/berichtsnamen.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QShowEvent>
#include <QSplitter>
#include <QSqlQuery>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
using kalvero::db::QueryDataset;

namespace {

// Compared without regard to case in zeilenLaden, so a typed "alle" works as well.
const QString alle = u"ALLE"_s;
// Stems from which field names are put together: "Umsatz" leads to PlanUmsatz, IstUmsatz,
// ZielerreichungUmsatz, ZEUmsatzPRT and JPlanUmsatz. The order must agree with the titles in
// zielfiguren, which walks both lists with one index.
const QStringList werte { u"Umsatz"_s, u"Provision"_s, u"Bewertung"_s };
const QString prozentformat = u"#,##0.00 %"_s;

// Jahr has to stay first: zeilenLaden skips the first entry when it gives the figures their number
// format.
const QStringList jahresspalten { u"Jahr"_s, u"JPlanUmsatz"_s, u"JPlanProvision"_s, u"JPlanBewertung"_s,
    u"JIstUmsatz"_s, u"JIstProvision"_s, u"JIstBewertung"_s };

// The columns of both grids that take the achievement colours.
const QStringList &farbspalten()
{
    static const QStringList spalten { u"ZielerreichungUmsatz"_s, u"ZielerreichungProvision"_s,
        u"ZielerreichungBewertung"_s, u"ZEUmsatz"_s, u"ZEProvision"_s, u"ZEBewertung"_s, u"ZEUmsatzPRT"_s,
        u"ZEProvisionPRT"_s, u"ZEBewertungPRT"_s };
    return spalten;
}

// The colour is chosen by field name, not by column position, so the columns can be rearranged
// freely. A cell without a value gets an invalid colour from zellfarbe and keeps the grid's normal
// background.
Listenmodell *farbmodell(Dataset *daten, QObject *besitzer)
{
    auto *modell = new Listenmodell(daten, besitzer);
    modell->setZellfarbe([](const Listenmodell &m, const QModelIndex &index) {
        Listenzellfarbe farbe;
        if (farbspalten().contains(m.feldname(index), Qt::CaseInsensitive)) {
            const QVariant hintergrund = planungszeile::zellfarbe(m.zeilenwert(index.row(), m.feldname(index)));
            if (hintergrund.isValid())
                farbe.hintergrund = hintergrund.value<QColor>();
        }
        return farbe;
    });
    return modell;
}

} // namespace

void kalkplanung(TDashboard *dashboard)
{
    const QDate heute = kalvero::Clock::today();
    // The year context comes first because the time-proportional figures are measured against its
    // day and year length. The actual figures must be rebuilt before the sums are read, or the
    // dashboard would show the sums of the previous run.
    planung::jahreskontextSetzen(heute);
    planung::istZahlenNeuBerechnen(*DM2->ADOConnection1);
    QueryDataset &jahr = *DM2->tablePJahr;
    jahr.close();
    jahr.setSql(planung::jahressummenSql(true));
    jahr.setParam(u"jahr"_s, double(heute.year()));
    jahr.open();
    const std::array<TDashboard::Zielfigur, 3> figuren = zielfiguren(jahr);
    // The test for an empty result comes first, since a year without planning rows yields no sum
    // row to read from.
    const bool bewertungGeplant = !jahr.isEmpty() && jahr.value(u"JPlanBewertung"_s).toDouble() != 0;
    if (dashboard)
        dashboard->zielerreichungSetzen(
            figuren, bewertungGeplant, planung::panelTitel(kalvero::Clock::now()));
    // TPlanung::closeEvent clears this flag again, after targets may have been edited.
    pw().planungaktuell = true;
}

// Works on the current row of the sums. For example, a JPlanUmsatz of 50000 with a ZEUmsatzPRT of
// 95.5 gives the turnover figure image 2. With an empty result the plan counts as 0, which leads
// to image 0 for all three figures.
std::array<TDashboard::Zielfigur, 3> zielfiguren(Dataset &jahr)
{
    std::array<TDashboard::Zielfigur, 3> figuren;
    const QString titel[] { u"Umsatz: "_s, u"Provision: "_s, u"Bewertung: "_s };
    for (std::size_t i = 0; i < figuren.size(); ++i) {
        const QString wert = werte.at(qsizetype(i));
        const QVariant anteil = jahr.isEmpty() ? QVariant() : jahr.value(u"ZE"_s + wert + u"PRT"_s);
        const double plan = jahr.isEmpty() ? 0 : jahr.value(u"JPlan"_s + wert).toDouble();
        figuren[i].text = titel[i] + auswertung::prozent(anteil);
        // A missing percentage is passed on as nullopt, so a plan of at least 1 without a
        // percentage gets image 1.
        figuren[i].bild = planung::smileybild(
            plan, anteil.isNull() ? std::nullopt : std::optional<double>(anteil.toDouble()));
    }
    return figuren;
}

namespace planungszeile {

// Runs before each post of m_planung and changes the row that is about to be written. Testing the
// targets against 0 prevents a division by zero; an empty target reads as 0 and is skipped too.
void vorDemSpeichern(Dataset &zeile)
{
    const auto zahl = [&](const QString &feld) { return zeile.value(feld).toDouble(); };
    // Commission as a percentage of turnover: targets of 5000 and 200000 give 5000 / 200000 * 100
    // = 2.5.
    if (zahl(u"PlanUmsatz"_s) != 0 && zahl(u"PlanProvision"_s) != 0)
        zeile.setValue(u"PlanRatio"_s, zahl(u"PlanProvision"_s) / zahl(u"PlanUmsatz"_s) * 100);
    // An IstUmsatz of 150000 against a PlanUmsatz of 200000 gives a ZielerreichungUmsatz of 75.
    for (const QString &wert : werte)
        if (const double plan = zahl(u"Plan"_s + wert); plan != 0)
            zeile.setValue(u"Zielerreichung"_s + wert, zahl(u"Ist"_s + wert) / plan * 100);
}

// Leaves Jahr, Produktgruppe and PGText alone; zeilenLaden fills these itself after appending a
// row.
void vorbelegen(Dataset &zeile)
{
    for (const QString &feld : { u"PlanUmsatz"_s, u"PlanProvision"_s, u"PlanBewertung"_s, u"PlanRatio"_s,
             u"IstUmsatz"_s, u"IstProvision"_s, u"IstBewertung"_s, u"IstRatio"_s, u"ZielerreichungUmsatz"_s,
             u"ZielerreichungProvision"_s, u"ZielerreichungBewertung"_s })
        zeile.setValue(feld, 0.0);
}

// Reads the year context afresh for each row, so a changed context counts from the next
// calculation on. Rows of other years get a null instead of 0, because the day number of the
// planning year says nothing about them; the null also keeps their cells uncoloured.
void zeitanteilBerechnen(Dataset &zeile)
{
    const Planjahr jahr { pw().planjahr, pw().planjahrtage, pw().planjahrtag };
    const bool imPlanjahr = zeile.value(u"Jahr"_s).toInt() == jahr.jahr;
    for (const QString &wert : werte) {
        const std::optional<double> anteil = imPlanjahr
            ? prozentVonPlanAnteil(zeile.value(u"Ist"_s + wert).toDouble(), zeile.value(u"Plan"_s + wert).toDouble(), jahr)
            : std::nullopt;
        zeile.setValue(u"ZE"_s + wert + u"PRT"_s, anteil ? QVariant(*anteil) : QVariant());
    }
}

// The check for null must come before the comparison, because a null converts to 0 and would be
// painted red. The unrounded value decides: 99.996 is red although two decimals show it as 100.
QVariant zellfarbe(const QVariant &wert)
{
    if (wert.isNull() || !wert.isValid())
        return {};
    return wert.toDouble() >= 100 ? QColor(149, 255, 149) : QColor(255, 72, 72);
}

} // namespace planungszeile

// Only builds and connects; the rows are loaded in showEvent. m_planung belongs to the window from
// the start, whereas the year box, the grids and the day label are created without a parent and
// get one when the toolbar, splitter or layout below takes them in.
TPlanung::TPlanung(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_planung(new QueryDataset(DM2->ADOConnection1, this))
    , m_jahr(new QComboBox)
    , m_gitter(new QTableView)
    , m_jahresgitter(new QTableView)
    , m_tag(new QLabel)
    , m_wege(programmExportwege(this))
{
    setObjectName(u"Planung"_s);
    setWindowTitle(u"Planung (Soll-/Ist-Vergleich) nach Produktgruppen"_s);
    m_planung->setObjectName(u"tableplanung"_s);
    m_planung->setUpdateTable(u"Planung"_s);
    // These percentages are not stored in Planung, so they are declared as calculated fields,
    // which zeitanteilBerechnen fills.
    for (const QString &wert : werte)
        m_planung->addCalculatedField(u"ZE"_s + wert + u"PRT"_s, QMetaType::Double);
    m_planung->onCalcFields = &planungszeile::zeitanteilBerechnen;
    m_planung->onNewRecord = &planungszeile::vorbelegen;
    m_planung->beforePost = [](Dataset &zeile) {
        try {
            planungszeile::vorDemSpeichern(zeile);
        } catch (const std::exception &) {
            // An arithmetic failure leaves the figures as they were; the post goes on.
        }
    };
    m_planung->afterOpen = [](Dataset &offen) {
        for (kalvero::db::Field *feld : offen.fields()) {
            const QString name = feld->name();
            // The order of the tests matters: ZielerreichungUmsatz also ends in "Umsatz" and
            // ZielerreichungBewertung in "Bewertung", so the percentage names have to be caught
            // before the amounts.
            if (name.startsWith(u"Zielerreichung"_s) || name.endsWith(u"Ratio"_s) || name.startsWith(u"ZE"_s)
                || name.endsWith(u"PRT"_s))
                feld->setDisplayFormat(prozentformat);
            else if (name.endsWith(u"Bewertung"_s))
                feld->setDisplayFormat(u"#,##0"_s);
            else if (name.endsWith(u"Umsatz"_s) || name.endsWith(u"Provision"_s))
                feld->setDisplayFormat(u"#,##0.00"_s);
        }
    };

    auto *spalte = new QVBoxLayout(this);
    auto *leiste = new TDatensatzleiste({ Datensatzknopf::Erster, Datensatzknopf::Vorheriger,
                                            Datensatzknopf::Naechster, Datensatzknopf::Letzter,
                                            Datensatzknopf::Loeschen, Datensatzknopf::Uebernehmen,
                                            Datensatzknopf::Abbrechen },
        this, TDatensatzleiste::Beschriftung::Text);
    leiste->setDataset(m_planung);
    leiste->hilfe(u"Planung.htm"_s);
    spalte->addWidget(leiste);

    auto *berichte = new QToolBar;
    berichte->setToolButtonStyle(Qt::ToolButtonTextOnly);
    berichte->addWidget(new QLabel(u"Jahr: "_s));
    m_jahr->setObjectName(u"comboJahr"_s);
    m_jahr->setEditable(true);
    // A typed year is not added to the entries; their range is set by jahreFuellen alone.
    m_jahr->setInsertPolicy(QComboBox::NoInsert);
    m_jahr->setMinimumContentsLength(8);
    connect(m_jahr, &QComboBox::activated, this, [this] { zeilenLaden(); });
    // Needed for a typed year that is not among the entries, for which activated is not raised.
    connect(m_jahr->lineEdit(), &QLineEdit::returnPressed, this, [this] { zeilenLaden(); });
    berichte->addWidget(m_jahr);
    berichte->addSeparator();
    berichtsverbenAnfuegen(*berichte, this, [this](Berichtsaufruf v) { bericht(v); });
    connect(berichte->addAction(u"Bericht in Excel exportieren"_s), &QAction::triggered, this,
        [this] { wwgridexcelexport(*m_gitter, u"Planung.xls"_s, m_wege); });
    connect(berichte->addAction(u"Schließen"_s), &QAction::triggered, this, &QWidget::close);
    spalte->addWidget(berichte);

    auto *teilung = new QSplitter(Qt::Vertical);
    m_gitter->setObjectName(u"wwDBGrid1"_s);
    Listenmodell *zeilen = farbmodell(m_planung, this);
    // Of the columns shown, this leaves just the three targets PlanUmsatz, PlanProvision and
    // PlanBewertung open for input; the others are keys, texts or calculated figures.
    QStringList nurLesen;
    for (const QString &feld :
        { u"ID"_s, u"Jahr"_s, u"Produktgruppe"_s, u"PGText"_s, u"PlanRatio"_s, u"IstUmsatz"_s, u"IstProvision"_s,
            u"IstBewertung"_s, u"IstRatio"_s, u"ZielerreichungUmsatz"_s, u"ZielerreichungProvision"_s,
            u"ZielerreichungBewertung"_s, u"ZEUmsatzPRT"_s, u"ZEProvisionPRT"_s, u"ZEBewertungPRT"_s })
        nurLesen << feld;
    zeilen->setNurLesen(nurLesen);
    gitterBinden(*m_gitter, *zeilen, true);
    gitterSpalten(*m_gitter,
        { u"Jahr"_s, u"Produktgruppe"_s, u"PGText"_s, u"PlanUmsatz"_s, u"IstUmsatz"_s, u"ZielerreichungUmsatz"_s,
            u"ZEUmsatzPRT"_s, u"PlanProvision"_s, u"IstProvision"_s, u"ZielerreichungProvision"_s,
            u"ZEProvisionPRT"_s, u"PlanBewertung"_s, u"IstBewertung"_s, u"ZielerreichungBewertung"_s,
            u"ZEBewertungPRT"_s, u"PlanRatio"_s, u"IstRatio"_s });
    teilung->addWidget(m_gitter);
    m_jahresgitter->setObjectName(u"wwDBGrid2"_s);
    // The dataset belongs to DM2 and is also reloaded by kalkplanung, so this grid shows the
    // result of whichever statement was opened last.
    gitterBinden(*m_jahresgitter, *farbmodell(DM2->tablePJahr, this), false);
    teilung->addWidget(m_jahresgitter);
    teilung->setStretchFactor(0, 3);
    teilung->setStretchFactor(1, 1);
    spalte->addWidget(teilung, 1);

    auto *fuss = new QHBoxLayout;
    fuss->addWidget(new QLabel(u"*ZE = Zielerreichung"_s));
    fuss->addWidget(new QLabel(u"*ZE ...PRT= zeitanteilige Zielerreichung"_s));
    m_tag->setObjectName(u"labelTag"_s);
    fuss->addWidget(m_tag, 1);
    spalte->addLayout(fuss);
    resize(1400, 760);
    if (GF)
        GF->translation(this);
}

// Needs pw().planjahr to be set already. The years run from the earliest to the latest contract
// year, widened to take in the planning year, plus one more so that the following year can be
// planned: contracts from 2019 to 2023 and planning year 2024 give 2019 to 2025.
void TPlanung::jahreFuellen()
{
    const int diesesJahr = pw().planjahr;
    int erstes = diesesJahr;
    int letztes = diesesJahr;
    QSqlQuery jahre = DM2->ADOConnection1->exec(
        u"SELECT MIN(Jahr), MAX(Jahr) FROM abschl WHERE Jahr IS NOT NULL AND Jahr <> 0"_s);
    // MIN and MAX return one row even when no contract matches; its values are then null and the
    // range stays at the planning year.
    if (jahre.next() && !jahre.value(0).isNull()) {
        erstes = std::min(erstes, int(jahre.value(0).toDouble()));
        letztes = std::max(letztes, int(jahre.value(1).toDouble()));
    }
    // Remembered before clear() empties the box. The text has to be put back after filling,
    // because the first entry added to an empty box becomes its current one, which would leave
    // "ALLE" selected.
    const QString gewaehlt = m_jahr->currentText();
    m_jahr->clear();
    m_jahr->addItem(alle);
    for (int jahr = erstes; jahr <= letztes + 1; ++jahr)
        m_jahr->addItem(QString::number(jahr));
    m_jahr->setEditText(gewaehlt.isEmpty() ? QString::number(diesesJahr) : gewaehlt);
}

void TPlanung::zeilenLaden()
{
    const QString text = m_jahr->currentText().trimmed();
    bool zahl = false;
    const int jahr = text.toInt(&zahl);
    const bool alleJahre = text.compare(alle, Qt::CaseInsensitive) == 0;
    // Checked before anything is loaded, because a single year gets its missing rows written to
    // the table: a typed "24" would otherwise create planning rows for the year 24.
    if (!alleJahre && (!zahl || jahr < 1900 || jahr > 9999)) {
        meldungen().warning(u"Bitte wählen Sie „ALLE“ oder geben Sie ein Jahr als ganze Zahl ein (z. B. %1)."_s.arg(
            pw().planjahr > 0 ? pw().planjahr : kalvero::Clock::today().year()));
        return;
    }
    TDatensatzleiste::ausfuehren([&] {
        Dataset &gruppen = *DM2->tablePgroup;
        gruppen.close();
        // Closed and reopened so that product groups added since the last load get their rows too.
        gruppen.open();
        gruppen.setSort(u"Produktgruppe"_s);
        offeneZeileSpeichern(*m_planung);
        m_planung->close();
        m_planung->setSql(u"SELECT * FROM Planung"_s + (alleJahre ? QString() : u" WHERE Jahr = :jahr"_s)
            + u" ORDER BY Jahr, Produktgruppe"_s);
        if (!alleJahre)
            m_planung->setParam(u"jahr"_s, double(jahr));
        m_planung->open();
        if (!alleJahre) {
            // The groups present are collected first, since appending during the pass would move
            // the cursor it depends on. With rows for groups 1 and 3 and product groups 1, 2 and
            // 3, just group 2 is added.
            QSet<int> vorhanden;
            for (m_planung->first(); !m_planung->eof(); m_planung->next())
                vorhanden.insert(m_planung->value(u"Produktgruppe"_s).toInt());
            for (gruppen.first(); !gruppen.eof(); gruppen.next()) {
                if (vorhanden.contains(gruppen.value(u"Produktgruppe"_s).toInt()))
                    continue;
                // The new row starts with the zeros from vorbelegen; with all targets at 0,
                // vorDemSpeichern then has nothing to calculate at the post.
                m_planung->append();
                m_planung->setValue(u"Jahr"_s, double(jahr));
                m_planung->setValue(u"Produktgruppe"_s, gruppen.value(u"Produktgruppe"_s).toDouble());
                m_planung->setValue(u"PGText"_s, gruppen.value(u"PGText"_s));
                m_planung->post();
            }
        }
        // Brings appended rows into their place among the others; first() then leaves the last row
        // handled.
        m_planung->setSort(u"Jahr, Produktgruppe"_s);
        m_planung->first();
        wwgridautosize(*m_gitter);
        m_tag->setText(planung::tagestext({ pw().planjahr, pw().planjahrtage, pw().planjahrtag }));
        // Read after the missing rows are posted, so a year that had no planning rows until now
        // also gets its line of sums.
        QueryDataset &summen = *DM2->tablePJahr;
        summen.close();
        summen.setSql(planung::jahressummenSql(!alleJahre));
        if (!alleJahre)
            summen.setParam(u"jahr"_s, double(jahr));
        summen.open();
        auswertung::spaltentitel(summen, jahresspalten);
        // mid(1) leaves out Jahr, which would otherwise be shown with decimals and a thousands
        // separator. The valuation format must follow, as it replaces the one just set for these
        // two columns.
        auswertung::anzeigeformat(summen, jahresspalten.mid(1), u"#,##0.00"_s);
        auswertung::anzeigeformat(summen, { u"JPlanBewertung"_s, u"JIstBewertung"_s }, u"#,##0"_s);
        wwgridautosize(*m_jahresgitter);
    });
}

// The verb takes no arguments and finds its report in the shared context, so name and datasets
// must be set before the call. If the open row cannot be saved, the report is not started.
void TPlanung::bericht(void (TGF::*verb)())
{
    if (!GF || !offeneZeileSpeichern(*m_planung))
        return;
    Berichtskontext &kontext = GF->berichte().kontext;
    kontext.berichtsname = berichtsnamen::planung;
    kontext.setBerichtsdaten(1, DM2->tablesysdat);
    kontext.setBerichtsdaten(2, m_planung);
    kontext.setBerichtsdaten(3, DM2->tablePJahr);
    (GF->*verb)();
}

void TPlanung::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored; reloading then would throw the user back to the first row.
    if (event->spontaneous())
        return;
    // Must precede jahreFuellen, which takes its year range and default year from this context;
    // zeilenLaden in turn reads the text that jahreFuellen leaves in the box.
    planung::jahreskontextSetzen(kalvero::Clock::today());
    TDatensatzleiste::ausfuehren([this] {
        oeffnenFallsNoetig(*DM2->tablesysdat);
        jahreFuellen();
    });
    zeilenLaden();
}

void TPlanung::closeEvent(QCloseEvent *event)
{
    // If the open row cannot be saved, the window stays open and its datasets stay loaded, so the
    // input is not lost.
    if (!offeneZeileSpeichern(*m_planung)) {
        event->ignore();
        return;
    }
    m_planung->close();
    DM2->tablePgroup->close();
    DM2->tablePJahr->close();
    pw().planungaktuell = false;
    QWidget::closeEvent(event);
}
