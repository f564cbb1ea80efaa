#pragma once

#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

class Googlezugang;

// What of a contact goes to Google Contacts.
struct Googlekontaktdaten
{
    QString googleId;
    QString vorname;
    QString nachname;
    QString titel;
    QDate geburtsdatum;
    QString email;
    QString email2;
    QString strasseHausNr;
    QString plz;
    QString ort;
    QString land;
    QString internet;
    QString telefonPrivat;
    QString telefonMobil;
    QString telefonGeschaeftlich;
    QString telefax;
    QString telefonAuto;
};

// The person of the People API: names, birthday (only after 1 January 1900), the first e-mail
// address always and the second as "work" when there is one, the postal address always, the
// web site as "homePage", and one phone number per filled field (main, mobile, work, homeFax,
// workMobile).
QJsonObject googlePerson(const Googlekontaktdaten &kontakt);

struct Googlekontaktgruppe
{
    QString id; // resourceName, "contactGroups/myContacts"
    QString name;
    QString anzeigename; // formattedName
};

// The group every contact of the account should belong to.
inline const QString googleMeineKontakte = QStringLiteral("contactGroups/myContacts");

// The calls of the People API that the contact export makes. Every failure throws Googlefehler.
class Googlekontaktdienst
{
public:
    Googlekontaktdienst(Googlezugang &zugang, QString basis);

    QList<Googlekontaktgruppe> gruppen();
    // Returns the new contact's resource name.
    QString anlegen(const QJsonObject &person);
    // Returns the resource name; empty when Google holds no such contact any more.
    QString aendern(const QString &id, const QJsonObject &person);
    // Whether the account's contacts hold that one, and the groups it belongs to.
    struct Mitgliedschaft
    {
        bool gefunden = false;
        QStringList gruppen;
    };
    Mitgliedschaft mitgliedschaft(const QString &id);
    void inGruppeAufnehmen(const QString &gruppe, const QString &id);

private:
    Googlezugang &m_zugang;
    QString m_basis;
};
