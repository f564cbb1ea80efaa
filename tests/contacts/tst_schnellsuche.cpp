/*
 * Tests the quick search on two levels: the statement that schnellsuche::bauen() makes from
 * profile, fields and text, and the TErgebnisSchnellsuche window that runs it. Statement tests
 * fill a database, run the Anfrage through treffer() or referenzen() and, where the way to the
 * rows matters, read plan() to see which index serves it. Further tests damage or change the
 * search index and check that it is repaired or follows. Window tests depend on the globals pw(),
 * GF and ErgebnisSchnellsuche, and where a window searches, vorbereiten() has to come before
 * btnstartClick().
 */
#include "../core/programmfixturen.h"
#include "contacts/ergebnisschnellsuche.h"
#include "contacts/schnellsuchabfrage.h"
#include "core/common/gf.h"
#include "core/common/gitterlayout.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "dbadmin/kontaktsuchindex.h"
#include "dbadmin/kontaktsuchmuster.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"
#include "platform/db/sqlitefold.h"
#include "platform/db/values.h"
#include "platform/ini/inifile.h"
#include "testenv.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QSemaphore>
#include <QPushButton>
#include <QSqlRecord>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <thread>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;

namespace {

using Verbindung = std::shared_ptr<Connection>;

// An aggregate filled by position: { 3, name, first name, {}, {}, phone } skips two fields. The
// defaults let a test stop after the surname. A new field therefore belongs at the end, or the
// existing lists would fill the wrong members.
struct Kontakt
{
    int referenz;
    QString nachname;
    QString vorname = {};
    QString namenzeile2 = {};
    QString lebenspartner = {};
    QString telefonMobil = {};
};

// Inserts one contact. The customer number is derived from the key, so contact 3 gets K3, and
// tests that search for "k3" rely on that. A test needing another number sets it with an UPDATE
// afterwards.
void kontaktAnlegen(Connection &db, const Kontakt &k)
{
    db.exec(u"INSERT INTO stamm (Referenz, Kundennummer, Nachname, Vorname, Namenzeile2, "
            u"NachnameLebenspartner, TelefonMobil) VALUES (:r, :k, :n, :v, :z, :l, :m)"_s,
        { { u"r"_s, double(k.referenz) }, { u"k"_s, u"K%1"_s.arg(k.referenz) }, { u"n"_s, k.nachname },
            { u"v"_s, k.vorname }, { u"z"_s, k.namenzeile2 }, { u"l"_s, k.lebenspartner },
            { u"m"_s, k.telefonMobil } });
}

// A few contacts whose names show the matching rules, plus postal and bank codes.
void suchdatenAnlegen(Connection &db)
{
    // Each contact stands for one rule: 1 and 2 differ in case only, 3 has the name inside a word,
    // 5 and 6 hold it in a further field only, and 4, 7 and 8 carry an apostrophe, a backslash and
    // a special sign. Many expected lists below name these keys, so a change here reaches far.
    const QList<Kontakt> kontakte {
        { 1, u"Müller"_s, u"Hans"_s }, { 2, u"MÜLLER"_s, u"Eva"_s },
        { 3, u"Schmidt-Müller"_s, u"Jo"_s, {}, {}, u"0171-5550"_s }, { 4, u"O'Brien"_s, u"Sean"_s },
        { 5, u"Mayer"_s, u"Ulrike"_s, u"Müllerei GmbH"_s }, { 6, u"Zander"_s, u"Kai"_s, {}, u"Müllerová"_s },
        { 7, u"Back\\slash"_s, u"Bea"_s },
        { 8, u"\u212Aelvin"_s, u"Kurt"_s }, // Kelvin sign: its lower case is the ASCII k
    };
    for (const Kontakt &k : kontakte)
        kontaktAnlegen(db, k);
    // Only D gets a country row. The code 1010 of Wien refers to A, which has none, so a search
    // that joins the countries must leave it out.
    db.exec(u"INSERT INTO Laender (Laenderkuerzel, Land) VALUES ('D', 'Deutschland')"_s);
    const QList<QStringList> plz { { u"80331"_s, u"München"_s, u"D"_s }, { u"80335"_s, u"München"_s, u"D"_s },
        { u"1010"_s, u"Wien"_s, u"A"_s } };
    for (const QStringList &zeile : plz)
        db.exec(u"INSERT INTO PLZ (PLZGUID, PLZ, Ort, Laenderkuerzel) VALUES (:g, :p, :o, :l)"_s,
            { { u"g"_s, kalvero::db::newGuid() }, { u"p"_s, zeile.at(0) }, { u"o"_s, zeile.at(1) },
                { u"l"_s, zeile.at(2) } });
    db.exec(u"INSERT INTO BLZ (BLZGUID, Bankleitzahl, BankBezeichnung, BIC, Ort) "
            u"VALUES (:g, 70150000, 'Stadtsparkasse München', 'SSKMDEMMXXX', 'München')"_s,
        { { u"g"_s, kalvero::db::newGuid() } });
}

// The first column of every row of the search, as text, in the order of the statement.
QStringList treffer(Connection &db, const schnellsuche::Anfrage &anfrage, const QString &spalte)
{
    QSqlQuery abfrage = db.exec(anfrage.sql, anfrage.parameter);
    // A column missing from the result gives -1, and the loop would then collect empty strings
    // instead of stopping, so a wrong name shows up as a failed comparison.
    const int index = abfrage.record().indexOf(spalte); // ignores case
    QStringList werte;
    while (abfrage.next())
        werte << abfrage.value(index).toString();
    return werte;
}

// The statement with its values written in, for EXPLAIN (PostgreSQL prepares no EXPLAIN).
QString mitWerten(const schnellsuche::Anfrage &anfrage)
{
    // Every value is written as a quoted text with its apostrophes doubled: o'b becomes 'o''b'.
    // Names of equal length need no order, since neither can be the beginning of the other.
    QString sql = anfrage.sql;
    QStringList namen = anfrage.parameter.keys();
    // Longer names first, so that :namevon is not taken for :name...
    std::sort(
        namen.begin(), namen.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &name : namen)
        sql.replace(
            u':' + name, u"'"_s + anfrage.parameter.value(name).toString().replace(u"'"_s, u"''"_s) + u"'"_s);
    return sql;
}

// The plan of a search. PostgreSQL plans a table of a few rows as a scan whatever indexes
// it has; with scans (and, ohneIndexlauf, index walks in order) switched off it shows which index
// can serve the statement.
QString plan(Connection &db, const schnellsuche::Anfrage &anfrage, bool ohneIndexlauf = false)
{
    // Walks of an index in order include the index-only ones (the contact list's index holds the
    // surname too).
    const QStringList schalter = ohneIndexlauf
        ? QStringList { u"enable_seqscan"_s, u"enable_indexscan"_s, u"enable_indexonlyscan"_s }
        : QStringList { u"enable_seqscan"_s };
    // The switches only make a kind of scan very costly; PostgreSQL still uses it if nothing else
    // can answer. A "Seq Scan" left in the plan therefore means that no index serves the
    // statement.
    if (db.sqldb()) {
        for (const QString &name : schalter)
            db.exec(u"SET %1 = off"_s.arg(name));
    }
    QSqlQuery abfrage = db.exec(db.pick(u"EXPLAIN QUERY PLAN "_s, u"EXPLAIN "_s) + mitWerten(anfrage));
    QStringList zeilen;
    // PostgreSQL's plan has a single text column. SQLite's EXPLAIN QUERY PLAN returns id, parent,
    // an unused column and the detail, hence index 3.
    while (abfrage.next())
        zeilen << abfrage.value(db.sqldb() ? 0 : 3).toString();
    // SET holds for the whole session. Without the reset, later searches of the same test would be
    // planned under the changed settings.
    if (db.sqldb()) {
        for (const QString &name : schalter)
            db.exec(u"RESET %1"_s.arg(name));
    }
    return zeilen.join(u'\n');
}

// A plan that reads every contact: SQLite scans `stamm`, PostgreSQL reads it in sequence.
bool liestAlleKontakte(const QString &plan)
{
    // The word boundary keeps "SCAN stammsuche" from counting. A walk under an alias, such as
    // "SCAN k", is not caught either, and a test that forbids it has to check for it separately.
    static const QRegularExpression sqliteScan(u"(^|\\n)SCAN stamm\\b"_s);
    return plan.contains(sqliteScan) || plan.contains(u"Seq Scan"_s);
}

// An SQLite plan that sorts every match.
bool sortiertAlleTreffer(const QString &plan)
{
    // SQLite writes "USE TEMP B-TREE FOR ..." when it has to sort. PostgreSQL words this
    // differently, so the answer means something for SQLite plans only.
    return plan.contains(u"TEMP B-TREE"_s);
}

// The keys in the order of the statement. Each goes through double and formatKey(), so that a key
// comes out as "1" however the engine writes the number. Callers sort the list where only the set
// counts.
QStringList referenzen(Connection &db, const schnellsuche::Anfrage &anfrage)
{
    QStringList werte = treffer(db, anfrage, u"Referenz"_s);
    for (QString &wert : werte)
        wert = kalvero::db::formatKey(wert.toDouble());
    return werte;
}

const QStringList telefonfelder { u"TelefonPrivat"_s, u"TelefonGeschaeftlich"_s, u"TelefonMobil"_s,
    u"TelefonAuto"_s };

// The keys that a phone fragment anywhere in the four phone columns finds, sorted.
QStringList telefonsuche(Connection &db, const QString &fragment)
{
    QStringList gefunden
        = referenzen(db, schnellsuche::bauen(db, u"SucheTelefon"_s, telefonfelder, fragment, false));
    // Sorted as text, so "22" comes before "4". Expected lists have to be written in that order.
    std::sort(gefunden.begin(), gefunden.end());
    return gefunden;
}

// The surname has to stay first: leererSuchtext() takes everything from index 1 on as the further
// fields.
const QStringList kontaktfelder { u"Nachname"_s, u"Kundennummer"_s, u"Vorname"_s, u"Namenzeile2"_s,
    u"NachnameLebenspartner"_s };

// The shared routines for the length of a test; the quick search's dialog of the test goes too.
struct Routinen
{
    // The path is read from pw() at this moment, so init() must have set it before a Routinen is
    // made.
    Routinen()
        : gf(pw().programmpfad)
    {
        GF = &gf;
    }
    // Deletes whatever dialog the global points to; null is fine. It must not point to a dialog
    // owned elsewhere, for example by a unique_ptr, or that one would be destroyed twice.
    ~Routinen()
    {
        GF = nullptr;
        delete ErgebnisSchnellsuche;
    }
    Routinen(const Routinen &) = delete;
    Routinen &operator=(const Routinen &) = delete;

