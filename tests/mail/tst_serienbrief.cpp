/*
 * Checks the mail-merge window together with the lists that hand recipients to it, on SQLite and
 * PostgreSQL. Serienbriefumgebung sets up database, program folder, global modules, fixed clock
 * and window, and each slot that needs them builds its own, so rows share no data. Recipients
 * travel from a list or a test callback through empfaengerUebergeben() into a table, and the
 * window then reloads them by signal or by a direct call. From there the tests follow them into
 * printed PDF text and the mailing log. The remaining slots cover the templates: new layouts, a
 * common font and the default greeting.
 */
#include "../core/hauptdatenbank.h"
#include "contacts/lists/geburtstagsliste.h"
#include "contacts/lists/kontaktliste.h"
#include "contacts/lists/serienbriefempfaenger.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/report/berichtsausgabe.h"
#include "core/report/berichtsnamen.h"
#include "mail/listenfenster.h"
#include "mail/mailingliste.h"
#include "mail/serienbriefregeln.h"
#include "mail/serienbrieftexte.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"
#include "platform/report/datasetrowsource.h"
#include "platform/report/reportengine.h"
#include "platform/report/reportpainter.h"
#include "platform/report/templateparser.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QProcess>
#include <QSqlQuery>
#include <QTableView>
#include <QTextDocument>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero::report;

namespace {

// The clock is fixed to this moment. It appears as 18.12.2026 in the printed letters and as the
// date of logged mailings.
const QDateTime heute(QDate(2026, 12, 18), QTime(9, 30));

// A main database of the engine with the data module and the shared routines, the program
// folder holding the shipped layouts, and a mail-merge window over it.
class Serienbriefumgebung
{
public:
    // Later steps build on earlier ones: the paths need the reset program values, the layouts need
    // the program folder, and the window needs both modules and the fixed clock.
    explicit Serienbriefumgebung(bool postgres)
    {
        db = neueHauptdatenbank(postgres);
        // pw() outlives the environment, so it is reset to keep values of the previous data row
        // out of this one.
        pw() = Programmwerte {};
        setzeProgrammpfade(pw(), kalvero::test::freshDir(u"serienbrief"_s) + u'/');
        pw().angemeldeterbenutzer = u"tester"_s;
        pw().computername = u"platz1"_s;
        zentral = pw().programmpfad + u"ablage/ZentraleBerichte/"_s;
        // The shipped layouts lie in the resources; they are copied because new layouts are made
        // from the files in the program folder.
        for (const QString &name : berichtsnamen::serienbriefLayouts())
            QFile::copy(u":/berichte/"_s + name + Berichtsendung, pw().programmpfad + name + Berichtsendung);
        m_dm = std::make_unique<TDM2>();
        DM2 = m_dm.get();
        m_dm->setzeHauptverbindung(db);
        m_gf = std::make_unique<TGF>(pw().programmpfad);
        // DM2 and GF are plain pointers for the code under test; the unique_ptr members own the
        // objects.
        GF = m_gf.get();
        kalvero::Clock::setFixed(heute);
        // The folders are handed over as a function, so the window gets the current values
        // whenever it asks.
        fenster = std::make_unique<TSerienbrieftexte>(db, [this] {
            return TSerienbrieftexte::Ordner { zentral, pw().programmpfad };
        });
        // Stands in for the report designer: the layout name is only noted, which lets a test see
        // whether the designer would have opened.
        fenster->layoutEntwerfen = [this](const QString &layout) { entworfen << layout; };
    }

    // Taken down in reverse order of setup. The window goes while both modules still exist, and
    // each global pointer is cleared before its object is deleted.
    ~Serienbriefumgebung()
    {
        fenster.reset();
        kalvero::Clock::reset();
        GF = nullptr;
        m_gf.reset();
        DM2 = nullptr;
        m_dm.reset();
    }

