/*
 * Connects the mail windows to the rest of the program. verdrahteMail() registers one factory per
 * window class and hands the report output a way into the mail editor; the windows receive their
 * database, paths and callbacks from here instead of reaching for the globals themselves. The
 * factories read DM2 and pw() when a window is made, so registration can come before these are
 * filled, but DM2 must exist by the time a window opens. Mails from reports and contacts go
 * through Form1's new-editor command and are filled in afterwards.
 */
#include "mail/mailverdrahtung.h"

#include "contacts/ergebnisschnellsuche.h"
#include "core/common/gf.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/fensterregister.h"
#include "core/mainwindow/form1.h"
#include "core/organisation/datensatzleiste.h"
#include "core/report/berichtsausgabe.h"
#include "core/report/berichtsnamen.h"
#include "core/report/mailuebergabe.h"
#include "mail/emailclient.h"
#include "mail/emailleser.h"
#include "mail/formularsammlung.h"
#include "mail/listenfenster.h"
#include "mail/mailfrmmessageeditor.h"
#include "mail/mailversand.h"
#include "mail/newsletter.h"
#include "mail/serienbrieftexte.h"
#include "mail/verteilerlisten.h"
#include "mail/zentraleablage.h"
#include "platform/db/dataset.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

void mitDesktopOeffnen(const QString &pfad)
{
    // pfad is a plain local path; fromLocalFile() keeps characters such as "#" as part of the file
    // name, where parsing it as a URL would cut there.
    QDesktopServices::openUrl(QUrl::fromLocalFile(pfad));
}

void hilfeOeffnen(const QString &seite)
{
    if (GF)
        GF->hilfeaufruf(seite);
}

// The paths are copied into the environment, so an open editor keeps those it was made with; a
// later change reaches the next editor.
Tmailfrmmessageeditor *neuerEditor(QWidget *besitzer)
{
    Tmailfrmmessageeditor::Umgebung umgebung;
    umgebung.db = DM2->ADOConnection1;
    umgebung.programmpfad = pw().programmpfad;
    umgebung.archivpfad = pw().archivpfad;
    umgebung.ablagedbpfad = pw().ablagedbpfad;
    umgebung.fensterOeffnen = [](const QString &klasse, QWidget *eigner) {
        // klasse is the name a window was registered under; the calling editor's widget is passed
        // on as owner of the modal window.
        fensterregister().oeffnen(klasse, Lebensdauer::Modal, eigner);
    };
    umgebung.dateiOeffnen = mitDesktopOeffnen;
    umgebung.adresseOeffnen = [](const QUrl &adresse) { QDesktopServices::openUrl(adresse); };
    return new Tmailfrmmessageeditor(std::move(umgebung), besitzer);
}

// A new editor with the subject and one file attached; none when mail goes through the desktop.
Tmailfrmmessageeditor *editorMitAnhang(
    const QString &betreff, const QString &datei, const QString &anzeigename)
{
    // The cast also passes a null result through, so a missing main window, no editor and a widget
    // of another class all end in the null return below.
    auto *editor = Form1 ? qobject_cast<Tmailfrmmessageeditor *>(Form1->neuerMailEditor()) : nullptr;
    if (!editor)
        return nullptr;
    editor->edtSubject->setText(betreff);
    editor->lvFiles->anlageHinzufuegen(datei);
    // Item 0 is the file just added, as long as the new editor starts with an empty list. Only the
    // shown name in column 1 changes; the caption keeps the full path, which pfade() returns. With
    // an empty anzeigename the file's own name stays.
    if (auto *zeile = editor->lvFiles->topLevelItem(0); zeile && !anzeigename.isEmpty())
        zeile->setText(1, anzeigename);
    return editor;
}

// The report's PDF goes into a new editor; false when mail goes through the desktop.
bool berichtImEditor(const Berichtsmail &nachricht)
{
    auto *editor = editorMitAnhang(nachricht.betreff, nachricht.anhang, nachricht.anhangAnzeigename);
    if (!editor)
        return false;
    editor->edtTO->setText(nachricht.empfaenger);
    editor->textEinfuegen(nachricht.text);
    return true;
}

