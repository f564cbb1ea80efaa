/*
 * Applies the rules of one appointment row directly to its dataset: functions read fields by name,
 * compute, and write the results back to the same row. The save rule neither opens an edit nor
 * posts, while assigning a contact and changing the kind open an edit on a browsing row and leave
 * the posting to the caller. Only the Outlook transfer posts by itself, because it needs the saved
 * row before it can store a new item's id. The weekend and postponement functions are plain date
 * arithmetic on a rule struct kept in the settings.
 */
#include "correspondence/einzelterminregeln.h"

#include "core/common/einstellungsini.h"
#include "core/common/messagesink.h"
#include "core/records/terminregeln.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

using namespace Qt::StringLiterals;

namespace {

// Empty parts keep their separator, so a missing part in the middle leaves two blanks and a
// missing last part a trailing one.
QString inBlanksVerbunden(const QStringList &teile)
{
    return teile.join(u' ');
}

} // namespace

// The steps build on each other: the all-day values must be set before Beginn and Ende are
// combined from them, and the end must be corrected before the duration and the two amounts are
// derived from it.
void einzelterminSpeicherregel(kalvero::db::Dataset &termin, const QDateTime &jetzt)
{
    if (termin.value(u"AllDayEventOutlook"_s).toBool()) {
        const QDateTime beginnDatum = termin.value(u"BeginnDatum"_s).toDateTime();
        if (termin.value(u"EndeDatum"_s).toDateTime() < beginnDatum)
            termin.setValue(u"EndeDatum"_s, beginnDatum);
        // Both times become midnight, so an all-day row on one day has a duration of 0 hours, and
        // one from Monday to Tuesday has 24.
        termin.setValue(u"BeginnUhrzeit"_s, uhrzeitwert(QTime(0, 0)));
        termin.setValue(u"EndeUhrzeit"_s, uhrzeitwert(QTime(0, 0)));
    }
    const QDateTime beginn = datumPlusUhrzeit(
        termin.value(u"BeginnDatum"_s).toDateTime(), termin.value(u"BeginnUhrzeit"_s).toDateTime());
    QDateTime ende = datumPlusUhrzeit(
        termin.value(u"EndeDatum"_s).toDateTime(), termin.value(u"EndeUhrzeit"_s).toDateTime());
    // Strictly less: an end equal to the start stays and gives a duration of 0. A start at 23:30
    // with an end at 22:00 the same day becomes 00:30 on the next day, which is why the end's date
    // part is rewritten along with its time.
    if (ende < beginn) {
        ende = beginn.addSecs(60 * 60);
        termin.setValue(u"EndeDatum"_s, QDateTime(ende.date(), QTime(0, 0)));
        termin.setValue(u"EndeUhrzeit"_s, uhrzeitwert(ende.time()));
    }
    termin.setValue(u"Beginn"_s, beginn);
    termin.setValue(u"Ende"_s, ende);
    // Dividing by 3600.0 keeps fractions, so 90 minutes give 1.5. A start or end that is not valid
    // counts as 0 hours, which also makes both amounts below 0.
    const double dauer = beginn.isValid() && ende.isValid() ? beginn.secsTo(ende) / 3600.0 : 0.0;
    termin.setValue(u"DauerStunden"_s, dauer);
    if (termin.value(u"TerminNotiz"_s).toString().isEmpty())
        termin.setValue(u"TerminNotiz"_s, u" "_s);
    termin.setValue(u"Aufwand"_s, dauer * termin.value(u"Stundensatz"_s).toDouble());
    termin.setValue(u"Erloes"_s, dauer * termin.value(u"StundensatzKunde"_s).toDouble());
    termin.setValue(u"LastModificationTime"_s, jetzt);
}

Wochenendregel wochenendregelLesen(const Einstellungsini &ini)
{
    // The values fill the struct by position. All three members are bool, so a changed order would
    // still compile and silently swap the settings.
    return { ini.lesen(einstellung::wvSamstag()), ini.lesen(einstellung::wvSonntag()),
        ini.lesen(einstellung::wvVordatieren()) };
}

void wochenendregelSchreiben(Einstellungsini &ini, const Wochenendregel &regel)
{
    ini.schreiben(einstellung::wvSamstag(), regel.samstag);
    ini.schreiben(einstellung::wvSonntag(), regel.sonntag);
    ini.schreiben(einstellung::wvVordatieren(), regel.vordatieren);
}

