/*
 * Checks the rules that act when a contact is added, saved, renamed or deleted, by driving the
 * contact dataset of the data module and then looking at the row, the index tables, the archive
 * folders and the messages. Kontaktdaten puts the signed-in user, archive path and clock into
 * program-wide state, connects the module and opens the dataset; its destructor disconnects and
 * resets clock and path. Helpers for age, folder name, address block and note text are tested
 * without it. Expected names such as Meier_Hans_1 rest on a new database giving out key 1 first.
 */
#include "../hauptdatenbank.h"
#include "contacts/adressebild.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/records/kontaktregeln.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::Clock;
using kalvero::db::Connection;
using kalvero::db::Dataset;
using kalvero::db::DatasetState;

namespace {

// The fixed now of these tests. The time of day counts too, since the stamps for a new and a
// changed contact are compared with it exactly.
const QDateTime jetzt(QDate(2025, 6, 15), QTime(10, 30));

// A table name cannot be bound as a parameter, so it is put into the text; the callers pass fixed
// names.
int zeilen(Connection &db, const QString &tabelle)
{
    return db.scalar(u"SELECT COUNT(*) FROM %1"_s.arg(tabelle)).toInt();
}

// The data module on a new main database of the engine, with the program's values that the
// contact rules read: a signed-in user, an archive folder of the test's own and a fixed clock.
struct Kontaktdaten
{
    // The archive folder is named after the current data row, so the object has to be built inside
    // a running test and each engine gets its own folder. The closing slash lets the tests append
    // a folder name directly.
    explicit Kontaktdaten(bool postgres)
        : db(neueHauptdatenbank(postgres))
        , archiv(kalvero::test::freshDir(u"archiv_%1"_s.arg(QString::fromLatin1(QTest::currentDataTag())))
              + u'/')
    {
        // Clock, user and archive path are set before the dataset is opened, so the rules find
        // them from the first row on. The message sink is a member and therefore already in place
        // here.
        Clock::setFixed(jetzt);
        pw().angemeldeterbenutzer = u"berater"_s;
        pw().archivpfad = archiv;
        dm.setzeHauptverbindung(db);
        dm.tablestamm->open();
    }
    // The body runs while the members still exist: first the pending row goes, then the
    // connection, then the shared values. A test that returns early through a failed check passes
    // through here as well.
    ~Kontaktdaten()
    {
        // A test that stopped half-way leaves no pending row for the close to save.
        dm.tablestamm->cancel();
        dm.trenneHauptverbindung();
        Clock::reset();
        pw().archivpfad.clear();
    }

    Dataset &stamm()
    {
        return *dm.tablestamm;
    }

    // Appends and saves a contact; returns its key.
    double neuerKontakt(const QString &nachname, const QString &vorname, const QVariantMap &werte = {})
    {
        // The appended row becomes the current one and stays so after the save. That is why the
        // key can be read from it afterwards, and why umbenennen() and stamm().remove() act on the
        // contact added last.
        stamm().append();
        stamm().setValue(u"Nachname"_s, nachname);
        stamm().setValue(u"Vorname"_s, vorname);
        // Written after the names, so an entry for Nachname or Vorname in the map would replace
        // the parameter.
        for (auto it = werte.cbegin(); it != werte.cend(); ++it)
            stamm().setValue(it.key(), it.value());
        stamm().post();
        return stamm().value(u"Referenz"_s).toDouble();
    }

    // Saves the current row under the given surname. Passing the surname it already has is a use
    // of its own: the tests call it that way for a save without a change of name.
    void umbenennen(const QString &nachname)
    {
        stamm().edit();
        stamm().setValue(u"Nachname"_s, nachname);
        stamm().post();
    }

    // Members are destroyed in the reverse of this order, so the sink goes before the recorder it
    // was given, and the data module before this hold on its connection.
    std::shared_ptr<Connection> db;
    QString archiv;
    TDM2 dm;
    RecordingMessageSink meldungen;
    // Leads the program's messages into meldungen for as long as the object lives, so the tests
    // can count and search them.
    ScopedMessageSink sink { meldungen };
};

} // namespace

