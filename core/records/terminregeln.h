#pragma once

#include "core/records/kontaktindex.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

namespace kalvero::db {
class Connection;
class Dataset;
} // namespace kalvero::db

// The rules of the rows of TermineNeu and of the small tables around them: appointments,
// follow-ups, activities, services, letters. The data module's events call them with what they
// read besides the row (the contact, the moment, the user), so tests run them on a fixed date.

// ---- Kinds and colours ------------------------------------------------------------------------
// TerminArt tells the rows of TermineNeu apart.
inline constexpr int terminartTermin = 0;
inline constexpr int terminartWiedervorlage = 1;
inline constexpr int terminartAktivitaet = 2;
inline constexpr int terminartNichtBelegt = 3;
inline constexpr int terminartFeiertag = 4;
inline constexpr int terminartLeistung = 5;
// terminartGeburtstag (6) comes with the birthday register.

// Colours are stored in the Windows layout: red in the lowest byte, then green, then blue.
inline constexpr int farbeWeiss = 16777215;
inline constexpr int farbeWiedervorlage = 39423; // orange
inline constexpr int farbeAktivitaet = 16700000; // light blue
inline constexpr int farbeLeistung = 16762052;
inline constexpr int farbeGeburtstag = 12303359;

// ---- Dates and times of day -------------------------------------------------------------------
// A time of day alone sits on 30 December 1899, so that sums and differences stay durations.
QDateTime uhrzeitwert(const QTime &zeit);
// The time of day that a time value stands for, in seconds (more than a day when a sum ran past
// midnight, as 23:50 + 15 minutes does).
qint64 sekundenDesTages(const QDateTime &uhrzeit);
// The date part of `datum` plus the time value `uhrzeit`; null when the date is null.
QDateTime datumPlusUhrzeit(const QDateTime &datum, const QDateTime &uhrzeit);
// BeginnDatum, BeginnUhrzeit, EndeDatum, EndeUhrzeit from Beginn and Ende, to the minute.
void terminteileSetzen(kalvero::db::Dataset &termin);
// The date (midnight) and the time value (to the minute) of one moment.
std::pair<QDateTime, QDateTime> datumUndUhrzeit(const QDateTime &zeitpunkt);

// ---- The contact a new row is made for --------------------------------------------------------
struct Terminkontakt
{
    double referenz = 0;
    QString kundennummer;
    QString nachname;
    QString vorname;
    double stundensatz = 0;
    int personalnummer = 0;
    QString pnachname;
    QString pvorname;
    int pfarbe = 0;
    QString laenderkuerzel;
    QString plz;
    QString ort;
    QString strasseHausNr;
    QString adressebild;
    QString briefanrede1;
    QString telefax;
    int kilometer = 0;
};

// The current row of a contact dataset; an empty contact when it has none.
Terminkontakt terminkontaktAus(const kalvero::db::Dataset &stamm);
// "DE-40210 Düsseldorf, Hauptstr. 1"
QString terminort(const Terminkontakt &kontakt);
// The first line of a new row's log: "NEU: 14.12.2026 17:55:05 berater\r\n".
QString protokollNeu(const QDateTime &jetzt, const QString &benutzer);

// ---- Appointments (any kind, through the calendar's dataset) ----------------------------------
void terminVorbelegen(kalvero::db::Dataset &termin);
// The values of a new plain appointment that the calendar synchronisation makes (its UID aside).
QList<std::pair<QString, QVariant>> synchronisierterTerminVorbelegung();
// Date and time parts, change time, and for a moved service follow-up the service's follow-up
// date (in the dataset's transaction, so both are written or neither).
void terminVorDemSpeichern(kalvero::db::Dataset &termin, const QDateTime &jetzt);

// The Google calendar as the appointment rules need it. The synchronisation fills it in; until
// then no calendar is set and nothing is pushed.
class Kalenderabgleich
{
public:
    virtual ~Kalenderabgleich() = default;
    // Creates the event of the stored appointment and stores the event's id in its GoogleID.
    virtual void neuerTermin(const QString &uid) = 0;
    // Updates the event from the stored appointment that carries that id.
    virtual void terminAktualisieren(const QString &googleId) = 0;
    virtual void terminLoeschen(const QString &googleId) = 0;
};
Kalenderabgleich *googleKalender();
void setzeGoogleKalender(Kalenderabgleich *kalender); // not owned; nullptr: none

// What a save asks of the Google calendar. The id is the one stored in the database, so an
// appointment that got its event in an earlier save is updated, never created twice.
enum class Googleschritt { Keiner, Neu, Aktualisieren };
Googleschritt googleNachDemSpeichern(
    int terminart, const QString &gespeicherteGoogleId, bool sync, bool importaktiv);
// The Google id of the stored appointment; empty when none.
QString gespeicherteGoogleId(kalvero::db::Connection &db, const QString &uid);
// Whether the synchronisation is switched on in the first settings row of `googleSettings`.
bool googleSyncEingeschaltet(kalvero::db::Dataset &googleSettings);
// Runs the step after a save. A failing push leaves the saved row and shows one German message.
void googleNachDemSpeichernAusfuehren(kalvero::db::Dataset &termin, bool sync, bool importaktiv);
// Before a delete of any kind, also during an import: its event goes first. An error stops the delete.
void googleVorDemLoeschen(kalvero::db::Dataset &termin, bool sync);

// ---- Follow-ups, activities, services ---------------------------------------------------------
QString wiedervorlageBetreff(const QString &kundennummer, const QString &vorname, const QString &nachname);
void wiedervorlageVorbelegen(
    kalvero::db::Dataset &wv, const Terminkontakt &kontakt, const QDateTime &jetzt, const QString &benutzer);
void wiedervorlageVorDemSpeichern(kalvero::db::Dataset &wv, const QDateTime &jetzt);

// A kind of activity with its default duration (GEnde − GBeginn).
struct Kontaktartdauer
{
    QString kontaktart;
    QDateTime gBeginn;
    QDateTime gEnde;
};
// Asks for the kind of a new activity out of the given kinds; nothing when the user cancels.
using Kontaktartfrage = std::function<std::optional<QString>(const QStringList &arten)>;
// Defaults of a new activity. The kinds come from `kontaktarten` (sorted by name); an unconfirmed
// question aborts the insert silently.
void aktivitaetVorbelegen(kalvero::db::Dataset &gespr, const Terminkontakt &kontakt, const QDateTime &jetzt,
    const QString &benutzer, double beraterStundensatz, const QList<Kontaktartdauer> &kontaktarten,
    const Kontaktartfrage &frage);
QList<Kontaktartdauer> kontaktartenLesen(kalvero::db::Connection &db);
// The question the data module asks instead of its input dialog (tests); empty: the dialog.
const Kontaktartfrage &kontaktartfrage();
void setzeKontaktartfrage(Kontaktartfrage frage);

void leistungVorbelegen(kalvero::db::Dataset &leistung, const Terminkontakt &kontakt, const QDate &heute);
void briefVorbelegen(kalvero::db::Dataset &brief, const Terminkontakt &kontakt, const QDate &heute);

// ---- Small tables -----------------------------------------------------------------------------
void googleSettingsVorbelegen(kalvero::db::Dataset &settings);
void kontaktartVorbelegen(kalvero::db::Dataset &kontaktart);
// A report name is stored without the template extension ".fr3" (exact case).
QString berichtsnameOhneEndung(const QString &berichtsname);
// "Vermittler: Hans Meier (1 2 3)" out of the settings row as typed.
QString vermittlertext(const QString &vorname, const QString &nachname, const QString &nummer0,
    const QString &nummer1, const QString &nummer2);
