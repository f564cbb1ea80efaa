#include "dbadmin/catalogbuilders.h"
#include "dbadmin/maintables.h"

using namespace Qt::StringLiterals;

namespace kalvero::schema::maintables {

using namespace build;

// The activity and follow-up tables of older versions. Their rows move into the calendar table
// when an old database is brought up to date; a new database still has them (empty), because the
// connect's upkeep and the activity lists name them.
QList<db::TableInfo> oldCalendarTables()
{
    return {
        table(u"gespr"_s, { u"ID"_s },
            {
                autoNumber(u"ID"_s),
                dbl(u"Referenz"_s),
                dateTime(u"Datum"_s),
                memo(u"Notiz"_s),
                text(u"Kontaktart"_s, 50),
                dateTime(u"BVMeldung"_s),
                dateTime(u"GBeginn"_s),
                dateTime(u"GEnde"_s),
                dbl(u"GDauerStunden"_s),
                dbl(u"FBStundensatz"_s),
                dbl(u"FBAufwand"_s),
                dbl(u"Abschlussreferenz"_s),
                lng(u"gefahreneKM"_s),
                text(u"Nachname"_s, 50),
                text(u"Vorname"_s, 40),
                text(u"Kundennummer"_s, 25),
                guid(u"GESPRGUID"_s),
                lng(u"TerminArt"_s),
            }),
        table(u"wvterm"_s, { u"ID"_s },
            {
                autoNumber(u"ID"_s),
                dbl(u"Referenz"_s),
                dateTime(u"WVDatum"_s),
                dateTime(u"WVUhrzeit"_s),
                memo(u"WVGrund"_s),
                dateTime(u"WVerledigt"_s),
                text(u"Nachname"_s, 50),
                text(u"Vorname"_s, 50),
                text(u"Kundennummer"_s, 25),
                guid(u"WVGUID"_s),
                lng(u"TerminArt"_s),
            }),
    };
}

// Yearly booking tables, the old staff list and the old password table: an old database may still
// hold them and a copy of such a database carries them along, but nothing reads them.
QList<RetiredTable> retiredTables()
{
    QList<RetiredTable> tables;
    for (int year = 2000; year <= 2010; ++year)
        tables.append({ u"Buchungen%1"_s.arg(year), { u"ID"_s } });
    tables.append({ u"Buchungentemp"_s, {} });
    tables.append({ u"Mitarbeiter"_s, { u"Schreibzeichen"_s } });
    tables.append({ u"pw"_s, { u"Passwort"_s } });
    return tables;
}

} // namespace kalvero::schema::maintables
