/*
 * Keeps one Programmwerte object for the whole process, built on the first call of pw(), and
 * derives folder and ini paths from a program folder.
 */
#include "core/common/programmwerte.h"

Programmwerte &pw()
{
    static Programmwerte werte;
    return werte;
}

void setzeProgrammpfade(Programmwerte &werte, const QString &programmpfad)
{
    // "C:/App" and "C:/App/" both give "C:/App/log/"; an empty path becomes "/".
    QString pfad = programmpfad;
    if (!pfad.endsWith(QLatin1Char('/')))
        pfad += QLatin1Char('/');
    werte.programmpfad = pfad;
    werte.logpfad = pfad + QStringLiteral("log/");
    werte.datenpfad = pfad + QStringLiteral("daten/");
    werte.ablagepfad = werte.datenpfad;
    werte.eigeneberichtepfad = pfad + QStringLiteral("EigeneBerichte/");
    werte.temppfad = pfad + QStringLiteral("temp/");
    werte.formularepfad = pfad + QStringLiteral("Formulare/");
    werte.fensterIni = pfad + QStringLiteral("ostrelform.ini");
    werte.gitterIni = pfad + QStringLiteral("OSTRELGRD.INI");
    werte.panelsIni = pfad + QStringLiteral("panels.ini");
}
