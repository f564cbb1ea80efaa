/*
 * Fills new rows for appointments, follow-ups, activities, services and letters, and derives their
 * dependent fields before a save. A contact is read into a Terminkontakt, and the functions that
 * preset a row copy from it, so they need no contact dataset. Dates are kept as midnight values
 * and times of day as offsets from a fixed zero day; datumPlusUhrzeit joins the two again. The
 * Google steps run after a save and before a delete, on a calendar object registered in a global
 * pointer. The question for the kind of contact is registered in the same way.
 */
#include "core/records/terminregeln.h"

#include "core/common/messagesink.h"
#include "platform/app/error.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"
#include "platform/db/values.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// The zero day of time values; a function, so values made before main() can use it.
QDateTime nulltag()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

// Not owned: nothing here deletes it. Null means that no calendar is attached, and the Google
// steps then do nothing.
Kalenderabgleich *g_googleKalender = nullptr;
Kontaktartfrage g_kontaktartfrage;

// The program's own error types carry their message as a QString; any other exception has only
// what(), which is read as UTF-8.
QString terminFehlertext(const std::exception &fehler)
{
    if (const auto *db = dynamic_cast<const kalvero::db::DbError *>(&fehler))
        return db->message();
    if (const auto *plattform = dynamic_cast<const kalvero::Error *>(&fehler))
        return plattform->message();
    return QString::fromUtf8(fehler.what());
}

QDateTime mitternacht(const QDate &tag)
{
    return QDateTime(tag, QTime(0, 0));
}

// A contact's key and names on a new row of any kind.
void kontaktUebernehmen(kalvero::db::Dataset &zeile, const Terminkontakt &kontakt)
{
    zeile.setValue(u"Referenz"_s, kontakt.referenz);
    zeile.setValue(u"Kundennummer"_s, kontakt.kundennummer);
    zeile.setValue(u"Nachname"_s, kontakt.nachname);
    zeile.setValue(u"Vorname"_s, kontakt.vorname);
}

void mitarbeiterUebernehmen(kalvero::db::Dataset &zeile, const Terminkontakt &kontakt)
{
    zeile.setValue(u"Personalnummer"_s, kontakt.personalnummer);
    zeile.setValue(u"PFarbe"_s, kontakt.pfarbe);
    zeile.setValue(u"PNachname"_s, kontakt.pnachname);
    zeile.setValue(u"PVorname"_s, kontakt.pvorname);
}

} // namespace

// ---- Dates and times of day -------------------------------------------------------------------

QDateTime uhrzeitwert(const QTime &zeit)
{
    // 07:30 becomes 27000 seconds after the zero day, so 1899-12-30 07:30. An invalid QTime counts
    // as 0 seconds and gives midnight.
    return nulltag().addSecs(QTime(0, 0).secsTo(zeit));
}

// The seconds to add to a midnight. The result may exceed one day, because 1899-12-31 is taken as
// a carry past midnight and not as a real date; later dates count with their time of day only.
qint64 sekundenDesTages(const QDateTime &uhrzeit)
{
    if (!uhrzeit.isValid())
        return 0;
    // A value that carries a real date is read for its time of day only.
    if (uhrzeit.date() > nulltag().date().addDays(1))
        return QTime(0, 0).secsTo(uhrzeit.time());
    // 1899-12-31 00:05 gives 86700, which is 24 hours and 5 minutes, so an end after midnight
    // lands on the following day.
    return nulltag().secsTo(uhrzeit);
}

// The time part of datum is ignored. Without a valid date the result is invalid; without a valid
// time it is midnight of that date.
QDateTime datumPlusUhrzeit(const QDateTime &datum, const QDateTime &uhrzeit)
{
    if (!datum.isValid())
        return {};
    return mitternacht(datum.date()).addSecs(sekundenDesTages(uhrzeit));
}

// The reverse of datumPlusUhrzeit, to the minute: seconds are dropped, so 14:35:50 gives the time
// value 14:35.
std::pair<QDateTime, QDateTime> datumUndUhrzeit(const QDateTime &zeitpunkt)
{
    return { mitternacht(zeitpunkt.date()), uhrzeitwert(QTime(zeitpunkt.time().hour(), zeitpunkt.time().minute())) };
}

