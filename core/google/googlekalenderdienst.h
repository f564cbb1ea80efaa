#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

class Googlezugang;

// One event of a Google calendar as the synchronisation uses it. Times of timed events are
// local; all-day events run from their first day 00:00 to the day after their last.
struct Googletermin
{
    QString id;
    QString status; // "confirmed", "tentative" or "cancelled"
    QString betreff;
    QString notiz;
    QString ort;
    QString serienId; // recurringEventId: set for an occurrence of a recurring event
    QDateTime beginn;
    QDateTime ende;
    bool ganztags = false;
    QDateTime angelegtUtc;
    QDateTime geaendertUtc;
};

struct Googlekalender
{
    QString id;
    QString name; // summary
    QString beschreibung;
    QString anzeigename; // summaryOverride, else summary
};

Googletermin googleterminAusJson(const QJsonObject &ereignis);
// The fields the program writes into an event: summary, description, start, end (and all-day).
QJsonObject googleterminJson(const Googletermin &termin);
// RFC 3339 in UTC, as Google's query parameters want it.
QString rfc3339Utc(const QDateTime &zeit);

// The calls of the Calendar API v3 that the synchronisation makes. Lists are read page by
// page to their end. Every failure throws Googlefehler.
class Googlekalenderdienst
{
public:
    Googlekalenderdienst(Googlezugang &zugang, QString basis);

    QList<Googlekalender> kalender();
    // Single events (occurrences of recurring events included) starting in [von, bis), cancelled ones too.
    QList<Googletermin> termineImZeitraum(const QString &kalenderId, const QDateTime &von, const QDateTime &bis);
    // Events changed since the moment, cancelled ones included.
    QList<Googletermin> geaenderteTermine(const QString &kalenderId, const QDateTime &seit);
    // Returns the new event's id.
    QString anlegen(const QString &kalenderId, const Googletermin &termin);
    // False when Google holds no such event any more.
    bool aendern(const QString &kalenderId, const QString &id, const Googletermin &termin);
    bool loeschen(const QString &kalenderId, const QString &id);

    static constexpr int seitengroesse = 250;

private:
    QList<Googletermin> termine(const QString &kalenderId, const QList<QPair<QString, QString>> &bedingungen);
    QString ereignisadresse(const QString &kalenderId, const QString &id = {}) const;

    Googlezugang &m_zugang;
    QString m_basis;
};
