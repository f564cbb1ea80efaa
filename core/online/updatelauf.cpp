/*
 * Runs the update as one fixed sequence and reaches the databases, the updater and the window
 * through callbacks. An unset callback is skipped, except updaterStarten, whose absence counts as
 * a failed start. ausfuehren disconnects the databases, lets schritte do the work and reconnects
 * them on success as well as after a failed step. The version check and the extraction let their
 * errors through and so end the run, while the three download methods catch kalvero::Error and let
 * it continue. File names are appended directly to programmpfad, so it has to end with a slash.
 */
#include "core/online/updatelauf.h"

#include "core/online/signiertedownloads.h"
#include "platform/app/clock.h"
#include "platform/app/error.h"
#include "platform/net/signeddescription.h"
#include "platform/zip/ziparchive.h"

#include <QDir>
#include <QFileInfo>

namespace {

// produktadresse joins host, path and file name as they stand, so this path needs both outer
// slashes and the host comes without one at its end.
const QString updatepfad = QStringLiteral("/Downloads/DL_Secure/Secure/");

} // namespace

Updatelauf::Updatelauf(Updateumgebung umgebung, Updateanzeige anzeige)
    : m_umgebung(std::move(umgebung))
    , m_anzeige(std::move(anzeige))
{ }

void Updatelauf::log(const QString &text) const
{
    // The text follows the time directly, which is why callers start it with a blank: "14:05" and
    // " Check der Programmversion".
    if (m_anzeige.protokoll)
        m_anzeige.protokoll(kalvero::Clock::now().toString(QStringLiteral("hh:mm")) + text);
    if (m_anzeige.nachrichten)
        m_anzeige.nachrichten();
}

void Updatelauf::fortschritt(int prozent) const
{
    if (m_anzeige.fortschritt)
        m_anzeige.fortschritt(prozent);
}

QString Updatelauf::produktadresse(const QString &datei) const
{
    // A missing host gives an empty address instead of a bare path, so beschreibungLaden reports
    // that no server is set up and sends no request.
    return m_umgebung.produkthost.isEmpty() ? QString() : m_umgebung.produkthost + updatepfad + datei;
}

Updateergebnis Updatelauf::ausfuehren(bool wertpapiere)
{
    const auto hinweis = [this](const QString &text, bool gruen) {
        if (m_anzeige.hinweis)
            m_anzeige.hinweis(text, gruen);
    };
    hinweis(QStringLiteral("Internetverbindung zwingend notwendig"), false);
    // The working directory belongs to the whole process and stays changed after the run.
    QDir::setCurrent(m_umgebung.programmpfad);

    Updateergebnis ergebnis;
    // Stands before the try: if the disconnect itself throws, the handler below is not reached and
    // no reconnect is attempted.
    if (m_umgebung.datenbankenTrennen)
        m_umgebung.datenbankenTrennen();
    log(QStringLiteral(" Datenbanken wurden getrennt"));
    try {
        schritte(wertpapiere, ergebnis);
    } catch (const std::exception &fehler) {
        log(QStringLiteral(" Updateverarbeitung abgebrochen: ") + QString::fromUtf8(fehler.what()));
        // The program must not stay without its databases because a download failed.
        if (m_umgebung.datenbankenVerbinden) {
            m_umgebung.datenbankenVerbinden();
            log(QStringLiteral(" Mit Datenbanken wieder verbunden"));
        }
        // The failure goes on to the caller, so neither the date nor the catalogue check below is
        // reached after a failed step.
        throw;
    }
    fortschritt(49);
    hinweis(QStringLiteral("Es wird keine Internetverbindung benötigt"), true);
    fortschritt(55);
    // Has to precede the next two callbacks: the date is stored in sysdat and the catalogue is
    // merged, and both need the databases connected.
    if (m_umgebung.datenbankenVerbinden)
        m_umgebung.datenbankenVerbinden();
    log(QStringLiteral(" Mit Datenbanken wieder verbunden"));
    fortschritt(60);
    if (m_umgebung.datumUpdateSchreiben)
        m_umgebung.datumUpdateSchreiben();
    // Called whether or not a new catalogue arrived; the flag alone tells the two cases apart.
    if (m_umgebung.produktkatalogCheck)
        m_umgebung.produktkatalogCheck(ergebnis.produktschluesselgeladen);
    fortschritt(100);
    log(QStringLiteral(" Die Updateverarbeitung ist komplett abgeschlossen"));
    return ergebnis;
}

// The progress values are fixed marks, not measured amounts: 5, 7, 15, 16, 22, 25, 28, 40, 45 with
// wertpapiere set, and the same row without 16 and 28 when it is not. ausfuehren continues from
// 49, so new marks here should stay below that.
void Updatelauf::schritte(bool wertpapiere, Updateergebnis &ergebnis)
{
    if (m_umgebung.berichtsvorlagencheck)
        m_umgebung.berichtsvorlagencheck();
    fortschritt(5);

    log(QStringLiteral(" Check der Programmversion"));
    // Comes before the downloads: when it throws, no securities file or catalogue has been touched
    // yet.
    programmversionPruefen(ergebnis);
    log(QStringLiteral(" Check der Programmversion abgeschlossen"));
    fortschritt(7);
    fortschritt(15);
    if (m_anzeige.startseiteZeigen)
        m_anzeige.startseiteZeigen();

    if (wertpapiere) {
        log(QStringLiteral(" Check der WKN-Datenbank"));
        wertpapierdatenbankLaden();
        fortschritt(16);
        log(QStringLiteral(" Download der WKN-Datenbank abgeschlossen"));
    }

    log(QStringLiteral(" Check der WKNMINI-Datenbank"));
    kleineWertpapierdatenbankLaden();
    fortschritt(22);
    log(QStringLiteral(" Download der WKNMINI-Datenbank abgeschlossen"));
    entpacken(QStringLiteral("wknmini.zip"));
    log(QStringLiteral(" Check der WKNMINI-Datenbank abgeschlossen"));
    fortschritt(25);

    if (wertpapiere) {
        log(QStringLiteral(" Entpacken der WKN-Datenbank"));
        entpacken(QStringLiteral("wkn.zip"));
        log(QStringLiteral(" Entpacken der WKN-Datenbank abgeschlossen"));
        fortschritt(28);
    }

    fortschritt(40);
    ergebnis.produktschluesselgeladen = false;
    fortschritt(45);
    log(QStringLiteral(" Check der Produktschlüssel"));
    produktschluesselLaden(ergebnis);
}

