#pragma once

#include "platform/ical/icalendar.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kalvero::ical {

// One contact as a desktop address book keeps it, with the fields an Outlook contact item
// carries. customerId keys the card (X-CUSTOMERID); account is X-ACCOUNT.
struct ContactCard
{
    QString customerId;
    QString account;
    QString title;
    QString lastName;
    QString firstName;
    QString homeStreet;
    QString homePostalCode;
    QString homeCity;
    QString homeCountry;
    QString homePhone;
    QString businessPhone;
    QString mobilePhone;
    QString homeFax;
    QString email;
    QDate birthday;

    bool operator==(const ContactCard &other) const = default;
};

// The vCard text (version 3.0, CRLF lines folded at 75 octets) of one card, and back. A card
// that cannot be read gives nullopt.
QString toVCard(const ContactCard &card);
std::optional<ContactCard> fromVCard(const QString &text);

// An address book file (.vcf) of many cards. Cards without a customer ID, and the fields this
// program does not know, are kept as they were read.
class VcfAddressBook
{
public:
    explicit VcfAddressBook(QString path);

    // Reads the file; a missing file is an empty book. Throws IcalError when it cannot be read.
    void load();
    int count() const;
    std::optional<ContactCard> findByCustomerId(const QString &customerId) const;
    // Replaces the card with the same customer ID, or adds it at the end.
    void put(const ContactCard &card);
    // Writes the book in one step (the old file stays whole when writing fails). Throws IcalError.
    void flush();

private:
    struct Entry
    {
        QString customerId; // empty: a card of someone else, kept as read
        QString text;
    };
    void kartenEintrag(const QString &card);
    void eintragen(Entry entry);

    QString m_path;
    QList<Entry> m_entries;
    QHash<QString, qsizetype> m_byCustomerId; // the first card of each customer number
};

} // namespace kalvero::ical
