#pragma once

#include "core/common/gridroutinen.h"

#include <QDate>
#include <QDialog>
#include <memory>

class QDateEdit;
class QLineEdit;
class QTableView;
class TDatensatzleiste;
class TGF;

namespace kalvero::db {
class Dataset;
class QueryDataset;
} // namespace kalvero::db

// "Kassenbuch": the cash receipts and payments of the office, one row per voucher, with the
// running balance over the whole book and the balance carried into the shown period.
class TKassenbuch : public QDialog
{
    Q_OBJECT

public:
    explicit TKassenbuch(QWidget *parent = nullptr);
    ~TKassenbuch() override;

    // The period "Datum von" to "Datum bis" (both included): its vouchers, the cursor on the
    // last one, and the carried-forward balance.
    void KalkKassenbuch();
    void setZeitraum(const QDate &von, const QDate &bis);

    kalvero::db::QueryDataset &liste() const
    {
        return *m_liste;
    }
    kalvero::db::QueryDataset &vortrag() const
    {
        return *m_vortrag;
    }
    QTableView &wwDBGrid1() const
    {
        return *m_gitter;
    }
    // Balances recomputed, the period reloaded and its data bound to the report context
    // (report "Kassenbuch"). False with the message shown when that failed.
    bool berichtVorbereiten();
    QString saldovortragDatum() const;
    QString saldovortragSaldo() const;

protected:
    void showEvent(QShowEvent *ereignis) override;
    void done(int ergebnis) override;

private:
    void aufbauen();
    void nachSpeichern();
    void bericht(void (TGF::*verb)());

    std::unique_ptr<kalvero::db::QueryDataset> m_liste;
    std::unique_ptr<kalvero::db::QueryDataset> m_vortrag;
    QTableView *m_gitter;
    TDatensatzleiste *m_leiste;
    QDateEdit *m_von;
    QDateEdit *m_bis;
    QLineEdit *m_vortragDatum;
    QLineEdit *m_vortragSaldo;
    Excelexportwege m_wege;
    bool m_geladen = false;
};
