/*
 * Checks the arithmetic behind a calendar planner: pixels to times and back, selecting, moving and
 * resizing appointments, cutting spans into days, placing overlaps side by side, and storing the
 * settings. The geometry tests share one small grid, so each expected value can be worked out by
 * hand from a point or a number of minutes. Their cases are mostly table rows, which a slot ending
 * in _data supplies to the slot of the same name. The settings tests instead work on INI paths,
 * each in a directory of its own, and share no state with the grid tests.
 */
#include "correspondence/kalender/kalendereinstellungen.h"
#include "correspondence/kalender/planerrechnung.h"
#include "platform/ini/inifile.h"
#include "testenv.h"

#include <QFile>
#include <QtTest>

using namespace Qt::StringLiterals;

// The data tables store columns through Qt's metatype system, so Zeitspanne has to be known to it.
// The macro belongs at global scope, ahead of the first addColumn or QFETCH with this type.
Q_DECLARE_METATYPE(Zeitspanne)

namespace {

// Day index 0 of the grid. Its column covers x from 0 to below 100, and 10 March follows as index
// 1.
const QDate rechnungMontag(2026, 3, 9);

// Two days from Monday 9 March, a 15-minute grid, rows of 10 pixels and days of 100 pixels.
Planerraster rechnungRaster(int rasterMinuten = 15)
{
    // A day of 1440 minutes has 96 steps of 15 minutes and is 960 pixels high. Changing any of
    // these values shifts nearly every expected time and pixel below.
    Planerraster r;
    r.ersterTag = rechnungMontag;
    r.tage = 2;
    r.rasterMinuten = rasterMinuten;
    r.zeilenhoehe = 10;
    r.spaltenbreite = 100;
    return r;
}

// Local time on a day of March 2026. On the test grid, am(9, ...) lies in the first column and
// am(10, ...) in the second.
QDateTime am(int tag, int stunde, int minute)
{
    return QDateTime(QDate(2026, 3, tag), QTime(stunde, minute));
}

} // namespace

