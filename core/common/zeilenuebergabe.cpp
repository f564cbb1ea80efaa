/*
 * Moves rows from the calling thread to one writer thread in batches, through a bounded queue.
 * Rows collect in m_stapel without a lock; a full batch goes under m_sperre into m_wartend, where
 * the writer loop takes it. Both sides wait on m_geaendert, and an exception travels back as
 * m_fehler. beenden() comes after the last abgeben().
 */
#include "core/common/zeilenuebergabe.h"

Zeilenuebergabe::Zeilenuebergabe(std::function<void(const QVariantList &zeile)> schreiben)
    : m_schreiben(std::move(schreiben))
{
    m_stapel.reserve(stapelgroesse);
    m_schreiber = std::thread([this] { schreiberLaeuft(); });
}

Zeilenuebergabe::~Zeilenuebergabe()
{
    {
        const std::lock_guard sperre(m_sperre);
        m_abbrechen = true;
    }
    m_geaendert.notify_all();
    if (m_schreiber.joinable())
        m_schreiber.join();
}

void Zeilenuebergabe::abgeben(const QVariantList &zeile)
{
    m_stapel.append(zeile);
    // With 600 rows, batches leave at row 256 and row 512, and beenden() hands over the last 88.
    if (m_stapel.size() >= stapelgroesse)
        stapelAbgeben();
}

void Zeilenuebergabe::beenden()
{
    if (!m_stapel.isEmpty())
        stapelAbgeben();
    {
        const std::lock_guard sperre(m_sperre);
        m_keineMehr = true;
    }
    m_geaendert.notify_all();
    if (m_schreiber.joinable())
        m_schreiber.join();
    fehlerWeitergeben();
}

void Zeilenuebergabe::stapelAbgeben()
{
    {
        std::unique_lock sperre(m_sperre);
        // The error is part of the condition because a stopped writer takes nothing more from a
        // full queue, and this wait would then never end.
        m_geaendert.wait(sperre, [this] { return m_fehler || m_wartend.size() < hoechstensWartend; });
        if (!m_fehler)
            m_wartend.push_back(std::exchange(m_stapel, {}));
    }
    m_geaendert.notify_all();
    m_stapel.reserve(stapelgroesse);
    fehlerWeitergeben();
}

void Zeilenuebergabe::fehlerWeitergeben()
{
    std::exception_ptr fehler;
    {
        const std::lock_guard sperre(m_sperre);
        fehler = m_fehler;
    }
    if (fehler)
        std::rethrow_exception(fehler);
}

void Zeilenuebergabe::schreiberLaeuft()
{
    for (;;) {
        QList<QVariantList> stapel;
        {
            std::unique_lock sperre(m_sperre);
            m_geaendert.wait(sperre, [this] { return m_abbrechen || m_keineMehr || !m_wartend.empty(); });
            // m_keineMehr alone does not end the loop: batches still queued are written first,
            // whereas m_abbrechen leaves them.
            if (m_abbrechen || m_wartend.empty())
                return;
            stapel = std::move(m_wartend.front());
            m_wartend.pop_front();
        }
        m_geaendert.notify_all();
        try {
            for (const QVariantList &zeile : std::as_const(stapel))
                m_schreiben(zeile);
        } catch (...) {
            {
                const std::lock_guard sperre(m_sperre);
                m_fehler = std::current_exception();
            }
            m_geaendert.notify_all();
            return;
        }
    }
}
