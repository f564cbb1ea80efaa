#pragma once

#include "platform/db/connection.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The analysis of the SQLite main database before it moves to PostgreSQL: its tables, columns,
// primary keys and relations are recorded in a work database together with the statements that
// rebuild them on the server, and compared with the reference list of the tables and keys that a
// sound main database has.
namespace kalvero::schema::dateianalyse {

// One row of the reference list: a table, its expected key (columns joined by ","), the sort
// key that orders keys and data of the takeover, and whether the table is meant to be taken over.
struct Kontrollwert
{
    QString tabelle;
    QString schluessel;
    int sortierschluessel = 0;
    bool importieren = true;
};

// The reference list in sort-key order. Tables outside it get the sort key 99999; a table with a
// sort key of 90000 or more is never copied.
const QList<Kontrollwert> &kontrollwerte();
constexpr int sortierschluesselFremd = 99999;
constexpr int sortierschluesselGrenze = 90000;

// A listed table that a database of this program's layout never has (an old table that only
// older databases still carry): its absence is no finding.
bool nurInAltenDatenbanken(const QString &tabelle);

// The work database: an SQLite file of its own in the program's temp folder, named by the day,
// with the six work tables. The file is removed when the object is dropped (with entfernen) or
// left for the rest of the day (without).
class Arbeitsdatenbank
{
public:
    static QString dateiname(const QString &tempordner, const QDate &tag);

    // Opens the file (created when missing) and creates the work tables that are not there yet.
    // Throws db::DbError.
    explicit Arbeitsdatenbank(QString datei);
    ~Arbeitsdatenbank();
    Arbeitsdatenbank(const Arbeitsdatenbank &) = delete;
    Arbeitsdatenbank &operator=(const Arbeitsdatenbank &) = delete;

    db::Connection &verbindung();
    QString datei() const;
    // Closes the file and removes it with its journal files.
    void entfernen();

private:
    QString m_datei;
    std::shared_ptr<db::Connection> m_verbindung;
};

// What the analysis shows while it runs.
struct Rueckmeldung
{
    std::function<void(const QString &)> bericht; // one line of the report
    std::function<void(const QString &)> analyse; // the table or relation being read
    std::function<void(int position, int maximum)> fortschritt;
};

struct Ergebnis
{
    QStringList fehlendeTabellen;
    QStringList falscheSchluessel;
    QStringList fremdeTabellen; // tables outside the reference list
    bool fehlerfrei() const;
};

// Reads the structure of the main database into the work tables (emptied first), writes the
// two listings prepsqltext.txt and kontrollwerte.txt into listenordner and runs the checks.
// Throws db::DbError when the main database or the work database cannot be read.
Ergebnis analysieren(db::Connection &hauptdatenbank, const QString &datenbankpfad, Arbeitsdatenbank &arbeit,
    const QString &listenordner, const Rueckmeldung &rueckmeldung);

// The verdict message of the check.
QString urteil(const Ergebnis &ergebnis);

} // namespace kalvero::schema::dateianalyse
