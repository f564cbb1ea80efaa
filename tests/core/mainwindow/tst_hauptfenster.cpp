/*
 * Checks the main window Form1 by triggering its actions, emitting its dashboard signals and
 * calling its handlers, then reading back windows, messages and recorded calls. Most tests build a
 * Hauptprogramm, which resets the shared program values and seams, wires the start and creates the
 * program objects; tests that need a connected database get theirs from gestartet(), which also
 * runs the start-up. Windows are replaced by registering a factory under their class name in
 * fensterregister(), and cleanup() takes those names out again. The last tests check
 * DuplicateCurrentRecord directly on a fresh database, without a main window.
 */
#include "../hauptdatenbank.h"
#include "contacts/ergebnisschnellsuche.h"
#include "contracts/einzelabschluss.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/datensatzkopie.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/dashboard.h"
#include "core/mainwindow/fensterregister.h"
#include "core/mainwindow/form1.h"
#include "core/mainwindow/hauptaktionen.h"
#include "core/mainwindow/info.h"
#include "core/start/programmobjekte.h"
#include "core/start/seams.h"
#include "core/start/startverdrahtung.h"
#include "invoices/rechnung.h"
#include "platform/app/clock.h"
#include "platform/app/installationsettings.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/version.h"
#include "postgresprogramm.h"
#include "testenv.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

using kalvero::Clock;
using kalvero::db::Connection;

// Stand-in of the contact window: records the calls of the contact protocol.
class Kontaktfenster : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Records the reference that is current at the moment of the call, so the list shows which
    // contact the main window handed over, for example "belegholen 1234". Q_INVOKABLE makes the
    // method callable by name through the meta-object.
    Q_INVOKABLE void belegholen()
    {
        aufrufe.append(QStringLiteral("belegholen ") + pw().aktuelleReferenz);
    }
    Q_INVOKABLE void btnNeuClick()
    {
        aufrufe.append(QStringLiteral("btnNeuClick"));
    }

    // Calls of both methods go into one list, so tests can compare their order as well as their
    // number.
    QStringList aufrufe;
};

namespace {

// A dialog that closes itself as soon as its modal loop runs.
QDialog *selbstschliessend(QWidget *besitzer)
{
    // The zero timer fires only once an event loop runs, which is the loop that shows the dialog
    // modally. Without it the opening call would block and the test would hang. The dialog is also
    // the timer's receiver, so a dialog deleted earlier is not called any more.
    auto *dialog = new QDialog(besitzer);
    QTimer::singleShot(0, dialog, &QDialog::accept);
    return dialog;
}

// The main program's objects in a fresh program folder, without the start-up.
class Hauptprogramm
{
public:
    // fehlend: windows left out of the register, as if they were not built yet.
    explicit Hauptprogramm(const QString &ordner, const QStringList &fehlend = {})
    {
        // Must come before the program objects are made: tests such as infoboxZeigtDasProgramm
        // expect exactly this folder, with its closing slash, as the program path.
        qputenv("KALVERO_HOME", ordner.toUtf8());
        // Assigning fresh values drops what an earlier test left behind, such as a current
        // reference or a seam whose lambda points to a Hauptprogramm that is gone.
        pw() = Programmwerte {};
        seams() = StartSeams {};
        verdrahteStart();
        // Taken out after the wiring, so that the wiring can't put them back, and before the
        // objects are made, so that the main window meets the gap from the beginning.
        for (const QString &klasse : fehlend)
            fensterregister().entfernen(klasse);
        // The test's own seams are set after verdrahteStart(), so they win over whatever the
        // wiring may have put there. Both capture this, so they are valid only as long as this
        // object lives.
        seams().programmoptionen = [this] { ++optionenGeoeffnet; };
        seams().browserOeffnen = [this](const QString &adresse) { geoeffnet.append(adresse); };
        // Made last, when folder, values, register and seams are ready. From here on the tests can
        // use Form1.
        m_objekte = std::make_unique<Programmobjekte>();
    }

    // The show handler and the start-up sequence, as the event loop runs them.
    void starten()
    {
        // Both handlers are called directly, so they have run when starten() returns. The first
        // dashboard refresh may still be outstanding then; gestartet() waits for it.
        Form1->FormShow();
        Form1->Timer1Timer();
    }

    // Runs the close handler while the program objects still exist, since members are destroyed
    // only after this body. Without a connection the handler is left out.
    ~Hauptprogramm()
    {
        // Nobody can answer a question raised while closing, so it gets "no".
        meldungen.setDefaultAnswer(false);
        if (Form1 && Form1->verbunden())
            Form1->FormCloseQuery();
    }

    // Declared before m_meldungenAktiv, which refers to it, and before m_objekte. Destruction runs
    // in reverse, so messages sent while the program objects go away still find a living sink.
    RecordingMessageSink meldungen;
    // Counts calls of the programmoptionen seam; no options window opens in these tests.
    int optionenGeoeffnet = 0;
    // Addresses passed to the browserOeffnen seam, in order of the calls. They are only recorded,
    // so no browser starts.
    QStringList geoeffnet;

private:
    // Initialised before the constructor body runs, so messages from the wiring and from creating
    // the objects are recorded too.
    ScopedMessageSink m_meldungenAktiv { meldungen };
    std::unique_ptr<Programmobjekte> m_objekte;
};

// The closing slash is part of the result because callers append file names directly, as in ordner
// + "changelog.txt".
QString neuerOrdner(const QString &name)
{
    return kalvero::test::freshDir(name) + QLatin1Char('/');
}

// Object names of the entries in menu order, with "Menue" cut out: "actMNeuMenue" becomes
// "actMNeu", while "ActBeenden" stays as it is. This lets a menu entry that has an action of its
// own be compared with the name of its command. Entries without an object name are skipped.
QStringList namenIn(const QList<QAction *> &aktionen)
{
    QStringList namen;
    for (const QAction *aktion : aktionen) {
        // objectName() returns a copy, so remove() below shortens only that copy and the action
        // keeps its name.
        if (!aktion->objectName().isEmpty())
            namen.append(aktion->objectName().remove(QStringLiteral("Menue")));
    }
    return namen;
}

// Class names cleanup() takes out of the register after each test. The factories registered by the
// tests capture local variables by reference, so they must not stay behind once the test function
// has returned. A test that registers another class has to add it here or remove it itself, as
// rechnungenUndNetzwerkeinstellungen does. TKontaktliste gets no factory here;
// nichtRegistriertesFensterWirdGemeldet needs it to be absent.
const QStringList klassenDerTests { QStringLiteral("Fenster"), QStringLiteral("TKontakte"),
    QStringLiteral("TKontaktliste"), QStringLiteral("TTerminkalender"), QStringLiteral("TDepotauswertung"),
    QStringLiteral("TAufgaben"), QStringLiteral("TOnlineUpdate"), QStringLiteral("TSerienbrieftexte"),
    QStringLiteral("TNewsletter") };

} // namespace

