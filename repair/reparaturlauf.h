#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

// One kind of database that the repair tool offers in its first step.
struct Datenbankart
{
    QString anzeige; // the entry of the list
    QString dateiname; // the expected file name
    QString filter; // of the file dialog
    QString startordner; // where the file dialog opens
};

// The four kinds; the third (index 2) is the main database of this program,
// in the data folder of the installation below programmordner.
QList<Datenbankart> datenbankarten(const QString &programmordner);

// The stamp of a run: year, month, day, hour, minute, second, zero-padded.
QString laufstempel(const QDateTime &start);

// One run of the repair tool over one SQLite database file: a work copy in the
// repair folder, a safety copy of it, the repair (compaction, or recovery of a
// damaged file), the checks, and the repaired file put in the chosen file's place
// with the old file kept beside it. Every step reports one progress line.
class Reparaturlauf
{
public:
    enum class Ergebnis { Erfolg, Abbruch, Testfehler };

    struct Anzeige
    {
        std::function<void(const QString &text)> zeile; // one progress line
        std::function<void(const QString &text)> status; // the status line under the list
    };

    // reparaturordner with trailing '/'.
    Reparaturlauf(QString reparaturordner, QString gewaehlt, const QDateTime &start, Anzeige anzeige);

    Ergebnis ausfuehren();

    QString arbeitskopie() const; // <reparaturordner><stamp>.db
    QString sicherheitskopie() const; // <reparaturordner><stamp>_kopie.db
    QString beiseite() const; // VorRep<stamp>.db beside the chosen file

private:
    bool kopieren(const std::function<void()> &kopie, const QString &erfolg, const QString &fehler);
    bool compactAndRepair(const QString &datei);
    Ergebnis abbrechen(const QString &zeile);

    QString m_ordner;
    QString m_gewaehlt;
    QString m_stempel;
    Anzeige m_anzeige;
};
