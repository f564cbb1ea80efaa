/*
 * Puts the installation settings back before a start and renews the last good copies after it.
 * InstallationSettings does the restoring, and its result is turned into a German message here.
 * Writing the copies goes through versuchen, which logs a failure and returns, so a copy that
 * fails stops neither the other one nor the program.
 */
#include "core/start/letztekopien.h"

#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/start/netzwerkdatei.h"
#include "platform/app/installationsettings.h"

#include <QFileInfo>
#include <functional>

using kalvero::InstallationSettings;

namespace {

// The phrases continue a sentence that begins with "Die Installationseinstellungen", hence the
// plural. Sound has no phrase of its own and shares the last one.
QString befund(InstallationSettings::FileState zustand)
{
    switch (zustand) {
    case InstallationSettings::FileState::Missing:
        return QStringLiteral("fehlten");
    case InstallationSettings::FileState::Empty:
        return QStringLiteral("waren leer");
    case InstallationSettings::FileState::Damaged:
    case InstallationSettings::FileState::Sound:
        break;
    }
    return QStringLiteral("waren beschädigt");
}

} // namespace

QString installationseinstellungenWiederherstellen(const QString &programmpfad)
{
    const InstallationSettings::Restore ergebnis
        = InstallationSettings::restoreFromLastGoodCopy(programmpfad);
    const QString datei = InstallationSettings(programmpfad).fileName();
    // found describes the file before the restore, so restored has to be asked first; otherwise a
    // file already put back would be reported as lost.
    if (ergebnis.restored)
        return QStringLiteral(
            "Die Installationseinstellungen %1 %2. Sie wurden aus der Kopie nach dem letzten "
            "erfolgreichen Programmstart (%3) wiederhergestellt; die Schlüssel der "
            "verschlüsselten Mailkopien und Monatsarchive sind erhalten.")
            .arg(datei, befund(ergebnis.found),
                QFileInfo(ergebnis.copy).lastModified().toString(QStringLiteral("dd.MM.yyyy hh:mm")));
    // Missing without a copy is left out on purpose: that is how a new installation looks, and it
    // gets the empty string.
    if (ergebnis.found == InstallationSettings::FileState::Empty
        || ergebnis.found == InstallationSettings::FileState::Damaged)
        return QStringLiteral(
            "Die Installationseinstellungen %1 %2, und es gibt keine Kopie davon. Ohne die "
            "darin gespeicherten Schlüssel lassen sich frühere verschlüsselte Mailkopien "
            "und Monatsarchive nicht öffnen. Bitte beenden Sie das Programm und spielen Sie "
            "die Datei aus einer Sicherung zurück: Die Sicherungen beim Beenden "
            "(ZIP-Dateien im Programmordner) enthalten sie als installation.ini.")
            .arg(datei, befund(ergebnis.found));
    return QString();
}

namespace {

void versuchen(const std::function<void()> &schritt)
{
    try {
        schritt();
    } catch (const std::exception &fehler) {
        // GF is null before the shared routines are created and after they are freed; there is no
        // log to write to then.
        if (GF)
            GF->writelogentry(fehlertext(fehler));
    }
}

} // namespace

void letzteGuteKopienSchreiben(const QString &programmpfad, kalvero::db::Connection &einstellungsdatei)
{
    // Each copy is an attempt of its own, so the installation settings are copied even when
    // netzwerk.db could not be.
    versuchen([&] { netzwerkdatei::letzteGuteKopieSchreiben(programmpfad, einstellungsdatei); });
    installationseinstellungenKopieren(programmpfad);
}

void installationseinstellungenKopieren(const QString &programmpfad)
{
    versuchen([&] { InstallationSettings::keepLastGoodCopy(programmpfad); });
}
