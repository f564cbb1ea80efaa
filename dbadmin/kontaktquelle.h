#pragma once

#include "core/records/kontaktregeln.h"
#include "platform/sheet/sheetfile.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace kalvero::db {
class Connection;
}

// The contacts a user brings from Outlook: a vCard file (3.0 or 4.0, any number of cards) or
// Outlook's CSV export, read into entries with the 21 properties of the import grid.

enum Outlookfeld {
    CustomerID,
    Title,
    Lastname,
    Firstname,
    HomeStreet,
    HomePostalcode,
    HomeCity,
    HomeCountry,
    HomeTelephone,
    Mobiletelephone,
    HomeFax,
    Email1address,
    Birthday,
    BusinessStreet,
    BusinessPostalcode,
    BusinessCity,
    BusinessCountry,
    BusinessFax,
    BusinessTelephone,
    EntryID,
    Account,
    OUTLOOKFELD_LAST
};

// The captions of grid columns 1 to 21.
QStringList outlookUeberschriften();

// One entry: OUTLOOKFELD_LAST values; Birthday as "TT.MM.JJJJ". EntryID identifies the entry in
// its file: the card's UID, else a digest of its content.
using Outlookeintrag = QStringList;

// The cards of a vCard file. Throws kalvero::SheetError when the text holds no card.
QList<Outlookeintrag> vcardEintraege(const QString &text);
// The rows of an Outlook CSV export (English or German column names; the first row names the
// columns). Throws kalvero::SheetError when no name column is found.
QList<Outlookeintrag> outlookCsvEintraege(const kalvero::SheetRows &zeilen);
// Reads either, by the file's content.
QList<Outlookeintrag> outlookdateiLesen(const QString &datei);

// The keys the import gave to entries without a customer ID, by EntryID, so that the next import
// of the same file finds their contacts. Kept in a small text file of the program folder
// (one "EntryID=key" line each); Outlook's own entries are never written.
class Outlookschluessel
{
public:
    explicit Outlookschluessel(QString datei);
    QString schluessel(const QString &entryId) const;
    void setzen(const QString &entryId, const QString &schluessel);
    void speichern() const; // throws kalvero::Error
private:
    QString m_datei;
    QHash<QString, QString> m_werte;
};

// What became of an entry, for the grid's colours.
struct Outlookmarke
{
    QColor marke; // the CustomerID cell
    bool nachnameGelb = false; // the Lastname cell
};

struct Outlookergebnis
{
    QHash<int, Outlookmarke> marken; // by entry (0-based)
    int fehlerzeile = -1; // the entry that stopped the run; then nothing was stored
    QString fehler;
};

// Imports the entries: an entry with a customer ID that names a contact updates it (only when
// aktualisieren is set and it has a last name), one whose ID names no contact creates the
// contact under that key, one without an ID creates a new contact and records its key in the
// key map. One transaction; an ID that is no whole number, or a row the contact rules refuse,
// stores nothing and names the entry. Entries whose EntryID is in the key map count as carrying
// that ID.
Outlookergebnis outlookImportieren(const std::shared_ptr<kalvero::db::Connection> &db,
    QList<Outlookeintrag> &eintraege, bool aktualisieren, Outlookschluessel &schluessel,
    const Kontaktumgebung &umgebung);
