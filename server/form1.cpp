/*
 * Shows the state of a ServerController in a window and passes the user's menu choices on to it.
 * The controller holds the server and database state; its stateChanged signal leads to
 * updateStatus, which reads that state again and repaints the bars, menu entries and warnings. The
 * first show reads the settings and starts Timer1, whose timeout connects the database. Message
 * boxes and the settings dialog run through replaceable functions, so the same paths work without
 * a user in front of them.
 */
#include "server/form1.h"

#include "platform/version.h"
#include "server/einstellungen.h"
#include "server/makerservices.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace kalvero::server {

namespace {

QColor colorOf(ServerController::Lamp lamp)
{
    // Red leaves the switch and shares the final return, so a value outside the three lamps also
    // shows as red.
    switch (lamp) {
    case ServerController::Lamp::Lime:
        return QColor(0x00, 0xFF, 0x00);
    case ServerController::Lamp::Yellow:
        return QColor(0xFF, 0xFF, 0x00);
    case ServerController::Lamp::Red:
        break;
    }
    return QColor(0xFF, 0x00, 0x00);
}

QFrame *makeBar(QWidget *parent)
{
    auto *bar = new QFrame(parent);
    bar->setFixedHeight(8);
    // A child widget does not fill its background by default; without this the colour set by
    // paintBar would not show.
    bar->setAutoFillBackground(true);
    return bar;
}

void paintBar(QFrame *bar, const QColor &color)
{
    // palette() gives a read-only reference, so a copy is changed and set back.
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, color);
    bar->setPalette(palette);
}

} // namespace

TForm1::TForm1(const QString &programmpfad, QWidget *parent)
    : QMainWindow(parent)
    , m_controller(programmpfad)
    , m_message([](QWidget *owner, const QString &text) {
        QMessageBox::information(owner, QStringLiteral("KalveroServer"), text);
    })
    , m_runDialog([](TEinstellungen &dialog) { dialog.exec(); })
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 8);
    // The database bar sits above the server bar, although its number is the higher one.
    AdvPanel2 = makeBar(central);
    AdvPanel1 = makeBar(central);
    layout->addWidget(AdvPanel2);
    layout->addWidget(AdvPanel1);
    auto *label = new QLabel(QStringLiteral("Ihre Internet IP Adresse"), central);
    lblipadresse = new QLabel(central);
    lblWarnung = new QLabel(central);
    lblWarnung->setWordWrap(true);
    lblWarnung->setStyleSheet(QStringLiteral("color: #C00000"));
    for (QLabel *text : { label, lblipadresse, lblWarnung }) {
        text->setContentsMargins(8, 0, 8, 0);
        layout->addWidget(text);
    }
    layout->addStretch();
    setCentralWidget(central);
    resize(420, 200);

    // The timer is only prepared here. showEvent starts it once, so the database connection is
    // tried about 1000 ms after the first show.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);

    // The icon stays invisible until changeEvent hides the window and shows it.
    m_tray = new QSystemTrayIcon(style()->standardIcon(QStyle::SP_ComputerIcon), this);
    m_tray->setToolTip(QStringLiteral("KalveroServer (Doppelklick zum einblenden)"));
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::DoubleClick)
            return;
        // showNormal also clears the minimised state, so the state change that follows does not
        // send the window back to the tray. Showing it again runs showEvent, which fetches the
        // public address once more.
        m_tray->hide();
        showNormal();
        raise();
        activateWindow();
    });

    // The menu must exist before updateStatus runs, because that uses m_startServer and
    // m_stopServer without a null check.
    buildMenu();
    connect(&m_controller, &ServerController::stateChanged, this, &TForm1::updateStatus);
    updateStatus();
}

TForm1::~TForm1()
{
    // Stopping here, while the labels and bars still exist, lets a stateChanged signal sent
    // meanwhile reach updateStatus with valid widgets. They are deleted only later, by the base
    // class destructor.
    m_controller.StopServer();
}

