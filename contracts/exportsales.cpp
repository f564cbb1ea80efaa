/*
 * Lists contracts joined with their contact and product, shows them in a dialog and exports the
 * grid to an Excel workbook. One SQL statement, in a variant for each database engine, feeds both
 * the dialog's dataset and exportSalesZeilen, which returns the same rows without a window. The
 * dialog opens its dataset when shown and closes it when closed. The export takes what the grid is
 * bound to and suggests a file name built from the settings.
 */
#include "contracts/exportsales.h"

#include "core/common/gf.h"
#include "core/common/gridroutinen.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/excelexportwege.h"
#include "core/organisation/datensatzleiste.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QShowEvent>
#include <QSqlQuery>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// exportSalesZeilen looks up values by these names, so each must match a column of the SELECT in
// exportSalesSql. The order is kept the same in both.
QStringList exportSalesSpalten()
{
    return { u"Geschaeftsstelle"_s, u"Datum"_s, u"PGText"_s, u"Beschreibung"_s, u"Produktschluessel"_s,
        u"Neugeschaeft"_s, u"FG"_s, u"UmsatzEuro"_s, u"ProvEuro"_s, u"Bewertung"_s };
}

// Both sides of the product comparison are folded, with lower on PostgreSQL and kfold on the other
// engine, so "ab1" finds "AB1". The joins are inner joins: a contract without a matching contact
// or product does not appear, and one that matches two products appears twice.
QString exportSalesSql(bool postgres)
{
    const QString falten = postgres ? u"lower"_s : u"kfold"_s;
    return u"SELECT s.Geschaeftsstelle, a.Datum, p.PGText, p.Beschreibung, a.Produktschluessel, "
           u"a.Neugeschaeft,"
           " a.FG, a.UmsatzEuro, a.ProvEuro, a.Bewertung"
           " FROM abschl a INNER JOIN stamm s ON s.Referenz = a.Referenz"
           " INNER JOIN PRODUKT p ON %1(p.Produktschluessel) = %1(a.Produktschluessel)"
           " AND %1(p.Institut) = %1(a.Institut)"
           " ORDER BY s.Geschaeftsstelle, a.Datum"_s.arg(falten);
}

void exportSalesAbfrageSetzen(kalvero::db::QueryDataset &liste)
{
    liste.setSql(exportSalesSql(false), exportSalesSql(true));
}

// Uses a dataset of its own, so an open dialog keeps its cursor position. The whole result is held
// in memory, and an empty result gives an empty list.
QList<QVariantList> exportSalesZeilen(const std::shared_ptr<kalvero::db::Connection> &db)
{
    kalvero::db::QueryDataset liste(db);
    exportSalesAbfrageSetzen(liste);
    liste.open();
    QList<QVariantList> zeilen;
    const QStringList spalten = exportSalesSpalten();
    for (; !liste.eof(); liste.next()) {
        QVariantList zeile;
        for (const QString &spalte : spalten)
            zeile.append(liste.value(spalte));
        zeilen.append(zeile);
    }
    return zeilen;
}

// "12/3" and "45" become "12_345.xlsx". Two empty numbers leave only ".xlsx".
QString exportSalesDateiname(const QString &vermittlernummer1, const QString &vermittlernummer2)
{
    QString name = vermittlernummer1 + vermittlernummer2;
    name.replace(QRegularExpression(u"[/\\\\:*?\"<>|\\x00-\\x1f]"_s), u"_"_s);
    return name + u".xlsx"_s;
}

// The dataset belongs to the dialog through its parent. The grid starts without one and gets it
// when it is added to the layout. The statement is only set here, and the query first runs in
// showEvent.
TExportSales::TExportSales(QWidget *parent)
    : QDialog(parent)
    , m_export(new kalvero::db::QueryDataset(DM2->ADOConnection1, this))
    , m_gitter(new QTableView)
    , m_wege(programmExportwege(this))
{
    setObjectName(u"ExportSales"_s);
    setWindowTitle(u"ExportSales"_s);
    m_export->setObjectName(u"tableExport"_s);
    exportSalesAbfrageSetzen(*m_export);

    auto *layout = new QVBoxLayout(this);
    auto *leiste = new TDatensatzleiste({ Datensatzknopf::Erster, Datensatzknopf::Vorheriger,
                                            Datensatzknopf::Naechster, Datensatzknopf::Letzter },
        this, TDatensatzleiste::Beschriftung::Text);
    leiste->setDataset(m_export);
    leiste->hilfe(u"ExportSales.htm"_s);
    leiste->aktion(u"Filter"_s, false);
    connect(leiste->aktion(u"Schließen"_s), &QAction::triggered, this, &QDialog::close);
    connect(leiste->aktion(u"Bericht in Excel exportieren"_s), &QAction::triggered, this,
        &TExportSales::excelExport);
    layout->addWidget(leiste);
    auto *hinweis
        = new QLabel(u"Hier können Sie Ihre Abschlussdaten in eine Excel-Datei exportieren (per Email "
                     "an Vorgesetzten w/Auswertung senden)"_s);
    hinweis->setWordWrap(true);
    layout->addWidget(hinweis);
    m_gitter->setObjectName(u"wwDBGrid1"_s);
    gitterBinden(*m_gitter, *new kalvero::db::DatasetModel(m_export, this), false);
    layout->addWidget(m_gitter, 1);
    resize(900, 600);
    // Comes last so that the widgets built above exist when the dialog is translated.
    if (GF)
        GF->translation(this);
}

TExportSales::~TExportSales() = default;

// A spontaneous event comes from the window system, for instance on restoring a minimised window,
// and must not start the query.
void TExportSales::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        TDatensatzleiste::ausfuehren([this] { oeffnenFallsNoetig(*m_export); });
}

// Closing the dataset means the next show runs the query again and picks up contracts changed in
// between.
void TExportSales::closeEvent(QCloseEvent *event)
{
    m_export->close();
    QDialog::closeEvent(event);
}

// The name is declared outside the guarded call because the export needs it afterwards. The export
// starts whatever that call returns, with an empty suggestion if the lookup never got as far as
// assigning one.
void TExportSales::excelExport()
{
    // The suggested name comes from the adviser's two numbers in the settings.
    QString vorschlag;
    TDatensatzleiste::ausfuehren([&] {
        QSqlQuery nummern
            = DM2->ADOConnection1->exec(u"SELECT FBVermittlernummer1, FBVermittlernummer2 FROM sysdat"_s);
        // Only the first row of sysdat is used. Without a row both numbers count as empty.
        vorschlag = nummern.next()
            ? exportSalesDateiname(nummern.value(0).toString(), nummern.value(1).toString())
            : exportSalesDateiname(QString(), QString());
    });
    wwgridexcelexport(*m_gitter, vorschlag, m_wege);
}
