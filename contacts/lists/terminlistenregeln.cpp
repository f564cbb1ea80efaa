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
    // %2 stands before the day's column: SQLite's statement by adviser sets a plus there (below).
    QString sql
        = u"SELECT t.*, s.Filialnummer, s.Namenzeile2, s.TelefonPrivat, s.TelefonGeschaeftlich, s.Telefax,"
          " s.TelefonMobil, s.EMail, s.BetreuerDB, CASE WHEN t.TerminErledigt IS NULL THEN 0 ELSE 1 END AS %1"
          " FROM TermineNeu t INNER JOIN stamm s ON s.Referenz = t.Referenz"
          " WHERE t.TerminArt = :art AND %2t.BeginnDatum < :tagDanach"_s.arg(erledigtRang);
    // Open ones alone need no rank, and their order is then the one of the follow-ups' index.
    QString sortierung = u"BeginnDatum, BeginnUhrzeit, UID"_s;
    QString sortierungPostgres = sortierung;
    if (erledigteEinblenden) {
        sortierung.prepend(u"TerminErledigt, "_s);
        sortierungPostgres.prepend(erledigtRang + u", TerminErledigt, "_s);
    } else {
        sql += u" AND t.TerminErledigt IS NULL"_s;
    }
    Abfrage abfrage { {},
        { { u"art"_s, terminartWiedervorlage }, { u"tagDanach"_s, QDateTime(bis.addDays(1), QTime(0, 0)) } },
        sortierung, sortierungPostgres };
    const bool nachBetreuer = berichtswahl == berichtNachBetreuer;
    if (nachBetreuer) {
        abfrage.sortierung.prepend(u"BetreuerDB, "_s);
        abfrage.sortierungPostgres.prepend(u"BetreuerDB, "_s);
        // No index holds this order, but on SQLite the columns of IX_TermineNeu_Wiedervorlagenfolge
        // and IX_stamm_Referenz_Betreuer hold all it needs: a page's keys are sorted from those
        // alone and only the page's wide rows read. SQLite would take the day's range of
        // IX_TermineNeu_TerminArt_BeginnDatum_Referenz and read every due follow-up's row for
        // the columns that index lacks; the unary plus keeps it off that range. (PostgreSQL reads
        // the keys of such a page by walking the contacts in adviser order and each one's
        // appointments, which costs more than its plain read.)
        abfrage.sqlSqlite = sql.arg(u"+"_s) + u" ORDER BY "_s + abfrage.sortierungPostgres;
        abfrage.sqliteSeitenNachSchluessel = true;
    }
    abfrage.sql = sql.arg(QString()) + u" ORDER BY "_s + abfrage.sortierungPostgres;
    return abfrage;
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
    const bool sqlite = daten.connection()->dialect() == kalvero::db::Dialect::Sqlite;
    daten.setSql(sqlite && !abfrage.sqlSqlite.isEmpty() ? abfrage.sqlSqlite : abfrage.sql);
    daten.clearParams();
    for (auto it = abfrage.parameter.cbegin(); it != abfrage.parameter.cend(); ++it)
        daten.setParam(it.key(), it.value());
    daten.setKeyFields({ u"UID"_s });
    daten.setPagesByKey(sqlite && abfrage.sqliteSeitenNachSchluessel);
    daten.setSort(abfrage.sortierungPostgres.isEmpty()
            ? abfrage.sortierung
            : daten.connection()->pick(abfrage.sortierung, abfrage.sortierungPostgres));
}

} // namespace terminlisten
