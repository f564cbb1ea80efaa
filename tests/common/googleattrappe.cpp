/*
 * Runs an HTTP server inside the test process that answers token, calendar and contact requests
 * from lists in memory. A request passes through a wrapper that locks and records it, then, except
 * at the token endpoint, through the check of the access token, and only then reaches the handler
 * that reads or changes the shared Zustand. The test's own thread fills and inspects the same
 * state through the public methods, which take the same mutex. The constructor returns only once
 * the server is running, and the destructor ends its thread before the state goes away.
 */
#include "googleattrappe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QUrlQuery>
#include <httplib.h>
#include <limits>
#include <thread>

namespace kalvero::test {

namespace {

QString text(const std::string &s)
{
    return QString::fromStdString(s);
}

// Takes times with or without milliseconds; text that does not parse gives an invalid QDateTime.
QDateTime rfc3339(const std::string &s)
{
    return QDateTime::fromString(text(s), Qt::ISODateWithMs);
}

// An all-day event carries "date" instead of "dateTime" and counts as starting at midnight local
// time. If both are there, "date" wins.
QDateTime beginnVon(const QJsonObject &termin)
{
    const QJsonObject start = termin.value(QStringLiteral("start")).toObject();
    if (start.contains(QStringLiteral("date")))
        return QDateTime(QDate::fromString(start.value(QStringLiteral("date")).toString(), Qt::ISODate), QTime(0, 0));
    return QDateTime::fromString(start.value(QStringLiteral("dateTime")).toString(), Qt::ISODateWithMs);
}

// Google's own content type. Plain "application/json" would have the server library compress
// every answer, which costs more than the program's whole work on a page.
void json(httplib::Response &antwort, const QJsonObject &inhalt, int status = 200)
{
    antwort.status = status;
    antwort.set_content(QJsonDocument(inhalt).toJson(QJsonDocument::Compact).toStdString(), "application/json; charset=UTF-8");
}

} // namespace

// The state shared by the server's threads and the test. The mutex guards everything except
// server, thread and port. The methods here do not lock: they expect the caller to hold the mutex,
// and since QMutex is not recursive, locking again inside them would deadlock.
struct Googleattrappe::Zustand
{
    httplib::Server server;
    std::thread thread;
    int port = 0;
    mutable QMutex mutex;
    QString zugriff = QStringLiteral("zugriff-1");
    QString erneuerung = QStringLiteral("erneuerung-1");
    // Number of the last token handed out. It starts at 1 to match the two initial tokens, so the
    // first one issued is "zugriff-2".
    int tokenzaehler = 1;
    QList<QJsonObject> kalender;
    QHash<QString, QList<QJsonObject>> termine;
    // Start and change time of each event (ms since the epoch), by calendar and position, so
    // that listing a page does not read every event's times again.
    QHash<QString, QList<std::pair<qint64, qint64>>> zeiten;
    int neueTermine = 0;
    // Counts the authorised requests for a page of events, the one that is made to fail included.
    int seitenabrufe = 0;
    // The value of seitenabrufe at which a request fails. 0 means none, because the counter is
    // raised before the comparison and so is at least 1.
    int fehlerseite = 0;
    QList<QJsonObject> gruppen;
    QList<QJsonObject> personen;
    int neuePersonen = 0;
    // Grows together with inhalte, one entry each per request, so the same index in both lists
    // means the same request.
    QStringList anfragen;
    QList<QByteArray> inhalte;
    QStringList tokenabrufe;

    // On false the 401 answer is already written, and the caller must leave the response alone. A
    // missing header reads as empty text and fails the comparison too.
    bool angemeldet(const httplib::Request &anfrage, httplib::Response &antwort)
    {
        if (text(anfrage.get_header_value("Authorization")) == QStringLiteral("Bearer ") + zugriff)
            return true;
        json(antwort, { { QStringLiteral("error"), QStringLiteral("unauthorized") } }, 401);
        return false;
    }

