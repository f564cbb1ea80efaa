#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace kalvero::db {
class Dataset;
}

// One entry of the planner or the month page, made from a row of TermineNeu. Colours are in the
// Windows layout (red in the lowest byte).
struct Planereintrag
{
    QString uid;
    QDateTime beginn;
    QDateTime ende;
    QString betreff;
    QString notiz;
    int terminart = 0;
    int farbe = 0;
    int randfarbe = 0; // the staff member's colour at the left edge; 0: none
    int shape = 0;
    bool ganztaegig = false; // sits in the day header
    bool alarm = false;
    bool nurText = false; // birthdays: no time, no image
    int bild = -1; // number in the main window's image list; -1: none
    QString link; // the contact's key as text; empty: no contact
};

inline constexpr int planerGelb = 65535;
inline constexpr int planerBildTermin = 4;
inline constexpr int planerBildAlarm = 3;

// The day view's rule: the appointment's colour, the staff colour over it when there is one, yellow
// for a row without colour; the staff colour as the edge; image 4, or 3 with an alarm; birthdays
// text only without an image; the contact's key as link.
Planereintrag planereintragAus(const kalvero::db::Dataset &termin);
// The month page's rule: the appointment's own colour and shape.
Planereintrag monatseintragAus(const kalvero::db::Dataset &termin);

// The same rules over the values of a row by column name, for pages that read their rows
// without making each one current.
using Terminwerte = std::function<QVariant(const QString &spalte)>;
Planereintrag planereintragAus(const Terminwerte &wert);
Planereintrag monatseintragAus(const Terminwerte &wert);
// The columns the two rules read.
const QStringList &planerspalten();
const QStringList &monatsspalten();

// "09:00-10:30 Beratung" (captionType 0) or "Beratung" (1); birthdays always text only.
QString planerbeschriftung(const Planereintrag &eintrag, int captionType);
// A link that opens a contact: not empty and not "0".
bool kontaktlink(const QString &link);
