#pragma once

#include <QList>
#include <functional>

class QAction;
class QToolBar;

// The report commands of a window's tool bar, with the hints the program uses for them.
enum class Berichtsverb { Bearbeitung, Vorschau, Druck, Export };

// Adds the commands in the given order. Each lets vorbereiten fill the report context of the
// shared routines (false: nothing to print) and then runs its verb. Returns the actions in order.
QList<QAction *> berichtsknoepfeAnfuegen(
    QToolBar &leiste, const QList<Berichtsverb> &verben, const std::function<bool()> &vorbereiten);
