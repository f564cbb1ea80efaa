#pragma once

#include "core/common/gridroutinen.h"
#include "core/records/kontaktregeln.h"
#include "platform/db/tableinfo.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QTableView;

namespace kalvero::db {
class Connection;
class DatasetModel;
class QueryDataset;
} // namespace kalvero::db

// ---- The table export, without the window -------------------------------------------------
// The tables of the main database the export offers: base tables only (no views), never the
// settings table sysdat (any letter case), in catalogue order.
QStringList exporttabellen(kalvero::db::Connection &db);
// Whether a column holds a secret (a password or its hash, a client secret, a token): such
// columns are never read, shown nor exported.
bool geheimeSpalte(const QString &spalte);
// The columns of a table the export shows, in table order, secrets left out. Throws DbError for
// a table that exporttabellen does not list.
QStringList exportspalten(kalvero::db::Connection &db, const QString &tabelle);
// The statement that reads them, every name quoted.
QString exportabfrage(kalvero::db::Connection &db, const QString &tabelle);

// Whether the editing mode may change a table's rows here: the contact table with the contact
// rules bound, tables without record rules as they are; the tables whose rules live in their own
// windows (appointments, invoices and their positions, contracts, the settings, own reports)
// stay read-only.
bool exportBearbeitbar(const QString &tabelle);

// One line of the filter dialog: a field and what the user typed for it.
struct Filtereingabe
{
    QString feld;
    kalvero::db::ColumnType typ;
    QString text;
};
// The dataset filter of the "smart" filter input: a text field matches from its start ("Mül"
// finds "Müller", letter case ignored), "%" is a wildcard anywhere, "null" means empty; the words
// "or" and "and" join values of one field; other fields compare equal (numbers in German
// notation, dates as "TT.MM.JJJJ"). Lines with an empty text are left out; the lines are joined
// with AND. Empty when no line is set. Quotes in values are escaped; names come from the dataset.
QString smartfilter(const QList<Filtereingabe> &eingaben);

// "Daten-Export": any table of the main database in a grid, sorted by a title click, exported
// to a workbook. A double click on the tool bar makes the grid editable, for administrators only.
// Modal.
class TDatenExport : public QDialog
{
    Q_OBJECT

public:
    explicit TDatenExport(std::shared_ptr<kalvero::db::Connection> db, QWidget *parent = nullptr);
    ~TDatenExport() override;

    void setExportwege(Excelexportwege wege)
    {
        m_wege = std::move(wege);
    }
    // Whether the signed-in user may edit; the program asks the user management.
    std::function<bool()> darfBearbeiten;

    QComboBox *Berichtsauswahl() const
    {
        return m_auswahl;
    }
    QTableView *wwDBGrid1() const
    {
        return m_gitter;
    }
    kalvero::db::QueryDataset *ADOQuery4() const
    {
        return m_abfrage;
    }
    void BerichtsauswahlCloseUp();
    void AdvPanel2DblClick();
    bool btnexportexcelClick();
    // Opens the filter dialog over the loaded table's fields; the program's own dialog unless a
    // test replaces it (returns the lines, or nothing when cancelled).
    std::function<std::optional<QList<Filtereingabe>>(const QList<Filtereingabe> &bisher)> filterdialog;
    void AdvToolBarButton3Click();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *objekt, QEvent *ereignis) override;

private:
    std::shared_ptr<kalvero::db::Connection> m_db;
    kalvero::db::QueryDataset *m_abfrage;
    kalvero::db::DatasetModel *m_modell;
    QComboBox *m_auswahl;
    QTableView *m_gitter;
    QWidget *m_leiste;
    Excelexportwege m_wege;
    bool m_bearbeitbar = false;
    QList<Filtereingabe> m_filter;
    std::optional<Archivumzug> m_umzug;
};
