#pragma once

#include "core/upkeep/pflegeanzeige.h"

#include <QString>
#include <QStringList>

namespace kalvero::db {
class Connection;
}

// The maker's product catalogue in the program folder: prd2005.db, an SQLite file with the
// table produktneu.
QString produktkatalogDatei(const QString &programmpfad);

// The columns of produktneu that the merge copies into PRODUKT under the same names.
QStringList katalogSpalten();

// Creates the table produktneu of an empty catalogue file, in the layout the merge reads.
void produktkatalogAnlegen(kalvero::db::Connection &datei);

enum class Katalogabgleich {
    KeineDatei, // no catalogue in the program folder: nothing changed
    Abgeglichen, // the rows of the institute were merged
    Fehlerhaft, // the catalogue could not be read or merged: nothing changed
};

struct Katalogergebnis
{
    Katalogabgleich stand = Katalogabgleich::KeineDatei;
    int geaendert = 0; // existing products that took new values
    int neu = 0; // products appended
};

// Merges the catalogue rows of the institute (compared ignoring case; an empty institute
// selects the rows without one) into PRODUKT. A catalogue row changes the first product, in the
// order of institute and key, whose key equals its key ignoring case, whatever its institute;
// otherwise it is appended. An existing product keeps its key and its number. One transaction:
// a missing or unreadable catalogue, or a row the main database refuses, is reported through
// anzeige and changes nothing.
Katalogergebnis produktschluesselcheck(kalvero::db::Connection &db, const QString &programmpfad,
    const QString &institut, const Pflegeanzeige &anzeige);
