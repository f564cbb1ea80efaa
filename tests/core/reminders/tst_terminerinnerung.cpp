/*
 * Drives the reminder code from the database query for due appointments, through the HTML message
 * and its link parsing, to the pop-up window and its effect on the stored row. Tests of pure
 * functions pass their input directly; tests that touch data run once per engine row against their
 * own database, filled with raw SQL. Terminerinnerung is exercised by replacing its callbacks with
 * lambdas, calling tick() and then following links, with the results read back from TermineNeu and
 * from the pop-up. The settings behind pw() are shared by the whole program, so a test sets the
 * one it depends on before it calls tick() or sprungStarten().
 */
#include "../programmfixturen.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/reminders/erinnerungsfenster.h"
#include "core/reminders/erinnerungsregeln.h"
#include "core/reminders/terminerinnerung.h"
#include "platform/db/values.h"

#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;

namespace {

// Local time without a zone. The test moments are offsets from it, for example addSecs(-30 * 60)
// for 09:30.
const QDateTime zehnUhr(QDate(2025, 6, 16), QTime(10, 0));

// Stores an appointment with an alarm; returns its UID.
QString terminMitAlarm(Connection &db, const QDateTime &beginn, int vorlauf, bool alarm = true,
    const QString &betreff = u"Beratung"_s)
{
    // The key is made here rather than by the database, so the caller can find, snooze or end
    // exactly this row later.
    const QString uid = kalvero::db::newGuid();
    // toDb() turns moments and booleans into the form of the connection's dialect, so one
    // statement serves both engines. The end is one hour after the start, and Referenz 7 gives the
    // row a contact.
    db.exec(u"INSERT INTO TermineNeu (UID, Beginn, Ende, Betreff, Alarm, AlarmBefore, TerminArt, Referenz,"
            " Kundennummer, Nachname, Personalnummer) VALUES (:uid, :b, :e, :betreff, :alarm, :vorlauf, 0, 7,"
            " 'K-7', 'Müller', 0)"_s,
        { { u"uid"_s, uid }, { u"b"_s, kalvero::db::toDb(beginn, db.dialect()) },
            { u"e"_s, kalvero::db::toDb(beginn.addSecs(3600), db.dialect()) }, { u"betreff"_s, betreff },
            { u"alarm"_s, kalvero::db::toDb(alarm, db.dialect()) }, { u"vorlauf"_s, vorlauf } });
    return uid;
}

// Reads the lead in minutes straight from the table, bypassing the code under test. After a snooze
// it can be negative: -7 for a 10:00 start means an alarm at 10:07.
int vorlaufVon(Connection &db, const QString &uid)
{
    return db.scalar(u"SELECT AlarmBefore FROM TermineNeu WHERE UID = :uid"_s, { { u"uid"_s, uid } }).toInt();
}

// Builds an appointment in memory, without a database. Subject, note and surname contain markup
// characters, so html() can tell an escaped field from a raw one.
Erinnerung beispiel()
{
    Erinnerung e;
    e.uid = u"{AB}"_s;
    e.beginn = zehnUhr;
    // 5400 seconds are 90 minutes, which gives the "10:00 bis 11:30" expected in html().
    e.ende = zehnUhr.addSecs(5400);
    e.betreff = u"<script>alert(1)</script> & Co"_s;
    e.notiz = u"<b>fett</b>"_s;
    // A value other than 0 makes the message offer the contact link; htmlTeile() sets it to 0 to
    // remove that link.
    e.referenz = 7;
    e.kundennummer = u"K-7"_s;
    e.nachname = u"Müller & Söhne"_s;
    e.personalnummer = 3;
    e.pvorname = u"Eva"_s;
    e.pnachname = u"Berg"_s;
    return e;
}

// Clicks, as the user does, the middle of the link with that text in the message the pop-up shows.
bool linkKlicken(TErinnerungsfenster &popup, const QString &linktext)
{
    // The browser is looked up by type among the child widgets, so the pop-up need not expose it.
    auto *anzeige = popup.findChild<QTextBrowser *>();
    if (!anzeige)
        return false;
    // On success the cursor has the hit selected and stands at its end; if the text does not
    // occur, the cursor is null.
    const QTextCursor fund = anzeige->document()->find(linktext);
    // charFormat() describes the character before the cursor position, here the last one of the
    // hit. Plain text that happens to match is therefore refused instead of clicked without
    // effect.
    if (fund.isNull() || !fund.charFormat().isAnchor())
        return false;
    QTextCursor mitte(anzeige->document());
    // The midpoint keeps the click off the edges of the link: a hit from 40 to 60 is clicked at
    // 50.
    mitte.setPosition((fund.selectionStart() + fund.selectionEnd()) / 2);
    // cursorRect() returns viewport coordinates, so the event has to go to the viewport and not to
    // the browser widget around it.
    QTest::mouseClick(anzeige->viewport(), Qt::LeftButton, {}, anzeige->cursorRect(mitte).center());
    return true;
}

} // namespace

