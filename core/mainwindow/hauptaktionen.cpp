/*
 * Turns one table of commands into the main window's QActions, menus and tool bars, and runs a
 * command when its action is triggered. Table rows, menu groups, handlers and registered routines
 * meet only through the command name, so a name has to be spelled the same in each place. The
 * constructor creates the actions first; the menu and tool bar builders then look them up. Running
 * a command and judging whether it is available are separate paths that test the handler and the
 * window in a different order. Availability is cached per command and refreshed by
 * verfuegbarkeitPruefen, which also runs on each signal from the window register.
 */
#include "core/mainwindow/hauptaktionen.h"

#include "core/common/messagesink.h"
#include "core/mainwindow/form1.h"
#include "platform/app/error.h"
#include "platform/db/errors.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace {

using L = Lebensdauer;

// The defaults describe a command that opens no window and has no shortcut; such a row needs a
// handler or a registered routine before it can do anything.
Aktionsdefinition def(const char16_t *name, const char16_t *kategorie, const char16_t *caption,
    const char16_t *fenster = u"", L lebensdauer = L::Behalten, QKeySequence kurzwahl = {})
{
    // The values follow the member order of Aktionsdefinition, where the shortcut stands before
    // the window, unlike the parameter order above. Name, category and caption share one type, so
    // mixing them up would compile unnoticed.
    return { QString::fromUtf16(name), QString::fromUtf16(kategorie), QString::fromUtf16(caption), kurzwahl,
        QString::fromUtf16(fenster), lebensdauer };
}

