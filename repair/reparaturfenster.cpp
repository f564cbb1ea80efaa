/*
 * Guides the user through a database repair in three tabs and shows its progress. Choosing a kind
 * of database reveals the second tab, choosing an existing file the third. The button of step 2
 * fixes the start time and starts a timer, whose timeout runs a Reparaturlauf on the GUI thread.
 * The run reports back through two callbacks, one for the list and one for the status line, and
 * its result colours the panel.
 */
#include "repair/reparaturfenster.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

// Builds the pages first and connects the signals last, so that filling the list and adding the
// tabs do not call the handlers. The argument is moved into m_programmordner, so the body has to
// use the member.
TReparaturfenster::TReparaturfenster(QString programmordner, QWidget *parent)
    : QWidget(parent)
    , PageControl1(new QTabWidget(this))
    , Datenbankarten(new QListWidget(this))
    , weiter1(new QPushButton(QStringLiteral("weiter ..."), this))
    , dateiAuswahl(new QPushButton(QStringLiteral("hier klicken um die Datenbankdatei auszuwählen"), this))
    , erwarteteDatei(new QLabel(this))
    , ergebnis(new QLabel(this))
    , weiter2(new QPushButton(QStringLiteral("weiter ..."), this))
    , reparaturDatei(new QLabel(this))
    , Fortschritt(new QListWidget(this))
    , Statuszeile(new QLabel(this))
    , Statuspanel(new QLabel(this))
    , Timer1(new QTimer(this))
    , m_programmordner(std::move(programmordner))
{
    // Defaults for the two replaceable functions; whoever replaces them does so after construction
    // and before the click that uses them.
    dateiWaehlen = [this](const QString &ordner, const QString &filter) {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Datenbank auswählen"), ordner, filter);
    };
    jetzt = [] { return QDateTime::currentDateTime(); };
    // The run puts its copies here, so the folder has to exist before a run starts.
    QDir().mkpath(m_programmordner + QStringLiteral("reparatur"));
    setWindowTitle(QStringLiteral("Reparaturprogramm für SQLite-Datenbanken - Kalvero"));

    auto *haupt = new QVBoxLayout(this);
    auto *leiste = new QHBoxLayout;
    auto *beenden = new QPushButton(QStringLiteral("Programm beenden"), this);
    connect(beenden, &QPushButton::clicked, this, &QWidget::close);
    leiste->addWidget(beenden);
    leiste->addStretch();
    haupt->addLayout(leiste);
    haupt->addWidget(PageControl1);

    auto *schritt1 = new QWidget;
    auto *s1 = new QVBoxLayout(schritt1);
    auto *einleitung
        = new QLabel(QStringLiteral("Dieser Assistent begleitet Sie durch eine Datenbankreparatur für die "
                                    "folgenden Produkte. Bitte stellen Sie vor der Ausführung sicher, dass "
                                    "kein anderer Benutzer jetzt in dem Programm arbeitet."));
    einleitung->setWordWrap(true);
    s1->addWidget(einleitung);
    s1->addWidget(new QLabel(QStringLiteral("Wählen Sie die Art der Datenbank, die repariert werden soll")));
    // The row in this list is later used as the index into datenbankarten(), so the items must be
    // added in that order and without gaps.
    for (const Datenbankart &art : datenbankarten(m_programmordner))
        Datenbankarten->addItem(art.anzeige);
    s1->addWidget(Datenbankarten);
    s1->addWidget(weiter1);

    auto *schritt2 = new QWidget;
    auto *s2 = new QVBoxLayout(schritt2);
    auto *auswahlzeile = new QHBoxLayout;
    auswahlzeile->addWidget(new QLabel(QStringLiteral("Jetzt müssen Sie die defekte Datenbank auswählen:")));
    auswahlzeile->addWidget(erwarteteDatei);
    s2->addLayout(auswahlzeile);
    s2->addWidget(dateiAuswahl);
    s2->addWidget(ergebnis);
    s2->addStretch();
    s2->addWidget(weiter2);

    auto *schritt3 = new QWidget;
    auto *s3 = new QVBoxLayout(schritt3);
    s3->addWidget(new QLabel(QStringLiteral("Folgende Datenbank wird jetzt repariert:")));
    s3->addWidget(reparaturDatei);
    s3->addWidget(Fortschritt);
    s3->addWidget(Statuszeile);

    PageControl1->addTab(schritt1, QStringLiteral("Schritt 1    "));
    PageControl1->addTab(schritt2, QStringLiteral("Schritt 2    "));
    PageControl1->addTab(schritt3, QStringLiteral("Schritt 3    "));
    PageControl1->setTabVisible(1, false);
    PageControl1->setTabVisible(2, false);

    auto *statusleiste = new QHBoxLayout;
    Statuspanel->setMinimumWidth(160);
    Statuspanel->setAutoFillBackground(true);
    statusleiste->addWidget(Statuspanel);
    statusleiste->addWidget(new QLabel(this));
    statusleiste->addWidget(new QLabel(m_programmordner, this));
    haupt->addLayout(statusleiste);

    weiter1->setEnabled(false);
    weiter2->setEnabled(false);
    // One timeout per start. The second's delay lets the event loop show step 3 before the run
    // occupies the thread.
    Timer1->setSingleShot(true);
    Timer1->setInterval(1000);

    // The row is -1 when nothing is selected, which hides step 2 again and disables the button.
    connect(Datenbankarten, &QListWidget::currentRowChanged, this, [this](int zeile) {
        weiter1->setEnabled(zeile >= 0);
        PageControl1->setTabVisible(1, zeile >= 0);
    });
    connect(weiter1, &QPushButton::clicked, this, [this] { PageControl1->setCurrentIndex(1); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { seiteGewechselt(); });
    connect(dateiAuswahl, &QPushButton::clicked, this, [this] { dateiAuswahlClick(); });
    connect(weiter2, &QPushButton::clicked, this, [this] { laufStarten(); });
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    resize(640, 480);
}

// Runs on each change of tab, so the labels of steps 2 and 3 are brought up to date however the
// user gets there, by button or by tab.
void TReparaturfenster::seiteGewechselt()
{
    const int art = Datenbankarten->currentRow();
    if (art >= 0)
        erwarteteDatei->setText(datenbankarten(m_programmordner).at(art).dateiname);
    reparaturDatei->setText(m_gewaehlt);
}

void TReparaturfenster::dateiAuswahlClick()
{
    // The old result is cleared and the button locked before the dialog opens; only an existing
    // file unlocks it again.
    ergebnis->clear();
    weiter2->setEnabled(false);
    const int art = Datenbankarten->currentRow();
    if (art < 0)
        return;
    const Datenbankart gewaehlteArt = datenbankarten(m_programmordner).at(art);
    const QString datei = dateiWaehlen(gewaehlteArt.startordner, gewaehlteArt.filter);
    if (datei.isEmpty())
        return;
    // A file dialog, or a function put in its place, may return a path that is no regular file, so
    // this is checked here. Any regular file is accepted; its name is not compared with the
    // expected one.
    if (QFileInfo(datei).isFile()) {
        m_gewaehlt = datei;
        weiter2->setEnabled(true);
        PageControl1->setTabVisible(2, true);
        ergebnis->setText(QStringLiteral("Ausgewählte Datenbank: ") + datei);
    } else {
        m_gewaehlt.clear();
        PageControl1->setTabVisible(2, false);
        ergebnis->setText(QStringLiteral("Keine passende Datenbank ausgewählt"));
    }
}

void TReparaturfenster::laufStarten()
{
    PageControl1->setCurrentIndex(2);
    Fortschritt->clear();
    // Taken once here and passed to the run, which builds its file names from it. The times in the
    // list come from the clock instead.
    m_start = jetzt();
    zeile(QStringLiteral("Initialisierung läuft ..."));
    Timer1->start();
}

void TReparaturfenster::zeile(const QString &text)
{
    Fortschritt->addItem(
        QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss ")) + text);
    Fortschritt->scrollToBottom();
    // The run blocks the event loop, so without this call new lines would not appear until it is
    // over. Other waiting events, such as clicks, are handled here too.
    QCoreApplication::processEvents();
}

void TReparaturfenster::panelFarbe(const QString &farbe)
{
    Statuspanel->setStyleSheet(QStringLiteral("background: %1;").arg(farbe));
}

void TReparaturfenster::Timer1Timer()
{
    // Has an effect when this is called directly while the timer is still pending: the timeout
    // does not then start a second run.
    Timer1->stop();
    panelFarbe(QStringLiteral("qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #90ee90, stop:1 #c0c0c0)"));
    // The folder is given with its closing "/", because the run appends file names to it directly.
    Reparaturlauf lauf(m_programmordner + QStringLiteral("reparatur/"), m_gewaehlt, m_start,
        { [this](const QString &text) { zeile(text); },
            [this](const QString &text) {
                Statuszeile->setText(text);
                QCoreApplication::processEvents();
            } });
    // Lime stands for success alone; an aborted run and a failed connection test both turn the
    // panel red.
    panelFarbe(lauf.ausfuehren() == Reparaturlauf::Ergebnis::Erfolg ? QStringLiteral("lime")
                                                                    : QStringLiteral("red"));
}
