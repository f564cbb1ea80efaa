/*
 * Gathers the updater's environment from the installation settings and runs the update inside a
 * window. The first showEvent schedules Timer1Timer, which creates the Updaterlauf and runs it on
 * the GUI thread, while log lines and progress come back through lambdas. If the main program
 * still runs afterwards, a timer calls wartenPruefen until it has ended or the deadline passes.
 * The window closes once the start was attempted, and otherwise stays open with its log.
 */
#include "updater/updaterfenster.h"

#include "platform/app/installationsettings.h"
#include "platform/app/paths.h"
#include "platform/app/runonceguard.h"
#include "platform/net/makerhost.h"
#include "platform/net/signeddescription.h"
#include "updater/downloadfortschritt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>

Updaterumgebung installierteUpdaterumgebung()
{
    const QString einstellungen = kalvero::programFolder();
    Updaterumgebung umgebung;
    umgebung.programmpfad = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    umgebung.hostbasis = kalvero::net::makerHostBase(einstellungen, QStringLiteral("HostMarke"));
    umgebung.schluessel
        = kalvero::net::publicKeyFromSetting(kalvero::InstallationSettings(einstellungen)
                                                 .value(QString::fromLatin1(kalvero::net::updateKeySetting)));
    umgebung.starten = [](const QString &programm, const QString &ordner) {
        return QProcess::startDetached(programm, {}, ordner);
    };
    umgebung.laeuftNoch = [] { return kalvero::RunOnceGuard::heldElsewhere(updaterProgramm); };
    return umgebung;
}

// Members initialise in declaration order: programmpfad and fromurl come before m_umgebung in the
// class and must stay there, because they read umgebung before std::move empties it.
TUpdaterFenster::TUpdaterFenster(Updaterumgebung umgebung, QWidget *parent)
    : QWidget(parent)
    , programmpfad(umgebung.programmpfad)
    , fromurl(updaterAdresse(umgebung.hostbasis))
    , lblProgrammpfad(new QLabel(QStringLiteral("Programmpfad: ") + programmpfad))
    , lblDownload(new QLabel(QStringLiteral("Download: ") + fromurl))
    , Memo1(new QPlainTextEdit)
    , Downloadfortschritt(new TDownloadfortschritt)
    , m_umgebung(std::move(umgebung))
    , m_warten(new QTimer(this))
{
    m_warten->setInterval(500);
    connect(m_warten, &QTimer::timeout, this, &TUpdaterFenster::wartenPruefen);
    setWindowTitle(QStringLiteral("OstrelUpdater"));
    Memo1->setReadOnly(true);
    Memo1->clear();
    auto *spalten = new QVBoxLayout(this);
    spalten->addWidget(lblProgrammpfad);
    spalten->addWidget(lblDownload);
    spalten->addWidget(Memo1, 1);
    spalten->addWidget(Downloadfortschritt);
    Downloadfortschritt->setVisible(false);
    resize(640, 360);
}

void TUpdaterFenster::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events come again, for example when a minimised window is restored; the flag lets the
    // update run once.
    if (m_gezeigt)
        return;
    m_gezeigt = true;
    // The steps run a second later, so the window is on screen while they run.
    QTimer::singleShot(1000, this, &TUpdaterFenster::Timer1Timer);
}

void TUpdaterFenster::Timer1Timer()
{
    Updaterumgebung umgebung = m_umgebung;
    // Shared, because the clock must outlive this method inside the stored callback and be the
    // same one in each copy of it.
    auto uhr = std::make_shared<QElapsedTimer>();
    umgebung.fortschritt = [this, uhr](qint64 empfangen, qint64 gesamt) {
        // The first report starts the clock, so the time spent fetching the description does not
        // lower the displayed rate.
        if (!Downloadfortschritt->isVisible()) {
            uhr->start();
            Downloadfortschritt->setVisible(true);
        }
        Downloadfortschritt->zeigen(cabfile, downloadstand(empfangen, gesamt, uhr->elapsed()));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    m_lauf = std::make_unique<Updaterlauf>(umgebung, [this](const QString &zeile) {
        Memo1->appendPlainText(zeile);
        // ausfuehren does not return to the event loop before it is done, so repaints are handled
        // here; key presses and clicks stay queued.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
    const bool entpackt = m_lauf->ausfuehren();
    Downloadfortschritt->setVisible(false);
    if (!entpackt)
        return;
    if (!m_lauf->wartet()) {
        close();
        return;
    }
    // The deadline counts from the end of unpacking, so download time does not shorten it.
    m_frist.setRemainingTime(wartefristMs);
    m_warten->start();
}

void TUpdaterFenster::wartenPruefen()
{
    if (!m_lauf)
        return;
    // Asked before the deadline, so a program that ends just as the time runs out is still
    // followed by the new version.
    if (m_lauf->startenWennBeendet()) {
        m_warten->stop();
        close();
    } else if (m_frist.hasExpired()) {
        // The window stays open with the line that says why nothing was started.
        m_warten->stop();
        m_lauf->wartenAufgeben();
    }
}