// Builds the rows in the order that alle() later reports. Names must be unique: the constructor
// indexes by name, so a second row of the same name would take over the lookup while the first
// action still existed.
QList<Aktionsdefinition> alleDefinitionen()
{
    // The category only ends up in the action's property "kategorie"; it does not place a command
    // in a menu. ActEmailClient, for example, has the category Termine but appears only in a tool
    // bar, and ActSerienbriefvorlagen appears in neither.
    const char16_t *programm = u"Programm";
    const char16_t *admin = u"Administration";
    const char16_t *db = u"Datenbanken";
    const char16_t *kontakte = u"Kontakte";
    const char16_t *statistik = u"Statistik";
    const char16_t *faktura = u"Faktura";
    const char16_t *termine = u"Termine";
    const char16_t *online = u"Online";
    const char16_t *tools = u"Tools";
    const char16_t *hilfe = u"Hilfe";
    // Two rows may name the same window: ActKontaktverwaltung and actKontaktNEU both open
    // TKontakte with the same lifetime, so only a handler can make them behave differently.
    return {
        def(u"ActBeenden", programm, u"Programm schließen"),
        def(u"ActAbmelden", programm, u"Abmelden"),
        def(u"ActBenutzerpasswortaendern", programm, u"Benutzerpasswort ändern"),

        def(u"ActProgrammoptionen", admin, u"Programmoptionen"),
        def(u"ActNetzwerkeinstellungen", admin, u"Netzwerkeinstellungen", u"TNetzwerkeinstellungen",
            L::Modal),
        def(u"ActMitarbeiter", admin, u"Mitarbeiter", u"TMitarbeiter", L::Modal),
        def(u"ActDatenImport", admin, u"Datenimport", u"TDatenimport", L::Modal),
        def(u"ActDatenbankexport", admin, u"Datenbankexport", u"TDatenExport", L::Modal),
        def(u"ActDatenbankreparatur", admin, u"Datenbankreparatur"),
        def(u"ActDatensicherung", admin, u"Datensicherung"),
        def(u"ActSicherungArchive", admin, u"Sicherung Archive"),
        def(u"actsicherungEigeneberichte", admin, u"Sicherung EigeneBerichte"),
        def(u"ActWiederherstellungeArchive", admin, u"Wiederherstellung Archive"),
        def(u"actwiederherstellungEigeneberichte", admin, u"Wiederherstellung EigeneBerichte"),
        def(u"ActPseudonymisierung", admin, u"Pseudonymisierung / Anonymisierung", u"TPseudonymisierung",
            L::Modal),

        def(u"ActBankleitzahlen", db, u"Bankleitzahlen", u"TBankleitzahlen", L::Modal),
        def(u"ActBetreuer", db, u"Betreuer", u"TBetreuer", L::Modal),
        def(u"ActDevisen", db, u"Devisen", u"TDevisen", L::Modal),
        def(u"ActDokumentvorlagen", db, u"Dokumentvorlagen", u"TDokumentvorlagen", L::Modal),
        def(u"ActFilialen", db, u"Filialen", u"TFilialen", L::Modal),
        def(u"ActJahresdaten", db, u"Jahresdaten (Voreinstellung)", u"TJahresdaten", L::Modal),
        def(u"actKontaktarten", db, u"Kontaktarten", u"TKontaktarten", L::Modal),
        def(u"ActKontaktgeber", db, u"Kontaktgeber", u"TKontaktvon", L::Modal),
        def(u"ActKundengruppen", db, u"Kundengruppen", u"TKundengruppen", L::Modal),
        def(u"ActKundenklassen", db, u"Kundenklassen", u"TKundenklassen", L::Modal),
        def(u"ActLaender", db, u"Länder", u"TLaender", L::Modal),
        def(u"ActLeistungsarten", db, u"Leistungspalette", u"TLeistungsarten", L::Modal),
        def(u"ActMengenarten", db, u"Mengenarten", u"TMengenarten", L::Modal),
        def(u"ActPostleitzahlen", db, u"Postleitzahlen", u"TPostleitzahlen", L::Modal),
        def(u"ActProduktschluessel", db, u"Produktschlüssel", u"TProduktschluessel", L::Modal),
        def(u"ActSuchmerkmale", db, u"Suchmerkmale", u"TSuchmerkmale", L::Modal),
        def(u"ActWertpapiere", db, u"Wertpapiere", u"TWertpapiere", L::Modal),
        def(u"ActWohnstatus", db, u"Wohnstatus", u"TWohnstatus", L::Modal),
        def(u"ActZahlungsbedingungen", db, u"Zahlungsbedingungen", u"TZahlungsbedingungen", L::Modal),

        def(u"ActKontaktverwaltung", kontakte, u"Kontaktverwaltung", u"TKontakte"),
        def(u"actKontaktNEU", kontakte, u"neuer Kontakt", u"TKontakte"),
        def(u"ActKontaktliste", kontakte, u"Kontaktliste", u"TKontaktliste"),
        def(u"ActAkquisition", kontakte, u"Akquisition", u"TAkquisition"),
        def(u"actKontaktVerbund", kontakte, u"KontaktVerbund", u"TKontaktVerbund"),
        def(u"ActHonorarAbrechnung", kontakte, u"HonorarAbrechnung", u"THonorarAbrechnung"),
        def(u"actTAPI1", kontakte, u"TAPI", u"TTapiAnruf"),
        def(u"actNewsletterVersenden", kontakte, u"Newsletter versenden", u"TNewsletter", L::Neu),
        def(u"ActSerienbriefvorlagen", kontakte, u"Serienbrief-Vorlagen", u"TSerienbrieftexte"),

        def(u"ActAuswertungen", statistik, u"Auswertungen/Statistik", u"TAuswertungen"),
        def(u"ActAbrechnungen", statistik, u"Abrechnungen drucken", u"TAbrechnung"),
        def(u"ActVerbuchungskontrolle", statistik, u"Verbuchungskontrolle", u"TVerbuchungskontrolle"),
        def(u"ActDepotauswertung", statistik, u"Depotauswertung", u"TDepotauswertung"),
        def(u"ActAnalyseAlleAbschluesse", statistik, u"Analyse Geschäfte", u"TAnalyseAbschluesse"),
        def(u"ActAnalyseAktivitaeten", statistik, u"Analyse Aktivitäten", u"TAktivitaetenStammdaten"),
        def(u"ActPlanung", statistik, u"Planung (Soll/Ist)", u"TPlanung"),
        def(u"ActMeldepflichtigeGeschaefte", statistik, u"Meldpflicht. Geschäfte", u"TMeldepflicht"),
        def(u"ActAnalyseStornohaftung", statistik, u"Analyse Stornohaftung", u"TAnalyseStornohaftung"),
        def(u"ActStatistikSenden", statistik, u"Statistische Daten senden", u"TExportSales", L::Modal),

        def(u"ActRechnungen", faktura, u"Rechnungen (frei)", u"TRechnung", L::Neu),
        def(u"actListeRechnung", faktura, u"Liste Rechnungen", u"TListeRechnung", L::Neu),
        def(u"ActOffenePosten", faktura, u"Offene Posten", u"TOffenePosten", L::Modal),
        def(u"ActUeberfaelligePosten", faktura, u"Überfällige Posten", u"TUeberfaelligePosten", L::Modal),
        def(u"actUmsatzanalyse", faktura, u"Umsatzanalyse", u"TUmsatzanalyse", L::Modal),

        def(u"ActToday", termine, u"Today / Heute", u"TToday", L::Behalten, QKeySequence(Qt::Key_F11)),
        def(u"ActKalender", termine, u"Kalender", u"TTerminkalender"),
        def(u"ActWiedervorlagen", termine, u"Wiedervorlagenliste", u"TWiedervorlagenliste"),
        def(u"ActGeburtstagsliste", termine, u"Geburtstagsliste", u"TGeburtstagsliste"),
        def(u"ActAufgaben", termine, u"Aufgaben", u"TAufgaben"),
        def(u"ActEmailClient", termine, u"EmailClient", u"TEmailClient"),

        def(u"ActOnlineUpdate", online, u"Online-Update", u"TOnlineUpdate", L::Modal),
        def(u"ActWertpapiereOnline", online, u"WertpapiereOnline"),

        def(u"ActFormularSammlung", tools, u"Formularsammlung", u"TFormularSammlung", L::Behalten,
            QKeySequence(Qt::Key_F12)),
        def(u"ActTaschenrechner", tools, u"Taschenrechner", u"", L::Behalten, QKeySequence(Qt::Key_F10)),
        def(u"ActKassenbuch", tools, u"Kassenbuch", u"TKassenbuch", L::Modal),
        def(u"actEigeneBerichte", tools, u"Eigene Berichte", u"TEigeneBerichte", L::Modal),

        def(u"actKalveroHilfe", hilfe, u"Anleitung", u"", L::Behalten, QKeySequence(Qt::Key_F1)),
        def(u"ActHelpdesk", hilfe, u"Helpdesk", u"", L::Behalten, QKeySequence(Qt::Key_F2)),
        def(u"ActHilfeFastreport", hilfe, u"Hilfedatei zu Fastreport", u"", L::Behalten,
            QKeySequence(Qt::Key_F3)),
        def(u"actkundendatenaendern", hilfe, u"Kunden-Login"),
        def(u"ActChangelog", hilfe, u"Neu in Kalvero (Änderungsprotokoll)"),
        def(u"ActFAQ", hilfe, u"InfoPool/FAQ"),
        def(u"ActEmailAnKalveroTeam", hilfe, u"E-Mail an Kalvero Team"),
        def(u"ActKalveroHomepage", hilfe, u"Kalvero Homepage"),
        def(u"actKundeWirbtKunde", hilfe, u"Kalvero empfehlen", u"TKundenwerbung"),
        def(u"actprogramminfo", hilfe, u"Programminfo", u"TInfo", L::Modal),

        def(u"actAktualisieren", u"", u"Aktualisieren"),
        def(u"actMNeu", u"", u"NEU"),
        def(u"actexcelexport", u"", u"actexcelexport"),
    };
}

