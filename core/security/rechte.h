#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QObject;

namespace kalvero::db {
class Connection;
}

// What a rights policy does to the commands it covers for a user who lacks its right.
enum class Politikwirkung {
    Deaktivieren = 0,
    Ausblenden = 1,
};

// One row of Permissions: a right, the commands of a form it guards and what happens to
// them for a user who does not hold it.
struct Rechtepolitik
{
    QString recht;
    QStringList komponenten;
    Politikwirkung wirkung = Politikwirkung::Deaktivieren;
};

// The form name under which the main window's policies are stored.
QString hauptfensterPolitikname();

// The right that lets a user switch the user management off and edit rights and policies.
// The built-in "Administrator" staff row always holds it.
QString administratorRecht();

// The command that every user keeps, whatever a policy says: without it nobody could log out.
bool immerErlaubt(const QString &komponente);

// Whether the policy dialog offers a component of the main window: plain commands (class
// exactly QAction, not a subclass) other than the log-out.
bool politikKomponenteAngeboten(const QString &klassenname, const QString &name);
bool politikKomponenteAngeboten(const QObject &komponente);

// The stored policies of a form, ordered by right.
QList<Rechtepolitik> politikenLaden(kalvero::db::Connection &db, const QString &formular);
// Replaces the stored policies of a form in one transaction.
void politikenSpeichern(
    kalvero::db::Connection &db, const QString &formular, const QList<Rechtepolitik> &politiken);

// The rights a user holds: given to the login directly (UserAccess) or to its group
// (GroupMembers, GroupAccess). Login names are compared without regard to case.
QSet<QString> benutzerrechteLaden(kalvero::db::Connection &db, const QString &benutzer);

// Whether a user holds the administrator right (the Administrator row holds it always).
bool istAdministrator(kalvero::db::Connection &db, const QString &benutzer);

// What the policies leave of one command for a user.
struct Aktionszustand
{
    bool aktiv = true;
    bool sichtbar = true;
};

// The state of every command a policy covers, for a user with the given rights; commands no
// policy covers are missing (they stay as they are). A command under several policies takes
// the strongest effect of those whose right the user lacks.
QHash<QString, Aktionszustand> aktionszustaende(
    const QList<Rechtepolitik> &politiken, const QSet<QString> &rechte);

// Applies the states to the commands found by name. A command that a policy had restricted
// for the previous user and no longer restricts is enabled and shown again. The QAction
// property "rechtGesperrt" records a restriction, so that availability checks leave it alone.
void aktionszustaendeAnwenden(const QHash<QString, Aktionszustand> &zustaende,
    const std::function<QAction *(const QString &name)> &aktion, const QList<QAction *> &alle);
