#pragma once

#include <QWidget>
#include <memory>

class QAction;
class QComboBox;
class QTableView;
class Feldbindung;
class Listenmodell;

namespace kalvero::db {
class Connection;
class QueryDataset;
class TableDataset;
} // namespace kalvero::db

// The acquisition list "Akquisition": the service matrix of all contacts, filtered by a status
// question, with status, institution and remarks edited in a detail panel, reports, Excel
// export and the hand-over to the mail merge. Kept for the run.
class TAkquisition : public QWidget
{
    Q_OBJECT

public:
    explicit TAkquisition(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent = nullptr);
    ~TAkquisition() override;

    kalvero::db::QueryDataset &queryliste() const;
    QTableView &wwDBGrid1() const;
    QComboBox &fragestellung() const;
    QComboBox &StatusAuswahl() const;
    QAction &mehrfachauswahl() const;

    void frageGewaehlt();
    void statusGewaehlt();
    void serienbriefClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *detailpanel();
    void listeOeffnen(bool sortieren);
    void institutsliste();

    std::shared_ptr<kalvero::db::Connection> m_verbindung;
    std::unique_ptr<kalvero::db::QueryDataset> m_liste;
    std::unique_ptr<kalvero::db::TableDataset> m_schnellbrief;
    QTableView *m_gitter;
    Listenmodell *m_modell;
    Feldbindung *m_bindung;
    QComboBox *m_frage;
    QComboBox *m_status;
    QComboBox *m_institut;
    QAction *m_mehrfach;
};
