#pragma once

#include "platform/ini/inifile.h"

#include <QString>

// Where the Google calendar and contacts connections keep their OAuth tokens: one
// section of an ini file in the program folder. Tokens are kept protected for
// this user and workstation; a clear token of an older file is still read and is
// protected when it is written next.
class Tokenablage
{
public:
    Tokenablage(const QString &datei, QString abschnitt);

    // Empty when missing or when it no longer decrypts (another user's file).
    QString lesen(const QString &name) const;
    // Throws kalvero::IniError when the file cannot be written.
    void schreiben(const QString &name, const QString &token);

    QString datei() const
    {
        return m_ini.fileName();
    }

private:
    kalvero::IniFile m_ini;
    QString m_abschnitt;
};
