#pragma once

#include <QWidget>

class Listenmodell;
class QAction;
class QTableView;
class QTreeWidget;
class TDatensatzleiste;

namespace kalvero::db {
class QueryDataset;
} // namespace kalvero::db

namespace analyseabschluesse {
// Every contract that has a contact, with the contact's address and communication fields under
// "S_" names (the third name line as S_Namenzzeile3).
QString listenSql();
// The list's column of a recipient field.
QString empfaengerspalte(const QString &feld);
} // namespace analyseabschluesse

// "Analyse aller Abschlüsse": every contract with its contact in one grid; report, Excel export
// and the hand-over of the selected rows' contacts to the mail merge.
class TAnalyseAbschluesse : public QWidget
{
    Q_OBJECT

public:
    explicit TAnalyseAbschluesse(QWidget *parent = nullptr);

    kalvero::db::QueryDataset *liste() const
    {
        return m_liste;
    }
    QTableView *gitter() const
    {
        return m_gitter;
    }
    QAction *mehrfachauswahl() const
    {
        return m_mehrfach;
    }
    QTreeWidget *inspektor() const
    {
        return m_inspektor;
    }
    // "Serienbrief erstellen": the selected rows' contacts, each once, to the mail merge.
    int serienbriefErstellen();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void inspektorFuellen();

    kalvero::db::QueryDataset *m_liste;
    QTableView *m_gitter;
    Listenmodell *m_modell;
    QTreeWidget *m_inspektor;
    QAction *m_mehrfach = nullptr;
};
