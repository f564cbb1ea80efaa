/*
 * Checks that a contact's personal data can be coded and restored, or wiped for good, across all
 * the tables that mention the contact. pseudoKontaktAnlegen() spreads the data of contact 42 over
 * these tables and adds contact 43 for comparison. pseudoBestand() takes a text snapshot to
 * compare before and after, while pseudoFundstellen() searches the database for personal texts
 * that are left. pseudoUmgebung() fixes the key, user, time, answer and seed, so results can be
 * compared literally. The order of operations matters: a coded contact can be neither coded again
 * nor marked as deleted until it is restored.
 */
#include "../core/hauptdatenbank.h"
#include "core/common/messagesink.h"
#include "core/records/kontaktindex.h"
#include "core/records/kontaktregeln.h"
#include "dbadmin/pseudonymisierung.h"
#include "dbadmin/pseudonymregeln.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "testenv.h"

#include <QPlainTextEdit>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace pseudonymtest {

// These three texts are used both for filling the rows and for searching them afterwards, so both
// sides must keep using the same constants.
const QString name = u"Brötzmann"_s;
const QString telefon = u"0221 4711815"_s;
const QString mail = u"hans.broetzmann@example.org"_s;

// The seed decides how the text is coded, and ja is the answer given to every question the
// operation asks. Both are captured by value, so the functions stay usable after the return.
Pseudoumgebung pseudoUmgebung(int seed = 12345, bool ja = true)
{
    return { u"0123456789abcdef"_s, u"Prüferin"_s, QDateTime(QDate(2026, 12, 18), QTime(9, 30)),
        [ja](const QString &) { return ja; }, [seed] { return seed; } };
}

