/*
 * Converts between pixels of the time grid and moments, and lays out entries that share a day.
 * Points become cells by rounding down and clamping, while drag distances become whole grid steps
 * by rounding to the nearest. The functions keep no state; what they need comes in with the
 * Planerraster, whose row height, column width and minutes per row must be above zero. For
 * drawing, tagesstueck cuts an entry to one day and ueberlappungAnordnen then shares out the
 * columns.
 */
#include "correspondence/kalender/planerrechnung.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr int planerTagesminuten = 24 * 60;

int planerRasterSchritte(double pixel, const Planerraster &raster)
{
    // Rounds to the nearest step, halves away from zero: with rows of 20 pixels, 29 gives 1, 30
    // gives 2 and -30 gives -2.
    return int(std::lround(pixel / raster.zeilenhoehe));
}

int planerMinutenAusY(double y, const Planerraster &raster)
{
    const int zeile = int(std::floor(std::max(0.0, y) / raster.zeilenhoehe));
    // The cap keeps a point below the grid in the day's last row: with 60 minutes per row that is
    // 1380, 23:00.
    return std::min(zeile * raster.rasterMinuten, planerTagesminuten - raster.rasterMinuten);
}

QDateTime planerTagBeginn(const Planerraster &raster, int tag)
{
    return QDateTime(raster.ersterTag.addDays(tag), QTime(0, 0));
}

} // namespace

double Planerraster::hoehe() const
{
    return planerTagesminuten / rasterMinuten * zeilenhoehe;
}

double Planerraster::breite() const
{
    return tage * spaltenbreite;
}

double passendeZeilenhoehe(double verfuegbar, int rasterMinuten, double minimum)
{
    return std::max(minimum, verfuegbar / (planerTagesminuten / rasterMinuten));
}

double yAusMinuten(int minuten, const Planerraster &raster)
{
    return double(minuten) * raster.zeilenhoehe / raster.rasterMinuten;
}

int tagAusX(double x, const Planerraster &raster)
{
    // Needs at least one shown day, as the upper bound of the clamp must not fall below 0. With
    // two days of 100 pixels, x = 250 gives day 1.
    return std::clamp(int(std::floor(x / raster.spaltenbreite)), 0, raster.tage - 1);
}

QDateTime zellbeginn(const QPointF &punkt, const Planerraster &raster)
{
    return planerTagBeginn(raster, tagAusX(punkt.x(), raster))
        .addSecs(60 * planerMinutenAusY(punkt.y(), raster));
}

Zeitspanne zellauswahl(const QPointF &von, const QPointF &bis, const Planerraster &raster)
{
    const QPointF ende(von.x(), bis.y());
    QDateTime a = zellbeginn(von, raster);
    QDateTime b = zellbeginn(ende, raster);
    if (b < a)
        std::swap(a, b);
    // The later cell counts in full. Dragging up from 02:00 to 00:00 in a 60-minute grid is
    // swapped first and gives 00:00 to 03:00.
    return { a, b.addSecs(60 * raster.rasterMinuten) };
}

Zeitspanne verschoben(
    const Zeitspanne &alt, const QPointF &druck, const QPointF &jetzt, const Planerraster &raster)
{
    const int tage = tagAusX(jetzt.x(), raster) - tagAusX(druck.x(), raster);
    const int schritte = planerRasterSchritte(jetzt.y() - druck.y(), raster);
    const QDateTime roh = alt.beginn.addDays(tage).addSecs(qint64(schritte) * raster.rasterMinuten * 60);
    // The start snaps to the grid cell it falls in.
    const int minuten = roh.time().hour() * 60 + roh.time().minute();
    // Rounds to the nearest grid line: in a 30-minute grid 09:10 becomes 09:00 and 09:20 becomes
    // 09:30. Late times can reach 1440, which is 00:00 of the next day.
    const int aufRaster = (minuten + raster.rasterMinuten / 2) / raster.rasterMinuten * raster.rasterMinuten;
    const QDateTime beginn = QDateTime(roh.date(), QTime(0, 0)).addSecs(qint64(aufRaster) * 60);
    return { beginn, beginn.addSecs(alt.beginn.secsTo(alt.ende)) };
}

