/*
 * Drives the server window and its settings dialog without a user and checks them against the
 * settings file, the log and real HTTP requests. Each test starts with a fresh program folder,
 * which prepareSettings fills when the test needs stored values. Callbacks stand in for message
 * boxes, the modal dialog and the folder choice, so nothing waits for input. The window normally
 * connects from a one-second timer; tests that need the server stop that timer and call
 * Timer1Timer themselves, so the start is over before the checks begin.
 */
#include "server/einstellungen.h"
#include "server/form1.h"
#include "serverfixture.h"
#include "testenv.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <httplib.h>

using namespace kalvero;
using namespace kalvero::server;
using namespace kalvero::server::test;

namespace {

// Joins the files of the log folder, so tests need not know how a log file is named. A folder that
// does not exist gives an empty text.
QString logText(const QString &programFolder)
{
    QDir folder(programFolder + QStringLiteral("log"));
    QString text;
    for (const QString &file : folder.entryList(QDir::Files)) {
        QFile log(folder.filePath(file));
        log.open(QIODevice::ReadOnly);
        text += QString::fromUtf8(log.readAll());
    }
    return text;
}

const QColor red(0xFF, 0x00, 0x00);
const QColor lime(0x00, 0xFF, 0x00);

} // namespace

class TestForm1 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void firstShowReadsTheSettings();
    void unreadableSettingsAreReported();
    void timerConnectsAndStartsTheServer();
    void settingsDialogRestartsWithItsSwitches();
    void remoteDbRoleIsChecked_data();
    void remoteDbRoleIsChecked();
    void closeIsLogged();
    void dialogEditPostCancel();
    void dialogRefusesABadPort();
    void dialogFolderButtonPostsAtOnce();
    void dialogSaveAndCloseSavesThePendingEdit();

private:
    // Not a slot, so Qt Test does not run it as a test.
    void prepareSettings(const std::function<void(LocalSysDat &)> &change);
    QString m_home;
    // Collects what the window or the dialog would have shown in a message box, in the tests that
    // set a message sink.
    QStringList m_messages;
};

void TestForm1::initTestCase()
{
    kalvero::test::prepareEnvironment();
}

void TestForm1::init()
{
    // Ends with a slash because tests append names such as "daten/" directly.
    m_home = kalvero::test::freshDir(QStringLiteral("programm")) + QLatin1Char('/');
    m_messages.clear();
}

void TestForm1::prepareSettings(const std::function<void(LocalSysDat &)> &change)
{
    ServerSettingsStore store(ServerSettingsStore::fileIn(m_home));
    store.createIfMissing();
    store.localsysdaterweitern();
    // The row is read first and written back whole, so fields that the test leaves alone keep
    // their stored values.
    LocalSysDat row = store.read();
    change(row);
    store.write(row);
}

void TestForm1::firstShowReadsTheSettings()
{
    TForm1 form(m_home);
    form.setMessageSink([this](QWidget *, const QString &text) { m_messages.append(text); });
    form.show();
    // The folder was empty before, so showing the window must have created the file.
    QVERIFY(QFile::exists(ServerSettingsStore::fileIn(m_home)));
    QVERIFY2(form.windowTitle().startsWith(QStringLiteral("KalveroServer 6.68  (")),
        qPrintable(form.windowTitle()));
    QVERIFY(form.timer1()->isActive());
    QVERIFY(form.timer1()->isSingleShot());
    // The timer has not fired yet, because the test does not return to the event loop; that is why
    // both bars are still red.
    QCOMPARE(form.timer1()->interval(), 1000);
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(form.databaseBarColor(), red);
    QCOMPARE(form.serverBarColor(), red);
    for (const char *item : { "Einstellungen", "auf Updates prüfen", "Internet-IP-Adresse abrufen", "Beenden",
             "verbinden", "trennen", "Start Server", "Stop Server", "Services" })
        QVERIFY2(form.action(QString::fromUtf8(item)), item);
    QVERIFY(form.action(QStringLiteral("Start Server"))->isEnabled());
    QVERIFY(!form.action(QStringLiteral("Stop Server"))->isEnabled());
    // Stopped by hand, so an active timer after the second show could only come from that show.
    form.timer1()->stop();

    // A second show does not read the settings again.
    form.hide();
    // With the file gone, reading the settings again would create it and start the timer, as the
    // first show did.
    QFile::remove(ServerSettingsStore::fileIn(m_home));
    form.show();
    QVERIFY(!form.timer1()->isActive());
    QVERIFY(m_messages.isEmpty());
}