// Builds the reader's environment afresh for each reader, so every one starts with the current
// paths and user.
Leserumgebung leserumgebung()
{
    Leserumgebung umgebung;
    umgebung.db = DM2->ADOConnection1;
    umgebung.programmpfad = pw().programmpfad;
    umgebung.archivpfad = pw().archivpfad;
    umgebung.arbeitsordner = mailarbeitsordner();
    umgebung.benutzerschreibzeichen = pw().benutzerschreibzeichen;
    umgebung.neuerEditor = [] {
        return Form1 ? qobject_cast<Tmailfrmmessageeditor *>(Form1->neuerMailEditor()) : nullptr;
    };
    umgebung.kontaktOeffnen = [](const QString &referenz) {
        if (!Form1 || referenz.isEmpty())
            return;
        // The command takes no argument, so the contact number must be in pw() before it runs.
        pw().aktuelleReferenz = referenz;
        Form1->ActKontaktverwaltungExecute();
    };
    umgebung.kontaktSuchen = [](const QString &text) {
        kalvero::db::Dataset *treffer = schnellsucheTreffer(u"SucheAdressen"_s,
            { u"Nachname"_s, u"Kundennummer"_s, u"Vorname"_s, u"Namenzeile2"_s, u"NachnameLebenspartner"_s }, text);
        // Without a hit the result is an empty number, which kontaktOeffnen above ignores.
        return treffer ? treffer->value(u"Referenz"_s).toString() : QString();
    };
    umgebung.dateiOeffnen = mitDesktopOeffnen;
    umgebung.adresseOeffnen = [](const QUrl &adresse) { QDesktopServices::openUrl(adresse); };
    umgebung.speichernUnter = [](const QString &vorschlag) {
        // The filter offers just the suggestion's last ending: "brief.neu.pdf" gives "*.pdf". The
        // name is joined directly to programmpfad, which must therefore end with a separator.
        // Cancelling the dialog returns an empty string.
        const QString endung = QFileInfo(vorschlag).suffix();
        return QFileDialog::getSaveFileName(nullptr, {}, pw().programmpfad + vorschlag, u"kalvero (*.%1)"_s.arg(endung));
    };
    umgebung.hilfe = hilfeOeffnen;
    umgebung.drucken = [](const QString &kopf, const QString &text) {
        if (!GF)
            return;
        // The report context is shared and BerichtsDruck() takes no arguments, so name, data and
        // both variables must be set before the call.
        Berichtskontext &kontext = GF->berichte().kontext;
        kontext.berichtsname = berichtsnamen::email;
        kontext.setBerichtsdaten(1, DM2 ? DM2->tablesysdat : nullptr);
        kontext.setBerichtsvariable(1, kopf);
        kontext.setBerichtsvariable(2, text);
        GF->berichte().BerichtsDruck();
    };
    umgebung.eingangGeaendert = [] {
        // Reloads the inbox when a client window is found; without one the cast gives null and
        // nothing is done.
        if (auto *client = qobject_cast<TEmailClient *>(fensterregister().fenster(u"TEmailClient"_s)))
            TDatensatzleiste::ausfuehren([client] { client->eingangLaden(); });
    };
    return umgebung;
}

QWidget *neuerClient(QWidget *besitzer)
{
    Clientumgebung umgebung;
    umgebung.db = DM2->ADOConnection1;
    umgebung.programmpfad = pw().programmpfad;
    // Window and mail retrieval share one connection; the store's path and password are fixed when
    // the client is made.
    umgebung.abholung.db = DM2->ADOConnection1;
    umgebung.abholung.ablagedbpfad = pw().ablagedbpfad;
    umgebung.abholung.ablagepasswort = ablagepasswort(pw().programmpfad);
    umgebung.neueMail = [](QWidget *) {
        if (Form1)
            Form1->neuerMailEditor();
    };
    umgebung.leserOeffnen = [](const QString &tabelle, const QString &id, QWidget *eigner) {
        // pw() is kept in step with the reader being opened, although the reader gets table and ID
        // directly. It is created past the window register, so each call makes a further reader,
        // and show() does not wait for it to close.
        pw().mailtabelle = tabelle;
        pw().mailid = id;
        (new Temailreader(leserumgebung(), tabelle, id, eigner))->show();
    };
    umgebung.hilfe = hilfeOeffnen;
    return new TEmailClient(std::move(umgebung), besitzer);
}

} // namespace

bool kontaktmailMitAnhang(
    const QString &referenz, const QString &betreff, const QString &datei, const QString &anzeigename)
{
    auto *editor = editorMitAnhang(betreff, datei, anzeigename);
    if (!editor)
        return false;
    // The contact is set last, on an editor that already has subject and attachment; without an
    // editor nothing is changed and the caller gets false.
    editor->kontaktSetzen(referenz);
    return true;
}

