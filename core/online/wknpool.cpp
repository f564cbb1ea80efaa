/*
 * Reports the ISINs in depot that are not yet marked, one post per number. The column datenpool is
 * the memory between runs: it is set only after a 2xx answer, so whatever failed is picked up by
 * the next call. The numbers are read completely before the first post, so the loop does not
 * depend on a query over the table it updates.
 */
#include "core/online/wknpool.h"

#include "core/online/webpost.h"
#include "platform/db/connection.h"

#include <QStringList>

namespace {

// Grouping yields one entry for an ISIN held in several rows; the later UPDATE by ISIN marks all
// of them.
QStringList offeneNummern(kalvero::db::Connection &db)
{
    // A flag that nobody set counts as not reported.
    QSqlQuery abfrage = db.exec(QStringLiteral("SELECT ISIN FROM depot WHERE ISIN IS NOT NULL"
                                               " AND (datenpool IS NULL OR datenpool = FALSE)"
                                               " GROUP BY ISIN ORDER BY ISIN"));
    QStringList nummern;
    while (abfrage.next())
        nummern.append(abfrage.value(0).toString());
    return nummern;
}

} // namespace

void wknpooluebermitteln(kalvero::db::Connection &db, const QString &adresse,
    const std::function<void(const QString &)> &protokoll, int zeitlimitMs)
{
    const QStringList nummern = offeneNummern(db);
    for (const QString &isin : nummern) {
        const Postantwort antwort
            = formularSenden(adresse, { { QStringLiteral("ISIN01"), isin } }, zeitlimitMs);
        if (antwort.erfolgreich()) {
            db.exec(QStringLiteral("UPDATE depot SET datenpool = TRUE WHERE ISIN = :isin"),
                { { QStringLiteral("isin"), isin } });
            continue;
        }
        if (!antwort.beantwortet()) {
            protokoll(
                QStringLiteral("Wertpapierpool nicht erreichbar (%1); die Wertpapiernummern werden beim "
                               "nächsten Start übermittelt.")
                    .arg(antwort.fehler));
            // Further numbers could each wait for the full limit: 50 of them at 8000 ms would take
            // 400 seconds. A refusal, in contrast, concerns one number and the loop goes on.
            return;
        }
        protokoll(QStringLiteral("Wertpapiernummer %1 wurde vom Wertpapierpool nicht angenommen (HTTP %2).")
                      .arg(isin)
                      .arg(antwort.status));
    }
}
