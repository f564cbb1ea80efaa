#pragma once

#include <QDateTime>
#include <QString>

namespace kalvero::db {
class Connection;
}

// The outcome of checking a user name and password against the staff table Personal.
enum class Anmeldeergebnis {
    Erfolg,
    Fehlgeschlagen, // unknown user, wrong or empty password
    Deaktiviert, // right password, but the row is not enabled
    Wartezeit, // asked again before the delay after the last failure ran out; nothing checked
};

// The delay before the next attempt after the given number of failed logins in a row: one
// second after the first, doubling with every further failure, at most 30 seconds.
qint64 anmeldeverzoegerungMs(int fehlversuche);

// Checks a password against the stored one. The stored form is a salted Argon2id hash; a
// clear password left by an older installation matches once and is then replaced by its hash.
// True when it matches; an empty password never matches.
bool passwortPruefen(kalvero::db::Connection &db, const QString &loginName, const QString &passwort);

// Checks logins against Personal (LoginName compared without regard to case) and slows down
// guessing: after a failure the next attempt is refused until the delay has passed.
// A successful login records the access (LastAccess, LastAccTime, AccessCount).
class Anmeldepruefung
{
public:
    struct Ergebnis
    {
        Anmeldeergebnis art = Anmeldeergebnis::Fehlgeschlagen;
        QString benutzer; // the login name as stored, on success and for a disabled user
        qint64 wartezeitMs = 0; // how long until the next attempt is taken
    };

    Ergebnis pruefen(kalvero::db::Connection &db, const QString &benutzer, const QString &passwort,
        const QDateTime &jetzt);

    // The time left before the next attempt is taken.
    qint64 wartezeitMs(const QDateTime &jetzt) const;
    int fehlversuche() const
    {
        return m_fehlversuche;
    }

private:
    int m_fehlversuche = 0;
    QDateTime m_naechsterVersuch;
};

// Stores a new password of a login as its salted hash. Throws kalvero::Error with a German
// message when the login no longer exists.
void passwortSetzen(kalvero::db::Connection &db, const QString &loginName, const QString &neuesPasswort);

// Changes the password of a login after checking the current one and the confirmation.
// Throws kalvero::Error with the German reason when it is refused; nothing is changed then.
void passwortAendern(kalvero::db::Connection &db, const QString &loginName, const QString &derzeitig,
    const QString &neu, const QString &bestaetigung);