    void tokenAusgeben(const httplib::Request &anfrage, httplib::Response &antwort)
    {
        const QString art = text(anfrage.get_param_value("grant_type"));
        // Recorded before the check, so a refused refresh appears in the list as well.
        tokenabrufe << art;
        if (art == QStringLiteral("refresh_token") && text(anfrage.get_param_value("refresh_token")) != erneuerung) {
            json(antwort, { { QStringLiteral("error"), QStringLiteral("invalid_grant") } }, 400);
            return;
        }
        // Replacing zugriff makes the previous access token invalid at once. A first refresh
        // raises the counter from 1 to 2 and hands out "zugriff-2"; the refresh token stays as it
        // was and is not part of the answer.
        zugriff = QStringLiteral("zugriff-%1").arg(++tokenzaehler);
        QJsonObject token { { QStringLiteral("access_token"), zugriff }, { QStringLiteral("expires_in"), 3600 },
            { QStringLiteral("token_type"), QStringLiteral("Bearer") } };
        // Only a sign-in by code also changes the refresh token, which takes the same number as
        // the access token issued with it.
        if (art == QStringLiteral("authorization_code")) {
            erneuerung = QStringLiteral("erneuerung-%1").arg(tokenzaehler);
            token.insert(QStringLiteral("refresh_token"), erneuerung);
        }
        json(antwort, token);
    }

    // Answers one page of the list, with the page token being simply the position of the next
    // entry. With 600 entries and a size of 250 the pages start at 0, 250 and 500; the first two
    // carry the tokens "250" and "500", the last carries none. Since a token is only a position,
    // the follow-up request must repeat the same filters to continue in the same list.
    void seite(const httplib::Request &anfrage, httplib::Response &antwort, const QList<QJsonObject> &alle,
        const QString &feld, int vorgabe, const char *groessenparameter)
    {
        const int groesse = anfrage.has_param(groessenparameter)
            ? std::stoi(anfrage.get_param_value(groessenparameter))
            : vorgabe;
        const int ab = anfrage.has_param("pageToken") ? std::stoi(anfrage.get_param_value("pageToken")) : 0;
        QJsonArray teil;
        for (int i = ab; i < alle.size() && i < ab + groesse; ++i)
            teil.append(alle[i]);
        QJsonObject inhalt { { feld, teil } };
        // Strictly less: a list that ends exactly with this page gets no token, so the client is
        // not sent after an empty page.
        if (ab + groesse < alle.size())
            inhalt.insert(QStringLiteral("nextPageToken"), QString::number(ab + groesse));
        json(antwort, inhalt);
    }

    void termineListen(const httplib::Request &anfrage, httplib::Response &antwort)
    {
        if (++seitenabrufe == fehlerseite) {
            json(antwort, { { QStringLiteral("error"), QStringLiteral("backendError") } }, 500);
            return;
        }
        const QString kalenderId = text(anfrage.matches[1]);
        // A limit that the request does not name becomes the lowest or highest possible value, so
        // its comparison below lets every event through.
        const auto grenze = [&](const char *name, qint64 sonst) {
            return anfrage.has_param(name) ? rfc3339(anfrage.get_param_value(name)).toMSecsSinceEpoch() : sonst;
        };
        const qint64 von = grenze("timeMin", std::numeric_limits<qint64>::min());
        const qint64 bis = grenze("timeMax", std::numeric_limits<qint64>::max());
        const qint64 seit = grenze("updatedMin", std::numeric_limits<qint64>::min());
        const QList<QJsonObject> &alle = termine[kalenderId];
        const QList<std::pair<qint64, qint64>> &z = zeiten[kalenderId];
        QList<QJsonObject> passend;
        // The range is half open: an event starting exactly at timeMin is listed, one starting
        // exactly at timeMax is not. Only the start counts, not the end. Cancelled events are
        // listed like the others, which lets a client learn of a deletion.
        for (qsizetype i = 0; i < alle.size(); ++i)
            if (z[i].first >= von && z[i].first < bis && z[i].second >= seit)
                passend << alle[i];
        seite(anfrage, antwort, passend, QStringLiteral("items"), 250, "maxResults");
    }

    // New events must enter through here: it appends to both lists, so position i in zeiten
    // belongs to position i in termine, which termineListen relies on.
    void aufnehmen(const QString &kalenderId, const QJsonObject &termin)
    {
        termine[kalenderId] << termin;
        zeiten[kalenderId] << std::pair { beginnVon(termin).toMSecsSinceEpoch(),
            QDateTime::fromString(termin.value(QStringLiteral("updated")).toString(), Qt::ISODateWithMs)
                .toMSecsSinceEpoch() };
    }

    // Gives the first event with this id, or the end of the calendar's list, which callers compare
    // with termine[kalenderId].end(). The iterator holds only while the lock is held and the list
    // does not grow. An unknown calendar gets an empty list and so finds nothing.
    QList<QJsonObject>::iterator terminSuchen(const QString &kalenderId, const QString &id)
    {
        QList<QJsonObject> &liste = termine[kalenderId];
        return std::find_if(liste.begin(), liste.end(),
            [&](const QJsonObject &t) { return t.value(QStringLiteral("id")).toString() == id; });
    }

