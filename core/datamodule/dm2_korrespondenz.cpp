// The calendar, activity, service and correspondence datasets.
#include "core/common/eingabedialog.h"
#include "core/common/gf.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/records/auswertungsfelder.h"
#include "core/records/terminregeln.h"
#include "platform/app/clock.h"

#include <functional>

using namespace Qt::StringLiterals;

// Sets up the calendar datasets, three of which write to the same table, TermineNeu, under
// different rules. Which dataset a row is saved through decides what happens to it: tableTermine
// alone has the handlers that pass saves and deletes on to Google, while tablewiedervorlagen and
// tablegespr fill new rows from the current contact. A change to how appointments are stored
// therefore has to be checked against all three.
void TDM2::termineAnlegen()
{
    tableTermine = abfrage(u"tableTermine"_s, u"SELECT * FROM TermineNeu"_s);
    tableTermine->onNewRecord = std::bind_front(&TDM2::tableTermineNewRecord, this);
    tableTermine->beforePost = std::bind_front(&TDM2::tableTermineBeforePost, this);
    tableTermine->afterPost = std::bind_front(&TDM2::tableTermineAfterPost, this);
    tableTermine->beforeDelete = std::bind_front(&TDM2::tableTermineBeforeDelete, this);
    tableTermine->beforeClose = std::bind_front(&TDM2::tabletermineBeforeClose, this);
    sourcetermine = quelle(u"sourcetermine"_s, tableTermine);

    // The same statement as tableTermine; only the handlers differ. It is not limited to
    // follow-ups by its text.
    tablewiedervorlagen = abfrage(u"tablewiedervorlagen"_s, u"SELECT * FROM TermineNeu"_s);
    tablewiedervorlagen->onNewRecord = std::bind_front(&TDM2::tablewiedervorlagenNewRecord, this);
    tablewiedervorlagen->beforePost = std::bind_front(&TDM2::tablewiedervorlagenBeforePost, this);
    tablewiedervorlagen->beforeClose = std::bind_front(&TDM2::tablewiedervorlagenBeforeClose, this);
    sourcewiedervorlagen = quelle(u"sourcewiedervorlagen"_s, tablewiedervorlagen);

    // A row whose TerminArt is not 2 drops out of this list at the next read, even if it was
    // entered here.
    tablegespr = abfrage(u"tablegespr"_s, u"SELECT * FROM TermineNeu WHERE TerminArt = 2"_s);
    tablegespr->onNewRecord = std::bind_front(&TDM2::tablegesprNewRecord, this);
    tablegespr->beforePost = std::bind_front(&TDM2::tablegesprBeforePost, this);
    tablegespr->beforeClose = std::bind_front(&TDM2::tablegesprBeforeClose, this);
    sourcegespraeche = quelle(u"sourcegespraeche"_s, tablegespr);

    tableleistungen = abfrage(u"tableleistungen"_s, u"SELECT * FROM leistungen"_s);
    tableleistungen->onNewRecord = std::bind_front(&TDM2::tableleistungenNewRecord, this);
    tableleistungen->beforeClose = std::bind_front(&TDM2::tableleistungenBeforeClose, this);
    sourceleistungen = quelle(u"sourceleistungen"_s, tableleistungen);

    // The footer of the activity grid: the same rows as tablegespr.
    tablegsk = abfrage(u"tablegsk"_s,
        u"SELECT SUM(DauerStunden) AS SGDauerStunden, SUM(Aufwand) AS SFBAufwand FROM TermineNeu"
        " WHERE TerminArt = 2"_s);
    // Sums over no rows are null, not 0. Activities of 1.5 and 2 hours give an SGDauerStunden of
    // 3.5; with no activity at all the footer has to cope with an empty value.
    alsZahl(tablegsk, { u"SGDauerStunden"_s, u"SFBAufwand"_s });
    sourcegsk = quelle(u"sourcegsk"_s, tablegsk);

    tablegesprALT = abfrage(u"tablegesprALT"_s, u"SELECT * FROM gespr"_s);
    sourcegesprALT = quelle(u"sourcegesprALT"_s, tablegesprALT);

    queryterminehauptform = abfrage(
        u"queryterminehauptform"_s, u"SELECT UID, Beginn, Ende, Betreff, Shape, Color FROM TermineNeu"_s);
    sourceterminehauptform = quelle(u"sourceterminehauptform"_s, queryterminehauptform);

    // COUNT(Beginn) skips rows whose start is null: five appointments, one of them without a
    // start, give an Anzahl of 4. COUNT(*) would give 5.
    queryAnzahlAlarm = abfrage(u"queryAnzahlAlarm"_s, u"SELECT COUNT(Beginn) AS Anzahl FROM TermineNeu"_s);
    queryAnzahlAlarm->setColumnType(u"Anzahl"_s, kalvero::db::ColumnType::Long);
    sourceAnzahlAlarm = quelle(u"sourceAnzahlAlarm"_s, queryAnzahlAlarm);
    queryAlarms = abfrage(u"queryAlarms"_s,
        u"SELECT UID, Beginn, Ende, Betreff, TerminNotiz, Alarm, AlarmBefore, TerminArt, Color,"
        " Kundennummer, Nachname, Referenz, Personalnummer, PNachname, PVorname FROM TermineNeu"_s);
    sourceAlarms = quelle(u"sourceAlarms"_s, queryAlarms);

    tableCaller = tabelle(u"tableCaller"_s, u"Caller"_s, Anlage::imLauf());
    sourcecaller = quelle(u"sourcecaller"_s, tableCaller);

    // Also read by tableTermineAfterPost and tableTermineBeforeDelete to learn whether syncing is
    // on, so it has to exist before the first appointment is saved or deleted.
    queryGoogleSettings = abfrage(u"queryGoogleSettings"_s, u"SELECT * FROM GoogleSettings"_s);
    queryGoogleSettings->onNewRecord = std::bind_front(&TDM2::queryGoogleSettingsNewRecord, this);
    sourceGoogleSettings = quelle(u"sourceGoogleSettings"_s, queryGoogleSettings);
    queryGoogleCalendars = abfrage(u"queryGoogleCalendars"_s, u"SELECT * FROM GoogleCalendars"_s);
    sourceGoogleCalendars = quelle(u"sourceGoogleCalendars"_s, queryGoogleCalendars);
    queryGoogleContactGroups = abfrage(u"queryGoogleContactGroups"_s, u"SELECT * FROM GoogleContactGroups"_s);
    sourceGoogleContactGroups = quelle(u"sourceGoogleContactGroups"_s, queryGoogleContactGroups);
}

