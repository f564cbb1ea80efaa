/*
 * Runs the online update in a dialog that works without a click. The first show starts Timer1,
 * which loads a page of the maker and starts Timer3; this one calls Button1Click(), which carries
 * out the whole Updatelauf, and after a run without an exception Timer2 closes the dialog. The run
 * touches the program only through two sets of call-backs: Updateumgebung for databases, settings
 * and updater, and Updateanzeige for log, progress and notices. For the length of the run a proxy
 * from the options dialog replaces the program's own.
 */
#include "core/online/onlineupdate.h"

#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/form1.h"
#include "core/mainwindow/optionen.h"
#include "core/online/berichtsvorlagen.h"
#include "core/online/herstellerdienste.h"
#include "core/online/signiertedownloads.h"
#include "core/start/seams.h"
#include "platform/app/clock.h"
#include "platform/app/installationsettings.h"
#include "platform/version.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkProxy>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Returns the timer stopped; as it is single-shot, each link of the timer chain has to be started
// explicitly by the one before it.
QTimer *updatezeitgeber(QObject *besitzer, int ms)
{
    auto *timer = new QTimer(besitzer);
    timer->setSingleShot(true);
    timer->setInterval(ms);
    return timer;
}

// The proxy of the options dialog ("host:port") for the requests of one run; the
// proxy the program had before is back when the run ends.
class Updateproxy
{
public:
    // Remembers the current proxy before anything else, so the destructor can restore it even when
    // no proxy is entered and this returns early.
    Updateproxy()
        : m_vorher(QNetworkProxy::applicationProxy())
    {
        const QString server = Optionen ? Optionen->edtproxyserver->text().trimmed() : QString();
        if (server.isEmpty())
            return;
        // "proxyhost:3128" gives host "proxyhost" and port 3128; "proxyhost" alone gets port 8080.
        const qsizetype doppelpunkt = server.lastIndexOf(u':');
        const QString host = doppelpunkt > 0 ? server.left(doppelpunkt) : server;
        const int port = doppelpunkt > 0 ? server.mid(doppelpunkt + 1).toInt() : 8080;
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, host, quint16(port),
            Optionen->edtproxyuser->text(), Optionen->edtproxypassword->text()));
    }
    ~Updateproxy()
    {
        // The proxy holds for the whole application, so it has to be put back on every way out; as
        // a destructor this also happens when an exception ends the run.
        QNetworkProxy::setApplicationProxy(m_vorher);
    }
    // A copy would restore the proxy a second time, possibly over one set in the meantime.
    Updateproxy(const Updateproxy &) = delete;
    Updateproxy &operator=(const Updateproxy &) = delete;

private:
    QNetworkProxy m_vorher;
};

// The caller has to make sure that DM2 and the table exist. The order is fixed: open, go to the
// first record, switch to editing, set the value, post; without the post the date would not be
// written.
void datumUpdateSetzen()
{
    auto &sysdat = *DM2->tablesysdat;
    if (!sysdat.active())
        sysdat.open();
    sysdat.first();
    sysdat.edit();
    // Only the day counts, so the time is set to midnight.
    sysdat.field(QStringLiteral("DatumUpdate")).setValue(QDateTime(kalvero::Clock::today(), QTime(0, 0)));
    sysdat.post();
}

} // namespace