// Entries are stored as written, including any "name|text" form; nothing is checked against the
// command table here.
Aktionsgruppe gruppe(const char16_t *titel, std::initializer_list<const char16_t *> aktionen)
{
    Aktionsgruppe ergebnis { QString::fromUtf16(titel), {} };
    for (const char16_t *name : aktionen)
        ergebnis.aktionen.append(QString::fromUtf16(name));
    return ergebnis;
}

// Wraps an action for a menu that shows it under a text of its own.
QAction *menueeintrag(QAction *aktion, const QString &text, QMenu *menue)
{
    // A QAction has one text for all the places that show it, so a different menu text needs a
    // second action. The menu is its parent and deletes it.
    auto *eintrag = new QAction(text, menue);
    eintrag->setObjectName(aktion->objectName() + QStringLiteral("Menue"));
    // Text and shortcut are left out on purpose: the text is the reason for the entry, and the
    // same shortcut on two active actions would be ambiguous to Qt.
    const auto angleichen = [aktion, eintrag] {
        eintrag->setEnabled(aktion->isEnabled());
        eintrag->setVisible(aktion->isVisible());
        eintrag->setToolTip(aktion->toolTip());
    };
    // The changed signal reports later changes only, so the current state has to be copied once by
    // hand.
    angleichen();
    // With the entry as context object the connection ends when the entry is deleted, so the
    // lambda never touches a dead entry.
    QObject::connect(aktion, &QAction::changed, eintrag, angleichen);
    // Passing the click on to the command's own action keeps a single route into ausfuehren.
    QObject::connect(eintrag, &QAction::triggered, aktion, &QAction::trigger);
    return eintrag;
}

} // namespace

