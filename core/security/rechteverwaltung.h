#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace kalvero::db {
class Connection;
}

// The data behind the security dialog: users (the logins of the staff table, edited only in
// the staff window), groups, group membership and the rights of users and groups.

struct Benutzereintrag
{
    QString loginName;
    QString nachname;
    bool aktiv = false;
};

// Staff rows with a login name, ordered by login name.
QList<Benutzereintrag> benutzerLaden(kalvero::db::Connection &db);
QStringList gruppenLaden(kalvero::db::Connection &db);
// The rights that can be given: those the policies name, and the administrator right.
QStringList vergebbareRechte(kalvero::db::Connection &db);

// The rights given directly to a user or to a group.
QStringList benutzerrechte(kalvero::db::Connection &db, const QString &benutzer);
QStringList gruppenrechte(kalvero::db::Connection &db, const QString &gruppe);
void benutzerrechtSetzen(
    kalvero::db::Connection &db, const QString &benutzer, const QString &recht, bool erteilt);
void gruppenrechtSetzen(
    kalvero::db::Connection &db, const QString &gruppe, const QString &recht, bool erteilt);

// Throws kalvero::Error for an empty name or one that exists already (ignoring case).
void gruppeAnlegen(kalvero::db::Connection &db, const QString &gruppe);
// Removes the group with its rights and memberships, in one transaction.
void gruppeLoeschen(kalvero::db::Connection &db, const QString &gruppe);

// The group of a user (empty for none); a user belongs to at most one group.
QString gruppeVon(kalvero::db::Connection &db, const QString &benutzer);
void gruppeZuordnen(kalvero::db::Connection &db, const QString &benutzer, const QString &gruppe);
