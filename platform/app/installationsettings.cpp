#include "platform/app/installationsettings.h"

#include "platform/crypto/aes.h"

#include <QFile>

namespace kalvero {

namespace {

const QString section = QStringLiteral("Installation");
constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString settingsFile(QString folder)
{
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + QStringLiteral("installation.ini");
}

} // namespace

InstallationSettings::InstallationSettings(QString programFolder)
    : m_ini(settingsFile(std::move(programFolder)), IniFile::Access::OwnerOnly)
{
    // A file copied in from elsewhere may be readable by others; it holds keys.
    QFile file(m_ini.fileName());
    if (file.exists() && (file.permissions() & ~(ownerOnly | QFileDevice::ReadUser | QFileDevice::WriteUser)))
        file.setPermissions(ownerOnly);
}

QString InstallationSettings::value(const QString &key, const QString &def) const
{
    return m_ini.readString(section, key, def);
}

void InstallationSettings::setValue(const QString &key, const QString &value)
{
    m_ini.writeString(section, key, value);
}

QString InstallationSettings::secret(const QString &key, int length)
{
    return m_ini.ensureString(section, key, [length] { return randomToken(length); });
}

QString InstallationSettings::fileName() const
{
    return m_ini.fileName();
}

} // namespace kalvero
