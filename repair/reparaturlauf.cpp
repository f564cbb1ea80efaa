/*
 * Repairs a SQLite database on a copy and swaps the result in for the chosen file at the end.
 * ausfuehren() goes through fixed steps: hold the file, make a working copy and a backup of it,
 * rebuild the working copy, test it, mark it if it is the main database, copy it back and swap. A
 * failed step is reported and ends the run before the swap. The copies and the old file carry the
 * same time stamp, so they can be matched to their run.
 */
#include "repair/reparaturlauf.h"

#include "dbadmin/reparaturmarke.h"
#include "platform/app/durablefile.h"
#include "platform/app/error.h"
#include "platform/db/errors.h"
#include "platform/db/sqlitefile.h"

#include <QFile>
#include <QFileInfo>
#include <memory>

using kalvero::db::DbCause;
using kalvero::db::DbError;
using kalvero::db::SqliteFileHold;

namespace {

// Kalvero's own errors carry their text in message(), so they are tried before the general what(),
// which is read as UTF-8.
QString reparaturFehlertext(const std::exception &fehler)
{
    if (const auto *db = dynamic_cast<const DbError *>(&fehler))
        return db->message();
    if (const auto *allgemein = dynamic_cast<const kalvero::Error *>(&fehler))
        return allgemein->message();
    return QString::fromUtf8(fehler.what());
}

// A file that the engine cannot read whole is copied byte for byte, its log with it.
void rohKopieren(const QString &quelle, const QString &ziel)
{
    // The "-wal" file can hold committed changes that are not yet in the database file, and SQLite
    // finds it by name, so the copy must be called like the new database plus "-wal".
    kalvero::copyFileDurably(quelle, ziel);
    if (QFileInfo::exists(quelle + QStringLiteral("-wal")))
        kalvero::copyFileDurably(quelle + QStringLiteral("-wal"), ziel + QStringLiteral("-wal"));
}

} // namespace

// The order matters: the window uses the row of its list as an index here. programmordner must end
// in "/", since "daten/" is appended as it is. The file name in brackets is the pattern of the
// dialog's filter, so the dialog offers only files of that name.
QList<Datenbankart> datenbankarten(const QString &programmordner)
{
    const QString daten = programmordner + QStringLiteral("daten/");
    return {
        { QStringLiteral("ostreldat.db (Ostrel Versicherungsmakler)"), QStringLiteral("ostreldat.db"),
            QStringLiteral("OstrelDatenbank (ostreldat.db)"), daten },
        { QStringLiteral("vertrieb.db (Ostrel Vertrieb)"), QStringLiteral("vertrieb.db"),
            QStringLiteral("VertriebDatenbank (vertrieb.db)"), daten },
        { QStringLiteral("persdat.db (Kalvero)"), QStringLiteral("persdat.db"),
            QStringLiteral("KalveroDatenbank (persdat.db)"), daten },
        { QStringLiteral("immo.db (Ostrel Immobilien)"), QStringLiteral("immo.db"),
            QStringLiteral("ImmobilienDatenbank (immo.db)"), daten },
    };
}

// Gives 14 digits that sort by time: 17.12.2026 09:05:03 becomes "20261217090503". Two runs
// started within the same second would get the same names.
QString laufstempel(const QDateTime &start)
{
    return start.toString(QStringLiteral("yyyyMMddHHmmss"));
}

Reparaturlauf::Reparaturlauf(
    QString reparaturordner, QString gewaehlt, const QDateTime &start, Anzeige anzeige)
    : m_ordner(std::move(reparaturordner))
    , m_gewaehlt(std::move(gewaehlt))
    , m_stempel(laufstempel(start))
    , m_anzeige(std::move(anzeige))
{ }

QString Reparaturlauf::arbeitskopie() const
{
    return m_ordner + m_stempel + QStringLiteral(".db");
}

// For the stamp above this is "20261217090503_kopie.db" beside the working copy
// "20261217090503.db".
QString Reparaturlauf::sicherheitskopie() const
{
    return m_ordner + m_stempel + QStringLiteral("_kopie.db");
}

// Lies in the folder of the chosen database, not in the repair folder, for example
// "VorRep20261217090503.db". This is the name the old file is given in the swap.
QString Reparaturlauf::beiseite() const
{
    return QFileInfo(m_gewaehlt).absolutePath() + QStringLiteral("/VorRep") + m_stempel
        + QStringLiteral(".db");
}

// Callers whose failure already has its line in the list pass an empty text, so that only the
// status changes.
Reparaturlauf::Ergebnis Reparaturlauf::abbrechen(const QString &zeile)
{
    if (!zeile.isEmpty())
        m_anzeige.zeile(zeile);
    m_anzeige.status(QStringLiteral("Programm wurde abgebrochen"));
    return Ergebnis::Abbruch;
}