    // Inserts one contact; the keys of weitere have to be column names of stamm.
    void kontakt(double referenz, const QString &nachname, const QVariantMap &weitere = {})
    {
        QVariantMap werte = weitere;
        // Inserting one map into another replaces equal keys, so the fixed values win over the
        // same names in weitere. NichtInListeAnzeigen is set to false so that the contact shows up
        // in the lists.
        werte.insert({ { u"Referenz"_s, referenz }, { u"Nachname"_s, nachname },
            { u"NichtInListeAnzeigen"_s, false } });
        QStringList namen, platzhalter;
        // One loop builds both lists, so columns and placeholders stay in step. Without extra
        // fields the statement reads "(Nachname,NichtInListeAnzeigen,Referenz) VALUES
        // (:Nachname,:NichtInListeAnzeigen,:Referenz)", in the sorted order of the map.
        for (auto it = werte.cbegin(); it != werte.cend(); ++it) {
            namen << it.key();
            platzhalter << u':' + it.key();
        }
        db->exec(
            u"INSERT INTO stamm (%1) VALUES (%2)"_s.arg(namen.join(u','), platzhalter.join(u',')), werte);
    }

    // Marks rows as a user would. Select adds to what is already marked, and Rows extends the
    // single index to its whole row, so the grid has to allow more than one row beforehand.
    static void markieren(QTableView &gitter, const QList<int> &reihen)
    {
        for (const int reihe : reihen)
            gitter.selectionModel()->select(
                gitter.model()->index(reihe, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    // The values of one field of the window's recipients, in their order.
    QStringList empfaenger(const QString &feld) const
    {
        QStringList werte;
        auto &daten = fenster->memtable();
        // Only the requested field is read, so its value is the first in each row. An empty column
        // becomes an empty string, and the list stays as long as the recipient table.
        daten.forEachRow(
            { &daten.field(feld) }, [&](const QVariantList &zeile) { werte << zeile.value(0).toString(); });
        return werte;
    }

    // A template with subject, text and greeting, current in the window.
    void textvorlage(const QString &name)
    {
        // The name is captured by value because the prompt stays installed after this call
        // returns. A further call replaces it, so two templates can be made one after the other.
        fenster->nameErfragen = [name](const QString &, const QString &, const QString &) { return name; };
        fenster->neueVorlageClick();
        auto &vorlage = fenster->schnellbrief();
        QCOMPARE(vorlage.field(u"Beschreibung"_s).asString(), name);
        // The click has created and saved the record with its name; the texts are added in a
        // second edit and are in the database after post().
        vorlage.edit();
        vorlage.setValue(u"Betreff"_s, u"<p>Einladung zum Jahresgespräch</p>"_s);
        vorlage.setValue(u"Text"_s, u"<p>gern möchten wir mit Ihnen über Ihre Vorsorge sprechen.</p>"_s);
        vorlage.setValue(u"Gruss"_s, u"<p>Mit freundlichen Grüßen</p>"_s);
        vorlage.post();
    }

    std::shared_ptr<kalvero::db::Connection> db;
    QString zentral;
    RecordingMessageSink meldungen;
    std::unique_ptr<TSerienbrieftexte> fenster;
    QStringList entworfen;

private:
    // Declared after meldungen, so it is built from a finished sink and withdrawn before that sink
    // is destroyed. The window is already gone by then, because the destructor body resets it.
    ScopedMessageSink m_aktiv { meldungen };
    std::unique_ptr<TDM2> m_dm;
    std::unique_ptr<TGF> m_gf;
};

// Reads the text back out of a finished PDF with the external program pdftotext, which has to be
// installed. If it is missing, fails or takes longer than a minute, qFatal ends the whole test
// program.
QString pdfText(const QString &pdf)
{
    QProcess prozess;
    // "-layout" keeps the arrangement of the page, and "-" sends the text to standard output
    // instead of a file.
    prozess.start(u"pdftotext"_s, { u"-layout"_s, pdf, u"-"_s });
    if (!prozess.waitForFinished(60000) || prozess.exitCode() != 0)
        qFatal("pdftotext failed: %s", prozess.readAllStandardError().constData());
    // Line breaks become spaces so that callers can search the text as one line.
    return QString::fromUtf8(prozess.readAllStandardOutput()).replace(u'\n', u' ');
}

} // namespace

class TestSerienbrief : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Runs once, before the first slot creates a database.
        kalvero::test::prepareEnvironment();
    }

