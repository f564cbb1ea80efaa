#pragma once

#include "platform/net/httptransfer.h"

#include <QString>
#include <functional>

class QObject;

// The maker's web hosts by role. Their base addresses ("https://host") are
// settings of the installation ("https://" is assumed when a setting names no
// scheme); an empty setting means the role is not configured and every call to
// it is skipped.
enum class Herstellerhost { Produkt, Marke, Kundenbereich, Service, Hilfe };

QString herstellerhostSchluessel(Herstellerhost rolle);
QString herstellerhostBasis(const QString &programmpfad, Herstellerhost rolle);
// Base address + path, or empty when the role is not configured.
QString herstellerAdresse(const QString &programmpfad, Herstellerhost rolle, const QString &pfad);

// Fetches a page synchronously (the caller's event loop keeps running);
// empty on any failure or after the time-out.
QByteArray seiteLaden(const QString &adresse, int zeitlimitMs = 8000);

// Caps of what the maker's hosts may send: a page, and a downloaded file.
inline constexpr qint64 seitenObergrenze = qint64(1) << 20;
inline constexpr qint64 dateiObergrenze = qint64(1) << 30;

// Downloads an address into a file, replacing it only after a complete
// download; false on failure. zeitlimitMs is the longest pause between two bytes.
bool dateiLaden(const QString &adresse, const QString &zieldatei, int zeitlimitMs = 120000);
// The same with every option of the transfer and its reason on failure.
kalvero::net::HttpResult dateiLaden(const kalvero::net::HttpRequest &anfrage, const QString &zieldatei);

// The public address that the maker's page shows: the text after "IP" that
// starts at "ADR" and ends before the next "</"; empty when the markers are missing.
QString oeffentlicheAdresseAusSeite(const QString &seite);

// The internet check: true when the maker's public-address page answers with
// an address. Without a configured host it reports offline without a request.
bool checkinternetconnection(const QString &programmpfad, QString *oeffentlicheip = nullptr);

// The same check without waiting, for work that repeats while the user works: fertig gets
// the result and the public address once the page answered or the time-out passed, never
// after kontext was destroyed. Without a configured host it is called at once.
void checkinternetconnectionOhneWarten(const QString &programmpfad, QObject *kontext,
    std::function<void(bool online, const QString &oeffentlicheip)> fertig, int zeitlimitMs = 8000);