const QList<Aktionsdefinition> &aktionsdefinitionen()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const QList<Aktionsdefinition> definitionen = alleDefinitionen();
    return definitionen;
}

// Each name before the bar must exist in the command table, because menueAufbauen uses the
// looked-up action without a null check. The order here is the order on screen.
const QList<Aktionsgruppe> &hauptmenue()
{
    static const QList<Aktionsgruppe> menue {
        gruppe(u"Programm", { u"ActBeenden", u"ActAbmelden", u"ActBenutzerpasswortaendern" }),
        gruppe(u"Administration",
            { u"ActProgrammoptionen", u"ActNetzwerkeinstellungen", u"ActMitarbeiter", u"ActDatenImport",
                u"ActDatenbankexport", u"ActDatenbankreparatur|Datenbankpflege und -Reparatur",
                u"ActDatensicherung", u"ActSicherungArchive", u"actsicherungEigeneberichte",
                u"ActWiederherstellungeArchive", u"actwiederherstellungEigeneberichte",
                u"ActPseudonymisierung" }),
        gruppe(u"Datenbanken",
            { u"ActBankleitzahlen", u"ActBetreuer", u"ActDevisen", u"ActDokumentvorlagen", u"ActFilialen",
                u"ActJahresdaten", u"actKontaktarten", u"ActKontaktgeber", u"ActKundengruppen",
                u"ActKundenklassen", u"ActLaender", u"ActLeistungsarten", u"ActMengenarten",
                u"ActPostleitzahlen", u"ActProduktschluessel", u"ActSuchmerkmale", u"ActWertpapiere",
                u"ActWohnstatus", u"ActZahlungsbedingungen" }),
        gruppe(u"Kontakte",
            { u"ActKontaktverwaltung", u"ActKontaktliste", u"ActAkquisition", u"ActHonorarAbrechnung",
                u"actTAPI1", u"actNewsletterVersenden" }),
        gruppe(u"Statistik",
            { u"ActAuswertungen", u"ActAbrechnungen", u"ActVerbuchungskontrolle", u"ActDepotauswertung",
                u"ActAnalyseAlleAbschluesse", u"ActAnalyseAktivitaeten", u"ActPlanung",
                u"ActMeldepflichtigeGeschaefte", u"ActAnalyseStornohaftung", u"ActStatistikSenden" }),
        gruppe(u"Faktura",
            { u"ActRechnungen", u"actListeRechnung", u"ActOffenePosten", u"ActUeberfaelligePosten",
                u"actUmsatzanalyse" }),
        // A new e-mail has no category of its own; it is filed with the appointments, as the
        // mail client is.
        gruppe(u"Termine",
            { u"ActToday", u"ActKalender", u"ActWiedervorlagen", u"ActGeburtstagsliste", u"ActAufgaben",
                u"actMNeu|Email NEU" }),
        gruppe(u"Online", { u"ActOnlineUpdate", u"ActWertpapiereOnline" }),
        gruppe(u"Tools",
            { u"ActFormularSammlung", u"ActTaschenrechner", u"ActKassenbuch", u"actEigeneBerichte" }),
        gruppe(u"Hilfe",
            { u"actKalveroHilfe", u"ActHelpdesk", u"ActHilfeFastreport", u"actkundendatenaendern",
                u"ActChangelog", u"ActFAQ", u"ActEmailAnKalveroTeam", u"ActKalveroHomepage",
                u"actKundeWirbtKunde", u"actprogramminfo" }),
    };
    return menue;
}