    // Each hand-over replaces the window's recipients: three from the contact list, then two
    // from the birthday list leave the two, with the fields the birthday list does not fill empty.
    void uebergabeErsetztEmpfaenger_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void uebergabeErsetztEmpfaenger()
    {
        KALVERO_ENGINE_ROW();
        Serienbriefumgebung u(postgres);
        // Contact 1 gets postcode 40211 and the birthday 21.12.1971, contact 3 gets 40213 and
        // 23.12.1973; the birthdays lie a few days after the fixed date.
        for (int i = 1; i <= 3; ++i)
            u.kontakt(i, u"Kunde %1"_s.arg(i),
                { { u"PLZ"_s, u"4021%1"_s.arg(i) }, { u"Ort"_s, u"Düsseldorf"_s },
                    { u"Geburtsdatum"_s, QDateTime(QDate(1970 + i, 12, 20 + i), QTime(0, 0)) },
                    { u"Briefanrede1"_s, u"Sehr geehrte Frau Kunde %1,"_s.arg(i) } });
        // The window is open before the first hand-over, so it has to notice the new recipients by
        // itself.
        u.fenster->show();
        QCOMPARE(u.fenster->memtable().recordCount(), 0);

        TKontaktliste kontaktliste(u.db);
        kontaktliste.show();
        // Several rows can be marked together only with multiple selection switched on.
        kontaktliste.mehrfachauswahl().setChecked(true);
        Serienbriefumgebung::markieren(kontaktliste.wwDBGrid1(), { 0, 1, 2 });
        kontaktliste.serienbriefClick();
        QCOMPARE(u.empfaenger(u"Nachname"_s), (QStringList { u"Kunde 1"_s, u"Kunde 2"_s, u"Kunde 3"_s }));
        QCOMPARE(u.empfaenger(u"PLZ"_s), (QStringList { u"40211"_s, u"40212"_s, u"40213"_s }));

        // Entries that are already there would add to the two expected below.
        u.db->exec(u"DELETE FROM Geburtsdaten"_s);
        // Only contacts 2 and 3 are registered, so the second hand-over differs from the first in
        // number and in names. The key goes over as text, hence formatKey.
        for (const double referenz : { 2.0, 3.0 })
            GF->registergeburtstage(kalvero::db::formatKey(referenz), false);
        TGeburtstagsliste geburtstage(u.db);
        geburtstage.show();
        QCOMPARE(geburtstage.tableGeburtstage().recordCount(), 2);
        geburtstage.mehrfachauswahl().setChecked(true);
        Serienbriefumgebung::markieren(geburtstage.wwDBGrid23(), { 0, 1 });
        geburtstage.serienbriefClick();
        // Appending instead of replacing would give five names here.
        QCOMPARE(u.empfaenger(u"Nachname"_s), (QStringList { u"Kunde 2"_s, u"Kunde 3"_s }));
        QCOMPARE(u.empfaenger(u"Briefanrede1"_s),
            (QStringList { u"Sehr geehrte Frau Kunde 2,"_s, u"Sehr geehrte Frau Kunde 3,"_s }));
        // The contacts themselves have postcode and town. Empty values therefore show that nothing
        // of the first hand-over is left in these rows.
        QCOMPARE(u.empfaenger(u"PLZ"_s), (QStringList { QString(), QString() }));
        QCOMPARE(u.empfaenger(u"Ort"_s), (QStringList { QString(), QString() }));
        // The visible grid has to follow the table behind it.
        QCOMPARE(u.fenster->adressgitter().model()->rowCount(), 2);
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
    }

