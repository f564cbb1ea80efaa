/*
 * Translates between Calendar API JSON and Googletermin and makes the requests for calendars and
 * events. Lists go through termine or kalender, which let alleSeiten hand over each item; single
 * events are sent with ereignisadresse and googleterminJson. Sign-in and transport belong to the
 * Googlezugang passed in, which must outlive the service because only a reference is kept.
 */
#include "core/google/googlekalenderdienst.h"

#include "core/google/googleseiten.h"
#include "core/google/googlezugang.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

// A missing field or one that is not a string gives an empty text, so optional fields need no
// test.
QString jsonText(const QJsonObject &o, const char *name)
{
    return o.value(QLatin1String(name)).toString();
}

// An empty or unreadable text gives an invalid time, which callers can test with isValid().
QDateTime utc(const QString &rfc3339)
{
    return QDateTime::fromString(rfc3339, Qt::ISODateWithMs).toUTC();
}

// Start or end of an event: a date (all-day) or a moment, shown in local time.
QDateTime zeitpunkt(const QJsonObject &o, bool *ganztags)
{
    // The flag is only ever set to true, so the caller must start it as false.
    const QString datum = jsonText(o, "date");
    if (!datum.isEmpty()) {
        *ganztags = true;
        return QDateTime(QDate::fromString(datum, Qt::ISODate), QTime(0, 0));
    }
    // A moment given as 14:00Z becomes 16:00 at UTC+2.
    const QDateTime moment = QDateTime::fromString(jsonText(o, "dateTime"), Qt::ISODateWithMs).toLocalTime();
    return QDateTime(moment.date(), moment.time());
}

QJsonObject zeitJson(const QDateTime &zeit, bool ganztags)
{
    if (ganztags)
        return { { QStringLiteral("date"), zeit.date().toString(Qt::ISODate) } };
    // The fixed offset makes toString append it: local 09:00 at UTC+2 is sent as 09:00:00+02:00. A
    // plain local time would be written without an offset and leave the moment open.
    const QDateTime lokal(zeit.date(), zeit.time());
    return { { QStringLiteral("dateTime"), lokal.toOffsetFromUtc(lokal.offsetFromUtc()).toString(Qt::ISODate) } };
}

} // namespace

