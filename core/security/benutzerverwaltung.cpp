/*
 * Switches user management on and off and connects logins, rights and the dialogs around them.
 * verdrahteBenutzerverwaltung fills the dialog hooks and connects the manager's events; a hook
 * that is not set counts as a cancelled login or simply opens nothing. A successful login arrives
 * as an event, stores the user in the program values and ends in rechteAnwenden, which sets the
 * main window's actions. The switch itself is the field Benutzerverwaltung of tablesysdat, read
 * afresh at each query.
 */
#include "core/security/benutzerverwaltung.h"

#include "core/common/einstellungsini.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/form1.h"
#include "core/mainwindow/hauptaktionen.h"
#include "core/mainwindow/optionen.h"
#include "core/security/anmeldedialog.h"
#include "core/security/passwortaenderung.h"
#include "core/security/politikdialog.h"
#include "core/security/sicherheitsdialog.h"
#include "core/security/sicherheitsmanager.h"
#include "core/start/seams.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

#include <QEvent>
#include <QPushButton>
#include <QSqlRecord>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString &nurMitBenutzerverwaltung()
{
    static const QString text = u"Dieser Menüpunkt funktioniert nur bei aktivierter Benutzerverwaltung"_s;
    return text;
}

kalvero::db::Connection &hauptdatenbank()
{
    return *DM2->ADOConnection1;
}

void sysdatSchalterSetzen(bool an)
{
    // edit() is called only from Browse; a record that is already being edited is used as it is.
    kalvero::db::Dataset &sysdat = *DM2->tablesysdat;
    if (sysdat.state() == kalvero::db::DatasetState::Browse)
        sysdat.edit();
    sysdat.setValue(u"Benutzerverwaltung"_s, an);
}

// Keeps the two switch buttons of the options dialog in step with the field whenever it shows.
class SchalterBeimZeigen : public QObject
{
public:
    SchalterBeimZeigen(QPushButton &an, QPushButton &aus, QObject *eltern)
        : QObject(eltern)
        , m_an(an)
        , m_aus(aus)
    { }

    // The base call returns false, so the dialog still handles the event itself.
    bool eventFilter(QObject *objekt, QEvent *ereignis) override
    {
        if (ereignis->type() == QEvent::Show)
            schalterZeigen(m_an, m_aus, Benutzerverwaltung::eingeschaltet());
        return QObject::eventFilter(objekt, ereignis);
    }

private:
    QPushButton &m_an;
    QPushButton &m_aus;
};

} // namespace

bool Benutzerverwaltung::eingeschaltet()
{
    // The tests run left to right: before the data module exists or the table is open, the answer
    // is off and the field is not touched.
    return DM2 && DM2->tablesysdat->active() && DM2->tablesysdat->field(u"Benutzerverwaltung"_s).asBool();
}

bool Benutzerverwaltung::startanmeldung()
{
    // The manager is activated before the dialog opens, since the dialog checks its logins through
    // it.
    sicherheitsmanager().aktivieren(hauptdatenbank());
    QString letzter;
    if (GF) {
        try {
            letzter = GF->einstellungsini().lesen(einstellung::letzterBenutzer());
        } catch (const std::exception &) {
            // Without the settings file the dialog starts with an empty name.
        }
    }
    return anmeldedialog && anmeldedialog(letzter);
}

void Benutzerverwaltung::ActAbmeldenExecute()
{
    if (!eingeschaltet()) {
        meldungen().information(nurMitBenutzerverwaltung());
        return;
    }
    Sicherheitsmanager &manager = sicherheitsmanager();
    if (!manager.aktiv())
        manager.aktivieren(hauptdatenbank());
    // The old login ends before the dialog opens, so cancelling does not lead back to it; the main
    // window is closed instead.
    manager.abmelden();
    if (anmeldedialog && anmeldedialog(QString()))
        return;
    if (Form1)
        Form1->close();
}

void Benutzerverwaltung::ActBenutzerpasswortaendernExecute()
{
    if (!eingeschaltet()) {
        meldungen().information(nurMitBenutzerverwaltung());
        return;
    }
    const QString benutzer = sicherheitsmanager().aktuellerBenutzer();
    if (benutzer.isEmpty()) {
        meldungen().information(u"Es ist kein Benutzer angemeldet."_s);
        return;
    }
    if (passwortdialog)
        passwortdialog(benutzer);
}

