#pragma once

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace kalvero::db {
class Connection;
class Dataset;
} // namespace kalvero::db

// The editing rules of the contact window, without any widget: the window calls them with
// the data module's datasets, the tests call them directly.

// ---- Letter salutation ----------------------------------------------------------------

struct Anredefelder
{
    QString anrede;
    QString titel;
    QString nachname;
    QString anredePartner;
    QString titelPartner;
    QString nachnamePartner;
    QString bisher; // Briefanrede1 as it stands
};

// "Briefanrede erzeugen". A salutation other than "Herrn", "Frau" and "Firma" keeps the
// present text as its start; what an earlier click appended is taken off first, so clicking
// again gives the same text instead of a longer one.
QString briefanrede(const Anredefelder &felder);
// "Anrede inkl. Lebenspartner": the contact's line and the partner's; the lady first.
QString briefanredeMitPartner(const Anredefelder &felder);

// ---- Follow-ups from dates of the contact ------------------------------------------------

enum class Wiedervorlageanlass {
    Kind, // with the child's number 1..5
    Silberhochzeit,
    Goldhochzeit,
    Diamanthochzeit,
    WphgAblauf,
    LegiAblauf,
    LegiAblaufPartner,
    NvAblauf,
};

struct Wiedervorlagevorschlag
{
    QDate beginn;
    QString notiz;
};

// The date field a follow-up button reads (GebDatKind3, Hochzeitsdatum, ...).
QString wiedervorlageDatumsfeld(Wiedervorlageanlass anlass, int kind = 0);

// The follow-up a button makes from the contact's fields (read by column name). Nothing for
// a child who is 5840 days old or older. An empty source date is refused with a German
// kalvero::db::ValidationError: counted as the zero date it would make a follow-up in 1899.
std::optional<Wiedervorlagevorschlag> wiedervorlageAusDatum(Wiedervorlageanlass anlass, int kind,
    const std::function<QVariant(const QString &spalte)> &feld, const QDate &heute);

// Saves the contact when it is being edited, appends the follow-up to the follow-up list
// (the data module fills contact, kind and key), sets date, 08:00 and note and posts it.
// False when the rule made nothing (a child too old). Throws the data layer's errors.
bool wiedervorlageEintragen(kalvero::db::Dataset &stamm, kalvero::db::Dataset &wiedervorlagen,
    Wiedervorlageanlass anlass, int kind, const QDate &heute);

// ---- Search characteristics -------------------------------------------------------------

struct Suchmerkmalergebnis
{
    QString text; // the new Suchmerkmale
    QString fehler; // not empty: the text stays as it was, the message says why
};

// Appends the chosen characteristic with ", " between; an empty field takes it alone. A
// result longer than the column is refused.
Suchmerkmalergebnis suchmerkmalAnfuegen(const QString &bisher, const QString &gewaehlt, int spaltenbreite);

// ---- Lookup boxes -----------------------------------------------------------------------

// A lookup box whose unknown values are refused with a question that offers the list dialog.
struct Nachschlagfrage
{
    QString feld;
    QString frage;
    QString fenster; // class of the list dialog
};

// The question of a field; nullptr for a box that accepts what is typed.
const Nachschlagfrage *nachschlagfrage(const QString &feld);

// Whether the list holds the value in the column (exact). The list keeps its current row.
bool inListe(kalvero::db::Dataset &liste, const QString &spalte, const QString &wert);

// The fields of the contact that a choice in the box of feld fills, each with the column of
// the chosen list row it is taken from.
QList<QPair<QString, QString>> folgefelder(const QString &feld);

// Copies the follow-up fields of a choice from the list row the box chose (the list is put
// on the row whose column holds the value). Does nothing when the value did not change or
// the list does not hold it.
void auswahlUebernehmen(kalvero::db::Dataset &stamm, const QString &feld, const QString &vorher,
    kalvero::db::Dataset &liste, const QString &spalte);

// ---- Postal codes and bank codes --------------------------------------------------------