QString rfc3339Utc(const QDateTime &zeit)
{
    return zeit.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

Googletermin googleterminAusJson(const QJsonObject &e)
{
    Googletermin t;
    t.id = jsonText(e, "id");
    t.status = jsonText(e, "status");
    t.betreff = jsonText(e, "summary");
    t.notiz = jsonText(e, "description");
    t.ort = jsonText(e, "location");
    t.serienId = jsonText(e, "recurringEventId");
    t.beginn = zeitpunkt(e.value(QStringLiteral("start")).toObject(), &t.ganztags);
    // Whether the event is all-day is decided by its start; this flag only serves the call.
    bool endeGanztags = false;
    t.ende = zeitpunkt(e.value(QStringLiteral("end")).toObject(), &endeGanztags);
    t.angelegtUtc = utc(jsonText(e, "created"));
    t.geaendertUtc = utc(jsonText(e, "updated"));
    return t;
}

QJsonObject googleterminJson(const Googletermin &t)
{
    // Without a valid end, the start is used. An all-day event from the 5th to the 5th is sent
    // with the 6th as its end, while an end on the 7th stays.
    QDateTime ende = t.ende.isValid() ? t.ende : t.beginn;
    // An all-day event ends on the day after its last day.
    if (t.ganztags && ende.date() <= t.beginn.date())
        ende = QDateTime(t.beginn.date().addDays(1), QTime(0, 0));
    return { { QStringLiteral("summary"), t.betreff }, { QStringLiteral("description"), t.notiz },
        { QStringLiteral("start"), zeitJson(t.beginn, t.ganztags) }, { QStringLiteral("end"), zeitJson(ende, t.ganztags) } };
}

Googlekalenderdienst::Googlekalenderdienst(Googlezugang &zugang, QString basis)
    : m_zugang(zugang)
    , m_basis(std::move(basis))
{ }

QString Googlekalenderdienst::ereignisadresse(const QString &kalenderId, const QString &id) const
{
    // Ids are encoded because they can hold characters with a meaning in an address: "a@b" becomes
    // "a%40b". Without an event id the result is the address of the whole collection, used for
    // listing and creating.
    QString adresse = m_basis + QStringLiteral("/calendars/") + QString::fromLatin1(QUrl::toPercentEncoding(kalenderId))
        + QStringLiteral("/events");
    if (!id.isEmpty())
        adresse += u'/' + QString::fromLatin1(QUrl::toPercentEncoding(id));
    return adresse;
}

QList<Googlekalender> Googlekalenderdienst::kalender()
{
    QList<Googlekalender> liste;
    alleSeiten(m_zugang, m_basis + QStringLiteral("/users/me/calendarList"), { { u"maxResults"_s, u"250"_s } },
        QStringLiteral("items"), [&](const QJsonObject &k) {
            const QString name = jsonText(k, "summary");
            const QString eigenerName = jsonText(k, "summaryOverride");
            liste.append({ jsonText(k, "id"), name, jsonText(k, "description"), eigenerName.isEmpty() ? name : eigenerName });
        });
    return liste;
}

QList<Googletermin> Googlekalenderdienst::termine(
    const QString &kalenderId, const QList<QPair<QString, QString>> &bedingungen)
{
    QList<QPair<QString, QString>> parameter = bedingungen;
    // Recurring events arrive as single occurrences with a recurringEventId, by which
    // termineSchreiben passes them over. Deleted events must be asked for, since their "cancelled"
    // status is what removes the local row.
    parameter.append({ u"singleEvents"_s, u"true"_s });
    parameter.append({ u"showDeleted"_s, u"true"_s });
    parameter.append({ u"maxResults"_s, QString::number(seitengroesse) });
    QList<Googletermin> liste;
    alleSeiten(m_zugang, ereignisadresse(kalenderId), parameter, QStringLiteral("items"),
        [&](const QJsonObject &e) { liste.append(googleterminAusJson(e)); });
    return liste;
}

QList<Googletermin> Googlekalenderdienst::termineImZeitraum(
    const QString &kalenderId, const QDateTime &von, const QDateTime &bis)
{
    return termine(kalenderId, { { u"timeMin"_s, rfc3339Utc(von) }, { u"timeMax"_s, rfc3339Utc(bis) } });
}

QList<Googletermin> Googlekalenderdienst::geaenderteTermine(const QString &kalenderId, const QDateTime &seit)
{
    return termine(kalenderId, { { u"updatedMin"_s, rfc3339Utc(seit) } });
}

QString Googlekalenderdienst::anlegen(const QString &kalenderId, const Googletermin &termin)
{
    const QByteArray antwort
        = m_zugang.senden("POST", ereignisadresse(kalenderId), QJsonDocument(googleterminJson(termin)).toJson());
    // An answer without an id gives an empty text, which GoogleNewEvent tests before it stores
    // anything.
    return QJsonDocument::fromJson(antwort).object().value(QStringLiteral("id")).toString();
}

bool Googlekalenderdienst::aendern(const QString &kalenderId, const QString &id, const Googletermin &termin)
{
    return nichtVerschwunden([&] {
        // PATCH changes only the fields sent, so the location and other details kept in Google
        // survive. An event that is gone gives false; other failures still throw.
        m_zugang.senden("PATCH", ereignisadresse(kalenderId, id), QJsonDocument(googleterminJson(termin)).toJson());
    });
}

bool Googlekalenderdienst::loeschen(const QString &kalenderId, const QString &id)
{
    return nichtVerschwunden([&] { m_zugang.senden("DELETE", ereignisadresse(kalenderId, id)); });
}
