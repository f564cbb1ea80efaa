/*
 * Looks after the workstation's settings file: its creation, its lock for the run and its recovery
 * from a copy. At a start wiederherstellenOderAnlegen has to come first, because exklusivOeffnen
 * refuses a missing or empty file; letzteGuteKopieSchreiben then needs the connection that holds
 * the lock. New files and new copies are built under a name ending in ".neu" and get their final
 * name only when complete. File names are joined to programmpfad directly, so it must end with a
 * slash.
 */
#include "core/start/netzwerkdatei.h"

#include "core/start/dateifehler.h"
#include "platform/app/durablefile.h"
#include "platform/crypto/protector.h"
#include "platform/db/errors.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace netzwerkdatei {

using kalvero::db::Connection;
using kalvero::db::DbError;

namespace {

// The paths are unlimited text: folders on Linux are often longer than the
// 150 characters the settings file once allowed.
const QString tabellenDefinition
    = QStringLiteral("CREATE TABLE localsysdat (ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,"
                     " Netzwerk BIT,"
                     " Datenbankart INTEGER,"
                     " Datenbankpfad TEXT,"
                     " AccessString TEXT,"
                     " AccessDBPasswort nvarchar(25),"
                     " DateiAblagePfad TEXT,"
                     " Internetverbindung BIT,"
                     " IPAdresse nvarchar(50),"
                     " SQLDatenbankname nvarchar(150),"
                     " Benutzername nvarchar(50),"
                     " FTPBenutzer nvarchar(50),"
                     " FTPPasswort TEXT)");

// One counter serves all purposes, so no name comes twice in a process: a first call for "pruefen"
// gives "netzwerk_pruefen_1", a following one for "neu" gives "netzwerk_neu_2". The plain counter
// expects its callers on one thread.
QString verbindungsname(const QString &zweck)
{
    static int zaehler = 0;
    return QStringLiteral("netzwerk_%1_%2").arg(zweck).arg(++zaehler);
}

// A file of 0 bytes (a crash while it was created, a full disk) holds no
// settings and counts as missing.
bool vorhanden(const QString &datei)
{
    const QFileInfo info(datei);
    return info.exists() && info.size() > 0;
}

// Leer and Beschaedigt are kept apart because they part ways when there is no copy: an empty file
// is made anew, a damaged one is left as it is for exklusivOeffnen to report.
enum class Zustand { Gut, Fehlt, Leer, Beschaedigt };

// A file another program holds counts as sound here: the exclusive open reports it.
Zustand zustand(const QString &datei)
{
    const QFileInfo info(datei);
    if (!info.exists())
        return Zustand::Fehlt;
    if (info.size() == 0)
        return Zustand::Leer;
    try {
        auto verbindung = Connection::openSqlite(datei, verbindungsname(QStringLiteral("pruefen")), 200);
        // Two different faults are looked for: quick_check finds a broken file structure, the
        // count finds an intact file without its settings row. If the table itself is missing, the
        // count throws and the handler below also arrives at Beschaedigt.
        if (verbindung->scalar(QStringLiteral("PRAGMA quick_check")).toString() != QLatin1String("ok")
            || verbindung->scalar(QStringLiteral("SELECT COUNT(*) FROM localsysdat")).toInt() < 1)
            return Zustand::Beschaedigt;
    } catch (const DbError &fehler) {
        return fehler.cause() == kalvero::db::DbCause::Held ? Zustand::Gut : Zustand::Beschaedigt;
    }
    return Zustand::Gut;
}

constexpr QFileDevice::Permissions nurBesitzer = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The copy takes the file's place only when complete; journal files of the old one would be
// read as part of it.
void kopieZurueckspielen(const QString &kopie, const QString &datei)
{
    // Removed before the copy arrives, so the new content never stands beside an old journal.
    for (const char *rest : { "-wal", "-shm", "-journal" })
        QFile::remove(datei + QLatin1String(rest));
    kalvero::copyFileDurably(kopie, datei);
    QFile::setPermissions(datei, nurBesitzer);
}

} // namespace

QString letzteGuteKopie(const QString &programmpfad)
{
    return dateiname(programmpfad) + QStringLiteral(".letzte");
}