    // Compares the full resource name, "people/c1" and not "c1"; personen.end() means not found.
    QList<QJsonObject>::iterator personSuchen(const QString &id)
    {
        return std::find_if(personen.begin(), personen.end(),
            [&](const QJsonObject &p) { return p.value(QStringLiteral("resourceName")).toString() == id; });
    }
};

Googleattrappe::Googleattrappe()
    : m_zustand(std::make_unique<Zustand>())
{
    // The handlers capture this plain pointer. It stays valid because the server belongs to the
    // same Zustand and is stopped before that is destroyed.
    Zustand *z = m_zustand.get();
    httplib::Server &s = z->server;
    // Every handler runs under the lock and records the request first.
    const auto mitSperre = [z](auto arbeit) {
        return [z, arbeit](const httplib::Request &anfrage, httplib::Response &antwort) {
            // Held until the handler has finished, so requests arriving in parallel are worked off
            // one after the other.
            QMutexLocker sperre(&z->mutex);
            QString ziel = text(anfrage.path);
            QStringList parameter;
            // The library keeps parameters in a multimap, so they are recorded sorted by name, not
            // in the order sent. Form fields of a token request are among them and appear after
            // the "?" as well.
            for (const auto &[name, wert] : anfrage.params)
                parameter << text(name) + u'=' + text(wert);
            if (!parameter.isEmpty())
                ziel += u'?' + parameter.join(u'&');
            z->anfragen << text(anfrage.method) + u' ' + ziel;
            z->inhalte << QByteArray::fromStdString(anfrage.body);
            arbeit(anfrage, antwort);
        };
    };
    const auto angemeldet = [mitSperre, z](auto arbeit) {
        // The check sits inside the recording wrapper, so requests answered with 401 are found in
        // anfragen too.
        return mitSperre([z, arbeit](const httplib::Request &anfrage, httplib::Response &antwort) {
            if (z->angemeldet(anfrage, antwort))
                arbeit(anfrage, antwort);
        });
    };
    // The one route without the token check, as a client comes here when it has no valid access
    // token.
    s.Post("/token", mitSperre([z](const httplib::Request &a, httplib::Response &r) { z->tokenAusgeben(a, r); }));
    s.Get("/calendar/v3/users/me/calendarList", angemeldet([z](const httplib::Request &a, httplib::Response &r) {
        z->seite(a, r, z->kalender, QStringLiteral("items"), 100, "maxResults");
    }));
    s.Get(R"(/calendar/v3/calendars/([^/]+)/events)",
        angemeldet([z](const httplib::Request &a, httplib::Response &r) { z->termineListen(a, r); }));
    s.Post(R"(/calendar/v3/calendars/([^/]+)/events)",
        angemeldet([z](const httplib::Request &a, httplib::Response &r) {
            QJsonObject t = QJsonDocument::fromJson(QByteArray::fromStdString(a.body)).object();
            // Written over whatever the client sent: the first inserted event is "neu1", the next
            // "neu2", counted across all calendars.
            t.insert(QStringLiteral("id"), QStringLiteral("neu%1").arg(++z->neueTermine));
            t.insert(QStringLiteral("status"), QStringLiteral("confirmed"));
            z->aufnehmen(text(a.matches[1]), t);
            json(r, t);
        }));
    s.Patch(R"(/calendar/v3/calendars/([^/]+)/events/([^/]+))",
        angemeldet([z](const httplib::Request &a, httplib::Response &r) {
            const auto t = z->terminSuchen(text(a.matches[1]), text(a.matches[2]));
            if (t == z->termine[text(a.matches[1])].end()) {
                json(r, {}, 404);
                return;
            }
            const QJsonObject neu = QJsonDocument::fromJson(QByteArray::fromStdString(a.body)).object();
            // Merges only the top level: a "start" in the body replaces the whole stored "start"
            // object, and fields not sent keep their value.
            for (auto feld = neu.begin(); feld != neu.end(); ++feld)
                t->insert(feld.key(), feld.value());
            json(r, *t);
        }));
    s.Delete(R"(/calendar/v3/calendars/([^/]+)/events/([^/]+))",
        angemeldet([z](const httplib::Request &a, httplib::Response &r) {
            const auto t = z->terminSuchen(text(a.matches[1]), text(a.matches[2]));
            if (t == z->termine[text(a.matches[1])].end()) {
                json(r, {}, 410);
                return;
            }
            // The event is marked rather than removed. Removing it would shift the later positions
            // in termine against those in zeiten.
            t->insert(QStringLiteral("status"), QStringLiteral("cancelled"));
            r.status = 204;
        }));
    s.Get("/v1/contactGroups", angemeldet([z](const httplib::Request &a, httplib::Response &r) {
        z->seite(a, r, z->gruppen, QStringLiteral("contactGroups"), 30, "pageSize");
    }));
    s.Post("/v1/people:createContact", angemeldet([z](const httplib::Request &a, httplib::Response &r) {
        QJsonObject p = QJsonDocument::fromJson(QByteArray::fromStdString(a.body)).object();
        // Name, etag and memberships are set here whatever the body holds, so a new contact begins
        // as "people/c1" with etag "e1" in the group myContacts.
        p.insert(QStringLiteral("resourceName"), QStringLiteral("people/c%1").arg(++z->neuePersonen));
        p.insert(QStringLiteral("etag"), QStringLiteral("e1"));
        p.insert(QStringLiteral("memberships"),
            QJsonArray { QJsonObject { { QStringLiteral("contactGroupMembership"),
                QJsonObject { { QStringLiteral("contactGroupResourceName"),
                    QStringLiteral("contactGroups/myContacts") } } } } });
        z->personen << p;
        json(r, p);
    }));
    s.Get("/v1/people/me/connections", angemeldet([z](const httplib::Request &a, httplib::Response &r) {
        z->seite(a, r, z->personen, QStringLiteral("connections"), 100, "pageSize");
    }));
    s.Get(R"(/v1/people/([^/:]+))", angemeldet([z](const httplib::Request &a, httplib::Response &r) {
        // The pattern captures only the part after the slash, so the prefix is put back for the
        // search.
        const auto p = z->personSuchen(QStringLiteral("people/") + text(a.matches[1]));
        if (p == z->personen.end())
            json(r, {}, 404);
        else
            json(r, *p);
    }));
    s.Patch(R"(/v1/people/([^/:]+):updateContact)", angemeldet([z](const httplib::Request &a, httplib::Response &r) {
        const auto p = z->personSuchen(QStringLiteral("people/") + text(a.matches[1]));
        if (p == z->personen.end()) {
            json(r, {}, 404);
            return;
        }
        QJsonObject neu = QJsonDocument::fromJson(QByteArray::fromStdString(a.body)).object();
        // An update must carry the stored etag. An outdated or missing one is refused before
        // anything changes.
        if (neu.value(QStringLiteral("etag")) != p->value(QStringLiteral("etag"))) {
            json(r, { { QStringLiteral("error"), QStringLiteral("etag") } }, 400);
            return;
        }
        // Takes the number after the "e" and adds one: "e1" becomes "e2".
        const QString etag = QStringLiteral("e%1").arg(p->value(QStringLiteral("etag")).toString().mid(1).toInt() + 1);
        for (auto feld = neu.begin(); feld != neu.end(); ++feld)
            p->insert(feld.key(), feld.value());
        // Must follow the merge, which has just written the etag from the body, that is the old
        // one, into the person.
        p->insert(QStringLiteral("etag"), etag);
        json(r, *p);
    }));
    s.Post(R"(/v1/contactGroups/([^/:]+)/members:modify)",
        angemeldet([z](const httplib::Request &a, httplib::Response &r) {
            const QJsonObject inhalt = QJsonDocument::fromJson(QByteArray::fromStdString(a.body)).object();
            for (const QJsonValue &id : inhalt.value(QStringLiteral("resourceNamesToAdd")).toArray()) {
                // Names that match no person are skipped, and the answer is still 200 with an
                // empty object.
                const auto p = z->personSuchen(id.toString());
                if (p != z->personen.end())
                    p->insert(QStringLiteral("memberships"),
                        QJsonArray { QJsonObject { { QStringLiteral("contactGroupMembership"),
                            QJsonObject { { QStringLiteral("contactGroupResourceName"),
                                QStringLiteral("contactGroups/") + text(a.matches[1]) } } } } });
            }
            json(r, {});
        }));
    // Binding happens before the thread starts, so the port is known to basis() as soon as the
    // constructor returns.
    z->port = z->server.bind_to_any_port("127.0.0.1");
    if (z->port <= 0)
        qFatal("Googleattrappe: cannot listen on 127.0.0.1");
    // listen_after_bind blocks until the server is stopped and therefore needs a thread of its
    // own.
    z->thread = std::thread([z] { z->server.listen_after_bind(); });
    // stop() acts on a running server. Without this wait, a test that ends at once could call it
    // too early and then hang in join().
    while (!z->server.is_running())
        std::this_thread::yield();
}

// stop() makes listen_after_bind return, and join() waits for that before the members are
// destroyed. The mutex must not be held here, because a handler still at work may need it to
// finish.
Googleattrappe::~Googleattrappe()
{
    m_zustand->server.stop();
    m_zustand->thread.join();
}

// Needs no lock, as the port is not changed after the constructor.
QString Googleattrappe::basis() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_zustand->port);
}

