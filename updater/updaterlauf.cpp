/*
 * Carries one update from the download to the start of the new program. ausfuehren calls
 * herunterladen, then ersetzen, and then either starts the program or sets m_wartet, which
 * startenWennBeendet or wartenAufgeben clears later. The description is checked with the pinned
 * key first, and its checksum and size then bind the archive's download. Errors thrown as
 * kalvero::Error on the way become log lines and a false result.
 */
#include "updater/updaterlauf.h"

#include "platform/app/durablefile.h"
#include "platform/app/error.h"
#include "platform/cab/cabinet.h"
#include "platform/net/httptransfer.h"
#include "platform/net/signeddescription.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// The mode a replaced file keeps; the main program is always executable.
QFile::Permissions neueRechte(const QString &ziel, bool hauptprogramm)
{
    // On Unix these bits amount to 0644, and to 0755 together with the execute bits below.
    const QFile::Permissions lesbar = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser
        | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther;
    const QFile::Permissions ausfuehrbar
        = QFile::ExeOwner | QFile::ExeUser | QFile::ExeGroup | QFile::ExeOther;
    if (hauptprogramm)
        return lesbar | ausfuehrbar;
    // An existing file passes on its own mode, so a helper that was executable stays so; a file
    // new to the folder gets the plain one.
    return QFileInfo::exists(ziel) ? QFile(ziel).permissions() : lesbar;
}

} // namespace

QString updaterAdresse(const QString &hostbasis)
{
    return hostbasis + QStringLiteral("/secure/") + updaterArchiv;
}

Updaterlauf::Updaterlauf(Updaterumgebung umgebung, std::function<void(const QString &)> protokoll)
    : m_umgebung(std::move(umgebung))
    , m_protokoll(std::move(protokoll))
{ }

void Updaterlauf::log(const QString &zeile) const
{
    // Calling an empty std::function would throw, so without a receiver the line is dropped.
    if (m_protokoll)
        m_protokoll(zeile);
}

bool Updaterlauf::ausfuehren()
{
    const QString archiv = m_umgebung.programmpfad + updaterArchiv;
    // An archive of an earlier run is never unpacked again.
    QFile::remove(archiv);
    log(QStringLiteral("KalveroUpdater gestartet"));
    log(QStringLiteral("Starte Download"));
    if (!herunterladen()) {
        log(QStringLiteral("Datei konnte nicht entpackt werden"));
        return false;
    }
    log(QStringLiteral("Download abgeschlossen"));
    log(QStringLiteral("Datei wird entpackt"));
    try {
        ersetzen();
    } catch (const kalvero::Error &fehler) {
        log(QStringLiteral("Datei konnte nicht entpackt werden"));
        log(fehler.message());
        return false;
    }
    log(QStringLiteral("Datei entpackt"));
    // A second instance started beside the old one would only be told that the program
    // already runs, and end.
    if (m_umgebung.laeuftNoch && m_umgebung.laeuftNoch()) {
        // The result is still true, since the files are replaced and only the start is
        // outstanding; wartet() tells the caller which case it has.
        m_wartet = true;
        log(QStringLiteral("%1 läuft noch; die neue Version wird gestartet, sobald das Programm beendet ist.")
                .arg(updaterProgramm));
        return true;
    }
    programmStarten();
    return true;
}

bool Updaterlauf::startenWennBeendet()
{
    // With no start outstanding the answer is true, so a polling caller stops.
    if (!m_wartet)
        return true;
    if (m_umgebung.laeuftNoch && m_umgebung.laeuftNoch())
        return false;
    // Cleared before the start, so another call cannot launch a second instance.
    m_wartet = false;
    programmStarten();
    return true;
}

void Updaterlauf::wartenAufgeben()
{
    if (!m_wartet)
        return;
    m_wartet = false;
    log(QStringLiteral("%1 wurde nicht beendet; die neue Version wird beim nächsten Programmstart verwendet.")
            .arg(updaterProgramm));
}

void Updaterlauf::programmStarten()
{
    const QString programm = m_umgebung.programmpfad + updaterProgramm;
    // The file check comes first and starten is called last, so the message appears only when a
    // start was really tried and failed.
    if (QFileInfo::exists(programm) && m_umgebung.starten
        && !m_umgebung.starten(programm, m_umgebung.programmpfad))
        log(QStringLiteral("%1 kann nicht gestartet werden.").arg(programm));
}

