#pragma once

#include <QDate>
#include <QString>

// The backup of the SQLite main database that the close offers: a zip in the
// program folder named by the day of the month ("17.ZIP"), so at most 31
// exist and each replaces the one of the same day in an earlier month.
QString sicherungsdatei(const QString &programmpfad, const QDate &heute);

// Backs up datenpfad/persdat.db, with the installation settings (installation.ini, which holds
// the keys of the encrypted mail copies and archives), into the day's file and returns its
// path. The zip is readable by the owner only, as the settings are. The copy is taken through
// the engine, so changes that another connection (the server, a second workstation) committed
// but that still wait in the write-ahead log are in it. The old file of that day is replaced
// only by a complete new one; a leftover cabinet of the same day and the remains of an earlier
// backup that was killed are removed. Throws kalvero::ZipError with a German message that
// names the file and the cause.
QString datenbankSichern(const QString &datenpfad, const QString &programmpfad, const QDate &heute);

// The most recently written backup zip of the program folder; empty when there is none.
QString neuesteSicherung(const QString &programmpfad);
