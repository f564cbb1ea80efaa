/*
 * Moves finished calls from the monitor's table into the journal and computes what a journal row
 * stores and how it is coloured. The functions keep no state except the one dial routine, which
 * setzeWaehlauftrag stores and SendTapiData calls. On saving, the values build on each other:
 * start and end give the duration, the duration gives the minutes, and the minutes with the hourly
 * rate give the cost.
 */
#include "correspondence/anrufe/anrufregeln.h"

#include "core/records/terminregeln.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::Dataset;

namespace {

Waehlauftrag &waehlauftragAblage()
{
    static Waehlauftrag auftrag;
    return auftrag;
}

} // namespace

QString anrufArtText(int anruftyp)
{
    switch (anruftyp) {
    case anrufEingehend:
        return u"<-- eingehend"_s;
    case anrufVerpasst:
        return u"<-- verpasst"_s;
    case anrufNichtErreicht:
        return u"--> nicht erreicht"_s;
    case anrufAusgehend:
        return u"--> ausgehend"_s;
    default:
        return {};
    }
}

int anrufeUebernehmen(Connection &db)
{
    if (db.scalar(u"SELECT COUNT(*) FROM AnrufProtokoll"_s).toInt() == 0)
        return 0;
    int kopiert = 0;
    db.transaction([&] {
        // A row taken over before keeps its journal row (with the user's note); copying it again
        // would break the key and with it every later take-over.
        kopiert = db.execCount(u"INSERT INTO FritzBoxAnrufe (ID, AnrufTyp, Rufnummer, Datum, bis, Dauer, "
                               u"Teilnehmer, Kundennummer,"
                               " Nebenstelle, APID, erstellt)"
                               " SELECT a.ID, a.AnrufArt, a.Telefonnummer, a.AnrufBeginn, a.AnrufEnde, "
                               "a.AnrufDauer, a.Teilnehmer,"
                               " a.Kundennummer, a.MSN, a.APID, a.DatumUhrzeit FROM AnrufProtokoll a"
                               " WHERE NOT EXISTS (SELECT 1 FROM FritzBoxAnrufe f WHERE f.ID = a.ID)"_s);
        // Deletes by what the journal holds, not by what was there at the start, so a row that was
        // not copied is kept.
        db.exec(u"DELETE FROM AnrufProtokoll WHERE ID IN (SELECT ID FROM FritzBoxAnrufe)"_s);
    });
    return kopiert;
}

QString journalAbfrage(int anzahl)
{
    const QString alle = u"SELECT * FROM FritzBoxAnrufe ORDER BY Datum DESC"_s;
    return anzahl > 0 ? alle + u" LIMIT %1"_s.arg(anzahl) : alle;
}

QDateTime anrufDauer(const QDateTime &datum, const QDateTime &bis, const QDateTime &bisherigeDauer)
{
    if (!datum.isValid() || !bis.isValid() || datum >= bis)
        return bisherigeDauer;
    // Counting seconds between full timestamps carries a call over midnight: 23:50 to 00:10 gives
    // 00:20.
    return uhrzeitwert(QTime(0, 0)).addSecs(datum.secsTo(bis));
}

int anrufMinuten(const QDateTime &dauer)
{
    if (!dauer.isValid())
        return 0;
    // Only the time of day counts: 00:03:59 gives 3 minutes, and a duration of 25 hours gives 60.
    const QTime zeit = dauer.time();
    return zeit.hour() * 60 + zeit.minute();
}

double anrufKosten(int minuten, double stundensatz)
{
    return minuten * (stundensatz / 60.0);
}

void journalzeileVorbelegen(Dataset &zeile)
{
    zeile.setValue(u"ID"_s, kalvero::db::newGuid());
    zeile.setValue(u"abrechnen"_s, true);
}

void journalzeileVorDemSpeichern(Dataset &zeile, const QDateTime &jetzt, double stundensatz)
{
    zeile.setValue(u"geaendert"_s, jetzt);
    const QDateTime datum = zeile.value(u"Datum"_s).toDateTime();
    const QDateTime dauer
        = anrufDauer(datum, zeile.value(u"bis"_s).toDateTime(), zeile.value(u"Dauer"_s).toDateTime());
    // Without a valid duration the field keeps its content, while minutes and cost below become 0.
    if (dauer.isValid())
        zeile.setValue(u"Dauer"_s, dauer);
    const int minuten = anrufMinuten(dauer);
    zeile.setValue(u"DauerMinuten"_s, minuten);
    if (datum.isValid()) {
        const QDate tag = datum.date();
        // The month is stored as its first day at midnight, so all calls of one month share one
        // value.
        zeile.setValue(u"MonatJahr"_s, QDateTime(QDate(tag.year(), tag.month(), 1), QTime(0, 0)));
        zeile.setValue(u"DatumKurz"_s, QDateTime(tag, QTime(0, 0)));
        zeile.setValue(u"Jahr"_s, tag.year());
        zeile.setValue(u"Monat"_s, tag.month());
        zeile.setValue(u"Tag"_s, tag.day());
    }
    zeile.setValue(u"Stundensatz"_s, stundensatz);
    zeile.setValue(u"Kosten"_s, anrufKosten(minuten, stundensatz));
}

int anruftypFarbe(int anruftyp)
{
    switch (anruftyp) {
    case anrufEingehend:
        return farbeEingehend;
    case anrufVerpasst:
        return farbeVerpasst;
    case anrufNichtErreicht:
        return farbeAusgehend;
    default:
        return 0;
    }
}

int minutenFarbe(int minuten, bool abrechnen)
{
    if (!abrechnen)
        return 0;
    // The limits are tested from the highest down, so the first match wins: 10 minutes are long, 5
    // to 9 medium, 2 to 4 short, and 1 stays unpainted.
    if (minuten > 9)
        return farbeMinutenLang;
    if (minuten > 4)
        return farbeMinutenMittel;
    if (minuten > 1)
        return farbeMinutenKurz;
    return 0;
}

int kontaktfeldFarbe(const QString &wert)
{
    return wert.isEmpty() ? farbeOhneKontakt : 0;
}

void setzeWaehlauftrag(Waehlauftrag auftrag)
{
    waehlauftragAblage() = std::move(auftrag);
}

bool SendTapiData(const QString &Kundennummer, const QString &Rufnummer)
{
    const Waehlauftrag &auftrag = waehlauftragAblage();
    // Calling an empty std::function would throw, so the test comes first and a missing routine
    // gives false.
    return auftrag && auftrag(Kundennummer, Rufnummer);
}