// QtTest runs a table-driven slot once for each row. QFETCH finds a column by its name and type,
// so both must agree with the addColumn call.
class TestKalenderrechnung : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void raster_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("minuten");
        QTest::addColumn<int>("achtUhr");
        // The last column is the grid row at which 08:00 starts: 60 / 5 gives 12 rows an hour, and
        // 8 * 12 = 96.
        QTest::newRow("5 minutes: hour x 12") << 0 << 5 << 96;
        QTest::newRow("10 minutes: hour x 6") << 1 << 10 << 48;
        QTest::newRow("15 minutes: hour x 4") << 2 << 15 << 32;
        QTest::newRow("30 minutes: hour x 2") << 3 << 30 << 16;
        QTest::newRow("60 minutes: hour x 1") << 4 << 60 << 8;
        // The list has five positions, 0 to 4. A position past its end falls back to 60 minutes,
        // so eight o'clock is row 8.
        QTest::newRow("beyond the list: 60") << 9 << 60 << 8;
    }
    void raster()
    {
        QFETCH(int, position);
        QFETCH(int, minuten);
        QFETCH(int, achtUhr);
        QCOMPARE(rasterMinuten(position), minuten);
        QCOMPARE(stundeInRastereinheiten(8, position), achtUhr);
    }

    // 10 pixels a quarter hour: 09:00 is row 36, at 360 pixels.
    void punktZuZelle_data()
    {
        QTest::addColumn<QPointF>("punkt");
        QTest::addColumn<QDateTime>("zelle");
        QTest::newRow("first day 09:00") << QPointF(50, 360) << am(9, 9, 0);
        // 369.9 / 10 is 36.99, and the fraction is dropped: row 36 * 15 minutes = 540, or 09:00.
        // Rounding to the nearest row would give 09:15.
        QTest::newRow("inside a cell snaps to its start") << QPointF(50, 369.9) << am(9, 9, 0);
        QTest::newRow("second day 09:15") << QPointF(150, 370) << am(10, 9, 15);
        // Points outside the grid are held to its edge instead of being rejected, as a mouse can
        // leave the area during a drag.
        QTest::newRow("left of the grid: first day") << QPointF(-5, 0) << am(9, 0, 0);
        // The last of the 96 rows is number 95, and 95 * 15 = 1425 minutes is 23:45. A cell start
        // therefore never becomes midnight of the following day.
        QTest::newRow("below the day: last cell") << QPointF(150, 5000) << am(10, 23, 45);
    }
    void punktZuZelle()
    {
        QFETCH(QPointF, punkt);
        QFETCH(QDateTime, zelle);
        QCOMPARE(zellbeginn(punkt, rechnungRaster()), zelle);
    }

    void zeitZuPixel()
    {
        const Planerraster r = rechnungRaster();
        QCOMPARE(yAusMinuten(9 * 60, r), 360.0);
        QCOMPARE(r.hoehe(), 960.0);
        // 960 pixels shared by 96 rows give 10 each, which is above the minimum of 5.
        QCOMPARE(passendeZeilenhoehe(960, 15, 5), 10.0);
        // A 5-minute grid has 288 rows, so 200 pixels would leave less than one pixel each. The
        // minimum of 14 wins, and the day becomes taller than the space given.
        QCOMPARE(passendeZeilenhoehe(200, 5, 14), 14.0);
    }

    void zellauswahl_data()
    {
        QTest::addColumn<QPointF>("von");
        QTest::addColumn<QPointF>("bis");
        QTest::addColumn<Zeitspanne>("spanne");
        QTest::newRow("one cell") << QPointF(50, 365) << QPointF(50, 365)
                                  << Zeitspanne { am(9, 9, 0), am(9, 9, 15) };
        // Both end cells belong to the selection. 365 is in row 36 and 395 in row 39, which starts
        // at 09:45, so the span ends with that cell at 10:00.
        QTest::newRow("downwards") << QPointF(50, 365) << QPointF(50, 395)
                                   << Zeitspanne { am(9, 9, 0), am(9, 10, 0) };
        // The earlier cell becomes the start whatever the direction of the drag, so the span is
        // never negative.
        QTest::newRow("upwards") << QPointF(50, 395) << QPointF(50, 365)
                                 << Zeitspanne { am(9, 9, 0), am(9, 10, 0) };
        // Only the height of the second point counts: 375 is row 37, which ends at 09:30. Its
        // column is ignored.
        QTest::newRow("into the next day stays on the first")
            << QPointF(50, 365) << QPointF(150, 375) << Zeitspanne { am(9, 9, 0), am(9, 9, 30) };
    }
    void zellauswahl()
    {
        QFETCH(QPointF, von);
        QFETCH(QPointF, bis);
        QFETCH(Zeitspanne, spanne);
        // The leading :: is needed because the test slot has the same name and would hide the free
        // function.
        QCOMPARE(::zellauswahl(von, bis, rechnungRaster()), spanne);
    }

    void verschieben_data()
    {
        QTest::addColumn<Zeitspanne>("alt");
        QTest::addColumn<QPointF>("druck");
        QTest::addColumn<QPointF>("los");
        QTest::addColumn<Zeitspanne>("neu");
        const Zeitspanne neunBisZehn { am(9, 9, 0), am(9, 10, 0) };
        // The distance between press and release counts, not the place of the press: 20 pixels are
        // two rows, or 30 minutes.
        QTest::newRow("two steps down") << neunBisZehn << QPointF(50, 365) << QPointF(50, 385)
                                        << Zeitspanne { am(9, 9, 30), am(9, 10, 30) };
        QTest::newRow("less than half a step stays")
            << neunBisZehn << QPointF(50, 365) << QPointF(50, 369) << neunBisZehn;
        QTest::newRow("to the next day") << neunBisZehn << QPointF(50, 365) << QPointF(150, 365)
                                         << Zeitspanne { am(10, 9, 0), am(10, 10, 0) };
        QTest::newRow("an odd start lands on the grid")
            << Zeitspanne { am(9, 9, 7), am(9, 9, 52) } << QPointF(50, 365) << QPointF(50, 375)
            << Zeitspanne { am(9, 9, 15), am(9, 10, 0) };
        // A move is not held to the top edge: 20 pixels up are 30 minutes back, from 00:15 to
        // 23:45 on the day before, and the span may still cross midnight.
        QTest::newRow("up over midnight into the day before")
            << Zeitspanne { am(10, 0, 15), am(10, 0, 45) } << QPointF(150, 5) << QPointF(150, -15)
            << Zeitspanne { am(9, 23, 45), am(10, 0, 15) };
    }
    void verschieben()
    {
        QFETCH(Zeitspanne, alt);
        QFETCH(QPointF, druck);
        QFETCH(QPointF, los);
        QFETCH(Zeitspanne, neu);
        QCOMPARE(verschoben(alt, druck, los, rechnungRaster()), neu);
    }

    void groesse_data()
    {
        QTest::addColumn<Zeitspanne>("alt");
        QTest::addColumn<double>("y");
        QTest::addColumn<Zeitspanne>("neu");
        const Zeitspanne neunBisZehn { am(9, 9, 0), am(9, 10, 0) };
        QTest::newRow("longer to 11:00") << neunBisZehn << 440.0 << Zeitspanne { am(9, 9, 0), am(9, 11, 0) };
        QTest::newRow("snaps to the nearest line")
            << neunBisZehn << 444.0 << Zeitspanne { am(9, 9, 0), am(9, 11, 0) };
        // 100 pixels mean 02:30, before the start. The end stops one step after the start, so the
        // span cannot turn round.
        QTest::newRow("never shorter than one step")
            << neunBisZehn << 100.0 << Zeitspanne { am(9, 9, 0), am(9, 9, 15) };
        // The stored end is 00:00 on the 10th, yet the drawn end is the bottom of the 9th. 940
        // pixels are 1410 minutes and must give 23:30 on the 9th, not on the 10th.
        QTest::newRow("an end at midnight belongs to the day before") << Zeitspanne { am(9, 22, 0),
            am(10, 0, 0) } << 940.0 << Zeitspanne { am(9, 22, 0), am(9, 23, 30) };
    }
    void groesse()
    {
        QFETCH(Zeitspanne, alt);
        QFETCH(double, y);
        QFETCH(Zeitspanne, neu);
        QCOMPARE(groesseGeaendert(alt, y, rechnungRaster()), neu);
    }

    void tagesstueck_data()
    {
        QTest::addColumn<Zeitspanne>("spanne");
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("von");
        QTest::addColumn<int>("bis"); // -1: not on that day
        QTest::newRow("inside the day") << Zeitspanne { am(9, 9, 0), am(9, 10, 0) } << 0 << 540 << 600;
        QTest::newRow("other day") << Zeitspanne { am(9, 9, 0), am(9, 10, 0) } << 1 << 0 << -1;
        // The first part ends at 1440, not 0, so its end stays greater than its start.
        QTest::newRow("over midnight, first part")
            << Zeitspanne { am(9, 23, 0), am(10, 1, 0) } << 0 << 1380 << 1440;
        QTest::newRow("over midnight, second part")
            << Zeitspanne { am(9, 23, 0), am(10, 1, 0) } << 1 << 0 << 60;
        // The end of a span is exclusive; otherwise an empty piece would appear at the top of the
        // next day.
        QTest::newRow("ending at midnight is not on the next day")
            << Zeitspanne { am(9, 23, 0), am(10, 0, 0) } << 1 << 0 << -1;
        // Without a minimum of one step, 540 to 555 here, such an appointment would have no
        // height.
        QTest::newRow("zero length takes a grid step")
            << Zeitspanne { am(9, 9, 0), am(9, 9, 0) } << 0 << 540 << 555;
    }
    void tagesstueck()
    {
        QFETCH(Zeitspanne, spanne);
        QFETCH(int, tag);
        QFETCH(int, von);
        QFETCH(int, bis);
        const auto s = ::tagesstueck(spanne, tag, rechnungRaster());
        // For a row with -1 the result must be empty, and its von value is not compared.
        QCOMPARE(s.has_value(), bis >= 0);
        if (s) {
            QCOMPARE(s->vonMinute, von);
            QCOMPARE(s->bisMinute, bis);
        }
    }

    void ueberlappung_data()
    {
        QTest::addColumn<QList<int>>("zeiten"); // pairs of from/to minutes
        QTest::addColumn<QList<int>>("erwartet"); // pairs of column/columns
        // One ends at 600 and the next begins at 600. That is no overlap, so each has the full
        // width.
        QTest::newRow("apart") << QList<int> { 540, 600, 600, 660 } << QList<int> { 0, 1, 0, 1 };
        QTest::newRow("two overlapping") << QList<int> { 540, 600, 570, 630 } << QList<int> { 0, 2, 1, 2 };
        // The third piece misses the first but overlaps the second, which ties all three into one
        // group. It reuses column 0, freed at 600, and the group needs only two columns.
        QTest::newRow("a chain shares the columns")
            << QList<int> { 540, 600, 570, 630, 610, 700 } << QList<int> { 0, 2, 1, 2, 0, 2 };
        // The piece at 720 starts after the group has ended, so it is not narrowed to a third of
        // the width.
        QTest::newRow("three at once, then alone")
            << QList<int> { 540, 600, 540, 600, 550, 560, 720, 780 } << QList<int> { 0, 3, 1, 3, 2, 3, 0, 1 };
        // Columns are given out by start time, but results come back in input order: the piece
        // from 570 is first in the list and still gets column 1.
        QTest::newRow("input order does not matter")
            << QList<int> { 570, 630, 540, 600 } << QList<int> { 1, 2, 0, 2 };
    }
    void ueberlappung()
    {
        QFETCH(QList<int>, zeiten);
        QFETCH(QList<int>, erwartet);
        QList<Tagesstueck> stuecke;
        for (int i = 0; i < zeiten.size(); i += 2)
            stuecke.append({ zeiten[i], zeiten[i + 1] });
        const QList<Spaltenlage> lage = ueberlappungAnordnen(stuecke);
        QList<int> ist;
        for (const Spaltenlage &l : lage)
            ist << l.spalte << l.spalten;
        QCOMPARE(ist, erwartet);
    }

    void einstellungenVorgaben()
    {
        // Nothing is written to this path, so the values read are the defaults.
        const kalvero::IniFile ini(kalvero::test::freshDir(u"ini_leer"_s) + u"/KALENDER.INI"_s);
        const Kalendereinstellungen e = kalendereinstellungenLesen(ini, QDate(2026, 3, 31));
        QCOMPARE(e.captionType, 0);
        QCOMPARE(e.numberofdays, 2);
        QCOMPARE(e.zeitraster1, 4);
        QCOMPARE(e.zeitraster2, 0);
        QCOMPARE(e.zeitraster3, 23);
        QVERIFY(e.anzeige);
        QVERIFY(!e.kalErledigte);
        // The default exchange start is the first day of the month of the date passed in.
        QCOMPARE(e.kalSyncTermine, QDate(2026, 3, 1));
        QVERIFY(!e.kalFlash);
        QVERIFY(e.kalAlarm);
    }

    void einstellungenRundreise()
    {
        const QString pfad = kalvero::test::freshDir(u"ini_rund"_s) + u"/KALENDER.INI"_s;
        // The values differ from the defaults checked in einstellungenVorgaben, so a setting lost
        // on the way would show.
        Kalendereinstellungen e;
        e.captionType = 1;
        e.numberofdays = 7;
        e.zeitraster1 = 2;
        e.zeitraster2 = 7;
        e.zeitraster3 = 19;
        e.anzeige = false;
        e.kalErledigte = true;
        e.kalSyncTermine = QDate(2026, 1, 15);
        e.kalFlash = true;
        e.kalAlarm = false;
        e.outlookKalender = u"/home/berater/kalender.ics"_s;
        {
            // The inner block ends the life of the writing object before the same path is opened
            // for reading.
            kalvero::IniFile ini(pfad);
            kalendereinstellungenSchreiben(ini, e);
        }
        const kalvero::IniFile ini(pfad);
        const Kalendereinstellungen r = kalendereinstellungenLesen(ini, QDate(2026, 3, 31));
        QCOMPARE(r.captionType, 1);
        QCOMPARE(r.numberofdays, 7);
        QCOMPARE(r.zeitraster1, 2);
        QCOMPARE(r.zeitraster2, 7);
        QCOMPARE(r.zeitraster3, 19);
        QVERIFY(!r.anzeige);
        QVERIFY(r.kalErledigte);
        QCOMPARE(r.kalSyncTermine, QDate(2026, 1, 15));
        QVERIFY(r.kalFlash);
        QVERIFY(!r.kalAlarm);
        QCOMPARE(r.outlookKalender, e.outlookKalender);
        // Looks at the stored text itself, which pins the section and key names as well as the
        // round trip.
        QVERIFY(ini.readString(u"Kalender"_s, u"numberofdays"_s) == u"7"_s);
    }

    // A hand-edited file cannot make the planner show eleven days or a grid of no minutes.
    void einstellungenAusserhalbDesBereichs()
    {
        const QString pfad = kalvero::test::freshDir(u"ini_falsch"_s) + u"/KALENDER.INI"_s;
        QFile f(pfad);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Numbers out of range go to the nearest limit, not to the default: 11 days become 7
        // rather than 2, and -3 becomes 0 rather than 4. Text that is no number reads as 0.
        f.write("[Kalender]\r\nnumberofdays=11\r\nZeitraster1=-3\r\nZeitraster3=40\r\nCaptionType=x\r\n");
        f.close();
        const Kalendereinstellungen e
            = kalendereinstellungenLesen(kalvero::IniFile(pfad), QDate(2026, 3, 31));
        QCOMPARE(e.numberofdays, 7);
        QCOMPARE(e.zeitraster1, 0);
        QCOMPARE(e.zeitraster3, 23);
        QCOMPARE(e.captionType, 0);
    }
};

QTEST_MAIN(TestKalenderrechnung)
#include "tst_kalenderrechnung.moc"
