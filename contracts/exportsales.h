#pragma once

#include "core/common/gridroutinen.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>

class QTableView;

namespace kalvero::db {
class Connection;
class QueryDataset;
} // namespace kalvero::db

// ---- The export list, without the window ----------------------------------------------------
// The columns of the list, in their order.
QStringList exportSalesSpalten();
// Every contract with its contact's branch office and its product, the product matched by key
// and institute (letter case ignored), ordered by branch office and statistics date. The
// statement pair of both engines.
QString exportSalesSql(bool postgres);
void exportSalesAbfrageSetzen(kalvero::db::QueryDataset &liste);
// The rows of the list as they would be written to the workbook, values in column order.
QList<QVariantList> exportSalesZeilen(const std::shared_ptr<kalvero::db::Connection> &db);
// The suggested workbook name: the two adviser numbers joined, then ".xlsx"; characters that a
// file name cannot hold become "_", so the name never leaves the folder the user picks.
QString exportSalesDateiname(const QString &vermittlernummer1, const QString &vermittlernummer2);

// "ExportSales": the list of all contracts for a superior's evaluation. Modal; made and freed by
// the main window's command.
class TExportSales : public QDialog
{
    Q_OBJECT

public:
    explicit TExportSales(QWidget *parent = nullptr);
    ~TExportSales() override;

    kalvero::db::QueryDataset *tableExport() const
    {
        return m_export;
    }
    // The right, the save dialog and the desktop's program of the Excel export; the program's
    // own unless a test replaces them.
    void setExportwege(Excelexportwege wege)
    {
        m_wege = std::move(wege);
    }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void excelExport();

    kalvero::db::QueryDataset *m_export;
    QTableView *m_gitter;
    Excelexportwege m_wege;
};
