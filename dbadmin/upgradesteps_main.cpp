/*
 * Holds the units of lists D to G, each list built by one function and handed to stages() as a
 * stage of its own. List F gives TermineNeu its new columns and moves the follow-ups of wvterm
 * into it; list G first repairs the times and amounts in gespr, then moves the activities as well.
 * The moves copy the identities and kinds that earlier units set, so units may not be reordered
 * freely. Most units start with a schema change that ends them when it is already in place, while
 * units that hold only an UPDATE or DELETE do their work again at each upgrade.
 */
#include "dbadmin/upgradelists.h"

using namespace Qt::StringLiterals;

// The steps from version 6.05 on: follow-ups and activities move into the calendar table,
// services and birthdays get identities, legacy tables go, reference tables come.
namespace kalvero::schema::upgrade::lists {

QList<Unit> listD()
{
    ListBuilder b(u"D"_s);
    // The names are copied only in the run that creates Betriebsstaetten. Where the old table is
    // missing, the insert ends the unit and the new table stays, empty.
    b.unit({ createTable(u"Betriebsstaetten"_s),
        sql(u"INSERT INTO Betriebsstaetten (Betriebsstaette) SELECT DISTINCT Betriebsstaette FROM "
            u"Betriebsstaette "
            "WHERE Betriebsstaette IS NOT NULL"_s,
            { u"Betriebsstaette"_s }) });
    b.unit({ dropTable(u"BetriebsstaettenFeiertage"_s) });
    // Must stay behind the first unit, which reads its names from this table.
    b.unit({ dropTable(u"Betriebsstaette"_s) });
    b.unit({ dropIndex(u"Nachname"_s) });
    // The index goes before the column of the same name, since SQLite's DROP COLUMN refuses a
    // column that is still indexed.
    b.unit({ dropIndex(u"IDBetriebsstaette"_s) });
    b.unit({ dropColumn(u"Personal"_s, u"IDBetriebsstaette"_s) });
    b.unit({ relation(u"BetriebsstaettenPersonal"_s) });
    // The countries are loaded only together with the creation of the table; a database that
    // already has Laender keeps its rows as they are.
    b.unit({ createTable(u"Laender"_s), work(u"Länder laden"_s, steps::loadCountries) });
    // Postal and bank codes start empty; the user loads them from a file of his own.
    b.unit({ createTable(u"PLZ"_s) });
    b.unit({ createView(u"SuchePLZ"_s) });
    b.unit({ createTable(u"BLZ"_s) });
    b.unit({ change(u"Rechnung"_s, u"Briefanrede1"_s) });
    b.unit({ change(u"gespr"_s, u"Kontaktart"_s) });
    b.unit({ add(u"Personal"_s, { u"GrussMA"_s }) });
    return b.units();
}

QList<Unit> listE()
{
    ListBuilder b(u"E"_s);
    b.unit({ change(u"stamm"_s, u"Anrede"_s) });
    b.unit({ change(u"Email"_s, u"EmailContentType"_s) });
    b.unit({ change(u"EmailEingang"_s, u"EmailContentType"_s) });
    b.unit({ createTable(u"Telefonnummern"_s) });
    b.unit({ createTable(u"AnrufProtokoll"_s) });
    b.addWithValue(u"sysdat"_s, u"TAPIaktiv"_s, u"TRUE"_s);
    b.addWithValue(u"Personal"_s, u"EmailPOPSSL"_s, u"FALSE"_s);
    b.addWithValue(u"Personal"_s, u"EmailSMTPSSL"_s, u"FALSE"_s);
    b.unit({ change(u"stamm"_s, u"ArchivReferenz"_s) });
    // The first row is written only in the run that creates the table, so a later upgrade adds no
    // second one.
    b.unit({ createTable(u"DBVERSION"_s), work(u"DBVERSION erste Zeile"_s, steps::firstVersionRow) });
    b.unit({ dropColumn(u"Planung"_s, u"AnzahlMonate"_s) });
    b.unit({ createTable(u"Kontaktarten"_s) });
    return b.units();
}

namespace {

// The rows that an earlier, interrupted run has not moved into the calendar yet. An appointment
// without UID must not hide every row (NOT IN meets a NULL); PostgreSQL reads NOT EXISTS as an
// anti-join, where NOT IN over half a million appointments compares row by row.
QString notMovedYet(const QString &guidColumn)
{
    return u"%1 NOT IN (SELECT UID FROM TermineNeu WHERE UID IS NOT NULL)"_s.arg(guidColumn);
}

QString notMovedYetPostgres(const QString &table, const QString &guidColumn)
{
    // The column carries its table's name so that it means the outer row and not a column of
    // TermineNeu.
    return u"NOT EXISTS (SELECT 1 FROM TermineNeu AS t WHERE t.UID = %1.%2)"_s.arg(table, guidColumn);
}

// The follow-up move: one appointment of kind 1 per follow-up, 15 minutes from its date and
// time; a follow-up without time starts at its date and has no end.
Action followUpMove()
{
    // %1 is the start, %2 the end and %3 the filter for rows not moved yet. A follow-up on
    // 2012-03-05 at 14:30 runs from 14:30 to 14:45 that day. Without a time the joined text or sum
    // is NULL: COALESCE then gives the start at 00:00, and the end stays NULL. Rows without WVGUID
    // are left out, as it becomes the UID by which the delete after the move finds them.
    const QString columns
        = u"INSERT INTO TermineNeu (TerminArt, Referenz, Kundennummer, Nachname, TerminErledigt, "
          "BeginnDatum, BeginnUhrzeit, Beginn, Ende, Betreff, UID, Shape, Color, TerminNotiz, "
          "Objektreferenz, Objektnummer, Artikelnummer) "
          "SELECT TerminArt, Referenz, Kundennummer, Nachname, WVerledigt, WVDatum, WVUhrzeit, %1, %2, "
          "'WV: ' || COALESCE(Kundennummer, '') || ' ' || COALESCE(Nachname, '') || ' ' || "
          "COALESCE(Vorname, ''), WVGUID, 2, 39423, WVGrund, '0', '0', '0' FROM wvterm "
          "WHERE WVGUID IS NOT NULL AND %3"_s;
    // The columns required here are added by earlier units. If one is missing the unit ends at
    // this action, before the delete that follows it in the same unit, so no follow-up is deleted
    // without having been moved.
    return sql(
        columns.arg(u"COALESCE(date(WVDatum) || ' ' || time(WVUhrzeit), date(WVDatum) || ' 00:00:00')"_s,
            u"datetime(date(WVDatum) || ' ' || time(WVUhrzeit), '+15 minutes')"_s, notMovedYet(u"WVGUID"_s)),
        columns.arg(u"CAST(WVDatum AS date) + COALESCE(CAST(WVUhrzeit AS time), time '00:00')"_s,
            u"CAST(WVDatum AS date) + CAST(WVUhrzeit AS time) + interval '15 minutes'"_s,
            notMovedYetPostgres(u"wvterm"_s, u"WVGUID"_s)),
        { u"wvterm.WVGUID"_s, u"TermineNeu.TerminArt"_s, u"TermineNeu.Objektreferenz"_s,
            u"TermineNeu.TerminErledigt"_s });
}

// The activity move: one appointment of kind 2 per activity with a start time, on its date from
// its start to its end.
Action activityMove()
{
    // The day comes from Datum, while GBeginn and GEnde give only their time of day: Datum
    // 2012-03-05 with 09:00 and 09:45 becomes 2012-03-05 09:00 to 2012-03-05 09:45, whatever day
    // the two times carry. COALESCE keeps one missing name from turning the whole subject into
    // NULL.
    const QString statement
        = u"INSERT INTO TermineNeu (Beginn, Ende, Betreff, Geburtstag, UID, Shape, Color, TerminNotiz, "
          u"TerminArt, "
          "Referenz, Nachname, Vorname, Kundennummer, gefahreneKM, Kontaktart, Abschlussreferenz, "
          "Stundensatz, "
          "Aufwand, DauerStunden, verteilt, BeginnDatum, EndeDatum, BeginnUhrzeit, EndeUhrzeit) "
          "SELECT %1, %2, 'Aktivität: ' || COALESCE(Nachname, '') || ', ' || COALESCE(Vorname, '') || ' ' || "
          "COALESCE(Kundennummer, ''), FALSE, GESPRGUID, 2, 16700000, Notiz, TerminArt, Referenz, Nachname, "
          "Vorname, "
          "Kundennummer, gefahreneKM, Kontaktart, Abschlussreferenz, FBStundensatz, FBAufwand, "
          "GDauerStunden, "
          "BVMeldung, Datum, Datum, GBeginn, GEnde FROM gespr "
          "WHERE GBeginn IS NOT NULL AND %3"_s;
    // TermineNeu gets Abschlussreferenz only in list G, so the move cannot stand in list F next to
    // that of the follow-ups.
    return sql(statement.arg(u"date(Datum) || ' ' || time(GBeginn)"_s, u"date(Datum) || ' ' || time(GEnde)"_s,
                   notMovedYet(u"GESPRGUID"_s)),
        statement.arg(u"CAST(Datum AS date) + CAST(GBeginn AS time)"_s,
            u"CAST(Datum AS date) + CAST(GEnde AS time)"_s, notMovedYetPostgres(u"gespr"_s, u"GESPRGUID"_s)),
        { u"gespr.GESPRGUID"_s, u"TermineNeu.Abschlussreferenz"_s, u"TermineNeu.Kontaktart"_s,
            u"TermineNeu.gefahrenekm"_s });
}

// An end a quarter of an hour after the start, in exact minutes.
Action activityEnd(const QString &condition)
{
    // The condition is appended to both statements and must therefore read the same on both
    // engines. GBeginn has to be filled before: without a start the sum is NULL and the end stays
    // empty.
    return sql(u"UPDATE gespr SET GEnde = datetime(GBeginn, '+15 minutes') WHERE "_s + condition,
        u"UPDATE gespr SET GEnde = GBeginn + interval '15 minutes' WHERE "_s + condition, {});
}

} // namespace

// The kinds in TerminArt are set here: 0 for the appointments already there, 1 for follow-ups, 2
// for activities, 5 for services and 6 for birthdays.
QList<Unit> listF()
{
    ListBuilder b(u"F"_s);
    b.unit({ dropTable(u"Buchungen"_s) });
    b.unit({ add(u"stamm"_s, { u"SteuerIDNr"_s, u"SteuerIDNrPartner"_s }) });
    b.unit({ change(u"TermineNeu"_s, u"GUIDOutlook"_s) });
    b.eachAdd(u"TermineNeu"_s, { u"Nachname"_s, u"ObjektReferenz"_s, u"Objektnummer"_s });
    b.addWithValue(u"TermineNeu"_s, u"TerminArt"_s, u"0"_s);
    b.eachAdd(u"TermineNeu"_s,
        { u"BeginnDatum"_s, u"BeginnUhrzeit"_s, u"EndeDatum"_s, u"EndeUhrzeit"_s, u"KalenderAnzeige"_s,
            u"Stundensatz"_s, u"DauerStunden"_s, u"gefahrenekm"_s, u"Aufwand"_s, u"abgerechnet"_s,
            u"verteilt"_s });
    b.addWithValue(u"TermineNeu"_s, u"Artikelnummer"_s, u"'0'"_s);
    b.addWithValue(u"TermineNeu"_s, u"Referenz"_s, u"0"_s);
    // Birthdays come from Geburtsdaten; appointments flagged as birthdays go.
    b.unguarded({ sql(u"DELETE FROM TermineNeu WHERE Geburtstag = TRUE"_s) });
    b.unit({ change(u"TermineNeu"_s, u"UID"_s) });
    b.unit({ add(u"TermineNeu"_s, { u"TerminErledigt"_s }) });
    b.eachChange(u"TermineNeu"_s, { u"Kundennummer"_s, u"Nachname"_s });
    // followUpMove() copies TerminArt from wvterm, so the kind must be in place before the move.
    b.addWithValue(u"wvterm"_s, u"TerminArt"_s, u"1"_s);
    // Identities are given in the unit that adds the column. A later run ends at the add and
    // leaves them alone, which matters because the UID in TermineNeu is a copy of them.
    b.unit({ add(u"wvterm"_s, { u"WVGUID"_s }),
        work(u"Wiedervorlagen: Kennungen und Text"_s, steps::followUpIdentities) });
    // Insert and delete share one transaction, so a failure loses no follow-up. The delete takes
    // only rows whose WVGUID is found in TermineNeu, which also clears rows that an earlier run
    // had copied but not deleted.
    b.unit({ followUpMove(), sql(u"DELETE FROM wvterm WHERE WVGUID IN (SELECT UID FROM TermineNeu)"_s) });
    // The activities only get identity and kind here; they move in list G, once their times are
    // repaired.
    b.unit({ add(u"gespr"_s, { u"GESPRGUID"_s, u"TerminArt"_s }), sql(u"UPDATE gespr SET TerminArt = 2"_s),
        work(u"Aktivitäten: Kennungen und Text"_s, steps::activityIdentities) });
    b.unit({ add(u"leistungen"_s, { u"LEISTGUID"_s, u"TerminArt"_s }),
        sql(u"UPDATE leistungen SET TerminArt = 5"_s), work(u"Leistungen: Kennungen"_s, [](StepContext &c) {
            // A work step receives nothing but the context, so the lambda supplies the table and
            // column.
            steps::newGuids(c, u"leistungen"_s, u"LEISTGUID"_s);
        }) });
    for (const auto &index : { u"Monat"_s, u"Tag"_s, u"Name"_s, u"Datum"_s })
        b.unit({ dropIndex(index) });
    b.eachDrop(
        u"Geburtsdaten"_s, { u"Monat"_s, u"Tag"_s, u"AdresseBild"_s, u"Briefanrede1"_s, u"KDGROUP"_s });
    // Identities are filled before the later units remove the old ID, change the type of GEBGUID
    // and set the table's key.
    b.unit({ add(u"Geburtsdaten"_s, { u"GEBGUID"_s, u"TerminArt"_s }),
        sql(u"UPDATE Geburtsdaten SET TerminArt = 6"_s),
        work(u"Geburtstage: Kennungen"_s,
            [](StepContext &c) { steps::newGuids(c, u"Geburtsdaten"_s, u"GEBGUID"_s); }) });
    for (const auto &index : { u"ID"_s, u"PRIMARYKEY"_s })
        b.unit({ dropIndex(index) });
    b.unit({ dropColumn(u"Geburtsdaten"_s, u"ID"_s) });
    b.unit({ change(u"Geburtsdaten"_s, u"GEBGUID"_s) });
    b.unit({ primaryKey(u"Geburtsdaten"_s) });
    // Drops quAnfGeburtstage1 to quAnfGeburtstage7, each in its own unit, so that a missing one
    // does not keep the others.
    for (int query = 1; query <= 7; ++query)
        b.unit({ dropView(u"quAnfGeburtstage%1"_s.arg(query)) });
    // activityMove() in list G requires Kontaktart and writes both columns.
    b.eachAdd(u"TermineNeu"_s, { u"Kontaktart"_s, u"Vorname"_s });
    return b.units();
}

QList<Unit> listG()
{
    ListBuilder b(u"G"_s);
    // The contract date is taken over once, in the run that adds the column; dates changed
    // afterwards stand.
    b.addAndFill(u"abschl"_s, u"StornohaftungVON"_s, u"UPDATE abschl SET StornohaftungVON = Vertragsdatum"_s);
    b.addAndFill(u"abschl"_s, u"StornohaftungUrsprungsbetrag"_s,
        u"UPDATE abschl SET StornohaftungUrsprungsbetrag = ProvEuro"_s);
    // Rescues the old date where the new column is empty, and so must run before the next unit
    // drops AblaufStornohaftung. Once that column is gone, its entry in needs ends the unit
    // quietly.
    b.unit({ sql(u"UPDATE abschl SET StornohaftungBIS = AblaufStornohaftung WHERE StornohaftungBIS IS NULL "
                 "AND AblaufStornohaftung IS NOT NULL"_s,
        { u"abschl.AblaufStornohaftung"_s }) });
    b.eachDrop(u"abschl"_s, { u"StornohaftungManuell"_s, u"AblaufStornohaftung"_s });
    b.unit({ dropTable(u"Termine"_s) });
    // From here to the move the rows of gespr are brought into shape. Names and customer number
    // come fresh from the contact, as the move copies them into the appointment and its subject;
    // an activity without a matching contact keeps what it has.
    b.unit(
        { sql(u"UPDATE gespr SET Nachname = s.Nachname, Vorname = s.Vorname, Kundennummer = s.Kundennummer "
              "FROM stamm AS s WHERE s.Referenz = gespr.Referenz"_s) });
    // Cuts the time of day: 2012-03-05 14:30 becomes 2012-03-05 00:00.
    b.unit({ sql(u"UPDATE gespr SET Datum = date(Datum) || ' 00:00:00' WHERE Datum IS NOT NULL"_s,
        u"UPDATE gespr SET Datum = date_trunc('day', Datum)"_s, {}) });
    b.addWithValue(u"TermineNeu"_s, u"Abschlussreferenz"_s, u"0"_s);
    b.unit({ sql(u"DELETE FROM TermineNeu WHERE Geburtstag = TRUE"_s) });
    // NULL has to be asked for separately, since NULL <> FALSE is not true and such a row would be
    // passed over.
    b.unit({ sql(
        u"UPDATE TermineNeu SET Geburtstag = FALSE WHERE Geburtstag IS NULL OR Geburtstag <> FALSE"_s) });
    // 1899-12-30 is the day zero that Access stores with a bare time. With 09:00 as start these
    // activities also pass the move's condition that GBeginn is not NULL.
    b.unit({ sql(u"UPDATE gespr SET GBeginn = '1899-12-30 09:00:00' WHERE GBeginn IS NULL"_s) });
    // Needs the start set just before. The next unit handles an end before the start, which a NULL
    // end would not match: 10:00 to 09:30 becomes 10:00 to 10:15.
    b.unit({ activityEnd(u"GEnde IS NULL"_s) });
    b.unit({ activityEnd(u"GEnde < GBeginn"_s) });
    // Hours from start to end, so the ends must be repaired first. For 09:00 to 09:45 SQLite gets
    // 0.03125 days, times 1440 is 45 minutes, divided by 60 is 0.75; ROUND removes the small error
    // of the day fractions. PostgreSQL divides 2700 seconds by 3600.
    b.unit({ sql(
        u"UPDATE gespr SET GDauerStunden = ROUND((julianday(GEnde) - julianday(GBeginn)) * 1440) / 60"_s,
        u"UPDATE gespr SET GDauerStunden = EXTRACT(EPOCH FROM (GEnde - GBeginn)) / 3600"_s, {}) });
    // A missing rate would make the product in the next unit NULL. With a rate of 80 and 0.75
    // hours that unit gives 60.
    b.unit({ sql(u"UPDATE gespr SET FBStundensatz = 0 WHERE FBStundensatz IS NULL"_s) });
    b.unit({ sql(u"UPDATE gespr SET FBAufwand = FBStundensatz * GDauerStunden"_s) });
    // List F sets the kind only in the run that adds the column; this catches activities stored
    // since without it.
    b.unit({ sql(u"UPDATE gespr SET TerminArt = 2 WHERE TerminArt IS NULL OR TerminArt <> 2"_s) });
    // Works like the move of the follow-ups: both actions in one transaction, and only activities
    // found in TermineNeu are deleted.
    b.unit({ activityMove(), sql(u"DELETE FROM gespr WHERE GESPRGUID IN (SELECT UID FROM TermineNeu)"_s) });
    b.eachAdd(u"leistungen"_s, { u"Versicherungsnehmer"_s, u"VersichertePerson"_s });
    for (const auto &flag :
        { u"verstorben"_s, u"verstorbenLebenspartner"_s, u"BTarif"_s, u"BTarifLebenspartner"_s })
        b.addWithValue(u"stamm"_s, flag, u"FALSE"_s);
    b.unit({ add(u"TermineNeu"_s, { u"LinkText"_s, u"LinkUID"_s }) });
    b.addWithValue(u"depot"_s, u"datenpool"_s, u"FALSE"_s);
    // The column is new: every contact is without a group.
    b.addWithValue(u"stamm"_s, u"Kontaktverbund"_s, u"'[-]'"_s);
    b.unit({ add(u"sysdat"_s, { u"BereichDB"_s }) });
    // A unit apart from the add, so it also fills rows left empty after the column was introduced;
    // inside the add's unit it would run only once.
    b.unit({ sql(u"UPDATE sysdat SET BereichDB = 'Stationär' WHERE BereichDB IS NULL"_s) });
    b.unit({ createTable(u"DBKarriereStatus"_s) });
    b.unit({ createTable(u"DBExpertenStatus"_s) });
    // The key has its own unit because createTable ends its unit where the table exists, and such
    // a table may still lack the key.
    b.unit({ primaryKey(u"DBExpertenStatus"_s) });
    b.addWithValue(u"PRODUKT"_s, u"ExpertenBereich"_s, u"'[-]'"_s);
    // The order of the two updates counts: every product first gets 0, then those with an area
    // other than '[-]' get 3. A product whose area is NULL keeps 0.
    b.unit({ add(u"PRODUKT"_s, { u"ExperteBerechnung"_s }),
        sql(u"UPDATE PRODUKT SET ExperteBerechnung = 0 WHERE ExperteBerechnung IS NULL"_s),
        sql(u"UPDATE PRODUKT SET ExperteBerechnung = 3 WHERE ExpertenBereich <> '[-]'"_s) });
    b.addWithValue(u"abschl"_s, u"VL"_s, u"FALSE"_s);
    // Unguarded: if the deletion fails, the whole upgrade ends here instead of going on with the
    // next unit.
    b.unguarded(
        { work(u"Leistungen, Verträge und Depotpositionen ohne Kontakt löschen"_s, steps::deleteOrphans) });
    b.unit({ createTable(u"GoogleSettings"_s) });
    b.unit({ createTable(u"GoogleCalendars"_s) });
    b.unit({ add(u"TermineNeu"_s,
        { u"Location"_s, u"GoogleID"_s, u"GoogleCreatedUTC"_s, u"GoogleUpdatedUTC"_s, u"GoogleStatus"_s }) });
    // LIMIT 1 keeps the subquery to one value, as PostgreSQL refuses one that returns several
    // rows. With no row in sysdat the rate stays NULL.
    b.unit({ add(u"stamm"_s, { u"Stundensatz"_s, u"GoogleID"_s, u"GoogleUpdatedUTC"_s }),
        sql(u"UPDATE stamm SET Stundensatz = (SELECT FBStundensatz FROM sysdat LIMIT 1) WHERE Stundensatz IS NULL"_s) });
    // Serves a GoogleSettings table created before this column was introduced; elsewhere the unit
    // ends at once.
    b.unit({ add(u"GoogleSettings"_s, { u"GoogleContactGroupID"_s }) });
    b.unit({ createTable(u"GoogleContactGroups"_s) });
    // The new columns are empty: an appointment without hourly rate keeps them so.
    b.unit({ add(u"TermineNeu"_s, { u"StundensatzKunde"_s, u"Erloes"_s }),
        sql(u"UPDATE TermineNeu SET StundensatzKunde = Stundensatz, Erloes = Stundensatz * DauerStunden "
            "WHERE Stundensatz IS NOT NULL"_s) });
    b.unit({ add(u"TermineNeu"_s, { u"Protokoll"_s }) });
    // The staff colour comes with 0, as the fill that follows sets it at every run.
    b.eachAdd(u"TermineNeu"_s, { u"PNachname"_s, u"PVorname"_s, u"Artikelueberschrift"_s });
    b.addWithValue(u"TermineNeu"_s, u"PFarbe"_s, u"0"_s);
    b.eachAdd(u"TermineNeu"_s, { u"Ansprechpartner"_s });
    b.unit({ sql(u"UPDATE TermineNeu SET PFarbe = 0 WHERE PFarbe IS NULL"_s) });
    b.unit({ change(u"stamm"_s, u"Suchmerkmale"_s) });
    b.eachAdd(u"stamm"_s, { u"PNachname"_s, u"PVorname"_s });
    b.addWithValue(u"stamm"_s, u"PFarbe"_s, u"0"_s);
    b.unit({ sql(u"UPDATE stamm SET Personalnummer = 0 WHERE Personalnummer IS NULL"_s) });
    b.unit({ sql(u"UPDATE stamm SET PFarbe = 0 WHERE PFarbe IS NULL"_s) });
    b.eachAdd(u"stamm"_s,
        { u"Kilometer"_s, u"Latitude"_s, u"Longitude"_s, u"kmLuftlinie"_s, u"Bundesland"_s, u"Region"_s });
    b.unit({ add(u"Kontaktarten"_s, { u"Artikelnummer"_s }) });
    // Both mail tables get the same four units, first all those of EmailEingang. The numbers are
    // filled in units of their own and so at each upgrade.
    for (const auto &table : { u"EmailEingang"_s, u"Email"_s }) {
        b.unit({ add(table, { u"PersNo"_s, u"PersColor"_s }) });
        b.unit({ sql(u"UPDATE %1 SET PersNo = 0 WHERE PersNo IS NULL"_s.arg(table)) });
        b.unit({ sql(u"UPDATE %1 SET PersColor = 16777215 WHERE PersColor IS NULL"_s.arg(table)) });
        b.unit({ add(table, { u"Bearbeitungsnotiz"_s }) });
    }
    b.unit({ add(u"EmailEingang"_s, { u"archiviert"_s }) });
    b.unit({ add(u"Email"_s, { u"archiviert"_s }) });
    b.unit({ add(u"stamm"_s, { u"TelefonMobilLebenspartner"_s }) });
    b.unit({ add(u"abschl"_s, { u"Ablaufdatum"_s }) });
    b.unit({ add(u"Newsletter"_s, { u"CCEmail"_s }) });
    b.unit({ createTable(u"Hinweisdaten"_s) });
    b.unit({ createTable(u"Mailings"_s) });
    b.unit({ relation(u"MailingsStamm"_s) });
    b.eachAdd(u"Geburtsdaten"_s, { u"Personalnummer"_s, u"PNachname"_s, u"PVorname"_s, u"PFarbe"_s });
    // Stands behind both moves, so the key also covers the rows they brought in; duplicate key
    // values among them would make it fail.
    b.unit({ primaryKey(u"TermineNeu"_s) });
    b.unit({ add(u"stamm"_s, { u"BemerkungText"_s }) });
    b.unit({ createTable(u"FritzBoxAnrufe"_s) });
    b.unit({ add(u"abschl"_s, { u"Rabattsatz"_s }) });
    b.unit({ sql(u"UPDATE abschl SET Rabattsatz = 0 WHERE Rabattsatz IS NULL"_s) });
    b.unit({ primaryKey(u"Devisen"_s) });
    b.unit({ dropView(u"EXTERNWKN"_s) });
    b.unit({ dropView(u"EXTERNDevisen"_s) });
    // WKNVersion doubles as the mark that this was done: once it exists, createTable ends the unit
    // and securitiesTables does not run again.
    b.unit({ createTable(u"WKNVersion"_s), work(u"WKN neu anlegen"_s, steps::securitiesTables) });
    b.unit({ primaryKey(u"JAHRDAT"_s) });
    b.unit({ primaryKey(u"Zeitraum"_s) });
    for (const auto &table : { u"UpdateInternet"_s, u"UpdateVerarbeitet"_s, u"A0B917"_s })
        b.unit({ dropTable(table) });
    // An add already uses the catalogue's type, so this matters for a GoogleID column that was
    // created with another one.
    b.unit({ change(u"TermineNeu"_s, u"GoogleID"_s) });
    b.eachAdd(u"stamm"_s, { u"Pseudonymisiert"_s, u"LoeschvormerkungDatum"_s, u"LoeschvormerkungGrund"_s });
    b.unit({ createTable(u"StammEinwilligung"_s) });
    b.unit({ add(u"Rechnung"_s, { u"gesperrt"_s }) });
    b.eachAdd(u"abschl"_s, { u"Sondertilgung"_s, u"AB_IBAN"_s });
    b.unit({ sql(u"UPDATE abschl SET Sondertilgung = 0 WHERE Sondertilgung IS NULL"_s) });
    b.eachAdd(u"abschl"_s, { u"Vollauszahlung"_s, u"Tilgungssatz"_s });
    b.unit({ sql(u"UPDATE abschl SET Tilgungssatz = 0 WHERE Tilgungssatz IS NULL"_s) });
    b.unit({ add(u"abschl"_s, { u"RestschuldEndeZiBi"_s }) });
    b.unit({ sql(u"UPDATE abschl SET RestschuldEndeZiBi = 0 WHERE RestschuldEndeZiBi IS NULL"_s) });
    b.unit({ add(u"abschl"_s, { u"Aktenzeichen"_s }) });
    // The key counters, which the birthday calendar's count and the index steps need.
    b.unit({ createTable(u"Schluesselzaehler"_s) });
    // Earlier versions of the edit fields stored HTML in plain-text columns.
    b.unit({ work(u"Formatierten Text in Klartextspalten bereinigen"_s, steps::richTextOutOfPlainColumns) });
    // The account a received mail was fetched from, so that a mail fetched again is not stored twice.
    b.unit({ add(u"EmailEingang"_s, { u"EmailKonto"_s }) });
    // A new step belongs at the end of the list, where it finds the results of all earlier ones
    // and leaves the names of existing units unchanged.
    return b.units();
}

} // namespace kalvero::schema::upgrade::lists