// Beginn and Ende are the source here, and their date and time fields are overwritten from them. A
// missing moment leaves its two fields as they are.
void terminteileSetzen(kalvero::db::Dataset &termin)
{
    const auto teile = [&](const QString &zeitpunkt, const QString &datum, const QString &uhrzeit) {
        const QDateTime wert = termin.value(zeitpunkt).toDateTime();
        if (!wert.isValid())
            return;
        const auto [tag, zeit] = datumUndUhrzeit(wert);
        termin.setValue(datum, tag);
        termin.setValue(uhrzeit, zeit);
    };
    teile(u"Beginn"_s, u"BeginnDatum"_s, u"BeginnUhrzeit"_s);
    teile(u"Ende"_s, u"EndeDatum"_s, u"EndeUhrzeit"_s);
}

// ---- The contact ------------------------------------------------------------------------------

Terminkontakt terminkontaktAus(const kalvero::db::Dataset &stamm)
{
    Terminkontakt k;
    // An empty dataset still has a current row while a contact is being appended, so only an empty
    // one in Browse state counts as having no contact. The caller then gets a default
    // Terminkontakt.
    if (!stamm.active() || (stamm.isEmpty() && stamm.state() == kalvero::db::DatasetState::Browse))
        return k;
    const auto text = [&](const QString &feld) { return stamm.value(feld).toString(); };
    k.referenz = stamm.value(u"Referenz"_s).toDouble();
    k.kundennummer = text(u"Kundennummer"_s);
    k.nachname = text(u"Nachname"_s);
    k.vorname = text(u"Vorname"_s);
    k.stundensatz = stamm.value(u"Stundensatz"_s).toDouble();
    k.personalnummer = stamm.value(u"Personalnummer"_s).toInt();
    k.pnachname = text(u"PNachname"_s);
    k.pvorname = text(u"PVorname"_s);
    k.pfarbe = stamm.value(u"PFarbe"_s).toInt();
    k.laenderkuerzel = text(u"Laenderkuerzel"_s);
    k.plz = text(u"PLZ"_s);
    k.ort = text(u"Ort"_s);
    k.strasseHausNr = text(u"StrasseHausNr"_s);
    k.adressebild = text(u"Adressebild"_s);
    k.briefanrede1 = text(u"Briefanrede1"_s);
    k.telefax = text(u"Telefax"_s);
    k.kilometer = stamm.value(u"Kilometer"_s).toInt();
    return k;
}

// Gives a text such as "D-12345 Musterstadt, Hauptstr. 1". The separators are fixed, so a contact
// without any address yields "- , ".
QString terminort(const Terminkontakt &kontakt)
{
    return kontakt.laenderkuerzel + u'-' + kontakt.plz + u' ' + kontakt.ort + u", "_s + kontakt.strasseHausNr;
}

// The closing line break lets text appended later start on its own line.
QString protokollNeu(const QDateTime &jetzt, const QString &benutzer)
{
    return u"NEU: "_s + jetzt.toString(u"dd.MM.yyyy HH:mm:ss"_s) + u' ' + benutzer + u"\r\n"_s;
}

// ---- Appointments -----------------------------------------------------------------------------

void terminVorbelegen(kalvero::db::Dataset &termin)
{
    // The UID is set before the first save, because terminVorDemSpeichern and the Google steps
    // identify the appointment by it.
    termin.setValue(u"UID"_s, kalvero::db::newGuid());
    termin.setValue(u"TerminArt"_s, terminartTermin);
    termin.setValue(u"Geburtstag"_s, false);
    // These three get the text "0", while the amounts below get the number 0.
    for (const QString &feld : { u"Artikelnummer"_s, u"Objektnummer"_s, u"ObjektReferenz"_s })
        termin.setValue(feld, u"0"_s);
    for (const QString &feld : { u"DauerStunden"_s, u"Stundensatz"_s, u"gefahrenekm"_s, u"Aufwand"_s })
        termin.setValue(feld, 0);
    termin.setValue(u"abgerechnet"_s, false);
    termin.setValue(u"AllDayEventOutlook"_s, false);
    termin.setValue(u"Shape"_s, 0);
    termin.setValue(u"Color"_s, farbeWeiss);
}