// Qt Test runs the private slots as test functions. A slot ending in _data supplies the rows for
// the one of the same name, and init() and cleanup() surround each row. Helpers such as
// gestartet() must stay outside the private slots, or they would be taken for tests.
class TestHauptfenster : public QObject
{
    Q_OBJECT

    // The program after its start-up on the engine; the start-up ends with the
    // first dashboard refresh, which switches the five-minute timer on.
    // nullptr (with a failed check) when the start did not connect.
    std::unique_ptr<Hauptprogramm> gestartet(bool postgres, const QString &name)
    {
        const QString ordner = neuerOrdner(name);
        // The server database is prepared for this folder before the program is built on it. The
        // test name is part of the database name, so the tests don't share one: "start" gives
        // kalvero_hauptfenster_start.
        if (postgres)
            postgresEinrichten(ordner, QStringLiteral("kalvero_hauptfenster_") + name);
        auto programm = std::make_unique<Hauptprogramm>(ordner);
        // The spy needs AdvPanel1, so it comes after the construction, and it must listen before
        // starten(), or a refresh finished during the start would be missed.
        QSignalSpy aktualisiert(Form1->AdvPanel1, &TDashboard::aktualisiert);
        programm->starten();
        // The recorded messages are logged here because they disappear with the program when
        // nullptr is returned.
        if (!Form1->verbunden()) {
            qWarning() << programm->meldungen.texts();
            return nullptr;
        }
        // Checks first that the start really used the requested engine. If the refresh has already
        // been counted, wait() is skipped, since it would wait for a further one and time out;
        // otherwise it runs the event loop until the signal comes or the time is up.
        if (pw().sqldb != postgres || !(aktualisiert.count() == 1 || aktualisiert.wait())
            || !Form1->VrTimer1->isActive())
            return nullptr;
        return programm;
    }

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }
    void init()
    {
        // A fixed time makes everything that asks Clock independent of the day the tests run.
        Clock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(9, 30)));
    }
    // Qt Test calls this after a failed test as well, so neither the fixed clock nor a registered
    // factory reaches the next one.
    void cleanup()
    {
        Clock::reset();
        for (const QString &klasse : klassenDerTests)
            fensterregister().entfernen(klasse);
    }

    void lebensdauern_data()
    {
        // The enum travels as int, which Qt Test can store in a column without a meta type
        // declaration; the test casts it back.
        QTest::addColumn<int>("lebensdauer");
        QTest::addColumn<bool>("wiederverwendet");
        QTest::addColumn<int>("lebendNachZweiOeffnungen");
        QTest::newRow("kept: one window, reused") << int(Lebensdauer::Behalten) << true << 1;
        QTest::newRow("modal: made and freed each time") << int(Lebensdauer::Modal) << false << 0;
        QTest::newRow("new: a new window each time, earlier ones stay")
            << int(Lebensdauer::Neu) << false << 2;
    }

    void lebensdauern()
    {
        QFETCH(int, lebensdauer);
        QFETCH(bool, wiederverwendet);
        QFETCH(int, lebendNachZweiOeffnungen);
        const auto art = static_cast<Lebensdauer>(lebensdauer);
        QWidget besitzer;
        // A QPointer turns null when its widget is destroyed, so the list tells both how many
        // windows were made and how many are still alive.
        QList<QPointer<QWidget>> gemacht;
        fensterregister().registrieren(QStringLiteral("Fenster"), [&](QWidget *eltern) -> QWidget * {
            // The modal case needs a dialog that ends its own loop, otherwise oeffnen() would not
            // return.
            QWidget *fenster = art == Lebensdauer::Modal ? selbstschliessend(eltern) : new QWidget(eltern);
            gemacht.append(fenster);
            return fenster;
        });

        QWidget *erstes = fensterregister().oeffnen(QStringLiteral("Fenster"), art, &besitzer);
        QWidget *zweites = fensterregister().oeffnen(QStringLiteral("Fenster"), art, &besitzer);

        // Two openings make one window when it is kept and two otherwise. Of these, 1 is alive for
        // Behalten, 0 for Modal and 2 for Neu.
        QCOMPARE(gemacht.size(), wiederverwendet ? 1 : 2);
        QCOMPARE(std::count_if(gemacht.cbegin(), gemacht.cend(), [](const auto &f) { return !f.isNull(); }),
            lebendNachZweiOeffnungen);
        if (art == Lebensdauer::Modal) {
            // A modal window is already freed when oeffnen() returns, so the caller gets null
            // instead of a dangling pointer.
            QVERIFY(!erstes && !zweites);
            return;
        }
        QVERIFY(zweites->isWindow() && zweites->isVisible());
        QCOMPARE(zweites->parentWidget(), &besitzer);
        QCOMPARE(erstes == zweites, wiederverwendet);
        // With Neu two windows of the class exist at this point, and the register has to name the
        // later one.
        QCOMPARE(fensterregister().fenster(QStringLiteral("Fenster")), zweites);
    }

    void behaltenesFensterKommtAusDemSymbolZurueck()
    {
        QWidget besitzer;
        fensterregister().registrieren(
            QStringLiteral("Fenster"), [](QWidget *eltern) { return new QWidget(eltern); });
        QWidget *fenster
            = fensterregister().oeffnen(QStringLiteral("Fenster"), Lebensdauer::Behalten, &besitzer);
        // Minimised and closed are separate states, and the second opening has to undo both. If it
        // only showed the window again, it would come back as an icon.
        fenster->setWindowState(Qt::WindowMinimized);
        QVERIFY(fenster->isMinimized());
        // Without WA_DeleteOnClose, close() only hides the widget, so the same object is there to
        // be opened again.
        fenster->close();
        QVERIFY(!fenster->isVisible());

        QCOMPARE(
            fensterregister().oeffnen(QStringLiteral("Fenster"), Lebensdauer::Behalten, &besitzer), fenster);
        QVERIFY(fenster->isVisible());
        QVERIFY(!fenster->isMinimized());
    }

    void nichtRegistriertesFensterWirdGemeldet()
    {
        QWidget besitzer;
        try {
            // The opening has to throw. QFAIL is reached only if it returns, and an exception
            // other than kalvero::Error is not caught here.
            fensterregister().oeffnen(QStringLiteral("TKontaktliste"), Lebensdauer::Behalten, &besitzer);
            QFAIL("an unregistered window must not open");
        } catch (const kalvero::Error &fehler) {
            QCOMPARE(fehler.message(), nichtVerfuegbarText());
        }
    }

    void menueInDieserReihenfolge_data()
    {
        QTest::addColumn<QString>("titel");
        QTest::addColumn<QStringList>("aktionen");
        // One row per menu, built from the table hauptmenue() itself. The test therefore checks
        // that the menu bar follows the table, not that the table has a particular content.
        for (const Aktionsgruppe &gruppe : hauptmenue()) {
            QStringList namen;
            // Only the part before the first "|" is the command name. An entry without "|" is
            // taken whole.
            for (const QString &punkt : gruppe.aktionen)
                namen.append(punkt.section(QLatin1Char('|'), 0, 0));
            QTest::newRow(qPrintable(gruppe.titel)) << gruppe.titel << namen;
        }
    }

    void menueInDieserReihenfolge()
    {
        QFETCH(QString, titel);
        QFETCH(QStringList, aktionen);
        Hauptprogramm programm(neuerOrdner(QStringLiteral("menue")));
        QMenu *menue = nullptr;
        QStringList obenInReihe;
        // Collects the titles of the whole bar and picks out the menu of this row. If the title is
        // missing, menue stays null and QVERIFY(menue) stops the test before it is used.
        for (QAction *oben : Form1->menuBar()->actions()) {
            obenInReihe.append(oben->text());
            if (oben->text() == titel)
                menue = oben->menu();
        }
        // The order of the bar is written out here rather than taken from hauptmenue(), so moving
        // a menu in the table fails the test. The extra parentheses keep the commas of the list
        // from being read as separate macro arguments.
        QCOMPARE(obenInReihe,
            (QStringList { QStringLiteral("Programm"), QStringLiteral("Administration"),
                QStringLiteral("Datenbanken"), QStringLiteral("Kontakte"), QStringLiteral("Statistik"),
                QStringLiteral("Faktura"), QStringLiteral("Termine"), QStringLiteral("Online"),
                QStringLiteral("Tools"), QStringLiteral("Hilfe") }));
        QVERIFY(menue);
        QCOMPARE(namenIn(menue->actions()), aktionen);
        // The new e-mail has no category; every other command is filed under its own.
        for (const QString &name : aktionen)
            QCOMPARE(Form1->aktion(name)->property("kategorie").toString(),
                name == QStringLiteral("actMNeu") ? QString() : titel);
    }

    void menuebefehleErreichbar_data()
    {
        QTest::addColumn<QString>("titel");
        QTest::addColumn<QString>("eintrag");
        QTest::addColumn<QString>("text");
        // Also decides how the program is built: in the row with false, TNewsletter is left out of
        // the register.
        QTest::addColumn<bool>("aktiv");
        QTest::newRow("own reports") << QStringLiteral("Tools") << QStringLiteral("actEigeneBerichte")
                                     << QStringLiteral("Eigene Berichte") << true;
        QTest::newRow("new e-mail") << QStringLiteral("Termine") << QStringLiteral("actMNeuMenue")
                                    << QStringLiteral("Email NEU") << true;
        QTest::newRow("cash book") << QStringLiteral("Tools") << QStringLiteral("ActKassenbuch")
                                   << QStringLiteral("Kassenbuch") << true;
        QTest::newRow("window still missing") << QStringLiteral("Kontakte")
                                              << QStringLiteral("actNewsletterVersenden")
                                              << QStringLiteral("Newsletter versenden") << false;
    }

    // What the menu offers can be chosen; what is not there yet says so.
    void menuebefehleErreichbar()
    {
        QFETCH(QString, titel);
        QFETCH(QString, eintrag);
        QFETCH(QString, text);
        QFETCH(bool, aktiv);
        Hauptprogramm programm(neuerOrdner(QStringLiteral("menuebefehle")),
            aktiv ? QStringList {} : QStringList { QStringLiteral("TNewsletter") });
        // Menus are found by object name, which is "menue" followed by the title, for example
        // "menueTools".
        QMenu *menue = Form1->menuBar()->findChild<QMenu *>(QStringLiteral("menue") + titel);
        QVERIFY(menue);
        QAction *gefunden = nullptr;
        for (QAction *a : menue->actions()) {
            // Here the full object name counts, including a "Menue" ending, because the row is
            // about the entry in the menu and not about the command behind it.
            if (a->objectName() == eintrag)
                gefunden = a;
        }
        QVERIFY(gefunden);
        QCOMPARE(gefunden->text(), text);
        QCOMPARE(gefunden->isEnabled(), aktiv);
        if (!aktiv)
            QCOMPARE(gefunden->toolTip(), nichtVerfuegbarText());
        // Pictures for the eye when KALVERO_SCREENSHOTS names a folder.
        if (const QString ordner = qEnvironmentVariable("KALVERO_SCREENSHOTS"); !ordner.isEmpty()) {
            // The menu is shown before it is grabbed and hidden again afterwards. The file name
            // holds only the title, so the two rows of "Tools" write to the same picture.
            menue->popup(QPoint(0, 0));
            menue->grab().save(ordner + QStringLiteral("/menue_%1.png").arg(titel));
            menue->hide();
        }
    }

    void werkzeugleistenUndSonderfaelle()
    {
        Hauptprogramm programm(neuerOrdner(QStringLiteral("leisten")));
        QStringList leisten;
        for (QToolBar *leiste : Form1->findChildren<QToolBar *>()) {
            // Bars docked elsewhere are ignored; only the left area is checked, with titles in the
            // order findChildren() returns them.
            if (Form1->toolBarArea(leiste) == Qt::LeftToolBarArea)
                leisten.append(leiste->windowTitle());
        }
        QCOMPARE(leisten,
            (QStringList { QStringLiteral("Suche"), QStringLiteral("Kontakte"),
                QStringLiteral("Termine + Emails"), QStringLiteral("Analysen - Auswertungen - Statistik") }));
        QCOMPARE(namenIn(Form1->hilfeUndSupport->actions()),
            (QStringList { QStringLiteral("actKalveroHilfe"), QStringLiteral("ActFAQ"),
                QStringLiteral("actKundeWirbtKunde"), QStringLiteral("actkundendatenaendern"),
                QStringLiteral("ActBeenden") }));
        // The total number of commands. Whoever adds or removes one has to change it here too.
        QCOMPARE(Form1->ActionManager1().alle().size(), 83);
        // This menu entry is an action of its own with a longer text than its command, so both are
        // looked up and compared separately.
        auto *reparatur = Form1->findChild<QAction *>(QStringLiteral("ActDatenbankreparaturMenue"));
        QVERIFY(reparatur);
        QCOMPARE(reparatur->text(), QStringLiteral("Datenbankpflege und -Reparatur"));
        QCOMPARE(Form1->aktion(QStringLiteral("ActDatenbankreparatur"))->text(),
            QStringLiteral("Datenbankreparatur"));
        // A property that was not set gives an empty string as well, so this covers commands with
        // an empty category and commands with none.
        for (const char *ohneKategorie : { "actAktualisieren", "actMNeu", "actexcelexport" })
            QVERIFY(Form1->aktion(QString::fromLatin1(ohneKategorie))
                        ->property("kategorie")
                        .toString()
                        .isEmpty());
    }

    void kurzwahlen_data()
    {
        QTest::addColumn<QString>("aktion");
        QTest::addColumn<QKeySequence>("taste");
        QTest::newRow("F1 help") << QStringLiteral("actKalveroHilfe") << QKeySequence(Qt::Key_F1);
        QTest::newRow("F2 helpdesk") << QStringLiteral("ActHelpdesk") << QKeySequence(Qt::Key_F2);
        QTest::newRow("F3 report help") << QStringLiteral("ActHilfeFastreport") << QKeySequence(Qt::Key_F3);
        QTest::newRow("F10 calculator") << QStringLiteral("ActTaschenrechner") << QKeySequence(Qt::Key_F10);
        QTest::newRow("F11 today") << QStringLiteral("ActToday") << QKeySequence(Qt::Key_F11);
        QTest::newRow("F12 forms") << QStringLiteral("ActFormularSammlung") << QKeySequence(Qt::Key_F12);
    }

    void kurzwahlen()
    {
        QFETCH(QString, aktion);
        QFETCH(QKeySequence, taste);
        Hauptprogramm programm(neuerOrdner(QStringLiteral("kurzwahl")));
        QCOMPARE(Form1->aktion(aktion)->shortcut(), taste);
    }

    void fehlendeFunktionIstSichtbarGesperrt()
    {
        // Only one window is left out, so the other commands show that a gap blocks just the
        // command that belongs to it.
        Hauptprogramm programm(neuerOrdner(QStringLiteral("gesperrt")), { QStringLiteral("TSerienbrieftexte") });
        QAction *liste = Form1->aktion(QStringLiteral("ActSerienbriefvorlagen"));
        QAction *mailclient = Form1->aktion(QStringLiteral("ActEmailClient"));
        QVERIFY(liste->isVisible());
        QVERIFY(!liste->isEnabled());
        // The wording is written out here, whereas other tests compare with nichtVerfuegbarText().
        // A change of that text shows up in this place.
        QCOMPARE(liste->toolTip(), QStringLiteral("Diese Funktion ist noch nicht verfügbar."));
        QVERIFY(mailclient->isEnabled());
        // Windows in the program are there: contact window and info box.
        QVERIFY(Form1->aktion(QStringLiteral("ActKontaktverwaltung"))->isEnabled());
        QVERIFY(Form1->aktion(QStringLiteral("actprogramminfo"))->isEnabled());
        QVERIFY(Form1->aktion(QStringLiteral("ActProgrammoptionen"))->isEnabled());

        // A later window needs one registration line; a command the rights policy
        // switched off stays off when another window arrives.
        mailclient->setEnabled(false);
        // Registering alone has to reach the existing command; nothing here asks Form1 to update
        // itself.
        fensterregister().registrieren(
            QStringLiteral("TSerienbrieftexte"), [](QWidget *b) { return new QWidget(b); });
        QVERIFY(liste->isEnabled());
        // The explanation must give way to the command's own hint as soon as the window is
        // available.
        QCOMPARE(liste->toolTip(), QStringLiteral("Serienbrief-Vorlagen"));
        QVERIFY(!mailclient->isEnabled());
        liste->trigger();
        QVERIFY(fensterregister().fenster(QStringLiteral("TSerienbrieftexte"))->isVisible());
    }

    void schnellsucheUebergibtDenKontakt_data()
    {
        QTest::addColumn<bool>("telefon");
        QTest::addColumn<bool>("gewaehlt");
        QTest::addColumn<QStringList>("erwartet");
        // The search result holds the reference as the floating-point number 1234.0, but the
        // contact has to be asked for "1234", without decimals.
        const QStringList geoeffnet { QStringLiteral("belegholen 1234") };
        QTest::newRow("contact box, row picked: contact opened") << false << true << geoeffnet;
        QTest::newRow("phone box, row picked: contact opened") << true << true << geoeffnet;
        QTest::newRow("cancelled: nothing opened") << false << false << QStringList();
    }

    void schnellsucheUebergibtDenKontakt()
    {
        QFETCH(bool, telefon);
        QFETCH(bool, gewaehlt);
        QFETCH(QStringList, erwartet);
        Hauptprogramm programm(neuerOrdner(QStringLiteral("suche")));
        // Stays null if the main window does not ask for the contact window, which is what the
        // cancelled row expects.
        Kontaktfenster *kontakte = nullptr;
        fensterregister().registrieren(QStringLiteral("TKontakte"), [&](QWidget *b) {
            kontakte = new Kontaktfenster(b);
            return kontakte;
        });
        // A small database of its own for the search result. The program itself is not started
        // here and has no connection.
        auto db = Connection::openSqlite(
            kalvero::test::freshDir(QStringLiteral("suchdb")) + QStringLiteral("/s.db"),
            QStringLiteral("suche"));
        kalvero::db::QueryDataset ergebnis(db);
        ergebnis.setSql(QStringLiteral("SELECT 1234.0 AS Referenz, 'Müller' AS Nachname"));
        // Columns computed from literals have no declared type in SQLite, so the dataset is told
        // which types to use.
        ergebnis.setColumnType(QStringLiteral("Referenz"), kalvero::db::ColumnType::Double);
        ergebnis.setColumnType(QStringLiteral("Nachname"), kalvero::db::ColumnType::Text);
        // The result window gets a pointer to a local dataset. It is taken back at the end of the
        // test, because ergebnis is destroyed before programm.
        ErgebnisSchnellsuche->ostrelsearch = &ergebnis;
        // A value that differs from the search hit, so the cancelled row can show that the current
        // reference is left alone.
        pw().aktuelleReferenz = QStringLiteral("77");
        Suchprofil gesucht;
        QString gesuchterText;
        // Takes the place of the search dialog. It keeps what the main window passed in, and an
        // open dataset afterwards stands for a picked row, a closed one for a cancelled search.
        Form1->schnellsuche = [&](const Suchprofil &profil, const QString &text) {
            gesucht = profil;
            gesuchterText = text;
            if (gewaehlt)
                ergebnis.open();
        };

        Schnellsuchbox *box = telefon ? Form1->edtSucheTelefon : Form1->edtsuche;
        box->setText(QStringLiteral("Mül"));
        // The signal is emitted directly, so the box needs neither a visible window nor the focus.
        // Gaining the focus would also empty edtsuche, as suchfeldWirdBeimBetretenGeleert shows.
        emit box->returnPressed();

        QCOMPARE(gesuchterText, QStringLiteral("Mül"));
        QCOMPARE(gesucht.profil, telefon ? QStringLiteral("SucheTelefon") : QStringLiteral("SucheAdressen"));
        // value(0) gives an empty text if the profile has no fields, so the comparison fails
        // instead of reading past the end.
        QCOMPARE(gesucht.suchfelder.value(0),
            telefon ? QStringLiteral("TelefonPrivat") : QStringLiteral("Nachname"));
        QCOMPARE(kontakte ? kontakte->aufrufe : QStringList(), erwartet);
        QCOMPARE(pw().aktuelleReferenz, gewaehlt ? QStringLiteral("1234") : QStringLiteral("77"));
        ErgebnisSchnellsuche->ostrelsearch = nullptr;
    }

    void suchfeldWirdBeimBetretenGeleert()
    {
        Hauptprogramm programm(neuerOrdner(QStringLiteral("leeren")));
        Form1->edtsuche->setText(QStringLiteral("alte Suche"));
        // The event is sent straight to the box, since a window that isn't shown would not receive
        // the focus.
        QFocusEvent betreten(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(Form1->edtsuche, &betreten);
        QVERIFY(Form1->edtsuche->text().isEmpty());
    }

    void infoboxZeigtDasProgramm()
    {
        const QString ordner = neuerOrdner(QStringLiteral("info"));
        // Written before the program is created in this folder, so the support address is there
        // when the info box asks for it.
        kalvero::InstallationSettings(ordner).setValue(
            QStringLiteral("SupportEmail"), QStringLiteral("support@hersteller.test"));
        Hauptprogramm programm(ordner);
        QStringList gesehen;
        // Has to be queued before the trigger, because the trigger returns only after the modal
        // box is closed. The lambda runs inside the box's loop, copies the texts and ends that
        // loop with accept().
        QTimer::singleShot(0, [&] {
            auto *info = qobject_cast<TInfo *>(QApplication::activeModalWidget());
            QVERIFY(info);
            gesehen << info->windowTitle() << info->labelProgrammpfad->text() << info->labelHersteller->text()
                    << info->labelCompilation->text();
            info->accept();
        });
        Form1->aktion(QStringLiteral("actprogramminfo"))->trigger();
        QCOMPARE(gesehen,
            (QStringList { QStringLiteral("Info"), ordner, QStringLiteral("support@hersteller.test"),
                kalvero::productVersion() }));
        // The box must be freed after closing; otherwise each opening would leave another one
        // under Form1.
        QVERIFY(!Form1->findChild<TInfo *>());
    }

    void kontaktNeuUndWiederverwendung()
    {
        Hauptprogramm programm(neuerOrdner(QStringLiteral("neu")));
        QList<Kontaktfenster *> gemacht;
        fensterregister().registrieren(QStringLiteral("TKontakte"), [&](QWidget *b) {
            gemacht.append(new Kontaktfenster(b));
            return gemacht.last();
        });
        pw().aktuelleReferenz = QStringLiteral("5");
        // The first opening fetches contact 5. The minimised window is then the starting point for
        // the second command.
        Form1->ActKontaktverwaltungExecute();
        gemacht.first()->showMinimized();
        pw().aktuelleReferenz = QStringLiteral("NEU");
        Form1->aktion(QStringLiteral("actKontaktNEU"))->trigger();

        QCOMPARE(gemacht.size(), 1);
        QVERIFY(!gemacht.first()->isMinimized());
        // One window holds all three calls, which shows that it was reused. The contact is fetched
        // before btnNeuClick, and the second fetch already uses the reference "NEU".
        QCOMPARE(gemacht.first()->aufrufe,
            (QStringList { QStringLiteral("belegholen 5"), QStringLiteral("belegholen NEU"),
                QStringLiteral("btnNeuClick") }));
    }

    void dashboardKlicksOeffnenDieListen()
    {
        Hauptprogramm programm(neuerOrdner(QStringLiteral("klicks")));
        int kalenderGeoeffnet = 0;
        // Each factory counts or keeps what it makes, so the test can tell whether a dashboard
        // click led to a window.
        fensterregister().registrieren(QStringLiteral("TTerminkalender"), [&](QWidget *b) {
            ++kalenderGeoeffnet;
            return new QWidget(b);
        });
        QTabWidget *seiten = nullptr;
        fensterregister().registrieren(QStringLiteral("TDepotauswertung"), [&](QWidget *b) {
            auto *fenster = new QWidget(b);
            seiten = new QTabWidget(fenster);
            // The page control bears the object name AdvPageControl1. Five pages are added so that
            // the indexes 3 and 1 used below exist.
            seiten->setObjectName(QStringLiteral("AdvPageControl1"));
            for (int i = 0; i < 5; ++i)
                seiten->addTab(new QWidget, QString::number(i));
            return fenster;
        });
        int aufgaben = 0;
        fensterregister().registrieren(QStringLiteral("TAufgaben"), [&](QWidget *b) {
            ++aufgaben;
            return new QWidget(b);
        });

        // The signals are emitted by hand in place of clicks. The chosen date has to be stored in
        // pw().kalenderdatum as well as open the calendar.
        emit Form1->AdvPanel1->kalenderGewaehlt(QDate(2026, 12, 24));
        QCOMPARE(pw().kalenderdatum, QDate(2026, 12, 24));
        QCOMPARE(kalenderGeoeffnet, 1);

        Form1->ActDepotauswertungExecute();
        // Moves away to page 3 first, so that each check needs a real change: the dashboard's 1
        // leads from 3 to 1, and the plain command from 1 back to 0.
        seiten->setCurrentIndex(3);
        emit Form1->AdvPanel1->depotauswertungGewaehlt(1);
        QCOMPARE(seiten->currentIndex(), 1);
        Form1->ActDepotauswertungExecute();
        QCOMPARE(seiten->currentIndex(), 0);

        // The rights policy switched the tasks off: the counter opens nothing.
        Form1->aktion(QStringLiteral("ActAufgaben"))->setEnabled(false);
        emit Form1->AdvPanel1->aufgabenGewaehlt();
        QCOMPARE(aufgaben, 0);
        // Switching the command on again is enough for the same signal to open the window, so the
        // counter goes by the command's current state.
        Form1->aktion(QStringLiteral("ActAufgaben"))->setEnabled(true);
        emit Form1->AdvPanel1->aufgabenGewaehlt();
        QCOMPARE(aufgaben, 1);

        // The mail counters show the mail client (this program has no database, which the client
        // reports); the counter of mails on the server also runs its fetch.
        emit Form1->AdvPanel1->emailEingangGewaehlt();
        QVERIFY(fensterregister().fenster(QStringLiteral("TEmailClient"))->isVisible());
        emit Form1->AdvPanel1->emailsAufServerGewaehlt();
        // Other messages are allowed here because the program has no database. Only the notice
        // that a window is unavailable must not appear.
        QVERIFY(!programm.meldungen.texts().contains(nichtVerfuegbarText()));
    }

    void herstellerseitenUndSupportmail_data()
    {
        QTest::addColumn<QString>("aktion");
        QTest::addColumn<QString>("adresse");
        QTest::newRow("homepage") << QStringLiteral("ActKalveroHomepage")
                                  << QStringLiteral("http://produkt.test/");
        QTest::newRow("forum") << QStringLiteral("ActFAQ")
                               << QStringLiteral("https://service.test/KalveroInfoPool");
        QTest::newRow("customer area")
            << QStringLiteral("actkundendatenaendern")
            << QStringLiteral("https://kunden.test/KalveroKundenbereich/Default.aspx?awpo=0");
        QTest::newRow("securities online")
            << QStringLiteral("ActWertpapiereOnline")
            << QStringLiteral("https://kunden.test/KalveroKundenbereich/Default.aspx?awpo=1&EinzelISIN=");
        // Nothing in this test switches the built-in mail window on, so both mail commands hand a
        // mailto: address to the browser seam. The other branch is checked by
        // mailbefehleOeffnenDenEditor.
        QTest::newRow("support mail without the built-in mail window")
            << QStringLiteral("ActEmailAnKalveroTeam") << QStringLiteral("mailto:support@hersteller.test");
        QTest::newRow("new mail without the built-in mail window")
            << QStringLiteral("actMNeu") << QStringLiteral("mailto:bitte eintragen");
    }

    void herstellerseitenUndSupportmail()
    {
        QFETCH(QString, aktion);
        QFETCH(QString, adresse);
        const QString ordner = neuerOrdner(QStringLiteral("seiten"));
        kalvero::InstallationSettings installation(ordner);
        // The product and service hosts are stored without a closing slash, the customer area with
        // one. The expected addresses have a single slash after the host in both cases, so the
        // program has to add it only where it is missing.
        installation.setValue(QStringLiteral("HostProdukt"), QStringLiteral("http://produkt.test"));
        installation.setValue(QStringLiteral("HostService"), QStringLiteral("https://service.test"));
        installation.setValue(QStringLiteral("HostKundenbereich"), QStringLiteral("https://kunden.test/"));
        installation.setValue(QStringLiteral("SupportEmail"), QStringLiteral("support@hersteller.test"));
        Hauptprogramm programm(ordner);
        Form1->aktion(aktion)->trigger();
        // Comparing the whole list also proves that the command opened exactly one address.
        QCOMPARE(programm.geoeffnet, QStringList { adresse });
        QVERIFY(programm.meldungen.texts().isEmpty());
    }

    void seiteOhneAdresseWirdGemeldet()
    {
        // The new folder gets no host and no support address, so both commands below have nothing
        // to open and must report that instead.
        Hauptprogramm programm(neuerOrdner(QStringLiteral("ohneadresse")));
        Form1->aktion(QStringLiteral("ActFAQ"))->trigger();
        Form1->aktion(QStringLiteral("ActEmailAnKalveroTeam"))->trigger();
        QVERIFY(programm.geoeffnet.isEmpty());
        QCOMPARE(programm.meldungen.entries().size(), 2);
        // Neither of the two texts contains the other, so the notice about the page can't pass for
        // the one about the mail address.
        QVERIFY(programm.meldungen.contains(QStringLiteral("keine Adresse eingetragen")));
        QVERIFY(programm.meldungen.contains(QStringLiteral("keine E-Mail-Adresse eingetragen")));
    }

    void changelogPanel_data()
    {
        QTest::addColumn<bool>("dateiDa");
        QTest::newRow("file shown in the panel") << true;
        QTest::newRow("missing file: panel visible and empty, error shown") << false;
    }

    void changelogPanel()
    {
        QFETCH(bool, dateiDa);
        const QString ordner = neuerOrdner(QStringLiteral("changelog"));
        if (dateiDa) {
            // The file object is closed at the end of this block, which puts the text on disk
            // before the command reads it. The umlaut makes the comparison fail if the panel
            // decodes the file with the wrong character set.
            QFile datei(ordner + QStringLiteral("changelog.txt"));
            QVERIFY(datei.open(QIODevice::WriteOnly));
            datei.write("Version 5.0: Übersicht neu\n");
        }
        Hauptprogramm programm(ordner);
        // Old content to be replaced. With a missing file the panel has to end up empty rather
        // than still show "alt".
        Form1->Memochangelog->setPlainText(QStringLiteral("alt"));
        Form1->aktion(QStringLiteral("ActChangelog"))->trigger();
        // isHidden() is used because Form1 itself is not shown here: isVisible() would be false
        // for each child, whatever the command did.
        QVERIFY(!Form1->panelchangelog->isHidden());
        QVERIFY(Form1->AdvPanel1->isHidden());
        QCOMPARE(Form1->Memochangelog->toPlainText(),
            dateiDa ? QStringLiteral("Version 5.0: Übersicht neu\n") : QString());
        QCOMPARE(programm.meldungen.entries().size(), dateiDa ? 0 : 1);
        // Closing the panel has to bring the dashboard back, since the two take turns.
        QTest::mouseClick(
            Form1->findChild<QPushButton *>(QStringLiteral("panelchangelogSchliessen")), Qt::LeftButton);
        QVERIFY(Form1->panelchangelog->isHidden());
        QVERIFY(!Form1->AdvPanel1->isHidden());
    }

    void startEndetMitAktualisierungUndUpdateBrauchtNamen_data()
    {
        // Supplies the bool column postgres that the test fetches.
        KALVERO_ENGINE_ROWS();
    }

    void startEndetMitAktualisierungUndUpdateBrauchtNamen()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        auto programm = gestartet(postgres, QStringLiteral("start"));
        QVERIFY(programm);
        // The start itself has already opened the options once, so the refused update below brings
        // the count to 2.
        QCOMPARE(programm->optionenGeoeffnet, 1);

        // The adviser's surname is still the placeholder: options instead of the update.
        int updates = 0;
        fensterregister().registrieren(QStringLiteral("TOnlineUpdate"), [&](QWidget *b) {
            ++updates;
            return selbstschliessend(b);
        });
        // Cleared so that the check for the surname notice can't be met by a message from the
        // start.
        programm->meldungen.clear();
        Form1->aktion(QStringLiteral("ActOnlineUpdate"))->trigger();
        QCOMPARE(updates, 0);
        QCOMPARE(programm->optionenGeoeffnet, 2);
        QVERIFY(programm->meldungen.contains(QStringLiteral("noch nicht Ihren Nachnamen eingetragen")));

        // The statement goes past the dataset, which would keep its old record; refresh() makes
        // tablesysdat read the new surname.
        DM2->ADOConnection1->exec(QStringLiteral("UPDATE sysdat SET FBNachname = 'Berater'"));
        DM2->tablesysdat->refresh();
        Form1->aktion(QStringLiteral("ActOnlineUpdate"))->trigger();
        QCOMPARE(updates, 1);
        // Both timers run again after the update.
        QVERIFY(Form1->VrTimer1->isActive());
        QVERIFY(Form1->timerTerminAlarm->isActive());
    }

    // With the built-in mail window switched on, the support mail and "NEU" open a new mail
    // editor each (the support address filled in) instead of handing a mailto: address on.
    void mailbefehleOeffnenDenEditor_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void mailbefehleOeffnenDenEditor()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        auto programm = gestartet(postgres, QStringLiteral("maileditor"));
        QVERIFY(programm);
        // gestartet() keeps the folder to itself, so it is taken from pw().programmpfad. The
        // address is stored only after the start, so the command has to read it when it runs.
        kalvero::InstallationSettings(pw().programmpfad)
            .setValue(QStringLiteral("SupportEmail"), QStringLiteral("support@hersteller.test"));
        // Switches the built-in mail window on. As the update is made by SQL, tablesysdat needs
        // the refresh below to see it.
        DM2->ADOConnection1->exec(QStringLiteral("UPDATE sysdat SET MailPerOstrel = TRUE"));
        DM2->tablesysdat->refresh();
        programm->meldungen.clear();
        Form1->aktion(QStringLiteral("ActEmailAnKalveroTeam"))->trigger();
        QWidget *support = fensterregister().fenster(QStringLiteral("Tmailfrmmessageeditor"));
        QVERIFY(support && support->isVisible());
        QCOMPARE(support->windowTitle(), QStringLiteral("Email NEU"));
        QCOMPARE(support->findChild<QLineEdit *>(QStringLiteral("edtTO"))->text(),
            QStringLiteral("support@hersteller.test"));
        Form1->aktion(QStringLiteral("actMNeu"))->trigger();
        // The register returns the window made last, so a different pointer shows that the second
        // command opened another editor and did not reuse the first.
        QWidget *neu = fensterregister().fenster(QStringLiteral("Tmailfrmmessageeditor"));
        QVERIFY(neu && neu != support);
        QVERIFY(neu->findChild<QLineEdit *>(QStringLiteral("edtTO"))->text().isEmpty());
        // The mails opened so far must not have gone to the browser seam as mailto: addresses too.
        QVERIFY(programm->geoeffnet.isEmpty());

        // An invoice's PDF goes into a new editor addressed to the invoice's customer.
        Form1->aktion(QStringLiteral("ActRechnungen"))->trigger();
        // This is the real invoice window. The cast gives null for any other class, and the check
        // below also requires that the main window has set its maileditor callback.
        auto *rechnung = qobject_cast<TRechnung *>(fensterregister().fenster(QStringLiteral("TRechnung")));
        QVERIFY(rechnung && rechnung->maileditor);
        // The test creates no such file; only the path and the name shown for it are compared.
        const QString pdf = QDir(pw().programmpfad).absoluteFilePath(QStringLiteral("Rechnung.pdf"));
        // The customer number 4711 has to arrive as text in the contact box, the third value as
        // the subject, and path and shown name in the two columns of the attachment list.
        rechnung->maileditor({ 4711, QStringLiteral("Roth"), QStringLiteral("Rechnung"), pdf,
            QStringLiteral("Rechnung R26.00001.pdf"), 0 });
        QWidget *rechnungsmail = fensterregister().fenster(QStringLiteral("Tmailfrmmessageeditor"));
        QVERIFY(rechnungsmail && rechnungsmail != neu);
        QCOMPARE(rechnungsmail->findChild<QLineEdit *>(QStringLiteral("edtSubject"))->text(),
            QStringLiteral("Rechnung"));
        QCOMPARE(rechnungsmail->findChild<QComboBox *>(QStringLiteral("wwdblookupcombo3"))->currentText(),
            QStringLiteral("4711"));
        const QTreeWidgetItem *anlage
            = rechnungsmail->findChild<QTreeWidget *>(QStringLiteral("lvFiles"))->topLevelItem(0);
        QVERIFY(anlage);
        QCOMPARE(anlage->text(0), pdf);
        QCOMPARE(anlage->text(1), QStringLiteral("Rechnung R26.00001.pdf"));

        // A contract's report goes the same way, addressed to the contract's contact.
        QPointer<QWidget> vertragsmail;
        // Queued before the modal opening below, which returns only when the contract window is
        // closed. The callback is used from inside that window's loop.
        QTimer::singleShot(0, [&] {
            auto *vertrag = qobject_cast<TEinzelabschluss *>(QApplication::activeModalWidget());
            if (vertrag && vertrag->maileditor) {
                vertrag->maileditor(QStringLiteral("4711"), QStringLiteral("Provisionsabrechnung"), pdf,
                    QStringLiteral("Provisionsabrechnung.pdf"));
                vertragsmail = fensterregister().fenster(QStringLiteral("Tmailfrmmessageeditor"));
            }
            // Closes whatever window is modal even if it was not the expected one. oeffnen() then
            // returns and the checks below fail, instead of the test hanging.
            if (QApplication::activeModalWidget())
                QApplication::activeModalWidget()->close();
        });
        fensterregister().oeffnen(QStringLiteral("TEinzelabschluss"), Lebensdauer::Modal, Form1);
        // vertragsmail is a QPointer, so this also shows that the mail editor outlives the modal
        // contract window it was opened from.
        QVERIFY(vertragsmail && vertragsmail != rechnungsmail);
        QCOMPARE(vertragsmail->findChild<QLineEdit *>(QStringLiteral("edtSubject"))->text(),
            QStringLiteral("Provisionsabrechnung"));
        QCOMPARE(vertragsmail->findChild<QComboBox *>(QStringLiteral("wwdblookupcombo3"))->currentText(),
            QStringLiteral("4711"));
    }

    void rechnungenUndNetzwerkeinstellungen_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void rechnungenUndNetzwerkeinstellungen()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        auto programm = gestartet(postgres, QStringLiteral("rechnung"));
        QVERIFY(programm);
        QList<QPointer<QWidget>> rechnungen;
        // Replaces the invoice window with a plain one whose instances can be counted; the
        // QPointers show whether the first survives the second opening.
        fensterregister().registrieren(QStringLiteral("TRechnung"), [&](QWidget *b) {
            rechnungen.append(new QWidget(b));
            return rechnungen.last().data();
        });
        Form1->aktion(QStringLiteral("ActRechnungen"))->trigger();
        Form1->aktion(QStringLiteral("ActRechnungen"))->trigger();
        QCOMPARE(rechnungen.size(), 2);
        QVERIFY(rechnungen.first() && rechnungen.last());
        QCOMPARE(fensterregister().fenster(QStringLiteral("TRechnung")), rechnungen.last().data());
        // The invoice tables have to be open, and sorted by year and then by number, once the
        // command has run.
        QVERIFY(DM2->tablestatus->active() && DM2->tableRechnung->active()
            && DM2->tablepositionenRechnung->active());
        QCOMPARE(DM2->tableRechnung->sort(), QStringLiteral("Jahr, Nummerkomplett"));

        // The settings dialog runs between a disconnect and a new start-up sequence.
        bool verbundenImDialog = true;
        fensterregister().registrieren(QStringLiteral("TNetzwerkeinstellungen"), [&](QWidget *b) {
            // The flag starts as true, so the check for false fails both when the dialog opens
            // while connected and when it does not open at all.
            verbundenImDialog = Form1->verbunden();
            return selbstschliessend(b);
        });
        programm->meldungen.clear();
        Form1->aktion(QStringLiteral("ActNetzwerkeinstellungen"))->trigger();
        QVERIFY(!verbundenImDialog);
        QVERIFY2(Form1->verbunden(), qPrintable(programm->meldungen.texts().join(u'\n')));
        // The messages were cleared before the command, so this one comes from the new start-up
        // sequence.
        QVERIFY(programm->meldungen.contains(QStringLiteral("Persönlichen Grundeinstellungen")));
        // Neither class is in klassenDerTests, and both factories refer to local variables, so
        // they are removed here before the function ends.
        fensterregister().entfernen(QStringLiteral("TRechnung"));
        fensterregister().entfernen(QStringLiteral("TNetzwerkeinstellungen"));
    }

    // The main window as the adviser sees it after the start; KALVERO_BILD names a
    // file that receives the picture.
    void hauptfensterBild()
    {
        auto programm = gestartet(false, QStringLiteral("bild"));
        QVERIFY(programm);
        Form1->resize(1280, 800);
        Form1->show();
        // The window system shows a window with some delay; grabbing waits until it has been
        // exposed.
        QVERIFY(QTest::qWaitForWindowExposed(Form1));
        const QImage bild = Form1->grab().toImage();
        // grab() delivers device pixels: at a ratio of 2 the 1280 x 800 window gives a picture of
        // 2560 x 1600.
        QCOMPARE(bild.size(), QSize(1280, 800) * Form1->devicePixelRatio());
        // isVisible() can be used here, unlike in changelogPanel, because Form1 itself is shown.
        QVERIFY(
            Form1->menuBar()->isVisible() && Form1->AdvPanel1->isVisible() && Form1->edtsuche->isVisible());
        const QString datei = qEnvironmentVariable("KALVERO_BILD");
        if (!datei.isEmpty())
            QVERIFY(bild.save(datei));
    }

    void kopieDesDatensatzes_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("nurSchluessel");
        QTest::newRow("sqlite: all fields but the key") << false << false;
        QTest::newRow("postgres: all fields but the key") << true << false;
        QTest::newRow("sqlite: only the key: an empty record") << false << true;
        QTest::newRow("postgres: only the key: an empty record") << true << true;
    }

    void kopieDesDatensatzes()
    {
        // Declares the variable postgres used below from the column of the same name.
        KALVERO_ENGINE_ROW();
        QFETCH(bool, nurSchluessel);
        auto db = neueHauptdatenbank(postgres);
        // The only record in the table. ID is left to the database, and the count of 2 further
        // down is this record plus its copy.
        db->exec(QStringLiteral("INSERT INTO leistungen (Referenz, Leistungsart, Status, Bemerkung) "
                                "VALUES (7, 'Beratung', 'offen', 'per Formular')"));
        kalvero::db::QueryDataset daten(db);
        // With ID as the only column there is nothing left to copy once the key is left out, so
        // the new record has to stay empty.
        daten.setSql(nurSchluessel ? QStringLiteral("SELECT ID FROM leistungen ORDER BY ID")
                                   : QStringLiteral("SELECT * FROM leistungen ORDER BY ID"));
        daten.open();
        // The caller sets the flag, and DuplicateCurrentRecord has to clear it again.
        pw().duplizierenaktiv = true;

        DuplicateCurrentRecord(daten);

        // The copy is not yet saved at this point. It is a new record in insert state, so the
        // status can still be changed before post() writes it.
        QCOMPARE(daten.state(), kalvero::db::DatasetState::Insert);
        QVERIFY(!pw().duplizierenaktiv);
        if (!nurSchluessel)
            daten.field(QStringLiteral("Status")).setValue(QStringLiteral("erledigt"));
        daten.post();
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM leistungen")).toInt(), 2);
        // Reads one column of the newest record. The copy gets its key last, so MAX(ID) finds it
        // and not the original.
        const auto kopie = [&](const QString &spalte) {
            return db->scalar(
                QStringLiteral("SELECT %1 FROM leistungen WHERE ID = (SELECT MAX(ID) FROM leistungen)")
                    .arg(spalte));
        };
        if (nurSchluessel) {
            QVERIFY(kopie(QStringLiteral("Referenz")).isNull());
            QVERIFY(kopie(QStringLiteral("Leistungsart")).isNull());
            return;
        }
        QCOMPARE(kopie(QStringLiteral("Referenz")).toDouble(), 7.0);
        QCOMPARE(kopie(QStringLiteral("Leistungsart")).toString(), QStringLiteral("Beratung"));
        QCOMPARE(kopie(QStringLiteral("Bemerkung")).toString(), QStringLiteral("per Formular"));
        // The value set after copying wins over the copied "offen".
        QCOMPARE(kopie(QStringLiteral("Status")).toString(), QStringLiteral("erledigt"));
    }

    void kopieScheitertOhneHaengendeMarke()
    {
        auto db = neueHauptdatenbank(false);
        kalvero::db::QueryDataset daten(db);
        // A computed count belongs to no table row, so this dataset can't take a new record and
        // the duplication has to fail.
        daten.setSql(QStringLiteral("SELECT COUNT(*) AS Anzahl FROM leistungen"));
        daten.setColumnType(QStringLiteral("Anzahl"), kalvero::db::ColumnType::Long);
        daten.open();
        pw().duplizierenaktiv = true;
        QVERIFY_THROWS_EXCEPTION(kalvero::db::DbError, DuplicateCurrentRecord(daten));
        // The flag has to be cleared on the way out through the exception too, or the program
        // would go on believing that a duplication is under way.
        QVERIFY(!pw().duplizierenaktiv);
    }
};

// Creates the application object and runs the tests. The .moc include below belongs to it, because
// two classes with Q_OBJECT are defined in this source file and not in a header.
QTEST_MAIN(TestHauptfenster)
#include "tst_hauptfenster.moc"
