/*
 * Turns a database error on a file into a message for the user, chosen by the error's cause. An
 * empty text means that the cause has no message here, and mitDateiursache relies on this to hand
 * such an error back unchanged.
 */
#include "core/start/dateifehler.h"

#include <QFileInfo>

using kalvero::db::DbCause;
using kalvero::db::DbError;

QString zurueckspielenText(const QString &datei)
{
    const QFileInfo info(datei);
    // One arg() call fills all three marks together, so a "%2" within a path is not replaced. For
    // C:/Kalvero/daten.db, %2 becomes daten.db and %3 C:/Kalvero.
    return QStringLiteral(
        "So spielen Sie eine Sicherungskopie zurück: Beenden Sie Kalvero auf allen Arbeitsplätzen. "
        "Benennen Sie die Datei %1 um (etwa in %2.defekt). Entpacken Sie die Datei %2 aus der "
        "Sicherungskopie (einer ZIP-Datei im Programmordner) in den Ordner %3 und starten Sie Kalvero. "
        "Liegen dort noch Dateien %2-wal und %2-shm, benennen Sie diese ebenfalls um: sie gehören zur "
        "alten Datei und dürfen nicht in die zurückgespielte übernommen werden (Kalvero legt sie beim "
        "Start beiseite, wenn sie älter sind als die Datei).")
        .arg(datei, info.fileName(), info.absolutePath());
}

QString dateifehlerText(const QString &datei, const DbError &fehler)
{
    QString text;
    switch (fehler.cause()) {
    case DbCause::Damaged:
        text = QStringLiteral("Die Datei %1 ist beschädigt und kann nicht gelesen werden. Bitte spielen Sie "
                              "eine Sicherungskopie zurück oder lassen Sie die Datei reparieren.");
        break;
    case DbCause::DiskFull:
        text = QStringLiteral("Auf dem Datenträger der Datei %1 ist kein Platz mehr frei; die Änderung wurde "
                              "nicht gespeichert. Bitte schaffen Sie Platz und versuchen Sie es erneut.");
        break;
    case DbCause::Held:
        text = QStringLiteral("Die Datei %1 wird von einem anderen Programm gehalten. Bitte beenden Sie es "
                              "und versuchen Sie es erneut.");
        break;
    case DbCause::Other:
        return QString();
    }
    // Filled in before the other parts are appended, since a percent mark in the engine text could
    // otherwise be taken for a placeholder.
    text = text.arg(datei);
    if (fehler.cause() == DbCause::Damaged)
        text += QStringLiteral("\n\n") + zurueckspielenText(datei);
    if (!fehler.engineText().isEmpty())
        text += QStringLiteral("\n\n") + fehler.engineText();
    return text;
}

DbError mitDateiursache(const QString &datei, const DbError &fehler)
{
    const QString text = dateifehlerText(datei, fehler);
    if (text.isEmpty())
        return fehler;
    // Only the message changes; statement, engine text and cause are carried over, so callers can
    // still tell the causes apart.
    return DbError(text, fehler.statement(), fehler.engineText(), fehler.cause());
}