QString wiederherstellenOderAnlegen(const QString &programmpfad)
{
    const QString datei = dateiname(programmpfad);
    const Zustand gefunden = zustand(datei);
    if (gefunden == Zustand::Gut)
        return QString();
    const QString kopie = letzteGuteKopie(programmpfad);
    const QString befund = gefunden == Zustand::Fehlt ? QStringLiteral("fehlten")
        : gefunden == Zustand::Leer                   ? QStringLiteral("waren leer")
                                                      : QStringLiteral("waren beschädigt");
    // size() is 0 for a file that does not exist, so this one test rules out a missing copy as
    // well as an empty one.
    if (QFileInfo(kopie).size() > 0) {
        // The damaged file stays for a closer look; an empty one holds nothing.
        if (gefunden == Zustand::Beschaedigt) {
            const QString beiseite = datei + QStringLiteral(".beschaedigt");
            // QFile::rename does not overwrite, so a file set aside earlier has to go first; only
            // the latest damaged file is kept.
            QFile::remove(beiseite);
            QFile::rename(datei, beiseite);
        }
        try {
            kopieZurueckspielen(kopie, datei);
        } catch (const kalvero::Error &fehler) {
            // The copy is only read, so it is still there for another attempt at the next start.
            throw DbError(QStringLiteral("Die Arbeitsplatzeinstellungen %1 %2 und konnten aus der Kopie %3 nicht "
                                         "wiederhergestellt werden: %4")
                              .arg(datei, befund, kopie, fehler.message()));
        }
        return QStringLiteral("Die Arbeitsplatzeinstellungen %1 %2. Sie wurden aus der Kopie nach dem "
                              "letzten erfolgreichen Programmstart (%3) wiederhergestellt.")
            .arg(datei, befund, QFileInfo(kopie).lastModified().toString(QStringLiteral("dd.MM.yyyy hh:mm")));
    }
    if (gefunden == Zustand::Beschaedigt)
        return QString(); // the exclusive open reports the damage with what to do
    // Here the state is Fehlt or Leer; the call also removes the file of 0 bytes itself.
    erstellenWennFehlt(programmpfad);
    if (gefunden == Zustand::Leer)
        return QStringLiteral("Die Arbeitsplatzeinstellungen %1 waren leer und es gab keine Kopie davon; sie "
                              "wurden neu angelegt. Arbeitet dieser Arbeitsplatz mit einer Datenbank im Netz "
                              "oder auf einem PostgreSQL-Server, tragen Sie die Verbindung bitte unter "
                              "\"Netzwerkeinstellungen\" wieder ein.")
            .arg(datei);
    return QString();
}

void letzteGuteKopieSchreiben(const QString &programmpfad, Connection &gehalten)
{
    const QString kopie = letzteGuteKopie(programmpfad);
    const QString entwurf = kopie + QStringLiteral(".neu");
    // Made empty with its final mode first: the engine writes into an empty file as it finds it,
    // so the protected server password is never readable by others, not even for a moment.
    {
        QFile leer(entwurf);
        // Truncate also clears a draft left by an interrupted run, since VACUUM INTO refuses a
        // target that is not empty.
        if (!leer.open(QIODevice::WriteOnly | QIODevice::Truncate) || !leer.setPermissions(nurBesitzer))
            throw DbError(
                QStringLiteral("Die Kopie %1 der Arbeitsplatzeinstellungen kann nicht geschrieben werden.")
                    .arg(kopie));
    }
    try {
        // This has to run on the held connection: its exclusive lock would keep a second one from
        // reading the file.
        gehalten.exec(QStringLiteral("VACUUM INTO :ziel"), { { QStringLiteral("ziel"), entwurf } });
        kalvero::replaceFile(entwurf, kopie);
    } catch (...) {
        // Whatever failed, the draft goes and the error travels on; the previous copy is replaced
        // only by the step after a complete VACUUM.
        QFile::remove(entwurf);
        throw;
    }
}

QString dateiname(const QString &programmpfad)
{
    return programmpfad + QStringLiteral("netzwerk.db");
}

QString kopieFuerAnrufmonitor(const QString &programmpfad)
{
    return programmpfad + QStringLiteral("grunddatOCM.db");
}

QString platzhalterPasswort()
{
    return QStringLiteral("Kennwort");
}

// The keys serve erstellenWennFehlt as column names and as placeholders, so a new key needs its
// column in tabellenDefinition as well. Datenbankart is not set and stays NULL in a new row. The
// row describes a single workstation: for the folder "/opt/k/" the database path becomes
// "/opt/k/daten/persdat.db".
QVariantMap standardzeile(const QString &programmpfad)
{
    const QString datenbankpfad = programmpfad + QStringLiteral("daten/persdat.db");
    return {
        { QStringLiteral("Netzwerk"), false },
        { QStringLiteral("Datenbankpfad"), datenbankpfad },
        { QStringLiteral("AccessString"), QStringLiteral("Driver=QSQLITE;Data Source=") + datenbankpfad },
        // The SQLite main database carries no password of its own.
        { QStringLiteral("AccessDBPasswort"), QString() },
        { QStringLiteral("DateiAblagePfad"), programmpfad + QStringLiteral("daten/") },
        { QStringLiteral("Internetverbindung"), false },
        { QStringLiteral("IPAdresse"), QStringLiteral("LOCALHOST") },
        { QStringLiteral("SQLDatenbankname"), QStringLiteral("kalvero") },
        { QStringLiteral("Benutzername"), QStringLiteral("Benutzername") },
        { QStringLiteral("FTPBenutzer"), QStringLiteral("SQLNCLI10") },
        { QStringLiteral("FTPPasswort"), kalvero::Protector::instance().protect(platzhalterPasswort()) },
    };
}

