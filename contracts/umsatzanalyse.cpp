/*
 * Sums the net amounts of invoices over a period by month, by year and by customer and shows them
 * in a dialog with two pages. Free functions prepare the SQL, fill a temporary table and compute
 * the pie; seite1Laden and seite2Laden close the datasets, set them up, open and format them and
 * then feed the charts. On the customer page the total is opened first because the share column
 * and the pie divide by it, and the temporary table is filled before the list opens. List and pie
 * read that same table, so both run on the connection that filled it.
 */
#include "contracts/umsatzanalyse.h"

#include "contracts/auswertungsdiagramme.h"
#include "contracts/auswertungshilfen.h"
#include "contracts/berichtsverben.h"
#include "core/common/einstellungsini.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/excelexportwege.h"
#include "core/organisation/datensatzleiste.h"
#include "core/report/berichtsausgabe.h"
#include "core/report/berichtsnamen.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/connection.h"
#include "platform/db/datasetmodel.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kalvero::db::ColumnType;
using kalvero::db::Dataset;
using kalvero::db::QueryDataset;

namespace umsatzanalyse {

namespace {

// The interval is half open: the first day counts from midnight, and :bis is midnight after the
// last day. For January an invoice of 31.01. at 18:30 still counts, one of 01.02. at 00:00 does
// not. The leading space lets the text follow a column list directly.
const QString imZeitraum = u" FROM Rechnung WHERE Datum >= :von AND Datum < :bis"_s;
// A temporary table is visible only to the database connection that created it, so filling, list
// and pie need the same one.
const QString kundentabelle = u"kalvero_umsatzkunden"_s;

// Binds both parameters that imZeitraum expects; a last day of 31.12.2023 becomes 01.01.2024 00:00
// for the "less than" comparison.
void zeitraum(QueryDataset &daten, const QDate &von, const QDate &bis)
{
    daten.setParam(u"von"_s, QDateTime(von, QTime(0, 0)));
    daten.setParam(u"bis"_s, QDateTime(bis.addDays(1), QTime(0, 0)));
}

} // namespace

// The first statement is for SQLite, the second for PostgreSQL. Both reduce the date to the first
// of its month at midnight, so an invoice of 15.03.2024 falls under 2024-03-01 00:00:00 in either
// engine and the rows sort by time. A month without invoices yields no row and therefore no bar.
void monateSetzen(QueryDataset &daten, const QDate &von, const QDate &bis)
{
    daten.setSql(u"SELECT substr(Datum, 1, 7) || '-01 00:00:00' AS Zeitraum, SUM(Nettosumme) AS Umsatz"_s + imZeitraum
            + u" GROUP BY substr(Datum, 1, 7) ORDER BY 1"_s,
        u"SELECT date_trunc('month', Datum) AS Zeitraum, SUM(Nettosumme) AS Umsatz"_s + imZeitraum
            + u" GROUP BY date_trunc('month', Datum) ORDER BY 1"_s);
    // SQLite declares no type for a computed column, so the types are stated here; diagrammeSeite1
    // relies on a date and time in Zeitraum.
    daten.setColumnType(u"Zeitraum"_s, ColumnType::DateTime);
    daten.setColumnType(u"Umsatz"_s, ColumnType::Double);
    zeitraum(daten, von, bis);
}

// Groups by the stored column Jahr while the period still filters by Datum. An invoice dated
// inside the period is counted under its Jahr even if that differs from the year of its date.
// Zeitraum is a plain number here, not a date as in monateSetzen.
void jahreSetzen(QueryDataset &daten, const QDate &von, const QDate &bis)
{
    daten.setSql(u"SELECT Jahr AS Zeitraum, SUM(Nettosumme) AS Umsatz"_s + imZeitraum
        + u" GROUP BY Jahr ORDER BY Jahr"_s);
    daten.setColumnType(u"Zeitraum"_s, ColumnType::Long);
    daten.setColumnType(u"Umsatz"_s, ColumnType::Double);
    zeitraum(daten, von, bis);
}

void summeSetzen(QueryDataset &daten, const QDate &von, const QDate &bis)
{
    daten.setSql(u"SELECT SUM(Nettosumme) AS UmsatzSumme"_s + imZeitraum);
    daten.setColumnType(u"UmsatzSumme"_s, ColumnType::Double);
    zeitraum(daten, von, bis);
}

void kundenFuellen(kalvero::db::Connection &db, const QDate &von, const QDate &bis, int top)
{
    // REAL on SQLite, whose driver reads only that spelling as a number.
    const QString zahl = db.pick(u"REAL"_s, u"DOUBLE PRECISION"_s);
    // The same two ends as in zeitraum, but as a map, because the statement is executed directly
    // and not through a dataset.
    QVariantMap werte { { u"von"_s, QDateTime(von, QTime(0, 0)) }, { u"bis"_s, QDateTime(bis.addDays(1), QTime(0, 0)) } };
    // The statement contains :top only when there is a limit, so the value is bound under the same
    // condition. With top = 2 and the sums 500, 300 and 300 for customers 7, 4 and 9, customers 7
    // and 4 remain: the number decides between equal sums.
    if (top > 0)
        werte.insert(u"top"_s, top);
    // Dropping the index, emptying, filling and indexing belong together, hence the single
    // transaction. The table itself stays for later calls, which is why its creation tolerates an
    // existing one and the emptying is needed before each fill.
    db.transaction([&] {
        db.exec(u"CREATE TEMP TABLE IF NOT EXISTS %1 (Kundennummer %2, Umsatz %2)"_s.arg(kundentabelle, zahl));
        // The index of the list's order is built after the rows are in: kept up row by row, it made
        // PostgreSQL's insert of 85 000 sums take three times as long.
        db.exec(u"DROP INDEX IF EXISTS %1_folge"_s.arg(kundentabelle));
        // TRUNCATE on PostgreSQL: no autovacuum ever cleans a temporary table after a DELETE.
        db.exec(db.pick(u"DELETE FROM "_s, u"TRUNCATE "_s) + kundentabelle);
        // A contact's key is unique, so its name is one per customer and is read only for the rows
        // shown: the sums need only the key (from its index), not the contact's row.
        db.exec(u"INSERT INTO %1 (Kundennummer, Umsatz) SELECT r.Kundennummer, SUM(r.Nettosumme) FROM Rechnung r"
                " INNER JOIN stamm s ON s.Referenz = r.Kundennummer WHERE r.Datum >= :von AND r.Datum < :bis"
                " GROUP BY r.Kundennummer"_s.arg(kundentabelle)
                + (top > 0 ? u" ORDER BY SUM(r.Nettosumme) DESC, r.Kundennummer LIMIT :top"_s : QString()),
            werte);
        // A page of the list is then read from it without sorting every customer.
        db.exec(u"CREATE INDEX %1_folge ON %1 (Umsatz DESC, Kundennummer)"_s.arg(kundentabelle));
    });
}

// Prepares the list only; kundenFuellen must have created and filled the table before the dataset
// is opened.
void kundenSetzen(QueryDataset &daten)
{
    daten.setSql(u"SELECT k.Kundennummer, s.Nachname, k.Umsatz FROM %1 k INNER JOIN stamm s"
                 " ON s.Referenz = k.Kundennummer"_s.arg(kundentabelle));
    // The count leaves out the join to stamm: the table holds only customers that have a contact
    // there, and that key is unique, so the join changes nothing in the number of rows.
    daten.setCountSql(u"SELECT COUNT(*) FROM "_s + kundentabelle);
    daten.setKeyFields({ u"Kundennummer"_s });
    // The temporary table stores the customer number as a floating-point column, so the field is
    // declared to match.
    daten.setColumnType(u"Kundennummer"_s, ColumnType::Double);
    daten.setColumnType(u"Nachname"_s, ColumnType::Text);
    daten.setColumnType(u"Umsatz"_s, ColumnType::Double);
    // Read in pages; the key (the customer number) orders equal sums.
    daten.setSort(u"Umsatz DESC"_s);
}

// Traced with a turnover of 1000 and listed sums of 600, 250, 15 and 10: the positive shares add
// up to 87.5, and the limit for reading is 875 * 0.0199 = 17.4, so only 600 and 250 are read. They
// give slices of 60 and 25; the unread rest is 87.5 - 85 = 2.5. The listed customers cover 87.5 %
// of the turnover, so 12.5 is added and the last slice becomes 15, which completes 100.
QList<diagramm::Stueck> kundenscheiben(kalvero::db::Connection &db, double gesamt)
{
    // Every share divides by the total, so without turnover there is no pie.
    if (gesamt == 0)
        return {};
    // A share is positive when the customer's sum has the sign of the period's turnover.
    const double vorzeichen = gesamt > 0 ? 1 : -1;
    // Multiplying by the sign lets one query serve both cases. With a turnover of -200 a sum of
    // -50 becomes 50, passes the test and has a share of 25 %.
    const QVariantMap v { { u"v"_s, vorzeichen } };
    QSqlQuery summen = db.exec(u"SELECT COUNT(CASE WHEN Umsatz * :v > 0 THEN 1 END),"
                               " SUM(CASE WHEN Umsatz * :v > 0 THEN Umsatz END), SUM(Umsatz) FROM "_s
            + kundentabelle,
        v);
    // The aggregates come as one row, even from an empty table; next() has to step onto it before
    // its values can be read.
    summen.next();
    const qlonglong positive = summen.value(0).toLongLong();
    if (positive == 0)
        return {};
    // This can exceed 100: sums of 1100 and -100 give a turnover of 1000, positive shares of 110 %
    // and a listed total of 100 %. The 2 % test therefore relates to the positive shares and not
    // to the turnover.
    const double anteilPositiv = summen.value(1).toDouble() / gesamt * 100;
    const double gezeigt = summen.value(2).toDouble() / gesamt * 100;
    // Only customers near 2 % of the positive shares can be slices of their own; the margin
    // leaves the exact test to the shares computed as the list computes them.
    QSqlQuery grosse = db.exec(u"SELECT s.Nachname, k.Umsatz FROM %1 k INNER JOIN stamm s ON s.Referenz ="
                               " k.Kundennummer WHERE k.Umsatz * :v > 0 AND k.Umsatz * :v >= :grenze"
                               " ORDER BY k.Umsatz * :v DESC, k.Kundennummer"_s.arg(kundentabelle),
        { { u"v"_s, vorzeichen }, { u"grenze"_s, summen.value(1).toDouble() * vorzeichen * 0.0199 } });
    const QString andere = u"Sonstige / Other"_s;
    QList<diagramm::Stueck> scheiben;
    diagramm::Stueck rest { andere, 0 };
    double eigene = 0;
    qlonglong gelesen = 0;
    while (grosse.next()) {
        ++gelesen;
        const double anteil = grosse.value(1).toDouble() / gesamt * 100;
        // A share of 2.1 with positive shares of 110 is only 1.9 % of them and goes into the rest,
        // although it lies above 2 % of the turnover.
        if (anteil / anteilPositiv * 100 < 2) {
            // This running sum stands only if every positive customer was read. If some were left
            // out, the rest is taken below as the difference to all positive shares, which already
            // contains the small ones met here.
            rest.wert += anteil;
        } else {
            scheiben.append({ grosse.value(0).toString(), anteil });
            eigene += anteil;
        }
    }
    // The positive shares of the customers not read are all below 2 %.
    if (gelesen < positive)
        rest.wert = anteilPositiv - eigene;
    if (rest.wert > 0)
        scheiben.append(rest);
    // The customers not listed (beyond the top N, or without contact) make up the last slice too,
    // so each slice is the customer's share of the whole turnover.
    if (gezeigt < 99.995) {
        // last() is valid here: at least one positive share was counted, and it ended either in a
        // slice of its own or in the rest. The limit of 99.995 keeps rounding noise from adding a
        // slice that would show as 0.00 %.
        if (scheiben.last().name != andere)
            scheiben.append({ andere, 0 });
        scheiben.last().wert += 100 - gezeigt;
    }
    return scheiben;
}

// Keeps 0 and nullopt apart: 0 means no limit, nullopt means the text was refused. " 50 " gives
// 50, blanks give 0, and "-1", "1.5" and "100001" are refused.
std::optional<int> topAnzahl(const QString &text)
{
    const QString getrimmt = text.trimmed();
    if (getrimmt.isEmpty())
        return 0;
    bool zahl = false;
    // toInt also reports failure for a number too large for int, so such input is refused before
    // the range is looked at.
    const int anzahl = getrimmt.toInt(&zahl);
    if (!zahl || anzahl < 0 || anzahl > 100000)
        return std::nullopt;
    return anzahl;
}

} // namespace umsatzanalyse

