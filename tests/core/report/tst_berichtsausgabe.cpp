/*
 * Runs the report verbs (design, preview, print, print as copy, export and mail) against a real
 * folder, real templates and a real ini file, while fakes stand in for printer, dialogs and mail
 * program. A test builds an Umgebung, writes a template, fills ausgabe.kontext, calls a verb and
 * then looks at what the fakes recorded, at the messages and at the files on disk. The report name
 * has to be set again before each verb, because a verb clears the context when it is done. Copy
 * counts and PDF options outlive a verb through the ini file, and the path of the last PDF through
 * the Berichtsausgabe object.
 */
#include "core/common/messagesink.h"
#include "core/report/berichtsausgabe.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "testenv.h"

#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero::report;

namespace {

// Flattens a prepared report to its texts in page and item order, so tests can compare content
// without any layout. Items of other kinds are left out.
QStringList texts(const PreparedReport &report)
{
    QStringList result;
    for (const PreparedPage &page : report.pages) {
        for (const PreparedItem &item : page.items) {
            // An item is a variant; get_if gives null for the other alternatives instead of
            // throwing.
            if (const auto *text = std::get_if<TextItem>(&item))
                result.append(text->text);
        }
    }
    return result;
}

// Records what the verbs ask of the desktop and answers from a script.
class FakeGeraete : public Berichtsgeraete
{
public:
    // When false, the print verbs are expected to report it and never reach drucken().
    bool drucker = true;
    std::optional<int> kopienGewaehlt; // the print dialog's answer; nothing = the proposal
    // Takes precedence over kopienGewaehlt: a cancelled dialog returns no count at all.
    bool druckAbbrechen = false;
    std::optional<int> ausVorschauDrucken; // copies printed with the preview's print button
    std::optional<QString> pdfZiel; // the save dialog's answer; nothing = cancelled
    // Has an effect only together with pdfZiel, since a cancelled dialog leaves the options as
    // they came in.
    bool pdfHintergrundAnkreuzen = false;

    // What one print call received: the proposed number of copies, whether the dialog was wanted,
    // and the texts of the report.
    struct Druck
    {
        int vorgeschlagen;
        bool dialog;
        QStringList texte;
    };
    QList<Druck> drucke;
    QList<QStringList> vorschauen;
    QStringList vorschauTitel;
    QStringList entwuerfe;
    // One list per designer call, holding berichtsvariable01 and then the path of the temp folder.
    QList<QStringList> entwurfsdaten;
    QStringList pdfVorschlaege;
    QStringList geoeffnet;

    bool druckerVorhanden() const override
    {
        return drucker;
    }

    std::optional<int> drucken(const PreparedReport &bericht, int kopien, bool druckdialog) override
    {
        // Recorded before the cancel check, so a cancelled print is listed as well and its
        // proposal can be read.
        drucke.append({ kopien, druckdialog, texts(bericht) });
        if (druckAbbrechen)
            return std::nullopt;
        // Without a scripted choice the proposal comes back, as when the user just confirms: 3
        // proposed gives 3 printed.
        return kopienGewaehlt.value_or(kopien);
    }

    void vorschau(const PreparedReport &bericht, const QString &titelzusatz,
        const std::function<void(int)> &gedruckt) override
    {
        vorschauen.append(texts(bericht));
        vorschauTitel.append(titelzusatz);
        // The callback runs while the preview verb is still active, as if the user printed before
        // closing the window.
        if (ausVorschauDrucken)
            gedruckt(*ausVorschauDrucken);
    }

    void entwerfen(const QString &vorlage, const ReportDesigner::DataFactory &daten) override
    {
        entwuerfe.append(vorlage);
        // The data is built while the designer call is running, so the recorded values show that
        // the context is still filled at that moment.
        ReportData data = daten();
        entwurfsdaten.append({ data.variable(u"berichtsvariable01"_s).toString(),
            data.variable(u"berichttempdateipfad"_s).toString() });
    }

    std::optional<QString> pdfZielWaehlen(const QString &vorschlag, PdfOptions &optionen) override
    {
        pdfVorschlaege.append(vorschlag);
        if (pdfZiel && pdfHintergrundAnkreuzen)
            optionen.background = true;
        return pdfZiel;
    }