void TestForm1::unreadableSettingsAreReported()
{
    QFile broken(ServerSettingsStore::fileIn(m_home));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    // The file exists, so it is not created anew, but its content is no SQLite database.
    broken.write(QByteArray(4096, 'x'));
    broken.close();
    TForm1 form(m_home);
    form.setMessageSink([this](QWidget *, const QString &text) { m_messages.append(text); });
    form.show();
    QCOMPARE(m_messages,
        QStringList { QStringLiteral(
            "Die grunddatserver.db ist nicht im Programmverzeichnis zu finden, bitte prüfen") });
    // Without settings there is nothing to connect to, so no start is planned. The settings action
    // stays enabled as the way to put things right.
    QVERIFY(!form.timer1()->isActive());
    QVERIFY(form.action(QStringLiteral("Einstellungen"))->isEnabled());
}

void TestForm1::timerConnectsAndStartsTheServer()
{
    const QString folder = kalvero::test::freshDir(QStringLiteral("daten"));
    // Creates persdat.db inside the folder that the settings name below, which is where the window
    // looks for it.
    MainDatabase database(false, QStringLiteral("daten/persdat"));
    const int port = freePort();
    prepareSettings([&](LocalSysDat &row) {
        row.datenbankpfad = folder;
        row.port = port;
    });
    TForm1 form(m_home);
    // Set before the start, since the server binds its address then. It keeps the test on the
    // loopback interface.
    form.controller().setBindAddress(QStringLiteral("127.0.0.1"));
    form.show();
    // Stopped first, so the handler cannot run a second time later.
    form.timer1()->stop();
    form.Timer1Timer();

    QVERIFY(logText(m_home).contains(QStringLiteral(" Start\n")));
    QCOMPARE(form.databaseBarColor(), lime);
    QCOMPARE(form.serverBarColor(), lime);
    QVERIFY(!form.action(QStringLiteral("Start Server"))->isEnabled());
    QVERIFY(form.action(QStringLiteral("Stop Server"))->isEnabled());
    QVERIFY(form.warningText().contains(QStringLiteral("ohne Verschlüsselung")));
    httplib::Client client("127.0.0.1", port);
    // Asks the server itself, because the bar's colour alone would not prove that it listens.
    QCOMPARE(client.Get("/kalveroserver/services")->status, 200);

    form.action(QStringLiteral("Stop Server"))->trigger();
    QCOMPARE(form.serverBarColor(), red);
    QVERIFY(form.action(QStringLiteral("Start Server"))->isEnabled());
    // The warning belongs to the running server and goes away with it.
    QVERIFY(form.warningText().isEmpty());
    form.action(QStringLiteral("trennen"))->trigger();
    QCOMPARE(form.databaseBarColor(), red);
}

// One role per row. A warning text means that the endpoint must stay shut; an empty one means that
// it must answer.
void TestForm1::remoteDbRoleIsChecked_data()
{
    QTest::addColumn<QString>("role"); // the endpoint's PostgreSQL role in the settings
    QTest::addColumn<QString>("warning"); // part of the window's and the log's text; empty: none
    QTest::newRow("superuser refused")
        << kalvero::test::postgresUser() << QStringLiteral("ist ein Superuser");
    QTest::newRow("no role set") << QString() << QStringLiteral("keine eigene Datenbankrolle");
    QTest::newRow("role of the tables only") << endpointRole << QString();
}