    // A row the database refuses is left out and reported; the rows before and after it stay.
    void fehlerhafteZeileFaelltAllein_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void fehlerhafteZeileFaelltAllein()
    {
        KALVERO_ENGINE_ROW();
        Serienbriefumgebung u(postgres);
        // The trigger below needs the recipient table, so it is created before the first
        // hand-over.
        serienbrief::empfaengertabelleSicherstellen(*u.db);
        if (postgres) {
            // PostgreSQL needs a function for the trigger. A failed statement there blocks the
            // rest of an open transaction until a rollback, so the row after the refused one is
            // the real test.
            u.db->exec(
                u"CREATE FUNCTION kaputt_ablehnen() RETURNS trigger AS $$ BEGIN "
                "IF NEW.nachname = 'Kaputt' THEN RAISE EXCEPTION 'abgelehnt'; END IF; RETURN NEW; END $$ "
                "LANGUAGE plpgsql"_s);
            u.db->exec(u"CREATE TRIGGER kaputt BEFORE INSERT ON serienbriefempfaenger FOR EACH ROW "
                       "EXECUTE FUNCTION kaputt_ablehnen()"_s);
        } else {
            // In SQLite, ABORT undoes only the statement that raised it and keeps what was written
            // before.
            u.db->exec(u"CREATE TRIGGER kaputt BEFORE INSERT ON Serienbriefempfaenger WHEN NEW.Nachname = "
                       "'Kaputt' BEGIN SELECT RAISE(ABORT, 'abgelehnt'); END"_s);
        }
        u.fenster->show();
        const QStringList namen { u"Albers"_s, u"Kaputt"_s, u"Zeller"_s };
        // The last argument is the source of the rows: it calls zeile once per recipient and
        // passes a function that returns the value for a field name. The field list determines
        // which names are asked for.
        const serienbrief::Uebergabeergebnis ergebnis = serienbrief::empfaengerUebergeben(
            *u.db, serienbrief::arbeitsplatz(), { u"Referenz"_s, u"Nachname"_s }, [&](const auto &zeile) {
                for (int i = 0; i < namen.size(); ++i)
                    zeile([&](const QString &feld) {
                        return feld == u"Referenz"_s ? QVariant(double(i + 1)) : QVariant(namen.at(i));
                    });
            });
        // The test calls the hand-over directly, so it also sends the signal on which the window
        // reloads its recipients.
        emit serienbrief::empfaengermeldung().ersetzt();
        QCOMPARE(ergebnis.uebernommen, 2);
        QCOMPARE(ergebnis.fehler.size(), 1);
        // Rows are counted from one in the report: "Kaputt" has index 1 and is row 2.
        QVERIFY2(ergebnis.fehler.first().startsWith(u"Zeile 2"_s), qPrintable(ergebnis.fehler.first()));
        QCOMPARE(u.empfaenger(u"Nachname"_s), (QStringList { u"Albers"_s, u"Zeller"_s }));
    }

