/*
 * Describes the contact's master-data form as a static table and turns that table into widgets
 * bound to the fields of the contact. Short helper functions build the field entries, panels()
 * holds the finished table, and bauen() makes one foldable panel from an entry by passing each
 * field to feldBauen(). Selection boxes are built without their entries: they only carry the name
 * of their list dataset and column as dynamic properties. auswahllistenFuellen() reads those
 * properties later, so it has to run after the panels have been placed inside the window it is
 * given.
 */
#include "contacts/kontakte_stammdaten.h"

#include "core/datamodule/dm2.h"
#include "core/datamodule/feldbindung.h"
#include "core/mainwindow/fensterregister.h"
#include "core/mainwindow/klapppanel.h"
#include "correspondence/anrufe/anrufregeln.h"
#include "platform/db/dataset.h"
#include "platform/db/displayformat.h"
#include "platform/db/values.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QTextEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace stammdaten {

namespace {

// Base of the other field helpers. Only name, title and kind are set; the texts and lists left
// empty have a meaning later: feldBauen() derives the object name, the list column and the extra
// controls from whether they are filled.
Feld feld(const QString &name, const QString &titel, Art art)
{
    Feld neu;
    neu.name = name;
    neu.titel = titel;
    neu.art = art;
    return neu;
}

Feld t(const QString &name, const QString &titel)
{
    return feld(name, titel, Art::Text);
}

// Shown in the same kind of line edit as a text field and bound in the same way, but the user
// cannot type in it.
Feld r(const QString &name, const QString &titel)
{
    return feld(name, titel, Art::NurLesen);
}

// The title becomes the caption of the check box itself, so such a field gets no separate label.
Feld h(const QString &name, const QString &titel)
{
    return feld(name, titel, Art::Haken);
}

// A box filled from a dataset. An empty spalte means that the list column has the same name as the
// contact's field: Laenderkuerzel is read from Laenderkuerzel of tablelaender. Where the names
// differ it must be given, as for AnredeLebenspartner, which takes its entries from the column
// Anrede of tableAnrede.
Feld a(const QString &name, const QString &titel, const QString &liste, const QString &spalte = {})
{
    Feld neu = feld(name, titel, Art::Auswahl);
    neu.liste = liste;
    neu.spalte = spalte;
    return neu;
}

// A box with fixed entries. Its liste stays empty, which makes auswahllistenFuellen() pass it
// over; otherwise a fill would replace these values.
Feld w(const QString &name, const QString &titel, const QStringList &werte)
{
    Feld neu = feld(name, titel, Art::Auswahl);
    neu.werte = werte;
    return neu;
}

// Notes bring their own object name instead of the one formed from "edt" and the field name.
Feld n(const QString &name, const QString &titel, const QString &objektname)
{
    Feld neu = feld(name, titel, Art::Notiz);
    neu.objektname = objektname;
    return neu;
}

// Takes the field by value, so it can wrap the result of any other helper. The extras replace
// those already set; calling it twice on one field keeps only the second list.
Feld mit(Feld feld, const QList<Zusatz> &zusaetze)
{
    feld.zusaetze = zusaetze;
    return feld;
}

// A linked account number with its ">>" button that searches the contact holding it.
Feld verbund(int nummer)
{
    // For this kind of field objektname is the name of the button, not of the input. feldBauen()
    // recognises the prefix "btnVerbund" and gives the input its usual name again.
    Feld feld = t(u"VbKtoNr%1"_s.arg(nummer), u"Kontonummer %1"_s.arg(nummer));
    feld.objektname = u"btnVerbund%1"_s.arg(nummer);
    return feld;
}

// The four fields of one linked account. They fill exactly two grid rows, so each further account
// begins at the left again.
QList<Feld> verbundzeile(int nummer)
{
    // The account number's column uses the plain number, the other three a number padded to two
    // digits: for 3 the names are VbKtoNr3, VbKto03BLZ, VbKto03Bank and VbKto03Name.
    const QString zwei = u"%1"_s.arg(nummer, 2, 10, QLatin1Char('0'));
    return { verbund(nummer), t(u"VbKto%1BLZ"_s.arg(zwei), u"BLZ"_s),
        t(u"VbKto%1Bank"_s.arg(zwei), u"Bank"_s), t(u"VbKto%1Name"_s.arg(zwei), u"Name"_s) };
}

// Name and birthday are added alternately, so with two fields per row each child has a row of its
// own, name on the left. The check box is added last because a single field in between would shift
// all pairs after it. For i = 2 the loop gives Kind2, GebDatKind2 and the button btnWVKind2.
QList<Feld> kinder()
{
    QList<Feld> felder;
    for (int i = 1; i <= 5; ++i)
        felder << t(u"Kind%1"_s.arg(i), u"Kind %1"_s.arg(i))
               << mit(t(u"GebDatKind%1"_s.arg(i), u"geb. am"_s),
                      { { u"btnWVKind%1"_s.arg(i), u"WV w/WOP"_s } });
    felder << h(u"GebKalKinder"_s, u"Geburtstage der Kinder im Kalender"_s);
    return felder;
}

// Used for both the customer and the partner, so the two boxes offer the same entries in the same
// order. The same holds for the tax classes below.
const QStringList legiArten { u"Personalausweis"_s, u"Reisepass"_s, u"Geburtsurkunde"_s };
const QStringList steuerklassen { u"I"_s, u"II"_s, u"III"_s, u"IV"_s, u"V"_s, u"VI"_s };

} // namespace

