#pragma once

#include <QByteArray>
#include <QString>

class Einstellungsini;
struct Programmwerte;

namespace kalvero::db {
class Dataset;
}

// The rules of the options dialog, without the dialog.

// Pictures larger than this are refused before they are read: a letterhead logo or
// a signature is a few hundred kilobytes, and every report reads the settings row.
inline constexpr qint64 optionenBildHoechstgroesse = 20 * 1024 * 1024;

// The picture file as a bitmap (BMP), the form in which the settings row keeps
// pictures. The format is taken from the file's content, not its name, so a PNG
// named .jpg is read as PNG and a BMP named .BMP is stored unchanged. Throws
// kalvero::Error with a German message for a file that is missing, too large or
// no picture.
QByteArray optionenBildLesen(const QString &datei);

// Puts the settings row into edit unless it is, sets or clears the picture field
// and posts the row. A refused post leaves the row in edit with the picture set.
void optionenBildSetzen(kalvero::db::Dataset &sysdat, const QString &feld, const QByteArray &bitmap);

// The surname that marks a settings row nobody has filled in yet.
bool optionenPlatzhaltername(const QString &nachname);

// The closing steps on the rows: posts the settings row and the text row when they
// are being edited. While no database is connected (the rows are closed) nothing is
// touched. False, after storing what was entered, while the surname is still the
// placeholder: the dialog then stays open with the message "Bitte tragen Sie Ihren
// Vor- und Nachnamen ein.".
bool optionenZeilenSpeichern(kalvero::db::Dataset *sysdat, kalvero::db::Dataset *texte);

// The three switches that the dialog keeps outside the rows.
struct Optionenschalter
{
    bool smiley = true;
    bool hinweisfenster = false;
    bool callmonitor = false;
};

// The two switches the run holds, as the dialog shows them when it opens; the smiley
// switch keeps what the dialog shows (read from the ini at program start).
void optionenSchalterLesen(const Programmwerte &werte, Optionenschalter &schalter);
// Takes the switches into the run at once (the reminder tick reads hinweisfenstertermine
// each minute) and into the settings ini. Throws kalvero::IniError when the ini cannot
// be written; the run has the new values anyway.
void optionenSchalterSchreiben(Einstellungsini &ini, Programmwerte &werte, const Optionenschalter &schalter);
