#pragma once

#include "contracts/vertragslistenfenster.h"

namespace kalvero::db {
class QueryDataset;
} // namespace kalvero::db

// ---- The reportable deals, without the window ------------------------------------------------
namespace meldepflicht {

// Every contract column with its contact's address, bank and custody data (the contact's
// columns that the contract has too under "stamm_"); contracts without a contact are left out.
// "MeldepflichtWertpapier" lists the reportable securities deals, "MeldepflichtKredit" the
// reportable loans, any other name every contract.
QString listenSql(const QString &berichtsname);
// Sets the statement on the list, read in pages by date and number unless the list has a sort.
void listeSetzen(kalvero::db::QueryDataset &liste, const QString &berichtsname);
// The grid's columns in their order.
const QStringList &spalten();

} // namespace meldepflicht

// "Meldepflichtige Geschäfte (Zusammenstellung)".
class TMeldepflicht : public TVertragslistenfenster
{
    Q_OBJECT

public:
    explicit TMeldepflicht(QWidget *parent = nullptr);

protected:
    void berichtsdatenSetzen(Berichtskontext &kontext) override;
    void neuLaden() override;
};