// Both tokens change under one lock, so no request sees a mixed pair. From then on the previous
// access token gets 401, which lets a test force a refresh.
void Googleattrappe::setzeTokens(const QString &zugriff, const QString &erneuerung)
{
    QMutexLocker sperre(&m_zustand->mutex);
    m_zustand->zugriff = zugriff;
    m_zustand->erneuerung = erneuerung;
}

QString Googleattrappe::zugriffstoken() const
{
    QMutexLocker sperre(&m_zustand->mutex);
    return m_zustand->zugriff;
}

void Googleattrappe::kalenderHinzufuegen(const QString &id, const QString &name, const QString &beschreibung)
{
    QMutexLocker sperre(&m_zustand->mutex);
    m_zustand->kalender << QJsonObject { { QStringLiteral("id"), id }, { QStringLiteral("summary"), name },
        { QStringLiteral("description"), beschreibung } };
}

// Only builds the object; it is listed by the server after terminHinzufuegen.
QJsonObject Googleattrappe::termin(const QString &id, const QDateTime &beginn, const QDateTime &ende,
    const QDateTime &geaendert, const QString &betreff)
{
    const auto zeit = [](const QDateTime &t) {
        // ISO text of a local time carries no offset. Converting to a fixed offset first appends
        // it, such as "+02:00", so the text names one exact moment.
        return QJsonObject { { QStringLiteral("dateTime"), t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate) } };
    };
    return { { QStringLiteral("id"), id }, { QStringLiteral("status"), QStringLiteral("confirmed") },
        { QStringLiteral("summary"), betreff }, { QStringLiteral("start"), zeit(beginn) },
        { QStringLiteral("end"), zeit(ende) },
        { QStringLiteral("created"), geaendert.toUTC().toString(Qt::ISODateWithMs) },
        { QStringLiteral("updated"), geaendert.toUTC().toString(Qt::ISODateWithMs) } };
}

