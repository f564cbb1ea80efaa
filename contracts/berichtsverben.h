#pragma once

#include <functional>

class QObject;
class QToolBar;
class TGF;

// A report command of the shared routines (layout, preview, print, PDF).
using Berichtsaufruf = void (TGF::*)();

// Adds the four report commands of the evaluation windows' tool bars, captioned as the program
// words them; each hands its verb to ausfuehren, which fills the report context and runs it.
void berichtsverbenAnfuegen(
    QToolBar &leiste, QObject *ziel, const std::function<void(Berichtsaufruf)> &ausfuehren);
