// The contact datasets and the lookup lists of the contact window.
#include "core/datamodule/dm2.h"
#include "core/records/kontaktindex.h"
#include "core/records/kontaktregeln.h"
#include "core/records/terminregeln.h"
#include "platform/app/clock.h"
#include "platform/db/values.h"

#include <functional>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The distinct values of one contact column, for the choice boxes of the contact window.
QString werteVon(const QString &spalte)
{
    // arg() fills both %1 places with the same name, so the list is sorted by the column it
    // selects. The name becomes part of the SQL text and is not a bound parameter, so pass only
    // fixed column names, as the callers here do. Contacts with no value in the column together
    // add one null row to the choices.
    return u"SELECT DISTINCT %1 FROM stamm ORDER BY %1"_s.arg(spalte);
}

// A whole table read in key order is what a single-table statement returned in the
// original engine; giving it as a sort lets the dataset read large tables in pages.
const QString nachReferenz = u"Referenz"_s;

} // namespace

// Creates each contact dataset and then the source that wraps it, so the dataset member has to be
// assigned before its quelle call. The contact rules hang on tablestamm alone: a row saved through
// queryKundenwahl or another dataset over stamm does not pass through them. The handlers hold this
// as a plain pointer, so the data module has to outlive every event its datasets can raise.
void TDM2::kontakteAnlegen()
{
    tablestamm = abfrage(u"tablestamm"_s, u"SELECT * FROM stamm"_s, Anlage::sortiert(nachReferenz));
    tablestamm->onNewRecord = std::bind_front(&TDM2::tablestammNewRecord, this);
    tablestamm->afterInsert = std::bind_front(&TDM2::tablestammAfterInsert, this);
    tablestamm->beforePost = std::bind_front(&TDM2::tablestammBeforePost, this);
    tablestamm->afterPost = std::bind_front(&TDM2::tablestammAfterPost, this);
    tablestamm->beforeDelete = std::bind_front(&TDM2::tablestammBeforeDelete, this);
    tablestamm->beforeClose = std::bind_front(&TDM2::tablestammBeforeClose, this);
    sourcestamm = quelle(u"sourcestamm"_s, tablestamm);

    // MAX over an empty stamm still returns one row, with MAXR null, so a reader has to handle the
    // null and not just an empty result.
    queryMAXR = abfrage(u"queryMAXR"_s, u"SELECT MAX(Referenz) AS MAXR FROM stamm"_s);
    alsZahl(queryMAXR, { u"MAXR"_s });
    sourceMAXR = quelle(u"sourceMAXR"_s, queryMAXR);

    // With neither WHERE nor ORDER BY the database decides which contact comes back, so nothing
    // may rely on a particular row from this text.
    queryeinzelkontakt = abfrage(u"queryeinzelkontakt"_s, u"SELECT * FROM stamm LIMIT 1"_s);
    sourceeinzelkontakt = quelle(u"sourceeinzelkontakt"_s, queryeinzelkontakt);

    // The same statement as tablestamm, but a dataset of its own: moving through the customer
    // choice leaves the current row of tablestamm alone, which the handlers for new letters,
    // activities and services read.
    queryKundenwahl = abfrage(u"queryKundenwahl"_s, u"SELECT * FROM stamm"_s, Anlage::sortiert(nachReferenz));
    sourceKundenwahl = quelle(u"sourceKundenwahl"_s, queryKundenwahl);

    // A contact without a matching payment term is still a customer to write to.
    querykunden = abfrage(u"querykunden"_s,
        u"SELECT s.Referenz, s.Nachname, s.Vorname, s.Namenzeile2, s.Namenzeile3, s.StrasseHausNr, s.PLZ, "
        u"s.Ort,"
        " s.Laenderkuerzel, s.Land, s.Anrede, s.Briefanrede1, s.Adressebild, s.UmsatzsteuerID,"
        " s.Umsatzsteuerausweis, s.Zahlungsbedingung, z.ZahlungsbedingungText, s.Email, s.Kundennummer, "
        "z.TageZiel"
        " FROM stamm s LEFT JOIN Zahlungsbedingung z ON z.Zahlungsbedingung = s.Zahlungsbedingung"_s,
        Anlage::sortiert(nachReferenz));
    sourcequerykunden = quelle(u"sourcequerykunden"_s, querykunden);

    // A short column list spares the address search from loading whole contact rows. Referenz has
    // to stay in it as the sort key and as the way back from a hit to the full contact.
    querysucheadressen = abfrage(u"querysucheadressen"_s,
        u"SELECT Nachname, Vorname, Namenzeile2, PLZ, Ort, Referenz, AdresseBild, Briefanrede1, Telefax FROM stamm"_s,
        Anlage::sortiert(nachReferenz));
    sourcesucheadressen = quelle(u"sourcesucheadressen"_s, querysucheadressen);

    // Opened by the contact window when it needs it: the distinct values read every contact.
    tableAnrede = abfrage(u"tableAnrede"_s, werteVon(u"Anrede"_s));
    sourceanrede = quelle(u"sourceanrede"_s, tableAnrede);
    querytitel = abfrage(u"querytitel"_s, werteVon(u"Titel"_s));
    sourcetitel = quelle(u"sourcetitel"_s, querytitel);
    queryfamilienstand = abfrage(u"queryfamilienstand"_s, werteVon(u"Familienstand"_s));
    sourcefamilienstand = quelle(u"sourcefamilienstand"_s, queryfamilienstand);
    querystaatsangehoerigkeit = abfrage(u"querystaatsangehoerigkeit"_s, werteVon(u"Staatsangehoerigkeit"_s));
    sourcestaatsangehoerigkeit = quelle(u"sourcestaatsangehoerigkeit"_s, querystaatsangehoerigkeit);
    queryVerbund = abfrage(u"queryVerbund"_s, werteVon(u"KontaktVerbund"_s));
    sourceVerbund = quelle(u"sourceVerbund"_s, queryVerbund);

    // The activities (appointments of kind 2) with every column of their contact. The
    // appointment columns that the contact table has too are renamed with "T_".
    tablekontaktgespr = abfrage(u"tablekontaktgespr"_s,
        u"SELECT t.UID, t.Beginn, t.Ende, t.Betreff, t.TerminNotiz, t.Quelle, t.GUIDOutlook, t.Shape, "
        u"t.Color,"
        " t.LastModificationTime, t.Geburtstag, t.AlarmBefore, t.AllDayEventOutlook, t.TMSCaption, "
        "t.ObjektReferenz,"
        " t.Objektnummer, t.TerminArt, t.BeginnDatum, t.BeginnUhrzeit, t.EndeDatum, t.EndeUhrzeit, "
        "t.KalenderAnzeige,"
        " t.DauerStunden, t.gefahrenekm, t.Aufwand, t.abgerechnet, t.verteilt, t.Artikelnummer, "
        "t.TerminErledigt,"
        " t.Kontaktart, t.Abschlussreferenz, t.LinkText, t.LinkUID, t.Location, t.GoogleID AS T_GoogleID,"
        " t.GoogleCreatedUTC, t.GoogleUpdatedUTC AS T_GoogleUpdatedUTC, t.GoogleStatus, t.StundensatzKunde,"
        " t.Erloes, t.Protokoll, t.Artikelueberschrift, t.Ansprechpartner, t.Schreibzeichen AS "
        "T_Schreibzeichen,"
        " t.Personalnummer AS T_Personalnummer, t.Kundennummer AS T_Kundennummer, t.Nachname AS T_Nachname,"
        " t.Vorname AS T_Vorname, t.Stundensatz AS T_Stundensatz, t.Referenz AS T_Referenz,"
        " t.PNachname AS T_PNachname, t.PVorname AS T_PVorname, t.PFarbe AS T_PFarbe, s.*"
        " FROM TermineNeu t INNER JOIN stamm s ON s.Referenz = t.Referenz WHERE t.TerminArt = 2"_s,
        Anlage::sortiert(u"UID"_s));
    // Ties each renamed column back to its own in TermineNeu, for example T_Nachname to Nachname,
    // because the plain name in this result belongs to the contact. The list has to match the "AS
    // T_" aliases in the statement above: a new alias needs an entry here too.
    for (const QString &spalte : { u"GoogleID"_s, u"GoogleUpdatedUTC"_s, u"Schreibzeichen"_s,
             u"Personalnummer"_s, u"Kundennummer"_s, u"Nachname"_s, u"Vorname"_s, u"Stundensatz"_s,
             u"Referenz"_s, u"PNachname"_s, u"PVorname"_s, u"PFarbe"_s })
        alsSpalte(tablekontaktgespr, u"T_"_s + spalte, u"TermineNeu"_s, spalte);
    // The join repeats a contact once for each of its activities, so Referenz cannot identify a
    // row. With three activities for one contact there are three rows, and only UID tells them
    // apart.
    tablekontaktgespr->setKeyFields({ u"UID"_s });
    sourcekontaktgespr = quelle(u"sourcekontaktgespr"_s, tablekontaktgespr);

    // The statements for letters and mails carry no WHERE, so opened as they stand they cover
    // every contact, not just the current one.
    tableletter2 = abfrage(u"tableletter2"_s, u"SELECT * FROM Letter"_s);
    tableletter2->onNewRecord = std::bind_front(&TDM2::tableletter2NewRecord, this);
    sourceletter2 = quelle(u"sourceletter2"_s, tableletter2);

    tablekundenemail = abfrage(u"tablekundenemail"_s, u"SELECT * FROM Email"_s);
    sourceKundenEmail = quelle(u"sourceKundenEmail"_s, tablekundenemail);
    tablekundenemailE = abfrage(u"tablekundenemailE"_s, u"SELECT * FROM EmailEingang"_s);
    sourcekundenEmailE = quelle(u"sourcekundenEmailE"_s, tablekundenemailE);

    queryGeburtsdaten = abfrage(u"queryGeburtsdaten"_s, u"SELECT * FROM Geburtsdaten"_s);
    queryGeburtsdaten->onNewRecord = std::bind_front(&TDM2::queryGeburtsdatenNewRecord, this);
    sourceGeburtsdaten = quelle(u"sourceGeburtsdaten"_s, queryGeburtsdaten);
}

