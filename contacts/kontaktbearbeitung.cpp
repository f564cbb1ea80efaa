/*
 * Turns a contact's fields into salutations, follow-ups, lookup results, sums and copied rows,
 * working on the datasets and values handed in. The deciding is mostly kept apart from the
 * writing: one function returns a text, a field list or a proposal, and another puts it into a
 * Dataset. Copying a lookup, postal code or bank hit opens the contact for editing and leaves the
 * post to the caller. Follow-ups, activities made from them and contract copies first post a
 * pending edit of their source row, so they start from its saved values.
 */
#include "contacts/kontaktbearbeitung.h"

#include "core/common/programmwerte.h"
#include "core/datamodule/datensatzkopie.h"
#include "core/records/terminregeln.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"

#include <QSqlQuery>
#include <cmath>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
using kalvero::db::DatasetState;

namespace {

// Part of the text that eigenerAnfang looks for character by character, so a partner line is
// recognised only with exactly this line break.
const QString anredeZeilenende = u"\r\n"_s;

// "Dr." and "Meier" give "Dr. Meier, ", while "-" and "Meier" give "Meier, ". The closing comma
// and space belong to the part eigenerAnfang cuts off, so building and stripping must both go
// through here.
QString mitTitel(const QString &titel, const QString &nachname)
{
    // A one-character title is a typing remnant, as in the address block.
    return (titel.size() > 1 ? titel + u' ' : QString()) + nachname + u", "_s;
}

// What "Anrede inkl. Lebenspartner" appends for the partner (steps 2 and 3).
QString partnerteil(const Anredefelder &f)
{
    // Any other partner salutation gets neither a line break nor a greeting: the partner's name
    // then follows the contact's on the same line.
    QString teil;
    if (f.anredePartner == u"Herrn"_s)
        teil = anredeZeilenende + u"sehr geehrter Herr "_s;
    else if (f.anredePartner == u"Frau"_s)
        teil = anredeZeilenende + u"sehr geehrte Frau "_s;
    return teil + mitTitel(f.titelPartner, f.nachnamePartner);
}

// Two ladies, or a partner who is not "Frau", keep the contact in front; only a "Frau" beside a
// contact with another salutation changes the order.
bool damenZuerst(const Anredefelder &f)
{
    return f.anredePartner == u"Frau"_s && f.anrede != u"Frau"_s;
}

// The present text without what an earlier click of either button appended to it.
QString eigenerAnfang(const Anredefelder &f)
{
    if (damenZuerst(f)) {
        // The two lines "Anrede inkl. Lebenspartner" wrote with the lady first.
        Anredefelder ohneText = f;
        // The lady-first text is built from names and salutations alone, so emptying bisher does
        // not alter it. That branch of briefanredeMitPartner also never calls back into this
        // function, which keeps the call below from recursing.
        ohneText.bisher.clear();
        if (f.bisher == briefanredeMitPartner(ohneText))
            return {};
    }
    // The suffixes come off in the reverse order of their appending, each at most once. With
    // contact Meier, partner Schulz and no known salutation, "Liebe Meier, Schulz, " loses
    // "Schulz, " and then "Meier, ", leaving "Liebe ". Testing for the contact first would find
    // nothing, as the partner still stands at the end.
    QString anfang = f.bisher;
    const QString partner = partnerteil(f);
    if (anfang.endsWith(partner))
        anfang.chop(partner.size());
    const QString kontakt = mitTitel(f.titel, f.nachname);
    if (anfang.endsWith(kontakt))
        anfang.chop(kontakt.size());
    return anfang;
}

// A newly inserted row counts as being edited, so callers post it or go on filling it just like a
// changed one.
bool inBearbeitung(const Dataset &daten)
{
    return daten.state() == DatasetState::Edit || daten.state() == DatasetState::Insert;
}

// Calls edit() only on a row that is not open yet, so input pending in an edit or insert is simply
// continued.
void bearbeiten(Dataset &daten)
{
    if (!inBearbeitung(daten))
        daten.edit();
}

// A null field becomes an empty string, so notes built from missing names just lack that part.
QString feldtext(const std::function<QVariant(const QString &)> &feld, const QString &spalte)
{
    return feld(spalte).toString();
}

} // namespace

