#pragma once

#include "core/start/netzwerkdatei.h"
#include "platform/db/connection.h"
#include "testenv.h"

#include <QVariantMap>

// Points a new program folder at a fresh PostgreSQL database of the test server: the program
// started there connects to it instead of its own SQLite file.
inline void postgresEinrichten(const QString &ordner, const QString &datenbank)
{
    kalvero::test::createPostgresDatabase(datenbank);
    netzwerkdatei::erstellenWennFehlt(ordner);
    auto db = kalvero::db::Connection::openSqlite(
        netzwerkdatei::dateiname(ordner), QStringLiteral("einstellungen"));
    const QVariantMap werte { { QStringLiteral("Netzwerk"), 1 }, { QStringLiteral("Internetverbindung"), 1 },
        { QStringLiteral("IPAdresse"),
            QStringLiteral("%1:%2").arg(kalvero::test::postgresHost()).arg(kalvero::test::postgresPort()) },
        { QStringLiteral("SQLDatenbankname"), datenbank },
        { QStringLiteral("Benutzername"), kalvero::test::postgresUser() },
        { QStringLiteral("DateiAblagePfad"), ordner + QStringLiteral("ablage/") } };
    for (auto it = werte.cbegin(); it != werte.cend(); ++it)
        db->exec(QStringLiteral("UPDATE localsysdat SET %1 = :wert").arg(it.key()),
            { { QStringLiteral("wert"), it.value() } });
}