ServerController &TForm1::controller()
{
    return m_controller;
}

void TForm1::setMessageSink(MessageSink sink)
{
    // An empty function must not be passed: the next message would throw std::bad_function_call.
    m_message = std::move(sink);
}

void TForm1::setDialogRunner(DialogRunner runner)
{
    m_runDialog = std::move(runner);
}

void TForm1::buildMenu()
{
    QMenu *programm = menuBar()->addMenu(QStringLiteral("Programm"));
    programm->addAction(QStringLiteral("Einstellungen"), this, &TForm1::Einstellungen1Click);
    programm->addAction(QStringLiteral("auf Updates prüfen"), this, &TForm1::aufUpdatesprfen1Click);
    programm->addAction(
        QStringLiteral("Internet-IP-Adresse abrufen"), this, &TForm1::InternetIPAdresse1Click);
    programm->addAction(QStringLiteral("Beenden"), this, &QWidget::close);
    QMenu *datenbank = menuBar()->addMenu(QStringLiteral("Datenbank"));
    datenbank->addAction(QStringLiteral("verbinden"), this, &TForm1::verbinden1Click);
    datenbank->addAction(QStringLiteral("trennen"), this, &TForm1::trennenClick);
    QMenu *server = menuBar()->addMenu(QStringLiteral("Server"));
    m_startServer = server->addAction(QStringLiteral("Start Server"), this,
        [this] { m_controller.guarded([this] { m_controller.StartServer(); }); });
    m_stopServer
        = server->addAction(QStringLiteral("Stop Server"), this, [this] { m_controller.StopServer(); });
    QMenu *browser = menuBar()->addMenu(QStringLiteral("Browser"));
    // The address is read at the click, not when the menu is built, so changed settings take
    // effect.
    browser->addAction(QStringLiteral("Services"), this,
        [this] { QDesktopServices::openUrl(QUrl(m_controller.values().servicesAddress)); });
}

QAction *TForm1::action(const QString &text) const
{
    // Searches one level deep and returns the first exact match of the label, or null. Each entry
    // of the menu bar must be a menu, since menu() is used unchecked.
    for (QAction *menu : menuBar()->actions()) {
        for (QAction *item : menu->menu()->actions()) {
            if (item->text() == text)
                return item;
        }
    }
    return nullptr;
}

QTimer *TForm1::timer1() const
{
    return Timer1;
}

QColor TForm1::databaseBarColor() const
{
    return AdvPanel2->palette().color(QPalette::Window);
}

QColor TForm1::serverBarColor() const
{
    return AdvPanel1->palette().color(QPalette::Window);
}

QString TForm1::publicAddress() const
{
    return lblipadresse->text();
}

QString TForm1::warningText() const
{
    return lblWarnung->text();
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    InternetIPAdresse1Click();
    // The flag is set before the settings are read, so a failed read is reported once and not
    // tried again on later shows. A show event arriving while the message box is open does not
    // enter this branch either.
    if (!m_shownBefore) {
        m_shownBefore = true;
        if (m_controller.readSettings()) {
            setWindowTitle(caption());
            Timer1->start();
        } else {
            m_message(this,
                QStringLiteral(
                    "Die grunddatserver.db ist nicht im Programmverzeichnis zu finden, bitte prüfen"));
        }
    }
    m_controller.buildAddresses();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Closing only writes the log entry; the server is stopped in the destructor.
    m_controller.writelogentry(QStringLiteral("KalveroServer wird beendet"));
    event->accept();
}

void TForm1::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Without a tray to bring it back, a hidden window could not be reached.
    if (event->type() == QEvent::WindowStateChange && isMinimized()
        && QSystemTrayIcon::isSystemTrayAvailable()) {
        // Hiding waits for the next pass of the event loop, after Qt has finished delivering this
        // state change. With this as context, the call is dropped if the window is destroyed
        // first.
        QTimer::singleShot(0, this, [this] {
            hide();
            m_tray->show();
        });
    }
}