// For "Firma", "Herrn" and "Frau" the present text is not read at all and gets replaced; only the
// last branch builds on it.
QString briefanrede(const Anredefelder &f)
{
    if (f.anrede == u"Firma"_s)
        return u"Sehr geehrte Damen und Herren,"_s;
    QString text;
    if (f.anrede == u"Herrn"_s)
        text = u"Sehr geehrter Herr "_s;
    else if (f.anrede == u"Frau"_s)
        text = u"Sehr geehrte Frau "_s;
    else
        text = eigenerAnfang(f);
    return text + mitTitel(f.titel, f.nachname);
}

// The lady-first branch must stay independent of bisher, because eigenerAnfang calls it to
// recognise its own earlier output. In the other order briefanrede first strips an old partner
// part where it keeps the present text, and the new one is appended afterwards.
QString briefanredeMitPartner(const Anredefelder &f)
{
    if (damenZuerst(f)) {
        QString text
            = u"Sehr geehrte Frau "_s + mitTitel(f.titelPartner, f.nachnamePartner) + anredeZeilenende;
        // A contact with any other salutation gets only title and name on the second line.
        if (f.anrede == u"Herrn"_s)
            text += u"sehr geehrter Herr "_s;
        return text + mitTitel(f.titel, f.nachname);
    }
    return briefanrede(f) + partnerteil(f);
}

// ---- Follow-ups from dates ------------------------------------------------------------------

QString wiedervorlageDatumsfeld(Wiedervorlageanlass anlass, int kind)
{
    // There is no default, so a compiler can warn when a new enumerator lacks its field; kind
    // matters only for children.
    switch (anlass) {
    case Wiedervorlageanlass::Kind:
        return u"GebDatKind%1"_s.arg(kind);
    case Wiedervorlageanlass::Silberhochzeit:
    case Wiedervorlageanlass::Goldhochzeit:
    case Wiedervorlageanlass::Diamanthochzeit:
        return u"Hochzeitsdatum"_s;
    case Wiedervorlageanlass::WphgAblauf:
        return u"WPHGAblauf"_s;
    case Wiedervorlageanlass::LegiAblauf:
        return u"LegiAblauf"_s;
    case Wiedervorlageanlass::LegiAblaufPartner:
        return u"LegiAblauf2"_s;
    case Wiedervorlageanlass::NvAblauf:
        return u"NVAblaufdatum"_s;
    }
    return {};
}

std::optional<Wiedervorlagevorschlag> wiedervorlageAusDatum(Wiedervorlageanlass anlass, int kind,
    const std::function<QVariant(const QString &spalte)> &feld, const QDate &heute)
{
    // Checked before a column name is formed from the number, so GebDatKind0 or GebDatKind6 is
    // never asked for.
    if (anlass == Wiedervorlageanlass::Kind && (kind < 1 || kind > 5))
        return std::nullopt;
    const QVariant wert = feld(wiedervorlageDatumsfeld(anlass, kind));
    const QDate datum = wert.toDate();
    // A value that is present but cannot be read as a date is refused as well, before any day is
    // counted from it.
    if (wert.isNull() || !datum.isValid())
        throw kalvero::db::ValidationError(
            u"Für diese Wiedervorlage fehlt das Datum. Bitte tragen Sie es zuerst ein."_s);
    const QString name = feldtext(feld, u"Nachname"_s) + u' ' + feldtext(feld, u"Vorname"_s);
    // Starts ten days before the anniversary. A wedding on 29.02.2000 plus 300 months falls on
    // 28.02.2025, so the follow-up begins on 18.02.2025 while the note names the 28th.
    const auto jubilaeum = [&](int monate, const QString &art) {
        // addMonths keeps the day and falls back to the month's last day.
        const QDate tag = datum.addMonths(monate);
        return Wiedervorlagevorschlag { tag.addDays(-10),
            name + u" WV w/"_s + art + u" Hochzeit "_s + tag.toString(u"dd.MM.yyyy"_s) };
    };
    switch (anlass) {
    case Wiedervorlageanlass::Kind:
        // 5840 days end a few days before the 16th birthday, when the premium can still be asked.
        if (heute >= datum.addDays(5840))
            return std::nullopt;
        // 280 days before the limit tested above. For a birth on 01.01.2010 the follow-up begins
        // on 23.03.2025, and from 28.12.2025 on none is made. In between, its begin may already be
        // past.
        return Wiedervorlagevorschlag { datum.addDays(5560),
            feldtext(feld, u"Kind%1"_s.arg(kind)) + u" WV w/Wohnungsbauprämie, wird bald 16 Jahre"_s };
    case Wiedervorlageanlass::Silberhochzeit:
        // 300, 600 and 720 months are 25, 50 and 60 years.
        return jubilaeum(300, u"Silberne"_s);
    case Wiedervorlageanlass::Goldhochzeit:
        return jubilaeum(600, u"Goldene"_s);
    case Wiedervorlageanlass::Diamanthochzeit:
        return jubilaeum(720, u"Diamantene"_s);
    // The expiry cases do not look at heute: a paper that has already run out still gives a
    // follow-up, dated before its expiry. The lead is 30 days, for NvAblauf 60.
    case Wiedervorlageanlass::WphgAblauf:
        return Wiedervorlagevorschlag { datum.addDays(-30),
            name + u" WV w/Ablauf WPHG/Kapitalanlagecheck"_s };
    case Wiedervorlageanlass::LegiAblauf:
        return Wiedervorlagevorschlag { datum.addDays(-30), name + u" WV w/Ablauf Legitimationspapier"_s };
    case Wiedervorlageanlass::LegiAblaufPartner:
        return Wiedervorlagevorschlag { datum.addDays(-30),
            feldtext(feld, u"NachnameLebenspartner"_s) + u' ' + feldtext(feld, u"VornameLebenspartner"_s)
                + u" WV w/Ablauf Legitimationspapier Partner"_s };
    case Wiedervorlageanlass::NvAblauf:
        return Wiedervorlagevorschlag { datum.addDays(-60), name + u" WV w/Ablauf NV-Bescheinigung"_s };
    }
    return std::nullopt;
}

