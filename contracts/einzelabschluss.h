#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

class Feldbindung;
class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTextEdit;
class QToolBar;
class TGF;

namespace kalvero::db {
class QueryDataset;
}

// Opens a new mail editor addressed to the contact (by Referenz) with the report's PDF attached;
// false when none could be opened.
using Vertragsmaileditor = std::function<bool(
    const QString &referenz, const QString &betreff, const QString &datei, const QString &anzeigename)>;

// "Einzelabschluss": one contract, the current row of the data module's contract dataset, with
// its product, amounts, securities order, settlement and cancellation liability. Modal; its
// opener makes it, shows it and frees it. The rules it applies are in einzelabschlussregeln.h.
class TEinzelabschluss : public QDialog
{
    Q_OBJECT

public:
    explicit TEinzelabschluss(QWidget *parent = nullptr);
    ~TEinzelabschluss() override;

    // The follow-up suggestion's date picker; a new contract's opener sets it to today.
    QDateEdit *WVTerminVorschlag = nullptr;
    // "per Email verschicken" with the built-in mail window; without it mail goes through the
    // desktop's mail program.
    Vertragsmaileditor maileditor;

    // The close query: true when the window may close (the contract saved or discarded).
    bool FormCloseQuery();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // Building the window.
    QWidget *kopfleisteBauen();
    QWidget *kopfBauen();
    QWidget *sonstigeBauen();
    QWidget *wertpapiereBauen();
    QWidget *weitereBauen();
    QWidget *abrechnungBauen();
    QLineEdit *zeile(QGridLayout *raster, int reihe, int spalte, const QString &titel, const QString &feld,
        bool nurLesen = false);
    QCheckBox *haken(const QString &titel, const QString &feld);
    QComboBox *auswahl(QGridLayout *raster, int reihe, int spalte, const QString &titel, const QString &feld,
        QComboBox *box = nullptr);
    QPushButton *knopf(const QString &text, const QString &hinweis = {});
    void berichtsaktionen(QToolBar *leiste, QComboBox *auswahl, bool vertragMarkieren);

    // Show and the lists.
    void FormShow();
    void providerlisteLaden();
    void produktlisteLaden(bool alle);
    void produktauswahlZeigen();
    void produktdatensatzPositionieren();
    void pflichtfelderMarkieren();
    void registerWaehlen();
    void wknVerlaufLaden();
    void wknVerlaufMerken(const QString &wkn);
    void zustandZeigen();
    void frischesGeldZeigen();
    void zusatzprovisionZeigen();

    // Actions.
    void produktGewaehlt(int index);
    void checkProdukteClick();
    void laufzeitMonateVerlassen();
    void laufzeitJahreVerlassen();
    void vorschlagAktualisieren();
    void wiedervorlageEintragenClick();
    void berechnenClick();
    void wertpapiersucheClick();
    void wknAuswahlGeschlossen();
    void aufschlagNeuClick();
    void bruttokursVerlassen();
    void wertpapierRechnung(int art);
    void deviseGewaehlt(int index);
    void depotkaufClick();
    void bezahltVerbuchenClick();
    void haftungSetzen(const QString &feld, const QVariant &wert);
    void bericht(const QString &name, void (TGF::*verb)(), bool vertragMarkieren);
    void berichtMailen();
    void taschenrechnerClick();
    void wertpapieraenderungClick();
    void produktschluesselMeldenClick();
    void frischesGeldClick();
    void zusatzprovisionClick(bool nurZusatz);

    Feldbindung *m_bindung;
    Feldbindung *m_produktbindung;
    std::unique_ptr<kalvero::db::QueryDataset> m_querypschl;
    std::unique_ptr<kalvero::db::QueryDataset> m_queryProvider;
    QHash<QString, QWidget *> m_felder; // the first input of each contract field
    QTabWidget *m_register = nullptr;
    QAction *m_uebernehmen = nullptr;
    QAction *m_abbrechen = nullptr;
    QCheckBox *m_checkAlleProdukte = nullptr;
    QLabel *m_institut = nullptr;
    QComboBox *m_produkt = nullptr;
    QComboBox *m_berichte = nullptr;
    QComboBox *m_auftragsformulare = nullptr;
    QComboBox *m_provider = nullptr;
    QComboBox *m_mitarbeit = nullptr;
    QComboBox *m_wkn = nullptr;
    QComboBox *m_devise = nullptr;
    QCheckBox *m_frischesGeld = nullptr;
    QCheckBox *m_nurZusatzprovision = nullptr;
    QCheckBox *m_prolongation = nullptr;
    QLineEdit *m_vorschlagText = nullptr;
    QLineEdit *m_laufzeitMonate = nullptr;
    QLineEdit *m_laufzeitJahre = nullptr;
    QPushButton *m_wertpapiersuche = nullptr;
    QAction *m_depotkauf = nullptr;
    bool m_schliesstGeprueft = false;
};

// Makes the window reachable: the contact window's contract list opens it through the window
// register, and a new contract through the data module, with the follow-up suggestion on today.
void einzelabschlussVerdrahten(const Vertragsmaileditor &maileditor);
