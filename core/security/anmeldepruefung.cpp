/*
 * Checks logins against the staff table and stores password hashes. Login, plain check and
 * password change all read the row with anmeldezeileLesen and compare in
 * gespeichertesPasswortPasst, which also turns a matching clear password into a hash through
 * passwortSetzen. Anmeldepruefung adds the delay: its failure count and next allowed time belong
 * to the object, not to a user name, and live only in memory. The caller supplies the time.
 */
#include "core/security/anmeldepruefung.h"

#include "platform/app/error.h"
#include "platform/crypto/passwordhash.h"
#include "platform/db/connection.h"

#include <QSqlRecord>
#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 ersteVerzoegerungMs = 1000;
constexpr qint64 hoechsteVerzoegerungMs = 30000;

struct Anmeldezeile
{
    QString loginName;
    QString passwort;
    bool aktiv = false;
    int zugriffe = 0;
};

std::optional<Anmeldezeile> anmeldezeileLesen(kalvero::db::Connection &db, const QString &benutzer)
{
    // Both sides are folded, so case does not matter. If several names match, the row with the
    // lowest Personalnummer is taken.
    const auto zeile = db.firstRowPrepared(
        u"SELECT LoginName, Password, Enabled, AccessCount FROM Personal WHERE %1 = %2 "
        "ORDER BY Personalnummer"_s.arg(db.fold(u"LoginName"_s), db.fold(u":benutzer"_s)),
        { { u"benutzer"_s, benutzer } });
    if (!zeile)
        return std::nullopt;
    return Anmeldezeile { zeile->value(0).toString(), zeile->value(1).toString(), zeile->value(2).toBool(),
        zeile->value(3).toInt() };
}

bool istPasswortHash(const QString &gespeichert)
{
    return gespeichert.startsWith(u"$argon2"_s);
}

// Compares without an early exit, so the time taken does not tell how much of it matched.
bool gleichOhneZeitverrat(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    if (x.size() != y.size())
        return false;
    unsigned char unterschied = 0;
    for (qsizetype i = 0; i < x.size(); ++i)
        unterschied |= static_cast<unsigned char>(x.at(i) ^ y.at(i));
    return unterschied == 0;
}

bool gespeichertesPasswortPasst(
    kalvero::db::Connection &db, const Anmeldezeile &zeile, const QString &passwort)
{
    // A row without a stored password can never log in, whatever is typed.
    if (passwort.isEmpty() || zeile.passwort.isEmpty())
        return false;
    if (istPasswortHash(zeile.passwort))
        return kalvero::verifyPassword(passwort, zeile.passwort);
    // What is not a hash is a clear password. After a match it is overwritten at once, so the next
    // check takes the hash branch above.
    if (!gleichOhneZeitverrat(passwort, zeile.passwort))
        return false;
    passwortSetzen(db, zeile.loginName, passwort);
    return true;
}

} // namespace

qint64 anmeldeverzoegerungMs(int fehlversuche)
{
    if (fehlversuche <= 0)
        return 0;
    // The cap keeps the shift in range for large counts. One failure gives 1000 ms, three give
    // 4000, five 16000; the sixth would give 32000 and is cut to 30000.
    const int verdopplungen = std::min(fehlversuche - 1, 16);
    return std::min(ersteVerzoegerungMs << verdopplungen, hoechsteVerzoegerungMs);
}

bool passwortPruefen(kalvero::db::Connection &db, const QString &loginName, const QString &passwort)
{
    const auto zeile = anmeldezeileLesen(db, loginName);
    return zeile && gespeichertesPasswortPasst(db, *zeile, passwort);
}

qint64 Anmeldepruefung::wartezeitMs(const QDateTime &jetzt) const
{
    if (!m_naechsterVersuch.isValid())
        return 0;
    return std::max<qint64>(0, jetzt.msecsTo(m_naechsterVersuch));
}

Anmeldepruefung::Ergebnis Anmeldepruefung::pruefen(
    kalvero::db::Connection &db, const QString &benutzer, const QString &passwort, const QDateTime &jetzt)
{
    // A refused attempt returns before the table is read and does not count as a failure, so
    // repeated tries do not lengthen the wait.
    if (const qint64 warten = wartezeitMs(jetzt); warten > 0)
        return { Anmeldeergebnis::Wartezeit, {}, warten };

    const auto zeile = anmeldezeileLesen(db, benutzer.trimmed());
    // An unknown name and a wrong password share this branch and give the same result.
    if (!zeile || !gespeichertesPasswortPasst(db, *zeile, passwort)) {
        ++m_fehlversuche;
        const qint64 warten = anmeldeverzoegerungMs(m_fehlversuche);
        m_naechsterVersuch = jetzt.addMSecs(warten);
        return { Anmeldeergebnis::Fehlgeschlagen, {}, warten };
    }
    // The right password ends the row of failures even when the user turns out to be disabled.
    m_fehlversuche = 0;
    m_naechsterVersuch = {};
    if (!zeile->aktiv)
        return { Anmeldeergebnis::Deaktiviert, zeile->loginName, 0 };

    // LastAccess takes the day at midnight, LastAccTime the full moment.
    db.exec(u"UPDATE Personal SET LastAccess = :tag, LastAccTime = :zeit, AccessCount = :anzahl "
            "WHERE LoginName = :login"_s,
        { { u"tag"_s, QDateTime(jetzt.date(), QTime(0, 0)) }, { u"zeit"_s, jetzt },
            { u"anzahl"_s, zeile->zugriffe + 1 }, { u"login"_s, zeile->loginName } });
    return { Anmeldeergebnis::Erfolg, zeile->loginName, 0 };
}

void passwortSetzen(kalvero::db::Connection &db, const QString &loginName, const QString &neuesPasswort)
{
    const int geaendert = db.execCount(u"UPDATE Personal SET Password = :hash WHERE %1 = %2"_s.arg(
                                           db.fold(u"LoginName"_s), db.fold(u":login"_s)),
        { { u"hash"_s, kalvero::hashPassword(neuesPasswort) }, { u"login"_s, loginName } });
    // No row changed means the login is gone; without this the caller would take the password as
    // stored.
    if (geaendert == 0)
        throw kalvero::Error(u"Den Benutzer %1 gibt es nicht mehr."_s.arg(loginName));
}

void passwortAendern(kalvero::db::Connection &db, const QString &loginName, const QString &derzeitig,
    const QString &neu, const QString &bestaetigung)
{
    const auto zeile = anmeldezeileLesen(db, loginName);
    if (!zeile)
        throw kalvero::Error(u"Den Benutzer %1 gibt es nicht mehr."_s.arg(loginName));
    if (!gespeichertesPasswortPasst(db, *zeile, derzeitig))
        throw kalvero::Error(u"Das derzeitige Passwort ist falsch."_s);
    if (neu.isEmpty())
        throw kalvero::Error(u"Das neue Passwort darf nicht leer sein."_s);
    if (neu != bestaetigung)
        throw kalvero::Error(u"Das neue Passwort und die Bestätigung stimmen nicht überein."_s);
    passwortSetzen(db, zeile->loginName, neu);
}
