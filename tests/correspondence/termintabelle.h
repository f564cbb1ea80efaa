#pragma once

#include "platform/db/connection.h"
#include "platform/db/values.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantMap>

// Appointment rows written and read straight in TermineNeu, so that a test sets up exactly the
// row it needs without going through a window.

// Stores an appointment with the given columns; returns its new UID.
inline QString terminAnlegen(kalvero::db::Connection &db, const QVariantMap &werte)
{
    const QString uid = kalvero::db::newGuid();
    QStringList spalten { QStringLiteral("UID") };
    QStringList platz { QStringLiteral(":UID") };
    QVariantMap parameter { { QStringLiteral("UID"), uid } };
    for (auto it = werte.cbegin(); it != werte.cend(); ++it) {
        spalten << it.key();
        platz << u':' + it.key();
        parameter.insert(it.key(), kalvero::db::toDb(it.value(), db.dialect()));
    }
    db.exec(
        QStringLiteral("INSERT INTO TermineNeu (%1) VALUES (%2)").arg(spalten.join(u','), platz.join(u',')),
        parameter);
    return uid;
}

// One column of a stored appointment as the database gives it back.
inline QVariant terminWert(kalvero::db::Connection &db, const QString &uid, const QString &spalte)
{
    return db.scalar(QStringLiteral("SELECT %1 FROM TermineNeu WHERE UID = :u").arg(spalte),
        { { QStringLiteral("u"), uid } });
}

// A date-time column of a stored appointment, read the way the program reads it.
inline QDateTime terminZeit(kalvero::db::Connection &db, const QString &uid, const QString &spalte)
{
    return kalvero::db::fromDb(terminWert(db, uid, spalte), kalvero::db::ColumnType::DateTime).toDateTime();
}