// Creates the mail, text and report datasets. Both mail lists put the latest first by sorting
// descending on their time column.
void TDM2::korrespondenzAnlegen()
{
    const Anlage laufzeit = Anlage::imLauf();

    tableEmail = abfrage(u"tableEmail"_s,
        u"SELECT ID, Schreibzeichen, gesendetUhrzeit, EmailTo, EmailBetreff, EmailBody, Kundennummer,"
        " EmailCC, EmailBCC, EmailBest, EmailFrom, EmailFromName, EmailPriority, archiviert, PersNo,"
        " PersColor, Bearbeitungsnotiz FROM Email"_s,
        Anlage::imLauf(u"gesendetUhrzeit DESC"_s));
    sourceEmail = quelle(u"sourceEmail"_s, tableEmail);

    // Only mails with a null Emailbearbeitet are listed, so filling that field takes a mail off
    // the list at its next read.
    tableEmailE = abfrage(u"tableEmailE"_s, u"SELECT * FROM EmailEingang WHERE Emailbearbeitet IS NULL"_s,
        Anlage::imLauf(u"EmailempfangenUhrzeit DESC"_s));
    sourceEmailE = quelle(u"sourceEmailE"_s, tableEmailE);

    tableEmailtexte = tabelle(u"tableEmailtexte"_s, u"Emailtexte"_s, laufzeit);
    sourceEmailtexte = quelle(u"sourceEmailtexte"_s, tableEmailtexte);
    tableAbsenderinfo = tabelle(u"tableAbsenderinfo"_s, u"Absenderinfo"_s, laufzeit);
    sourceAbsenderinfo = quelle(u"sourceAbsenderinfo"_s, tableAbsenderinfo);
    tableVerteilerliste = tabelle(u"tableVerteilerliste"_s, u"Verteilerlisten"_s);
    sourceVerteilerliste = quelle(u"sourceVerteilerliste"_s, tableVerteilerliste);

    // The newsletter recipients: addresses with an at sign whose contact takes newsletters.
    queryEmailExport = abfrage(u"queryEmailExport"_s,
        u"SELECT e.ID, e.Nachname, e.Vorname, e.Email, e.KeinNewsletter, e.Kundennummer, e.Referenz, "
        u"s.KDGROUP,"
        " s.PLZ, s.Ort, s.Laenderkuerzel, s.Land, s.Geburtsdatum, s.Geschaeftsstelle, s.BetreuerDB, "
        "s.Suchmerkmale"
        " FROM EmailAdressen e INNER JOIN stamm s ON s.Referenz = e.Referenz"
        " WHERE e.KeinNewsletter = FALSE AND e.Email LIKE '%@%'"_s,
        Anlage::sortiert(u"ID"_s));
    // The rows are addresses, not contacts: a contact with two valid addresses appears twice, so
    // the address ID is the key. An address whose Referenz matches no contact is left out by the
    // inner join, and a null KeinNewsletter does not pass the test for FALSE.
    queryEmailExport->setKeyFields({ u"ID"_s });
    // RCNO is not in the statement. It has to be declared as a calculated field so that
    // queryEmailExportCalcFields has a column to write the running number into.
    berechneteFelder(queryEmailExport, { u"RCNO"_s }, QString());
    queryEmailExport->onCalcFields = std::bind_front(&TDM2::queryEmailExportCalcFields, this);
    sourceEmailExport = quelle(u"sourceEmailExport"_s, queryEmailExport);

    tableEigeneBerichte = tabelle(u"tableEigeneBerichte"_s, u"EigeneBerichte"_s);
    tableEigeneBerichte->beforePost = std::bind_front(&TDM2::tableEigeneBerichteBeforePost, this);
    sourceEigeneBerichte = quelle(u"sourceEigeneBerichte"_s, tableEigeneBerichte);
}

