/*
 * Operates the calendar window as a user would, by mouse, page change, buttons and fields, and
 * then checks the database, the planner's entries or the files written. Each test builds its own
 * Kalenderfixture with a new database, a fixed clock, a recording message sink and one
 * appointment. Hooks on the window stand in for the appointment dialog and the printer, so no test
 * waits for a person. Rows that a test adds straight to the database show up only after the window
 * reloads, which a page change or seiteAktualisieren() brings about.
 */
#include "../core/programmfixturen.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "correspondence/kalender/monatsansicht.h"
#include "correspondence/kalender/outlookabgleich.h"
#include "correspondence/kalender/planer.h"
#include "correspondence/kalender/terminkalender.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"
#include "platform/ical/icalendar.h"
#include "platform/ini/inifile.h"
#include "termintabelle.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;

namespace {

const QDate fensterTag(2026, 3, 10);

QDateTime fensterUm(int tag, int stunde, int minute = 0)
{
    return QDateTime(QDate(2026, 3, tag), QTime(stunde, minute));
}

// The calendar window on a new main database of the engine, showing Tuesday 10 March 2026 at a
// fixed clock, with a plain appointment 10:00-11:00 in red.
struct Kalenderfixture
{
    explicit Kalenderfixture(bool postgres)
        : modul(postgres)
        , uhr(fensterUm(10, 8, 0))
        , sink(meldungen)
    {
        // The path must end in a slash, because file names are simply appended to it, as with
        // KALENDER.INI in einstellungenBleiben(). A new folder also keeps settings of other tests
        // away.
        pw().programmpfad = kalvero::test::freshDir(u"programm"_s) + u'/';
        // The date and the appointment are in place before the window is built, since it takes its
        // first day from pw() and its entries from the database.
        pw().kalenderdatum = fensterTag;
        termin = terminAnlegen(modul.db(),
            { { u"TerminArt"_s, 0 }, { u"Beginn"_s, fensterUm(10, 10) }, { u"Ende"_s, fensterUm(10, 11) },
                { u"Betreff"_s, u"Beratung Schmidt"_s }, { u"Color"_s, 255 } });
        fenster = std::make_unique<TTerminkalender>();
        // Records the UID instead of opening a dialog. The lambda holds this, so the fixture must
        // stay where it was built.
        fenster->einzelterminZeigen = [this](const QString &uid) { geoeffnet << uid; };
        // A fixed size and a shown window give the planner a settled layout for the mouse
        // positions.
        fenster->resize(1100, 720);
        fenster->show();
    }

    // The order matters. The sink's scope is built after the recorder it uses, and the window
    // comes last so that it is destroyed first, while database, clock and sink still exist.
    Datenmodul modul;
    FesteUhr uhr;
    RecordingMessageSink meldungen;
    ScopedMessageSink sink;
    QString termin;
    QStringList geoeffnet;
    std::unique_ptr<TTerminkalender> fenster;
};

// The stop halfway gives the planner a movement with the button held before the target is reached,
// as in a real drag. All points are relative to the given widget.
void fensterZiehen(QWidget *flaeche, const QPoint &von, const QPoint &bis)
{
    QTest::mousePress(flaeche, Qt::LeftButton, {}, von);
    QTest::mouseMove(flaeche, (von + bis) / 2);
    QTest::mouseMove(flaeche, bis);
    QTest::mouseRelease(flaeche, Qt::LeftButton, {}, bis);
}

} // namespace

