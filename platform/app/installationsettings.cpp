/*
 * Keeps the installation's settings in one ini section and a second copy of the whole file to fall
 * back on. Values go through m_ini, while the static methods work on the files themselves.
 * restoreFromLastGoodCopy has to run before the first call of secret(), which would otherwise put
 * new random values into a lost file. In both directions inspect decides whether a file is fit to
 * be copied over the other.
 */
#include "platform/app/installationsettings.h"

#include "platform/app/durablefile.h"
#include "platform/crypto/aes.h"

#include <QFile>
#include <QRegularExpression>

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

// Only a file found Sound is used as a source for a copy. One that cannot be opened counts as
// Damaged, not as Missing, so the restore tries to set it aside first.
InstallationSettings::FileState inspect(const QString &path)
{
    using State = InstallationSettings::FileState;
    QFile file(path);
    if (!file.exists())
        return State::Missing;
    if (file.size() == 0)
        return State::Empty;
    if (!file.open(QIODevice::ReadOnly))
        return State::Damaged;
    // A file torn by a crash is typically filled with zero bytes; the section itself is
    // looked for in the Latin letters, whatever the file's encoding.
    const QByteArray content = file.readAll();
    if (content.contains('\0'))
        return State::Damaged;
    static const QRegularExpression sectionLine(QStringLiteral("^\\s*\\[%1\\]\\s*$").arg(section),
        QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
    // Latin-1 has a character for every byte, so decoding cannot fail here. The section may be
    // indented and in any case, as in "  [installation]", but must stand alone on its line.
    return sectionLine.match(QString::fromLatin1(content)).hasMatch() ? State::Sound : State::Damaged;
}

// Copies a file over another, which holds either its old or its new content after a crash.
void replaceByCopy(const QString &source, const QString &target)
{
    copyFileDurably(source, target);
    QFile::setPermissions(target, ownerOnly);
}

} // namespace

QString InstallationSettings::lastGoodCopyName(const QString &programFolder)
{
    return settingsFile(programFolder) + QStringLiteral(".letzte");
}

void InstallationSettings::keepLastGoodCopy(const QString &programFolder)
{
    const QString path = settingsFile(programFolder);
    if (inspect(path) == FileState::Sound)
        replaceByCopy(path, lastGoodCopyName(programFolder));
}

InstallationSettings::Restore InstallationSettings::restoreFromLastGoodCopy(const QString &programFolder)
{
    const QString path = settingsFile(programFolder);
    Restore result;
    // Keeps the state from before the repair, so the caller still sees the cause when restored is
    // true.
    result.found = inspect(path);
    result.copy = lastGoodCopyName(programFolder);
    if (result.found == FileState::Sound || inspect(result.copy) != FileState::Sound)
        return result;
    if (result.found == FileState::Damaged) {
        const QString aside = path + QStringLiteral(".beschaedigt");
        // QFile::copy does not overwrite, so an earlier damaged file has to go first.
        QFile::remove(aside);
        QFile::copy(path, aside);
        // The damaged file may still hold readable keys, so its copy is restricted as well.
        QFile::setPermissions(aside, ownerOnly);
    }
    replaceByCopy(result.copy, path);
    result.restored = true;
    return result;
}

InstallationSettings::InstallationSettings(QString programFolder)
    : m_ini(settingsFile(std::move(programFolder)), IniFile::Access::OwnerOnly)
{
    // A file copied in from elsewhere may be readable by others; it holds keys.
    QFile file(m_ini.fileName());
    // On Unix Qt also reports the current user's own access as ReadUser and WriteUser, so these
    // two are tolerated. Any further bit, such as the group's read right in 0640, resets the mode
    // to 0600.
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
    // Passing a function leaves it to ensureString whether a token is made at all.
    return m_ini.ensureString(section, key, [length] { return randomToken(length); });
}

QString InstallationSettings::fileName() const
{
    return m_ini.fileName();
}

} // namespace kalvero
