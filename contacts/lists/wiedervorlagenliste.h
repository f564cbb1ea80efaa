#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QTabWidget;
class QTableView;
class Listenmodell;

namespace kalvero::db {
class Connection;
class QueryDataset;
} // namespace kalvero::db

// The follow-up list "Wiedervorlagenliste": the follow-ups of all contacts due up to the stored
// limit date, coloured by due date, with three report layouts; a second tab lists every open
// follow-up with all of the contact's columns. Kept for the run.
class TWiedervorlagenliste : public QWidget
{
    Q_OBJECT

public:
    explicit TWiedervorlagenliste(
        std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent = nullptr);
    ~TWiedervorlagenliste() override;

    kalvero::db::QueryDataset &tablewiedervorlagenalle() const;
    kalvero::db::QueryDataset &querywvstamm() const;
    QTableView &wwDBGrid1() const;
    QTableView &wwDBGrid2() const;
    QDateEdit &datumBis() const;
    QCheckBox &erledigteEinblenden() const;
    QComboBox &berichtsauswahl() const;
    QTabWidget &seiten() const;

    // Loads the first tab's list with the limit, the switch and the report choice shown.
    void listeLaden();
    // The appointment dialog for a follow-up; replaceable in tests.
    std::function<void(const QString &uid)> terminZeigen;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void zeileDoppelklick(const QModelIndex &index);
    void linkGeklickt(const QModelIndex &index);

    std::shared_ptr<kalvero::db::Connection> m_verbindung;
    std::unique_ptr<kalvero::db::QueryDataset> m_liste;
    std::unique_ptr<kalvero::db::QueryDataset> m_mitStamm;
    QTabWidget *m_seiten;
    QTableView *m_gitter;
    QTableView *m_gitterStamm;
    Listenmodell *m_modell;
    QDateEdit *m_bis;
    QCheckBox *m_erledigte;
    QComboBox *m_bericht;
};