QDate wochenendeAnwenden(const QDate &datum, const Wochenendregel &regel)
{
    // An invalid date has day of week 0 and falls to the default, so it comes back unchanged.
    switch (datum.dayOfWeek()) {
    case Qt::Saturday:
        // From Saturday, 2 days forward is Monday and 1 back is Friday.
        return regel.samstag ? datum : datum.addDays(regel.vordatieren ? 2 : -1);
    case Qt::Sunday:
        // From Sunday, 1 day forward is Monday and 2 back is Friday; going back passes over
        // Saturday even when Saturdays are allowed.
        return regel.sonntag ? datum : datum.addDays(regel.vordatieren ? 1 : -2);
    default:
        return datum;
    }
}

const QList<Verschiebeschritt> &verschiebeschritte()
{
    // The steps are fixed numbers of days, not calendar months: 30 days after 31 January is 2
    // March in a common year. The list is built on the first call and lives on, so the returned
    // reference stays valid.
    static const QList<Verschiebeschritt> schritte { { u"+ 1 Tag"_s, 1 }, { u"+ 3 Tage"_s, 3 },
        { u"+ 1 Woche"_s, 7 }, { u"+ 1 Monat"_s, 30 }, { u"+ 1/4 Jahr"_s, 92 }, { u"+ 1/2 Jahr"_s, 183 },
        { u"+ 1 Jahr"_s, 364 } };
    return schritte;
}

QDate verschoben(const QDate &beginn, int tage, const Wochenendregel &regel)
{
    return wochenendeAnwenden(beginn.addDays(tage), regel);
}

QString terminartText(int terminart)
{
    // The position in the list is the kind's number, so a text must not be moved or inserted in
    // between. A number outside the list gives an empty text.
    static const QStringList texte { u"Termin"_s, u"Wiedervorlage"_s, u"Aktivität"_s, u"nicht belegt"_s,
        u"Feiertag"_s, u"WV-Akquisition"_s, u"Geburtstag"_s };
    return texte.value(terminart);
}

Terminsteuerung terminsteuerung(int terminart, bool ganztaegig, double referenz)
{
    Terminsteuerung s;
    const bool gesperrt = terminart == terminartFeiertag || terminart == terminartLeistung
        || terminart == terminartGeburtstag;
    const bool bearbeitbar = terminart == terminartTermin || terminart == terminartWiedervorlage
        || terminart == terminartAktivitaet;
    // Kind 3 and unknown kinds keep the controls as they were set up: enabled.
    s.eingabenAktiv = !gesperrt;
    // The all-day flag closes the times only for the three editable kinds; other kinds that are
    // not locked keep them open.
    s.uhrzeitenAktiv = !gesperrt && !(bearbeitbar && ganztaegig);
    s.kontaktartSichtbar = terminart == terminartAktivitaet;
    s.kalenderanzeigeSichtbar = terminart == terminartNichtBelegt;
    s.outlookAktiv = terminart == terminartTermin;
    s.artText = terminartText(terminart);
    // A key of 0 stands for no contact, the value kontaktZuordnen writes when its search finds
    // nothing.
    const bool mitKontakt = referenz > 0;
    if (terminart == terminartTermin && mitKontakt) {
        s.aktSichtbar = true;
        s.wvSichtbar = true;
    }
    // Postponing is offered with or without a contact, but aktSichtbar needs one, and wvSichtbar
    // stays false for a row that is already a follow-up.
    if (terminart == terminartWiedervorlage) {
        s.verschiebungSichtbar = true;
        s.aktSichtbar = mitKontakt;
    }
    return s;
}

QString kontaktzeile(kalvero::db::Dataset &termin)
{
    return inBlanksVerbunden(
        { termin.field(u"Referenz"_s).asString(), termin.value(u"Kundennummer"_s).toString(),
            termin.value(u"Nachname"_s).toString(), termin.value(u"Vorname"_s).toString() });
}

QString mitarbeiterzeile(kalvero::db::Dataset &termin)
{
    return inBlanksVerbunden({ termin.field(u"Personalnummer"_s).asString(),
        termin.value(u"PNachname"_s).toString(), termin.value(u"PVorname"_s).toString() });
}