// Creates the lists that fill choice boxes and suggestions. Most are whole tables; where a list
// needs its own order, values or connection, it is built with abfrage or given its own Anlage.
void TDM2::nachschlagelistenAnlegen()
{
    // One Anlage value shared by the lists that are set up alike. Lists created without it, such
    // as wohnst, suchmerk and PLZ, take the default of tabelle instead.
    const Anlage laufzeit = Anlage::imLauf();

    tablewohnstatus = tabelle(u"tablewohnstatus"_s, u"wohnst"_s);
    sourcewohnstatus = quelle(u"sourcewohnstatus"_s, tablewohnstatus);
    tablesuchmerkmale = tabelle(u"tablesuchmerkmale"_s, u"suchmerk"_s);
    SourceSuchMerkmale = quelle(u"SourceSuchMerkmale"_s, tablesuchmerkmale);
    tablebetreuer = tabelle(u"tablebetreuer"_s, u"betreuer"_s, laufzeit);
    sourcebetreuer = quelle(u"sourcebetreuer"_s, tablebetreuer);
    tablekontaktvon = tabelle(u"tablekontaktvon"_s, u"kontaktvon"_s, laufzeit);
    sourcekontaktvon = quelle(u"sourcekontaktvon"_s, tablekontaktvon);
    tableKDGroup = tabelle(u"tableKDGroup"_s, u"KDGROUP"_s, laufzeit);
    sourcekdgroup = quelle(u"sourcekdgroup"_s, tableKDGroup);
    tablefilialen = tabelle(u"tablefilialen"_s, u"Filialen"_s, laufzeit);
    sourcefilialen = quelle(u"sourcefilialen"_s, tablefilialen);
    tableLeistungsart = tabelle(u"tableLeistungsart"_s, u"leistungsart"_s, laufzeit);
    sourceleistungsart = quelle(u"sourceleistungsart"_s, tableLeistungsart);

    tablekundenklasse = tabelle(u"tablekundenklasse"_s, u"Kundenklassen"_s, laufzeit);
    tablekundenklasse->onNewRecord = std::bind_front(&TDM2::tablekundenklasseNewRecord, this);
    sourcekundenklasse = quelle(u"sourcekundenklasse"_s, tablekundenklasse);

    tablelaender = tabelle(u"tablelaender"_s, u"LAENDER"_s, laufzeit);
    sourcelaender = quelle(u"sourcelaender"_s, tablelaender);

    tablePlz = tabelle(u"tablePlz"_s, u"PLZ"_s);
    tablePlz->onNewRecord = std::bind_front(&TDM2::tablePlzNewRecord, this);
    sourceplz = quelle(u"sourceplz"_s, tablePlz);

    tableVorwahlen = abfrage(u"tableVorwahlen"_s, u"SELECT * FROM Vorwahlen"_s, Anlage::imLauf(u"Vorwahl"_s));
    SourceVorwahlen = quelle(u"SourceVorwahlen"_s, tableVorwahlen);

    // There is no table of institutes: the choices are the names already entered in leistungen. A
    // new name therefore appears only once a service with it is stored and the list is read again.
    tableInstitut = abfrage(
        u"tableInstitut"_s, u"SELECT DISTINCT Institut FROM leistungen ORDER BY Institut"_s, laufzeit);
    sourceInstitut = quelle(u"sourceInstitut"_s, tableInstitut);

    queryKontaktarten = abfrage(u"queryKontaktarten"_s, u"SELECT * FROM Kontaktarten"_s, laufzeit);
    queryKontaktarten->onNewRecord = std::bind_front(&TDM2::queryKontaktartenNewRecord, this);
    // The two columns are shown as a time of day only, so a half past eight start reads 08:30
    // without a date.
    anzeigeformat(queryKontaktarten, { u"GBeginn"_s, u"GEnde"_s }, u"hh:mm"_s);
    sourceKontaktarten = quelle(u"sourceKontaktarten"_s, queryKontaktarten);

    tablevorlage = tabelle(u"tablevorlage"_s, u"vorlagen"_s, laufzeit);
    sourcevorlage = quelle(u"sourcevorlage"_s, tablevorlage);

    // Bank codes come over the Bankleitzahlen connection, not the one the other lists use, so a
    // statement on the contact tables cannot simply join them.
    tableBLZ = abfrage(
        u"tableBLZ"_s, u"SELECT * FROM BLZ"_s, Anlage::auf(Verbindung::Bankleitzahlen, u"Bankleitzahl"_s));
    sourceblz = quelle(u"sourceblz"_s, tableBLZ);
}