// A contact with every personal column filled (some with umlauts and blanks, two null), and rows
// of the contact in every related table, the phone index and the birthday register.
void pseudoKontaktAnlegen(const std::shared_ptr<db::Connection> &db)
{
    // The column list and the value map grow together; a column listed without a value of the same
    // name would leave its placeholder unbound.
    QStringList spalten { u"Referenz"_s, u"Geburtsdatum"_s };
    QVariantMap werte { { u"Referenz"_s, 42.0 },
        { u"Geburtsdatum"_s, QDateTime(QDate(1970, 5, 3), QTime(0, 0)) } };
    int i = 0;
    for (const QString &spalte : personenspalten()) {
        // Every column gets a text of its own from the first six letters of its name and a
        // counter: StrasseHausNr in third place would hold "Strass {ä} 3 ". The umlaut, the braces
        // and the blank at the end must all survive coding and restoring.
        QVariant wert = u"%1 {ä} %2 "_s.arg(spalte.left(6)).arg(++i);
        if (spalte == u"Nachname"_s)
            wert = name;
        else if (spalte == u"Vorname"_s)
            wert = u" Hans  Jürgen"_s;
        else if (spalte.startsWith(u"Telefon"_s))
            wert = telefon;
        else if (spalte == u"Email"_s)
            wert = mail;
        else if (spalte == u"Kind5"_s || spalte == u"Meldeadresse"_s)
            wert = QVariant();
        spalten << spalte;
        werte.insert(spalte, wert);
    }
    // Each placeholder is the column name with a colon, so Referenz becomes :Referenz and finds
    // its value in werte under the same name.
    QStringList platzhalter;
    for (const QString &spalte : spalten)
        platzhalter << u":"_s + spalte;
    db->exec(
        u"INSERT INTO stamm (%1) VALUES (%2)"_s.arg(spalten.join(u", "_s), platzhalter.join(u", "_s)), werte);
    // Contact 43 shares none of the personal texts, so a change to this contact would show that an
    // operation reached too far.
    db->exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname) VALUES (43, 'Anders', 'Eva')"_s);
    const QString wer = name + u", Hans"_s;
    db->exec(
        u"INSERT INTO Rechnung (Nummerkomplett, Kundennummer, Nachname, Vorname, Email, AdresseBild) VALUES"
        " ('R1', 42, :n, 'Hans', :m, :a), ('R2', 43, 'Anders', 'Eva', NULL, NULL)"_s,
        { { u"n"_s, name }, { u"m"_s, mail }, { u"a"_s, u"Herrn\r\nHans "_s + name } });
    // The first name is null on purpose; loeschmarkierung() checks that it is still null
    // afterwards. The name also stands inside the subject and the note, where it has to be found
    // within a longer text.
    db->exec(
        u"INSERT INTO TermineNeu (UID, Referenz, Nachname, Vorname, Betreff, TerminNotiz, TerminArt) VALUES"
        " ('{U1}', 42, :n, NULL, :b, 'Anruf bei ' || :n, 1)"_s,
        { { u"n"_s, name }, { u"b"_s, u"Wiedervorlage "_s + wer } });
    db->exec(u"INSERT INTO Letter (ID, Referenz, AdresseBild, Anrede, Betreff, Haupttext) VALUES"
             " (5, 42, :a, :an, 'Ihr Vertrag', :t)"_s,
        { { u"a"_s, u"Herrn "_s + name }, { u"an"_s, u"Sehr geehrter Herr "_s + name },
            { u"t"_s, u"Lieber "_s + wer } });
    // The call and mail tables are given the contact key as the text '42', the tables above as the
    // number 42. The operations must find the rows in both forms.
    db->exec(
        u"INSERT INTO FritzBoxAnrufe (ID, Kundennummer, Rufnummer, Teilnehmer, Notiz) VALUES (5, '42', :t, :w, 'x')"_s,
        { { u"t"_s, telefon }, { u"w"_s, wer } });
    db->exec(
        u"INSERT INTO AnrufProtokoll (ID, Kundennummer, Telefonnummer, Teilnehmer) VALUES (5, '42', :t, :w)"_s,
        { { u"t"_s, telefon }, { u"w"_s, wer } });
    db->exec(u"INSERT INTO EmailEingang (ID, Kundennummer, EmailFrom, EmailFromName, EmailTo, EmailBetreff, "
             u"EmailBody, MSG)"
             " VALUES (5, '42', :m, :w, 'berater@example.org', :w, :w, :m)"_s,
        { { u"m"_s, mail }, { u"w"_s, wer } });
    db->exec(u"INSERT INTO Email (ID, Kundennummer, EmailFrom, EmailTo, EmailBetreff, EmailBody, MSG)"
             " VALUES (5, '42', 'berater@example.org', :m, :w, :w, :m)"_s,
        { { u"m"_s, mail }, { u"w"_s, wer } });
    db->exec(
        u"INSERT INTO abschl (Nummer, Referenz, Nachname, Vorname, DDepotinhaber) VALUES (7, 42, :n, 'Hans', :w)"_s,
        { { u"n"_s, name }, { u"w"_s, wer } });
    db->exec(
        u"INSERT INTO leistungen (ID, Referenz, Nachname, Vorname, Versicherungsnehmer, Bemerkung) VALUES"
        " (5, 42, :n, 'Hans', :w, '')"_s,
        { { u"n"_s, name }, { u"w"_s, wer } });
    // The phone index and the birthday register are built from the stored row, so the contact is
    // read back after the insert. The function wert refers to this dataset, which therefore has to
    // stay open until both calls are done.
    db::QueryDataset kontakt(db);
    kontakt.setSql(u"SELECT * FROM stamm WHERE Referenz = 42"_s);
    kontakt.open();
    const Kontaktwert wert = [&](const QString &spalte) { return kontakt.value(spalte); };
    telefonnummernRegistrieren(*db, kontakttelefone(wert));
    geburtstageSchreiben(*db, wert, QDate(2026, 12, 18));
}

