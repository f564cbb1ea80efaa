#include "mail/mailverdrahtung.h"

#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/fensterregister.h"
#include "core/mainwindow/form1.h"
#include "core/report/mailuebergabe.h"
#include "mail/formularsammlung.h"
#include "mail/listenfenster.h"
#include "mail/mailfrmmessageeditor.h"
#include "mail/newsletter.h"
#include "mail/serienbrieftexte.h"
#include "mail/verteilerlisten.h"

#include <QAction>
#include <QDesktopServices>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

void mitDesktopOeffnen(const QString &pfad)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(pfad));
}

Tmailfrmmessageeditor *neuerEditor(QWidget *besitzer)
{
    Tmailfrmmessageeditor::Umgebung umgebung;
    umgebung.db = DM2->ADOConnection1;
    umgebung.programmpfad = pw().programmpfad;
    umgebung.archivpfad = pw().archivpfad;
    umgebung.ablagedbpfad = pw().ablagedbpfad;
    umgebung.fensterOeffnen = [](const QString &klasse, QWidget *eigner) {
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
    auto *editor = Form1 ? qobject_cast<Tmailfrmmessageeditor *>(Form1->neuerMailEditor()) : nullptr;
    if (!editor)
        return nullptr;
    editor->edtSubject->setText(betreff);
    editor->lvFiles->anlageHinzufuegen(datei);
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

} // namespace

bool kontaktmailMitAnhang(
    const QString &referenz, const QString &betreff, const QString &datei, const QString &anzeigename)
{
    auto *editor = editorMitAnhang(betreff, datei, anzeigename);
    if (!editor)
        return false;
    editor->kontaktSetzen(referenz);
    return true;
}

void mailingOeffnen(int art, const QString &bezeichnung)
{
    const bool serienbrief = art == 1;
    if (!serienbrief && art != 2)
        return;
    QAction *befehl = Form1
        ? Form1->aktion(serienbrief ? u"ActSerienbriefvorlagen"_s : u"actNewsletterVersenden"_s)
        : nullptr;
    if (!befehl || !befehl->isEnabled())
        return;
    befehl->trigger();
    QWidget *fenster = fensterregister().fenster(serienbrief ? u"TSerienbrieftexte"_s : u"TNewsletter"_s);
    if (auto *vorlagen = qobject_cast<TSerienbrieftexte *>(fenster))
        vorlagen->vorlageZeigen(bezeichnung);
    else if (auto *newsletter = qobject_cast<TNewsletter *>(fenster))
        newsletter->newsletterZeigen(bezeichnung);
}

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
        umgebung.kopienordner
            = newsletter::kopienordner(pw().netzwerkbetrieb ? pw().ablagepfad : QString(), pw().programmpfad);
        umgebung.oeffnen = mitDesktopOeffnen;
        return new TNewsletter(std::move(umgebung), besitzer);
    });
    fenster.registrieren(u"TSerienbrieftexte"_s, [](QWidget *besitzer) {
        return new TSerienbrieftexte(
            DM2->ADOConnection1,
            [] {
                return TSerienbrieftexte::Ordner { pw().zentraleberichtepfad, pw().programmpfad };
            },
            besitzer);
    });
    setzeBerichtsmailEditor(berichtImEditor);
}