// Qt Test runs the private slots in the order of declaration, and a slot ending in _data supplies
// the rows for the slot of the same name without that ending.
class TestTerminerinnerung : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // An appointment at 10:00 with 30 minutes lead is due from 09:30 on; one that began more than
    // 90 days ago never is; a cleared alarm never is; a snoozed alarm counts from its new moment.
    void faellig_data()
    {
        // These names are looked up as strings by the fetches in faellig(), so a column renamed
        // here must be renamed there too.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QDateTime>("jetzt");
        QTest::addColumn<QDateTime>("beginn");
        QTest::addColumn<int>("vorlauf");
        QTest::addColumn<bool>("alarm");
        QTest::addColumn<bool>("faellig");
        // Each case is added once per engine, with the engine in the row name so that a failure
        // shows which database it came from.
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            // 30 * 60 + 1 = 1801 seconds before 10:00 is 09:29:59, one second too early; the next
            // row is the first moment that counts.
            QTest::addRow("%s: 09:29:59 before a 10:00/30", engine)
                << postgres << zehnUhr.addSecs(-30 * 60 - 1) << zehnUhr << 30 << true << false;
            QTest::addRow("%s: 09:30 for a 10:00/30", engine)
                << postgres << zehnUhr.addSecs(-30 * 60) << zehnUhr << 30 << true << true;
            QTest::addRow("%s: an hour after the start", engine)
                << postgres << zehnUhr.addSecs(3600) << zehnUhr << 30 << true << true;
            QTest::addRow("%s: alarm cleared", engine)
                << postgres << zehnUhr << zehnUhr << 30 << false << false;
            // This row and the next enclose the 90-day limit: 89 days after the start the reminder
            // is still due, 91 days after it is not.
            QTest::addRow("%s: began 89 days ago", engine)
                << postgres << zehnUhr.addDays(89) << zehnUhr << 30 << true << true;
            QTest::addRow("%s: began 91 days ago", engine)
                << postgres << zehnUhr.addDays(91) << zehnUhr << 30 << true << false;
            // A lead of -7 puts the alarm seven minutes after the start, so 10:06 is too early and
            // 10:07 is due.
            QTest::addRow("%s: snoozed to 10:07, at 10:06", engine)
                << postgres << zehnUhr.addSecs(6 * 60) << zehnUhr << -7 << true << false;
            QTest::addRow("%s: snoozed to 10:07, at 10:07", engine)
                << postgres << zehnUhr.addSecs(7 * 60) << zehnUhr << -7 << true << true;
        }
    }
    void faellig()
    {
        // The variable postgres used below comes from this macro, which is why it is not fetched
        // here by name.
        KALVERO_ENGINE_ROW();
        QFETCH(QDateTime, jetzt);
        QFETCH(QDateTime, beginn);
        QFETCH(int, vorlauf);
        QFETCH(bool, alarm);
        QFETCH(bool, faellig);
        auto db = neueHauptdatenbank(postgres);
        const QString uid = terminMitAlarm(*db, beginn, vorlauf, alarm);
        // A second appointment 400 days later is not due at any tested moment, the latest being 91
        // days after the start. A query that ignored the time would return one hit too many.
        terminMitAlarm(*db, beginn.addDays(400), 30);
        // The query runs twice with the same moment: reading the due reminders must not use them
        // up.
        QCOMPARE(faelligeErinnerungen(*db, jetzt).size(), faellig ? 1 : 0);
        const QList<Erinnerung> liste = faelligeErinnerungen(*db, jetzt);
        QCOMPARE(liste.size(), faellig ? 1 : 0);
        // first() needs a non-empty list, so the fields are compared only in rows that expect a
        // hit.
        if (faellig) {
            QCOMPARE(liste.first().uid, uid);
            QCOMPARE(liste.first().beginn, beginn);
            QCOMPARE(liste.first().nachname, u"Müller"_s);
        }
    }

    // Everything of the row is escaped; the links carry the UID and the contact key.
    void html()
    {
        // The second argument is the current day. Here it is the day of the appointment, so the
        // snooze link is part of the message.
        const QString html = erinnerungHtml(beispiel(), zehnUhr.date());
        QVERIFY(html.startsWith(u"<B><FONT size=\"14\">16.06.2025     10:00 bis 11:30</FONT></B><BR>"_s));
        QVERIFY(html.contains(u"&lt;script&gt;alert(1)&lt;/script&gt; &amp; Co"_s));
        QVERIFY(!html.contains(u"<script>"_s));
        QVERIFY(html.contains(u"&lt;b&gt;fett&lt;/b&gt;"_s));
        // The link target carries referenz (7), while the visible text shows kundennummer (K-7)
        // and the surname.
        QVERIFY(html.contains(u"<A href=\"KDNR7\">K-7 Müller &amp; Söhne</A>"_s));
        QVERIFY(html.contains(u"3 Eva Berg </FONT>"_s));
        QVERIFY(html.contains(u"<A href=\"EDIT{AB}\">"_s));
        QVERIFY(html.contains(u"<A href=\"LATE{AB}\">"_s));
        QVERIFY(html.contains(u"<A href=\"GUID{AB}\">"_s));
    }

    void htmlTeile_data()
    {
        QTest::addColumn<int>("tageSeitBeginn");
        QTest::addColumn<bool>("mitKontakt");
        QTest::addColumn<bool>("spaeterLink");
        // The limit is counted in days from the start: for 16 June the snooze link is still there
        // on 30 June and gone on 1 July.
        QTest::newRow("began 14 days ago: snooze offered") << 14 << true << true;
        QTest::newRow("began 15 days ago: no snooze") << 15 << true << false;
        QTest::newRow("no contact: no contact link") << 0 << false << true;
    }
    void htmlTeile()
    {
        QFETCH(int, tageSeitBeginn);
        QFETCH(bool, mitKontakt);
        Erinnerung e = beispiel();
        // kundennummer and nachname stay filled, so this shows that referenz alone decides about
        // the contact link.
        if (!mitKontakt)
            e.referenz = 0;
        const QString html = erinnerungHtml(e, zehnUhr.date().addDays(tageSeitBeginn));
        QCOMPARE(html.contains(u"KDNR"_s), mitKontakt);
        // QTEST takes the expected value from the named column itself, so spaeterLink needs no
        // fetch.
        QTEST(html.contains(u"LATE"_s), "spaeterLink");
        // The link that ends the reminder is expected in every row, whatever the age or contact.
        QVERIFY(html.contains(u"GUID{AB}"_s));
    }

    void links_data()
    {
        QTest::addColumn<QString>("anker");
        // The enum travels as int, which the test library can compare and print directly.
        QTest::addColumn<int>("art");
        QTest::addColumn<QString>("wert");
        using Art = Linkaktion::Art;
        QTest::newRow("end reminders") << u"GUID{AB}"_s << int(Art::NichtMehrErinnern) << u"{AB}"_s;
        QTest::newRow("remind later") << u"LATE{AB}"_s << int(Art::SpaeterErinnern) << u"{AB}"_s;
        QTest::newRow("open contact") << u"KDNR1234"_s << int(Art::KontaktOeffnen) << u"1234"_s;
        QTest::newRow("edit") << u"EDIT{AB}"_s << int(Art::TerminBearbeiten) << u"{AB}"_s;
        // Removing only the leading prefix would leave "12KDNR3"; removing both occurrences gives
        // "123".
        QTest::newRow("prefix removed wherever it occurs")
            << u"KDNR12KDNR3"_s << int(Art::KontaktOeffnen) << u"123"_s;
        QTest::newRow("empty") << QString() << int(Art::Keine) << QString();
        QTest::newRow("unknown") << u"http://x"_s << int(Art::Keine) << QString();
    }
    void links()
    {
        QFETCH(QString, anker);
        const Linkaktion a = linkAuswerten(anker);
        QTEST(int(a.art), "art");
        QTEST(a.wert, "wert");
    }

    void verzoegerung_data()
    {
        QTest::addColumn<QString>("eingabe");
        QTest::addColumn<int>("minuten"); // 0: refused
        // The accepted range is 1 to 1440 minutes, that is up to 24 hours, with both ends
        // included.
        QTest::newRow("1") << u"1"_s << 1;
        QTest::newRow("1440") << u"1440"_s << 1440;
        QTest::newRow("blanks around") << u" 10 "_s << 10;
        QTest::newRow("0") << u"0"_s << 0;
        QTest::newRow("1441") << u"1441"_s << 0;
        QTest::newRow("negative") << u"-5"_s << 0;
        QTest::newRow("text") << u"zehn"_s << 0;
        // A fraction is refused as a whole, neither rounded nor cut to 2.
        QTest::newRow("decimal") << u"2,5"_s << 0;
        QTest::newRow("empty") << QString() << 0;
    }
    void verzoegerung()
    {
        QFETCH(QString, eingabe);
        // A refused input yields no value and is mapped to 0. That is unambiguous, because 0 is
        // itself outside the accepted range.
        QTEST(verzoegerungAus(eingabe).value_or(0), "minuten");
    }

    // A snooze of 10 minutes at 09:56:30 for a 10:00 appointment: 3.5 minutes truncated to 3,
    // minus 10; an appointment that no longer exists changes nothing.
    void verschieben_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void verschieben()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        const QString uid = terminMitAlarm(*db, zehnUhr, 30);
        erinnerungverschieben(*db, uid, 10, zehnUhr.addSecs(-210));
        QCOMPARE(vorlaufVon(*db, uid), -7);
        QCOMPARE(faelligeErinnerungen(*db, zehnUhr.addSecs(6 * 60)).size(), 0);
        // Ten minutes after 09:56:30 would be 10:06:30. Leads are whole minutes, so the truncation
        // moves the alarm to 10:07.
        QCOMPARE(faelligeErinnerungen(*db, zehnUhr.addSecs(7 * 60)).size(), 1);
        // At 10:30 the start is 30 minutes past, so the new lead is -30 - 10 = -40 and the alarm
        // moves to 10:40. The earlier -7 plays no part in it.
        erinnerungverschieben(*db, uid, 10, zehnUhr.addSecs(30 * 60));
        QCOMPARE(vorlaufVon(*db, uid), -40);
        erinnerungverschieben(*db, kalvero::db::newGuid(), 10, zehnUhr);
        QCOMPARE(vorlaufVon(*db, uid), -40);
    }

    // A tick fills the pop-up with the due appointments in start order; its links end or move the
    // reminder and drop the message; invalid delays leave everything as it was.
    void tickUndLinks_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void tickUndLinks()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul modul(postgres);
        // tick() and the link handler take no time argument; for them it is 10:00 throughout this
        // test.
        FesteUhr uhr(zehnUhr);
        RecordingMessageSink meldungen;
        // Declared after the recorder and so destroyed before it, which keeps the recorder alive
        // as long as messages are routed to it.
        ScopedMessageSink sink(meldungen);
        pw().hinweisfenstertermine = true;
        // Stored in reverse order of start, so insertion order cannot pass for sorting. The alarms
        // lie at 09:55 and 09:30, both due at 10:00; the third appointment is due only tomorrow.
        const QString spaeter = terminMitAlarm(modul.db(), zehnUhr.addSecs(600), 15, true, u"Zweiter"_s);
        const QString frueher = terminMitAlarm(modul.db(), zehnUhr, 30, true, u"Erster"_s);
        terminMitAlarm(modul.db(), zehnUhr.addDays(1), 30, true, u"Morgen"_s);

        Terminerinnerung erinnerung;
        // Each snooze click takes one answer from the front. Three are refused and the fourth is
        // accepted; a fifth question would find the list empty, which takeFirst() does not allow.
        QStringList eingaben { u"0"_s, u"1441"_s, u"abc"_s, u"20"_s };
        erinnerung.verzoegerungFragen = [&]() -> std::optional<QString> { return eingaben.takeFirst(); };
        QStringList geoeffnet;
        erinnerung.terminOeffnen = [&](const QString &uid) { geoeffnet << uid; };

        erinnerung.tick();
        TErinnerungsfenster &popup = erinnerung.fenster();
        QVERIFY(popup.isVisible());
        QCOMPARE(popup.anzahl(), 2);
        QCOMPARE(popup.position(), u"1 von 2"_s);
        QVERIFY(popup.meldung(0).contains(u"Erster"_s));
        QVERIFY(
            popup.geometry().topLeft() == QGuiApplication::primaryScreen()->availableGeometry().topLeft());

        // Uses up the three refused answers. The lead must still be 30 and the message still
        // present after them.
        for (int i = 0; i < 3; ++i)
            erinnerung.AlertWindow1AnchorClick(u"LATE"_s + frueher, 0);
        QCOMPARE(vorlaufVon(modul.db(), frueher), 30);
        QCOMPARE(popup.anzahl(), 2);
        // The answer is now 20: no minutes are left until 10:00, so the lead becomes 0 - 20 = -20,
        // and the message goes away.
        erinnerung.AlertWindow1AnchorClick(u"LATE"_s + frueher, 0);
        QCOMPARE(vorlaufVon(modul.db(), frueher), -20);
        QCOMPARE(popup.anzahl(), 1);

        erinnerung.AlertWindow1AnchorClick(u"EDIT"_s + spaeter, 0);
        QCOMPARE(geoeffnet, QStringList { spaeter });
        erinnerung.AlertWindow1AnchorClick(u"GUID"_s + spaeter, 0);
        // Ending the reminder clears the alarm flag in the table; the appointment itself stays
        // stored.
        QVERIFY(!modul.db()
                     .scalar(u"SELECT Alarm FROM TermineNeu WHERE UID = :u"_s, { { u"u"_s, spaeter } })
                     .toBool());
        QCOMPARE(popup.anzahl(), 0);

        // Switched off: the next tick only hides the pop-up.
        popup.show();
        // The pop-up was shown by hand just before, so its being hidden afterwards can only be the
        // work of this tick.
        pw().hinweisfenstertermine = false;
        erinnerung.tick();
        QVERIFY(!popup.isVisible());
        // Refused delays are dropped silently too: nothing in the whole run may have produced a
        // message.
        QVERIFY(meldungen.entries().isEmpty());
    }

    // The links of the shown message, clicked in the pop-up itself, reach the appointment by its
    // key with the braces as stored.
    void linksImFenster_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void linksImFenster()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul modul(postgres);
        FesteUhr uhr(zehnUhr);
        RecordingMessageSink meldungen;
        ScopedMessageSink sink(meldungen);
        pw().hinweisfenstertermine = true;
        const QString erster = terminMitAlarm(modul.db(), zehnUhr, 30, true, u"Erster"_s);
        const QString zweiter = terminMitAlarm(modul.db(), zehnUhr.addSecs(600), 15, true, u"Zweiter"_s);
        // Braces are characters that a URL may percent-encode. A real click passes the key through
        // the browser's URL, which the direct handler calls in tickUndLinks() do not.
        QVERIFY(erster.startsWith(u'{'));

        Terminerinnerung erinnerung;
        erinnerung.verzoegerungFragen = []() -> std::optional<QString> { return u"20"_s; };
        QStringList geoeffnet;
        erinnerung.terminOeffnen = [&](const QString &uid) { geoeffnet << uid; };
        erinnerung.tick();
        TErinnerungsfenster &popup = erinnerung.fenster();
        // Link positions and mouse events need a window that is laid out and on screen, so this
        // wait must come before the first click.
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QCOMPARE(popup.anzahl(), 2);

        QVERIFY(linkKlicken(popup, u"Termin bearbeiten"_s));
        QCOMPARE(geoeffnet, QStringList { erster });
        // Editing opens the appointment but keeps its message, unlike the two links that change
        // the reminder.
        QCOMPARE(popup.anzahl(), 2);

        QVERIFY(linkKlicken(popup, u"später erneut erinnern"_s));
        QCOMPARE(vorlaufVon(modul.db(), erster), -20);
        QCOMPARE(popup.anzahl(), 1);
        // Once the first message is gone the second moves up to index 0 and is shown, so the next
        // click acts on "Zweiter".
        QVERIFY(popup.meldung(0).contains(u"Zweiter"_s));

        QVERIFY(linkKlicken(popup, u"nicht mehr an diesen Termin erinnern"_s));
        QVERIFY(!modul.db()
                     .scalar(u"SELECT Alarm FROM TermineNeu WHERE UID = :u"_s, { { u"u"_s, zweiter } })
                     .toBool());
        QCOMPARE(popup.anzahl(), 0);
        QVERIFY(meldungen.entries().isEmpty());
    }

    // A picture of the pop-up for the eye (written when KALVERO_SCREENSHOTS names a folder).
    void bildschirmfoto()
    {
        const QString ordner = qEnvironmentVariable("KALVERO_SCREENSHOTS");
        if (ordner.isEmpty())
            QSKIP("KALVERO_SCREENSHOTS not set");
        TErinnerungsfenster popup;
        popup.hinzufuegen(erinnerungHtml(beispiel(), zehnUhr.date()));
        // Twenty days after the start the snooze link is missing, so the two messages show both
        // forms of the text.
        popup.hinzufuegen(erinnerungHtml(beispiel(), zehnUhr.date().addDays(20)));
        popup.anzeigen();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        QCOMPARE(popup.position(), u"1 von 2"_s);
        // save() creates no folders and returns false on failure, so a folder name that does not
        // exist fails the test.
        QVERIFY(popup.grab().save(ordner + u"/erinnerung.png"_s));
    }

    // The jump timer opens the linked appointment once and empties sprungtermin.
    void sprung()
    {
        Terminerinnerung erinnerung;
        QStringList geoeffnet;
        erinnerung.terminOeffnen = [&](const QString &uid) { geoeffnet << uid; };
        pw().sprungtermin = u"{LINK}"_s;
        erinnerung.sprungStarten();
        QCOMPARE(erinnerung.timerspringezutermin->interval(), 250);
        QVERIFY(erinnerung.timerspringezutermin->isActive());
        // The handler is called directly instead of waiting 250 ms for the event loop. It has to
        // stop the timer itself, or the jump would repeat.
        erinnerung.timerspringezuterminTimer();
        QVERIFY(!erinnerung.timerspringezutermin->isActive());
        QCOMPARE(geoeffnet, QStringList { u"{LINK}"_s });
        QVERIFY(pw().sprungtermin.isEmpty());
    }
};

// Generates main(). The .moc include after it is needed because a class with Q_OBJECT is defined
// in a source file and not in a header.
QTEST_MAIN(TestTerminerinnerung)
#include "tst_terminerinnerung.moc"
