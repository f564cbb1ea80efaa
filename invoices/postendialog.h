#pragma once

#include "core/common/gridroutinen.h"

#include <QDialog>
#include <QStringList>
#include <functional>
#include <memory>

class Feldbindung;
class QGridLayout;
class QLabel;
class QLineEdit;
class QTableView;
class QToolBar;
class QVBoxLayout;
class TDatensatzleiste;
class TGF;

namespace kalvero::db {
class QueryDataset;
} // namespace kalvero::db

// The frame the open-items and overdue-items dialogs share: their own list over the invoices
// (written to table Rechnung), the grid with the sums of the open invoices below it, the record
// bar, the search for an invoice, the amounts of the current invoice, the reports and the Excel
// export. A double click opens the invoice in an invoice window, which stays above the dialog
// until it is closed; then the list is loaded again.
class TPostenDialog : public QDialog
{
    Q_OBJECT

public:
    ~TPostenDialog() override;

    kalvero::db::QueryDataset &liste() const
    {
        return *m_liste;
    }
    QTableView &wwDBGrid1() const
    {
        return *m_gitter;
    }
    QLabel &fusszeile() const
    {
        return *m_fuss;
    }
    QLineEdit &suche() const
    {
        return *m_suche;
    }

    // Loads the list (staying on the same invoice where it still is) and the footer sums.
    void laden();
    // The report context: settings in slot 1, the list in slot 2, drittDaten() in slot 3. False
    // when a pending edit could not be saved or the shared routines are missing.
    bool berichtVorbereiten(const QString &berichtsname);
    // Runs a report verb on the list; false with nothing done when a pending edit could not be
    // saved or the shared routines are missing.
    bool bericht(void (TGF::*verb)(), const QString &berichtsname);
    // The search box: the first invoice whose number, then whose surname begins with the text.
    bool suchen(const QString &text);
    // Opens the current invoice in an invoice window; a test or another window replaces it.
    std::function<void(const QString &nummer)> rechnungOeffnen;

    // The report's third data slot (the dunning texts of the overdue items).
    virtual kalvero::db::Dataset *drittDaten() const
    {
        return nullptr;
    }

protected:
    struct Aufbau
    {
        QString name;
        QString listenname; // the list's name in the reports
        QString titel;
        QString hilfeseite;
        QString exportname;
        QString suchtext; // label of the search box
        QStringList spalten;
    };
    TPostenDialog(const Aufbau &aufbau, QWidget *parent);

    // The statement and its parameters before every loading.
    virtual void listeSetzen() = 0;
    // The due-date limit of the footer sums; none for every open invoice.
    virtual std::optional<QDate> fussGrenze() const = 0;

    void showEvent(QShowEvent *ereignis) override;
    void done(int ergebnis) override;

    // A field of the current invoice in the detail, bound to the list.
    QLineEdit *feld(const QString &name, bool nurLesen, const QString &hinweis = {});
    // The amounts of the invoice: net, VAT and gross of the invoice, the discount, the reduction
    // and after both ("Nettosummen", "Mehrwertsteuer", "Bruttosummen").
    QGridLayout *betragsraster(bool kuerzungBearbeitbar);

    QToolBar &berichtsleiste() const
    {
        return *m_berichtsleiste;
    }
    TDatensatzleiste &leiste() const
    {
        return *m_leiste;
    }
    QVBoxLayout &detailspalte() const
    {
        return *m_detail;
    }
    Feldbindung &felder() const
    {
        return *m_felder;
    }
    kalvero::db::QueryDataset *m_liste;

private:
    void aktuelleRechnungOeffnen();
    void fussLaden();

    QTableView *m_gitter;
    QLabel *m_fuss;
    QLineEdit *m_suche;
    TDatensatzleiste *m_leiste;
    QToolBar *m_berichtsleiste;
    QVBoxLayout *m_detail;
    Feldbindung *m_felder;
    Excelexportwege m_wege;
    bool m_geladen = false;
};

// The currency look of the amounts ("#,##0.00") and of the discount rate ("0.00") on an opened
// list of invoices.
void postenformateSetzen(kalvero::db::Dataset &liste);
