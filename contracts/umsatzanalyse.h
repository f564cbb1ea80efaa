#pragma once

#include "contracts/auswertungsdiagramme.h"
#include "core/common/gridroutinen.h"

#include <QDate>
#include <QDialog>
#include <optional>

class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTableView;
class TGF;

namespace kalvero::db {
class Connection;
class Dataset;
class QueryDataset;
} // namespace kalvero::db

// ---- The sales analysis, without the window ---------------------------------------------------
namespace umsatzanalyse {

// The invoices' net sums of the period (both days included) per month, per year (the invoice's
// Jahr) and in total. Both engines put an invoice into the month of its date.
void monateSetzen(kalvero::db::QueryDataset &daten, const QDate &von, const QDate &bis);
void jahreSetzen(kalvero::db::QueryDataset &daten, const QDate &von, const QDate &bis);
void summeSetzen(kalvero::db::QueryDataset &daten, const QDate &von, const QDate &bis);

// The sums per customer with a contact (largest first, then by customer number; only the first
// `top` when it is above 0) go into a temporary table in one transaction, from which the
// customer list reads only the pages it shows: a period holds tens of thousands of customers.
void kundenFuellen(kalvero::db::Connection &db, const QDate &von, const QDate &bis, int top);
// The customer list over that table, in the same order.
void kundenSetzen(kalvero::db::QueryDataset &daten);

// The slices of the customer pie from that table, without reading every customer: each customer's
// share of `gesamt` (the period's turnover), largest first; shares below 2 % of all positive
// shares, and what the customers not listed (beyond the top N, without contact) add, fold into
// "Sonstige / Other", put last. Empty when `gesamt` is 0 or no share is positive.
QList<diagramm::Stueck> kundenscheiben(kalvero::db::Connection &db, double gesamt);

// The top box's text as the number of customers: empty is 0; anything but a whole number from 0
// to 100 000 is refused (nullopt).
std::optional<int> topAnzahl(const QString &text);

} // namespace umsatzanalyse

// "Umsatzanalyse": the turnover of the adviser's invoices per month, year and customer, with
// three charts and reports.
class TUmsatzanalyse : public QDialog
{
    Q_OBJECT

public:
    explicit TUmsatzanalyse(QWidget *parent = nullptr);
    ~TUmsatzanalyse() override;

    enum Seite { Gesamtumsatz, NachKunden };

    QTabWidget *seiten() const
    {
        return m_seiten;
    }
    QDateEdit *von(Seite seite) const
    {
        return seite == Gesamtumsatz ? m_von1 : m_von2;
    }
    QDateEdit *bis(Seite seite) const
    {
        return seite == Gesamtumsatz ? m_bis1 : m_bis2;
    }
    QLineEdit *top() const
    {
        return m_top;
    }
    QComboBox *berichtsauswahl() const
    {
        return m_berichte;
    }
    kalvero::db::QueryDataset *daten(const QString &name) const;
    QChartView *diagramm(const QString &name) const;
    QLabel *fuss() const
    {
        return m_fuss;
    }
    void setExportwege(Excelexportwege wege)
    {
        m_wege = std::move(wege);
    }

    void seite1Laden();
    void seite2Laden();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int ergebnis) override;

private:
    QWidget *gesamtSeite();
    QWidget *kundenSeite();
    QWidget *periode(QDateEdit *&von, QDateEdit *&bis, const std::function<void()> &laden);
    QTableView *gitterBauen(const QString &name, kalvero::db::Dataset *daten);
    void bericht(Seite seite, void (TGF::*verb)());
    void diagrammeSeite1();
    void diagrammSeite2();

    QTabWidget *m_seiten;
    QDateEdit *m_von1 = nullptr;
    QDateEdit *m_bis1 = nullptr;
    QDateEdit *m_von2 = nullptr;
    QDateEdit *m_bis2 = nullptr;
    QLineEdit *m_top = nullptr;
    QComboBox *m_berichte = nullptr;
    QLabel *m_fuss;
    QHash<QString, kalvero::db::QueryDataset *> m_daten;
    QHash<QString, QChartView *> m_diagramme;
    QHash<QString, QTableView *> m_gitter;
    Excelexportwege m_wege;
};
