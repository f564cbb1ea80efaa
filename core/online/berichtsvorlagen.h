#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

// One file of the shipped-file list: its plain name in the program folder and the
// date before which a local copy is too old.
struct Vorlageneintrag
{
    QString name;
    QDate mindestdatum;
};

// The list from its text (lines "name;yyyy-MM-dd", '#' starts a comment), with
// "changelog.txt" at the build date first. Lines that name a path or carry no valid
// date are left out: the list may only ever reach plain files of the program folder.
QList<Vorlageneintrag> vorlagenliste(const QByteArray &text, const QDate &programmdatum);
// The list shipped with this program version.
QList<Vorlageneintrag> vorlagenliste();

// True when the file is missing or was last changed before mindestdatum at 00:00.
bool vorlageVeraltet(const QString &datei, const QDate &mindestdatum);

// How the check reaches the maker's download folder and tells what happened.
struct Vorlagenabruf
{
    // Downloads name into zieldatei, replacing it only when complete; on failure false and why.
    std::function<bool(const QString &name, const QString &zieldatei, QString *fehler)> laden;
    std::function<void(const QString &)> protokoll; // the daily log
    std::function<void(const QString &)> fehlermeldung; // shown to the user, waits for the close
};

// Checks one file and downloads it when it is missing or too old.
void Berichtsvorlagendownload(const QString &programmpfad, const QString &eintragname,
    const QDate &eintragdatum, const Vorlagenabruf &abruf);

// Every file of the list in order; a failure does not stop the files after it.
void Berichtsvorlagencheck(
    const QString &programmpfad, const QList<Vorlageneintrag> &liste, const Vorlagenabruf &abruf);

// The download folder "/secure/Kalvero/" of the brand host with the download account of the
// installation settings (DownloadBenutzer, DownloadPasswort), the log of GF and message boxes.
Vorlagenabruf herstellerVorlagenabruf(const QString &programmpfad);