Zeitspanne groesseGeaendert(const Zeitspanne &alt, double y, const Planerraster &raster)
{
    const int schritte
        = std::clamp(planerRasterSchritte(y, raster), 0, planerTagesminuten / raster.rasterMinuten);
    // An end at 00:00 belongs to the day before, as the planner draws it there.
    const QDate tag = alt.ende.time() == QTime(0, 0) && alt.ende > alt.beginn ? alt.ende.date().addDays(-1)
                                                                              : alt.ende.date();
    QDateTime ende = QDateTime(tag, QTime(0, 0)).addSecs(qint64(schritte) * raster.rasterMinuten * 60);
    const QDateTime kuerzestes = alt.beginn.addSecs(60 * raster.rasterMinuten);
    // An edge dragged above the start still leaves one grid step, so the entry never turns
    // negative or vanishes.
    return { alt.beginn, std::max(ende, kuerzestes) };
}

std::optional<Tagesstueck> tagesstueck(const Zeitspanne &spanne, int tag, const Planerraster &raster)
{
    const QDateTime tagBeginn = planerTagBeginn(raster, tag);
    const QDateTime tagEnde = tagBeginn.addDays(1);
    QDateTime ende
        = spanne.ende > spanne.beginn ? spanne.ende : spanne.beginn.addSecs(60 * raster.rasterMinuten);
    if (spanne.beginn >= tagEnde || ende <= tagBeginn)
        return std::nullopt;
    // An entry from 22:00 to 02:00 gives 1320 to 1440 on its first day and 0 to 120 on the second.
    const int von = int(tagBeginn.secsTo(std::max(spanne.beginn, tagBeginn)) / 60);
    const int bis = int(tagBeginn.secsTo(std::min(ende, tagEnde)) / 60);
    return Tagesstueck { von, std::max(bis, von + 1) };
}

// Takes the entries by start and puts each into the first column that is free again. 540-600,
// 570-660 and 600-630 get columns 0, 1 and 0, and all three get a width of 2, because the group
// only ends at 660.
QList<Spaltenlage> ueberlappungAnordnen(const QList<Tagesstueck> &stuecke)
{
    QList<int> reihenfolge(stuecke.size());
    std::iota(reihenfolge.begin(), reihenfolge.end(), 0);
    std::stable_sort(reihenfolge.begin(), reihenfolge.end(),
        [&](int a, int b) { return stuecke[a].vonMinute < stuecke[b].vonMinute; });
    QList<Spaltenlage> lage(stuecke.size());
    QList<int> gruppe; // the entries of the running group of overlapping entries
    QList<int> spaltenEnde; // per column: the end of its last entry
    int gruppenEnde = -1;
    const auto gruppeAbschliessen = [&] {
        for (int i : gruppe)
            lage[i].spalten = int(spaltenEnde.size());
        gruppe.clear();
        spaltenEnde.clear();
    };
    for (int i : reihenfolge) {
        const Tagesstueck &s = stuecke[i];
        // Nothing placed so far reaches this start, so the group's final column count is known and
        // can be written to its members.
        if (s.vonMinute >= gruppenEnde)
            gruppeAbschliessen();
        int spalte = 0;
        while (spalte < spaltenEnde.size() && spaltenEnde[spalte] > s.vonMinute)
            ++spalte;
        if (spalte == spaltenEnde.size())
            spaltenEnde.append(s.bisMinute);
        else
            spaltenEnde[spalte] = s.bisMinute;
        lage[i].spalte = spalte;
        gruppe.append(i);
        gruppenEnde = std::max(gruppenEnde, s.bisMinute);
    }
    gruppeAbschliessen();
    return lage;
}
