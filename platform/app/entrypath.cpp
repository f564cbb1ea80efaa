/*
 * Checks and normalises an archive entry's name as text alone, without looking at the disk.
 */
#include "platform/app/entrypath.h"

#include <QStringList>

namespace kalvero {

std::optional<QString> relativeEntryPath(QString name)
{
    name.replace(u'\\', u'/');
    if (name.startsWith(u'/') || (name.size() >= 2 && name.at(1) == u':'))
        return std::nullopt;
    // Empty parts and "." are dropped: "a\.\b//c/" becomes "a/b/c/", while "./" leaves no part and
    // yields nothing.
    QStringList parts;
    for (const QString &part : name.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".."))
            return std::nullopt;
        if (part != QLatin1String("."))
            parts << part;
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(u'/') + (name.endsWith(u'/') ? QStringLiteral("/") : QString());
}

} // namespace kalvero