bool Benutzerverwaltung::aktivieren()
{
    sicherheitsmanager().aktivieren(hauptdatenbank());
    // The switch is set only after a login has succeeded. Turning it on without one could leave
    // nobody able to get in.
    if (!anmeldedialog || !anmeldedialog(QString()))
        return false;
    sysdatSchalterSetzen(true);
    return true;
}

bool Benutzerverwaltung::darfVerwalten(const QString &verweigert) const
{
    // While the management is off there is no login to judge by, so everyone may pass; this lets
    // rights be set up before it is switched on.
    if (!eingeschaltet())
        return true;
    if (istAdministrator(hauptdatenbank(), sicherheitsmanager().aktuellerBenutzer()))
        return true;
    meldungen().warning(verweigert);
    return false;
}

void Benutzerverwaltung::deaktivieren()
{
    if (!darfVerwalten(u"Nur ein Benutzer mit dem Recht %1 darf die Benutzerverwaltung ausschalten."_s.arg(
            administratorRecht())))
        return;
    sysdatSchalterSetzen(false);
}

void Benutzerverwaltung::voreinstellungen()
{
    if (!darfVerwalten(
            u"Nur ein Benutzer mit dem Recht %1 darf die Voreinstellungen der Rechte ändern."_s.arg(
                administratorRecht())))
        return;
    if (politikdialog)
        politikdialog();
    // The policies are reloaded before the rights are applied, because rechteAnwenden falls back
    // on the manager's policies when the user's rights cannot be read.
    if (sicherheitsmanager().aktiv()) {
        sicherheitsmanager().politikenNeuLaden(hauptdatenbank());
        rechteAnwenden();
    }
}

void Benutzerverwaltung::benutzerrechte()
{
    if (!darfVerwalten(
            u"Nur ein Benutzer mit dem Recht %1 darf Benutzerrechte ändern."_s.arg(administratorRecht())))
        return;
    if (sicherheitsdialog)
        sicherheitsdialog();
    // Unlike after the policy dialog, the policies are not reloaded; only the action states are
    // worked out again.
    if (sicherheitsmanager().aktiv())
        rechteAnwenden();
}

void Benutzerverwaltung::erfolgreicheAnmeldung(const QString &benutzer)
{
    Programmwerte &werte = pw();
    // Set before the query, so the user name is known even if reading the initials fails.
    werte.angemeldeterbenutzer = benutzer;
    try {
        const auto zeile = hauptdatenbank().firstRowPrepared(
            u"SELECT Personalnummer, Schreibzeichen FROM Personal WHERE LoginName = :benutzer"_s,
            { { u"benutzer"_s, benutzer } });
        if (zeile && !zeile->value(1).toString().isEmpty())
            werte.benutzerschreibzeichen = zeile->value(1).toString();
        if (Form1)
            Form1->timerTerminAlarm->start();
    } catch (const std::exception &) {
        // The initials stay as they were; the login itself has succeeded.
    }
    // Outside the try block, so that the rights also apply when the query has failed.
    rechteAnwenden();
}

void Benutzerverwaltung::fehlgeschlageneAnmeldung()
{
    meldungen().error(u"Anmeldung fehlgeschlagen!"_s);
}

void Benutzerverwaltung::deaktivierteAnmeldung(const QString &benutzer)
{
    meldungen().error(benutzer + u" ist ein deaktivierter Benutzer."_s);
}

void Benutzerverwaltung::rechteAnwenden()
{
    if (!Form1 || !DM2)
        return;
    QHash<QString, Aktionszustand> zustaende;
    try {
        zustaende = sicherheitsmanager().zustaendeDesBenutzers(hauptdatenbank());
    } catch (const std::exception &) {
        // Rights that cannot be read restrict everything a policy names, rather than nothing.
        zustaende = aktionszustaende(sicherheitsmanager().politiken(), {});
    }
    // zustaende is keyed by action name, and the first function turns such a name into the main
    // window's action.
    aktionszustaendeAnwenden(
        zustaende, [](const QString &name) { return Form1->aktion(name); }, Form1->ActionManager1().alle());
}

