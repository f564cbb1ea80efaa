#pragma once

#include "core/google/googleadressen.h"
#include "core/google/googlekalenderdienst.h"
#include "core/google/googlekontaktdienst.h"
#include "core/google/googlezugang.h"
#include "core/records/terminregeln.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class Tokenablage;

namespace kalvero::db {
class Connection;
}

// From when the synchronisation asks for changed events: the last imported change, or
// 15 days back when there is none or it is more than 90 days old.
QDateTime aenderungenSeit(const QDateTime &letzteAenderungUtc, const QDate &heute);

// The contact of stamm with that Referenz (given as text, bound as a number); none when the
// text is no number or no contact has it.
std::optional<Googlekontaktdaten> einzelkontaktholen(kalvero::db::Connection &db, const QString &Kundennummer);

// The synchronisation of plain appointments with one Google calendar and the export of
// single contacts to Google Contacts. Every routine reads what it needs from the main
// database. The imports fetch every page first and write in one transaction, so a failed
// fetch changes nothing. Failures throw (Googlefehler, DbError) to the caller.
class Googleabgleich : public QObject, public Kalenderabgleich
{
    Q_OBJECT

public:
    using Verbindung = std::function<std::shared_ptr<kalvero::db::Connection>()>;

    Googleabgleich(Verbindung verbindung, Tokenablage &kalendertokens, Tokenablage &kontakttokens,
        const Googleadressen &adressen, const Googleclient &client, QObject *parent = nullptr);
    ~Googleabgleich() override;

    // Makes the settings row, authorises the calendar client once per run and refreshes the
    // stored calendar list. False while the consent in the browser is still open.
    bool GoogleConnect();
    bool GoogleContactsConnect();
    void GoogleFillCalendars();
    void GoogleFillContactGroups();
    // The events of the chosen calendar from 60 days back to 1095 days ahead.
    void GoogleFillCalendaritems();
    // The events changed since the last run, then the push of new plain appointments.
    // Unattended (the dashboard's refresh), a missing consent is reported instead of asked for.
    enum class Zustimmung { Erfragen, NichtErfragen };
    void GoogleSyncCalendaritems(Zustimmung zustimmung = Zustimmung::Erfragen);
    void GoogleNewEvent(const QString &TerminUID);
    void GoogleUpdateEvent(const QString &googleID);
    void GoogleDeleteEvent(const QString &googleID);
    // Stores the contact with that Referenz in Google Contacts; its Google id, or empty.
    QString googlekontaktspeichern(const QString &Kundennummer);

    bool googlekalenderverbunden() const
    {
        return m_kalenderverbunden;
    }
    bool googlekontakteverbunden() const
    {
        return m_kontakteverbunden;
    }

    // Kalenderabgleich: the appointment rules' push.
    void neuerTermin(const QString &uid) override;
    void terminAktualisieren(const QString &googleId) override;
    void terminLoeschen(const QString &googleId) override;

signals:
    // The calendar client was authorised in the browser and the calendar list refreshed.
    void kalenderVerbunden();
    // A step that ran after the consent failed.
    void fehler(const QString &meldung);

private:
    struct Einstellungen
    {
        bool vorhanden = false;
        QString schluessel; // GoogleAppKey
        QString kalenderId;
        QDateTime letzteAenderungUtc; // UTC
    };
    Einstellungen einstellungen();
    kalvero::db::Connection &db();
    bool verbinden(Googlezugang &zugang, bool &verbunden);
    QString gewaehlterKalender(Zustimmung zustimmung = Zustimmung::Erfragen);
    // Writes fetched events in one transaction; returns the latest change among the written.
    QDateTime termineSchreiben(const QList<Googletermin> &termine, bool aenderungszeit,
        const std::function<void(const QDateTime &)> &danach = {});
    struct Zeilentermin
    {
        QString uid; // empty when there is no such row
        Googletermin termin;
    };
    Zeilentermin terminAusZeile(const QString &bedingung, const QString &wert);

    Verbindung m_verbindung;
    std::unique_ptr<Googlezugang> m_kalenderzugang;
    std::unique_ptr<Googlezugang> m_kontaktzugang;
    Googlekalenderdienst m_kalender;
    Googlekontaktdienst m_kontakte;
    QList<Googlekontaktgruppe> m_gruppen; // as last fetched
    bool m_kalenderverbunden = false;
    bool m_kontakteverbunden = false;
};