bool wiedervorlageEintragen(
    Dataset &stamm, Dataset &wiedervorlagen, Wiedervorlageanlass anlass, int kind, const QDate &heute)
{
    // The post comes before the rule is asked, so the contact's input is saved even when the rule
    // then returns nothing or throws for a missing date.
    if (inBearbeitung(stamm))
        stamm.post();
    const auto vorschlag = wiedervorlageAusDatum(
        anlass, kind, [&](const QString &spalte) { return stamm.value(spalte); }, heute);
    if (!vorschlag)
        return false;
    // Appended only once a proposal exists, so a refused date or a child too old leaves the list
    // untouched.
    wiedervorlagen.append();
    try {
        wiedervorlagen.setValue(u"BeginnDatum"_s, QDateTime(vorschlag->beginn, QTime(0, 0)));
        wiedervorlagen.setValue(u"BeginnUhrzeit"_s, uhrzeitwert(QTime(8, 0)));
        wiedervorlagen.setValue(u"TerminNotiz"_s, vorschlag->notiz);
        wiedervorlagen.post();
    } catch (...) {
        // Drops the half-filled row so that the list is not left in insert, then passes the same
        // exception on.
        wiedervorlagen.cancel();
        throw;
    }
    return true;
}

// ---- Search characteristics ---------------------------------------------------------------

Suchmerkmalergebnis suchmerkmalAnfuegen(const QString &bisher, const QString &gewaehlt, int spaltenbreite)
{
    // A blank choice is no error: the text comes back unchanged with an empty fehler.
    if (gewaehlt.trimmed().isEmpty())
        return { bisher, {} };
    const QString text = bisher.trimmed().isEmpty() ? gewaehlt : bisher + u", "_s + gewaehlt;
    // A width of 0 or less switches the check off. With 20 places, "Golf, Segeln" plus ", Wandern"
    // makes 21 characters and is refused; exactly 20 would still fit.
    if (spaltenbreite > 0 && text.size() > spaltenbreite)
        return { bisher,
            u"„%1“ passt nicht mehr in die Suchmerkmale: sie haben höchstens %2 Zeichen Platz."_s
                .arg(gewaehlt)
                .arg(spaltenbreite) };
    return { text, {} };
}

// ---- Lookup boxes ---------------------------------------------------------------------------

