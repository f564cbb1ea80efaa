#pragma once

#include "core/records/kontaktindex.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace kalvero::db {
class Connection;
class Dataset;
} // namespace kalvero::db

// The rules of a contact record (a row of stamm): its new key and defaults, the clean-up and
// the derived fields before every save, and the folder and birthday work after it. The data
// module's events of tablestamm call them; each takes what it reads besides the row as an
// argument, so tests run them without windows and on a fixed date.

// What the rules read besides the row itself.
struct Kontaktumgebung
{
    QDateTime jetzt; // the moment of the save; its date is "today"
    QString benutzer; // the signed-in user, for the change stamps
    QString archivpfad; // the archive folder, ending in '/'; empty: no folder work
    // The contact folders (full paths) whose blocked move was reported in this run: the
    // warning comes once per contact, not at every save. Null: reported every time.
    std::shared_ptr<QSet<QString>> gewarnt;
    // The staff rows of a run of many saves (an import), read once each. Null: the staff row is
    // read at every save, as a window's save must see the current one.
    std::shared_ptr<Betreuerliste> betreuer = {};
    // A run of many saves (an import) keeps the phone-index and birthday rows here and writes
    // them together. Null: each save writes its own.
    std::shared_ptr<Kontaktindexpuffer> indexpuffer = {};
};

// The running program's values: now, the signed-in user and the archive folder of the connect.
Kontaktumgebung programmumgebung();

// The phone-index rows of a contact: its five numbers and the partner's mobile number, in this
// order, with the names they belong to.
QList<Telefoneintrag> kontakttelefone(const Kontaktwert &wert);

// ---- Keys -----------------------------------------------------------------------------------
// A new contact key: one more than the highest key ever given, never a key that a deleted
// contact had, and never the same for two workstations that ask at the same moment. The
// counter is committed at once, so a new contact that is cancelled leaves a gap.
double neueKontaktreferenz(kalvero::db::Connection &db);
// Creates the key counter table on a database that was made before it existed.
void schluesselzaehlerSicherstellen(kalvero::db::Connection &db);

// ---- New contact ----------------------------------------------------------------------------
// The adviser's hourly rate from the settings row; 0 when there is none.
double beraterStundensatz(kalvero::db::Connection &db);
// The key and the defaults of a contact that is being appended.
void kontaktVorbelegen(
    kalvero::db::Dataset &stamm, double referenz, const Kontaktumgebung &umgebung, double stundensatz);

// ---- Before every save ----------------------------------------------------------------------
// A pending move of the contact's archive folder, done once the row is saved, so a save that
// fails leaves the folder where the stored row says it is.
struct Archivumzug
{
    QString archivpfad;
    QString alt; // empty: nothing to move, only make sure the new folder exists
    QString neu;
    std::shared_ptr<QSet<QString>> gewarnt; // as in Kontaktumgebung
};

// The one rule for a contact's archive folder: it is made directly below an archive folder
// that exists, never the archive folder or its parents, so an unmounted file store stays
// visibly missing instead of being shadowed by new empty folders. True when the folder is there.
bool kontaktordnerAnlegen(const QString &archivpfad, const QString &archivReferenz);

// Completed years of life on `heute`; a 29 February birthday counts on 1 March in other years.
int lebensalter(const QDate &geburt, const QDate &heute);
// The name of a contact's archive folder (Müller_Hans_Peter_1234), its name part shortened so
// that the whole fits into hoechstlaenge characters.
QString archivReferenz(const QString &nachname, const QString &vorname, double referenz, int hoechstlaenge);
// The plain text of a note field: rich text as Qt stores it becomes its text, other text stays.
QString notizKlartext(const QString &notiz);

// Refuses a row that cannot be saved (no surname, a birth date beyond any living person) with a
// German message, before anything of the row is changed.
void kontaktPruefen(kalvero::db::Dataset &stamm, const QDate &heute);
// The steps before every save, in their order, ending with the birthday register of the values
// being saved. Returns the archive folder move to do after the row is written.
std::optional<Archivumzug> kontaktVorDemSpeichern(
    kalvero::db::Dataset &stamm, const Kontaktumgebung &umgebung);
// After a save: the archive folder follows the new name.
void kontaktNachDemSpeichern(kalvero::db::Dataset &stamm, const std::optional<Archivumzug> &umzug);
// Before a delete: the contact's birthday rows go with it.
void kontaktVorDemLoeschen(kalvero::db::Dataset &stamm);
