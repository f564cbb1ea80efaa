#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <array>
#include <exception>
#include <functional>
#include <optional>

namespace kalvero::db {
class Connection;
}

// The engine's text of a failure for the log (never the statement's values).
QString fehlerUrsache(const std::exception &fehler);

// Writes a failure to the log once, not at every refresh of the five-minute cycle:
// a failure of a kind is written again only after that kind has succeeded once.
class EinmalProtokoll
{
public:
    using Schreiber = std::function<void(const QString &)>;

    explicit EinmalProtokoll(Schreiber schreiber);

    void fehler(const QString &art, const QString &text);
    void erfolg(const QString &art);

private:
    Schreiber m_schreiber;
    QHash<QString, QString> m_gemeldet; // kind -> failure text already written
};

// The counters of the dashboard that the main database answers, in the order the
// dashboard shows them.
enum class Hinweis {
    Wiedervorlagen, // due follow-ups
    Aufgaben, // due open tasks
    Kursziel, // securities at their target price
    StopLoss, // securities at their stop-loss limit
    LaufzeitEnde, // securities within 45 days of the end of their term
    TermineHeute, // today's appointments
    EmailUnbearbeitet, // received mails not yet archived
    EmailUngelesen, // received mails not yet read
    Anzahl // sentinel
};

inline constexpr int hinweisAnzahl = static_cast<int>(Hinweis::Anzahl);

// The result of one pass: a count per counter, or none when its statement failed.
using Hinweiszahlen = std::array<std::optional<int>, hinweisAnzahl>;

// Counts what is due for the dashboard with one aggregate statement per counter.
// A statement that fails (a table missing in an older database, a dropped server
// connection) leaves its counter unavailable and the others are still counted, so
// one broken table does not hide everything else that is due.
class Hinweisdaten
{
public:
    explicit Hinweisdaten(EinmalProtokoll::Schreiber protokoll);

    // One pass at the moment jetzt. Without a connection (the databases are
    // disconnected) nothing is counted and the previous values stay; a connection
    // that the server has dropped makes every counter unavailable.
    const Hinweiszahlen &kalkhinweisdaten(kalvero::db::Connection *verbindung, const QDateTime &jetzt);

    // Each counter is 0 before the first pass.
    const Hinweiszahlen &zahlen() const
    {
        return m_zahlen;
    }
    std::optional<int> zahl(Hinweis hinweis) const
    {
        return m_zahlen[static_cast<std::size_t>(hinweis)];
    }
    // The moment of the last pass in which every counter was counted; invalid before.
    QDateTime letzteZaehlung() const
    {
        return m_letzteZaehlung;
    }

    // Name of a counter for log lines.
    static QString name(Hinweis hinweis);

private:
    std::optional<int> zaehlen(kalvero::db::Connection &verbindung, Hinweis hinweis, const QDateTime &jetzt);

    EinmalProtokoll m_protokoll;
    Hinweiszahlen m_zahlen {};
    QDateTime m_letzteZaehlung;
};
