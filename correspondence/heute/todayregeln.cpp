/*
 * Holds the rules of the today window: the statements and columns of its five lists, the date
 * bounds, the column titles and the panel places. One fixed table has an entry for each list;
 * preparing a query and binding its bounds both look up that entry, so statement and parameters
 * stay in step. A caller prepares the query, binds the bounds from todayGrenzen and then opens it.
 * Panel places are read from an INI section, with the standard place as fallback, and written back
 * under the same keys.
 */
#include "correspondence/heute/todayregeln.h"

#include "platform/db/dataset.h"
#include "platform/ini/inifile.h"

#include <QHash>
#include <array>

using namespace Qt::StringLiterals;
using kalvero::db::ColumnType;

namespace {

// Both database slots of an entry get the same text, so a changed statement must stay valid in
// SQLite as well as in PostgreSQL.
std::array<Todayabfrage, todayListen> todayAbfragenAnlegen()
{
    // Appointments, not the mirrored acquisition follow-ups and birthdays (kinds 5 and 6),
    // which carry the birthday flag.
    const QString termine = u"SELECT * FROM TermineNeu WHERE Beginn >= :heute AND Beginn <= :bis"
                            " AND COALESCE(Geburtstag, FALSE) = FALSE ORDER BY Beginn"_s;
    const QString geburtstage
        = u"SELECT * FROM Geburtsdaten WHERE GebDatlfd >= :heute AND GebDatlfd <= :bis ORDER BY GebDatlfd"_s;
    // The placeholder task has no Complete value and stays out.
    const QString aufgaben
        = u"SELECT * FROM Notizen WHERE Complete = FALSE AND DueDate <= :bis ORDER BY DueDate"_s;
    // A follow-up whose contact was deleted is still listed, with empty contact columns.
    const QString akquisitionen
        = u"SELECT l.*, s.Geburtsdatum, s.TelefonPrivat, s.TelefonGeschaeftlich, s.TelefonAuto,"
          " s.TelefonMobil, s.Telefax, s.Internet, s.Wohnstatus, s.Email, s.Suchmerkmale, s.Adressebild,"
          " s.Briefanrede1, s.KeinNewsletter, s.Personalnummer, s.PNachname, s.PVorname, s.PFarbe"
          " FROM leistungen l LEFT JOIN stamm s ON s.Referenz = l.Referenz"
          " WHERE l.Wiedervorlagedatum <= :bis ORDER BY l.Wiedervorlagedatum"_s;
    // The inner join drops appointments whose Referenz finds no contact, unlike the left join
    // above. The WV aliases are used again in the column list, in the sort order and in the type
    // settings of todayAbfrageVorbereiten, so renaming one means changing it there too.
    const QString wiedervorlagen
        = u"SELECT t.UID, t.BeginnDatum AS WVDatum, t.BeginnUhrzeit AS WVUhrzeit, t.TerminNotiz AS WVGrund,"
          " t.TerminErledigt AS WVerledigt, s.Personalnummer, s.Nachname, s.Vorname, s.TelefonPrivat,"
          " s.TelefonGeschaeftlich, s.TelefonMobil, s.Filialnummer, s.Kundennummer, s.Namenzeile2,"
          " s.Referenz, s.Telefax, s.Email, s.BetreuerDB, s.EVDaten, s.PNachname, s.PVorname, s.PFarbe"
          " FROM TermineNeu t INNER JOIN stamm s ON s.Referenz = t.Referenz"
          " WHERE t.TerminArt = 1 AND t.TerminErledigt IS NULL AND t.BeginnDatum <= :bis"
          " ORDER BY t.TerminErledigt, t.BeginnDatum, t.BeginnUhrzeit"_s;
    // The entries must follow the order of Todayliste, because position alone ties an entry to its
    // list. The flag after the columns is abHeute; it must be true exactly where the statement
    // contains :heute, as in the first two.
    return { {
        { u"queryTermine"_s, u"Panel1"_s, u"Termine"_s, termine, termine,
            { u"Personalnummer"_s, u"Beginn"_s, u"Ende"_s, u"Betreff"_s, u"TerminNotiz"_s }, true,
            u"Beginn"_s },
        { u"queryGeburtstage"_s, u"Panel2"_s, u"Geburtstage"_s, geburtstage, geburtstage,
            { u"Personalnummer"_s, u"Alter"_s, u"Geburtsdatum"_s, u"Nachname"_s, u"Vorname"_s, u"Telefon"_s,
                u"Mobiltelefon"_s, u"Email"_s, u"Kundennummer"_s, u"GebDatlfd"_s, u"Referenz"_s },
            true, u"GebDatlfd"_s },
        { u"queryAufgaben"_s, u"Panel3"_s, u"Aufgaben"_s, aufgaben, aufgaben,
            { u"DueDate"_s, u"Subject"_s, u"Notes"_s, u"Status"_s }, false, u"DueDate"_s },
        { u"queryAkquisitionen"_s, u"Panel4"_s, u"Akquisitionen"_s, akquisitionen, akquisitionen,
            { u"Personalnummer"_s, u"Wiedervorlagedatum"_s, u"Key"_s, u"Leistungsart"_s, u"Status"_s,
                u"Statusdatum"_s, u"Institut"_s, u"Volumen"_s, u"Ablaufdatum"_s, u"Bemerkung"_s,
                u"Nachname"_s, u"Vorname"_s, u"Kundennummer"_s, u"Geburtsdatum"_s, u"TelefonPrivat"_s,
                u"TelefonGeschaeftlich"_s, u"TelefonAuto"_s, u"TelefonMobil"_s, u"Telefax"_s, u"Internet"_s,
                u"Wohnstatus"_s, u"Email"_s, u"Suchmerkmale"_s, u"Adressebild"_s, u"Briefanrede1"_s,
                u"KeinNewsletter"_s, u"VersichertePerson"_s, u"Versicherungsnehmer"_s },
            false, u"Wiedervorlagedatum"_s },
        { u"queryWiedervorlagen"_s, u"Panel5"_s, u"Wiedervorlagen"_s, wiedervorlagen, wiedervorlagen,
            { u"Personalnummer"_s, u"WVDatum"_s, u"WVUhrzeit"_s, u"WVGrund"_s, u"Nachname"_s, u"Vorname"_s,
                u"TelefonPrivat"_s, u"TelefonGeschaeftlich"_s, u"TelefonMobil"_s, u"Filialnummer"_s,
                u"Kundennummer"_s, u"Namenzeile2"_s, u"Referenz"_s, u"Telefax"_s, u"EMail"_s, u"BetreuerDB"_s,
                u"EVDaten"_s },
            false, u"WVerledigt, WVDatum, WVUhrzeit"_s },
    } };
}

} // namespace

