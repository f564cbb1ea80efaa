/*
 * Runs the contact lists, the follow-up, birthday, activity and acquisition lists and the
 * hand-over to the mail merge against SQLite and PostgreSQL databases, and checks both what the
 * windows show and what ends up in the tables. A test builds an environment with a database, the
 * program's global objects and a message recorder, writes contacts and appointments by plain SQL,
 * then opens a window on the same connection and drives it as a user would. Rows are written
 * before the window is opened unless the test is about a change made later, because a window works
 * with the rows it has read. Tests of the counters and indexes also read the query plan, so that a
 * right answer got by reading the whole table does not pass. The clock stands still on a fixed
 * day, on which the expected due dates, stamps and birthday orders depend.
 */
#include "../core/hauptdatenbank.h"
#include "contacts/lists/akquisition.h"
#include "contacts/lists/akquisitionsregeln.h"
#include "contacts/lists/aktivitaetenstammdaten.h"
#include "contacts/lists/geburtstagsliste.h"
#include "contacts/lists/geburtstagslistenregeln.h"
#include "contacts/lists/kontaktliste.h"
#include "contacts/lists/kontaktlistenregeln.h"
#include "contacts/lists/listenfenster.h"
#include "contacts/lists/outlookexport.h"
#include "contacts/lists/serienbriefempfaenger.h"
#include "contacts/lists/terminlistenregeln.h"
#include "contacts/lists/wiedervorlagenliste.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "dbadmin/kontaktlistenbuchstaben.h"
#include "dbadmin/kontaktlistenzaehler.h"
#include "dbadmin/kontaktsuchindex.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/ordering.h"
#include "platform/db/values.h"
#include "platform/ical/vcard.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
using kalvero::db::DatasetState;

namespace {

// The day the clock stands on in the tests unless they move it. Dates are written relative to it,
// such as listenHeute.addDays(-1) for an overdue follow-up, so moving this day shifts them along;
// only birthdays and a few old stamps are absolute.
const QDate listenHeute(2027, 3, 10);

// A main database of the engine with the data module and the shared routines, on a fixed day.
class KontaktlistenUmgebung
{
public:
    // Sets up the globals in the order they depend on each other: the program values come first
    // because TGF is built from pw().programmpfad, and DM2 points to the data module with its
    // connection before GF is created. A window under test must be made after this and be gone
    // before the destructor runs, which holds when it is declared after the environment.
    explicit KontaktlistenUmgebung(bool postgres)
    {
        // The tests count whole tables and give their first contact the key 1, so they rely on a
        // database that holds no contacts yet.
        db = neueHauptdatenbank(postgres);
        // pw() hands out one shared object that outlives this environment. Without the reset,
        // values that an earlier test left there would show up in the next one.
        pw() = Programmwerte {};
        setzeProgrammpfade(pw(), kalvero::test::homeDir());
        // The slash at the end is needed: tests append a folder name directly, as in
        // pw().archivpfad + "Ohne_Otto_8".
        pw().archivpfad = kalvero::test::freshDir(u"archiv"_s) + u"/"_s;
        // speicherregel expects this user name in BenutzerGeaendert after a save.
        pw().angemeldeterbenutzer = u"tester"_s;
        pw().computername = u"platz1"_s;
        m_dm = std::make_unique<TDM2>();
        DM2 = m_dm.get();
        m_dm->setzeHauptverbindung(db);
        m_gf = std::make_unique<TGF>(pw().programmpfad);
        GF = m_gf.get();
        // The time of day matters as well as the date: rundgangOhneStempel compares a change stamp
        // with exactly 9:30 on this day.
        kalvero::Clock::setFixed(QDateTime(listenHeute, QTime(9, 30)));
    }

    // Takes things down against the order of the constructor. The global pointers are cleared
    // before the objects behind them are freed, so nothing that runs during the teardown finds a
    // pointer to a half-destroyed object. The clock is released too, which also covers the test
    // that moved it to another day.
    ~KontaktlistenUmgebung()
    {
        kalvero::Clock::reset();
        GF = nullptr;
        m_gf.reset();
        DM2 = nullptr;
        m_dm.reset();
    }

    // Writes a contact straight into stamm, past the windows and their save rules, so a test can
    // start from a state such as a missing archive reference. The three named arguments win over
    // entries of the same name in weitere, because they are inserted into the map after it.
    void kontakt(
        double referenz, const QString &nachname, const QString &vorname, const QVariantMap &weitere = {})
    {
        QVariantMap werte = weitere;
        werte.insert({ { u"Referenz"_s, referenz }, { u"Nachname"_s, nachname }, { u"Vorname"_s, vorname } });
        // A contact is in the list only when this mark is FALSE; NULL keeps it out just like TRUE.
        // The default therefore has to be written explicitly, while a test that passes true keeps
        // its value.
        werte.insert(u"NichtInListeAnzeigen"_s, werte.value(u"NichtInListeAnzeigen"_s, false));
        einfuegen(u"stamm"_s, werte);
    }

    // Contacts 1 … anzahl in the list, "Albers001" onwards.
    void vieleKontakte(int anzahl)
    {
        // One transaction around the inserts spares a commit for each row, which is what makes
        // hundreds of contacts affordable in a test.
        db->transaction([&] {
            // The number is padded to three digits, so 7 gives "Albers007" and the order by name
            // agrees with the order by key up to 999.
            for (int i = 1; i <= anzahl; ++i)
                kontakt(i, u"Albers%1"_s.arg(i, 3, 10, QChar(u'0')), u"V"_s);
        });
    }

    // Builds the statement from the map: { Key, Referenz } for leistungen becomes "INSERT INTO
    // leistungen (Key,Referenz) VALUES (:Key,:Referenz)". Names and placeholders come from the
    // same walk, so they cannot get out of step. The values are bound, but table and column names
    // go into the text as they are and must be valid names in both engines.
    void einfuegen(const QString &tabelle, const QVariantMap &werte)
    {
        QStringList namen, platzhalter;
        for (auto it = werte.cbegin(); it != werte.cend(); ++it) {
            namen << it.key();
            platzhalter << u':' + it.key();
        }
        db->exec(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(tabelle, namen.join(u','), platzhalter.join(u',')),
            werte);
    }

    // Writes an appointment from 10:00 to 11:00 on the given day, with its key as subject. The
    // tests use art 1 for follow-ups and 2 for activities; 0 appears in neither list. As in
    // kontakt, the fixed columns override weitere. The contact need not exist, which is how the
    // tests make orphaned rows with the key 99.
    void termin(
        const QString &uid, double referenz, int art, const QDate &datum, const QVariantMap &weitere = {})
    {
        QVariantMap werte = weitere;
        werte.insert({ { u"UID"_s, uid }, { u"Referenz"_s, referenz }, { u"TerminArt"_s, art },
            { u"BeginnDatum"_s, QDateTime(datum, QTime(0, 0)) },
            { u"Beginn"_s, QDateTime(datum, QTime(10, 0)) }, { u"Ende"_s, QDateTime(datum, QTime(11, 0)) },
            { u"Betreff"_s, uid } });
        einfuegen(u"TermineNeu"_s, werte);
    }

    QVariant wert(const QString &sql, const QVariantMap &parameter = {})
    {
        return db->scalar(sql, parameter);
    }

    // Gives the first column of the result as texts, in the order of the statement. NULL turns
    // into an empty string, so a test that must tell the two apart has to ask in another way.
    QStringList spalte(const QString &sql, const QVariantMap &parameter = {})
    {
        QStringList werte;
        QSqlQuery abfrage = db->exec(sql, parameter);
        while (abfrage.next())
            werte << abfrage.value(0).toString();
        return werte;
    }

    // Walks the dataset from the first row to the end and so loads every page of it. The cursor is
    // past the last row afterwards: whoever wants to read a current row next has to position it
    // again, as aktivitaeten does with first().
    static QStringList zeilen(Dataset &daten, const QString &feld)
    {
        QStringList werte;
        for (daten.first(); !daten.eof(); daten.next())
            werte << daten.value(feld).toString();
        return werte;
    }

    // Adds whole rows to the selection without clearing it, so { 0, 1, 3 } leaves three rows
    // marked. The numbers count from 0 in the order shown. The tests switch the window's multiple
    // selection on first.
    static void markieren(QTableView &gitter, const QList<int> &reihen)
    {
        for (const int reihe : reihen)
            gitter.selectionModel()->select(
                gitter.model()->index(reihe, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // Shared with the windows, which get this same connection; statements a test runs on it
    // therefore see what a window has written.
    std::shared_ptr<kalvero::db::Connection> db;
    // Catches the messages and questions of the windows so that none waits for a click. A question
    // is answered by calling answerNext before the action that asks it.
    RecordingMessageSink meldungen;

private:
    // Declared after meldungen on purpose: members are built in this order and destroyed in
    // reverse, so the recorder exists before it is put in place and outlives that.
    ScopedMessageSink m_aktiv { meldungen };
    std::unique_ptr<TDM2> m_dm;
    std::unique_ptr<TGF> m_gf;
};

} // namespace

// Qt Test runs the private slots that return nothing and take no arguments, once for each row that
// the slot of the same name with _data adds. The helpers further down share the section but are
// not run as tests, since they return a value or take parameters. A row builds its own
// environment, so rows do not depend on one another.
class TestKontaktlisten : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Runs once before the first test, ahead of the first environment, which already asks for
        // the home directory.
        kalvero::test::prepareEnvironment();
    }

    // ---- Contact list: filter on search characteristics ---------------------------------------

    void suchmerkmalfilter_data()
    {
        // The five search fields come as a list: position 0 is the first field, and a list that is
        // shorter leaves the remaining fields blank. The expected names are in alphabetical order
        // because the test sorts what it finds before comparing.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QStringList>("felder");
        QTest::addColumn<bool>("und");
        QTest::addColumn<QStringList>("erwartet");
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: one field lists who has it", e)
                << postgres << QStringList { u"Golf"_s } << false << QStringList { u"Alt"_s, u"Beide"_s };
            // The blank second field must count for nothing. Golf alone gives Alt and Beide,
            // Segeln gives Beide and Segler. Joined by oder that makes three, joined by und it
            // leaves Beide. A blank field taken as a pattern would match every text under oder.
            QTest::addRow("%s: fields 1 and 3 with oder list either", e)
                << postgres << QStringList { u"Golf"_s, {}, u"Segeln"_s } << false
                << QStringList { u"Alt"_s, u"Beide"_s, u"Segler"_s };
            QTest::addRow("%s: fields 1 and 3 with und list both", e)
                << postgres << QStringList { u"Golf"_s, {}, u"Segeln"_s } << true
                << QStringList { u"Beide"_s };
            // Typed "grün" has to be found inside "GRÜNE Energie". That needs folding beyond
            // ASCII, which SQLite's built-in lower() does not do for Ü.
            QTest::addRow("%s: umlauts in another case are found", e)
                << postgres << QStringList { u"grün"_s } << false << QStringList { u"Umwelt"_s };
            // The one contact with Tennis is marked as not listed, so the filter has to keep the
            // list's own condition and come back empty.
            QTest::addRow("%s: hidden contacts stay out", e)
                << postgres << QStringList { u"Tennis"_s } << false << QStringList {};
        }
    }

    // Fills the fields as a user would, fetches, and reads the list back from the dataset. It then
    // lifts the filter, which must bring back the four listed contacts, leave the hidden one out
    // and blank the first field.
    void suchmerkmalfilter()
    {
        // Supplies the local variable postgres used below, so it has to stand before the
        // environment is built.
        KALVERO_ENGINE_ROW();
        QFETCH(QStringList, felder);
        QFETCH(bool, und);
        QFETCH(QStringList, erwartet);
        KontaktlistenUmgebung u(postgres);
        u.kontakt(1, u"Alt"_s, u"A"_s, { { u"Suchmerkmale"_s, u"Golf, Wandern"_s } });
        u.kontakt(2, u"Beide"_s, u"B"_s, { { u"Suchmerkmale"_s, u"Segeln, Golf"_s } });
        u.kontakt(3, u"Segler"_s, u"C"_s, { { u"Suchmerkmale"_s, u"Segeln"_s } });
        u.kontakt(4, u"Umwelt"_s, u"D"_s, { { u"Suchmerkmale"_s, u"GRÜNE Energie"_s } });
        u.kontakt(5, u"Versteckt"_s, u"E"_s,
            { { u"Suchmerkmale"_s, u"Tennis"_s }, { u"NichtInListeAnzeigen"_s, true } });
        TKontaktliste fenster(u.db);
        fenster.show();
        // Sets all five fields whatever the length of the list: felder.value(i) gives an empty
        // string past its end.
        for (int i = 0; i < 5; ++i)
            fenster.suchmerkmal(i).setCurrentText(felder.value(i));
        fenster.setOder(!und);
        fenster.btnDatenAbrufenClick();
        // No message may have come up; a refused filter would announce itself here.
        QVERIFY(u.meldungen.entries().isEmpty());
        QStringList namen = KontaktlistenUmgebung::zeilen(fenster.tableKontaktliste(), u"Nachname"_s);
        namen.sort();
        QCOMPARE(namen, erwartet);

        // The names are compared unsorted this time, so this also checks that the full list is
        // back in name order.
        fenster.btnFilterAufhebenClick();
        QCOMPARE(KontaktlistenUmgebung::zeilen(fenster.tableKontaktliste(), u"Nachname"_s),
            (QStringList { u"Alt"_s, u"Beide"_s, u"Segler"_s, u"Umwelt"_s }));
        QCOMPARE(fenster.suchmerkmal(0).currentText(), QString());
    }

