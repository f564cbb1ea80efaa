#pragma once

#include "contracts/wertauswahl.h"
#include "core/common/gridroutinen.h"

#include <QDialog>
#include <QVariant>
#include <functional>
#include <memory>

class TDatensatzleiste;
class Feldbindung;
class TGF;

namespace Ui {
class TProduktschluessel;
}

namespace kalvero::db {
class Dataset;
}

// ---- Rules of the product window, without the window ----------------------------------------
// Positions the formula catalogue on the code and returns the description there; a code that the
// catalogue lacks leaves it where it was, with that row's description.
QString formelAnzeigen(kalvero::db::Dataset &formeln, const QVariant &code);
// The product takes the chosen group's number and its name, copied once.
void produktgruppeUebernehmen(
    kalvero::db::Dataset &produkt, kalvero::db::Dataset &gruppen, const QVariant &gruppe);
// The entries of the lookups: formulas and groups by their rows, the surcharge modes fixed.
QList<Wertauswahl::Eintrag> formelEintraege(kalvero::db::Dataset &formeln);
QList<Wertauswahl::Eintrag> gruppenEintraege(kalvero::db::Dataset &gruppen);
QList<Wertauswahl::Eintrag> zuschlagsmodusEintraege();
// The institutes the product window offers; other text is accepted too.
QStringList institutsauswahl();
// The columns of the product grid in their order (and so of its Excel export).
QStringList produktspalten();

// "Übersicht Produktschlüssel": the products, the product groups and the formula catalogue, on
// the data module's datasets. Modal; made and freed by the main window's command.
class TProduktschluessel : public QDialog
{
    Q_OBJECT

public:
    explicit TProduktschluessel(QWidget *parent = nullptr);
    ~TProduktschluessel() override;

    // The right, the save dialog and the desktop's program of the Excel export; the program's
    // own unless a test replaces them.
    void setExportwege(Excelexportwege wege)
    {
        m_wege = std::move(wege);
    }
    // The internet check of "jetzt aktualisieren": true when online, the state shown in the main
    // window's status bar; the program's own unless a test replaces it.
    void setInternetpruefung(std::function<bool()> pruefung)
    {
        m_internetpruefung = std::move(pruefung);
    }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void formelZeigen();
    void auswahlFuellen();
    void bericht(const QString &name, kalvero::db::Dataset *daten, void (TGF::*verb)());
    void leistenBauen();
    void katalogAktualisieren();

    std::unique_ptr<Ui::TProduktschluessel> m_ui;
    Feldbindung *m_bindung;
    Wertauswahl *m_formel;
    Wertauswahl *m_gruppe;
    Wertauswahl *m_zuschlag;
    TDatensatzleiste *m_produkte = nullptr;
    Excelexportwege m_wege;
    std::function<bool()> m_internetpruefung;
};
