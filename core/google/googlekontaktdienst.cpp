/*
 * Turns contact data into People API JSON and sends the calls that create, change, look up and
 * group contacts. Requests go through the shared Googlezugang, which adds the bearer token and
 * throws Googlefehler on failure; lists are read page by page through alleSeiten. googlePerson
 * builds the body that anlegen and aendern send, and the resource name they return is the id the
 * other calls put in an address or search for.
 */
#include "core/google/googlekontaktdienst.h"

#include "core/google/googleseiten.h"
#include "core/google/googlezugang.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace {

// Must name the same keys that googlePerson can write. A field listed here but missing from the
// body is cleared at Google, so an emptied phone list also removes the old numbers; a key not
// listed here would not be updated.
const QString personenfelder = u"names,birthdays,emailAddresses,addresses,urls,phoneNumbers"_s;

QJsonObject wertMitArt(const QString &wert, const QString &art = {})
{
    QJsonObject o { { u"value"_s, wert } };
    if (!art.isEmpty())
        o.insert(u"type"_s, art);
    return o;
}

} // namespace

QJsonObject googlePerson(const Googlekontaktdaten &k)
{
    QJsonObject person;
    person.insert(u"names"_s,
        QJsonArray { QJsonObject {
            { u"givenName"_s, k.vorname }, { u"familyName"_s, k.nachname }, { u"honorificPrefix"_s, k.titel } } });
    // An invalid date and 1 January 1900 itself are both left out; 2 January 1900 is the first day
    // sent.
    if (k.geburtsdatum.isValid() && k.geburtsdatum > QDate(1900, 1, 1)) {
        const QJsonObject datum { { u"year"_s, k.geburtsdatum.year() }, { u"month"_s, k.geburtsdatum.month() },
            { u"day"_s, k.geburtsdatum.day() } };
        person.insert(u"birthdays"_s, QJsonArray { QJsonObject { { u"date"_s, datum } } });
    }
    QJsonArray mails { wertMitArt(k.email) };
    if (!k.email2.isEmpty())
        mails.append(wertMitArt(k.email2, u"work"_s));
    person.insert(u"emailAddresses"_s, mails);
    person.insert(u"addresses"_s,
        QJsonArray { QJsonObject { { u"streetAddress"_s, k.strasseHausNr }, { u"postalCode"_s, k.plz },
            { u"city"_s, k.ort }, { u"country"_s, k.land } } });
    if (!k.internet.isEmpty())
        person.insert(u"urls"_s, QJsonArray { wertMitArt(k.internet, u"homePage"_s) });
    QJsonArray telefone;
    // The order here is the order in the array: with only mobile and fax filled, it holds "mobile"
    // and then "homeFax".
    const std::pair<const QString *, QString> nummern[] = { { &k.telefonPrivat, u"main"_s },
        { &k.telefonMobil, u"mobile"_s }, { &k.telefonGeschaeftlich, u"work"_s }, { &k.telefax, u"homeFax"_s },
        { &k.telefonAuto, u"workMobile"_s } };
    for (const auto &[nummer, art] : nummern)
        if (!nummer->isEmpty())
            telefone.append(wertMitArt(*nummer, art));
    if (!telefone.isEmpty())
        person.insert(u"phoneNumbers"_s, telefone);
    return person;
}

Googlekontaktdienst::Googlekontaktdienst(Googlezugang &zugang, QString basis)
    : m_zugang(zugang)
    , m_basis(std::move(basis))
{ }

QList<Googlekontaktgruppe> Googlekontaktdienst::gruppen()
{
    QList<Googlekontaktgruppe> liste;
    alleSeiten(m_zugang, m_basis + u"/contactGroups"_s, { { u"pageSize"_s, u"1000"_s } }, u"contactGroups"_s,
        [&](const QJsonObject &g) {
            liste.append({ g.value(u"resourceName"_s).toString(), g.value(u"name"_s).toString(),
                g.value(u"formattedName"_s).toString() });
        });
    return liste;
}

QString Googlekontaktdienst::anlegen(const QJsonObject &person)
{
    const QByteArray antwort
        = m_zugang.senden("POST", m_basis + u"/people:createContact"_s, QJsonDocument(person).toJson());
    return QJsonDocument::fromJson(antwort).object().value(u"resourceName"_s).toString();
}

QString Googlekontaktdienst::aendern(const QString &id, const QJsonObject &person)
{
    QString ergebnis;
    // The result of nichtVerschwunden is not needed: a 404 or 410 from the read or from the PATCH
    // leaves ergebnis empty, and that tells the caller the contact is gone.
    nichtVerschwunden([&] {
        // Google changes a contact only with the version tag it last handed out.
        const QJsonObject jetzt = QJsonDocument::fromJson(
            m_zugang.senden("GET", mitAbfrage(m_basis + u'/' + id, { { u"personFields"_s, u"metadata"_s } })))
                                      .object();
        QJsonObject neu = person;
        neu.insert(u"etag"_s, jetzt.value(u"etag"_s));
        const QByteArray antwort = m_zugang.senden("PATCH",
            mitAbfrage(m_basis + u'/' + id + u":updateContact"_s, { { u"updatePersonFields"_s, personenfelder } }),
            QJsonDocument(neu).toJson());
        // A successful answer without a resource name falls back to id, because an empty string
        // would mean a vanished contact.
        ergebnis = QJsonDocument::fromJson(antwort).object().value(u"resourceName"_s).toString(id);
    });
    return ergebnis;
}

Googlekontaktdienst::Mitgliedschaft Googlekontaktdienst::mitgliedschaft(const QString &id)
{
    // The API list is filtered here by id. The callback cannot stop alleSeiten, so the remaining
    // pages are read even after a hit; without a hit gefunden stays false.
    Mitgliedschaft m;
    alleSeiten(m_zugang, m_basis + u"/people/me/connections"_s,
        { { u"personFields"_s, u"memberships"_s }, { u"pageSize"_s, u"1000"_s } }, u"connections"_s,
        [&](const QJsonObject &p) {
            if (p.value(u"resourceName"_s).toString() != id)
                return;
            m.gefunden = true;
            for (const QJsonValue &g : p.value(u"memberships"_s).toArray())
                m.gruppen.append(g.toObject()
                                     .value(u"contactGroupMembership"_s)
                                     .toObject()
                                     .value(u"contactGroupResourceName"_s)
                                     .toString());
        });
    return m;
}

void Googlekontaktdienst::inGruppeAufnehmen(const QString &gruppe, const QString &id)
{
    // The group is a full resource name, so "contactGroups/myContacts" gives the path
    // /contactGroups/myContacts/members:modify.
    m_zugang.senden("POST", m_basis + u'/' + gruppe + u"/members:modify"_s,
        QJsonDocument(QJsonObject { { u"resourceNamesToAdd"_s, QJsonArray { id } } }).toJson());
}
