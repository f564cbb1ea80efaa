/*
 * Runs the start-up and the close of the main program in throwaway program folders and checks the
 * files, database rows, status text and messages that result. A Lauf object stands for one program
 * run: its constructor resets the shared globals and builds the program objects, starten() shows
 * the form and runs the start sequence, schliessen() asks whether the form may close. Tests about
 * a restart put the first run in an inner block, so its objects are gone before a second run opens
 * the same folder. Form1, DM2, GF, Optionen, pw() and seams() are global, so runs must not
 * overlap. A test replaces entries of seams() after the constructor and before starten(), because
 * the constructor clears them.
 */
#include "core/datamodule/dm2.h"
#include "core/mainwindow/form1.h"
#include "core/common/gf.h"
#include "core/mainwindow/optionen.h"
#include "platform/ini/inifile.h"
#include "core/report/berichtsausgabe.h"
#include "core/common/messagesink.h"
#include "core/common/anrufmonitor.h"
#include "core/common/dateiverschluesselung.h"
#include "core/start/netzwerkdatei.h"
#include "core/start/programmobjekte.h"
#include "core/common/programmwerte.h"
#include "core/start/seams.h"
#include "core/start/startverdrahtung.h"
#include "kleinerdatentraeger.h"
#include "localhttpserver.h"
#include "mail/zentraleablage.h"
#include "platform/app/clock.h"
#include "platform/app/installationsettings.h"
#include "platform/app/privatesocket.h"
#include "platform/crypto/protector.h"
#include "platform/db/connection.h"
#include "platform/db/values.h"
#include "platform/zip/ziparchive.h"
#include "testenv.h"

#include <QFile>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QtTest>

using kalvero::Clock;
using kalvero::db::Connection;

namespace {

// One run of the main program in its own program folder, without the event
// loop: the show handler and the start-up sequence are called directly.
class Lauf
{
public:
    // Building the run already does real work, since the program objects are created here. Files a
    // test wants the program to find in that phase, such as settings or a damaged database, must
    // be in place before this call.
    explicit Lauf(const QString &programmordner)
        : m_ordner(programmordner)
    {
        // The folder is published before anything else is built, so that code reading the variable
        // while the objects are created sees this run's folder and not the previous one's.
        qputenv("KALVERO_HOME", programmordner.toUtf8());
        // The values of the previous run live in a global and would otherwise leak into this one,
        // for example keinesicherung or the current user.
        pw() = Programmwerte{};
        // Seams replaced by an earlier test may hold lambdas that captured its local variables by
        // reference. Clearing them first means that none of those can be called after its test has
        // ended.
        seams() = StartSeams{};
        verdrahteStart();
        // Set after verdrahteStart(), so the wiring cannot put back its own handler. The options
        // dialog is counted here instead of being opened, where it would wait for a user.
        seams().programmoptionen = [this] { ++optionenGeoeffnet; };
        // The message sink is a member and is therefore active before the constructor body runs.
        // Messages raised while the program objects are created are recorded too, and one test
        // reads them before it calls starten().
        m_objekte = std::make_unique<Programmobjekte>();
    }

    void starten()
    {
        // The order is that of a real start: the form is shown, then the timer handler carries out
        // the start sequence. Without an event loop the timer has to be called by hand.
        Form1->FormShow();
        Form1->Timer1Timer();
    }

    // Returns the form's own answer. False means that the close was refused and the program stays
    // open, as after a failed backup; the same run can then be closed again later.
    bool schliessen() { return Form1->FormCloseQuery(); }

    // Changes the settings row before the start (the file must exist).
    static void lokaleEinstellungen(const QString &ordner, const QVariantMap &werte)
    {
        // The UPDATE below changes existing rows and adds none, so the settings file has to be
        // created first.
        netzwerkdatei::erstellenWennFehlt(ordner);
        auto db = Connection::openSqlite(netzwerkdatei::dateiname(ordner), QStringLiteral("vorbereiten"));
        // A column name cannot be bound as an SQL parameter, so the key goes into the statement
        // text and must be a plain column name. The value is bound. One statement runs for each
        // entry, and an empty map changes nothing.
        for (auto it = werte.cbegin(); it != werte.cend(); ++it)
            db->exec(QStringLiteral("UPDATE localsysdat SET %1 = :wert").arg(it.key()), {{QStringLiteral("wert"), it.value()}});
    }

    // A new database of that name on the test server, and the settings row pointing at it.
    static void postgresEinstellungen(const QString &ordner, const QString &datenbank, int port)
    {
        // The database has to exist before a run starts, because the settings row written next
        // merely names it.
        kalvero::test::createPostgresDatabase(datenbank);
        // Host and port share one column as "host:port", which lets a test pass a wrong port to
        // get an unreachable server. The password goes in as clear text on purpose:
        // postgresVerbindung checks that the program stores it protected. The file store path ends
        // in a slash and appears unchanged in the status panel.
        lokaleEinstellungen(
            ordner, {{QStringLiteral("Netzwerk"), 1},
                     {QStringLiteral("Internetverbindung"), 1},
                     {QStringLiteral("IPAdresse"), QStringLiteral("%1:%2").arg(kalvero::test::postgresHost()).arg(port)},
                     {QStringLiteral("SQLDatenbankname"), datenbank},
                     {QStringLiteral("Benutzername"), kalvero::test::postgresUser()},
                     {QStringLiteral("FTPPasswort"), QStringLiteral("klartext")},
                     {QStringLiteral("DateiAblagePfad"), ordner + QStringLiteral("ablage/")}});
    }

    // Usable once starten() has connected, because it works on the program's own connection. As in
    // lokaleEinstellungen(), the column name becomes part of the statement and the value is bound.
    void sysdatSetzen(const QString &spalte, const QVariant &wert)
    {
        DM2->ADOConnection1->exec(QStringLiteral("UPDATE sysdat SET %1 = :wert").arg(spalte),
                                  {{QStringLiteral("wert"), wert}});
        // The statement went past the dataset, which may still hold the old row. Without the
        // refresh, code reading tablesysdat could go on working with the earlier value or write it
        // back.
        DM2->tablesysdat->refresh();
    }