namespace {

// Created without a parent; the layout it is added to hands it to the page, which then owns it.
QDateEdit *datumsfeld(const QString &name)
{
    auto *feld = new QDateEdit;
    feld->setObjectName(name);
    feld->setCalendarPopup(true);
    feld->setDisplayFormat(u"dd.MM.yyyy"_s);
    return feld;
}

// The view takes ownership of the chart passed to it. The minimum height keeps the splitter from
// squeezing the chart until it is unreadable.
QChartView *diagrammansicht(const QString &name)
{
    auto *ansicht = new QChartView(new QChart);
    ansicht->setObjectName(name);
    ansicht->setRenderHint(QPainter::Antialiasing);
    ansicht->setMinimumHeight(220);
    return ansicht;
}

// The orientation is set before the dialog so that it comes up preselected. Cancelling prints
// nothing. The painter is declared after the printer and so is destroyed first, which finishes the
// job while the printer still exists; render() fits the view to the page and keeps its
// proportions.
void drucken(QChartView &ansicht, QWidget *eltern)
{
    QPrinter drucker;
    drucker.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&drucker, eltern);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPainter maler(&drucker);
    ansicht.render(&maler);
}

} // namespace

// The order counts: datasets and charts come first, because the two page builders fetch them by
// name from m_daten and m_diagramme.
TUmsatzanalyse::TUmsatzanalyse(QWidget *parent)
    : QDialog(parent)
    , m_seiten(new QTabWidget)
    , m_fuss(new QLabel)
    , m_wege(programmExportwege(this))
{
    setObjectName(u"Umsatzanalyse"_s);
    setWindowTitle(u"Umsatzanalyse"_s);
    // The dialog owns the datasets. The names are the keys by which the loading, chart and report
    // methods find them, so a renamed entry has to change there too.
    for (const QString &name : { u"queryMonat"_s, u"queryJahr"_s, u"querySUmsatzKunden"_s, u"queryUmsatzKunden"_s }) {
        auto *menge = new QueryDataset(DM2->ADOConnection1, this);
        menge->setObjectName(name);
        m_daten.insert(name, menge);
    }
    QueryDataset *kunden = m_daten.value(u"queryUmsatzKunden"_s);
    kunden->addCalculatedField(u"Anteil"_s, QMetaType::Double);
    // Runs for the rows of the customer list and reads the total from the other dataset, so that
    // one must be open with the same period. A sum of 250 in a total of 1000 gives 25; while the
    // total is closed the share stays NULL.
    kunden->onCalcFields = [this](Dataset &zeile) {
        Dataset &summe = *m_daten.value(u"querySUmsatzKunden"_s);
        const double gesamt = summe.active() && !summe.isEmpty() ? summe.value(u"UmsatzSumme"_s).toDouble() : 0;
        // Without turnover in the period there is no share.
        zeile.setValue(u"Anteil"_s,
            gesamt != 0 ? QVariant(zeile.value(u"Umsatz"_s).toDouble() / gesamt * 100) : QVariant());
    };
    for (const QString &name : { u"DBChart1"_s, u"DBChart2"_s, u"DBChart3"_s })
        m_diagramme.insert(name, diagrammansicht(name));

    m_seiten->setObjectName(u"PageControl1"_s);
    m_seiten->addTab(gesamtSeite(), u"Gesamtumsatz"_s);
    m_seiten->addTab(kundenSeite(), u"Umsatz nach Kunden"_s);
    // Connected after the pages are added: the first addTab makes that page current and emits the
    // signal, which would start a load while the dialog is still being built.
    connect(m_seiten, &QTabWidget::currentChanged, this, [this](int seite) {
        if (seite == Gesamtumsatz)
            seite1Laden();
        else
            seite2Laden();
    });
    auto *spalte = new QVBoxLayout(this);
    spalte->addWidget(m_seiten);
    resize(1400, 860);
    if (GF)
        GF->translation(this);
}

