#pragma once

#include "platform/ini/inifile.h"

#include <QString>

namespace kalvero {

// The settings of the installation that the four programs share: keys and
// passwords (archive password, AES key, initial passwords, client credentials)
// and the makers' host names. One ini file "installation.ini" in the program
// folder, section [Installation], mode 0600. Secrets are kept there in clear:
// every program and every workstation of the installation must read the same
// value, so they cannot be bound to one user's or one machine's key; the file
// mode is their protection.
class InstallationSettings
{
public:
    explicit InstallationSettings(QString programFolder);

    QString value(const QString &key, const QString &def = {}) const;
    void setValue(const QString &key, const QString &value); // IniError when it cannot be written

    // The stored value; at first use a random token of the given length
    // (A-Z, a-z, 0-9) is made and stored. Two programs asking at once get the same value.
    QString secret(const QString &key, int length = 24);

    QString fileName() const;

private:
    IniFile m_ini;
};

} // namespace kalvero
