#pragma once

#include "core/common/gridroutinen.h"
#include "correspondence/kalender/kalendereinstellungen.h"
#include "correspondence/kalender/planerrechnung.h"
#include "correspondence/kalender/terminauswahl.h"

#include <QWidget>
#include <functional>
#include <memory>

class Googleabgleich;
class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPrinter;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QToolBar;
class TGF;
class TMonatsansicht;
class TPlaner;
class Feldbindung;
class Wertauswahl;

namespace kalvero::db {
class QueryDataset;
}

// "Terminkalender": the appointments in a planner of one to seven days, on a month sheet and in a
// list over a date range, the exchange with the desktop calendar and the settings of the Google
// synchronisation. Kept for the run; closing hides it and writes KALENDER.INI.
class TTerminkalender : public QWidget
{
    Q_OBJECT

public:
    enum Seite { SeiteKalender, SeiteMonat, SeiteListe, SeiteGoogle };

    explicit TTerminkalender(QWidget *parent = nullptr);
    ~TTerminkalender() override;

    const Kalendereinstellungen &einstellungen() const
    {
        return m_einstellungen;
    }
    TPlaner *planer() const
    {
        return m_planer;
    }
    TMonatsansicht *monatsansicht() const
    {
        return m_monat;
    }
    QTableView *terminliste() const
    {
        return m_gitter;
    }
    kalvero::db::QueryDataset &listenabfrage() const
    {
        return *m_liste;
    }
    QTabWidget *seiten() const
    {
        return m_seiten;
    }

    // The page refresh: the shown page reloads its rows.
    void seiteAktualisieren();
    void seiteWaehlen(Seite seite);
    // "Termine nur für 60 Tage rückwirkend anzeigen" clicked.
    void rueckwirkendNeuLaden();
    void listeNeuLaden();

    void terminOeffnen(const QString &uid);
    // A new appointment over the span (all day when it comes from the day header).
    void neuerTermin(const Zeitspanne &spanne, bool ganztaegig);
    // The item's own delete button asks first; the menu's command does not.
    void terminLoeschen(const QString &uid, bool fragen);
    void terminVerschieben(const QString &uid, const Zeitspanne &neu);
    void kontaktOeffnen(const QString &link);
    void outlookEinzeln(const QString &uid);
    void outlookSynchronisieren();
    void aktualisierenClick();
    void kalenderDrucken();
    void berichtClick(void (TGF::*verb)());
    void markierteLoeschen();

    // How the appointment dialog opens (tests replace it); the dialog by default.
    std::function<void(const QString &uid)> einzelterminZeigen;
    // The printer setup before the planner prints; false: cancelled. The dialog by default.
    std::function<bool(QPrinter &drucker)> druckerEinrichten;
    // The printer that "Kal. drucken" prints on; the default printer unless a test replaces it.
    std::function<std::unique_ptr<QPrinter>()> druckerMachen;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *kalenderseiteBauen();
    QWidget *einstellungenBauen();
    QWidget *monatsseiteBauen();
    QWidget *listenseiteBauen();
    QWidget *googleseiteBauen();
    QToolBar *leiste(QWidget *seite);
    void einstellungenAnzeigen();
    void einstellungGeaendert();
    void planerEinstellungenAnwenden();
    void planerFuellen();
    void monatFuellen();
    void tagGewaehlt(const QDate &tag);
    Terminfilter terminfilter() const;
    void ueberTermineLaden(const Terminauswahl &auswahl);
    void outlookKalenderWaehlen(bool ordner);
    void mitMeldung(const std::function<void()> &arbeit);
    // The Google page: the stored calendars and the settings row; connecting; the import.
    void googleAnzeigen();
    Googleabgleich &google();
    void googleEinstellungenSpeichern();
    void googleEinstellungenNeuLesen();
    void googleVerbinden();
    void googleSynchronisieren();
    void statusZeigen(const QString &text);

    Kalendereinstellungen m_einstellungen;
    std::unique_ptr<kalvero::db::QueryDataset> m_monatsabfrage;
    std::unique_ptr<kalvero::db::QueryDataset> m_liste;
    QTabWidget *m_seiten;
    TPlaner *m_planer = nullptr;
    TMonatsansicht *m_monat = nullptr;
    QCalendarWidget *m_kleinerKalender = nullptr;
    QSpinBox *m_tage = nullptr;
    QComboBox *m_raster = nullptr;
    QComboBox *m_anzeige = nullptr;
    QSpinBox *m_vonStunde = nullptr;
    QSpinBox *m_bisStunde = nullptr;
    QCheckBox *m_anpassen = nullptr;
    QCheckBox *m_erledigte = nullptr;
    QCheckBox *m_rueckwirkend = nullptr;
    QDateEdit *m_syncAb = nullptr;
    QLineEdit *m_outlookPfad = nullptr;
    QLabel *m_status = nullptr;
    QProgressBar *m_fortschritt = nullptr;
    QDateEdit *m_datumVon = nullptr;
    QDateEdit *m_datumBis = nullptr;
    QTableView *m_gitter = nullptr;
    QMenu *m_eintragMenue = nullptr;
    Feldbindung *m_sysdatBindung = nullptr;
    Feldbindung *m_googleBindung = nullptr;
    Wertauswahl *m_googleKalender = nullptr;
    bool m_googleVerbunden = false; // the routines' signals reach this window
    Excelexportwege m_wege;
    bool m_zeigt = false;
};
