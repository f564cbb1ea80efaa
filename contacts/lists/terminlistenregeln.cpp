#include "contacts/lists/terminlistenregeln.h"

#include "dbadmin/schemacatalogue.h"
#include "platform/db/connection.h"
#include "platform/db/values.h"

#include <QTime>

using namespace Qt::StringLiterals;

namespace terminlisten {

namespace {

// Done ones after the open ones on both engines (their NULL would sort differently).
const QString offeneZuerst = u"CASE WHEN t.TerminErledigt IS NULL THEN 0 ELSE 1 END, t.TerminErledigt"_s;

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
          " s.TelefonMobil, s.EMail, s.BetreuerDB FROM TermineNeu t INNER JOIN stamm s ON s.Referenz = "
          "t.Referenz"
          " WHERE t.TerminArt = :art AND t.BeginnDatum < :tagDanach"_s;
    if (!erledigteEinblenden)
        sql += u" AND t.TerminErledigt IS NULL"_s;
    sql += u" ORDER BY "_s;
    if (berichtswahl == berichtNachBetreuer)
        sql += u"s.BetreuerDB, "_s;
    sql += offeneZuerst + u", t.BeginnDatum, t.BeginnUhrzeit, t.UID"_s;
    return { sql,
        { { u"art"_s, terminartWiedervorlage },
            { u"tagDanach"_s, QDateTime(bis.addDays(1), QTime(0, 0)) } } };
}

Abfrage wiedervorlagenMitStammdaten()
{
    return {
        u"SELECT t.UID, t.BeginnDatum AS WVDatum, t.BeginnUhrzeit AS WVUhrzeit, t.TerminNotiz AS WVGrund,"
        " t.TerminErledigt AS WVerledigt, s.* FROM TermineNeu t INNER JOIN stamm s ON s.Referenz = t.Referenz"
        " WHERE t.TerminArt = :art AND t.TerminErledigt IS NULL ORDER BY t.BeginnDatum, t.BeginnUhrzeit, t.UID"_s,
        { { u"art"_s, terminartWiedervorlage } }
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
        { { u"art"_s, terminartAktivitaet } } };
}

} // namespace terminlisten
