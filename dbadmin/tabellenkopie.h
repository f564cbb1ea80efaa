#pragma once

#include "dbadmin/uebernahmewerte.h"
#include "platform/db/connection.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// The copy of the takeover's tables from the SQLite main database into the server over several
// connections at once: the server stores the rows of large tables side by side. Each table is
// copied in one transaction of one connection through COPY, so it is stored whole or not at all.
namespace kalvero::schema::tabellenkopie {

struct Auftrag
{
    QString tabelle;
    QList<uebernahmewerte::Spalte> spalten;
    // Tables whose rows its relations refer to; it starts only after those of them that come
    // before it in the list have ended, as it would when the tables were copied one by one.
    QStringList voraus;
};

struct Meldung
{
    QString tabelle;
    bool fertig = false; // false: the copy has begun
    qint64 zeilen = 0; // rows stored
    QString fehler; // why the copy failed; empty when it succeeded
};

class Tabellenkopie
{
public:
    // Starts up to arbeiter threads, each with its own connection to the SQLite file quelldatei
    // and to the server database ziel; the tables start in the order of auftraege, each as soon
    // as a connection is free and the tables it waits for have ended.
    Tabellenkopie(const QString &quelldatei, const db::PostgresParams &ziel, QList<Auftrag> auftraege,
        int arbeiter = 3);
    // Starts no further table and waits for those under way.
    ~Tabellenkopie();
    Tabellenkopie(const Tabellenkopie &) = delete;
    Tabellenkopie &operator=(const Tabellenkopie &) = delete;

    // The next beginning or end of a table, in the order they happened; waits for it. nullopt once
    // every table has ended. Rethrows what was no DbError in a copy, and the DbError of the
    // connections when no thread could open them.
    std::optional<Meldung> naechste();

private:
    void arbeiten(const QString &quelldatei, const db::PostgresParams &ziel, int nummer);
    std::optional<qsizetype> naechsterAuftrag() const; // under m_sperre
    qint64 kopieren(db::Connection &quelle, db::Connection &ziel, const Auftrag &auftrag);

    const QList<Auftrag> m_auftraege;
    std::vector<std::vector<qsizetype>> m_voraus; // per table: the earlier tables it waits for
    std::mutex m_sperre;
    std::condition_variable m_signal;
    std::vector<bool> m_begonnen;
    std::vector<bool> m_beendet;
    qsizetype m_offen; // tables not yet ended
    int m_arbeitend; // threads with open connections or still opening them
    bool m_anhalten = false;
    std::deque<Meldung> m_meldungen;
    std::exception_ptr m_ausnahme;
    std::vector<std::thread> m_threads;
};

} // namespace kalvero::schema::tabellenkopie