TUmsatzanalyse::~TUmsatzanalyse() = default;

// An unknown name gives a null pointer.
QueryDataset *TUmsatzanalyse::daten(const QString &name) const
{
    return m_daten.value(name);
}

QChartView *TUmsatzanalyse::diagramm(const QString &name) const
{
    return m_diagramme.value(name);
}

// The dialog owns the model, while the grid gets its parent from the layout it is put into.
QTableView *TUmsatzanalyse::gitterBauen(const QString &name, Dataset *daten)
{
    auto *neu = new QTableView;
    neu->setObjectName(name);
    gitterBinden(*neu, *new kalvero::db::DatasetModel(daten, this), false);
    m_gitter.insert(name, neu);
    return neu;
}

// The pickers must exist before the call. editingFinished comes from Enter or from leaving the
// field, not from setDate, so showEvent can preset the dates without starting a load.
QWidget *TUmsatzanalyse::periode(QDateEdit *&von, QDateEdit *&bis, const std::function<void()> &laden)
{
    auto *zeile = new QWidget;
    auto *reihe = new QHBoxLayout(zeile);
    reihe->setContentsMargins(0, 0, 0, 0);
    reihe->addWidget(new QLabel(u"Datum von"_s));
    reihe->addWidget(von);
    reihe->addWidget(new QLabel(u"Datum bis"_s));
    reihe->addWidget(bis);
    for (QDateEdit *picker : { von, bis })
        connect(picker, &QDateEdit::editingFinished, this, laden);
    auto *abrufen = new QPushButton(u"Daten gemäß Einstellungen abrufen"_s);
    connect(abrufen, &QPushButton::clicked, this, laden);
    reihe->addWidget(abrufen);
    return zeile;
}