    // The member order matters here and below. The recorder comes first because the scoped sink
    // refers to it, and the program objects come last. Members are destroyed in reverse, so
    // messages raised while the program objects go away still reach a living recorder.
    RecordingMessageSink meldungen;
    int optionenGeoeffnet = 0;

private:
    QString m_ordner;
    ScopedMessageSink m_meldungenAktiv{meldungen};
    std::unique_ptr<Programmobjekte> m_objekte;
};

// The result ends in a slash, and the tests rely on that: they append file names such as
// "netzwerk.db" directly.
QString neuerOrdner(const QString &name)
{
    return kalvero::test::freshDir(name) + QLatin1Char('/');
}

// Replaces the whole content of a file or creates it; empty content leaves a file of 0 bytes.
// QVERIFY returns from this helper alone, so after a failed open the test is marked as failed but
// the caller carries on.
void dateiKuerzen(const QString &datei, const QByteArray &inhalt)
{
    QFile f(datei);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(inhalt);
}

// Fragments of two messages that serve as markers. The first appears in a start that gets through,
// so its absence shows that the start stopped early. The second belongs to the backup question at
// the close.
const QString dsgvo = QStringLiteral("Die Datenschutzgrundverordnung (DSGVO)");
const QString sicherungsfrage = QStringLiteral("Soll von Ihrer Datenbank");

} // namespace