// ---- Contact rules ------------------------------------------------------------------------
// The rules themselves are in kontaktregeln.h; the handlers give them the program's values.

void TDM2::tablestammNewRecord(Dataset &dataset)
{
    // The new reference and the hourly rate are read over the dataset's own connection, so they
    // come from the same database the contact will be stored in. The dataset must have a
    // connection here, as the pointer is dereferenced unchecked.
    kalvero::db::Connection &db = *dataset.connection();
    kontaktVorbelegen(dataset, neueKontaktreferenz(db), programmumgebung(), beraterStundensatz(db));
}

void TDM2::tablestammAfterInsert(Dataset &)
{
    // The customer lookups of the billing windows read the new contact at their next open.
    querykunden->close();
}

// First half of a pair with tablestampAfterPost: what the rules decide before the save is parked
// in m_anstehenderArchivumzug until the row is stored. Each save assigns the member anew, so a
// value left over from a failed save is overwritten and not carried out.
void TDM2::tablestammBeforePost(Dataset &dataset)
{
    m_anstehenderArchivumzug = kontaktVorDemSpeichern(dataset, programmumgebung());
}

void TDM2::tablestammAfterPost(Dataset &dataset)
{
    // std::exchange empties the member before the rule function runs. Even if that function
    // throws, the pending move cannot be applied again to the next contact saved.
    kontaktNachDemSpeichern(dataset, std::exchange(m_anstehenderArchivumzug, std::nullopt));
}