void erstellenWennFehlt(const QString &programmpfad)
{
    const QString datei = dateiname(programmpfad);
    if (vorhanden(datei))
        return;
    // Only a file of 0 bytes can be here at this point; it has to go because the rename at the end
    // does not overwrite.
    QFile::remove(datei);
    // Built under a temporary name and renamed when complete, so an
    // interrupted creation never leaves a settings file without its row.
    const QString entwurf = datei + QStringLiteral(".neu");
    // An old draft may already contain the table, and CREATE TABLE would fail on it.
    QFile::remove(entwurf);
    {
        auto verbindung = Connection::openSqlite(entwurf, verbindungsname(QStringLiteral("neu")));
        // With a rollback journal all content is in the one file when the connection closes; a
        // write-ahead log beside it would not move along with the rename. The block ends before
        // the rename for the same reason.
        verbindung->exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        verbindung->transaction([&] {
            verbindung->exec(tabellenDefinition);
            const QVariantMap zeile = standardzeile(programmpfad);
            QStringList spalten;
            QStringList platzhalter;
            // Columns and placeholders grow in the same pass, so their order agrees. The map is
            // sorted by key: the lists begin with AccessDBPasswort and :AccessDBPasswort, and the
            // values are bound by name.
            for (auto it = zeile.cbegin(); it != zeile.cend(); ++it) {
                spalten.append(it.key());
                platzhalter.append(QLatin1Char(':') + it.key());
            }
            verbindung->exec(
                QStringLiteral("INSERT INTO localsysdat (%1) VALUES (%2)")
                    .arg(spalten.join(QStringLiteral(", ")), platzhalter.join(QStringLiteral(", "))),
                zeile);
        });
    }
    if (!QFile::rename(entwurf, datei)) {
        QFile::remove(entwurf);
        throw DbError(
            QStringLiteral("Die Arbeitsplatzeinstellungen %1 konnten nicht angelegt werden.").arg(datei));
    }
}

std::shared_ptr<Connection> exklusivOeffnen(const QString &programmpfad)
{
    const QString datei = dateiname(programmpfad);
    if (!vorhanden(datei))
        throw DbError(QStringLiteral("Die Arbeitsplatzeinstellungen %1 fehlen.").arg(datei));
    std::shared_ptr<Connection> verbindung;
    try {
        // A file held by another program stays held: fail fast instead of waiting.
        verbindung = Connection::openSqlite(datei, verbindungsname(QStringLiteral("exklusiv")), 200);
        // With a rollback journal BEGIN EXCLUSIVE also shuts out readers; in write-ahead mode it
        // would let them go on reading.
        verbindung->exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        // The mode by itself takes no lock, it only keeps the locks that later accesses take. That
        // is why an empty transaction follows.
        verbindung->exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
        // The exclusive lock taken here is kept until the connection closes.
        verbindung->exec(QStringLiteral("BEGIN EXCLUSIVE"));
        verbindung->exec(QStringLiteral("COMMIT"));
    } catch (const DbError &fehler) {
        if (fehler.cause() == kalvero::db::DbCause::Held)
            throw DbError(QStringLiteral("Die Arbeitsplatzeinstellungen %1 können nicht geöffnet werden; "
                                         "ein anderes Programm hält sie geöffnet.")
                              .arg(datei),
                QString(), fehler.engineText(), fehler.cause());
        // DiskFull and Damaged are what is left for this branch, as Held was dealt with above;
        // Other gets the general text below.
        if (fehler.cause() != kalvero::db::DbCause::Other)
            throw mitDateiursache(datei, fehler);
        throw DbError(
            QStringLiteral("Die Arbeitsplatzeinstellungen %1 können nicht geöffnet werden.").arg(datei),
            QString(), fehler.engineText(), fehler.cause());
    }
    return verbindung;
}

void kopieAnlegen(const QString &programmpfad)
{
    const QString kopie = kopieFuerAnrufmonitor(programmpfad);
    const QString datei = dateiname(programmpfad);
    // A copy that is already there and a missing settings file both end the call quietly.
    if (QFileInfo::exists(kopie) || !QFileInfo::exists(datei))
        return;
    QFile::copy(datei, kopie);
}

} // namespace netzwerkdatei
