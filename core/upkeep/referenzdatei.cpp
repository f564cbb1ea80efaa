/*
 * Opens an SQLite file under a named Qt connection and turns every failure into one exception that
 * carries the file name. The object keeps only the name of the connection, and each method fetches
 * the handle again by that name. A caller first checks the tables it needs with tabellePruefen,
 * then walks the rows of lesen, and calls lesenBeendet after the loop to learn whether the walk
 * ended early.
 */
#include "core/upkeep/referenzdatei.h"

#include "platform/db/sqlitefold.h"

#include <QSet>
#include <QSqlError>

Referenzdatei::Referenzdatei(const QString &datei, const QString &verbindungsname)
    : m_datei(datei)
    , m_verbindung(verbindungsname)
{
    kalvero::db::disableSqliteMemoryStatistics();
    // A constructor that throws never reaches the destructor, so the causes are collected here and
    // the connection is removed below before the throw. The inner blocks end the handle and the
    // probe query first, because Qt wants no user of a connection left when it is removed.
    QString ursache;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_verbindung);
        db.setDatabaseName(datei);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            ursache = db.lastError().text();
        else if (!kalvero::db::registerSqliteFold(db))
            ursache = QStringLiteral("Die Vergleichsfunktion kann nicht angemeldet werden.");
    }
    if (ursache.isEmpty()) {
        // SQLite opens any file lazily; the first read shows whether it is a database at all.
        QSqlQuery probe(QSqlDatabase::database(m_verbindung, false));
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
            ursache = QStringLiteral("Sie ist beschädigt oder keine Datenbank (%1).")
                          .arg(probe.lastError().text());
    }
    if (!ursache.isEmpty()) {
        QSqlDatabase::database(m_verbindung, false).close();
        QSqlDatabase::removeDatabase(m_verbindung);
        throw fehler(ursache);
    }
}

Referenzdatei::~Referenzdatei()
{
    QSqlDatabase::database(m_verbindung, false).close();
    QSqlDatabase::removeDatabase(m_verbindung);
}

QString Referenzdatei::name(const QString &bezeichner)
{
    // Doubling the inner quotes keeps the name one identifier: a"b becomes "a""b".
    QString quoted = bezeichner;
    return QLatin1Char('"') + quoted.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

void Referenzdatei::tabellePruefen(const QString &tabelle, const QStringList &spalten)
{
    QSqlQuery info = lesen(QStringLiteral("SELECT name FROM pragma_table_info(:tabelle)"),
        { { QStringLiteral("tabelle"), tabelle } });
    QSet<QString> vorhanden;
    while (info.next())
        vorhanden.insert(info.value(0).toString().toLower());
    lesenBeendet(info);
    if (vorhanden.isEmpty())
        throw fehler(QStringLiteral("Die Tabelle %1 fehlt.").arg(tabelle));
    for (const QString &spalte : spalten) {
        if (!vorhanden.contains(spalte.toLower()))
            throw fehler(QStringLiteral("In der Tabelle %1 fehlt die Spalte %2.").arg(tabelle, spalte));
    }
}

QSqlQuery Referenzdatei::lesen(const QString &sql, const QVariantMap &parameter)
{
    // The returned query still uses this connection, so it must be gone before the Referenzdatei
    // is destroyed.
    QSqlQuery abfrage(QSqlDatabase::database(m_verbindung, false));
    abfrage.setForwardOnly(true);
    bool ok = abfrage.prepare(sql);
    if (ok) {
        for (auto it = parameter.cbegin(); it != parameter.cend(); ++it)
            abfrage.bindValue(QLatin1Char(':') + it.key(), it.value());
        ok = abfrage.exec();
    }
    if (!ok)
        throw fehler(abfrage.lastError().text());
    return abfrage;
}

void Referenzdatei::lesenBeendet(const QSqlQuery &abfrage) const
{
    if (abfrage.lastError().isValid())
        throw fehler(abfrage.lastError().text());
}

Referenzdateifehler Referenzdatei::fehler(const QString &ursache) const
{
    return Referenzdateifehler(
        QStringLiteral("Die Datei %1 kann nicht gelesen werden: %2").arg(m_datei, ursache));
}
