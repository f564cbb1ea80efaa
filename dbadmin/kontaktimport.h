#pragma once

#include "core/records/kontaktregeln.h"
#include "platform/sheet/sheetfile.h"
#include "platform/sheet/sheetrowstore.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

namespace kalvero::db {
class Connection;
class Dataset;
} // namespace kalvero::db

// The contact import from a spreadsheet or text table, without the window. Rows are numbered
// as the import grid numbers them: the file's first line is row 2.

// The matching rule: which contacts a row updates.
enum class Abgleich {
    Referenz, // by the key; a key not found creates the contact under it
    Kundennummer, // by the customer number (first contact in key order); rows without it are skipped
    Keiner, // every row becomes a new contact
};

// What became of a row; the grid colours its marker cell.
enum class Importmarke { Offen, KeinImport, Importiert, Aktualisiert };

struct Importauftrag
{
    const kalvero::SheetRows *zeilen = nullptr; // the file
    QStringList zuweisung; // per file column: a target text or anything else (no import)
    Abgleich abgleich = Abgleich::Referenz;
    int vonZeile = 3; // grid row numbers, both included
    int bisZeile = 0;
    // The file kept on disk, read block by block; used instead of zeilen when set.
    const kalvero::SheetRowStore *ablage = nullptr;
};

struct Importergebnis
{
    QHash<int, Importmarke> marken; // by grid row
    int markenspalte = 0; // the file column (0-based) of the marker cells
    int neu = 0;
    int aktualisiert = 0;
    int uebersprungen = 0;
    int fehlerzeile = 0; // the row that stopped the import, 0 when it went through
    QString fehler; // why; then nothing of the file was stored
    QStringList hinweise; // what the contact rules said about single rows ("Zeile 5: ...")
};

// Refuses an assignment that cannot be imported, with the German message the user sees:
// no surname assigned, or the matching rule's column missing.
void importauftragPruefen(const Importauftrag &auftrag);

// Imports the rows through the contact rules in one transaction: when a row cannot be stored
// (a key or staff number that is no whole number, a date or number that does not read, a row
// the rules refuse), nothing of the file is stored and the result names the row and the reason.
// Values are cut to the target's length and the column's width. Lookup rows for contact groups,
// customer classes and advisers are added in the same transaction. Throws only what
// importauftragPruefen throws.
Importergebnis kontakteImportieren(const std::shared_ptr<kalvero::db::Connection> &db,
    const Importauftrag &auftrag, const Kontaktumgebung &umgebung);

// After an import is stored: the archive folders follow the contacts' new names, and new
// contacts get theirs; a failed import moves no folder. Pairs of key and pending move.
void importArchivordnerNachziehen(const std::shared_ptr<kalvero::db::Connection> &db,
    const std::vector<std::pair<double, Archivumzug>> &umzuege);

// Sets a text column of a contact row to the leading characters of text: at most laenge
// (0: all), and never more than the column holds.
void kontaktfeldSetzen(
    kalvero::db::Dataset &stamm, const QString &spalte, const QString &text, int laenge = 0);

// The default customer group "Kalvero" is added when no group has that name (any case).
void standardkontaktgruppeSicherstellen(kalvero::db::Connection &db);
