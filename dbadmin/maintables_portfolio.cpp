/*
 * Builds the table descriptions for securities positions, their other income, the securities
 * master data and exchange rates. Nothing is read or written here: portfolioTables() returns a
 * fresh list by value, put together by the helpers from catalogbuilders.h. The tables have no link
 * to each other in this list; they only share columns of the same name, such as DWKN, and such
 * ties belong to the relations declared in maintables.h.
 */
#include "dbadmin/catalogbuilders.h"
#include "dbadmin/maintables.h"

using namespace Qt::StringLiterals;

namespace kalvero::schema::maintables {

using namespace build;

// Portfolio positions with their other income, and the copy of the securities master data.
QList<db::TableInfo> portfolioTables()
{
    // Each entry gives the table name, its key columns and then its columns, and a key name has to
    // match a column spelled the same way below it. Table WKN is keyed by ISIN, not by its WKN
    // column, so it holds one row per ISIN. ISIN is 13 characters wide in depot, WKN and Devisen,
    // and DWKN is 10 in the same three; widen them together, or a value that fits one table will
    // no longer fit another.
    return {
        table(u"depot"_s, { u"Nummer"_s },
            {
                autoNumber(u"Nummer"_s),
                dbl(u"Referenz"_s),
                text(u"WKN"_s, 10),
                text(u"Bezeichnung"_s, 80),
                dateTime(u"Kaufdatum"_s),
                dbl(u"Anzahl"_s),
                dbl(u"Kaufkurs"_s),
                dbl(u"Devisenkurs_Kauf"_s),
                dateTime(u"Verkaufdatum"_s),
                dbl(u"Verkaufkurs"_s),
                dbl(u"Devisenkurs_Verkauf"_s),
                dateTime(u"Kursdatum"_s),
                dbl(u"Bewertungkurs"_s),
                dbl(u"Devisenkurs_Bewertung"_s),
                lng(u"RisikoKlasse"_s),
                text(u"Branche"_s, 30),
                text(u"ISIN"_s, 13),
                currency(u"Kaufbetrag"_s),
                currency(u"Verkaufbetrag"_s),
                currency(u"Bewertung"_s),
                dbl(u"Tage"_s),
                dbl(u"Erfolg"_s),
                dbl(u"Entwicklung"_s),
                dbl(u"Rendite"_s),
                text(u"DWKN"_s, 10),
                dbl(u"KursZiel"_s),
                dbl(u"KursStopLoss"_s),
                dbl(u"KursZielP"_s),
                dbl(u"KursStopLossP"_s),
                dbl(u"Kursfaktor"_s),
                dbl(u"SonstigerErtrag"_s),
                dateTime(u"LaufzeitEnde"_s),
                text(u"DepotBemerkung"_s, 250),
                text(u"DepotName"_s, 30),
                yesNo(u"datenpool"_s),
            }),
        table(u"ErtraegeDepot"_s, { u"ID"_s },
            {
                guid(u"ID"_s),
                lng(u"NummerDepot"_s),
                dateTime(u"Datum"_s),
                text(u"Bezeichnung"_s, 50),
                dbl(u"Betrag"_s),
            }),
        table(u"WKN"_s, { u"ISIN"_s },
            {
                text(u"ISIN"_s, 13),
                text(u"WKN"_s, 10),
                text(u"W-Bezeichnung"_s, 80),
                dateTime(u"Datum"_s),
                dbl(u"Kurs"_s),
                text(u"Waehrung"_s, 3),
                dbl(u"Ausgabeaufschlag"_s),
                dateTime(u"Auflegung"_s),
                dbl(u"Risikoklasse"_s),
                dbl(u"Kursfaktor"_s),
                text(u"Branche"_s, 30),
                dateTime(u"erstellt"_s),
                text(u"Boerse"_s, 5),
                text(u"DWKN"_s, 10),
                yesNo(u"datenpool"_s),
                dateTime(u"LaufzeitEnde"_s),
            }),
        table(u"WKNVersion"_s, { u"ID"_s },
            { lng(u"ID"_s), dateTime(u"WKNDatum"_s), dateTime(u"DevisenDatum"_s) }),
        table(u"Devisen"_s, { u"DWKN"_s },
            {
                text(u"DWKN"_s, 10),
                text(u"Devise"_s, 80),
                text(u"ISIN"_s, 13),
                dateTime(u"Datum"_s),
                dbl(u"Kurs"_s),
            }),
    };
}

} // namespace kalvero::schema::maintables