// Every row of the touched tables as text; stamm without the columns the operations set on purpose.
QStringList pseudoBestand(db::Connection &db)
{
    QStringList zeilen;
    // Each query has a fixed order. Without one a database may return rows in another sequence
    // after an update, and equal contents would look different.
    const QStringList abfragen { u"SELECT * FROM stamm ORDER BY Referenz"_s,
        u"SELECT * FROM Rechnung ORDER BY Nummerkomplett"_s, u"SELECT * FROM TermineNeu ORDER BY UID"_s,
        u"SELECT * FROM Letter ORDER BY ID"_s, u"SELECT * FROM FritzBoxAnrufe ORDER BY ID"_s,
        u"SELECT * FROM AnrufProtokoll ORDER BY ID"_s, u"SELECT * FROM EmailEingang ORDER BY ID"_s,
        u"SELECT * FROM Email ORDER BY ID"_s, u"SELECT * FROM abschl ORDER BY Nummer"_s,
        u"SELECT * FROM leistungen ORDER BY ID"_s, u"SELECT * FROM Telefonnummern ORDER BY Telefonnummer"_s,
        u"SELECT * FROM Geburtsdaten ORDER BY Referenz"_s };
    // Written in lower case because the engines report column names in different case; the
    // comparison below lowers the reported name too. The names are left out of every table queried
    // here, not just stamm, so a change in an equally named column elsewhere goes unnoticed.
    const QStringList absichtlich { u"keinnewsletter"_s, u"googleid"_s, u"nichtinlisteanzeigen"_s,
        u"pseudonymisiert"_s, u"gebguid"_s };
    for (const QString &sql : abfragen) {
        QSqlQuery abfrage = db.exec(sql);
        while (abfrage.next()) {
            QStringList werte;
            for (int i = 0; i < abfrage.record().count(); ++i)
                if (!absichtlich.contains(abfrage.record().fieldName(i).toLower()))
                    werte << abfrage.record().fieldName(i) + u'='
                            + (abfrage.isNull(i) ? u"∅"_s : abfrage.value(i).toString());
            zeilen << werte.join(u'|');
        }
    }
    return zeilen;
}

// Every text column of every table that still holds one of the texts: "table.column".
QStringList pseudoFundstellen(db::Connection &db, const QStringList &texte)
{
    QStringList funde;
    for (const QString &tabelle : db.tables()) {
        for (const db::ColumnInfo &spalte : db.liveTable(tabelle).columns) {
            // Numbers and dates are skipped; they cannot hold the texts searched for.
            if (spalte.type != db::ColumnType::Text && spalte.type != db::ColumnType::Memo)
                continue;
            for (const QString &text : texte) {
                // Counts the rows that contain the text anywhere, so "4711815" also finds "0221
                // 4711815". A percent sign or underscore in a text would act as a wildcard. SQLite
                // ignores the case of ASCII letters in LIKE and PostgreSQL does not, so hits can
                // differ between the engines.
                const int anzahl
                    = db.scalar(u"SELECT COUNT(*) FROM %1 WHERE CAST(%2 AS TEXT) LIKE :t"_s.arg(
                                    db.quoteIdentifier(tabelle), db.quoteIdentifier(spalte.name)),
                            { { u"t"_s, u"%"_s + text + u"%"_s } })
                          .toInt();
                if (anzahl > 0)
                    funde << tabelle + u'.' + spalte.name;
            }
        }
    }
    // A column that holds both the name and the mail address is found once for each text but
    // listed once.
    funde.removeDuplicates();
    return funde;
}

// Returns the message with which the step was refused, or an empty text if it went through. Other
// exceptions are not caught, so a database error is not mistaken for a refusal.
QString pseudoAblehnung(const std::function<void()> &schritt)
{
    try {
        schritt();
    } catch (const db::ValidationError &fehler) {
        return fehler.message();
    }
    return QString();
}

} // namespace pseudonymtest

using namespace pseudonymtest;

