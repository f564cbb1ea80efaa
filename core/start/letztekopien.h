#pragma once

#include <QString>

namespace kalvero::db {
class Connection;
}

// The two files a workstation cannot work without, netzwerk.db (where the main database is)
// and installation.ini (the keys of the encrypted mail copies and month archives), are copied
// after every successful start; a missing, empty or damaged file is put back from its copy at
// the next start.

// Before anything reads a key: a missing, empty or damaged installation.ini is replaced by its
// last good copy. Returns the German message for the user; empty when the file was sound or
// is made on a new installation.
QString installationseinstellungenWiederherstellen(const QString &programmpfad);

// After a successful start: the last good copies of both files; netzwerk.db is read through
// the connection that holds it. A copy that cannot be written is noted in the log and the
// start goes on with the previous copy.
void letzteGuteKopienSchreiben(const QString &programmpfad, kalvero::db::Connection &einstellungsdatei);

// At the close: the installation settings again, with the keys made during the run.
void installationseinstellungenKopieren(const QString &programmpfad);