// The control stays visible and keeps its place in the layout; the tooltip is what tells the user
// about its state.
void gesperrt(QWidget &control)
{
    control.setEnabled(false);
    control.setToolTip(nichtVerfuegbarText());
}

// Prefix that marks an extra control as a dial button. waehlen() puts it in front of the field
// name and waehlfeld() takes it off again, so no other extra control may have a name that begins
// with it.
const QString waehlbild = u"imgWaehlen"_s;

// The object name carries the column to dial: TelefonMobil becomes imgWaehlenTelefonMobil. The
// text must not be empty, since feldBauen() would then make a combo box instead of a button.
Zusatz waehlen(const QString &feld)
{
    return { waehlbild + feld, u"☎"_s };
}

// The reverse of waehlen(): imgWaehlenTelefonMobil gives TelefonMobil, while btnWVLegi gives an
// empty string, which the caller takes as "not a dial button".
QString waehlfeld(const Zusatz &zusatz)
{
    return zusatz.objektname.startsWith(waehlbild) ? zusatz.objektname.mid(waehlbild.size()) : QString();
}

// Makes a button dial the number held in the given field of the current contact. A widget that is
// no button is left as it is, without tooltip or connection.
void waehlknopf(QWidget &knopf, const QString &feld)
{
    auto *taste = qobject_cast<QAbstractButton *>(&knopf);
    if (!taste)
        return;
    taste->setToolTip(u"TAPI zum Wählen benutzen"_s);
    // The field name is captured by value because the handler outlives this call. The button is
    // also the context object, so the connection ends with it.
    QObject::connect(taste, &QAbstractButton::clicked, taste, [feld] {
        // Data module and contact are looked up at each click, not when the form is built, so the
        // number belongs to the contact shown at that moment. With no data module, a closed table
        // or no row the click does nothing.
        kalvero::db::Dataset *stamm = DM2 ? DM2->tablestamm : nullptr;
        if (!stamm || !stamm->active() || stamm->isEmpty())
            return;
        // The key is a number in the dataset and is passed on as text in the form formatKey()
        // gives, the same form Kontaktlader uses for the current contact.
        SendTapiData(kalvero::db::formatKey(stamm->value(u"Referenz"_s).toDouble()), stamm->value(feld).toString());
    });
}

