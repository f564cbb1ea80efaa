#pragma once

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

class Einstellungsini;

namespace kalvero::db {
class Connection;
class Dataset;
} // namespace kalvero::db

// The rules of the appointment dialog, without the window: the save rule, postponement with the
// weekend rule, which controls a kind shows, assigning a contact and changing the kind.

// Colours are stored in the Windows layout (red in the lowest byte) and converted only where
// they are shown.
QColor farbeAusWindows(int wert);
int farbeNachWindows(const QColor &farbe);

// ---- Save rule --------------------------------------------------------------------------------
// Start and end from their date and time parts (an all-day row from its dates at midnight, its
// end date never before its start date); an end before the start becomes start + 1 hour;
// duration, effort and revenue; an empty note becomes one blank; the change time.
void einzelterminSpeicherregel(kalvero::db::Dataset &termin, const QDateTime &jetzt);

// ---- Postponement -----------------------------------------------------------------------------
// The dialog's settings in the ini section WVeinzeln.
struct Wochenendregel
{
    bool samstag = false; // a postponement may end on a Saturday
    bool sonntag = false; // ... on a Sunday
    bool vordatieren = false; // a weekend date moves forward to Monday, else back to Friday
};
Wochenendregel wochenendregelLesen(const Einstellungsini &ini);
void wochenendregelSchreiben(Einstellungsini &ini, const Wochenendregel &regel);
QDate wochenendeAnwenden(const QDate &datum, const Wochenendregel &regel);

// The entries of the postponement menu besides "heute", with their days (364: 52 whole weeks).
struct Verschiebeschritt
{
    QString text;
    int tage;
};
const QList<Verschiebeschritt> &verschiebeschritte();
QDate verschoben(const QDate &beginn, int tage, const Wochenendregel &regel);

// ---- Controls by kind -------------------------------------------------------------------------
QString terminartText(int terminart); // "Termin", "Wiedervorlage", ...

struct Terminsteuerung
{
    bool eingabenAktiv
        = true; // dates, times, subject, note, place, km, contact search, all-day, reminder, done
    bool uhrzeitenAktiv = true;
    bool kontaktartSichtbar = false;
    bool kalenderanzeigeSichtbar = false;
    bool outlookAktiv = false;
    bool aktSichtbar = false;
    bool wvSichtbar = false;
    bool verschiebungSichtbar = false;
    QString artText;
};
Terminsteuerung terminsteuerung(int terminart, bool ganztaegig, double referenz);

// "7 K-7 Müller Hans", "3 Berg Eva": parts joined by single blanks.
QString kontaktzeile(kalvero::db::Dataset &termin);
QString mitarbeiterzeile(kalvero::db::Dataset &termin);

// ---- Contact and kind -------------------------------------------------------------------------
// Assigns the contact with that key (read on the row's connection) to the row (put into edit): names, place,
// hourly rate, kilometres there and back, a subject when there is none. A key that names no contact says so
// in German and leaves the row without a contact; false then.
bool kontaktZuordnen(kalvero::db::Dataset &termin, double referenz);

// "Akt." and "WV": the kind with its fixed colour.
void terminUmwidmen(kalvero::db::Dataset &termin, int terminart);

// ---- Outlook ----------------------------------------------------------------------------------
// The eight values an appointment hands to Outlook.
struct Outlooktermin
{
    QDateTime beginn;
    QDateTime ende;
    QString betreff;
    QString notiz;
    bool ganztaegig = false;
    QString ort;
    bool erinnerung = false;
    int erinnerungMinuten = 0;
};
Outlooktermin outlookterminAus(const kalvero::db::Dataset &termin);

// Outlook's calendar as the dialog needs it; the exchange layer fills it in. Until then the
// dialog's Outlook button stays disabled.
class Outlookkalender
{
public:
    virtual ~Outlookkalender() = default;
    // Updates the item with that EntryID, or adds a new item when the id is empty; returns the
    // item's EntryID. Throws with a German message when Outlook cannot be reached.
    virtual QString terminUebertragen(const QString &entryId, const Outlooktermin &termin) = 0;
};
Outlookkalender *outlookKalender();
void setzeOutlookKalender(Outlookkalender *kalender); // not owned; nullptr: none

// Pushes the saved row to Outlook; a new item's id is stored in the row (Quelle "MSOutlook").
void outlookUebertragen(kalvero::db::Dataset &termin, Outlookkalender &kalender);