// Returned as name and value pairs, so no dataset is needed. Unlike terminVorbelegen it contains
// no UID, which has to come from elsewhere, and it also sets the staff number and the alarm
// fields.
QList<std::pair<QString, QVariant>> synchronisierterTerminVorbelegung()
{
    QList<std::pair<QString, QVariant>> werte { { u"TerminArt"_s, terminartTermin }, { u"Geburtstag"_s, false },
        { u"Artikelnummer"_s, u"0"_s }, { u"Personalnummer"_s, 0 }, { u"Shape"_s, 0 }, { u"Color"_s, farbeWeiss },
        { u"abgerechnet"_s, false }, { u"Alarm"_s, false }, { u"AlarmBefore"_s, 0 },
        { u"AllDayEventOutlook"_s, false } };
    for (const QString &feld : { u"Stundensatz"_s, u"gefahrenekm"_s, u"Aufwand"_s, u"DauerStunden"_s })
        werte.append({ feld, 0.0 });
    return werte;
}

// Needs the row still in its edit or insert state, since it sets fields and compares the start
// with its old value. An appointment for a service also carries its new start day over to that
// service.
void terminVorDemSpeichern(kalvero::db::Dataset &termin, const QDateTime &jetzt)
{
    terminteileSetzen(termin);
    termin.setValue(u"LastModificationTime"_s, jetzt);
    if (termin.value(u"TerminArt"_s).toInt() != terminartLeistung)
        return;
    const kalvero::db::Field &beginn = termin.field(u"Beginn"_s);
    const bool neu = termin.state() == kalvero::db::DatasetState::Insert;
    // An edit that leaves the start alone must not overwrite the service's follow-up date; a new
    // row has no earlier start to compare, so it always writes.
    if (!neu && beginn.value() == beginn.oldValue())
        return;
    kalvero::db::Connection &db = *termin.connection();
    // The service is found through the appointment's UID, which equals its LEISTGUID. Only the day
    // is passed on: a start on 5 May at 14:30 gives 5 May, 00:00.
    db.exec(u"UPDATE leistungen SET Wiedervorlagedatum = :datum WHERE LEISTGUID = :guid"_s,
        { { u"datum"_s, kalvero::db::toDb(mitternacht(beginn.asDateTime().date()), db.dialect()) },
            { u"guid"_s, termin.value(u"UID"_s).toString() } });
}

Kalenderabgleich *googleKalender()
{
    return g_googleKalender;
}

void setzeGoogleKalender(Kalenderabgleich *kalender)
{
    g_googleKalender = kalender;
}

namespace {

// Only plain appointments go to Google, and nothing goes back while an import writes them.
bool googleBetroffen(int terminart, bool sync, bool importaktiv)
{
    return sync && !importaktiv && terminart == terminartTermin;
}

} // namespace

// Decides only and calls nothing, so the choice can be checked without a calendar. An empty id
// means that Google does not know the appointment yet.
Googleschritt googleNachDemSpeichern(
    int terminart, const QString &gespeicherteGoogleId, bool sync, bool importaktiv)
{
    if (!googleBetroffen(terminart, sync, importaktiv))
        return Googleschritt::Keiner;
    return gespeicherteGoogleId.isEmpty() ? Googleschritt::Neu : Googleschritt::Aktualisieren;
}

QString gespeicherteGoogleId(kalvero::db::Connection &db, const QString &uid)
{
    return db.scalar(u"SELECT GoogleID FROM TermineNeu WHERE UID = :uid"_s, { { u"uid"_s, uid } }).toString();
}

// Opens the dataset when needed and leaves it open on its first row. Without a settings row the
// sync counts as off.
bool googleSyncEingeschaltet(kalvero::db::Dataset &googleSettings)
{
    if (!googleSettings.active())
        googleSettings.open();
    if (googleSettings.isEmpty())
        return false;
    googleSettings.first();
    return googleSettings.value(u"GoogleSync"_s).toBool();
}

