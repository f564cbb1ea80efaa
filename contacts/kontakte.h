#pragma once

#include "contacts/kontaktbearbeitung.h"
#include "contacts/kontakte_laden.h"

#include <QHash>
#include <QList>
#include <QVariant>
#include <QWidget>
#include <functional>

class Feldbindung;
class KlappPanel;
class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTabWidget;
class QTableView;
class QTextEdit;
class QVBoxLayout;
class QLabel;
class QModelIndex;
class TNotizeditor;

namespace kalvero::db {
class Dataset;
class DatasetModel;
} // namespace kalvero::db

// The contact window: the data module's current contact with its master data in
// collapsible panels and its follow-ups, activities, contracts, portfolio and
// correspondence in tabs. One instance for the run; closing hides it.
class TKontakte : public QWidget
{
    Q_OBJECT

public:
    explicit TKontakte(QWidget *parent = nullptr);
    ~TKontakte() override;

    // Loads the contact of the program-wide current contact ("NEU" appends one).
    Q_INVOKABLE void belegholen();
    // Asks for a surname and appends a contact with it.
    Q_INVOKABLE void btnNeuClick();
    void adressebilden();
    // Reloads the detail lists of the shown contact (saving a pending change first).
    void kalkstatus();
    // Collapses the master-data panels but the one of the number (2, 18, 14, 24, 26, 25, 27).
    void paneleinstellen(int nummer);

    // Read by the data module's new-contract rule.
    QCheckBox *checkBetreuer;
    QTabWidget *AdvOfficePager1;
    QWidget *AdvKundenInfo = nullptr, *AdvStammdaten = nullptr, *AdvAbschluesse = nullptr,
            *AdvDepot = nullptr, *AdvDoku = nullptr, *AdvBriefe = nullptr, *AdvEmail = nullptr,
            *AdvMailings = nullptr, *AdvTelefonate = nullptr;
    QLineEdit *wwDBEdit61; // search box
    QComboBox *auswahldepotname;
    QLineEdit *edtarchiv;
    QCheckBox *checkerledigteWV;
    QFrame *Shape2;
    QCheckBox *evdaten;
    QAction *actErster, *actVorheriger, *actNaechster, *actLetzter, *actAbbrechen, *actUebernehmen, *actNeu;
    QPushButton *btnMinimieren, *btnMaximieren, *btnVerschieben, *btnSelektiv, *btnEinstellungSpeichern;

    // The quick search of the window on the main database: the picked row, or nullptr when the
    // user took none. Tests put a stand-in here.
    std::function<kalvero::db::Dataset *(
        const QString &profil, const QStringList &felder, const QString &suchtext)>
        schnellsuche;
    // Opens a row of TermineNeu in the appointment dialog. Tests put a stand-in here.
    std::function<void(const QVariant &uid)> terminZeigen;

    // Shows the editor of a note field modally; tests put a stand-in here.
    std::function<int(TNotizeditor &editor)> notizeditorAusfuehren;

    // The editing rules of the master data, as the controls run them.
    void briefanredeErzeugen(bool mitPartner);
    void wiedervorlageKnopf(Wiedervorlageanlass anlass, int kind);
    void suchmerkmalWaehlen(const QString &merkmal);
    void plzEnter(const QString &feld);
    void kontaktverbundListe();
    // The double click on a note field: its editor, whose text replaces the note on OK.
    void notizBearbeiten(const QString &feld, const QString &titel);

    // Follow-ups, activities, services and contracts.
    void wiedervorlageOeffnen();
    void wiedervorlageEinfuegen();
    void aktivitaetEinfuegen();
    // "Neue Gesprächsnotiz" (an activity) and "Neue Wiedervorlage" of the actions menu: saved
    // contact, tab "Kunden-Info", then the insert of the activity or follow-up grid.
    void neuerTermin(bool aktivitaet);
    void aktivitaetOeffnen();
    void linkOeffnen(bool ausWiedervorlage);
    // "Neuer Geschäftsabschluß": saved contact, tab "Abschlüsse", a new contract.
    void neuerVertrag();
    // "Google Kontakte": the shown contact into Google Contacts.
    void nachGoogleUebertragen();
    void vertragOeffnen();
    // "Neuer Depoteintrag": saved contact, tab "Vermögen Depot", a new position in its editor.
    void neuerDepoteintrag();
    // The position editor on the current row of the contact's positions.
    void depotpositionOeffnen();
    void vertragDuplizierenClick();
    void leistungspaletteClick(int art); // 0 kompl., 1 Voreinstellung, 2 löschen
    void aktivitaetAusWiedervorlageClick();
    void wiedervorlageAusAktivitaetClick();
    // Recomputes the footers of the activity and contract grids and the contact's figures.
    void fusszeilenAuffrischen();

    Kontaktlader &lader()
    {
        return m_lader;
    }
    // The seven collapsible master-data panels in the order of the tab.
    const QList<KlappPanel *> &klappPanels() const
    {
        return m_klappPanels;
    }

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *kopfBauen();
    QWidget *kundenInfoBauen();
    QWidget *stammdatenBauen();
    QWidget *abschluesseBauen();
    QWidget *depotBauen();
    QWidget *dokumenteBauen();
    // "Dokument einscannen": the scan window, filing into the shown contact's archive folder.
    void dokumentEinscannen();
    QWidget *korrespondenzBauen(const QList<QPair<QString, kalvero::db::DatasetModel *>> &gitter);
    QTableView *gitter(const QString &name, kalvero::db::DatasetModel *quelle);
    void bearbeitungVerdrahten();
    void auswahlVerlassen(QComboBox &box);
    void bankleitzahlVerlassen(const QString &feld);
    bool eingabeFilter(QObject *watched, QEvent *event);
    void terminlisteNeuLaden(kalvero::db::Dataset &liste, const QString &sortierung);
    bool stammSichern(); // posts a pending contact edit; reports and returns false on failure

    Kontaktlader::Reiter reiter() const;
    bool sichern(); // saves a pending change and reports a failure; false then
    void reiterGewechselt();
    void kontaktwechsel();
    void schluesselBeobachten();
    void naviBewegen(void (kalvero::db::Dataset::*schritt)());
    void queryNaviAfterScroll();
    void suchen(const QString &text);
    void panelsLaden();
    void panelsSpeichern();
    void verschiebenSetzen();
    QString panelsIni() const;

    Kontaktlader m_lader;
    Feldbindung *m_bindung;
    kalvero::db::DatasetModel *m_mailings;
    kalvero::db::DatasetModel *m_telefonate;
    KlappPanel *m_erloese = nullptr;
    QList<KlappPanel *> m_klappPanels;
    QVBoxLayout *m_panelStapel = nullptr;
    QScrollArea *m_stammdatenBereich = nullptr;
    bool m_naviFlag = false;
    QString m_naviZiel; // the contact the navigator moved to
    bool m_laedt = false;
    QVariant m_gezeigterSchluessel;
    int m_letzterReiter = 0;
    KlappPanel *m_gezogen = nullptr;
    QHash<QObject *, QString> m_textBeimBetreten; // input controls: their text when entered
    QLabel *m_fussAktivitaeten = nullptr;
    QLabel *m_fussAbschluesse = nullptr;
};

extern TKontakte *Kontakte;