bool Updaterlauf::herunterladen()
{
    // Without a host the addresses below would begin with "/secure/" and name no server.
    if (m_umgebung.hostbasis.isEmpty()) {
        log(QStringLiteral("Download fehlgeschlagen: kein Server eingerichtet (Einstellung HostMarke)"));
        return false;
    }
    kalvero::net::HttpRequest beschreibungsanfrage;
    beschreibungsanfrage.url = m_umgebung.hostbasis + QStringLiteral("/secure/Kalvero50.INF");
    beschreibungsanfrage.deadlineMs = 30000;
    // Nothing is known about the description until its signature is checked, so its size is
    // limited to 65536 bytes beforehand.
    beschreibungsanfrage.maxBytes = 64 * 1024;
    QByteArray text;
    const kalvero::net::HttpResult beschreibungGeladen = kalvero::net::httpGet(beschreibungsanfrage, &text);
    if (!beschreibungGeladen.ok()) {
        log(QStringLiteral("Download fehlgeschlagen: ") + beschreibungGeladen.error);
        return false;
    }
    kalvero::net::HttpRequest archivanfrage;
    try {
        const auto beschreibung = kalvero::net::SignedDescription::verified(text, m_umgebung.schluessel);
        // A valid signature is not enough: the description must also name this archive, so one
        // signed for another file is refused. The exception lands in the catch below and is logged
        // like a failed signature check.
        if (beschreibung.file() != updaterArchiv || beschreibung.sha256().isEmpty()
            || beschreibung.size() < 0)
            throw kalvero::net::DescriptionError(
                QStringLiteral("Die Update-Beschreibung nennt nicht das Archiv %1 mit Größe und Prüfsumme.")
                    .arg(updaterArchiv));
        archivanfrage.expectedSha256 = beschreibung.sha256();
        archivanfrage.expectedSize = beschreibung.size();
        // The signed size is also the upper limit, so a longer reply need not be read to its end.
        archivanfrage.maxBytes = beschreibung.size();
    } catch (const kalvero::Error &fehler) {
        log(QStringLiteral("Download fehlgeschlagen: ") + fehler.message());
        return false;
    }
    archivanfrage.url = updaterAdresse(m_umgebung.hostbasis);
    // The archive gets a stall timeout instead of a deadline, because its duration grows with its
    // size and the line's speed.
    archivanfrage.stallTimeoutMs = 30000;
    archivanfrage.progress = m_umgebung.fortschritt;
    const kalvero::net::HttpResult archivGeladen
        = kalvero::net::httpDownload(archivanfrage, m_umgebung.programmpfad + updaterArchiv);
    if (!archivGeladen.ok()) {
        log(QStringLiteral("Download fehlgeschlagen: ") + archivGeladen.error);
        return false;
    }
    return true;
}

void Updaterlauf::ersetzen()
{
    const QString ordner = m_umgebung.programmpfad;
    // Staging inside the program folder keeps the files on the same file system as their targets,
    // where a move can be a rename. QTemporaryDir deletes the folder with whatever is left in it
    // on return and on an exception alike.
    QTemporaryDir bereitstellung(ordner + QStringLiteral(".KalveroUpdater-XXXXXX"));
    if (!bereitstellung.isValid())
        throw kalvero::Error(QStringLiteral("Im Ordner %1 kann nicht geschrieben werden.").arg(ordner));
    // Unpacked whole first: an archive with an entry outside its folder, or one that
    // breaks off, leaves the program as it is.
    const QString entpackt = bereitstellung.filePath(QStringLiteral("dateien"));
    kalvero::extractCabinet(ordner + updaterArchiv, entpackt);
    // Only files are listed, hidden ones included, so an empty folder in the archive is not
    // created in the program folder.
    QDirIterator dateien(entpackt, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    const QDir quelle(entpackt);
    while (dateien.hasNext()) {
        const QString neu = dateien.next();
        // The path below the staging folder is kept: dateien/sub/a.txt becomes sub/a.txt and goes
        // to the same place under ordner.
        const QString relativ = quelle.relativeFilePath(neu);
        const QString ziel = ordner + relativ;
        QDir().mkpath(QFileInfo(ziel).absolutePath());
        // The mode is set before the move, while the old file is still there to be asked for its
        // own, and the new one arrives with its final rights. The comparison uses the relative
        // path, so only a top-level file counts as the main program.
        QFile::setPermissions(neu, neueRechte(ziel, relativ == updaterProgramm));
        kalvero::replaceFile(neu, ziel);
    }
}