void googleNachDemSpeichernAusfuehren(kalvero::db::Dataset &termin, bool sync, bool importaktiv)
{
    Kalenderabgleich *kalender = googleKalender();
    const int art = termin.value(u"TerminArt"_s).toInt();
    if (!kalender || !googleBetroffen(art, sync, importaktiv))
        return;
    const QString uid = termin.value(u"UID"_s).toString();
    // The row is already saved at this point, so a failure is reported and not thrown on. The id
    // lookup is inside the try as well, as it can fail in the same way.
    try {
        const QString id = gespeicherteGoogleId(*termin.connection(), uid);
        if (googleNachDemSpeichern(art, id, sync, importaktiv) == Googleschritt::Neu)
            kalender->neuerTermin(uid);
        else
            kalender->terminAktualisieren(id);
    } catch (const std::exception &fehler) {
        meldungen().error(u"Der Termin wurde gespeichert, konnte aber nicht an den Google Kalender "
                          u"übertragen werden:\n"_s
            + terminFehlertext(fehler));
    }
}

// Must run while the row still exists, because both the id and the UID are read from it.
// Exceptions are not caught here, so they reach the caller before the delete.
void googleVorDemLoeschen(kalvero::db::Dataset &termin, bool sync)
{
    Kalenderabgleich *kalender = googleKalender();
    if (!kalender || !sync)
        return;
    QString id = termin.value(u"GoogleID"_s).toString();
    // The loaded row may not hold the id although the table does, so the table is asked before the
    // Google entry is left alone.
    if (id.isEmpty())
        id = gespeicherteGoogleId(*termin.connection(), termin.value(u"UID"_s).toString());
    if (!id.isEmpty())
        kalender->terminLoeschen(id);
}

// ---- Follow-ups -------------------------------------------------------------------------------

QString wiedervorlageBetreff(const QString &kundennummer, const QString &vorname, const QString &nachname)
{
    return u"WV: "_s + kundennummer + u' ' + vorname.trimmed() + u' ' + nachname;
}

// Sets only the start, tomorrow at 07:00. The end and the joined Beginn and Ende come from
// wiedervorlageVorDemSpeichern, which has to run before the row is written.
void wiedervorlageVorbelegen(
    kalvero::db::Dataset &wv, const Terminkontakt &kontakt, const QDateTime &jetzt, const QString &benutzer)
{
    wv.setValue(u"UID"_s, kalvero::db::newGuid());
    kontaktUebernehmen(wv, kontakt);
    wv.setValue(u"Stundensatz"_s, kontakt.stundensatz);
    for (const QString &feld : { u"ObjektReferenz"_s, u"Objektnummer"_s, u"Artikelnummer"_s })
        wv.setValue(feld, u"0"_s);
    wv.setValue(u"TerminArt"_s, terminartWiedervorlage);
    wv.setValue(u"Shape"_s, 0);
    wv.setValue(u"Color"_s, farbeWiedervorlage);
    wv.setValue(u"AllDayEventOutlook"_s, false);
    wv.setValue(u"Alarm"_s, true);
    wv.setValue(u"AlarmBefore"_s, 15);
    wv.setValue(u"BeginnDatum"_s, mitternacht(jetzt.date().addDays(1)));
    wv.setValue(u"BeginnUhrzeit"_s, uhrzeitwert(QTime(7, 0)));
    wv.setValue(u"Betreff"_s, wiedervorlageBetreff(kontakt.kundennummer, kontakt.vorname, kontakt.nachname));
    wv.setValue(u"Location"_s, terminort(kontakt));
    mitarbeiterUebernehmen(wv, kontakt);
    wv.setValue(u"abgerechnet"_s, false);
    for (const QString &feld : { u"gefahrenekm"_s, u"Aufwand"_s, u"DauerStunden"_s })
        wv.setValue(feld, 0);
    wv.setValue(u"Protokoll"_s, protokollNeu(jetzt, benutzer));
}