// Only plain names work here: gruppeEinfuegen looks up the whole string and does not split it at a
// bar, so "name|text" would find no action.
const QList<Aktionsgruppe> &werkzeugleisten()
{
    static const QList<Aktionsgruppe> leisten {
        gruppe(u"Kontakte",
            { u"actKontaktNEU", u"ActKontaktliste", u"ActAkquisition", u"ActKontaktverwaltung" }),
        gruppe(u"Termine + Emails",
            { u"ActGeburtstagsliste", u"ActKalender", u"ActAufgaben", u"ActWiedervorlagen", u"ActEmailClient",
                u"actTAPI1", u"ActToday" }),
        gruppe(u"Analysen - Auswertungen - Statistik",
            { u"ActAuswertungen", u"ActAbrechnungen", u"ActVerbuchungskontrolle", u"ActAnalyseStornohaftung",
                u"ActAnalyseAlleAbschluesse", u"ActDepotauswertung", u"ActMeldepflichtigeGeschaefte",
                u"ActPlanung", u"ActAnalyseAktivitaeten" }),
    };
    return leisten;
}

// Kept apart from werkzeugleisten(), so werkzeugleistenAufbauen does not put it at the left edge
// of the window. It is filled through gruppeEinfuegen and needs plain names too.
const Aktionsgruppe &hilfeleiste()
{
    static const Aktionsgruppe leiste = gruppe(u"HILFE und SUPPORT",
        { u"actKalveroHilfe", u"ActFAQ", u"actKundeWirbtKunde", u"actkundendatenaendern", u"ActBeenden" });
    return leiste;
}

// The owner is the parent of this object and of every action, and is later handed to the window
// register when a command opens a window. New actions are enabled, as QAction defaults to that,
// until the first availability check.
Hauptaktionen::Hauptaktionen(QWidget *besitzer)
    : QObject(besitzer)
    , m_besitzer(besitzer)
{
    setObjectName(QStringLiteral("ActionManager1"));
    for (const Aktionsdefinition &definition : aktionsdefinitionen()) {
        auto *aktion = new QAction(definition.caption, besitzer);
        aktion->setObjectName(definition.name);
        aktion->setShortcut(definition.kurzwahl);
        aktion->setProperty("kategorie", definition.kategorie);
        // The size is read before the append and so equals the position of the coming entry: 0 for
        // the first command, 1 for the second. Swapping the two lines would shift every index by
        // one.
        m_index.insert(definition.name, m_eintraege.size());
        m_eintraege.append(Eintrag { definition, aktion, {}, {} });
        // The lambda keeps the name, not a reference to the entry, because later appends may move
        // the list's storage. Looking the entry up on each trigger also means a handler set
        // afterwards takes effect.
        connect(
            aktion, &QAction::triggered, this, [this, name = definition.name] { ausfuehren(eintrag(name)); });
    }
    // Commands whose window or routine is registered after this point become available without a
    // further call.
    connect(&fensterregister(), &Fensterregister::registriert, this, &Hauptaktionen::verfuegbarkeitPruefen);
}