    void dateiOeffnen(const QString &datei) override
    {
        geoeffnet.append(datei);
    }
};

class FakeMail : public MailUebergabe
{
public:
    QList<Berichtsmail> nachrichten;
    void senden(const Berichtsmail &nachricht) override
    {
        // Keeps a copy of the message. The attachment is only a path in it, so tests check the
        // file separately.
        nachrichten.append(nachricht);
    }
};

// A cover sheet that needs no data, and a list over the contacts dataset.
const QString deckblatt
    = u"report title=\"Kunden\"\n"
      "band title height=5\n"
      "  text x=0 y=0 width=80 height=5 value=\"Kopie:[berichtsvariable05] Von:[berichtsvariable01]\"\n"
      "end\n"_s;

// The masterdata band prints one line per row of tablestamm and the summary prints once after
// them: two contacts give three texts.
const QString kundenliste
    = u"report title=\"Kunden\"\n"
      "band masterdata dataset=tablestamm height=5\n"
      "  text x=0 y=0 width=80 height=5 value=\"[tablestamm.Nachname]\"\n"
      "end\n"
      "band summary height=5\n"
      "  text x=0 y=0 width=80 height=5 value=\"Kopie:[berichtsvariable05] Von:[berichtsvariable01]\"\n"
      "end\n"_s;

// True if the file exists and neither group nor others may read or write it: mode 0600 passes,
// 0640 does not. Execute bits are not looked at.
bool nurFuerEigentuemer(const QString &datei)
{
    const QFileDevice::Permissions andere
        = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    // Existence is asked first, because a missing file has no permission bits set and would
    // otherwise pass.
    return QFileInfo::exists(datei) && !(QFile::permissions(datei) & andere);
}

// A program folder with its settings ini and the report verbs over recording stand-ins.
struct Umgebung
{
    // The lambdas capture this, so a test can change the central folder or the dialog flags after
    // construction and the verbs see the new value. For the same reason an Umgebung must stay
    // where it was built and not be copied. The closing slash on programmpfad matters, since paths
    // are formed by plain concatenation.
    explicit Umgebung(const QString &name)
        : programmpfad(kalvero::test::freshDir(name) + u'/')
        , ini(programmpfad + u"Aktualisierung.INI"_s)
        , scope(meldungen)
        , ausgabe(
              Berichtsumgebung { [this] { return programmpfad; }, [this] { return zentraleberichtepfad; },
                  [] { return QSqlDatabase(); }, [] { return QDateTime(QDate(2024, 3, 5), QTime(9, 0)); },
                  u"www.example.de"_s, [this] { return druckdialog; }, [this] { return druckdialogkopie; } },
              ini, geraete, mail)
    { }

    // Writes a template as UTF-8, creating the folder if needed and replacing an existing file.
    // The folder must end in a slash.
    void vorlage(const QString &ordner, const QString &name, const QString &text = deckblatt)
    {
        QDir().mkpath(ordner);
        QFile datei(ordner + name + Berichtsendung);
        // In a helper QVERIFY leaves only the helper. The test is marked as failed, but the caller
        // runs on without the template.
        QVERIFY(datei.open(QIODevice::WriteOnly));
        datei.write(text.toUtf8());
    }

    // Only names the folder and does not create it, which lets theLastTemplateFoundWins() check
    // that the code under test does.
    QString eigene() const
    {
        return programmpfad + u"EigeneBerichte/"_s;
    }

    QString programmpfad;
    // Empty until a test sets it, which stands for a program that has not connected yet and knows
    // no central folder.
    QString zentraleberichtepfad;
    bool druckdialog = true;
    bool druckdialogkopie = true;
    // Members are initialised in the order of declaration, whatever the constructor's list says.
    // programmpfad must therefore stand before ini, meldungen before scope, and all of them before
    // ausgabe, which uses them.
    kalvero::IniFile ini;
    FakeGeraete geraete;
    FakeMail mail;
    RecordingMessageSink meldungen;
    ScopedMessageSink scope;
    Berichtsausgabe ausgabe;
};

// Gives each test and each data row a folder of its own, for example
// "theLastTemplateFoundWins_central_only". Without a data row the name simply ends in an
// underscore.
QString testname()
{
    return QString::fromLatin1(QTest::currentTestFunction()) + u'_'
        + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_');
}

} // namespace

