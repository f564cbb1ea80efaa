#pragma once

#include "platform/cab/cabinet.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace kalvero::db {
class Connection;
}

// The file work behind the administration actions that keep the adviser's data
// safe: the repair and the copy of the SQLite main database, and the cabinet
// backups of the contact archives and the own report templates. Every function
// throws kalvero::Error (or kalvero::db::DbError) with the German message that
// the action shows; none changes the database file unless it completes.
namespace datensicherung {

using Statusanzeige = std::function<void(const QString &text)>;

// The stamp of a repair: year, month, day, hour, minute and second, zero-padded,
// so two repairs never share a file name.
QString reparaturstempel(const QDateTime &zeit);
// The safety copy that a repair takes first, in the program folder.
QString reparaturkopie(const QString &programmpfad, const QDateTime &zeit);
// The name under which the repaired database's predecessor stays in the data folder.
QString vorRepDatei(const QString &datenpfad, const QDateTime &zeit);

// Repairs the main database file: refuses while another program holds it, takes the
// safety copy as a byte copy of the held file, checks the file, writes a
// compacted copy (or what can be recovered of a damaged file) under a temporary
// name, and swaps it in, keeping the old file as beiseite. The repaired file gets the
// repair's schema marker (reparaturmarke.h), so the next connect runs the upgrade on it.
void datenbankdateiReparieren(
    const QString &datei, const QString &kopie, const QString &beiseite, const Statusanzeige &status);

// The texts of the repair that the main window shows.
QString keinExklusiverZugriffText();
QString reparaturNichtMoeglichText();

// The upkeep after a repair that makes every text column accept empty texts. Both
// engines store empty texts in every text column as they are, so there is nothing
// to change; the run is written to the log so that it can be followed.
void Datenbankpflege(kalvero::db::Connection &db, const Statusanzeige &protokoll);

// Copies the database file to ziel through the engine (a complete copy or none)
// and returns the closing message.
QString datenbankKopieren(const QString &datei, const QString &ziel);

// One folder that is backed up to and restored from a cabinet in the program folder.
struct Cabinetsicherung
{
    QString ordner; // with trailing '/'
    QString cabinet;
    QString sicherungsmeldung; // follows the cabinet's path
    QString wiederherstellungsmeldung; // before the cabinet's path
};

// The contact archives (below the file-store folder) and ARC.CAB.
Cabinetsicherung archive(const QString &programmpfad, const QString &archivpfad);
// The own report templates and EIG.CAB.
Cabinetsicherung eigeneBerichte(const QString &programmpfad, const QString &eigeneberichtepfad);

// Writes the cabinet and returns the closing message.
QString sichern(const Cabinetsicherung &sicherung, const kalvero::CabProgress &fortschritt = {});
// Only the cabinet of that name in the program folder is taken.
bool gueltigeSicherungsdatei(const Cabinetsicherung &sicherung, const QString &gewaehlt);
// Restores the folder from the chosen cabinet and returns the closing message.
QString wiederherstellen(
    const Cabinetsicherung &sicherung, const QString &gewaehlt, const kalvero::CabProgress &fortschritt = {});

} // namespace datensicherung