class TestTerminkalender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // Shared rows for tests on both engines; their own data functions call it. Qt Test does not
    // run it as a test because of the _data ending.
    void engines_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::newRow("sqlite") << false;
        QTest::newRow("postgres") << true;
    }

    void zeigtDenTagDesKalenderdatums()
    {
        Kalenderfixture f(false);
        TPlaner *planer = f.fenster->planer();
        // With no settings file, the window starts on the calendar date with two days and rows of
        // 60 minutes.
        QCOMPARE(planer->raster().ersterTag, fensterTag);
        QCOMPARE(planer->raster().tage, 2);
        QCOMPARE(planer->raster().rasterMinuten, 60);
        QCOMPARE(planer->eintraege().size(), 1);
        QCOMPARE(planer->eintraege().first().uid, f.termin);
    }

    // Dragging the entry three rows down moves the appointment in the database; its colour stays.
    void ziehenVerschiebt_data()
    {
        engines_data();
    }
    void ziehenVerschiebt()
    {
        KALVERO_ENGINE_ROW();
        Kalenderfixture f(postgres);
        TPlaner *planer = f.fenster->planer();
        // One column to the right and three rows down: 10 March 10:00 becomes 11 March 13:00. The
        // end has to follow to 14:00, keeping the length of one hour.
        fensterZiehen(
            planer->flaeche(), planer->punktAuf(fensterUm(10, 10)), planer->punktAuf(fensterUm(11, 13)));
        Connection &db = f.modul.db();
        QCOMPARE(terminZeit(db, f.termin, u"Beginn"_s), fensterUm(11, 13));
        QCOMPARE(terminZeit(db, f.termin, u"Ende"_s), fensterUm(11, 14));
        // BeginnDatum holds the day alone, at midnight, and must move along with Beginn. The
        // change time is the fixed clock's 08:00, not the real time.
        QCOMPARE(terminZeit(db, f.termin, u"BeginnDatum"_s), fensterUm(11, 0));
        QCOMPARE(terminZeit(db, f.termin, u"LastModificationTime"_s), fensterUm(10, 8));
        QCOMPARE(
            db.scalar(u"SELECT Color FROM TermineNeu WHERE UID = :u"_s, { { u"u"_s, f.termin } }).toInt(),
            255);
        QCOMPARE(planer->eintraege().first().beginn, fensterUm(11, 13));
    }

    void ziehenAnDerUnterkanteVerlaengert()
    {
        Kalenderfixture f(false);
        TPlaner *planer = f.fenster->planer();
        const Planerraster &r = planer->raster();
        const int x = planer->punktAuf(fensterUm(10, 10)).x();
        // The entry ends at 11:00, minute 660 of the day. Two pixels above that line the mouse
        // still grips the entry's lower edge, and letting go at minute 780 sets the end to 13:00.
        // An unchanged x keeps the day.
        const int unterkante = int(yAusMinuten(11 * 60, r)) - 2;
        fensterZiehen(planer->flaeche(), QPoint(x, unterkante), QPoint(x, int(yAusMinuten(13 * 60, r))));
        QCOMPARE(terminZeit(f.modul.db(), f.termin, u"Beginn"_s), fensterUm(10, 10));
        QCOMPARE(terminZeit(f.modul.db(), f.termin, u"Ende"_s), fensterUm(10, 13));
    }

    void klickOhneZiehenAendertNichts()
    {
        Kalenderfixture f(false);
        TPlaner *planer = f.fenster->planer();
        const QPoint p = planer->punktAuf(fensterUm(10, 10));
        QTest::mouseClick(planer->flaeche(), Qt::LeftButton, {}, p);
        QCOMPARE(planer->gewaehlterTermin(), f.termin);
        // A stored change would have set this time, as ziehenVerschiebt() shows, so its being
        // empty proves that the click wrote nothing.
        QCOMPARE(terminZeit(f.modul.db(), f.termin, u"LastModificationTime"_s), QDateTime());
    }

    // A double click on an empty cell makes a plain appointment there with its reminder on and
    // opens it in the dialog.
    void doppelklickLegtAn()
    {
        Kalenderfixture f(false);
        TPlaner *planer = f.fenster->planer();
        // The cell on 11 March at 15:00 is empty. The new appointment gets the length of one grid
        // row, 15:00 to 16:00.
        QTest::mouseDClick(planer->flaeche(), Qt::LeftButton, {}, planer->punktAuf(fensterUm(11, 15)));
        QCOMPARE(f.geoeffnet.size(), 1);
        Connection &db = f.modul.db();
        const QString uid = f.geoeffnet.first();
        QCOMPARE(terminZeit(db, uid, u"Beginn"_s), fensterUm(11, 15));
        QCOMPARE(terminZeit(db, uid, u"Ende"_s), fensterUm(11, 16));
        QCOMPARE(
            db.scalar(u"SELECT TerminArt FROM TermineNeu WHERE UID = :u"_s, { { u"u"_s, uid } }).toInt(), 0);
        // The scalar is the raw database value; fromDb() turns it into a bool according to the
        // column type.
        QVERIFY(kalvero::db::fromDb(
            db.scalar(u"SELECT Alarm FROM TermineNeu WHERE UID = :u"_s, { { u"u"_s, uid } }),
            kalvero::db::ColumnType::Bool)
                    .toBool());
        QCOMPARE(planer->eintraege().size(), 2);
    }

    void doppelklickOeffnet()
    {
        Kalenderfixture f(false);
        TPlaner *planer = f.fenster->planer();
        QTest::mouseDClick(planer->flaeche(), Qt::LeftButton, {}, planer->punktAuf(fensterUm(10, 10)));
        QCOMPARE(f.geoeffnet, QStringList { f.termin });
    }

    void loeschenFragt_data()
    {
        QTest::addColumn<bool>("antwort");
        QTest::newRow("no keeps it") << false;
        QTest::newRow("yes deletes it") << true;
    }
    void loeschenFragt()
    {
        QFETCH(bool, antwort);
        Kalenderfixture f(false);
        // The answer has to be queued before the signal, because the question is asked while the
        // signal is being handled.
        f.meldungen.answerNext(antwort);
        emit f.fenster->planer()->eintragLoeschen(f.termin);
        QCOMPARE(f.meldungen.texts(), QStringList { u"Wollen Sie diesen Termin wirklich löschen?"_s });
        QCOMPARE(f.modul.db().scalar(u"SELECT COUNT(*) FROM TermineNeu"_s).toInt(), antwort ? 0 : 1);
        QCOMPARE(f.fenster->planer()->eintraege().size(), antwort ? 0 : 1);
    }

    // The list page opens on yesterday to today + 30 days.
    void listenseite_data()
    {
        engines_data();
    }
    void listenseite()
    {
        KALVERO_ENGINE_ROW();
        Kalenderfixture f(postgres);
        // With today at 10 March the list starts on 9 March 00:00, so this row is just in and the
        // next one, at 23:59 on 8 March, is out by a minute. Together with the fixture's
        // appointment that makes two.
        terminAnlegen(f.modul.db(),
            { { u"TerminArt"_s, 1 }, { u"Beginn"_s, fensterUm(9, 0) }, { u"Betreff"_s, u"WV"_s } });
        terminAnlegen(f.modul.db(), { { u"TerminArt"_s, 0 }, { u"Beginn"_s, fensterUm(8, 23, 59) } });
        f.fenster->seiten()->setCurrentIndex(TTerminkalender::SeiteListe);
        QCOMPARE(f.fenster->listenabfrage().recordCount(), 2);
        QCOMPARE(f.fenster->terminliste()->model()->rowCount(), 2);
        // The list's titles are German words, not the column names.
        QStringList titel;
        QTableView &liste = *f.fenster->terminliste();
        // Hidden columns are skipped, since they may keep their database names without anybody
        // seeing them.
        for (int spalte = 0; spalte < liste.model()->columnCount(); ++spalte)
            if (!liste.isColumnHidden(spalte))
                titel << liste.model()->headerData(spalte, Qt::Horizontal).toString();
        QVERIFY2(titel.contains(u"Notiz"_s) && titel.contains(u"Terminart"_s), qPrintable(titel.join(u", "_s)));
        QVERIFY2(!titel.contains(u"TerminNotiz"_s) && !titel.contains(u"GoogleCreatedUTC"_s),
            qPrintable(titel.join(u", "_s)));
    }

    void monatsseite()
    {
        Kalenderfixture f(false);
        terminAnlegen(f.modul.db(),
            { { u"TerminArt"_s, 6 }, { u"Beginn"_s, fensterUm(31, 0) }, { u"Betreff"_s, u"Geburtstag"_s } });
        // 20 April lies beyond the March sheet, which ends on 5 April. The two entries expected
        // are the fixture's appointment and the birthday on 31 March.
        terminAnlegen(f.modul.db(),
            { { u"TerminArt"_s, 0 }, { u"Beginn"_s, QDateTime(QDate(2026, 4, 20), QTime(9, 0)) } });
        f.fenster->seiten()->setCurrentIndex(TTerminkalender::SeiteMonat);
        QCOMPARE(f.fenster->monatsansicht()->monat(), fensterTag);
        QCOMPARE(f.fenster->monatsansicht()->eintraege().size(), 2);
    }

    // Closing writes the settings; the next window reads them.
    void einstellungenBleiben()
    {
        Kalenderfixture f(false);
        auto *tage = f.fenster->findChild<QSpinBox *>(u"edtAnzahlTage"_s);
        QVERIFY(tage);
        tage->setValue(5);
        QCOMPARE(f.fenster->planer()->raster().tage, 5);
        // The settings are written on closing, so the file must not be read before this line.
        f.fenster->close();
        const kalvero::IniFile ini(pw().programmpfad + u"KALENDER.INI"_s);
        // The fallback of 0 makes a missing file or key fail the comparison.
        QCOMPARE(ini.readInteger(u"Kalender"_s, u"numberofdays"_s, 0), 5);
        TTerminkalender neu;
        QCOMPARE(neu.einstellungen().numberofdays, 5);
    }

    // "Termine nur für 60 Tage rückwirkend anzeigen": ticked, a plain appointment of 90 days ago
    // leaves the planner that was moved back to it; unticked it comes back.
    void sechzigTage()
    {
        Kalenderfixture f(false);
        terminAnlegen(f.modul.db(),
            { { u"TerminArt"_s, 0 }, { u"Beginn"_s, QDateTime(fensterTag.addDays(-90), QTime(9, 0)) },
                { u"Ende"_s, QDateTime(fensterTag.addDays(-90), QTime(10, 0)) } });
        // Moves the planner to 12 December 2025; the old appointment on 10 December lies in the
        // days loaded before that. The date is changed behind the window's back, so it has to be
        // told to reload.
        pw().kalenderdatum = fensterTag.addDays(-88);
        f.fenster->seiteAktualisieren();
        // The fixture's appointment in March is far out of range, so the one entry is the old one.
        // It shows although the box is ticked; the limit takes effect with the reload that a click
        // on the box starts.
        QCOMPARE(f.fenster->planer()->eintraege().size(), 1);
        auto *box = f.fenster->findChild<QCheckBox *>(u"cb60Tage"_s);
        QVERIFY(box->isChecked());
        box->click(); // unticked: no limit
        QCOMPARE(f.fenster->planer()->eintraege().size(), 1);
        box->click(); // ticked again
        QCOMPARE(f.fenster->planer()->eintraege().size(), 0);
        // Reloading through the box must leave the planner on the day it was moved to.
        QCOMPARE(f.fenster->planer()->raster().ersterTag, fensterTag.addDays(-88));
    }

    // The month page prints at once; the planner page asks for the printer first and prints
    // nothing when that is cancelled.
    void drucken_data()
    {
        QTest::addColumn<int>("seite");
        QTest::addColumn<bool>("einrichten");
        QTest::addColumn<int>("fragen");
        QTest::addColumn<bool>("gedruckt");
        QTest::newRow("month page at once") << int(TTerminkalender::SeiteMonat) << false << 0 << true;
        QTest::newRow("planner after the setup") << int(TTerminkalender::SeiteKalender) << true << 1 << true;
        QTest::newRow("planner, setup cancelled")
            << int(TTerminkalender::SeiteKalender) << false << 1 << false;
    }
    void drucken()
    {
        QFETCH(int, seite);
        QFETCH(bool, einrichten);
        QFETCH(int, fragen);
        QFETCH(bool, gedruckt);
        Kalenderfixture f(false);
        const QString pdf = kalvero::test::freshDir(u"druck"_s) + u"/kalender.pdf"_s;
        int gefragt = 0;
        // Replaces the real printer by one that writes a PDF file, so the test can see whether
        // something was printed.
        f.fenster->druckerMachen = [pdf] {
            auto drucker = std::make_unique<QPrinter>();
            drucker->setOutputFormat(QPrinter::PdfFormat);
            drucker->setOutputFileName(pdf);
            return drucker;
        };
        // Stands in for the printer setup dialog: it counts how often it is asked and returns the
        // row's answer, where false means cancelled.
        f.fenster->druckerEinrichten = [&](QPrinter &) {
            ++gefragt;
            return einrichten;
        };
        f.fenster->seiten()->setCurrentIndex(seite);
        f.fenster->findChild<QAction *>(u"Kal. drucken"_s)->trigger();
        QCOMPARE(gefragt, fragen);
        // A file that was not written has size 0, so a cancelled print gives false here. The limit
        // of 1000 bytes also rules out an empty file.
        QCOMPARE(QFileInfo(pdf).size() > 1000, gedruckt);
    }

    // The exchange from the window, with the calendar file named in the settings.
    void outlookAusDemFenster()
    {
        Kalenderfixture f(false);
        // No calendar file is named yet, so the exchange must stop with the message about the
        // missing calendar.
        f.fenster->outlookSynchronisieren();
        QCOMPARE(f.meldungen.texts(), QStringList { outlookKalenderFehltText() });
        const QString pfad = kalvero::test::freshDir(u"outlook"_s) + u"/k.ics"_s;
        kalvero::ical::IcsCalendar::createEmptyFile(pfad);
        auto *feld = f.fenster->findChild<QLineEdit *>(u"edtOutlookKalender"_s);
        feld->setText(pfad);
        // setText() does not emit editingFinished, so the test sends the signal that a user
        // leaving the field would cause.
        emit feld->editingFinished();
        f.fenster->outlookSynchronisieren();
        QCOMPARE(f.fenster->findChild<QLabel *>(u"lblStatus"_s)->text(),
            u"Import und Export von Terminen erledigt"_s);
        kalvero::ical::IcsCalendar kalender(pfad);
        kalender.load();
        // The empty file received the fixture's appointment. The planner still shows one entry
        // afterwards, so the import half did not bring the exported one back as a second.
        QCOMPARE(kalender.count(), 1);
        QCOMPARE(kalender.item(0).subject, u"Beratung Schmidt"_s);
        QCOMPARE(f.fenster->planer()->eintraege().size(), 1);
    }

    // Pictures of the three pages for a person to look at; written only when asked for.
    void bildschirmfotos()
    {
        Kalenderfixture f(false);
        Connection &db = f.modul.db();
        terminAnlegen(db,
            { { u"TerminArt"_s, 0 }, { u"Beginn"_s, fensterUm(10, 10, 30) }, { u"Ende"_s, fensterUm(10, 12) },
                { u"Betreff"_s, u"Jahresgespräch Müller"_s }, { u"Color"_s, 65280 }, { u"Alarm"_s, true } });
        terminAnlegen(db,
            { { u"TerminArt"_s, 1 }, { u"Beginn"_s, fensterUm(11, 7, 30) },
                { u"Ende"_s, fensterUm(11, 7, 45) }, { u"Betreff"_s, u"WV: Becker"_s },
                { u"Color"_s, 39423 } });
        terminAnlegen(db,
            { { u"TerminArt"_s, 6 }, { u"Beginn"_s, fensterUm(12, 0) }, { u"Ende"_s, fensterUm(13, 0) },
                { u"Betreff"_s, u"Geburtstag Schulz"_s }, { u"Color"_s, 12303359 },
                { u"AllDayEventOutlook"_s, true } });
        // Seven days from 10 March reach to 16 March and take in the rows on the 10th, 11th and
        // 12th. With the fixture's appointment that makes four entries.
        f.fenster->findChild<QSpinBox *>(u"edtAnzahlTage"_s)->setValue(7);
        f.fenster->seiteAktualisieren();
        QCOMPARE(f.fenster->planer()->eintraege().size(), 4);
        // When the variable is unset the text is empty and no file is saved, but each page is
        // still drawn and checked for a picture.
        const QString ordner = qEnvironmentVariable("KALVERO_SCREENSHOT_DIR");
        for (const auto seite :
            { TTerminkalender::SeiteKalender, TTerminkalender::SeiteMonat, TTerminkalender::SeiteListe }) {
            f.fenster->seiten()->setCurrentIndex(seite);
            const QPixmap bild = f.fenster->grab();
            QVERIFY(!bild.isNull());
            if (!ordner.isEmpty())
                QVERIFY(bild.save(u"%1/kalender_%2.png"_s.arg(ordner).arg(int(seite))));
        }
    }
};

QTEST_MAIN(TestTerminkalender)
#include "tst_terminkalender.moc"
