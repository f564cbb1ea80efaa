#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace kalvero::db {
class Connection;
class Dataset;
} // namespace kalvero::db

// The rules of the call journal FritzBoxAnrufe: the take-over of the rows that the call
// monitor writes into AnrufProtokoll, the derived values of a saved row and the colours of
// the grid. Plain functions; the window TTapiAnruf calls them.

// AnrufTyp (and AnrufArt of the call monitor's rows).
enum Anruftyp {
    anrufEingehend = 1,
    anrufVerpasst = 2,
    anrufNichtErreicht = 3,
    anrufAusgehend = 4,
};

// "<-- eingehend", "<-- verpasst", "--> nicht erreicht", "--> ausgehend"; empty for any other.
QString anrufArtText(int anruftyp);

// ---- Take-over ------------------------------------------------------------------------------
// Copies every row of AnrufProtokoll whose ID is not yet in the journal into FritzBoxAnrufe
// and then deletes from AnrufProtokoll the rows whose ID stands in the journal, in one
// transaction. A row the call monitor writes meanwhile stays for the next take-over; a row
// taken over before (the same ID) is not copied twice and no longer blocks the others.
// Returns the number of rows copied. Throws DbError (nothing is changed then).
int anrufeUebernehmen(kalvero::db::Connection &db);

// The journal, newest first: the given number of latest rows, or every row for 0.
QString journalAbfrage(int anzahl);
inline constexpr int journalErsteAnzahl = 100; // when the window is shown
inline constexpr int journalKurzeAnzahl = 200; // after "alle anzeigen" is cleared

// ---- Saving a journal row -------------------------------------------------------------------
// The duration of a call from its start to its end as a time value (30 December 1899 plus the
// time); the old duration when either is missing or the end is not after the start.
QDateTime anrufDauer(const QDateTime &datum, const QDateTime &bis, const QDateTime &bisherigeDauer);
// The whole minutes of a duration taken as a time of day: seconds are dropped, whole days too.
int anrufMinuten(const QDateTime &dauer);
// The cost of the minutes at an hourly rate.
double anrufKosten(int minuten, double stundensatz);

// A row entered by hand: a new ID, to be billed.
void journalzeileVorbelegen(kalvero::db::Dataset &zeile);
// Before every save of a journal row: the change stamp, the duration, its minutes, the date
// parts, the adviser's hourly rate (whatever was typed) and the cost.
void journalzeileVorDemSpeichern(kalvero::db::Dataset &zeile, const QDateTime &jetzt, double stundensatz);

// ---- Colours of the grid ($BBGGRR numbers; 0 = not painted) ---------------------------------
inline constexpr int farbeEingehend = 0xF0CAA6; // sky blue
inline constexpr int farbeVerpasst = 7961087;
inline constexpr int farbeAusgehend = 0xC0DCC0; // money green
inline constexpr int farbeMinutenKurz = 12706047; // more than 1 minute
inline constexpr int farbeMinutenMittel = 8240895; // more than 4 minutes
inline constexpr int farbeMinutenLang = 1543167; // more than 9 minutes
inline constexpr int farbeOhneKontakt = 1543167;

int anruftypFarbe(int anruftyp);
int minutenFarbe(int minuten, bool abrechnen);
// Kundennummer and Teilnehmer are marked when empty.
int kontaktfeldFarbe(const QString &wert);

// ---- Dialling -------------------------------------------------------------------------------
// The call monitor's dial request (contact key as text, phone number as shown); true when the
// monitor took it. The link to the call monitor puts its routine here; without one nothing is
// dialled.
using Waehlauftrag = std::function<bool(const QString &Kundennummer, const QString &Rufnummer)>;
void setzeWaehlauftrag(Waehlauftrag auftrag);
bool SendTapiData(const QString &Kundennummer, const QString &Rufnummer);
