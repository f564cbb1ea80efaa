/*
 * Searches the PATH for the first installed calculator of a fixed candidate list and starts it
 * detached, so that it keeps running after this program has ended.
 */
#include "core/common/desktopprogramme.h"

#include <QProcess>
#include <QStandardPaths>

QString taschenrechnerProgramm()
{
    for (const char *programm :
        { "gnome-calculator", "kcalc", "mate-calc", "galculator", "qalculate-gtk", "xcalc" }) {
        const QString pfad = QStandardPaths::findExecutable(QString::fromLatin1(programm));
        if (!pfad.isEmpty())
            return pfad;
    }
    return QString();
}

bool taschenrechnerStarten()
{
    const QString programm = taschenrechnerProgramm();
    return !programm.isEmpty() && QProcess::startDetached(programm, {});
}
