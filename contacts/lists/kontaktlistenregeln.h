#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace kalvero::db {
class Connection;
class Dataset;
class QueryDataset;
} // namespace kalvero::db

// The rules of the contact list that run without a window: its statements, the filter on
// search characteristics, the letter jump, the delete of many contacts and the walks.
namespace kontaktliste {

// The contacts shown in the list (NichtInListeAnzeigen false) and those on the second page.
QString listenSql();
QString nichtMehrGueltigSql();
// Gives the list the statement without filter, and its number from the counter that the
// database keeps (kontaktlistenzaehler.h) instead of counting every contact.
void ungefiltert(kalvero::db::QueryDataset &liste);
inline const QString namensordnung = QStringLiteral("Nachname, Vorname");

inline const QString keinFilterText
    = QStringLiteral("Sie haben kein Filterkriterium gesetzt, bitte mindestens das erste Auswahlfeld füllen");

struct Filter
{
    QString sql;
    QVariantMap parameter;
    QString zaehlSql; // the number of its rows in a form the engine counts faster, or empty
};

// The statement of "Daten abrufen" over the five fields: the first must be set (else nullopt);
// each further field that is set adds "Suchmerkmale contains it", joined by "and" (und) or
// "or"; an empty field between two set ones is skipped. "Contains" ignores case (umlauts
// too); the texts are bound.
std::optional<Filter> suchmerkmalFilter(kalvero::db::Connection &db, const QStringList &felder, bool und);

// Whether a lower-cased LIKE pattern finds exactly the same characteristics in the search
// table's folded column as with the program's folding: when every character of it lies below
// U+0180, where the two foldings agree (the search table folds each character on its own).
bool merkmalGefaltetVergleichbar(const QString &muster);

// The letter buttons: puts the list into name order and on the first contact whose surname
// begins with the letter in either case, in German order: "A" reaches "Äbersold" and "O"
// "Özdemir". False when there is none (the list stays on its first row).
bool buchstabeSuchen(kalvero::db::QueryDataset &liste, const QString &buchstabe);
// The letter under which a name stands: its first letter without accent, in upper case.
QString anfangsbuchstabe(const QString &name);

// The tables that hang off a contact and go with it when it is deleted, and those that make a
// contact undeletable from the list (its business records stay reachable).
struct Kontakttabelle
{
    QString tabelle;
    QString spalte; // holds the contact's key
};
const QList<Kontakttabelle> &mitgeloeschteTabellen();
const QList<Kontakttabelle> &sperrendeTabellen();

struct Loeschergebnis
{
    int geloescht = 0;
    QStringList abgelehnt; // one German line per contact that stays
};

// Deletes the contacts at the given bookmarks with their appointments, services, birthdays,
// phone-index rows and consents, all in one transaction; the list's delete rules run for each.
// A contact that still has contracts, a portfolio or invoices is kept and reported.
Loeschergebnis kontakteLoeschen(kalvero::db::Dataset &liste, const QVariantList &zeilen);

// The walk of "TAPI-Rufnummern generieren" and "Archivordner erstellen" over every contact of
// the list: the phone index gets each contact's numbers and each contact's archive folder is
// brought up to date. Only a contact whose archive reference changes is saved (through the
// list's save rules, with its change stamp); the others keep their stamps.
struct Rundgangergebnis
{
    int kontakte = 0;
    int gespeichert = 0;
    QStringList fehler;
};
Rundgangergebnis kontakteAufbereiten(
    kalvero::db::Dataset &liste, const QString &archivpfad, const std::function<void()> &zwischendurch = {});

} // namespace kontaktliste
