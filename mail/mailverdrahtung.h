#pragma once

// Registers the mail editor and the correspondence list windows with the main window's
// window register, and lets the report verbs' mail open the editor when the settings
// send mail through it.
void verdrahteMail();
