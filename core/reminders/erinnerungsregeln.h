#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace kalvero::db {
class Connection;
}

// Which appointments are due for a reminder, what the reminder shows and what its links do,
// without the pop-up. An appointment is due when its alarm is set, Beginn minus AlarmBefore
// minutes has come and it began less than 90 days ago. Both moments are computed here and bound,
// so the program's clock decides, not the database server's.

struct Erinnerung
{
    QString uid;
    QDateTime beginn;
    QDateTime ende;
    QString betreff;
    QString notiz;
    double referenz = 0;
    QString kundennummer;
    QString nachname;
    int personalnummer = 0;
    QString pnachname;
    QString pvorname;
};

// The due appointments in start order.
QList<Erinnerung> faelligeErinnerungen(kalvero::db::Connection &db, const QDateTime &jetzt);

// The reminder's HTML message. Every text of the row is escaped; the snooze link is left out for
// an appointment that began more than 14 days before `heute`.
QString erinnerungHtml(const Erinnerung &erinnerung, const QDate &heute);

// A click on a link of the pop-up: its first four characters say what to do.
struct Linkaktion
{
    enum class Art { Keine, NichtMehrErinnern, SpaeterErinnern, KontaktOeffnen, TerminBearbeiten };
    Art art = Art::Keine;
    QString wert;
};
Linkaktion linkAuswerten(const QString &anker);

// The delay the user typed: a whole number of minutes from 1 to 1440, else nothing.
std::optional<int> verzoegerungAus(const QString &eingabe);

// Ends the reminders of an appointment.
void erinnerungBeenden(kalvero::db::Connection &db, const QString &uid);
// Moves the alarm of an appointment to `minuten` from `jetzt` (AlarmBefore turns negative for an
// appointment that has begun). An appointment that no longer exists changes nothing.
void erinnerungverschieben(
    kalvero::db::Connection &db, const QString &uid, int minuten, const QDateTime &jetzt);
