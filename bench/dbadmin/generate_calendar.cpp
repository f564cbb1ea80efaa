/*
 * Fills a main database with contacts and then with a calendar placed around a given moment. The
 * contacts come first because appointments, services and calls refer to their keys and the
 * birthdays are copied from their rows; the next birthdays and the engine's statistics follow once
 * everything is written. A single generator with a fixed seed supplies the random draws made here,
 * so their order is part of the result: a draw added, removed or moved shifts the values drawn
 * after it.
 */
#include "generate_calendar.h"

#include "benchdb.h"
#include "core/records/geburtstag.h"
#include "generate_contacts.h"
#include "platform/db/values.h"

#include <QRandomGenerator>
#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace kalvero::bench {

namespace {

// The numbers are written to TerminArt as they stand, so they are stored values and cannot be
// renumbered freely.
enum class Terminart { Termin = 0, Wiedervorlage = 1, Aktivitaet = 2 };

// One draw from 0 to 9 is split from the top down. With 3 follow-ups and 2 activities in ten, 7 to
// 9 give a follow-up, 5 and 6 an activity and 0 to 4 a plain appointment. If the two shares exceed
// ten together, follow-ups keep theirs and activities get only what is left.
Terminart terminartZiehen(QRandomGenerator &zufall, const Kalenderumfang &umfang)
{
    const int zehntel = int(zufall.bounded(10));
    if (zehntel >= 10 - umfang.wiedervorlagenZehntel)
        return Terminart::Wiedervorlage;
    if (zehntel >= 10 - umfang.wiedervorlagenZehntel - umfang.aktivitaetenZehntel)
        return Terminart::Aktivitaet;
    return Terminart::Termin;
}

} // namespace

