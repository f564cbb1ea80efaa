/*
 * Keeps the running balance of the cash book and supplies what its dialog needs to show a period
 * and save a voucher. kassenbuchberechnen writes Saldo for the whole table, while saldovortrag
 * only reads that stored value, so after a change to amounts, dates or rows the balances have to
 * be recomputed before the carried-forward figure is current. Both rely on the same order, Datum
 * and then Belegnummer.
 */
#include "invoices/kassenbuch_regeln.h"

#include "invoices/rechnungsregeln.h"
#include "platform/app/error.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::Dataset;

void kassenbuchberechnen(Connection &db)
{
    // A window sum over whole cents, so no balance drifts by a floating-point residue; rows
    // without date come first on both engines. The sums go into a keyed temporary table first
    // (SQLite joins a materialised subquery slowly), and only rows whose balance changed are
    // written.
    const QString laufendeSumme
        = u"SUM(%1) OVER (ORDER BY Datum NULLS FIRST, Belegnummer ROWS UNBOUNDED PRECEDING)"_s;
    // Amounts of 10.00, -2.50 and 0.10 become 1000, -250 and 10 cents, sum to 1000, 750 and 760,
    // and are stored as 10.00, 7.50 and 7.60. A null amount counts as 0.
    db.transaction([&] {
        db.exec(db.pick(u"CREATE TEMP TABLE IF NOT EXISTS kassensaldo (nr INTEGER PRIMARY KEY, saldo REAL)"_s,
            u"CREATE TEMP TABLE IF NOT EXISTS kassensaldo (nr integer PRIMARY KEY, saldo double precision)"_s));
        // The temporary table outlives the transaction on the same connection, so it is emptied
        // before it is filled; leftover rows would collide on the primary key.
        db.exec(u"DELETE FROM kassensaldo"_s);
        db.exec(db.pick(
            u"INSERT INTO kassensaldo (nr, saldo) SELECT Belegnummer, %1 / 100.0 FROM Kassenbuch"_s.arg(
                laufendeSumme.arg(u"ROUND(COALESCE(Betrag, 0) * 100)"_s)),
            u"INSERT INTO kassensaldo (nr, saldo) SELECT Belegnummer, %1 / 100 FROM Kassenbuch"_s.arg(
                laufendeSumme.arg(u"ROUND(CAST(COALESCE(Betrag, 0) * 100 AS NUMERIC))"_s))));
        // IS DISTINCT FROM also catches a voucher whose Saldo is still null, which a plain <>
        // would pass over.
        db.exec(u"UPDATE Kassenbuch AS k SET Saldo = s.saldo FROM kassensaldo AS s"
                " WHERE k.Belegnummer = s.nr AND k.Saldo IS DISTINCT FROM s.saldo"_s);
        db.exec(u"DELETE FROM kassensaldo"_s);
    });
}

std::optional<Saldovortrag> saldovortrag(Connection &db, const QDate &von)
{
    QSqlQuery abfrage = db.exec(saldovortragSql(), { { u"von"_s, QDateTime(von, QTime(0, 0)) } });
    if (!abfrage.next())
        return std::nullopt;
    return Saldovortrag { kalvero::db::dateAndTimeOf(abfrage.value(0)).first, abfrage.value(1).toDouble() };
}

QString saldovortragSql()
{
    return u"SELECT Datum, Saldo FROM Kassenbuch WHERE Datum < :von ORDER BY Datum DESC, Belegnummer DESC LIMIT 1"_s;
}

QString kassenbuchZeitraumSql()
{
    return u"SELECT * FROM Kassenbuch WHERE Datum >= :von AND Datum < :bisAusschliesslich"
           " ORDER BY Datum, Belegnummer"_s;
}

void kassenbelegVorbelegen(Dataset &beleg)
{
    beleg.setValue(u"Art"_s, 1);
}

void kassenbelegVorDemSpeichern(Dataset &beleg)
{
    // The date is tested before the amount is touched, so a refused voucher keeps the amount as
    // entered. A null date converts to an invalid one and is refused too.
    if (!beleg.value(u"Datum"_s).toDateTime().isValid())
        throw kalvero::Error(belegdatumFehltText());
    beleg.setValue(u"Betrag"_s, inEuro(inCent(beleg.value(u"Betrag"_s).toDouble())));
}

QString belegdatumFehltText()
{
    return u"Belegdatum fehlt, bitte eintragen"_s;
}