// The strict lookup: an unknown name throws, so callers can use the result as an index without
// checking it.
qsizetype Hauptaktionen::indexVon(const QString &name) const
{
    const auto it = m_index.constFind(name);
    if (it == m_index.cend())
        throw kalvero::Error(QStringLiteral("Die Aktion %1 gibt es nicht.").arg(name));
    return *it;
}

// The reference stays usable after the constructor, since entries are appended only there.
const Hauptaktionen::Eintrag &Hauptaktionen::eintrag(const QString &name) const
{
    return m_eintraege.at(indexVon(name));
}

// The lenient lookup: an unknown name gives nullptr instead of the exception that definition()
// raises.
QAction *Hauptaktionen::aktion(const QString &name) const
{
    const auto it = m_index.constFind(name);
    return it == m_index.cend() ? nullptr : m_eintraege.at(*it).aktion;
}

const Aktionsdefinition &Hauptaktionen::definition(const QString &name) const
{
    return eintrag(name).definition;
}

QList<QAction *> Hauptaktionen::alle() const
{
    QList<QAction *> aktionen;
    for (const Eintrag &e : m_eintraege)
        aktionen.append(e.aktion);
    return aktionen;
}

// Replaces an earlier handler and its check together; leaving out the check clears the old one.
// For a command with a window, a handler alone does not make it available: actKontaktNEU would
// still wait for TKontakte to be registered unless a check is passed.
void Hauptaktionen::setzeHandler(const QString &name, Handler handler, Verfuegbar verfuegbar)
{
    Eintrag &e = m_eintraege[indexVon(name)];
    e.handler = std::move(handler);
    e.verfuegbar = std::move(verfuegbar);
    // -1 equals neither 0 nor 1, so the next check writes the action's state again even if the
    // answer is unchanged. The action itself is not updated until that check runs.
    e.zuletztVerfuegbar = -1;
}

// The first source that applies decides: the command's own check, then its window, then the
// presence of a handler, then a routine registered under its name. The window comes before the
// handler here, whereas ausfuehren prefers the handler.
bool Hauptaktionen::verfuegbar(const Eintrag &e) const
{
    if (e.verfuegbar)
        return e.verfuegbar();
    if (!e.definition.fenster.isEmpty())
        return fensterregister().vorhanden(e.definition.fenster);
    if (e.handler)
        return true;
    return static_cast<bool>(fensterregister().ablauf(e.definition.name));
}

void Hauptaktionen::verfuegbarkeitPruefen()
{
    for (Eintrag &e : m_eintraege) {
        // The command only exists as a right: it is never run.
        if (e.definition.name == QLatin1String("actexcelexport"))
            continue;
        const int jetzt = verfuegbar(e) ? 1 : 0;
        // Skips the command when its availability is the same as last time. A change of
        // "rechtGesperrt" alone is therefore not picked up here; whoever sets that property must
        // also set the enabled state.
        if (jetzt == e.zuletztVerfuegbar)
            continue;
        e.zuletztVerfuegbar = jetzt;
        // A command the rights policy restricts for the logged-in user stays restricted.
        e.aktion->setProperty("verfuegbar", jetzt == 1);
        // A property that was never set reads as false, so commands without a restriction follow
        // availability alone. Available and restricted gives disabled, but the tooltip below still
        // shows the caption, as it depends on availability only.
        e.aktion->setEnabled(jetzt == 1 && !e.aktion->property("rechtGesperrt").toBool());
        e.aktion->setToolTip(jetzt == 1 ? e.definition.caption : nichtVerfuegbarText());
    }
}