// Hosts, key and version are read once, here; the call-backs look up Form1 and DM2 only when
// called, so either may be missing at that moment and the step is then skipped.
Updateumgebung onlineUpdateUmgebung()
{
    const QString programmpfad = pw().programmpfad;
    Updateumgebung umgebung;
    umgebung.programmpfad = programmpfad;
    umgebung.schluessel = updateSchluessel(programmpfad);
    umgebung.markenhost = herstellerhostBasis(programmpfad, Herstellerhost::Marke);
    umgebung.produkthost = herstellerhostBasis(programmpfad, Herstellerhost::Produkt);
    umgebung.programmversion = kalvero::productVersion();
    umgebung.datenbankenTrennen = [] {
        if (Form1)
            Form1->Datenbanktrennen();
    };
    umgebung.datenbankenVerbinden = [] {
        if (Form1)
            Form1->Datenbankverbinden();
    };
    umgebung.datumUpdateSchreiben = [] {
        if (DM2 && DM2->tablesysdat)
            datumUpdateSetzen();
    };
    // Captures a copy of the path, because the call-back runs after this function has returned.
    umgebung.berichtsvorlagencheck = [programmpfad] {
        Berichtsvorlagencheck(programmpfad, vorlagenliste(), herstellerVorlagenabruf(programmpfad));
    };
    umgebung.updaterStarten = [] {
        const QString updater = QCoreApplication::applicationDirPath() + QStringLiteral("/KalveroUpdater");
        // Started detached, the updater goes on running after this program has ended; the result
        // only says whether it could be started.
        return QProcess::startDetached(updater, {}, QCoreApplication::applicationDirPath());
    };
    umgebung.produktkatalogCheck = [](bool geladen) {
        // The flag is written in both cases, so a failed load also clears an earlier true; the
        // check itself runs only after a load.
        pw().produktschluesselgeladen = geladen;
        if (geladen && seams().produktschluesselcheck)
            seams().produktschluesselcheck();
    };
    return umgebung;
}

TOnlineUpdate::TOnlineUpdate(QWidget *parent)
    : QDialog(parent)
    , Label1(new QLabel(QStringLiteral("Internetverbindung notwendig!!!!!")))
    , checkautomatisch(new QCheckBox(QStringLiteral("automatische Updates")))
    , checkwertpapierdatenbank(new QCheckBox(QStringLiteral("Wertpapiere (für Depotbewertung notwendig)")))
    , lblInstitut(new QLabel)
    , Button1(new QPushButton(QStringLiteral("Update starten")))
    , ProgressTable(new QProgressBar)
    , Memo1(new QPlainTextEdit)
    , Button2(new QPushButton(QStringLiteral("Updateverarbeitung schliessen")))
    , WebBrowser1(new QTextBrowser)
    , Timer1(updatezeitgeber(this, 1000))
    , Timer2(updatezeitgeber(this, 5000))
    , Timer3(updatezeitgeber(this, 10000))
    , umgebung(onlineUpdateUmgebung())
{
    setObjectName(QStringLiteral("OnlineUpdate"));
    setWindowTitle(QStringLiteral("OnlineUpdate"));
    setMinimumSize(996, 690);
    checkautomatisch->setChecked(true);
    // Fixed to on and shown for information only; the securities box below is the one choice that
    // is passed to the run.
    checkautomatisch->setEnabled(false);
    checkwertpapierdatenbank->setObjectName(QStringLiteral("checkwertpapierdatenbank"));
    checkwertpapierdatenbank->setChecked(true);
    // Hidden because Timer3 starts the run; the button shares its slot with that timer.
    Button1->setVisible(false);
    Button2->setEnabled(false);
    Memo1->setReadOnly(true);
    Memo1->setPlainText(QStringLiteral("Logbuch"));
    ProgressTable->setRange(0, 100);
    ProgressTable->setValue(0);
    // Pages of the maker are shown without loading anything they refer to.
    WebBrowser1->setOpenLinks(false);

    auto *links = new QVBoxLayout;
    links->addWidget(Label1);
    links->addWidget(checkautomatisch);
    links->addWidget(checkwertpapierdatenbank);
    links->addWidget(new QLabel(QStringLiteral("Ergebnis Institutszugehörigkeit:")));
    links->addWidget(lblInstitut);
    links->addWidget(Button1);
    links->addWidget(ProgressTable);
    links->addWidget(Memo1, 1);
    links->addWidget(Button2);
    auto *spalten = new QHBoxLayout(this);
    spalten->addLayout(links, 1);
    spalten->addWidget(WebBrowser1, 3);

    connect(Timer1, &QTimer::timeout, this, &TOnlineUpdate::Timer1Timer);
    connect(Timer3, &QTimer::timeout, this, &TOnlineUpdate::Timer3Timer);
    connect(Timer2, &QTimer::timeout, this, &QDialog::close);
    connect(Button1, &QPushButton::clicked, this, &TOnlineUpdate::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &QDialog::close);
    if (GF)
        GF->translation(this);
}

