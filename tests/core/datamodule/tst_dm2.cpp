/*
 * Runs the TDM2 data module against real SQLite and PostgreSQL databases and checks its
 * statements, display formats, totals, master-detail links, saving on close and start-up upkeep.
 * One group of tests opens a main database directly and gives it to the module through
 * verbinden(); the other goes through Startumgebung, which prepares a program folder and runs
 * Datenbankverbinden and Datenbanktrennen as a program start would. Results are read back with SQL
 * of their own on the same connection, so a value counts as stored only when the database returns
 * it. The schema provider set in initTestCase, the start seams and the fixed clock are
 * process-wide, so tests set them before they connect.
 */
#include "../hauptdatenbank.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/start/datenbankverbindung.h"
#include "core/start/netzwerkdatei.h"
#include "core/start/seams.h"
#include "dbadmin/kontaktsuchindex.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"
#include "testenv.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <utility>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::Dataset;
using kalvero::db::DatasetState;

namespace {

// Names a database or folder after the running test and its data row, so it gives a useful name
// only while a test function runs. The row "sqlite/planning target share" of anzeigeformate
// becomes "dm2_anzeigeformate_sqlite_planning_target_share".
QString eindeutigerName(const QString &zusatz = QString())
{
    // The three texts go into one arg() call, which replaces the markers in a single pass; a
    // percent sign in a row's tag is therefore not taken for a further marker.
    QString name = u"dm2_%1_%2%3"_s
                       .arg(QString::fromLatin1(QTest::currentTestFunction()),
                           QString::fromLatin1(QTest::currentDataTag()), zusatz)
                       .toLower();
    // Lower case has to come first: the pattern knows only small letters, so a capital would turn
    // into an underscore. A run of other characters, umlauts included, becomes a single
    // underscore.
    name.replace(QRegularExpression(u"[^a-z0-9]+"_s), u"_"_s);
    // PostgreSQL cuts identifiers at 63 bytes. The text is plain ASCII by now, so 60 characters
    // are 60 bytes and the name stays whole on the server. Two rows of a test must differ within
    // these 60 characters, or they would share a database.
    return name.left(60);
}

// A new, empty database of the engine.
std::shared_ptr<Connection> leereDatenbank(bool postgres, const QString &name)
{
    if (!postgres)
        return Connection::openSqlite(kalvero::test::freshDir(name) + u"/persdat.db"_s, name);
    // PostgreSQL can connect only to a database that exists, so it is created on the server first.
    // SQLite makes its file when it is opened and needs no such step.
    kalvero::test::createPostgresDatabase(name);
    return Connection::openPostgres({ kalvero::test::postgresHost(), kalvero::test::postgresPort(), name,
                                        kalvero::test::postgresUser(), {} },
        name);
}

// The data module on a main database; the reference files are tables of the same database.
void verbinden(TDM2 &dm, const std::shared_ptr<Connection> &verbindung)
{
    // The three roles get the same connection, so a dataset finds its table whichever of them it
    // belongs to. The local connection stays unset here; tests that need it use Startumgebung.
    dm.setzeHauptverbindung(verbindung);
    dm.setzeBankleitzahlenVerbindung(verbindung);
    dm.setzeWertpapierMiniVerbindung(verbindung);
}

// The result columns that the statements name; tables read with "*" bring their own.
const QHash<QString, QStringList> &ergebnisspalten()
{
    // Built at the first call and kept for the whole run, which makes returning a reference
    // possible. The keys must match the datasets' object names letter by letter, as a QHash lookup
    // respects case although TDM2::dataset() does not. A name without an entry yields an empty
    // list, and then the test checks no more than that the dataset opens.
    static const QHash<QString, QStringList> spalten {
        { u"queryMAXR"_s, { u"MAXR"_s } },
        { u"querykunden"_s,
            { u"Referenz"_s, u"Nachname"_s, u"Vorname"_s, u"Namenzeile2"_s, u"Namenzeile3"_s,
                u"StrasseHausNr"_s, u"PLZ"_s, u"Ort"_s, u"Laenderkuerzel"_s, u"Land"_s, u"Anrede"_s,
                u"Briefanrede1"_s, u"Adressebild"_s, u"UmsatzsteuerID"_s, u"Umsatzsteuerausweis"_s,
                u"Zahlungsbedingung"_s, u"ZahlungsbedingungText"_s, u"Email"_s, u"Kundennummer"_s,
                u"TageZiel"_s } },
        { u"querysucheadressen"_s,
            { u"Nachname"_s, u"Vorname"_s, u"Namenzeile2"_s, u"PLZ"_s, u"Ort"_s, u"Referenz"_s,
                u"AdresseBild"_s, u"Briefanrede1"_s, u"Telefax"_s } },
        { u"tableAnrede"_s, { u"Anrede"_s } },
        { u"querytitel"_s, { u"Titel"_s } },
        { u"queryfamilienstand"_s, { u"Familienstand"_s } },
        { u"querystaatsangehoerigkeit"_s, { u"Staatsangehoerigkeit"_s } },
        { u"queryVerbund"_s, { u"KontaktVerbund"_s } },
        { u"tablekontaktgespr"_s,
            { u"UID"_s, u"Beginn"_s, u"Kontaktart"_s, u"gefahrenekm"_s, u"T_Schreibzeichen"_s,
                u"T_Personalnummer"_s, u"T_Kundennummer"_s, u"T_Nachname"_s, u"T_Vorname"_s,
                u"T_Stundensatz"_s, u"T_Referenz"_s, u"T_PNachname"_s, u"T_PVorname"_s, u"T_PFarbe"_s,
                u"T_GoogleID"_s, u"Referenz"_s, u"KontaktErhVon"_s, u"KontaktErhAm"_s, u"Filialnummer"_s,
                u"GoogleID"_s } },
        { u"tableInstitut"_s, { u"Institut"_s } },
        { u"tableBLZ"_s,
            { u"Bankleitzahl"_s, u"BankBezeichnung"_s, u"Laenderkuerzel"_s, u"PLZ"_s, u"Ort"_s, u"BIC"_s,
                u"BLZGUID"_s } },
        { u"tableverbkontr"_s,
            { u"Nachname"_s, u"Vorname"_s, u"Produktschluessel"_s, u"UmsatzEuro"_s, u"ProvEuro"_s,
                u"DifferenzEUR"_s, u"ProvGebEuro"_s, u"Verbuchungsdatum"_s, u"Abgerechnet"_s, u"Nummer"_s,
                u"BAVNameAN"_s, u"Kundennummer"_s, u"Filialnummer"_s } },
        { u"VerbKontrSumme"_s, { u"Umsatz"_s, u"Prov"_s, u"Wert"_s, u"DifferenzEUR"_s, u"ProvGebEuro"_s } },
        { u"tablequAbrechnung"_s,
            { u"abschl_Laufzeit"_s, u"abschl_Nominialmarge"_s, u"abschl_Einstand"_s,
                u"abschl_Bearbeitungsgebuehr"_s, u"abschl_MargeBank"_s, u"abschl_Nachname"_s,
                u"abschl_Vorname"_s, u"PRODUKT_Laufzeit"_s, u"PRODUKT_Nonminalmarge"_s, u"PRODUKT_Einstand"_s,
                u"PRODUKT_Bearbeitungsgebuehr"_s, u"PRODUKT_MargeBank"_s, u"stamm_Nachname"_s,
                u"stamm_Vorname"_s, u"Nummer"_s, u"druckdatum"_s, u"PGText"_s, u"Kundennummer"_s } },
        { u"tablequAbschluss"_s,
            { u"Statistikdatum"_s, u"Vertragsdatum"_s, u"Geschaeftsstelle"_s, u"Kundennummer"_s,
                u"KontaktErhvon"_s, u"AbschlussMitarbeit"_s, u"Zusatzprovision"_s, u"Ratio"_s } },
        { u"tablequabschlG"_s,
            { u"Geschaeftsstelle"_s, u"Produktgruppe"_s, u"Gruppe"_s, u"Anzahl"_s, u"Umsatz"_s,
                u"Provision"_s, u"Bewertungszahl"_s, u"AnzahlNG"_s, u"UmsatzNG"_s, u"ProvisionNG"_s,
                u"BewertungNG"_s, u"AnteilNG"_s } },
        { u"tablequAbschlussSumme"_s,
            { u"Anzahl"_s, u"Umsatz"_s, u"Provision"_s, u"Bewertungszahl"_s, u"AnzahlNG"_s, u"UmsatzNG"_s,
                u"ProvisionNG"_s, u"BewertungNG"_s } },
        { u"tablequabschlussgruppiert"_s,
            { u"Produktgruppe"_s, u"Gruppe"_s, u"Anzahl"_s, u"AnzahlNG"_s, u"Ratio"_s, u"AnteilNG"_s } },
        { u"tableabschlgruppiertPSchl"_s,
            { u"Produktschluessel"_s, u"Beschreibung"_s, u"Anzahl"_s, u"Umsatz"_s, u"Provision"_s,
                u"Bewertungszahl"_s, u"UmsatzNG"_s, u"ProvisionNG"_s, u"BewertungNG"_s } },
        { u"tableASK"_s,
            { u"Anzahl"_s, u"SummeUmsatz"_s, u"SummeProvision"_s, u"SummeBewertung"_s,
                u"KostenVermittler"_s } },
        { u"tablePJahr"_s,
            { u"Jahr"_s, u"JPlanUmsatz"_s, u"JPlanProvision"_s, u"JPlanBewertung"_s, u"JIstUmsatz"_s,
                u"JIstProvision"_s, u"JIstBewertung"_s, u"ZEUmsatz"_s, u"ZEProvision"_s, u"ZEBewertung"_s,
                u"ZEUmsatzPRT"_s, u"ZEProvisionPRT"_s, u"ZEBewertungPRT"_s } },
        { u"tabledepotwertsummen"_s, { u"Referenz"_s, u"K"_s, u"B"_s, u"E"_s, u"ENT"_s, u"REN"_s } },
        { u"tabledepbewsummen"_s, { u"Referenz"_s, u"K"_s, u"V"_s, u"E"_s, u"ENT"_s, u"REN"_s } },
        { u"querydepnam"_s, { u"DepotName"_s } },
        { u"tablewkn"_s,
            { u"WKN"_s, u"W-Bezeichnung"_s, u"ISIN"_s, u"Datum"_s, u"Kurs"_s, u"Waehrung"_s,
                u"Ausgabeaufschlag"_s, u"Auflegung"_s, u"Risikoklasse"_s, u"Kursfaktor"_s, u"Branche"_s,
                u"erstellt"_s, u"Boerse"_s, u"DWKN"_s, u"LaufzeitEnde"_s } },
        { u"tablemaxnummer"_s, { u"Jahr"_s, u"MAX"_s } },
        { u"querySummen"_s,
            { u"Mehrwertsteuersatz"_s, u"SummeNetto"_s, u"SummeMWST"_s, u"SummeBrutto"_s,
                u"SummeEinkaufspreis"_s } },
        { u"tablesammelrechnung"_s,
            { u"Nummerkomplett"_s, u"SammelRENummer"_s, u"Kürzung"_s, u"IDRechnung"_s, u"PosNr"_s, u"Länge"_s,
                u"ER"_s } },
        { u"queryErtragR"_s, { u"Kundennummer"_s, u"ErtragRechnung"_s } },
        { u"tablegsk"_s, { u"SGDauerStunden"_s, u"SFBAufwand"_s } },
        { u"queryterminehauptform"_s,
            { u"UID"_s, u"Beginn"_s, u"Ende"_s, u"Betreff"_s, u"Shape"_s, u"Color"_s } },
        { u"queryAnzahlAlarm"_s, { u"Anzahl"_s } },
        { u"queryAlarms"_s,
            { u"UID"_s, u"Beginn"_s, u"Ende"_s, u"Betreff"_s, u"TerminNotiz"_s, u"Alarm"_s, u"AlarmBefore"_s,
                u"TerminArt"_s, u"Color"_s, u"Kundennummer"_s, u"Nachname"_s, u"Referenz"_s,
                u"Personalnummer"_s, u"PNachname"_s, u"PVorname"_s } },
        { u"tableEmail"_s,
            { u"ID"_s, u"Schreibzeichen"_s, u"gesendetUhrzeit"_s, u"EmailTo"_s, u"EmailBetreff"_s,
                u"EmailBody"_s, u"Kundennummer"_s, u"EmailCC"_s, u"EmailBCC"_s, u"EmailBest"_s,
                u"EmailFrom"_s, u"EmailFromName"_s, u"EmailPriority"_s, u"archiviert"_s, u"PersNo"_s,
                u"PersColor"_s, u"Bearbeitungsnotiz"_s } },
        { u"queryEmailExport"_s,
            { u"ID"_s, u"Nachname"_s, u"Vorname"_s, u"Email"_s, u"KeinNewsletter"_s, u"Kundennummer"_s,
                u"Referenz"_s, u"KDGROUP"_s, u"PLZ"_s, u"Ort"_s, u"Laenderkuerzel"_s, u"Land"_s,
                u"Geburtsdatum"_s, u"Geschaeftsstelle"_s, u"BetreuerDB"_s, u"Suchmerkmale"_s, u"RCNO"_s } },
    };
    return spalten;
}

// Stands in for the window during a connect: it records the status texts and bar positions, and
// lets a test run code of its own at the moments when the connect would let the window handle
// events.
class Anzeige : public VerbindungsAnzeige
{
public:
    void status(const QString &text) override
    {
        texte << text;
    }
    void fortschritt(int position) override
    {
        positionen << position;
    }
    void fortschrittVerbergen() override
    { }
    void sanduhr(bool) override
    { }
    void nachrichtenVerarbeiten() override
    {
        ++verarbeitet;
        // Calling an empty std::function throws, so tests without a hook need this check. The
        // counter has already gone up, so the first call passes 1.
        if (beimVerarbeiten)
            beimVerarbeiten(verarbeitet);
    }

