#pragma once

#include <QDate>
#include <QString>

// The backup of the SQLite main database that the close offers: a zip in the
// program folder named by the day of the month ("17.ZIP"), so at most 31
// exist and each replaces the one of the same day in an earlier month.
QString sicherungsdatei(const QString &programmpfad, const QDate &heute);

// Zips datenpfad/persdat.db into the day's file and returns its path. The old
// file of that day is replaced only by a complete new one; a leftover cabinet
// of the same day is removed. Throws kalvero::ZipError with a German message.
QString datenbankSichern(const QString &datenpfad, const QString &programmpfad, const QDate &heute);
