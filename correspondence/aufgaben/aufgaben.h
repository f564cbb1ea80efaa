#pragma once

#include <QWidget>
#include <memory>

class QTableView;
class QToolBar;
class TDatensatzleiste;

namespace kalvero::db {
class Connection;
class TableDataset;
} // namespace kalvero::db

// The adviser's to-do list over Notizen, edited in place. Kept for the run; every showing
// opens the table, closing saves a pending edit and closes it.
class TAufgaben : public QWidget
{
    Q_OBJECT

public:
    explicit TAufgaben(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent = nullptr);
    ~TAufgaben() override;

    kalvero::db::TableDataset &tableNotizen() const;
    QTableView &TodoList() const;
    TDatensatzleiste &leiste() const;

    // "Neue Aufgabe": the placeholder row first when the table is empty, then the new task,
    // selected in the list.
    void btnNeuClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool berichtVorbereiten();

    std::unique_ptr<kalvero::db::TableDataset> m_notizen;
    QTableView *m_liste;
    TDatensatzleiste *m_leiste;
};