    QStringList texte;
    QList<int> positionen;
    int verarbeitet = 0;
    // Runs inside the connect, on the same thread. A test that captures local variables by
    // reference has to empty the hook before they go out of scope.
    std::function<void(int)> beimVerarbeiten;
};

// The keys of werte carry no colon: the placeholder :server in the statement is filled from the
// key "server".
void ausfuehren(Connection &db, const QString &sql, const QVariantMap &werte = {})
{
    db.exec(sql, werte);
}

// A program folder with its workstation file, and the data module that connects through it
// (to a new PostgreSQL database when postgres is set; SQLite creates its file at the first connect).
class Startumgebung
{
public:
    // The order of the steps counts: the settings file must exist before the PostgreSQL settings
    // are written into it, and they must be in place before the module takes the file over
    // exclusively. The main database is not connected here; that is left to verbinden().
    explicit Startumgebung(bool postgres)
        : m_ordner(kalvero::test::freshDir(eindeutigerName()) + u'/')
        , m_aktiv(m_meldungen)
    {
        netzwerkdatei::erstellenWennFehlt(m_ordner);
        if (postgres) {
            const QString datenbank = eindeutigerName(u"_pg"_s);
            // Dropping the returned pointer closes this connection, while the empty database stays
            // on the server for the connect under test to find and fill.
            leereDatenbank(true, datenbank).reset();
            // This connection lives only to the end of the block, so it has let go of the settings
            // file before exklusivOeffnen() asks for it.
            auto lokal = Connection::openSqlite(netzwerkdatei::dateiname(m_ordner), u"lokal_vorbereiten"_s);
            // Server and port go into one field, joined by a colon: host "db" with port 5432 would
            // be stored as "db:5432". For SQLite the settings stay as the new file brings them.
            ausfuehren(*lokal,
                u"UPDATE localsysdat SET Netzwerk = 1, Internetverbindung = 1, IPAdresse = :server,"
                " SQLDatenbankname = :db, Benutzername = :benutzer, DateiAblagePfad = :ablage"_s,
                { { u"server"_s,
                      u"%1:%2"_s.arg(kalvero::test::postgresHost()).arg(kalvero::test::postgresPort()) },
                    { u"db"_s, datenbank }, { u"benutzer"_s, kalvero::test::postgresUser() },
                    { u"ablage"_s, m_ordner + u"ablage/"_s } });
        }
        // Starts from default seams, so nothing that an earlier test put there reaches this one.
        seams() = StartSeams {};
        // Gives an empty main database its tables. The seams outlive this object, and the lambda
        // captures nothing, so it leaves no reference to a destroyed environment behind.
        seams().leereDatenbankEinrichten = [](Connection &db) { kalvero::schema::createMainDatabase(db); };
        // Comes before the first connect and before hauptdatei(), as both work with the paths in
        // m_werte.
        setzeProgrammpfade(m_werte, m_ordner);
        dm.setzeLokaleVerbindung(netzwerkdatei::exklusivOeffnen(m_ordner));
    }
    ~Startumgebung()
    {
        // Gives back the exclusively opened settings file. It also runs when a failed check leaves
        // the test function early; the main connection is the business of trennen().
        dm.trenneLokaleVerbindung();
    }
    // A copy would mean a second data module on the exclusively opened settings file and a second
    // active message sink.
    Startumgebung(const Startumgebung &) = delete;
    Startumgebung &operator=(const Startumgebung &) = delete;

