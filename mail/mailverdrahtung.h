#pragma once

#include <QString>

// Registers the mail editor and the correspondence list windows with the main window's
// window register, and lets the report verbs' mail open the editor when the settings
// send mail through it.
void verdrahteMail();

// Opens a new mail editor addressed to the contact (by Referenz) with one file attached.
// False when mail goes through the desktop's mail program instead.
bool kontaktmailMitAnhang(
    const QString &referenz, const QString &betreff, const QString &datei, const QString &anzeigename);

// Opens a contact's mailing: a serial letter (Art 1) in the mail merge on its template, a
// newsletter (Art 2) in a new newsletter window on it; nothing while the command is unavailable.
void mailingOeffnen(int art, const QString &bezeichnung);
