/*
 * Reads and writes the calendar settings as one value and converts the grid position kept in them
 * into minutes and grid units. Reading brings the numbers into range, while writing stores them as
 * they are.
 */
#include "correspondence/kalender/kalendereinstellungen.h"

#include "platform/ini/inifile.h"

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

const QString kalenderAbschnitt = u"Kalender"_s;
// The settings keep a position in this list, so a new order or value changes what a stored
// Zeitraster1 means. Each value divides 60, which keeps stundeInRastereinheiten free of rounding.
constexpr std::array<int, 5> kalenderRaster { 5, 10, 15, 30, 60 };

} // namespace

QString kalenderIniName()
{
    return u"KALENDER.INI"_s;
}

Kalendereinstellungen kalendereinstellungenLesen(const kalvero::IniFile &ini, const QDate &heute)
{
    const QString &s = kalenderAbschnitt;
    Kalendereinstellungen e;
    e.captionType = std::clamp(ini.readInteger(s, u"CaptionType"_s, 0), 0, 1);
    // A stored 0 becomes 1 day, a stored 12 becomes 7.
    e.numberofdays = std::clamp(ini.readInteger(s, u"numberofdays"_s, 2), 1, 7);
    e.zeitraster1 = std::clamp(ini.readInteger(s, u"Zeitraster1"_s, 4), 0, int(kalenderRaster.size()) - 1);
    e.zeitraster2 = std::clamp(ini.readInteger(s, u"Zeitraster2"_s, 0), 0, 23);
    e.zeitraster3 = std::clamp(ini.readInteger(s, u"Zeitraster3"_s, 23), 0, 23);
    e.anzeige = ini.readBool(s, u"Anzeige"_s, true);
    e.kalErledigte = ini.readBool(s, u"KalErledigte"_s, false);
    // heute is needed just for this default, 30 days back.
    e.kalSyncTermine = ini.readDate(s, u"KalSyncTermine"_s, heute.addDays(-30));
    e.kalFlash = ini.readBool(s, u"KalFlash"_s, false);
    e.kalAlarm = ini.readBool(s, u"KalAlarm"_s, true);
    e.outlookKalender = ini.readString(s, u"OutlookKalender"_s);
    return e;
}

void kalendereinstellungenSchreiben(kalvero::IniFile &ini, const Kalendereinstellungen &e)
{
    const QString &s = kalenderAbschnitt;
    ini.writeInteger(s, u"CaptionType"_s, e.captionType);
    ini.writeInteger(s, u"numberofdays"_s, e.numberofdays);
    ini.writeInteger(s, u"Zeitraster1"_s, e.zeitraster1);
    ini.writeInteger(s, u"Zeitraster2"_s, e.zeitraster2);
    ini.writeInteger(s, u"Zeitraster3"_s, e.zeitraster3);
    ini.writeBool(s, u"Anzeige"_s, e.anzeige);
    ini.writeBool(s, u"KalErledigte"_s, e.kalErledigte);
    ini.writeDate(s, u"KalSyncTermine"_s, e.kalSyncTermine);
    ini.writeBool(s, u"KalFlash"_s, e.kalFlash);
    ini.writeBool(s, u"KalAlarm"_s, e.kalAlarm);
    ini.writeString(s, u"OutlookKalender"_s, e.outlookKalender);
}

int rasterMinuten(int position)
{
    // Position 9 is taken as 4 and gives 60 minutes, so at() does not throw.
    return kalenderRaster.at(size_t(std::clamp(position, 0, int(kalenderRaster.size()) - 1)));
}

int stundeInRastereinheiten(int stunde, int position)
{
    // 8 hours at position 2, the 15 minute grid, are 8 × 60 / 15 = 32 units.
    return stunde * 60 / rasterMinuten(position);
}
