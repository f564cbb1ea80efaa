#pragma once

#include "core/security/anmeldepruefung.h"
#include "core/security/rechte.h"

#include <QObject>

class QAction;

// The user management of the run: whether it is active, who is logged in, the policies of
// the main window, and the three login events. Once activated it stays active for the run.
class Sicherheitsmanager : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    bool aktiv() const
    {
        return m_aktiv;
    }
    // Loads the main window's policies from the database and activates the manager.
    void aktivieren(kalvero::db::Connection &db);
    void politikenNeuLaden(kalvero::db::Connection &db);
    const QList<Rechtepolitik> &politiken() const
    {
        return m_politiken;
    }

    QString aktuellerBenutzer() const
    {
        return m_benutzer;
    }

    // Checks a login; on success the user becomes the current one. Raises one of the three
    // events (none while the delay after a failure runs).
    Anmeldepruefung::Ergebnis anmelden(kalvero::db::Connection &db, const QString &benutzer,
        const QString &passwort, const QDateTime &jetzt);
    void abmelden();
    qint64 wartezeitMs(const QDateTime &jetzt) const
    {
        return m_pruefung.wartezeitMs(jetzt);
    }

    // The states the policies leave of the commands for the current user.
    QHash<QString, Aktionszustand> zustaendeDesBenutzers(kalvero::db::Connection &db) const;

    // Forgets everything, as at program start (for tests).
    void zuruecksetzen();

signals:
    void erfolgreicheAnmeldung(const QString &benutzer);
    void fehlgeschlageneAnmeldung();
    void deaktivierteAnmeldung(const QString &benutzer);

private:
    bool m_aktiv = false;
    QString m_benutzer;
    QList<Rechtepolitik> m_politiken;
    Anmeldepruefung m_pruefung;
};

Sicherheitsmanager &sicherheitsmanager();
