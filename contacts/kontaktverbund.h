#pragma once

#include <QWidget>
#include <memory>

class QTableView;

namespace kalvero::db {
class Connection;
class QueryDataset;
class DatasetModel;
} // namespace kalvero::db

// The groups that contacts share by the name in their Kontaktverbund, and the members of the
// group selected. Kept for the run; every showing reads the groups afresh.
class TKontaktVerbund : public QWidget
{
    Q_OBJECT

public:
    explicit TKontaktVerbund(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent = nullptr);
    ~TKontaktVerbund() override;

    kalvero::db::QueryDataset &queryVerbund() const;
    kalvero::db::QueryDataset &queryDetails() const;

    // Reads the groups afresh and goes to the first one.
    void gruppenLesen();
    // Reads the groups afresh and goes to the one of this exact name.
    void aufGruppe(const QString &name);
    // Opens the member of the row in the contact window.
    void mitgliedOeffnen(int zeile);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void mitgliederLesen();

    std::unique_ptr<kalvero::db::QueryDataset> m_verbund;
    std::unique_ptr<kalvero::db::QueryDataset> m_details;
    QTableView *m_gruppen;
    QTableView *m_mitglieder;
};
