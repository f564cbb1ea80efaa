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

    // What a look at the file found. Sound: it holds the section [Installation] and only text.
    enum class FileState { Sound, Missing, Empty, Damaged };
    struct Restore
    {
        FileState found = FileState::Sound;
        bool restored = false; // the last good copy took the file's place
        QString copy; // the last good copy's path
    };

    // The copy of the file as it was after the last successful start ("installation.ini.letzte").
    static QString lastGoodCopyName(const QString &programFolder);
    // After a successful start: a sound file is copied to its last good copy (mode 0600, it holds
    // keys), replaced in one rename; an unsound one never replaces a good copy. Throws
    // kalvero::Error when the copy cannot be written.
    static void keepLastGoodCopy(const QString &programFolder);
    // Before anything reads a key: a missing, empty or damaged file is replaced by its last
    // good copy, so the keys of earlier encrypted files are not made anew; a damaged file is
    // kept beside it as "installation.ini.beschaedigt". Throws kalvero::Error when the copy
    // exists but cannot take the file's place.
    static Restore restoreFromLastGoodCopy(const QString &programFolder);

private:
    IniFile m_ini;
};

} // namespace kalvero
