/*
 * Opens the real windows on new main databases, drives them through their own methods and reads
 * the outcome back from the grid models, the tables and the INI file. The data functions supply
 * the database engines, and each test repeats its whole course for every engine row. Clock,
 * message sink, dial hook and DM2 are global to the program, so whatever a test or the set-up puts
 * there is taken out again at the end. Windows have to be shown before their lists are checked,
 * because showing is what loads them.
 */
#include "../core/hauptdatenbank.h"
#include "contacts/schnellsuchabfrage.h"
#include "core/common/messagesink.h"
#include "core/datamodule/dm2.h"
#include "correspondence/anrufe/anrufregeln.h"
#include "correspondence/anrufe/tapianruf.h"
#include "correspondence/aufgaben/aufgaben.h"
#include "correspondence/aufgaben/aufgabenregeln.h"
#include "correspondence/heute/today.h"
#include "correspondence/heute/todaypanel.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/values.h"
#include "platform/ini/inifile.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::Clock;
using kalvero::db::DatasetModel;

namespace {

// The inserted appointments, tasks and calls are dated around this moment, so changing it means
// changing those dates too.
const QDateTime heuteFensterJetzt(QDate(2026, 3, 10), QTime(9, 30));

// Asks the model and not the screen, so colours and fonts can be compared exactly. The cast is
// unchecked: the grid must sit directly on a DatasetModel, and a proxy model in between would make
// this undefined behaviour. Columns are found by field name, which keeps the tests independent of
// column order.
QVariant heuteZelle(QTableView &gitter, int zeile, const QString &feld, int rolle)
{
    auto *modell = static_cast<DatasetModel *>(gitter.model());
    return modell->data(modell->index(zeile, modell->columnOf(feld)), rolle);
}

QString heuteTitel(QTableView &gitter, const QString &feld)
{
    auto *modell = static_cast<DatasetModel *>(gitter.model());
    return gitter.model()->headerData(modell->columnOf(feld), Qt::Horizontal, Qt::DisplayRole).toString();
}

} // namespace

