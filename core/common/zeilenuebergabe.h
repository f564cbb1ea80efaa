#pragma once

#include <QList>
#include <QVariantList>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

// Hands rows from the thread that reads them to a thread of its own that writes them,
// so that reading a list and packing it into a file overlap (the Excel export). Rows go
// over in batches; when the writer falls behind, abgeben() waits, so memory stays flat.
// The writer function runs only on the writer's thread; an exception it throws stops
// the hand-over and comes back out of abgeben() or beenden().
class Zeilenuebergabe
{
public:
    explicit Zeilenuebergabe(std::function<void(const QVariantList &zeile)> schreiben);
    // Without beenden() the writer stops after the batch it is on; rows not yet
    // written are dropped.
    ~Zeilenuebergabe();
    Zeilenuebergabe(const Zeilenuebergabe &) = delete;
    Zeilenuebergabe &operator=(const Zeilenuebergabe &) = delete;

    void abgeben(const QVariantList &zeile);
    // Waits until every row handed over is written.
    void beenden();

private:
    void schreiberLaeuft();
    void stapelAbgeben();
    void fehlerWeitergeben();

    static constexpr qsizetype stapelgroesse = 256;
    static constexpr std::size_t hoechstensWartend = 8;

    std::function<void(const QVariantList &)> m_schreiben;
    QList<QVariantList> m_stapel; // filled by the reading thread only
    std::mutex m_sperre;
    std::condition_variable m_geaendert;
    std::deque<QList<QVariantList>> m_wartend;
    bool m_keineMehr = false;
    bool m_abbrechen = false;
    std::exception_ptr m_fehler;
    std::thread m_schreiber;
};
