/*
 * Connects the start sequence and the main window to the code that does the work. It stores
 * lambdas in the shared seams() object and registers window factories and procedures by name in
 * fensterregister(). The lambdas read Form1, GF, DM2 and pw() when they run, not while the wiring
 * is done, so those objects may be created later. A few calls take effect at once, such as the
 * schema provider and the modules' own wiring functions. The wiring therefore has to come before
 * the first use of a seam or a registered name.
 */
#include "core/start/startverdrahtung.h"

#include "core/google/googleabgleich.h"

#include "contacts/kontakte.h"
#include "contacts/kontaktverbund.h"
#include "contacts/lists/akquisition.h"
#include "contacts/lists/aktivitaetenstammdaten.h"
#include "contacts/lists/geburtstagsliste.h"
#include "contacts/lists/kontaktliste.h"
#include "contacts/lists/wiedervorlagenliste.h"
#include "contacts/nachschlagelisten.h"
#include "contracts/abrechnung.h"
#include "contracts/depotauswertung.h"
#include "contracts/depotbewertung.h"
#include "contracts/depoteinzelwert.h"
#include "contracts/einzelabschluss.h"
#include "contracts/exportsales.h"
#include "contracts/jahresdaten.h"
#include "contracts/analyseabschluesse.h"
#include "contracts/auswertungen.h"
#include "contracts/meldepflicht.h"
#include "contracts/planung.h"
#include "contracts/umsatzanalyse.h"
#include "contracts/produktschluessel.h"
#include "contracts/stornohaftung.h"
#include "contracts/verbuchungskontrolle.h"
#include "contracts/wertpapiere.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/fensterregister.h"
#include "core/mainwindow/form1.h"
#include "core/mainwindow/info.h"
#include "core/mainwindow/sicherungsaktionen.h"
#include "core/online/berichtsvorlagen.h"
#include "core/online/herstellerdienste.h"
#include "core/online/kundenwerbung.h"
#include "core/online/onlineupdate.h"
#include "core/online/signiertedownloads.h"
#include "core/organisation/organisationslisten.h"
#include "core/reminders/terminerinnerung.h"
#include "core/security/benutzerverwaltung.h"
#include "core/staff/mitarbeiter.h"
#include "core/start/anrufmonitorverdrahtung.h"
#include "core/start/seams.h"
#include "core/upkeep/pflegeverdrahtung.h"
#include "correspondence/anrufe/tapianruf.h"
#include "correspondence/aufgaben/aufgaben.h"
#include "correspondence/briefe/brief.h"
#include "correspondence/heute/today.h"
#include "correspondence/kalender/outlookabgleich.h"
#include "correspondence/kalender/terminkalender.h"
#include "dbadmin/databasechecker.h"
#include "dbadmin/datenexport.h"
#include "dbadmin/datenimport.h"
#include "dbadmin/pseudonymisierung.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/netzwerkeinstellungen.h"
#include "dbadmin/schemacatalogue.h"
#include "invoices/honorarabrechnung.h"
#include "invoices/kassenbuch.h"
#include "invoices/listerechnung.h"
#include "invoices/nachschlagelisten.h"
#include "invoices/offeneposten.h"
#include "invoices/rechnung.h"
#include "invoices/ueberfaelligeposten.h"
#include "mail/mailverdrahtung.h"
#include "platform/app/clock.h"
#include "platform/ini/inifile.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace {

// The upgrade shows its steps in the main window's status bar and logs its failures.
UpgradeAnzeige upgradeAnzeige()
{
    // Makes one setter per status panel. The index is captured by value because the returned
    // function outlives this call, and Form1 is tested at each call, so an upgrade without a main
    // window simply shows nothing.
    const auto panel = [](int index) {
        return [index](const QString &text) {
            if (Form1)
                Form1->setStatusPanel(index, text);
        };
    };
    // The first two entries write to panels 5 and 6. The third lets pending events run, so that
    // new status text can be painted while the upgrade keeps the thread busy; it can also deliver
    // user input in the middle of the upgrade.
    return { panel(5), panel(6), [] { QCoreApplication::processEvents(); },
        [](const QString &text) {
            if (GF)
                GF->writelogentry(text);
        } };
}

} // namespace

