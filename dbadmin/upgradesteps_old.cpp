/*
 * Describes the schema changes up to 6.05 as three lists, without touching a database itself. A
 * list function fills a local ListBuilder from top to bottom and returns the collected units, so
 * the order of the source lines is the order of the result. Later units build on earlier ones,
 * also across the lists: a column is filled after it is added, dropped after its content is
 * copied, and listC works on tables that listB creates. Statements must suit both SQLite and
 * PostgreSQL; where the dialects differ, sql() gets two texts, the SQLite one first.
 */
#include "dbadmin/catalogbuilders.h"
#include "dbadmin/upgradelists.h"

using namespace Qt::StringLiterals;

// The steps of the versions before 6.05.
namespace kalvero::schema::upgrade::lists {

// Builds its result anew at every call, since the builder is local and the units are returned by
// value. listC relies on columns added here, such as Deckungsbeitrag and Ertrag in stamm, so this
// list has to come before it.
QList<Unit> listA()
{
    ListBuilder b(u"A"_s);
    // A unit holds a list of actions, here just one. The action carries table and column names
    // only; the column type is not repeated in these lists.
    b.unit({ add(u"Kassenbuch"_s, { u"Beleg"_s }) });
    // One unit may span several tables: this one extends PositionenRechnung, Rechnung and PRODUKT,
    // changes columns of sysdat and creates Devisen.
    b.unit({ add(u"PositionenRechnung"_s, { u"Endpreis"_s }), add(u"PositionenRechnung"_s, { u"PosMWSt"_s }),
        add(u"PositionenRechnung"_s, { u"BruttoEndpreis"_s }),
        add(u"PositionenRechnung"_s, { u"Endpreis_EK"_s }), add(u"PositionenRechnung"_s, { u"ER"_s }),
        add(u"Rechnung"_s, { u"Mehrwertsteuersatz3"_s }), add(u"Rechnung"_s, { u"Mehrwertsteuer03"_s }),
        add(u"Rechnung"_s, { u"Nettosumme03"_s }), add(u"Rechnung"_s, { u"Fälligkeit"_s }),
        add(u"Rechnung"_s, { u"TageZiel"_s }), add(u"Rechnung"_s, { u"RundungsDifferenz"_s }),
        change(u"sysdat"_s, u"MWSTSatz01"_s), change(u"sysdat"_s, u"MWSTSatz02"_s),
        change(u"sysdat"_s, u"Programmtext"_s), add(u"PRODUKT"_s, { u"MindestLaufzeitMonate"_s }),
        add(u"PRODUKT"_s, { u"MaxLaufzeitMonate"_s }), add(u"PRODUKT"_s, { u"Provisionsanteil"_s }),
        add(u"PRODUKT"_s, { u"ProvisionsanteilNeu"_s }), add(u"PRODUKT"_s, { u"ProvisionFixEUR"_s }),
        add(u"PRODUKT"_s, { u"ProvisionFixEURNeu"_s }), add(u"PRODUKT"_s, { u"Mindestbetrag"_s }),
        createTable(u"Devisen"_s) });
    b.unit({ add(u"depot"_s, { u"DWKN"_s }), add(u"PRODUKT"_s, { u"Maximalbetrag"_s }),
        add(u"stamm"_s, { u"Steuernummer"_s }), change(u"sysdat"_s, u"AnzeigeGeburtstage"_s),
        change(u"sysdat"_s, u"AnzeigeWiedervorlagen"_s), add(u"sysdat"_s, { u"TerminListevon"_s }),
        add(u"sysdat"_s, { u"TerminListebis"_s }) });
    b.unit({ add(u"PRODUKT"_s, { u"ID"_s }) });
    b.unit({ add(u"depot"_s, { u"KursZiel"_s }), add(u"depot"_s, { u"KursStopLoss"_s }),
        add(u"sysdat"_s, { u"OstrelDSS"_s }), add(u"stamm"_s, { u"SteuernummerPartner"_s }),
        add(u"stamm"_s, { u"Krankenkasse"_s }), add(u"stamm"_s, { u"KrankenkassePartner"_s }),
        add(u"stamm"_s, { u"KrankenkasseNr"_s }), add(u"stamm"_s, { u"KrankenkasseNrPartner"_s }),
        add(u"stamm"_s, { u"SteuerklasseKinder"_s }), add(u"stamm"_s, { u"SteuerklasseKinderPartner"_s }) });
    // Deckungsbeitrag is only created here. Its value is computed near the end of listC from
    // Ertrag, Kosten and two columns that listC adds first.
    b.unit({ add(u"stamm"_s, { u"Ertrag"_s }), add(u"stamm"_s, { u"Kosten"_s }),
        add(u"stamm"_s, { u"Deckungsbeitrag"_s }) });
    b.unit({ add(u"abschl"_s, { u"FGAnteil"_s }), add(u"abschl"_s, { u"FGDatum"_s }),
        add(u"abschl"_s, { u"FGHerkunft"_s }) });
    b.unit({ add(u"stamm"_s, { u"LegiAblauf"_s }), add(u"stamm"_s, { u"LegiAblauf2"_s }),
        add(u"stamm"_s, { u"WPHGAblauf"_s }), add(u"stamm"_s, { u"ZuVersteuerndesEinkommen"_s }),
        add(u"stamm"_s, { u"ZuVersteuerndesEinkommenPartner"_s }) });
    b.unit({ add(u"sysdat"_s, { u"OstrelGlobal"_s }), add(u"sysdat"_s, { u"HilfePanel"_s }),
        add(u"depot"_s, { u"KursZielP"_s }), add(u"depot"_s, { u"KursStopLossP"_s }) });
    b.unit({ change(u"sysdat"_s, u"Kopfrechts"_s) });
    // The short form for one action on several columns of one table: the table is named once,
    // followed by the column names.
    b.eachChange(u"stamm"_s, { u"VBKtoNr1"_s, u"VBKtoNr2"_s, u"VBKtoNr3"_s, u"VBKtoNr4"_s, u"VBKtoNr5"_s });
    b.eachAdd(u"stamm"_s,
        { u"ArbGeberSeit"_s, u"ArbGeberSeitPartner"_s, u"Kirchensteuersatz"_s,
            u"KirchensteuersatzPartner"_s });
    b.eachAdd(u"abschl"_s,
        { u"DDepotnummer"_s, u"DKontonummer"_s, u"DDepotinhaber"_s, u"DBevollmaechtigter"_s, u"DAenderung"_s,
            u"DStreichung"_s, u"DNominale"_s, u"DWaehrung"_s, u"DBilligstBestens"_s, u"DKundeninitiative"_s,
            u"DTelefonisch"_s, u"DPersoenlichFaxBrief"_s, u"DVerkaufsunterlLiegenvor"_s, u"DFassungVom"_s,
            u"DtelefAuftrag"_s, u"DTransaktionsmodell"_s });
    b.unit({ change(u"Dokumente"_s, u"Vorlage"_s) });
    b.unit({ createTable(u"EigeneBerichte"_s) });
    b.eachAdd(u"stamm"_s,
        { u"LebenspartnerTitel"_s, u"Finanzamt"_s, u"FinanzamtPartner"_s, u"Steuerberater"_s,
            u"SteuerberaterPartner"_s, u"StaatsangehoerigkeitPartner"_s });
    b.eachChange(u"Geburtsdaten"_s, { u"Telefon"_s, u"MobilTelefon"_s });
    // The first list of branch offices; the 6.05 steps copy its names and drop it.
    b.unit({ createTable(u"Betriebsstaette"_s, {},
        { build::autoNumber(u"IDBetriebsstaette"_s), build::text(u"Betriebsstaette"_s, 50) }) });
    // Given by name alone, unlike Betriebsstaette above, whose columns are spelled out in place.
    b.unit({ createTable(u"Abteilungen"_s) });
    b.unit({ createTable(u"Arbeitsplan"_s) });
    return b.units();
}

// Must come before listC, which adds columns to EmailAdressen and TermineNeu, both created here.
QList<Unit> listB()
{
    ListBuilder b(u"B"_s);
    b.unit({ createTable(u"Arbeitsgruppen"_s) });
    // The column IDBetriebsstaette is defined in place and has the same name as the autoNumber
    // column of the table Betriebsstaette from listA.
    b.unit({ createTable(u"Personal"_s, {}, { build::lng(u"IDBetriebsstaette"_s) }) });
    // Yields five separate units, one per table, in the order of the names.
    for (const auto &table :
        { u"UserAccess"_s, u"Permissions"_s, u"GroupAccess"_s, u"GroupMembers"_s, u"Groups"_s })
        b.unit({ createTable(table) });
    b.eachAdd(u"sysdat"_s, { u"Benutzerverwaltung"_s, u"PersonalnummerMailversand"_s, u"MailPerOstrel"_s });
    b.eachChange(
        u"sysdat"_s, { u"FBVermittlernummer0"_s, u"FBVermittlernummer1"_s, u"FBVermittlernummer2"_s });
    b.unit({ add(u"sysdat"_s, { u"Datenaustausch"_s }) });
    b.unit({ add(u"stamm"_s, { u"NichtInListeAnzeigen"_s }) });
    b.eachChange(u"SchnellBrief"_s, { u"Betreff"_s, u"Gruss"_s });
    // Creating the table and copying the appointments belong together, with the creation first
    // because the INSERT writes into the new table. INSERT and SELECT pair their columns by
    // position, so both lists must be edited alike. Of the 18 columns, 14 are copied; Resource,
    // AlarmBefore, Personalnummer and Kundennummer get no value from Termine. The name in the last
    // braces is the table that the statement reads; Termine itself is left in place.
    b.unit({ createTable(u"TermineNeu"_s,
                 { u"UID"_s, u"Beginn"_s, u"Ende"_s, u"Betreff"_s, u"TerminNotiz"_s, u"Quelle"_s,
                     u"GUIDOutlook"_s, u"Shape"_s, u"Color"_s, u"Schreibzeichen"_s, u"Alarmzeit"_s,
                     u"Alarm"_s, u"Resource"_s, u"LastModificationTime"_s, u"Geburtstag"_s, u"AlarmBefore"_s,
                     u"Personalnummer"_s, u"Kundennummer"_s }),
        sql(u"INSERT INTO TermineNeu (UID, Beginn, Ende, Betreff, TerminNotiz, Quelle, GUIDOutlook, Shape, "
            u"Color, "
            "Schreibzeichen, Alarmzeit, Alarm, LastModificationTime, Geburtstag) "
            "SELECT UID, Beginn, Ende, Betreff, TerminNotiz, Quelle, GUIDOutlook, Shape, Color, "
            "Schreibzeichen, "
            "Alarmzeit, Alarm, LastModificationTime, Geburtstag FROM Termine"_s,
            { u"Termine"_s }) });
    b.unit({ add(u"Notizen"_s, { u"Category"_s }) });
    b.unit({ add(u"Rechnung"_s, { u"Kassenumsatz"_s }) });
    b.unit({ createView(u"SucheRechnung"_s) });
    b.unit({ change(u"EmailEingang"_s, u"EmailContentType"_s) });
    b.unit({ dropColumn(u"EmailEingang"_s, u"msgparts"_s) });
    b.eachAdd(u"EmailEingang"_s,
        { u"Schreibzeichen"_s, u"EmailBCC"_s, u"EmailBest"_s, u"Gesendete"_s, u"GesendetUhrzeit"_s });
    // Both mail tables carry the contact key as text, in the form of a whole number.
    b.unit({ add(u"Email"_s, { u"Kundennummer"_s }),
        sql(u"UPDATE Email SET Kundennummer = CAST(CAST(Referenz AS INTEGER) AS TEXT)"_s,
            u"UPDATE Email SET Kundennummer = CAST(CAST(Referenz AS bigint) AS varchar)"_s, {}),
        sql(u"UPDATE EmailEingang SET Kundennummer = CAST(CAST(Referenz AS INTEGER) AS TEXT)"_s,
            u"UPDATE EmailEingang SET Kundennummer = CAST(CAST(Referenz AS bigint) AS varchar)"_s, {}) });
    b.eachAdd(u"Email"_s, { u"EmailEmpfangenUhrzeit"_s, u"EmailUIDL"_s });
    // Dropping a column also discards its stored values, so anything that must survive has to be
    // copied in a unit before this one.
    b.eachDrop(u"Email"_s,
        { u"UIDL"_s, u"Entwurf"_s, u"EmailAnlage"_s, u"empfangenUhrzeit"_s, u"gelesen"_s, u"Nachname"_s,
            u"Organisation"_s });
    b.unit({ change(u"Email"_s, u"Schreibzeichen"_s) });
    b.eachAdd(u"Email"_s,
        { u"EmailOrganization"_s, u"EmailID"_s, u"EmailReceipt"_s, u"Emailgelesen"_s, u"EmailContentType"_s,
            u"EmailgelesenVon"_s, u"EmailReplyTo"_s, u"EmailReplyToName"_s });
    b.unit({ add(u"stamm"_s, { u"KeinNewsletter"_s }) });
    // The start value is passed as text, even for a number: "1" here, "0" in the next line, and
    // "TRUE" or "FALSE" for truth values in listC.
    b.addWithValue(u"depot"_s, u"Kursfaktor"_s, u"1"_s);
    b.addWithValue(u"depot"_s, u"SonstigerErtrag"_s, u"0"_s);
    // listC adds Referenz to this table and changes its Nachname and Kundennummer, so the table
    // has to exist by then.
    b.unit({ createTable(u"EmailAdressen"_s) });
    b.unit({ createTable(u"Verteilerlisten"_s) });
    b.unit({ add(u"sysdat"_s, { u"AktivitaetenKalender"_s }) });
    b.unit({ add(u"gespr"_s, { u"Nachname"_s }) });
    // Works on the column that the unit before adds, so the two cannot be swapped.
    b.unit({ change(u"gespr"_s, u"Nachname"_s) });
    b.eachAdd(u"gespr"_s, { u"Vorname"_s, u"Kundennummer"_s });
    b.unit({ add(u"PRODUKT"_s, { u"Berechnungsformel"_s }) });
    b.unit({ add(u"abschl"_s, { u"Berechnungsformel"_s }) });
    return b.units();
}

// Needs the results of listA and listB. Besides the structure it repairs and fills data, and
// several of those statements depend on the units directly before them.
QList<Unit> listC()
{
    ListBuilder b(u"C"_s);
    b.unit({ add(u"abschl"_s, { u"Devisenkurs"_s }) });
    b.unit({ add(u"depot"_s, { u"LaufzeitEnde"_s }) });
    b.unit({ add(u"EmailAdressen"_s, { u"Referenz"_s }) });
    b.unit({ change(u"EmailAdressen"_s, u"Nachname"_s) });
    b.eachAdd(u"abschl"_s,
        { u"ProvisionAnVermittler"_s, u"Widerrufen"_s, u"BAV"_s, u"BAVLastschrift"_s, u"BAVBeitragAG"_s,
            u"BAVBeitragAN"_s });
    b.unit({ add(u"stamm"_s, { u"Meldeadresse"_s }) });
    b.unit({ change(u"Dokumente"_s, u"Vorlage"_s) });
    b.unit({ add(u"Konten"_s, { u"GUV"_s }) });
    b.unit({ add(u"abschl"_s, { u"Kursfaktor"_s }) });
    b.unit({ createTable(u"Formeln"_s) });
    b.unit({ createTable(u"PGruppen"_s) });
    b.unit({ add(u"stamm"_s, { u"PEB"_s }) });
    b.eachAdd(u"sysdat"_s, { u"Provisionsanteil"_s, u"ProvisionsanteilNeugeschaeft"_s });
    b.eachChange(u"Letter"_s,
        { u"Absenderzeile"_s, u"Versandzeile"_s, u"AdresseBild"_s, u"Referenz1"_s, u"Referenz2"_s,
            u"Referenz3"_s, u"Referenz4"_s });
    // The creation date is taken over once, from the letter date, while that still is a date.
    b.unit({ add(u"Letter"_s, { u"Anlagedatum"_s }), sql(u"UPDATE Letter SET Anlagedatum = Datum"_s) });
    // Datum is among these columns, so the group has to stay behind the copy into Anlagedatum.
    // Moved above it, the copy would read Datum after its change instead of the original date.
    b.eachChange(u"Letter"_s,
        { u"Datum"_s, u"Anrede"_s, u"ReferenzText1"_s, u"ReferenzText2"_s, u"ReferenzText3"_s,
            u"Referenztext4"_s, u"Referenztext5"_s, u"Reserve1"_s, u"Reserve2"_s, u"Reserve3"_s,
            u"Reserve4"_s, u"Reserve5"_s });
    b.eachChange(u"LetterGlobal"_s,
        { u"Absenderzeile"_s, u"ReferenzText1"_s, u"ReferenzText2"_s, u"ReferenzText3"_s, u"Referenztext4"_s,
            u"Referenztext5"_s });
    b.eachChange(u"LetterVorlagen"_s,
        { u"Versandzeile"_s, u"Referenz1"_s, u"Referenz2"_s, u"Referenz3"_s, u"Referenz4"_s, u"Reserve1"_s,
            u"Reserve2"_s, u"Reserve3"_s, u"Reserve4"_s, u"Reserve5"_s });
    b.eachChange(u"sysdat"_s,
        { u"fusslinks"_s, u"fussmitte"_s, u"fussrechts"_s, u"kopfrechts"_s, u"kopflinksoben"_s,
            u"SerienbriefBetreff"_s, u"SerienbriefGruss"_s, u"Absenderzeile"_s });
    // Splits the single footer column of both tables into three. The old text goes to the left
    // part; the middle and right parts are added without content from Fuss.
    for (const auto &table : { u"Letter"_s, u"LetterGlobal"_s }) {
        b.unit({ add(table, { u"Fusslinks"_s }) });
        // For the table Letter this becomes "UPDATE Letter SET Fusslinks = Fuss", and the column
        // it reads is named as "Letter.Fuss".
        b.unit({ sql(u"UPDATE %1 SET Fusslinks = Fuss"_s.arg(table), { table + u".Fuss"_s }) });
        // May only follow the copy, because the footer text exists nowhere else until Fusslinks is
        // filled.
        b.unit({ dropColumn(table, u"Fuss"_s) });
        b.eachAdd(table, { u"Fussmitte"_s, u"Fussrechts"_s });
    }
    b.unit({ change(u"SchnellBrief"_s, u"Betreff"_s) });
    b.eachChange(u"TexteMahnungen"_s, { u"Mahnung1Gruß"_s, u"Mahnung2Gruss"_s, u"Mahnung3Gruss"_s });
    b.unit({ add(u"TexteMahnungen"_s, { u"ID"_s }) });
    b.unit({ change(u"Rechnung"_s, u"Auftragsbezeichnung"_s) });
    b.unit({ add(u"sysdat"_s, { u"Unternehmensadresse"_s }) });
    b.eachAdd(u"abschl"_s, { u"BAVNameAN"_s, u"ABBemerkung"_s, u"StornoReserve"_s });
    b.unit({ add(u"depot"_s, { u"DepotBemerkung"_s }) });
    // The old definition goes first, so that the name is free when the next unit creates the view
    // again.
    b.unit({ dropView(u"SucheAdressen"_s) });
    b.unit({ createView(u"SucheAdressen"_s) });
    b.unit({ change(u"abschl"_s, u"BesondererVermerk"_s) });
    b.unit({ add(u"sysdat"_s, { u"Dummi"_s }) });
    b.unit({ change(u"EmailAdressen"_s, u"Kundennummer"_s) });
    b.unit({ add(u"stamm"_s, { u"ArchivReferenz"_s }) });
    b.unit({ add(u"sysdat"_s, { u"DokuNeu"_s }) });
    b.unit({ add(u"abschl"_s, { u"AbschlussMitarbeit"_s }) });
    // listA already adds this column, so a database that has been through that list has it before
    // this unit is reached.
    b.unit({ add(u"stamm"_s, { u"StaatsangehoerigkeitPartner"_s }) });
    b.eachChange(u"stamm"_s, { u"Beruf"_s, u"BerufEhepartner"_s });
    b.unit({ change(u"PGruppen"_s, u"Produktgruppe"_s) });
    b.unit({ relation(u"ProduktPGruppen"_s) });
    b.unit({ add(u"stamm"_s, { u"Personalnummer"_s }) });
    b.unit({ createView(u"SucheTelefon"_s) });
    b.unit({ add(u"stamm"_s, { u"DatumNeu"_s }) });
    b.unit({ add(u"abschl"_s, { u"VEverschenkt"_s }) });
    b.eachAdd(
        u"stamm"_s, { u"DatumGeaendert"_s, u"BenutzerNeu"_s, u"BenutzerGeaendert"_s, u"IBAN"_s, u"BIC"_s });
    // Both columns come from listA; a change needs the column to be there.
    b.eachChange(u"PRODUKT"_s, { u"Provisionsanteil"_s, u"ProvisionsanteilNeu"_s });
    // The start value comes from another column of the same row, hence a full statement instead of
    // a fixed value. It has no WHERE and so writes every contract; AblaufStornohaftung stays as it
    // is.
    b.addAndFill(
        u"abschl"_s, u"StornohaftungBIS"_s, u"UPDATE abschl SET StornohaftungBIS = AblaufStornohaftung"_s);
    // This unit and the next, together with the two that clear NULL from Kosten and Ertrag,
    // prepare the margin below. In SQL a sum with one NULL operand is NULL: an Ertrag of 500 with
    // an empty Kosten would give no margin at all. All four must therefore stay ahead of it.
    b.addWithValue(u"stamm"_s, u"KostenVermittler"_s, u"0"_s);
    b.addWithValue(u"stamm"_s, u"ErtragRechnung"_s, u"0"_s);
    // Touches only the empty rows, so amounts already entered are kept and a second run finds
    // nothing to do.
    b.unit({ sql(u"UPDATE abschl SET ProvisionAnVermittler = 0 WHERE ProvisionAnVermittler IS NULL"_s) });
    b.unit({ sql(u"UPDATE stamm SET Kosten = 0 WHERE Kosten IS NULL"_s) });
    b.unit({ sql(u"UPDATE stamm SET Ertrag = 0 WHERE Ertrag IS NULL"_s) });
    // Repeated at every upgrade: only the contacts whose margin differs are written.
    const QString margin = u"Ertrag - KostenVermittler + ErtragRechnung - Kosten"_s;
    // The formula is inserted twice, as the new value and as the comparison. With Ertrag 500,
    // KostenVermittler 120, ErtragRechnung 80 and Kosten 60 it gives 500 - 120 + 80 - 60 = 400,
    // and a row that already holds 400 is skipped. The comparison must treat NULL as a value: with
    // <> a contact whose margin is still NULL would never be written. SQLite spells this IS NOT,
    // PostgreSQL IS DISTINCT FROM.
    b.unit({ sql(u"UPDATE stamm SET Deckungsbeitrag = %1 WHERE Deckungsbeitrag IS NOT (%1)"_s.arg(margin),
        u"UPDATE stamm SET Deckungsbeitrag = %1 WHERE Deckungsbeitrag IS DISTINCT FROM (%1)"_s.arg(margin),
        {}) });
    b.eachAdd(u"sysdat"_s, { u"DBREP"_s, u"DBVER"_s });
    b.unit({ add(u"PRODUKT"_s, { u"ID"_s }) });
    // Adds one column per name, all starting as TRUE.
    for (const auto &tab : { u"ReiterBriefe"_s, u"ReiterStamm2"_s, u"ReiterEmails"_s, u"ReiterBem2"_s })
        b.addWithValue(u"sysdat"_s, tab, u"TRUE"_s);
    b.addWithValue(u"stamm"_s, u"Leistungsspiegel"_s, u"TRUE"_s);
    b.addWithValue(u"sysdat"_s, u"ReiterDepot"_s, u"TRUE"_s);
    b.addWithValue(u"PRODUKT"_s, u"BankProvisionProzent"_s, u"0"_s);
    b.addWithValue(u"PRODUKT"_s, u"BankProvisionFixEUR"_s, u"0"_s);
    // Extends the calendar table that listB creates and fills from Termine.
    b.eachAdd(u"TermineNeu"_s,
        { u"AllDayEventOutlook"_s, u"TMSCaption"_s, u"RECURRENCY"_s, u"MINTIME"_s, u"MAXTIME"_s });
    b.addWithValue(u"stamm"_s, u"ExportOutlook"_s, u"TRUE"_s);
    b.unit({ createTable(u"Newsletter"_s) });
    // The year is derived from the contract date, so the column has to be added first. SQLite's
    // strftime returns text, which the cast turns into a number: '2004-03-15' gives '2004' and
    // then 2004. PostgreSQL takes the year with EXTRACT. A contract without a date gets no year.
    b.unit({ add(u"abschl"_s, { u"Jahr"_s }),
        sql(u"UPDATE abschl SET Jahr = CAST(strftime('%Y', Datum) AS INTEGER)"_s,
            u"UPDATE abschl SET Jahr = CAST(EXTRACT(YEAR FROM Datum) AS integer)"_s, {}) });
    b.addWithValue(u"abschl"_s, u"Zusatzprovision"_s, u"1"_s);
    // Corrects a misspelled product group in both tables. The wrong spelling in the WHERE is the
    // value searched for and must stay as it is. Only exact matches are changed, so a repeated run
    // finds none.
    for (const auto &table : { u"PRODUKT"_s, u"abschl"_s })
        b.unit({ sql(u"UPDATE %1 SET PGText = 'Vorsorge' WHERE PGText = 'Vorgsorge'"_s.arg(table),
            { table + u".PGText"_s }) });
    b.unit({ createTable(u"ErtraegeDepot"_s) });
    // Stands after the creation of ErtraegeDepot, so that the new table exists before the relation
    // is set up.
    b.unit({ relation(u"DepotDepotErtraege"_s) });
    b.addWithValue(u"PRODUKT"_s, u"FocusStatistik"_s, u"FALSE"_s);
    b.addWithValue(u"abschl"_s, u"FocusStatistik"_s, u"FALSE"_s);
    b.unit({ add(u"abschl"_s, { u"Provider"_s }) });
    b.addWithValue(u"PRODUKT"_s, u"abgelaufen"_s, u"FALSE"_s);
    b.unit({ add(u"betreuer"_s, { u"Notiz"_s }) });
    b.unit({ add(u"Kontaktvon"_s, { u"Notiz"_s }) });
    // addUnlisted takes a complete column definition with its type, where add gets just a name.
    // The following text columns also state their length here.
    b.unit({ addUnlisted(u"sysdat"_s, build::dateTime(u"FBGeburtsdatum"_s)) });
    // The update has no WHERE and sets every row of sysdat, which is why it belongs directly after
    // the creation of the column: at that point there is no user entry to overwrite. The value has
    // 7 characters and fits the 15 allowed.
    b.unit({ addUnlisted(u"sysdat"_s, build::text(u"FBGeschlecht"_s, 15)),
        sql(u"UPDATE sysdat SET FBGeschlecht = 'Auswahl'"_s) });
    b.unit({ addUnlisted(u"sysdat"_s, build::text(u"FBAlternativEmail2"_s, 50)) });
    b.unit({ addUnlisted(u"sysdat"_s, build::text(u"FBEmailRechnung"_s, 50)) });
    b.unit({ add(u"sysdat"_s, { u"FBPasswort"_s }) });
    b.addWithValue(u"abschl"_s, u"Schaetzkosten"_s, u"0"_s);
    b.eachAdd(u"stamm"_s,
        { u"AnredeLebenspartner"_s, u"AnlageKontonummer"_s, u"BankleitzahlDepot"_s, u"DepotKontonummer"_s });
    for (const auto &flag : { u"GebKal"_s, u"GebKalPartner"_s, u"GebKalKinder"_s })
        b.addWithValue(u"stamm"_s, flag, u"TRUE"_s);
    // Added without a start value, unlike the three flags in stamm just above, which begin as
    // TRUE.
    b.unit({ add(u"Geburtsdaten"_s, { u"GebKal"_s }) });
    b.unit({ add(u"depot"_s, { u"DepotName"_s }) });
    b.eachAdd(u"sysdat"_s, { u"OstrelKundennummer"_s, u"DSSTransferKey"_s });
    b.unit({ change(u"gespr"_s, u"Kontaktart"_s) });
    b.unit({ change(u"Rechnung"_s, u"TelefonMA"_s) });
    return b.units();
}

} // namespace kalvero::schema::upgrade::lists