class TestKontaktregeln : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void lebensalter_data()
    {
        QTest::addColumn<QDate>("geburt");
        QTest::addColumn<QDate>("heute");
        QTest::addColumn<int>("alter");
        // The years differ by 25, but 1 March is not reached yet, so one is taken off.
        QTest::newRow("day before the birthday") << QDate(2000, 3, 1) << QDate(2025, 2, 28) << 24;
        QTest::newRow("on the birthday") << QDate(2000, 3, 1) << QDate(2025, 3, 1) << 25;
        // Someone born on 29 February does not turn a year older on 28 February; in a common year
        // the age changes on 1 March.
        QTest::newRow("29 Feb on 28 Feb of a common year") << QDate(2000, 2, 29) << QDate(2025, 2, 28) << 24;
        QTest::newRow("29 Feb on 1 Mar of a common year") << QDate(2000, 2, 29) << QDate(2025, 3, 1) << 25;
        QTest::newRow("29 Feb on 29 Feb of a leap year") << QDate(2000, 2, 29) << QDate(2024, 2, 29) << 24;
        // The day of birth itself counts as age 0.
        QTest::newRow("born today") << QDate(2025, 6, 15) << QDate(2025, 6, 15) << 0;
    }
    void lebensalter()
    {
        QFETCH(QDate, geburt);
        QFETCH(QDate, heute);
        QTEST(::lebensalter(geburt, heute), "alter");
    }

    void archivReferenz_data()
    {
        QTest::addColumn<QString>("nachname");
        QTest::addColumn<QString>("vorname");
        QTest::addColumn<QString>("erwartet");
        // An umlaut is a letter and stays; only the blank between the first names becomes an
        // underscore.
        QTest::newRow("umlaut and two first names")
            << u"Müller"_s << u"Hans Peter"_s << u"Müller_Hans_Peter_1234"_s;
        // Each unwanted character becomes one underscore and runs are not merged: dot and blank
        // after Dr give two, the slash gives one.
        QTest::newRow("dot, slash and blank") << u"Dr. A/B"_s << u"Eva"_s << u"Dr__A_B_Eva_1234"_s;
        // Outer blanks are cut before the replacing, otherwise the folder name would begin with
        // underscores.
        QTest::newRow("leading and trailing blanks") << u"  Meier "_s << u" Hans"_s << u"Meier_Hans_1234"_s;
        // Dots, slash, backslash and colon all turn into underscores, so no path part is left:
        // five for the surname, one as separator, _x_ for the first name, then one more and the
        // key.
        QTest::newRow("no way out of the archive") << u"../.."_s << u"\\x:"_s << u"_______x__1234"_s;
        // The limit is 100 characters. The ending _1234 takes 5, which leaves 95 for the name: 60
        // a, one underscore and 34 b. Cutting the name and not the key keeps the folder names of
        // two contacts apart.
        QTest::newRow("too long keeps the key") << QString(60, u'a') << QString(50, u'b')
                                                << QString(60, u'a') + u'_' + QString(34, u'b') + u"_1234"_s;
    }
    void archivReferenz()
    {
        QFETCH(QString, nachname);
        QFETCH(QString, vorname);
        QTEST(::archivReferenz(nachname, vorname, 1234, 100), "erwartet");
    }

    void adressblock_data()
    {
        QTest::addColumn<QVariantMap>("felder");
        QTest::addColumn<QString>("block");
        const QVariantMap inland { { u"Anrede"_s, u"Herrn"_s }, { u"Titel"_s, u"Dr."_s },
            { u"Vorname"_s, u"Hans"_s }, { u"Nachname"_s, u"Meier"_s },
            { u"StrasseHausNr"_s, u"Hauptstr. 1"_s }, { u"PLZ"_s, u"40210"_s }, { u"Ort"_s, u"Düsseldorf"_s },
            { u"Laenderkuerzel"_s, u"DE"_s } };
        // No country line is written for DE, so the block ends with the line break after the town.
        QTest::newRow("domestic") << inland
                                  << u"Herrn\r\nDr. Hans Meier\r\nHauptstr. 1\r\n40210 Düsseldorf\r\n"_s;
        QVariantMap ausland = inland;
        // Replaces the four fields already there or adds them, and keeps the rest. Town and
        // country go into upper case, the second name line comes between name and street, and the
        // country ends the block without a line break.
        ausland.insert({ { u"Laenderkuerzel"_s, u"AT"_s }, { u"Land"_s, u"Österreich"_s },
            { u"Ort"_s, u"Wien"_s }, { u"PLZ"_s, u"1010"_s }, { u"Namenzeile2"_s, u"c/o Huber"_s } });
        QTest::newRow("abroad in upper case")
            << ausland << u"Herrn\r\nDr. Hans Meier\r\nc/o Huber\r\nHauptstr. 1\r\n1010 WIEN\r\nÖSTERREICH"_s;
        QVariantMap kurz = inland;
        // A part of one character counts as not filled in: the line for the form of address
        // vanishes altogether, and of the name only the surname is left.
        kurz.insert({ { u"Anrede"_s, u"-"_s }, { u"Titel"_s, u"x"_s }, { u"Vorname"_s, u"H"_s } });
        QTest::newRow("one-character parts left out")
            << kurz << u"Meier\r\nHauptstr. 1\r\n40210 Düsseldorf\r\n"_s;
    }
    void adressblock()
    {
        QFETCH(QVariantMap, felder);
        // Column names are matched exactly here; a field that the map lacks reads as an empty
        // string.
        QTEST(::adressblock([&](const QString &spalte) { return felder.value(spalte).toString(); }), "block");
    }

    void notizKlartext_data()
    {
        QTest::addColumn<QString>("notiz");
        QTest::addColumn<QString>("text");
        // A less-than sign alone does not make a note rich text; taken as markup, the end of the
        // note could be lost.
        QTest::newRow("plain text stays") << u"Kinder: 2 < 3"_s << u"Kinder: 2 < 3"_s;
        // Tags go, the entity becomes its character and each paragraph becomes a line of its own,
        // parted by a plain line feed.
        QTest::newRow("rich text as Qt stores it")
            << u"<!DOCTYPE HTML><html><body><p>Hobby: <b>Segeln</b></p><p>Hund &amp; Katze</p></body></html>"_s
            << u"Hobby: Segeln\nHund & Katze"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void notizKlartext()
    {
        QFETCH(QString, notiz);
        QTEST(::notizKlartext(notiz), "text");
    }

    // Keys only grow: a deleted newest contact's key is never given again, rows that came in
    // with their own keys lift the counter, and two workstations never get the same key.
    void neueSchluessel_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void neueSchluessel()
    {
        KALVERO_ENGINE_ROW();
        Kontaktdaten k(postgres);
        QCOMPARE(k.neuerKontakt(u"Erster"_s, {}), 1.0);
        QCOMPARE(k.neuerKontakt(u"Zweiter"_s, {}), 2.0);
        // Removes the current row, which is contact 2 with the highest key. A key worked out from
        // the highest stored row would now be 2 again.
        k.stamm().remove();
        QCOMPARE(k.neuerKontakt(u"Dritter"_s, {}), 3.0);

        // This row goes round the dataset and the counter, which stands at 3; the next key has to
        // rise above 100 all the same.
        k.db->exec(u"INSERT INTO stamm (Referenz, Nachname) VALUES (100, 'Importiert')"_s);
        QCOMPARE(neueKontaktreferenz(*k.db), 101.0);

        // A database from before the counter gets it at connect and continues above its highest key.
        k.db->exec(u"DROP TABLE Schluesselzaehler"_s);
        // The 101 given out above was never saved with a contact, so the highest stored key is
        // still 100 and the new counter gives 101 once more.
        schluesselzaehlerSicherstellen(*k.db);
        QVERIFY(k.db->tableExists(u"Schluesselzaehler"_s));
        QCOMPARE(neueKontaktreferenz(*k.db), 101.0);

        // A second workstation: its own connection to the same database.
        const QString name = k.db->name() + u"_zweiter"_s;
        // Qt knows connections by name, so the second one needs a name of its own although it
        // opens the same database.
        std::shared_ptr<Connection> zweiter = postgres
            ? Connection::openPostgres(
                { kalvero::test::postgresHost(), kalvero::test::postgresPort(),
                    k.db->database().databaseName(), kalvero::test::postgresUser(), {} },
                name)
            : Connection::openSqlite(k.db->database().databaseName(), name);
        // The two connections take turns, so each has to see what the other has just used up. Ten
        // different values in the set mean that none was given twice.
        QSet<double> vergeben;
        for (int i = 0; i < 5; ++i) {
            vergeben.insert(neueKontaktreferenz(*k.db));
            vergeben.insert(neueKontaktreferenz(*zweiter));
        }
        QCOMPARE(vergeben.size(), 10);
    }

    // A new contact gets its defaults and the adviser's hourly rate.
    void neuerKontaktVorbelegt_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void neuerKontaktVorbelegt()
    {
        KALVERO_ENGINE_ROW();
        Kontaktdaten k(postgres);
        // The rate is changed before the append, because the defaults are filled in at that point
        // and not at the save.
        k.db->exec(u"UPDATE sysdat SET FBStundensatz = 85.5"_s);
        k.stamm().append();
        Dataset &s = k.stamm();
        // The key is there before the first save, so it can be used while the contact is still
        // being entered.
        QCOMPARE(s.value(u"Referenz"_s).toDouble(), 1.0);
        QCOMPARE(s.value(u"Stundensatz"_s).toDouble(), 85.5);
        QCOMPARE(s.value(u"Laenderkuerzel"_s).toString(), u"DE"_s);
        QCOMPARE(s.value(u"KundenklasseText"_s).toString(), u"nicht gewählt"_s);
        QCOMPARE(s.value(u"GebKalKinder"_s).toBool(), true);
        QCOMPARE(s.value(u"verstorben"_s).toBool(), false);
        QCOMPARE(s.value(u"Personalnummer"_s).toInt(), 1000);
        QCOMPARE(s.value(u"DatumNeu"_s).toDateTime(), jetzt);
        QCOMPARE(s.value(u"BenutzerNeu"_s).toString(), u"berater"_s);
        // The row was needed only for its defaults and is dropped unsaved.
        s.cancel();
    }

    // One save applies every derived field: countries, birth date and age, trimmed names,
    // address form and block, margin, archive folder, change stamp, phone index, note text,
    // and afterwards the birthday register.
    void speichernLeitetFelderAb_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void speichernLeitetFelderAb()
    {
        KALVERO_ENGINE_ROW();
        Kontaktdaten k(postgres);
        Dataset &s = k.stamm();
        s.append();
        const QVariantMap eingabe { { u"Nachname"_s, u" Meier "_s }, { u"Vorname"_s, u" Hans"_s },
            { u"Laenderkuerzel"_s, QString() }, { u"Anrede"_s, u"Herr"_s },
            { u"Geburtsdatum"_s, QDateTime(jetzt.date().addDays(1), QTime(0, 0)) },
            { u"GebDatLebenspartner"_s, QDateTime(QDate(1980, 5, 5), QTime(0, 0)) },
            { u"NachnameLebenspartner"_s, u"Meier"_s }, { u"VornameLebenspartner"_s, u"Eva"_s },
            { u"Ertrag"_s, 100.0 }, { u"KostenVermittler"_s, 10.0 }, { u"ErtragRechnung"_s, 5.0 },
            { u"Kosten"_s, 20.0 }, { u"TelefonPrivat"_s, u"0211 / 12 34"_s },
            { u"TelefonMobilLebenspartner"_s, u"+49 170 555"_s },
            { u"BemerkungenFamilie"_s, u"<html><body><p>Zwei <i>Kinder</i></p></body></html>"_s },
            { u"BemerkungenAllgemein"_s, u"Segelt gern"_s } };
        // The map runs in the order of its keys, not in the order written above, so the result
        // must not depend on which field is filled first.
        for (auto it = eingabe.cbegin(); it != eingabe.cend(); ++it)
            s.setValue(it.key(), it.value());
        s.post();
        const double referenz = s.value(u"Referenz"_s).toDouble();

        QCOMPARE(s.value(u"Laenderkuerzel"_s).toString(), u"DE"_s);
        QCOMPARE(s.value(u"Nachname"_s).toString(), u"Meier"_s);
        QCOMPARE(s.value(u"Vorname"_s).toString(), u"Hans"_s);
        QCOMPARE(s.value(u"Anrede"_s).toString(), u"Herrn"_s);
        // A birth date of tomorrow is set back to today at midnight. The age of 0 shows that it
        // was worked out after that correction.
        QCOMPARE(s.value(u"Geburtsdatum"_s).toDateTime(), QDateTime(jetzt.date(), QTime(0, 0)));
        QCOMPARE(s.value(u"Alter"_s).toInt(), 0);
        QVERIFY(k.meldungen.contains(u"Das eingegebene Geburtsdatum lag in der Zukunft"_s));
        // The block has the trimmed names and "Herrn", so it is built after both rules have run.
        // Street and town are empty but keep their lines: an empty one, and one with just the
        // blank between postcode and town.
        QCOMPARE(s.value(u"Adressebild"_s).toString(), u"Herrn\r\nHans Meier\r\n\r\n \r\n"_s);
        // The margin is 100 - 10 + 5 - 20 = 75: the invoice income is added, both costs are taken
        // off.
        QCOMPARE(s.value(u"Deckungsbeitrag"_s).toDouble(), 75.0);
        QCOMPARE(s.value(u"ArchivReferenz"_s).toString(), u"Meier_Hans_1"_s);
        QVERIFY(QFileInfo(k.archiv + u"Meier_Hans_1"_s).isDir());
        QCOMPARE(s.value(u"DatumGeaendert"_s).toDateTime(), jetzt);
        QCOMPARE(s.value(u"BenutzerGeaendert"_s).toString(), u"berater"_s);
        // The family note comes before the general one, each without its markup, joined by CR and
        // LF.
        QCOMPARE(s.value(u"BemerkungText"_s).toString(), u"Zwei Kinder\r\nSegelt gern"_s);

        QCOMPARE(k.db->scalar(u"SELECT Teilnehmer FROM Telefonnummern WHERE Telefonnummer = '02111234'"_s)
                     .toString(),
            u"Meier, Hans"_s);
        // The partner's mobile number is filed under the partner's name, not the contact's, and
        // the leading plus has become 00.
        QCOMPARE(k.db->scalar(u"SELECT Teilnehmer FROM Telefonnummern WHERE Telefonnummer = '0049170555'"_s)
                     .toString(),
            u"Meier, Eva"_s);
        // Only the two phone fields that were filled in lead to index rows.
        QCOMPARE(zeilen(*k.db, u"Telefonnummern"_s), 2);
        // One row for the contact and one for the partner; no child was entered.
        QCOMPARE(
            k.db->scalar(u"SELECT COUNT(*) FROM Geburtsdaten WHERE Referenz = :r"_s, { { u"r"_s, referenz } })
                .toInt(),
            2);
    }

    // Only the exact word "Herr" becomes the address form "Herrn".
    void anrede_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("eingabe");
        QTest::addColumn<QString>("gespeichert");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: Herr becomes Herrn", engine) << postgres << u"Herr"_s << u"Herrn"_s;
            QTest::addRow("%s: herr stays", engine) << postgres << u"herr"_s << u"herr"_s;
            QTest::addRow("%s: Herrn stays", engine) << postgres << u"Herrn"_s << u"Herrn"_s;
        }
    }
    void anrede()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, eingabe);
        Kontaktdaten k(postgres);
        k.neuerKontakt(u"Meier"_s, u"Hans"_s, { { u"Anrede"_s, eingabe } });
        // Asks the database and not the dataset, so it is the stored value that is checked.
        QTEST(k.db->scalar(u"SELECT Anrede FROM stamm"_s).toString(), "gespeichert");
    }

    // A save that the database refuses writes nothing: no index or register rows, no folder,
    // and the row keeps what the user typed.
    void abgelehntesSpeichernSchreibtNichts_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("nachname");
        QTest::addColumn<QString>("ort");
        QTest::addColumn<QDateTime>("geburtsdatum");
        QTest::addColumn<QString>("meldung");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            // Three blanks are no surname, because the name is trimmed before it is checked.
            QTest::addRow("%s: blank surname", engine)
                << postgres << u"   "_s << u"Köln"_s << QDateTime() << u"Nachnamen"_s;
            // A year entered as 19 is taken as the year 19, not as 1919, and so falls under the
            // limit of 150 years. The blank before Meier shows later whether a refused save has
            // left the trimmed name in the row.
            QTest::addRow("%s: birth date in year 19", engine)
                << postgres << u" Meier"_s << u"Köln"_s << QDateTime(QDate(19, 4, 1), QTime(0, 0))
                << u"liegt mehr als 150 Jahre zurück"_s;
            QTest::addRow("%s: town too long", engine)
                << postgres << u" Meier"_s << QString(46, u'x') << QDateTime() << u"\"Ort\" ist zu lang"_s;
        }
    }
    void abgelehntesSpeichernSchreibtNichts()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, nachname);
        QFETCH(QString, ort);
        QFETCH(QDateTime, geburtsdatum);
        QFETCH(QString, meldung);
        Kontaktdaten k(postgres);
        Dataset &s = k.stamm();
        s.append();
        s.setValue(u"Nachname"_s, nachname);
        s.setValue(u"Ort"_s, ort);
        s.setValue(u"Geburtsdatum"_s, geburtsdatum);
        s.setValue(u"Anrede"_s, u"Herr"_s);
        s.setValue(u"TelefonPrivat"_s, u"0211 1234"_s);
        // A refusal may come as either type of exception, so the text decides. QFAIL leaves the
        // test at once, so the checks below are reached only after a refusal.
        try {
            s.post();
            QFAIL("the save went through");
        } catch (const kalvero::db::ValidationError &fehler) {
            QVERIFY2(fehler.message().contains(meldung), qPrintable(fehler.message()));
        } catch (const kalvero::db::DbError &fehler) {
            QVERIFY2(fehler.message().contains(meldung), qPrintable(fehler.message()));
        }
        // The row stays in insert state, so the user can correct it and save again. Trimming and
        // the change to "Herrn" must not show in it, although the rules had already worked on the
        // values.
        QCOMPARE(s.state(), DatasetState::Insert);
        QCOMPARE(s.value(u"Nachname"_s).toString(), nachname);
        QCOMPARE(s.value(u"Anrede"_s).toString(), u"Herr"_s);
        QCOMPARE(zeilen(*k.db, u"stamm"_s), 0);
        QCOMPARE(zeilen(*k.db, u"Telefonnummern"_s), 0);
        QCOMPARE(zeilen(*k.db, u"Geburtsdaten"_s), 0);
        // The folder may be made only once the database has taken the row; made earlier, it would
        // belong to no contact.
        QVERIFY(QDir(k.archiv).isEmpty());
        s.cancel();
    }

    // The archive folder follows a change of the name with its documents; a save with the
    // same name touches no folder, even one that was deleted meanwhile.
    void archivordnerFolgtDemNamen_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void archivordnerFolgtDemNamen()
    {
        KALVERO_ENGINE_ROW();
        Kontaktdaten k(postgres);
        k.neuerKontakt(u"Meier"_s, u"Hans"_s);
        // The file inside shows whether the folder was moved or a new empty one was made under the
        // new name.
        QFile dokument(k.archiv + u"Meier_Hans_1/brief.txt"_s);
        QVERIFY(dokument.open(QIODevice::WriteOnly));
        // Closed before the rename, as an open file can keep its folder from being renamed on
        // Windows.
        dokument.close();

        k.umbenennen(u"Maier"_s);
        QCOMPARE(k.stamm().value(u"ArchivReferenz"_s).toString(), u"Maier_Hans_1"_s);
        QVERIFY(QFile::exists(k.archiv + u"Maier_Hans_1/brief.txt"_s));
        QVERIFY(!QFileInfo::exists(k.archiv + u"Meier_Hans_1"_s));

        QVERIFY(QDir(k.archiv + u"Maier_Hans_1"_s).removeRecursively());
        // The surname is the one already stored, so the save has no reason to touch the archive,
        // and the deleted folder is neither made again nor reported.
        k.umbenennen(u"Maier"_s);
        QVERIFY(!QFileInfo::exists(k.archiv + u"Maier_Hans_1"_s));
        QVERIFY(k.meldungen.entries().isEmpty());
    }

    // When the folder cannot take the new name, the contact keeps pointing at its documents
    // and the user is told; a stored reference that is no plain folder name is never followed.
    void archivordnerBleibtAuffindbar_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void archivordnerBleibtAuffindbar()
    {
        KALVERO_ENGINE_ROW();
        Kontaktdaten k(postgres);
        k.neuerKontakt(u"Meier"_s, u"Hans"_s);
        // A folder that already has the target name blocks the move; the two are not merged.
        QVERIFY(QDir(k.archiv).mkdir(u"Maier_Hans_1"_s));
        k.umbenennen(u"Maier"_s);
        // The reference stays with the old folder although the surname is now Maier, both in the
        // open row and in the database, because that is where the documents are.
        QCOMPARE(k.stamm().value(u"ArchivReferenz"_s).toString(), u"Meier_Hans_1"_s);
        QCOMPARE(k.db->scalar(u"SELECT ArchivReferenz FROM stamm"_s).toString(), u"Meier_Hans_1"_s);
        QVERIFY(QFileInfo(k.archiv + u"Meier_Hans_1"_s).isDir());
        QVERIFY(k.meldungen.contains(u"Der Archivordner „Meier_Hans_1“ konnte nicht in „Maier_Hans_1“"_s));

        const QString draussen = kalvero::test::freshDir(u"draussen_%1"_s.arg(postgres));
        // A stored reference that climbs out of the archive with "../". The rename below must not
        // move the folder it leads to.
        k.db->exec(u"UPDATE stamm SET ArchivReferenz = :pfad"_s,
            { { u"pfad"_s, u"../"_s + QFileInfo(draussen).fileName() } });
        // The update went round the dataset, so the row is read again; otherwise the next save
        // would work with the old reference.
        k.stamm().refresh();
        k.umbenennen(u"Schulz"_s);
        QVERIFY(QFileInfo(draussen).isDir());
        // With no usable old folder, the contact gets a new one under its new name.
        QVERIFY(QFileInfo(k.archiv + u"Schulz_Hans_1"_s).isDir());
    }

    // Every save of the contact meets the same blocked move; the user hears of it once a run.
    void blockierterUmzugEinmalGemeldet_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void blockierterUmzugEinmalGemeldet()
    {
        KALVERO_ENGINE_ROW();
        Kontaktdaten k(postgres);
        const double erster = k.neuerKontakt(u"Keller"_s, u"Udo"_s);
        // Puts a folder in the way under the name that the rename will ask for, Kehler_Udo_1 for
        // key 1.
        QVERIFY(QDir(k.archiv).mkdir(u"Kehler_Udo_%1"_s.arg(erster)));
        k.umbenennen(u"Kehler"_s);
        // The surname no longer changes, but the reference still names Keller_Udo_1, so this save
        // wants the move again, as does the one that only sets the town.
        k.umbenennen(u"Kehler"_s);
        k.stamm().edit();
        k.stamm().setValue(u"Ort"_s, u"Bonn"_s);
        k.stamm().post();
        QCOMPARE(k.meldungen.entries().size(), 1);
        QCOMPARE(k.stamm().value(u"ArchivReferenz"_s).toString(), u"Keller_Udo_%1"_s.arg(erster));

        const double zweiter = k.neuerKontakt(u"Roth"_s, u"Eva"_s);
        QVERIFY(QDir(k.archiv).mkdir(u"Rot_Eva_%1"_s.arg(zweiter)));
        k.umbenennen(u"Rot"_s);
        k.umbenennen(u"Rot"_s);
        // A second contact with a blocked move of its own is reported too, so one message does not
        // silence the others.
        QCOMPARE(k.meldungen.entries().size(), 2);
        QVERIFY(k.meldungen.contains(u"„Keller_Udo_%1“"_s.arg(erster)));
        QVERIFY(k.meldungen.contains(u"„Roth_Eva_%1“"_s.arg(zweiter)));
    }

    void kontaktordnerNurImVorhandenenArchiv_data()
    {
        QTest::addColumn<bool>("archivDa");
        QTest::newRow("archive folder there: the contact's folder is made") << true;
        QTest::newRow("archive folder missing: nothing is made") << false;
    }
    void kontaktordnerNurImVorhandenenArchiv()
    {
        QFETCH(bool, archivDa);
        const QString basis = kalvero::test::freshDir(u"ablage_%1"_s.arg(archivDa)) + u'/';
        const QString archiv = basis + u"archive/"_s;
        // In the second row the archive folder is left out, and the call must not create it along
        // the way; this is what the last check on archiv looks at.
        if (archivDa)
            QVERIFY(QDir().mkpath(archiv));
        QCOMPARE(kontaktordnerAnlegen(archiv, u"Meier_Hans_1"_s), archivDa);
        QCOMPARE(QFileInfo(archiv + u"Meier_Hans_1"_s).isDir(), archivDa);
        QCOMPARE(QFileInfo(archiv).isDir(), archivDa);
        // A name with a path part is refused whether the archive is there or not, and nothing
        // appears beside the archive.
        QVERIFY(!kontaktordnerAnlegen(archiv, u"../draussen"_s));
        QVERIFY(!QFileInfo::exists(basis + u"draussen"_s));
    }

    // Deleting a contact removes its birthday rows first; its phone numbers stay indexed.
    void loeschenEntferntGeburtstage_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void loeschenEntferntGeburtstage()
    {
        KALVERO_ENGINE_ROW();
        Kontaktdaten k(postgres);
        k.neuerKontakt(u"Meier"_s, u"Hans"_s,
            { { u"Geburtsdatum"_s, QDateTime(QDate(1970, 1, 2), QTime(0, 0)) },
                { u"TelefonPrivat"_s, u"0211 1234"_s } });
        QCOMPARE(zeilen(*k.db, u"Geburtsdaten"_s), 1);
        // Acts on the contact just saved, which is still the current row.
        k.stamm().remove();
        QCOMPARE(zeilen(*k.db, u"Geburtsdaten"_s), 0);
        QCOMPARE(zeilen(*k.db, u"Telefonnummern"_s), 1);
    }
};

QTEST_GUILESS_MAIN(TestKontaktregeln)
#include "tst_kontaktregeln.moc"
