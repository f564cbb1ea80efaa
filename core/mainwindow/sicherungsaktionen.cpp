/*
 * Runs the commands for repairing and copying the database file and for saving and restoring
 * archives and reports as cabinet files. Sicherungsaktionen sets the order of steps and shows the
 * messages, the functions in datensicherung do the file work, and Sicherungsfenster stands between
 * them and the main window. Repair and copy take the database file out of use: both disconnect
 * first and connect again afterwards, also after a caught failure. The cabinet commands leave the
 * connection alone.
 */
#include "core/mainwindow/sicherungsaktionen.h"

#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/form1.h"
#include "core/mainwindow/progressform.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"

#include <QApplication>
#include <QFileDialog>

using kalvero::Clock;

namespace {

// Passes each call on to the global main window, data module or log. The globals are looked up at
// the call and not stored, so the object may be created before them.
class Form1Sicherungsfenster : public Sicherungsfenster
{
public:
    void status(const QString &text) override
    {
        Form1->status(text);
    }
    void fortschritt(int position) override
    {
        Form1->fortschritt(position);
    }
    void fortschrittVerbergen() override
    {
        Form1->fortschrittVerbergen();
    }
    void sanduhr(bool an) override
    {
        Form1->sanduhr(an);
    }
    void nachrichtenVerarbeiten() override
    {
        Form1->nachrichtenVerarbeiten();
    }
    void trennen() override
    {
        Form1->Datenbanktrennen();
    }
    void verbinden() override
    {
        Form1->Datenbankverbinden();
    }
    QString speicherdateiWaehlen(const QString &vorschlag) override
    {
        // A cancelled dialog returns an empty string, which the callers take as the wish to stop.
        return QFileDialog::getSaveFileName(
            Form1, QStringLiteral("Datensicherung"), vorschlag, QStringLiteral("Datenbank-Dateien (*.db)"));
    }
    QString cabinetWaehlen(const QString &ordner) override
    {
        return QFileDialog::getOpenFileName(Form1, QStringLiteral("Sicherungsdatei öffnen"), ordner,
            QStringLiteral("Archiv-Dateien (*.cab)"));
    }
    kalvero::db::Connection *hauptverbindung() override
    {
        // Null without a data module; the repair then skips the maintenance step.
        return DM2 ? DM2->ADOConnection1.get() : nullptr;
    }
    void dbrepSchreiben(const QDateTime &zeit) override
    {
        auto &sysdat = *DM2->tablesysdat;
        // Editing needs an open settings row, so the repair calls this only after connecting
        // again.
        sysdat.edit();
        sysdat.field(QStringLiteral("DBREP")).setValue(zeit);
        sysdat.post();
    }
    void protokoll(const QString &text) override
    {
        if (GF)
            GF->writelogentry(text);
    }
};

// The wait cursor for the length of a step, also when it throws.
class Sanduhrzeit
{
public:
    explicit Sanduhrzeit(VerbindungsAnzeige &anzeige)
        : m_anzeige(anzeige)
    {
        m_anzeige.sanduhr(true);
    }
    ~Sanduhrzeit()
    {
        m_anzeige.sanduhr(false);
    }
    // A copy would switch the wait cursor off a second time, and too early.
    Sanduhrzeit(const Sanduhrzeit &) = delete;
    Sanduhrzeit &operator=(const Sanduhrzeit &) = delete;

private:
    VerbindungsAnzeige &m_anzeige;
};

} // namespace

Sicherungsfenster &hauptfensterSicherung()
{
    // Created at the first call and kept until the program ends, so the returned reference can be
    // held for the whole run.
    static Form1Sicherungsfenster fenster;
    return fenster;
}

Sicherungsaktionen::Sicherungsaktionen(Sicherungsfenster &fenster, const Programmwerte &werte)
    : m_fenster(fenster)
    , m_werte(werte)
{ }

// True only after a repair that went through. A PostgreSQL database and a failed repair both give
// false, the first before anything is disconnected.
bool Sicherungsaktionen::ActDatenbankreparaturExecute()
{
    if (m_werte.sqldb) {
        meldungen().information(QStringLiteral("Die Datenbankreparatur ist für PostgreSQL-Datenbanken nicht "
                                               "erforderlich, Aktion wird abgebrochen"));
        return false;
    }
    const QString datei = m_werte.datenpfad + QStringLiteral("persdat.db");
    const auto status = [this](const QString &text) {
        // Also handed to the repair as its callback. The repair blocks the event loop, so the text
        // becomes visible only because pending events are handled here; their handlers run while
        // the database is disconnected.
        m_fenster.status(text);
        m_fenster.nachrichtenVerarbeiten();
    };
    {
        // The enclosing block limits the wait cursor to the repair: after a success it is gone
        // before the database is connected again.
        Sanduhrzeit sanduhr(m_fenster);
        m_fenster.trennen();
        m_fenster.fortschritt(6);
        status(QStringLiteral("Datenbank wurde getrennt"));
        // One time for both file names, so that the two belong together even if the clock moves on
        // between the calls.
        const QDateTime jetzt = Clock::now();
        try {
            datensicherung::datenbankdateiReparieren(datei,
                datensicherung::reparaturkopie(m_werte.programmpfad, jetzt),
                datensicherung::vorRepDatei(m_werte.datenpfad, jetzt), status);
        } catch (const std::exception &fehler) {
            // The database is as it was: work goes on with it.
            m_fenster.fortschrittVerbergen();
            const QString text = fehlertext(fehler);
            status(QString());
            m_fenster.protokoll(QStringLiteral("Datenbankreparatur abgebrochen: ") + text);
            // Missing exclusive access is recognised by comparing the text, so whoever throws it
            // must use the same function for the message. That text stands alone; other errors
            // follow the general sentence after a blank line.
            meldungen().error(text == datensicherung::keinExklusiverZugriffText()
                    ? text
                    : datensicherung::reparaturNichtMoeglichText() + QStringLiteral("\n\n") + text);
            // The early return skips the connect below, so this path needs its own.
            m_fenster.verbinden();
            return false;
        }
        status(QStringLiteral("Datenbankreparatur erfolgreich ausgeführt"));
    }
    m_fenster.verbinden();
    // The maintenance works through the live connection and therefore has to come after verbinden.
    if (kalvero::db::Connection *db = m_fenster.hauptverbindung())
        datensicherung::Datenbankpflege(*db, [this](const QString &text) { m_fenster.protokoll(text); });
    m_fenster.fortschrittVerbergen();
    // Takes the time anew, so the row holds the end of the repair and not the moment used in the
    // file names.
    m_fenster.dbrepSchreiben(Clock::now());
    return true;
}