bool kontaktZuordnen(kalvero::db::Dataset &termin, double referenz)
{
    kalvero::db::QueryDataset kontakt(termin.connection());
    kontakt.setSql(u"SELECT * FROM stamm WHERE Referenz = :referenz"_s);
    kontakt.setParam(u"referenz"_s, referenz);
    kontakt.open();
    // A row being inserted is already writable and must stay in that state, so only a browsing row
    // is switched. This happens before the result is checked, so the row is in edit even when
    // false is returned.
    if (termin.state() == kalvero::db::DatasetState::Browse)
        termin.edit();
    if (kontakt.isEmpty()) {
        meldungen().warning(u"Es wurde kein gültiger Kontakt ausgewählt"_s);
        termin.setValue(u"Kundennummer"_s, QString());
        termin.setValue(u"Referenz"_s, 0);
        return false;
    }
    const Terminkontakt k = terminkontaktAus(kontakt);
    termin.setValue(u"Referenz"_s, k.referenz);
    termin.setValue(u"Kundennummer"_s, k.kundennummer);
    termin.setValue(u"Nachname"_s, k.nachname);
    termin.setValue(u"Vorname"_s, k.vorname);
    termin.setValue(u"Location"_s, terminort(k));
    // Aufwand is not recalculated here; it follows the new rate when the save rule runs.
    termin.setValue(u"Stundensatz"_s, k.stundensatz);
    termin.setValue(u"gefahrenekm"_s, k.kilometer * 2);
    // A subject already entered is kept. Trimming removes the blank left over when one of the
    // names is missing.
    if (termin.value(u"Betreff"_s).toString().isEmpty())
        termin.setValue(u"Betreff"_s, (k.vorname + u' ' + k.nachname).trimmed());
    return true;
}

void terminUmwidmen(kalvero::db::Dataset &termin, int terminart)
{
    if (termin.state() == kalvero::db::DatasetState::Browse)
        termin.edit();
    termin.setValue(u"TerminArt"_s, terminart);
    // Any kind other than an activity gets the follow-up colour.
    termin.setValue(u"Color"_s, terminart == terminartAktivitaet ? farbeAktivitaet : farbeWiedervorlage);
}

namespace {

// The pointer does not own its calendar, so it must be reset before the registered object is
// destroyed.
Outlookkalender *g_outlookKalender = nullptr;

} // namespace

QColor farbeAusWindows(int wert)
{
    // 0xFF8000 gives red 0, green 128 and blue 255; bits above the lowest 24 are ignored.
    return QColor(wert & 0xff, (wert >> 8) & 0xff, (wert >> 16) & 0xff);
}

int farbeNachWindows(const QColor &farbe)
{
    return farbe.red() | (farbe.green() << 8) | (farbe.blue() << 16);
}

Outlooktermin outlookterminAus(const kalvero::db::Dataset &termin)
{
    // Filled by position, so the order must match the members of Outlooktermin. Beginn and Ende
    // are the combined values the save rule writes, not the separate date and time parts.
    return { termin.value(u"Beginn"_s).toDateTime(), termin.value(u"Ende"_s).toDateTime(),
        termin.value(u"Betreff"_s).toString(), termin.value(u"TerminNotiz"_s).toString(),
        termin.value(u"AllDayEventOutlook"_s).toBool(), termin.value(u"Location"_s).toString(),
        termin.value(u"Alarm"_s).toBool(), termin.value(u"AlarmBefore"_s).toInt() };
}

Outlookkalender *outlookKalender()
{
    return g_outlookKalender;
}

void setzeOutlookKalender(Outlookkalender *kalender)
{
    g_outlookKalender = kalender;
}

void outlookUebertragen(kalvero::db::Dataset &termin, Outlookkalender &kalender)
{
    // The row is saved before the transfer, so it stays saved even if the calendar throws; in that
    // case no id is written.
    termin.post();
    const QString bisher = termin.value(u"GUIDOutlook"_s).toString();
    const QString id = kalender.terminUebertragen(bisher, outlookterminAus(termin));
    // A row that already has an id keeps its id and Quelle; only a newly added item needs the
    // second edit and post.
    if (bisher.isEmpty()) {
        termin.edit();
        termin.setValue(u"Quelle"_s, u"MSOutlook"_s);
        termin.setValue(u"GUIDOutlook"_s, id.left(250));
        termin.post();
    }
}