void mitFehlermeldung(const std::function<void()> &arbeit)
{
    // Catch clauses are tried in order, so the one for Abort must stay ahead of the general one
    // for a silent abort to remain silent. Catching here also keeps these errors from travelling
    // into Qt's event loop, which does not support exceptions passing through it.
    try {
        arbeit();
    } catch (const kalvero::db::Abort &) {
        // A silent abort ends the command without a message.
    } catch (const std::exception &fehler) {
        meldungen().error(fehlertext(fehler));
    }
}

void Hauptaktionen::ausfuehren(const QString &name)
{
    ausfuehren(eintrag(name));
}

// Does not look at the enabled state. A handler replaces the default opening of a window, and a
// registered routine is used only if the command has neither.
void Hauptaktionen::ausfuehren(const Eintrag &e)
{
    mitFehlermeldung([this, &e] {
        if (e.handler) {
            e.handler();
        } else if (!e.definition.fenster.isEmpty()) {
            // The lifetime comes from the command's row, so the same window can be opened
            // differently by different commands.
            fensterregister().oeffnen(e.definition.fenster, e.definition.lebensdauer, m_besitzer);
        } else if (const auto ablauf = fensterregister().ablauf(e.definition.name)) {
            ablauf();
        } else {
            // Reached, for example, by ActTaschenrechner while it has no handler and no routine is
            // registered for it. The message is the text that the disabled command shows as its
            // tooltip.
            throw kalvero::Error(nichtVerfuegbarText());
        }
    });
}

void Hauptaktionen::menueAufbauen(QMenuBar &leiste) const
{
    leiste.setObjectName(QStringLiteral("AdvMainMenu1"));
    for (const Aktionsgruppe &g : hauptmenue()) {
        QMenu *menue = leiste.addMenu(g.titel);
        menue->setObjectName(QStringLiteral("menue") + g.titel);
        for (const QString &punkt : g.aktionen) {
            // "actMNeu|Email NEU" gives the name "actMNeu" and the text "Email NEU". Without a bar
            // the name is the whole entry and the text is empty.
            const QString name = punkt.section(QLatin1Char('|'), 0, 0);
            const QString text = punkt.section(QLatin1Char('|'), 1);
            QAction *a = aktion(name);
            // Without a text of its own the command's action goes into the menu directly and needs
            // no synchronising; only a renamed entry gets a second action.
            menue->addAction(text.isEmpty() ? a : menueeintrag(a, text, menue));
        }
    }
}

// Inserts the shared actions themselves, so a button follows the command's enabled state,
// visibility and tooltip by itself. The tool bar does not take ownership of them.
void Hauptaktionen::gruppeEinfuegen(QToolBar &leiste, const Aktionsgruppe &g) const
{
    for (const QString &name : g.aktionen)
        leiste.addAction(aktion(name));
}

QList<QToolBar *> Hauptaktionen::werkzeugleistenAufbauen(QMainWindow &fenster) const
{
    QList<QToolBar *> leisten;
    for (const Aktionsgruppe &g : werkzeugleisten()) {
        auto *leiste = new QToolBar(g.titel, &fenster);
        // QMainWindow recognises tool bars by object name when it saves and restores their layout,
        // so the titles must differ from each other, and renaming one changes its identity there.
        leiste->setObjectName(QStringLiteral("leiste") + g.titel);
        leiste->setToolButtonStyle(Qt::ToolButtonTextOnly);
        leiste->setToolTip(QStringLiteral("rechte Maustaste für Funktionen wie ein- und ausblenden"));
        gruppeEinfuegen(*leiste, g);
        // Bars are added in list order, which sets their initial order in the left area. The
        // window owns them; the returned pointers are only for further use by the caller.
        fenster.addToolBar(Qt::LeftToolBarArea, leiste);
        leisten.append(leiste);
    }
    return leisten;
}