// With a last day before today, the two lists that are bounded by :heute come out empty, while the
// others still show what was due by then.
Todaygrenzen todayGrenzen(const QDate &heute, const QDate &datumBis)
{
    // 0.9999 of a day is 86 391.36 seconds; the stored times have whole seconds.
    return { QDateTime(heute, QTime(0, 0)), QDateTime(datumBis, QTime(23, 59, 51)) };
}

const Todayabfrage &todayAbfrage(Todayliste liste)
{
    // Built at the first call and kept until the program ends, so callers may hold on to the
    // returned reference. at() throws for a value outside the table.
    static const std::array<Todayabfrage, todayListen> abfragen = todayAbfragenAnlegen();
    return abfragen.at(std::size_t(liste));
}

QString todaySpaltentitel(const QString &spalte)
{
    // The keys must be in lower case, because the lookup lowers the column name first. That way
    // Email and EMail, which both occur in the column lists, find the same title.
    static const QHash<QString, QString> titel {
        { u"personalnummer"_s, u"Pers.-Nr."_s },
        { u"terminnotiz"_s, u"Notiz"_s },
        { u"gebdatlfd"_s, u"nächster Geburtstag"_s },
        { u"duedate"_s, u"fällig am"_s },
        { u"subject"_s, u"Betreff"_s },
        { u"notes"_s, u"Notizen"_s },
        { u"wiedervorlagedatum"_s, u"Wiedervorlage"_s },
        { u"key"_s, u"Schlüssel"_s },
        { u"telefonprivat"_s, u"Telefon privat"_s },
        { u"telefongeschaeftlich"_s, u"Telefon geschäftlich"_s },
        { u"telefonauto"_s, u"Telefon Auto"_s },
        { u"telefonmobil"_s, u"Mobiltelefon"_s },
        { u"adressebild"_s, u"Anschrift"_s },
        { u"briefanrede1"_s, u"Briefanrede"_s },
        { u"keinnewsletter"_s, u"kein Newsletter"_s },
        { u"versicherteperson"_s, u"versicherte Person"_s },
        { u"wvdatum"_s, u"Datum"_s },
        { u"wvuhrzeit"_s, u"Uhrzeit"_s },
        { u"wvgrund"_s, u"Grund"_s },
        { u"filialnummer"_s, u"Filial-Nr"_s },
        { u"namenzeile2"_s, u"Namenzeile 2"_s },
        { u"email"_s, u"E-Mail"_s },
        { u"betreuerdb"_s, u"Betreuer DB"_s },
        { u"evdaten"_s, u"EV-Daten"_s },
    };
    return titel.value(spalte.toLower());
}

