#include "core/upkeep/datenpflege.h"

#include "dbadmin/maintables.h"
#include "platform/db/connection.h"

#include <QDateTime>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;

QString neueGuidSql(const Connection &db)
{
    return db.pick(u"('{' || hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4'"
                   " || substr(hex(randomblob(2)), 2) || '-' || substr('89AB', 1 + (abs(random()) % 4), 1)"
                   " || substr(hex(randomblob(2)), 2) || '-' || hex(randomblob(6)) || '}')"_s,
        u"('{' || upper(CAST(gen_random_uuid() AS text)) || '}')"_s);
}

namespace {

// A statement over the appointments to mend: its own condition goes with the partial index's,
// so that a tidy calendar reads only that (empty) index instead of the table.
QString zuPflegendeTermine(const QString &bedingung)
{
    return u" WHERE (%1) AND (%2)"_s.arg(kalvero::schema::maintables::appointmentsToMend(), bedingung);
}

void termineBereinigen(Connection &db)
{
    // Appointments that end before they begin are removed, as are those without a begin; the
    // fixes of one row go together.
    db.exec(u"DELETE FROM TermineNeu"_s + zuPflegendeTermine(u"Beginn IS NULL OR Beginn > Ende"_s));
    db.exec(u"UPDATE TermineNeu SET TerminArt = COALESCE(TerminArt, 0), Personalnummer = "
            u"COALESCE(Personalnummer, 0)"_s
        + zuPflegendeTermine(u"TerminArt IS NULL OR Personalnummer IS NULL"_s));
    db.exec(
        u"UPDATE TermineNeu SET Nachname = s.Nachname, Vorname = s.Vorname FROM stamm AS s"
        " WHERE TermineNeu.Referenz = s.Referenz"
        " AND (TermineNeu.Nachname IS DISTINCT FROM s.Nachname OR TermineNeu.Vorname IS DISTINCT FROM s.Vorname)"_s);
    // SQLite walks the index of the appointments' staff columns once per staff member and
    // compares there. The colour is taken as the next statement leaves it: a staff member
    // without colour would otherwise have all their appointments written twice at every run.
    const QString farbe = personalfarbeSql(u"p.Farbe"_s);
    db.exec(
        u"UPDATE TermineNeu SET PNachname = p.Nachname, PVorname = p.Vorname, PFarbe = %1 FROM Personal AS p"
        " WHERE TermineNeu.Personalnummer = p.Personalnummer AND (TermineNeu.PNachname IS DISTINCT FROM"
        " p.Nachname OR TermineNeu.PVorname IS DISTINCT FROM p.Vorname OR TermineNeu.PFarbe IS DISTINCT FROM"
        " %1)"_s.arg(farbe));
    // One day less one minute is the longest lead time a reminder can have.
    db.exec(u"UPDATE TermineNeu SET PFarbe = CASE WHEN PFarbe = 0 OR PFarbe IS NULL THEN %1 ELSE PFarbe END,"
            " Ende = CASE WHEN Ende IS NULL OR Ende < Beginn THEN %2 ELSE Ende END,"
            " AlarmBefore = CASE WHEN AlarmBefore > 1439 THEN 1439 ELSE AlarmBefore END"_s.arg(
                QString::number(keineFarbe),
                db.pick(u"datetime(Beginn, '+15 minutes')"_s, u"Beginn + interval '15 minutes'"_s))
        + zuPflegendeTermine(
            u"PFarbe = 0 OR PFarbe IS NULL OR Ende IS NULL OR Ende < Beginn OR AlarmBefore > 1439"_s));
}

} // namespace

void ohneMaschinencode(Connection &db)
{
    if (db.dialect() == kalvero::db::Dialect::Postgres)
        db.exec(u"SET LOCAL jit = off"_s);
}

QString personalfarbeSql(const QString &farbe)
{
    return u"COALESCE(NULLIF(%1, 0), %2)"_s.arg(farbe, QString::number(keineFarbe));
}

void leistungenOhneGuidVersehen(Connection &db)
{
    db.exec(u"UPDATE leistungen SET LEISTGUID = %1 WHERE LEISTGUID IS NULL OR LEISTGUID = ''"_s.arg(
        neueGuidSql(db)));
}

void datenpflege(Connection &db)
{
    db.transaction([&] {
        ohneMaschinencode(db);
        // Contacts without staff member get none (0) and no colour; so do birthday rows.
        // Each condition is the one of a partial index, so a tidy database reads two empty indexes.
        db.exec(u"UPDATE stamm SET Personalnummer = COALESCE(Personalnummer, 0),"
                " PFarbe = CASE WHEN Personalnummer IS NULL OR PFarbe = 0 THEN %1 ELSE PFarbe END,"
                " Kontaktverbund = COALESCE(Kontaktverbund, '[-]') WHERE %2"_s.arg(
                    QString::number(keineFarbe), kalvero::schema::maintables::contactsToMend()));
        db.exec(u"UPDATE Geburtsdaten SET Personalnummer = 0, PFarbe = %1 WHERE %2"_s.arg(
            QString::number(keineFarbe), kalvero::schema::maintables::birthdaysToMend()));
        termineBereinigen(db);
        // A service without GUID only lacks its calendar entry until the next run.
        db.tryStep([&] { leistungenOhneGuidVersehen(db); });
    });
}

void jahresdatensetzen(Connection &db, const QDate &heute)
{
    const int jahr = heute.year();
    const QDateTime jahresbeginn(QDate(jahr, 1, 1), QTime(0, 0));
    const QDateTime jahresende(QDate(jahr, 12, 31), QTime(0, 0));
    db.transaction([&] {
        for (int monat = 1; monat <= 12; ++monat) {
            const QDate beginn(jahr, monat, 1);
            db.exec(u"INSERT INTO JAHRDAT (DatumMonatBeginn, DatumMonatEnde, DatumJahrBeginn, DatumJahrEnde)"
                    " SELECT :mb, :me, :jb, :je WHERE NOT EXISTS"
                    " (SELECT 1 FROM JAHRDAT WHERE DatumMonatBeginn = :mb)"_s,
                { { u"mb"_s, QDateTime(beginn, QTime(0, 0)) },
                    { u"me"_s, QDateTime(beginn.addMonths(1).addDays(-1), QTime(0, 0)) },
                    { u"jb"_s, jahresbeginn }, { u"je"_s, jahresende } });
        }
        db.exec(db.pick(
            u"UPDATE JAHRDAT SET DatumJahrBeginn = strftime('%Y-01-01 00:00:00', DatumMonatBeginn)"
            " WHERE DatumJahrBeginn = DatumMonatBeginn"
            " AND DatumJahrBeginn <> strftime('%Y-01-01 00:00:00', DatumMonatBeginn)"_s,
            u"UPDATE JAHRDAT SET DatumJahrBeginn = date_trunc('year', DatumMonatBeginn)"
            " WHERE DatumJahrBeginn = DatumMonatBeginn AND DatumJahrBeginn <> date_trunc('year', DatumMonatBeginn)"_s));
    });
}