class TestPseudonymisierung : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        test::prepareEnvironment();
        // The recorder is set once and not cleared between the tests, so the checks in fenster()
        // look at the last entry.
        setzeMeldungen(&m_meldungen);
    }

    // Characters from the blank to 'z' are shifted; umlauts, braces and control characters stay
    // and draw nothing; decoding gives the text back.
    void coder()
    {
        QCOMPARE(myCoder(u"A"_s, 1, true), u"C"_s);
        // The brace is the first character after 'z', so nothing in this text lies in the shifted
        // range and the seed makes no difference.
        QCOMPARE(myCoder(u"äöü{|}~ß\r\n"_s, 77, true), u"äöü{|}~ß\r\n"_s);
        // The text starts with a blank and ends with 'z', the two ends of the shifted range, so
        // decoding must also be right where a shift runs over the edge.
        const QString text = u" Hans-Jürgen Brötzmann, 0221/4711 z"_s;
        const QString codiert = myCoder(text, 32766, true);
        // Coding keeps the length, so a coded value still fits the column it came from.
        QCOMPARE(codiert.size(), text.size());
        QVERIFY(codiert != text);
        QCOMPARE(myCoder(codiert, 32766, false), text);
        // Decoding relies on this: the same seed must give the same shifts each time.
        QCOMPARE(myCoder(text, 5, true), myCoder(text, 5, true));
        const QString seed = seedVerschluesseln(4711, u"0123456789abcdef"_s);
        QCOMPARE(seed.size(), 64);
        QCOMPARE(seed, seed.toUpper());
        QCOMPARE(seedEntschluesseln(seed, u"0123456789abcdef"_s), 4711);
        // A wrong key must raise an error. A wrong number returned in its place would decode the
        // contact into nonsense without notice.
        QVERIFY_THROWS_EXCEPTION(Error, seedEntschluesseln(seed, u"fedcba9876543210"_s));
        // The log contains a '|', which also separates name and value in the stored text. Reading
        // must therefore split each line at the first one and keep "x|y" whole.
        const TPseudoListR satz { u"42"_s, seed, u"ich"_s, u"18.12.2026 09:30:00"_s,
            u" / Verschlüsselt x|y"_s };
        const QString gespeichert = pseudoText(satz);
        QVERIFY(gespeichert.startsWith(u"Kundennummer|42\r\nCodierung|"_s));
        QVERIFY(gespeichert.endsWith(u"\r\n"_s));
        QCOMPARE(pseudoLesen(gespeichert).Protokoll, satz.Protokoll);
        QCOMPARE(pseudoLesen(gespeichert).Codierung, seed);
    }

    void rundlauf_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Pseudonymise, then restore: every column of every touched row is back exactly; while
    // pseudonymised the person's name, phone and mail are nowhere in clear.
    void rundlauf()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        pseudoKontaktAnlegen(db);
        const QStringList vorher = pseudoBestand(*db);
        // Proves that the search finds the name while it is still there; without this, the empty
        // result after coding would show nothing.
        QVERIFY(
            pseudoFundstellen(*db, { name }).contains(u"Telefonnummern.Teilnehmer"_s, Qt::CaseInsensitive));

        const Pseudoergebnis erst = pseudonymisieren(db, u"42"_s, pseudoUmgebung());
        QVERIFY(erst.ausgefuehrt);
        QVERIFY(erst.datensatz.contains(u"Username|Prüferin\r\n"_s));
        QVERIFY(erst.protokoll.contains(u"leistungen"_s));
        QCOMPARE(erst.protokoll.constLast(),
            u"Prüfen Sie bitte auch, ob im Dokumentarchiv Informationen gelöscht werden müssen."_s);
        // The number is also searched without its area code and blank, because the phone index or
        // a log may hold it in another notation.
        QCOMPARE(pseudoFundstellen(*db, { name, telefon, mail, u"4711815"_s }), QStringList());
        // The value " Hans  Jürgen" has 1 + 4 + 2 + 6 = 13 characters, so neither the leading nor
        // the double blank has been trimmed.
        QCOMPARE(db->scalar(u"SELECT Vorname FROM stamm WHERE Referenz = 42"_s).toString().size(), 13);
        // Null stays null while the contact is coded, so restoring does not turn it into an empty
        // text.
        QVERIFY(db->scalar(u"SELECT Kind5 FROM stamm WHERE Referenz = 42"_s).isNull());
        QVERIFY(db->scalar(u"SELECT NichtInListeAnzeigen FROM stamm WHERE Referenz = 42"_s).toBool());
        // The stored record has room for one seed. Coding the coded text again under another seed
        // would lose the first one, so the second call is refused.
        QCOMPARE(pseudoAblehnung([&] { pseudonymisieren(db, u"42"_s, pseudoUmgebung()); }),
            u"Dieser Kontakt ist bereits pseudonymisiert, Vorgang wird abgebrochen"_s);
        QCOMPARE(pseudoAblehnung([&] { alsGeloeschtMarkieren(db, u"42"_s, pseudoUmgebung()); }),
            u"Dieser Kontakt ist pseudonymisiert, bitte erst die Verschlüsselung aufheben, Vorgang wird abgebrochen"_s);

        const Pseudoergebnis zurueck = wiederherstellen(db, u"42"_s, pseudoUmgebung());
        // An empty Codierung is what is left in the record of a restored contact, while its log is
        // kept.
        QVERIFY(zurueck.datensatz.contains(u"Codierung|\r\n"_s));
        // The snapshot includes the phone index and the birthday register, so these have to be
        // rebuilt as they were before.
        QCOMPARE(pseudoBestand(*db), vorher);
        QCOMPARE(pseudoAblehnung([&] { wiederherstellen(db, u"42"_s, pseudoUmgebung()); }),
            u"Dieser Kontakt ist nicht pseudonymisiert, Vorgang wird abgebrochen"_s);

        // Codes the contact a third time in its history, now with another seed. The log must hold
        // all three operations in order, and the stored seed must be 999 and not the 12345 of the
        // first pass.
        pseudonymisieren(db, u"42"_s, pseudoUmgebung(999));
        const TPseudoListR satz
            = pseudoLesen(db->scalar(u"SELECT Pseudonymisiert FROM stamm WHERE Referenz = 42"_s).toString());
        QCOMPARE(satz.Protokoll,
            u" / Verschlüsselt 18.12.2026 09:30:00 Prüferin / Entschlüsselt 18.12.2026 09:30:00 Prüferin"
            " / Verschlüsselt 18.12.2026 09:30:00 Prüferin"_s);
        QCOMPARE(seedEntschluesseln(satz.Codierung, pseudoUmgebung().aesSchluessel), 999);
    }

    void loeschmarkierung_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // After deletion marking no text column of the database holds the person's name, phone or mail;
    // the other contact is untouched.
    void loeschmarkierung()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        pseudoKontaktAnlegen(db);
        // Here the user answers no. The operation must report that it did not run and leave the
        // name in place, which has to be checked before the real run removes it.
        QVERIFY(!alsGeloeschtMarkieren(db, u"42"_s, pseudoUmgebung(1, false)).ausgefuehrt);
        QCOMPARE(db->scalar(u"SELECT Nachname FROM stamm WHERE Referenz = 42"_s).toString(), name);
        const Pseudoergebnis ergebnis = alsGeloeschtMarkieren(db, u"42"_s, pseudoUmgebung());
        QVERIFY(ergebnis.ausgefuehrt);
        QVERIFY(ergebnis.protokoll.contains(u"Telefonnummern gelöscht"_s));
        // The second part of the first name is searched as well, since the full first name with
        // its extra blanks would hardly match a trace of it elsewhere.
        QCOMPARE(pseudoFundstellen(*db, { name, telefon, mail, u"4711815"_s, u"Jürgen"_s }), QStringList());
        // Kind5 was null. Marking overwrites even empty columns of the contact, whereas the null
        // first name in TermineNeu stays null.
        QCOMPARE(db->scalar(u"SELECT Kind5 FROM stamm WHERE Referenz = 42"_s).toString(), u"GELOESCHT"_s);
        QCOMPARE(db->scalar(u"SELECT Nachname FROM stamm WHERE Referenz = 43"_s).toString(), u"Anders"_s);
        QCOMPARE(db->scalar(u"SELECT Nachname FROM Rechnung WHERE Nummerkomplett = 'R2'"_s).toString(),
            u"Anders"_s);
        QVERIFY(db->scalar(u"SELECT Vorname FROM TermineNeu WHERE UID = '{U1}'"_s).isNull());
        // Rows of the call list are removed completely, not overwritten.
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM FritzBoxAnrufe"_s).toInt(), 0);
    }

    // Keys that do not name a contact exactly, and a failure half-way that leaves everything.
    void schluesselUndFehler()
    {
        auto db = neueHauptdatenbank(false, u"pseudoschluessel"_s);
        pseudoKontaktAnlegen(db);
        // The key must match as text: "042" and " 42" have the numeric value 42 but are refused,
        // so a slip in typing does not hit a contact by chance. "99" is well formed but names no
        // contact.
        for (const QString &eingabe : { u"042"_s, u" 42"_s, u"42 "_s, u"4x"_s, u""_s, u"99"_s })
            QCOMPARE(pseudoAblehnung([&] { pseudonymisieren(db, eingabe, pseudoUmgebung()); }),
                u"Die Referenznummer konnte nicht gefunden werden, Vorgang wird abgebrochen"_s);
        QCOMPARE(pseudoAblehnung([&] { wiederherstellen(db, u"042"_s, pseudoUmgebung()); }),
            u"Die Kontaktnummer konnte nicht gefunden werden, Vorgang wird abgebrochen"_s);
        // Taken after the refused calls and before the trigger is set; the failing run below must
        // leave exactly this state.
        const QStringList vorher = pseudoBestand(*db);
        // A trigger that refuses the contact row's update makes the last step fail.
        db->exec(
            u"CREATE TRIGGER sperre BEFORE UPDATE ON stamm BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"_s);
        QVERIFY_THROWS_EXCEPTION(db::DbError, pseudonymisieren(db, u"42"_s, pseudoUmgebung()));
        // The related tables were already changed when the contact row failed, so equality shows
        // that they were rolled back with it.
        QCOMPARE(pseudoBestand(*db), vorher);
    }

    // The window asks for the key, shows the record and the work log.
    void fenster()
    {
        auto db = neueHauptdatenbank(false, u"pseudofenster"_s);
        pseudoKontaktAnlegen(db);
        TPseudonymisierung fenster(db);
        QString eingabe = u"42"_s;
        // Stands in for the input box, which would wait for a user. This function and umgebung
        // must both be set before the first click method is called.
        fenster.schluesselErfragen
            = [&](const QString &, const QString &) { return std::optional<QString>(eingabe); };
        fenster.umgebung = [] { return pseudoUmgebung(); };
        fenster.show();
        fenster.BtnEncryptClick();
        QVERIFY(fenster.Memo1()->toPlainText().contains(u"Kundennummer|42"_s));
        QVERIFY(fenster.Memo2()->toPlainText().contains(u"Rechnung"_s));
        QCOMPARE(
            m_meldungen.entries().constLast().text, u"Verschlüsselung/Pseudonymisierung abgeschlossen"_s);
        // The same key again: the window has to turn the refusal into a message and not let the
        // exception escape.
        fenster.BtnEncryptClick();
        QCOMPARE(m_meldungen.entries().constLast().text,
            u"Dieser Kontakt ist bereits pseudonymisiert, Vorgang wird abgebrochen"_s);
        // Saved while the contact is still coded, so the picture shows the record and the log; no
        // check uses it.
        fenster.grab().save(test::homeDir() + u"pseudonymisierung.png"_s);
        fenster.BtnDeCryptClick();
        QCOMPARE(m_meldungen.entries().constLast().text, u"Verschlüsselung/Pseudonymisierung aufgehoben"_s);
    }

private:
    // setzeMeldungen() is given a pointer to this object, so it has to live as long as the tests
    // run.
    RecordingMessageSink m_meldungen;
};

// Starts a QApplication, which fenster() needs for its window, and runs the private slots in the
// order of their declaration.
QTEST_MAIN(TestPseudonymisierung)
#include "tst_pseudonymisierung.moc"
