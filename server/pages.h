#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

// The HTML of the server's web pages, byte for byte: UTF-8 with a byte-order
// mark in front. Every value is escaped here, so callers hand over plain text.
namespace kalvero::server {

// One contact as the pages show it; every value already as text ("" for an
// empty column).
struct ContactRow
{
    QString referenz;
    QString kundennummer;
    QString nachname;
    QString vorname;
    QString namenzeile2;
    QString namenzeile3;
    QString strasseHausNr;
    QString plz;
    QString ort;
    QString land;
    QString email;
    QString telefonPrivat;
    QString telefonGeschaeftlich;
    QString telefonMobil;
};

// The card under a search uses the column-like labels, the card asked for by
// key the friendlier ones ("Straße", "Telefon Privat").
enum class CardLabels { Suche, Referenz };

// Where the footer's credit line points.
struct Footer
{
    QString creditUrl;
};

// The services page: the login form without a session, else the hidden id and,
// with the contact search on, the link to it.
QByteArray servicesPage(const QString &sessionId, bool kontaktsuche, const Footer &footer);

// Sends the browser at once to the services page.
QByteArray redirectPage();

// The contact-search page, written in the order its parts appear.
class KontaktsuchePage
{
public:
    explicit KontaktsuchePage(const QString &sessionId);

    // "gesucht wurde:" and the hits: a card for fewer than two, else the list.
    void addSearchResult(const QString &suchbegriff, const QList<ContactRow> &rows);
    // The card of the contact asked for by key; empty values when none was found.
    void addCard(const std::optional<ContactRow> &row);

    // The page; the object is spent afterwards.
    QByteArray finish(const Footer &footer);

private:
    void addCard(const ContactRow &row, CardLabels labels);
    void addList(const QList<ContactRow> &rows);

    QString m_sessionId;
    QByteArray m_html; // UTF-8
};

} // namespace kalvero::server
