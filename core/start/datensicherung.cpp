#include "core/start/datensicherung.h"

#include "core/start/dateifehler.h"
#include "platform/db/connection.h"
#include "platform/zip/ziparchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using kalvero::db::Connection;
using kalvero::db::DbError;

namespace {

const QString &sicherungsmuster()
{
    static const QString muster = QStringLiteral("([1-9]|[12][0-9]|3[01])\\.ZIP");
    return muster;
}

// What a killed backup leaves: the engine's copy ("17.ZIP.persdat.db") and
// the zip library's unfinished archive ("17.ZIP.a1B2c3").
void sicherungsresteEntfernen(const QString &programmpfad)
{
    static const QRegularExpression rest(
        QStringLiteral("^%1\\..+$").arg(sicherungsmuster()), QRegularExpression::CaseInsensitiveOption);
    const QDir ordner(programmpfad);
    for (const QString &name : ordner.entryList(QDir::Files | QDir::Hidden)) {
        if (rest.match(name).hasMatch())
            QFile::remove(ordner.filePath(name));
    }
}

void datenbankKopieren(const QString &quelle, const QString &ziel)
{
    try {
        auto verbindung = Connection::openSqlite(quelle, QStringLiteral("Datensicherung"));
        verbindung->exec(QStringLiteral("VACUUM INTO :ziel"), { { QStringLiteral("ziel"), ziel } });
    } catch (const DbError &fehler) {
        QFile::remove(ziel);
        if (!dateifehlerText(quelle, fehler).isEmpty())
            throw mitDateiursache(quelle, fehler);
        throw DbError(
            QStringLiteral("Von der Datenbank %1 kann keine Sicherungskopie erstellt werden.").arg(quelle),
            fehler.statement(), fehler.engineText(), fehler.cause());
    }
}

} // namespace

QString sicherungsdatei(const QString &programmpfad, const QDate &heute)
{
    return programmpfad + QString::number(heute.day()) + QStringLiteral(".ZIP");
}

QString datenbankSichern(const QString &datenpfad, const QString &programmpfad, const QDate &heute)
{
    sicherungsresteEntfernen(programmpfad);
    const QString quelle = datenpfad + QStringLiteral("persdat.db");
    if (!QFileInfo::exists(quelle))
        throw kalvero::ZipError(QStringLiteral("Die Datenbank %1 ist nicht vorhanden; es wurde keine "
                                               "Sicherungskopie erstellt.")
                                    .arg(quelle));
    const QString ziel = sicherungsdatei(programmpfad, heute);
    const QString kopie = ziel + QStringLiteral(".persdat.db");
    datenbankKopieren(quelle, kopie);
    try {
        kalvero::zipFile(kopie, ziel, QStringLiteral("persdat.db"));
    } catch (...) {
        QFile::remove(kopie);
        throw;
    }
    QFile::remove(kopie);
    QFile::remove(programmpfad + QString::number(heute.day()) + QStringLiteral(".CAB"));
    return ziel;
}

QString neuesteSicherung(const QString &programmpfad)
{
    static const QRegularExpression zip(
        QStringLiteral("^%1$").arg(sicherungsmuster()), QRegularExpression::CaseInsensitiveOption);
    QFileInfo neueste;
    for (const QFileInfo &datei : QDir(programmpfad).entryInfoList(QDir::Files)) {
        if (zip.match(datei.fileName()).hasMatch() && datei.size() > 0
            && (!neueste.exists() || datei.lastModified() > neueste.lastModified()))
            neueste = datei;
    }
    return neueste.exists() ? neueste.filePath() : QString();
}