// ---- Calendar and correspondence rules ----------------------------------------------------
// The rules themselves are in terminregeln.h; the handlers give them the program's values.
// Closing a dataset of the contact's calendar saves what was typed.

namespace {

// The kind of a new activity out of the shared input dialog with a choice list.
std::optional<QString> kontaktartImDialog(const QStringList &arten)
{
    // GF may still be null, and then no dialog can be shown. The answer is the same as for a
    // cancelled dialog, so the caller needs no separate case.
    if (!GF)
        return std::nullopt;
    // The dialog object is shared across the program, so title, instruction, content, items and
    // input are all set before it is shown. One left out would keep the text of its last use.
    TEingabedialog &dialog = GF->AdvInputTaskMitCombo();
    dialog.setTitle(u"Art der Aktivität/des Gespräches"_s);
    dialog.setInstruction(u"Um welche Art von Aktivität handelt es sich?"_s);
    dialog.setContent(QString());
    dialog.setItems(arten);
    dialog.setInputText(QString());
    // Every result but ok counts as no answer. An ok returns the input as it stands, so an empty
    // string means confirmed without a choice and differs from nullopt.
    if (dialog.execute() != TEingabedialog::ok)
        return std::nullopt;
    return dialog.inputText();
}

} // namespace

void TDM2::tableTermineNewRecord(Dataset &dataset)
{
    terminVorbelegen(dataset);
}

void TDM2::tableTermineBeforePost(Dataset &dataset)
{
    // The time is passed in, so the rule function works with one fixed moment and follows the
    // program's clock.
    terminVorDemSpeichern(dataset, kalvero::Clock::now());
}

