/*
 * Finds the appointments whose reminder is due, turns one into an HTML message and carries out
 * what the user picks from it. Rows are read by faelligeErinnerungen and formatted by
 * erinnerungHtml, whose links begin with a four-letter code; linkAuswerten splits a clicked link
 * back into action and key. Ending or postponing a reminder changes Alarm or AlarmBefore in
 * TermineNeu, the columns the due query tests, so the effect shows at its next run. The prefixes,
 * the column order and the sign of AlarmBefore must therefore stay in step across these functions.
 */
#include "core/reminders/erinnerungsregeln.h"

#include "platform/db/connection.h"
#include "platform/db/values.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;
using kalvero::db::ColumnType;

namespace {

// The alarm moment Beginn − AlarmBefore minutes, in each engine's date arithmetic. The due keys
// come from the index on (Alarm, Beginn, AlarmBefore, UID) alone, so the many standing alarms
// ahead that are not due yet are never read as rows.
const QString faelligSqlite
    = u" FROM TermineNeu WHERE UID IN (SELECT UID FROM TermineNeu WHERE Alarm = TRUE"
      " AND Beginn > :grenze AND datetime(Beginn, (-AlarmBefore) || ' minutes') <= :jetzt)"_s;
// With Beginn 10:00 an AlarmBefore of 15 is due from 09:45. A negative value puts the alarm after
// the start: -30 means 10:30, which erinnerungverschieben relies on.
const QString faelligPostgres
    = u" FROM TermineNeu WHERE UID IN (SELECT UID FROM TermineNeu WHERE Alarm = TRUE"
      " AND Beginn > :grenze AND Beginn - AlarmBefore * INTERVAL '1 minute' <= :jetzt)"_s;

// The names must match the placeholders in both SQL variants. Appointments that began 90 days ago
// or earlier are no longer reported, even with Alarm still set.
QVariantMap faelligParameter(kalvero::db::Connection &db, const QDateTime &jetzt)
{
    return { { u"jetzt"_s, kalvero::db::toDb(jetzt, db.dialect()) },
        { u"grenze"_s, kalvero::db::toDb(jetzt.addDays(-90), db.dialect()) } };
}

QString faelligBedingung(kalvero::db::Connection &db)
{
    return db.pick(faelligSqlite, faelligPostgres);
}

QString schriftstueck(const QString &groesse, const QString &text)
{
    return u"<FONT size=\"%1\">%2</FONT>"_s.arg(groesse, text);
}

QString link(const QString &art, const QString &uid, const QString &farbe, const QString &text)
{
    // One arg() call with all four texts replaces the places in a single pass. With chained calls
    // a "%3" inside the uid would be taken for a placeholder.
    return u"<BR><P align=\"right\"><A href=\"%1%2\"><FONT size=\"9\" color=\"%3\">%4<FONT></A></P>"_s.arg(
        art, uid.toHtmlEscaped(), farbe, text);
}

} // namespace

QList<Erinnerung> faelligeErinnerungen(kalvero::db::Connection &db, const QDateTime &jetzt)
{
    QSqlQuery q = db.exec(u"SELECT UID, Beginn, Ende, Betreff, TerminNotiz, Referenz, Kundennummer, Nachname,"
                          " Personalnummer, PNachname, PVorname"_s
            + faelligBedingung(db) + u" ORDER BY Beginn"_s,
        faelligParameter(db, jetzt));
    QList<Erinnerung> liste;
    while (q.next()) {
        const auto zeit = [&](int spalte) {
            return kalvero::db::fromDb(q.value(spalte), ColumnType::DateTime).toDateTime();
        };
        // Columns are read by number, so the order of the SELECT list and of these values has to
        // change together.
        liste.append({ q.value(0).toString(), zeit(1), zeit(2), q.value(3).toString(), q.value(4).toString(),
            q.value(5).toDouble(), q.value(6).toString(), q.value(7).toString(), q.value(8).toInt(),
            q.value(9).toString(), q.value(10).toString() });
    }
    return liste;
}

