/*
 * Writes the SQLite main database and the installation settings into a zip named by the day of the
 * month, and finds the newest such zip again. datenbankSichern first clears the remains of earlier
 * runs, lets the engine write a copy into a temporary work folder, zips it there and moves the zip
 * into place as the last step that can fail. Errors on the way are thrown again with a German text
 * that names the target. sicherungsmuster decides which names count as backups, both for the
 * cleaning and for the search. File names are joined to the folder paths directly, so these must
 * end with a slash.
 */
#include "core/start/datensicherung.h"

#include "platform/app/durablefile.h"
#include "platform/app/installationsettings.h"
#include "platform/db/connection.h"
#include "platform/zip/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

using kalvero::db::Connection;
using kalvero::db::DbError;

namespace {

// The names 1.ZIP to 31.ZIP without a leading zero: "7.ZIP" and "31.ZIP" fit, "07.ZIP" and
// "32.ZIP" do not. The piece has no anchors of its own; a user has to add them, because "32.ZIP"
// would otherwise match through its tail "2.ZIP".
const QString &sicherungsmuster()
{
    static const QString muster = QStringLiteral("([1-9]|[12][0-9]|3[01])\\.ZIP");
    return muster;
}

// What a killed backup leaves: its work folder ("17.ZIP.a1B2c3", holding the engine's copy and
// the unfinished zip) or, from earlier versions, loose files of such names.
void sicherungsresteEntfernen(const QString &programmpfad)
{
    // At least a dot and one more character must follow the name, so "17.ZIP.a1B2c3" goes while
    // the finished "17.ZIP" stays.
    static const QRegularExpression rest(
        QStringLiteral("^%1\\..+$").arg(sicherungsmuster()), QRegularExpression::CaseInsensitiveOption);
    const QDir ordner(programmpfad);
    for (const QFileInfo &eintrag :
        ordner.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (!rest.match(eintrag.fileName()).hasMatch())
            continue;
        // A link to a folder is removed as a link, so the contents of the folder it points to stay
        // untouched.
        if (eintrag.isDir() && !eintrag.isSymLink())
            QDir(eintrag.filePath()).removeRecursively();
        else
            QFile::remove(eintrag.filePath());
    }
}

// VACUUM INTO writes one consistent state of the database and refuses a target that already has
// content; the new work folder of the caller meets that condition.
void datenbankKopieren(const QString &quelle, const QString &ziel)
{
    auto verbindung = Connection::openSqlite(quelle, QStringLiteral("Datensicherung"));
    verbindung->exec(QStringLiteral("VACUUM INTO :ziel"), { { QStringLiteral("ziel"), ziel } });
}

// Why the backup failed, in words that fit a backup (no change of the user's was lost).
QString sicherungsursache(const QString &quelle, const DbError &fehler)
{
    switch (fehler.cause()) {
    case kalvero::db::DbCause::DiskFull:
        return QStringLiteral("Auf dem Datenträger ist kein Platz mehr frei.");
    case kalvero::db::DbCause::Damaged:
        return QStringLiteral("Die Datenbank %1 ist beschädigt.").arg(quelle);
    case kalvero::db::DbCause::Held:
        return QStringLiteral("Die Datenbank %1 wird von einem anderen Programm gehalten.").arg(quelle);
    case kalvero::db::DbCause::Other:
        break;
    }
    // The remaining causes have no wording of their own here, so the error speaks for itself.
    return fehler.message();
}

// The promise about the older copy rests on the order in datenbankSichern: nothing touches the
// target before the final replaceFile.
QString sicherungsfehler(const QString &ziel, const QString &ursache)
{
    return QStringLiteral("Die Sicherungskopie %1 konnte nicht erstellt werden. %2\n\nIhre Datenbank selbst ist "
                          "unverändert; eine ältere Sicherungskopie dieses Tages bleibt erhalten.")
        .arg(ziel, ursache);
}

} // namespace

QString sicherungsdatei(const QString &programmpfad, const QDate &heute)
{
    return programmpfad + QString::number(heute.day()) + QStringLiteral(".ZIP");
}

QString datenbankSichern(const QString &datenpfad, const QString &programmpfad, const QDate &heute)
{
    sicherungsresteEntfernen(programmpfad);
    const QString quelle = datenpfad + QStringLiteral("persdat.db");
    // Thrown outside the try block, so this text reaches the caller as it is and is not wrapped by
    // sicherungsfehler.
    if (!QFileInfo::exists(quelle))
        throw kalvero::ZipError(QStringLiteral("Die Datenbank %1 ist nicht vorhanden; es wurde keine "
                                               "Sicherungskopie erstellt.")
                                    .arg(quelle));
    const QString ziel = sicherungsdatei(programmpfad, heute);
    try {
        // The zip holds the installation's keys: it is made in a folder only the owner can
        // enter and takes the old zip's place with the settings' mode 0600.
        QTemporaryDir arbeit(ziel + QStringLiteral(".XXXXXX"));
        if (!arbeit.isValid())
            throw kalvero::ZipError(
                QStringLiteral("Im Programmordner %1 kann nicht geschrieben werden.").arg(programmpfad));
        const QString kopie = arbeit.filePath(QStringLiteral("persdat.db"));
        datenbankKopieren(quelle, kopie);
        QList<kalvero::ZipSource> dateien { { kopie, QStringLiteral("persdat.db") } };
        const QString einstellungen = kalvero::InstallationSettings(programmpfad).fileName();
        // Without a settings file the zip holds the database alone; that is no failure.
        if (QFileInfo::exists(einstellungen))
            dateien.append({ einstellungen, QStringLiteral("installation.ini") });
        // The work folder lies beside the target, so the draft is on the same file system and can
        // take its place without being copied across.
        const QString entwurf = arbeit.filePath(QStringLiteral("sicherung.zip"));
        kalvero::zipFiles(dateien, entwurf);
        QFile::setPermissions(entwurf, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        kalvero::replaceFile(entwurf, ziel);
    } catch (const DbError &fehler) {
        // Only the message changes; statement, engine text and cause are passed on, so a caller
        // can still tell a full disk from a damaged database.
        throw DbError(sicherungsfehler(ziel, sicherungsursache(quelle, fehler)), fehler.statement(),
            fehler.engineText(), fehler.cause());
    } catch (const kalvero::Error &fehler) {
        throw kalvero::ZipError(sicherungsfehler(ziel, fehler.message()));
    }
    // Reached only when the new zip is in place; a failed backup leaves the cabinet of that day
    // alone.
    QFile::remove(programmpfad + QString::number(heute.day()) + QStringLiteral(".CAB"));
    return ziel;
}

QString neuesteSicherung(const QString &programmpfad)
{
    static const QRegularExpression zip(
        QStringLiteral("^%1$").arg(sicherungsmuster()), QRegularExpression::CaseInsensitiveOption);
    QFileInfo neueste;
    for (const QFileInfo &datei : QDir(programmpfad).entryInfoList(QDir::Files)) {
        // The time of writing decides, not the number: a "2.ZIP" from today wins over a "31.ZIP"
        // from last month. neueste starts without a file, so the first fitting entry is taken;
        // empty files are passed over.
        if (zip.match(datei.fileName()).hasMatch() && datei.size() > 0
            && (!neueste.exists() || datei.lastModified() > neueste.lastModified()))
            neueste = datei;
    }
    return neueste.exists() ? neueste.filePath() : QString();
}