    // A typed layout name stays a plain file name; a good one is copied and offered.
    void neuesDrucklayout_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("vorlage");
        QTest::addColumn<QString>("meldung"); // empty: the layout is added
        const QString ungueltig = u"kein gültiger Name"_s;
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: parent folder", e)
                << postgres << u"../Boese"_s << u"Etiketten1"_s << ungueltig;
            QTest::addRow("%s: sub folder", e)
                << postgres << u"unter/Layout"_s << u"Etiketten1"_s << ungueltig;
            // A backslash is an ordinary character in Unix file names, yet it is refused like the
            // slash.
            QTest::addRow("%s: backslash", e) << postgres << u"a\\b"_s << u"Etiketten1"_s << ungueltig;
            QTest::addRow("%s: absolute", e) << postgres << u"/tmp/Layout"_s << u"Etiketten1"_s << ungueltig;
            QTest::addRow("%s: hidden", e) << postgres << u".Layout"_s << u"Etiketten1"_s << ungueltig;
            // Stands for a user who confirms the choice without having picked a layout.
            QTest::addRow("%s: no template chosen", e)
                << postgres << u"Mein Layout"_s << QString() << u"Sie haben keine Vorlage ausgewählt."_s;
            QTest::addRow("%s: template missing", e) << postgres << u"Mein Layout"_s << u"Gibtsnicht"_s
                                                     << u"Die Vorlagendatei konnte nicht gefunden werden"_s;
            // Spaces and umlauts are allowed in a layout name; the file and the list entry carry
            // them unchanged.
            QTest::addRow("%s: copied from labels", e)
                << postgres << u"Etiketten Büro"_s << u"Etiketten1"_s << QString();
        }
    }
    void neuesDrucklayout()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, name);
        QFETCH(QString, vorlage);
        QFETCH(QString, meldung);
        Serienbriefumgebung u(postgres);
        u.fenster->show();
        u.fenster->nameErfragen = [name](const QString &, const QString &, const QString &) { return name; };
        QStringList angeboten;
        // Keeps the offered list for the comparison below and answers with the layout of this row.
        u.fenster->auswahlErfragen = [&](const QString &, const QString &, const QStringList &wahl) {
            angeboten = wahl;
            return std::optional<QString>(vorlage);
        };
        // "../Boese" joined to the program folder would land one level higher, so that folder is
        // listed before the click and compared afterwards.
        const QStringList vorher = QDir(pw().programmpfad + u".."_s).entryList(QDir::Files);
        u.fenster->neuesLayoutClick();
        // This holds for the refused names too, so the window asks for the template in those rows
        // as well.
        QCOMPARE(angeboten, berichtsnamen::serienbriefLayouts());
        const int eigene = u.db->scalar(u"SELECT COUNT(*) FROM EigeneBerichte"_s).toInt();
        if (!meldung.isEmpty()) {
            // A refusal has to be complete: one message, no record, no new file and no call of the
            // designer.
            QCOMPARE(u.meldungen.texts().size(), 1);
            QVERIFY2(u.meldungen.texts().first().contains(meldung), qPrintable(u.meldungen.texts().first()));
            QCOMPARE(eigene, 0);
            QCOMPARE(QDir(pw().programmpfad + u".."_s).entryList(QDir::Files), vorher);
            QVERIFY(!QFile::exists(u"/tmp/Layout"_s + Berichtsendung));
            QVERIFY(u.entworfen.isEmpty());
            return;
        }
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
        QCOMPARE(eigene, 1);
        // The record is tied to this window by its form name; the selection of layouts further
        // down depends on it.
        QCOMPARE(u.db->scalar(u"SELECT Formular FROM EigeneBerichte"_s).toString(), u"Serienbrieftexte"_s);
        // The copy goes to the central reports folder, while the source is read from the program
        // folder; the bytes have to be identical.
        QFile kopie(u.zentral + name + Berichtsendung);
        QFile quelle(pw().programmpfad + vorlage + Berichtsendung);
        QVERIFY(kopie.open(QIODevice::ReadOnly) && quelle.open(QIODevice::ReadOnly));
        QCOMPARE(kopie.readAll(), quelle.readAll());
        // The layouts of the program come first, the user's own ones after them.
        QCOMPARE(
            serienbrief::layoutauswahl(*u.db), berichtsnamen::serienbriefLayouts() + QStringList { name });
        // The new layout is selected at once and handed to the designer.
        QCOMPARE(u.fenster->layoutwahl().currentText(), name);
        QCOMPARE(u.entworfen, QStringList { name });
        QVERIFY(berichtsformulare().contains(serienbrief::layoutformular));

        // The same name again is refused and changes nothing.
        u.meldungen.clear();
        // The prompt still returns the same name, so this click meets the existing layout.
        u.fenster->neuesLayoutClick();
        QCOMPARE(u.meldungen.texts(),
            QStringList {
                u"Dieses Drucklayout existiert bereits ... bitte wiederholen Sie den Vorgang mit einem "
                "anderen Namen."_s });
        QCOMPARE(u.db->scalar(u"SELECT COUNT(*) FROM EigeneBerichte"_s).toInt(), 1);
    }

    // Every built-in layout prints the handed-over recipients with the current template.
    void layoutsAlsPdf_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("seiten");
        QTest::addColumn<QStringList>("erwartet"); // in this order in the letters' text
        const QString absender = u"Jürgen Weißbäcker · Königsallee 12 · 40212 Düsseldorf"_s;
        QStringList brief;
        // Each letter contributes eight texts, from the sender's line to the greeting, and the
        // recipients follow one another. The search below keeps this order, so a text found only
        // in another letter's place fails.
        for (const QString &name : { u"Jäger"_s, u"Özdemir"_s, u"Schäfer-Groß"_s })
            brief << absender << u"Frau Anna "_s + name << u"Lindenstraße 8"_s << u"Düsseldorf, 18.12.2026"_s
                  << u"Einladung zum Jahresgespräch"_s << u"Sehr geehrte Frau "_s + name + u','
                  << u"gern möchten wir mit Ihnen über Ihre Vorsorge sprechen."_s
                  << u"Mit freundlichen Grüßen"_s;
        // Labels side by side share the text's lines, each centred on its own: their text is
        // checked without order.
        const QStringList etiketten { u"Frau"_s, u"Anna Jäger"_s, u"Anna Özdemir"_s, u"Anna Schäfer-Groß"_s,
            u"Lindenstraße 8"_s, u"80331 München"_s, u"80331 Salzburg"_s, u"Österreich"_s };
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            // Three recipients make three letters of one page each, while the labels of all three
            // fit on one sheet.
            QTest::addRow("%s: Serienbrief", e) << postgres << u"Serienbrief"_s << 3 << brief;
            QTest::addRow("%s: Etiketten1", e) << postgres << u"Etiketten1"_s << 1 << etiketten;
            QTest::addRow("%s: Etiketten2", e) << postgres << u"Etiketten2"_s << 1 << etiketten;
        }
    }
    void layoutsAlsPdf()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, layout);
        QFETCH(int, seiten);
        QFETCH(QStringList, erwartet);
        Serienbriefumgebung u(postgres);
        // The sender's line of the letters is put together from these fields; the town also stands
        // in front of the date.
        u.db->exec(u"UPDATE sysdat SET FBVorname = 'Jürgen', FBNachname = 'Weißbäcker', FBStrasse = "
                   "'Königsallee 12', FBPLZ = '40212', FBOrt = 'Düsseldorf'"_s);
        u.fenster->show();
        // The letters take subject, text and greeting from the current template, so it has to
        // exist before the report is prepared.
        u.textvorlage(u"Jahresgespräch"_s);
        const QStringList namen { u"Jäger"_s, u"Özdemir"_s, u"Schäfer-Groß"_s };
        serienbrief::empfaengerUebergeben(
            *u.db, serienbrief::arbeitsplatz(), serienbrief::alleFelder(), [&](const auto &empfaenger) {
                for (int i = 0; i < namen.size(); ++i) {
                    // The second recipient lives abroad, so the labels have a case in which the
                    // country is expected: Salzburg with "Österreich".
                    const bool ausland = i == 1;
                    const QVariantMap werte { { u"Referenz"_s, double(i + 1) }, { u"Anrede"_s, u"Frau"_s },
                        { u"Vorname"_s, u"Anna"_s }, { u"Nachname"_s, namen.at(i) },
                        { u"StrasseHausNr"_s, u"Lindenstraße 8"_s }, { u"PLZ"_s, u"80331"_s },
                        { u"Ort"_s, ausland ? u"Salzburg"_s : u"München"_s },
                        { u"Laenderkuerzel"_s, ausland ? u"AT"_s : u"DE"_s },
                        { u"Land"_s, ausland ? u"Österreich"_s : u"Deutschland"_s },
                        { u"Briefanrede1"_s, u"Sehr geehrte Frau %1,"_s.arg(namen.at(i)) },
                        { u"Adressebild"_s,
                            u"Frau Anna %1\nLindenstraße 8\n80331 München"_s.arg(namen.at(i)) } };
                    // Every known field is requested, but the map holds only some; for the others
                    // value() returns an invalid QVariant, which stands for an empty column.
                    empfaenger([&](const QString &feld) { return werte.value(feld); });
                }
            });
        emit serienbrief::empfaengermeldung().ersetzt();
        QCOMPARE(u.fenster->memtable().recordCount(), 3);

        // The window fills the report context as the print buttons do; the verbs bind each slot
        // under its dataset's name and under the slot's.
        u.fenster->layoutwahl().setCurrentText(layout);
        QVERIFY(u.fenster->berichtVorbereiten());
        auto &kontext = GF->berichte().kontext;
        QCOMPARE(kontext.berichtsname, layout);
        ReportData daten;
        for (int slot = 1; slot <= 3; ++slot) {
            // The context names up to three datasets for the report, and this window has to fill
            // each slot tested here.
            kalvero::db::Dataset *menge = kontext.berichtsdaten(slot);
            QVERIFY(menge);
            if (!menge->active())
                menge->open();
            // Layouts may address a dataset by its object name or by its slot, so it is registered
            // twice, with a row source of its own each time.
            daten.addSource(menge->objectName(), std::make_unique<DatasetRowSource>(*menge));
            daten.addSource(u"berichtsdaten%1"_s.arg(slot), std::make_unique<DatasetRowSource>(*menge));
        }
        // The row sources refer to the datasets themselves, so the context can be emptied before
        // the report is built.
        GF->berichte().leereKontext();
        // Gives the report the same date as the fixed clock; the letters print it next to the
        // town.
        daten.now = heute;
        const ReportTemplate vorlage = TemplateParser::load(u":/berichte/"_s + layout + Berichtsendung);
        const PreparedReport bericht = ReportEngine::prepare(vorlage, daten);
        // A warning fails the test even if the pages come out, since it would otherwise go
        // unnoticed.
        QVERIFY2(bericht.warnings.isEmpty(), qPrintable(bericht.warnings.join(u'\n')));
        QCOMPARE(bericht.pages.size(), seiten);
        const QString pdf = kalvero::test::freshDir(u"serienbrief_pdf"_s) + u'/' + layout + u".pdf"_s;
        writePdfFile(bericht, PdfOptions { vorlage.title }, pdf);
        const QString text = pdfText(pdf);
        const bool geordnet = layout == u"Serienbrief"_s;
        qsizetype ab = 0;
        for (const QString &wert : erwartet) {
            // For letters the search starts behind the previous hit. For labels it starts at the
            // beginning each time, because texts of neighbouring labels share a line.
            const qsizetype stelle = text.indexOf(wert, geordnet ? ab : 0);
            QVERIFY2(stelle >= 0,
                qPrintable(
                    u"„%1“ fehlt nach Stelle %2 im Text:\n%3"_s.arg(wert).arg(ab).arg(text.mid(ab, 1500))));
            ab = stelle + wert.size();
        }
    }

    // "Versand in Mailings eintragen": one row per recipient with the template's name; with no
    // recipient none, and the closing message all the same.
    void mailingsEintragen_data()
    {
        // Both rows expect the same messages; only the number of log entries differs.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<int>("empfaenger");
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: many recipients", e) << postgres << 120;
            QTest::addRow("%s: none", e) << postgres << 0;
        }
    }
    void mailingsEintragen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(int, empfaenger);
        Serienbriefumgebung u(postgres);
        // The references 1 to 120 handed over below belong to contacts that really exist.
        for (int i = 1; i <= empfaenger; ++i)
            u.kontakt(i, u"Kunde %1"_s.arg(i));
        u.fenster->show();
        u.textvorlage(u"Weihnachtsgruß"_s);
        serienbrief::empfaengerUebergeben(
            *u.db, serienbrief::arbeitsplatz(), { u"Referenz"_s, u"Nachname"_s }, [&](const auto &zeile) {
                for (int i = 1; i <= empfaenger; ++i)
                    zeile([&](const QString &feld) {
                        return feld == u"Referenz"_s ? QVariant(double(i)) : QVariant(u"Kunde"_s);
                    });
            });
        // Loads the recipients by a direct call, where other tests send the signal.
        u.fenster->empfaengerLaden();
        // Queued before the click, because the question is asked inside it.
        u.meldungen.answerNext(true);
        u.fenster->mailingsEintragenClick();
        QCOMPARE(u.meldungen.texts(),
            (QStringList {
                u"Wollen Sie jetzt den Versand des Serienbriefs in die Mailingliste eintragen lassen?"_s,
                u"Das Mailing wurde für diese Adressen eingetragen"_s }));
        // Art = 1 marks serial letters. The second count has no condition, so together they show
        // that nothing was logged under another kind or name.
        QCOMPARE(u.db->scalar(u"SELECT COUNT(*) FROM Mailings WHERE Art = 1 AND Bezeichnung = :b"_s,
                         { { u"b"_s, u"Weihnachtsgruß"_s } })
                     .toInt(),
            empfaenger);
        QCOMPARE(u.db->scalar(u"SELECT COUNT(*) FROM Mailings"_s).toInt(), empfaenger);
        // A contact's mailing opens the page of templates on its template.
        u.textvorlage(u"Ostergruß"_s);
        // Another template is current and another page is in front, so the comparisons below show
        // that vorlageZeigen() changes both.
        u.fenster->seiten().setCurrentIndex(2);
        u.fenster->vorlageZeigen(u"Weihnachtsgruß"_s);
        QCOMPARE(u.fenster->seiten().currentIndex(), 0);
        QCOMPARE(u.fenster->schnellbrief().field(u"Beschreibung"_s).asString(), u"Weihnachtsgruß"_s);
        const QString bilder = qEnvironmentVariable("KALVERO_SCREENSHOTS");
        if (!bilder.isEmpty() && !postgres)
            for (int seite = 0; seite < u.fenster->seiten().count(); ++seite) {
                u.fenster->seiten().setCurrentIndex(seite);
                u.fenster->grab().save(bilder + u"/serienbrief_%1_%2.png"_s.arg(empfaenger).arg(seite));
            }
        // Without entries MAX(Datum) is NULL and there is no date to compare.
        if (empfaenger > 0) {
            QCOMPARE(kalvero::db::fromDb(u.db->scalar(u"SELECT MAX(Datum) FROM Mailings"_s),
                         kalvero::db::ColumnType::DateTime)
                         .toDateTime(),
                heute);
            // The list page is brought to the front before its rows are counted, as a user would
            // open it.
            u.fenster->seiten().setCurrentWidget(&u.fenster->mailingliste());
            QCOMPARE(u.fenster->mailingliste().gitter().model()->rowCount(), empfaenger);
        }
    }

    // One font for the three texts: each keeps its text and its lines and loses its character
    // formatting, whatever form it was stored in.
    void schriftartFuerAlle_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("gespeichert");
        QTest::addColumn<QString>("klartext");
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: html", e) << postgres << u"<p>gern <b>möchten</b> wir sprechen.</p>"_s
                                         << u"gern möchten wir sprechen."_s;
            QTest::addRow("%s: plain lines", e) << postgres << u"gern möchten\nwir sprechen."_s
                                                << u"gern möchten\nwir sprechen."_s;
            // In this RTF \'f6 is the ö in its single-byte code, \par ends the line, and \b to \b0
            // switches bold on and off. The expected text keeps the letter and the break and drops
            // the rest.
            QTest::addRow("%s: rtf of older versions", e)
                << postgres << u"{\\rtf1\\ansi gern \\b m\\'f6chten\\b0\\par wir sprechen.}"_s
                << u"gern möchten\nwir sprechen."_s;
        }
    }
    void schriftartFuerAlle()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, gespeichert);
        QFETCH(QString, klartext);
        Serienbriefumgebung u(postgres);
        u.fenster->show();
        u.textvorlage(u"Schrift"_s);
        auto &vorlage = u.fenster->schnellbrief();
        vorlage.edit();
        // The value goes straight into the field, so the stored form reaches the window as it is,
        // without an editor rewriting it first.
        vorlage.setValue(u"Text"_s, gespeichert);
        vorlage.post();
        // The change is made in the open record, and post() brings it to the database, from which
        // the checks below read.
        u.fenster->schriftartFuerAlle(u"DejaVu Serif"_s);
        vorlage.post();
        const QString text = u.db->scalar(u"SELECT Text FROM SchnellBrief"_s).toString();
        QVERIFY2(text.contains(u"DejaVu Serif"_s), qPrintable(text));
        QVERIFY2(!text.contains(u"font-weight:700"_s), qPrintable(text));
        // The result is parsed again so that the comparison covers the text alone. Paragraphs come
        // out as single line breaks, and a carriage return in front of them is removed first.
        QTextDocument dokument;
        dokument.setHtml(text);
        QCOMPARE(dokument.toPlainText().replace(u"\r\n"_s, u"\n"_s), klartext);
        // Only the text was given a special form above; the greeting has to receive the font as
        // well.
        QVERIFY(u.db->scalar(u"SELECT Gruss FROM SchnellBrief"_s).toString().contains(u"DejaVu Serif"_s));
    }

    // A new template gets the invoice greeting of the document texts, or none without them; a
    // name that exists is refused.
    void neueTextvorlage_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("mitTexten");
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: with document texts", e) << postgres << true;
            QTest::addRow("%s: without", e) << postgres << false;
        }
    }
    void neueTextvorlage()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, mitTexten);
        Serienbriefumgebung u(postgres);
        // The greeting is taken over when the template is created, so the document texts have to
        // be deleted before that.
        if (!mitTexten)
            u.db->exec(u"DELETE FROM TexteMahnungen"_s);
        // An empty result means that the template was created; otherwise the function returns the
        // message for the user.
        QCOMPARE(serienbrief::neueTextvorlage(*u.db, u"Sommerfest"_s), QString());
        const QString gruss
            = u.db->scalar(u"SELECT Gruss FROM SchnellBrief WHERE Beschreibung = 'Sommerfest'"_s).toString();
        QCOMPARE(gruss.contains(u"Mit freundlichen Grüßen"_s), mitTexten);
        QCOMPARE(serienbrief::neueTextvorlage(*u.db, u"Sommerfest"_s),
            u"Dieser Vorlagenname existiert bereits, bitte Vorgang mit anderem Namen wiederholen."_s);
        // The refused second call must not have written a record.
        QCOMPARE(u.db->scalar(u"SELECT COUNT(*) FROM SchnellBrief"_s).toInt(), 1);
    }
};

// QTEST_MAIN supplies the application object that the widgets need. The moc output is included
// here because the test class is declared in this source file.
QTEST_MAIN(TestSerienbrief)
#include "tst_serienbrief.moc"
