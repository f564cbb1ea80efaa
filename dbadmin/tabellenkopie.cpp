/*
 * Works through a list of jobs on several threads and reports the start and end of each to the
 * caller. tabelleKopieren() and anweisung() build the jobs; the constructor turns their
 * prerequisites into indexes and starts the threads. Each thread runs arbeiten() with its own
 * connections and takes the next job whose prerequisites have ended. The caller fetches the
 * reports with naechste() until it returns nothing. Job states, counters and reports are shared
 * under m_sperre, and m_signal wakes both workers and caller.
 */
#include "dbadmin/tabellenkopie.h"

#include "platform/db/errors.h"
#include "platform/db/pgcopy.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

using namespace Qt::StringLiterals;

namespace kalvero::schema::tabellenkopie {

void ausfuehren(db::Connection &ziel, const QString &sql)
{
    QSqlQuery query(ziel.database());
    if (!query.exec(sql))
        throw db::DbError(u"Die Anweisung wurde abgewiesen."_s, sql, query.lastError().text());
}

// Builds the job without running it. Table and columns are captured by value, because the work
// happens later on another thread.
Auftrag tabelleKopieren(const QString &tabelle, QList<uebernahmewerte::Spalte> spalten, QStringList voraus)
{
    return { tabelle, std::move(voraus), [tabelle, spalten](db::Connection *quelle, db::Connection &ziel) {
                if (!quelle)
                    throw db::DbError(u"Die Tabelle %1 hat keine Quelle."_s.arg(tabelle));
                QStringList namen;
                // The names follow the order of spalten, and the same list drives the writing of
                // the rows, so values and columns stay matched.
                for (const uebernahmewerte::Spalte &spalte : spalten)
                    namen.append(spalte.name);
                qint64 zeilen = 0;
                ziel.transaction([&] {
                    db::PgCopyWriter copy(ziel, tabelle, namen);
                    uebernahmewerte::zeilenSchreiben(*quelle, tabelle, spalten, copy);
                    zeilen = copy.finish();
                });
                return zeilen;
            } };
}

// The statement itself is the job's name, so a job that has to wait for it must list the full
// text. It has no prerequisites and reports 0 rows.
Auftrag anweisung(const QString &sql)
{
    return { sql, {}, [sql](db::Connection *, db::Connection &ziel) {
                ausfuehren(ziel, sql);
                return qint64(0);
            } };
}

Parallelarbeit::Parallelarbeit(const QString &quelldatei, const db::PostgresParams &ziel,
    QList<Auftrag> auftraege, int arbeiter, const QStringList &sitzung)
    : m_auftraege(std::move(auftraege))
    , m_begonnen(m_auftraege.size(), false)
    , m_beendet(m_auftraege.size(), false)
    , m_offen(m_auftraege.size())
{
    // Only earlier jobs count as prerequisites, which rules out a circle of waiting jobs. A name
    // that no earlier job bears is ignored. With jobs A, B after A, and C after "a" and X, the
    // lists are {}, {0} and {0}.
    for (qsizetype i = 0; i < m_auftraege.size(); ++i) {
        std::vector<qsizetype> voraus;
        for (qsizetype j = 0; j < i; ++j) {
            if (m_auftraege[i].voraus.contains(m_auftraege[j].name, Qt::CaseInsensitive))
                voraus.push_back(j);
        }
        m_voraus.push_back(std::move(voraus));
    }
    // Never more threads than jobs. With an empty list no thread starts and naechste() returns
    // nothing at once.
    const int anzahl = int(std::min<qsizetype>(arbeiter, m_auftraege.size()));
    m_arbeitend = anzahl;
    for (int nummer = 0; nummer < anzahl; ++nummer)
        m_threads.emplace_back(
            [this, quelldatei, ziel, sitzung, nummer] { arbeiten(quelldatei, ziel, sitzung, nummer); });
}

// Jobs already running are finished, not broken off; no new one begins after the flag is set. The
// join is needed because the threads use this object's members.
Parallelarbeit::~Parallelarbeit()
{
    {
        const std::lock_guard sperre(m_sperre);
        m_anhalten = true;
    }
    m_signal.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
}

// The caller must hold m_sperre. Takes the first job in list order that has not begun and whose
// prerequisites have ended, whether they succeeded or failed. No result means that all have begun
// or the rest must still wait.
std::optional<qsizetype> Parallelarbeit::naechsterAuftrag() const
{
    for (qsizetype i = 0; i < m_auftraege.size(); ++i) {
        if (m_begonnen[i])
            continue;
        if (std::all_of(
                m_voraus[i].cbegin(), m_voraus[i].cend(), [&](qsizetype j) { return bool(m_beendet[j]); }))
            return i;
    }
    return std::nullopt;
}

void Parallelarbeit::arbeiten(
    const QString &quelldatei, const db::PostgresParams &ziel, const QStringList &sitzung, int nummer)
{
    // The connections are opened inside the thread because Qt allows their use only in the thread
    // that created them; the number and the UUID keep their names apart.
    const QString name
        = u"Parallelarbeit_%1_%2"_s.arg(nummer).arg(QUuid::createUuid().toString(QUuid::Id128));
    std::shared_ptr<db::Connection> quelle;
    std::shared_ptr<db::Connection> server;
    try {
        if (!quelldatei.isEmpty())
            quelle = db::Connection::openSqlite(quelldatei, name + u"_quelle"_s);
        server = db::Connection::openPostgres(ziel, name + u"_ziel"_s);
    } catch (...) {
        // The others go on; when none could connect, the run learns why.
        const std::lock_guard sperre(m_sperre);
        if (--m_arbeitend == 0 && m_offen > 0 && !m_ausnahme)
            m_ausnahme = std::current_exception();
        m_signal.notify_all();
        return;
    }
    for (const QString &einstellung : sitzung) {
        try {
            ausfuehren(*server, einstellung);
        } catch (const db::DbError &) {
            // Only the speed of the work depends on it.
        }
    }
    while (true) {
        qsizetype i;
        {
            std::unique_lock sperre(m_sperre);
            std::optional<qsizetype> naechster;
            // Wakes for a stop, for a job that is ready, or when all have begun and this thread
            // has nothing left to do. Otherwise it waits for a prerequisite to end.
            m_signal.wait(sperre, [&] {
                naechster = naechsterAuftrag();
                return m_anhalten || naechster
                    || std::all_of(m_begonnen.cbegin(), m_begonnen.cend(), [](bool b) { return b; });
            });
            if (m_anhalten || !naechster)
                break;
            i = *naechster;
            // Marked under the same lock as the choice, so two threads cannot take the same job.
            m_begonnen[i] = true;
            m_meldungen.push_back({ m_auftraege[i].name, false, 0, {} });
        }
        m_signal.notify_all();
        Meldung ende { m_auftraege[i].name, true, 0, {} };
        std::exception_ptr ausnahme;
        // Runs without the lock, so that jobs can overlap. A DbError ends up in the report and the
        // run goes on; any other exception is also kept for naechste() to throw.
        try {
            ende.zeilen = m_auftraege[i].arbeit(quelle.get(), *server);
        } catch (const db::DbError &e) {
            ende.fehler = e;
        } catch (...) {
            ausnahme = std::current_exception();
            ende.fehler = db::DbError(u"Die Arbeit wurde abgebrochen."_s);
        }
        {
            const std::lock_guard sperre(m_sperre);
            // Ended state, counter and report change together under the lock, so naechste() cannot
            // see zero open jobs while the last report is missing.
            m_beendet[i] = true;
            --m_offen;
            m_meldungen.push_back(std::move(ende));
            if (ausnahme && !m_ausnahme)
                m_ausnahme = ausnahme;
        }
        // Wakes the caller for the report and the workers whose jobs waited for this one.
        m_signal.notify_all();
    }
    const std::lock_guard sperre(m_sperre);
    --m_arbeitend;
}

// Blocks until there is something to tell. Waiting reports come first, then a kept exception, then
// the end: two jobs that run normally give four reports and then nullopt. The exception is not
// cleared, so later calls throw it again once no report is waiting.
std::optional<Meldung> Parallelarbeit::naechste()
{
    std::unique_lock sperre(m_sperre);
    m_signal.wait(sperre, [&] { return !m_meldungen.empty() || m_ausnahme || m_offen == 0; });
    if (!m_meldungen.empty()) {
        Meldung meldung = std::move(m_meldungen.front());
        m_meldungen.pop_front();
        return meldung;
    }
    if (m_ausnahme)
        std::rethrow_exception(m_ausnahme);
    return std::nullopt;
}

} // namespace kalvero::schema::tabellenkopie
