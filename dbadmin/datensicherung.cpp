#include "dbadmin/datensicherung.h"

#include "dbadmin/reparaturmarke.h"
#include "platform/app/durablefile.h"
#include "platform/db/connection.h"
#include "platform/db/sqlitefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using kalvero::db::DbCause;
using kalvero::db::DbError;
using kalvero::db::SqliteFileHold;

namespace datensicherung {

namespace {

// A file that the engine cannot open is copied byte for byte (its log beside it, so that
// the recovery sees the last changes) and rebuilt from that copy.
void unlesbareDateiReparieren(
    const QString &datei, const QString &kopie, const QString &beiseite, const Statusanzeige &status)
{
    if (kalvero::db::sqliteFileHeldElsewhere(datei))
        throw kalvero::Error(keinExklusiverZugriffText());
    kalvero::copyFileDurably(datei, kopie);
    if (QFileInfo::exists(datei + QStringLiteral("-wal")))
        kalvero::copyFileDurably(datei + QStringLiteral("-wal"), kopie + QStringLiteral("-wal"));
    status(QStringLiteral("Sicherungskopie der Datenbank erstellt"));
    status(QStringLiteral("Die Datenbank ist beschädigt, Wiederherstellung läuft"));
    const QString ersatz = kalvero::temporaryNameBeside(datei);
    kalvero::db::recoverDatabase(kopie, ersatz);
    try {
        // A repair ends with the upgrade, which the connect that follows runs on the marked file.
        kalvero::schema::reparaturmarkeSetzen(ersatz, QStringLiteral("Reparatur"));
        kalvero::db::replaceDatabaseFile(datei, ersatz, beiseite);
    } catch (...) {
        QFile::remove(ersatz);
        throw;
    }
}

} // namespace

QString reparaturstempel(const QDateTime &zeit)
{
    return zeit.toString(QStringLiteral("yyyyMMddHHmmss"));
}

QString reparaturkopie(const QString &programmpfad, const QDateTime &zeit)
{
    return programmpfad + QStringLiteral("ostrelrep") + reparaturstempel(zeit) + QStringLiteral(".db");
}

QString vorRepDatei(const QString &datenpfad, const QDateTime &zeit)
{
    return datenpfad + QStringLiteral("VorRep") + reparaturstempel(zeit) + QStringLiteral(".db");
}

QString keinExklusiverZugriffText()
{
    return QStringLiteral(
        "Sie haben keinen exklusiven Zugriff auf die Datenbank, alle anderen Benutzer müssen "
        "die Datenbank verlassen.");
}

QString reparaturNichtMoeglichText()
{
    return QStringLiteral("Die Datenbankreparatur ist leider nicht möglich");
}

void datenbankdateiReparieren(
    const QString &datei, const QString &kopie, const QString &beiseite, const Statusanzeige &status)
{
    std::unique_ptr<SqliteFileHold> halten;
    try {
        halten = std::make_unique<SqliteFileHold>(datei);
    } catch (const DbError &fehler) {
        if (fehler.cause() == DbCause::Held)
            throw kalvero::Error(keinExklusiverZugriffText());
        if (fehler.cause() != DbCause::Damaged || QFileInfo(datei).size() == 0)
            throw;
        unlesbareDateiReparieren(datei, kopie, beiseite, status);
        return;
    }
    // The old file stays on the disk under its set-aside name, so the safety copy need not
    // wait for the disk: flushing it would add a third of a repair's time.
    halten->backupTo(kopie, false);
    status(QStringLiteral("Sicherungskopie der Datenbank erstellt"));
    status(QStringLiteral("Datenbankprüfung und Kompaktierung werden gestartet"));
    const QString ersatz = kalvero::temporaryNameBeside(datei);
    // The quick check reads every page and record; comparing every index with its table
    // (the full check) would take several times as long as the compaction, which builds
    // every index anew anyway. The compaction itself stops at a damaged page too.
    bool beschaedigt = !halten->integrityProblems(kalvero::db::IntegrityCheck::Quick).isEmpty();
    if (!beschaedigt) {
        try {
            halten->vacuumInto(ersatz);
        } catch (const DbError &fehler) {
            if (fehler.cause() != DbCause::Damaged)
                throw;
            beschaedigt = true;
        }
    }
    if (beschaedigt) {
        status(QStringLiteral("Die Datenbank ist beschädigt, Wiederherstellung läuft"));
        kalvero::db::recoverDatabase(kopie, ersatz);
    }
    status(QStringLiteral("Datenbankprüfung und Kompaktierung wurden ausgeführt"));
    try {
        // A repair ends with the upgrade, which the connect that follows runs on the marked file.
        kalvero::schema::reparaturmarkeSetzen(ersatz, QStringLiteral("Reparatur"));
        halten->replaceWith(ersatz, beiseite);
    } catch (...) {
        QFile::remove(ersatz);
        throw;
    }
}

void Datenbankpflege(kalvero::db::Connection &db, const Statusanzeige &protokoll)
{
    protokoll(QStringLiteral("Datenbankpflege: die Textspalten der %1-Datenbank nehmen leere Texte an, "
                             "es ist nichts zu ändern.")
                  .arg(db.sqldb() ? QStringLiteral("PostgreSQL") : QStringLiteral("SQLite")));
}

QString datenbankKopieren(const QString &datei, const QString &ziel)
{
    kalvero::db::sqliteBackupFile(datei, ziel);
    return QStringLiteral("Die Datei wurde wie folgt kopiert: ") + ziel;
}

Cabinetsicherung archive(const QString &programmpfad, const QString &archivpfad)
{
    return { archivpfad, programmpfad + QStringLiteral("ARC.CAB"),
        QStringLiteral(" wurde für die Dokumentarchive erstellt"), QStringLiteral("Dokumente wurden aus ") };
}

Cabinetsicherung eigeneBerichte(const QString &programmpfad, const QString &eigeneberichtepfad)
{
    return { eigeneberichtepfad, programmpfad + QStringLiteral("EIG.CAB"),
        QStringLiteral(" wurde für die EigenenBerichte erstellt"),
        QStringLiteral("EigeneBerichte wurden aus ") };
}

QString sichern(const Cabinetsicherung &sicherung, const kalvero::CabProgress &fortschritt)
{
    kalvero::writeCabinet(sicherung.ordner, sicherung.cabinet, fortschritt);
    return sicherung.cabinet + sicherung.sicherungsmeldung;
}

bool gueltigeSicherungsdatei(const Cabinetsicherung &sicherung, const QString &gewaehlt)
{
    return QDir::cleanPath(gewaehlt) == QDir::cleanPath(sicherung.cabinet);
}

QString wiederherstellen(
    const Cabinetsicherung &sicherung, const QString &gewaehlt, const kalvero::CabProgress &fortschritt)
{
    if (!gueltigeSicherungsdatei(sicherung, gewaehlt))
        throw kalvero::Error(QStringLiteral("Keine gültige Sicherungsdatei"));
    try {
        kalvero::extractCabinet(gewaehlt, sicherung.ordner, fortschritt);
    } catch (const kalvero::CabError &fehler) {
        throw kalvero::Error(QStringLiteral("Keine gültige Sicherungsdatei\n\n") + fehler.message());
    }
    return sicherung.wiederherstellungsmeldung + gewaehlt + QStringLiteral(" wieder hergestellt.");
}

} // namespace datensicherung
