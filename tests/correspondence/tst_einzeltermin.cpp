/*
 * Tests the dialog for one appointment and the rules behind it, partly with plain values and
 * partly on a row in a new database. Dialogfixture inserts that row, fixes the clock, records
 * messages and loads the dialog; a test then calls the dialog's handlers directly and reads the
 * outcome from the table, the controls or the recorded messages. Many rows start from the map
 * zehnBisNeun, which a test copies and alters before the fixture inserts it. The program-wide
 * values behind pw() and GF outlive a single test, so the tests that change them reset them before
 * they end.
 */
#include "../core/programmfixturen.h"
#include "core/common/einstellungsini.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/records/terminregeln.h"
#include "core/reminders/terminerinnerung.h"
#include "core/report/berichtsausgabe.h"
#include "correspondence/einzeltermin.h"
#include "correspondence/einzelterminregeln.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"
#include "platform/ini/inifile.h"
#include "platform/report/reportengine.h"
#include "platform/report/templateparser.h"
#include "termintabelle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::Dataset;

namespace {

// The month is fixed to June 2025, so um(16, 11, 0) is Monday 16.06.2025 at 11:00. No time zone is
// given, which makes it local time.
QDateTime um(int tag, int stunde, int minute)
{
    return QDateTime(QDate(2025, 6, tag), QTime(stunde, minute));
}

// Midnight of the day, the form in which the tests fill BeginnDatum and EndeDatum; the time of day
// belongs to BeginnUhrzeit and EndeUhrzeit.
QDateTime tag(int t)
{
    return um(t, 0, 0);
}

// The appointment dialog on a row of a new main database, with messages recorded.
struct Dialogfixture
{
    // The order counts twice. Members are built in the order of their declaration, so database,
    // clock and message sink are there before the dialog is created, and the dialog is destroyed
    // first, while they still exist. In the body the key has to stand in labeleinzeltermin before
    // laden() runs, because laden() gets no argument.
    Dialogfixture(bool postgres, const QVariantMap &werte)
        : modul(postgres)
        , uhr(um(15, 10, 0))
        , sink(meldungen)
    {
        uid = terminAnlegen(modul.db(), werte);
        dialog.labeleinzeltermin->setText(uid);
        dialog.laden();
    }

    Datenmodul modul;
    // The clock stands at Sunday 15.06.2025, 10:00, one day before the appointments of the tests
    // begin.
    FesteUhr uhr;
    RecordingMessageSink meldungen;
    // Built from meldungen, so it has to be declared after it.
    ScopedMessageSink sink;
    // Key of the inserted row; the tests pass it to terminWert to read what really reached the
    // table.
    QString uid;
    TEinzeltermin dialog;
};

// Looks a control up by type and object name. A name that does not exist, or exists with another
// class than W, ends the whole run through qFatal, so callers use the result without testing for
// null.
template <typename W> W *kind(QWidget &fenster, const char *name)
{
    W *w = fenster.findChild<W *>(QString::fromLatin1(name));
    if (!w)
        qFatal("control %s missing", name);
    return w;
}

// An appointment whose end (09:00) lies an hour before its start (10:00), so a save has something
// to put right. It has no Ende, no duration and no note, which lets a test see that these come
// from the save rule. The two rates differ, 60 and 90, so that effort and revenue cannot be mixed
// up unnoticed.
const QVariantMap zehnBisNeun { { u"TerminArt"_s, 0 }, { u"BeginnDatum"_s, tag(16) },
    { u"BeginnUhrzeit"_s, uhrzeitwert(QTime(10, 0)) }, { u"EndeDatum"_s, tag(16) },
    { u"EndeUhrzeit"_s, uhrzeitwert(QTime(9, 0)) }, { u"Stundensatz"_s, 60.0 },
    { u"StundensatzKunde"_s, 90.0 }, { u"Referenz"_s, 7.0 }, { u"Betreff"_s, u"Beratung"_s },
    { u"Color"_s, farbeWeiss } };

} // namespace