QWidget *TUmsatzanalyse::gesamtSeite()
{
    auto *seite = new QWidget;
    auto *spalte = new QVBoxLayout(seite);
    auto *leiste = new QToolBar;
    leiste->setToolButtonStyle(Qt::ToolButtonTextOnly);
    leiste->addWidget(new QLabel(u"Berichtsauswahl: "_s));
    m_berichte = new QComboBox;
    m_berichte->setObjectName(u"comboBerichte"_s);
    m_berichte->addItems(berichtsnamen::umsatzanalyseBerichte());
    // activated reports only a choice made by the user, so filling the box does not load anything.
    connect(m_berichte, &QComboBox::activated, this, &TUmsatzanalyse::seite1Laden);
    leiste->addWidget(m_berichte);
    berichtsverbenAnfuegen(*leiste, this, [this](Berichtsaufruf v) { bericht(Gesamtumsatz, v); });
    // The grid is looked up at the click, since it is built further down and is not in m_gitter
    // yet.
    connect(leiste->addAction(u"Bericht in Excel exportieren"_s), &QAction::triggered, this,
        [this] { wwgridexcelexport(*m_gitter.value(u"wwDBGrid1"_s), u"ListeUmsatz.xls"_s, m_wege); });
    connect(leiste->addAction(u"Hilfe"_s), &QAction::triggered, this, [] {
        if (GF)
            GF->hilfeaufruf(u"umsatzanalyse.htm"_s);
    });
    connect(leiste->addAction(u"Schließen"_s), &QAction::triggered, this, &QDialog::accept);
    spalte->addWidget(leiste);
    m_von1 = datumsfeld(u"pickDatumvon"_s);
    m_bis1 = datumsfeld(u"pickDatumbis"_s);
    spalte->addWidget(periode(m_von1, m_bis1, [this] { seite1Laden(); }));

    auto *teilung = new QSplitter(Qt::Vertical);
    // One row per evaluation, months above years. The table's width is capped and only the chart
    // has a stretch factor, so additional width goes to the chart.
    for (const auto &[gitter, daten, diagramm] :
        { std::tuple(u"wwDBGrid1"_s, u"queryMonat"_s, u"DBChart1"_s),
            std::tuple(u"wwDBGrid2"_s, u"queryJahr"_s, u"DBChart2"_s) }) {
        auto *reihe = new QSplitter;
        QTableView *tabelle = gitterBauen(gitter, m_daten.value(daten));
        tabelle->setMaximumWidth(320);
        reihe->addWidget(tabelle);
        auto *rahmen = new QWidget;
        auto *rahmenSpalte = new QVBoxLayout(rahmen);
        rahmenSpalte->setContentsMargins(0, 0, 0, 0);
        auto *druck = new QPushButton(u"Grafik drucken"_s);
        QChartView *ansicht = m_diagramme.value(diagramm);
        connect(druck, &QPushButton::clicked, this, [this, ansicht] { drucken(*ansicht, this); });
        rahmenSpalte->addWidget(druck, 0, Qt::AlignLeft);
        rahmenSpalte->addWidget(ansicht, 1);
        reihe->addWidget(rahmen);
        reihe->setStretchFactor(1, 1);
        teilung->addWidget(reihe);
    }
    spalte->addWidget(teilung, 1);
    return seite;
}