// Runs one copy step and turns an exception into a line with its reason and the result false, so
// that ausfuehren() can leave with a plain if.
bool Reparaturlauf::kopieren(const std::function<void()> &kopie, const QString &erfolg, const QString &fehler)
{
    try {
        kopie();
    } catch (const std::exception &grund) {
        m_anzeige.zeile(fehler + QStringLiteral(" (") + reparaturFehlertext(grund) + QStringLiteral(")"));
        return false;
    }
    m_anzeige.zeile(erfolg);
    return true;
}

bool Reparaturlauf::compactAndRepair(const QString &datei)
{
    // The rebuilt database goes to a second file, such as "20261217090503.dbx". A leftover of that
    // name is removed first because SQLite's VACUUM INTO refuses a target that already has
    // content.
    const QString ziel = datei + QStringLiteral("x");
    QFile::remove(ziel);
    try {
        bool kompaktiert = false;
        try {
            // The hold is a temporary object and ends with this statement, so the working copy is
            // no longer held when it is replaced below.
            SqliteFileHold(datei).vacuumInto(ziel);
            kompaktiert = true;
        } catch (const DbError &fehler) {
            // Only damage leads on to recovery. Other causes, such as a full disk, are passed to
            // the outer handler, since recovery would not cure them.
            if (fehler.cause() != DbCause::Damaged)
                throw;
        }
        if (!kompaktiert)
            kalvero::db::recoverDatabase(datei, ziel);
        // A log left here belongs to the old content and must not be found beside the rebuilt
        // file.
        QFile::remove(datei + QStringLiteral("-wal"));
        kalvero::replaceFile(ziel, datei);
        return true;
    } catch (const std::exception &grund) {
        QFile::remove(ziel);
        m_anzeige.zeile(reparaturFehlertext(grund));
        return false;
    }
}