void TDM2::tablestammBeforeDelete(Dataset &dataset)
{
    // Runs before the delete because the contact's values can still be read from the dataset at
    // this point.
    kontaktVorDemLoeschen(dataset);
}

void TDM2::tablestammBeforeClose(Dataset &dataset)
{
    // An error while saving is passed on to whoever closes the dataset, unlike in
    // tablewiedervorlagenBeforeClose, which swallows it.
    speichernVorSchliessen(dataset);
}

void TDM2::tableletter2NewRecord(Dataset &dataset)
{
    // The letter takes its contact from the row tablestamm stands on at this moment, so the caller
    // has to be on the right contact before inserting.
    briefVorbelegen(dataset, terminkontaktAus(*tablestamm), kalvero::Clock::today());
}

void TDM2::queryGeburtsdatenNewRecord(Dataset &dataset)
{
    // The identifier is made here and not by the database, so the row has its GEBGUID before it is
    // stored.
    dataset.setValue(u"GEBGUID"_s, kalvero::db::newGuid());
    dataset.setValue(u"TerminArt"_s, terminartGeburtstag);
    dataset.setValue(u"Personalnummer"_s, 0);
    dataset.setValue(u"PFarbe"_s, 16777215);
}

void TDM2::tablekundenklasseNewRecord(Dataset &dataset)
{
    dataset.setValue(u"KundenklasseFarbe"_s, 0);
}

void TDM2::tablePlzNewRecord(Dataset &dataset)
{
    // As with GEBGUID above, each new postcode row gets its own identifier at insert, before the
    // user has typed anything.
    dataset.setValue(u"PLZGUID"_s, kalvero::db::newGuid());
}

void TDM2::queryKontaktartenNewRecord(Dataset &dataset)
{
    kontaktartVorbelegen(dataset);
}