void TDM2::tableTermineAfterPost(Dataset &dataset)
{
    // Placed after the post so that Google is dealt with only once the row is stored. The sync
    // switch is read afresh from queryGoogleSettings at each save, so a changed setting applies
    // without a restart.
    googleNachDemSpeichernAusfuehren(
        dataset, googleSyncEingeschaltet(*queryGoogleSettings), pw().googleimportaktiv);
}

void TDM2::tableTermineBeforeDelete(Dataset &dataset)
{
    // Has to come before the delete, while the values of the appointment can still be read from
    // the dataset.
    googleVorDemLoeschen(dataset, googleSyncEingeschaltet(*queryGoogleSettings));
}

void TDM2::tabletermineBeforeClose(Dataset &dataset)
{
    speichernVorSchliessen(dataset);
}

void TDM2::tablewiedervorlagenNewRecord(Dataset &dataset)
{
    // A follow-up starts from three things: the contact tablestamm stands on, the current time and
    // the logged-in user.
    wiedervorlageVorbelegen(
        dataset, terminkontaktAus(*tablestamm), kalvero::Clock::now(), pw().angemeldeterbenutzer);
}

void TDM2::tablewiedervorlagenBeforePost(Dataset &dataset)
{
    wiedervorlageVorDemSpeichern(dataset, kalvero::Clock::now());
}

void TDM2::tablewiedervorlagenBeforeClose(Dataset &dataset)
{
    // A follow-up that cannot be stored must not keep its list from closing; what was
    // typed into it is dropped with the close.
    try {
        // The catch covers std::exception and types derived from it; anything else thrown still
        // leaves the handler and reaches the close.
        speichernVorSchliessen(dataset);
    } catch (const std::exception &) { }
}

void TDM2::tablegesprNewRecord(Dataset &dataset)
{
    kalvero::db::Connection &db = *dataset.connection();
    // A question function set elsewhere takes the place of the dialog, which lets the kind be
    // chosen without a window. If none is set, kontaktartImDialog is used.
    const Kontaktartfrage &frage = kontaktartfrage();
    // The question is handed over as a callable, not as an answer, so the dialog opens only if
    // aktivitaetVorbelegen calls it. The hourly rate and the kinds of activity are read afresh for
    // each new row over the dataset's own connection.
    aktivitaetVorbelegen(dataset, terminkontaktAus(*tablestamm), kalvero::Clock::now(),
        pw().angemeldeterbenutzer, beraterStundensatz(db), kontaktartenLesen(db),
        frage ? frage : Kontaktartfrage(kontaktartImDialog));
}

void TDM2::tablegesprBeforePost(Dataset &)
{ }

void TDM2::tablegesprBeforeClose(Dataset &dataset)
{
    speichernVorSchliessen(dataset);
}

void TDM2::tableleistungenNewRecord(Dataset &dataset)
{
    // Like activities and follow-ups, a service belongs to the contact tablestamm stands on when
    // the row is inserted. It gets only a date, not a time.
    leistungVorbelegen(dataset, terminkontaktAus(*tablestamm), kalvero::Clock::today());
}

void TDM2::tableleistungenBeforeClose(Dataset &dataset)
{
    speichernVorSchliessen(dataset);
}

void TDM2::queryGoogleSettingsNewRecord(Dataset &dataset)
{
    googleSettingsVorbelegen(dataset);
}

void TDM2::queryEmailExportCalcFields(Dataset &dataset)
{
    // Fills the RCNO field declared in korrespondenzAnlegen; the value exists in the dataset only
    // and is not a column of the tables read.
    laufendeNummerBerechnen(dataset, u"RCNO"_s);
}

void TDM2::tableEigeneBerichteBeforePost(Dataset &dataset)
{
    // The name is rewritten before the row is stored, so a report saved with a file ending is
    // found under its bare name.
    dataset.setValue(u"Berichtsname"_s, berichtsnameOhneEndung(dataset.value(u"Berichtsname"_s).toString()));
}
