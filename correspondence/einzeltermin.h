#pragma once

#include "correspondence/einzelterminregeln.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class TGF;

namespace Ui {
class TEinzeltermin;
}
namespace kalvero::db {
class QueryDataset;
}

// The appointment dialog: edits the one row of TermineNeu whose braced UID stands in the
// caption of labeleinzeltermin when the dialog is shown. Rows of every kind open here; the
// rules it runs are in einzelterminregeln.h.
class TEinzeltermin : public QDialog
{
    Q_OBJECT

public:
    explicit TEinzeltermin(QWidget *parent = nullptr);
    ~TEinzeltermin() override;

    QLabel *labeleinzeltermin;

    // The row being edited; open while the dialog is shown.
    kalvero::db::QueryDataset &termin();

    // Loads the row of the label's UID and sets up the controls (what showing the dialog does).
    // False when no appointment has that UID. Throws the data layer's errors.
    bool laden();
    void setcontrols();
    // Assigns the contact with that key; a key of 0 does nothing.
    void Kundenwahl(double referenz);
    // The quick search for a contact: its key, or nothing when none was picked. Tests replace it.
    std::function<std::optional<double>(const QString &suchtext)> kontaktsuche;

    void heuteClick();
    void verschiebenClick(int tage);
    void btnAktClick();
    void btnWVClick();
    void btnSpeichernClick();
    void btnVerwerfenClick();
    void btnLoeschenClick();
    void btnOutlookClick();
    void lblLinkClick();
    void lblKontaktClick();
    void pnlFarbeClick();
    void berichtClick(void (TGF::*verb)());
    // Saves a pending edit and hands the report "Einzeltermin" the settings row and this row;
    // false when the save failed.
    bool berichtVorbereiten();

    const Wochenendregel &wochenendregel() const
    {
        return m_wochenende;
    }
    QMenu *verschiebungsmenue() const
    {
        return m_menue;
    }

protected:
    void showEvent(QShowEvent *event) override;
    // Every close writes the weekend settings and closes the row; a pending edit is dropped.
    void done(int ergebnis) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *objekt, QEvent *event) override;

private:
    void verbinden();
    void menueAufbauen();
    void nachschlagelistenLaden();
    void anzeigen();
    void uebernehmen();
    void bearbeiten();
    void knoepfeAnpassen();
    bool speichern();
    void farbeZeigen(int farbe);
    void schliessen();

    std::unique_ptr<Ui::TEinzeltermin> ui;
    std::unique_ptr<kalvero::db::QueryDataset> m_termin;
    QMenu *m_menue;
    Wochenendregel m_wochenende;
    bool m_zeigt = false;
};

// Opens the appointment with that braced UID in the dialog, modally, and frees the dialog.
void einzelterminOeffnen(const QString &uid, QWidget *besitzer);
