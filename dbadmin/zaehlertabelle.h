#pragma once

#include <QString>
#include <QStringList>

namespace kalvero::db {
class Connection;
}

// What the tables share that keep a number of rows by triggers (`SELECT SUM(Anzahl)`): on
// PostgreSQL a change adds a row with its difference, and a connect folds the rows into one.
namespace kalvero::schema::zaehlertabelle {

// The names of the triggers of the current schema that begin with praefix and an underscore,
// in lower case.
QStringList vorhandeneTrigger(db::Connection &connection, const QString &praefix);

// PostgreSQL: the names of the triggers of the current schema that begin with praefix and an
// underscore and fire once per row (not once per statement), in lower case. Empty on SQLite,
// whose triggers all fire per row.
QStringList zeilenweiseTrigger(db::Connection &connection, const QString &praefix);

// PostgreSQL: runs the statements that replace triggers which still work, only slower, in their
// own step that waits for the table's lock at most a few seconds: a wait behind a transaction at
// another workstation would queue every reader of the table behind it. When the lock was not had
// or a statement failed nothing is replaced, and the next connect tries again.
void triggerErsetzen(db::Connection &connection, const QStringList &anweisungen);

// The names of a counter's row triggers: praefix_insert, _update, _delete, and on PostgreSQL
// _truncate; lower case, as PostgreSQL keeps unquoted names.
QStringList zeilenausloeser(const db::Connection &connection, const QString &praefix);

// Whether a row of `stamm` is shown in the contact list, never NULL. zeile: its qualifier.
QString inDerListe(const QString &zeile);

// Whether every name of noetig is among the triggers of praefix and the table exists.
bool vollstaendig(db::Connection &connection, const QString &tabelle, const QString &praefix, const QStringList &noetig);

// PostgreSQL: the rows that statements added, folded into one. Rows that other sessions add
// meanwhile are not in this statement's snapshot and stay.
void zusammenfassen(db::Connection &connection, const QString &tabelle);

// Remembers on the connection's driver, which lives exactly as long as the connection, whether
// the counter under merkmal is complete; istBereit asks it (vollstaendig when nothing is
// remembered yet).
void bereitMerken(db::Connection &connection, const char *merkmal, bool bereit);
bool istBereit(db::Connection &connection, const char *merkmal, const QString &tabelle, const QString &praefix,
    const QStringList &noetig);

// The number the table keeps.
QString summeSql(const QString &tabelle);

} // namespace kalvero::schema::zaehlertabelle
