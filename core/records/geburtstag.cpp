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
    const QString alter = db.quoteIdentifier(u"Alter"_s);
    db.transaction([&] {
        db.exec(u"UPDATE Geburtsdaten SET GebDatLfd = %1 WHERE Geburtsdatum IS NOT NULL"_s.arg(
                    geburtstagImJahrSql(db, u"jahr"_s, u"schalt"_s)),
            parameter);
        db.exec(u"UPDATE Geburtsdaten SET GebDatLfd = %1 WHERE GebDatLfd < :gestern"_s.arg(
                    geburtstagImJahrSql(db, u"naechstes"_s, u"schaltnaechstes"_s)),
            parameter);
        db.exec(db.pick(u"UPDATE Geburtsdaten SET %1 = CAST(strftime('%Y', GebDatLfd) AS INTEGER)"
                        " - CAST(strftime('%Y', Geburtsdatum) AS INTEGER)"_s,
                      u"UPDATE Geburtsdaten SET %1 = date_part('year', GebDatLfd)"
                      " - date_part('year', Geburtsdatum)"_s)
                    .arg(alter));
    });
}