// The whole form in display order. Field names are the column names the widgets are bound to,
// umlauts included, as in Güterstand; the titles are only shown. A list name must be one that
// DM2->dataset() finds, or the box stays without entries.
const QList<Panel> &panels()
{
    // Built once, on the first call, and shared from then on. It reads waehlbild, legiArten and
    // steuerklassen, so it must not be called while static objects of another source file are
    // being initialised: these may still be empty then. Fields are laid out two to a row in list
    // order, so inserting one moves those after it within its group to the other half.
    static const QList<Panel> alle {
        { u"AdvPanel9"_s, u"Person"_s,
            {
                { u"Adressdaten"_s,
                    { a(u"Anrede"_s, u"Anrede"_s, u"tableAnrede"_s),
                        a(u"Titel"_s, u"Titel"_s, u"querytitel"_s), t(u"Nachname"_s, u"Nachname *"_s),
                        t(u"Vorname"_s, u"Vorname"_s), t(u"Namenzeile2"_s, u"Namenzeile 2"_s),
                        t(u"Namenzeile3"_s, u"Namenzeile 3"_s), t(u"StrasseHausNr"_s, u"Straße / Hausnr."_s),
                        t(u"PLZ"_s, u"PLZ"_s), t(u"Ort"_s, u"Ort"_s),
                        a(u"Laenderkuerzel"_s, u"Land"_s, u"tablelaender"_s), r(u"Land"_s, QString()) } },
                { u"Kommunikation"_s,
                    { mit(t(u"TelefonPrivat"_s, u"Telefon privat"_s), { waehlen(u"TelefonPrivat"_s) }),
                        mit(t(u"TelefonGeschaeftlich"_s, u"Telefon geschäftlich"_s),
                            { waehlen(u"TelefonGeschaeftlich"_s) }),
                        mit(t(u"TelefonAuto"_s, u"Telefon 2"_s), { waehlen(u"TelefonAuto"_s) }),
                        mit(t(u"TelefonMobil"_s, u"Mobil"_s), { waehlen(u"TelefonMobil"_s) }),
                        t(u"Telefax"_s, u"Telefax"_s), t(u"Internet"_s, u"Internet"_s),
                        t(u"Email"_s, u"E-mail"_s), t(u"Email2"_s, u"E-mail (2)"_s) } },
                { u"Allgemeines"_s,
                    { a(u"Wohnstatus"_s, u"Wohnstatus"_s, u"tablewohnstatus"_s),
                        t(u"Arbeitgeber"_s, u"Arbeitgeber"_s), t(u"Beruf"_s, u"Beruf"_s),
                        a(u"Familienstand"_s, u"Familienstand"_s, u"queryfamilienstand"_s),
                        t(u"Geburtsdatum"_s, u"Geburtsdatum"_s),
                        a(u"Staatsangehoerigkeit"_s, u"Staatsangehörigkeit"_s,
                            u"querystaatsangehoerigkeit"_s),
                        t(u"GeburtsnameKunde"_s, u"Geburtsname"_s),
                        t(u"ArbGeberSeit"_s, u"beim Arbeitgeber seit"_s),
                        h(u"GebKal"_s, u"Geburtstag im Kalender"_s), h(u"BTarif"_s, u"B-Tarif"_s),
                        h(u"verstorben"_s, u"verstorben"_s) } },
            } },
        { u"AdvPanel2"_s, u"Lebenspartner / Kinder"_s,
            {
                { u"Lebenspartner"_s,
                    { a(u"AnredeLebenspartner"_s, u"Anrede"_s, u"tableAnrede"_s, u"Anrede"_s),
                        t(u"LebenspartnerTitel"_s, u"Titel"_s),
                        mit(t(u"NachnameLebenspartner"_s, u"Nachname"_s),
                            { { u"btnNachnameUebernehmen"_s, u">>"_s } }),
                        t(u"VornameLebenspartner"_s, u"Vorname"_s),
                        t(u"GebDatLebenspartner"_s, u"Geburtsdatum"_s), t(u"Geburtsname"_s, u"Geburtsname"_s),
                        t(u"BerufEhepartner"_s, u"Beruf"_s), t(u"ArbeitgeberEhepartner"_s, u"Arbeitgeber"_s),
                        t(u"ArbGeberSeitPartner"_s, u"beim Arbeitgeber seit"_s), t(u"Email3"_s, u"E-mail"_s),
                        t(u"StaatsangehoerigkeitPartner"_s, u"Staatsangehörigkeit"_s),
                        mit(t(u"TelefonMobilLebenspartner"_s, u"Mobil"_s),
                            { waehlen(u"TelefonMobilLebenspartner"_s) }),
                        h(u"GebKalPartner"_s, u"Geburtstag im Kalender"_s),
                        h(u"BTarifLebenspartner"_s, u"B-Tarif"_s),
                        h(u"verstorbenLebenspartner"_s, u"verstorben"_s) } },
                { u"Kinder"_s, kinder() },
            } },
        { u"AdvPanel18"_s, u"Bemerkungen / Notizen"_s,
            { { QString(),
                { n(u"BemerkungenAllgemein"_s, u"Notizen Allgemein"_s, u"richeditsonstigebemerkungen"_s),
                    n(u"BemerkungenFamilie"_s, u"Notizen zur Familie"_s,
                        u"richeditnotizenzurfamilie"_s) } } } },
        { u"AdvPanel14"_s, u"Bankverbindung(en)"_s,
            {
                { u"Bankverbindung"_s,
                    { t(u"Kontonummer"_s, u"Kontonummer"_s), t(u"Bank"_s, u"Bank"_s),
                        t(u"Kontoinhaber"_s, u"Kontoinhaber"_s), t(u"Bankleitzahl"_s, u"Bankleitzahl"_s),
                        t(u"IBAN"_s, u"IBAN"_s), t(u"BIC"_s, u"BIC"_s) } },
                { u"Verbundkontonummern"_s,
                    verbundzeile(1) + verbundzeile(2) + verbundzeile(3) + verbundzeile(4) + verbundzeile(5) },
            } },
        { u"AdvPanel24"_s, u"Legitimation"_s,
            {
                { u"Kunde"_s,
                    { w(u"LegiArt"_s, u"Art"_s, legiArten), t(u"LegiNummer"_s, u"Nummer"_s),
                        t(u"Ausstellungsdatum"_s, u"ausgestellt am"_s), t(u"Behoerde"_s, u"Behörde"_s),
                        t(u"LegiAblauf"_s, u"gültig bis"_s),
                        mit(t(u"Geburtsort"_s, u"Geburtsort"_s), { { u"btnWVLegi"_s, u"WV"_s } }) } },
                { u"Lebenspartner"_s,
                    { w(u"LegiArt2"_s, u"Art"_s, legiArten), t(u"LegiNummer2"_s, u"Nummer"_s),
                        t(u"Ausstellungsdatum2"_s, u"ausgestellt am"_s), t(u"Behoerde2"_s, u"Behörde"_s),
                        t(u"LegiAblauf2"_s, u"gültig bis"_s),
                        mit(t(u"GeburtsortPartner"_s, u"Geburtsort"_s), { { u"btnWVLegi2"_s, u"WV"_s } }) } },
            } },
        { u"AdvPanel26"_s, u"Zusatzdaten für Rechnungen // Datenschutz: Löschvormerkung"_s,
            {
                { u"Datenschutz"_s,
                    { t(u"LoeschvormerkungDatum"_s, u"Löschvormerkung am"_s),
                        t(u"LoeschvormerkungGrund"_s, u"Grund"_s) } },
                { u"für Rechnungen"_s,
                    { t(u"UmsatzsteuerID"_s, u"USt-IdNr."_s),
                        a(u"Schreibzeichen"_s, u"Schreibzeichen"_s, u"tableMitarbeiter"_s),
                        a(u"Zahlungsbedingung"_s, u"Zahlungsbedingung"_s, u"tablezahlungsbedingungen"_s),
                        h(u"Umsatzsteuerausweis"_s, u"Umsatzsteuerausweis"_s),
                        t(u"Stundensatz"_s, u"Stundensatz"_s) } },
            } },
        { u"AdvPanel25"_s, u"Person - ergänzend"_s,
            {
                { u"Basisdaten"_s,
                    { a(u"KDGROUP"_s, u"Kundengruppe"_s, u"tableKDGroup"_s, u"Kundengruppe"_s),
                        t(u"Filialnummer"_s, u"Filialnummer"_s), t(u"Kundennummer"_s, u"Kundennummer"_s),
                        a(u"Geschaeftsstelle"_s, u"Geschäftsstelle"_s, u"tablefilialen"_s, u"Filiale"_s),
                        a(u"BetreuerDB"_s, u"Betreuer"_s, u"tablebetreuer"_s, u"Name"_s),
                        r(u"Referenz"_s, u"Referenz"_s),
                        a(u"KontaktErhVon"_s, u"Kontakt erhalten von"_s, u"tablekontaktvon"_s,
                            u"KontaktVon"_s),
                        t(u"KontaktErhAm"_s, u"Kontakt erhalten am"_s), t(u"KundeSeit"_s, u"Kunde seit"_s),
                        a(u"KundenklasseText"_s, u"Kundenklasse"_s, u"tablekundenklasse"_s),
                        t(u"BLZ"_s, u"BLZ"_s), t(u"PEB"_s, u"PEB"_s),
                        a(u"Personalnummer"_s, u"Mitarbeiter"_s, u"tableMitarbeiter"_s),
                        mit(t(u"Briefanrede1"_s, u"Briefanrede"_s),
                            { { u"btnBriefanrede"_s, u"Briefanrede erzeugen"_s },
                                { u"btnBriefanredePartner"_s, u"Anrede inkl. Lebenspartner"_s } }),
                        mit(t(u"Suchmerkmale"_s, u"Suchmerkmale"_s),
                            { { u"cbSuchmerkmale"_s, QString() },
                                { u"btnSuchmerkmaleLeeren"_s, u" leeren"_s } }),
                        mit(a(u"Kontaktverbund"_s, u"Kontaktverbund"_s, u"queryVerbund"_s,
                                u"KontaktVerbund"_s),
                            { { u"btnVerbundListe"_s, u"Liste"_s } }),
                        h(u"NichtInListeAnzeigen"_s, u"nicht in Liste anzeigen"_s),
                        h(u"KeinNewsletter"_s, u"kein Newsletter"_s),
                        h(u"ExportOutlook"_s, u"Export Outlook"_s) } },
                { u"Sonstige Infos"_s,
                    { r(u"DatumNeu"_s, u"angelegt am"_s), r(u"DatumGeaendert"_s, u"geändert am"_s),
                        r(u"BenutzerNeu"_s, u"angelegt von"_s), r(u"BenutzerGeaendert"_s, u"geändert von"_s),
                        t(u"Meldeadresse"_s, u"Meldeadresse"_s), t(u"GoogleID"_s, u"Google-ID"_s) } },
            } },
        { u"AdvPanel27"_s, u"Einkommen / Versicherungsdaten / Steuer / Diverses"_s,
            {
                { u"Kunde"_s,
                    { t(u"SozialversicherungsNr"_s, u"Sozialversicherungsnr."_s),
                        w(u"Steuerklasse"_s, u"Steuerklasse"_s, steuerklassen),
                        t(u"SteuerklasseKinder"_s, u"Kinderfreibeträge"_s),
                        t(u"Jahresbruttoeinkommen"_s, u"Jahresbruttoeinkommen"_s),
                        t(u"Jahresnettoeinkommen"_s, u"Jahresnettoeinkommen"_s),
                        t(u"ZuVersteuerndesEinkommen"_s, u"zu versteuerndes Einkommen"_s),
                        t(u"Steuernummer"_s, u"Steuernummer"_s), t(u"SteuerIDNr"_s, u"Steuer-ID"_s),
                        t(u"Krankenkasse"_s, u"Krankenkasse"_s),
                        t(u"KrankenkasseNr"_s, u"Krankenkassennr."_s),
                        t(u"Kirchensteuersatz"_s, u"Kirchensteuersatz"_s), t(u"Finanzamt"_s, u"Finanzamt"_s),
                        t(u"Steuerberater"_s, u"Steuerberater"_s) } },
                { u"Lebenspartner"_s,
                    { t(u"SozialversicherungsNrLP"_s, u"Sozialversicherungsnr."_s),
                        w(u"SteuerklassePartner"_s, u"Steuerklasse"_s, steuerklassen),
                        t(u"SteuerklasseKinderPartner"_s, u"Kinderfreibeträge"_s),
                        t(u"JahresbruttoeinkommenPartner"_s, u"Jahresbruttoeinkommen"_s),
                        t(u"JahresnettoeinkommenPartner"_s, u"Jahresnettoeinkommen"_s),
                        t(u"ZuVersteuerndesEinkommenPartner"_s, u"zu versteuerndes Einkommen"_s),
                        t(u"SteuernummerPartner"_s, u"Steuernummer"_s),
                        t(u"SteuerIDNrPartner"_s, u"Steuer-ID"_s),
                        t(u"KrankenkassePartner"_s, u"Krankenkasse"_s),
                        t(u"KrankenkasseNrPartner"_s, u"Krankenkassennr."_s),
                        t(u"KirchensteuersatzPartner"_s, u"Kirchensteuersatz"_s),
                        t(u"FinanzamtPartner"_s, u"Finanzamt"_s),
                        t(u"SteuerberaterPartner"_s, u"Steuerberater"_s) } },
                { u"Diverses"_s,
                    { mit(t(u"Hochzeitsdatum"_s, u"Hochzeitsdatum"_s),
                          { { u"btnSilberhochzeit"_s, u"SilberHo."_s },
                              { u"btnGoldhochzeit"_s, u"Gold.Ho."_s },
                              { u"btnDiamanthochzeit"_s, u"Diam.Ho."_s } }),
                        w(u"Güterstand"_s, u"Güterstand"_s,
                            { u"gesetzlicher Güterstand"_s, u"Gütertrennung"_s, u"Gütergemeinschaft"_s }),
                        t(u"ZaStLimitEUR"_s, u"ZaSt-Limit EUR"_s),
                        t(u"ZaStLimitdbbauEUR"_s, u"ZaSt-Limit Bauspar"_s),
                        t(u"ZaStLimitAndereEUR"_s, u"ZaSt-Limit andere"_s),
                        h(u"NVBescheinigung"_s, u"NV-Bescheinigung"_s),
                        mit(t(u"NVAblaufdatum"_s, u"NV gültig bis"_s),
                            { { u"btnWVNVAblauf"_s, u"WV w/Ablauf"_s } }),
                        t(u"Risikoklasse"_s, u"Risikoklasse"_s), t(u"WPHG_vom"_s, u"WpHG vom"_s),
                        mit(t(u"WPHGAblauf"_s, u"WpHG Ablauf"_s),
                            { { u"btnWVWPHGAblauf"_s, u"WV w/Ablauf"_s } }),
                        h(u"EVDaten"_s, u"Einwilligungserklärung Datenübermittlung liegt vor"_s),
                        h(u"EVDatenabgelehnt"_s, u"Einwilligungserklärung wurde nicht erteilt"_s),
                        t(u"AnlageKontonummer"_s, u"Anlagekonto"_s),
                        t(u"DepotKontonummer"_s, u"Depotkonto"_s),
                        t(u"BankleitzahlDepot"_s, u"BLZ Depot"_s) } },
            } },
    };
    return alle;
}