// Copies PLZ, Ort, Laenderkuerzel and Land of the picked postal code into the contact.
void plzUebernehmen(kalvero::db::Dataset &stamm, const kalvero::db::Dataset &treffer);

// The fields of the contact a bank-code pick writes, for the field that was left, each with
// the column of the picked bank row; empty for a field that looks up no bank code. BIC and
// IBAN are never among them.
QList<QPair<QString, QString>> bankfelder(const QString &feldVerlassen);
void bankUebernehmen(
    kalvero::db::Dataset &stamm, const QString &feldVerlassen, const kalvero::db::Dataset &treffer);

// ---- Contact groups ---------------------------------------------------------------------

// The message for a group name that does not fit its column; empty when it fits.
QString gruppennameFehler(const QString &name, int spaltenbreite);
// Whether a contact with this group value belongs to a group ("[-]" and empty do not).
bool inGruppe(const QString &kontaktverbund);

// ---- Follow-ups, activities, services and contracts -------------------------------------

// The columns of the contract lookup of an activity's Abschlussreferenz, key Nummer first, each
// with its title (empty: the column's name).
const QList<QPair<QString, QString>> &vertragsauswahlSpalten();

// "aus WV: 05.03.2024 14:30".
QString linktext(const QString &praefix, const QDateTime &zeitpunkt);

struct Zellfarbe
{
    QColor text;
    QColor grund;
};

// The colours of a service-matrix status by its first character; none for other text.
std::optional<Zellfarbe> leistungsstatusFarbe(const QString &status);

struct Aktivitaetssummen
{
    double stunden = 0;
    double aufwand = 0;
};

// Hours and cost over all appointments of the contact, of every kind.
Aktivitaetssummen aktivitaetssummen(kalvero::db::Connection &db, double referenz);

struct Vertragssummen
{
    double anzahl = 0; // the summed Zusatzprovision
    double umsatz = 0;
    double provision = 0;
    double bewertung = 0;
    double kostenVermittler = 0;
};

Vertragssummen vertragssummen(kalvero::db::Connection &db, double referenz);

// Writes derived figures of the shown contact (Kosten, Ertrag, ...) and Deckungsbeitrag when
// one of them differs. A contact being edited gets the values in its row, to be saved with
// it; a browsing one is updated in the database and read again, so looking at a contact
// neither opens it for editing nor loses the figures. True when something was written.
bool kennzahlenSchreiben(
    kalvero::db::Dataset &stamm, kalvero::db::Connection &db, const QList<QPair<QString, double>> &werte);

// "kompl. LP " (alle) and "LP lt. Voreinstell." (only the kinds marked benutzen): appends a
// service row per kind, with status "5) fragen" dated today. Returns the rows added.
int leistungspaletteAnfuegen(kalvero::db::Dataset &leistungen, kalvero::db::Dataset &leistungsarten,
    bool nurVoreinstellung, const QDate &heute);
// "LP löschen": deletes every row; a row that cannot be deleted stays. Returns the rows deleted.
int leistungspaletteLoeschen(kalvero::db::Dataset &leistungen);

// "duplizieren": a copy of the current contract with every value but its key, without the
// window and the defaults of a new contract. The copy is not settled, printed or booked:
// Abgerechnet, druckdatum and Verbuchungsdatum start empty. Throws the data layer's errors.
void vertragDuplizieren(kalvero::db::Dataset &abschl);

// The sort of the contract grid after a click on the title of the column showing feld: by the
// contact's key and that column ascending; a second click on the same column descending, a
// third ascending again.
QString vertragssortierung(const QString &bisher, const QString &feld);

// Activity from a follow-up: appends an activity (the data module asks for its kind) dated as
// the follow-up, linked to it, and leaves it in insert.
void aktivitaetAusWiedervorlage(kalvero::db::Dataset &wiedervorlage, kalvero::db::Dataset &aktivitaeten);
// Follow-up from an activity: the next day at 08:00, linked to the activity, posted.
void wiedervorlageAusAktivitaet(kalvero::db::Dataset &aktivitaet, kalvero::db::Dataset &wiedervorlagen);
