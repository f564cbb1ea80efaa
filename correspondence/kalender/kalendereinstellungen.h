#pragma once

#include <QDate>
#include <QString>

namespace kalvero {
class IniFile;
}

// The settings of the calendar window, file KALENDER.INI in the program folder, section Kalender.
struct Kalendereinstellungen
{
    int captionType = 0; // 0 time and text, 1 text only
    int numberofdays = 2; // 1 to 7
    int zeitraster1 = 4; // position in the list 5, 10, 15, 30, 60 minutes
    int zeitraster2 = 0; // first hour of the active period
    int zeitraster3 = 23; // last hour of the active period
    bool anzeige = true; // fit the day to the window height
    bool kalErledigte = false; // done follow-ups are shown
    QDate kalSyncTermine; // start date of the Outlook exchange
    bool kalFlash = false; // kept for other installations; no effect here
    bool kalAlarm = true; // kept for other installations; no effect here
    // Where the Outlook exchange finds the calendar: an .ics file or a folder of .ics files.
    QString outlookKalender;
};

QString kalenderIniName(); // "KALENDER.INI"
// Missing or unreadable keys take their defaults; values out of range are brought into it.
Kalendereinstellungen kalendereinstellungenLesen(const kalvero::IniFile &ini, const QDate &heute);
void kalendereinstellungenSchreiben(kalvero::IniFile &ini, const Kalendereinstellungen &e);

// The grid of the planner in minutes for a position of Zeitraster1 (5, 10, 15, 30, 60).
int rasterMinuten(int position);
// An hour counted in grid units: hour × 12, 6, 4, 2 or 1.
int stundeInRastereinheiten(int stunde, int position);
