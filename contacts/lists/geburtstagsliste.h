#pragma once

#include <QWidget>
#include <memory>

class QAction;
class QComboBox;
class QTableView;
class Listenmodell;

namespace kalvero::db {
class Connection;
class QueryDataset;
class TableDataset;
} // namespace kalvero::db

// The birthday list "Geburtstagsliste": the coming birthdays of contacts and their families by
// next birthday, milestone ages highlighted, a month filter, reports, Excel export and the
// hand-over of selected rows to the mail merge. Kept for the run.
class TGeburtstagsliste : public QWidget
{
    Q_OBJECT

public:
    explicit TGeburtstagsliste(
        std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent = nullptr);
    ~TGeburtstagsliste() override;

    kalvero::db::QueryDataset &tableGeburtstage() const;
    QTableView &wwDBGrid23() const;
    QComboBox &monatsfilter() const;
    QAction &mehrfachauswahl() const;

    void monatGewaehlt();
    void serienbriefClick();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    std::shared_ptr<kalvero::db::Connection> m_verbindung;
    std::unique_ptr<kalvero::db::QueryDataset> m_liste;
    std::unique_ptr<kalvero::db::TableDataset> m_schnellbrief;
    QTableView *m_gitter;
    Listenmodell *m_modell;
    QComboBox *m_monat;
    QAction *m_mehrfach;
};
