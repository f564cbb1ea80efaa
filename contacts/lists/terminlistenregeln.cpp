#include "contacts/lists/terminlistenregeln.h"

#include "dbadmin/schemacatalogue.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"

#include <QTime>

using namespace Qt::StringLiterals;

namespace terminlisten {

namespace {

// Done ones after the open ones. SQLite orders the open ones' NULL first, so the completion
// date alone gives that order there, which the follow-ups' index holds; PostgreSQL orders NULL
// last and reads by a rank, a column of the result, so that the dataset can page by it.
const QString erledigtRang = u"WVErledigtRang"_s;

const kalvero::db::TableInfo &katalogtabelle(const QString &name)
{
    const kalvero::db::TableInfo *tabelle = kalvero::schema::mainCatalogue().findTable(name);
    Q_ASSERT(tabelle);
    return *tabelle;
}

} // namespace

Abfrage wiedervorlagen(const QDate &bis, bool erledigteEinblenden, const QString &berichtswahl)
{
    QString sql
        = u"SELECT t.*, s.Filialnummer, s.Namenzeile2, s.TelefonPrivat, s.TelefonGeschaeftlich, s.Telefax,"
          " s.TelefonMobil, s.EMail, s.BetreuerDB, CASE WHEN t.TerminErledigt IS NULL THEN 0 ELSE 1 END AS %1"
          " FROM TermineNeu t INNER JOIN stamm s ON s.Referenz = t.Referenz"
          " WHERE t.TerminArt = :art AND t.BeginnDatum < :tagDanach"_s.arg(erledigtRang);
    // Open ones alone need no rank, and their order is then the one of the follow-ups' index.
    QString sortierung = u"BeginnDatum, BeginnUhrzeit, UID"_s;
    QString sortierungPostgres = sortierung;
    if (erledigteEinblenden) {
        sortierung.prepend(u"TerminErledigt, "_s);
        sortierungPostgres.prepend(erledigtRang + u", TerminErledigt, "_s);
    } else {
        sql += u" AND t.TerminErledigt IS NULL"_s;
    }
    if (berichtswahl == berichtNachBetreuer) {
        sortierung.prepend(u"BetreuerDB, "_s);
        sortierungPostgres.prepend(u"BetreuerDB, "_s);
    }
    return { sql + u" ORDER BY "_s + sortierungPostgres,
        { { u"art"_s, terminartWiedervorlage }, { u"tagDanach"_s, QDateTime(bis.addDays(1), QTime(0, 0)) } },
        sortierung, sortierungPostgres };
}

Abfrage wiedervorlagenMitStammdaten()
{
    return {
        u"SELECT t.UID, t.BeginnDatum AS WVDatum, t.BeginnUhrzeit AS WVUhrzeit, t.TerminNotiz AS WVGrund,"
        " t.TerminErledigt AS WVerledigt, s.* FROM TermineNeu t INNER JOIN stamm s ON s.Referenz = t.Referenz"
        " WHERE t.TerminArt = :art AND t.TerminErledigt IS NULL ORDER BY t.BeginnDatum, t.BeginnUhrzeit, t.UID"_s,
        { { u"art"_s, terminartWiedervorlage } }, u"WVDatum, WVUhrzeit, UID"_s
    };
}

std::optional<QColor> datumsfarbe(const QDate &faellig, const QDate &heute)
{
    if (!faellig.isValid())
        return std::nullopt;
    if (faellig < heute)
        return QColor(Qt::red);
    if (faellig == heute)
        return QColor(Qt::yellow);
    return std::nullopt;
}

QDate grenzeVorruecken(kalvero::db::Connection &db, const QDate &heute)
{
    const QDate gespeichert = kalvero::db::fromDb(
        db.scalar(u"SELECT DatumBisWV FROM sysdat"_s), kalvero::db::ColumnType::DateTime)
                                  .toDateTime()
                                  .date();
    if (gespeichert.isValid() && gespeichert >= heute)
        return gespeichert;
    db.exec(u"UPDATE sysdat SET DatumBisWV = :heute"_s, { { u"heute"_s, QDateTime(heute, QTime(0, 0)) } });
    return heute;
}

Abfrage aktivitaeten()
{
    const kalvero::db::TableInfo &stamm = katalogtabelle(u"stamm"_s);
    QStringList spalten;
    for (const kalvero::db::ColumnInfo &spalte : katalogtabelle(u"TermineNeu"_s).columns)
        spalten << (stamm.column(spalte.name) ? u"t.%1 AS T_%1"_s.arg(spalte.name) : u"t."_s + spalte.name);
    return { u"SELECT %1, s.* FROM TermineNeu t INNER JOIN stamm s ON s.Referenz = t.Referenz"
             " WHERE t.TerminArt = :art ORDER BY t.UID"_s.arg(spalten.join(u", "_s)),
        { { u"art"_s, terminartAktivitaet } }, u"UID"_s };
}

void abfrageSetzen(kalvero::db::QueryDataset &daten, const Abfrage &abfrage)
{
    daten.setSql(abfrage.sql);
    daten.clearParams();
    for (auto it = abfrage.parameter.cbegin(); it != abfrage.parameter.cend(); ++it)
        daten.setParam(it.key(), it.value());
    daten.setKeyFields({ u"UID"_s });
    daten.setSort(abfrage.sortierungPostgres.isEmpty()
            ? abfrage.sortierung
            : daten.connection()->pick(abfrage.sortierung, abfrage.sortierungPostgres));
}

} // namespace terminlisten
