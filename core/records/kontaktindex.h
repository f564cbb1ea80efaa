#pragma once

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace kalvero::db {
class Connection;
}

// The two tables that follow the contact records: the phone-number index Telefonnummern (who
// owns a calling number) and the birthday register Geburtsdaten (one row per remembered
// birthday of a contact, its partner and its children).

// One number to index, as typed, with the party it belongs to.
struct Telefoneintrag
{
    QString telefonnummer;
    QString kundennummer; // the contact's key as text
    QString vorname;
    QString nachname;
    QString apid; // written only when given
};

// The index form of a typed number: its digits ("+" as "00"), at most the first 25.
QString indexnummer(const QString &telefonnummer);
// "Surname, first name", or the surname alone without a first name; trimmed.
QString teilnehmer(const QString &nachname, const QString &vorname);

// Writes the numbers into the index, one row per number; a number that named another contact
// now names this one, and of two equal numbers in one call the later wins. Numbers without a
// digit are skipped. Returns the number of rows written.
int telefonnummernRegistrieren(kalvero::db::Connection &db, const QList<Telefoneintrag> &eintraege);

// The contact's values by column name, as a dataset or a read row gives them.
using Kontaktwert = std::function<QVariant(const QString &spalte)>;

struct Geburtstagszeile
{
    QDate geburtsdatum;
    QString nachname;
    QString vorname;
    bool gebKal = false;
    QDate gebDatLfd; // the next birthday: today's or a later one
    int alter = 0; // the age reached on gebDatLfd
};

// The register rows of one contact as of `heute`, in the order contact, partner, children 1 to 5:
// the contact's and the partner's only while they are alive, a child's whenever its birth date
// is set.
QList<Geburtstagszeile> geburtstagszeilen(const Kontaktwert &wert, const QDate &heute);

// Names and colour of a staff row as the rows that show a staff member keep them (PNachname,
// PVorname, PFarbe; no colour as white). Empty when the staff number has no row.
struct Betreuerangaben
{
    QVariant nachname;
    QVariant vorname;
    QVariant farbe;
};
std::optional<Betreuerangaben> betreuerangaben(kalvero::db::Connection &db, const QVariant &personalnummer);

// The staff rows that a run of many contact saves asks for (an import), each read once: such a
// run writes no staff rows.
class Betreuerliste
{
public:
    std::optional<Betreuerangaben> angaben(kalvero::db::Connection &db, const QVariant &personalnummer);

private:
    QHash<QString, std::optional<Betreuerangaben>> m_angaben; // by the staff number as text
};

// The phone-index and birthday rows of a run of many contact saves (an import), kept and written
// together: a save alone writes them with three statements of its own. What schreiben() leaves
// is what the saves one by one would have left: of equal numbers the later wins, and a contact
// saved twice keeps the birthday rows of its last save.
class Kontaktindexpuffer
{
public:
    void telefoneMerken(const QList<Telefoneintrag> &eintraege);
    // The register rows of the contact's current values, to replace its stored ones.
    void geburtstageMerken(kalvero::db::Connection &db, const Kontaktwert &wert, const QDate &heute,
        Betreuerliste *betreuer);
    // Writes what waits, in the transaction that is open (or one of its own), and forgets it.
    // Returns the number of birthday rows it deleted and added.
    qint64 schreiben(kalvero::db::Connection &db);

private:
    QList<Telefoneintrag> m_telefone;
    QList<double> m_referenzen; // the contacts whose birthday rows are replaced, in the order saved
    QHash<double, QList<QVariantList>> m_geburtstage; // their new rows, in stored column order
};

// Replaces the register rows of the contact with the rows of its current values; one transaction.
// Staff names and colour come from the staff row where it exists.
// With a staff list, the staff row comes from there.
void geburtstageSchreiben(kalvero::db::Connection &db, const Kontaktwert &wert, const QDate &heute,
    Betreuerliste *betreuer = nullptr);
// Removes the register rows of the contact.
void geburtstageLoeschen(kalvero::db::Connection &db, double referenz);
// The register of one contact by its key as text: with loeschung only removed, else rebuilt from
// the stored contact row. An empty or unknown key changes nothing.
void geburtstageRegistrieren(
    kalvero::db::Connection &db, const QString &referenz, bool loeschung, const QDate &heute);

// The birthday kind of the calendar, which register rows carry in TerminArt.
inline constexpr int terminartGeburtstag = 6;