namespace {

// Builds the widgets of one field, with the label in column spalte and the input in spalte + 1,
// binds the input to the column feld.name and returns it. The widgets are created without a
// parent; adding them to a layout gives them one.
QWidget *feldBauen(const Feld &feld, Feldbindung &bindung, QGridLayout &raster, int zeile, int spalte)
{
    QWidget *widget = nullptr;
    switch (feld.art) {
    // Leaves early: a check box gets no label, no object name and no extra controls. Its label
    // column stays empty, so the box lines up with the inputs above and below it.
    case Art::Haken: {
        auto *haken = new QCheckBox(feld.titel);
        bindung.binde(haken, feld.name);
        raster.addWidget(haken, zeile, spalte + 1);
        return haken;
    }
    case Art::Notiz: {
        auto *notiz = new QTextEdit;
        notiz->setMinimumHeight(120);
        bindung.binde(notiz, feld.name);
        widget = notiz;
        break;
    }
    case Art::Auswahl: {
        auto *auswahl = new QComboBox;
        auswahl->addItems(feld.werte);
        // What is typed is checked against the list, never added to it by the box itself.
        auswahl->setInsertPolicy(QComboBox::NoInsert);
        // Both properties are the only link between the box and its list; auswahllisteFuellen()
        // needs nothing else. Boxes with fixed values carry an empty list name and are skipped
        // there.
        auswahl->setProperty("liste", feld.liste);
        auswahl->setProperty("spalte", feld.spalte.isEmpty() ? feld.name : feld.spalte);
        bindung.binde(auswahl, feld.name);
        widget = auswahl;
        break;
    }
    // Text and read-only fields differ only in the read-only flag; both are bound, so both follow
    // the contact.
    case Art::Text:
    case Art::NurLesen: {
        auto *zeileFeld = new QLineEdit;
        zeileFeld->setReadOnly(feld.art == Art::NurLesen);
        bindung.binde(zeileFeld, feld.name);
        widget = zeileFeld;
        break;
    }
    }
    // Nachname becomes edtNachname, while a note keeps its own name. A linked account number
    // carries its button's name from here until the branch for "btnVerbund" below corrects it.
    widget->setObjectName(feld.objektname.isEmpty() ? u"edt"_s + feld.name : feld.objektname);
    raster.addWidget(new QLabel(feld.titel), zeile, spalte);
    // Input and extra controls share one grid cell through a host widget. Its margins are zero so
    // that the input aligns with those that have no extras, and the stretch of 1 gives the spare
    // width to the input.
    if (!feld.zusaetze.isEmpty()) {
        auto *zeileMitZusatz = new QWidget;
        auto *box = new QHBoxLayout(zeileMitZusatz);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(widget, 1);
        for (const Zusatz &zusatz : feld.zusaetze) {
            QWidget *control = nullptr;
            // An empty text stands for a combo box, as with cbSuchmerkmale; every other extra is a
            // button with that text.
            if (zusatz.text.isEmpty()) {
                control = new QComboBox;
            } else {
                auto *knopf = new QToolButton;
                knopf->setText(zusatz.text);
                control = knopf;
            }
            control->setObjectName(zusatz.objektname);
            // Dial buttons work at once, the other extras are locked. Inside this if and its else,
            // feld is the name of the column to dial and hides the parameter of the same name.
            if (const QString feld = waehlfeld(zusatz); !feld.isEmpty())
                waehlknopf(*control, feld);
            else
                gesperrt(*control);
            box->addWidget(control);
        }
        raster.addWidget(zeileMitZusatz, zeile, spalte + 1);
        return widget;
    }
    // Reached only by fields without extra controls. A linked account number given extras through
    // mit() would return above, without its ">>" button and under the button's name.
    if (feld.objektname.startsWith(u"btnVerbund"_s)) {
        // The account field keeps the field's name; the button carries the search.
        widget->setObjectName(u"edt"_s + feld.name);
        auto *zeileMitKnopf = new QWidget;
        auto *box = new QHBoxLayout(zeileMitKnopf);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(widget, 1);
        auto *knopf = new QToolButton;
        knopf->setText(u">>"_s);
        knopf->setObjectName(feld.objektname);
        // No click handler is attached here; the property records which field the button belongs
        // to, such as VbKtoNr3 for btnVerbund3.
        knopf->setProperty("suchfeld", feld.name);
        box->addWidget(knopf);
        raster.addWidget(zeileMitKnopf, zeile, spalte + 1);
        return widget;
    }
    raster.addWidget(widget, zeile, spalte + 1);
    return widget;
}

} // namespace