const Nachschlagfrage *nachschlagfrage(const QString &feld)
{
    // Static and constant, so the pointer handed out below stays valid after the return.
    static const QList<Nachschlagfrage> fragen {
        { u"Geschaeftsstelle"_s, u"Diese Filiale existiert nicht, wollen Sie eine neue Filiale anlegen?"_s,
            u"TFilialen"_s },
        { u"KDGROUP"_s, u"Diese Kundengruppe existiert nicht, wollen Sie eine neue Kundengruppe anlegen?"_s,
            u"TKundengruppen"_s },
        { u"BetreuerDB"_s, u"Dieser Betreuer existiert nicht, wollen Sie eine neuen Betreuer anlegen?"_s,
            u"TBetreuer"_s },
        { u"KontaktErhVon"_s,
            u"Dieser Kontaktgeber existiert nicht, wollen Sie eine neuen Kontaktgeber anlegen?"_s,
            u"TKontaktvon"_s },
    };
    for (const Nachschlagfrage &frage : fragen)
        if (frage.feld == feld)
            return &frage;
    return nullptr;
}

// Opens a closed list and leaves it open. The comparison is on the text form of the field and
// distinguishes upper and lower case.
bool inListe(Dataset &liste, const QString &spalte, const QString &wert)
{
    if (!liste.active())
        liste.open();
    // The scan moves the cursor, and even after a hit the loop steps on once more, so the old
    // position has to be remembered here and restored afterwards.
    const QVariant lage = liste.bookmark();
    bool gefunden = false;
    for (liste.first(); !liste.eof() && !gefunden; liste.next())
        gefunden = liste.field(spalte).asString() == wert;
    liste.gotoBookmark(lage);
    return gefunden;
}

// In each pair the first name is the contact's column and the second the list's. Both are plain
// strings, so a swapped pair would still compile.
QList<QPair<QString, QString>> folgefelder(const QString &feld)
{
    if (feld == u"Laenderkuerzel"_s)
        return { { u"Land"_s, u"Land"_s } };
    if (feld == u"Geschaeftsstelle"_s)
        return { { u"GSchluessel"_s, u"StellenNummer"_s } };
    if (feld == u"Personalnummer"_s)
        return { { u"PNachname"_s, u"Nachname"_s }, { u"PVorname"_s, u"Vorname"_s },
            { u"PFarbe"_s, u"Farbe"_s } };
    if (feld == u"KundenklasseText"_s)
        return { { u"KundenklasseFarbe"_s, u"KundenklasseFarbe"_s } };
    return {};
}

void auswahlUebernehmen(
    Dataset &stamm, const QString &feld, const QString &vorher, Dataset &liste, const QString &spalte)
{
    // The contact already holds the new choice at this point; vorher is the value from before it.
    const QString wert = stamm.value(feld).toString();
    const auto felder = folgefelder(feld);
    if (wert == vorher || felder.isEmpty())
        return;
    if (!liste.active())
        liste.open();
    // Besides testing for the value, locate puts the list on the row the copy below reads from.
    // The contact is opened for editing only after a hit, so an unknown value changes nothing.
    if (!liste.locate(spalte, wert))
        return;
    bearbeiten(stamm);
    for (const auto &[ziel, quelle] : felder)
        stamm.setValue(ziel, liste.value(quelle));
}

// ---- Postal codes and bank codes ----------------------------------------------------------

void plzUebernehmen(Dataset &stamm, const Dataset &treffer)
{
    // All four columns are overwritten together, so place and country always match the picked
    // code.
    bearbeiten(stamm);
    for (const QString &spalte : { u"PLZ"_s, u"Ort"_s, u"Laenderkuerzel"_s, u"Land"_s })
        stamm.setValue(spalte, treffer.value(spalte));
}

// The main account and the five VbKto rows also receive the bank's name; BLZ and BankleitzahlDepot
// take the code alone.
QList<QPair<QString, QString>> bankfelder(const QString &feldVerlassen)
{
    if (feldVerlassen == u"Bankleitzahl"_s)
        return { { u"Bank"_s, u"BankBezeichnung"_s }, { u"Bankleitzahl"_s, u"Bankleitzahl"_s } };
    for (int zeile = 1; zeile <= 5; ++zeile) {
        // Padded to two digits: row 3 gives "03", so leaving VbKto03BLZ fills VbKto03Bank and
        // VbKto03BLZ.
        const QString nummer = u"%1"_s.arg(zeile, 2, 10, QLatin1Char('0'));
        if (feldVerlassen == u"VbKto%1BLZ"_s.arg(nummer))
            return { { u"VbKto%1Bank"_s.arg(nummer), u"BankBezeichnung"_s },
                { feldVerlassen, u"Bankleitzahl"_s } };
    }
    if (feldVerlassen == u"BLZ"_s || feldVerlassen == u"BankleitzahlDepot"_s)
        return { { feldVerlassen, u"Bankleitzahl"_s } };
    return {};
}

