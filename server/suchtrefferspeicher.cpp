/*
 * Keeps search lists that all belong to one state number; a call with another number empties the
 * table first.
 */
#include "server/suchtrefferspeicher.h"

namespace kalvero::server {

const QList<ContactRow> *Suchtrefferspeicher::finden(const QString &suchbegriff, qint64 stand)
{
    if (stand != m_stand) {
        m_treffer.clear();
        m_stand = stand;
        return nullptr;
    }
    const auto gefunden = m_treffer.constFind(suchbegriff);
    // The pointer leads into the hash: it holds only until the next merken or a finden with
    // another state.
    return gefunden == m_treffer.constEnd() ? nullptr : &*gefunden;
}

void Suchtrefferspeicher::merken(const QString &suchbegriff, const QList<ContactRow> &treffer, qint64 stand)
{
    if (stand != m_stand) {
        m_treffer.clear();
        m_stand = stand;
    }
    if (m_treffer.size() >= hoechstens)
        m_treffer.clear();
    m_treffer.insert(suchbegriff, treffer);
}

} // namespace kalvero::server
