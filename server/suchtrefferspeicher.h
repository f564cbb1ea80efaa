#pragma once

#include "server/pages.h"

#include <QHash>
#include <QList>
#include <QString>

namespace kalvero::server {

// The contact search's lists read on one worker connection, kept for as long as the database
// reports the same state of the contacts (a number that changes with every change of them): a
// text searched again costs no statement.
class Suchtrefferspeicher
{
public:
    // The list kept for the text under this state, or nullptr. Lists kept under another state are
    // dropped first.
    const QList<ContactRow> *finden(const QString &suchbegriff, qint64 stand);
    // Keeps the list read for the text; the state is the one taken before reading it, so that a
    // change while it was read makes the next lookup drop it.
    void merken(const QString &suchbegriff, const QList<ContactRow> &treffer, qint64 stand);

    // At most this many texts are kept; one more starts afresh.
    static constexpr qsizetype hoechstens = 256;

private:
    qint64 m_stand = 0;
    QHash<QString, QList<ContactRow>> m_treffer;
};

} // namespace kalvero::server