void bankUebernehmen(Dataset &stamm, const QString &feldVerlassen, const Dataset &treffer)
{
    const auto felder = bankfelder(feldVerlassen);
    // Leaving a field without a bank lookup must not put the contact into edit.
    if (felder.isEmpty())
        return;
    bearbeiten(stamm);
    for (const auto &[ziel, quelle] : felder)
        stamm.setValue(ziel, treffer.value(quelle));
}

// ---- Contact groups -----------------------------------------------------------------------

QString gruppennameFehler(const QString &name, int spaltenbreite)
{
    // A width of 0 or less means no limit is checked; a name of exactly the column's width fits.
    if (spaltenbreite <= 0 || name.size() <= spaltenbreite)
        return {};
    return u"Der Name des Kontaktverbunds ist zu lang: höchstens %1 Zeichen, eingegeben sind %2."_s
        .arg(spaltenbreite)
        .arg(name.size());
}

bool inGruppe(const QString &kontaktverbund)
{
    return !kontaktverbund.isEmpty() && kontaktverbund != u"[-]"_s;
}

// ---- Follow-ups, activities, services and contracts ---------------------------------------

const QList<QPair<QString, QString>> &vertragsauswahlSpalten()
{
    // Built once, so the returned reference stays valid for later calls.
    static const QList<QPair<QString, QString>> spalten { { u"Nummer"_s, {} }, { u"Vertragsdatum"_s, {} },
        { u"Datum"_s, {} }, { u"Produktschluessel"_s, {} }, { u"Beschreibung"_s, {} },
        { u"UmsatzEuro"_s, {} }, { u"ProvEuro"_s, {} }, { u"Bewertung"_s, {} }, { u"Fonds"_s, {} },
        { u"Reserve1"_s, u"BSV Nummer/LV-Brutto"_s }, { u"Referenz"_s, {} }, { u"SonstigerText"_s, {} },
        { u"Unterkonto"_s, {} } };
    return spalten;
}

// An invalid time formats as an empty string, which leaves the prefix alone.
QString linktext(const QString &praefix, const QDateTime &zeitpunkt)
{
    return praefix + zeitpunkt.toString(u"dd.MM.yyyy hh:mm"_s);
}

std::optional<Zellfarbe> leistungsstatusFarbe(const QString &status)
{
    const QColor weiss(Qt::white);
    const QColor navy(0, 0, 128);
    // An empty status becomes the null character and falls to the default, as front() may not be
    // called on an empty string. "5) fragen", the status leistungspaletteAnfuegen sets, gives navy
    // on yellow.
    const QChar erstes = status.isEmpty() ? QChar() : status.front();
    switch (erstes.unicode()) {
    case '1':
        return Zellfarbe { weiss, QColor(Qt::blue) };
    case '2':
    case '3':
    case '4':
        return Zellfarbe { weiss, QColor(0, 128, 0) };
    case '5':
        return Zellfarbe { navy, QColor(Qt::yellow) };
    case '6':
    case '7':
    case '8':
        return Zellfarbe { navy, QColor(Qt::red) };
    default:
        return std::nullopt;
    }
}

Aktivitaetssummen aktivitaetssummen(kalvero::db::Connection &db, double referenz)
{
    QSqlQuery q = db.exec(u"SELECT SUM(DauerStunden), SUM(Aufwand) FROM TermineNeu WHERE Referenz = :r"_s,
        { { u"r"_s, referenz } });
    if (!q.next())
        return {};
    return { q.value(0).toDouble(), q.value(1).toDouble() };
}

Vertragssummen vertragssummen(kalvero::db::Connection &db, double referenz)
{
    QSqlQuery q = db.exec(u"SELECT SUM(Zusatzprovision), SUM(UmsatzEuro), SUM(ProvEuro), SUM(Bewertung),"
                          u" SUM(ProvisionAnVermittler) FROM abschl WHERE Referenz = :r"_s,
        { { u"r"_s, referenz } });
    if (!q.next())
        return {};
    // Filled by position: the order of the SELECT must match the order of the members in
    // Vertragssummen, or the figures change places without an error.
    return { q.value(0).toDouble(), q.value(1).toDouble(), q.value(2).toDouble(), q.value(3).toDouble(),
        q.value(4).toDouble() };
}

