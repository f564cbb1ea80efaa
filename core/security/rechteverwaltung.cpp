/*
 * Reads and changes the tables behind users, groups and their rights. Nothing is cached: each
 * function queries the connection it is given, so a caller sees a change by reading again. Both
 * kinds of grant share rechtEintragen(), which is told the table and the holder's column, and
 * simple lists share rechteSpalteLesen(). Changes that need several statements run in a
 * transaction, and failures leave as exceptions for the caller to show.
 */
#include "core/security/rechteverwaltung.h"

#include "core/security/rechte.h"
#include "platform/app/error.h"
#include "platform/db/connection.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;

namespace {

// Returns the first column of the result as text, in the order the query gives; without rows the
// list is empty.
QStringList rechteSpalteLesen(kalvero::db::Connection &db, const QString &sql, const QVariantMap &werte)
{
    QStringList liste;
    QSqlQuery zeilen = db.exec(sql, werte);
    while (zeilen.next())
        liste.append(zeilen.value(0).toString());
    return liste;
}

// A table of granted rights: one row per holder (a user or a group) and right.
struct Rechtetabelle
{
    QString tabelle;
    QString inhaberspalte;
};

void rechtEintragen(kalvero::db::Connection &db, const Rechtetabelle &ziel, const QString &inhaber,
    const QString &recht, bool erteilt)
{
    const QVariantMap werte { { u"inhaber"_s, inhaber }, { u"recht"_s, recht } };
    db.transaction([&] {
        // Deleting first serves both cases: withdrawing ends here, and granting a right already
        // held leaves one row instead of two. Withdrawing a right not held changes nothing.
        db.exec(u"DELETE FROM %1 WHERE %2 = :inhaber AND Permission = :recht"_s.arg(
                    ziel.tabelle, ziel.inhaberspalte),
            werte);
        if (erteilt)
            db.exec(u"INSERT INTO %1 (%2, Permission) VALUES (:inhaber, :recht)"_s.arg(
                        ziel.tabelle, ziel.inhaberspalte),
                werte);
    });
}

} // namespace

QList<Benutzereintrag> benutzerLaden(kalvero::db::Connection &db)
{
    QList<Benutzereintrag> benutzer;
    // Staff without a login, whether NULL or empty text, are left out; disabled logins are kept
    // and carry aktiv = false.
    QSqlQuery zeilen = db.exec(u"SELECT LoginName, Nachname, Enabled FROM Personal "
                               "WHERE LoginName IS NOT NULL AND LoginName <> '' ORDER BY LoginName"_s);
    while (zeilen.next())
        benutzer.append({ zeilen.value(0).toString(), zeilen.value(1).toString(), zeilen.value(2).toBool() });
    return benutzer;
}

QStringList gruppenLaden(kalvero::db::Connection &db)
{
    return rechteSpalteLesen(db, u"SELECT GroupName FROM Groups ORDER BY GroupName"_s, {});
}

QStringList vergebbareRechte(kalvero::db::Connection &db)
{
    // DISTINCT is needed because several forms may have a policy for the same right.
    QStringList rechte = rechteSpalteLesen(db, u"SELECT DISTINCT Permission FROM Permissions"_s, {});
    // The administrator right can be granted even if no policy names it, and it is not listed
    // twice if one does. Sorting comes after the append, so it takes its place in the alphabet.
    if (!rechte.contains(administratorRecht()))
        rechte.append(administratorRecht());
    rechte.sort(Qt::CaseInsensitive);
    return rechte;
}

QStringList benutzerrechte(kalvero::db::Connection &db, const QString &benutzer)
{
    return rechteSpalteLesen(db,
        u"SELECT Permission FROM UserAccess WHERE UserName = :benutzer ORDER BY Permission"_s,
        { { u"benutzer"_s, benutzer } });
}

QStringList gruppenrechte(kalvero::db::Connection &db, const QString &gruppe)
{
    return rechteSpalteLesen(db,
        u"SELECT Permission FROM GroupAccess WHERE GroupName = :gruppe ORDER BY Permission"_s,
        { { u"gruppe"_s, gruppe } });
}

void benutzerrechtSetzen(
    kalvero::db::Connection &db, const QString &benutzer, const QString &recht, bool erteilt)
{
    rechtEintragen(db, Rechtetabelle { u"UserAccess"_s, u"UserName"_s }, benutzer, recht, erteilt);
}

void gruppenrechtSetzen(
    kalvero::db::Connection &db, const QString &gruppe, const QString &recht, bool erteilt)
{
    rechtEintragen(db, Rechtetabelle { u"GroupAccess"_s, u"GroupName"_s }, gruppe, recht, erteilt);
}

void gruppeAnlegen(kalvero::db::Connection &db, const QString &gruppe)
{
    // The trimmed name is checked and stored, so " Lager " is created as "Lager" and a name of
    // spaces counts as empty.
    const QString name = gruppe.trimmed();
    if (name.isEmpty())
        throw kalvero::Error(u"Bitte geben Sie einen Gruppennamen ein."_s);
    // Both sides are folded, so "lager" is refused when "Lager" exists.
    const int vorhanden = db.scalar(u"SELECT COUNT(*) FROM Groups WHERE %1 = %2"_s.arg(
                                        db.fold(u"GroupName"_s), db.fold(u":gruppe"_s)),
                                { { u"gruppe"_s, name } })
                              .toInt();
    if (vorhanden > 0)
        throw kalvero::Error(u"Die Gruppe %1 gibt es bereits."_s.arg(name));
    // A new group starts with its name as its description.
    db.exec(u"INSERT INTO Groups (GroupName, Description) VALUES (:gruppe, :gruppe)"_s,
        { { u"gruppe"_s, name } });
}

void gruppeLoeschen(kalvero::db::Connection &db, const QString &gruppe)
{
    const QVariantMap werte { { u"gruppe"_s, gruppe } };
    // Rights and memberships go before the group row, so no statement leaves rows that refer to a
    // deleted group; a failure keeps all three tables as they were.
    db.transaction([&] {
        db.exec(u"DELETE FROM GroupAccess WHERE GroupName = :gruppe"_s, werte);
        db.exec(u"DELETE FROM GroupMembers WHERE GroupName = :gruppe"_s, werte);
        db.exec(u"DELETE FROM Groups WHERE GroupName = :gruppe"_s, werte);
    });
}

QString gruppeVon(kalvero::db::Connection &db, const QString &benutzer)
{
    // Without a membership row the missing value becomes an empty string, the same value
    // gruppeZuordnen() takes for no group.
    return db
        .scalar(u"SELECT GroupName FROM GroupMembers WHERE UserName = :benutzer"_s,
            { { u"benutzer"_s, benutzer } })
        .toString();
}

void gruppeZuordnen(kalvero::db::Connection &db, const QString &benutzer, const QString &gruppe)
{
    db.transaction([&] {
        // Removing every membership first keeps a user in at most one group. Moving from A to B
        // deletes the row for A and inserts B; an empty group name stops after the deletion.
        db.exec(u"DELETE FROM GroupMembers WHERE UserName = :benutzer"_s, { { u"benutzer"_s, benutzer } });
        if (!gruppe.isEmpty())
            db.exec(u"INSERT INTO GroupMembers (UserName, GroupName) VALUES (:benutzer, :gruppe)"_s,
                { { u"benutzer"_s, benutzer }, { u"gruppe"_s, gruppe } });
    });
}