QString erinnerungHtml(const Erinnerung &e, const QDate &heute)
{
    QString html = u"<B>"_s
        + schriftstueck(
            u"14"_s, e.beginn.toString(u"dd.MM.yyyy     HH:mm"_s) + u" bis "_s + e.ende.toString(u"HH:mm"_s))
        + u"</B><BR>"_s;
    html += u"<B>"_s + schriftstueck(u"12"_s, e.betreff.toHtmlEscaped()) + u"</B><BR><HR>"_s;
    // A note of blanks only is left out. The text is cut to 255 characters before escaping, so the
    // cut cannot split an HTML entity.
    if (!e.notiz.trimmed().isEmpty())
        html += u"<BR>"_s + schriftstueck(u"8"_s, e.notiz.left(255).toHtmlEscaped()) + u"<BR><HR>"_s;
    // A referenz of 0 stands for an appointment without a contact, which gets no contact block.
    if (e.referenz != 0) {
        html += schriftstueck(u"7"_s, u"betrifft Kontakt: "_s);
        html += u"<BR><FONT size=\"9\"><A href=\"KDNR%1\">%2</A> </FONT><BR><HR>"_s.arg(
            kalvero::db::formatKey(e.referenz), (e.kundennummer + u' ' + e.nachname).toHtmlEscaped());
    }
    if (e.personalnummer > 0) {
        html += schriftstueck(u"7"_s, u"betrifft Mitarbeiter: "_s);
        html += u"<BR><FONT size=\"9\">%1 </FONT><BR><HR>"_s.arg(
            (QString::number(e.personalnummer) + u' ' + (e.pvorname + u' ' + e.pnachname).trimmed())
                .toHtmlEscaped());
    }
    html += link(u"EDIT"_s, e.uid, u"#CC3300"_s, u"Termin bearbeiten"_s);
    // Postponing is offered only for appointments after midnight 14 days ago. With heute
    // 15.03.2026, one from 01.03.2026 09:00 still has the link. Older ones, which the query
    // returns for up to 90 days, can only be edited or ended.
    if (e.beginn > QDateTime(heute.addDays(-14), QTime(0, 0)))
        html += link(u"LATE"_s, e.uid, u"#008040"_s, u"später erneut erinnern"_s);
    html += link(u"GUID"_s, e.uid, u"#000000"_s, u"nicht mehr an diesen Termin erinnern"_s);
    return html;
}

Linkaktion linkAuswerten(const QString &anker)
{
    using Art = Linkaktion::Art;
    // The codes are compared with exact case and must equal those written by erinnerungHtml.
    // "EDIT{A}" gives TerminBearbeiten with "{A}"; an unknown or shorter text gives a default
    // Linkaktion.
    const QString praefix = anker.left(4);
    const QString wert = QString(anker).remove(praefix);
    if (praefix == u"GUID"_s)
        return { Art::NichtMehrErinnern, wert };
    if (praefix == u"LATE"_s)
        return { Art::SpaeterErinnern, wert };
    if (praefix == u"KDNR"_s)
        return { Art::KontaktOeffnen, wert };
    if (praefix == u"EDIT"_s)
        return { Art::TerminBearbeiten, wert };
    return {};
}

std::optional<int> verzoegerungAus(const QString &eingabe)
{
    bool zahl = false;
    const int minuten = eingabe.trimmed().toInt(&zahl);
    // Accepts whole minutes from 1 up to one day (1440). " 15 " gives 15, while an empty text,
    // "0", "1.5" and "1441" give nothing.
    if (!zahl || minuten < 1 || minuten > 1440)
        return std::nullopt;
    return minuten;
}

void erinnerungBeenden(kalvero::db::Connection &db, const QString &uid)
{
    // The appointment itself stays; without Alarm the due query passes over it.
    db.exec(u"UPDATE TermineNeu SET Alarm = FALSE WHERE UID = :uid"_s, { { u"uid"_s, uid } });
}

void erinnerungverschieben(
    kalvero::db::Connection &db, const QString &uid, int minuten, const QDateTime &jetzt)
{
    if (uid.isEmpty())
        return;
    QSqlQuery q = db.exec(u"SELECT UID, Beginn FROM TermineNeu WHERE UID = :uid"_s, { { u"uid"_s, uid } });
    // The key read back must equal uid exactly, otherwise nothing is written.
    if (!q.next() || q.value(0).toString() != uid)
        return;
    const QDateTime beginn = kalvero::db::fromDb(q.value(1), ColumnType::DateTime).toDateTime();
    // Whole minutes, truncated toward zero, negative once the appointment has begun.
    const qint64 bisBeginn = jetzt.secsTo(beginn) / 60;
    // AlarmBefore counts back from Beginn, so the new alarm moment is jetzt plus minuten. At 09:50
    // with Beginn 10:00 and a delay of 15, the value is 10 - 15 = -5, which means 10:05. The
    // dropped seconds can shift this by less than a minute.
    db.exec(u"UPDATE TermineNeu SET AlarmBefore = :vorlauf WHERE UID = :uid"_s,
        { { u"vorlauf"_s, int(bisBeginn - minuten) }, { u"uid"_s, uid } });
}
