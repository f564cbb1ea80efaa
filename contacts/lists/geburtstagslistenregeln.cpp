#include "contacts/lists/geburtstagslistenregeln.h"

using namespace Qt::StringLiterals;

namespace geburtstagsliste {

namespace {

// Dates are stored as text on SQLite and as timestamps on PostgreSQL; both read the year and
// the month the same way from their ISO text.
const QString geburtsmonat
    = u"CAST(SUBSTR(CAST(COALESCE(g.Geburtsdatum, g.GebDatLfd) AS TEXT), 6, 2) AS INTEGER)"_s;

} // namespace

QString abfrage(int monat)
{
    QString sql
        = u"SELECT g.*, CAST(SUBSTR(CAST(g.GebDatLfd AS TEXT), 1, 4) AS INTEGER) AS Jahr, %1 AS Monat,"
          " s.KDGROUP, s.Briefanrede1, s.Adressebild FROM Geburtsdaten g"
          " INNER JOIN stamm s ON s.Referenz = g.Referenz"_s.arg(geburtsmonat);
    if (monat >= 1 && monat <= 12)
        sql += u" WHERE %1 = %2"_s.arg(geburtsmonat, QString::number(monat));
    return sql;
}

const QStringList &monatsauswahl()
{
    static const QStringList monate { u"ALLE"_s, u"Januar"_s, u"Februar"_s, u"März"_s, u"April"_s, u"Mai"_s,
        u"Juni"_s, u"Juli"_s, u"August"_s, u"September"_s, u"Oktober"_s, u"November"_s, u"Dezember"_s };
    return monate;
}

const QStringList &meilensteine()
{
    static const QStringList alter { u"105"_s, u"100"_s, u"95"_s, u"90"_s, u"85"_s, u"70"_s, u"65"_s, u"60"_s,
        u"55"_s, u"50"_s, u"45"_s, u"40"_s, u"35"_s, u"30"_s, u"25"_s, u"20"_s, u"18"_s, u"16"_s };
    return alter;
}

bool istMeilenstein(const QString &alterText)
{
    return meilensteine().contains(alterText.trimmed());
}

} // namespace geburtstagsliste