// The class holds no data of its own. Each test that calls a verb builds a new Umgebung, so no
// copy count, template or message carries over to the next one.
class TestBerichtsausgabe : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void theLastTemplateFoundWins_data()
    {
        // ablagen lists the folders that receive a template, and gewinner is the one whose path
        // must be chosen.
        QTest::addColumn<QStringList>("ablagen");
        QTest::addColumn<bool>("zentralerOrdner");
        QTest::addColumn<QString>("gewinner");
        QTest::newRow("program folder only") << QStringList { u"programm"_s } << true << u"programm"_s;
        QTest::newRow("own beats program folder")
            << QStringList { u"programm"_s, u"eigene"_s } << true << u"eigene"_s;
        QTest::newRow("central beats own")
            << QStringList { u"programm"_s, u"eigene"_s, u"zentrale"_s } << true << u"zentrale"_s;
        QTest::newRow("central only") << QStringList { u"zentrale"_s } << true << u"zentrale"_s;
        // The central folder exists and is known but holds no such template, so the search keeps
        // the own one.
        QTest::newRow("empty central folder")
            << QStringList { u"programm"_s, u"eigene"_s } << true << u"eigene"_s;
        // Here a central template does exist, but its folder is not set, so it must not be found.
        QTest::newRow("no central folder before the first connect")
            << QStringList { u"programm"_s, u"eigene"_s, u"zentrale"_s } << false << u"eigene"_s;
        // Even without a template the settings succeed and yield a path, in the program folder, to
        // a file that does not exist.
        QTest::newRow("nowhere: the program folder's name") << QStringList {} << true << u"programm"_s;
    }

    void theLastTemplateFoundWins()
    {
        QFETCH(QStringList, ablagen);
        QFETCH(bool, zentralerOrdner);
        QFETCH(QString, gewinner);
        Umgebung u(testname());
        const QString zentrale = u.programmpfad + u"daten/ZentraleBerichte/"_s;
        // Created in every row, so the rows without a central folder differ only in the setting.
        QDir().mkpath(zentrale);
        if (zentralerOrdner)
            u.zentraleberichtepfad = zentrale;
        const QHash<QString, QString> ordner { { u"programm"_s, u.programmpfad }, { u"eigene"_s, u.eigene() },
            { u"zentrale"_s, zentrale } };
        // All templates have the same text; only the path tells which one was chosen.
        for (const QString &ablage : ablagen)
            u.vorlage(ordner.value(ablage), u"Kunden"_s);

        u.ausgabe.kontext.berichtsname = u"Kunden"_s;
        // Works out the paths without running a verb, so the context is still filled afterwards.
        QVERIFY(u.ausgabe.fastreportsettings());
        QCOMPARE(u.ausgabe.berichtsdatei(), ordner.value(gewinner) + u"Kunden.kbr"_s);
        QCOMPARE(u.ausgabe.eigeneberichtepfad(), u.eigene());
        // The folder for own reports is created on the way, even in rows that put nothing into it.
        QVERIFY(QFileInfo(u.eigene()).isDir());
    }

    void theDesignerEditsAPrivateCopy()
    {
        Umgebung u(testname());
        // The path is set but the folder is not there yet, so at first no central template takes
        // precedence.
        u.zentraleberichtepfad = u.programmpfad + u"ZentraleBerichte/"_s;
        u.vorlage(u.programmpfad, u"Kunden"_s);
        u.ausgabe.kontext.berichtsname = u"Kunden"_s;
        u.ausgabe.kontext.setBerichtsvariable(1, u"01.01.2024"_s);
        u.ausgabe.BerichtsBearbeitung();
        const QString kopie = u.eigene() + u"Kunden.kbr"_s;
        // The designer gets the path of the copy, not that of the template in the program folder.
        QCOMPARE(u.geraete.entwuerfe, QStringList { kopie });
        QCOMPARE(
            u.geraete.entwurfsdaten.first(), QStringList({ u"01.01.2024"_s, u.programmpfad + u"temp/"_s }));
        QFile datei(kopie);
        QVERIFY(datei.open(QIODevice::ReadOnly));
        // The copy must equal its source in full, as the designer goes on from the supplied
        // layout.
        QCOMPARE(QString::fromUtf8(datei.readAll()), deckblatt);

        // From now on the verbs use the copy, unless a central template exists;
        // the designer still edits the copy then.
        u.ausgabe.kontext.berichtsname = u"Kunden"_s;
        QVERIFY(u.ausgabe.fastreportsettings());
        QCOMPARE(u.ausgabe.berichtsdatei(), kopie);
        u.vorlage(u.zentraleberichtepfad, u"Kunden"_s);
        QVERIFY(u.ausgabe.fastreportsettings());
        QCOMPARE(u.ausgabe.berichtsdatei(), u.zentraleberichtepfad + u"Kunden.kbr"_s);
        // The name set above is still there, because fastreportsettings(), unlike the verbs,
        // leaves the context alone.
        u.ausgabe.BerichtsBearbeitung();
        QCOMPARE(u.geraete.entwuerfe.last(), kopie);
    }

    void theDesignerStartsEmptyWithoutAnyTemplate()
    {
        Umgebung u(testname());
        u.ausgabe.kontext.berichtsname = u"Neu"_s;
        u.ausgabe.BerichtsBearbeitung();
        // With nothing to copy, the designer is given the path where the new template will belong,
        // and no message appears.
        QCOMPARE(u.geraete.entwuerfe, QStringList { u.eigene() + u"Neu.kbr"_s });
        QVERIFY(u.meldungen.entries().isEmpty());
    }

    void copyCountsAreRememberedPerKind()
    {
        Umgebung u(testname());
        u.vorlage(u.programmpfad, u"Kunden"_s);
        // Prints once and returns the number of copies that was proposed. The name is set on each
        // call because the verb before it cleared it; an empty gewaehlt stands for confirming the
        // proposal.
        const auto drucke = [&](bool kopie, std::optional<int> gewaehlt) {
            u.geraete.kopienGewaehlt = gewaehlt;
            u.ausgabe.kontext.berichtsname = u"Kunden"_s;
            if (kopie)
                u.ausgabe.BerichtsDruckKopie();
            else
                u.ausgabe.BerichtsDruck();
            return u.geraete.drucke.last().vorgeschlagen;
        };
        // With nothing stored the proposal is 1. Choosing 3 stores 3, and the next normal print
        // proposes it.
        QCOMPARE(drucke(false, 3), 1);
        QCOMPARE(u.ausgabe.kopiensektion(), u"KOPIEN"_s);
        QCOMPARE(drucke(false, std::nullopt), 3);
        // Copies have their own memory, so the first proposal is 1 again and not the 3 of the
        // normal print.
        QCOMPARE(drucke(true, 2), 1);
        QCOMPARE(u.ausgabe.kopiensektion(), u"COPYKOPIEN"_s);
        QCOMPARE(drucke(true, std::nullopt), 2);
        // Storing 2 for copies has not touched the 3 kept for normal prints.
        QCOMPARE(drucke(false, std::nullopt), 3);
        // The section stands for the kind of print and the key is the report name, so each report
        // has its own two numbers.
        QCOMPARE(u.ini.readInteger(u"KOPIEN"_s, u"Kunden"_s, 0), 3);
        QCOMPARE(u.ini.readInteger(u"COPYKOPIEN"_s, u"Kunden"_s, 0), 2);

        // A cancelled print dialog changes nothing.
        u.geraete.druckAbbrechen = true;
        // The 7 never gets through: the fake returns no count once druckAbbrechen is set, so the
        // stored 3 stays.
        drucke(false, 7);
        QCOMPARE(u.ini.readInteger(u"KOPIEN"_s, u"Kunden"_s, 0), 3);
    }

    void thePrintDialogFollowsTheProgramFlags_data()
    {
        // Each flag governs one verb only. The mixed rows would fail if the verbs shared a flag or
        // had them swapped.
        QTest::addColumn<bool>("druck");
        QTest::addColumn<bool>("kopie");
        QTest::newRow("both with dialog") << true << true;
        QTest::newRow("print without dialog") << false << true;
        QTest::newRow("copy without dialog") << true << false;
    }

    void thePrintDialogFollowsTheProgramFlags()
    {
        QFETCH(bool, druck);
        QFETCH(bool, kopie);
        Umgebung u(testname());
        // Changed after construction, which works because the verbs ask for the flag through a
        // function when they print.
        u.druckdialog = druck;
        u.druckdialogkopie = kopie;
        u.vorlage(u.programmpfad, u"Kunden"_s);
        u.ausgabe.kontext.berichtsname = u"Kunden"_s;
        u.ausgabe.BerichtsDruck();
        u.ausgabe.kontext.berichtsname = u"Kunden"_s;
        u.ausgabe.BerichtsDruckKopie();
        QCOMPARE(u.geraete.drucke.size(), 2);
        QCOMPARE(u.geraete.drucke.at(0).dialog, druck);
        QCOMPARE(u.geraete.drucke.at(1).dialog, kopie);
    }

    void aCopyIsMarkedDuringThatPrintOnly()
    {
        Umgebung u(testname());
        u.vorlage(u.programmpfad, u"Kunden"_s);
        u.ausgabe.kontext.berichtsname = u"Kunden"_s;
        // The copy comes first, so a mark left behind would show up in the normal print that
        // follows.
        u.ausgabe.BerichtsDruckKopie();
        u.ausgabe.kontext.berichtsname = u"Kunden"_s;
        u.ausgabe.BerichtsDruck();
        // berichtsvariable05 holds "Copy" only here. berichtsvariable01 was never set, so nothing
        // follows "Von:".
        QCOMPARE(u.geraete.drucke.at(0).texte.last(), u"Kopie:Copy Von:"_s);
        QCOMPARE(u.geraete.drucke.at(1).texte.last(), u"Kopie: Von:"_s);
    }

    void printingFromThePreviewRemembersTheCopies()
    {
        Umgebung u(testname());
        u.vorlage(u.programmpfad, u"Kunden"_s);
        // The fake's preview will report four printed copies through the callback.
        u.geraete.ausVorschauDrucken = 4;
        u.ausgabe.kontext.berichtsname = u"Kunden"_s;
        u.ausgabe.BerichtsVorschau();
        // The addition to the window title is the file name of the template, without its folder.
        QCOMPARE(u.geraete.vorschauTitel, QStringList { u" - Kunden.kbr"_s });
        QVERIFY(!u.ini.sectionExists(u"KOPIEN"_s)); // no print yet in this run

        u.ausgabe.kontext.berichtsname = u"Kunden"_s;
        // A print fixes which kind of count is in use, here that of the copies; this print itself
        // stores its proposal of 1.
        u.ausgabe.BerichtsDruckKopie();
        u.ausgabe.kontext.berichtsname = u"Kunden"_s;
        u.ausgabe.BerichtsVorschau();
        // The preview stores its count under the kind printed last, so the 4 replaces the 1 in
        // COPYKOPIEN, and KOPIEN is still not created.
        QCOMPARE(u.ini.readInteger(u"COPYKOPIEN"_s, u"Kunden"_s, 0), 4);
        QVERIFY(!u.ini.sectionExists(u"KOPIEN"_s));
    }

    void theContextIsClearedAfterEveryVerb_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void theContextIsClearedAfterEveryVerb()
    {
        QFETCH(bool, postgres);
        std::shared_ptr<kalvero::db::Connection> verbindung;
        if (postgres) {
            KALVERO_REQUIRE_POSTGRES();
            const QString datenbank = u"kalvero_berichtsausgabe"_s;
            kalvero::test::createPostgresDatabase(datenbank);
            verbindung = kalvero::db::Connection::openPostgres(
                { kalvero::test::postgresHost(), kalvero::test::postgresPort(), datenbank,
                    kalvero::test::postgresUser(), {} },
                u"ausgabe-pg"_s);
        } else {
            verbindung = kalvero::db::Connection::openSqlite(
                kalvero::test::freshDir(testname()) + u"/daten.db"_s, u"ausgabe-lite"_s);
        }
        // The quotes keep upper and lower case: PostgreSQL folds unquoted names to lower case, and
        // the field Nachname would then have another name than in the template.
        verbindung->exec(
            uR"(CREATE TABLE "stamm" ("Referenz" integer PRIMARY KEY, "Nachname" varchar(50)))"_s);
        verbindung->exec(uR"(INSERT INTO "stamm" VALUES (1, 'Meier'), (2, 'Müller'))"_s);
        kalvero::db::QueryDataset tablestamm(verbindung);
        // The template's band asks for its dataset by this name.
        tablestamm.setObjectName(u"tablestamm"_s);
        // The sort order fixes which contact is printed first, which the comparison of texts below
        // relies on.
        tablestamm.setSql(uR"(SELECT "Referenz", "Nachname" FROM "stamm" ORDER BY "Referenz")"_s);
        tablestamm.open();

        Umgebung u(testname());
        u.vorlage(u.programmpfad, u"Kunden"_s, kundenliste);
        u.ausgabe.kontext.berichtsname = u"Kunden"_s;
        // Any slot would do for the clearing check; the other slots stay empty.
        u.ausgabe.kontext.setBerichtsdaten(2, &tablestamm);
        u.ausgabe.kontext.setBerichtsvariable(1, u"01.01.2024"_s);
        u.ausgabe.kontext.berichtsmailempfaenger = u"a@example.de"_s;
        u.ausgabe.kontext.mailmiteditor = 1;
        u.ausgabe.BerichtsVorschau();
        // One line per contact, then the summary. The copy mark is empty because a preview is not
        // a copy.
        QCOMPARE(u.geraete.vorschauen.first(),
            QStringList({ u"Meier"_s, u"Müller"_s, u"Kopie: Von:01.01.2024"_s }));
        QVERIFY(u.meldungen.entries().isEmpty());

        QVERIFY(u.ausgabe.kontext.berichtsname.isEmpty());
        // Slots count from 1, and the last one is included. All are checked, not only the slot
        // that was filled.
        for (int slot = 1; slot <= Berichtskontext::Datenplaetze; ++slot)
            QVERIFY(!u.ausgabe.kontext.berichtsdaten(slot));
        QVERIFY(u.ausgabe.kontext.berichtsvariable(1).isEmpty());
        QVERIFY(u.ausgabe.kontext.berichtsmailempfaenger.isEmpty());
        // 0 is the setting for the desktop mail program, so the next mail does not inherit the
        // choice of the own editor.
        QCOMPARE(u.ausgabe.kontext.mailmiteditor, 0);

        // The next window names its report only: the first window's dataset does not reach it.
        u.ausgabe.kontext.berichtsname = u"Kunden"_s;
        u.ausgabe.BerichtsVorschau();
        // Without its dataset the list band prints nothing, but the summary still appears, and a
        // single message names the unconnected dataset.
        QCOMPARE(u.geraete.vorschauen.last(), QStringList { u"Kopie: Von:"_s });
        QCOMPARE(u.meldungen.entries().size(), 1);
        QVERIFY(u.meldungen.contains(u"„tablestamm“ ist nicht verbunden"_s));
    }

    void withoutAPrinterThePrintVerbsSaySoAndThePdfStillWorks()
    {
        Umgebung u(testname());
        u.vorlage(u.programmpfad, u"Kunden"_s);
        u.geraete.drucker = false;
        u.ausgabe.kontext.berichtsname = u"Kunden"_s;
        u.ausgabe.BerichtsDruck();
        u.ausgabe.kontext.berichtsname = u"Kunden"_s;
        u.ausgabe.BerichtsDruckKopie();
        // The verbs stop before they reach the printing device, so not even an attempt is
        // recorded.
        QVERIFY(u.geraete.drucke.isEmpty());
        // This QStringList constructor repeats the text twice, once for each of the two verbs.
        QCOMPARE(u.meldungen.texts(),
            QStringList(
                2, u"Es ist kein Drucker eingerichtet. Der Bericht lässt sich aber als PDF exportieren."_s));

        u.meldungen.clear();
        u.ausgabe.kontext.berichtsname = u"Kunden"_s;
        // With the own editor the verb only produces the PDF and hands nothing to the mail
        // program.
        u.ausgabe.kontext.mailmiteditor = 1;
        QVERIFY(u.ausgabe.BerichtsVersand());
        // The path can still be asked after the verb, although the context has been cleared by
        // then.
        QVERIFY(nurFuerEigentuemer(u.ausgabe.berichtspdfdatei()));
        QVERIFY(u.meldungen.entries().isEmpty());
    }

    void aMissingTemplateMakesNoPdfAndNoMail()
    {
        Umgebung u(testname());
        // The name is set anew for each verb, as the verb before it has emptied the context.
        const auto mitName = [&] { u.ausgabe.kontext.berichtsname = u"Fehlt"_s; };
        mitName();
        u.ausgabe.BerichtsVorschau();
        mitName();
        u.ausgabe.BerichtsDruck();
        mitName();
        u.ausgabe.BerichtsExport();
        // Preview, print and export end silently without a template, and the export does not even
        // ask for a target.
        QVERIFY(u.meldungen.entries().isEmpty());
        QVERIFY(u.geraete.vorschauen.isEmpty() && u.geraete.drucke.isEmpty()
            && u.geraete.pdfVorschlaege.isEmpty());

        mitName();
        // Only the mail verb speaks up, because its caller expects a file to attach. It returns
        // false and hands over no message.
        QVERIFY(!u.ausgabe.BerichtsVersand());
        QCOMPARE(u.meldungen.texts(), QStringList { u"Datei zum Anhängen nicht gefunden."_s });
        QVERIFY(u.mail.nachrichten.isEmpty());
        // No path is left behind, so a caller cannot pick up the PDF of an earlier report by
        // mistake.
        QVERIFY(u.ausgabe.berichtspdfdatei().isEmpty());
        QVERIFY(!QFileInfo::exists(u.programmpfad + u"temp/Fehlt.pdf"_s));
    }

    void aFailedMailExportIsReportedAndTheHandOffStillRuns_data()
    {
        QTest::addColumn<int>("mitEditor");
        QTest::newRow("mail program") << 0;
        QTest::newRow("built-in mail editor") << 1;
    }

    void aFailedMailExportIsReportedAndTheHandOffStillRuns()
    {
        QFETCH(int, mitEditor);
        Umgebung u(testname());
        // The template exists but cannot be read as a report, which is a different case from a
        // missing one.
        u.vorlage(u.eigene(), u"Kaputt"_s,
            u"report title=\"x\"\n\nband title height=5\n  text x=0 y=0 width=5\nend\n"_s);
        u.ausgabe.kontext.berichtsname = u"Kaputt"_s;
        u.ausgabe.kontext.berichtsmailempfaenger = u"kunde@example.de"_s;
        u.ausgabe.kontext.mailmiteditor = mitEditor;
        const QString ziel = u.programmpfad + u"temp/Kaputt.pdf"_s;
        // The result is false in both rows, so it tells whether the PDF was made and not whether a
        // message was handed over.
        QVERIFY(!u.ausgabe.BerichtsVersand());
        QCOMPARE(u.meldungen.entries().size(), 1);
        QVERIFY(u.meldungen.texts().first().startsWith(u"Datei konnte nicht erstellt werden."_s));
        // Here the intended path is set although no file was written; with a missing template it
        // is empty.
        QCOMPARE(u.ausgabe.berichtspdfdatei(), ziel);
        QVERIFY(!QFileInfo::exists(ziel));
        // With the own editor nothing goes through the mail hand-off, so the failed PDF ends the
        // matter here.
        if (mitEditor) {
            QVERIFY(u.mail.nachrichten.isEmpty());
            return;
        }
        QCOMPARE(u.mail.nachrichten.size(), 1);
        // The message names the path of a file that does not exist. Recipient and path arrive
        // complete despite the failed export.
        QCOMPARE(u.mail.nachrichten.first().anhang, ziel);
        QCOMPARE(u.mail.nachrichten.first().empfaenger, u"kunde@example.de"_s);
    }

    void aSyntaxErrorNamesFileAndLine_data()
    {
        QTest::addColumn<QString>("verb");
        // The lead-in that the verb puts before the template's own error; preview and print have
        // none.
        QTest::addColumn<QString>("meldung");
        QTest::newRow("preview") << u"vorschau"_s << QString();
        QTest::newRow("print") << u"druck"_s << QString();
        QTest::newRow("export") << u"export"_s << u"Export konnte nicht durchgeführt werden.\n"_s;
        QTest::newRow("mail") << u"versand"_s << u"Datei konnte nicht erstellt werden.\n"_s;
    }

    void aSyntaxErrorNamesFileAndLine()
    {
        QFETCH(QString, verb);
        QFETCH(QString, meldung);
        Umgebung u(testname());
        u.vorlage(u.eigene(), u"Kaputt"_s,
            u"report title=\"x\"\n\nband title height=5\n  text x=0 y=0 width=5\nend\n"_s);
        // Without a target the fake would count as cancelled, and the export would end before it
        // could fail.
        u.geraete.pdfZiel = u.programmpfad + u"temp/Kaputt.pdf"_s;
        u.ausgabe.kontext.berichtsname = u"Kaputt"_s;
        // The verbs are kept by name, so that one test body serves all rows. value() would return
        // an empty function for an unknown name, and calling that throws.
        const QHash<QString, std::function<void()>> verben { { u"vorschau"_s,
                                                                 [&] { u.ausgabe.BerichtsVorschau(); } },
            { u"druck"_s, [&] { u.ausgabe.BerichtsDruck(); } },
            { u"export"_s, [&] { u.ausgabe.BerichtsExport(); } },
            { u"versand"_s, [&] { u.ausgabe.BerichtsVersand(); } } };
        verben.value(verb)();
        QCOMPARE(u.meldungen.entries().size(), 1);
        const QString text = u.meldungen.texts().first();
        // arg() binds to the literal alone and not to the joined text. Only the beginning is
        // compared, which leaves the wording after the line number free.
        QVERIFY2(text.startsWith(meldung + u"Berichtsvorlage %1Kaputt.kbr, Zeile 4: "_s.arg(u.eigene())),
            qPrintable(text));
        // Only the mail verb goes on to the hand-off, which reports the missing attachment.
        QCOMPARE(u.mail.nachrichten.size(), verb == u"versand"_s ? 1 : 0);
        QVERIFY(!QFileInfo::exists(u.programmpfad + u"temp/Kaputt.pdf"_s));
    }

    void theExportWritesThePdfAndItsOptions()
    {
        Umgebung u(testname());
        u.vorlage(u.programmpfad, u"Kunden"_s);
        // The target lies outside the program folder and has a name other than the proposal, so
        // the two cannot be confused.
        const QString ziel = kalvero::test::freshDir(testname() + u"_ziel"_s) + u"/Meine Kunden.pdf"_s;
        u.geraete.pdfZiel = ziel;
        u.geraete.pdfHintergrundAnkreuzen = true;
        u.ausgabe.kontext.berichtsname = u"Kunden"_s;
        u.ausgabe.BerichtsExport();
        // The dialog is offered the temp folder and the report name as a starting point.
        QCOMPARE(u.geraete.pdfVorschlaege, QStringList { u.programmpfad + u"temp/Kunden.pdf"_s });
        // The restriction to the owner also holds in a folder the user chose, not just in the temp
        // folder.
        QVERIFY(nurFuerEigentuemer(ziel));
        QCOMPARE(u.geraete.geoeffnet, QStringList { ziel });
        // The message uses the report's own file name and not the "Meine Kunden.pdf" chosen in the
        // dialog.
        QCOMPARE(u.meldungen.texts(), QStringList { u"Die gewünschte Datei wurde erstellt: Kunden.pdf"_s });
        // Background is 1 because the fake ticked it in the dialog; PrintOptimized is 1 without
        // any action by the test, so that is its default.
        QCOMPARE(u.ini.readString(u"PDF"_s, u"Background"_s), u"1"_s);
        QCOMPARE(u.ini.readString(u"PDF"_s, u"PrintOptimized"_s), u"1"_s);
        QProcess info;
        info.start(u"pdfinfo"_s, { ziel });
        // The test needs the pdfinfo tool on the path: if it cannot be started, waitForFinished()
        // returns false and the test fails.
        QVERIFY(info.waitForFinished());
        QVERIFY(QString::fromUtf8(info.readAllStandardOutput())
                    .contains(u"PDF produced with Ostrel-Software (www.example.de)"_s));
    }

    void cancellingTheExportWritesTheOptionsUnchanged()
    {
        Umgebung u(testname());
        u.vorlage(u.programmpfad, u"Kunden"_s);
        // A stored option that the cancelled export has to carry over unchanged.
        u.ini.writeBool(u"PDF"_s, u"EmbeddedFonts"_s, true);
        u.ausgabe.kontext.berichtsname = u"Kunden"_s;
        u.ausgabe.BerichtsExport();
        QVERIFY(u.meldungen.entries().isEmpty());
        QVERIFY(u.geraete.geoeffnet.isEmpty());
        // All four options are written even though the dialog was cancelled, so the section is
        // complete after the first attempt.
        QCOMPARE(u.ini.readSection(u"PDF"_s),
            QStringList({ u"EmbeddedFonts"_s, u"PrintOptimized"_s, u"Background"_s, u"Compressed"_s }));
        QCOMPARE(u.ini.readString(u"PDF"_s, u"EmbeddedFonts"_s), u"1"_s);
        // Nobody ticked the background, and the fake changes no options on cancelling, so the
        // defaults 0 and, below, 1 are stored.
        QCOMPARE(u.ini.readString(u"PDF"_s, u"Background"_s), u"0"_s);
        QCOMPARE(u.ini.readString(u"PDF"_s, u"Compressed"_s), u"1"_s);
    }

    void theMailVerbHandsThePdfOver_data()
    {
        QTest::addColumn<int>("mailmiteditor");
        QTest::newRow("desktop mail program") << 0;
        QTest::newRow("own mail editor") << 1;
    }

    void theMailVerbHandsThePdfOver()
    {
        QFETCH(int, mailmiteditor);
        Umgebung u(testname());
        u.vorlage(u.programmpfad, u"Kunden"_s);
        QDir().mkpath(u.programmpfad + u"temp"_s);
        // A leftover from an earlier mail under the same name, which the verb has to replace.
        QFile alt(u.programmpfad + u"temp/Kunden.pdf"_s);
        QVERIFY(alt.open(QIODevice::WriteOnly));
        alt.write("alt");
        // Closing writes the three bytes out before the verb replaces the file.
        alt.close();
        u.ausgabe.kontext.berichtsname = u"Kunden"_s;
        u.ausgabe.kontext.berichtsmailempfaenger = u"kunde@example.de"_s;
        u.ausgabe.kontext.berichtsmailbetreff = u"Ihre Übersicht"_s;
        u.ausgabe.kontext.berichtsmailtext = u"Anbei"_s;
        u.ausgabe.kontext.mailmiteditor = mailmiteditor;
        QVERIFY(u.ausgabe.BerichtsVersand());

        const QString pdf = u.programmpfad + u"temp/Kunden.pdf"_s;
        QCOMPARE(u.ausgabe.berichtspdfdatei(), pdf);
        QCOMPARE(u.ausgabe.berichtsanzeigename(), u"Kunden.pdf"_s);
        // The old file was created with ordinary permissions, so this also shows that replacing it
        // does not keep them.
        QVERIFY(nurFuerEigentuemer(pdf));
        // The leftover has 3 bytes, so a size above 100 means that a new PDF was written.
        QVERIFY(QFile(pdf).size() > 100);
        // The PDF belongs in the temp folder and must not land beside the template.
        QVERIFY(!QFileInfo::exists(u.programmpfad + u"Kunden.pdf"_s));
        QVERIFY(u.meldungen.entries().isEmpty());
        if (mailmiteditor) {
            QVERIFY(u.mail.nachrichten.isEmpty());
            return;
        }
        QCOMPARE(u.mail.nachrichten.size(), 1);
        const Berichtsmail &nachricht = u.mail.nachrichten.first();
        // The context is already empty here, so the message must have taken over its texts before
        // the verb cleared them.
        QCOMPARE(nachricht.empfaenger, u"kunde@example.de"_s);
        QCOMPARE(nachricht.betreff, u"Ihre Übersicht"_s);
        QCOMPARE(nachricht.text, u"Anbei"_s);
        QCOMPARE(nachricht.anhang, pdf);
        // The display name is free of folders, while anhang carries the full path.
        QCOMPARE(nachricht.anhangAnzeigename, u"Kunden.pdf"_s);
    }

    void aReportNameNeverLeavesItsFolder_data()
    {
        // The name becomes part of a file path. Blanks, hyphens and umlauts are fine inside it;
        // separators, a leading dot, control characters and an empty name are refused.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("zulaessig");
        QTest::newRow("plain") << u"Kundenbogen"_s << true;
        QTest::newRow("with hyphen and blank") << u"G-Etiketten 1"_s << true;
        QTest::newRow("umlaut") << u"Geschäftsübersicht"_s << true;
        QTest::newRow("parent folder") << u"../Kunden"_s << false;
        QTest::newRow("two dots") << u".."_s << false;
        QTest::newRow("sub folder") << u"a/b"_s << false;
        // Refused on every platform, even where a backslash is an ordinary character in file
        // names.
        QTest::newRow("backslash") << u"a\\b"_s << false;
        QTest::newRow("absolute") << u"/etc/passwd"_s << false;
        QTest::newRow("hidden") << u".versteckt"_s << false;
        QTest::newRow("control character") << u"a\nb"_s << false;
        QTest::newRow("empty") << QString() << false;
    }

    void aReportNameNeverLeavesItsFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, zulaessig);
        QCOMPARE(berichtsnameZulaessig(name), zulaessig);
        // Permitted names are done here; the rest shows that the verbs themselves turn a refused
        // name away.
        if (zulaessig)
            return;
        Umgebung u(testname());
        u.vorlage(u.programmpfad, u"Kunden"_s);
        // An answer is ready in the save dialog, so an export that got past the name check would
        // write a file and not just be cancelled.
        u.geraete.pdfZiel = u.programmpfad + u"x.pdf"_s;
        for (const auto &verb : QList<std::function<void()>> { [&] { u.ausgabe.BerichtsBearbeitung(); },
                 [&] { u.ausgabe.BerichtsVorschau(); }, [&] { u.ausgabe.BerichtsDruck(); },
                 [&] { u.ausgabe.BerichtsExport(); }, [&] { u.ausgabe.BerichtsVersand(); } }) {
            // Set inside the loop, so that each verb meets the refused name and not an emptied
            // context.
            u.ausgabe.kontext.berichtsname = name;
            verb();
        }
        // One message from each of the five verbs in the list, and each must be an error and not a
        // mere notice.
        QCOMPARE(u.meldungen.entries().size(), 5);
        for (const RecordingMessageSink::Entry &eintrag : u.meldungen.entries())
            QCOMPARE(eintrag.kind, MessageSink::Kind::Error);
        QVERIFY(u.geraete.entwuerfe.isEmpty() && u.geraete.vorschauen.isEmpty() && u.geraete.drucke.isEmpty()
            && u.geraete.pdfVorschlaege.isEmpty() && u.mail.nachrichten.isEmpty());
        // No path was worked out from the refused name, so nothing later can read from or write to
        // it.
        QVERIFY(u.ausgabe.berichtsdatei().isEmpty());
        // An absent temp folder gives an empty list as well, so the check holds whether or not a
        // verb created it.
        QCOMPARE(QDir(u.programmpfad + u"temp"_s).entryList(QDir::Files), QStringList());
    }
};

QTEST_MAIN(TestBerichtsausgabe)
#include "tst_berichtsausgabe.moc"
