#pragma once

#include <QWidget>
#include <memory>

class QCheckBox;
class QTabWidget;
class QTableView;
class QLineEdit;
class TDatensatzleiste;
class Feldbindung;

namespace kalvero::db {
class Connection;
class QueryDataset;
class TableDataset;
} // namespace kalvero::db

// The call journal: the calls that the call monitor recorded, with a note, the minutes and the
// cost to bill, and the phone-number index from which callers are recognised. Kept for the run;
// every showing takes over the new call rows and reads the journal afresh.
class TTapiAnruf : public QWidget
{
    Q_OBJECT

public:
    explicit TTapiAnruf(std::shared_ptr<kalvero::db::Connection> verbindung, QWidget *parent = nullptr);
    ~TTapiAnruf() override;

    kalvero::db::QueryDataset &queryAnrufe() const;
    kalvero::db::TableDataset &tableTelefonnummern() const;
    QTableView &wwDBGrid1() const;
    QTableView &gridTelefonnummern() const;
    QCheckBox &cbAlle() const;
    QTabWidget &seiten() const;

    // Takes over the call rows and loads the latest rows of the journal (all for 0).
    void journalLaden(int anzahl);
    // A click on a link cell of the journal: the contact or the dialling.
    void linkKlick(int zeile, int spalte);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *journalseite();
    QWidget *nummernseite();
    void telefonnummernLaden();
    void verbindungFolgen();

    std::shared_ptr<kalvero::db::Connection> m_verbindung;
    std::unique_ptr<kalvero::db::QueryDataset> m_anrufe;
    std::unique_ptr<kalvero::db::TableDataset> m_nummern;
    QTabWidget *m_seiten;
    QTableView *m_journal;
    QTableView *m_nummerngitter;
    QLineEdit *m_notiz;
    QCheckBox *m_alle;
    Feldbindung *m_bindung;
};