// Qt Test runs a slot once for every row that the slot of the same name with _data has added. The
// fixtures are local to the slots, so a row starts on a database of its own and the order of the
// tests does not matter to the tables.
class TestEinzeltermin : public QObject
{
    Q_OBJECT

private slots:
    // Called once by Qt Test before the first test, so the environment stands before a database or
    // window is created.
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // A reminder can name an appointment deleted meanwhile: a message, no empty dialog.
    void fehlenderTerminGibtMeldung()
    {
        Datenmodul modul(false);
        RecordingMessageSink meldungen;
        ScopedMessageSink sink(meldungen);
        einzelterminOeffnen(u"{00000000-0000-0000-0000-000000000000}"_s, nullptr);
        // The count comes first: QCOMPARE leaves the test on a mismatch, so first() below is not
        // called on an empty list.
        QCOMPARE(meldungen.entries().size(), 1);
        QVERIFY(meldungen.entries().first().text.startsWith(u"Der Termin wurde nicht gefunden."_s));
    }

    // The save rule: end before start gets an hour, equal stays, all-day ends on its start day at
    // midnight; duration, effort and revenue follow; an empty note becomes one blank.
    void speicherregel_data()
    {
        // The start is 16.06. at 10:00 in all rows. endeDatum and endeUhrzeit are what the row
        // holds before the save, ende and dauer what it must hold afterwards. The test has no
        // QFETCH for postgres; KALVERO_ENGINE_ROW() supplies that variable.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("ganztaegig");
        QTest::addColumn<QDateTime>("endeDatum");
        QTest::addColumn<QTime>("endeUhrzeit");
        QTest::addColumn<QDateTime>("ende");
        QTest::addColumn<double>("dauer");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: 10:00 to 09:00 becomes 11:00", engine)
                << postgres << false << tag(16) << QTime(9, 0) << um(16, 11, 0) << 1.0;
            QTest::addRow("%s: start and end equal", engine)
                << postgres << false << tag(16) << QTime(10, 0) << um(16, 10, 0) << 0.0;
            QTest::addRow("%s: 10:00 to 11:30", engine)
                << postgres << false << tag(16) << QTime(11, 30) << um(16, 11, 30) << 1.5;
            // Both parts of the end are wrong for an all-day row here: the 14th lies before the
            // start and 09:00 is not midnight. The result is the 16th at 00:00 with a duration of
            // 0, not minus ten hours against the start at 10:00.
            QTest::addRow("%s: all-day with the end date before the start", engine)
                << postgres << true << tag(14) << QTime(9, 0) << um(16, 0, 0) << 0.0;
        }
    }
    void speicherregel()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, ganztaegig);
        QFETCH(QDateTime, endeDatum);
        QFETCH(QTime, endeUhrzeit);
        QFETCH(QDateTime, ende);
        QFETCH(double, dauer);
        QVariantMap werte = zehnBisNeun;
        werte.insert(u"AllDayEventOutlook"_s, ganztaegig);
        werte.insert(u"EndeDatum"_s, endeDatum);
        werte.insert(u"EndeUhrzeit"_s, uhrzeitwert(endeUhrzeit));
        // The map must be complete by now, since the constructor inserts it and loads the dialog
        // at once.
        Dialogfixture f(postgres, werte);
        Dataset &t = f.dialog.termin();
        t.edit();
        // The rule changes fields of a row that is already being edited and does not store them
        // itself, hence edit() before and post() after it. The current time is handed in, so the
        // rule can be tested without asking a clock.
        einzelterminSpeicherregel(t, um(15, 10, 0));
        t.post();
        Connection &db = f.modul.db();
        QCOMPARE(terminWert(db, f.uid, u"Ende"_s).toDateTime(), ende);
        // EndeDatum is read raw from the table and converted by fromDb for the comparison. It must
        // be midnight of the end day, with no time of day left in it.
        QCOMPARE(kalvero::db::fromDb(terminWert(db, f.uid, u"EndeDatum"_s), kalvero::db::ColumnType::DateTime)
                     .toDateTime(),
            QDateTime(ende.date(), QTime(0, 0)));
        QCOMPARE(t.value(u"EndeUhrzeit"_s).toDateTime(), uhrzeitwert(ende.time()));
        // For 10:00 to 11:30 this means 1.5 hours, an effort of 1.5 * 60 = 90 and a revenue of 1.5
        // * 90 = 135. A duration of 0 makes both amounts 0.
        QCOMPARE(terminWert(db, f.uid, u"DauerStunden"_s).toDouble(), dauer);
        QCOMPARE(terminWert(db, f.uid, u"Aufwand"_s).toDouble(), dauer * 60);
        QCOMPARE(terminWert(db, f.uid, u"Erloes"_s).toDouble(), dauer * 90);
        QCOMPARE(terminWert(db, f.uid, u"TerminNotiz"_s).toString(), u" "_s);
    }

    // Postponement by weekday and weekend settings (16.06.2025 is a Monday).
    void verschieben_data()
    {
        // The flag vordatieren picks the direction when the target falls on a weekend day that is
        // not allowed. Saturday the 21st goes one day back to the 20th or two days on to the 23rd;
        // Sunday the 22nd goes two back or one on. Going back can therefore end on the very day
        // the postponement started from.
        QTest::addColumn<QDate>("von");
        QTest::addColumn<int>("tage");
        QTest::addColumn<bool>("samstag");
        QTest::addColumn<bool>("sonntag");
        QTest::addColumn<bool>("vordatieren");
        QTest::addColumn<QDate>("nach");
        const QDate freitag(2025, 6, 20), samstag(2025, 6, 21), dienstag(2025, 6, 17);
        QTest::newRow("+1 day from Friday: back to Friday")
            << freitag << 1 << false << false << false << freitag;
        QTest::newRow("+1 day from Friday: forward to Monday")
            << freitag << 1 << false << false << true << QDate(2025, 6, 23);
        QTest::newRow("+1 day from Friday: Saturday allowed")
            << freitag << 1 << true << false << false << samstag;
        QTest::newRow("+2 days from Friday: Sunday back to Friday")
            << freitag << 2 << false << false << false << freitag;
        QTest::newRow("+2 days from Friday: Sunday forward to Monday")
            << freitag << 2 << false << false << true << QDate(2025, 6, 23);
        QTest::newRow("+2 days from Friday: Sunday allowed")
            << freitag << 2 << false << true << false << QDate(2025, 6, 22);
        // A year is taken as 364 days, exactly 52 weeks, so the weekday is kept: Tuesday
        // 17.06.2025 becomes Tuesday 16.06.2026 and the weekend settings do not come into play.
        QTest::newRow("+1 year from Tuesday stays Tuesday")
            << dienstag << 364 << false << false << false << QDate(2026, 6, 16);
        QTest::newRow("+1 week on a weekday")
            << dienstag << 7 << false << false << false << QDate(2025, 6, 24);
    }
    void verschieben()
    {
        QFETCH(QDate, von);
        QFETCH(int, tage);
        QFETCH(bool, samstag);
        QFETCH(bool, sonntag);
        QFETCH(bool, vordatieren);
        // The braces fill the rule by position: Saturday allowed, Sunday allowed, move forward.
        // Swapping two of them would still compile.
        QTEST(verschoben(von, tage, { samstag, sonntag, vordatieren }), "nach");
    }

    // The controls by kind: locked kinds, all-day times, kind-only controls and the buttons.
    void steuerung_data()
    {
        // The expected text has one digit per control state, in the order of the list in
        // steuerung(), followed by the name of the kind. Read that way, 11001110 means: inputs,
        // times, Outlook, "Akt." and follow-up button on; contact type, calendar display and
        // postponement off.
        QTest::addColumn<int>("art");
        QTest::addColumn<bool>("ganztaegig");
        QTest::addColumn<double>("referenz");
        QTest::addColumn<QString>(
            "erwartet"); // eingaben uhrzeiten kontaktart kalender outlook akt wv verschiebung
        QTest::newRow("0 appointment with contact") << 0 << false << 7.0 << u"11001110 Termin"_s;
        QTest::newRow("0 appointment without contact") << 0 << false << 0.0 << u"11001000 Termin"_s;
        // Against the row before, the all-day flag changes just the second digit, the times.
        QTest::newRow("0 all-day") << 0 << true << 0.0 << u"10001000 Termin"_s;
        QTest::newRow("1 follow-up with contact") << 1 << false << 7.0 << u"11000101 Wiedervorlage"_s;
        // Without a contact a follow-up loses the "Akt." button but can still be postponed.
        QTest::newRow("1 follow-up without contact") << 1 << false << 0.0 << u"11000001 Wiedervorlage"_s;
        QTest::newRow("2 activity") << 2 << false << 7.0 << u"11100000 Aktivität"_s;
        // This row is all-day too, yet its times stay enabled: the flag does not lock them for
        // kind 3. It is also the one kind in the table that shows the calendar display.
        QTest::newRow("3 reserved") << 3 << true << 0.0 << u"11010000 nicht belegt"_s;
        QTest::newRow("4 holiday") << 4 << false << 0.0 << u"00000000 Feiertag"_s;
        QTest::newRow("5 acquisition follow-up") << 5 << false << 7.0 << u"00000000 WV-Akquisition"_s;
        QTest::newRow("6 birthday") << 6 << true << 7.0 << u"00000000 Geburtstag"_s;
    }
    void steuerung()
    {
        QFETCH(int, art);
        QFETCH(bool, ganztaegig);
        QFETCH(double, referenz);
        const Terminsteuerung s = terminsteuerung(art, ganztaegig, referenz);
        // The digits are built in the order of this list. A new state or another order here means
        // rewriting the expected texts above. Joining them into one text lets a failure show all
        // states at once.
        QString bits;
        for (const bool b :
            { s.eingabenAktiv, s.uhrzeitenAktiv, s.kontaktartSichtbar, s.kalenderanzeigeSichtbar,
                s.outlookAktiv, s.aktSichtbar, s.wvSichtbar, s.verschiebungSichtbar })
            bits += b ? u'1' : u'0';
        QTEST(bits + u' ' + s.artText, "erwartet");
    }

    // Assigning a contact copies its names, place, rate and the kilometres there and back; a key
    // that names no contact leaves the row without one and says so.
    void kundenwahl_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void kundenwahl()
    {
        KALVERO_ENGINE_ROW();
        QVariantMap werte = zehnBisNeun;
        // Contact and subject are taken out so that the values checked below can only come from
        // Kundenwahl.
        werte.remove(u"Referenz"_s);
        werte.remove(u"Betreff"_s);
        Dialogfixture f(postgres, werte);
        // The blanks around the first name are intended; they show below where names are trimmed
        // and where they are copied as they are.
        f.modul.db().exec(
            u"INSERT INTO stamm (Referenz, Kundennummer, Nachname, Vorname, Stundensatz, Kilometer,"
            " Laenderkuerzel, PLZ, Ort, StrasseHausNr) VALUES (12, 'K-12', 'Müller', ' Hans ', 75, 25,"
            " 'DE', '40210', 'Düsseldorf', 'Hauptstr. 1')"_s);
        f.dialog.Kundenwahl(12);
        Dataset &t = f.dialog.termin();
        // 25 kilometres one way are entered as 50.
        QCOMPARE(t.value(u"gefahrenekm"_s).toDouble(), 50.0);
        QCOMPARE(t.value(u"Location"_s).toString(), u"DE-40210 Düsseldorf, Hauptstr. 1"_s);
        // Trimming applies to the joined text, not to its parts: " Hans " and "Müller" with a
        // blank between them lose the leading blank and keep the two in the middle. The label
        // below shows the names untrimmed.
        QCOMPARE(t.value(u"Betreff"_s).toString(), u"Hans  Müller"_s);
        QCOMPARE(t.value(u"Stundensatz"_s).toDouble(), 75.0);
        QCOMPARE(kind<QLabel>(f.dialog, "lblKontakt")->text(), u"12 K-12 Müller  Hans "_s);
        // isVisibleTo() asks whether the control would be visible if the dialog were shown. The
        // dialog is not shown in this test, so isVisible() would be false in any case.
        QVERIFY(kind<QPushButton>(f.dialog, "btnWV")->isVisibleTo(&f.dialog));

        // The row holds contact 12 at this point, so the empty values below prove that the earlier
        // choice is taken out again.
        f.dialog.Kundenwahl(99);
        QCOMPARE(t.value(u"Referenz"_s).toDouble(), 0.0);
        QCOMPARE(t.value(u"Kundennummer"_s).toString(), QString());
        QVERIFY(f.meldungen.contains(u"Es wurde kein gültiger Kontakt ausgewählt"_s));
    }

    // "Akt." turns an appointment into an activity with its colour and saves it; the dialog's
    // save button stores what was typed; a birthday opens locked.
    void fenster_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void fenster()
    {
        KALVERO_ENGINE_ROW();
        {
            // The braces end the first dialog and its database before the second fixture is built.
            Dialogfixture f(postgres, zehnBisNeun);
            QCOMPARE(kind<QLabel>(f.dialog, "lblArt")->text(), u"Termin"_s);
            // Loading the row must not count as a change by the user.
            QVERIFY(!kind<QToolButton>(f.dialog, "btnSpeichern")->isEnabled());
            kind<QLineEdit>(f.dialog, "edtBetreff")->setText(u"Beratung Rente"_s);
            // setText() does not emit textEdited, which Qt sends for typing only, so the signal is
            // sent by hand to let the dialog notice the change.
            emit kind<QLineEdit>(f.dialog, "edtBetreff")->textEdited(u"Beratung Rente"_s);
            QVERIFY(kind<QToolButton>(f.dialog, "btnSpeichern")->isEnabled());
            f.dialog.btnAktClick();
            Connection &db = f.modul.db();
            QCOMPARE(terminWert(db, f.uid, u"TerminArt"_s).toInt(), terminartAktivitaet);
            QCOMPARE(terminWert(db, f.uid, u"Color"_s).toInt(), farbeAktivitaet);
            QCOMPARE(terminWert(db, f.uid, u"Betreff"_s).toString(), u"Beratung Rente"_s);
            // Shows that this way of saving applies the save rule as well: the row began with
            // 10:00 to 09:00 and now ends at 11:00.
            QCOMPARE(terminWert(db, f.uid, u"Ende"_s).toDateTime(), um(16, 11, 0));
            QCOMPARE(kind<QLabel>(f.dialog, "lblArt")->text(), u"Aktivität"_s);
            QVERIFY(kind<QComboBox>(f.dialog, "cmbKontaktart")->isVisibleTo(&f.dialog));
        }
        {
            QVariantMap geburtstag = zehnBisNeun;
            geburtstag.insert(u"TerminArt"_s, terminartGeburtstag);
            Dialogfixture f(postgres, geburtstag);
            for (const char *name : { "edtBetreff", "edtLocation", "edtKm" })
                QVERIFY2(!kind<QLineEdit>(f.dialog, name)->isEnabled(), name);
            QVERIFY(!kind<QCheckBox>(f.dialog, "chkAlarm")->isEnabled());
            QVERIFY(!kind<QToolButton>(f.dialog, "btnOutlook")->isEnabled());
            // Called directly, past any locked control, because the handler itself has to refuse
            // the colour for other kinds.
            f.dialog.pnlFarbeClick();
            QVERIFY(f.meldungen.contains(u"Die Farbe können Sie nur bei Terminen festlegen."_s));
        }
    }

    // The link line hands the linked appointment to the jump timer and closes the dialog; without
    // a link nothing happens but sprungtermin is emptied.
    void sprungtermin_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void sprungtermin()
    {
        KALVERO_ENGINE_ROW();
        QVariantMap werte = zehnBisNeun;
        werte.insert(u"LinkUID"_s, u"{00000000-0000-0000-0000-0000000000AB}"_s);
        werte.insert(u"LinkText"_s, u"WV vom 01.06."_s);
        Dialogfixture f(postgres, werte);
        // A leftover value makes sure that the click overwrites the target instead of merely
        // filling an empty one.
        pw().sprungtermin = u"alt"_s;
        f.dialog.lblLinkClick();
        QCOMPARE(pw().sprungtermin, u"{00000000-0000-0000-0000-0000000000AB}"_s);
        // The test checks that the jump is scheduled and does not let it happen. Timer and target
        // are reset at once, or the timer could fire while a later test runs its event loop.
        QVERIFY(terminerinnerung().timerspringezutermin->isActive());
        terminerinnerung().timerspringezutermin->stop();
        pw().sprungtermin.clear();
    }

    // The report buttons hand the shipped template the settings row and the dialog's row; the
    // template prints the appointment with its kind, times, contact, staff member and figures.
    void bericht_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void bericht()
    {
        KALVERO_ENGINE_ROW();
        // The row carries its results ready-made, such as 1.5 hours and an effort of 90, so the
        // report can be checked against known figures. The note contains angle brackets on
        // purpose.
        const QVariantMap aktivitaet { { u"TerminArt"_s, terminartAktivitaet },
            { u"Beginn"_s, um(16, 10, 0) }, { u"Ende"_s, um(16, 11, 30) }, { u"BeginnDatum"_s, tag(16) },
            { u"BeginnUhrzeit"_s, uhrzeitwert(QTime(10, 0)) }, { u"EndeDatum"_s, tag(16) },
            { u"EndeUhrzeit"_s, uhrzeitwert(QTime(11, 30)) }, { u"Betreff"_s, u"Beratung Altersvorsorge"_s },
            { u"Location"_s, u"DE-40210 Düsseldorf"_s }, { u"Kundennummer"_s, u"K-7"_s },
            { u"Vorname"_s, u"Hans"_s }, { u"Nachname"_s, u"Müller"_s }, { u"PVorname"_s, u"Eva"_s },
            { u"PNachname"_s, u"Berg"_s }, { u"Kontaktart"_s, u"Besuch"_s }, { u"DauerStunden"_s, 1.5 },
            { u"Stundensatz"_s, 60.0 }, { u"Aufwand"_s, 90.0 }, { u"Erloes"_s, 135.0 }, { u"Alarm"_s, true },
            { u"AlarmBefore"_s, 30 }, { u"TerminNotiz"_s, u"Unterlagen <Depot> mitbringen"_s },
            { u"Color"_s, farbeAktivitaet } };
        Dialogfixture f(postgres, aktivitaet);
        f.modul.db().exec(
            u"UPDATE sysdat SET FBVorname = 'Klara', FBNachname = 'Adler', FBStrasse = 'Königsallee 1',"
            " FBPLZ = '40212', FBOrt = 'Düsseldorf'"_s);
        // Opened after the UPDATE, so that the dataset holds the new sender data.
        f.modul.dm.tablesysdat->open();
        const QString programmpfad = pw().programmpfad;
        pw().programmpfad = kalvero::test::freshDir(u"programm"_s) + u'/';
        TGF gf(pw().programmpfad);
        GF = &gf;
        // Restores the program-wide values even when a check leaves the test early. The guard is
        // declared after gf and therefore runs before gf is destroyed, so GF does not point to a
        // dead object.
        const auto zurueck = qScopeGuard([&] {
            GF = nullptr;
            pw().programmpfad = programmpfad;
        });

        QVERIFY(f.dialog.berichtVorbereiten());
        Berichtsausgabe &ausgabe = gf.berichte();
        QVERIFY(ausgabe.fastreportsettings());
        QCOMPARE(QFileInfo(ausgabe.berichtsdatei()).fileName(), u"Einzeltermin.kbr"_s);
        const auto vorlage = kalvero::report::TemplateParser::load(ausgabe.berichtsdatei());
        kalvero::report::ReportData daten = ausgabe.berichtsdaten();
        const auto gesetzt = kalvero::report::ReportEngine::prepare(vorlage, daten);
        // Emptied only now, after prepare() has worked through the data.
        ausgabe.kontext.leeren();
        QVERIFY2(gesetzt.warnings.isEmpty(), qPrintable(gesetzt.warnings.join(u'\n')));
        QCOMPARE(gesetzt.pages.size(), 1);
        QStringList texte;
        // The items of a page are of several types; only texts are collected and the others are
        // passed over.
        for (const kalvero::report::PreparedItem &item : gesetzt.pages.first().items) {
            if (const auto *text = std::get_if<kalvero::report::TextItem>(&item))
                texte << text->text;
        }
        // An expected text must equal a whole item, not a part of one. The list thereby fixes the
        // German formats, 1.5 as "1,50 h" and 90 as "90,00 €", and that <Depot> is printed
        // literally and not taken for markup.
        for (const QString &erwartet : { u"Aktivität"_s, u"Beratung Altersvorsorge"_s,
                 u"Montag, 16.06.2025 10:00"_s, u"Montag, 16.06.2025 11:30"_s, u"DE-40210 Düsseldorf"_s,
                 u"K-7 Hans Müller"_s, u"Eva Berg"_s, u"Besuch"_s, u"1,50 h"_s, u"90,00 €"_s, u"135,00 €"_s,
                 u"30 Min. vorher"_s, u"Unterlagen <Depot> mitbringen"_s, u"Klara Adler"_s,
                 u"Königsallee 1"_s, u"40212 Düsseldorf"_s })
            QVERIFY2(texte.contains(erwartet), qPrintable(erwartet + u" in "_s + texte.join(u'|')));
    }

    // The weekend settings are read from and written to the ini section WVeinzeln.
    void wochenendeIni()
    {
        const QString datei = kalvero::test::freshDir(u"ini"_s) + u"/Aktualisierung.ini"_s;
        Einstellungsini ini(datei);
        // Read before anything is written, so this is the default.
        QCOMPARE(wochenendregelLesen(ini).vordatieren, false);
        wochenendregelSchreiben(ini, { true, false, true });
        // A second object on the same path has to find the values in the file, not in the memory
        // of the first one.
        Einstellungsini wieder(datei);
        const Wochenendregel r = wochenendregelLesen(wieder);
        QVERIFY(r.samstag && !r.sonntag && r.vordatieren);
        // Read past the settings class, which pins section, key and the stored form "1" for true.
        QCOMPARE(kalvero::IniFile(datei).readString(u"WVeinzeln"_s, u"Samstag"_s, QString()), u"1"_s);
    }

    // A picture of the dialog for the eye (written when KALVERO_SCREENSHOTS names a folder).
    void bildschirmfoto()
    {
        const QString ordner = qEnvironmentVariable("KALVERO_SCREENSHOTS");
        if (ordner.isEmpty())
            QSKIP("KALVERO_SCREENSHOTS not set");
        Dialogfixture f(false, zehnBisNeun);
        f.modul.db().exec(
            u"INSERT INTO Personal (Personalnummer, Nachname, Vorname, Farbe) VALUES (3, 'Berg', 'Eva', 65280)"_s);
        // Loaded a second time because the staff member was inserted after the fixture had loaded
        // the dialog.
        f.dialog.laden();
        f.dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
        QVERIFY(f.dialog.grab().save(ordner + u"/einzeltermin.png"_s));
    }
};

// Supplies main() with the application object that widgets need. The moc file is included below
// because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestEinzeltermin)
#include "tst_einzeltermin.moc"
