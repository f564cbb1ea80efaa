#pragma once

class QString;
struct StartSeams;

// Joins the call-monitor link to the running program: the start-up step that starts the
// monitor, the dial requests of the windows (SendTapiData) and the main program's socket that
// takes the monitor's open-contact requests. Needs the main window and the shared routines.
void verdrahteAnrufmonitor(StartSeams &s);

// An open-contact request: the key becomes the current contact; the contact window shows it
// when its command is enabled (it is not while no database is connected).
void kontaktAusAnrufmonitor(const QString &referenz);