Reparaturlauf::Ergebnis Reparaturlauf::ausfuehren()
{
    m_anzeige.status(QStringLiteral("Arbeitsprozess gestartet"));
    m_anzeige.zeile(QStringLiteral("Initialisierung abgeschlossen"));

    const QFileInfo datei(m_gewaehlt);
    if (!datei.exists())
        return abbrechen(QStringLiteral("Die Datei %1 ist nicht vorhanden.").arg(m_gewaehlt));
    if (datei.size() == 0)
        return abbrechen(
            QStringLiteral("Größe der Datei kann nicht ermittelt werden, Vorgang wird abgebrochen"));
    m_anzeige.zeile(QStringLiteral("Ermittelte Dateigröße: ") + QString::number(datei.size()));

    // Held for the whole run, so that nothing written in between is lost by the swap.
    std::unique_ptr<SqliteFileHold> halten;
    try {
        halten = std::make_unique<SqliteFileHold>(m_gewaehlt);
    } catch (const DbError &fehler) {
        // Damage can also keep the hold from being taken, and that is just the case to repair:
        // halten then stays null and the run goes on. If another program has the file open, the
        // run stops even so.
        if (fehler.cause() != DbCause::Damaged || kalvero::db::sqliteFileHeldElsewhere(m_gewaehlt))
            return abbrechen(
                QStringLiteral("Die Datenbank wird von einem anderen Programm verwendet oder kann nicht "
                               "exklusiv geöffnet werden, Vorgang wird abgebrochen (%1)")
                    .arg(fehler.message()));
    }

    m_anzeige.zeile(QStringLiteral("Datenbank wird kopiert"));
    const QString arbeit = arbeitskopie();
    if (!kopieren(
            [&] {
                // With a hold the engine makes the copy; without one the bytes are copied as they
                // are, with the log.
                if (halten)
                    halten->backupTo(arbeit);
                else
                    rohKopieren(m_gewaehlt, arbeit);
            },
            QStringLiteral("Datenbank erfolgreich kopiert"),
            QStringLiteral("Kopieren der Datenbank fehlgeschlagen")))
        return abbrechen(QString());

    m_anzeige.zeile(QStringLiteral("Sicherheitskopie wird erstellt"));
    // Taken from the working copy before the repair changes it, so the state before the repair is
    // kept even if the rebuild goes wrong.
    if (!kopieren([&] { rohKopieren(arbeit, sicherheitskopie()); },
            QStringLiteral("Sicherheitskopie erfolgreich erstellt"),
            QStringLiteral("Kopieren fehlgeschlagen")))
        return abbrechen(QString());

    m_anzeige.zeile(QStringLiteral("Reparatur beginnt"));
    m_anzeige.status(QStringLiteral("...repariere..."));
    if (!compactAndRepair(arbeit))
        return abbrechen(QStringLiteral("Reparatur nicht möglich"));
    m_anzeige.zeile(QStringLiteral("Reparatur durchgeführt"));
    m_anzeige.status(QStringLiteral("Reparatur durchgeführt"));

    // A missing file also has size 0 here, so this covers both cases.
    const qint64 groesse = QFileInfo(arbeit).size();
    if (groesse == 0)
        return abbrechen(
            QStringLiteral("Größe der neuen Datei kann nicht ermittelt werden, Vorgang wird abgebrochen"));
    m_anzeige.zeile(QStringLiteral("Ermittelte neue Dateigröße: ") + QString::number(groesse));
    m_anzeige.status(QStringLiteral("Größe der reparierten Datei erfolgreich ermittelt"));

    m_anzeige.zeile(QStringLiteral("Teste Datenbankverbindung"));
    m_anzeige.status(QStringLiteral("Test der Datenbankverbindung"));
    bool gesund = false;
    // A test that throws counts as failed: gesund is still false then. The chosen file has not
    // been changed at this point.
    try {
        gesund = kalvero::db::sqliteIntegrityProblems(arbeit).isEmpty();
    } catch (const std::exception &) { }
    if (!gesund) {
        m_anzeige.zeile(QStringLiteral("Fehler bei Datenbankverbindung oder Datenbankpflege"));
        m_anzeige.status(QStringLiteral("Test der Datenbankverbindung nach Reparatur ist gescheitert"));
        return Ergebnis::Testfehler;
    }
    m_anzeige.zeile(QStringLiteral("Datenbankverbindung erfolgreich"));
    m_anzeige.zeile(QStringLiteral("Starte Datenbankpflege"));
    // SQLite's text columns take empty texts as they are: the upkeep has nothing to change.
    // A repair ends with the upgrade, which needs the main program: the repaired main database
    // gets the repair's schema marker, so the program's next connect runs the whole upgrade on
    // it (search tables built anew from the contacts, whatever the recovery left out added).
    if (QFileInfo(m_gewaehlt).fileName().compare(QStringLiteral("persdat.db"), Qt::CaseInsensitive) == 0) {
        try {
            // The marker is set in the working copy, before it is copied back, so it arrives with
            // the swap. The line in the list appears only if the call returns true.
            if (kalvero::schema::reparaturmarkeSetzen(arbeit, QStringLiteral("OstrelREP")))
                m_anzeige.zeile(
                    QStringLiteral("Die Datenbankerweiterung läuft beim nächsten Start von Kalvero"));
        } catch (const std::exception &fehler) {
            m_anzeige.zeile(reparaturFehlertext(fehler));
            m_anzeige.zeile(QStringLiteral("Fehler bei Datenbankverbindung oder Datenbankpflege"));
            return abbrechen(QString());
        }
    }
    m_anzeige.zeile(QStringLiteral("Datenbankpflege durchgeführt"));

    // The repaired file is first copied beside the chosen one, then swapped in at once,
    // so that the chosen name never stands empty.
    m_anzeige.zeile(QStringLiteral("Datenbank wird zurückkopiert"));
    const QString zurueck = kalvero::temporaryNameBeside(m_gewaehlt);
    if (!kopieren([&] { kalvero::copyFileDurably(arbeit, zurueck); },
            QStringLiteral("Datenbank erfolgreich kopiert"),
            QStringLiteral("Kopieren der Datenbank fehlgeschlagen")))
        return abbrechen(QString());

    m_anzeige.status(QStringLiteral("Umbenennung der Ursprungsdatei"));
    // With a hold the swap goes through the hold itself, so the file is not let go in between; a
    // damaged file without one takes the free function.
    try {
        if (halten)
            halten->replaceWith(zurueck, beiseite());
        else
            kalvero::db::replaceDatabaseFile(m_gewaehlt, zurueck, beiseite());
    } catch (const std::exception &fehler) {
        // The swap did not happen, so the prepared copy beside the chosen file is removed; the
        // repaired working copy stays in the repair folder.
        QFile::remove(zurueck);
        m_anzeige.zeile(reparaturFehlertext(fehler));
        return abbrechen(QStringLiteral("Umbenennung der Ursprungsdatei gescheitert"));
    }
    m_anzeige.zeile(QStringLiteral("Umbenennung der Ursprungsdatei erfolgreich. ") + beiseite());

    m_anzeige.zeile(
        QStringLiteral("Datenbank wurde erfolgreich repariert, Sie können das Programm jetzt beenden"));
    m_anzeige.status(
        QStringLiteral("Reparatur erfolgreich abgeschlossen, Sie können das Programm jetzt beenden"));
    return Ergebnis::Erfolg;
}
