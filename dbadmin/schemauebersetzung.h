#pragma once

#include "platform/db/tableinfo.h"

#include <QString>
#include <QStringList>
#include <optional>

// The translation of the file database's structure into the statements that rebuild it on
// PostgreSQL: the type map from the field types the analysis records to PostgreSQL's types, the
// statement of each column, the primary key of each table and each relation. Pure functions:
// the analysis stores their texts in its work tables, the takeover runs the stored texts.
namespace kalvero::schema::uebersetzung {

// The field-type name of a column kind as the analysis records it (`FeldtypAccess`):
// WIDESTRING, WIDEMEMO, FLOAT, BCD, INTEGER, SMALLINT, BOOLEAN, DATETIME, GUID, AUTOINC, BLOB.
QString feldtypName(db::ColumnType type);
// The column kind of such a name; nullopt for a name the map does not know.
std::optional<db::ColumnType> feldtyp(const QString &feldtypName);

// The PostgreSQL type of a field type, as the main database's layout writes it; empty for a
// type the map does not know (the column's statement then fails when it runs). A text column
// needs its size; without one it is refused as unknown too, since PostgreSQL would take an
// unsized varchar as unlimited.
QString zieltyp(const QString &feldtypName, const QString &feldGroesse);

// One column of the analysis (a `VBFelder` row).
struct Spalte
{
    QString tabelle;
    QString feldname;
    int feldnummer = 0; // 1 for the first column, which creates the table
    bool nullable = true;
    QString feldtypAccess;
    QString feldGroesse; // maximum length of a text column as text, else empty
    bool primaryKey = false;
};

// Nullability after the type rule and the key rule: a key column and an auto number are NOT NULL; a Yes/No
// column is otherwise always nullable (with the default FALSE), whatever the file database allowed.
bool nullableNachRegeln(const Spalte &spalte);
QString nullwerte(const Spalte &spalte); // "NULL" or "NOT NULL"

// The statement of one column: the first column creates the table, every further one is added.
QString spaltenbefehl(const Spalte &spalte);

// ALTER TABLE ... ADD PRIMARY KEY with the key columns in key order; empty without a key.
QString schluesselbefehl(const QString &tabelle, const QStringList &schluessel);
// The same key as the file database writes it (a unique index), for the maintainers' listing.
QString schluesselbefehlDatei(const QString &tabelle, const QStringList &schluessel);

// One relation of the analysis (a `VBBeziehungen` row).
struct Beziehung
{
    QString pkTabelle; // referenced table
    QString pkSpalte;
    QString fkTabelle; // referencing table
    QString fkSpalte;
    QString updateRule; // "CASCADE", "NO ACTION", "RESTRICT", ...
    QString deleteRule;
};

// Referenced table followed directly by referencing table: the constraint's name.
QString beziehungsname(const Beziehung &beziehung);
// The rules after the fixed exception: the relation from Artikel to Adressen never cascades.
Beziehung beziehungNachRegeln(Beziehung beziehung);
// ALTER TABLE ... ADD CONSTRAINT ... FOREIGN KEY ... with ON UPDATE CASCADE and ON DELETE
// CASCADE where the rules say CASCADE; any other rule is the server's default (no action).
QString beziehungsbefehl(const Beziehung &beziehung);

// The listing lines of the maintainers' file.
QString listenzeile(const QString &befehl);
QString listenzeilePostgres(const QString &befehl);
QString listenzeileDatei(const QString &befehl);

} // namespace kalvero::schema::uebersetzung