bool kennzahlenSchreiben(
    Dataset &stamm, kalvero::db::Connection &db, const QList<QPair<QString, double>> &werte)
{
    if (!stamm.active() || stamm.isEmpty())
        return false;
    // Starts with the four stored parts of the margin, so that a caller may pass just some of them
    // and Deckungsbeitrag still includes the others.
    QHash<QString, double> neu;
    for (const QString &spalte : { u"Ertrag"_s, u"KostenVermittler"_s, u"ErtragRechnung"_s, u"Kosten"_s })
        neu.insert(spalte, stamm.value(spalte).toDouble());
    bool geaendert = false;
    for (const auto &[spalte, wert] : werte) {
        // Compares with a tolerance, so rounding noise causes no write: a stored 12.34 against
        // 12.34003 counts as equal. One differing figure is enough to write all those passed.
        geaendert = geaendert || std::abs(neu.value(spalte) - wert) >= 0.00005;
        neu.insert(spalte, wert);
    }
    if (!geaendert)
        return false;
    // Ertrag 500, KostenVermittler 100, ErtragRechnung 200 and Kosten 150 give 450.
    const double deckungsbeitrag = neu.value(u"Ertrag"_s) - neu.value(u"KostenVermittler"_s)
        + neu.value(u"ErtragRechnung"_s) - neu.value(u"Kosten"_s);
    // An open row takes the values itself, and they reach the database with its post or vanish
    // with its cancel.
    if (inBearbeitung(stamm)) {
        for (const auto &[spalte, wert] : werte)
            stamm.setValue(spalte, wert);
        stamm.setValue(u"Deckungsbeitrag"_s, deckungsbeitrag);
        return true;
    }
    // The figures are derived, not entered: stored directly, so looking at a contact neither
    // opens it for editing nor stamps it as changed by the user.
    QString zuweisungen;
    QVariantMap parameter { { u"Deckung"_s, deckungsbeitrag },
        { u"Referenz"_s, stamm.value(u"Referenz"_s) } };
    for (const auto &[spalte, wert] : werte) {
        // The column names come from the callers' fixed lists above, never from input.
        zuweisungen += u"%1 = :%1, "_s.arg(spalte);
        parameter.insert(spalte, wert);
    }
    // Each assignment ends in a comma that the fixed last column completes. Ertrag and Kosten give
    // "Ertrag = :Ertrag, Kosten = :Kosten, Deckungsbeitrag = :Deckung".
    db.exec(u"UPDATE stamm SET %1Deckungsbeitrag = :Deckung WHERE Referenz = :Referenz"_s.arg(zuweisungen),
        parameter);
    // The UPDATE went past the dataset, which would otherwise go on showing the old figures.
    stamm.refresh();
    return true;
}

int leistungspaletteAnfuegen(
    Dataset &leistungen, Dataset &leistungsarten, bool nurVoreinstellung, const QDate &heute)
{
    if (!leistungsarten.active())
        leistungsarten.open();
    int angefuegt = 0;
    for (leistungsarten.first(); !leistungsarten.eof(); leistungsarten.next()) {
        if (nurVoreinstellung && !leistungsarten.field(u"benutzen"_s).asBool())
            continue;
        // Both values are taken from the kind's row before append starts the new service row.
        const QVariant schluessel = leistungsarten.value(u"Key"_s);
        const QVariant art = leistungsarten.value(u"Leistungsart"_s);
        leistungen.append();
        leistungen.setValue(u"Key"_s, schluessel);
        leistungen.setValue(u"Leistungsart"_s, art);
        leistungen.setValue(u"Status"_s, u"5) fragen"_s);
        leistungen.setValue(u"Statusdatum"_s, QDateTime(heute, QTime(0, 0)));
        // Each row is posted by itself, so the count covers only rows whose post succeeded.
        leistungen.post();
        ++angefuegt;
    }
    return angefuegt;
}

