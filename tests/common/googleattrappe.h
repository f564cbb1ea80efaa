#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace kalvero::test {

// A stand-in for Google's token endpoint, the Calendar API v3 and the People API v1 on
// 127.0.0.1 with a free port, answering from a thread of its own. It speaks the calls the
// program makes: token (refresh and authorisation code), calendarList, events with
// timeMin/timeMax/updatedMin/pageToken/maxResults, insert, patch, delete, contactGroups,
// createContact, get, updateContact (with etag), connections and members:modify.
// Only the current access token is accepted; anything else answers 401.
class Googleattrappe
{
public:
    Googleattrappe();
    ~Googleattrappe();

    QString basis() const; // "http://127.0.0.1:<port>"
    QString anmeldung() const
    {
        return basis() + QStringLiteral("/auth");
    }
    QString token() const
    {
        return basis() + QStringLiteral("/token");
    }
    QString kalender() const
    {
        return basis() + QStringLiteral("/calendar/v3");
    }
    QString kontakte() const
    {
        return basis() + QStringLiteral("/v1");
    }

    // The access token accepted now and the refresh token that gets a new one.
    void setzeTokens(const QString &zugriff, const QString &erneuerung);
    QString zugriffstoken() const;

    void kalenderHinzufuegen(const QString &id, const QString &name, const QString &beschreibung = {});
    // An event of the calendar; start and end in local time, updated in UTC.
    QJsonObject termin(const QString &id, const QDateTime &beginn, const QDateTime &ende, const QDateTime &geaendert,
        const QString &betreff = QStringLiteral("Besprechung"));
    void terminHinzufuegen(const QString &kalenderId, const QJsonObject &termin);
    QList<QJsonObject> termine(const QString &kalenderId) const;
    // The n-th request (from 1) for a page of events answers 500.
    void fehlerBeiSeite(int n);

    void gruppeHinzufuegen(const QString &id, const QString &name, const QString &anzeigename);
    QList<QJsonObject> personen() const;
    // A person that belongs to no group (as a contact that Google made outside "My Contacts").
    void personOhneGruppe(const QString &id);

    QStringList anfragen() const; // "METHOD /path?query" in order
    QList<QByteArray> inhalte() const; // request bodies in order
    QStringList tokenabrufe() const; // grant types asked of the token endpoint

private:
    struct Zustand;
    std::unique_ptr<Zustand> m_zustand;
};

} // namespace kalvero::test
