/*
 * Links the due-appointment rules to the pop-up window. tick() reads the due rows, turns them into
 * HTML messages and shows them; a clicked link comes back as a signal to AlertWindow1AnchorClick,
 * which changes the alarm in the database or opens a window. Apart from that, sprungStarten()
 * starts a short timer whose timeout opens the appointment named in pw().sprungtermin, so that
 * field has to be filled before the timer fires. Database errors end in a message to the user and
 * leave the object usable.
 */
#include "core/reminders/terminerinnerung.h"

#include "core/common/eingabedialog.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/form1.h"
#include "core/reminders/erinnerungsfenster.h"
#include "core/reminders/erinnerungsregeln.h"
#include "correspondence/einzeltermin.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

std::optional<QString> verzoegerungImDialog()
{
    // No GF means no dialog to ask with; the caller treats this like a cancel and leaves the alarm
    // as it is.
    if (!GF)
        return std::nullopt;
    TEingabedialog &dialog = GF->AdvInputTaskDialog1();
    dialog.setTitle(u"Erinnerung verschieben"_s);
    dialog.setInstruction(u"In wieviel Minuten möchten Sie an den Termin erneut erinnert werden?"_s);
    dialog.setContent(u"Minimalwert ist 1, Maximalwert ist 1440"_s);
    dialog.setInputText(u"10"_s);
    if (dialog.execute() != TEingabedialog::ok)
        return std::nullopt;
    // Handed back as typed: the dialog only announces the limits, verzoegerungAus() enforces them.
    return dialog.inputText();
}

// Looked up afresh for each use and null while the data module or its connection does not exist,
// so callers test the result first.
kalvero::db::Connection *hauptdatenbank()
{
    return DM2 && DM2->ADOConnection1 ? DM2->ADOConnection1.get() : nullptr;
}

} // namespace

Terminerinnerung::Terminerinnerung(QObject *parent)
    : QObject(parent)
    , timerspringezutermin(new QTimer(this))
    , terminOeffnen([](const QString &uid) { einzelterminOeffnen(uid, Form1); })
    , verzoegerungFragen(verzoegerungImDialog)
{
    timerspringezutermin->setInterval(250);
    connect(timerspringezutermin, &QTimer::timeout, this, &Terminerinnerung::timerspringezuterminTimer);
    // The pop-up is a window of its own and must go before the application's widgets are torn
    // down; this object itself is deleted only after that, with the application's children.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_fenster.reset(); });
}

Terminerinnerung::~Terminerinnerung() = default;

// Creates the window at first use and connects its click signal in the same step, so further calls
// do not connect it twice.
TErinnerungsfenster &Terminerinnerung::fenster()
{
    if (!m_fenster) {
        m_fenster = std::make_unique<TErinnerungsfenster>();
        connect(m_fenster.get(), &TErinnerungsfenster::ankerGeklickt, this,
            &Terminerinnerung::AlertWindow1AnchorClick);
    }
    return *m_fenster;
}

void Terminerinnerung::tick()
{
    TErinnerungsfenster &popup = fenster();
    // Hidden before the checks below, so the previous pop-up also goes away when reminders are
    // switched off, the database is missing or nothing is due.
    popup.hide();
    kalvero::db::Connection *db = hauptdatenbank();
    if (!pw().hinweisfenstertermine || !db)
        return;
    // One moment serves both the query and the messages, so a tick that runs across midnight
    // cannot mix two dates.
    const QDateTime jetzt = kalvero::Clock::now();
    try {
        popup.setzeAnzeigedauer(50000);
        popup.setzeAutomatischAusblenden(true);
        // One read per tick: the due rows themselves tell whether there is anything to show.
        const QList<Erinnerung> faellig = faelligeErinnerungen(*db, jetzt);
        if (faellig.isEmpty())
            return;
        // Emptied first because due appointments come back on later ticks and would otherwise pile
        // up. An exception while filling returns before anzeigen(), so a partly filled pop-up
        // stays hidden.
        popup.leeren();
        for (const Erinnerung &e : faellig)
            popup.hinzufuegen(erinnerungHtml(e, jetzt.date()));
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
        return;
    }
    popup.anzeigen();
}

// Actions that change the alarm leave the switch with break and have their message removed at the
// end; those that only open something return and keep it.
void Terminerinnerung::AlertWindow1AnchorClick(const QString &anker, int index)
{
    using Art = Linkaktion::Art;
    const Linkaktion aktion = linkAuswerten(anker);
    kalvero::db::Connection *db = hauptdatenbank();
    try {
        switch (aktion.art) {
        case Art::Keine:
            return;
        case Art::NichtMehrErinnern:
            if (!db)
                return;
            erinnerungBeenden(*db, aktion.wert);
            break;
        case Art::SpaeterErinnern: {
            const std::optional<QString> eingabe = verzoegerungFragen ? verzoegerungFragen() : std::nullopt;
            // For example "10" moves the alarm to 10 minutes from now, while "0" or "1441" gives
            // nothing, and the message stays without any change.
            const std::optional<int> minuten = eingabe ? verzoegerungAus(*eingabe) : std::nullopt;
            if (!minuten || !db)
                return;
            erinnerungverschieben(*db, aktion.wert, *minuten, kalvero::Clock::now());
            break;
        }
        case Art::KontaktOeffnen:
            // The reference stays set even if the contact action is missing or disabled.
            pw().aktuelleReferenz = aktion.wert;
            if (Form1) {
                QAction *kontakte = Form1->aktion(u"ActKontaktverwaltung"_s);
                if (kontakte && kontakte->isEnabled())
                    kontakte->trigger();
            }
            return;
        case Art::TerminBearbeiten:
            if (terminOeffnen)
                terminOeffnen(aktion.wert);
            return;
        }
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
        return;
    }
    // Reached only when the database call returned without an exception, so after a failed write
    // the message remains and can be clicked again.
    fenster().loeschen(index);
    fenster().zeigeMeldung(0);
}

void Terminerinnerung::sprungStarten()
{
    // Starting a running timer restarts its wait, so two calls within 250 ms lead to one opening.
    timerspringezutermin->start();
}

void Terminerinnerung::timerspringezuterminTimer()
{
    // A QTimer repeats by default; without this stop it would fire again every 250 ms, even while
    // the opened window is running its own event loop.
    timerspringezutermin->stop();
    // Taken out and cleared before opening, so a jump requested while the appointment is open is
    // not wiped afterwards.
    const QString uid = pw().sprungtermin;
    pw().sprungtermin.clear();
    if (terminOeffnen)
        terminOeffnen(uid);
}

Terminerinnerung &terminerinnerung()
{
    // Belongs to the application, so its timers and pop-up end with it.
    static QPointer<Terminerinnerung> instanz;
    // The QPointer turns null when the application deletes the object, so a later call creates a
    // new one instead of using a dangling pointer.
    if (!instanz)
        instanz = new Terminerinnerung(QCoreApplication::instance());
    return *instanz;
}