// On PostgreSQL the window and the log say why the remote-database endpoint is not served.
void TestForm1::remoteDbRoleIsChecked()
{
    QFETCH(QString, role);
    QFETCH(QString, warning);
    // Stands before MainDatabase, whose constructor already needs the PostgreSQL server.
    KALVERO_REQUIRE_POSTGRES();
    MainDatabase database(true, QStringLiteral("fenster"));
    // Points the window to the database made above, so the name must be the one MainDatabase
    // builds from "fenster".
    writeWorkstationFile(m_home, true, true,
        kalvero::test::postgresHost() + QLatin1Char(':') + QString::number(kalvero::test::postgresPort()),
        QStringLiteral("kalvero_server_fenster"), kalvero::test::postgresUser(), QStringLiteral("x"));
    const int port = freePort();
    prepareSettings([&](LocalSysDat &row) {
        row.port = port;
        row.remoteDB = true;
        // The request below signs in with this name and password.
        row.remoteDBBenutzer = QStringLiteral("mobil");
        row.remoteDBPasswort = QStringLiteral("fern");
        row.remoteDBRolle = role;
    });
    TForm1 form(m_home);
    form.controller().setBindAddress(QStringLiteral("127.0.0.1"));
    form.show();
    form.timer1()->stop();
    form.Timer1Timer();

    // The server runs in each of the three cases; a bad role shuts just the one endpoint.
    QCOMPARE(form.serverBarColor(), lime);
    const QString remoteWarning = QStringLiteral("RemoteDB-Zugang wird nicht bedient");
    // Compares two truths, so one line covers both outcomes: for a superuser both sides are true,
    // for endpointRole both are false.
    QCOMPARE(form.warningText().contains(remoteWarning), !warning.isEmpty());
    QCOMPARE(logText(m_home).contains(remoteWarning), !warning.isEmpty());
    if (!warning.isEmpty()) {
        QVERIFY2(form.warningText().contains(warning), qPrintable(form.warningText()));
        QVERIFY(logText(m_home).contains(warning));
    }
    httplib::Client client("127.0.0.1", port);
    client.set_basic_auth("mobil", "fern");
    const auto answer = client.Post(
        "/kalveroserver/remotedb/execute", R"({"sql":"SELECT COUNT(*) FROM stamm"})", "application/json");
    QVERIFY(answer);
    // The sign-in is right in each row, so a 503 comes from the role and not from the password.
    QCOMPARE(answer->status, warning.isEmpty() ? 200 : 503);
    form.action(QStringLiteral("Stop Server"))->trigger();
    QVERIFY(form.warningText().isEmpty());
}

void TestForm1::settingsDialogRestartsWithItsSwitches()
{
    const QString folder = kalvero::test::freshDir(QStringLiteral("daten"));
    MainDatabase database(false, QStringLiteral("daten/persdat"));
    const int port = freePort();
    prepareSettings([&](LocalSysDat &row) {
        row.datenbankpfad = folder;
        row.port = port;
    });
    TForm1 form(m_home);
    form.controller().setBindAddress(QStringLiteral("127.0.0.1"));
    form.show();
    form.timer1()->stop();
    form.Timer1Timer();
    httplib::Client client("127.0.0.1", port);
    // The contact search is off in the stored settings, so its page does not exist yet.
    QCOMPARE(client.Get("/kalveroserver/kontaktsuche")->status, 404);

    // Takes the place of the modal dialog. The switch is set during an edit and the dialog is
    // closed without post(), so the change reaches the running server but not the file.
    form.setDialogRunner([](TEinstellungen &dialog) {
        dialog.show();
        dialog.edit();
        dialog.findChild<QCheckBox *>(QStringLiteral("WebKontaktsuche"))->setChecked(true);
        dialog.close();
    });
    form.Einstellungen1Click();
    QVERIFY(form.controller().serverRunning());
    // Taken for the run although not saved.
    QCOMPARE(client.Get("/kalveroserver/kontaktsuche")->status, 200);
    QVERIFY(!ServerSettingsStore(ServerSettingsStore::fileIn(m_home)).read().webKontaktsuche);
}

void TestForm1::closeIsLogged()
{
    TForm1 form(m_home);
    form.show();
    form.close();
    QVERIFY(logText(m_home).contains(QStringLiteral(" KalveroServer wird beendet\n")));
}

