#include "dbadmin/kontaktsuchindex.h"
#include "dbadmin/maintables.h"

using namespace Qt::StringLiterals;

namespace kalvero::schema::maintables {

QList<Relation> relations()
{
    return {
        { u"ProduktPGruppen"_s, u"PRODUKT"_s, u"Produktgruppe"_s, u"PGruppen"_s, u"Produktgruppe"_s, false },
        { u"DepotDepotErtraege"_s, u"ErtraegeDepot"_s, u"NummerDepot"_s, u"depot"_s, u"Nummer"_s, true },
        { u"BetriebsstaettenPersonal"_s, u"Personal"_s, u"Betriebsstaette"_s, u"Betriebsstaetten"_s,
            u"Betriebsstaette"_s, false },
        { u"MailingsStamm"_s, u"Mailings"_s, u"Referenz"_s, u"stamm"_s, u"Referenz"_s, true },
    };
}

namespace {

QList<ViewColumn> columnsOf(const QString &table, const QStringList &columns)
{
    QList<ViewColumn> result;
    for (const auto &column : columns)
        result.append({ table, column });
    return result;
}

} // namespace

QList<View> views()
{
    return {
        { u"SucheAdressen"_s, u"stamm"_s, {}, {},
            columnsOf(u"stamm"_s,
                { u"Nachname"_s, u"Vorname"_s, u"Namenzeile2"_s, u"PLZ"_s, u"Ort"_s, u"Kundennummer"_s,
                    u"AdresseBild"_s, u"Briefanrede1"_s, u"Referenz"_s, u"NachnameLebenspartner"_s }) },
        { u"SucheTelefon"_s, u"stamm"_s, {}, {},
            columnsOf(u"stamm"_s,
                { u"Nachname"_s, u"Vorname"_s, u"Namenzeile2"_s, u"TelefonPrivat"_s,
                    u"TelefonGeschaeftlich"_s, u"TelefonMobil"_s, u"TelefonAuto"_s, u"PLZ"_s, u"Ort"_s,
                    u"Kundennummer"_s, u"Referenz"_s, u"NachnameLebenspartner"_s }) },
        { u"SucheRechnung"_s, u"Rechnung"_s, {}, {},
            columnsOf(u"Rechnung"_s,
                { u"Nummerkomplett"_s, u"Datum"_s, u"Kundennummer"_s, u"Nachname"_s, u"Auftragsbezeichnung"_s,
                    u"AuftragnummerKunde"_s, u"Nettosumme"_s, u"Bruttosumme"_s }) },
        { u"SuchePLZ"_s, u"PLZ"_s, u"Laender"_s, u"Laenderkuerzel"_s,
            { { u"PLZ"_s, u"PLZ"_s }, { u"PLZ"_s, u"Ort"_s }, { u"PLZ"_s, u"Laenderkuerzel"_s },
                { u"Laender"_s, u"Land"_s }, { u"PLZ"_s, u"Region"_s }, { u"PLZ"_s, u"PLZGUID"_s },
                { u"Laender"_s, u"ISO-Waehrung"_s }, { u"Laender"_s, u"Laenderschluessel"_s },
                { u"PLZ"_s, u"Ortsklasse"_s } } },
    };
}

namespace {

Index index(const QString &table, const QStringList &columns)
{
    return { u"IX_%1_%2"_s.arg(table, columns.join(u'_')), table, columns };
}

} // namespace

QString appointmentsToMend()
{
    return u"Beginn IS NULL OR Ende IS NULL OR Beginn > Ende OR TerminArt IS NULL OR Personalnummer IS NULL"
           " OR PFarbe IS NULL OR PFarbe = 0 OR AlarmBefore > 1439"_s;
}

QString contactsToMend()
{
    return u"Personalnummer IS NULL OR PFarbe = 0 OR Kontaktverbund IS NULL"_s;
}

QString birthdaysToMend()
{
    return u"Personalnummer IS NULL"_s;
}

// Indexes the engines need to follow the program's master-detail lists, to check and carry the
// relations without scanning the child table, and to page through contacts and calendar entries
// in their usual order.
QList<Index> indexes()
{
    QList<Index> result;
    for (const auto &table :
        { u"abschl"_s, u"depot"_s, u"leistungen"_s, u"Geburtsdaten"_s, u"StammEinwilligung"_s, u"Letter"_s,
            u"Email"_s, u"EmailEingang"_s, u"EmailAdressen"_s, u"Mailings"_s })
        result.append(index(table, { u"Referenz"_s }));
    // The appointments of a contact; with the names, the daily upkeep compares them with the
    // contact's from this index alone.
    result.append(index(u"TermineNeu"_s, { u"Referenz"_s, u"Nachname"_s, u"Vorname"_s }));
    result += {
        index(u"ErtraegeDepot"_s, { u"NummerDepot"_s }),
        // The valuation finds the positions of a security whose price changed.
        index(u"depot"_s, { u"ISIN"_s }),
        index(u"PRODUKT"_s, { u"Produktgruppe"_s }),
        index(u"Personal"_s, { u"Betriebsstaette"_s }),
        index(u"PositionenRechnung"_s, { u"Nummerkomplett"_s }),
        // The calendar pages by start; the dashboard counts due follow-ups and tasks by kind
        // and state, and today's appointments by day.
        index(u"TermineNeu"_s, { u"Beginn"_s, u"TerminArt"_s, u"TerminErledigt"_s, u"Ende"_s }),
        index(u"TermineNeu"_s, { u"TerminArt"_s, u"TerminErledigt"_s, u"Beginn"_s }),
        index(u"TermineNeu"_s, { u"BeginnDatum"_s }),
        // The reminder tick picks the due alarms from this index alone (the standing alarms from
        // 90 days back, with their lead time and key) and reads only those rows.
        index(u"TermineNeu"_s, { u"Alarm"_s, u"Beginn"_s, u"AlarmBefore"_s, u"UID"_s }),
    };
    // The today view and the follow-up list read the follow-ups due up to a day in their order,
    // day, time and key, page by page without sorting every due one (on SQLite the done ones
    // too, after the open ones), and count those whose contact exists from the index alone (the
    // name made of the columns would pass PostgreSQL's 63 characters).
    result.append({ u"IX_TermineNeu_Wiedervorlagenfolge"_s, u"TermineNeu"_s,
        { u"TerminArt"_s, u"TerminErledigt"_s, u"BeginnDatum"_s, u"BeginnUhrzeit"_s, u"UID"_s,
            u"Referenz"_s } });
    // The follow-ups or activities of a kind up to a day, ordered by something no index holds (the
    // follow-up list by adviser): the range of the kind and day instead of every appointment
    // before the day, and the count from the index alone.
    result.append(index(u"TermineNeu"_s, { u"TerminArt"_s, u"BeginnDatum"_s, u"Referenz"_s }));
    // SQLite: the follow-up list by adviser sorts the keys of the due follow-ups by their contact's
    // adviser from this index and IX_TermineNeu_Wiedervorlagenfolge alone, and then reads the rows
    // of a page by key.
    result.append({ u"IX_stamm_Referenz_Betreuer"_s, u"stamm"_s, { u"Referenz"_s, u"BetreuerDB"_s }, false,
        true, {}, { u"BetreuerDB"_s } });
    // The connect's calendar rewrite finds the appointment of a service by its GUID; the today
    // view lists the services due up to a day.
    result.append(index(u"leistungen"_s, { u"LEISTGUID"_s }));
    result.append(index(u"leistungen"_s, { u"Wiedervorlagedatum"_s }));
    // SQLite compares the appointments' contact and staff names with the contacts' and the staff
    // members' from these indexes instead of reading both tables whole; PostgreSQL reads the
    // rows of a table it updates anyway.
    result.append({ u"IX_stamm_Referenz_Nachname_Vorname"_s, u"stamm"_s,
        { u"Referenz"_s, u"Nachname"_s, u"Vorname"_s }, false, true });
    result.append({ u"IX_TermineNeu_Personal"_s, u"TermineNeu"_s,
        { u"Personalnummer"_s, u"PNachname"_s, u"PVorname"_s, u"PFarbe"_s }, false, true });
    // The daily upkeep's conditions can be tested from this index alone, so SQLite takes it even
    // without statistics.
    result.append({ u"IX_TermineNeu_Pflege"_s, u"TermineNeu"_s,
        { u"TerminArt"_s, u"Personalnummer"_s, u"PFarbe"_s, u"AlarmBefore"_s, u"Beginn"_s, u"Ende"_s }, false,
        false, appointmentsToMend() });
    // The same for the contacts and birthday rows: without them every daily upkeep read all contacts.
    result.append({ u"IX_stamm_Pflege"_s, u"stamm"_s, { u"Referenz"_s }, false, false, contactsToMend() });
    result.append({ u"IX_Geburtsdaten_Pflege"_s, u"Geburtsdaten"_s, { u"GEBGUID"_s }, false, false,
        birthdaysToMend() });
    // The exchange with the desktop calendar reads the linked appointments from this index alone;
    // few rows carry a link, so it stays small.
    result.append({ u"IX_TermineNeu_Outlook"_s, u"TermineNeu"_s,
        { u"GUIDOutlook"_s, u"TerminArt"_s, u"UID"_s, u"LastModificationTime"_s }, false, false,
        u"GUIDOutlook IS NOT NULL"_s });
    // The quick search for a surname prefix, whatever its case; the surname and the key in the
    // index give the hundred rows in name order without sorting every match of a frequent name.
    result.append(
        { kontaktsuchindex::namensindex, u"stamm"_s, { u"Nachname"_s, u"Nachname"_s, u"Referenz"_s }, true });
    // Every contact in German name order (the contact window's navigator, lists of all contacts).
    result.append({ u"IX_stamm_Nachname_Vorname"_s, u"stamm"_s,
        { u"Nachname"_s, u"Vorname"_s, u"Referenz"_s }, false, false, {}, { u"Nachname"_s, u"Vorname"_s } });
    // The contact list: pages, the footer's count and the position of a located contact in German
    // name order under the list's condition from the index alone; on SQLite the filter's count
    // joins the search table's matches by key.
    result.append({ kontaktsuchindex::listenindex, u"stamm"_s,
        { u"NichtInListeAnzeigen"_s, u"Nachname"_s, u"Vorname"_s, u"Referenz"_s }, false, false, {},
        { u"Nachname"_s, u"Vorname"_s } });
    result.append({ kontaktsuchindex::listenschluesselindex, u"stamm"_s,
        { u"Referenz"_s, u"NichtInListeAnzeigen"_s }, false, true });
    // The contact list's filter on characteristics is counted per distinct text from an index
    // alone (few texts, each held once with its rows). SQLite's starts with the text: one that
    // starts with the list's condition looked to its planner as good a way to the list's contacts
    // as the list's index in name order, and a filtered page then sorted every contact.
    result.append({ kontaktsuchindex::listenmerkmalindex, u"stamm"_s,
        { u"NichtInListeAnzeigen"_s, u"Suchmerkmale"_s }, false, false, {}, {}, true });
    result.append({ kontaktsuchindex::merkmallistenindex, u"stamm"_s,
        { u"Suchmerkmale"_s, u"NichtInListeAnzeigen"_s }, false, true });
    // The quick search by customer number.
    result.append(index(u"stamm"_s, { u"Kundennummer"_s }));
    // The main window's first search: a prefix of the surname, the customer number, the first
    // name, the second name line or the partner's surname, each through an index of its own
    // (on SQLite the surname through the index on surname and first name).
    for (const auto &column :
        { u"Kundennummer"_s, u"Vorname"_s, u"Namenzeile2"_s, u"NachnameLebenspartner"_s }) {
        result.append({ u"IX_stamm_%1_gefaltet"_s.arg(column), u"stamm"_s, { column }, true });
        if (column != u"Kundennummer"_s)
            result.append({ u"IX_stamm_%1"_s.arg(column), u"stamm"_s, { column }, false, true });
    }
    // The portfolio evaluation: the open positions with their contact counted from the first
    // index alone; the stop-loss, target and term pages read only the positions of their index.
    result.append({ u"IX_depot_Offen"_s, u"depot"_s, { u"Referenz"_s }, false, false, u"Verkaufdatum IS NULL"_s });
    result.append({ u"IX_depot_StopLoss"_s, u"depot"_s, { u"KursStopLoss"_s }, false, false,
        u"KursStopLoss > 0 AND Verkaufdatum IS NULL"_s });
    result.append({ u"IX_depot_Kursziel"_s, u"depot"_s, { u"KursZiel"_s }, false, false,
        u"KursZiel > 0 AND Verkaufdatum IS NULL"_s });
    result.append({ u"IX_depot_LaufzeitEnde"_s, u"depot"_s, { u"LaufzeitEnde"_s }, false, false,
        u"LaufzeitEnde IS NOT NULL AND Verkaufdatum IS NULL"_s });
    // The contract lists page in their order through these, and count their rows and sum their
    // footers from the index alone (the columns after the order are those the count's joins and the
    // sums read): the unsettled contracts by number, those under liability by its end, the
    // reportable deals of either kind by date, the open commissions by invoiced flag and surname.
    result.append({ u"IX_abschl_Abrechnung"_s, u"abschl"_s,
        { u"Abgerechnet"_s, u"Nummer"_s, u"Produktschluessel"_s, u"Institut"_s, u"Referenz"_s } });
    result.append({ u"IX_abschl_Stornohaftung"_s, u"abschl"_s,
        { u"StornohaftungBIS"_s, u"Nummer"_s, u"StornohaftungVON"_s, u"StornohaftungUrsprungsbetrag"_s,
            u"StornoReserve"_s } });
    result.append({ u"IX_abschl_Meldepflicht"_s, u"abschl"_s, { u"Datum"_s, u"Nummer"_s, u"Referenz"_s },
        false, false, u"meldepflichtig = TRUE"_s });
    result.append({ u"IX_abschl_MeldepflichtKredit"_s, u"abschl"_s,
        { u"Datum"_s, u"Nummer"_s, u"Referenz"_s }, false, false, u"meldepflichtigKredit = TRUE"_s });
    result.append({ u"IX_abschl_Offen"_s, u"abschl"_s,
        { u"Abgerechnet"_s, u"Nachname"_s, u"Nummer"_s, u"Referenz"_s, u"Vorname"_s, u"UmsatzEuro"_s,
            u"ProvEuro"_s, u"Bewertung"_s, u"DifferenzEUR"_s, u"ProvGebEuro"_s },
        false, false, u"DifferenzEUR <> 0"_s, { u"Nachname"_s } });
    // The contract evaluations. Both base dates lead an index that holds what the evaluations read
    // of a contract: the contract list pages in date order and counts its rows there, and
    // PostgreSQL reads the period's range of it for every sum (the monthly statistic's too) instead
    // of the whole table, and joins the contacts' offices from IX_stamm_Geschaeftsstelle (a few
    // MB) instead of reading every contact row. SQLite, which sorts to group, sums the period per
    // product group and key in the order of IX_abschl_Auswertung (the monthly statistic sums each
    // day there first), and the office sums read each contact's contracts of the period through
    // IX_abschl_Kontakt, the offices from IX_stamm_Geschaeftsstelle, instead of fetching the
    // contact row of every contract. The staff list pages through the contracts that name a staff
    // member, in the staff member's German order.
    const QStringList auswertungsspalten { u"Produktgruppe"_s, u"PGText"_s, u"Produktschluessel"_s,
        u"Beschreibung"_s, u"Zusatzprovision"_s, u"Neugeschaeft"_s, u"UmsatzEuro"_s, u"ProvEuro"_s,
        u"Bewertung"_s, u"AbschlussMitarbeit"_s };
    result.append({ u"IX_abschl_Statistikdatum"_s, u"abschl"_s,
        QStringList { u"Datum"_s, u"Nummer"_s, u"Referenz"_s } + auswertungsspalten });
    result.append({ u"IX_abschl_Vertragsdatum"_s, u"abschl"_s,
        QStringList { u"Vertragsdatum"_s, u"Nummer"_s, u"Referenz"_s } + auswertungsspalten });
    result.append({ u"IX_abschl_Auswertung"_s, u"abschl"_s,
        { u"Produktgruppe"_s, u"PGText"_s, u"Produktschluessel"_s, u"Beschreibung"_s, u"Datum"_s,
            u"Vertragsdatum"_s, u"Zusatzprovision"_s, u"Neugeschaeft"_s, u"UmsatzEuro"_s, u"ProvEuro"_s,
            u"Bewertung"_s, u"AbschlussMitarbeit"_s },
        false, true });
    result.append({ u"IX_abschl_Kontakt"_s, u"abschl"_s,
        { u"Referenz"_s, u"Datum"_s, u"Vertragsdatum"_s, u"Produktgruppe"_s, u"PGText"_s,
            u"Zusatzprovision"_s, u"Neugeschaeft"_s, u"UmsatzEuro"_s, u"ProvEuro"_s, u"Bewertung"_s },
        false, true });
    result.append({ u"IX_stamm_Geschaeftsstelle"_s, u"stamm"_s, { u"Geschaeftsstelle"_s, u"Referenz"_s } });
    result.append({ u"IX_abschl_Mitarbeit"_s, u"abschl"_s,
        { u"AbschlussMitarbeit"_s, u"Datum"_s, u"Nummer"_s, u"Vertragsdatum"_s }, false, false,
        u"AbschlussMitarbeit IS NOT NULL AND AbschlussMitarbeit <> ''"_s, { u"AbschlussMitarbeit"_s } });
    // The mail client pages the received mails newest first; a fetch looks for a mail stored before.
    result.append(index(u"EmailEingang"_s, { u"EmailEmpfangenUhrzeit"_s, u"ID"_s }));
    result.append(index(u"EmailEingang"_s, { u"EmailID"_s, u"EmailKonto"_s }));
    result.append(index(u"Email"_s, { u"gesendetUhrzeit"_s, u"ID"_s }));
    // The contact window lists calls, mails and invoices by the contact's customer number.
    for (const auto &table : { u"AnrufProtokoll"_s, u"Email"_s, u"EmailEingang"_s, u"Rechnung"_s })
        result.append(index(table, { u"Kundennummer"_s }));
    return result;
}

} // namespace kalvero::schema::maintables
