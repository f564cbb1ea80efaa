#include "core/upkeep/kalendereintraege.h"

#include "core/upkeep/datenpflege.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::DbError;

namespace {

constexpr int farbeGeburtstag = 12303359; // $BBBBFF
constexpr int farbeLeistung = 16762052; // $FFC4C4

// A text column that may be empty, as a part of a longer text.
QString kalenderTextteil(const QString &spalte)
{
    return u"COALESCE(%1, '')"_s.arg(spalte);
}

QString geburtstagsbetreff(const Connection &db, const QString &alter)
{
    return db.pick(u"%1 || ', ' || %2 || ' *' || COALESCE(strftime('%d.%m.%Y', g.Geburtsdatum), '')"_s.arg(
                       kalenderTextteil(u"g.Nachname"_s), kalenderTextteil(u"g.Vorname"_s)),
        u"'* ' || COALESCE(to_char(g.Geburtsdatum, 'DD.MM.YYYY'), '') || ' ' || %1 || ' ' || %2 || ' (' || %3 || ')'"_s
            .arg(kalenderTextteil(u"g.Nachname"_s), kalenderTextteil(u"g.Vorname"_s),
                kalenderTextteil(u"CAST(%1 AS text)"_s.arg(alter))));
}

QString geburtstagsnotiz(const Connection &db, const QString &alter)
{
    return db.pick(u"'Alter: ' || %1 || char(10) || ' Telefon: ' || %2 || char(10) || ' Mobiltelefon: ' || %3"
                   " || char(10) || 'Email: ' || %4"_s.arg(kalenderTextteil(u"CAST(%1 AS text)"_s.arg(alter)),
                       kalenderTextteil(u"g.Telefon"_s), kalenderTextteil(u"g.MobilTelefon"_s),
                       kalenderTextteil(u"g.Email"_s)),
        geburtstagsbetreff(db, alter));
}

} // namespace

QString geburtstageFehlertext()
{
    return u"Geburtsdaten konnten nicht in den Terminkalender eingefügt werden, bitte führen Sie eine "
           "Datenbankreparatur durch"_s;
}

QString leistungenFehlertext()
{
    return u"Fehler bei der Verarbeitung von Akquisitions-Wiedervorlagen, bitte führen Sie eine "
           "Datenbankreparatur durch!"_s;
}

bool GeburtstageInTerminkalender(Connection &db, bool alleAlter)
{
    const QString alter = u"g."_s + db.quoteIdentifier(u"Alter"_s);
    const QString altersfilter = alleAlter
        ? QString()
        : u" AND (%1 IN (16, 18, 20, 30, 40, 50, 55, 60, 65, 70, 75, 80, 85) OR %1 > 89)"_s.arg(alter);
    try {
        db.transaction([&] {
            db.exec(u"DELETE FROM TermineNeu WHERE TerminArt = %1"_s.arg(terminartGeburtstagstermin));
            db.exec(
                u"INSERT INTO TermineNeu (UID, TerminArt, Referenz, Kundennummer, Nachname, Vorname,"
                " Personalnummer, PNachname, PVorname, PFarbe, Beginn, Ende, BeginnDatum, AllDayEventOutlook,"
                " Geburtstag, Shape, Color, Betreff, TerminNotiz)"
                " SELECT g.GEBGUID, %1, g.Referenz, g.Kundennummer, g.Nachname, g.Vorname, g.Personalnummer,"
                " g.PNachname, g.PVorname, g.PFarbe, g.GebDatLfd, g.GebDatLfd, g.GebDatLfd, TRUE, TRUE, 0, "
                "%2,"
                " %3, %4 FROM Geburtsdaten AS g WHERE g.GebKal = TRUE%5"_s.arg(terminartGeburtstagstermin)
                    .arg(farbeGeburtstag)
                    .arg(geburtstagsbetreff(db, alter), geburtstagsnotiz(db, alter), altersfilter));
        });
        return true;
    } catch (const DbError &) {
        return false;
    }
}

bool LeistungenInTerminkalender(Connection &db)
{
    try {
        db.transaction([&] {
            db.exec(u"DELETE FROM leistungen WHERE Referenz IS NULL"_s);
            db.exec(
                u"UPDATE leistungen SET Nachname = s.Nachname, Vorname = s.Vorname, Kundennummer = "
                u"s.Kundennummer"
                " FROM stamm AS s WHERE leistungen.Referenz = s.Referenz"
                " AND (leistungen.Nachname IS DISTINCT FROM s.Nachname OR leistungen.Vorname IS DISTINCT FROM"
                " s.Vorname OR leistungen.Kundennummer IS DISTINCT FROM s.Kundennummer)"_s);
            // The appointment is keyed by the service's GUID: a service without one gets it now.
            leistungenOhneGuidVersehen(db);
            db.exec(u"DELETE FROM TermineNeu WHERE TerminArt = %1"_s.arg(terminartLeistung));
            db.exec(
                u"INSERT INTO TermineNeu (UID, TerminArt, Referenz, Kundennummer, Nachname, Vorname, Beginn,"
                " Ende, Geburtstag, Shape, Color, Betreff, TerminNotiz)"
                " SELECT l.LEISTGUID, %1, l.Referenz, l.Kundennummer, l.Nachname, substr(l.Vorname, 1, 40),"
                " %2, %3, TRUE, 0, %4, substr('AK-WV: ' || %5 || ', ' || %6 || ' ' || %7, 1, 255),"
                " l.Leistungsart FROM leistungen AS l WHERE l.Wiedervorlagedatum IS NOT NULL"_s
                    .arg(terminartLeistung)
                    .arg(db.pick(u"date(l.Wiedervorlagedatum) || ' 08:00:00'"_s,
                             u"date_trunc('day', l.Wiedervorlagedatum) + interval '8 hours'"_s),
                        db.pick(u"date(l.Wiedervorlagedatum) || ' 08:05:00'"_s,
                            u"date_trunc('day', l.Wiedervorlagedatum) + interval '8 hours 5 minutes'"_s))
                    .arg(farbeLeistung)
                    .arg(kalenderTextteil(u"l.Nachname"_s), kalenderTextteil(u"l.Vorname"_s),
                        kalenderTextteil(u"l.Kundennummer"_s)));
        });
        return true;
    } catch (const DbError &) {
        return false;
    }
}