void Googleattrappe::terminHinzufuegen(const QString &kalenderId, const QJsonObject &termin)
{
    QMutexLocker sperre(&m_zustand->mutex);
    m_zustand->aufnehmen(kalenderId, termin);
}

// An unknown calendar gives an empty list. The copy returned stays unchanged while later requests
// alter the state, and it includes cancelled events.
QList<QJsonObject> Googleattrappe::termine(const QString &kalenderId) const
{
    QMutexLocker sperre(&m_zustand->mutex);
    return m_zustand->termine.value(kalenderId);
}

void Googleattrappe::fehlerBeiSeite(int n)
{
    QMutexLocker sperre(&m_zustand->mutex);
    // Counted from now: after 3 page requests, n = 1 makes the 4th fail. It fails once only, since
    // the counter moves on past that value.
    m_zustand->fehlerseite = m_zustand->seitenabrufe + n;
}

// The id is stored as the full resource name, without a prefix being added.
void Googleattrappe::gruppeHinzufuegen(const QString &id, const QString &name, const QString &anzeigename)
{
    QMutexLocker sperre(&m_zustand->mutex);
    m_zustand->gruppen << QJsonObject { { QStringLiteral("resourceName"), id }, { QStringLiteral("name"), name },
        { QStringLiteral("formattedName"), anzeigename } };
}

QList<QJsonObject> Googleattrappe::personen() const
{
    QMutexLocker sperre(&m_zustand->mutex);
    return m_zustand->personen;
}

void Googleattrappe::personOhneGruppe(const QString &id)
{
    QMutexLocker sperre(&m_zustand->mutex);
    // Has no "memberships" field at all. The etag starts at "e1" as for created contacts, so
    // updateContact can compare it and count it up.
    m_zustand->personen << QJsonObject { { QStringLiteral("resourceName"), id }, { QStringLiteral("etag"), QStringLiteral("e1") } };
}

QStringList Googleattrappe::anfragen() const
{
    QMutexLocker sperre(&m_zustand->mutex);
    return m_zustand->anfragen;
}

QList<QByteArray> Googleattrappe::inhalte() const
{
    QMutexLocker sperre(&m_zustand->mutex);
    return m_zustand->inhalte;
}

QStringList Googleattrappe::tokenabrufe() const
{
    QMutexLocker sperre(&m_zustand->mutex);
    return m_zustand->tokenabrufe;
}

} // namespace kalvero::test
