#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace kalvero::db {
class Connection;
class PgCopyWriter;
} // namespace kalvero::db

// The values of the SQLite main database in the input form of the server's COPY, for the takeover.
namespace kalvero::schema::uebernahmewerte {

// How a column's values are written for the server.
enum class Art { Text, Ganzzahl, Gleitkomma, Waehrung, Flag, Datum, Bytes, Anmeldekennwort, Kennwort };

// The kind of a column from its analysed field type (VBFelder.FeldtypAccess); the columns that
// hold passwords by table and column name.
Art artVon(const QString &tabelle, const QString &spalte, const QString &feldtyp);

// An old table that holds nothing but passwords in clear text; nothing reads it any more.
bool klartextTabelle(const QString &tabelle);

// One value as the SQLite driver gives it, in the server's input form: flags as t/f, whole
// numbers stored as doubles without their ".0", currency rounded to four decimals, an empty date
// text as NULL; a clear login password as its hash, other clear passwords protected. A value the
// server cannot take (a text in a number column) goes as text, so the server refuses the table's
// copy and says why.
void schreiben(db::PgCopyWriter &copy, const QVariant &wert, Art art);

struct Spalte
{
    QString name;
    Art art;
};

// Writes every row of the SQLite table, its columns in the given order, to copy, streamed. The
// values are read as the engine stores them and the common ones written directly; each gives
// what schreiben gives for the driver's value. Returns the rows read. Throws DbError when the
// table cannot be read.
qint64 zeilenSchreiben(
    db::Connection &quelle, const QString &tabelle, const QList<Spalte> &spalten, db::PgCopyWriter &copy);

} // namespace kalvero::schema::uebernahmewerte