// Makes one group box per group, each with its own grid, so the column widths of one group do not
// affect another.
KlappPanel *bauen(const Panel &panel, Feldbindung &bindung, QWidget *parent)
{
    auto *klapp = new KlappPanel(panel.name, panel.titel, parent);
    for (const Gruppe &gruppe : panel.gruppen) {
        auto *box = new QGroupBox(gruppe.titel);
        auto *raster = new QGridLayout(box);
        // Two label-field pairs per row; notes take a row each.
        int zeile = 0;
        // Half of the row to fill, 0 or 1. Doubled, it gives the label column: labels stand in
        // columns 0 and 2, inputs in 1 and 3.
        int paar = 0;
        for (const Feld &feld : gruppe.felder) {
            feldBauen(feld, bindung, *raster, zeile, paar * 2);
            // Three text fields land in row 0 left, row 0 right and row 1 left. A note ends its
            // row but does not begin one: after a single field it would stand beside it, so notes
            // belong in a group of their own or after an even number of fields.
            if (feld.art == Art::Notiz || ++paar == 2) {
                paar = 0;
                ++zeile;
            }
        }
        // Only the input columns take up spare width, in equal parts; the labels keep the width
        // they need.
        raster->setColumnStretch(1, 1);
        raster->setColumnStretch(3, 1);
        klapp->inhalt()->addWidget(box);
    }
    return klapp;
}

