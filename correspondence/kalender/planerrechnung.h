#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPointF>
#include <optional>

// The arithmetic of the planner, without the widget: where a moment lies on the screen, which
// moment a point means, how a drag moves or stretches an entry, and how entries that overlap
// share a day's width. Points are relative to the top left corner of the time grid.

struct Zeitspanne
{
    QDateTime beginn;
    QDateTime ende;
    bool operator==(const Zeitspanne &) const = default;
};

struct Planerraster
{
    QDate ersterTag;
    int tage = 2; // 1 to 7
    int rasterMinuten = 60; // minutes per row
    double zeilenhoehe = 20; // pixels per row
    double spaltenbreite = 100; // pixels per day

    double hoehe() const; // the whole day
    double breite() const; // all days
};

// The row height that fits the day into `verfuegbar` pixels, never below `minimum`.
double passendeZeilenhoehe(double verfuegbar, int rasterMinuten, double minimum);

// Pixels from the top of the day for minutes after midnight.
double yAusMinuten(int minuten, const Planerraster &raster);
// The day column a point lies in (0-based, clamped to the shown days).
int tagAusX(double x, const Planerraster &raster);
// The start of the grid cell a point lies in.
QDateTime zellbeginn(const QPointF &punkt, const Planerraster &raster);
// The cells from one point to another, whichever comes first: from the first cell's start to
// the last cell's end. A selection within one day column ends on the first point's day.
Zeitspanne zellauswahl(const QPointF &von, const QPointF &bis, const Planerraster &raster);

// An entry dragged from `druck` to `jetzt`: whole days across, whole grid steps up or down; the
// start lands on the grid and the length stays.
Zeitspanne verschoben(
    const Zeitspanne &alt, const QPointF &druck, const QPointF &jetzt, const Planerraster &raster);
// An entry whose lower edge was dragged to `y` (in the day of its end): the end lands on the
// grid, at least one grid step after the start.
Zeitspanne groesseGeaendert(const Zeitspanne &alt, double y, const Planerraster &raster);

// The part of an entry that lies on the shown day `tag` (0-based), in minutes after that day's
// midnight; nothing when the entry does not touch that day. A zero-length entry takes a grid step.
struct Tagesstueck
{
    int vonMinute;
    int bisMinute;
};
std::optional<Tagesstueck> tagesstueck(const Zeitspanne &spanne, int tag, const Planerraster &raster);

// Entries of one day side by side: each gets a column and the number of columns of its group of
// overlapping entries. The result runs parallel to the input.
struct Spaltenlage
{
    int spalte = 0;
    int spalten = 1;
    bool operator==(const Spaltenlage &) const = default;
};
QList<Spaltenlage> ueberlappungAnordnen(const QList<Tagesstueck> &stuecke);