Benutzerverwaltung &benutzerverwaltung()
{
    static Benutzerverwaltung verwaltung;
    return verwaltung;
}

void schalterZeigen(QPushButton &aktivieren, QPushButton &deaktivieren, bool eingeschaltet)
{
    aktivieren.setEnabled(!eingeschaltet);
    deaktivieren.setEnabled(eingeschaltet);
}

void verdrahteBenutzerverwaltung()
{
    Benutzerverwaltung &verwaltung = benutzerverwaltung();
    Sicherheitsmanager &manager = sicherheitsmanager();
    // The manager lives for the whole run: its events are connected once.
    static const bool verbunden = [&] {
        // A second connection would show the message of a failed login twice, which the static
        // guard prevents when this function is called again. The hooks below are just replaced.
        QObject::connect(&manager, &Sicherheitsmanager::erfolgreicheAnmeldung, &manager,
            [](const QString &benutzer) { benutzerverwaltung().erfolgreicheAnmeldung(benutzer); });
        QObject::connect(&manager, &Sicherheitsmanager::fehlgeschlageneAnmeldung, &manager,
            &Benutzerverwaltung::fehlgeschlageneAnmeldung);
        QObject::connect(&manager, &Sicherheitsmanager::deaktivierteAnmeldung, &manager,
            &Benutzerverwaltung::deaktivierteAnmeldung);
        return true;
    }();
    Q_UNUSED(verbunden);

    // DM2 and Form1 are read when the hook is called, not when it is set, so the wiring may run
    // before they exist.
    verwaltung.anmeldedialog = [](const QString &vorgabe) {
        TAnmeldedialog dialog(sicherheitsmanager(), DM2->ADOConnection1, vorgabe, Form1);
        return dialog.exec() == QDialog::Accepted;
    };
    verwaltung.passwortdialog = [](const QString &benutzer) {
        TPasswortaenderung dialog(DM2->ADOConnection1, benutzer, Form1);
        dialog.exec();
    };
    verwaltung.sicherheitsdialog = [] {
        // The options dialog is the parent if it exists, so that this dialog stays above it;
        // otherwise the main window is.
        TSicherheitsdialog dialog(DM2->ADOConnection1, Optionen ? static_cast<QWidget *>(Optionen) : Form1);
        dialog.exec();
    };
    verwaltung.politikdialog = [] {
        if (!Form1)
            return;
        TPolitikdialog dialog(DM2->ADOConnection1, hauptfensterPolitikname(), Form1->ActionManager1().alle(),
            Optionen ? static_cast<QWidget *>(Optionen) : Form1);
        dialog.exec();
    };
    seams().anmeldung = [&verwaltung] { return verwaltung.startanmeldung(); };
}

void benutzerverwaltungKnoepfeVerbinden(QPushButton &aktivieren, QPushButton &deaktivieren,
    QPushButton &voreinstellungenKnopf, QPushButton &rechteKnopf, QWidget &dialog)
{
    // The lambda is copied into the slots but holds references to the buttons, so these must live
    // as long as the dialog, whose end cuts the connections.
    const auto schalter = [&aktivieren, &deaktivieren] {
        schalterZeigen(aktivieren, deaktivieren, Benutzerverwaltung::eingeschaltet());
    };
    QObject::connect(&aktivieren, &QPushButton::clicked, &dialog, [schalter] {
        mitFehlermeldung([] { benutzerverwaltung().aktivieren(); });
        // The buttons are set after the attempt from the field itself, so a cancelled login leaves
        // them as they were.
        schalter();
    });
    QObject::connect(&deaktivieren, &QPushButton::clicked, &dialog, [schalter] {
        mitFehlermeldung([] { benutzerverwaltung().deaktivieren(); });
        schalter();
    });
    QObject::connect(&voreinstellungenKnopf, &QPushButton::clicked, &dialog,
        [] { mitFehlermeldung([] { benutzerverwaltung().voreinstellungen(); }); });
    QObject::connect(&rechteKnopf, &QPushButton::clicked, &dialog,
        [] { mitFehlermeldung([] { benutzerverwaltung().benutzerrechte(); }); });
    // The filter is a child of the dialog and is deleted with it.
    dialog.installEventFilter(new SchalterBeimZeigen(aktivieren, deaktivieren, &dialog));
}
