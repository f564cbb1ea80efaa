#pragma once

#include <QDialog>
#include <memory>
#include <optional>

class Feldbindung;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TDatensatzleiste;

namespace kalvero::db {
class QueryDataset;
}

// The partner of a watch threshold, rounded to cents: a price from a percentage of the purchase
// price (prozent true) or the percentage of a price. nullopt without a purchase price.
std::optional<double> schwelleUmrechnen(double wert, double kaufkurs, bool prozent);

// "Bearbeitungsmaske Depot-Einzelwert": one securities position, the current row of the data
// module's position dataset, with its purchase, custody account, valuation currency, watch
// thresholds, remark and other income; the sale in whole or in part. Modal; its opener makes
// it, shows it and frees it. Closing saves the position (the valuation follows); a new
// position left without any entry, or left with "Abbrechen", is not stored.
class TDepotEinzelwert : public QDialog
{
    Q_OBJECT

public:
    explicit TDepotEinzelwert(QWidget *parent = nullptr);
    ~TDepotEinzelwert() override;

    void wertpapierAuswaehlenClick();
    void wertpapierInfosClick();
    void verkaufClick();
    void abbrechenClick();
    // A threshold field was left: its partner follows.
    void schwelleVerlassen(const QString &feld);

public slots:
    // Escape closes as the close box does.
    void reject() override;

public:
    QLabel &ertragssumme() const
    {
        return *m_summe;
    }
    kalvero::db::QueryDataset &ertraege() const
    {
        return *m_ertraege;
    }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QWidget *kopfBauen();
    QWidget *kaufBauen();
    QWidget *verkaufBauen();
    QWidget *bewertungBauen();
    QWidget *ueberwachungBauen();
    QWidget *ergebnisBauen();
    QWidget *ertraegeBauen();
    QLineEdit *feld(const QString &name, bool nurLesen = false);
    void anzeigen();
    void ertraegeLaden();
    void ertraegeSummieren(bool geaendert);
    void deviseGewaehlt(int index);
    void kursfaktorGewaehlt(int index);
    bool speichern();

    Feldbindung *m_bindung;
    std::unique_ptr<kalvero::db::QueryDataset> m_ertraege;
    QComboBox *m_depotname = nullptr;
    QComboBox *m_devise = nullptr;
    QComboBox *m_kursfaktor = nullptr;
    QLabel *m_summe = nullptr;
    QTableView *m_ertragsgitter = nullptr;
    TDatensatzleiste *m_ertragsleiste = nullptr;
    QPushButton *m_auswaehlen = nullptr;
    QPushButton *m_infos = nullptr;
    bool m_verworfen = false;
    bool m_schliesst = false; // the close has been decided; the dialog ends now
};

// Registers the editor and the data module's opener of new positions.
void depotEinzelwertVerdrahten();