void mailingOeffnen(int art, const QString &bezeichnung)
{
    // 1 means mail merge and 2 newsletter; another value returns without touching a window.
    const bool serienbrief = art == 1;
    if (!serienbrief && art != 2)
        return;
    QAction *befehl = Form1
        ? Form1->aktion(serienbrief ? u"ActSerienbriefvorlagen"_s : u"actNewsletterVersenden"_s)
        : nullptr;
    // trigger() does nothing on a disabled command, but without this check the code below could
    // still change a window that is already open.
    if (!befehl || !befehl->isEnabled())
        return;
    // The command must run first, because the window is looked up in the register right after it.
    // If none is found there, both casts give null and no template is shown.
    befehl->trigger();
    QWidget *fenster = fensterregister().fenster(serienbrief ? u"TSerienbrieftexte"_s : u"TNewsletter"_s);
    if (auto *vorlagen = qobject_cast<TSerienbrieftexte *>(fenster))
        vorlagen->vorlageZeigen(bezeichnung);
    else if (auto *newsletter = qobject_cast<TNewsletter *>(fenster))
        newsletter->newsletterZeigen(bezeichnung);
}

// Call this before one of these windows is opened by its class name; the names must match those
// used in lookups such as fenster(u"TEmailClient").
void verdrahteMail()
{
    Fensterregister &fenster = fensterregister();
    fenster.registrieren(u"Tmailfrmmessageeditor"_s, neuerEditor);
    fenster.registrieren(
        u"TEmailtexte"_s, [](QWidget *besitzer) { return new TEmailtexte(DM2->ADOConnection1, besitzer); });
    fenster.registrieren(u"TAbsenderinfo"_s,
        [](QWidget *besitzer) { return new TAbsenderinfo(DM2->ADOConnection1, besitzer); });
    fenster.registrieren(u"TVerteilerlisten"_s,
        [](QWidget *besitzer) { return new TVerteilerlisten(DM2->ADOConnection1, besitzer); });
    fenster.registrieren(u"TDokumentvorlagen"_s,
        [](QWidget *besitzer) { return new TDokumentvorlagen(DM2->ADOConnection1, besitzer); });
    fenster.registrieren(u"TEigeneBerichte"_s,
        [](QWidget *besitzer) { return new TEigeneBerichte(DM2->ADOConnection1, besitzer); });
    fenster.registrieren(u"TFormularSammlung"_s, [](QWidget *besitzer) {
        return new TFormularSammlung(pw().formularepfad, mitDesktopOeffnen, besitzer);
    });
    fenster.registrieren(u"TNewsletter"_s, [](QWidget *besitzer) {
        TNewsletter::Umgebung umgebung;
        umgebung.db = DM2->ADOConnection1;
        umgebung.adressen = DM2->queryEmailExport;
        umgebung.programmpfad = pw().programmpfad;
        // The central store path is passed on only in network operation; otherwise kopienordner()
        // has just programmpfad to work from.
        umgebung.kopienordner
            = newsletter::kopienordner(pw().netzwerkbetrieb ? pw().ablagepfad : QString(), pw().programmpfad);
        umgebung.oeffnen = mitDesktopOeffnen;
        return new TNewsletter(std::move(umgebung), besitzer);
    });
    fenster.registrieren(u"TSerienbrieftexte"_s, [](QWidget *besitzer) {
        return new TSerienbrieftexte(
            DM2->ADOConnection1,
            [] {
                // The folders are given as a function, not as values, so the window gets the
                // current paths each time it asks.
                return TSerienbrieftexte::Ordner { pw().zentraleberichtepfad, pw().programmpfad };
            },
            besitzer);
    });
    fenster.registrieren(u"TEmailClient"_s, neuerClient);
    // Callers set mailtabelle and mailid first and open nothing without an ID.
    fenster.registrieren(u"Temailreader"_s, [](QWidget *besitzer) {
        // A factory receives only the owner, so table and ID have to travel through pw() and are
        // read at the moment of opening.
        return new Temailreader(leserumgebung(), pw().mailtabelle, pw().mailid, besitzer);
    });
    // From here on the report output can offer its mails to berichtImEditor(), whose false result
    // says that no editor took the mail.
    setzeBerichtsmailEditor(berichtImEditor);
}