void verdrahteStart()
{
    // This must stay a reference: the assignments below have to land in the shared object, and a
    // copy would be lost when the function returns.
    StartSeams &s = seams();
    // Unlike the lambdas below, this takes effect at once. The address of the catalogue is passed,
    // so the catalogue has to outlive its use as provider.
    kalvero::db::setSchemaProvider(&kalvero::schema::mainCatalogue());
    // The program path is read when the database is created, so it need not be set yet while this
    // line runs.
    s.leereDatenbankEinrichten
        = [](kalvero::db::Connection &db) { kalvero::schema::createMainDatabase(db, pw().programmpfad); };
    // An incomplete layout only produces a warning. The step returns nothing, so the start
    // sequence cannot tell from it that something was missing.
    s.layoutPruefen = [](kalvero::db::Connection &db) {
        const kalvero::schema::LayoutReport bericht = kalvero::schema::checkLayout(db);
        if (!bericht.complete())
            meldungen().warning(bericht.description());
    };
    // Without the checker, the data module or its connection the upgrade is skipped silently. DM2
    // is tested before its member, so the order of the three conditions matters. Path and display
    // are handed over before datenbankcheck starts, so that they are in place for its first step.
    s.schemaUpgrade = [] {
        if (!DatabaseChecker || !DM2 || !DM2->ADOConnection1)
            return;
        DatabaseChecker->setProgrammpfad(pw().programmpfad);
        DatabaseChecker->setAnzeige(upgradeAnzeige());
        DatabaseChecker->datenbankcheck(*DM2->ADOConnection1);
    };
    // A missing GF counts as offline: the && stops before the call and yields false.
    s.internetVerfuegbar = [] { return GF && GF->checkinternetconnection(); };
    // Reports the result through fertig instead of a return value. The callback is moved into the
    // inner lambda, so it still exists when the answer arrives after this function has returned.
    s.internetPruefenOhneWarten = [](QObject *kontext, std::function<void(bool)> fertig) {
        checkinternetconnectionOhneWarten(
            pw().programmpfad, kontext, [fertig = std::move(fertig)](bool online, const QString &adresse) {
                // Stored before fertig runs, so that code called from there already reads the new
                // address. It is written for an offline result too and then replaces the earlier
                // one.
                pw().oeffentlicheip = adresse;
                fertig(online);
            });
    };
    s.herunterladen = [](const QString &pfad, const QString &zieldatei) {
        return signierteDateiLaden(pw().programmpfad, pfad, zieldatei);
    };
    s.wknpooluebermitteln = [] {
        if (GF)
            GF->wknpooluebermitteln();
    };
    // The result of openUrl is dropped, so the caller does not learn whether a browser came up.
    s.browserOeffnen = [](const QString &adresse) { QDesktopServices::openUrl(QUrl(adresse)); };
    s.berichtsvorlagencheck = [] {
        Berichtsvorlagencheck(pw().programmpfad, vorlagenliste(), herstellerVorlagenabruf(pw().programmpfad));
    };
    // Like the other commands that go through Form1, this does nothing when the main window does
    // not exist, and the caller gets no sign of it.
    s.onlineUpdate = [] {
        if (Form1)
            Form1->ActOnlineUpdateExecute();
    };
    s.terminAlarm = [] { terminerinnerung().tick(); };
    // Both calls receive the same seams object and can fill further slots in it, so a slot without
    // an assignment here may get its function there.
    verdrahtePflege(s);
    verdrahteAnrufmonitor(s);
    verdrahteBenutzerverwaltung();

    // The main window's commands that the start-up runs.
    s.programmoptionen = [] {
        if (Form1)
            Form1->ActProgrammoptionenExecute();
    };
    // Passes the result of the repair back to the start sequence, whereas the neighbouring
    // commands return nothing. The Sicherungsaktionen object is a temporary that lives just for
    // this one call.
    s.datenbankreparatur
        = [] { return Sicherungsaktionen(hauptfensterSicherung(), pw()).ActDatenbankreparaturExecute(); };
    s.changelog = [] {
        if (Form1)
            Form1->ActChangelogExecute();
    };
    s.aktualisieren = [] {
        if (Form1)
            Form1->actAktualisierenExecute();
    };

    // The main window's routines that keep the data safe.
    Fensterregister &fenster = fensterregister();
    // Turns a method of Sicherungsaktionen into a plain function for the register. Each run builds
    // a new object from the current hauptfensterSicherung() and pw(), so nothing kept in that
    // object carries over from one run to the next.
    const auto sicherung = [](void (Sicherungsaktionen::*ablauf)()) {
        return [ablauf] { (Sicherungsaktionen(hauptfensterSicherung(), pw()).*ablauf)(); };
    };
    // The string is the key of the procedure and is independent of the method's name: here
    // ActDatensicherung stands for ActDatensicherungExecute. Renaming the method leaves the key,
    // and whoever uses it, unchanged.
    fenster.registrierenAblauf(
        QStringLiteral("ActDatensicherung"), sicherung(&Sicherungsaktionen::ActDatensicherungExecute));
    fenster.registrierenAblauf(
        QStringLiteral("ActSicherungArchive"), sicherung(&Sicherungsaktionen::ActSicherungArchiveExecute));
    fenster.registrierenAblauf(QStringLiteral("ActWiederherstellungeArchive"),
        sicherung(&Sicherungsaktionen::ActWiederherstellungArchiveExecute));
    fenster.registrierenAblauf(QStringLiteral("actsicherungEigeneberichte"),
        sicherung(&Sicherungsaktionen::actsicherungEigeneberichteExecute));
    fenster.registrierenAblauf(QStringLiteral("actwiederherstellungEigeneberichte"),
        sicherung(&Sicherungsaktionen::actwiederherstellungEigeneberichteExecute));

    // The windows that the main window's commands open; one line each.
    fenster.registrieren(
        QStringLiteral("TOnlineUpdate"), [](QWidget *besitzer) { return new TOnlineUpdate(besitzer); });
    // The factory makes a new window at each call and keeps no pointer to it, so it cannot find or
    // reuse a window that is already open.
    fenster.registrieren(
        QStringLiteral("TKundenwerbung"), [](QWidget *besitzer) { return new TKundenwerbung(besitzer); });
    fenster.registrieren(
        QStringLiteral("TKontakte"), [](QWidget *besitzer) { return new TKontakte(besitzer); });
    // DM2 is read when the window is requested. The data module may therefore be created after the
    // wiring, but it must exist before this window opens; the same holds for the other factories
    // that pass DM2->ADOConnection1.
    fenster.registrieren(QStringLiteral("TKontaktVerbund"),
        [](QWidget *besitzer) { return new TKontaktVerbund(DM2->ADOConnection1, besitzer); });
    nachschlagelistenRegistrieren();
    fenster.registrieren(QStringLiteral("TKontaktliste"),
        [](QWidget *besitzer) { return new TKontaktliste(DM2->ADOConnection1, besitzer); });
    fenster.registrieren(QStringLiteral("TWiedervorlagenliste"),
        [](QWidget *besitzer) { return new TWiedervorlagenliste(DM2->ADOConnection1, besitzer); });
    fenster.registrieren(QStringLiteral("TGeburtstagsliste"),
        [](QWidget *besitzer) { return new TGeburtstagsliste(DM2->ADOConnection1, besitzer); });
    fenster.registrieren(QStringLiteral("TAktivitaetenStammdaten"),
        [](QWidget *besitzer) { return new TAktivitaetenStammdaten(DM2->ADOConnection1, besitzer); });
    fenster.registrieren(QStringLiteral("TAkquisition"),
        [](QWidget *besitzer) { return new TAkquisition(DM2->ADOConnection1, besitzer); });
    fenster.registrieren(QStringLiteral("TInfo"), [](QWidget *besitzer) { return new TInfo(besitzer); });
    fenster.registrieren(QStringLiteral("TNetzwerkeinstellungen"),
        [](QWidget *besitzer) { return new TNetzwerkeinstellungen(besitzer); });
    fenster.registrieren(QStringLiteral("TDatenimport"),
        [](QWidget *besitzer) { return new TDatenimport(DM2->ADOConnection1, besitzer); });
    fenster.registrieren(QStringLiteral("TDatenExport"),
        [](QWidget *besitzer) { return new TDatenExport(DM2->ADOConnection1, besitzer); });
    fenster.registrieren(QStringLiteral("TPseudonymisierung"),
        [](QWidget *besitzer) { return new TPseudonymisierung(DM2->ADOConnection1, besitzer); });
    fenster.registrieren(QStringLiteral("TProduktschluessel"),
        [](QWidget *besitzer) { return new TProduktschluessel(besitzer); });
    // Hands over the mail function as an argument, so the contract code gets its way to the mail
    // editor from here. The maileditor hooks further down use the same function.
    einzelabschlussVerdrahten(kontaktmailMitAnhang);
    // These four calls run now, during the wiring, and not when a window opens.
    depotbewertung::verdrahten();
    depotEinzelwertVerdrahten();
    wertpapiereVerdrahten();
    depotauswertungVerdrahten();
    // A factory that passes just besitzer gives the window no database connection. The lambda has
    // to follow the constructor, so a constructor that gains a connection parameter needs its
    // factory changed as well.
    fenster.registrieren(
        QStringLiteral("TJahresdaten"), [](QWidget *besitzer) { return new TJahresdaten(besitzer); });
    fenster.registrieren(
        QStringLiteral("TExportSales"), [](QWidget *besitzer) { return new TExportSales(besitzer); });
    fenster.registrieren(
        QStringLiteral("TAbrechnung"), [](QWidget *besitzer) { return new TAbrechnung(besitzer); });
    fenster.registrieren(QStringLiteral("TAnalyseStornohaftung"),
        [](QWidget *besitzer) { return new TAnalyseStornohaftung(besitzer); });
    fenster.registrieren(
        QStringLiteral("TMeldepflicht"), [](QWidget *besitzer) { return new TMeldepflicht(besitzer); });
    fenster.registrieren(QStringLiteral("TVerbuchungskontrolle"),
        [](QWidget *besitzer) { return new TVerbuchungskontrolle(besitzer); });
    // The mail hook is set before the window is returned, so nobody receives it from this factory
    // without one.
    fenster.registrieren(QStringLiteral("TAuswertungen"), [](QWidget *besitzer) {
        auto *auswertungen = new TAuswertungen(besitzer);
        // The first argument stays empty here, where the invoice windows pass a customer number.
        // The result of the mail call is returned to the window.
        auswertungen->maileditor = [](const QString &betreff, const QString &pdf, const QString &anzeigename) {
            return kontaktmailMitAnhang(QString(), betreff, pdf, anzeigename);
        };
        return auswertungen;
    });
    fenster.registrieren(QStringLiteral("TAnalyseAbschluesse"),
        [](QWidget *besitzer) { return new TAnalyseAbschluesse(besitzer); });
    fenster.registrieren(
        QStringLiteral("TUmsatzanalyse"), [](QWidget *besitzer) { return new TUmsatzanalyse(besitzer); });
    fenster.registrieren(QStringLiteral("TPlanung"), [](QWidget *besitzer) { return new TPlanung(besitzer); });
    // The panel is looked up when the procedure runs; without a main window kalkplanung receives a
    // null pointer.
    fenster.registrierenAblauf(
        QStringLiteral("kalkplanung"), [] { kalkplanung(Form1 ? Form1->AdvPanel1 : nullptr); });
    // The consent mode is fixed here as NichtErfragen, so whoever starts the procedure by its name
    // cannot choose another.
    fenster.registrierenAblauf(QStringLiteral("GoogleSyncCalendaritems"), [] {
        if (GF)
            GF->google().GoogleSyncCalendaritems(Googleabgleich::Zustimmung::NichtErfragen);
    });
    fenster.registrieren(QStringLiteral("TToday"), [](QWidget *besitzer) {
        // The file name is appended without a separator, so programmpfad has to end with one:
        // "C:/Prog/" gives "C:/Prog/Today.INI", while "C:/Prog" would give "C:/ProgToday.INI".
        return new TToday(DM2->ADOConnection1, pw().programmpfad + QStringLiteral("Today.INI"), besitzer);
    });
    fenster.registrieren(QStringLiteral("TAufgaben"),
        [](QWidget *besitzer) { return new TAufgaben(DM2->ADOConnection1, besitzer); });
    fenster.registrieren(QStringLiteral("TTapiAnruf"),
        [](QWidget *besitzer) { return new TTapiAnruf(DM2->ADOConnection1, besitzer); });
    // The letter opener: the letter editor on the current row of the contact's letters.
    fenster.registrierenAblauf(QStringLiteral("briefOeffnen"), [] {
        // The table is passed by dereferencing its pointer, so both pointers are tested first.
        // Form1 is passed on as it is, even when null.
        if (DM2 && DM2->tableletter2)
            briefOeffnen(*DM2->tableletter2, Form1);
    });
    // The organisation lists, opened modally from the staff window on the main connection.
    fenster.registrieren(QStringLiteral("TAbteilungen"),
        [](QWidget *besitzer) { return new TAbteilungen(DM2->ADOConnection1, besitzer); });
    fenster.registrieren(QStringLiteral("TArbeitsgruppen"),
        [](QWidget *besitzer) { return new TArbeitsgruppen(DM2->ADOConnection1, besitzer); });
    fenster.registrieren(QStringLiteral("TArbeitsplan"),
        [](QWidget *besitzer) { return new TArbeitsplan(DM2->ADOConnection1, besitzer); });
    fenster.registrieren(QStringLiteral("TBetriebsstaetten"),
        [](QWidget *besitzer) { return new TBetriebsstaetten(DM2->ADOConnection1, besitzer); });
    fenster.registrieren(QStringLiteral("TMitarbeiter"),
        [](QWidget *besitzer) { return new TMitarbeiter(DM2->ADOConnection1, besitzer); });
    fenster.registrieren(
        QStringLiteral("TTerminkalender"), [](QWidget *besitzer) { return new TTerminkalender(besitzer); });
    fenster.registrieren(QStringLiteral("TRechnung"), [](QWidget *besitzer) {
        auto *rechnung = new TRechnung(besitzer);
        // The customer number is written with format 'f' and no decimals because the default
        // format for a double keeps six significant digits: 1234567 would become "1.23457e+06"
        // instead of "1234567". Here the result of the mail call is not passed on.
        rechnung->maileditor = [](const Rechnungsmail &mail) {
            kontaktmailMitAnhang(
                QString::number(mail.kundennummer, 'f', 0), mail.betreff, mail.pdfdatei, mail.anzeigename);
        };
        return rechnung;
    });
    fenster.registrieren(
        QStringLiteral("TKassenbuch"), [](QWidget *besitzer) { return new TKassenbuch(besitzer); });
    fenster.registrieren(
        QStringLiteral("THonorarAbrechnung"), [](QWidget *besitzer) { return new THonorarAbrechnung(besitzer); });
    fenster.registrieren(
        QStringLiteral("TListeRechnung"), [](QWidget *besitzer) { return new TListeRechnung(besitzer); });
    fenster.registrieren(
        QStringLiteral("TOffenePosten"), [](QWidget *besitzer) { return new TOffenePosten(besitzer); });
    // Uses the same mail hook as TRechnung with its own copy of the number format, so a change to
    // one has to be repeated in the other.
    fenster.registrieren(QStringLiteral("TUeberfaelligePosten"), [](QWidget *besitzer) {
        auto *ueberfaellig = new TUeberfaelligePosten(besitzer);
        ueberfaellig->maileditor = [](const Rechnungsmail &mail) {
            kontaktmailMitAnhang(
                QString::number(mail.kundennummer, 'f', 0), mail.betreff, mail.pdfdatei, mail.anzeigename);
        };
        return ueberfaellig;
    });
    fenster.registrieren(QStringLiteral("TZahlungsbedingungen"),
        [](QWidget *besitzer) { return new TZahlungsbedingungen(besitzer); });
    fenster.registrieren(
        QStringLiteral("TMengenarten"), [](QWidget *besitzer) { return new TMengenarten(besitzer); });
    // The appointment dialog pushes to the calendar store that the calendar's settings name.
    static IcsOutlookkalender outlook([] {
        // The INI file is opened anew each time this function runs, so a changed calendar setting
        // is picked up without wiring again. As with Today.INI, the path needs its trailing
        // separator.
        return kalendereinstellungenLesen(
            kalvero::IniFile(pw().programmpfad + kalenderIniName()), kalvero::Clock::today())
            .outlookKalender;
    });
    // The address of outlook is handed out here, which is why the object is static: a local one
    // would be destroyed at the end of this function and leave the pointer dangling. Being static,
    // it is also built just once, even if the wiring ran again.
    setzeOutlookKalender(&outlook);
    verdrahteMail();
}