// The wiring of the today view, the task list and the call journal on a main database.
class TestHeutefenster : public QObject
{
    Q_OBJECT

private slots:
    // The recorder stays registered for the whole run, so tests share its list and must clear it
    // before they judge new messages.
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
        setzeMeldungen(&m_meldungen);
    }
    // Qt Test calls this before each data row too, so every engine starts from the same time.
    void init()
    {
        Clock::setFixed(heuteFensterJetzt);
    }
    void cleanup()
    {
        Clock::reset();
    }
    // The sink is a member of this object, so its pointer is withdrawn before the object goes
    // away.
    void cleanupTestCase()
    {
        setzeMeldungen(nullptr);
    }

    // Showing loads the five lists; the staff number is painted in the staff colour; closing
    // keeps every panel's place in Today.INI and the next window takes them.
    void today_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void today()
    {
        KALVERO_ENGINE_ROW();
        const auto db = neueHauptdatenbank(postgres);
        // PFarbe 255 has only its lowest byte set, and that byte is red: the cell is compared with
        // Qt::red further down.
        db->exec(
            u"INSERT INTO TermineNeu (UID, Betreff, Beginn, Ende, TerminArt, Geburtstag, Personalnummer,"
            " PFarbe) VALUES ('{A0000000-0000-0000-0000-000000000001}', 'Beratung', '2026-03-10 15:00:00',"
            " '2026-03-10 16:00:00', 0, FALSE, 3, 255)"_s);
        // A staff member without colour: the cell keeps the grid's own background.
        db->exec(u"INSERT INTO TermineNeu (UID, Betreff, Beginn, Ende, TerminArt, Geburtstag, Personalnummer,"
                 " PFarbe) VALUES ('{A0000000-0000-0000-0000-000000000002}', 'Anruf', '2026-03-10 17:00:00',"
                 " '2026-03-10 17:15:00', 0, FALSE, 4, 0)"_s);
        // Runs before the task is inserted. Whatever it leaves in the table, the task list below
        // must count just the one inserted task.
        aufgabePlatzhalterSicherstellen(*db);
        db->exec(u"INSERT INTO Notizen (\"key\", Subject, DueDate, Complete, Status) VALUES ('k1', 'Rückruf',"
                 " '2026-03-10 12:00:00', FALSE, 1)"_s);
        // Both windows of this test get the same path, so the second one starts from what the
        // first one wrote.
        const QString ini = kalvero::test::freshDir(u"todayfenster"_s) + u"/Today.INI"_s;
        {
            // The inner block destroys the first window before its file is read and the second
            // window is made.
            TToday fenster(db, ini);
            fenster.show();
            // The end date starts on the fixed day, and both appointments, at 15:00 and 17:00, lie
            // on it.
            QCOMPARE(fenster.DatumBis().date(), heuteFensterJetzt.date());
            QCOMPARE(fenster.abfrage(Todayliste::Termine).recordCount(), 2);
            QCOMPARE(fenster.abfrage(Todayliste::Aufgaben).recordCount(), 1);
            // The table holds the number 1, and the grid shows its wording.
            QCOMPARE(heuteZelle(fenster.panel(Todayliste::Aufgaben).gitter(), 0, u"Status"_s, Qt::DisplayRole)
                         .toString(),
                u"In Bearbeitung"_s);
            QTableView &termine = fenster.panel(Todayliste::Termine).gitter();
            // Row 0 is the 15:00 appointment and row 1 the 17:00 one, so these checks also rely on
            // the list being ordered by start.
            QCOMPARE(heuteZelle(termine, 0, u"Personalnummer"_s, Qt::BackgroundRole).value<QColor>(),
                QColor(Qt::red));
            QVERIFY(!heuteZelle(termine, 1, u"Personalnummer"_s, Qt::BackgroundRole).isValid());
            QTableView &aufgaben = fenster.panel(Todayliste::Aufgaben).gitter();
            QCOMPARE(heuteTitel(aufgaben, u"DueDate"_s), u"fällig am"_s);
            QCOMPARE(heuteTitel(aufgaben, u"Subject"_s), u"Betreff"_s);
            QTableView &wiedervorlagen = fenster.panel(Todayliste::Wiedervorlagen).gitter();
            QCOMPARE(heuteTitel(wiedervorlagen, u"WVDatum"_s), u"Datum"_s);
            QCOMPARE(heuteTitel(wiedervorlagen, u"WVGrund"_s), u"Grund"_s);
            // Hidden columns still count in the model's columnCount, so the view has to be asked
            // about each one.
            int sichtbar = 0;
            for (int spalte = 0; spalte < termine.model()->columnCount(); ++spalte)
                sichtbar += termine.isColumnHidden(spalte) ? 0 : 1;
            QCOMPARE(sichtbar, 5);

            // One panel is moved and another collapsed before the window closes, because closing
            // is what writes the places to the file.
            fenster.panel(Todayliste::Aufgaben).setLage({ QRect(40, 50, 300, 200), 200, false });
            fenster.panel(Todayliste::Geburtstage).setEingeklappt(true);
            fenster.close();
        }
        const kalvero::IniFile gespeichert(ini);
        // Every panel gets its section, including the three that were not touched.
        for (const QString &panel : { u"Panel1"_s, u"Panel2"_s, u"Panel3"_s, u"Panel4"_s, u"Panel5"_s })
            QVERIFY2(gespeichert.sectionExists(panel), qPrintable(panel));
        // Panel3 is the task list and Panel2 the birthdays. The fallback of 0 differs from both
        // expected values, so a missing key fails the check.
        QCOMPARE(gespeichert.readInteger(u"Panel3"_s, u"Left"_s, 0), 40);
        QCOMPARE(gespeichert.readInteger(u"Panel2"_s, u"Collaps"_s, 0), 1);

        TToday wieder(db, ini);
        wieder.show();
        QCOMPARE(wieder.panel(Todayliste::Aufgaben).geometry(), QRect(40, 50, 300, 200));
        QVERIFY(wieder.panel(Todayliste::Geburtstage).eingeklappt());
        // The grid follows the restored panel width: 300 less 25 leaves 275.
        QCOMPARE(wieder.panel(Todayliste::Aufgaben).gitter().width(), 300 - 25);
    }

    // A new task in an empty table; a closing with a task that cannot be saved says so and
    // keeps the window and the edit.
    void aufgaben_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void aufgaben()
    {
        KALVERO_ENGINE_ROW();
        const auto db = neueHauptdatenbank(postgres);
        TAufgaben fenster(db);
        fenster.show();
        fenster.btnNeuClick();
        // One click, yet two rows: the count includes a row besides the new task.
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM Notizen"_s).toInt(), 2);
        QTableView &liste = fenster.TodoList();
        // The row is taken from the dataset's current record, since the new task is not the only
        // one in the table. It is used again after the post below, which holds only while saving
        // leaves the task in its place.
        const int zeile = fenster.tableNotizen().viewCurrentRow();
        QCOMPARE(heuteZelle(liste, zeile, u"Priority"_s, Qt::DisplayRole).toString(), u"Normal"_s);
        QCOMPARE(static_cast<DatasetModel *>(liste.model())->headerData(1, Qt::Horizontal).toString(),
            u"fällig am"_s);
        // The status column takes its longest text, though the list was sized before this task.
        const int status = static_cast<DatasetModel *>(liste.model())->columnOf(u"Status"_s);
        // The text is measured in the list's own font, and the column must be strictly wider than
        // it.
        QVERIFY(
            liste.columnWidth(status) > QFontMetrics(liste.font()).horizontalAdvance(u"Zurückgestellt"_s));

        // Complete is the field that changes, but the strike-out is read from Subject: the look of
        // one column depends on the value of another. The change is posted before the cell is
        // checked.
        fenster.tableNotizen().edit();
        fenster.tableNotizen().setValue(u"Complete"_s, true);
        fenster.tableNotizen().post();
        QCOMPARE(heuteZelle(liste, zeile, u"Subject"_s, Qt::FontRole).value<QFont>().strikeOut(), true);

        // A subject of 101 characters makes the task one that cannot be saved, and it is left
        // unposted so that closing has to deal with it. Clearing the recorder first ties any
        // message found afterwards to this close.
        fenster.tableNotizen().edit();
        fenster.tableNotizen().setValue(u"Subject"_s, QString(101, u'x'));
        m_meldungen.clear();
        // QWidget::close returns false when the window refuses the close event. The dataset must
        // still be in Edit afterwards, so the typed text is not lost.
        QVERIFY(!fenster.close());
        QVERIFY(fenster.isVisible());
        QVERIFY(!m_meldungen.texts().isEmpty());
        QCOMPARE(fenster.tableNotizen().state(), kalvero::db::DatasetState::Edit);
        // Dropping the edit removes the obstacle, and the same window now closes.
        fenster.tableNotizen().cancel();
        QVERIFY(fenster.close());
    }

    // Showing takes over the call rows; the grid paints the type and the billed minutes; the
    // number dials through the call monitor; "alle anzeigen" reads every row.
    void tapianruf_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void tapianruf()
    {
        KALVERO_ENGINE_ROW();
        const auto db = neueHauptdatenbank(postgres);
        // This call waits in AnrufProtokoll, while the next one is already in FritzBoxAnrufe. It
        // is a day younger, which puts it in row 0 of the grid.
        db->exec(
            u"INSERT INTO AnrufProtokoll (ID, AnrufArt, Telefonnummer, AnrufBeginn, Kundennummer)"
            " VALUES ('{B0000000-0000-0000-0000-000000000001}', 1, '0211 4711', '2026-03-09 10:00:00', '7')"_s);
        db->exec(u"INSERT INTO FritzBoxAnrufe (ID, AnrufTyp, Datum, DauerMinuten, abrechnen)"
                 " VALUES ('{B0000000-0000-0000-0000-000000000002}', 4, '2026-03-08 10:00:00', 9, TRUE)"_s);
        QStringList gewaehlt;
        // The hook replaces real dialling and notes customer and number as one text. It refers to
        // the local list, so it must not outlive this function.
        setzeWaehlauftrag([&](const QString &kunde, const QString &nummer) {
            gewaehlt << kunde + u' ' + nummer;
            return true;
        });
        TTapiAnruf fenster(db);
        fenster.show();
        // The emptied source table and the two records in the grid together show that the call was
        // moved, neither copied nor lost.
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM AnrufProtokoll"_s).toInt(), 0);
        QCOMPARE(fenster.queryAnrufe().recordCount(), 2);
        QTableView &gitter = fenster.wwDBGrid1();
        QCOMPARE(heuteZelle(gitter, 0, u"ArtText"_s, Qt::DisplayRole).toString(), u"<-- eingehend"_s);
        // Type 1 has the colour for incoming calls, while type 4 in row 1 has no background at
        // all. The 9 billed minutes of row 1 fall into the middle colour.
        QCOMPARE(heuteZelle(gitter, 0, u"AnrufTyp"_s, Qt::BackgroundRole).value<QColor>(),
            schnellsuche::ausFarbnummer(farbeEingehend));
        QCOMPARE(heuteZelle(gitter, 1, u"AnrufTyp"_s, Qt::BackgroundRole), QVariant());
        QCOMPARE(heuteZelle(gitter, 1, u"DauerMinuten"_s, Qt::BackgroundRole).value<QColor>(),
            schnellsuche::ausFarbnummer(farbeMinutenMittel));
        auto *modell = static_cast<DatasetModel *>(gitter.model());
        // The number serves as a link and cannot be typed over, whereas the note next to it is
        // editable.
        QVERIFY(!(modell->flags(modell->index(0, modell->columnOf(u"Rufnummer"_s))) & Qt::ItemIsEditable));
        QVERIFY(modell->flags(modell->index(0, modell->columnOf(u"Notiz"_s))) & Qt::ItemIsEditable);
        QCOMPARE(
            modell->headerData(modell->columnOf(u"DauerMinuten"_s), Qt::Horizontal).toString(), u"Min."_s);

        // Calls the click handler directly with row and column. The number reaches the hook with
        // its blank intact, so customer 7 gives "7 0211 4711".
        fenster.linkKlick(0, modell->columnOf(u"Rufnummer"_s));
        QCOMPARE(gewaehlt, QStringList { u"7 0211 4711"_s });
        // An empty function takes the hook out once the dialled number has been checked.
        setzeWaehlauftrag({});

        QCOMPARE(
            fenster.cbAlle().toolTip(), u"ohne dieses Häkchen werden nur die letzten 200 Einträge geladen"_s);
        // A row limit would follow the sort order in the statement, so SQL that ends in DESC has
        // none.
        fenster.cbAlle().setChecked(true);
        QVERIFY(fenster.queryAnrufe().sql().endsWith(u"DESC"_s));

        // The row is added while the window is already open, so finding it after the page change
        // shows that the page does not rely on what was loaded at showing.
        db->exec(
            u"INSERT INTO Telefonnummern (Telefonnummer, Teilnehmer) VALUES ('02114711', 'Müller, Hans')"_s);
        fenster.seiten().setCurrentIndex(1);
        QCOMPARE(fenster.tableTelefonnummern().recordCount(), 1);
        QTableView &nummern = fenster.gridTelefonnummern();
        auto *nummernmodell = static_cast<DatasetModel *>(nummern.model());
        // Return works from the current cell, so the cell is set first. The key then moves on to
        // the subscriber column of the same row.
        nummern.setCurrentIndex(nummernmodell->index(0, nummernmodell->columnOf(u"Telefonnummer"_s)));
        QTest::keyClick(&nummern, Qt::Key_Return);
        QCOMPARE(nummern.currentIndex().column(), nummernmodell->columnOf(u"Teilnehmer"_s));
        QVERIFY(fenster.close());
        // Closing the window closes its query too, so a hidden window keeps no open result.
        QVERIFY(!fenster.queryAnrufe().active());
    }

    // A kept window reads the main database the program is connected to when it is shown, not
    // the one it was made on.
    void folgtDerVerbindung_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void folgtDerVerbindung()
    {
        KALVERO_ENGINE_ROW();
        // Only the new database holds a call. A count of 1 can therefore come only from there,
        // though the window is built on the old one.
        const auto alt = neueHauptdatenbank(postgres, u"verbindung_alt"_s);
        const auto neu = neueHauptdatenbank(postgres, u"verbindung_neu"_s);
        neu->exec(u"INSERT INTO FritzBoxAnrufe (ID, AnrufTyp, Datum) VALUES "
                  u"('{B0000000-0000-0000-0000-000000000009}',"
                  " 1, '2026-03-08 10:00:00')"_s);
        TTapiAnruf fenster(alt);
        TDM2 dm;
        // DM2 is a plain global pointer to a local object here, and it is set after the window was
        // constructed, so the window has to look it up when shown.
        DM2 = &dm;
        dm.setzeHauptverbindung(neu);
        fenster.show();
        QCOMPARE(fenster.queryAnrufe().recordCount(), 1);
        fenster.close();
        // Without a main connection the window still opens, but its query stays closed and does
        // not fall back on the database it was made with.
        dm.trenneHauptverbindung();
        fenster.show();
        QVERIFY(!fenster.queryAnrufe().active());
        fenster.close();
        // Cleared before dm is destroyed at the end of the function, or later tests would find a
        // dangling pointer.
        DM2 = nullptr;
    }

    // Pictures of the three windows for the eye (written when KALVERO_SCREENSHOTS names a folder).
    void bildschirmfotos()
    {
        // Without the variable the test counts as skipped, so ordinary runs write no pictures.
        const QString ordner = qEnvironmentVariable("KALVERO_SCREENSHOTS");
        if (ordner.isEmpty())
            QSKIP("KALVERO_SCREENSHOTS not set");
        // There is no data function for this test, so it runs once, on a single engine.
        const auto db = neueHauptdatenbank(false);
        // The appointment, follow-up and service rows are built around this contact: those that
        // carry a Referenz use its 7. PFarbe 65280 is 0x00FF00, pure green.
        db->exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname, TelefonPrivat, Personalnummer, PFarbe)"
                 " VALUES (7, 'Müller', 'Hans', '0211 4711', 3, 65280)"_s);
        db->exec(
            u"INSERT INTO TermineNeu (UID, Betreff, TerminNotiz, Beginn, Ende, TerminArt, Geburtstag,"
            " Personalnummer, PFarbe) VALUES ('{A0000000-0000-0000-0000-000000000001}', 'Beratung Müller',"
            " 'Unterlagen zur Altersvorsorge mitbringen', '2026-03-10 15:00:00', '2026-03-10 16:00:00', 0,"
            " FALSE, 3, 65280)"_s);
        // BeginnUhrzeit carries only a time of day. Its date, 1899-12-30, is day zero of the OLE
        // date count, so 09:00 is the part that matters.
        db->exec(u"INSERT INTO TermineNeu (UID, TerminNotiz, Beginn, BeginnDatum, BeginnUhrzeit, TerminArt,"
                 " Referenz) VALUES ('{A0000000-0000-0000-0000-000000000002}', 'Angebot nachfassen',"
                 " '2026-03-05 09:00:00', '2026-03-05 00:00:00', '1899-12-30 09:00:00', 1, 7)"_s);
        // The column name is quoted because ALTER is an SQL keyword.
        db->exec(
            u"INSERT INTO Geburtsdaten (GEBGUID, Nachname, Vorname, GebDatlfd, \"alter\", Personalnummer,"
            " PFarbe) VALUES ('{C0000000-0000-0000-0000-000000000001}', 'Schmidt', 'Jürgen',"
            " '2026-03-10 00:00:00', 50, 3, 65280)"_s);
        db->exec(u"INSERT INTO leistungen (Referenz, Leistungsart, Status, Wiedervorlagedatum, Nachname)"
                 " VALUES (7, 'Altersvorsorge', '5) fragen', '2026-03-09 00:00:00', 'Müller')"_s);
        {
            // Both tasks are entered through the window itself, one in progress at 40 and one
            // completed at 100, so that the picture shows both looks.
            TAufgaben aufgaben(db);
            aufgaben.show();
            aufgaben.btnNeuClick();
            aufgaben.tableNotizen().edit();
            aufgaben.tableNotizen().setValue(u"Subject"_s, u"Steuerbescheid prüfen"_s);
            aufgaben.tableNotizen().setValue(u"Completion"_s, 40);
            aufgaben.tableNotizen().setValue(u"Status"_s, 1);
            aufgaben.tableNotizen().post();
            aufgaben.btnNeuClick();
            aufgaben.tableNotizen().edit();
            aufgaben.tableNotizen().setValue(u"Subject"_s, u"Rückruf Weber"_s);
            aufgaben.tableNotizen().setValue(u"Complete"_s, true);
            aufgaben.tableNotizen().setValue(u"Completion"_s, 100);
            aufgaben.tableNotizen().post();
            QVERIFY(QTest::qWaitForWindowExposed(&aufgaben));
            QVERIFY(aufgaben.grab().save(ordner + u"/aufgaben.png"_s));
            aufgaben.close();
        }
        // Moves the two tasks to noon of the fixed day for the today view. Rows without a subject
        // are left alone.
        db->exec(u"UPDATE Notizen SET DueDate = '2026-03-10 12:00:00' WHERE Subject IS NOT NULL"_s);
        TToday heute(db, kalvero::test::freshDir(u"todayfoto"_s) + u"/Today.INI"_s);
        heute.show();
        QVERIFY(QTest::qWaitForWindowExposed(&heute));
        QVERIFY(heute.grab().save(ordner + u"/today.png"_s));

        // The three calls get types 1, 2 and 3, the dates 9, 8 and 7 March and 3, 7 and 11
        // minutes. The last one has neither customer nor name, which puts an unknown caller into
        // the picture. Start and end share one bound value.
        for (int i = 0; i < 3; ++i)
            db->exec(
                u"INSERT INTO FritzBoxAnrufe (ID, AnrufTyp, Rufnummer, Datum, bis, DauerMinuten, abrechnen,"
                " Kundennummer, Teilnehmer, Notiz) VALUES (:id, :typ, '0211 4711', :datum, :datum, :min, "
                "TRUE,"
                " :kunde, :name, 'Rückfrage Vertrag')"_s,
                { { u"id"_s, kalvero::db::newGuid() }, { u"typ"_s, i + 1 },
                    { u"datum"_s, QDateTime(QDate(2026, 3, 9 - i), QTime(10, 0)) }, { u"min"_s, 3 + 4 * i },
                    { u"kunde"_s, i == 2 ? QString() : u"7"_s },
                    { u"name"_s, i == 2 ? QString() : u"Müller, Hans"_s } });
        TTapiAnruf anrufe(db);
        anrufe.show();
        QVERIFY(QTest::qWaitForWindowExposed(&anrufe));
        QVERIFY(anrufe.grab().save(ordner + u"/tapianruf.png"_s));
    }

private:
    // Declared as a member so that it outlives every window the tests open.
    RecordingMessageSink m_meldungen;
};

QTEST_MAIN(TestHeutefenster)
#include "tst_heutefenster.moc"
