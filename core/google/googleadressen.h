#pragma once

#include <QString>

// Where the Google services answer. Each address is a setting of the installation
// (installation.ini), so a compatible server or a test server can stand in; an empty
// setting means Google's own address.
struct Googleadressen
{
    QString anmeldung; // the consent page (OAuth authorisation endpoint)
    QString token; // the token endpoint
    QString kalender; // Calendar API v3 base, without trailing '/'
    QString kontakte; // People API v1 base, without trailing '/'

    static Googleadressen ausInstallation(const QString &programmpfad);
};

// The client of the installation that the adviser registered with Google.
struct Googleclient
{
    QString id;
    QString geheimnis;
};