QWidget *TUmsatzanalyse::kundenSeite()
{
    auto *seite = new QWidget;
    auto *spalte = new QVBoxLayout(seite);
    auto *leiste = new QToolBar;
    leiste->setToolButtonStyle(Qt::ToolButtonTextOnly);
    berichtsverbenAnfuegen(*leiste, this, [this](Berichtsaufruf v) { bericht(NachKunden, v); });
    connect(leiste->addAction(u"Hilfe"_s), &QAction::triggered, this, [] {
        if (GF)
            GF->hilfeaufruf(u"umsatzanalyse.htm"_s);
    });
    connect(leiste->addAction(u"Schließen"_s), &QAction::triggered, this, &QDialog::accept);
    spalte->addWidget(leiste);
    m_von2 = datumsfeld(u"pickDatumvon2"_s);
    m_bis2 = datumsfeld(u"pickDatumbis2"_s);
    auto *zeile = new QHBoxLayout;
    zeile->addWidget(periode(m_von2, m_bis2, [this] { seite2Laden(); }));
    zeile->addWidget(new QLabel(u"anzeigen TOP"_s));
    m_top = new QLineEdit;
    m_top->setObjectName(u"editTop"_s);
    m_top->setMaximumWidth(80);
    // Leaving the field reloads the page, so an entry takes effect without the button.
    connect(m_top, &QLineEdit::editingFinished, this, &TUmsatzanalyse::seite2Laden);
    zeile->addWidget(m_top);
    zeile->addWidget(new QLabel(u"(1..10..50..100...)"_s));
    zeile->addStretch(1);
    spalte->addLayout(zeile);

    auto *teilung = new QSplitter;
    auto *tabelle = new QWidget;
    auto *tabelleSpalte = new QVBoxLayout(tabelle);
    tabelleSpalte->setContentsMargins(0, 0, 0, 0);
    QTableView *kunden = gitterBauen(u"wwDBGrid3"_s, m_daten.value(u"queryUmsatzKunden"_s));
    gitterSpalten(*kunden, { u"Kundennummer"_s, u"Nachname"_s, u"Umsatz"_s, u"Anteil"_s });
    tabelleSpalte->addWidget(kunden, 1);
    m_fuss->setObjectName(u"labelFuss"_s);
    tabelleSpalte->addWidget(m_fuss);
    tabelle->setMinimumWidth(460);
    teilung->addWidget(tabelle);
    teilung->addWidget(m_diagramme.value(u"DBChart3"_s));
    teilung->setStretchFactor(1, 1);
    spalte->addWidget(teilung, 1);
    return seite;
}