void generateCalendar(db::Connection &verbindung, const Kalenderumfang &umfang, const QDateTime &jetzt)
{
    generateContacts(verbindung, umfang.kontakte);
    QRandomGenerator zufall(4711);
    // The draws below span five years of 365 days, just under 60 months, so the latest start lies
    // about three months after jetzt. That is why moving an activity back four months is enough to
    // put it in the past.
    const QDateTime anfang = jetzt.addMonths(-57);
    verbindung.transaction([&] {
        QSqlQuery zeile(verbindung.database());
        zeilenEinfuegen(zeile,
            u"INSERT INTO TermineNeu (UID, Referenz, TerminArt, Beginn, Ende, BeginnDatum, BeginnUhrzeit,"
            " Betreff, TerminNotiz, Geburtstag, TerminErledigt, Personalnummer, PFarbe, Kontaktart)"
            " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
            umfang.termine, [&](QSqlQuery &q, int i) {
                QDateTime beginn = anfang.addSecs(qint64(zufall.bounded(5 * 365 * 24)) * 3600);
                const Terminart art = terminartZiehen(zufall, umfang);
                const bool wiedervorlage = art == Terminart::Wiedervorlage;
                // The last draw happens only for a follow-up in the past, so rows use up different
                // numbers of draws. Reordering the conditions would change the data that follows.
                const bool erledigt = wiedervorlage && beginn < jetzt && zufall.bounded(30) != 0;
                // An activity is recorded after it took place.
                if (art == Terminart::Aktivitaet && beginn > jetzt)
                    beginn = beginn.addMonths(-4);
                q.bindValue(0, db::newGuid());
                // generateContacts numbers its contacts from 1 by default, so 1 plus a draw below
                // kontakte hits one of them.
                q.bindValue(1, double(1 + zufall.bounded(umfang.kontakte)));
                q.bindValue(2, int(art));
                q.bindValue(3, verbindung.toDb(beginn));
                q.bindValue(4, verbindung.toDb(beginn.addSecs(3600)));
                q.bindValue(5, verbindung.toDb(QDateTime(beginn.date(), QTime(0, 0))));
                // A time without a date is kept on 30 December 1899, day zero of OLE dates: 14:00
                // becomes 1899-12-30 14:00.
                q.bindValue(6, verbindung.toDb(QDateTime(QDate(1899, 12, 30), beginn.time())));
                q.bindValue(7, u"Termin %1"_s.arg(i));
                q.bindValue(8, u"Notiz zum Termin %1"_s.arg(i));
                q.bindValue(9, verbindung.toDb(false));
                // The column takes the moment of completion, here a day after the start, and stays
                // null for whatever is not done.
                q.bindValue(10, erledigt ? verbindung.toDb(beginn.addDays(1)) : QVariant());
                q.bindValue(11, 1 + zufall.bounded(5));
                q.bindValue(12, 255);
                q.bindValue(13, art == Terminart::Aktivitaet ? QVariant(u"Telefonat"_s) : QVariant());
            });
        zeilenEinfuegen(zeile,
            u"INSERT INTO leistungen (Referenz, Leistungsart, Status, Wiedervorlagedatum) VALUES (?, ?, ?, ?)"_s,
            umfang.leistungen, [&](QSqlQuery &q, int) {
                q.bindValue(0, double(1 + zufall.bounded(umfang.kontakte)));
                q.bindValue(1, u"Altersvorsorge"_s);
                q.bindValue(2, u"5) fragen"_s);
                // Follow-up dates run from 365 days before jetzt to 364 days after it.
                q.bindValue(3,
                    verbindung.toDb(QDateTime(jetzt.date().addDays(zufall.bounded(730) - 365), QTime(0, 0))));
            });
        zeilenEinfuegen(zeile,
            u"INSERT INTO Notizen (\"key\", Subject, DueDate, Complete) VALUES (?, ?, ?, ?)"_s, umfang.aufgaben,
            [&](QSqlQuery &q, int i) {
                const QDateTime faellig = jetzt.addDays(zufall.bounded(400) - 300);
                q.bindValue(0, db::newGuid());
                q.bindValue(1, u"Aufgabe %1"_s.arg(i));
                q.bindValue(2, verbindung.toDb(faellig));
                q.bindValue(3, verbindung.toDb(faellig < jetzt && zufall.bounded(10) != 0));
            });
        zeilenEinfuegen(zeile,
            u"INSERT INTO FritzBoxAnrufe (ID, AnrufTyp, Datum, bis, Rufnummer, Kundennummer) VALUES (?, ?, ?, ?, ?, ?)"_s,
            umfang.anrufe, [&](QSqlQuery &q, int) {
                const QDateTime datum = anfang.addSecs(qint64(zufall.bounded(5 * 365 * 24)) * 3600);
                q.bindValue(0, db::newGuid());
                q.bindValue(1, 1 + zufall.bounded(4));
                q.bindValue(2, verbindung.toDb(datum));
                q.bindValue(3, verbindung.toDb(datum.addSecs(zufall.bounded(900))));
                q.bindValue(4, u"0211 %1"_s.arg(zufall.bounded(1000000)));
                q.bindValue(5, QString::number(1 + zufall.bounded(umfang.kontakte)));
            });
        // Every contact's birthday, as the contact rules register them.
        verbindung.exec(u"INSERT INTO Geburtsdaten (GEBGUID, Referenz, Nachname, Vorname, Geburtsdatum,"
                        " Personalnummer, PFarbe) SELECT '{' || Referenz || '}', Referenz, Nachname, Vorname,"
                        " Geburtsdatum, Personalnummer, PFarbe FROM stamm WHERE Geburtsdatum IS NOT NULL"_s);
    });
    // Works from the day of jetzt instead of the system clock, and only after the birthday rows
    // have been written.
    naechsteGeburtstage(verbindung, jetzt.date());
    // PostgreSQL refuses VACUUM inside a transaction block, so this has to stay outside the
    // transaction above.
    verbindung.exec(verbindung.pick(u"ANALYZE"_s, u"VACUUM ANALYZE"_s));
}

} // namespace kalvero::bench
