#pragma once

#include <QString>
#include <functional>

class QPushButton;
class QWidget;

// How the main window drives the user management: the login at start, log-out and change of
// user, the password change, switching the management on and off from the options dialog,
// the policy and security dialogs, and what follows a successful login (current user, their
// initials, the reminder timer and their rights over the main window's commands).
// The dialogs are reached through replaceable functions, so tests and benchmarks run without
// a modal window; the program assigns the real dialogs in verdrahteBenutzerverwaltung().
class Benutzerverwaltung
{
public:
    // Shows the login dialog with the given user name; true after a successful login.
    std::function<bool(const QString &benutzervorgabe)> anmeldedialog;
    std::function<void(const QString &benutzer)> passwortdialog;
    std::function<void()> sicherheitsdialog;
    std::function<void()> politikdialog;

    // Whether the settings row has the user management switched on.
    static bool eingeschaltet();

    // The login of the start-up; false when cancelled.
    bool startanmeldung();

    void ActAbmeldenExecute();
    void ActBenutzerpasswortaendernExecute();

    // "Benutzerverwaltung aktivieren": true when the login succeeded and the switch is set.
    bool aktivieren();
    // "Benutzerverwaltung deaktivieren"; refused unless the current user is an administrator.
    void deaktivieren();
    // "Voreinstellungen" and "Benutzerrechte"; while the management is on, administrators only.
    void voreinstellungen();
    void benutzerrechte();

    // The handlers of the three login events.
    void erfolgreicheAnmeldung(const QString &benutzer);
    static void fehlgeschlageneAnmeldung();
    static void deaktivierteAnmeldung(const QString &benutzer);

    // Applies the current user's rights to the main window's commands.
    static void rechteAnwenden();

private:
    bool darfVerwalten(const QString &verweigert) const;
};

Benutzerverwaltung &benutzerverwaltung();

// Sets the two switch buttons from the field: on disables "aktivieren", off disables
// "deaktivieren".
void schalterZeigen(QPushButton &aktivieren, QPushButton &deaktivieren, bool eingeschaltet);

// Connects the four buttons of the options dialog; the switch buttons follow the field
// whenever the dialog shows.
void benutzerverwaltungKnoepfeVerbinden(QPushButton &aktivieren, QPushButton &deaktivieren,
    QPushButton &voreinstellungenKnopf, QPushButton &rechteKnopf, QWidget &dialog);

// Connects the login events and the real dialogs, and fills the start-up's login step.
void verdrahteBenutzerverwaltung();