// Qt Test calls the private slots one after another. A slot ending in _data supplies the rows for
// the slot of the same name, and init() and cleanup() run around every row.
class TestProgrammstart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { kalvero::test::prepareEnvironment(); }
    // Backups are named after the day of the month, so this date makes the expected file 17.ZIP
    // throughout. It is also the base for the day limits of repair and update.
    void init() { Clock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(9, 30))); }
    // Runs after a failed test as well, so a fixed clock never reaches the next test.
    void cleanup() { Clock::reset(); }

    // The empty folder is the whole precondition: settings file, database, subfolders and report
    // templates must all come from the program itself.
    void ersterStartAufLeeremOrdner()
    {
        const QString ordner = neuerOrdner(QStringLiteral("erster"));
        Lauf lauf(ordner);
        lauf.starten();

        // The recorded messages serve as the failure text, because the reason for a missing
        // connection is found there.
        QVERIFY2(Form1->verbunden(), qPrintable(lauf.meldungen.texts().join(u'\n')));
        QVERIFY(QFileInfo::exists(ordner + QStringLiteral("netzwerk.db")));
        QVERIFY(QFileInfo::exists(ordner + QStringLiteral("daten/persdat.db")));
        // AblageDB/ and ZentraleBerichte/ are made before the file store exists,
        // so they appear only at the next connect.
        for (const char *unterordner : {"log", "temp", "EigeneBerichte", "Formulare", "daten/archive"})
            QVERIFY2(QFileInfo(ordner + QString::fromLatin1(unterordner)).isDir(), unterordner);
        // The shipped report templates are in the program folder, where the report verbs look first.
        QVERIFY(QFileInfo::exists(ordner + QStringLiteral("A4_hoch.kbr")));
        QCOMPARE(GF->berichte().kontext.berichtsname, QString());
        // The pattern holds %1 twice and a single arg() fills both places: on a local installation
        // the database folder is also the file store.
        QCOMPARE(Form1->statusPanel(6),
                 QStringLiteral("DB: %1daten/ -- Dateiablage:%1daten/").arg(ordner));
        QVERIFY(lauf.meldungen.contains(dsgvo));
        QVERIFY(lauf.meldungen.contains(QStringLiteral("Persönlichen Grundeinstellungen")));
        QCOMPARE(lauf.optionenGeoeffnet, 1);

        auto &sysdat = *DM2->tablesysdat;
        // A new database counts as repaired at this moment, so the waiting time for the automatic
        // repair starts here.
        QCOMPARE(sysdat.field(QStringLiteral("DBREP")).asDateTime(), Clock::now());
        // Dated 20 days back, which stays below the limit for the update question;
        // updateFrageNach30Tagen shows that 31 days are past it.
        QCOMPARE(sysdat.field(QStringLiteral("DatumUpdate")).asDateTime(), Clock::now().addDays(-20));
        // Six days after the fixed date, the 17th giving the 23rd, and at midnight: the 9:30 of
        // the clock is not carried over.
        QCOMPARE(sysdat.field(QStringLiteral("TerminListebis")).asDateTime(), QDateTime(QDate(2026, 12, 23), QTime(0, 0)));
        QVERIFY(pw().angemeldeterbenutzer == pw().windowsbenutzer);
        QVERIFY(lauf.schliessen());
        QVERIFY(QFileInfo::exists(ordner + QStringLiteral("grunddatOCM.db")));
    }

    // Values are put into the controls of a first run and must show up in the controls of a second
    // one, whose objects are all new, so they can only have come from disk.
    void proxyUndSchalterUeberlebenDenNeustart()
    {
        const QString ordner = neuerOrdner(QStringLiteral("proxy"));
        {
            Lauf erster(ordner);
            erster.starten();
            // The controls are set after starten(), so that loading the settings cannot overwrite
            // them. The test itself saves nothing; storing the values is left to the program and
            // has to be done by the time the run ends.
            Optionen->edtproxyserver->setText(QStringLiteral("proxy.example:3128"));
            Optionen->edtproxypassword->setText(QStringLiteral("geheim"));
            Optionen->checksmiley->setChecked(false);
            Form1->CheckEmails->setChecked(true);
            QVERIFY(erster.schliessen());
        }
        // Read raw from the file, past any decoding by the program. This check alone would also
        // pass on an empty value; the comparison after the restart adds that the password was
        // really stored and can be recovered.
        const QString gespeichert = kalvero::IniFile(ordner + QStringLiteral("Aktualisierung.INI"))
                                        .readString(QStringLiteral("PS"), QStringLiteral("PPP"));
        QVERIFY(!gespeichert.contains(QStringLiteral("geheim")));
        Lauf lauf(ordner);
        lauf.starten();
        QCOMPARE(Optionen->edtproxyserver->text(), QStringLiteral("proxy.example:3128"));
        QCOMPARE(Optionen->edtproxypassword->text(), QStringLiteral("geheim"));
        QVERIFY(!Optionen->checksmiley->isChecked());
        QVERIFY(Form1->CheckEmails->isChecked());
    }

    // The rows lie on either side of the limit, 43 and 41 days, and split the first case by the
    // outcome of the repair. In the 41-day row the outcome is irrelevant because the repair is not
    // called.
    void reparaturNach42TagenNurAufSqlite_data()
    {
        QTest::addColumn<int>("tage");
        QTest::addColumn<bool>("reparaturGelingt");
        QTest::addColumn<bool>("erwartet");
        QTest::addColumn<bool>("startGehtWeiter");
        QTest::newRow("43 days: repair without asking, start-up goes on") << 43 << true << true << true;
        QTest::newRow("43 days, repair stopped: start-up ends there") << 43 << false << true << false;
        QTest::newRow("41 days: no repair") << 41 << false << false << true;
    }

    // The first run creates a database and backdates it; the second, in the same folder, meets the
    // due repair. Its seams count the calls, so that no real repair or update takes place.
    void reparaturNach42TagenNurAufSqlite()
    {
        QFETCH(int, tage);
        QFETCH(bool, reparaturGelingt);
        QFETCH(bool, startGehtWeiter);
        const QString ordner = neuerOrdner(QStringLiteral("reparatur"));
        {
            Lauf erster(ordner);
            erster.starten();
            erster.sysdatSetzen(QStringLiteral("DBREP"), Clock::now().addDays(-tage));
            // Due as well, so a start-up that went on past the repair asks.
            erster.sysdatSetzen(QStringLiteral("DatumUpdate"), Clock::now().addDays(-31));
            QVERIFY(erster.schliessen());
        }
        Lauf lauf(ordner);
        int reparaturen = 0;
        int aktualisiert = 0;
        // The return value decides how the start goes on: true continues, false ends the sequence
        // before the update question and the status text.
        seams().datenbankreparatur = [&] {
            ++reparaturen;
            return reparaturGelingt;
        };
        seams().onlineUpdate = [] {};
        seams().aktualisieren = [&] { ++aktualisiert; };
        lauf.starten();
        // QTEST compares with the column of the current row by name, which is why "erwartet" is
        // not fetched above. With 43 days the counter is 1 and true is expected, with 41 days it
        // is 0 and false is expected.
        QTEST(reparaturen == 1, "erwartet");
        // Three signs of the same thing: the update question, the call that follows it and the
        // database text in the panel are present together or missing together. For 43 days with a
        // stopped repair all three are missing.
        QCOMPARE(lauf.meldungen.contains(QStringLiteral("Darf Kalvero jetzt ein Online-Update")), startGehtWeiter);
        QCOMPARE(aktualisiert == 1, startGehtWeiter);
        QCOMPARE(Form1->statusPanel(6).startsWith(QStringLiteral("DB: ")), startGehtWeiter);
    }

    // Backdates the last update by 31 days and expects one question and, after a yes, exactly one
    // update.
    void updateFrageNach30Tagen()
    {
        const QString ordner = neuerOrdner(QStringLiteral("update"));
        {
            Lauf erster(ordner);
            erster.starten();
            erster.sysdatSetzen(QStringLiteral("DatumUpdate"), Clock::now().addDays(-31));
            QVERIFY(erster.schliessen());
        }
        Lauf lauf(ordner);
        int updates = 0;
        seams().onlineUpdate = [&] { ++updates; };
        // Set before starten(), because the question comes up inside that call and takes the
        // prepared answer.
        lauf.meldungen.answerNext(true);
        lauf.starten();
        QVERIFY(lauf.meldungen.contains(QStringLiteral("Darf Kalvero jetzt ein Online-Update")));
        QCOMPARE(updates, 1);
    }

    // User management is switched on in the first run, so the login is asked for in the second
    // one. The login seam returns false, as if the user had cancelled.
    void abgebrocheneAnmeldungOhneSicherungsfrage()
    {
        const QString ordner = neuerOrdner(QStringLiteral("anmeldung"));
        {
            Lauf erster(ordner);
            erster.starten();
            erster.sysdatSetzen(QStringLiteral("Benutzerverwaltung"), true);
            // The first close must decline the backup. It would otherwise leave a 17.ZIP behind,
            // and the check for that file at the end would fail for the wrong reason.
            erster.meldungen.setDefaultAnswer(false);
            QVERIFY(erster.schliessen());
        }
        Lauf lauf(ordner);
        bool gefragt = false;
        seams().anmeldung = [&] {
            gefragt = true;
            return false;
        };
        // With yes as the answer to everything, a backup question would be recorded and could also
        // produce the file, so both checks below can catch it.
        lauf.meldungen.setDefaultAnswer(true);
        lauf.starten();
        QVERIFY(gefragt);
        // This flag is how a cancelled login turns the backup off; the missing data protection
        // notice shows that the start went no further.
        QVERIFY(pw().keinesicherung);
        QVERIFY(!lauf.meldungen.contains(sicherungsfrage));
        QVERIFY(!lauf.meldungen.contains(dsgvo));
        QVERIFY(!QFileInfo::exists(ordner + QStringLiteral("17.ZIP")));
    }

    // The file name holds the day without the month, so a copy is replaced when the same day comes
    // round again. November has no 31st, so in December the file from October is the one to go.
    void sicherungErsetztDieDatei31()
    {
        // Overrides the date from init() and must come before the run, so that start and close see
        // the same day.
        Clock::setFixed(QDateTime(QDate(2026, 12, 31), QTime(18, 0)));
        const QString ordner = neuerOrdner(QStringLiteral("sicherung"));
        QFile alt(ordner + QStringLiteral("31.ZIP"));
        QVERIFY(alt.open(QIODevice::WriteOnly));
        // Plain text and no ZIP archive: if the old content were still there, the entries listed
        // below could not be read from it.
        alt.write("Sicherung vom Oktober");
        alt.close();

        Lauf lauf(ordner);
        lauf.starten();
        // Prepared after starten(), so that no question of the start uses up the answer meant for
        // the backup.
        lauf.meldungen.answerNext(true);
        QVERIFY(lauf.schliessen());
        QVERIFY(lauf.meldungen.contains(sicherungsfrage));
        QVERIFY(lauf.meldungen.contains(QStringLiteral("wurde wie folgt gesichert: ") + ordner + QStringLiteral("31.ZIP")));
        // With the installation settings and their keys, as closely guarded as they are.
        QCOMPARE(kalvero::zipEntries(ordner + QStringLiteral("31.ZIP")),
                 (QStringList{QStringLiteral("persdat.db"), QStringLiteral("installation.ini")}));
        // Masks the permission bits of group and others and expects none to remain, because the
        // archive contains the installation keys.
        QCOMPARE(QFileInfo(ordner + QStringLiteral("31.ZIP")).permissions() & (QFile::ReadGroup | QFile::ReadOther),
                 QFile::Permissions());
    }

    // Sets up a shared database from a real one: a local first run creates it, then the file moves
    // to a second folder and the settings point there.
    void netzwerkinstallationOhneSicherungsfrage()
    {
        const QString ordner = neuerOrdner(QStringLiteral("netz"));
        const QString freigabe = neuerOrdner(QStringLiteral("freigabe"));
        {
            // The first start creates the database that the network installation then uses.
            Lauf erster(ordner);
            erster.starten();
            erster.meldungen.setDefaultAnswer(false);
            QVERIFY(erster.schliessen());
        }
        // Possible once the first run is closed and its objects are gone. After the move no local
        // database is left, so a connection can only come from the shared file.
        QVERIFY(QFile::rename(ordner + QStringLiteral("daten/persdat.db"), freigabe + QStringLiteral("persdat.db")));
        Lauf::lokaleEinstellungen(ordner, {{QStringLiteral("Netzwerk"), 1},
                                           {QStringLiteral("Datenbankpfad"), freigabe + QStringLiteral("persdat.db")},
                                           {QStringLiteral("DateiAblagePfad"), freigabe}});
        Lauf lauf(ordner);
        lauf.meldungen.setDefaultAnswer(true);
        lauf.starten();
        QVERIFY2(Form1->verbunden(), qPrintable(lauf.meldungen.texts().join(u'\n')));
        // The setting names the database file, while the data path is its folder, including the
        // trailing slash.
        QCOMPARE(pw().datenpfad, freigabe);
        QVERIFY(lauf.schliessen());
        // The run was closed with yes as the default answer, so a question would have been
        // recorded. On a network installation this workstation does not offer the backup.
        QVERIFY(!lauf.meldungen.contains(sicherungsfrage));
    }

    // The settings point at a folder that exists but holds no database, as when the wrong share is
    // connected.
    void fehlendeNetzdatenbankWirdGemeldet()
    {
        const QString ordner = neuerOrdner(QStringLiteral("netzfehlt"));
        const QString freigabe = neuerOrdner(QStringLiteral("leerefreigabe"));
        Lauf::lokaleEinstellungen(ordner, {{QStringLiteral("Netzwerk"), 1},
                                           {QStringLiteral("Datenbankpfad"), freigabe + QStringLiteral("persdat.db")},
                                           {QStringLiteral("DateiAblagePfad"), freigabe}});
        Lauf lauf(ordner);
        lauf.starten();
        QVERIFY(!Form1->verbunden());
        QVERIFY(lauf.meldungen.contains(QStringLiteral("wurde nicht gefunden")));
        // SQLite creates a missing file when it opens one for writing. The start must find the gap
        // beforehand, or an empty database would appear on the share and pass for the real one.
        QVERIFY(!QFileInfo::exists(freigabe + QStringLiteral("persdat.db")));
        QVERIFY(!lauf.meldungen.contains(dsgvo));
    }

    // The content is not an SQLite file from its first byte on, so the damage shows as soon as the
    // file is read. Damage further inside is covered by
    // beschaedigteSeiteWirdMitDateiUndUrsacheGemeldet.
    void beschaedigteDatenbankBleibtUnveraendert()
    {
        const QString ordner = neuerOrdner(QStringLiteral("kaputt"));
        QDir().mkpath(ordner + QStringLiteral("daten"));
        const QByteArray muell(4096, 'x');
        QFile datei(ordner + QStringLiteral("daten/persdat.db"));
        QVERIFY(datei.open(QIODevice::WriteOnly));
        datei.write(muell);
        datei.close();

        Lauf lauf(ordner);
        lauf.starten();
        QVERIFY(!Form1->verbunden());
        QVERIFY(lauf.meldungen.contains(QStringLiteral("beschädigt")));
        QVERIFY(datei.open(QIODevice::ReadOnly));
        // Compared byte for byte: the program must neither repair nor recreate the file, since it
        // may be all that is left of the data.
        QCOMPARE(datei.readAll(), muell);
        datei.close();
        // Even with yes to every question no backup may be made. A copy of the damaged file would
        // take the name, and so the place, of the copy from the same day of an earlier month.
        lauf.meldungen.setDefaultAnswer(true);
        QVERIFY(lauf.schliessen());
        QVERIFY(!QFileInfo::exists(ordner + QStringLiteral("17.ZIP")));
    }

    void gehalteneEinstellungsdateiWirdGemeldet()
    {
        const QString ordner = neuerOrdner(QStringLiteral("gehalten"));
        netzwerkdatei::erstellenWennFehlt(ordner);
        // The result stays in a variable until the test ends, so the settings file is still held
        // while the run tries to open it.
        auto anderesProgramm = netzwerkdatei::exklusivOeffnen(ordner);
        Lauf lauf(ordner);
        lauf.starten();
        QVERIFY(!Form1->verbunden());
        QVERIFY(lauf.meldungen.contains(QStringLiteral("Arbeitsplatzeinstellungen")));
    }

    void postgresVerbindung_data()
    {
        QTest::addColumn<bool>("richtigerPort");
        QTest::newRow("connected") << true;
        QTest::newRow("server not reachable") << false;
    }

    // Covers a start on a PostgreSQL database and, with a port on which no server answers, the
    // message that replaces it.
    void postgresVerbindung()
    {
        KALVERO_REQUIRE_POSTGRES();
        QFETCH(bool, richtigerPort);
        const QString ordner = neuerOrdner(QStringLiteral("postgres"));
        Lauf::postgresEinstellungen(ordner, QStringLiteral("kalvero_start"),
                                    richtigerPort ? kalvero::test::postgresPort() : 1);
        Lauf lauf(ordner);
        int reparaturen = 0;
        // Returns success, so a repair called by mistake would not stop the start; the counter
        // alone gives it away.
        seams().datenbankreparatur = [&] {
            ++reparaturen;
            return true;
        };
        lauf.starten();
        if (!richtigerPort) {
            QVERIFY(!Form1->verbunden());
            QVERIFY(lauf.meldungen.contains(QStringLiteral("PostgreSQL-Datenbank")));
            return;
        }
        QVERIFY2(Form1->verbunden(), qPrintable(lauf.meldungen.texts().join(u'\n')));
        QVERIFY(pw().sqldb);
        // The shipped report templates are in the program folder, where the report verbs look first.
        QVERIFY(QFileInfo::exists(ordner + QStringLiteral("A4_hoch.kbr")));
        QCOMPARE(GF->berichte().kontext.berichtsname, QString());
        // The panel shows the fixed word SQLDB in place of a folder, because the database is not a
        // file here.
        QCOMPARE(Form1->statusPanel(6), QStringLiteral("DB: SQLDB -- Dateiablage:") + ordner + QStringLiteral("ablage/"));
        // A clear password from an older settings file is written back protected.
        QVERIFY(kalvero::Protector::isProtected(DM2->tablelocalsysdat->value(QStringLiteral("FTPPasswort")).toString()));
        // 60 days is far past the limit that triggers the repair on SQLite. Calling the timer
        // handler a second time repeats the start sequence on the open connection, and the counter
        // must still be 0.
        lauf.sysdatSetzen(QStringLiteral("DBREP"), Clock::now().addDays(-60));
        Form1->Timer1Timer();
        QCOMPARE(reparaturen, 0);
        lauf.meldungen.setDefaultAnswer(true);
        QVERIFY(lauf.schliessen());
        QVERIFY(!lauf.meldungen.contains(sicherungsfrage));
    }

    // A PostgreSQL workstation whose settings file was emptied or damaged (a crash, a full disk)
    // starts on its PostgreSQL database again, from the copy made after the last start, and says
    // so; it never starts a new local database in its place.
    void netzwerkdateiAusDerLetztenKopie_data()
    {
        QTest::addColumn<QByteArray>("inhalt");
        QTest::addColumn<QString>("befund");
        QTest::newRow("emptied") << QByteArray() << QStringLiteral("waren leer");
        QTest::newRow("damaged") << QByteArray(8192, 'x') << QStringLiteral("waren beschädigt");
    }
    // The first run connects and leaves the copy behind; then the settings file is damaged and a
    // second run has to find its way back to the same server.
    void netzwerkdateiAusDerLetztenKopie()
    {
        KALVERO_REQUIRE_POSTGRES();
        QFETCH(QByteArray, inhalt);
        QFETCH(QString, befund);
        const QString ordner = neuerOrdner(QStringLiteral("netzwerkkopie"));
        Lauf::postgresEinstellungen(ordner, QStringLiteral("kalvero_netzwerkkopie"), kalvero::test::postgresPort());
        {
            Lauf erster(ordner);
            erster.starten();
            QVERIFY2(Form1->verbunden(), qPrintable(erster.meldungen.texts().join(u'\n')));
            QVERIFY(erster.schliessen());
        }
        const QString kopie = netzwerkdatei::letzteGuteKopie(ordner);
        // The copy carries the same connection data and password column as the settings file, so
        // group and others may not read it.
        QCOMPARE(QFileInfo(kopie).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        dateiKuerzen(netzwerkdatei::dateiname(ordner), inhalt);

        Lauf lauf(ordner);
        lauf.starten();
        const QString texte = lauf.meldungen.texts().join(u'\n');
        QVERIFY2(Form1->verbunden(), qPrintable(texte));
        QVERIFY(pw().sqldb);
        QCOMPARE(Form1->statusPanel(6), QStringLiteral("DB: SQLDB -- Dateiablage:") + ordner + QStringLiteral("ablage/"));
        // Both values are passed in one arg() call, which replaces them in a single pass. A
        // percent sign in the folder path can therefore not be taken for the second placeholder.
        QVERIFY2(texte.contains(QStringLiteral("Die Arbeitsplatzeinstellungen %1 %2. Sie wurden aus der Kopie")
                                    .arg(netzwerkdatei::dateiname(ordner), befund)),
                 qPrintable(texte));
        QVERIFY(!QFileInfo::exists(ordner + QStringLiteral("daten/persdat.db")));
        // A damaged file is kept beside the new one under an added suffix. An emptied one has
        // nothing worth keeping, so the expected result follows from whether the content was
        // empty.
        QCOMPARE(QFileInfo::exists(netzwerkdatei::dateiname(ordner) + QStringLiteral(".beschaedigt")), !inhalt.isEmpty());
    }

    // Emptied, damaged or deleted installation settings come back from the copy, with the keys
    // under which earlier mail copies (.enc) and the month archive were encrypted.
    void installationseinstellungenAusDerLetztenKopie_data()
    {
        QTest::addColumn<int>("schaden"); // 0 emptied, 1 zero bytes of a torn write, 2 deleted
        QTest::addColumn<QString>("befund");
        QTest::newRow("emptied") << 0 << QStringLiteral("waren leer");
        QTest::newRow("torn") << 1 << QStringLiteral("waren beschädigt");
        QTest::newRow("deleted") << 2 << QStringLiteral("fehlten");
    }
    // The proof is in the keys: a file encrypted and an archive begun in the first run must open
    // in the second. Settings made afresh would carry other keys and fail at both.
    void installationseinstellungenAusDerLetztenKopie()
    {
        QFETCH(int, schaden);
        QFETCH(QString, befund);
        const QString ordner = neuerOrdner(QStringLiteral("installationskopie"));
        const QString ablage = ordner + QStringLiteral("ablage/");
        QDir().mkpath(ablage);
        // Taken once and used for both mails, so that they belong to the same month and therefore
        // the same archive.
        const QDateTime jetzt = Clock::now();
        const QString eml = ordner + QStringLiteral("gesendet.eml");
        dateiKuerzen(eml, "Subject: Ihr Vertrag\r\n\r\nText\r\n");
        dateiKuerzen(ordner + QStringLiteral("kopie.txt"), "Mailkopie\n");
        // Declared outside the block because it must outlive the first run and be compared with
        // the password of the second.
        QString kennwort;
        {
            Lauf erster(ordner);
            erster.starten();
            QVERIFY(Form1->verbunden());
            TDateiverschluesselung(ordner).EncryptFile(ordner + QStringLiteral("kopie.txt"), ordner + QStringLiteral("kopie.enc"));
            kennwort = ablagepasswort(ordner);
            ZentraleAblageADD(ablage, kennwort, QStringLiteral("Ausgang"), QStringLiteral("ina@example.de"), Ablagemail{}, eml, jetzt);
            erster.meldungen.setDefaultAnswer(false);
            QVERIFY(erster.schliessen());
        }
        const QString einstellungen = kalvero::InstallationSettings(ordner).fileName();
        if (schaden == 2)
            QVERIFY(QFile::remove(einstellungen));
        else
            dateiKuerzen(einstellungen, schaden == 0 ? QByteArray() : QByteArray(512, '\0'));

        Lauf lauf(ordner);
        // Read before starten(): the restore happens while the run is being constructed, ahead of
        // the code that needs the keys.
        const QString texte = lauf.meldungen.texts().join(u'\n');
        QVERIFY2(texte.contains(QStringLiteral("Die Installationseinstellungen %1 %2. Sie wurden aus der Kopie")
                                    .arg(einstellungen, befund)),
                 qPrintable(texte));
        lauf.starten();
        QVERIFY(Form1->verbunden());
        TDateiverschluesselung(ordner).DecryptFile(ordner + QStringLiteral("kopie.enc"), ordner + QStringLiteral("zurueck.txt"));
        QFile zurueck(ordner + QStringLiteral("zurueck.txt"));
        QVERIFY(zurueck.open(QIODevice::ReadOnly));
        QCOMPARE(zurueck.readAll(), QByteArray("Mailkopie\n"));
        QCOMPARE(ablagepasswort(ordner), kennwort);
        // The month's archive opens under the key: a second mail goes into it.
        ZentraleAblageADD(ablage, ablagepasswort(ordner), QStringLiteral("Ausgang"), QStringLiteral("ina@example.de"), Ablagemail{}, eml, jetzt);
        // A restored file is a new file, so its permissions have to be narrowed again and are not
        // simply inherited from the damaged one.
        QCOMPARE(QFileInfo(einstellungen).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    // A full disk: a save names the database file and the cause; the backup at the close says
    // that the backup failed (no change was lost) and the program stays open and connected.
    void volleDiskBeimSpeichernUndSichern()
    {
        const QString ordner = neuerOrdner(QStringLiteral("vollerdatentraeger"));
        // Declared before the run so that it is destroyed after it. The small file system must
        // stay mounted as long as the program has files open on it.
        kalvero::test::KleinerDatentraeger platte(ordner, 64);
        if (!platte.eingehaengt())
            QSKIP("mounting a small file system needs root");
        Lauf lauf(ordner);
        lauf.starten();
        QVERIFY2(Form1->verbunden(), qPrintable(lauf.meldungen.texts().join(u'\n')));
        // Noted as running before the failure, so that the same check after the refused close
        // shows that the close left it alone.
        QVERIFY(Form1->timerTerminAlarm->isActive());
        QVERIFY(platte.fuellen());

        auto &sysdat = *DM2->tablesysdat;
        sysdat.edit();
        // 2 << 20 is 2,097,152 bytes. A value of that size needs new pages in the database file
        // and cannot slip into free space in existing ones.
        sysdat.setValue(QStringLiteral("grafik"), QByteArray(2 << 20, '\x5a'));
        try {
            sysdat.post();
            // Reached when post() does not throw. QFAIL ends the test there, so the checks in the
            // handler cannot be skipped unnoticed.
            QFAIL("the save on a full disk did not fail");
        } catch (const kalvero::db::DbError &fehler) {
            QVERIFY2(fehler.message().contains(ordner + QStringLiteral("daten/persdat.db")), qPrintable(fehler.message()));
            QVERIFY2(fehler.message().contains(QStringLiteral("kein Platz mehr frei")), qPrintable(fehler.message()));
        }
        // Takes the dataset out of edit mode. The rejected value would otherwise still be pending
        // when the close begins.
        sysdat.cancel();

        lauf.meldungen.setDefaultAnswer(true);
        QVERIFY(!lauf.schliessen());
        const QString texte = lauf.meldungen.texts().join(u'\n');
        QVERIFY2(texte.contains(QStringLiteral("Die Sicherungskopie %1 konnte nicht erstellt werden. Auf dem "
                                               "Datenträger ist kein Platz mehr frei.").arg(ordner + QStringLiteral("17.ZIP"))),
                 qPrintable(texte));
        // The message must not speak of changes, since the failed backup lost none.
        QVERIFY2(!texte.contains(QStringLiteral("Änderung")), qPrintable(texte));
        QVERIFY(Form1->verbunden());
        // Goes through the connection itself, because verbunden() alone would not show that the
        // database still answers.
        QVERIFY(DM2->ADOConnection1->scalar(QStringLiteral("SELECT COUNT(*) FROM sysdat")).toInt() > 0);
        QVERIFY(Form1->timerTerminAlarm->isActive());
        QVERIFY(!QFileInfo::exists(ordner + QStringLiteral("17.ZIP")));

        // The same run is closed again once there is room, which shows that the refused attempt
        // left nothing behind that blocks a later one.
        QVERIFY(platte.freigeben());
        QVERIFY(lauf.schliessen());
        QVERIFY(QFileInfo::exists(ordner + QStringLiteral("17.ZIP")));
    }

    void aeltereDatenbankWirdBeimStartErweitert_data() { KALVERO_ENGINE_ROWS(); }

    // Runs once for each database engine. The first run builds a complete layout, which is then
    // cut back to an older state for the second run to extend.
    void aeltereDatenbankWirdBeimStartErweitert()
    {
        KALVERO_ENGINE_ROW();
        const QString ordner = neuerOrdner(QStringLiteral("erweiterung"));
        if (postgres)
            Lauf::postgresEinstellungen(ordner, QStringLiteral("kalvero_erweiterung"), kalvero::test::postgresPort());
        {
            Lauf erster(ordner);
            erster.starten();
            QVERIFY2(Form1->verbunden(), qPrintable(erster.meldungen.texts().join(u'\n')));
            // What a database of an older program lacks: a later table, a later column, the marker.
            Connection &db = *DM2->ADOConnection1;
            db.exec(QStringLiteral("DROP TABLE FritzBoxAnrufe"));
            db.exec(QStringLiteral("ALTER TABLE abschl DROP COLUMN Aktenzeichen"));
            // The marker has to be set back together with the layout, because it tells the program
            // how old the database is.
            db.exec(QStringLiteral("UPDATE DBVERSION SET DVersion = :d"),
                    {{QStringLiteral("d"), QDateTime(QDate(2019, 3, 1), QTime(0, 0))}});
            erster.meldungen.setDefaultAnswer(false);
            QVERIFY(erster.schliessen());
        }
        Lauf lauf(ordner);
        lauf.starten();
        QVERIFY2(Form1->verbunden(), qPrintable(lauf.meldungen.texts().join(u'\n')));
        Connection &db = *DM2->ADOConnection1;
        QVERIFY(db.tableExists(QStringLiteral("FritzBoxAnrufe")));
        QVERIFY(db.columnExists(QStringLiteral("abschl"), QStringLiteral("Aktenzeichen")));
        // The expected marker is a fixed date that belongs to the layout, not the date of the
        // clock. The raw result is converted first, so that one comparison serves both engines.
        QCOMPARE(kalvero::db::fromDb(db.scalar(QStringLiteral("SELECT DVersion FROM DBVERSION")),
                                     kalvero::db::ColumnType::DateTime)
                     .toDateTime(),
                 QDateTime(QDate(2020, 8, 26), QTime(0, 0)));
        // The layout check after the upgrade found nothing missing.
        QVERIFY2(lauf.meldungen.texts().filter(QStringLiteral("FritzBoxAnrufe")).isEmpty(),
                 qPrintable(lauf.meldungen.texts().join(u'\n')));
        // The data module's datasets work on the connection the upgrade left behind.
        QVERIFY(DM2->tablesysdat->active());
        lauf.meldungen.setDefaultAnswer(false);
        QVERIFY(lauf.schliessen());
    }

    void leereDatenbankMitSicherungenWirdNichtUeberschrieben_data()
    {
        QTest::addColumn<bool>("sicherungDa");
        QTest::newRow("backups exist: reported, nothing created") << true;
        QTest::newRow("no backup: a new database") << false;
    }

    // SQLite takes a file of 0 bytes for a new database, so opening it would quietly start an
    // empty one. The presence of backups decides: with them the start stops and names the newest,
    // without them a new database is right.
    void leereDatenbankMitSicherungenWirdNichtUeberschrieben()
    {
        QFETCH(bool, sicherungDa);
        const QString ordner = neuerOrdner(QStringLiteral("nullbyte"));
        QDir().mkpath(ordner + QStringLiteral("daten"));
        QFile leer(ordner + QStringLiteral("daten/persdat.db"));
        QVERIFY(leer.open(QIODevice::WriteOnly));
        leer.close();
        // The two names are chosen so that text order misleads: "3.ZIP" sorts after "12.ZIP",
        // although the latter is newer. The program has to go by the file date.
        for (const QString &name : { QStringLiteral("3.ZIP"), QStringLiteral("12.ZIP") }) {
            if (!sicherungDa)
                break;
            QFile zip(ordner + name);
            QVERIFY(zip.open(QIODevice::WriteOnly));
            zip.write("zip");
            // Written out before the time is set, because a write that reaches the disk later
            // would replace the modification time with the current one.
            zip.flush();
            QVERIFY(zip.setFileTime(
                QDateTime(QDate(2026, 12, name == QStringLiteral("12.ZIP") ? 12 : 3), QTime(18, 0)),
                QFileDevice::FileModificationTime));
        }

        Lauf lauf(ordner);
        lauf.starten();
        if (!sicherungDa) {
            QVERIFY2(Form1->verbunden(), qPrintable(lauf.meldungen.texts().join(u'\n')));
            return;
        }
        QVERIFY(!Form1->verbunden());
        QVERIFY2(lauf.meldungen.contains(QStringLiteral("ist leer (0 Byte)")),
            qPrintable(lauf.meldungen.texts().join(u'\n')));
        QVERIFY2(lauf.meldungen.contains(ordner + QStringLiteral("12.ZIP vom 12.12.2026")),
                 qPrintable(lauf.meldungen.texts().join(u'\n')));
        // Still 0 bytes, so not even a first header was written to the file.
        QCOMPARE(QFileInfo(ordner + QStringLiteral("daten/persdat.db")).size(), 0);
        // Yes to everything, and still no question and no archive: a copy of the empty file must
        // not take the place of a real backup.
        lauf.meldungen.setDefaultAnswer(true);
        QVERIFY(lauf.schliessen());
        QVERIFY(!lauf.meldungen.contains(sicherungsfrage));
        QVERIFY(!QFileInfo::exists(ordner + QStringLiteral("17.ZIP")));
    }

    void beschaedigteSeiteWirdMitDateiUndUrsacheGemeldet()
    {
        const QString ordner = neuerOrdner(QStringLiteral("kaputteseite"));
        {
            Lauf erster(ordner);
            erster.starten();
            QVERIFY(Form1->verbunden());
            erster.meldungen.setDefaultAnswer(false);
            QVERIFY(erster.schliessen());
        }
        // Pages past the header hold the tables the connect reads.
        QFile::remove(ordner + QStringLiteral("daten/persdat.db-wal"));
        // The side files could hold intact versions of the pages destroyed below, and SQLite would
        // read those in preference to the damaged ones.
        QFile::remove(ordner + QStringLiteral("daten/persdat.db-shm"));
        QFile datei(ordner + QStringLiteral("daten/persdat.db"));
        QVERIFY(datei.open(QIODevice::ReadWrite));
        const qint64 groesse = datei.size();
        // Makes sure that the loop has enough to hit; in a very small file the damage might miss
        // every table that matters.
        QVERIFY(groesse > 64 * 1024);
        // Starts at 4096, so the file header stays valid and the database can still be opened.
        // After that one block in three is overwritten, at 4096, 16384, 28672 and so on, and the
        // error comes up while tables are read.
        for (qint64 seite = 4096; seite < groesse; seite += 4096 * 3) {
            datei.seek(seite);
            datei.write(QByteArray(4096, '\xAB'));
        }
        datei.close();

        Lauf lauf(ordner);
        lauf.starten();
        QVERIFY(!Form1->verbunden());
        const QString text = lauf.meldungen.texts().join(u'\n');
        QVERIFY2(text.contains(ordner + QStringLiteral("daten/persdat.db")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("beschädigt")), qPrintable(text));
        // The general wording for a failed statement would hide the cause. The user has to see the
        // damaged file instead.
        QVERIFY2(
            !text.contains(QStringLiteral("Die Datenbankanweisung ist fehlgeschlagen.")), qPrintable(text));
    }

    void fensterlageBeimZeigenWiederhergestellt()
    {
        const QString ordner = neuerOrdner(QStringLiteral("fensterlage"));
        Lauf lauf(ordner);
        // Differs from the stored size, so the comparison cannot succeed because the form happened
        // to have that size already.
        Form1->resize(300, 200);
        {
            // The path is known once the run has been constructed. The inner block ends the file
            // object before the form is shown, so the values are on disk when they are read.
            kalvero::IniFile ini(pw().fensterIni);
            ini.writeInteger(QStringLiteral("Form1"), QStringLiteral("Left"), 40);
            ini.writeInteger(QStringLiteral("Form1"), QStringLiteral("Top"), 30);
            ini.writeInteger(QStringLiteral("Form1"), QStringLiteral("Width"), 700);
            ini.writeInteger(QStringLiteral("Form1"), QStringLiteral("Height"), 500);
        }
        // Called directly instead of starten(), because the position is restored on showing and
        // the start sequence is not needed for it.
        Form1->FormShow();
        QCOMPARE(Form1->size(), QSize(700, 500));
        QCOMPARE(Form1->pos(), QPoint(40, 30));
    }

    // The file date is kept to the second; older or newer, a different date shows the log again.
    void changelogNachDateidatum()
    {
        const QString ordner = neuerOrdner(QStringLiteral("changelog"));
        QFile log(ordner + QStringLiteral("changelog.txt"));
        QVERIFY(log.open(QIODevice::WriteOnly));
        log.write("Neu in dieser Version\n");
        log.close();
        // Opened without truncating, because setFileTime needs an open file and the content should
        // stay.
        const auto dateidatum = [&log](const QDateTime &zeit) {
            QVERIFY(log.open(QIODevice::ReadWrite));
            QVERIFY(log.setFileTime(zeit, QFileDevice::FileModificationTime));
            log.close();
        };
        // One complete run per call, with its own counter. Whatever remembers the date between two
        // calls must therefore be on disk.
        const auto gezeigt = [&ordner] {
            Lauf lauf(ordner);
            int anzahl = 0;
            seams().changelog = [&anzahl] { ++anzahl; };
            lauf.starten();
            lauf.meldungen.setDefaultAnswer(false);
            lauf.schliessen();
            return anzahl;
        };
        // The 700 milliseconds are the point: the stored date keeps 10:00:05, and comparing it
        // with the full file time would show the log on every start.
        dateidatum(QDateTime(QDate(2026, 12, 1), QTime(10, 0, 5, 700)));
        QCOMPARE(gezeigt(), 1);
        QCOMPARE(gezeigt(), 0);
        // An earlier date than the stored one. A check for "newer than" would miss it, while a
        // check for "different" shows the log.
        dateidatum(QDateTime(QDate(2026, 11, 1), QTime(10, 0)));
        QCOMPARE(gezeigt(), 1);
        QCOMPARE(gezeigt(), 0);
    }

    // Counts page openings and updates over two starts in the same folder. Both variables live
    // outside the lambda and go on counting across the runs.
    void forumEinmalJeThema()
    {
        const QString ordner = neuerOrdner(QStringLiteral("forum"));
        // Written before the first run is built, so that the address opened later starts with this
        // host.
        kalvero::InstallationSettings(ordner).setValue(
            QStringLiteral("HostService"), QStringLiteral("https://service.test"));
        QStringList geoeffnet;
        int updates = 0;
        const auto starten = [&] {
            Lauf lauf(ordner);
            seams().browserOeffnen = [&geoeffnet](const QString &adresse) { geoeffnet.append(adresse); };
            seams().onlineUpdate = [&updates] { ++updates; };
            lauf.starten();
            lauf.meldungen.setDefaultAnswer(false);
            lauf.schliessen();
        };
        starten();
        QCOMPARE(
            geoeffnet, QStringList { QStringLiteral("https://service.test/KalveroInfoPool/?TOPIC_ID=351") });
        QCOMPARE(updates, 1);
        starten();
        // Both counts stay at 1, so the second start found the topic marked as seen and did not
        // repeat the update either.
        QCOMPARE(geoeffnet.size(), 1);
        QCOMPARE(updates, 1);
    }

    // The start-up starts the call monitor as the settings say (a program and its arguments,
    // never a shell), and the main program takes the monitor's open-contact requests.
    void anrufmonitorStartUndKontaktanfrage()
    {
        const QString ordner = neuerOrdner(QStringLiteral("anrufmonitor"));
        // The space in the name checks that a quoted program path is kept together when the
        // command is split.
        const QString programm = ordner + QStringLiteral("monitor stand-in");
        const QString notiz = ordner + QStringLiteral("argumente.txt");
        {
            QFile skript(programm);
            QVERIFY(skript.open(QIODevice::WriteOnly));
            // Writes its arguments one per line to a temporary file and renames that at the end.
            // The test waits for the final name, so it can never read a half-written list.
            skript.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"\n");
            skript.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QFile kopie(netzwerkdatei::kopieFuerAnrufmonitor(ordner));
        QVERIFY(kopie.open(QIODevice::WriteOnly));
        kopie.close();
        kalvero::IniFile ini(ordner + QStringLiteral("Aktualisierung.INI"));
        ini.writeBool(QStringLiteral("Benutzer"), QStringLiteral("starteostrelcallmonitor"), true);
        // The command splits into the program and three arguments. The quoted "a b;c" must arrive
        // as one, and $HOME as literal text, which a shell would have replaced with the home
        // folder.
        ini.writeString(QStringLiteral("Benutzer"), QStringLiteral("anrufmonitorbefehl"),
            QStringLiteral("\"%1\" \"%2\" \"a b;c\" $HOME").arg(programm, notiz));

        Lauf lauf(ordner);
        lauf.starten();
        // The monitor is a separate process and starten() does not wait for it, so the file is
        // polled for up to 10 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(notiz), 10000);
        QFile argumente(notiz);
        QVERIFY(argumente.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(argumente.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
            (QStringList { notiz, QStringLiteral("a b;c"), QStringLiteral("$HOME") }));

        // Empty means that no answer has come yet. The callback turns a failed request into 0, so
        // the wait below ends and the comparison fails at once instead of running into the
        // timeout.
        std::optional<quint32> antwort;
        kalvero::sendPrivateMessage(hauptprogrammSocket(), anrufmonitorDaten(QStringLiteral("KDNRKDNR2")), 5000,
            Form1, [&antwort](std::optional<quint32> wert) { antwort = wert.value_or(0); });
        QTRY_VERIFY_WITH_TIMEOUT(antwort.has_value(), 10000);
        QCOMPARE(*antwort, quint32(50));
        // Polled as well, because the reference may be set after the answer has gone out. From
        // "KDNRKDNR2" the final 2 becomes the current reference.
        QTRY_COMPARE(pw().aktuelleReferenz, QStringLiteral("2"));
        lauf.meldungen.setDefaultAnswer(false);
        lauf.schliessen();
    }

    void neueVersionGefundenOhneSicherungsfrage_data()
    {
        QTest::addColumn<bool>("neueVersion");
        QTest::newRow("new version: no backup question") << true;
        QTest::newRow("no new version: backup offered") << false;
    }

    // The check for a new version is replaced by the value of the row, and the close shows its
    // effect: with a new version there is neither a question nor an archive, without one there are
    // both.
    void neueVersionGefundenOhneSicherungsfrage()
    {
        QFETCH(bool, neueVersion);
        // Declared before the run so that it outlives it. The program is pointed at this server
        // below, which keeps its requests for that host on the local machine.
        kalvero::test::LocalHttpServer server;
        server.route("/myip.php", { 200, "<p>IP: ADR 198.51.100.4</p>" });
        const QString ordner = neuerOrdner(QStringLiteral("neueversion"));
        kalvero::InstallationSettings(ordner).setValue(QStringLiteral("HostMarke"), server.baseUrl());
        Lauf lauf(ordner);
        int geprueft = 0;
        seams().programmUpdatePruefen = [&] {
            ++geprueft;
            return neueVersion;
        };
        lauf.starten();
        QCOMPARE(geprueft, 1);
        QVERIFY2(Form1->verbunden(), qPrintable(lauf.meldungen.texts().join(u'\n')));
        // Yes to everything lets the file check say the same as the message check: if the question
        // comes, 17.ZIP must follow.
        lauf.meldungen.setDefaultAnswer(true);
        QVERIFY(lauf.schliessen());
        QCOMPARE(lauf.meldungen.contains(sicherungsfrage), !neueVersion);
        QCOMPARE(QFileInfo::exists(ordner + QStringLiteral("17.ZIP")), !neueVersion);
    }
};

// Supplies main() with the application object the forms need. The generated file has to be
// included after it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestProgrammstart)
#include "tst_programmstart.moc"
