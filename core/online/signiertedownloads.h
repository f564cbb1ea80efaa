#pragma once

#include "platform/net/httptransfer.h"
#include "platform/net/signeddescription.h"

#include <QString>

// The maker publishes each file it offers beside a signed description (docs/online.md).
// These routines fetch a description, check its signature against the key pinned in the
// installation settings and download the file it describes only with its checksum, so
// nothing downloaded is installed unless the maker signed it.

struct Beschreibung
{
    kalvero::net::SignedDescription inhalt;
    QByteArray text; // as fetched, to be kept once its file is installed
};

// The pinned key of the installation (setting UpdateSchluessel); empty when none is set.
QByteArray updateSchluessel(const QString &programmpfad);

// Fetches and checks the description at adresse; throws kalvero::Error with a German
// message when it cannot be fetched, is not signed with schluessel, or describes another
// file than erwarteteDatei.
Beschreibung beschreibungLaden(
    const QString &adresse, const QByteArray &schluessel, const QString &erwarteteDatei);

// Downloads the described file from adresse into zieldatei; the file is replaced only by a
// complete download with the described size and SHA-256.
kalvero::net::HttpResult beschriebeneDateiLaden(
    const QString &adresse, const Beschreibung &beschreibung, const QString &zieldatei);

// True when the description is newer ("Stand") than the one kept at lokaleBeschreibung
// after the last installed download, or when none (or none signed with schluessel) is kept.
bool beschreibungNeuer(
    const Beschreibung &beschreibung, const QString &lokaleBeschreibung, const QByteArray &schluessel);

// Keeps the description at lokaleBeschreibung once its file was installed.
void beschreibungMerken(const Beschreibung &beschreibung, const QString &lokaleBeschreibung);

// The description the maker publishes beside one of its files on the product host
// ("wkn.zip" → "KalveroWKN.INF"); empty for a file it does not describe.
QString beschreibungZu(const QString &datei);

// Downloads a file below the product host (pfad "/Downloads/DL_Secure/Secure/wkn.zip")
// into zieldatei, only with the signed description beside it; false when there is none,
// it is not signed with the installation's key, or the file does not match it.
bool signierteDateiLaden(const QString &programmpfad, const QString &pfad, const QString &zieldatei);
