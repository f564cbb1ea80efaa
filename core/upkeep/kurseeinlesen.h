#pragma once

#include "core/upkeep/pflegeanzeige.h"

#include <QString>
#include <QStringList>

namespace kalvero::db {
class Connection;
}

// The small securities file shipped with the program: common/wknmini.db below the program
// folder, an SQLite file with the tables WKN, Devisen and WKNVersion of the main database.
QString wertpapierMiniDatei(const QString &programmpfad);

// The columns of the small securities file that the import reads, table by table.
QStringList wertpapierSpalten();
QStringList devisenSpalten();
QStringList wertpapierVersionSpalten();

// Creates the three tables of an empty small securities file, in the layout the import reads.
void wertpapierMiniDateiAnlegen(kalvero::db::Connection &datei);

enum class Kursimport {
    KeineDatei, // no small securities file: the data stay as they are
    Aktuell, // its exchange-rate date is not later than the main database's
    Uebernommen, // securities and exchange rates were replaced
    Fehlerhaft, // the file could not be read; the data stay as they are
};

// Replaces securities and exchange rates of the main database with those of the small
// securities file when its DevisenDatum is later than the main database's (an empty version
// table counts as oldest). One transaction, the version row written last: a failure leaves the
// old data and the next connect tries again. A missing or unreadable file is reported through
// anzeige and leaves everything as it is; a failure of the main database throws DbError.
Kursimport Kurseeinlesen(
    kalvero::db::Connection &db, const QString &programmpfad, const Pflegeanzeige &anzeige);
