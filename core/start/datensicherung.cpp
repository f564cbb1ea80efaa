#include "core/start/datensicherung.h"

#include "platform/zip/ziparchive.h"

#include <QFile>
#include <QFileInfo>

QString sicherungsdatei(const QString &programmpfad, const QDate &heute)
{
    return programmpfad + QString::number(heute.day()) + QStringLiteral(".ZIP");
}

QString datenbankSichern(const QString &datenpfad, const QString &programmpfad, const QDate &heute)
{
    const QString quelle = datenpfad + QStringLiteral("persdat.db");
    if (!QFileInfo::exists(quelle))
        throw kalvero::ZipError(QStringLiteral("Die Datenbank %1 ist nicht vorhanden; es wurde keine "
                                               "Sicherungskopie erstellt.")
                                    .arg(quelle));
    const QString ziel = sicherungsdatei(programmpfad, heute);
    kalvero::zipFile(quelle, ziel, QStringLiteral("persdat.db"));
    QFile::remove(programmpfad + QString::number(heute.day()) + QStringLiteral(".CAB"));
    return ziel;
}