void Updatelauf::programmversionPruefen(Updateergebnis &ergebnis)
{
    const QString adresse = m_umgebung.markenhost.isEmpty()
        ? QString()
        : m_umgebung.markenhost + QStringLiteral("/secure/Kalvero50.INF");
    const Beschreibung angebot
        = beschreibungLaden(adresse, m_umgebung.schluessel, QStringLiteral("Kalvero50.CAB"));
    // The offered version is the first argument, the running one the second. An equal or older
    // offer ends the check without an error and leaves neueProgrammversion false.
    if (!kalvero::net::versionNewer(angebot.inhalt.version(), m_umgebung.programmversion))
        return;
    ergebnis.neueProgrammversion = true;
    log(QStringLiteral(" Neue Programmversion %1 gefunden, KalveroUpdater wird gestartet")
            .arg(angebot.inhalt.version()));
    // A missing callback and a refused start both end the whole run. After a successful start the
    // run simply goes on with the securities files.
    if (!m_umgebung.updaterStarten || !m_umgebung.updaterStarten())
        throw kalvero::Error(QStringLiteral("Das Programm KalveroUpdater kann nicht gestartet werden."));
}

void Updatelauf::wertpapierdatenbankLaden()
{
    const QString lokal = m_umgebung.programmpfad + QStringLiteral("KalveroWKN.INF");
    try {
        const Beschreibung angebot = beschreibungLaden(produktadresse(QStringLiteral("KalveroWKN.INF")),
            m_umgebung.schluessel, QStringLiteral("wkn.zip"));
        if (!beschreibungNeuer(angebot, lokal, m_umgebung.schluessel)) {
            log(QStringLiteral(" Keine neue Version der WKN.mdb verfügbar"));
            return;
        }
        log(QStringLiteral(" Download der WKN-Datenbank wird gestartet"));
        const auto geladen = beschriebeneDateiLaden(produktadresse(QStringLiteral("wkn.zip")), angebot,
            m_umgebung.programmpfad + QStringLiteral("wkn.zip"));
        // Thrown to reach the handler below, so a failed description and a failed file end in the
        // same log line and the run continues.
        if (!geladen.ok())
            throw kalvero::Error(geladen.error);
        // Only after the file is in place. Stored earlier, a failed download would look installed,
        // and beschreibungNeuer would turn down the same offer at the next run.
        beschreibungMerken(angebot, lokal);
        log(QStringLiteral(" Download der WKN-Datenbank wurde durchgeführt"));
    } catch (const kalvero::Error &fehler) {
        log(QStringLiteral(" Download der WKN-Datenbank fehlgeschlagen: ") + fehler.message());
    }
}

void Updatelauf::kleineWertpapierdatenbankLaden()
{
    // A failure leaves the file of the last run; the run goes on without a line, as it always did.
    try {
        // Fetched at each run: beschreibungNeuer is not asked and no description is kept for this
        // file.
        const Beschreibung angebot = beschreibungLaden(produktadresse(QStringLiteral("KalveroWKNMINI.INF")),
            m_umgebung.schluessel, QStringLiteral("wknmini.zip"));
        beschriebeneDateiLaden(produktadresse(QStringLiteral("wknmini.zip")), angebot,
            m_umgebung.programmpfad + QStringLiteral("wknmini.zip"));
    } catch (const kalvero::Error &) { }
}

// Works on whatever archive lies in the program directory. When a download failed or was not
// needed, the archive of an earlier run is unpacked again; when there is none, nothing happens.
void Updatelauf::entpacken(const QString &zip)
{
    const QString datei = m_umgebung.programmpfad + zip;
    if (QFileInfo::exists(datei))
        kalvero::unzipTo(datei, m_umgebung.programmpfad + QStringLiteral("common/"));
}

void Updatelauf::produktschluesselLaden(Updateergebnis &ergebnis)
{
    const QString lokal = m_umgebung.programmpfad + QStringLiteral("KalveroPRD.INF");
    try {
        const Beschreibung angebot = beschreibungLaden(produktadresse(QStringLiteral("KalveroPRD.INF")),
            m_umgebung.schluessel, QStringLiteral("prd2005.db"));
        if (!beschreibungNeuer(angebot, lokal, m_umgebung.schluessel))
            return;
        log(QStringLiteral(" Neue Produktschlüssel vorhanden"));
        const auto geladen = beschriebeneDateiLaden(produktadresse(QStringLiteral("prd2005.db")), angebot,
            m_umgebung.programmpfad + QStringLiteral("prd2005.db"));
        if (!geladen.ok())
            return;
        beschreibungMerken(angebot, lokal);
        log(QStringLiteral(" Neue Produktschlüssel heruntergeladen"));
        // Set last: if storing the description throws, the flag stays false, and because the old
        // description is still the kept one, the next run fetches the catalogue again.
        ergebnis.produktschluesselgeladen = true;
    } catch (const kalvero::Error &) {
        // A catalogue that cannot be fetched is fetched at the next update.
    }
}