void TUmsatzanalyse::seite1Laden()
{
    // Override cursors are stacked, so this call is paired with the restore at the end.
    if (qGuiApp)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    TDatensatzleiste::ausfuehren([this] {
        if (GF) {
            GF->berichte().kontext.setBerichtsvariable(1, m_von1->date().toString(u"dd.MM.yyyy"_s));
            GF->berichte().kontext.setBerichtsvariable(2, m_bis1->date().toString(u"dd.MM.yyyy"_s));
        }
        QueryDataset &monate = *m_daten.value(u"queryMonat"_s);
        QueryDataset &jahre = *m_daten.value(u"queryJahr"_s);
        // Both datasets are closed before they get new SQL and a new period.
        monate.close();
        jahre.close();
        umsatzanalyse::monateSetzen(monate, m_von1->date(), m_bis1->date());
        umsatzanalyse::jahreSetzen(jahre, m_von1->date(), m_bis1->date());
        for (QueryDataset *menge : { &monate, &jahre }) {
            menge->open();
            auswertung::spaltentitel(*menge, { u"Zeitraum"_s, u"Umsatz"_s });
            auswertung::anzeigeformat(*menge, { u"Umsatz"_s }, u"#,##0.00"_s);
        }
        auswertung::anzeigeformat(monate, { u"Zeitraum"_s }, u"MM.yyyy"_s);
        diagrammeSeite1();
        // The chart loop leaves the datasets at their end; moving to the last row selects the
        // newest month and year, as both are sorted upwards.
        monate.last();
        jahre.last();
    });
    if (qGuiApp)
        QGuiApplication::restoreOverrideCursor();
}