// Works in the opposite direction to terminteileSetzen: the separate date and time fields are the
// source, and Beginn and Ende are built from them.
void wiedervorlageVorDemSpeichern(kalvero::db::Dataset &wv, const QDateTime &jetzt)
{
    // The defaults come first, since everything below is computed from these two fields. They
    // apply only to fields left empty: 07:30 and the day of the save.
    if (wv.field(u"BeginnUhrzeit"_s).isNull())
        wv.setValue(u"BeginnUhrzeit"_s, uhrzeitwert(QTime(7, 30)));
    if (wv.field(u"BeginnDatum"_s).isNull())
        wv.setValue(u"BeginnDatum"_s, mitternacht(jetzt.date()));
    const QDateTime datum = wv.value(u"BeginnDatum"_s).toDateTime();
    const QDateTime uhrzeit = wv.value(u"BeginnUhrzeit"_s).toDateTime();
    // Not wrapped at midnight: a start at 23:50 gives 24:05 as an offset, so Ende falls on the
    // next day at 00:05 while EndeDatum keeps the start day.
    const QDateTime endeUhrzeit = nulltag().addSecs(sekundenDesTages(uhrzeit) + 15 * 60);
    wv.setValue(u"Beginn"_s, datumPlusUhrzeit(datum, uhrzeit));
    wv.setValue(u"EndeDatum"_s, datum);
    wv.setValue(u"EndeUhrzeit"_s, endeUhrzeit);
    wv.setValue(u"Ende"_s, datumPlusUhrzeit(datum, endeUhrzeit));
    // Rebuilt from the row's own names at every save, so a subject typed by hand is replaced.
    wv.setValue(u"Betreff"_s,
        wiedervorlageBetreff(wv.value(u"Kundennummer"_s).toString(), wv.value(u"Vorname"_s).toString(),
            wv.value(u"Nachname"_s).toString()));
    wv.setValue(u"LastModificationTime"_s, jetzt);
}

// ---- Activities -------------------------------------------------------------------------------

QList<Kontaktartdauer> kontaktartenLesen(kalvero::db::Connection &db)
{
    using kalvero::db::ColumnType;
    QList<Kontaktartdauer> arten;
    QSqlQuery q = db.exec(u"SELECT Kontaktart, GBeginn, GEnde FROM Kontaktarten ORDER BY Kontaktart"_s);
    while (q.next())
        arten.append(
            { q.value(0).toString(), kalvero::db::fromDb(q.value(1), ColumnType::DateTime).toDateTime(),
                kalvero::db::fromDb(q.value(2), ColumnType::DateTime).toDateTime() });
    return arten;
}

const Kontaktartfrage &kontaktartfrage()
{
    return g_kontaktartfrage;
}

void setzeKontaktartfrage(Kontaktartfrage frage)
{
    g_kontaktartfrage = std::move(frage);
}

// Presets the row in two stages: one hour from the current full hour, then the length of the
// contact kind the user picks. The question is asked in the middle, after the first fields are
// already set.
void aktivitaetVorbelegen(kalvero::db::Dataset &gespr, const Terminkontakt &kontakt, const QDateTime &jetzt,
    const QString &benutzer, double beraterStundensatz, const QList<Kontaktartdauer> &kontaktarten,
    const Kontaktartfrage &frage)
{
    gespr.setValue(u"UID"_s, kalvero::db::newGuid());
    kontaktUebernehmen(gespr, kontakt);
    gespr.setValue(u"TerminArt"_s, terminartAktivitaet);

    // The last start of a day that still leaves a whole hour before midnight is 22:00.
    const int stunde = std::min(jetzt.time().hour(), 22);
    const QDateTime beginnUhrzeit = uhrzeitwert(QTime(stunde, 0));
    gespr.setValue(u"BeginnDatum"_s, mitternacht(jetzt.date()));
    gespr.setValue(u"BeginnUhrzeit"_s, beginnUhrzeit);
    gespr.setValue(u"EndeDatum"_s, mitternacht(jetzt.date()));
    gespr.setValue(u"EndeUhrzeit"_s, uhrzeitwert(QTime(stunde + 1, 0)));

    QStringList namen;
    for (const Kontaktartdauer &art : kontaktarten)
        namen.append(art.kontaktart);
    const std::optional<QString> gewaehlt = frage ? frage(namen) : std::nullopt;
    // No question registered and a cancelled question both end here. The call must not return,
    // because the loop below dereferences gewaehlt.
    if (!gewaehlt)
        kalvero::db::abort();
    // Takes the first entry with the chosen name. If none matches, Kontaktart stays unset and the
    // one-hour end remains.
    for (const Kontaktartdauer &art : kontaktarten) {
        if (art.kontaktart != *gewaehlt)
            continue;
        gespr.setValue(u"Kontaktart"_s, art.kontaktart);
        // Only the distance between the two times counts: 01:00 to 02:30 is 5400 seconds, so a
        // start at 14:00 ends at 15:30.
        gespr.setValue(u"EndeUhrzeit"_s, beginnUhrzeit.addSecs(art.gBeginn.secsTo(art.gEnde)));
        break;
    }

    gespr.setValue(u"Stundensatz"_s, beraterStundensatz);
    // The contact's own rate wins; 0 means none is agreed, and the adviser's rate is used.
    gespr.setValue(
        u"StundensatzKunde"_s, kontakt.stundensatz != 0 ? kontakt.stundensatz : beraterStundensatz);
    mitarbeiterUebernehmen(gespr, kontakt);
    for (const QString &feld :
        { u"Erloes"_s, u"gefahreneKM"_s, u"DauerStunden"_s, u"Aufwand"_s, u"Abschlussreferenz"_s })
        gespr.setValue(feld, 0);
    gespr.setValue(u"Color"_s, farbeAktivitaet);
    gespr.setValue(u"Shape"_s, 0);
    gespr.setValue(u"abgerechnet"_s, false);
    gespr.setValue(u"Protokoll"_s, protokollNeu(jetzt, benutzer));
}

