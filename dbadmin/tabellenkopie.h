#pragma once

#include "dbadmin/uebernahmewerte.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The takeover's work on the server over several connections at once, so that the server stores
// the rows of large tables and builds their indexes side by side: the copy of a table from the
// SQLite main database (in one transaction of one connection through COPY, so it is stored whole
// or not at all) or a statement of the layout.
namespace kalvero::schema::tabellenkopie {

// One piece of work on a connection pair of its own; returns the rows it stored. quelle is null
// when the run reads no SQLite file.
using Arbeit = std::function<qint64(db::Connection *quelle, db::Connection &ziel)>;

struct Auftrag
{
    QString name; // the table or the statement, for the messages
    // Tables whose rows its relations refer to; it starts only after those of them that come
    // before it in the list have ended, as it would when the work were done one by one.
    QStringList voraus;
    Arbeit arbeit;
};

// The copy of one table's rows (the columns in the given order), streamed.
Auftrag tabelleKopieren(
    const QString &tabelle, QList<uebernahmewerte::Spalte> spalten, QStringList voraus = {});
// One statement run as it stands.
Auftrag anweisung(const QString &sql);
// Runs a statement as it stands (DDL, which the driver cannot prepare; a colon in it is no
// placeholder). Throws DbError with the server's reason.
void ausfuehren(db::Connection &ziel, const QString &sql);

struct Meldung
{
    QString name;
    bool fertig = false; // false: the work has begun
    qint64 zeilen = 0; // rows stored
    std::optional<db::DbError> fehler; // why it failed
};

class Parallelarbeit
{
public:
    // Starts up to arbeiter threads, each with its own connection to the server database ziel
    // and, unless quelldatei is empty, to that SQLite file. Each server connection first runs the
    // statements of sitzung (settings of the session; one the server refuses is left out). The
    // work starts in the order of auftraege, each piece as soon as a connection is free and the
    // tables it waits for have ended.
    Parallelarbeit(const QString &quelldatei, const db::PostgresParams &ziel, QList<Auftrag> auftraege,
        int arbeiter = 3, const QStringList &sitzung = {});
    // Starts nothing further and waits for the work under way.
    ~Parallelarbeit();
    Parallelarbeit(const Parallelarbeit &) = delete;
    Parallelarbeit &operator=(const Parallelarbeit &) = delete;

    // The next beginning or end of a piece of work, in the order they happened; waits for it.
    // nullopt once all has ended. Rethrows what was no DbError in the work, and the DbError of the
    // connections when no thread could open them.
    std::optional<Meldung> naechste();

private:
    void arbeiten(
        const QString &quelldatei, const db::PostgresParams &ziel, const QStringList &sitzung, int nummer);
    std::optional<qsizetype> naechsterAuftrag() const; // under m_sperre

    const QList<Auftrag> m_auftraege;
    std::vector<std::vector<qsizetype>> m_voraus; // per piece: the earlier pieces it waits for
    std::mutex m_sperre;
    std::condition_variable m_signal;
    std::vector<bool> m_begonnen;
    std::vector<bool> m_beendet;
    qsizetype m_offen; // pieces not yet ended
    int m_arbeitend; // threads with open connections or still opening them
    bool m_anhalten = false;
    std::deque<Meldung> m_meldungen;
    std::exception_ptr m_ausnahme;
    std::vector<std::thread> m_threads;
};

} // namespace kalvero::schema::tabellenkopie
