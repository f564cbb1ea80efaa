#include "core/start/dateifehler.h"

using kalvero::db::DbCause;
using kalvero::db::DbError;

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
    text = text.arg(datei);
    if (!fehler.engineText().isEmpty())
        text += QStringLiteral("\n\n") + fehler.engineText();
    return text;
}

DbError mitDateiursache(const QString &datei, const DbError &fehler)
{
    const QString text = dateifehlerText(datei, fehler);
    if (text.isEmpty())
        return fehler;
    return DbError(text, fehler.statement(), fehler.engineText(), fehler.cause());
}