    void verbinden()
    {
        Datenbankverbinden(dm, m_werte, m_anzeige);
    }
    void trennen()
    {
        Datenbanktrennen(dm, m_anzeige);
    }
    QString hauptdatei() const
    {
        return m_werte.datenpfad + u"persdat.db"_s;
    }
    Anzeige &anzeige()
    {
        return m_anzeige;
    }
    // The status texts of the connects so far, which the call empties.
    QStringList statustexte()
    {
        // Each call returns just the texts added since the one before. A test with two questions
        // about the same connect has to keep the list in a variable, as
        // abgeleiteteDatenNurGeaendert does, because a second call would find it empty.
        return std::exchange(m_anzeige.texte, {});
    }

private:
    QString m_ordner;
    RecordingMessageSink m_meldungen;
    // Declared after m_meldungen because it is constructed with it; members are built in the order
    // of their declaration and destroyed in reverse.
    ScopedMessageSink m_aktiv;
    Programmwerte m_werte;
    Anzeige m_anzeige;

public:
    // The last member, so the first to be destroyed: the display, the program values and the
    // message sink still exist while the module closes.
    TDM2 dm;
};

} // namespace

// A slot ending in _data supplies the rows for the slot of the same name. In the tests with such
// rows KALVERO_ENGINE_ROW comes first and provides postgres, the engine of the current row.
class TestDm2 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
        // The provider is stored as a pointer and applies to the whole process; the tests that
        // follow open their datasets with this catalogue in place.
        kalvero::db::setSchemaProvider(&kalvero::schema::mainCatalogue());
    }

    void cleanupTestCase()
    {
        // The shared databases are released first, while the catalogue is still set; the pointer
        // to it is taken away afterwards.
        m_datenbanken.clear();
        kalvero::db::setSchemaProvider(nullptr);
    }

    // Nothing is connected or open when the module is made, and every dataset is found by
    // its component name in any letter case.
    void erstelltOhneVerbindung()
    {
        TDM2 dm;
        QVERIFY(
            !dm.ADOConnection1 && !dm.localconnect && !dm.connBLZ && !dm.ADOConnWKN && !dm.ADOConnWKNMINI);
        for (Dataset *dataset : dm.datasets()) {
            QVERIFY2(!dataset->active(), qPrintable(dataset->objectName()));
            QVERIFY(!dataset->connection());
            // Getting the very same pointer back also proves the names unique without regard to
            // case: of two datasets sharing a name, one would find the other here.
            QCOMPARE(dm.dataset(dataset->objectName().toUpper()), dataset);
        }
        QCOMPARE(dm.dataset(u"tablestamm"_s), dm.tablestamm);
        QCOMPARE(dm.sourcestamm->dataset(), dm.tablestamm);
        QCOMPARE(dm.dsADOGroupAccess->dataset(), dm.ADOGroupAccess);
        // An unknown name gives a null pointer and no exception. Tests that dereference the result
        // directly depend on correct names in their rows.
        QVERIFY(!dm.dataset(u"gibtesnicht"_s));
    }

    // Every statement of the module runs on a new main database and brings the columns
    // that the windows, rules and reports name.
    void oeffnetAufNeuerDatenbank_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("name");
        // This module only supplies the names and is never connected. A dataset added to TDM2 gets
        // its rows on both engines without a change here, unless it is one of the exceptions
        // below.
        TDM2 dm;
        for (const bool postgres : { false, true }) {
            for (Dataset *dataset : dm.datasets()) {
                const QString name = dataset->objectName();
                // The scratch queries have no statement; the settings file is not the main database.
                if (name == u"ADOQuery1"_s || name == u"querylokal"_s || name == u"tablelocalsysdat"_s)
                    continue;
                QTest::addRow("%s/%s", postgres ? "postgres" : "sqlite", qPrintable(name))
                    << postgres << name;
            }
        }
    }

    void oeffnetAufNeuerDatenbank()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, name);
        TDM2 dm;
        // Opening a dataset reads only, so the rows of an engine can share one database, which
        // saves building the schema again for each statement. The module itself is new for each
        // row, so no dataset is left open by the row before.
        verbinden(dm, gemeinsameDatenbank(postgres));
        Dataset *dataset = dm.dataset(name);
        QVERIFY(dataset);
        try {
            dataset->open();
        } catch (const kalvero::db::DbError &fehler) {
            // The exception is caught to bring the engine's own text and the statement into the
            // report; the row's name alone would not tell which part of the SQL was refused.
            QFAIL(
                qPrintable(fehler.message() + u"\n"_s + fehler.engineText() + u"\n"_s + fehler.statement()));
        }
        QVERIFY(dataset->active());
        for (const QString &spalte : ergebnisspalten().value(name))
            QVERIFY2(dataset->findField(spalte), qPrintable(spalte));
    }

    // The shares of the evaluations and of the planning are percentages shown with a
    // literal percent sign; money, valuations and times have their own formats.
    void anzeigeformate_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("feld");
        QTest::addColumn<QVariant>("wert"); // set before reading; none: the stored value
        QTest::addColumn<QString>("text");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            // The texts follow German number format: decimal comma, two places, and a space before
            // the percent sign. The value is already a percentage, so 85.5 is shown as 85,50 % and
            // is not multiplied by 100.
            QTest::addRow("%s/planning target share", engine)
                << postgres << u"tablePJahr"_s << u"ZEUmsatzPRT"_s << QVariant(85.5) << u"85,50 %"_s;
            // Covers rounding and the thousands separator together: 1234.567 becomes 1.234,57 %.
            QTest::addRow("%s/commission ratio", engine)
                << postgres << u"tablequAbschluss"_s << u"Ratio"_s << QVariant(1234.567) << u"1.234,57 %"_s;
            QTest::addRow("%s/new business share", engine)
                << postgres << u"tablequabschlG"_s << u"AnteilNG"_s << QVariant(0.0) << u"0,00 %"_s;
            // An invalid QVariant leaves the field alone, so this row shows the 100 that the
            // test's contract stores in UmsatzEuro.
            QTest::addRow("%s/turnover in euro", engine)
                << postgres << u"tablequabschlussgruppiert"_s << u"Umsatz"_s << QVariant() << u"100,00 €"_s;
            QTest::addRow("%s/valuation", engine) << postgres << u"tableabschlgruppiertPSchl"_s
                                                  << u"Bewertungszahl"_s << QVariant() << u"5,00"_s;
            // The field holds a full date and time, but the text shows hours and minutes only; the
            // date 2000-01-01 must not appear.
            QTest::addRow("%s/activity start time", engine)
                << postgres << u"queryKontaktarten"_s << u"GBeginn"_s
                << QVariant(QDateTime(QDate(2000, 1, 1), QTime(1, 0))) << u"01:00"_s;
        }
    }

    void anzeigeformate()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, name);
        QFETCH(QString, feld);
        QFETCH(QVariant, wert);
        QFETCH(QString, text);
        auto db = neueHauptdatenbank(postgres, eindeutigerName());
        ausfuehren(*db, u"INSERT INTO Planung (Jahr, PlanUmsatz, IstUmsatz) VALUES (2020, 1000, 855)"_s);
        ausfuehren(*db, u"INSERT INTO stamm (Referenz, Nachname) VALUES (1, 'Müller')"_s);
        // This one contract feeds the evaluations, with turnover 100 and valuation 5 as the
        // expected texts show them. It belongs to contact 1, inserted just before, because the
        // contract list leaves out contracts without a contact.
        ausfuehren(*db,
            u"INSERT INTO abschl (Referenz, Datum, Produktschluessel, Beschreibung, Produktgruppe, PGText,"
            " UmsatzEuro, ProvEuro, Bewertung, Zusatzprovision)"
            " VALUES (1, :datum, 'P1', 'Produkt', 1, 'Vorsorge', 100, 10, 5, 1)"_s,
            { { u"datum"_s, QDateTime(QDate(2020, 5, 4), QTime(10, 0)) } });
        TDM2 dm;
        verbinden(dm, db);
        Dataset *dataset = dm.dataset(name);
        // Puts the row's value into the field, reads the text and leaves the dataset as it was, so
        // that it can run again after the dataset has been reopened.
        const auto anzeigen = [&] {
            kalvero::db::Field &field = dataset->field(feld);
            if (wert.isValid()) {
                // A stored field takes a value only while the row is being edited; a calculated
                // field is set without that.
                if (!field.calculated())
                    dataset->edit();
                field.setValue(wert);
            }
            const QString angezeigt = field.displayText();
            // The text has been read by now, as cancelling brings the old value back. Without the
            // cancel, the close that follows would meet a row still in edit.
            if (dataset->state() == DatasetState::Edit)
                dataset->cancel();
            return angezeigt;
        };
        dataset->open();
        QVERIFY(!dataset->isEmpty());
        QCOMPARE(anzeigen(), text);
        // The format stays with the field when the dataset is opened again.
        dataset->close();
        dataset->open();
        QCOMPARE(anzeigen(), text);
    }

    // The evaluations count by Zusatzprovision, take new business apart and keep to the
    // period; the contract list needs the contact, the totals do not.
    void auswertungssummen_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void auswertungssummen()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres, eindeutigerName());
        ausfuehren(
            *db, u"INSERT INTO stamm (Referenz, Nachname, Geschaeftsstelle) VALUES (1, 'Müller', 'Nord')"_s);
        const QString vertrag
            = u"INSERT INTO abschl (Referenz, Datum, Produktschluessel, Beschreibung, Produktgruppe,"
              " PGText, UmsatzEuro, ProvEuro, Bewertung, Zusatzprovision, Neugeschaeft)"
              " VALUES (:ref, :datum, 'P1', 'Produkt', 1, 'Vorsorge', :umsatz, :prov, 1, :zaehlt, :ng)"_s;
        // The commission is a tenth of the turnover, and the statement gives each contract a
        // valuation of 1. The argument zaehlt goes into Zusatzprovision, the column the
        // evaluations count by: 1 for a contract that counts, 0 for one that does not.
        const auto einfuegen = [&](double referenz, const QDate &tag, double umsatz, int zaehlt, bool neu) {
            ausfuehren(*db, vertrag,
                { { u"ref"_s, referenz }, { u"datum"_s, QDateTime(tag, QTime(12, 0)) },
                    { u"umsatz"_s, umsatz }, { u"prov"_s, umsatz / 10 }, { u"zaehlt"_s, zaehlt },
                    { u"ng"_s, neu } });
        };
        einfuegen(1, QDate(2020, 3, 1), 100, 1, true);
        einfuegen(1, QDate(2020, 3, 2), 50, 0, true); // only an additional commission
        einfuegen(2, QDate(2020, 3, 3), 30, 1, false); // no contact row
        einfuegen(1, QDate(2021, 1, 1), 1000, 1, true); // outside the period

        TDM2 dm;
        verbinden(dm, db);
        for (auto *abfrage : { dm.tablequAbschlussSumme, dm.tablequabschlussgruppiert, dm.tablequAbschluss,
                 dm.tablequabschlG }) {
            // The period is set before the open, which runs the statement with it. All four
            // evaluations get the same one, so their results can be compared; the contract of 2021
            // lies outside it for each of them.
            abfrage->setParam(u"PVON"_s, QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
            abfrage->setParam(u"PBIS"_s, QDateTime(QDate(2020, 12, 31), QTime(23, 58, 33)));
            abfrage->open();
        }
        auto &summe = *dm.tablequAbschlussSumme;
        // Three contracts lie in the period, with Zusatzprovision 1, 0 and 1, which makes a count
        // of 2.
        QCOMPARE(summe.field(u"Anzahl"_s).value(), QVariant(2.0));
        // AnzahlNG counts every new-business contract, the additional commission alone included.
        QCOMPARE(summe.field(u"AnzahlNG"_s).value(), QVariant(2.0));
        // The turnover takes in the contract that does not count and the one without a contact:
        // 100 + 50 + 30 = 180. New business is the first two, 100 + 50 = 150, with a commission of
        // 10 + 5 = 15.
        QCOMPARE(summe.field(u"Umsatz"_s).asDouble(), 180.0);
        QCOMPARE(summe.field(u"UmsatzNG"_s).asDouble(), 150.0);
        QCOMPARE(summe.field(u"ProvisionNG"_s).asDouble(), 15.0);
        QCOMPARE(dm.tablequabschlussgruppiert->field(u"Gruppe"_s).asString(), u"Vorsorge"_s);
        // The valuation is summed without regard to Zusatzprovision: three contracts of 1 each
        // give 3, although the count is 2.
        QCOMPARE(dm.tablequabschlussgruppiert->field(u"Bewertungszahl"_s).asDouble(), 3.0);
        // The contract of contact 2 drops out here because that contact does not exist, which
        // leaves the two contracts of contact 1.
        QCOMPARE(dm.tablequAbschluss->recordCount(), 2);
        QCOMPARE(dm.tablequAbschluss->field(u"Statistikdatum"_s).asDateTime(),
            QDateTime(QDate(2020, 3, 1), QTime(12, 0)));
        QCOMPARE(dm.tablequabschlG->field(u"Geschaeftsstelle"_s).asString(), u"Nord"_s);
        // The branch comes from the contact, so Nord has just the contracts of contact 1, 100 +
        // 50. The 30 without a contact must not be added to it.
        QCOMPARE(dm.tablequabschlG->field(u"Umsatz"_s).asDouble(), 150.0);
    }

    void aktivitaetssummenWieDasGitter_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void aktivitaetssummenWieDasGitter()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres, eindeutigerName());
        const QString termin = u"INSERT INTO TermineNeu (UID, TerminArt, Referenz, DauerStunden, Aufwand)"
                               " VALUES (:uid, :art, 1, :dauer, :aufwand)"_s;
        int nummer = 0;
        const auto einfuegen = [&](int art, double dauer, double aufwand) {
            // The running number fills the last digit of the UID, which keeps its 36 characters
            // between the braces up to nine appointments.
            ausfuehren(*db, termin,
                { { u"uid"_s, u"{00000000-0000-0000-0000-00000000000%1}"_s.arg(++nummer) }, { u"art"_s, art },
                    { u"dauer"_s, dauer }, { u"aufwand"_s, aufwand } });
        };
        // Two activities of kind 2 give the expected sums: 1.5 + 0.5 = 2 hours and 90 + 30 = 120
        // of cost.
        einfuegen(2, 1.5, 90);
        einfuegen(2, 0.5, 30);
        einfuegen(1, 8, 500); // a follow-up, not an activity
        // The totals come from TermineNeu. If they took in this row of gespr, they would be 9
        // hours and 820.
        ausfuehren(*db, u"INSERT INTO gespr (GDauerStunden, FBAufwand) VALUES (7, 700)"_s);

        TDM2 dm;
        verbinden(dm, db);
        dm.tablegsk->open();
        QCOMPARE(dm.tablegsk->field(u"SGDauerStunden"_s).asDouble(), 2.0);
        QCOMPARE(dm.tablegsk->field(u"SFBAufwand"_s).asDouble(), 120.0);
    }

    // The settlement list and the booking control show contracts with their product and
    // contact, and an edit of a row is stored in the contract.
    void listenSchreibenDenVertrag_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("feld");
        QTest::addColumn<QVariant>("wert");
        QTest::addColumn<QString>("pruefen");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            // The last column counts the contracts that carry the new value. The inserts leave it
            // unset, so the count can reach 1 only through the edit.
            QTest::addRow("%s/settlement marks the contract", engine)
                << postgres << u"tablequAbrechnung"_s << u"Abgerechnet"_s << QVariant(true)
                << u"SELECT COUNT(*) FROM abschl WHERE Abgerechnet = TRUE"_s;
            QTest::addRow("%s/booking control books the commission", engine)
                << postgres << u"tableverbkontr"_s << u"ProvGebEuro"_s << QVariant(40.0)
                << u"SELECT COUNT(*) FROM abschl WHERE ProvGebEuro = 40"_s;
        }
    }

    void listenSchreibenDenVertrag()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, name);
        QFETCH(QString, feld);
        QFETCH(QVariant, wert);
        QFETCH(QString, pruefen);
        auto db = neueHauptdatenbank(postgres, eindeutigerName());
        ausfuehren(*db, u"INSERT INTO stamm (Referenz, Nachname, Kundennummer) VALUES (1, 'Müller', 'K1')"_s);
        // The settlement finds a contract's product by key and institute.
        ausfuehren(*db,
            u"INSERT INTO PRODUKT (Institut, Produktschluessel, Laufzeit, PGText)"
            " VALUES ('Postbank', 'P1', TRUE, 'Vorsorge')"_s);
        // Laufzeit is a yes/no value in PRODUKT but a number here. The settlement list therefore
        // brings both, as PRODUKT_Laufzeit and abschl_Laufzeit, and must not mix them up.
        ausfuehren(*db,
            u"INSERT INTO abschl (Referenz, Institut, Produktschluessel, Nachname, Laufzeit, ProvEuro,"
            " ProvGebEuro, DifferenzEUR) VALUES (1, 'Postbank', 'P1', 'Müller', 24, 50, 0, 50)"_s);
        // Neither list shows a contract whose contact is missing.
        ausfuehren(*db,
            u"INSERT INTO abschl (Referenz, Institut, Produktschluessel, ProvEuro, DifferenzEUR)"
            " VALUES (2, 'Postbank', 'P1', 10, 10)"_s);
        TDM2 dm;
        verbinden(dm, db);
        Dataset &liste = *dm.dataset(name);
        liste.open();
        // One row proves two things: the contract without a contact is left out, and the joins to
        // contact and product do not double the other one.
        QCOMPARE(liste.recordCount(), 1);
        QCOMPARE(liste.field(u"Kundennummer"_s).asString(), u"K1"_s);
        liste.edit();
        liste.field(feld).setValue(wert);
        liste.post();
        // The count runs over the whole table, so 1 means that the edit reached the contract
        // behind the joined row and no second contract with it.
        QCOMPARE(db->scalar(pruefen).toInt(), 1);
    }

    // A detail shows only the rows of its master's current row and follows the master.
    void detailFolgtMaster_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("master");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QStringList>("einfuegen");
        QTest::addColumn<QString>("detailfeld");
        QTest::addColumn<QStringList>("erwartet"); // detail values per master row, "|"-joined
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s/invoice positions", engine)
                << postgres << u"tableRechnung"_s << u"tablepositionenRechnung"_s
                << QStringList { u"INSERT INTO Rechnung (Nummerkomplett) VALUES ('R20.00001')"_s,
                       u"INSERT INTO Rechnung (Nummerkomplett) VALUES ('R20.00002')"_s,
                       u"INSERT INTO PositionenRechnung (Nummerkomplett, PosNr, Artikelnummer)"
                       " VALUES ('R20.00001', 1, 'A'), ('R20.00001', 2, 'B'), ('R20.00002', 1, 'C')"_s }
                << u"Artikelnummer"_s << QStringList { u"A|B"_s, u"C"_s };
            // The rights of the first user stand before and after those of the second, so the
            // detail has to pick its rows by the user's name; neighbouring rows would give a wrong
            // list.
            QTest::addRow("%s/user rights", engine)
                << postgres << u"ADOUsers"_s << u"ADOUserAccess"_s
                << QStringList { u"INSERT INTO Personal (Personalnummer, LoginName) VALUES (1, 'anna')"_s,
                       u"INSERT INTO Personal (Personalnummer, LoginName) VALUES (2, 'bert')"_s,
                       u"INSERT INTO UserAccess (UserName, Permission)"
                       " VALUES ('anna', 'Kontakte'), ('bert', 'Rechnungen'), ('anna', 'Termine')"_s }
                << u"Permission"_s << QStringList { u"Kontakte|Termine"_s, u"Rechnungen"_s };
            // The rights are inserted in the opposite order to the groups, so the insert order
            // cannot give the right answer by chance. The first group's name has an umlaut, which
            // the link between master and detail has to match too.
            QTest::addRow("%s/group rights", engine)
                << postgres << u"ADOGroups"_s << u"ADOGroupAccess"_s
                << QStringList { u"INSERT INTO Groups (GroupName) VALUES ('Büro')"_s,
                       u"INSERT INTO Groups (GroupName) VALUES ('Chef')"_s,
                       u"INSERT INTO GroupAccess (GroupName, Permission)"
                       " VALUES ('Chef', 'Alles'), ('Büro', 'Kontakte')"_s }
                << u"Permission"_s << QStringList { u"Kontakte"_s, u"Alles"_s };
        }
    }

    void detailFolgtMaster()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, master);
        QFETCH(QString, detail);
        QFETCH(QStringList, einfuegen);
        QFETCH(QString, detailfeld);
        QFETCH(QStringList, erwartet);
        auto db = neueHauptdatenbank(postgres, eindeutigerName());
        for (const QString &sql : einfuegen)
            ausfuehren(*db, sql);
        TDM2 dm;
        verbinden(dm, db);
        Dataset &m = *dm.dataset(master);
        Dataset &d = *dm.dataset(detail);
        m.open();
        d.open();
        // Walks through the detail from its first row and sorts what it read, as the order within
        // a detail is not what is tested. Rights read as "Termine", "Kontakte" give
        // "Kontakte|Termine".
        const auto werte = [&] {
            QStringList gelesen;
            for (d.first(); !d.eof(); d.next())
                gelesen << d.field(detailfeld).asString();
            gelesen.sort();
            return gelesen.join(u'|');
        };
        QCOMPARE(werte(), erwartet.at(0));
        m.next();
        QCOMPARE(werte(), erwartet.at(1));
        // Going back makes sure that the detail also returns to rows it has shown before and does
        // not merely move forward with the master.
        m.first();
        QCOMPARE(werte(), erwartet.at(0));
    }

    // Closing a contact, a contract, an activity, a service or an appointment that is being
    // edited saves it first.
    void schliessenSpeichertEingabe_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("einfuegen");
        QTest::addColumn<QString>("feld");
        QTest::addColumn<QString>("pruefen");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s/contact", engine)
                << postgres << u"tablestamm"_s
                << u"INSERT INTO stamm (Referenz, Nachname) VALUES (7, 'Alt')"_s << u"Nachname"_s
                << u"SELECT Nachname FROM stamm WHERE Referenz = 7"_s;
            QTest::addRow("%s/contract", engine)
                << postgres << u"tableabschl"_s
                << u"INSERT INTO abschl (Referenz, Beschreibung) VALUES (7, 'Alt')"_s << u"Beschreibung"_s
                << u"SELECT Beschreibung FROM abschl WHERE Referenz = 7"_s;
            // Activities, appointments and follow-ups share the table TermineNeu and are told
            // apart by TerminArt: 2, 0 and 1. With the wrong kind the dataset would open empty,
            // and there would be no row to edit.
            QTest::addRow("%s/activity", engine)
                << postgres << u"tablegespr"_s
                << u"INSERT INTO TermineNeu (UID, TerminArt, Betreff) VALUES ('{A}', 2, 'Alt')"_s
                << u"Betreff"_s << u"SELECT Betreff FROM TermineNeu WHERE UID = '{A}'"_s;
            QTest::addRow("%s/service", engine)
                << postgres << u"tableleistungen"_s
                << u"INSERT INTO leistungen (Referenz, Leistungsart) VALUES (7, 'Alt')"_s << u"Leistungsart"_s
                << u"SELECT Leistungsart FROM leistungen WHERE Referenz = 7"_s;
            QTest::addRow("%s/appointment", engine)
                << postgres << u"tableTermine"_s
                << u"INSERT INTO TermineNeu (UID, TerminArt, Betreff) VALUES ('{B}', 0, 'Alt')"_s
                << u"Betreff"_s << u"SELECT Betreff FROM TermineNeu WHERE UID = '{B}'"_s;
            QTest::addRow("%s/follow-up", engine)
                << postgres << u"tablewiedervorlagen"_s
                << u"INSERT INTO TermineNeu (UID, TerminArt, Location) VALUES ('{C}', 1, 'Alt')"_s
                << u"Location"_s << u"SELECT Location FROM TermineNeu WHERE UID = '{C}'"_s;
        }
    }

    void schliessenSpeichertEingabe()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, name);
        QFETCH(QString, einfuegen);
        QFETCH(QString, feld);
        QFETCH(QString, pruefen);
        auto db = neueHauptdatenbank(postgres, eindeutigerName());
        ausfuehren(*db, einfuegen);
        TDM2 dm;
        verbinden(dm, db);
        Dataset &dataset = *dm.dataset(name);
        dataset.open();
        dataset.edit();
        dataset.field(feld).setValue(u"Neu"_s);
        // There is deliberately no post() before this: the close itself has to store the input.
        // The check afterwards asks the database, since the dataset no longer holds a row.
        dataset.close();
        QVERIFY(!dataset.active());
        QCOMPARE(db->scalar(pruefen).toString(), u"Neu"_s);
    }

    // A follow-up that cannot be stored does not keep its list from closing; the input is
    // dropped. A contact that cannot be stored stays open with the input.
    void schliessenMitFehlerhafterEingabe_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("einfuegen");
        QTest::addColumn<QString>("feld");
        QTest::addColumn<QString>("pruefen");
        QTest::addColumn<bool>("schliesst");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            // Follow-up and contact get the same bad input in the same column name, so the
            // different outcome comes from the dataset and not from the value.
            QTest::addRow("%s/follow-up drops it", engine)
                << postgres << u"tablewiedervorlagen"_s
                << u"INSERT INTO TermineNeu (UID, TerminArt, Kundennummer) VALUES ('{C}', 1, 'K1')"_s
                << u"Kundennummer"_s << u"SELECT Kundennummer FROM TermineNeu WHERE UID = '{C}'"_s << true;
            QTest::addRow("%s/contact keeps it", engine)
                << postgres << u"tablestamm"_s
                << u"INSERT INTO stamm (Referenz, Kundennummer) VALUES (7, 'K1')"_s << u"Kundennummer"_s
                << u"SELECT Kundennummer FROM stamm WHERE Referenz = 7"_s << false;
        }
    }

    void schliessenMitFehlerhafterEingabe()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, name);
        QFETCH(QString, einfuegen);
        QFETCH(QString, feld);
        QFETCH(QString, pruefen);
        QFETCH(bool, schliesst);
        auto db = neueHauptdatenbank(postgres, eindeutigerName());
        ausfuehren(*db, einfuegen);
        TDM2 dm;
        verbinden(dm, db);
        Dataset &dataset = *dm.dataset(name);
        dataset.open();
        dataset.edit();
        // SQLite does not enforce a declared text length. The refusal has to come from the
        // program's own validation, which is why both engines can expect the same result.
        const QString zuLang(200, u'x'); // longer than the column allows
        dataset.field(feld).setValue(zuLang);
        if (schliesst) {
            dataset.close();
            QVERIFY(!dataset.active());
        } else {
            // The refused close changes nothing: the dataset stays active and in edit, and the
            // field still holds the 200 characters, so the user can shorten them.
            QVERIFY_THROWS_EXCEPTION(kalvero::db::ValidationError, dataset.close());
            QVERIFY(dataset.active());
            QCOMPARE(dataset.state(), DatasetState::Edit);
            QCOMPARE(dataset.field(feld).asString(), zuLang);
        }
        // Both outcomes leave the stored number as it was; dropping the input and keeping it
        // differ only in the dataset.
        QCOMPARE(db->scalar(pruefen).toString(), u"K1"_s);
    }

    void schliessenVerwirftUnberuehrteNeueZeile_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A new contact that nothing was typed into goes when its list closes (the online update and
    // the upkeep close every list); one with input but without surname stays with its message.
    void schliessenVerwirftUnberuehrteNeueZeile()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres, eindeutigerName());
        TDM2 dm;
        verbinden(dm, db);
        Dataset &stamm = *dm.dataset(u"tablestamm"_s);
        stamm.open();
        // The appended row exists only in the dataset until it is posted, so the close can drop it
        // without a delete in the database.
        stamm.append();
        stamm.close();
        QVERIFY(!stamm.active());
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM stamm"_s).toInt(), 0);

        stamm.open();
        stamm.append();
        // One value is enough to make the row count as touched. The close then tries to store it
        // and fails for want of a surname.
        stamm.setValue(u"Vorname"_s, u"Nina"_s);
        QVERIFY_THROWS_EXCEPTION(kalvero::db::ValidationError, stamm.close());
        QCOMPARE(stamm.state(), DatasetState::Insert);
        QCOMPARE(stamm.field(u"Vorname"_s).asString(), u"Nina"_s);
        // The input has to be given up explicitly, as another close would fail in the same way.
        // The count that follows shows that the failed attempt left no row behind.
        stamm.cancel();
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM stamm"_s).toInt(), 0);
    }

    // The connect opens every dataset of the run; the disconnect closes them all, and the
    // next connect opens them again with their own sort orders.
    void verbindenUndTrennen_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void verbindenUndTrennen()
    {
        KALVERO_ENGINE_ROW();
        Startumgebung umgebung(postgres);
        TDM2 &dm = umgebung.dm;

        // Returns the name of the first closed dataset, or an empty text when they are all open.
        // Compared with an empty text, a failure names the dataset at fault, which a plain yes or
        // no would not.
        const auto alleOffen = [&] {
            for (Dataset *dataset : dm.laufzeitDatasets()) {
                if (!dataset->active())
                    return dataset->objectName();
            }
            return QString();
        };
        umgebung.verbinden();
        QCOMPARE(alleOffen(), QString());
        QCOMPARE(dm.tableEmail->sort(), u"gesendetUhrzeit DESC"_s);

        // Windows change the sort orders while they show the lists.
        dm.tablejahrdat->setSort(u"DatumJahrBeginn"_s);
        dm.tableEmail->setSort(u"EmailBetreff"_s);
        // An empty sort order is a change like the others and has to be replaced at the next
        // connect as well.
        dm.tableEmailE->setSort(QString());
        umgebung.trennen();
        for (Dataset *dataset : dm.datasets()) {
            // The datasets on the settings file are left out: the disconnect concerns the main
            // database, and the local connection stays until the environment is destroyed.
            if (dataset->connection() != dm.localconnect)
                QVERIFY2(!dataset->active() && !dataset->connection(), qPrintable(dataset->objectName()));
        }
        QVERIFY(!dm.ADOConnection1);

        umgebung.verbinden();
        QCOMPARE(alleOffen(), QString());
        // The module outlives both connects, so the orders set above would still be there if the
        // connect or disconnect did not restore the original ones.
        QCOMPARE(dm.tablejahrdat->sort(), u"DatumMonatBeginn DESC"_s);
        QCOMPARE(dm.tableEmail->sort(), u"gesendetUhrzeit DESC"_s);
        QCOMPARE(dm.tableEmailE->sort(), u"EmailempfangenUhrzeit DESC"_s);
        umgebung.trennen();
    }

    // The triggers keep the e-mail address index as contacts are written; ages and the full
    // reconcile of the index run at the first connect of a day only, and a connect on an unchanged
    // day writes neither.
    void suchindexAufbauImStatus_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // An older database without the contact list's index gets it at its next connect, which the
    // status bar announces, as it may take minutes with many contacts; later connects say nothing.
    void suchindexAufbauImStatus()
    {
        KALVERO_ENGINE_ROW();
        const QString aufbau = u"Suchindex wird aufgebaut (einmalig, bei vielen Kontakten einige Minuten)"_s;
        Startumgebung umgebung(postgres);
        umgebung.verbinden();
        Connection &db = *umgebung.dm.ADOConnection1;
        // The index is looked up without regard to case because PostgreSQL folds unquoted names to
        // lower case. The result is the spelling that the engine really uses; pick() takes the
        // SQLite statement first and the PostgreSQL one second.
        const QString index
            = db.scalar(db.pick(u"SELECT name FROM sqlite_master WHERE type = 'index'"
                                u" AND lower(name) = lower(:n)"_s,
                            u"SELECT indexname FROM pg_indexes WHERE lower(indexname) = lower(:n)"_s),
                    { { u"n"_s, u"IX_stamm_Kontaktliste"_s } })
                  .toString();
        QVERIFY(!index.isEmpty());
        // Quotes make the name exact in letter case, which fits here because it was just read from
        // the engine's own catalogue.
        ausfuehren(db, u"DROP INDEX \"%1\""_s.arg(index));
        umgebung.trennen();
        umgebung.verbinden();
        QVERIFY(umgebung.statustexte().contains(aufbau));
        umgebung.trennen();
        umgebung.verbinden();
        // The check before emptied the list, so these texts come from the last disconnect and
        // connect alone.
        QVERIFY(!umgebung.statustexte().contains(aufbau));
    }

    // PostgreSQL: while the search index is built (here: while another workstation's build holds
    // the build lock) the window goes on handling its events and the bar moves; the connect then
    // finds the index.
    void suchindexAufbauBeweglichPostgres()
    {
        KALVERO_REQUIRE_POSTGRES();
        namespace suchindex = kalvero::schema::kontaktsuchindex;
        Startumgebung umgebung(true);
        umgebung.verbinden();
        Connection &db = *umgebung.dm.ADOConnection1;
        // Read while connected, so that the second session opens the very database that the next
        // connect will use.
        const QString datenbank = db.database().databaseName();
        ausfuehren(db, u"DROP INDEX %1"_s.arg(suchindex::listenindex));
        umgebung.trennen();
        {
            // An advisory lock belongs to the session that takes it, and the same session could
            // take it again without waiting. Another workstation can therefore be played only by a
            // connection of its own.
            QSqlDatabase andere = kalvero::test::openExistingPostgres(u"andere_werkstation"_s, datenbank);
            QSqlQuery sperre(andere);
            const QString schluessel = u"%1, %2"_s.arg(suchindex::bausperreKlasse).arg(suchindex::bausperreSuchindex);
            QVERIFY(sperre.exec(u"SELECT pg_advisory_lock(%1)"_s.arg(schluessel)));
            Anzeige &anzeige = umgebung.anzeige();
            // Removes the positions of the first connect; otherwise the hook could find 21 at once
            // and release the lock before the build has waited for it.
            anzeige.positionen.clear();
            // The lock goes once the bar has moved on from where the build began.
            bool freigegeben = false;
            // This hook is the only place where the lock is released. The connect can get past the
            // build only if it keeps handling events and moving the bar while it waits: 20 is
            // where the build begins, 21 the first step after it.
            anzeige.beimVerarbeiten = [&](int) {
                if (!freigegeben && anzeige.positionen.contains(21))
                    freigegeben = sperre.exec(u"SELECT pg_advisory_unlock(%1)"_s.arg(schluessel));
            };
            umgebung.verbinden();
            // The hook refers to the query and the flag of this block, both of which end with it,
            // while the display lives on.
            anzeige.beimVerarbeiten = {};
            QVERIFY(freigegeben);
            QVERIFY(anzeige.positionen.contains(20));
            andere.close();
        }
        // Qt wants no database or query object left on a connection when it is removed. The block
        // above ends the lives of both first.
        QSqlDatabase::removeDatabase(u"andere_werkstation"_s);
        QVERIFY(!umgebung.dm.ADOConnection1
                     ->scalar(u"SELECT indexname FROM pg_indexes WHERE lower(indexname) = lower(:n)"_s,
                         { { u"n"_s, suchindex::listenindex } })
                     .toString()
                     .isEmpty());
        umgebung.trennen();
    }

    void abgeleiteteDatenNurGeaendert_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void abgeleiteteDatenNurGeaendert()
    {
        KALVERO_ENGINE_ROW();
        // The daily steps depend on the program's clock. Fixing it lets the test pass from one day
        // to the next and makes the expected ages independent of the real date.
        kalvero::Clock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(9, 30)));
        const QString taeglichAlter = u"Geburtsdaten werden berechnet (einmal täglich)"_s;
        const QString taeglichAdressen = u"Emailadressen werden berechnet (einmal täglich)"_s;
        Startumgebung umgebung(postgres);
        umgebung.verbinden();
        QVERIFY(umgebung.statustexte().contains(taeglichAlter));
        // The salutations of all contacts are read when the contact window needs them.
        QVERIFY(!umgebung.dm.tableAnrede->active());
        // Valid until the disconnect below. The later steps fetch the connection from the module
        // again, as each connect brings a new one.
        Connection &db = *umgebung.dm.ADOConnection1;
        const QString kontakt
            = u"INSERT INTO stamm (Referenz, Kundennummer, Nachname, Vorname, EMail, EMail2, EMail3,"
              " NachnameLebenspartner, VornameLebenspartner, Geburtsdatum)"
              " VALUES (:r, :k, 'Müller', 'Eva', :e1, :e2, :e3, 'Maier', 'Jo', :g)"_s;
        // The third address belongs to the partner, so the index files it under the partner's
        // name. This contact's birthday is the day after the fixed date, which makes the age
        // change overnight.
        ausfuehren(db, kontakt,
            { { u"r"_s, 1.0 }, { u"k"_s, u"K1"_s }, { u"e1"_s, u"eva@example.org"_s },
                { u"e2"_s, u"e2@example.org"_s }, { u"e3"_s, u"jo@example.org"_s },
                { u"g"_s, QDateTime(QDate(1980, 12, 18), QTime(0, 0)) } });
        // A blank and a null address give no row in the index, so this contact has one entry. The
        // birthday falls on the fixed date itself.
        ausfuehren(db, kontakt,
            { { u"r"_s, 2.0 }, { u"k"_s, u"K2"_s }, { u"e1"_s, u"x@example.org"_s }, { u"e2"_s, QString() },
                { u"e3"_s, QVariant() }, { u"g"_s, QDateTime(QDate(1980, 12, 17), QTime(0, 0)) } });
        // A row the triggers would never have written: only the full reconcile removes it.
        ausfuehren(db, u"INSERT INTO EmailAdressen (Email, Nachname) VALUES ('alt@example.de', 'Alt')"_s);
        // A birthday row as yet without its next birthday and age.
        ausfuehren(db,
            u"INSERT INTO Geburtsdaten (GEBGUID, Referenz, Nachname, Geburtsdatum) VALUES (:id, 1, 'Müller', :g)"_s,
            { { u"id"_s, u"{00000000-0000-4000-8000-000000000001}"_s },
                { u"g"_s, QDateTime(QDate(1980, 12, 18), QTime(0, 0)) } });
        umgebung.trennen();

        // Reads the index as one line per row: key, surname, first name, address. A row without a
        // key appears with 0, as a null converts to 0, and an absent first name leaves two spaces
        // in a row.
        const auto adressen = [&] {
            QStringList zeilen;
            QSqlQuery abfrage = umgebung.dm.ADOConnection1->exec(
                u"SELECT Referenz, Nachname, Vorname, Email FROM EmailAdressen ORDER BY Referenz, Email"_s);
            while (abfrage.next())
                zeilen << u"%1 %2 %3 %4"_s.arg(kalvero::db::formatKey(abfrage.value(0).toDouble()),
                    abfrage.value(1).toString(), abfrage.value(2).toString(), abfrage.value(3).toString());
            // The engines order a missing key differently.
            std::sort(zeilen.begin(), zeilen.end());
            return zeilen;
        };
        const auto alter = [&](int referenz) {
            // The column name is quoted because ALTER is a word of SQL.
            return umgebung.dm.ADOConnection1->scalar(
                u"SELECT \"alter\" FROM stamm WHERE Referenz = :r"_s, { { u"r"_s, double(referenz) } });
        };
        // The next birthday and the age reached on it.
        const auto geburtstag = [&] {
            QSqlQuery abfrage
                = umgebung.dm.ADOConnection1->exec(u"SELECT GebDatLfd, \"alter\" FROM Geburtsdaten"_s);
            // After exec() a query stands before its first row; without this step the values would
            // be invalid.
            abfrage.next();
            // SQLite has no date type of its own, so the raw value differs between the engines;
            // fromDb() turns it into a date and time for both.
            return u"%1 %2"_s
                .arg(kalvero::db::fromDb(abfrage.value(0), kalvero::db::ColumnType::DateTime)
                         .toDate()
                         .toString(Qt::ISODate))
                .arg(abfrage.value(1).toInt());
        };
        // In the order of the sort above, with the stray row first. The later check with mid(1)
        // therefore expects exactly the same index without that row.
        const QStringList gehalten { u"0 Alt  alt@example.de"_s, u"1 Maier Jo jo@example.org"_s,
            u"1 Müller Eva e2@example.org"_s, u"1 Müller Eva eva@example.org"_s,
            u"2 Müller Eva x@example.org"_s };

        // The same day: neither step runs.
        kalvero::Clock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(23, 59)));
        umgebung.verbinden();
        const QStringList gleicherTag = umgebung.statustexte();
        QVERIFY(!gleicherTag.contains(taeglichAlter));
        QVERIFY(!gleicherTag.contains(taeglichAdressen));
        // The contacts were added after the first connect of this day had worked out the ages, so
        // a null shows that the step did not run again.
        QVERIFY(alter(1).isNull());
        QCOMPARE(adressen(), gehalten);
        // The birthday register too is brought forward at the first connect of a day.
        QVERIFY(umgebung.dm.ADOConnection1->scalar(u"SELECT GebDatLfd FROM Geburtsdaten"_s).isNull());
        umgebung.trennen();

        // The next day: ages as of that day, and the stray row is gone.
        kalvero::Clock::setFixed(QDateTime(QDate(2026, 12, 18), QTime(0, 5)));
        umgebung.verbinden();
        const QStringList naechsterTag = umgebung.statustexte();
        QVERIFY(naechsterTag.contains(taeglichAlter));
        QVERIFY(naechsterTag.contains(taeglichAdressen));
        // Born on 18 December 1980, so 46 on this very day and still 45 the day before; the
        // birthday itself counts as reached. The second contact turned 46 a day earlier.
        QCOMPARE(alter(1).toInt(), 46);
        QCOMPARE(alter(2).toInt(), 46);
        // A birthday that falls on today is the next birthday, and is not moved on to 2027.
        QCOMPARE(geburtstag(), u"2026-12-18 46"_s);
        QCOMPARE(adressen(), gehalten.mid(1));
        // A changed address replaces its row at once, a removed one goes; other rows keep their ID.
        const QVariant hoechsteId
            = umgebung.dm.ADOConnection1->scalar(u"SELECT MAX(ID) FROM EmailAdressen WHERE Referenz = 2"_s);
        // Changes the contact directly in the database, with no connect before the check, so the
        // index can follow only through the triggers. Clearing the third address also has to
        // remove the partner's entry.
        ausfuehren(*umgebung.dm.ADOConnection1,
            u"UPDATE stamm SET EMail2 = 'neu@example.org', EMail3 = NULL WHERE Referenz = 1"_s);
        QCOMPARE(adressen(),
            QStringList({ u"1 Müller Eva eva@example.org"_s, u"1 Müller Eva neu@example.org"_s,
                u"2 Müller Eva x@example.org"_s }));
        // The highest ID of the other contact stays the same, so the triggers replaced the changed
        // contact's rows and did not rebuild the whole index.
        QCOMPARE(
            umgebung.dm.ADOConnection1->scalar(u"SELECT MAX(ID) FROM EmailAdressen WHERE Referenz = 2"_s),
            hoechsteId);
        umgebung.trennen();
        umgebung.verbinden();

        // Nothing of stamm, the address index or the birthday register is written by a further
        // connect; the SQLite file keeps its size.
        schreibzaehlerAnlegen(
            *umgebung.dm.ADOConnection1, { u"stamm"_s, u"EmailAdressen"_s, u"Geburtsdaten"_s });
        // The write counters are in place by now, so what this disconnect writes would be counted
        // together with the next connect.
        umgebung.trennen();
        // Taken while disconnected, as is the second size, so two closed files are compared.
        // PostgreSQL has no such file, hence the comparison for SQLite alone.
        const qint64 groesse = QFileInfo(umgebung.hauptdatei()).size();
        umgebung.verbinden();
        QCOMPARE(geschriebeneZeilen(*umgebung.dm.ADOConnection1), 0);
        QCOMPARE(geburtstag(), u"2026-12-18 46"_s);
        umgebung.trennen();
        if (!postgres)
            QCOMPARE(QFileInfo(umgebung.hauptdatei()).size(), groesse);
        umgebung.verbinden();
        umgebung.trennen();
        // Gives the process its real clock back.
        kalvero::Clock::reset();
    }

private:
    // One read-only main database per engine for the statement checks.
    std::shared_ptr<Connection> gemeinsameDatenbank(bool postgres)
    {
        // The operator adds an empty pointer for an engine not asked for before; through the
        // reference, the assignment below fills that same entry.
        auto &db = m_datenbanken[postgres];
        // The name is fixed and not taken from the running row, because the database serves all
        // rows of the engine and is created by whichever comes first.
        if (!db)
            db = neueHauptdatenbank(postgres, postgres ? u"dm2_statements_pg"_s : u"dm2_statements"_s);
        return db;
    }

    // Keyed by postgres: false is SQLite, true PostgreSQL. The entries hold the databases open
    // from one row to the next until cleanupTestCase clears them.
    QHash<bool, std::shared_ptr<Connection>> m_datenbanken;
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc file is included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestDm2)
#include "tst_dm2.moc"
