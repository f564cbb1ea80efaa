#pragma once

#include <QString>

class QWidget;

// Keeps a window's size and position in the window-size ini, section = the
// window's name. A saved position that lies on no screen any more is not taken.
void fensterlageLaden(QWidget &fenster, const QString &iniDatei, const QString &name);
void fensterlageSpeichern(const QWidget &fenster, const QString &iniDatei, const QString &name);