void Sicherungsaktionen::ActDatensicherungExecute()
{
    if (m_werte.sqldb) {
        meldungen().information(
            QStringLiteral("Die Datenbanksicherung steht für PostgreSQL-Datenbanken nicht zur "
                           "Verfügung, bitte richten Sie OstrelSQLBackup ein"));
        return;
    }
    // Disconnected before the file dialog opens, so the program stays without a database while the
    // user chooses.
    m_fenster.trennen();
    try {
        const QString ziel
            = m_fenster.speicherdateiWaehlen(m_werte.programmpfad + QStringLiteral("Datenkopie.db"));
        // Cancelling skips the copy only; the steps at the end still connect again.
        if (!ziel.isEmpty()) {
            Sanduhrzeit sanduhr(m_fenster);
            const QString meldung
                = datensicherung::datenbankKopieren(m_werte.datenpfad + QStringLiteral("persdat.db"), ziel);
            meldungen().information(meldung);
        }
    } catch (const std::exception &fehler) {
        // The error ends here and is not passed on, so that control reaches verbinden below.
        meldungen().error(fehlertext(fehler));
    }
    m_fenster.nachrichtenVerarbeiten();
    m_fenster.verbinden();
}

void Sicherungsaktionen::cabinetSichern(const datensicherung::Cabinetsicherung &sicherung)
{
    Tprogressform fortschritt(QStringLiteral("angelegte Sicherungsdatei: ") + sicherung.cabinet, Form1);
    // Shown without a loop of its own, so the backup starts at once. If sichern throws, the error
    // goes on to the caller and the window disappears with its destructor.
    fortschritt.show();
    const QString meldung = datensicherung::sichern(
        sicherung, [&fortschritt](int prozent) { fortschritt.setPosition(prozent); });
    // Closed before the message, since this window stays on top and could cover it.
    fortschritt.close();
    meldungen().information(meldung);
}

void Sicherungsaktionen::cabinetWiederherstellen(const datensicherung::Cabinetsicherung &sicherung)
{
    const QString gewaehlt = m_fenster.cabinetWaehlen(m_werte.programmpfad);
    if (gewaehlt.isEmpty())
        return;
    // Checked before the restore starts, against the kind of backup asked for; a file that does
    // not fit ends the command with nothing restored.
    if (!datensicherung::gueltigeSicherungsdatei(sicherung, gewaehlt)) {
        meldungen().error(QStringLiteral("Keine gültige Sicherungsdatei"));
        return;
    }
    Tprogressform fortschritt(QStringLiteral("Sicherungsdatei: ") + gewaehlt, Form1);
    fortschritt.show();
    // Restores from the chosen file, which need not be the one named in sicherung.cabinet.
    const QString meldung = datensicherung::wiederherstellen(
        sicherung, gewaehlt, [&fortschritt](int prozent) { fortschritt.setPosition(prozent); });
    fortschritt.close();
    meldungen().information(meldung);
}

void Sicherungsaktionen::ActSicherungArchiveExecute()
{
    // Saving and restoring build their description from the same call with the same paths, which
    // keeps the two in step; a change to one must be made in the other.
    cabinetSichern(datensicherung::archive(m_werte.programmpfad, m_werte.archivpfad));
}

void Sicherungsaktionen::ActWiederherstellungArchiveExecute()
{
    cabinetWiederherstellen(datensicherung::archive(m_werte.programmpfad, m_werte.archivpfad));
}

void Sicherungsaktionen::actsicherungEigeneberichteExecute()
{
    cabinetSichern(datensicherung::eigeneBerichte(m_werte.programmpfad, m_werte.eigeneberichtepfad));
}

void Sicherungsaktionen::actwiederherstellungEigeneberichteExecute()
{
    cabinetWiederherstellen(datensicherung::eigeneBerichte(m_werte.programmpfad, m_werte.eigeneberichtepfad));
}