// Walks the same datasets that the grids show and so moves their current row; the caller positions
// them afterwards.
void TUmsatzanalyse::diagrammeSeite1()
{
    for (const auto &[daten, diagramm, titel, reihe] :
        { std::tuple(u"queryMonat"_s, u"DBChart1"_s, u"Monatsumsätze - Monthly Turnover"_s, u"Monatsumsatz"_s),
            std::tuple(u"queryJahr"_s, u"DBChart2"_s, u"Jahresumsätze - Yearly Turnover"_s, u"Jahresumsatz"_s) }) {
        Dataset &menge = *m_daten.value(daten);
        QStringList kategorien;
        diagramm::Reihe werte { reihe, {}, QColor(0x00, 0x00, 0x80) };
        for (menge.first(); !menge.eof(); menge.next()) {
            const QVariant zeitraum = menge.value(u"Zeitraum"_s);
            // A month starts as 2024-03-01 00:00 and is labelled 03.2024; a year is already a
            // number and is used as it is.
            kategorien << (daten == u"queryMonat"_s ? zeitraum.toDateTime().toString(u"MM.yyyy"_s)
                                                     : zeitraum.toString());
            werte.werte << menge.value(u"Umsatz"_s).toDouble();
        }
        diagramm::zeigen(*m_diagramme.value(diagramm), diagramm::balken(titel, kategorien, { werte }));
    }
}

void TUmsatzanalyse::seite2Laden()
{
    // Checked before the cursor changes and before anything is closed, so a refused entry leaves
    // the loaded list standing.
    const std::optional<int> top = umsatzanalyse::topAnzahl(m_top->text());
    if (!top) {
        meldungen().warning(u"Bitte geben Sie bei „anzeigen TOP“ eine ganze Zahl von 0 bis 100000 ein "
                            "(0 oder leer: alle Kunden)."_s);
        return;
    }
    // Shows that an empty box means all customers. setText does not emit editingFinished, so no
    // second load follows.
    if (m_top->text().trimmed().isEmpty())
        m_top->setText(u"0"_s);
    if (qGuiApp)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    TDatensatzleiste::ausfuehren([this, top] {
        if (GF) {
            GF->berichte().kontext.setBerichtsvariable(1, m_von2->date().toString(u"dd.MM.yyyy"_s));
            GF->berichte().kontext.setBerichtsvariable(2, m_bis2->date().toString(u"dd.MM.yyyy"_s));
        }
        QueryDataset &summe = *m_daten.value(u"querySUmsatzKunden"_s);
        QueryDataset &kunden = *m_daten.value(u"queryUmsatzKunden"_s);
        // The list is closed before the temporary table is emptied, because it reads its pages
        // from that table.
        kunden.close();
        summe.close();
        umsatzanalyse::summeSetzen(summe, m_von2->date(), m_bis2->date());
        // Open before the list, whose share column divides by this total.
        summe.open();
        auswertung::spaltentitel(summe, { u"UmsatzSumme"_s });
        umsatzanalyse::kundenFuellen(*DM2->ADOConnection1, m_von2->date(), m_bis2->date(), *top);
        umsatzanalyse::kundenSetzen(kunden);
        kunden.open();
        auswertung::spaltentitel(kunden, { u"Umsatz"_s });
        auswertung::anzeigeformat(kunden, { u"Umsatz"_s }, u"#,##0.00"_s);
        auswertung::anzeigeformat(kunden, { u"Anteil"_s }, u"0.00 %"_s);
        // The footer shows the turnover of the whole period, even when the list is limited to the
        // top customers.
        m_fuss->setText(u"Umsatz gesamt: "_s + auswertung::zahl(summe.isEmpty() ? 0 : summe.value(u"UmsatzSumme"_s)));
        diagrammSeite2();
        kunden.first();
        wwgridautosize(*m_gitter.value(u"wwDBGrid3"_s));
    });
    if (qGuiApp)
        QGuiApplication::restoreOverrideCursor();
}

