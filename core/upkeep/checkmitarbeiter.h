#pragma once

#include <QDateTime>
#include <QString>

class TDM2;

namespace kalvero::db {
class Connection;
}

// The adviser's own staff number.
constexpr int personalnummerBerater = 1000;
// The staff number of the built-in Administrator row, when it is free.
constexpr int personalnummerAdministrator = 9999;

// The initial passwords of the adviser's login and of the Administrator login: settings of the
// installation (installation.ini, PasswortBerater and PasswortAdministrator), made at random
// the first time they are asked for. They are never stored anywhere else in clear.
struct Anfangspasswoerter
{
    QString berater;
    QString administrator;
};
Anfangspasswoerter anfangspasswoerter(const QString &programmpfad);

// The sign of a staff member: the first letters of first name and surname.
QString schreibzeichen(const QString &vorname, const QString &nachname);

// Makes sure the staff table Personal holds the adviser's row 1000 (built from the adviser data
// of sysdat) and a row named "Administrator" (compared ignoring case), and makes the adviser the
// mail sender when sysdat names none. Passwords are stored as salted hashes. The Administrator
// row is enabled only when it is made in an empty staff table (a new installation); one made
// again because it was renamed or deleted is disabled, so a removed login never comes back
// usable. Works through the data module's staff and settings tables; throws on failure.
void checkmitarbeiter(TDM2 &dm, const Anfangspasswoerter &passwoerter, const QDateTime &jetzt);

// The adviser's name as the settings hold it (FBVorname, FBNachname).
struct Beratername
{
    QString vorname;
    QString nachname;
};

// The adviser's row 1000 follows the name entered in the options: while it still carries the
// name `bisher`, it takes the name `neu` with its sign, full name and login (sign, full name
// and login only where they are still the ones made from the old name, so a login changed by
// hand stays). A row renamed by hand, or an empty new surname, is left alone. One statement on
// the connection, so it joins a running transaction.
void beraterNamenFolgen(kalvero::db::Connection &db, const Beratername &bisher, const Beratername &neu);