int leistungspaletteLoeschen(Dataset &leistungen)
{
    int geloescht = 0;
    leistungen.first();
    // Counts on remove() leaving the cursor on the following row. A next() after a successful
    // delete would skip that row; after a failed one it is needed, or the loop would try the same
    // row forever.
    while (!leistungen.eof()) {
        try {
            leistungen.remove();
            ++geloescht;
        } catch (const std::exception &) {
            // That row stays; the others are deleted all the same.
            leistungen.next();
        }
    }
    return geloescht;
}

void vertragDuplizieren(Dataset &abschl)
{
    // Pending input is saved first, so original and copy agree in it.
    if (inBearbeitung(abschl))
        abschl.post();
    pw().duplizierenaktiv = true;
    DuplicateCurrentRecord(abschl);
    try {
        // The copy is not posted yet, so these resets are stored together with it and it never
        // reaches the table with the original's settlement and dates. An empty QVariant writes
        // null.
        abschl.setValue(u"Abgerechnet"_s, false);
        abschl.setValue(u"druckdatum"_s, QVariant());
        abschl.setValue(u"Verbuchungsdatum"_s, QVariant());
        abschl.post();
    } catch (...) {
        abschl.cancel();
        throw;
    }
    abschl.refresh();
}

// For "Datum" the clicks give "Referenz, Datum", then "Referenz, Datum DESC", then the first
// again, because the text with DESC no longer matches. DESC applies to the clicked column alone;
// Referenz stays ascending. Another column starts ascending.
QString vertragssortierung(const QString &bisher, const QString &feld)
{
    const QString aufsteigend = u"Referenz, "_s + feld;
    if (bisher.trimmed().compare(aufsteigend, Qt::CaseInsensitive) == 0)
        return aufsteigend + u" DESC"_s;
    return aufsteigend;
}

void aktivitaetAusWiedervorlage(Dataset &wiedervorlage, Dataset &aktivitaeten)
{
    if (inBearbeitung(wiedervorlage))
        wiedervorlage.post();
    // Read after the post and before the append, so the values are those of the saved follow-up.
    const QVariant datum = wiedervorlage.value(u"BeginnDatum"_s);
    const QVariant uhrzeit = wiedervorlage.value(u"BeginnUhrzeit"_s);
    const QVariant uid = wiedervorlage.value(u"UID"_s);
    // Date and time are stored in separate fields; they are joined here just for the link text.
    const QDateTime zeitpunkt = datumPlusUhrzeit(datum.toDateTime(), uhrzeit.toDateTime());
    aktivitaeten.append();
    aktivitaeten.setValue(u"BeginnDatum"_s, datum);
    aktivitaeten.setValue(u"BeginnUhrzeit"_s, uhrzeit);
    aktivitaeten.setValue(u"LinkText"_s, linktext(u"aus WV: "_s, zeitpunkt));
    aktivitaeten.setValue(u"LinkUID"_s, uid);
}

void wiedervorlageAusAktivitaet(Dataset &aktivitaet, Dataset &wiedervorlagen)
{
    if (inBearbeitung(aktivitaet))
        aktivitaet.post();
    // Beginn supplies the time shown in the link, BeginnDatum the day to count from. An activity
    // of 05.03.2024 14:30 gives a follow-up on 06.03.2024 at 08:00 with the link "aus Aktivität:
    // 05.03.2024 14:30".
    const QDateTime beginn = aktivitaet.value(u"Beginn"_s).toDateTime();
    const QDate tag = aktivitaet.value(u"BeginnDatum"_s).toDate().addDays(1);
    const QVariant uid = aktivitaet.value(u"UID"_s);
    wiedervorlagen.append();
    try {
        wiedervorlagen.setValue(u"BeginnDatum"_s, QDateTime(tag, QTime(0, 0)));
        wiedervorlagen.setValue(u"BeginnUhrzeit"_s, uhrzeitwert(QTime(8, 0)));
        // Repeats date and time in one value, so a change to the hour or the day must be made in
        // all three fields.
        wiedervorlagen.setValue(u"Beginn"_s, QDateTime(tag, QTime(8, 0)));
        wiedervorlagen.setValue(u"LinkText"_s, linktext(u"aus Aktivität: "_s, beginn));
        wiedervorlagen.setValue(u"LinkUID"_s, uid);
        wiedervorlagen.post();
    } catch (...) {
        // As in wiedervorlageEintragen, a failed row is discarded before the error goes on to the
        // caller.
        wiedervorlagen.cancel();
        throw;
    }
}
