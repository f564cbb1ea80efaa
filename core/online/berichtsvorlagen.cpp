/*
 * Brings files of the program folder up to date from a text list that gives each file a minimum
 * date. The parser turns the text into entries, the check walks them in order, and for each entry
 * the age test decides whether a download is tried. Download, log and message are reached through
 * the callbacks of a Vorlagenabruf, so the checking code itself knows neither network nor windows;
 * the last function builds the callbacks that use the brand host. Nothing is remembered between
 * runs: the modification time of the local file decides anew each time.
 */
#include "core/online/berichtsvorlagen.h"

#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/online/herstellerdienste.h"
#include "platform/app/installationsettings.h"
#include "platform/version.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProgressDialog>
#include <memory>

QList<Vorlageneintrag> vorlagenliste(const QByteArray &text, const QDate &programmdatum)
{
    // Needs no line in the text, so even an empty text gives a list of one entry.
    QList<Vorlageneintrag> liste { { QStringLiteral("changelog.txt"), programmdatum } };
    for (const QByteArray &roh : text.split('\n')) {
        // Trimming also removes the carriage return that splitting at the line feed leaves behind
        // when the text has Windows line ends.
        const QString zeile = QString::fromUtf8(roh).trimmed();
        if (zeile.isEmpty() || zeile.startsWith(u'#'))
            continue;
        const QStringList teile = zeile.split(u';');
        if (teile.size() != 2)
            continue;
        const QString name = teile.at(0).trimmed();
        const QDate datum = QDate::fromString(teile.at(1).trimmed(), Qt::ISODate);
        // The name is later appended to the program folder, so "sub/a.txt" or "..\a.txt" would
        // lead out of it; the test for a leading dot also drops "..".
        if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.')
            || !datum.isValid())
            continue;
        liste.append({ name, datum });
    }
    return liste;
}

QList<Vorlageneintrag> vorlagenliste()
{
    QFile datei(QStringLiteral(":/online/vorlagenliste.txt"));
    datei.open(QIODevice::ReadOnly);
    return vorlagenliste(datei.readAll(), kalvero::buildDate());
}

bool vorlageVeraltet(const QString &datei, const QDate &mindestdatum)
{
    const QFileInfo info(datei);
    // With a minimum date of 10 March, a file changed on 9 March at 23:59 is too old, one changed
    // on 10 March at 00:00 is not.
    return !info.exists() || info.lastModified() < mindestdatum.startOfDay();
}

void Berichtsvorlagendownload(const QString &programmpfad, const QString &eintragname,
    const QDate &eintragdatum, const Vorlagenabruf &abruf)
{
    // Joined without a separator, so programmpfad has to end with one.
    const QString datei = programmpfad + eintragname;
    if (!vorlageVeraltet(datei, eintragdatum))
        return;
    QString fehler;
    // An unset laden counts as a failed download; fehler then stays empty, so the failure is
    // logged but no message is shown.
    const bool geladen = abruf.laden && abruf.laden(eintragname, datei, &fehler);
    if (abruf.protokoll)
        abruf.protokoll(
            (geladen ? QStringLiteral("Download erfolgreich: ") : QStringLiteral("Download fehlgeschlagen: "))
            + eintragname);
    if (!geladen && !fehler.isEmpty() && abruf.fehlermeldung)
        abruf.fehlermeldung(fehler);
}

void Berichtsvorlagencheck(
    const QString &programmpfad, const QList<Vorlageneintrag> &liste, const Vorlagenabruf &abruf)
{
    for (const Vorlageneintrag &eintrag : liste)
        Berichtsvorlagendownload(programmpfad, eintrag.name, eintrag.mindestdatum, abruf);
}

Vorlagenabruf herstellerVorlagenabruf(const QString &programmpfad)
{
    Vorlagenabruf abruf;
    // Takes its own copy of the path, because the function object is called after this function
    // has returned.
    abruf.laden = [programmpfad](const QString &name, const QString &zieldatei, QString *fehler) {
        const QString adresse = herstellerAdresse(
            programmpfad, Herstellerhost::Marke, QStringLiteral("/secure/Kalvero/") + name);
        if (adresse.isEmpty()) {
            *fehler = QStringLiteral("Für den Download ist kein Server eingerichtet (Einstellung %1).")
                          .arg(herstellerhostSchluessel(Herstellerhost::Marke));
            return false;
        }
        const kalvero::InstallationSettings einstellungen(programmpfad);
        kalvero::net::HttpRequest anfrage;
        anfrage.url = adresse;
        anfrage.user = einstellungen.value(QStringLiteral("DownloadBenutzer"));
        anfrage.password = einstellungen.value(QStringLiteral("DownloadPasswort"));
        anfrage.stallTimeoutMs = 30000;
        anfrage.maxBytes = qint64(64) << 20;
        // A window on top shows each download while it runs (none without a screen).
        std::unique_ptr<QProgressDialog> fortschritt;
        // The cast gives null under a plain QCoreApplication, where no widget may be created.
        if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
            // The empty button text leaves out the cancel button.
            fortschritt = std::make_unique<QProgressDialog>(QStringLiteral("Download: %1").arg(name),
                QString(), 0, 100, nullptr, Qt::WindowStaysOnTopHint);
            fortschritt->setWindowTitle(QStringLiteral("Download"));
            fortschritt->setMinimumDuration(0);
            fortschritt->setValue(0);
            // Holds a reference to the local pointer; this works because dateiLaden() returns
            // before the pointer goes out of scope.
            anfrage.progress = [&fortschritt](qint64 empfangen, qint64 gesamt) {
                // An unknown total must not be divided by; 512 of 2048 bytes show as 25.
                if (gesamt > 0)
                    fortschritt->setValue(int(empfangen * 100 / gesamt));
            };
        }
        const kalvero::net::HttpResult ergebnis = dateiLaden(anfrage, zieldatei);
        *fehler = ergebnis.error;
        return ergebnis.ok();
    };
    abruf.protokoll = [](const QString &text) {
        if (GF)
            GF->writelogentry(text);
    };
    abruf.fehlermeldung = [](const QString &text) { meldungen().warning(text); };
    return abruf;
}