// Takes its figures from the temporary table through SQL of its own and so leaves the current row
// of the list alone.
void TUmsatzanalyse::diagrammSeite2()
{
    Dataset &summe = *m_daten.value(u"querySUmsatzKunden"_s);
    const double gesamt = summe.isEmpty() ? 0 : summe.value(u"UmsatzSumme"_s).toDouble();
    diagramm::zeigen(*m_diagramme.value(u"DBChart3"_s),
        diagramm::torte(u"Umsätze nach Kunden / Turnover of customers"_s,
            umsatzanalyse::kundenscheiben(*DM2->ADOConnection1, gesamt),
            [](double prozent) { return auswertung::prozent(prozent); }, true));
}

// Fills the report context completely before the verb runs: slot 1 is the same for both pages,
// slots 2 and 3 depend on the page. The datasets are passed as last loaded; nothing is queried
// anew here.
void TUmsatzanalyse::bericht(Seite seite, void (TGF::*verb)())
{
    if (!GF)
        return;
    Berichtskontext &kontext = GF->berichte().kontext;
    kontext.setBerichtsdaten(1, DM2->tablesysdat);
    if (seite == Gesamtumsatz) {
        kontext.berichtsname = m_berichte->currentText();
        kontext.setBerichtsdaten(2, m_daten.value(u"queryMonat"_s));
        kontext.setBerichtsdaten(3, m_daten.value(u"queryJahr"_s));
    } else {
        kontext.berichtsname = berichtsnamen::umsatzNachKunden;
        kontext.setBerichtsdaten(2, m_daten.value(u"queryUmsatzKunden"_s));
        kontext.setBerichtsdaten(3, m_daten.value(u"querySUmsatzKunden"_s));
    }
    // Both pages write their period into the same two variables, so they are set again for the
    // page whose report is called.
    const QDateEdit *von = seite == Gesamtumsatz ? m_von1 : m_von2;
    const QDateEdit *bis = seite == Gesamtumsatz ? m_bis1 : m_bis2;
    kontext.setBerichtsvariable(1, von->date().toString(u"dd.MM.yyyy"_s));
    kontext.setBerichtsvariable(2, bis->date().toString(u"dd.MM.yyyy"_s));
    (GF->*verb)();
}

void TUmsatzanalyse::showEvent(QShowEvent *event)
{
    // A spontaneous event comes from the window system, for instance on restoring a minimized
    // window, and must not reset dates the user has chosen.
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    const QDate heute = kalvero::Clock::today();
    // The defaults run from 1 January to today. They are set first, so they remain when there is
    // no stored start date to read; the end date is not stored at all.
    m_bis1->setDate(heute);
    m_bis2->setDate(heute);
    m_von1->setDate(QDate(heute.year(), 1, 1));
    m_von2->setDate(QDate(heute.year(), 1, 1));
    if (GF) {
        try {
            m_von1->setDate(GF->einstellungsini().lesen(einstellung::umsatzanalyseDatumvon(1, heute)));
            m_von2->setDate(GF->einstellungsini().lesen(einstellung::umsatzanalyseDatumvon(2, heute)));
        } catch (const std::exception &) {
            // An unreadable file leaves the remaining picker as it is, without a message.
        }
    }
    // Changing the index emits a signal only if the page really changes, so the first page is
    // loaded explicitly.
    m_seiten->setCurrentIndex(Gesamtumsatz);
    seite1Laden();
}

// Accepting, rejecting and closing the dialog all end here, so the start dates are stored and the
// datasets closed whichever way it is left.
void TUmsatzanalyse::done(int ergebnis)
{
    if (GF) {
        try {
            const QDate heute = kalvero::Clock::today();
            GF->einstellungsini().schreiben(einstellung::umsatzanalyseDatumvon(1, heute), m_von1->date());
            GF->einstellungsini().schreiben(einstellung::umsatzanalyseDatumvon(2, heute), m_von2->date());
        } catch (const std::exception &) {
            // A settings file that cannot be written skips the remaining writes.
        }
    }
    for (QueryDataset *menge : std::as_const(m_daten))
        menge->close();
    QDialog::done(ergebnis);
}