void TOnlineUpdate::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A dialog can be shown repeatedly, but only the first time may place it and start the timer
    // chain; otherwise a second update would follow.
    if (m_gezeigt)
        return;
    m_gezeigt = true;
    // Centres the dialog over its parent: with the parent's centre at (960, 540) and a size of
    // 1000 x 700, whose own centre is (499, 349), it moves to (461, 191).
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    Timer1->start();
}

void TOnlineUpdate::seiteZeigen(const QString &adresse)
{
    if (adresse.isEmpty())
        return;
    // Waits up to 5 seconds; a failed load gives an empty text and so clears the view.
    WebBrowser1->setHtml(QString::fromUtf8(seiteLaden(adresse, 5000)));
}

void TOnlineUpdate::Timer1Timer()
{
    Timer1->stop();
    // Four equally likely draws over three pages; the home page has two of them.
    static const char *const seiten[]
        = { "OnlineUpdateSeite1", "OnlineUpdateSeite1", "OnlineUpdateSeite2", "OnlineUpdateSeite3" };
    // The bound must equal the number of entries in the array. Draws 0 and 1 give the first page,
    // so it comes up in half of the cases, the others in a quarter each.
    const char *seite = seiten[QRandomGenerator::global()->bounded(4)];
    seiteZeigen(kalvero::InstallationSettings(umgebung.programmpfad).value(QString::fromLatin1(seite)));
    // Lets the new page be painted now; Timer3 then leaves ten seconds to read it before the run
    // blocks the dialog.
    QCoreApplication::processEvents();
    Timer3->start();
}

void TOnlineUpdate::Timer3Timer()
{
    Timer3->stop();
    Button1Click();
}

// The call-backs hold this dialog's pointer, so the returned object must not outlive the dialog.
Updateanzeige TOnlineUpdate::anzeige()
{
    Updateanzeige anzeige;
    anzeige.protokoll = [this](const QString &zeile) { Memo1->appendPlainText(zeile); };
    anzeige.fortschritt = [this](int prozent) { ProgressTable->setValue(prozent); };
    anzeige.hinweis = [this](const QString &text, bool gruen) {
        Label1->setText(text);
        // An empty style sheet gives the label its normal colour back after a green notice.
        Label1->setStyleSheet(gruen ? QStringLiteral("color: green;") : QString());
    };
    anzeige.startseiteZeigen = [this] {
        seiteZeigen(
            kalvero::InstallationSettings(umgebung.programmpfad).value(QStringLiteral("OnlineUpdateSeite1")));
    };
    // Keeps painting and timers alive during the run but holds back clicks and keys, so the user
    // cannot close the dialog or start something else in the middle of it.
    anzeige.nachrichten = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    return anzeige;
}

void TOnlineUpdate::Button1Click()
{
    // Declared first so that it covers the whole run; it must stay a named object, as a temporary
    // would restore the old proxy at once.
    const Updateproxy proxy;
    Button1->setEnabled(false);
    Timer1->stop();
    if (DM2 && DM2->tablesysdat && DM2->tablesysdat->active())
        lblInstitut->setText(DM2->tablesysdat->value(QStringLiteral("PruduktschluesselInstitut")).toString());
    Button2->setEnabled(false);
    ProgressTable->setVisible(true);
    // Override cursors are stacked, so this one call needs exactly one restore, on the success
    // path as well as in the handler.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // Returns only when the run is over; until then the display lives from the event handling
        // that the nachrichten call-back allows.
        const Updateergebnis ergebnis
            = Updatelauf(umgebung, anzeige()).ausfuehren(checkwertpapierdatenbank->isChecked());
        if (ergebnis.neueProgrammversion)
            pw().keinesicherung = true;
        QApplication::restoreOverrideCursor();
        ProgressTable->setVisible(false);
        Button2->setEnabled(true);
        // Started only after a run without an exception: the dialog then closes after five
        // seconds. After an exception it stays open with its log until the user closes it.
        Timer2->start();
    } catch (const std::exception &fehler) {
        QApplication::restoreOverrideCursor();
        Button2->setEnabled(true);
        meldungen().error(fehlertext(fehler));
    }
}
