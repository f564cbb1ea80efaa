#pragma once

#include <QString>

class QWidget;

// Keeps a window's size and position in the window-size ini, section = the
// window's name. A saved position that lies on no screen any more is not taken.
void fensterlageLaden(QWidget &fenster, const QString &iniDatei, const QString &name);
void fensterlageSpeichern(const QWidget &fenster, const QString &iniDatei, const QString &name);

// Fits a window into the free area of its screen (without the task bar), so every control
// can be reached: a window no larger than the free area is only moved onto it; a window
// whose content needs more gets its content into a scroll area (once) and is made as large
// as the free area allows. Run by the common window look whenever a window is shown.
void anBildschirmAnpassen(QWidget &fenster);