    // The filter reads the search table on SQLite: it must find exactly what a comparison of
    // the contacts' own characteristics finds, for contacts changed after the search table was
    // built too (by the program and, on SQLite, by the sqlite3 program), and for texts whose
    // folding differs between the program and the search table.
    void suchmerkmalfilterWieAmKontakt_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("erwartet");
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            // Four contacts hold golf in some form: "Golf, Reisen", "İzmir, Golf", and the two
            // that were first written with "Wandern" and changed to "Segelgolf" and "GOLF &
            // Yacht". The last two appear only if the search table followed the updates.
            QTest::addRow("%s: later changes are found", e)
                << postgres << u"golf"_s << QStringList { u"Alt"_s, u"Fremd"_s, u"Spaeter"_s, u"Tuerke"_s };
            QTest::addRow("%s: umlaut in upper case", e)
                << postgres << u"GRÜN"_s << QStringList { u"Umwelt"_s };
            // An underscore typed into the field stands for one character, as in LIKE, so g_lf
            // finds the same contacts as golf.
            QTest::addRow("%s: wildcard for one character", e)
                << postgres << u"g_lf"_s << QStringList { u"Alt"_s, u"Fremd"_s, u"Spaeter"_s, u"Tuerke"_s };
            // The program lower-cases it into two characters, as SQLite's folding does;
            // PostgreSQL's lower() into one.
            QTest::addRow("%s: capital I with dot stored", e)
                << postgres << u"izmir"_s << (postgres ? QStringList { u"Tuerke"_s } : QStringList {});
            // With two characters the stored text begins with i and a combining dot, followed by
            // zmir. The plain "izmir" is not part of it, because the dot stands between i and z.
            // On PostgreSQL it is the reverse: the stored text has a single i there, and the typed
            // İzmir brings the extra dot with it.
            QTest::addRow("%s: capital I with dot typed", e)
                << postgres << u"İzmir"_s << (postgres ? QStringList {} : QStringList { u"Tuerke"_s });
            // The stored word is ΣΊΣΥΦΟΣ. Capital sigma has two small forms, one of them for the
            // end of a word, and the typed text ends where the stored word goes on. Both sides
            // must fold the letter to the same form to match.
            QTest::addRow("%s: Greek capitals", e) << postgres << u"ΣΊΣ"_s << QStringList { u"Grieche"_s };
            // Contacts 7 and 8 held Wandern before their updates. A search table that kept the old
            // text would still find them.
            QTest::addRow("%s: old text no longer found", e) << postgres << u"wandern"_s << QStringList {};
            QTest::addRow("%s: hidden contact stays out", e) << postgres << u"tennis"_s << QStringList {};
        }
    }

    // Changes two contacts after they were first written and then filters by a single field. The
    // rows returned and the number the dataset reports must agree, since the two are worked out by
    // separate statements once a list is longer than a page.
    void suchmerkmalfilterWieAmKontakt()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, text);
        QFETCH(QStringList, erwartet);
        KontaktlistenUmgebung u(postgres);
        u.kontakt(1, u"Alt"_s, u"A"_s, { { u"Suchmerkmale"_s, u"Golf, Reisen"_s } });
        u.kontakt(2, u"Umwelt"_s, u"B"_s, { { u"Suchmerkmale"_s, u"GRÜNE Energie"_s } });
        u.kontakt(3, u"Tuerke"_s, u"C"_s, { { u"Suchmerkmale"_s, u"İzmir, Golf"_s } });
        u.kontakt(4, u"Grieche"_s, u"D"_s, { { u"Suchmerkmale"_s, u"ΣΊΣΥΦΟΣ"_s } });
        // This contact has no characteristics, so the column is NULL; no pattern may match it.
        u.kontakt(5, u"Leer"_s, u"E"_s);
        u.kontakt(6, u"Versteckt"_s, u"F"_s,
            { { u"Suchmerkmale"_s, u"Tennis"_s }, { u"NichtInListeAnzeigen"_s, true } });
        u.kontakt(7, u"Spaeter"_s, u"G"_s, { { u"Suchmerkmale"_s, u"Wandern"_s } });
        u.kontakt(8, u"Fremd"_s, u"H"_s, { { u"Suchmerkmale"_s, u"Wandern"_s } });
        // Changed over the program's own connection. Segelgolf also shows that the typed text may
        // stand in the middle of a word.
        u.db->exec(u"UPDATE stamm SET Suchmerkmale = 'Segelgolf' WHERE Referenz = 7"_s);
        const QString fremd = u"UPDATE stamm SET Suchmerkmale = 'GOLF & Yacht' WHERE Referenz = 8"_s;
        if (postgres) {
            u.db->exec(fremd);
        } else {
            // A second process writes to the same database file. The search table can follow only
            // through triggers stored in the file, not through anything the program does. The
            // sqlite3 program has to be installed: if it cannot be started, waitForFinished
            // returns false and the test stops here.
            QProcess sqlite3;
            sqlite3.start(u"sqlite3"_s, { u.db->database().databaseName(), fremd });
            QVERIFY(sqlite3.waitForFinished());
            QCOMPARE(sqlite3.exitCode(), 0);
        }
        TKontaktliste fenster(u.db);
        fenster.show();
        fenster.suchmerkmal(0).setCurrentText(text);
        fenster.btnDatenAbrufenClick();
        QStringList namen = KontaktlistenUmgebung::zeilen(fenster.tableKontaktliste(), u"Nachname"_s);
        namen.sort();
        QCOMPARE(namen, erwartet);
        QCOMPARE(fenster.tableKontaktliste().recordCount(), erwartet.size());
    }

    // The filtered list's number when it has more than a page: counted per distinct text of the
    // characteristics, both for a few texts shared by many contacts and for more
    // texts than it steps through one by one; hidden contacts and contacts without text stay out.
    void suchmerkmalfilterZaehlt_data()
    {
        // Among the keys 1 to 700, 233 are divisible by 3 and get "Golf, Segeln", 234 leave the
        // remainder 1 and get "Segeln", and 233 leave 2. So Golf gives 233, Golf or Segeln 233 +
        // 234 = 467, and both together 233 again.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("jederEigen");
        QTest::addColumn<QStringList>("felder");
        QTest::addColumn<bool>("und");
        QTest::addColumn<int>("erwartet");
        for (const bool postgres : { false, true }) {
            // With few texts the listed contacts share two distinct ones; with a text per contact
            // the key is appended, which makes 700. The numbers expected are the same either way,
            // so both ways of counting must agree.
            for (const bool jederEigen : { false, true }) {
                const char *e = postgres ? "postgres" : "sqlite";
                const char *t = jederEigen ? "a text per contact" : "few texts";
                QTest::addRow("%s, %s: one field", e, t)
                    << postgres << jederEigen << QStringList { u"golf"_s } << false << 233;
                QTest::addRow("%s, %s: oder", e, t)
                    << postgres << jederEigen << QStringList { u"Golf"_s, {}, u"SEGELN"_s } << false << 467;
                QTest::addRow("%s, %s: und", e, t)
                    << postgres << jederEigen << QStringList { u"Golf"_s, u"Segeln"_s } << true << 233;
            }
        }
    }

    // Checks the number in three steps: against the expected value, against the rows actually read
    // through all pages, and by the query plan, which must show the count being answered from the
    // index of the characteristics.
    void suchmerkmalfilterZaehlt()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, jederEigen);
        QFETCH(QStringList, felder);
        QFETCH(bool, und);
        QFETCH(int, erwartet);
        KontaktlistenUmgebung u(postgres);
        // 700 listed contacts: every third "Golf, Segeln", the next "Segeln", the next none (or,
        // a text per contact, "Wandern"); 20 hidden contacts with both.
        u.db->transaction([&] {
            // The keys 701 to 720 are hidden. If the count forgot the mark, Golf would give 253
            // instead of 233.
            for (int i = 1; i <= 720; ++i)
                u.kontakt(i, u"Name%1"_s.arg(i, 3, 10, QChar(u'0')), u"V"_s, { { u"NichtInListeAnzeigen"_s, i > 700 } });
        });
        // Appends the key to the text, giving for instance "Golf, Segeln 3". The inner cast to
        // INTEGER drops the fraction first, since the key is a floating-point number and could
        // otherwise come out as 3.0.
        const QString nummer = jederEigen ? u" || ' ' || CAST(CAST(Referenz AS INTEGER) AS VARCHAR(10))"_s : QString();
        // Sets the texts for all contacts in one statement, by the remainder of the key. The space
        // after the modulo sign keeps "% 3" from being taken for a placeholder of arg(); %1 occurs
        // twice and is replaced in both places.
        u.db->exec(u"UPDATE stamm SET Suchmerkmale = CASE CAST(Referenz AS INTEGER) % 3"
                   " WHEN 0 THEN 'Golf, Segeln'%1 WHEN 1 THEN 'Segeln'%1 ELSE %2 END"_s.arg(
                       nummer, jederEigen ? u"'Wandern'"_s + nummer : u"NULL"_s));
        // Has to follow the general update, which gave the hidden contacts texts by their
        // remainder too. Now all 20 match every filter of this test and are kept out by their mark
        // alone.
        u.db->exec(u"UPDATE stamm SET Suchmerkmale = 'Golf, Segeln' WHERE Referenz > 700"_s);
        TKontaktliste fenster(u.db);
        fenster.show();
        for (int i = 0; i < 5; ++i)
            fenster.suchmerkmal(i).setCurrentText(felder.value(i));
        fenster.setOder(!und);
        fenster.btnDatenAbrufenClick();
        QVERIFY(u.meldungen.entries().isEmpty());
        QCOMPARE(fenster.tableKontaktliste().recordCount(), erwartet);
        // Walking the rows fetches them page by page, so this number does not come from the count
        // statement.
        QCOMPARE(KontaktlistenUmgebung::zeilen(fenster.tableKontaktliste(), u"Referenz"_s).size(), erwartet);
        // Both engines count from the index of the characteristics alone, whatever the table's size.
        const std::optional<kontaktliste::Filter> filter = kontaktliste::suchmerkmalFilter(*u.db, felder, und);
        // The filter carries its own statement for the count. The windows' dataset gives only the
        // number, so the statement is fetched here again from the same fields to look at its plan.
        QVERIFY(filter && !filter->zaehlSql.isEmpty());
        // EXPLAIN takes no bound values: the test's patterns as literals (they hold no quote).
        QString zaehlen = filter->zaehlSql;
        for (auto it = filter->parameter.cbegin(); it != filter->parameter.cend(); ++it)
            zaehlen.replace(u':' + it.key(), u'\'' + it.value().toString() + u'\'');
        if (!postgres) {
            QStringList plan;
            QSqlQuery erklaert = u.db->exec(u"EXPLAIN QUERY PLAN "_s + zaehlen);
            // In the rows of EXPLAIN QUERY PLAN the text describing the step is the fourth column,
            // index 3.
            while (erklaert.next())
                plan << erklaert.value(3).toString();
            const QString gesamt = plan.join(u'\n');
            QVERIFY2(gesamt.contains(u"COVERING INDEX ix_stamm_suchmerkmale_liste"_s, Qt::CaseInsensitive),
                qPrintable(gesamt));
            // Neither every contact's row nor the search table.
            for (const QString &zeile : std::as_const(plan))
                QVERIFY2(
                    !zeile.startsWith(u"SCAN stamm"_s, Qt::CaseInsensitive) || zeile.contains(u"INDEX"_s),
                    qPrintable(gesamt));
            QVERIFY2(!gesamt.contains(u"stammsuche"_s, Qt::CaseInsensitive), qPrintable(gesamt));
            return;
        }
        // On a table this small the planner may prefer to read it whole. With sequential scans
        // switched off it shows whether an index-only scan is possible at all. The setting holds
        // for this connection, which ends with the test.
        u.db->exec(u"SET enable_seqscan = off"_s);
        const QString plan = u.spalte(u"EXPLAIN "_s + zaehlen).join(u'\n');
        QVERIFY2(plan.contains(u"Index Only Scan using ix_stamm_liste_suchmerkmale"_s), qPrintable(plan));
    }

    // A database made before the list's indexes and the characteristics in the search table gets
    // them at connect, filled from the contacts.
    void aeltereDatenbankBekommtListenindizes_data()
    {
        // Adds the column postgres and a row for each engine, for tests whose only variation is
        // the database.
        KALVERO_ENGINE_ROWS();
    }

    void aeltereDatenbankBekommtListenindizes()
    {
        KALVERO_ENGINE_ROW();
        namespace suchindex = kalvero::schema::kontaktsuchindex;
        // Rebuilds the older state by hand: contacts are written first, then the indexes are
        // removed and, on SQLite, the search table is replaced by its earlier shape. After
        // sicherstellen the indexes must exist again and a filter must find contacts that were
        // there before.
        KontaktlistenUmgebung u(postgres);
        u.kontakt(1, u"Alt"_s, u"A"_s, { { u"Suchmerkmale"_s, u"Golf"_s } });
        u.kontakt(2, u"Beide"_s, u"B"_s, { { u"Suchmerkmale"_s, u"Segeln, GOLF"_s } });
        u.kontakt(3, u"Segler"_s, u"C"_s, { { u"Suchmerkmale"_s, u"Segeln"_s } });
        // Three index names for either engine: two here and one in the branch below. The check
        // further down relies on there being exactly three.
        QStringList alteIndizes { suchindex::listenindex,
            postgres ? suchindex::listenmerkmalindex : suchindex::merkmallistenindex };
        if (postgres) {
            alteIndizes << suchindex::merkmalindex;
        } else {
            alteIndizes << suchindex::listenschluesselindex;
            // The search table as it was before it held the characteristics, without their triggers.
            for (const QString &name :
                { u"StammSuche_Insert"_s, u"StammSuche_Update"_s, u"StammSuche_Delete"_s })
                u.db->exec(u"DROP TRIGGER %1"_s.arg(name));
            u.db->exec(u"DROP TABLE StammSuche"_s);
            // The new table stays empty and lacks SuchmerkmaleGefaltet, so the values read from
            // that column later can only have been filled in from the contacts.
            u.db->exec(u"CREATE TABLE StammSuche (Nr INTEGER PRIMARY KEY, NachnameGefaltet TEXT NOT NULL,"
                       " Nachname TEXT NOT NULL, Referenz REAL NOT NULL)"_s);
        }
        for (const QString &name : alteIndizes)
            u.db->exec(u"DROP INDEX %1"_s.arg(name));

        // True says that something had to be put in place.
        QVERIFY(suchindex::sicherstellen(*u.db));
        // Names are compared in lower case on both sides, because PostgreSQL folds unquoted names
        // to lower case while SQLite keeps them as they were written.
        const QString indizes = postgres
            ? u"SELECT COUNT(*) FROM pg_indexes WHERE lower(indexname) IN (lower(:a), lower(:b), lower(:c))"_s
            : u"SELECT COUNT(*) FROM sqlite_master WHERE type = 'index'"
              " AND lower(name) IN (lower(:a), lower(:b), lower(:c))"_s;
        QCOMPARE(u.wert(indizes,
                      { { u"a"_s, alteIndizes.at(0) }, { u"b"_s, alteIndizes.at(1) },
                          { u"c"_s, alteIndizes.at(2) } })
                     .toInt(),
            3);
        // The texts are stored folded, "Segeln, GOLF" as "segeln, golf", which lets a typed word
        // match whatever case the contact uses.
        if (!postgres)
            QCOMPARE(u.spalte(u"SELECT SuchmerkmaleGefaltet FROM StammSuche ORDER BY Referenz"_s),
                (QStringList { u"golf"_s, u"segeln, golf"_s, u"segeln"_s }));
        TKontaktliste fenster(u.db);
        fenster.show();
        fenster.suchmerkmal(0).setCurrentText(u"golf"_s);
        fenster.btnDatenAbrufenClick();
        QCOMPARE(KontaktlistenUmgebung::zeilen(fenster.tableKontaktliste(), u"Nachname"_s),
            (QStringList { u"Alt"_s, u"Beide"_s }));
        QCOMPARE(fenster.tableKontaktliste().recordCount(), 2);
    }

    void filterOhneErstesFeld_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // With only the third field filled, the window answers with the no-filter message instead of
    // filtering. A filter therefore hangs on the first field, and the list stays as it was.
    void filterOhneErstesFeld()
    {
        KALVERO_ENGINE_ROW();
        KontaktlistenUmgebung u(postgres);
        u.kontakt(1, u"Alt"_s, u"A"_s, { { u"Suchmerkmale"_s, u"Segeln"_s } });
        TKontaktliste fenster(u.db);
        fenster.show();
        fenster.suchmerkmal(2).setCurrentText(u"Segeln"_s);
        fenster.btnDatenAbrufenClick();
        QCOMPARE(u.meldungen.texts(), QStringList { kontaktliste::keinFilterText });
        QCOMPARE(fenster.tableKontaktliste().recordCount(), 1);
    }

    // ---- Contact list: letter jump --------------------------------------------------------------

    void buchstabe_data()
    {
        // Columns: the surnames in the order they are written, the letter handed to the jump, and
        // the surname the cursor must stand on afterwards.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QStringList>("namen");
        QTest::addColumn<QString>("buchstabe");
        QTest::addColumn<QString>("erwartet");
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: M finds an upper-case M", e)
                << postgres << QStringList { u"Zander"_s, u"Meier"_s, u"Albers"_s } << u"M"_s << u"Meier"_s;
            QTest::addRow("%s: M finds a lower-case m", e)
                << postgres << QStringList { u"Zander"_s, u"mahler"_s, u"Albers"_s } << u"M"_s << u"mahler"_s;
            // Without a name under Q the cursor ends on the first row. The test starts from the
            // last row, so the jump has to move there and may not just leave the cursor alone.
            QTest::addRow("%s: no Q stays on the first row", e)
                << postgres << QStringList { u"Zander"_s, u"Albers"_s } << u"Q"_s << u"Albers"_s;
            // The letter is given as a small m here and still finds Mahler, so the jump folds the
            // letter it is handed. Mahler comes before meier by its second letter.
            QTest::addRow("%s: upper case comes before lower case", e)
                << postgres << QStringList { u"meier"_s, u"Zander"_s, u"Mahler"_s } << u"m"_s << u"Mahler"_s;
            QTest::addRow("%s: first letter", e)
                << postgres << QStringList { u"albrecht"_s, u"Zander"_s, u"Albers"_s } << u"A"_s
                << u"Albers"_s;
            QTest::addRow("%s: last letter", e)
                << postgres << QStringList { u"zoe"_s, u"Albers"_s, u"Zander"_s } << u"Z"_s << u"Zander"_s;
        }
    }

    // Puts the cursor on the last row before the jump, so that no case passes merely because the
    // list opens on the expected contact.
    void buchstabe()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QStringList, namen);
        QFETCH(QString, buchstabe);
        QFETCH(QString, erwartet);
        KontaktlistenUmgebung u(postgres);
        for (int i = 0; i < namen.size(); ++i)
            u.kontakt(i + 1, namen.at(i), u"V"_s);
        TKontaktliste fenster(u.db);
        fenster.show();
        fenster.tableKontaktliste().last();
        fenster.buchstabeClick(buchstabe);
        QCOMPARE(fenster.tableKontaktliste().value(u"Nachname"_s).toString(), erwartet);
    }

    // Contacts of the same name lie in key order: the jump lands on the first of them, and the
    // list goes on with the others from there.
    void buchstabeBeiGleichenNamen_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // The order is Albers (1), Meier (3, 4, 5), Zander (2), although the Meiers were written as 5,
    // 3, 4. Row numbers count from 1, so M lands on row 2 with key 3, Z on row 5 and A on row 1.
    // Jumping forward and back also shows that the row number is right after a move in either
    // direction.
    void buchstabeBeiGleichenNamen()
    {
        KALVERO_ENGINE_ROW();
        KontaktlistenUmgebung u(postgres);
        u.kontakt(1, u"Albers"_s, u"V"_s);
        u.kontakt(5, u"Meier"_s, u"V"_s);
        u.kontakt(3, u"Meier"_s, u"V"_s);
        u.kontakt(4, u"Meier"_s, u"V"_s);
        u.kontakt(2, u"Zander"_s, u"V"_s);
        TKontaktliste fenster(u.db);
        fenster.show();
        Dataset &liste = fenster.tableKontaktliste();
        fenster.buchstabeClick(u"M"_s);
        QCOMPARE(liste.value(u"Referenz"_s).toDouble(), 3.0);
        QCOMPARE(liste.recNo(), 2);
        liste.next();
        QCOMPARE(liste.value(u"Referenz"_s).toDouble(), 4.0);
        fenster.buchstabeClick(u"Z"_s);
        QCOMPARE(liste.recNo(), 5);
        fenster.buchstabeClick(u"A"_s);
        QCOMPARE(liste.recNo(), 1);
    }

    // A list whose number is behind (the counter changed behind the triggers' back) still jumps
    // to the right contact: the jump from the end checks the row it lands on.
    void buchstabeBeiFalschemZaehler_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // 251 contacts are listed, and a further counter row of -2 makes the sum 249. Zander really
    // stands at 251, beyond the number the list believes in, so a position reckoned from the end
    // would miss it unless the row is checked.
    void buchstabeBeiFalschemZaehler()
    {
        KALVERO_ENGINE_ROW();
        namespace zaehler = kalvero::schema::kontaktlistenzaehler;
        KontaktlistenUmgebung u(postgres);
        u.vieleKontakte(250);
        u.kontakt(251, u"Zander"_s, u"V"_s);
        // The list's number is the sum over the rows of this table, so one more row is enough to
        // shift it. It is written before the window opens and reads its number.
        u.db->exec(u"INSERT INTO %1 (Anzahl) VALUES (-2)"_s.arg(zaehler::tabelle));
        TKontaktliste fenster(u.db);
        fenster.show();
        QCOMPARE(fenster.tableKontaktliste().recordCount(), 249);
        fenster.buchstabeClick(u"Z"_s);
        QCOMPARE(fenster.tableKontaktliste().value(u"Nachname"_s).toString(), u"Zander"_s);
    }

    // ---- Contact list: its number kept by the database ------------------------------------------

    // Statements as any tool may run them against `stamm`; the counter follows each. Contacts 1
    // and 2 are in the list, 3 is not.
    void zaehlerFolgtDenAenderungen_data()
    {
        // Starting from two listed contacts, the expected number is what remains after the one
        // statement. NULL in the mark counts as not listed, both for a new contact and for one
        // that is changed.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("anweisung");
        QTest::addColumn<int>("erwartet");
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            // The mark goes into the text as the word FALSE, TRUE or NULL, so the insert names the
            // column even where it holds NULL.
            const auto neu = [](const QString &wert) {
                return u"INSERT INTO stamm (Referenz, Nachname, NichtInListeAnzeigen) VALUES (9, 'Neu', %1)"_s.arg(
                    wert);
            };
            QTest::addRow("%s: new contact in the list", e) << postgres << neu(u"FALSE"_s) << 3;
            QTest::addRow("%s: new contact not in the list", e) << postgres << neu(u"TRUE"_s) << 2;
            QTest::addRow("%s: new contact without the mark", e) << postgres << neu(u"NULL"_s) << 2;
            QTest::addRow("%s: one taken out", e)
                << postgres << u"UPDATE stamm SET NichtInListeAnzeigen = TRUE WHERE Referenz = 1"_s << 1;
            QTest::addRow("%s: one brought back", e)
                << postgres << u"UPDATE stamm SET NichtInListeAnzeigen = FALSE WHERE Referenz = 3"_s << 3;
            QTest::addRow("%s: mark set to NULL", e)
                << postgres << u"UPDATE stamm SET NichtInListeAnzeigen = NULL WHERE Referenz = 2"_s << 1;
            // The update names the mark but gives it the value it already has. A trigger that
            // added one for each such row would arrive at 4 instead of 2.
            QTest::addRow("%s: other column changed", e)
                << postgres << u"UPDATE stamm SET Vorname = 'X', NichtInListeAnzeigen = FALSE"
                               " WHERE Referenz IN (1, 2)"_s
                << 2;
            // One statement takes out two listed contacts and touches a third that was hidden
            // before. The counter must drop by two, not by one for the statement or three for the
            // rows.
            QTest::addRow("%s: all taken out at once", e)
                << postgres << u"UPDATE stamm SET NichtInListeAnzeigen = TRUE"_s << 0;
            QTest::addRow("%s: shown one deleted", e) << postgres << u"DELETE FROM stamm WHERE Referenz = 2"_s << 1;
            QTest::addRow("%s: hidden one deleted", e) << postgres << u"DELETE FROM stamm WHERE Referenz = 3"_s << 2;
            QTest::addRow("%s: all deleted", e) << postgres << u"DELETE FROM stamm"_s << 0;
        }
    }

    // Compares the counter with the expected number and then counts the contacts themselves, so
    // that an error in the table of cases shows as well.
    void zaehlerFolgtDenAenderungen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, anweisung);
        QFETCH(int, erwartet);
        namespace zaehler = kalvero::schema::kontaktlistenzaehler;
        KontaktlistenUmgebung u(postgres);
        u.kontakt(1, u"Albers"_s, u"A"_s);
        u.kontakt(2, u"Becker"_s, u"B"_s);
        u.kontakt(3, u"Cramer"_s, u"C"_s, { { u"NichtInListeAnzeigen"_s, true } });
        u.db->exec(anweisung);
        const QString zaehlen = zaehler::zaehlSql(*u.db);
        // The statement that reads the counter may be empty when there is none to read; it must
        // not be after a normal setup.
        QVERIFY(!zaehlen.isEmpty());
        QCOMPARE(u.wert(zaehlen).toInt(), erwartet);
        QCOMPARE(u.wert(u"SELECT COUNT(*) FROM stamm WHERE NichtInListeAnzeigen = FALSE"_s).toInt(), erwartet);
    }

    // A database whose counter is missing or incomplete gets it counted at connect; on PostgreSQL
    // the rows that statements added are folded into one.
    void zaehlerBeimVerbinden_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Goes through three states in turn: a counter in order, one that missed a change because its
    // insert trigger was gone, and none at all. Each step builds on the contacts of the one
    // before.
    void zaehlerBeimVerbinden()
    {
        KALVERO_ENGINE_ROW();
        namespace zaehler = kalvero::schema::kontaktlistenzaehler;
        KontaktlistenUmgebung u(postgres);
        u.kontakt(1, u"Albers"_s, u"A"_s);
        u.kontakt(2, u"Becker"_s, u"B"_s);
        const QString zaehlen = zaehler::zaehlSql(*u.db);
        // On PostgreSQL the two inserts each added a row to the one already there, which makes 3;
        // SQLite updates its single row in place.
        QCOMPARE(u.wert(u"SELECT COUNT(*) FROM %1"_s.arg(zaehler::tabelle)).toInt(), postgres ? 3 : 1);
        // False means no recount was needed, yet the call still folds the rows on PostgreSQL into
        // one. The sum, 2, is unchanged by that.
        QVERIFY(!zaehler::sicherstellen(*u.db));
        QCOMPARE(u.wert(u"SELECT COUNT(*) FROM %1"_s.arg(zaehler::tabelle)).toInt(), 1);
        QCOMPARE(u.wert(zaehlen).toInt(), 2);

        // Changes while a trigger was missing went uncounted.
        u.db->exec(postgres ? u"DROP TRIGGER kontaktlistenzaehler_insert ON stamm"_s
                            : u"DROP TRIGGER kontaktlistenzaehler_insert"_s);
        // Written while the insert trigger is missing, so the counter stays at 2 with three
        // contacts listed.
        u.kontakt(3, u"Cramer"_s, u"C"_s);
        QCOMPARE(u.wert(zaehlen).toInt(), 2);
        QVERIFY(zaehler::sicherstellen(*u.db));
        QCOMPARE(u.wert(zaehlen).toInt(), 3);
        // The trigger has to be back as well as the number: without it this contact would leave
        // the counter at 3.
        u.kontakt(4, u"Dorn"_s, u"D"_s);
        QCOMPARE(u.wert(zaehlen).toInt(), 4);

        // A database made before the counter.
        u.db->exec(postgres ? u"DROP TABLE %1 CASCADE"_s.arg(zaehler::tabelle) : u"DROP TABLE %1"_s.arg(zaehler::tabelle));
        // The triggers belong to stamm, so on SQLite they survive the dropping of the counter
        // table and would make the next write to stamm fail. PostgreSQL names a trigger together
        // with its table, hence the ON stamm there.
        for (const QString &name : { u"insert"_s, u"update"_s, u"delete"_s })
            u.db->exec(u"DROP TRIGGER IF EXISTS kontaktlistenzaehler_%1%2"_s.arg(name, postgres ? u" ON stamm"_s : QString()));
        QVERIFY(zaehler::sicherstellen(*u.db));
        QCOMPARE(u.wert(zaehlen).toInt(), 4);
    }

    // ---- Contact list: its contacts per letter kept by the database -----------------------------

    // Statements as any tool may run them against `stamm`; after each, the contacts before each
    // letter's first contact, as the database keeps them. The list: Albers, Äbel, ebert, Müller,
    // Schulz, Zander; Mahler (7) is not in it. SQLite puts a missing surname first and a letter it
    // has no German base for (Ł) after Z; PostgreSQL's collation puts them last and under L.
    void buchstabenzaehlerFolgtDenAenderungen_data()
    {
        // For each statement there are two lists of five numbers, the contacts that stand before
        // the first one of A, E, M, S and Z. Two lists are needed because the engines place a
        // missing surname and a letter like Ł differently.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("anweisung");
        QTest::addColumn<QList<int>>("sqlite"); // before A, E, M, S, Z
        QTest::addColumn<QList<int>>("pg");
        const auto neu = [](const QString &name, const QString &liste) {
            return u"INSERT INTO stamm (Referenz, Nachname, NichtInListeAnzeigen) VALUES (9, %1, %2)"_s.arg(name, liste);
        };
        // At the start Albers and Äbel stand under A, followed by ebert, Müller, Schulz and
        // Zander, hence 0, 2, 3, 4, 5. When Zander becomes Becker, one contact more stands before
        // E and each later letter: 0, 3, 4, 5, 6. The 6 for Z holds although no contact is left
        // under it.
        const QList<std::tuple<const char *, QString, QList<int>, QList<int>>> faelle {
            { "unchanged", u"UPDATE stamm SET Vorname = 'X'"_s, { 0, 2, 3, 4, 5 }, { 0, 2, 3, 4, 5 } },
            { "new in the list", neu(u"'Meier'"_s, u"FALSE"_s), { 0, 2, 3, 5, 6 }, { 0, 2, 3, 5, 6 } },
            { "new not in the list", neu(u"'Meier'"_s, u"TRUE"_s), { 0, 2, 3, 4, 5 }, { 0, 2, 3, 4, 5 } },
            { "new with sharp s", neu(u"'ßmann'"_s, u"FALSE"_s), { 0, 2, 3, 4, 6 }, { 0, 2, 3, 4, 6 } },
            { "new with L stroke", neu(u"'Łukasz'"_s, u"FALSE"_s), { 0, 2, 3, 4, 5 }, { 0, 2, 4, 5, 6 } },
            { "new without surname", neu(u"NULL"_s, u"FALSE"_s), { 1, 3, 4, 5, 6 }, { 0, 2, 3, 4, 5 } },
            { "renamed to another letter", u"UPDATE stamm SET Nachname = 'Becker' WHERE Referenz = 6"_s,
                { 0, 3, 4, 5, 6 }, { 0, 3, 4, 5, 6 } },
            { "surname removed", u"UPDATE stamm SET Nachname = NULL WHERE Referenz = 3"_s, { 1, 3, 3, 4, 5 },
                { 0, 2, 2, 3, 4 } },
            { "taken out", u"UPDATE stamm SET NichtInListeAnzeigen = TRUE WHERE Referenz = 1"_s, { 0, 1, 2, 3, 4 },
                { 0, 1, 2, 3, 4 } },
            { "brought back", u"UPDATE stamm SET NichtInListeAnzeigen = FALSE WHERE Referenz = 7"_s,
                { 0, 2, 3, 5, 6 }, { 0, 2, 3, 5, 6 } },
            { "mark set to NULL", u"UPDATE stamm SET NichtInListeAnzeigen = NULL WHERE Referenz = 5"_s,
                { 0, 2, 3, 4, 4 }, { 0, 2, 3, 4, 4 } },
            { "renamed and taken out at once",
                u"UPDATE stamm SET Nachname = 'Adam', NichtInListeAnzeigen = TRUE WHERE Referenz = 4"_s,
                { 0, 2, 3, 3, 4 }, { 0, 2, 3, 3, 4 } },
            { "one deleted", u"DELETE FROM stamm WHERE Referenz = 2"_s, { 0, 1, 2, 3, 4 }, { 0, 1, 2, 3, 4 } },
            { "all deleted", u"DELETE FROM stamm"_s, { 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, 0 } },
        };
        for (const bool postgres : { false, true }) {
            // Each statement is run on both engines, with both lists in the row; the test picks
            // the one that applies.
            for (const auto &[name, anweisung, sqlite, pg] : faelle)
                QTest::addRow("%s: %s", postgres ? "postgres" : "sqlite", name) << postgres << anweisung << sqlite << pg;
        }
    }

    // Runs the statement against seven contacts, six of them listed, and asks for the place of
    // five letters. Afterwards it has the counters built afresh: the running count by triggers and
    // the full count must come to the same figures.
    void buchstabenzaehlerFolgtDenAenderungen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, anweisung);
        QFETCH(QList<int>, sqlite);
        QFETCH(QList<int>, pg);
        namespace buchstaben = kalvero::schema::kontaktlistenbuchstaben;
        KontaktlistenUmgebung u(postgres);
        const QStringList namen { u"Albers"_s, u"Äbel"_s, u"ebert"_s, u"Müller"_s, u"Schulz"_s, u"Zander"_s };
        for (int i = 0; i < namen.size(); ++i)
            u.kontakt(i + 1, namen.at(i), u"V"_s);
        u.kontakt(7, u"Mahler"_s, u"V"_s, { { u"NichtInListeAnzeigen"_s, true } });
        u.db->exec(anweisung);
        // Asks for the letters in the order of the expected lists. A letter without an answer is
        // recorded as -1, which no expected list contains.
        const auto stellen = [&] {
            QList<int> davor;
            for (const QChar buchstabe : u"AEMSZ"_s) {
                const auto stelle = buchstaben::stelle(*u.db, buchstabe);
                davor << (stelle ? stelle->davor : -1);
            }
            return davor;
        };
        QCOMPARE(stellen(), postgres ? pg : sqlite);
        const int alle = u.wert(u"SELECT COUNT(*) FROM stamm WHERE NichtInListeAnzeigen = FALSE"_s).toInt();
        // The answer carries the number of listed contacts too, including those without a surname.
        // The letter is passed in lower case here, unlike above.
        QCOMPARE(buchstaben::stelle(*u.db, u'a')->alle, alle);
        // A count afresh gives the same.
        buchstaben::neuZaehlen(*u.db);
        QCOMPARE(stellen(), postgres ? pg : sqlite);
    }

    // The letter buttons place the letter's first contact where counting the contacts before it
    // does, without counting; a counter out of step with the list's number leaves the jump to the
    // count.
    void buchstabeWieGezaehlt_data()
    {
        // The second row of each engine adds one to a single group, so the sum over the groups no
        // longer equals the list's number. The jumps must land on the same contacts in both cases.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("zaehler");
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: counter", e) << postgres << QString();
            QTest::addRow("%s: counter out of step", e)
                << postgres << u"UPDATE KontaktlistenBuchstaben SET Anzahl = Anzahl + 1 WHERE Gruppe = 3"_s;
        }
    }

    // For each letter the test notes where the jump landed, then goes back to the start and lets
    // locate find the same contact. Both must give the same row number. The row before must belong
    // to an earlier letter, which proves that it is the first contact of its letter.
    void buchstabeWieGezaehlt()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, zaehler);
        KontaktlistenUmgebung u(postgres);
        // These names all fall under A and fill more than two pages of 200, so the other letters
        // lie well beyond what the window has read at first.
        u.vieleKontakte(450);
        // Names whose first letter needs folding to find its button: Öhler goes to O, ßmann to S,
        // Éclair to E, and the three spellings of Meier to M.
        const QStringList namen { u"Öhler"_s, u"Bäcker"_s, u"meier"_s, u"MEIER"_s, u"Meier"_s, u"ßmann"_s,
            u"Schulz"_s, u"Ulm"_s, u"Zander"_s, u"zoe"_s, u"Éclair"_s };
        for (int i = 0; i < namen.size(); ++i)
            u.kontakt(1000 + i, namen.at(i), u"V"_s);
        // The counter is changed before the window is opened, so the window meets the mismatch
        // from the start.
        if (!zaehler.isEmpty())
            u.db->exec(zaehler);
        TKontaktliste fenster(u.db);
        fenster.show();
        Dataset &liste = fenster.tableKontaktliste();
        // Only a counter in step with the list's number places the contact.
        QCOMPARE(kalvero::schema::kontaktlistenbuchstaben::stelle(*u.db, u'M')->alle == liste.recordCount(),
            zaehler.isEmpty());
        // A is not among the letters: its first contact is row 1, and there is no earlier row to
        // compare with.
        for (const QString &buchstabe : { u"B"_s, u"E"_s, u"M"_s, u"O"_s, u"S"_s, u"U"_s, u"Z"_s }) {
            fenster.buchstabeClick(buchstabe);
            const QVariant referenz = liste.value(u"Referenz"_s);
            const int stelle = liste.recNo();
            QCOMPARE(kontaktliste::anfangsbuchstabe(liste.value(u"Nachname"_s).toString()), buchstabe);
            // Moves away first, so that the position that locate gives is worked out again and is
            // not simply the current row.
            liste.first();
            QVERIFY(liste.locate(u"Referenz"_s, referenz));
            QCOMPARE(liste.recNo(), stelle);
            liste.prior();
            QVERIFY(kontaktliste::anfangsbuchstabe(liste.value(u"Nachname"_s).toString()) < buchstabe);
        }
    }

    // The list's number is the counter's, read without touching `stamm`.
    void zaehlenOhneKontakteZuLesen_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Shifts the counter by one and looks whether the window repeats the wrong number: 250
    // contacts are there, 249 must be shown. Counting the contacts would give 250.
    void zaehlenOhneKontakteZuLesen()
    {
        KALVERO_ENGINE_ROW();
        namespace zaehler = kalvero::schema::kontaktlistenzaehler;
        KontaktlistenUmgebung u(postgres);
        // More than a page: a list of one page knows its number from reading it.
        u.vieleKontakte(250);
        // Off by one on purpose, to see where the window's number comes from.
        u.db->exec(u"INSERT INTO %1 (Anzahl) VALUES (-1)"_s.arg(zaehler::tabelle));
        TKontaktliste fenster(u.db);
        fenster.show();
        QCOMPARE(fenster.tableKontaktliste().recordCount(), 249);
        // Typing a characteristic and lifting the filter resets the list; its number must come
        // from the counter again and not from a fresh count.
        fenster.suchmerkmal(0).setCurrentText(u"x"_s);
        fenster.btnFilterAufhebenClick();
        QCOMPARE(fenster.tableKontaktliste().recordCount(), 249);
        QStringList plan;
        // pick chooses the first text on SQLite and the second on PostgreSQL. The description is
        // in column 3 on SQLite and in column 0 on PostgreSQL.
        QSqlQuery abfrage
            = u.db->exec(u.db->pick(u"EXPLAIN QUERY PLAN "_s, u"EXPLAIN "_s) + zaehler::zaehlSql(*u.db));
        while (abfrage.next())
            plan << abfrage.value(postgres ? 0 : 3).toString();
        // An empty plan would contain no stamm either, so the test first makes sure there is one.
        QVERIFY2(!plan.isEmpty() && !plan.join(u'\n').contains(u"stamm"_s, Qt::CaseInsensitive),
            qPrintable(plan.join(u'\n')));
    }

    // ---- Contact list: German name order -------------------------------------------------------

    // The names a German office expects in this order: Ä with A, Ö with O, Ü with U, ß as ss,
    // capitals before small letters where the names are otherwise equal.
    static QStringList deutscheReihenfolge()
    {
        // Çelik stands before Cem because l comes before m once the cedilla is ignored. Straßburg
        // reads as strassburg and so precedes strasse; Strasse and Straße are equal as words, and
        // the spelling with ss comes first. Tests use this list both as input and as the expected
        // result.
        return { u"Abel"_s, u"abel"_s, u"Äbersold"_s, u"Çelik"_s, u"Cem"_s, u"Ober"_s, u"Özdemir"_s,
            u"Straßburg"_s, u"Strasse"_s, u"Straße"_s, u"Übel"_s, u"Ulm"_s, u"Zimmermann"_s };
    }

    // With the thirteen names Zimmermann is written first with key 13 and Abel last with key 1. A
    // list in order of insertion would come out backwards. The seventh name, Özdemir, gets key 7,
    // and namensfolgeAusDemIndex relies on that.
    static void deutscheNamenAnlegen(KontaktlistenUmgebung &u, const QStringList &namen)
    {
        // Stored against the order: keys and insertion run backwards.
        for (qsizetype i = 0; i < namen.size(); ++i)
            u.kontakt(double(namen.size() - i), namen.at(namen.size() - 1 - i), u"V"_s);
    }

    void deutscheNamensfolge_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Reads what the grid displays through its model, not the dataset underneath, so it covers the
    // order as the user sees it. Thirteen rows fit into one page, so rowCount covers the whole
    // list.
    void deutscheNamensfolge()
    {
        QFETCH(bool, postgres);
        KontaktlistenUmgebung u(postgres);
        deutscheNamenAnlegen(u, deutscheReihenfolge());
        TKontaktliste fenster(u.db);
        fenster.show();
        QTableView &gitter = fenster.wwDBGrid1();
        auto &modell = static_cast<Listenmodell &>(*gitter.model());
        QStringList gezeigt;
        for (int reihe = 0; reihe < modell.rowCount(); ++reihe)
            gezeigt << modell.data(modell.index(reihe, modell.columnOf(u"Nachname"_s)), Qt::DisplayRole)
                           .toString();
        QCOMPARE(gezeigt, deutscheReihenfolge());
    }

    // The sort key lives in SQLite's own index expression: contacts that the sqlite3 program
    // writes, renames and deletes stand in German order too, and the file stays consistent.
    void namensfolgeNachDemSqlite3Programm()
    {
        // SQLite only, as the sort key is part of the file there. The outside program adds Öhler,
        // turns Zimmermann into Ärmel and removes Cem, so there are thirteen names again. The
        // window opens after that process has ended and must find each of them in its place.
        KontaktlistenUmgebung u(false);
        deutscheNamenAnlegen(u, deutscheReihenfolge());
        QProcess sqlite3;
        sqlite3.start(u"sqlite3"_s,
            { u.db->database().databaseName(),
                u"INSERT INTO stamm (Referenz, Nachname, Vorname, NichtInListeAnzeigen) VALUES (20, 'Öhler', "
                u"'V', 0);"
                u" UPDATE stamm SET Nachname = 'Ärmel' WHERE Nachname = 'Zimmermann';"
                u" DELETE FROM stamm WHERE Nachname = 'Cem'; PRAGMA integrity_check;"_s });
        QVERIFY(sqlite3.waitForFinished());
        QCOMPARE(sqlite3.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(sqlite3.readAllStandardOutput()).trimmed(), u"ok"_s);
        TKontaktliste fenster(u.db);
        fenster.show();
        QCOMPARE(KontaktlistenUmgebung::zeilen(fenster.tableKontaktliste(), u"Nachname"_s),
            (QStringList { u"Abel"_s, u"abel"_s, u"Äbersold"_s, u"Ärmel"_s, u"Çelik"_s, u"Ober"_s, u"Öhler"_s,
                u"Özdemir"_s, u"Straßburg"_s, u"Strasse"_s, u"Straße"_s, u"Übel"_s, u"Ulm"_s }));
        fenster.buchstabeClick(u"O"_s);
        // Abel, abel, Äbersold, Ärmel and Çelik come first, so Ober is row 6. The new Ärmel has to
        // be counted among the contacts before O.
        QCOMPARE(fenster.tableKontaktliste().recNo(), 6);
    }

    // A click on a letter button lands on the first name under that letter in German order.
    void buchstabenknopfDeutsch_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QStringList>("namen");
        QTest::addColumn<QString>("buchstabe");
        QTest::addColumn<QString>("erwartet");
        // A and O have only names with an umlaut here. A jump comparing raw characters would find
        // nothing under those letters, since Ä and Ö sort after Z by their code.
        const QStringList ohneAbel { u"Äbersold"_s, u"Bach"_s, u"Özdemir"_s, u"Übel"_s, u"Zimmermann"_s };
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: A lands on Abel before Äbersold", e)
                << postgres << deutscheReihenfolge() << u"A"_s << u"Abel"_s;
            QTest::addRow("%s: O lands on Ober before Özdemir", e)
                << postgres << deutscheReihenfolge() << u"O"_s << u"Ober"_s;
            QTest::addRow("%s: U reaches Übel", e)
                << postgres << deutscheReihenfolge() << u"U"_s << u"Übel"_s;
            QTest::addRow("%s: S lands on Straßburg", e)
                << postgres << deutscheReihenfolge() << u"S"_s << u"Straßburg"_s;
            QTest::addRow("%s: C lands on Çelik", e)
                << postgres << deutscheReihenfolge() << u"C"_s << u"Çelik"_s;
            QTest::addRow("%s: Z after the umlauts", e)
                << postgres << deutscheReihenfolge() << u"Z"_s << u"Zimmermann"_s;
            QTest::addRow("%s: A reaches Äbersold", e) << postgres << ohneAbel << u"A"_s << u"Äbersold"_s;
            QTest::addRow("%s: O reaches Özdemir", e) << postgres << ohneAbel << u"O"_s << u"Özdemir"_s;
            QTest::addRow("%s: no M stays on the first row", e)
                << postgres << ohneAbel << u"M"_s << u"Äbersold"_s;
        }
    }

    // Clicks the real button instead of calling buchstabeClick, which also covers the connection
    // between the two, and checks that the grid's current row follows the dataset.
    void buchstabenknopfDeutsch()
    {
        QFETCH(bool, postgres);
        QFETCH(QStringList, namen);
        QFETCH(QString, buchstabe);
        QFETCH(QString, erwartet);
        KontaktlistenUmgebung u(postgres);
        deutscheNamenAnlegen(u, namen);
        TKontaktliste fenster(u.db);
        fenster.show();
        QTableView &gitter = fenster.wwDBGrid1();
        // Starts on the last row so that the click has to move the selection.
        gitter.selectRow(gitter.model()->rowCount() - 1);
        // The buttons are found by object name, btn followed by the letter, such as btnA. Renaming
        // them in the window stops the test at the check below.
        auto *knopf = fenster.findChild<QToolButton *>(u"btn"_s + buchstabe);
        QVERIFY(knopf);
        QTest::mouseClick(knopf, Qt::LeftButton);
        Dataset &liste = fenster.tableKontaktliste();
        QCOMPARE(liste.value(u"Nachname"_s).toString(), erwartet);
        // The grid counts its rows from 0, recNo from 1.
        QCOMPARE(gitter.currentIndex().row(), liste.recNo() - 1);
    }

    // The list's pages, its count and the rows before a located contact come from the list's
    // index in German name order on both engines, never from a sort or a scan of every contact.
    void namensfolgeAusDemIndex_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Rebuilds the statements the list runs: the first page, the counts of the rows before a
    // contact, and the letter button's count. It then reads their plans. If the list's order or
    // its base statement changes, the copies built here follow only as far as they use the same
    // functions.
    void namensfolgeAusDemIndex()
    {
        QFETCH(bool, postgres);
        namespace db = kalvero::db;
        KontaktlistenUmgebung u(postgres);
        deutscheNamenAnlegen(u, deutscheReihenfolge());
        // Gives the planner figures about the small table just filled.
        if (postgres)
            u.db->exec(u"ANALYZE stamm"_s);
        // Sorts by the German text form of a column. Surname and first name use it, while the key
        // that makes the order unambiguous does not.
        const auto text = [](const QString &spalte) {
            return db::OrderTerm { spalte, false, false, db::OrderTerm::Form::GermanText };
        };
        // The order the list's dataset reads in: its sort, then its key.
        const QList<db::OrderTerm> ordnung = db::germanOrder(
            { text(u"Nachname"_s), text(u"Vorname"_s), { u"Referenz"_s, false, true } }, *u.db);
        const QString von = u"(%1) kalvero_q"_s.arg(kontaktliste::listenSql());
        QVariantMap werte;
        QStringList anweisungen { u"SELECT * FROM %1%2 LIMIT 200"_s.arg(
            von, db::orderByClause(ordnung, *u.db)) };
        // The rows before Özdemir, V (key 7), as the dataset counts them to place the contact.
        const QVariantMap zeile { { u"Nachname"_s, u"Özdemir"_s }, { u"Vorname"_s, u"V"_s },
            { u"Referenz"_s, 7.0 } };
        // The values must line up with the order's terms one by one, which is why they are looked
        // up by the column of each term and not written down as a list.
        QVariantList ordnungswerte;
        for (const db::OrderTerm &term : ordnung)
            ordnungswerte << zeile.value(term.column);
        // The rows before a contact are asked for in ranges, each with its own condition on the
        // index, and the values for them are collected in werte. Every range becomes a statement
        // of its own here and has to use the index by itself.
        for (const QString &bereich : db::beforeRanges(ordnung, ordnungswerte, *u.db, werte))
            anweisungen << u"SELECT COUNT(*) FROM %1 WHERE %2"_s.arg(von, bereich);
        // The letter button's count of the contacts from "Z" on.
        anweisungen << u"SELECT COUNT(*) FROM (SELECT 1 FROM %1 WHERE %2 >= :buchstabe LIMIT 20001) kalvero_n"_s.arg(
            von, db::termExpression(ordnung.first(), *u.db));
        // The letter goes through the same conversion as a stored name, so that both sides of the
        // comparison are sort keys.
        werte.insert(u"buchstabe"_s, db::termValue(ordnung.first(), u"Z"_s));
        // The values written in, longer names first (PostgreSQL prepares no EXPLAIN).
        QStringList namen = werte.keys();
        // If one name starts another, as :w1 starts :w10, replacing the shorter one first would
        // spoil the longer one.
        std::sort(namen.begin(), namen.end(),
            [](const QString &a, const QString &b) { return a.size() > b.size(); });
        for (QString anweisung : std::as_const(anweisungen)) {
            for (const QString &name : std::as_const(namen))
                anweisung.replace(u':' + name, u"'%1'"_s.arg(werte.value(name).toString()));
            // On a table of thirteen rows PostgreSQL would rather read everything. The setting is
            // taken back after each plan, so it does not reach beyond the statement being
            // examined.
            if (postgres)
                u.db->exec(u"SET enable_seqscan = off"_s);
            QStringList plan;
            QSqlQuery abfrage = u.db->exec(u.db->pick(u"EXPLAIN QUERY PLAN "_s, u"EXPLAIN "_s) + anweisung);
            while (abfrage.next())
                plan << abfrage.value(postgres ? 0 : 3).toString();
            if (postgres)
                u.db->exec(u"RESET enable_seqscan"_s);
            // The list's index, or (PostgreSQL, on a table of a few rows) the one of all contacts
            // in German name order with the list's condition as filter.
            const QString gesamt = plan.join(u'\n');
            QVERIFY2(gesamt.contains(u"ix_stamm_kontaktliste"_s)
                    || gesamt.contains(u"ix_stamm_nachname_vorname"_s),
                qPrintable(gesamt));
            // TEMP B-TREE and SCAN stamm are how SQLite's plan names a sort and a full read; Sort
            // and Seq Scan are the words of PostgreSQL. One check covers both.
            QVERIFY2(!gesamt.contains(u"TEMP B-TREE"_s) && !gesamt.contains(u"Sort"_s)
                    && !gesamt.contains(u"Seq Scan"_s) && !gesamt.contains(u"SCAN stamm"_s),
                qPrintable(gesamt));
        }
    }

    // ---- Contact list: the save rule is the contact rule ----------------------------------------

    void speicherregel_data()
    {
        // Only the exact spelling "Herr" is turned into "Herrn", the form used in an address.
        // Other spellings and other salutations are kept as typed.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("anrede");
        QTest::addColumn<QString>("gespeichert");
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: Herr becomes Herrn", e) << postgres << u"Herr"_s << u"Herrn"_s;
            QTest::addRow("%s: HERR stays", e) << postgres << u"HERR"_s << u"HERR"_s;
            QTest::addRow("%s: herr stays", e) << postgres << u"herr"_s << u"herr"_s;
            QTest::addRow("%s: Frau stays", e) << postgres << u"Frau"_s << u"Frau"_s;
        }
    }

    // Edits a contact in the list and checks everything the save must bring along: trimmed names,
    // salutation, archive reference, user, address block, the folder on disk and the phone
    // register.
    void speicherregel()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, anrede);
        QFETCH(QString, gespeichert);
        KontaktlistenUmgebung u(postgres);
        // The archive reference is built from surname, first name and key. It is given here in its
        // old form, together with a folder of that name, so that the change of surname has
        // something to rename.
        u.kontakt(7, u"Alt"_s, u"Hans"_s,
            { { u"ArchivReferenz"_s, u"Alt_Hans_7"_s }, { u"TelefonMobil"_s, u"0171 555"_s },
                { u"StrasseHausNr"_s, u"Weg 1"_s }, { u"PLZ"_s, u"40210"_s },
                { u"Ort"_s, u"Düsseldorf"_s } });
        QDir archiv(pw().archivpfad);
        QVERIFY(archiv.mkdir(u"Alt_Hans_7"_s));
        // A file inside the folder shows later whether the contents moved along or only a new
        // folder was made.
        QFile brief(archiv.filePath(u"Alt_Hans_7/brief.txt"_s));
        QVERIFY(brief.open(QIODevice::WriteOnly));
        brief.write("Hallo");
        brief.close();

        TKontaktliste fenster(u.db);
        fenster.show();
        Dataset &liste = fenster.tableKontaktliste();
        QVERIFY(liste.locate(u"Referenz"_s, 7.0));
        // The values are set between edit and post, as the grid does it; the rules take effect
        // with post, and the test reads the result from the table afterwards.
        liste.edit();
        // The blanks around the names must be gone before the archive reference is formed,
        // otherwise they would end up in the folder's name.
        liste.setValue(u"Nachname"_s, u"  Neu "_s);
        liste.setValue(u"Vorname"_s, u" Hans"_s);
        liste.setValue(u"Anrede"_s, anrede);
        liste.post();

        QSqlQuery zeile
            = u.db->exec(u"SELECT Nachname, Vorname, Anrede, ArchivReferenz, BenutzerGeaendert, Adressebild"
                         " FROM stamm WHERE Referenz = 7"_s);
        QVERIFY(zeile.next());
        QCOMPARE(zeile.value(0).toString(), u"Neu"_s);
        QCOMPARE(zeile.value(1).toString(), u"Hans"_s);
        QCOMPARE(zeile.value(2).toString(), gespeichert);
        QCOMPARE(zeile.value(3).toString(), u"Neu_Hans_7"_s);
        QCOMPARE(zeile.value(4).toString(), u"tester"_s);
        // The address block of the contact rules follows the list's edit too.
        QVERIFY2(zeile.value(5).toString().contains(u"Neu"_s), qPrintable(zeile.value(5).toString()));
        // The old folder must be gone and the letter be found under the new name: the folder is
        // moved, not copied.
        QVERIFY(!archiv.exists(u"Alt_Hans_7"_s));
        QVERIFY(QFile::exists(archiv.filePath(u"Neu_Hans_7/brief.txt"_s)));
        // The number is registered without its blank, 0171 555 as 0171555. Kundennummer holds the
        // contact's key here, 7, and not a customer number.
        QCOMPARE(
            u.wert(u"SELECT Kundennummer FROM Telefonnummern WHERE Telefonnummer = '0171555'"_s).toString(),
            u"7"_s);
    }

    void speicherregelNeuerOrdner_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void speicherregelNeuerOrdner()
    {
        // This contact starts with neither a reference nor a folder. Saving it creates an empty
        // folder named after the new first name, Ohne_Otto_8.
        KALVERO_ENGINE_ROW();
        KontaktlistenUmgebung u(postgres);
        u.kontakt(8, u"Ohne"_s, u"Ordner"_s);
        TKontaktliste fenster(u.db);
        fenster.show();
        Dataset &liste = fenster.tableKontaktliste();
        QVERIFY(liste.locate(u"Referenz"_s, 8.0));
        liste.edit();
        liste.setValue(u"Vorname"_s, u"Otto"_s);
        liste.post();
        const QDir ordner(pw().archivpfad + u"Ohne_Otto_8"_s);
        QVERIFY(ordner.exists());
        QVERIFY(ordner.isEmpty());
    }

    // ---- Hand-over to the mail merge ------------------------------------------------------------

    void serienbriefKontaktliste_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Hands over once without a selection, which must only give a message, and once with rows 0, 1
    // and 3. Conrad in row 2 stays out. The rows written must keep the order of the list, and the
    // selection is cleared at the end.
    void serienbriefKontaktliste()
    {
        KALVERO_ENGINE_ROW();
        KontaktlistenUmgebung u(postgres);
        // PostgreSQL refuses the over-long text itself; SQLite keeps what another tool wrote.
        const QString langeAnrede(postgres ? 200 : 230, u'x');
        // On SQLite the salutation is 230 characters long and has to arrive cut to 200. On
        // PostgreSQL it has exactly 200 and must arrive whole.
        u.kontakt(
            1, u"Albers"_s, u"A"_s, { { u"Briefanrede1"_s, langeAnrede }, { u"KeinNewsletter"_s, true } });
        u.kontakt(2, u"Berg"_s, u"B"_s, { { u"PLZ"_s, u"12345"_s }, { u"Ort"_s, u"Ort"_s } });
        u.kontakt(3, u"Conrad"_s, u"C"_s);
        u.kontakt(4, u"Dorn"_s, u"D"_s);
        // Rows of an earlier run of this workstation go; another workstation's stay.
        serienbrief::empfaengertabelleSicherstellen(*u.db);
        // The recipients are kept per workstation in a shared table. The first row belongs to this
        // one and has to be gone after the hand-over; the second carries another name in Platz and
        // must survive.
        u.einfuegen(serienbrief::empfaengertabelle,
            { { u"Platz"_s, serienbrief::arbeitsplatz() }, { u"Nachname"_s, u"Alt"_s } });
        u.einfuegen(serienbrief::empfaengertabelle,
            { { u"Platz"_s, u"anderer@platz"_s }, { u"Nachname"_s, u"Fremd"_s } });

        TKontaktliste fenster(u.db);
        fenster.show();
        fenster.serienbriefClick();
        QCOMPARE(u.meldungen.texts(), QStringList { serienbrief::keineAuswahlText });

        // Drops the message of the first attempt, so that the check after the second one sees only
        // what is new.
        u.meldungen.clear();
        fenster.mehrfachauswahl().setChecked(true);
        KontaktlistenUmgebung::markieren(fenster.wwDBGrid1(), { 0, 1, 3 });
        fenster.serienbriefClick();
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
        const QVariantMap platz { { u"p"_s, serienbrief::arbeitsplatz() } };
        QCOMPARE(
            u.spalte(u"SELECT Nachname FROM Serienbriefempfaenger WHERE Platz = :p ORDER BY ID"_s, platz),
            (QStringList { u"Albers"_s, u"Berg"_s, u"Dorn"_s }));
        QCOMPARE(
            u.spalte(u"SELECT Referenz FROM Serienbriefempfaenger WHERE Platz = :p ORDER BY ID"_s, platz),
            (QStringList { u"1"_s, u"2"_s, u"4"_s }));
        QCOMPARE(u.wert(u"SELECT Briefanrede1 FROM Serienbriefempfaenger WHERE Referenz = '1'"_s).toString(),
            QString(200, u'x'));
        QVERIFY(u.wert(u"SELECT KeinNewsletter FROM Serienbriefempfaenger WHERE Referenz = '1'"_s).toBool());
        QCOMPARE(
            u.wert(u"SELECT PLZ FROM Serienbriefempfaenger WHERE Referenz = '2'"_s).toString(), u"12345"_s);
        QCOMPARE(u.spalte(u"SELECT Nachname FROM Serienbriefempfaenger WHERE Platz <> :p"_s, platz),
            QStringList { u"Fremd"_s });
        QVERIFY(fenster.wwDBGrid1().selectionModel()->selectedRows().isEmpty());
    }

    void serienbriefMengenwarnung_data()
    {
        // The two rows sit on either side of the limit: 2000 passes without a word, 2001 brings
        // the warning.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<int>("anzahl");
        QTest::addColumn<bool>("warnung");
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: 2000 rows without warning", e) << postgres << 2000 << false;
            QTest::addRow("%s: 2001 rows with warning, all handed over", e) << postgres << 2001 << true;
        }
    }

    // The warning informs but does not limit: the number of recipients written equals the number
    // of contacts in both cases.
    void serienbriefMengenwarnung()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(int, anzahl);
        QFETCH(bool, warnung);
        KontaktlistenUmgebung u(postgres);
        // The database generates the contacts itself by counting from 1 to the wanted number,
        // which takes one statement instead of some two thousand. They share one name, so the key
        // alone decides their order.
        u.db->exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < :anzahl)"
                   " INSERT INTO stamm (Referenz, Nachname, Vorname, NichtInListeAnzeigen)"
                   " SELECT i, 'Name', 'V', FALSE FROM n"_s,
            { { u"anzahl"_s, anzahl } });
        TKontaktliste fenster(u.db);
        fenster.show();
        // The menu entry for marking everything is found by its visible text among the grid's
        // actions. Changing that caption in the window stops the test at the check below.
        QAction *alle = nullptr;
        for (QAction *aktion : fenster.wwDBGrid1().actions())
            if (aktion->text() == u"alle auswählen"_s)
                alle = aktion;
        QVERIFY(alle);
        alle->trigger();
        fenster.serienbriefClick();
        QCOMPARE(u.meldungen.contains(serienbrief::mengenwarnungText), warnung);
        QCOMPARE(u.wert(u"SELECT COUNT(*) FROM Serienbriefempfaenger"_s).toInt(), anzahl);
    }

    void serienbriefGeburtstagsliste_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // The birthday list fills its seven fields and leaves the nine others empty.
    void serienbriefGeburtstagsliste()
    {
        // Two contacts with birthdays in May and June are handed over from the birthday list.
        // Albers has a postcode, yet it must arrive empty, since this list does not fill that
        // field, while the salutation does come through.
        KALVERO_ENGINE_ROW();
        KontaktlistenUmgebung u(postgres);
        u.kontakt(1, u"Albers"_s, u"A"_s,
            { { u"Geburtsdatum"_s, QDateTime(QDate(1980, 5, 1), QTime(0, 0)) }, { u"PLZ"_s, u"12345"_s },
                { u"Briefanrede1"_s, u"Hallo A"_s } });
        u.kontakt(2, u"Berg"_s, u"B"_s, { { u"Geburtsdatum"_s, QDateTime(QDate(1970, 6, 1), QTime(0, 0)) } });
        // The birthdays the list shows have a table of their own. It is emptied and filled again
        // by registergeburtstage for the two contacts, so exactly these two can appear.
        DM2->ADOConnection1->exec(u"DELETE FROM Geburtsdaten"_s);
        for (const double referenz : { 1.0, 2.0 })
            GF->registergeburtstage(kalvero::db::formatKey(referenz), false);
        TGeburtstagsliste fenster(u.db);
        fenster.show();
        QCOMPARE(fenster.tableGeburtstage().recordCount(), 2);
        fenster.mehrfachauswahl().setChecked(true);
        KontaktlistenUmgebung::markieren(fenster.wwDBGrid23(), { 0, 1 });
        fenster.serienbriefClick();
        QCOMPARE(u.spalte(u"SELECT Nachname FROM Serienbriefempfaenger ORDER BY ID"_s),
            (QStringList { u"Albers"_s, u"Berg"_s }));
        QCOMPARE(u.wert(u"SELECT Briefanrede1 FROM Serienbriefempfaenger WHERE Referenz = '1'"_s).toString(),
            u"Hallo A"_s);
        QCOMPARE(
            u.wert(u"SELECT PLZ FROM Serienbriefempfaenger WHERE Referenz = '1'"_s).toString(), QString());
        QVERIFY(fenster.wwDBGrid23().selectionModel()->selectedRows().isEmpty());
    }

    // ---- Contact list: delete and walks --------------------------------------------------------

    void mehrfachLoeschen_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void mehrfachLoeschen()
    {
        // Marks two contacts and confirms the question. Albers goes together with the rows that
        // hang on him; Berg is refused because of a contract and stays, and Conrad was not marked.
        // One refusal must not stop the others from being deleted.
        KALVERO_ENGINE_ROW();
        KontaktlistenUmgebung u(postgres);
        u.kontakt(1, u"Albers"_s, u"A"_s, { { u"TelefonPrivat"_s, u"0211 1"_s } });
        u.kontakt(2, u"Berg"_s, u"B"_s);
        u.kontakt(3, u"Conrad"_s, u"C"_s);
        // Rows in three tables that belong to contact 1. They must be gone afterwards and may not
        // be left behind without a contact.
        u.termin(u"{T1}"_s, 1, 2, listenHeute);
        u.einfuegen(u"leistungen"_s, { { u"Referenz"_s, 1.0 }, { u"Key"_s, u"K1"_s } });
        u.db->exec(u"INSERT INTO Telefonnummern (Telefonnummer, Kundennummer) VALUES ('02111', '1')"_s);
        // A row in abschl is what keeps contact 2 from being deleted; the message names him with
        // his key and the reason.
        u.db->exec(u"INSERT INTO abschl (Referenz) VALUES (2)"_s);
        TKontaktliste fenster(u.db);
        fenster.show();
        fenster.mehrfachauswahl().setChecked(true);
        KontaktlistenUmgebung::markieren(fenster.wwDBGrid1(), { 0, 1 });
        // The answer has to be ready before the click, because the question is asked within it.
        u.meldungen.answerNext(true);
        fenster.loeschenClick();
        QCOMPARE(u.meldungen.entries().first().text, u"Markierte Datensätze wirklich löschen?"_s);
        QCOMPARE(u.spalte(u"SELECT Nachname FROM stamm ORDER BY Referenz"_s),
            (QStringList { u"Berg"_s, u"Conrad"_s }));
        QVERIFY(u.meldungen.contains(u"Berg, B (2): es gibt noch Verträge"_s));
        for (const QString &tabelle : { u"TermineNeu"_s, u"leistungen"_s, u"Telefonnummern"_s })
            QCOMPARE(u.wert(u"SELECT COUNT(*) FROM %1"_s.arg(tabelle)).toInt(), 0);
        QCOMPARE(fenster.tableKontaktliste().recordCount(), 2);
    }

    void rundgangOhneStempel_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // The walk registers every phone number but saves (and stamps) only a contact whose
    // archive reference changes.
    void rundgangOhneStempel()
    {
        // Contact 1 already has the reference its name gives, contact 2 has none. Both have the
        // same old change date, so the stamps tell afterwards which of them was saved.
        KALVERO_ENGINE_ROW();
        KontaktlistenUmgebung u(postgres);
        const QDateTime alt(QDate(2020, 1, 1), QTime(8, 0));
        u.kontakt(1, u"Albers"_s, u"A"_s,
            { { u"ArchivReferenz"_s, u"Albers_A_1"_s }, { u"TelefonPrivat"_s, u"0211 1"_s },
                { u"DatumGeaendert"_s, alt } });
        u.kontakt(2, u"Berg"_s, u"B"_s, { { u"TelefonMobil"_s, u"0171 2"_s }, { u"DatumGeaendert"_s, alt } });
        TKontaktliste fenster(u.db);
        fenster.show();
        fenster.tapiClick();
        QVERIFY(u.meldungen.contains(u"TAPI-Rufnummern aufbereitet / TAPI-CallingPartyNumbers generated"_s));
        QCOMPARE(u.spalte(u"SELECT Kundennummer FROM Telefonnummern ORDER BY Kundennummer"_s),
            (QStringList { u"1"_s, u"2"_s }));
        // Brings the value from either engine into a QDateTime, so that one comparison serves
        // both.
        const auto geaendert = [&](int referenz) {
            return kalvero::db::fromDb(
                u.wert(u"SELECT DatumGeaendert FROM stamm WHERE Referenz = :r"_s, { { u"r"_s, referenz } }),
                kalvero::db::ColumnType::DateTime)
                .toDateTime();
        };
        QCOMPARE(geaendert(1), alt);
        // Berg received the reference Berg_B_2, so he was saved and carries the fixed time of the
        // clock. Albers keeps the stamp of 2020 although his phone number was registered and his
        // folder created.
        QCOMPARE(geaendert(2), QDateTime(listenHeute, QTime(9, 30)));
        QVERIFY(QDir(pw().archivpfad + u"Albers_A_1"_s).exists());
        QVERIFY(QDir(pw().archivpfad + u"Berg_B_2"_s).exists());
    }

    // ---- Outlook export -----------------------------------------------------------------------

    void outlookExport_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void outlookExport()
    {
        KALVERO_ENGINE_ROW();
        // Exports the listed contacts whose mark is set and reads the file back as an address
        // book. Berg is listed too but not marked, so the count returned is 1.
        KontaktlistenUmgebung u(postgres);
        u.kontakt(1, u"Albers"_s, u"Anna"_s,
            { { u"ExportOutlook"_s, true }, { u"Anrede"_s, u"Frau"_s }, { u"Ort"_s, u"Köln"_s },
                { u"Geburtsdatum"_s, QDateTime(QDate(1980, 2, 29), QTime(0, 0)) },
                { u"Kundennummer"_s, u"K1"_s } });
        u.kontakt(2, u"Berg"_s, u"B"_s, { { u"ExportOutlook"_s, false } });
        const QString datei = kalvero::test::freshDir(u"outlook"_s) + u"/kontakte.vcf"_s;
        TKontaktliste fenster(u.db);
        fenster.show();
        QCOMPARE(outlookKontakteExportieren(fenster.tableKontaktliste(), datei), 1);
        // A second run replaces the card instead of adding one.
        QCOMPARE(outlookKontakteExportieren(fenster.tableKontaktliste(), datei), 1);
        kalvero::ical::VcfAddressBook buch(datei);
        buch.load();
        QCOMPARE(buch.count(), 1);
        // The card is found by the contact's key, 1. The customer number K1 is a separate value
        // and is stored as the account. The key is also what lets a second run recognise the card
        // and replace it.
        const std::optional<kalvero::ical::ContactCard> karte = buch.findByCustomerId(u"1"_s);
        QVERIFY(karte);
        QCOMPARE(karte->lastName, u"Albers"_s);
        QCOMPARE(karte->title, u"Frau"_s);
        QCOMPARE(karte->homeCity, u"Köln"_s);
        QCOMPARE(karte->account, u"K1"_s);
        QCOMPARE(karte->birthday, QDate(1980, 2, 29));

        u.db->exec(u"UPDATE stamm SET ExportOutlook = FALSE"_s);
        // The dataset still holds the rows it read before the update; without reading again the
        // export would go by the old mark.
        fenster.tableKontaktliste().requery();
        QCOMPARE(outlookKontakteExportieren(fenster.tableKontaktliste(), datei), 0);
    }

    void outlookFrage_data()
    {
        QTest::addColumn<bool>("ja");
        QTest::newRow("yes writes the book and says so") << true;
        QTest::newRow("no stops silently") << false;
    }

    // Covers the question before the export. A yes writes the file and adds a confirmation to the
    // messages; a no leaves just the question and no file.
    void outlookFrage()
    {
        QFETCH(bool, ja);
        KontaktlistenUmgebung u(false);
        u.kontakt(1, u"Albers"_s, u"Anna"_s, { { u"ExportOutlook"_s, true } });
        // The file's place does not depend on this test, so one from an earlier run could still be
        // there and would make the no case fail.
        QFile::remove(outlookKontaktdatei());
        TKontaktliste fenster(u.db);
        fenster.show();
        u.meldungen.answerNext(ja);
        fenster.outlookClick();
        QStringList erwartet { u"Alle gelisteten Kontakte in MS-Outlook übernehmen?"_s };
        if (ja)
            erwartet << u"Kontaktdaten übernommen"_s;
        QCOMPARE(u.meldungen.texts(), erwartet);
        QCOMPARE(QFile::exists(outlookKontaktdatei()), ja);
    }

    // ---- Follow-up list -----------------------------------------------------------------------

    void wiedervorlagen_data()
    {
        // The limit is the last day shown and counts itself: with today as the limit, today's
        // follow-up is included and tomorrow's is not.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QDate>("grenze");
        QTest::addColumn<bool>("erledigte");
        QTest::addColumn<QStringList>("erwartet");
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: up to today, open only", e)
                << postgres << listenHeute << false << QStringList { u"gestern"_s, u"listenHeute"_s };
            QTest::addRow("%s: tomorrow with the limit tomorrow", e)
                << postgres << listenHeute.addDays(1) << false
                << QStringList { u"gestern"_s, u"listenHeute"_s, u"morgen"_s };
            // The finished follow-up is due five days back, earlier than the others, and still
            // comes last: being open counts before the date.
            QTest::addRow("%s: done ones after the open ones", e)
                << postgres << listenHeute << true
                << QStringList { u"gestern"_s, u"listenHeute"_s, u"erledigt"_s };
        }
    }

    // Besides the four follow-ups there is an activity, kept out by its kind, and a follow-up
    // whose contact does not exist, kept out as an orphan. The limit and the tick are set first
    // and listeLaden reads the list by them.
    void wiedervorlagen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QDate, grenze);
        QFETCH(bool, erledigte);
        QFETCH(QStringList, erwartet);
        KontaktlistenUmgebung u(postgres);
        u.kontakt(1, u"Albers"_s, u"A"_s);
        u.termin(u"listenHeute"_s, 1, 1, listenHeute);
        u.termin(u"gestern"_s, 1, 1, listenHeute.addDays(-1));
        u.termin(u"morgen"_s, 1, 1, listenHeute.addDays(1));
        u.termin(u"erledigt"_s, 1, 1, listenHeute.addDays(-5),
            { { u"TerminErledigt"_s, QDateTime(listenHeute, QTime(0, 0)) } });
        u.termin(u"aktivitaet"_s, 1, 2, listenHeute);
        u.termin(u"verwaist"_s, 99, 1, listenHeute);
        TWiedervorlagenliste fenster(u.db);
        // Replaces the action that shows an appointment by one that does nothing, so the list can
        // be tested by itself.
        fenster.terminZeigen = [](const QString &) {};
        fenster.show();
        fenster.datumBis().setDate(grenze);
        fenster.erledigteEinblenden().setChecked(erledigte);
        fenster.listeLaden();
        QCOMPARE(KontaktlistenUmgebung::zeilen(fenster.tablewiedervorlagenalle(), u"UID"_s), erwartet);
        // The second tab ignores the limit.
        fenster.seiten().setCurrentIndex(1);
        // Shows the open follow-ups including tomorrow's, although the limit may be today, and
        // leaves out the finished one even when the first tab includes it.
        QCOMPARE(KontaktlistenUmgebung::zeilen(fenster.querywvstamm(), u"UID"_s),
            (QStringList { u"gestern"_s, u"listenHeute"_s, u"morgen"_s }));
    }

    void wiedervorlagenfarbe_data()
    {
        // An empty QColor stands for no colour of its own. The day itself is yellow and only days
        // before it are red.
        QTest::addColumn<QDate>("faellig");
        QTest::addColumn<QColor>("farbe");
        QTest::newRow("yesterday red") << listenHeute.addDays(-1) << QColor(Qt::red);
        QTest::newRow("today yellow") << listenHeute << QColor(Qt::yellow);
        QTest::newRow("tomorrow none") << listenHeute.addDays(1) << QColor();
    }

    void wiedervorlagenfarbe()
    {
        QFETCH(QDate, faellig);
        QFETCH(QColor, farbe);
        // The rule returns no value for future days; value_or turns that into the empty colour so
        // that one comparison fits all three rows.
        QCOMPARE(terminlisten::datumsfarbe(faellig, listenHeute).value_or(QColor()), farbe);
    }

    void wiedervorlagenGrenze_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QDate>("gespeichert");
        QTest::addColumn<QDate>("danach");
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: a passed limit moves to today", e)
                << postgres << listenHeute.addDays(-3) << listenHeute;
            QTest::addRow("%s: a future limit stays", e)
                << postgres << listenHeute.addDays(4) << listenHeute.addDays(4);
        }
    }

    // The limit is stored in sysdat and read when the window opens. Three days ago is moved up to
    // today, while a limit four days ahead is kept. The last comparison reads the table again: the
    // new limit must be stored as well as shown.
    void wiedervorlagenGrenze()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QDate, gespeichert);
        QFETCH(QDate, danach);
        KontaktlistenUmgebung u(postgres);
        u.db->exec(
            u"UPDATE sysdat SET DatumBisWV = :d"_s, { { u"d"_s, QDateTime(gespeichert, QTime(0, 0)) } });
        TWiedervorlagenliste fenster(u.db);
        fenster.show();
        QCOMPARE(fenster.datumBis().date(), danach);
        QCOMPARE(
            kalvero::db::fromDb(u.wert(u"SELECT DatumBisWV FROM sysdat"_s), kalvero::db::ColumnType::DateTime)
                .toDateTime()
                .date(),
            danach);
    }

    void wiedervorlagenNachBetreuer_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void wiedervorlagenNachBetreuer()
    {
        // The report is sorted by adviser first, then open before finished, then by date. Adam
        // comes before Zorn although Zorn's follow-up is older, and within Adam today's open one
        // precedes the finished one of nine days ago.
        KALVERO_ENGINE_ROW();
        KontaktlistenUmgebung u(postgres);
        u.kontakt(1, u"Albers"_s, u"A"_s, { { u"BetreuerDB"_s, u"Zorn"_s } });
        u.kontakt(2, u"Berg"_s, u"B"_s, { { u"BetreuerDB"_s, u"Adam"_s } });
        u.termin(u"z-offen"_s, 1, 1, listenHeute.addDays(-2));
        u.termin(u"a-erledigt"_s, 2, 1, listenHeute.addDays(-9),
            { { u"TerminErledigt"_s, QDateTime(listenHeute, QTime(0, 0)) } });
        u.termin(u"a-offen"_s, 2, 1, listenHeute);
        const terminlisten::Abfrage abfrage
            = terminlisten::wiedervorlagen(listenHeute, true, terminlisten::berichtNachBetreuer);
        // Runs the statement in a plain dataset without the window, which leaves the order to the
        // statement itself.
        kalvero::db::QueryDataset liste(u.db);
        liste.setSql(abfrage.sql);
        for (auto it = abfrage.parameter.cbegin(); it != abfrage.parameter.cend(); ++it)
            liste.setParam(it.key(), it.value());
        liste.open();
        QCOMPARE(KontaktlistenUmgebung::zeilen(liste, u"UID"_s),
            (QStringList { u"a-offen"_s, u"a-erledigt"_s, u"z-offen"_s }));
    }

    // The follow-up and activity lists read their rows in pages by the statement's order: across
    // pages of two rows they show the rows of the statement read whole, in its order.
    void terminlistenSeitenweise_data()
    {
        // The names are keys of the appointments written in the test. f3, f1 and f2 are open and
        // due 10 days ago, 3 days ago and today. f4 and f5 are finished, f6 is due tomorrow and
        // thus appears only in the second tab.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("liste");
        QTest::addColumn<QStringList>("erwartet");
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: open follow-ups up to today", e)
                << postgres << u"offen"_s << QStringList { u"f3"_s, u"f1"_s, u"f2"_s };
            // Finished ones go by the day of completion, not by the due date. f5 was completed 15
            // days ago and f4 yesterday, so f5 comes first.
            QTest::addRow("%s: open ones first, then done ones by completion", e)
                << postgres << u"erledigte"_s << QStringList { u"f3"_s, u"f1"_s, u"f2"_s, u"f5"_s, u"f4"_s };
            // Adam's contact has f1 open and f4 finished, Zorn's has f3, f2 and then the finished
            // f5. The order starts anew with each adviser.
            QTest::addRow("%s: by adviser, open ones first in each", e)
                << postgres << u"betreuer"_s << QStringList { u"f1"_s, u"f4"_s, u"f3"_s, u"f2"_s, u"f5"_s };
            QTest::addRow("%s: second tab, every open follow-up", e)
                << postgres << u"stammdaten"_s << QStringList { u"f3"_s, u"f1"_s, u"f2"_s, u"f6"_s };
            // The three share one date and were written as a3, a1, a2, so neither the date nor the
            // insertion explains this order.
            QTest::addRow("%s: activities by key", e)
                << postgres << u"aktivitaeten"_s << QStringList { u"a1"_s, u"a2"_s, u"a3"_s };
        }
    }

    // With pages of two rows even the shortest list needs a second page. Rows lost, doubled or
    // swapped at a page boundary would show against the expected keys.
    void terminlistenSeitenweise()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, liste);
        QFETCH(QStringList, erwartet);
        KontaktlistenUmgebung u(postgres);
        u.kontakt(1, u"Albers"_s, u"A"_s, { { u"BetreuerDB"_s, u"Zorn"_s } });
        u.kontakt(2, u"Berg"_s, u"B"_s, { { u"BetreuerDB"_s, u"Adam"_s } });
        // Gives the completion date as an offset in days from the fixed day; -1 means finished
        // yesterday.
        const auto erledigtAm = [](int tage) {
            return QVariantMap { { u"TerminErledigt"_s, QDateTime(listenHeute.addDays(tage), QTime(0, 0)) } };
        };
        u.termin(u"f1"_s, 2, 1, listenHeute.addDays(-3));
        u.termin(u"f2"_s, 1, 1, listenHeute);
        u.termin(u"f3"_s, 1, 1, listenHeute.addDays(-10));
        u.termin(u"f4"_s, 2, 1, listenHeute.addDays(-20), erledigtAm(-1));
        u.termin(u"f5"_s, 1, 1, listenHeute.addDays(-30), erledigtAm(-15));
        u.termin(u"f6"_s, 1, 1, listenHeute.addDays(1));
        u.termin(u"verwaist"_s, 99, 1, listenHeute);
        for (const QString &uid : { u"a3"_s, u"a1"_s, u"a2"_s })
            u.termin(uid, 1, 2, listenHeute.addDays(-1));
        u.termin(u"a-verwaist"_s, 99, 2, listenHeute);

        // Compares the list with the expected keys twice: as the dataset pages through it and as
        // the statement delivers it in one go. The comparison macros return from this lambda only,
        // so it is the last thing done on each path.
        const auto pruefen = [&](Dataset &daten, const terminlisten::Abfrage &abfrage) {
            QCOMPARE(KontaktlistenUmgebung::zeilen(daten, u"UID"_s), erwartet);
            QCOMPARE(daten.recordCount(), int(erwartet.size()));
            // The statement's own order, read whole.
            QStringList ganz;
            QSqlQuery zeilen = u.db->exec(abfrage.sql, abfrage.parameter);
            const int uid = zeilen.record().indexOf(u.db->pick(u"UID"_s, u"uid"_s));
            while (zeilen.next())
                ganz << zeilen.value(uid).toString();
            QCOMPARE(ganz, erwartet);
        };
        if (liste == u"aktivitaeten"_s) {
            TAktivitaetenStammdaten fenster(u.db);
            // Has to come before show, which loads the list; a later change would leave the first
            // page at its usual size.
            fenster.tablekontaktgespr().setPageSize(2);
            fenster.show();
            pruefen(fenster.tablekontaktgespr(), terminlisten::aktivitaeten());
            return;
        }
        TWiedervorlagenliste fenster(u.db);
        fenster.tablewiedervorlagenalle().setPageSize(2);
        fenster.querywvstamm().setPageSize(2);
        fenster.show();
        if (liste == u"stammdaten"_s) {
            fenster.seiten().setCurrentIndex(1);
            pruefen(fenster.querywvstamm(), terminlisten::wiedervorlagenMitStammdaten());
            return;
        }
        // Both remaining cases, erledigte and betreuer, include the finished follow-ups; only
        // offen leaves them out.
        fenster.erledigteEinblenden().setChecked(liste != u"offen"_s);
        if (liste == u"betreuer"_s)
            fenster.berichtsauswahl().setCurrentText(terminlisten::berichtNachBetreuer);
        fenster.listeLaden();
        // Builds the statement from the same three choices that the window was given, so the two
        // readings are of the same list.
        pruefen(fenster.tablewiedervorlagenalle(),
            terminlisten::wiedervorlagen(
                listenHeute, liste != u"offen"_s, fenster.berichtsauswahl().currentText()));
    }

    // The first page of each list comes from an index in the list's order on SQLite, without
    // sorting every follow-up or activity and without reading the whole calendar. (Planners on a
    // table of a few rows choose otherwise for the done follow-ups on SQLite and for every list
    // on PostgreSQL; the lists' results on both engines are checked above.)
    void terminlistenAusDemIndex_data()
    {
        QTest::addColumn<QString>("liste");
        for (const char *liste : { "offen", "stammdaten", "aktivitaeten" })
            QTest::addRow("sqlite: %s", liste) << QString::fromLatin1(liste);
    }

    // Looks at the plan of the first page on SQLite for the three lists whose order an index can
    // deliver. It passes when the expected index is named, nothing is sorted and the calendar is
    // not read whole.
    void terminlistenAusDemIndex()
    {
        QFETCH(QString, liste);
        KontaktlistenUmgebung u(false);
        u.kontakt(1, u"Albers"_s, u"A"_s);
        // Thirty appointments over the days from -20 to +9, with the kinds 0, 1 and 2 in turn, ten
        // of each. The mixture gives the planner a reason to choose an index by kind.
        for (int i = 0; i < 30; ++i)
            u.termin(u"t%1"_s.arg(i, 2, 10, QChar(u'0')), 1, i % 3, listenHeute.addDays(i - 20));
        // SQLite chooses by stored statistics; without them it would judge the small table by its
        // default assumptions.
        u.db->exec(u"ANALYZE"_s);
        const terminlisten::Abfrage abfrage = liste == u"aktivitaeten"_s ? terminlisten::aktivitaeten()
            : liste == u"stammdaten"_s
            ? terminlisten::wiedervorlagenMitStammdaten()
            : terminlisten::wiedervorlagen(listenHeute, false, terminlisten::berichtWiedervorlagen);
        // The page as the dataset reads it: the statement without its order, in the list's order.
        QString anweisung = u"SELECT * FROM (%1) kalvero_q ORDER BY %2 LIMIT 200"_s.arg(
            abfrage.sql.left(abfrage.sql.lastIndexOf(u" ORDER BY "_s)), abfrage.sortierung);
        QStringList plan;
        QSqlQuery erklaert = u.db->exec(u"EXPLAIN QUERY PLAN "_s + anweisung, abfrage.parameter);
        while (erklaert.next())
            plan << erklaert.value(3).toString();
        const QString gesamt = plan.join(u'\n');
        // The activities go by key, so they can use the index that SQLite creates by itself for a
        // unique key. The two follow-up lists have an index made for their order.
        QVERIFY2(gesamt.contains(liste == u"aktivitaeten"_s ? u"sqlite_autoindex_termineneu"_s
                                                             : u"ix_termineneu_wiedervorlagenfolge"_s,
                     Qt::CaseInsensitive),
            qPrintable(gesamt));
        // An index walked in the list's order stops after the page; the calendar read whole does
        // not (the single contact may be read so).
        const bool kalenderGanz = std::any_of(plan.cbegin(), plan.cend(),
            [](const QString &zeile) { return zeile.startsWith(u"SCAN t"_s) && !zeile.contains(u"INDEX"_s); });
        QVERIFY2(!gesamt.contains(u"TEMP B-TREE"_s) && !kalenderGanz, qPrintable(gesamt));
    }

    // ---- Birthday list ------------------------------------------------------------------------

    void meilenstein_data()
    {
        // The age is compared as text. The milestones do not follow an even step: 70 and 85 count
        // while 75 and 80 do not, so both sides are listed. An empty age must give no highlight
        // either.
        QTest::addColumn<QString>("alter");
        QTest::addColumn<bool>("hervorgehoben");
        for (const char *a : { "16", "18", "20", "25", "30", "50", "70", "85", "90", "95", "100", "105" })
            QTest::addRow("%s is a milestone", a) << QString::fromLatin1(a) << true;
        for (const char *a : { "75", "80", "17", "0", "" })
            QTest::addRow("'%s' is none", a) << QString::fromLatin1(a) << false;
    }

    void meilenstein()
    {
        QFETCH(QString, alter);
        QFETCH(bool, hervorgehoben);
        QCOMPARE(geburtstagsliste::istMeilenstein(alter), hervorgehoben);
    }

    void geburtstagsmonat_data()
    {
        // The month is the position in the selection box: 0 for ALLE, 2 for Februar, 3 for März.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<int>("monat");
        QTest::addColumn<QStringList>("erwartet");
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            // Seen from 10 January 2026 the birthdays fall on 5 February, 1 March for the one born
            // on the 29th, and 20 March. In the month filter that same contact still belongs to
            // February, the month of birth.
            QTest::addRow("%s: ALLE by next birthday, 29 February on 1 March", e)
                << postgres << 0 << QStringList { u"Feber"_s, u"Schalt"_s, u"Maerz"_s };
            QTest::addRow("%s: Februar holds the 29 February birthday", e)
                << postgres << 2 << QStringList { u"Feber"_s, u"Schalt"_s };
            QTest::addRow("%s: März without the 29 February", e)
                << postgres << 3 << QStringList { u"Maerz"_s };
        }
    }

    // Registers three birthdays, opens the list and chooses a month. The year was picked for
    // having no 29 February, so both the place in the order and the month of that birthday are put
    // to the test.
    void geburtstagsmonat()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(int, monat);
        QFETCH(QStringList, erwartet);
        KontaktlistenUmgebung u(postgres);
        u.kontakt(
            1, u"Schalt"_s, u"A"_s, { { u"Geburtsdatum"_s, QDateTime(QDate(1980, 2, 29), QTime(0, 0)) } });
        u.kontakt(
            2, u"Maerz"_s, u"B"_s, { { u"Geburtsdatum"_s, QDateTime(QDate(1990, 3, 20), QTime(0, 0)) } });
        u.kontakt(
            3, u"Feber"_s, u"C"_s, { { u"Geburtsdatum"_s, QDateTime(QDate(2011, 2, 5), QTime(0, 0)) } });
        // A year without 29 February.
        kalvero::Clock::setFixed(QDateTime(QDate(2026, 1, 10), QTime(9, 0)));
        // Comes after the clock was moved, so that registering the birthdays and opening the
        // window both see the year 2026.
        u.db->exec(u"DELETE FROM Geburtsdaten"_s);
        for (const double referenz : { 1.0, 2.0, 3.0 })
            GF->registergeburtstage(kalvero::db::formatKey(referenz), false);
        TGeburtstagsliste fenster(u.db);
        fenster.show();
        fenster.monatsfilter().setCurrentIndex(monat);
        // Called directly, so that the list is loaded for the chosen month even when the index was
        // the same before.
        fenster.monatGewaehlt();
        QCOMPARE(KontaktlistenUmgebung::zeilen(fenster.tableGeburtstage(), u"Nachname"_s), erwartet);
    }

    // ---- Activity list ------------------------------------------------------------------------

    void aktivitaeten_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void aktivitaeten()
    {
        // Of four appointments one is an activity with an existing contact; a follow-up, an
        // ordinary appointment and an orphaned activity stay out.
        KALVERO_ENGINE_ROW();
        KontaktlistenUmgebung u(postgres);
        u.kontakt(1, u"Albers"_s, u"A"_s);
        // The appointment carries a surname of its own that differs from the contact's. The list
        // keeps both: T_Nachname is the appointment's copy, Nachname the contact's.
        u.termin(u"gespraech"_s, 1, 2, listenHeute, { { u"Nachname"_s, u"Kopie"_s } });
        u.termin(u"wiedervorlage"_s, 1, 1, listenHeute);
        u.termin(u"termin"_s, 1, 0, listenHeute);
        u.termin(u"verwaist"_s, 99, 2, listenHeute);
        TAktivitaetenStammdaten fenster(u.db);
        fenster.show();
        Dataset &liste = fenster.tablekontaktgespr();
        QCOMPARE(KontaktlistenUmgebung::zeilen(liste, u"UID"_s), QStringList { u"gespraech"_s });
        // Needed because zeilen left the cursor behind the last row.
        liste.first();
        QCOMPARE(liste.value(u"T_Nachname"_s).toString(), u"Kopie"_s);
        QCOMPARE(liste.value(u"Nachname"_s).toString(), u"Albers"_s);
        // Watches the model from here on and reports a test failure if its signals and row counts
        // contradict each other while the list is loaded again below.
        QAbstractItemModelTester pruefer(fenster.wwDBGrid6().model());

        // A new activity shows after the window is shown again.
        u.termin(u"neu"_s, 1, 2, listenHeute);
        fenster.close();
        fenster.show();
        QCOMPARE(liste.recordCount(), 2);
    }

    // ---- The windows with data: their colours, and a picture of each --------------------------

    // Saves the window as a PNG into KALVERO_SCREENSHOT_DIR when it is set, to look at.
    static void kontaktlistenBild(QWidget &fenster, const QString &name)
    {
        // Without the variable nothing is drawn or saved, so ordinary runs leave no files. When it
        // is set, the directory has to exist already, or saving fails and the test with it.
        const QString ordner = qEnvironmentVariable("KALVERO_SCREENSHOT_DIR");
        if (!ordner.isEmpty())
            QVERIFY(fenster.grab().save(ordner + u'/' + name + u".png"_s));
    }

    // Reads a cell by row and field name for a given role, so that colours can be checked without
    // knowing where a column stands in the grid.
    static QVariant kontaktlistenZelle(QTableView &gitter, int zeile, const QString &feld, int rolle)
    {
        auto *modell = qobject_cast<kalvero::db::DatasetModel *>(gitter.model());
        return modell->index(zeile, modell->columnOf(feld)).data(rolle);
    }

    // Fills one database with ten contacts, follow-ups, activities and services, and opens the
    // five windows on it one after another. It checks the number of rows and the colours; the
    // pictures are for the eye.
    void fensterMitDaten()
    {
        KontaktlistenUmgebung u(false);
        const QStringList namen { u"Müller"_s, u"Schmidt"_s, u"Schneider"_s, u"Fischer"_s, u"Weber"_s,
            u"Meyer"_s, u"Wagner"_s, u"Becker"_s, u"Schulz"_s, u"Hoffmann"_s };
        const QStringList vornamen { u"Anna"_s, u"Bernd"_s, u"Clara"_s, u"Dieter"_s, u"Eva"_s };
        u.db->exec(
            u"INSERT INTO Personal (Personalnummer, Nachname, Vorname) VALUES (1001, 'Kaya', 'Ina')"_s);
        // Ten contacts with varied values: first names repeat after five, salutation and adviser
        // alternate, and the birthdays run from 3 January 1957 to 12 October 1984 in steps of
        // three years, a month and a day.
        for (int i = 0; i < namen.size(); ++i) {
            u.kontakt(i + 1, namen.at(i), vornamen.at(i % vornamen.size()),
                { { u"Kundennummer"_s, u"K%1"_s.arg(1000 + i) },
                    { u"Anrede"_s, i % 2 ? u"Herrn"_s : u"Frau"_s }, { u"PLZ"_s, u"402%1"_s.arg(10 + i) },
                    { u"Ort"_s, u"Düsseldorf"_s }, { u"StrasseHausNr"_s, u"Königsallee %1"_s.arg(i + 1) },
                    { u"TelefonPrivat"_s, u"0211 55%1"_s.arg(i) },
                    { u"Email"_s, u"kunde%1@example.org"_s.arg(i) },
                    { u"Suchmerkmale"_s, i % 3 ? u"Golf"_s : u"Segeln, Golf"_s },
                    { u"Personalnummer"_s, 1001 }, { u"PNachname"_s, u"Kaya"_s }, { u"PVorname"_s, u"Ina"_s },
                    { u"PFarbe"_s, 0xC0FFC0 }, { u"BetreuerDB"_s, i % 2 ? u"Kaya"_s : u"Brandt"_s },
                    { u"Geburtsdatum"_s, QDateTime(QDate(1957 + i * 3, 1 + i % 12, 3 + i), QTime(0, 0)) },
                    { u"Briefanrede1"_s, u"Sehr geehrte Damen und Herren"_s } });
        }
        u.db->exec(u"DELETE FROM Geburtsdaten"_s);
        for (int i = 1; i <= namen.size(); ++i)
            GF->registergeburtstage(QString::number(i), false);
        // Six follow-ups due from two days ago to three days ahead. In order of date row 0 is
        // overdue and row 2 is due today, which the colour checks below rely on. The time of day
        // is stored on 30 December 1899, the zero day of OLE dates.
        for (int i = 0; i < 6; ++i)
            u.termin(u"WV%1"_s.arg(i), i + 1, 1, listenHeute.addDays(i - 2),
                { { u"TerminNotiz"_s, u"Rückruf wegen Angebot"_s }, { u"PFarbe"_s, 0xFFE0C0 },
                    { u"BeginnUhrzeit"_s, QDateTime(QDate(1899, 12, 30), QTime(10 + i, 0)) },
                    { u"Kundennummer"_s, u"K%1"_s.arg(1000 + i) }, { u"PNachname"_s, u"Kaya"_s },
                    { u"Personalnummer"_s, 1001 } });
        for (int i = 0; i < 5; ++i)
            u.termin(
                u"AK%1"_s.arg(i), i + 1, 2, listenHeute.addDays(-i), { { u"Kontaktart"_s, u"Beratung"_s } });
        // Eight services, each with a different status text and two for each of the first four
        // contacts, so the picture of the acquisition list shows the colours side by side.
        for (int i = 0; i < 8; ++i)
            u.einfuegen(u"leistungen"_s,
                { { u"Referenz"_s, double(i % 4 + 1) }, { u"Key"_s, u"L%1"_s.arg(i) },
                    { u"Leistungsart"_s, u"Altersvorsorge"_s },
                    { u"Status"_s, akquisition::statustexte().at(i) }, { u"Institut"_s, u"Bank"_s } });

        TKontaktliste kontakte(u.db);
        kontakte.show();
        // With fewer rows than a page the number comes from the reading itself; all ten contacts
        // are listed.
        QCOMPARE(kontakte.tableKontaktliste().recordCount(), namen.size());
        // The staff colour behind the staff columns.
        QCOMPARE(
            kontaktlistenZelle(kontakte.wwDBGrid1(), 0, u"PNachname"_s, Qt::BackgroundRole).value<QColor>(),
            QColor(0xC0, 0xFF, 0xC0));
        kontaktlistenBild(kontakte, u"kontaktliste"_s);

        TWiedervorlagenliste wiedervorlagen(u.db);
        wiedervorlagen.terminZeigen = [](const QString &) {};
        wiedervorlagen.show();
        QTableView &wv = wiedervorlagen.wwDBGrid1();
        QCOMPARE(
            kontaktlistenZelle(wv, 0, u"BeginnDatum"_s, Qt::BackgroundRole).value<QColor>(), QColor(Qt::red));
        QCOMPARE(kontaktlistenZelle(wv, 2, u"BeginnDatum"_s, Qt::BackgroundRole).value<QColor>(),
            QColor(Qt::yellow));
        // The date must still be shown as text in the coloured cell.
        QCOMPARE(kontaktlistenZelle(wv, 0, u"BeginnDatum"_s, Qt::DisplayRole).toString().isEmpty(), false);
        kontaktlistenBild(wiedervorlagen, u"wiedervorlagenliste"_s);

        TGeburtstagsliste geburtstage(u.db);
        geburtstage.show();
        QCOMPARE(geburtstage.tableGeburtstage().recordCount(), namen.size());
        kontaktlistenBild(geburtstage, u"geburtstagsliste"_s);

        TAktivitaetenStammdaten aktivitaeten(u.db);
        aktivitaeten.show();
        QCOMPARE(aktivitaeten.tablekontaktgespr().recordCount(), 5);
        kontaktlistenBild(aktivitaeten, u"aktivitaeten"_s);

        TAkquisition akquise(u.db);
        akquise.show();
        QCOMPARE(akquise.queryliste().recordCount(), 8);
        akquise.queryliste().first();
        kontaktlistenBild(akquise, u"akquisition"_s);
    }

    // ---- Acquisition list ---------------------------------------------------------------------

    void akquisitionsfilter_data()
    {
        // The question is the text of an entry in the window's selection box. The expected keys
        // are in alphabetical order, as the test sorts what it reads.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("frage");
        QTest::addColumn<QStringList>("erwartet");
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: everything", e)
                << postgres << u"ALLES ANZEIGEN"_s << QStringList { u"A1"_s, u"A2"_s, u"A3"_s, u"W1"_s };
            QTest::addRow("%s: status 3", e)
                << postgres << u"nur Status 3 anzeigen (Kunde will)"_s << QStringList { u"A2"_s };
            QTest::addRow("%s: status 8 with umlaut", e)
                << postgres << u"nur Status 8 anzeigen (früher bei uns)"_s << QStringList { u"W1"_s };
            // Both rows with a follow-up date appear, one with status 5 and one with status 8;
            // here the date alone decides.
            QTest::addRow("%s: follow-up date whatever the status", e)
                << postgres << u"nur mit Wiedervorlagedatum"_s << QStringList { u"A1"_s, u"W1"_s };
            // A3 holds "1 bei uns" without the bracket after the digit. The filter for status 1
            // does not take it, and it shows up only when everything is listed.
            QTest::addRow("%s: a typed status only under everything", e)
                << postgres << u"nur Status 1 anzeigen (bei uns)"_s << QStringList {};
        }
    }

    // Four services of one contact cover the cases: A1 and W1 with a follow-up date, A2 with
    // status 3, and A3 with a status typed by hand. The question is chosen and then applied by
    // calling frageGewaehlt.
    void akquisitionsfilter()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, frage);
        QFETCH(QStringList, erwartet);
        KontaktlistenUmgebung u(postgres);
        u.kontakt(1, u"Albers"_s, u"A"_s);
        const QDateTime wv(listenHeute.addDays(5), QTime(0, 0));
        u.einfuegen(u"leistungen"_s,
            { { u"Referenz"_s, 1.0 }, { u"Key"_s, u"A1"_s }, { u"Status"_s, u"5) fragen"_s },
                { u"Wiedervorlagedatum"_s, wv } });
        u.einfuegen(u"leistungen"_s,
            { { u"Referenz"_s, 1.0 }, { u"Key"_s, u"A2"_s }, { u"Status"_s, u"3) Kunde will"_s } });
        u.einfuegen(u"leistungen"_s,
            { { u"Referenz"_s, 1.0 }, { u"Key"_s, u"A3"_s }, { u"Status"_s, u"1 bei uns"_s } });
        u.einfuegen(u"leistungen"_s,
            { { u"Referenz"_s, 1.0 }, { u"Key"_s, u"W1"_s }, { u"Status"_s, u"8) früher bei uns"_s },
                { u"Wiedervorlagedatum"_s, wv } });
        TAkquisition fenster(u.db);
        fenster.show();
        fenster.fragestellung().setCurrentText(frage);
        fenster.frageGewaehlt();
        QStringList schluessel = KontaktlistenUmgebung::zeilen(fenster.queryliste(), u"Key"_s);
        schluessel.sort();
        QCOMPARE(schluessel, erwartet);
    }

    void akquisitionVerwaisteZeile_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A service row whose contact is gone keeps its names and hands over empty address fields.
    void akquisitionVerwaisteZeile()
    {
        // No contact has the key 42. The row must still be listed, with the names stored in the
        // service itself and NULL in the columns that come from the contact. In the hand-over to
        // the mail merge the NULL becomes an empty text.
        KALVERO_ENGINE_ROW();
        KontaktlistenUmgebung u(postgres);
        u.einfuegen(u"leistungen"_s,
            { { u"Referenz"_s, 42.0 }, { u"Key"_s, u"X"_s }, { u"Nachname"_s, u"Gewesen"_s },
                { u"Vorname"_s, u"G"_s }, { u"Kundennummer"_s, u"K42"_s } });
        TAkquisition fenster(u.db);
        fenster.show();
        Dataset &liste = fenster.queryliste();
        QCOMPARE(liste.recordCount(), 1);
        QCOMPARE(liste.value(u"Nachname"_s).toString(), u"Gewesen"_s);
        QVERIFY(liste.value(u"Ort"_s).isNull());
        fenster.mehrfachauswahl().setChecked(true);
        KontaktlistenUmgebung::markieren(fenster.wwDBGrid1(), { 0 });
        fenster.serienbriefClick();
        QCOMPARE(u.spalte(u"SELECT Nachname FROM Serienbriefempfaenger"_s), QStringList { u"Gewesen"_s });
        QCOMPARE(u.wert(u"SELECT Kundennummer FROM Serienbriefempfaenger"_s).toString(), u"K42"_s);
        QCOMPARE(u.wert(u"SELECT Ort FROM Serienbriefempfaenger"_s).toString(), QString());
    }

    void akquisitionNamen_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // The names follow the contact at the next showing; rows already right are not written.
    void akquisitionNamen()
    {
        // The call returns how many rows it wrote: 2 when both services lack their names, 0 right
        // after that, and 1 once a single contact has been renamed. The zero shows that matching
        // rows are left untouched.
        KALVERO_ENGINE_ROW();
        KontaktlistenUmgebung u(postgres);
        u.kontakt(1, u"Albers"_s, u"A"_s, { { u"Kundennummer"_s, u"K1"_s } });
        u.kontakt(2, u"Berg"_s, u"B"_s, { { u"Kundennummer"_s, u"K2"_s } });
        u.einfuegen(u"leistungen"_s, { { u"Referenz"_s, 1.0 }, { u"Key"_s, u"A"_s } });
        u.einfuegen(u"leistungen"_s, { { u"Referenz"_s, 2.0 }, { u"Key"_s, u"B"_s } });
        QCOMPARE(akquisition::namenAuffrischen(*u.db), 2);
        QCOMPARE(akquisition::namenAuffrischen(*u.db), 0);
        u.db->exec(u"UPDATE stamm SET Nachname = 'Neumann' WHERE Referenz = 2"_s);
        QCOMPARE(akquisition::namenAuffrischen(*u.db), 1);
        TAkquisition fenster(u.db);
        fenster.show();
        fenster.fragestellung().setCurrentIndex(0);
        fenster.frageGewaehlt();
        QCOMPARE(KontaktlistenUmgebung::zeilen(fenster.queryliste(), u"Nachname"_s),
            (QStringList { u"Albers"_s, u"Neumann"_s }));
    }

    void akquisitionStatusdatum_data()
    {
        // The column neu tells whether the status is chosen on an existing row or on one just
        // appended.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("neu");
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: editing a row stamps today", e) << postgres << false;
            QTest::addRow("%s: a new row gets no stamp", e) << postgres << true;
        }
    }

    // Chooses a status on a dataset over the whole table. The row is not put into edit mode
    // beforehand and not posted afterwards: the values are checked in the dataset, not in the
    // database.
    void akquisitionStatusdatum()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, neu);
        KontaktlistenUmgebung u(postgres);
        u.einfuegen(u"leistungen"_s, { { u"Referenz"_s, 1.0 }, { u"Key"_s, u"A"_s } });
        kalvero::db::TableDataset leistungen(u.db);
        leistungen.setTableName(u"leistungen"_s);
        leistungen.open();
        if (neu)
            leistungen.append();
        // The texts are counted from 0, so position 2 is status 3.
        akquisition::statusWaehlen(leistungen, akquisition::statustexte().at(2), listenHeute);
        QCOMPARE(leistungen.value(u"Status"_s).toString(), u"3) Kunde will"_s);
        // For a new row the date stays empty, which reads as an invalid QDate, equal to QDate().
        QCOMPARE(leistungen.value(u"Statusdatum"_s).toDateTime().date(), neu ? QDate() : listenHeute);
    }

    void statusfarbe_data()
    {
        // Text and background colour for a status text. An empty QColor in both columns means that
        // the grid keeps its own colours.
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("hintergrund");
        const QColor navy(0, 0, 128);
        QTest::newRow("1 white on blue") << u"1) bei uns"_s << QColor(Qt::white) << QColor(Qt::blue);
        QTest::newRow("4 white on green") << u"4) Potential"_s << QColor(Qt::white) << QColor(Qt::green);
        QTest::newRow("5 navy on yellow") << u"5) fragen"_s << navy << QColor(Qt::yellow);
        // There is no bracket after the digit, yet the colour is found: it goes by the first
        // character, unlike the filter on a status.
        QTest::newRow("typed 7 by its first character") << u"7 passt gar nicht"_s << navy << QColor(Qt::red);
        QTest::newRow("other keeps the grid's") << u"offen"_s << QColor() << QColor();
        QTest::newRow("empty keeps the grid's") << QString() << QColor() << QColor();
    }

    // Compares both colours with the rule's result directly, without a window or a database.
    void statusfarbe()
    {
        QFETCH(QString, status);
        QFETCH(QColor, text);
        QFETCH(QColor, hintergrund);
        const akquisition::Statusfarbe farbe = akquisition::statusfarbe(status);
        QCOMPARE(farbe.text, text);
        QCOMPARE(farbe.hintergrund, hintergrund);
    }
};

// Creates the application object and runs the tests. The generated file included after it is
// needed because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestKontaktlisten)
#include "tst_kontaktlisten.moc"
