/*
 * Reads the four Google addresses from the installation's settings, uses Google's own for blank
 * ones and removes slashes at the end, because callers append paths that begin with one.
 */
#include "core/google/googleadressen.h"

#include "platform/app/installationsettings.h"

namespace {

QString ohneSchraegstrich(QString adresse)
{
    while (adresse.endsWith(u'/'))
        adresse.chop(1);
    return adresse;
}

} // namespace

Googleadressen Googleadressen::ausInstallation(const QString &programmpfad)
{
    const kalvero::InstallationSettings installation(programmpfad);
    const auto wert = [&](const char *schluessel, const char *vorgabe) {
        // Trimmed before the test, so a setting of blanks counts as empty.
        const QString gesetzt = installation.value(QLatin1String(schluessel)).trimmed();
        return ohneSchraegstrich(gesetzt.isEmpty() ? QLatin1String(vorgabe) : gesetzt);
    };
    // Filled by position, in the member order of Googleadressen.
    return { wert("GoogleAnmeldeadresse", "https://accounts.google.com/o/oauth2/v2/auth"),
        wert("GoogleTokenadresse", "https://oauth2.googleapis.com/token"),
        wert("GoogleKalenderadresse", "https://www.googleapis.com/calendar/v3"),
        wert("GoogleKontakteadresse", "https://people.googleapis.com/v1") };
}