QString TForm1::caption() const
{
    const QFileInfo program(QCoreApplication::applicationFilePath());
    // Some file systems record no creation time; birthTime is then invalid and the modification
    // time stands in.
    QDateTime created = program.birthTime();
    if (!created.isValid())
        created = program.lastModified();
    return QStringLiteral("KalveroServer ") + productVersion() + QStringLiteral("  (")
        + created.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) + QStringLiteral(") ")
        + QStringLiteral("Alle Rechte vorbehalten");
}

void TForm1::Timer1Timer()
{
    // Stopping matters when this is called directly while the timer is pending: the timeout would
    // otherwise connect a second time.
    Timer1->stop();
    m_controller.writelogentry(QStringLiteral("Start"));
    verbinden1Click();
}

void TForm1::verbinden1Click()
{
    m_controller.guarded([this] { m_controller.verbinden(); });
}

void TForm1::trennenClick()
{
    m_controller.trennen();
}

void TForm1::Einstellungen1Click()
{
    // The server is stopped before the dialog opens. Afterwards the current row is taken over and
    // the server started, however the dialog was closed, because the runner returns no result. If
    // taking the values throws, StartServer is not reached.
    m_controller.StopServer();
    TEinstellungen dialog(
        m_controller.settingsStore(), m_controller.values().programmpfad + QStringLiteral("daten/"), this);
    m_runDialog(dialog);
    m_controller.guarded([&] {
        m_controller.takeDialogValues(dialog.currentRow());
        m_controller.StartServer();
    });
}

void TForm1::aufUpdatesprfen1Click()
{
    // An empty base address skips the fetch and ends in the same message as a failed one.
    const QString base = makerBaseAddress(m_controller.values().programmpfad);
    const auto versionFile
        = base.isEmpty() ? std::nullopt : fetchPage(base + QStringLiteral("/secure/KalveroServer.INF"));
    if (!versionFile) {
        m_message(this, QStringLiteral("Konnte kein Anschluß am Update Server machen oder"));
        return;
    }
    if (const auto newer = newerVersion(*versionFile, productVersion())) {
        m_message(this,
            QStringLiteral("Neue Version vorhanden.") + QStringLiteral(" (") + *newer + QLatin1Char(')'));
        return;
    }
    m_message(
        this, QStringLiteral("Es ist keine Programmupdate verfügbar, Sie haben die aktuellste Version"));
}

void TForm1::InternetIPAdresse1Click()
{
    const QString base = makerBaseAddress(m_controller.values().programmpfad);
    // Each failure returns silently, since this also runs on every show; the label keeps the last
    // address found.
    if (base.isEmpty())
        return;
    const auto page = fetchPage(base + QStringLiteral("/myip.php"));
    if (!page)
        return;
    const QString address = publicAddressFromPage(QString::fromUtf8(*page));
    if (!address.isEmpty())
        lblipadresse->setText(address);
}

void TForm1::updateStatus()
{
    const bool running = m_controller.serverRunning();
    m_startServer->setEnabled(!running);
    m_stopServer->setEnabled(running);
    paintBar(AdvPanel2, colorOf(m_controller.databaseLamp()));
    paintBar(AdvPanel1, colorOf(m_controller.serverLamp()));
    // Built afresh each time: two warnings give two lines, none gives an empty text that clears
    // the old one.
    QStringList warnings;
    if (m_controller.plainHttp())
        warnings.append(
            QStringLiteral("Achtung: Der Server läuft ohne Verschlüsselung (HTTP); Passwörter und "
                           "Kontaktdaten gehen im Klartext über das Netz."));
    if (!m_controller.remoteDbProblem().isEmpty())
        warnings.append(m_controller.remoteDbProblem());
    lblWarnung->setText(warnings.join(QLatin1Char('\n')));
}

} // namespace kalvero::server