void todayAbfrageVorbereiten(kalvero::db::QueryDataset &abfrage, Todayliste liste)
{
    const Todayabfrage &a = todayAbfrage(liste);
    abfrage.setObjectName(a.name);
    abfrage.setSql(a.sqlite, a.postgres);
    abfrage.setSort(a.sortierung);
    // The aliased columns get their types by hand here. UID serves as the row key and is selected
    // for that, although the list does not show it.
    if (liste == Todayliste::Wiedervorlagen) {
        abfrage.setColumnType(u"WVDatum"_s, ColumnType::DateTime);
        abfrage.setColumnType(u"WVUhrzeit"_s, ColumnType::DateTime);
        abfrage.setColumnType(u"WVerledigt"_s, ColumnType::DateTime);
        abfrage.setColumnType(u"WVGrund"_s, ColumnType::Memo);
        abfrage.setKeyFields({ u"UID"_s });
    }
    // Only the acquisitions can be edited. Their rows come from a join, so the table that takes
    // the changes has to be named.
    if (liste == Todayliste::Akquisitionen)
        abfrage.setUpdateTable(u"leistungen"_s);
    else
        abfrage.setReadOnly(true);
}

void todayGrenzenBinden(kalvero::db::QueryDataset &abfrage, Todayliste liste, const Todaygrenzen &grenzen)
{
    if (todayAbfrage(liste).abHeute)
        abfrage.setParam(u"heute"_s, grenzen.heute);
    abfrage.setParam(u"bis"_s, grenzen.bis);
}

QString todayDatumstext(const QDate &datum)
{
    return datum.toString(u"dd.MM.yyyy"_s);
}

Panellage todayStandardlage(Todayliste liste)
{
    constexpr int breite = 560;
    constexpr int hoehe = 220;
    constexpr int abstand = 8;
    const int nummer = int(liste);
    // The fifth panel starts below two rows, at 2 × 228 + 8 = 464, and is 2 × 560 + 8 = 1128 wide,
    // flush with the right side of the second column.
    if (liste == Todayliste::Wiedervorlagen)
        return { QRect(abstand, 2 * (hoehe + abstand) + abstand, 2 * breite + abstand, hoehe), hoehe, false };
    // The first four panels fill the grid in enum order. Akquisitionen, number 3, gets column 1
    // and row 1: left 8 + 568 = 576, top 8 + 228 = 236.
    const int spalte = nummer % 2;
    const int zeile = nummer / 2;
    return { QRect(abstand + spalte * (breite + abstand), abstand + zeile * (hoehe + abstand), breite, hoehe),
        hoehe, false };
}

Panellage panellageLesen(const kalvero::IniFile &ini, const QString &abschnitt, const Panellage &standard)
{
    if (!ini.sectionExists(abschnitt))
        return standard;
    Panellage lage;
    lage.eingeklappt = ini.readInteger(abschnitt, u"Collaps"_s, 0) != 0;
    const int breite = ini.readInteger(abschnitt, u"Width"_s, standard.rahmen.width());
    const int hoehe = ini.readInteger(abschnitt, u"Height"_s, standard.rahmen.height());
    const int volle = ini.readInteger(abschnitt, u"FullHeight"_s, standard.volleHoehe);
    // The full height must be settled before the frame, which falls back on it. With FullHeight
    // 300 and Height 10 an unfolded panel becomes 300 high; a folded one gets the caption height
    // whatever Height says.
    lage.volleHoehe = volle > todayKopfhoehe ? volle : standard.volleHoehe;
    lage.rahmen = QRect(std::max(0, ini.readInteger(abschnitt, u"Left"_s, standard.rahmen.left())),
        std::max(0, ini.readInteger(abschnitt, u"Top"_s, standard.rahmen.top())),
        breite > todayKopfhoehe ? breite : standard.rahmen.width(),
        lage.eingeklappt ? todayKopfhoehe : (hoehe > todayKopfhoehe ? hoehe : lage.volleHoehe));
    return lage;
}

// FullHeight is stored beside Height because the Height of a folded panel is just its caption;
// without it the unfolded size would be lost.
void panellageSchreiben(kalvero::IniFile &ini, const QString &abschnitt, const Panellage &lage)
{
    ini.writeInteger(abschnitt, u"Top"_s, lage.rahmen.top());
    ini.writeInteger(abschnitt, u"Left"_s, lage.rahmen.left());
    ini.writeInteger(abschnitt, u"Height"_s, lage.rahmen.height());
    ini.writeInteger(abschnitt, u"FullHeight"_s, lage.volleHoehe);
    ini.writeInteger(abschnitt, u"Width"_s, lage.rahmen.width());
    ini.writeInteger(abschnitt, u"Collaps"_s, lage.eingeklappt ? 1 : 0);
}