    TGF gf;
};

void suchfelderSetzen(const QString &feld1, const QStringList &weitere = {})
{
    // value() gives an empty string beyond the end of the list, so fields that a test does not
    // name are cleared rather than kept from an earlier test. Only the first four further fields
    // are taken.
    pw().suchfeld1 = feld1;
    pw().suchfeld2 = weitere.value(0);
    pw().suchfeld3 = weitere.value(1);
    pw().suchfeld4 = weitere.value(2);
    pw().suchfeld5 = weitere.value(3);
}

// The label is found by its object name and used unchecked, so renaming it in the window would
// crash the tests here.
QString ergebnistext(const TErgebnisSchnellsuche &dialog)
{
    return dialog.findChild<QLabel *>(u"labelErgebnis"_s)->text();
}

// Takes the first table view found among the dialog's children, which works as long as the dialog
// has just one.
QTableView &gitter(const TErgebnisSchnellsuche &dialog)
{
    return *dialog.findChild<QTableView *>();
}

// Acts on the dialog of the running call once its first search has run.
void nachErsterSuche(const std::function<void(TErgebnisSchnellsuche &)> &handeln)
{
    // The timer fires in the event loop of the modal dialog, so this has to be called before the
    // call that opens it, which returns only when the dialog closes. The handler is copied,
    // because this function has long returned by then.
    QTimer::singleShot(0, [handeln] {
        // The global is read when the timer fires, since the dialog does not exist yet when the
        // timer is set. The connection runs once only, so further searches in the same dialog do
        // not start the handler again.
        TErgebnisSchnellsuche *dialog = ErgebnisSchnellsuche;
        QVERIFY(dialog);
        // Queued: the grid lays out its new rows before the handler clicks on them.
        QObject::connect(
            dialog, &TErgebnisSchnellsuche::gesucht, dialog, [dialog, handeln] { handeln(*dialog); },
            Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    });
}

// A contact a search must find: its surname and key.
struct Namenszeile
{
    QString name;
    int referenz;
};

// The keys of the first page of matches in the list's name order: case-blind name, then the
// name as written, then the key.
QStringList ersteInNamensfolge(QList<Namenszeile> passend)
{
    // Compares by character code, not by German rules. "MÜLLERa" and "Müllera" are equal in lower
    // case, so the second step puts the one with the capital Ü first. Identical names fall through
    // to the key.
    std::sort(passend.begin(), passend.end(), [](const Namenszeile &a, const Namenszeile &b) {
        if (a.name.toLower() != b.name.toLower())
            return a.name.toLower() < b.name.toLower();
        if (a.name != b.name)
            return a.name < b.name;
        return a.referenz < b.referenz;
    });
    QStringList erste;
    // Cut to the row limit of the search. With fewer matches, all of them are returned.
    for (qsizetype i = 0; i < qMin(passend.size(), qsizetype(schnellsuche::hoechstzeilen)); ++i)
        erste << QString::number(passend.at(i).referenz);
    return erste;
}

} // namespace

class TestSchnellsuche : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void init()
    {
        // A folder of its own per test function and data row, so that INI files written by one row
        // cannot change the next. Tests without data have an empty tag. Blanks in the tag become
        // underscores.
        pw().programmpfad = kalvero::test::freshDir(
                                u"programm_%1_%2"_s.arg(QString::fromLatin1(QTest::currentTestFunction()),
                                    QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_')))
            + u'/';
        // Both INI paths are built from the new folder and have to be set after it.
        pw().fensterIni = pw().programmpfad + u"ostrelform.ini"_s;
        pw().gitterIni = pw().programmpfad + u"OSTRELGRD.INI"_s;
    }

    void cleanup()
    {
        // Dialogs given up with deleteLater() go only when such events are delivered. Doing it
        // here keeps them from living on into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void suchregeln_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("profil");
        QTest::addColumn<QStringList>("felder");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("nurAmAnfang");
        QTest::addColumn<QString>("spalte");
        QTest::addColumn<QStringList>("erwartet");

        const QString adressen = u"SucheAdressen"_s;
        const QStringList nachname { u"Nachname"_s };
        const QString ref = u"Referenz"_s;
        for (const bool postgres : { false, true }) {
            // Starts a row with the engine already filled in; the caller appends the remaining
            // columns in their declared order. The return type must be spelled out, because a
            // deduced one would drop the reference and try to copy the QTestData.
            const auto zeile = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", postgres ? "postgres" : "sqlite", name) << postgres;
            };
            zeile("Umlaut klein findet groß, nur am Anfang")
                << adressen << nachname << u"müller"_s << true << ref << QStringList { u"2"_s, u"1"_s };
            zeile("Umlaut groß findet klein")
                << adressen << nachname << u"MÜL"_s << true << ref << QStringList { u"2"_s, u"1"_s };
            zeile("ohne Anfang auch im Wort") << adressen << nachname << u"müller"_s << false << ref
                                              << QStringList { u"2"_s, u"1"_s, u"3"_s };
            // 5 matches through its second name line and 6 through its partner's surname, while 3
            // has the text inside its surname.
            zeile("weitere Felder, irgendwo") << adressen << kontaktfelder << u"müller"_s << false << ref
                                              << QStringList { u"2"_s, u"5"_s, u"1"_s, u"3"_s, u"6"_s };
            // Compared with the row above, 3 is missing: "Schmidt-Müller" does not begin with the
            // text, and none of its further fields does.
            zeile("weitere Felder, am Anfang") << adressen << kontaktfelder << u"müller"_s << true << ref
                                               << QStringList { u"2"_s, u"5"_s, u"1"_s, u"6"_s };
            // The same column named twice in different case must neither fail nor return a contact
            // twice.
            zeile("Nachname zweimal, am Anfang")
                << adressen << QStringList { u"Nachname"_s, u"nachname"_s } << u"müller"_s << true << ref
                << QStringList { u"2"_s, u"1"_s };
            zeile("Apostroph wörtlich")
                << adressen << nachname << u"o'b"_s << true << ref << QStringList { u"4"_s };
            zeile("Unterstrich ist Platzhalter")
                << adressen << nachname << u"m_ller"_s << true << ref << QStringList { u"2"_s, u"1"_s };
            // With the open end added the pattern is m%er%, which also fits "mayer": m, then "ay",
            // then er.
            zeile("Prozent ist Platzhalter")
                << adressen << nachname << u"m%er"_s << true << ref << QStringList { u"2"_s, u"5"_s, u"1"_s };
            zeile("Backslash wörtlich")
                << adressen << nachname << u"back\\s"_s << true << ref << QStringList { u"7"_s };
            // The sign U+212A becomes a plain k in lower case, so "kel" has to find a name that
            // does not begin with an ASCII k.
            zeile("Kelvinzeichen am Anfang")
                << adressen << nachname << u"kel"_s << true << ref << QStringList { u"8"_s };
            zeile("Kelvinzeichen im Wort")
                << adressen << nachname << u"lvi"_s << false << ref << QStringList { u"8"_s };
            zeile("kein Treffer") << adressen << nachname << u"xyz"_s << false << ref << QStringList {};
            zeile("Kundennummer am Anfang") << adressen << QStringList { u"Kundennummer"_s } << u"k3"_s
                                            << true << ref << QStringList { u"3"_s };
            zeile("Telefonfragment") << u"SucheTelefon"_s
                                     << QStringList { u"TelefonPrivat"_s, u"TelefonGeschaeftlich"_s,
                                            u"TelefonMobil"_s, u"TelefonAuto"_s }
                                     << u"555"_s << false << ref << QStringList { u"3"_s };
            // Two fields are searched here: "80" begins both Munich codes but no place name.
            zeile("Postleitzahl nur mit bekanntem Land")
                << u"SuchePLZ"_s << QStringList { u"PLZ"_s, u"Ort"_s } << u"80"_s << true << u"PLZ"_s
                << QStringList { u"80331"_s, u"80335"_s };
            zeile("Ort mit Umlaut") << u"SuchePLZ"_s << QStringList { u"Ort"_s } << u"MÜNCHEN"_s << false
                                    << u"PLZ"_s << QStringList { u"80331"_s, u"80335"_s };
            // The place exists in PLZ, yet its country code A has no row in Laender, so nothing
            // may come back.
            zeile("Ort eines Landes ohne Eintrag") << u"SuchePLZ"_s << QStringList { u"Ort"_s } << u"wien"_s
                                                   << false << u"PLZ"_s << QStringList {};
            // The bank code is inserted as the number 70150000, and the typed "7015" must match
            // the beginning of its digits.
            zeile("Tabellenname, Zahlenfeld")
                << u"BLZ"_s << QStringList { u"Bankleitzahl"_s, u"BankBezeichnung"_s } << u"7015"_s << true
                << u"BIC"_s << QStringList { u"SSKMDEMMXXX"_s };
            zeile("Tabellenname, weiteres Feld")
                << u"BLZ"_s << QStringList { u"Bankleitzahl"_s, u"BankBezeichnung"_s } << u"sparkasse"_s
                << false << u"BIC"_s << QStringList { u"SSKMDEMMXXX"_s };
        }
    }

    void suchregeln()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, profil);
        QFETCH(QStringList, felder);
        QFETCH(QString, text);
        QFETCH(bool, nurAmAnfang);
        QFETCH(QString, spalte);
        QFETCH(QStringList, erwartet);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        const auto db = neueHauptdatenbank(postgres);
        suchdatenAnlegen(*db);