// ---- Services and letters ---------------------------------------------------------------------

void leistungVorbelegen(kalvero::db::Dataset &leistung, const Terminkontakt &kontakt, const QDate &heute)
{
    // An appointment for this service carries the same value as its UID; terminVorDemSpeichern
    // relies on that match.
    leistung.setValue(u"LEISTGUID"_s, kalvero::db::newGuid());
    kontaktUebernehmen(leistung, kontakt);
    leistung.setValue(u"Status"_s, u"5) fragen"_s);
    leistung.setValue(u"Statusdatum"_s, mitternacht(heute));
    leistung.setValue(u"Volumen"_s, 0);
    leistung.setValue(u"TerminArt"_s, terminartLeistung);
}

void briefVorbelegen(kalvero::db::Dataset &brief, const Terminkontakt &kontakt, const QDate &heute)
{
    brief.setValue(u"Referenz"_s, kontakt.referenz);
    brief.setValue(u"AdresseBild"_s, kontakt.adressebild);
    brief.setValue(u"Anrede"_s, kontakt.briefanrede1);
    brief.setValue(u"Reserve3"_s, kontakt.telefax);
    // Datum holds formatted text, whereas Anlagedatum below holds a real date value.
    brief.setValue(u"Datum"_s, heute.toString(u"dd.MM.yyyy"_s));
    brief.setValue(u"Anlagedatum"_s, mitternacht(heute));
}

// ---- Small tables -----------------------------------------------------------------------------

void googleSettingsVorbelegen(kalvero::db::Dataset &settings)
{
    settings.setValue(u"GoogleAppKey"_s, u"Kalvero"_s);
    settings.setValue(u"GoogleSync"_s, true);
}

// The two times stand for a length of one hour; aktivitaetVorbelegen uses their difference, not
// the times themselves.
void kontaktartVorbelegen(kalvero::db::Dataset &kontaktart)
{
    kontaktart.setValue(u"GBeginn"_s, uhrzeitwert(QTime(1, 0)));
    kontaktart.setValue(u"GEnde"_s, uhrzeitwert(QTime(2, 0)));
}

QString berichtsnameOhneEndung(const QString &berichtsname)
{
    // remove() changes the string in place, hence the copy. Case matters, so "Liste.fr3" becomes
    // "Liste" but "Liste.FR3" stays.
    return QString(berichtsname).remove(u".fr3"_s, Qt::CaseSensitive);
}

QString vermittlertext(const QString &vorname, const QString &nachname, const QString &nummer0,
    const QString &nummer1, const QString &nummer2)
{
    // All five values go into one arg() call, so a name that itself contains "%3" is not filled in
    // by a later value.
    return u"Vermittler: %1 %2 (%3 %4 %5)"_s.arg(vorname, nachname, nummer0, nummer1, nummer2);
}
