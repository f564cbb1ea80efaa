#include "core/records/geburtstag.h"

#include "platform/db/connection.h"

using namespace Qt::StringLiterals;

QDate geburtstagImJahr(const QDate &geburt, int jahr)
{
    if (!geburt.isValid())
        return {};
    if (geburt.month() == 2 && geburt.day() == 29 && !QDate::isLeapYear(jahr))
        return QDate(jahr, 3, 1);
    return QDate(jahr, geburt.month(), geburt.day());
}

QString geburtstagImJahrSql(
    kalvero::db::Connection &db, const QString &jahrParameter, const QString &schaltParameter)
{
    return db.pick(u"(CASE WHEN strftime('%m-%d', Geburtsdatum) = '02-29' AND :%2 = 0"
                   " THEN printf('%04d-03-01 00:00:00', :%1)"
                   " ELSE printf('%04d', :%1) || strftime('-%m-%d 00:00:00', Geburtsdatum) END)"_s.arg(
                       jahrParameter, schaltParameter),
        u"(CASE WHEN date_part('month', Geburtsdatum) = 2 AND date_part('day', Geburtsdatum) = 29"
        " AND :%2 = 0 THEN make_date(CAST(:%1 AS integer), 3, 1)"
        " ELSE make_date(CAST(:%1 AS integer), CAST(date_part('month', Geburtsdatum) AS integer),"
        " CAST(date_part('day', Geburtsdatum) AS integer)) END)"_s.arg(jahrParameter, schaltParameter));
}

void naechsteGeburtstage(kalvero::db::Connection &db, const QDate &heute)
{
    const int jahr = heute.year();
    const QVariantMap parameter {
        { u"jahr"_s, jahr },
        { u"schalt"_s, QDate::isLeapYear(jahr) ? 1 : 0 },
        { u"naechstes"_s, jahr + 1 },
        { u"schaltnaechstes"_s, QDate::isLeapYear(jahr + 1) ? 1 : 0 },
        { u"gestern"_s, QDateTime(heute.addDays(-1), QTime(0, 0)) },
    };
    // The three steps in one: this year's birthday, or next year's when this year's lies before
    // yesterday (a row without a birth date keeps its date until that has passed, then has none),
    // and the age reached on that day. Only rows whose values change are written, so that a
    // connect on a day that moved no birthday writes nothing and the database does not grow.
    const QString diesesJahr = geburtstagImJahrSql(db, u"jahr"_s, u"schalt"_s);
    const QString lfd = u"(CASE WHEN Geburtsdatum IS NULL THEN"
                        " (CASE WHEN GebDatLfd < :gestern THEN NULL ELSE GebDatLfd END)"
                        " WHEN %1 < :gestern THEN %2 ELSE %1 END)"_s.arg(
                            diesesJahr, geburtstagImJahrSql(db, u"naechstes"_s, u"schaltnaechstes"_s));
    const QString alter = db.quoteIdentifier(u"Alter"_s);
    const QString neuesAlter
        = db.pick(u"(CAST(strftime('%Y', %1) AS INTEGER) - CAST(strftime('%Y', Geburtsdatum) AS INTEGER))"_s,
                u"(date_part('year', %1) - date_part('year', Geburtsdatum))"_s)
              .arg(lfd);
    const QString verschieden = db.pick(u" IS NOT "_s, u" IS DISTINCT FROM "_s);
    db.exec(u"UPDATE Geburtsdaten SET GebDatLfd = %1, %2 = %3 WHERE GebDatLfd%4%1 OR %2%4%3"_s.arg(
                lfd, alter, neuesAlter, verschieden),
        parameter);
}