void TestForm1::dialogEditPostCancel()
{
    prepareSettings([](LocalSysDat &row) { row.webBenutzerName = QStringLiteral("anna"); });
    ServerSettingsStore store(ServerSettingsStore::fileIn(m_home));
    TEinstellungen dialog(store, m_home + QStringLiteral("daten/"));
    dialog.show();
    auto *name = dialog.findChild<QLineEdit *>(QStringLiteral("WebBenutzerName"));
    QCOMPARE(name->text(), QStringLiteral("anna"));
    QVERIFY(name->isReadOnly());

    dialog.edit();
    QVERIFY(!name->isReadOnly());
    name->setText(QStringLiteral("bert"));
    dialog.cancel();
    // Cancel brings back the stored value, not the text typed before it.
    QCOMPARE(name->text(), QStringLiteral("anna"));

    dialog.edit();
    // The umlauts show that text comes back from the file unharmed, the two passwords included.
    name->setText(QStringLiteral("jörg"));
    dialog.findChild<QLineEdit *>(QStringLiteral("WebBenutzerPasswort"))->setText(QStringLiteral("pässwort"));
    dialog.findChild<QLineEdit *>(QStringLiteral("PORT"))->setText(QStringLiteral("8080"));
    auto *role = dialog.findChild<QLineEdit *>(QStringLiteral("RemoteDBRolle"));
    QVERIFY(!role->isReadOnly());
    // The trailing space is typed on purpose: the stored role must come back without it.
    role->setText(QStringLiteral("kalvero_mobil "));
    dialog.findChild<QLineEdit *>(QStringLiteral("RemoteDBRollenPasswort"))->setText(QStringLiteral("rölle"));
    QVERIFY(dialog.post());
    QVERIFY(!dialog.editing());
    QVERIFY(role->isReadOnly());
    // Read from the file, so the checks do not depend on what the dialog still holds.
    const LocalSysDat stored = store.read();
    QCOMPARE(stored.webBenutzerName, QStringLiteral("jörg"));
    QCOMPARE(stored.webBenutzerPasswort, QStringLiteral("pässwort"));
    QCOMPARE(stored.port, 8080);
    QCOMPARE(stored.remoteDBRolle, QStringLiteral("kalvero_mobil"));
    QCOMPARE(stored.remoteDBRollenPasswort, QStringLiteral("rölle"));
}

void TestForm1::dialogRefusesABadPort()
{
    prepareSettings([](LocalSysDat &) {});
    ServerSettingsStore store(ServerSettingsStore::fileIn(m_home));
    TEinstellungen dialog(store, m_home + QStringLiteral("daten/"));
    dialog.setMessageSink([this](QWidget *, const QString &text) { m_messages.append(text); });
    dialog.show();
    dialog.edit();
    // A number, but above the highest port 65535. The refused post leaves the edit open, so the
    // entry can be corrected, and writes nothing.
    dialog.findChild<QLineEdit *>(QStringLiteral("PORT"))->setText(QStringLiteral("70000"));
    QVERIFY(!dialog.post());
    QVERIFY(dialog.editing());
    QCOMPARE(
        m_messages, QStringList { QStringLiteral("Der Port muss eine Zahl zwischen 1 und 65535 sein.") });
    QCOMPARE(store.read().port, 0); // unchanged: the column is still empty
}

void TestForm1::dialogFolderButtonPostsAtOnce()
{
    prepareSettings([](LocalSysDat &) {});
    ServerSettingsStore store(ServerSettingsStore::fileIn(m_home));
    TEinstellungen dialog(store, m_home + QStringLiteral("daten/"));
    QString proposed;
    // Notes the folder that the dialog proposes and answers with another one, so the two checks
    // below cannot be confused.
    dialog.setFolderChooser([&](QWidget *, const QString &start) {
        proposed = start;
        return QStringLiteral("/srv/kalvero/daten");
    });
    dialog.show();
    // The test does not call edit() or post(); the button has to do both by itself.
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnEinstellen")), Qt::LeftButton);
    QCOMPARE(proposed, m_home + QStringLiteral("daten/"));
    QVERIFY(!dialog.editing());
    QCOMPARE(store.read().datenbankpfad, QStringLiteral("/srv/kalvero/daten"));
}

void TestForm1::dialogSaveAndCloseSavesThePendingEdit()
{
    prepareSettings([](LocalSysDat &) {});
    ServerSettingsStore store(ServerSettingsStore::fileIn(m_home));
    TEinstellungen dialog(store, m_home + QStringLiteral("daten/"));
    dialog.show();
    dialog.edit();
    dialog.findChild<QCheckBox *>(QStringLiteral("RemoteDB"))->setChecked(true);
    // Unlike close(), which drops a pending edit from the file's point of view, this button saves
    // it before the dialog goes away.
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btnSchliessen")), Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QVERIFY(store.read().remoteDB);
}

// The tests use widgets, so they need the full application object and not the one without a GUI.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
