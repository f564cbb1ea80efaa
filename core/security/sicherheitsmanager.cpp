/*
 * Holds the login state of the run and turns it into signals and command states. aktivieren()
 * loads the policies before it sets m_aktiv, so a load that throws leaves the flag as it was. The
 * policies are kept until the next load, while the user's rights are read from the database at
 * each query.
 */
#include "core/security/sicherheitsmanager.h"

void Sicherheitsmanager::aktivieren(kalvero::db::Connection &db)
{
    politikenNeuLaden(db);
    m_aktiv = true;
}

void Sicherheitsmanager::politikenNeuLaden(kalvero::db::Connection &db)
{
    m_politiken = politikenLaden(db, hauptfensterPolitikname());
}

Anmeldepruefung::Ergebnis Sicherheitsmanager::anmelden(
    kalvero::db::Connection &db, const QString &benutzer, const QString &passwort, const QDateTime &jetzt)
{
    const Anmeldepruefung::Ergebnis ergebnis = m_pruefung.pruefen(db, benutzer, passwort, jetzt);
    switch (ergebnis.art) {
    case Anmeldeergebnis::Erfolg:
        // Set before the signal, so that a directly connected slot already finds the new user in
        // aktuellerBenutzer().
        m_benutzer = ergebnis.benutzer;
        emit erfolgreicheAnmeldung(m_benutzer);
        break;
    case Anmeldeergebnis::Fehlgeschlagen:
        emit fehlgeschlageneAnmeldung();
        break;
    case Anmeldeergebnis::Deaktiviert:
        emit deaktivierteAnmeldung(ergebnis.benutzer);
        break;
    case Anmeldeergebnis::Wartezeit:
        break;
    }
    return ergebnis;
}

void Sicherheitsmanager::abmelden()
{
    m_benutzer.clear();
}

QHash<QString, Aktionszustand> Sicherheitsmanager::zustaendeDesBenutzers(kalvero::db::Connection &db) const
{
    return aktionszustaende(m_politiken, benutzerrechteLaden(db, m_benutzer));
}

void Sicherheitsmanager::zuruecksetzen()
{
    m_aktiv = false;
    m_benutzer.clear();
    m_politiken.clear();
    m_pruefung = Anmeldepruefung();
}

Sicherheitsmanager &sicherheitsmanager()
{
    static Sicherheitsmanager manager;
    return manager;
}