// Searches all levels below the window, so boxes inside panels and host widgets are found. A box
// that never got the property reads as an empty name and is left alone, like the one made for
// cbSuchmerkmale.
void auswahllistenFuellen(QWidget &fenster)
{
    for (QComboBox *auswahl : fenster.findChildren<QComboBox *>())
        if (!auswahl->property("liste").toString().isEmpty())
            auswahllisteFuellen(*auswahl);
}

// Fills one box from its list dataset, opening the dataset if necessary and leaving it open.
// Repeated calls are expected: an unchanged list returns early, a changed one is read again. DM2
// must exist when this is called.
void auswahllisteFuellen(QComboBox &auswahl)
{
    auto *daten = DM2->dataset(auswahl.property("liste").toString());
    if (!daten)
        return;
    // A box keeps its entries until its list changes: entering it again costs nothing.
    if (daten->active() && auswahl.property("gefuellt").toBool())
        return;
    // Connects once per box. Without this flag each refill would add the same four connections
    // again.
    if (!auswahl.property("beobachtet").toBool()) {
        auswahl.setProperty("beobachtet", true);
        // A change in the list only marks the entries as out of date; the next call reads them.
        // Several changes in a row therefore cost one read at most. The box is the context of the
        // connections, so the captured pointer is not used after the box is gone.
        const auto veraltet = [box = &auswahl] { box->setProperty("gefuellt", false); };
        QObject::connect(daten, &kalvero::db::Dataset::dataReset, &auswahl, veraltet);
        QObject::connect(daten, &kalvero::db::Dataset::rowInserted, &auswahl, veraltet);
        QObject::connect(daten, &kalvero::db::Dataset::rowRemoved, &auswahl, veraltet);
        QObject::connect(daten, &kalvero::db::Dataset::rowChanged, &auswahl, veraltet);
    }
    // Covers opening as well as reading, since either can throw. The entries are replaced only
    // after the read is complete, so a failure on the way does not leave half a list.
    try {
        if (!daten->active())
            daten->open();
        // The dataset has to be open before its column is looked up. An unknown column ends the
        // fill with the box unchanged.
        kalvero::db::Field *feld = daten->findField(auswahl.property("spalte").toString());
        if (!feld)
            return;
        // One statement over the column into the box's model in one go: a list of thousands
        // of entries walked row by row, or added item by item, opens noticeably late.
        QStringList werte;
        // The rows arrive as raw database values; the column type is needed to convert each one
        // and then to write it as text.
        const kalvero::db::ColumnType typ = feld->type();
        // Only one column is requested, so the first value of each row is the entry. Null or empty
        // texts are left out; duplicates are not removed here.
        daten->forEachRow({ feld }, [&werte, typ](const QVariantList &zeile) {
            if (QString wert = kalvero::db::plainText(kalvero::db::fromDb(zeile.first(), typ), typ);
                !wert.isEmpty())
                werte.append(std::move(wert));
        });
        // The first fill finds the combo box's standard model and replaces it with a string list
        // model owned by the box. Later fills find that model and only exchange its strings.
        auto *modell = qobject_cast<QStringListModel *>(auswahl.model());
        // Must be read before the model is touched, because exchanging the model or its strings
        // can change the current text.
        const QString text = auswahl.currentText();
        // Keeps the box silent until the end of the block. Otherwise the exchange would send index
        // and text changes as if the user had chosen something.
        const QSignalBlocker sperre(&auswahl);
        if (!modell) {
            modell = new QStringListModel(&auswahl);
            auswahl.setModel(modell);
            // Every entry is one line of text: the list lays out thousands without measuring each.
            if (auto *liste = qobject_cast<QListView *>(auswahl.view()))
                liste->setUniformItemSizes(true);
        }
        modell->setStringList(werte);
        // An editable box gets back what it showed before, even if that text is not in the list.
        // Any other box is set to no entry, since a new model can otherwise leave its first entry
        // selected.
        if (auswahl.isEditable())
            auswahl.setEditText(text);
        else
            auswahl.setCurrentIndex(-1);
        // Set last, so signals sent while the dataset was being opened cannot mark the fresh
        // entries as out of date. The early return for an unknown column and an exception both
        // skip this line.
        auswahl.setProperty("gefuellt", true);
    } catch (const std::exception &) {
        // A list that cannot be read leaves its box free for typing.
    }
}

} // namespace stammdaten
