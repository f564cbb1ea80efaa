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
    // One statement over the whole book: a window sum over whole cents, so 100 000 vouchers
    // are a fraction of a second and no sum drifts by a floating-point residue. Rows without
    // date come first on both engines, as they did in the original book.
    const QString sqlite = u"UPDATE Kassenbuch AS k SET Saldo = s.saldo FROM"
                           " (SELECT Belegnummer AS nr, SUM(ROUND(COALESCE(Betrag, 0) * 100)) OVER"
                           " (ORDER BY Datum NULLS FIRST, Belegnummer ROWS UNBOUNDED PRECEDING) / 100.0 AS "
                           "saldo FROM Kassenbuch) AS s"
                           " WHERE k.Belegnummer = s.nr AND k.Saldo IS DISTINCT FROM s.saldo"_s;
    const QString postgres
        = u"UPDATE Kassenbuch AS k SET Saldo = s.saldo FROM"
          " (SELECT Belegnummer AS nr, CAST(SUM(ROUND(CAST(COALESCE(Betrag, 0) * 100 AS NUMERIC))) OVER"
          " (ORDER BY Datum NULLS FIRST, Belegnummer ROWS UNBOUNDED PRECEDING) / 100 AS DOUBLE PRECISION) AS "
          "saldo"
          " FROM Kassenbuch) AS s"
          " WHERE k.Belegnummer = s.nr AND k.Saldo IS DISTINCT FROM s.saldo"_s;
    db.transaction([&] { db.exec(db.pick(sqlite, postgres)); });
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
    if (!beleg.value(u"Datum"_s).toDateTime().isValid())
        throw kalvero::Error(belegdatumFehltText());
    beleg.setValue(u"Betrag"_s, inEuro(inCent(beleg.value(u"Betrag"_s).toDouble())));
}

QString belegdatumFehltText()
{
    return u"Belegdatum fehlt, bitte eintragen"_s;
}
