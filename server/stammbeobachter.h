#pragma once

#include "server/databasetarget.h"

#include <atomic>
#include <optional>
#include <thread>

namespace kalvero::server {

// Watches the contacts of a PostgreSQL main database for changes, so that the contact search may
// keep the lists it read. A statement trigger on stamm notifies the channel kalvero_stamm with
// every statement that changes it (delivered when that transaction commits, whichever program
// wrote); a connection of its own listens for it on a thread of its own. The trigger and its
// function are made when missing.
class Stammbeobachter
{
public:
    explicit Stammbeobachter(DatabaseTarget target);
    ~Stammbeobachter();
    Stammbeobachter(const Stammbeobachter &) = delete;
    Stammbeobachter &operator=(const Stammbeobachter &) = delete;

    // A number that changes with every change of the contacts noticed, and whenever listening
    // starts again; nothing while no change could be noticed (not connected yet, the connection
    // lost, the trigger not made).
    std::optional<qint64> stand() const;

    // Makes the trigger and its function on stamm where they are missing; true when it made
    // them. Throws db::DbError.
    static bool triggerSicherstellen(db::Connection &connection);

    static constexpr const char *kanal = "kalvero_stamm";
    // The listening connection's application_name, as the server's own sessions show it.
    static constexpr const char *anwendungsname = "KalveroServer Kontaktsuche";
    // While listening, it looks this often whether the trigger is still there.
    static constexpr int pruefabstandMs = 10000;
    // After the connection was lost the next attempt to listen waits this long; after attempts
    // that failed, twice as long each time up to the longest pause.
    static constexpr int wiederholungMs = 1000;
    static constexpr int hoechstePauseMs = 60000;

private:
    enum class Warten { Bereit, Zeit, Ende };

    void laufen();
    // Listens until the connection fails or the watcher ends.
    void zuhoeren(db::Connection &connection);
    // Waits for the socket (or -1: only for the end) up to the time.
    Warten warten(int socket, int ms);

    const DatabaseTarget m_target;
    std::atomic<qint64> m_stand { 0 };
    std::atomic<bool> m_hoert { false };
    std::atomic<bool> m_ende { false };
    int m_wecker = -1; // an eventfd that ends the wait
    std::thread m_faden;
};

} // namespace kalvero::server
