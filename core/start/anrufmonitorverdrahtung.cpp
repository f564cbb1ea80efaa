/*
 * Connects the program and the call monitor in both directions over local sockets. Dial requests
 * go out through an Anrufmonitor, which is handed monitorStarten to start the monitor; requests to
 * open a contact come in through an Anrufmonitorempfang and end in kontaktAusAnrufmonitor. Both
 * objects belong to one parent, so deleting it ends the whole link.
 */
#include "core/start/anrufmonitorverdrahtung.h"

#include "core/common/anrufmonitor.h"
#include "core/common/einstellungsini.h"
#include "core/common/gf.h"
#include "core/common/programmwerte.h"
#include "core/mainwindow/form1.h"
#include "core/start/seams.h"
#include "correspondence/anrufe/anrufregeln.h"
#include "platform/app/privatesocket.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>

namespace {

Anrufmonitorbefehl eingestellterBefehl()
{
    const QString einstellung = GF ? GF->einstellungsini().lesen(einstellung::anrufmonitorbefehl()) : QString();
    return anrufmonitorbefehl(einstellung, pw().programmpfad);
}

// Starts the monitor when it may be started and is not running yet.
bool monitorStarten()
{
    const Anrufmonitorbefehl befehl = eingestellterBefehl();
    // An answer on the socket means a monitor is already running; this counts as success and no
    // second one is started.
    if (kalvero::privateSocketAnswers(anrufmonitorSocket()))
        return true;
    return anrufmonitorStartbar(befehl, pw().programmpfad) && anrufmonitorStarten(befehl, pw().programmpfad);
}

} // namespace

void kontaktAusAnrufmonitor(const QString &referenz)
{
    // Set before the trigger so that the opened window finds it; it stays set when the command is
    // disabled.
    pw().aktuelleReferenz = referenz;
    QAction *kontakte = Form1 ? Form1->aktion(QStringLiteral("ActKontaktverwaltung")) : nullptr;
    if (kontakte && kontakte->isEnabled())
        kontakte->trigger();
}

void verdrahteAnrufmonitor(StartSeams &s)
{
    // One link for the run; wiring again (a new start in the same process) replaces it, and
    // the old one gives up the main program's socket first.
    static QPointer<QObject> link;
    // Empty on the first call, where delete does nothing. The QPointer also clears itself when the
    // application destroys the link.
    delete link;
    link = new QObject(QCoreApplication::instance());
    s.anrufmonitorStarten = [] { monitorStarten(); };
    auto *monitor = new Anrufmonitor({ anrufmonitorSocket(), monitorStarten, 5000, 5000 }, link);
    // The handler can outlive the monitor; the QPointer then makes it return false.
    setzeWaehlauftrag([monitor = QPointer<Anrufmonitor>(monitor)](const QString &Kundennummer, const QString &Rufnummer) {
        return monitor && monitor->waehlen(Kundennummer, Rufnummer, [](bool angenommen) {
            if (!angenommen && GF)
                GF->writelogentry(QStringLiteral("Der Anrufmonitor hat den Wählauftrag nicht angenommen."));
        });
    });
    auto *empfang = new Anrufmonitorempfang(kontaktAusAnrufmonitor, link);
    // A failure is only logged, and start-up goes on.
    if (!empfang->lauschen(hauptprogrammSocket()) && GF)
        GF->writelogentry(QStringLiteral("Der Anschluss für den Anrufmonitor konnte nicht eingerichtet werden."));
}
