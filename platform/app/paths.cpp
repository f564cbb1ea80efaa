/*
 * Answers where the installation keeps its data and which user and computer the process runs on,
 * from the environment and the system.
 */
#include "platform/app/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace kalvero {

QString programFolder()
{
    QString folder = qEnvironmentVariable("KALVERO_HOME");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Kalvero50");
    // Drops a trailing slash, so that absolutePath below names the parent: for "/srv/k/" it would
    // otherwise give "/srv/k" itself.
    folder = QDir::cleanPath(folder);
    if (!QDir(folder).exists()) {
        // The folder will hold the database and the installation's keys: owner only.
        QDir().mkpath(QFileInfo(folder).absolutePath());
        QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString windowsUserName()
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it knows no limit; 16 KiB are used then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry {};
    passwd *found = nullptr;
    // For an unknown user getpwuid_r can return 0 and leave found null, so both are tested. The
    // name points into buffer and is copied into the QString before that goes away.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name
        && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    const QString fromEnvironment = qEnvironmentVariable("USER");
    return fromEnvironment.isEmpty() ? QStringLiteral("Unknown") : fromEnvironment;
}

QString computerName()
{
    return QSysInfo::machineHostName();
}

} // namespace kalvero