        const schnellsuche::Anfrage anfrage = schnellsuche::bauen(*db, profil, felder, text, nurAmAnfang);
        QStringList werte = treffer(*db, anfrage, spalte);
        // Equal surnames (Müller, MÜLLER) have no order of their own; the set counts.
        if (spalte == u"Referenz"_s) {
            // Only keys are normalised and sorted. Rows of the other profiles keep the statement's
            // order, so for them the comparison below checks the order too.
            for (QString &wert : werte)
                wert = kalvero::db::formatKey(wert.toDouble());
            std::sort(werte.begin(), werte.end());
            std::sort(erwartet.begin(), erwartet.end());
        }
        QCOMPARE(werte, erwartet);
        // The Anfrage hands back the fields as they were given, including a name that was passed
        // twice.
        QCOMPARE(anfrage.felder, felder);
    }

    // A surname prefix is served by the folded-name index and needs no sort. A text anywhere
    // that the trigram index narrows to a few contacts is found through it and sorted; a text
    // of fewer than three characters walks the name index in order on SQLite.
    void namenssucheUeberIndex_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("nurAmAnfang");
        QTest::addColumn<QString>("erwartet");
        QTest::addColumn<bool>("sortiert");
        QTest::addColumn<QStringList>("gefunden");
        // Contact 3 is the difference: its "Müller" stands after the hyphen, so only a search
        // anywhere in the text reaches it.
        const QStringList anfang { u"1"_s, u"2"_s };
        const QStringList irgendwo { u"1"_s, u"2"_s, u"3"_s };
        // "COVERING INDEX" means that the surname search is answered from the index alone, without
        // reading the table's rows.
        QTest::newRow("sqlite, Anfang")
            << false << u"müll"_s << true << u"SEARCH k USING COVERING INDEX ix_stammsuche_namensfolge"_s
            << false << anfang;
        QTest::newRow("sqlite, irgendwo, Trigramme")
            << false << u"müll"_s << false << u"VIRTUAL TABLE INDEX"_s << true << irgendwo;
        // Two characters make no trigram, so every entry of the name index is read. The entries
        // come in name order, which is why no sort is expected.
        QTest::newRow("sqlite, irgendwo, zwei Zeichen")
            << false << u"ül"_s << false << u"SCAN k USING COVERING INDEX ix_stammsuche_namensfolge"_s
            << false << irgendwo;
        QTest::newRow("postgres, Anfang")
            << true << u"müll"_s << true << u"ix_stamm_nachname_gefaltet"_s << false << anfang;
        QTest::newRow("postgres, irgendwo, Trigramme")
            << true << u"müll"_s << false << u"ix_stamm_nachname_teile"_s << true << irgendwo;
    }

    void namenssucheUeberIndex()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, text);
        QFETCH(bool, nurAmAnfang);
        QFETCH(QString, erwartet);
        QFETCH(bool, sortiert);
        QFETCH(QStringList, gefunden);
        const auto db = neueHauptdatenbank(postgres);
        suchdatenAnlegen(*db);
        const auto anfrage
            = schnellsuche::bauen(*db, u"SucheAdressen"_s, { u"Nachname"_s }, text, nurAmAnfang);
        // Without the walk of the name index, PostgreSQL shows which index serves the condition.
        const QString ausgabe = plan(*db, anfrage, sortiert);
        // The plan was taken with sortiert as its switch: only for the trigram row is PostgreSQL
        // kept from walking an index in order, as the prefix row expects exactly such a walk. On
        // SQLite the switch changes nothing.
        QVERIFY2(ausgabe.contains(erwartet, Qt::CaseInsensitive), qPrintable(ausgabe));
        QVERIFY2(!liestAlleKontakte(ausgabe), qPrintable(ausgabe));
        // PostgreSQL sorts the estimated single row of a table this small whatever its indexes.
        if (!postgres)
            QVERIFY2(sortiertAlleTreffer(ausgabe) == sortiert, qPrintable(ausgabe));
        QStringList referenzenGefunden = referenzen(*db, anfrage);
        std::sort(referenzenGefunden.begin(), referenzenGefunden.end());
        QCOMPARE(referenzenGefunden, gefunden);
    }

    // A prefix in the customer number or in the five fields of the main window's first search
    // is served by one index per field; no contact is read that matches in none.
    void praefixUeberIndexJeFeld_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QStringList>("felder");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("erwartet");
        QTest::addColumn<QStringList>("gefunden");
        const QStringList kundennummer { u"Kundennummer"_s };
        QTest::newRow("sqlite, Kundennummer")
            << false << kundennummer << u"k3"_s << QStringList { u"ix_stamm_kundennummer"_s }
            << QStringList { u"3"_s };
        // "MULTI-INDEX OR" is SQLite's plan for conditions joined by OR where each has its own
        // index. All five index names must appear, because a single field without one would force
        // a read of every contact.
        QTest::newRow("sqlite, fünf Felder")
            << false << kontaktfelder << u"MÜLLER"_s
            << QStringList { u"MULTI-INDEX OR"_s, u"ix_stammsuche_namensfolge"_s, u"ix_stamm_kundennummer"_s,
                   u"ix_stamm_vorname"_s, u"ix_stamm_namenzeile2"_s, u"ix_stamm_nachnamelebenspartner"_s }
            << QStringList { u"1"_s, u"2"_s, u"5"_s, u"6"_s };
        QTest::newRow("postgres, Kundennummer")
            << true << kundennummer << u"k3"_s << QStringList { u"ix_stamm_kundennummer_gefaltet"_s }
            << QStringList { u"3"_s };
        // "BitmapOr" is the PostgreSQL counterpart: one bitmap of matching rows per index, united
        // before the table is read.
        QTest::newRow("postgres, fünf Felder")
            << true << kontaktfelder << u"MÜLLER"_s
            << QStringList { u"BitmapOr"_s, u"ix_stamm_nachname_gefaltet"_s,
                   u"ix_stamm_kundennummer_gefaltet"_s, u"ix_stamm_vorname_gefaltet"_s,
                   u"ix_stamm_namenzeile2_gefaltet"_s, u"ix_stamm_nachnamelebenspartner_gefaltet"_s }
            << QStringList { u"1"_s, u"2"_s, u"5"_s, u"6"_s };
    }

    void praefixUeberIndexJeFeld()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QStringList, felder);
        QFETCH(QString, text);
        QFETCH(QStringList, erwartet);
        QFETCH(QStringList, gefunden);
        const auto db = neueHauptdatenbank(postgres);
        suchdatenAnlegen(*db);
        const auto anfrage = schnellsuche::bauen(*db, u"SucheAdressen"_s, felder, text, true);
        // PostgreSQL: without walks of the name index in order, so that the bitmap of every
        // field's index shows.
        const QString ausgabe = plan(*db, anfrage, true);
        for (const QString &teil : erwartet)
            QVERIFY2(ausgabe.contains(teil, Qt::CaseInsensitive), qPrintable(teil + u":\n"_s + ausgabe));
        // "SCAN k " is checked as well, because liestAlleKontakte() does not see a full walk of
        // the search table under its alias. For a prefix such a walk would be a failure too.
        QVERIFY2(!liestAlleKontakte(ausgabe) && !ausgabe.contains(u"SCAN k "_s), qPrintable(ausgabe));
        QStringList referenzenGefunden = referenzen(*db, anfrage);
        std::sort(referenzenGefunden.begin(), referenzenGefunden.end());
        QCOMPARE(referenzenGefunden, gefunden);
    }

    // Every character whose lower case begins with a character below U+0180 is among that
    // character's variants, so the byte-order range of a prefix holds every text that matches it.
    void faltvariantenVollstaendig()
    {
        // Goes through every code point. Surrogates are left out, since they are no characters by
        // themselves.
        for (char32_t code = 0; code <= 0x10FFFF; ++code) {
            if (code >= 0xD800 && code <= 0xDFFF)
                continue;
            const QString zeichen = QString::fromUcs4(&code, 1);
            const QString klein = zeichen.toLower();
            if (klein.isEmpty() || klein.at(0).unicode() >= 0x180)
                continue;
            // The sign must also be a single UTF-16 unit, because the variants are compared unit
            // by unit. For U+212A the lower case is k, so foldVariants('k') must contain it;
            // otherwise a prefix range for k would miss such names.
            QVERIFY2(zeichen.size() == 1 && kalvero::db::foldVariants(klein.at(0)).contains(zeichen.at(0)),
                qPrintable(QString::number(code, 16)));
        }
    }

    // The byte-order ranges of a prefix: one per combination of the leading characters' case
    // variants, the rest bounded by its smallest and largest variants.
    void faltbereiche_data()
    {
        QTest::addColumn<QString>("praefix");
        QTest::addColumn<QStringList>("erwartet");
        // The highest code point. In byte order, a text beginning with the prefix does not sort
        // after the prefix followed by this character, so it serves as the upper bound.
        const QString ende = QString::fromUcs4(U"\U0010FFFF");
        // Digits have no case variants, so a single range is enough.
        QTest::newRow("Ziffern") << u"0500"_s << QStringList { u"0500"_s, u"0500"_s + ende };
        // k has three variants (k, K and the Kelvin sign), while hyphen and digits have one each.
        // That makes three ranges, that is six bounds.
        QTest::newRow("k mit Kelvinzeichen") << u"k-05"_s
                                             << QStringList { u"k-05"_s, u"k-05"_s + ende, u"K-05"_s,
                                                    u"K-05"_s + ende, u"\u212A-05"_s, u"\u212A-05"_s + ende };
        // s, c and h have two variants each, so 2 * 2 * 2 = 8 ranges use up the 8 passed in the
        // test. A fourth letter would make 16, so "rö" is not split further but bounded by "RÖ"
        // below and "rö" above.
        QTest::newRow("Rest zwischen kleinster und größter Variante")
            << u"schrö"_s
            << QStringList { u"schRÖ"_s, u"schrö"_s + ende, u"scHRÖ"_s, u"scHrö"_s + ende, u"sChRÖ"_s,
                   u"sChrö"_s + ende, u"sCHRÖ"_s, u"sCHrö"_s + ende, u"SchRÖ"_s, u"Schrö"_s + ende,
                   u"ScHRÖ"_s, u"ScHrö"_s + ende, u"SChRÖ"_s, u"SChrö"_s + ende, u"SCHRÖ"_s,
                   u"SCHrö"_s + ende };
        // Greek letters lie outside the variants below U+0180. The empty list tells the caller
        // that no range can be given, not that nothing matches.
        QTest::newRow("andere Schrift") << u"αβ"_s << QStringList {};
    }

    void faltbereiche()
    {
        QFETCH(QString, praefix);
        QFETCH(QStringList, erwartet);
        QStringList grenzen;
        // Each range is flattened to its lower and upper bound, so the expected lists hold pairs.
        for (const auto &bereich : kalvero::db::foldPrefixRanges(praefix, 8))
            grenzen << bereich.from << bereich.to;
        QCOMPARE(grenzen, erwartet);
    }

    // A text anywhere in the surname finds, through the trigram index where it can serve, exactly
    // what reading every contact finds: umlauts and case folded alike, wildcards between the
    // parts, texts too short for trigrams.
    void teilsucheWieVollerDurchlauf_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("erwartet");
        for (const bool postgres : { false, true }) {
            const auto zeile = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", postgres ? "postgres" : "sqlite", name) << postgres;
            };
            // Contact 5 is missing although its second name line holds "Müllerei", because only
            // the surname is searched here.
            zeile("Umlaut klein") << u"üll"_s << QStringList { u"1"_s, u"2"_s, u"3"_s, u"9"_s };
            zeile("Umlaut groß") << u"ÜLLE"_s << QStringList { u"1"_s, u"2"_s, u"3"_s, u"9"_s };
            // The capital ẞ has the lower case ß, so both "Großmann" and "GROẞMANN" are found.
            zeile("ß und großes ẞ") << u"oßm"_s << QStringList { u"10"_s, u"11"_s };
            zeile("Akzent") << u"čap"_s << QStringList { u"12"_s };
            zeile("zwei Zeichen") << u"ül"_s << QStringList { u"1"_s, u"2"_s, u"3"_s, u"9"_s };
            zeile("ein Zeichen") << u"ß"_s << QStringList { u"10"_s, u"11"_s };
            zeile("Platzhalter zwischen Teilen") << u"mid%üll"_s << QStringList { u"3"_s };
            // The underscore splits the text into "m" and "ll". Neither part is long enough for a
            // trigram, so the result must come without that index.
            zeile("Unterstrich zwischen kurzen Teilen")
                << u"m_ll"_s << QStringList { u"1"_s, u"2"_s, u"3"_s, u"9"_s };
            zeile("Apostroph") << u"'bri"_s << QStringList { u"4"_s };
            zeile("Anführungszeichen") << u"a\"ha"_s << QStringList { u"13"_s };
            zeile("Backslash") << u"k\\sl"_s << QStringList { u"7"_s };
            zeile("Kelvinzeichen") << u"kelv"_s << QStringList { u"8"_s };
            zeile("Bindestrich") << u"t-mü"_s << QStringList { u"3"_s };
            zeile("kein Treffer") << u"xyz"_s << QStringList {};
            // The text looks like a named parameter and holds an apostrophe as well. It has to
            // reach the database as a value, without being taken for part of the statement.
            zeile("Name eines Platzhalters im Text") << u":muster'"_s << QStringList { u"14"_s };
        }
    }

    void teilsucheWieVollerDurchlauf()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, text);
        QFETCH(QStringList, erwartet);
        const auto db = neueHauptdatenbank(postgres);
        suchdatenAnlegen(*db);
        // Added here and not in suchdatenAnlegen(), so that the expected keys of the other tests
        // stay as they are.
        const QList<Kontakt> weitere { { 9, u"müller"_s }, { 10, u"Großmann"_s }, { 11, u"GROẞMANN"_s },
            { 12, u"ČAPEK"_s }, { 13, u"A\"Hab"_s }, { 14, u"Ko:MUSTER'sohn"_s } };
        for (const Kontakt &k : weitere)
            kontaktAnlegen(*db, k);
        const auto anfrage = schnellsuche::bauen(*db, u"SucheAdressen"_s, { u"Nachname"_s }, text, false);
        QStringList gefunden = referenzen(*db, anfrage);
        std::sort(gefunden.begin(), gefunden.end());
        std::sort(erwartet.begin(), erwartet.end());
        QCOMPARE(gefunden, erwartet);
        // The same statement without the trigram index reads every contact.
        if (postgres) {
            // The Anfrage is deliberately not built again: on PostgreSQL the index is just a way
            // to the rows, and the same statement must give the same contacts without it.
            db->exec(u"DROP INDEX ix_stamm_nachname_teile"_s);
            QStringList ohneIndex = referenzen(*db, anfrage);
            std::sort(ohneIndex.begin(), ohneIndex.end());
            QCOMPARE(ohneIndex, erwartet);
        }
    }

    // The full-text query for the literal runs of a search pattern.
    void teilsuchausdruck_data()
    {
        QTest::addColumn<QString>("muster");
        QTest::addColumn<QString>("erwartet");
        // The outer wildcards fall away and the literal run becomes a quoted phrase.
        QTest::newRow("ein Teil") << u"%müll%"_s << u"\"müll\""_s;
        // AND requires both parts but says nothing about their order, so this expression can only
        // narrow the candidates. The pattern itself still has to decide.
        QTest::newRow("zwei Teile") << u"%sch%mül%"_s << u"\"sch\" AND \"mül\""_s;
        // "ab" has only two characters and is dropped. The query then finds more than the pattern
        // allows, but loses nothing.
        QTest::newRow("kurzer Teil fällt weg") << u"%ab_cde%"_s << u"\"cde\""_s;
        // With no run of three characters left the result is empty, which stands for no narrowing
        // at all.
        QTest::newRow("nur kurze Teile") << u"%m_ll%"_s << QString();
        // Inside a full-text phrase a quotation mark is written twice.
        QTest::newRow("Anführungszeichen verdoppelt") << u"%a\"bc%"_s << u"\"a\"\"bc\""_s;
        // An escaped underscore is an ordinary character. It does not split the run, so "ab_c"
        // stays whole with four characters.
        QTest::newRow("Platzhalter mit Backslash wörtlich") << u"%ab\\_c%"_s << u"\"ab_c\""_s;
        // The emoji takes two UTF-16 units, so a count of units would make three and let the run
        // through. Counted as characters there are only two, too few for a trigram.
        QTest::newRow("Zeichen außerhalb der Grundebene") << u"%a\U0001F600%"_s << QString();
    }

    void teilsuchausdruck()
    {
        QFETCH(QString, muster);
        QFETCH(QString, erwartet);
        QCOMPARE(kalvero::schema::kontaktsuchindex::teilsuche(muster), erwartet);
    }

    // More matches than the hundred shown: the hundred are the first in name order, the
    // folded surname first, then the surname, then the key.
    void hundertInNamensfolge_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("nurAmAnfang");
        QTest::newRow("sqlite, Anfang") << false << true;
        QTest::newRow("sqlite, irgendwo") << false << false;
        QTest::newRow("postgres, Anfang") << true << true;
        QTest::newRow("postgres, irgendwo") << true << false;
    }

    void hundertInNamensfolge()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, nurAmAnfang);
        const auto db = neueHauptdatenbank(postgres);
        QList<Namenszeile> passend;
        const QStringList staemme { u"Müller"_s, u"MÜLLER"_s, u"müller"_s, u"Müllner"_s, u"MÜLLNER"_s };
        db->transaction([&] {
            for (int i = 0; i < 260; ++i) {
                // Every fifth name holds the text further on only; prefixes are shuffled by the key.
                const bool weiterHinten = i % 5 == 4;
                // The factors scatter stems and endings: i = 1 gives stem 7 % 5 = 2, "müller", and
                // letter 11, "l", so contact 999 is called "müllerl".
                const QString name = weiterHinten
                    ? u"Schmidt-Müller"_s
                    : staemme.at((i * 7) % staemme.size()) + QChar(u'a' + (i * 11) % 26);
                // Keys fall from 1000 while rows are inserted, so neither insertion order nor key
                // order can pass for name order.
                kontaktAnlegen(*db, { 1000 - i, name });
                if (!weiterHinten || !nurAmAnfang)
                    passend.append({ name, 1000 - i });
            }
        });
        // Both ways have enough matches for the limit to cut: 208 names begin with the text, and
        // the 52 "Schmidt-Müller" make it 260 for a search anywhere.
        const QStringList erwartet = ersteInNamensfolge(passend);
        const auto anfrage
            = schnellsuche::bauen(*db, u"SucheAdressen"_s, { u"Nachname"_s }, u"müll"_s, nurAmAnfang);
        // Compared without sorting, because the order is what is being tested.
        QCOMPARE(referenzen(*db, anfrage), erwartet);
    }

    // A phone fragment anywhere in the four phone columns is found through their trigram index,
    // as typed, and follows every change of a number; a fragment too short for trigrams reads
    // the contacts as before.
    void telefonfragmentUeberIndex_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("erwartet");
        QTest::newRow("sqlite") << false << u"VIRTUAL TABLE INDEX"_s;
        QTest::newRow("postgres") << true << u"ix_stamm_telefon_teile"_s;
    }

    void telefonfragmentUeberIndex()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, erwartet);
        const auto db = neueHauptdatenbank(postgres);
        suchdatenAnlegen(*db);
        kontaktAnlegen(*db, { 20, u"Zorn"_s, {}, {}, {}, u"0221 4711 00"_s });
        kontaktAnlegen(*db, { 21, u"Adler"_s, {}, {}, {}, u"+49 4711-2"_s });
        // The blank inside the number counts: "47 11" must not be found by "4711", since fragments
        // are compared as typed.
        kontaktAnlegen(*db, { 22, u"Berg"_s, {}, {}, {}, u"47 11"_s });
        // Puts the number into another phone column than the rows above, so the search has to
        // cover more than TelefonMobil.
        db->exec(u"UPDATE stamm SET TelefonGeschaeftlich = '089 4711' WHERE Referenz = 4"_s);
        const auto anfrage = schnellsuche::bauen(*db, u"SucheTelefon"_s, telefonfelder, u"4711"_s, false);
        const QString ausgabe = plan(*db, anfrage, true);
        QVERIFY2(ausgabe.contains(erwartet, Qt::CaseInsensitive), qPrintable(ausgabe));
        QVERIFY2(!liestAlleKontakte(ausgabe), qPrintable(ausgabe));
        // In name order: Adler, O'Brien, Zorn.
        QCOMPARE(referenzen(*db, anfrage), QStringList({ u"21"_s, u"4"_s, u"20"_s }));

        // Four kinds of change follow: a number goes, one appears in another column, a name
        // changes and a contact is deleted. That leaves 4, now "Aal", before 22, "Berg".
        db->exec(u"UPDATE stamm SET TelefonMobil = '0999' WHERE Referenz = 20"_s);
        db->exec(u"UPDATE stamm SET TelefonAuto = '04711' WHERE Referenz = 22"_s);
        db->exec(u"UPDATE stamm SET Nachname = 'Aal' WHERE Referenz = 4"_s);
        db->exec(u"DELETE FROM stamm WHERE Referenz = 21"_s);
        QCOMPARE(
            referenzen(*db, schnellsuche::bauen(*db, u"SucheTelefon"_s, telefonfelder, u"4711"_s, false)),
            QStringList({ u"4"_s, u"22"_s }));
        // Two characters are too short for a trigram. Contact 22 matches through both of its
        // numbers but is listed once.
        QCOMPARE(telefonsuche(*db, u"47"_s), QStringList({ u"22"_s, u"4"_s }));
        // One column only: the number in another column does not count.
        QCOMPARE(referenzen(*db,
                     schnellsuche::bauen(*db, u"SucheTelefon"_s, { u"TelefonMobil"_s }, u"4711"_s, false)),
            QStringList());
    }

    // A prefix in the surname and further fields gives the first hundred in name order, merged
    // from the surname's index walk and the further fields' matches, without sorting every match.
    void fuenfFelderInNamensfolge_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void fuenfFelderInNamensfolge()
    {
        KALVERO_ENGINE_ROW();
        const auto db = neueHauptdatenbank(postgres);
        QList<Namenszeile> passend;
        // Three of the five stems begin with the searched text. Contacts named Abel or Zeh can
        // match only through a further field.
        const QStringList staemme { u"Schröder"_s, u"SCHRÖDER"_s, u"schröter"_s, u"Abel"_s, u"Zeh"_s };
        db->transaction([&] {
            for (int i = 0; i < 300; ++i) {
                const QString name = staemme.at((i * 7) % staemme.size()) + QChar(u'a' + (i * 11) % 26);
                Kontakt k { 2000 - i, name };
                // Contacts of other names match in a further field now and then.
                if (i % 3 == 0)
                    k.vorname = u"Schröpf"_s;
                else if (i % 7 == 0)
                    k.lebenspartner = u"SCHRÖDER"_s;
                else if (i % 11 == 0)
                    k.namenzeile2 = u"schrö & Co."_s;
                kontaktAnlegen(*db, k);
                // Repeats the conditions above as a plain OR. The else branches decide only which
                // field holds the text, not whether the contact matches.
                if (name.toLower().startsWith(u"schrö"_s) || i % 3 == 0 || i % 7 == 0 || i % 11 == 0)
                    passend.append({ name, 2000 - i });
            }
        });
        // Makes sure that the limit really cuts. With a hundred matches or fewer, a wrong choice
        // of the first hundred could not show.
        QVERIFY(passend.size() > schnellsuche::hoechstzeilen);
        const QStringList erwartet = ersteInNamensfolge(passend);
        const auto anfrage = schnellsuche::bauen(*db, u"SucheAdressen"_s, kontaktfelder, u"Schrö"_s, true);
        QCOMPARE(referenzen(*db, anfrage), erwartet);
        // Index walks stay allowed in this plan, unlike in the tests that look for bitmaps,
        // because the merge in name order depends on walking the surname's index.
        const QString ausgabe = plan(*db, anfrage);
        QVERIFY2(!liestAlleKontakte(ausgabe), qPrintable(ausgabe));
    }

    // PostgreSQL: a text anywhere in the five fields of the main window's first search (its
    // default) is found through the trigram indexes of the surname and of the further fields,
    // with the same contacts as a comparison of every row.
    void fuenfFelderIrgendwoAusDenIndizesPostgres_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("gefunden");
        QTest::newRow("in surname, second name line and partner") << u"ÜLL"_s
                                                               << QStringList { u"1"_s, u"2"_s, u"3"_s, u"5"_s, u"6"_s };
        QTest::newRow("in the surname only") << u"rien"_s << QStringList { u"4"_s };
        QTest::newRow("in the first name only") << u"lrik"_s << QStringList { u"5"_s };
        QTest::newRow("nowhere") << u"xyz"_s << QStringList {};
    }

    void fuenfFelderIrgendwoAusDenIndizesPostgres()
    {
        KALVERO_REQUIRE_POSTGRES();
        QFETCH(QString, text);
        QFETCH(QStringList, gefunden);
        const auto db = neueHauptdatenbank(true);
        suchdatenAnlegen(*db);
        // Gives the planner current statistics for the rows just inserted.
        db->exec(u"ANALYZE stamm"_s);
        const auto anfrage = schnellsuche::bauen(*db, u"SucheAdressen"_s, kontaktfelder, text, false);
        const QString ausgabe = plan(*db, anfrage, true);
        // Both indexes must take part: one covers the surname, the other the further fields, and
        // leaving either out would lose matches or force a full read.
        for (const QString &index : { u"ix_stamm_nachname_teile"_s, u"ix_stamm_personenfelder_teile"_s })
            QVERIFY2(ausgabe.contains(index, Qt::CaseInsensitive), qPrintable(ausgabe));
        QVERIFY2(!liestAlleKontakte(ausgabe), qPrintable(ausgabe));
        QStringList referenzenGefunden = referenzen(*db, anfrage);
        std::sort(referenzenGefunden.begin(), referenzenGefunden.end());
        QCOMPARE(referenzenGefunden, gefunden);
        // The same contacts without the indexes.
        db->exec(u"DROP INDEX ix_stamm_nachname_teile, ix_stamm_personenfelder_teile"_s);
        // Runs the same statement again, so that only the access path differs between the two
        // results.
        QStringList ohneIndex = referenzen(*db, anfrage);
        std::sort(ohneIndex.begin(), ohneIndex.end());
        QCOMPARE(ohneIndex, gefunden);
    }

    // The main window's first search with a text anywhere is served by the search indexes (no
    // read of every contact) and finds exactly what comparing every contact's five fields finds:
    // letters that the index folds otherwise than the comparison (Greek, Cyrillic, capital I with
    // dot), the Kelvin sign, texts without letters, wildcards, texts too short for trigrams.
    void fuenfFelderIrgendwoWieVollerDurchlauf_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("erwartet");
        for (const bool postgres : { false, true }) {
            const auto zeile = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", postgres ? "postgres" : "sqlite", name) << postgres;
            };
            // 1, 2 and 3 match in the surname, 5 in the second name line and 6 in the partner's
            // surname.
            zeile("Umlaut in Name, Namenzeile und Partner")
                << u"ÜLL"_s << QStringList { u"1"_s, u"2"_s, u"3"_s, u"5"_s, u"6"_s };
            zeile("Vorname") << u"lrik"_s << QStringList { u"5"_s };
            zeile("Kundennummer ohne Buchstaben") << u"4711"_s << QStringList { u"30"_s };
            zeile("Ziffern und Zeichen") << u"11-9"_s << QStringList { u"30"_s };
            zeile("griechisch klein findet groß") << u"σωκ"_s << QStringList { u"31"_s };
            zeile("kyrillisch groß findet klein") << u"БОРИ"_s << QStringList { u"32"_s };
            // PostgreSQL's lower() gives the capital I with dot a plain i.
            if (!postgres) {
                zeile("I mit Punkt: ohne Punkt kein Treffer") << u"ilka"_s << QStringList { u"35"_s };
                zeile("I mit Punkt: mit Punkt") << u"i\u0307lka"_s << QStringList { u"33"_s };
            }
            // Leaves the first letter out, so both spellings are found on both engines.
            zeile("I mit Punkt: danach") << u"lkay"_s << QStringList { u"33"_s, u"35"_s };
            zeile("Kelvinzeichen") << u"kanz"_s << QStringList { u"34"_s };
            zeile("Platzhalter zwischen Teilen") << u"schm%üll"_s << QStringList { u"3"_s };
            // Contact 1 has the first name Hans and the number K1. The pattern has to match within
            // one field, even if an index keeps several fields together.
            zeile("nicht über zwei Felder") << u"hans%k1"_s << QStringList {};
            zeile("zwei Zeichen") << u"ül"_s << QStringList { u"1"_s, u"2"_s, u"3"_s, u"5"_s, u"6"_s };
            zeile("kein Treffer") << u"xyz"_s << QStringList {};
        }
    }

    void fuenfFelderIrgendwoWieVollerDurchlauf()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, text);
        QFETCH(QStringList, erwartet);
        const auto db = neueHauptdatenbank(postgres);
        suchdatenAnlegen(*db);
        const QList<Kontakt> weitere { { 30, u"Adam"_s }, { 31, u"Berg"_s, u"ΣΩΚΡΑΤΗΣ"_s },
            { 32, u"Popow"_s, {}, u"борис"_s }, { 33, u"Yıldız"_s, {}, {}, u"İLKAY"_s },
            { 34, u"Ohm"_s, {}, u"\u212AANZLEI"_s }, { 35, u"Ilkay"_s } };
        for (const Kontakt &k : weitere)
            kontaktAnlegen(*db, k);
        // kontaktAnlegen() derives the number from the key, so a number without letters has to be
        // set afterwards.
        db->exec(u"UPDATE stamm SET Kundennummer = '04711-9' WHERE Referenz = 30"_s);
        db->exec(db->pick(u"ANALYZE"_s, u"ANALYZE stamm"_s));
        const auto sortiert = [&](const schnellsuche::Anfrage &anfrage) {
            QStringList gefunden = referenzen(*db, anfrage);
            std::sort(gefunden.begin(), gefunden.end());
            return gefunden;
        };
        const auto anfrage = schnellsuche::bauen(*db, u"SucheAdressen"_s, kontaktfelder, text, false);
        // The plan is checked for short texts too: they cannot use trigrams but still must not
        // read every contact in `stamm`.
        const QString ausgabe = plan(*db, anfrage, true);
        QVERIFY2(!liestAlleKontakte(ausgabe), qPrintable(ausgabe));
        std::sort(erwartet.begin(), erwartet.end());
        QCOMPARE(sortiert(anfrage), erwartet);
        // The same contacts without the trigram indexes, by comparing every contact.
        db->exec(postgres ? u"DROP INDEX ix_stamm_nachname_teile, ix_stamm_personenfelder_teile"_s
                          : u"DROP TABLE StammPersonenTeile"_s);
        // Built again after the drop, because on SQLite the statement names the trigram table and
        // could not run without it.
        const auto ohneIndex = schnellsuche::bauen(*db, u"SucheAdressen"_s, kontaktfelder, text, false);
        // On SQLite the text of the statement must have changed, otherwise the comparison below
        // would test the same way twice. On PostgreSQL it may stay the same, as indexes are not
        // named in it.
        QVERIFY(postgres || ohneIndex.sql != anfrage.sql);
        QCOMPARE(sortiert(ohneIndex), erwartet);
    }

    // SQLite: for every character with a case of its own in the Latin, Greek and Cyrillic blocks
    // (and the Kelvin and Angstrom signs), a search for it between two letters in a further field
    // finds exactly the contacts whose field holds it in the lower case that the comparison makes
    // (Unicode's, as kfold() does), though the trigram tables fold only Latin letters.
    void fuenfFelderJedesZeichenGefunden()
    {
        const auto db = neueHauptdatenbank(false);
        QList<QString> zeichen;
        // Pairs of first and last code point, both included in the loop below.
        for (const auto &[von, bis] : { std::pair<char32_t, char32_t> { 0x41, 0x24F }, { 0x370, 0x52F },
                 { 0x1E00, 0x1EFF }, { 0x212A, 0x212B } }) {
            for (char32_t code = von; code <= bis; ++code) {
                // Keeps only characters that differ from their lower case; the lower-case forms
                // enter through the search texts.
                if (QChar::toLower(code) != code)
                    zeichen << QString::fromUcs4(&code, 1);
            }
        }
        db->transaction([&] {
            // The key is the position plus one, which is how a match is traced back to its
            // character. The letters on both sides differ, so the text found has to include the
            // character between them.
            for (qsizetype i = 0; i < zeichen.size(); ++i)
                kontaktAnlegen(*db, { int(i) + 1, u"N"_s, u"ab"_s + zeichen.at(i) + u"cd"_s });
        });
        for (qsizetype i = 0; i < zeichen.size(); ++i) {
            // A letter on each side brings the text to at least three characters, long enough for
            // the trigram tables.
            const QString text = u"b"_s + zeichen.at(i).toLower() + u"c"_s;
            QStringList erwartet;
            // Every contact is checked, because characters can share a lower case: "bkc" has to
            // find the contact with K as well as the one with the Kelvin sign.
            for (qsizetype j = 0; j < zeichen.size(); ++j) {
                if ((u"ab"_s + zeichen.at(j) + u"cd"_s).toLower().contains(text))
                    erwartet << QString::number(j + 1);
            }
            QStringList gefunden
                = referenzen(*db, schnellsuche::bauen(*db, u"SucheAdressen"_s, { u"Vorname"_s }, text, false));
            std::sort(gefunden.begin(), gefunden.end());
            std::sort(erwartet.begin(), erwartet.end());
            // The message gives the code point in hexadecimal, since the character itself may be
            // hard to read in a log.
            QVERIFY2(gefunden == erwartet, qPrintable(QString::number(zeichen.at(i).toUcs4().first(), 16)));
        }
    }

    // SQLite: the first search with a text anywhere takes the few matches that the trigram tables
    // give and sorts them in the search table; a frequent or short text walks the search table in
    // name order. Either way the hundred are the first in name order, and only they are joined
    // with their contacts.
    void fuenfFelderIrgendwoHundertInNamensfolge_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("weg");
        // "chrö" and "rö" match the same contacts in this data, so the two rows differ only in the
        // way the search is expected to take.
        QTest::newRow("Trigramme, wenige") << u"chrö"_s << u"VIRTUAL TABLE INDEX"_s;
        QTest::newRow("zu kurz, Lauf in Namensfolge") << u"rö"_s << u"USING INDEX ix_stammsuche_namensfolge"_s;
    }

    void fuenfFelderIrgendwoHundertInNamensfolge()
    {
        QFETCH(QString, text);
        QFETCH(QString, weg);
        const auto db = neueHauptdatenbank(false);
        QList<Namenszeile> passend;
        const QStringList staemme { u"Schröder"_s, u"SCHRÖDER"_s, u"Abel"_s, u"Zeh"_s };
        db->transaction([&] {
            for (int i = 0; i < 400; ++i) {
                // Two of the four stems hold the text, which gives 200 matching surnames out of
                // 400. The further fields add contacts named Abel and Zeh.
                const QString name = staemme.at((i * 7) % staemme.size()) + QChar(u'a' + (i * 11) % 26);
                Kontakt k { 3000 - i, name };
                if (i % 5 == 0)
                    k.namenzeile2 = u"Kanzlei Schröter"_s;
                else if (i % 9 == 0)
                    k.lebenspartner = u"SCHRÖDER"_s;
                kontaktAnlegen(*db, k);
                // Must mirror the branches above: every fifth and every ninth contact has the text
                // in a further field, whatever its surname.
                if (name.toLower().contains(text) || i % 5 == 0 || i % 9 == 0)
                    passend.append({ name, 3000 - i });
            }
        });
        QVERIFY(passend.size() > schnellsuche::hoechstzeilen);
        const QStringList erwartet = ersteInNamensfolge(passend);
        const auto anfrage = schnellsuche::bauen(*db, u"SucheAdressen"_s, kontaktfelder, text, false);
        QCOMPARE(referenzen(*db, anfrage), erwartet);
        const QString ausgabe = plan(*db, anfrage);
        QVERIFY2(ausgabe.contains(weg, Qt::CaseInsensitive), qPrintable(ausgabe));
        QVERIFY2(!liestAlleKontakte(ausgabe), qPrintable(ausgabe));
    }

    // SQLite: changes of the further fields by any tool (here the sqlite3 program, which knows
    // nothing of the program's functions) reach the search through the plain triggers.
    void weitereFelderVonAussenGeaendert()
    {
        const auto db = neueHauptdatenbank(false);
        suchdatenAnlegen(*db);
        QProcess sqlite3;
        // A separate process writes to the same database file. It has none of the functions the
        // program registers on its own connection, so a trigger calling one would fail here.
        sqlite3.start(u"sqlite3"_s,
            { db->database().databaseName(),
                u"INSERT INTO stamm (Referenz, Nachname, Namenzeile2) VALUES (900, 'Adler', 'GÄRTNEREI Ost');"
                " UPDATE stamm SET Vorname = 'Gärtner' WHERE Referenz = 1;"
                " UPDATE stamm SET NachnameLebenspartner = NULL WHERE Referenz = 6;"
                " UPDATE stamm SET Namenzeile2 = 'Bäckerei', Nachname = 'Maier' WHERE Referenz = 5;"
                " UPDATE stamm SET Kundennummer = 'GÄRT-1' WHERE Referenz = 4;"
                " DELETE FROM stamm WHERE Referenz = 3;"_s });
        QVERIFY(sqlite3.waitForFinished(30000));
        QCOMPARE(sqlite3.exitCode(), 0);
        // Errors of single statements, such as an unknown function in a trigger, are reported on
        // this channel, so it has to be empty as well as the exit code zero.
        QCOMPARE(sqlite3.readAllStandardError(), QByteArray());
        const auto suche = [&](const QString &text) {
            QStringList gefunden
                = referenzen(*db, schnellsuche::bauen(*db, u"SucheAdressen"_s, kontaktfelder, text, false));
            std::sort(gefunden.begin(), gefunden.end());
            return gefunden;
        };
        // Three different fields are hit: the first name of 1, the customer number of 4 and the
        // second name line of the new 900.
        QCOMPARE(suche(u"gärt"_s), QStringList({ u"1"_s, u"4"_s, u"900"_s }));
        // Old texts must be gone from the index: 3 was deleted, 5 is no longer a "Müllerei", and
        // the partner of 6 was set to NULL.
        QCOMPARE(suche(u"üller"_s), QStringList({ u"1"_s, u"2"_s }));
        QCOMPARE(suche(u"äckere"_s), QStringList({ u"5"_s }));
    }

    // PostgreSQL: whether a text anywhere in the surname is fetched through the trigram index and
    // sorted, or the name index is walked, follows the planner's estimate of its matches.
    void teilsucheNachSchaetzung_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sortiert");
        QTest::newRow("häufig: Lauf in Namensfolge") << u"üll"_s << false;
        QTest::newRow("selten: Trigrammindex und Sortierung") << u"röde"_s << true;
    }

    void teilsucheNachSchaetzung()
    {
        KALVERO_REQUIRE_POSTGRES();
        QFETCH(QString, text);
        QFETCH(bool, sortiert);
        const auto db = neueHauptdatenbank(true);
        // Every 500th contact is called Schröder, so 12000 / 500 = 24 match the rare text and the
        // other 11976 the frequent one.
        db->exec(u"INSERT INTO stamm (Referenz, Nachname) SELECT g, CASE WHEN g % 500 = 0 THEN 'Schröder' "
                 u"ELSE 'Müller' END FROM generate_series(1, 12000) AS g"_s);
        // The choice rests on the planner's estimate, which needs statistics about these rows.
        db->exec(u"ANALYZE stamm"_s);
        const auto anfrage = schnellsuche::bauen(*db, u"SucheAdressen"_s, { u"Nachname"_s }, text, false);
        // The text of the statement shows which form bauen() chose: only the one that fetches and
        // sorts contains this concatenation.
        QCOMPARE(anfrage.sql.contains(u"|| ''"_s), sortiert);
        const QStringList gefunden = referenzen(*db, anfrage);
        // The rare name stays below the limit and comes complete, while the frequent one is cut.
        QCOMPARE(gefunden.size(), sortiert ? 24 : schnellsuche::hoechstzeilen);
    }

    // Rows that the sqlite3 program writes (it knows nothing of the program's functions) are
    // found by the program's search: the search index is kept by plain triggers.
    void zeilenDesSqlite3Programms()
    {
        const auto db = neueHauptdatenbank(false);
        suchdatenAnlegen(*db);
        QProcess sqlite3;
        // The changes cover insert, update and delete, for surnames as well as for phone numbers.
        sqlite3.start(u"sqlite3"_s,
            { db->database().databaseName(),
                u"INSERT INTO stamm (Referenz, Nachname, TelefonPrivat) VALUES (900, 'GROSSMÜLLER', '030 "
                u"98765');"
                " UPDATE stamm SET Nachname = 'Ölmüller', TelefonAuto = '0172 98765' WHERE Referenz = 1;"
                " UPDATE stamm SET TelefonMobil = '0171-9999' WHERE Referenz = 3;"
                " DELETE FROM stamm WHERE Referenz = 2;"_s });
        QVERIFY(sqlite3.waitForFinished(30000));
        QCOMPARE(sqlite3.exitCode(), 0);
        QCOMPARE(sqlite3.readAllStandardError(), QByteArray());

        const auto suche = [&](const QString &text, bool nurAmAnfang) {
            QStringList gefunden = referenzen(
                *db, schnellsuche::bauen(*db, u"SucheAdressen"_s, { u"Nachname"_s }, text, nurAmAnfang));
            std::sort(gefunden.begin(), gefunden.end());
            return gefunden;
        };
        // "Ölmüller", "Schmidt-Müller" and "GROSSMÜLLER" hold the text; 2 was deleted. None of
        // them begins with it, so the same search from the start finds nothing further down.
        QCOMPARE(suche(u"müller"_s, false), QStringList({ u"1"_s, u"3"_s, u"900"_s }));
        QCOMPARE(suche(u"ÖL"_s, true), QStringList({ u"1"_s }));
        QCOMPARE(suche(u"müller"_s, true), QStringList());
        // These three letters exist only in the new name of 1, which shows that its trigrams were
        // written anew.
        QCOMPARE(suche(u"lmü"_s, false), QStringList({ u"1"_s }));
        QCOMPARE(telefonsuche(*db, u"98765"_s), QStringList({ u"1"_s, u"900"_s }));
        // The old number of 3 was overwritten and must no longer be found.
        QCOMPARE(telefonsuche(*db, u"5550"_s), QStringList());
        QCOMPARE(telefonsuche(*db, u"9999"_s), QStringList({ u"3"_s }));
    }

    // A database without the search index (made before it, or recovered by a tool that left
    // it out) gets it at connect; the repair path builds it again from the contacts.
    void suchindexWiederhergestellt_data()
    {
        // Each row names a statement that damages the index and the way back: missing tables or
        // columns are restored at connect, while emptied tables go through the repair.
        QTest::addColumn<QString>("schaden");
        QTest::addColumn<bool>("neuAufbauen");
        QTest::newRow("Tabelle fehlt, Verbindung legt an") << u"DROP TABLE StammSuche"_s << false;
        QTest::newRow("Trigrammtabelle fehlt, Verbindung legt an")
            << u"DROP TABLE StammSucheTeile"_s << false;
        QTest::newRow("Tabelle leer, Reparatur baut neu") << u"DELETE FROM StammSuche"_s << true;
        QTest::newRow("Trigrammtabelle leer, Reparatur baut neu") << u"DELETE FROM StammSucheTeile"_s << true;
        QTest::newRow("Telefontabelle fehlt, Verbindung legt an")
            << u"DROP TABLE StammTelefonTeile"_s << false;
        QTest::newRow("Telefontabelle leer, Reparatur baut neu")
            << u"DELETE FROM StammTelefonTeile"_s << true;
        QTest::newRow("Listenspalten fehlen, Verbindung legt an")
            << u"ALTER TABLE StammSuche DROP COLUMN Vorname"_s << false;
        QTest::newRow("weitere Felder fehlen, Verbindung legt an")
            << u"ALTER TABLE StammSuche DROP COLUMN Namenzeile2"_s << false;
        QTest::newRow("Trigrammtabelle der weiteren Felder fehlt, Verbindung legt an")
            << u"DROP TABLE StammPersonenTeile"_s << false;
        QTest::newRow("Trigrammtabelle der weiteren Felder leer, Reparatur baut neu")
            << u"DELETE FROM StammPersonenTeile"_s << true;
    }

    void suchindexWiederhergestellt()
    {
        QFETCH(QString, schaden);
        QFETCH(bool, neuAufbauen);
        namespace index = kalvero::schema::kontaktsuchindex;
        const auto db = neueHauptdatenbank(false);
        suchdatenAnlegen(*db);
        db->exec(schaden);
        // An emptied table still exists with all its columns, so these rows call the rebuild
        // directly. In the other rows sicherstellen() has to report that it made something.
        if (neuAufbauen)
            index::neuAufbauen(*db);
        else
            QVERIFY(index::sicherstellen(*db));
        // After either way nothing may be left to do, so a second call returns false.
        QVERIFY(!index::sicherstellen(*db));
        // Inserted after the repair: finding it shows that the triggers work again, not just that
        // the old rows were copied.
        kontaktAnlegen(*db, { 50, u"Müllerschön"_s });
        for (const bool nurAmAnfang : { false, true }) {
            QStringList gefunden = referenzen(*db,
                schnellsuche::bauen(*db, u"SucheAdressen"_s, { u"Nachname"_s }, u"MÜLLER"_s, nurAmAnfang));
            std::sort(gefunden.begin(), gefunden.end());
            QCOMPARE(gefunden,
                nurAmAnfang ? QStringList({ u"1"_s, u"2"_s, u"50"_s })
                            : QStringList({ u"1"_s, u"2"_s, u"3"_s, u"50"_s }));
        }
        // Checks the phone table with the number of contact 3, 0171-5550. The search after it does
        // the same for the further fields with "Müllerei".
        QCOMPARE(telefonsuche(*db, u"1-555"_s), QStringList({ u"3"_s }));
        QCOMPARE(referenzen(*db, schnellsuche::bauen(*db, u"SucheAdressen"_s, kontaktfelder, u"LLERE"_s, false)),
            QStringList({ u"5"_s }));
        // The server's search list reads customer number and first name there, kept by every change.
        db->exec(u"UPDATE stamm SET Vorname = 'Hanna', Kundennummer = 'K-1' WHERE Referenz = 1"_s);
        db->exec(u"UPDATE stamm SET Nachname = 'Meier', Vorname = 'Evi' WHERE Referenz = 2"_s);
        // One text per contact, so that both tables can be compared as lists. A missing first name
        // becomes a hyphen, because joining with NULL would make the whole text NULL.
        const QString listenspalten
            = u"SELECT CAST(Referenz AS INTEGER) || ' ' || Kundennummer || ' ' || Nachname || ' ' || "
              u"COALESCE(Vorname, '-') FROM %1 ORDER BY Referenz"_s;
        const auto zeilen = [&](const QString &tabelle) {
            QStringList werte;
            for (QSqlQuery abfrage = db->exec(listenspalten.arg(tabelle)); abfrage.next();)
                werte << abfrage.value(0).toString();
            return werte;
        };
        // `stamm` is the source and the search table the copy. Any column that a trigger failed to
        // carry over makes the two lists differ.
        QCOMPARE(zeilen(index::tabelle), zeilen(u"stamm"_s));
        // A fixed value in addition, since two lists that are wrong in the same way would pass the
        // comparison above.
        QCOMPARE(zeilen(index::tabelle).first(), u"1 K-1 Müller Hanna"_s);
    }

    // PostgreSQL: the hundred first contacts of a frequent surname come from the name index in
    // their order, without sorting every contact of that name; a database whose index lacks the
    // key gets it at the next connect.
    void haeufigerNameOhneSortierenPostgres()
    {
        KALVERO_REQUIRE_POSTGRES();
        namespace index = kalvero::schema::kontaktsuchindex;
        const auto db = neueHauptdatenbank(true);
        // Puts an index without the key column in place of the full one. The definition read back
        // afterwards must contain referenz.
        db->exec(u"DROP INDEX ix_stamm_nachname_gefaltet"_s);
        db->exec(u"CREATE INDEX ix_stamm_nachname_gefaltet ON stamm (lower(nachname) COLLATE \"C\", nachname COLLATE \"C\")"_s);
        index::sicherstellen(*db);
        QVERIFY(db->scalar(u"SELECT indexdef FROM pg_indexes WHERE indexname = 'ix_stamm_nachname_gefaltet'"_s)
                    .toString()
                    .contains(u"referenz"_s));

        // Keys are written downwards from 5000 to 1, so the order in the table is the opposite of
        // the one wanted, and reading rows as they lie cannot give 1 to 100.
        db->exec(u"INSERT INTO stamm (Referenz, Nachname) SELECT 5001 - g, 'Müller' FROM generate_series(1, 5000) g"_s);
        db->exec(u"INSERT INTO stamm (Referenz, Nachname) SELECT g, 'Meier' FROM generate_series(5001, 6000) g"_s);
        db->exec(u"ANALYZE stamm"_s);
        const auto anfrage = schnellsuche::bauen(*db, u"SucheAdressen"_s, { u"Nachname"_s }, u"Müller"_s, true);
        // Sorting is made unattractive but not impossible. PostgreSQL would still sort if the
        // index did not supply the order, so a plan without "Sort" proves that it does.
        db->exec(u"SET enable_sort = off"_s);
        db->exec(u"SET enable_incremental_sort = off"_s);
        const QString ausgabe = plan(*db, anfrage);
        db->exec(u"RESET enable_sort"_s);
        db->exec(u"RESET enable_incremental_sort"_s);
        QVERIFY2(ausgabe.contains(u"ix_stamm_nachname_gefaltet"_s, Qt::CaseInsensitive), qPrintable(ausgabe));
        // Covers incremental sorts too, because their plan line also contains this word.
        QVERIFY2(!ausgabe.contains(u"Sort"_s), qPrintable(ausgabe));
        const QStringList gefunden = referenzen(*db, anfrage);
        QCOMPARE(gefunden.size(), 100);
        QCOMPARE(gefunden.first(), u"1"_s);
        QCOMPARE(gefunden.last(), u"100"_s);
    }

    // PostgreSQL: the build of a start whose program was killed runs on in its server process.
    // The next start waits for it and then finds its index, instead of building the same index
    // beside it and failing when the other commits.
    void verwaisterAufbauPostgres()
    {
        KALVERO_REQUIRE_POSTGRES();
        namespace index = kalvero::schema::kontaktsuchindex;
        const auto db = neueHauptdatenbank(true);
        // Something has to be missing, so that both the abandoned build and the next start want to
        // make the same index.
        db->exec(u"DROP INDEX ix_stamm_nachname_teile"_s);
        const QString datenbank = db->database().databaseName();
        QSemaphore gebaut;
        // Plays the server process of the killed program. It opens its own connection inside the
        // thread, because a Qt database connection may only be used in the thread that made it.
        std::thread verwaist([&] {
            {
                QSqlDatabase verbindung = kalvero::test::openExistingPostgres(u"verwaist"_s, datenbank);
                QSqlQuery abfrage(verbindung);
                // The same lock that sicherstellen() waits for. It belongs to the session, not to
                // the transaction, so it is held until the connection closes and not just until
                // COMMIT.
                abfrage.exec(u"SELECT pg_advisory_lock(%1, %2)"_s.arg(index::bausperreKlasse).arg(index::bausperreSuchindex));
                abfrage.exec(u"BEGIN"_s);
                // Built inside an open transaction, so other sessions cannot see the index until
                // the COMMIT.
                abfrage.exec(u"CREATE INDEX ix_stamm_nachname_teile ON stamm USING gin (lower(nachname) COLLATE \"C\" gin_trgm_ops)"_s);
                // Lets the main thread go on only now, with the lock taken and the index built but
                // not committed.
                gebaut.release();
                // Commits once the start waits for the lock (at most after 20 s).
                abfrage.exec(u"DO $$ BEGIN FOR i IN 1..2000 LOOP EXIT WHEN EXISTS (SELECT 1 FROM pg_locks"
                             u" WHERE locktype = 'advisory' AND NOT granted); PERFORM pg_sleep(0.01); END LOOP; END $$"_s);
                abfrage.exec(u"COMMIT"_s);
                verbindung.close();
            }
            // The inner block has ended, so the connection and query objects are gone. Qt requires
            // that before a connection is removed.
            QSqlDatabase::removeDatabase(u"verwaist"_s);
        });
        gebaut.acquire();
        // The outcome is kept and checked only after join(). A failed check or an exception
        // leaving this function earlier would destroy a running std::thread and end the whole
        // program.
        bool gelungen = false;
        QString fehler;
        try {
            index::sicherstellen(*db);
            gelungen = true;
        } catch (const kalvero::db::DbError &e) {
            fehler = e.engineText();
        }
        verwaist.join();
        QVERIFY2(gelungen, qPrintable(fehler));
        // The index that exists now is the one from the other session; a further call has nothing
        // left to build.
        QVERIFY(index::teilindexVorhanden(*db));
        QVERIFY(!index::sicherstellen(*db));
    }

    // PostgreSQL: a start does not wait for good for a lock that another session keeps: after its
    // deadline (here the session's own lock_timeout) it gives up with the German message, and
    // once the lock is free it builds what is missing.
    void bausperreMitFristPostgres()
    {
        KALVERO_REQUIRE_POSTGRES();
        namespace index = kalvero::schema::kontaktsuchindex;
        const auto db = neueHauptdatenbank(true);
        db->exec(u"DROP INDEX ix_stamm_nachname_teile"_s);
        {
            // A second connection in the same thread is enough, since a PostgreSQL session lock
            // shuts out other sessions and not threads.
            QSqlDatabase andere = kalvero::test::openExistingPostgres(u"haelt"_s, db->database().databaseName());
            QSqlQuery halten(andere);
            QVERIFY(halten.exec(
                u"SELECT pg_advisory_lock(%1, %2)"_s.arg(index::bausperreKlasse).arg(index::bausperreSuchindex)));
            // In milliseconds. It keeps the test short.
            db->exec(u"SET lock_timeout = 200"_s);
            QString meldung;
            try {
                index::sicherstellen(*db);
            } catch (const kalvero::db::DbError &e) {
                meldung = e.message();
            }
            QCOMPARE(meldung, index::wartenAbgebrochenText);
            // Giving up must leave nothing half done: the index is still missing, and the retry
            // after the unlock builds it.
            QVERIFY(!index::teilindexVorhanden(*db));
            QVERIFY(halten.exec(
                u"SELECT pg_advisory_unlock(%1, %2)"_s.arg(index::bausperreKlasse).arg(index::bausperreSuchindex)));
            andere.close();
        }
        // Called after the block, once the connection and query objects are destroyed.
        QSqlDatabase::removeDatabase(u"haelt"_s);
        QVERIFY(index::sicherstellen(*db));
        QVERIFY(index::teilindexVorhanden(*db));
        // sicherstellen() must leave the session's own setting as it found it, after a failed wait
        // as well as after a successful build.
        QCOMPARE(db->scalar(u"SHOW lock_timeout"_s).toString(), u"200ms"_s);
    }

    // PostgreSQL: a database without the trigram index gets it at connect (pg_trgm ships with
    // the server); with the index there, nothing is done.
    void teilindexPostgres()
    {
        KALVERO_REQUIRE_POSTGRES();
        namespace index = kalvero::schema::kontaktsuchindex;
        const auto db = neueHauptdatenbank(true);
        QStringList protokoll;
        const auto mitschreiben = [&](const QString &text) { protokoll << text; };
        // A new main database has its indexes already, so the first call returns false.
        QVERIFY(!index::sicherstellen(*db, mitschreiben));
        db->exec(u"DROP INDEX ix_stamm_nachname_teile"_s);
        db->exec(u"DROP INDEX ix_stamm_telefon_teile"_s);
        QVERIFY(index::sicherstellen(*db, mitschreiben));
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM pg_indexes WHERE indexname IN ('ix_stamm_nachname_teile', "
                            u"'ix_stamm_telefon_teile')"_s)
                     .toInt(),
            2);
        QVERIFY(index::teilindexVorhanden(*db) && index::telefonindexVorhanden(*db));
        // An ordinary build reports nothing; the log stays empty.
        QCOMPARE(protokoll, QStringList());

        // Both take new entries into a bounded pending list; an index made before with the
        // list switched off is brought to the same options at the next connect.
        const QString mitListe
            = u"SELECT COUNT(*) FROM pg_class WHERE relname IN ('ix_stamm_nachname_teile', "
              u"'ix_stamm_telefon_teile') AND reloptions @> "
              u"ARRAY['fastupdate=on', 'gin_pending_list_limit=1024']"_s;
        QCOMPARE(db->scalar(mitListe).toInt(), 2);
        // Changes one option of an existing index, so the index is there but not as wanted.
        db->exec(u"ALTER INDEX ix_stamm_telefon_teile SET (fastupdate = off)"_s);
        // Returns false although the option is put right: the return value tells about building,
        // not about adjusting. The count after it proves the adjustment.
        QVERIFY(!index::sicherstellen(*db, mitschreiben));
        QCOMPARE(db->scalar(mitListe).toInt(), 2);
        QCOMPARE(protokoll, QStringList());
    }

    // PostgreSQL builds one trigram index per phone column and per further field, side by side;
    // a missing one is built at the next connect; a database from before keeps its one index over
    // all the columns, which serves the same search.
    void trigrammindexJeSpaltePostgres()
    {
        KALVERO_REQUIRE_POSTGRES();
        namespace index = kalvero::schema::kontaktsuchindex;
        const auto db = neueHauptdatenbank(true);
        // Lists each index with its number of columns, as name:count, sorted by name. The
        // backslashes make the underscores literal, as LIKE would otherwise take each for any
        // character.
        const QString telefonindizes
            = u"SELECT string_agg(i.relname || ':' || x.indnatts, ',' ORDER BY i.relname)"
              u" FROM pg_index AS x JOIN pg_class AS i ON i.oid = x.indexrelid"
              u" WHERE i.relname LIKE 'ix\\_stamm\\_telefon\\_teile%'"_s;
        QCOMPARE(db->scalar(telefonindizes).toString(),
            u"ix_stamm_telefon_teile:1,ix_stamm_telefon_teile_telefonauto:1,"
            u"ix_stamm_telefon_teile_telefongeschaeftlich:1,ix_stamm_telefon_teile_telefonmobil:1"_s);
        // One index for each further field: customer number, first name, second name line and
        // partner's surname.
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM pg_indexes"
                            u" WHERE indexname LIKE 'ix\\_stamm\\_personenfelder\\_teile%'"_s)
                     .toInt(),
            4);
        suchdatenAnlegen(*db);
        kontaktAnlegen(*db, { 20, u"Zorn"_s, {}, {}, {}, u"0221 4711 00"_s });
        db->exec(u"UPDATE stamm SET TelefonAuto = '089 4711' WHERE Referenz = 4"_s);
        // Used for both index layouts. A failing check inside leaves only this lambda, but the
        // test is still marked as failed.
        const auto suchen = [&] {
            const auto anfrage = schnellsuche::bauen(*db, u"SucheTelefon"_s, telefonfelder, u"4711"_s, false);
            const QString ausgabe = plan(*db, anfrage, true);
            QVERIFY2(ausgabe.contains(u"ix_stamm_telefon_teile"_s), qPrintable(ausgabe));
            QVERIFY2(!liestAlleKontakte(ausgabe), qPrintable(ausgabe));
            QCOMPARE(referenzen(*db, anfrage), QStringList({ u"4"_s, u"20"_s }));
        };
        suchen();

        // Drops just one of the four, so sicherstellen() has to look at each column's index and
        // not only at whether there is any.
        db->exec(u"DROP INDEX ix_stamm_telefon_teile_telefonmobil"_s);
        QVERIFY(index::sicherstellen(*db));
        QVERIFY(index::telefonindexVorhanden(*db));
        QVERIFY(db->scalar(telefonindizes).toString().contains(u"ix_stamm_telefon_teile_telefonmobil:1"_s));

        // The one index of a database from before.
        db->exec(u"DROP INDEX ix_stamm_telefon_teile, ix_stamm_telefon_teile_telefongeschaeftlich, "
                 u"ix_stamm_telefon_teile_telefonmobil, ix_stamm_telefon_teile_telefonauto"_s);
        db->exec(u"CREATE INDEX ix_stamm_telefon_teile ON stamm USING gin (telefonprivat gin_trgm_ops, "
                 u"telefongeschaeftlich gin_trgm_ops, telefonmobil gin_trgm_ops, telefonauto gin_trgm_ops)"_s);
        // The single index over four columns counts as complete. It is not split up, and the
        // listing still shows one index with 4 columns.
        QVERIFY(!index::sicherstellen(*db));
        QVERIFY(index::telefonindexVorhanden(*db));
        QCOMPARE(db->scalar(telefonindizes).toString(), u"ix_stamm_telefon_teile:4"_s);
        suchen();
    }

    // The folding of the search index, as the program writes it and as SQLite's triggers do.
    void indexfaltung_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("erwartet");
        QTest::newRow("Umlaute und ß") << u"MÜLLER-GROẞ Äöü"_s << u"müller-groß äöü"_s;
        QTest::newRow("Akzente") << u"ÉLODIE ČAPEK ŁÓDŹ"_s << u"élodie čapek łódź"_s;
        QTest::newRow("Kelvinzeichen") << u"\u212Aelvin"_s << u"kelvin"_s;
        // Only Latin letters are folded in the index. Greek text stays as it is, so a search for
        // it cannot rely on the index's folding.
        QTest::newRow("andere Schrift bleibt") << u"ΑΘΗΝΑ"_s << u"ΑΘΗΝΑ"_s;
    }

    void indexfaltung()
    {
        QFETCH(QString, text);
        QFETCH(QString, erwartet);
        QCOMPARE(kalvero::db::foldForIndex(text), erwartet);
        // The connection name contains the data tag, because Qt replaces an existing connection of
        // the same name.
        const auto db = Connection::openSqlite(kalvero::test::freshDir(u"indexfaltung"_s) + u"/f.db"_s,
            u"indexfaltung_"_s + QString::fromUtf8(QTest::currentDataTag()));
        // The SQL form is split into steps, each working on the result of the one before. After
        // the last step it has to equal foldForIndex(), otherwise rows written by triggers and by
        // the program would be indexed differently.
        QString gefaltet = text;
        for (int schritt = 0; schritt < kalvero::db::foldForIndexSqlSteps(); ++schritt)
            gefaltet = db->scalar(u"SELECT "_s + kalvero::db::foldForIndexSqlStep(u":t"_s, schritt),
                             { { u"t"_s, gefaltet } })
                           .toString();
        QCOMPARE(gefaltet, erwartet);
    }

    void profilspalten_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // The result columns and order are the profile's; Referenz and Nachname come by name.
    void profilspalten()
    {
        KALVERO_ENGINE_ROW();
        const auto db = neueHauptdatenbank(postgres);
        suchdatenAnlegen(*db);
        kalvero::db::QueryDataset ergebnis(db);
        const auto anfrage = schnellsuche::bauen(*db, u"SucheAdressen"_s, { u"Nachname"_s }, u"m"_s, false);
        ergebnis.setSql(anfrage.sql);
        // The dataset gets the statement and its values separately, so every parameter has to be
        // passed on before open().
        for (auto it = anfrage.parameter.cbegin(); it != anfrage.parameter.cend(); ++it)
            ergebnis.setParam(it.key(), it.value());
        ergebnis.open();
        QStringList namen;
        // Compared in lower case, since PostgreSQL folds unquoted names to lower case while SQLite
        // keeps them as written.
        for (const kalvero::db::Field *feld : ergebnis.fields())
            namen << feld->name().toLower();
        QCOMPARE(namen,
            QStringList(
                { u"nachname"_s, u"vorname"_s, u"namenzeile2"_s, u"plz"_s, u"ort"_s, u"kundennummer"_s,
                    u"adressebild"_s, u"briefanrede1"_s, u"referenz"_s, u"nachnamelebenspartner"_s }));
        QStringList reihenfolge;
        for (ergebnis.first(); !ergebnis.eof(); ergebnis.next())
            reihenfolge << ergebnis.field(u"Nachname"_s).asString().toLower();
        // Ordered by surname: the four with an m.
        QCOMPARE(reihenfolge.size(), 4);
        // The two Müllers lie between these. Only first and last are checked, because lower-casing
        // has made the two in the middle alike.
        QCOMPARE(reihenfolge.first(), u"mayer"_s);
        QCOMPARE(reihenfolge.last(), u"schmidt-müller"_s);
    }

    void unbekannteNamen_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("profil");
        QTest::addColumn<QString>("feld");
        QTest::addColumn<QString>("meldung");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: Feld mit SQL", engine)
                << postgres << u"SucheAdressen"_s << u"Nachname) OR 1=1 OR (Nachname"_s
                << u"Das Feld \"Nachname) OR 1=1 OR (Nachname\" gibt es in \"stamm\" nicht"_s;
            // feldauswahl() offers this name for the address profile, yet `stamm` has no such
            // column. Choosing it must end in the message and not in an error of the database.
            QTest::addRow("%s: Feld aus der Feldauswahl ohne Spalte", engine)
                << postgres << u"SucheAdressen"_s << u"Suchbegriff"_s
                << u"Das Feld \"Suchbegriff\" gibt es in \"stamm\" nicht"_s;
            QTest::addRow("%s: Tabelle mit SQL", engine)
                << postgres << u"stamm; DROP TABLE stamm"_s << u"Nachname"_s
                << u"Die Tabelle oder Sicht \"stamm; DROP TABLE stamm\" gibt es in der Datenbank nicht."_s;
            QTest::addRow("%s: unbekanntes Profil", engine)
                << postgres << u"SucheArtikel"_s << u"Artikelnummer"_s
                << u"Die Tabelle oder Sicht \"SucheArtikel\" gibt es in der Datenbank nicht."_s;
        }
    }

    // A name that is no table or column never reaches a statement: the window shows why,
    // keeps its result closed and stays open.
    void unbekannteNamen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, profil);
        QFETCH(QString, feld);
        QFETCH(QString, meldung);
        Datenmodul daten(postgres);
        suchdatenAnlegen(daten.db());
        RecordingMessageSink sink;
        ScopedMessageSink scoped(sink);

        // bauen() itself refuses with an exception. The rest of the test checks that the window
        // turns this into one message.
        QVERIFY_THROWS_EXCEPTION(
            kalvero::db::DbError, schnellsuche::bauen(daten.db(), profil, { feld }, u"m"_s, false));
        TErgebnisSchnellsuche dialog;
        suchfelderSetzen(feld);
        dialog.vorbereiten(daten.dm.ADOConnection1, profil, feld, u"m"_s, true);
        dialog.btnstartClick();
        // Exactly one message, so the error is not reported a second time on its way up.
        QCOMPARE(sink.entries().size(), 1);
        QCOMPARE(sink.entries().first().kind, MessageSink::Kind::Error);
        QVERIFY2(sink.entries().first().text.contains(meldung), qPrintable(sink.entries().first().text));
        QVERIFY(!dialog.ostrelsearch->active());
        QCOMPARE(ergebnistext(dialog), schnellsuche::anfangstext);
        // The eight contacts of suchdatenAnlegen() are still there, so the DROP TABLE in the name
        // was not run.
        QCOMPARE(daten.db().scalar(u"SELECT COUNT(*) FROM stamm"_s).toInt(), 8);
        // Closing has to work although the result was never opened.
        dialog.done(QDialog::Accepted);
        QVERIFY(!dialog.ostrelsearch->active());
    }

    void ergebniszeile_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("autoclose");
        QTest::addColumn<int>("zeilen");
        QTest::addColumn<QString>("zeile");
        QTest::addColumn<QColor>("farbe");
        QTest::addColumn<bool>("geschlossen");
        const QString keiner = u" Es wurde keine Übereinstimmung gefunden! / No result for this search!"_s;
        const QString zuviele
            = u" Es wurden mehr als 100 Übereinstimmungen gefunden, nur die ersten 100 werden "
              u"angezeigt. Bitte setzen Sie neue Suchkriterien. // More than 100 results, please "
              u"set new criteria."_s;
        const QColor rot(255, 0, 0);
        const QColor gruen(0x80, 0xFF, 0x00);
        for (const bool postgres : { false, true }) {
            const auto zeile = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", postgres ? "postgres" : "sqlite", name) << postgres;
            };
            zeile("kein Treffer") << u"niemand"_s << true << 0 << keiner << rot << false;
            zeile("ein Treffer ohne Autoclose")
                << u"einzeln"_s << false << 1 << u" Übereinstimmungen / Results: 1"_s << gruen << false;
            zeile("ein Treffer mit Autoclose")
                << u"einzeln"_s << true << 1 << u" Übereinstimmungen / Results: 1"_s << gruen << true;
            zeile("zwei Treffer") << u"paar"_s << true << 2 << u" Übereinstimmungen / Results: 2"_s << gruen
                                  << false;
            // The window gets at most 100 rows, so exactly 100 matches and 150 look the same to
            // it, and both show the message.
            zeile("genau hundert") << u"hundert"_s << true << 100 << zuviele << rot << false;
            zeile("mehr als hundert") << u"viele"_s << true << 100 << zuviele << rot << false;
        }
    }

    void ergebniszeile()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, text);
        QFETCH(bool, autoclose);
        QFETCH(int, zeilen);
        QFETCH(QString, zeile);
        QFETCH(QColor, farbe);
        QFETCH(bool, geschlossen);
        Datenmodul daten(postgres);
        // Counts on across the calls: key 1 is "Einzeln", 2 and 3 are "Paar", 4 to 103 "Hundert"
        // and 104 to 253 "Viele".
        int referenz = 1;
        const auto anlegen = [&](const QString &name, int anzahl) {
            for (int i = 0; i < anzahl; ++i)
                kontaktAnlegen(daten.db(), { referenz++, name });
        };
        anlegen(u"Einzeln"_s, 1);
        anlegen(u"Paar"_s, 2);
        anlegen(u"Hundert"_s, 100);
        anlegen(u"Viele"_s, 150);

        TErgebnisSchnellsuche dialog;
        suchfelderSetzen(u"Nachname"_s);
        dialog.vorbereiten(daten.dm.ADOConnection1, u"SucheAdressen"_s, u"Nachname"_s, text, autoclose);
        dialog.btnstartClick();
        QVERIFY(dialog.ostrelsearch->active());
        QCOMPARE(dialog.ostrelsearch->recordCount(), zeilen);
        QCOMPARE(ergebnistext(dialog), zeile);
        QCOMPARE(dialog.findChild<QLabel *>(u"labelErgebnis"_s)->palette().color(QPalette::Window), farbe);
        // The dialog is never shown. Its result is Accepted only if the search itself accepted it,
        // which needs a single match and autoclose.
        QCOMPARE(dialog.result() == QDialog::Accepted, geschlossen);
        // After closing by itself the dataset must still stand on the match, because the caller
        // reads the choice from there.
        if (geschlossen)
            QCOMPARE(dialog.ostrelsearch->field(u"Nachname"_s).asString(), u"Einzeln"_s);
    }

    // The result list shows the contacts found in German name order (Ä with A), not in the
    // folded order that the search's index walks.
    void ergebnisInDeutscherNamensfolge_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void ergebnisInDeutscherNamensfolge()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul daten(postgres);
        int referenz = 1;
        // The folded order would put "Mzyk" before "Möbius", since ö comes after z by character
        // code. The German order treats it like o and puts "Mzyk" last.
        for (const QString &name :
            { u"Mzyk"_s, u"Müller"_s, u"Mahler"_s, u"Muller"_s, u"Mueller"_s, u"Möbius"_s })
            kontaktAnlegen(daten.db(), { referenz++, name });
        TErgebnisSchnellsuche dialog;
        suchfelderSetzen(u"Nachname"_s);
        dialog.vorbereiten(daten.dm.ADOConnection1, u"SucheAdressen"_s, u"Nachname"_s, u"m"_s, false);
        dialog.btnstartClick();
        QStringList gezeigt;
        QTableView &liste = gitter(dialog);
        const int spalte = static_cast<kalvero::db::DatasetModel *>(liste.model())->columnOf(u"Nachname"_s);
        // Read through the model row by row, since that is the order in which the grid shows the
        // contacts.
        for (int reihe = 0; reihe < liste.model()->rowCount(); ++reihe)
            gezeigt << liste.model()->index(reihe, spalte).data().toString();
        QCOMPARE(gezeigt,
            (QStringList { u"Mahler"_s, u"Möbius"_s, u"Mueller"_s, u"Muller"_s, u"Müller"_s, u"Mzyk"_s }));
    }

    void leererSuchtext_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // An empty start text searches nothing; Enter in the search edit later still covers the
    // further fields, START (pointed at first) only the field box's field.
    void leererSuchtext()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul daten(postgres);
        suchdatenAnlegen(daten.db());
        RecordingMessageSink sink;
        ScopedMessageSink scoped(sink);
        TErgebnisSchnellsuche dialog;
        // Sets the other four fields as further fields, which the empty start must not use up.
        suchfelderSetzen(u"Nachname"_s, kontaktfelder.mid(1));
        dialog.vorbereiten(daten.dm.ADOConnection1, u"SucheAdressen"_s, u"Nachname"_s, {}, true);
        dialog.btnstartClick();
        QVERIFY(!dialog.ostrelsearch->active());
        QCOMPARE(ergebnistext(dialog), schnellsuche::anfangstext);
        QVERIFY(sink.entries().isEmpty());

        auto *suche = dialog.findChild<QLineEdit *>(u"editSuche"_s);
        // This text exists only in the second name line of contact 5. One match therefore proves
        // that a further field was searched.
        suche->setText(u"müllerei"_s);
        QTest::keyClick(suche, Qt::Key_Return);
        QCOMPARE(dialog.ostrelsearch->recordCount(), 1);
        QCOMPARE(dialog.findChild<QLabel *>(u"labelFelder"_s)->text(), kontaktfelder.join(u", "_s));
        QCOMPARE(dialog.hervorhebungsfelder(), kontaktfelder);

        // The further fields took part in that search only.
        QTest::keyClick(suche, Qt::Key_Return);
        // Text and field are the same as before, so the lost match can only come from the further
        // fields being gone.
        QCOMPARE(dialog.ostrelsearch->recordCount(), 0);
        QCOMPARE(dialog.findChild<QLabel *>(u"labelFelder"_s)->text(), u"Nachname"_s);
    }

    void startLeertWeitereFelder()
    {
        pw().suchfeld2 = u"Vorname"_s;
        TErgebnisSchnellsuche dialog;
        // An Enter event sent by hand takes the place of the mouse moving onto the button. The
        // further fields are cleared by that alone, before any click.
        QEvent betreten(QEvent::Enter);
        QApplication::sendEvent(dialog.findChild<QPushButton *>(u"btnstart"_s), &betreten);
        QVERIFY(pw().suchfeld2.isEmpty());
    }

    void schliessen_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("aktion");
        QTest::addColumn<bool>("gewaehlt");
        for (const bool postgres : { false, true }) {
            const auto zeile = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", postgres ? "postgres" : "sqlite", name) << postgres;
            };
            // An empty action means that the test does nothing: the dialog has to close by itself,
            // or the call would not return.
            zeile("ein Treffer schließt von selbst") << u"o'brien"_s << u""_s << true;
            zeile("Doppelklick auf eine Zeile") << u"müller"_s << u"doppelklick"_s << true;
            zeile("Enter im Gitter") << u"müller"_s << u"enter"_s << true;
            zeile("Abbrechen") << u"müller"_s << u"abbrechen"_s << false;
            zeile("Abbrechen der Werkzeugleiste") << u"müller"_s << u"werkzeugabbrechen"_s << false;
            zeile("Escape tut nichts, dann Abbrechen") << u"müller"_s << u"escape"_s << false;
            // There is no row to choose, so the double-click must not accept. It leaves the dialog
            // open only if the handler ends there, and the outcome has to count as not chosen.
            zeile("Doppelklick auf leeres Ergebnis") << u"niemand"_s << u"doppelklick"_s << false;
        }
    }

    // The call as the main window's search box makes it, driven while the dialog is modal.
    void schliessen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, text);
        QFETCH(QString, aktion);
        QFETCH(bool, gewaehlt);
        Datenmodul daten(postgres);
        suchdatenAnlegen(daten.db());
        // Made after the data module and so destroyed before it, which lets the dialog go while
        // its connection still exists.
        Routinen routinen;
        bool nochOffen = false;
        nachErsterSuche([&](TErgebnisSchnellsuche &dialog) {
            QTableView &raster = gitter(dialog);
            if (aktion == u"doppelklick"_s) {
                // A real double-click presses first, which picks the row under the mouse.
                const QRect zeile = raster.visualRect(raster.model()->index(1, 0));
                // In an empty grid the rectangle is invalid, so the click goes to a fixed point
                // inside the empty area instead.
                const QPoint stelle = zeile.isValid() ? zeile.center() : QPoint(10, 10);
                QTest::mouseClick(raster.viewport(), Qt::LeftButton, {}, stelle);
                QTest::mouseDClick(raster.viewport(), Qt::LeftButton, {}, stelle);
            } else if (aktion == u"enter"_s) {
                raster.setCurrentIndex(raster.model()->index(1, 0));
                QTest::keyClick(&raster, Qt::Key_Return);
            } else if (aktion == u"abbrechen"_s) {
                dialog.findChild<QPushButton *>(u"btnAbbrechen"_s)->click();
            } else if (aktion == u"werkzeugabbrechen"_s) {
                dialog.findChild<QAction *>(u"actAbbrechen"_s)->trigger();
            } else if (aktion == u"escape"_s) {
                QTest::keyClick(&dialog, Qt::Key_Escape);
                // Noted here and checked after the call. The dialog must still be cancelled on the
                // next line, otherwise the modal call would never end.
                nochOffen = dialog.isVisible();
                dialog.findChild<QPushButton *>(u"btnAbbrechen"_s)->click();
            }
        });
        // Blocks until the dialog is closed, either by itself or by the handler registered above.
        routinen.gf.SchnellsucheMulti(u"1"_s, u"SucheAdressen"_s, u"Nachname"_s, u"Kundennummer"_s,
            u"Vorname"_s, u"Namenzeile2"_s, u"NachnameLebenspartner"_s, text, true);
        QVERIFY(ErgebnisSchnellsuche);
        // An open dataset is how the caller recognises a choice: it stays open after accepting and
        // is closed after cancelling.
        QCOMPARE(ErgebnisSchnellsuche->ostrelsearch->active(), gewaehlt);
        if (aktion == u"escape"_s)
            QVERIFY(nochOffen);
        if (gewaehlt) {
            // The picked row is the current one; the caller reads its key as text.
            const QString referenz = ErgebnisSchnellsuche->ostrelsearch->field(u"Referenz"_s).asString();
            // Without an action the match is "O'Brien", contact 4. Otherwise the second row was
            // picked: index 1 in the model is record number 2 in the dataset, which counts from 1.
            if (aktion.isEmpty())
                QCOMPARE(referenz, u"4"_s);
            else
                QCOMPARE(ErgebnisSchnellsuche->ostrelsearch->recNo(), 2);
        }
    }

    // Each call makes a new dialog that replaces the previous one; the one made at start-up stays.
    void jederAufrufEinNeuerDialog()
    {
        Datenmodul daten(false);
        suchdatenAnlegen(daten.db());
        Routinen routinen;
        TGF &gf = routinen.gf;
        // Stands for the dialog made at start-up. The unique_ptr owns it, so the global must point
        // to another dialog by the time Routinen deletes what it finds there.
        auto start = std::make_unique<TErgebnisSchnellsuche>();
        const QPointer<TErgebnisSchnellsuche> startzeiger = start.get();
        ErgebnisSchnellsuche = start.get();
        // Nothing matches "x", so this dialog would stay open. The timer runs inside its event
        // loop and cancels it; the global is read only then and names the new dialog.
        QTimer::singleShot(
            0, [] { ErgebnisSchnellsuche->findChild<QPushButton *>(u"btnAbbrechen"_s)->click(); });
        gf.SchnellsucheMulti(u"1"_s, u"SucheAdressen"_s, u"Nachname"_s, {}, {}, {}, {}, u"x"_s, true);
        const QPointer<TErgebnisSchnellsuche> erster = ErgebnisSchnellsuche;
        QVERIFY(erster && erster != start.get());
        gf.SchnellsucheMulti(u"1"_s, u"SucheAdressen"_s, u"Nachname"_s, {}, {}, {}, {}, u"o'brien"_s, true);
        // The replaced dialog is deleted through a posted event. Without delivering it here, the
        // pointer to the first dialog would not be null yet.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!erster);
        QVERIFY(ErgebnisSchnellsuche && ErgebnisSchnellsuche != start.get());
        QVERIFY(ErgebnisSchnellsuche->ostrelsearch->active());
        // QPointer becomes null when its object is destroyed, so this shows that the start-up
        // dialog was not replaced along with the others.
        QVERIFY(startzeiger);
        QVERIFY(!start->ostrelsearch->active());
    }

    // Row height and column layout come back at the next search of the same profile only.
    void einstellungenJeProfil()
    {
        Datenmodul daten(false);
        suchdatenAnlegen(daten.db());
        {
            // The block ends the first dialog before the next ones are made, so what they show can
            // only come from the saved settings.
            TErgebnisSchnellsuche dialog;
            suchfelderSetzen(u"Nachname"_s);
            dialog.vorbereiten(daten.dm.ADOConnection1, u"SucheAdressen"_s, u"Nachname"_s, u"m"_s, false);
            dialog.show();
            dialog.btnstartClick();
            dialog.setzeZeilenhoehe(150);
            gitter(dialog).setColumnWidth(0, 333);
            dialog.findChild<QPushButton *>(u"btnAbbrechen"_s)->click();
        }
        // Goes through a whole search and hands the dialog over, so that its grid can still be
        // examined. The search fields in pw() have to be set before the search starts.
        const auto neuerDialog = [&](const QString &profil, const QString &feld) {
            auto dialog = std::make_unique<TErgebnisSchnellsuche>();
            dialog->vorbereiten(daten.dm.ADOConnection1, profil, feld, u"m"_s, false);
            dialog->show();
            suchfelderSetzen(feld);
            dialog->btnstartClick();
            return dialog;
        };
        const auto adressen = neuerDialog(u"SucheAdressen"_s, u"Nachname"_s);
        QCOMPARE(adressen->zeilenhoehe(), 150);
        QCOMPARE(gitter(*adressen).columnWidth(0), 333);
        // The row height is kept in a section named after the profile, which is what separates the
        // profiles from one another.
        QCOMPARE(kalvero::IniFile(pw().programmpfad + u"ERGHeight.INI"_s)
                     .readInteger(u"SucheAdressen"_s, u"RH"_s, 0),
            150);
        const auto postleitzahlen = neuerDialog(u"SuchePLZ"_s, u"Ort"_s);
        // Another profile has no saved value and starts with the default height of 100.
        QCOMPARE(postleitzahlen->zeilenhoehe(), 100);
        QVERIFY(gitter(*postleitzahlen).columnWidth(0) != 333);

        // "auf einzeilig zurücksetzen"
        for (QAction *aktion : gitter(*adressen).actions())
            if (aktion->text() == u"auf einzeilig zurücksetzen"_s)
                aktion->trigger();
        QCOMPARE(adressen->zeilenhoehe(), 100);
    }

    void navigation()
    {
        Datenmodul daten(false);
        suchdatenAnlegen(daten.db());
        TErgebnisSchnellsuche dialog;
        const auto aktiv = [&](const char *name) {
            return dialog.findChild<QAction *>(QString::fromLatin1(name))->isEnabled();
        };
        // Before the first search there are no rows, so there is nowhere to move to.
        QVERIFY(!aktiv("actErster") && !aktiv("actLetzter"));
        suchfelderSetzen(u"Nachname"_s);
        dialog.vorbereiten(daten.dm.ADOConnection1, u"SucheAdressen"_s, u"Nachname"_s, u"müller"_s, false);
        dialog.btnstartClick();
        QVERIFY(
            !aktiv("actErster") && !aktiv("actVorheriger") && aktiv("actNaechster") && aktiv("actLetzter"));
        dialog.findChild<QAction *>(u"actLetzter"_s)->trigger();
        // Three surnames contain the text, so the last row has index 2.
        QCOMPARE(gitter(dialog).currentIndex().row(), 2);
        QVERIFY(
            aktiv("actErster") && aktiv("actVorheriger") && !aktiv("actNaechster") && !aktiv("actLetzter"));
        // Selecting in the grid has to move the dataset as well; its record number counts from 1.
        gitter(dialog).setCurrentIndex(gitter(dialog).model()->index(0, 0));
        QCOMPARE(dialog.ostrelsearch->recNo(), 1);
    }

    void feldauswahl_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // After a search the field box lists the result's columns; on focus, the catalogue's.
    void feldauswahl()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul daten(postgres);
        suchdatenAnlegen(daten.db());
        TErgebnisSchnellsuche dialog;
        suchfelderSetzen(u"Ort"_s);
        dialog.vorbereiten(daten.dm.ADOConnection1, u"SuchePLZ"_s, u"Ort"_s, u"münchen"_s, false);
        dialog.btnstartClick();
        auto *feld = dialog.findChild<QComboBox *>(u"comboFeld"_s);
        // Right after the search the box holds the five result columns. With the focus it grows to
        // nine, the columns of the catalogue.
        QCOMPARE(feld->count(), 5);
        QCOMPARE(feld->currentText(), u"Ort"_s);
        // Sent by hand, so the test needs neither a visible window nor the real keyboard focus.
        QFocusEvent fokus(QEvent::FocusIn);
        QApplication::sendEvent(feld, &fokus);
        QCOMPARE(feld->count(), 9);
        QVERIFY(feld->findText(u"ISO-Waehrung"_s, Qt::MatchFixedString) >= 0);
        // Filling the box anew must not lose the chosen field, or the next search would run on
        // another one.
        QCOMPARE(feld->currentText(), u"Ort"_s);
    }

    void feldlisten_data()
    {
        QTest::addColumn<QString>("profil");
        QTest::addColumn<QStringList>("spalten");
        QTest::addColumn<QStringList>("erwartet");
        // The address profile gets one more entry after its columns.
        QTest::newRow("Adressen mit Suchbegriff") << u"SucheAdressen"_s << QStringList { u"Nachname"_s }
                                                  << QStringList { u"Nachname"_s, u"Suchbegriff"_s };
        // The column "x" passed in does not appear: this profile has a fixed list and ignores the
        // columns of the table.
        QTest::newRow("Rechnung fest")
            << u"SucheRechnung"_s << QStringList { u"x"_s }
            << QStringList { u"Nummerkomplett"_s, u"Datum"_s, u"Kundennummer"_s, u"Nachname"_s,
                   u"Auftragsbezeichnung"_s, u"AuftragnummerKunde"_s, u"Nettosumme"_s, u"Bruttosumme"_s };
        QTest::newRow("Artikel fest")
            << u"SucheArtikel"_s << QStringList {}
            << QStringList { u"Artikelnummer"_s, u"Artikelnummer2"_s, u"EAN"_s, u"Artikelueberschrift"_s,
                   u"Artikelbeschreibung"_s, u"Artikelmatchcode"_s, u"ArtikelnummerLieferant"_s };
        QTest::newRow("andere Tabelle") << u"BLZ"_s << QStringList { u"BIC"_s } << QStringList { u"BIC"_s };
    }

    void feldlisten()
    {
        QFETCH(QString, profil);
        QFETCH(QStringList, spalten);
        QFETCH(QStringList, erwartet);
        QCOMPARE(schnellsuche::feldauswahl(profil, spalten), erwartet);
    }

    void zellfarben_data()
    {
        QTest::addColumn<QString>("spalte");
        QTest::addColumn<QVariant>("wert");
        QTest::addColumn<bool>("ausgewaehlt");
        QTest::addColumn<QColor>("hintergrund");
        QTest::addColumn<QColor>("text");
        const QColor keine;
        // The number holds red in its lowest byte, so 0x0000FF is red and not blue. Text and
        // background get the same colour, which leaves a plain patch without readable digits.
        QTest::newRow("Farbe als Farbnummer")
            << u"Farbe"_s << QVariant(0x0000FF) << false << QColor(255, 0, 0) << QColor(255, 0, 0);
        QTest::newRow("Farbe ohne Zahl") << u"Farbe"_s << QVariant(u"rot"_s) << false << keine << keine;
        // The text may stand anywhere in the cell and in any case; a cell that is not selected
        // gets blue text.
        QTest::newRow("Hervorhebung enthält Suchtext")
            << u"Nachname"_s << QVariant(u"Schmidt-MÜLLER"_s) << false << keine << QColor(0, 0, 255);
        // In a selected row the colour depends on the field's position in the list: the first is
        // yellow here and the fifth, in the next row, cyan.
        QTest::newRow("Hervorhebung ausgewählt, erstes Feld")
            << u"Nachname"_s << QVariant(u"Müller"_s) << true << keine << QColor(255, 255, 0);
        QTest::newRow("Hervorhebung ausgewählt, fünftes Feld")
            << u"NachnameLebenspartner"_s << QVariant(u"Müller"_s) << true << keine << QColor(0, 255, 255);
        QTest::newRow("Hervorhebung ohne Suchtext")
            << u"Nachname"_s << QVariant(u"Mayer"_s) << false << keine << keine;
        QTest::newRow("kein Hervorhebungsfeld")
            << u"Ort"_s << QVariant(u"Müllheim"_s) << false << keine << keine;
        QTest::newRow("Bestand negativ")
            << u"Bestand"_s << QVariant(-2.5) << false << QColor(255, 0, 0) << keine;
        QTest::newRow("Bestand positiv")
            << u"Bestand"_s << QVariant(3) << false << QColor(0, 255, 0) << keine;
        // Zero is neither negative nor positive and stays uncoloured.
        QTest::newRow("Bestand null") << u"Bestand"_s << QVariant(0) << false << keine << keine;
    }

    void zellfarben()
    {
        QFETCH(QString, spalte);
        QFETCH(QVariant, wert);
        QFETCH(bool, ausgewaehlt);
        QFETCH(QColor, hintergrund);
        QFETCH(QColor, text);
        const QStringList hervorhebung { u"Nachname"_s, u"Kundennummer"_s, u"Vorname"_s, u"Namenzeile2"_s,
            u"NachnameLebenspartner"_s };
        const schnellsuche::Zellfarbe farbe
            = schnellsuche::zellfarbe(spalte, wert, wert.toString(), u"müller"_s, hervorhebung, ausgewaehlt);
        // A colour that was not set is turned into an invalid QColor, which equals the value
        // `keine` in the data.
        QCOMPARE(farbe.hintergrund.value_or(QColor()), hintergrund);
        QCOMPARE(farbe.text.value_or(QColor()), text);
    }
};

// Uses a QApplication, which the widget tests need, and runs the slots in the order of their
// declaration.
QTEST_MAIN(TestSchnellsuche)
#include "tst_schnellsuche.moc"
