#pragma once

#include <QWidget>
#include <memory>

class QTableView;
class Listenmodell;

namespace kalvero::db {
class Connection;
class QueryDataset;
} // namespace kalvero::db

// The activity analysis "Aktivitaeten Stammdaten": every recorded activity with all of its
// contact's columns, for sorting, reports and Excel export. Kept for the run; read anew at
// each showing.
class TAktivitaetenStammdaten : public QWidget
{
    Q_OBJECT

public:
    explicit TAktivitaetenStammdaten(
        std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent = nullptr);
    ~TAktivitaetenStammdaten() override;

    kalvero::db::QueryDataset &tablekontaktgespr() const;
    QTableView &wwDBGrid6() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    std::shared_ptr<kalvero::db::Connection> m_verbindung;
    std::unique_ptr<kalvero::db::QueryDataset> m_liste;
    QTableView *m_gitter;
};
