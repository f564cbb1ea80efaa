/*
 * Lists the files in the resource folder whose names end in Berichtsendung, sorted by name, each
 * with its folder path.
 */
#include "core/report/mitgelieferteberichte.h"

#include "core/report/berichtsausgabe.h"

#include <QDir>

using namespace Qt::StringLiterals;

QStringList mitgelieferteBerichtsvorlagen()
{
    const QDir ordner(u":/berichte"_s);
    QStringList dateien;
    for (const QString &name : ordner.entryList({ u"*"_s + Berichtsendung }, QDir::Files, QDir::Name))
        dateien.append(ordner.filePath(name));
    return dateien;
}
