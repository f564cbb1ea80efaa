#pragma once

#include "contracts/vertragslistenfenster.h"

#include <QDateTime>
#include <QVariantList>
#include <memory>

namespace kalvero::db {
class Connection;
class Dataset;
class QueryDataset;
} // namespace kalvero::db

// ---- The commission statement, without the window --------------------------------------------
namespace abrechnung {

// The statement list restricted to the contracts with these numbers, for the statement sheet: it
// prints exactly the rows the user marked.
void druckauswahlSetzen(kalvero::db::QueryDataset &druck, const QVariantList &nummern);
// Marks the contracts with these numbers settled, printed at `jetzt`, in one transaction.
void alsAbgerechnetMarkieren(
    kalvero::db::Connection &db, const QVariantList &nummern, const QDateTime &jetzt);

} // namespace abrechnung

// "Abrechnung": the contracts whose commission statement is still to be printed.
class TAbrechnung : public TVertragslistenfenster
{
    Q_OBJECT

public:
    explicit TAbrechnung(QWidget *parent = nullptr);
    ~TAbrechnung() override;

protected:
    void berichtsdatenSetzen(Berichtskontext &kontext) override;
    void nachBericht() override;
    void kontaktZeigen() override;

private:
    QVariantList markierteNummern();

    std::unique_ptr<kalvero::db::QueryDataset> m_druck;
    QVariantList m_gedruckt; // the numbers handed to the last report
};
