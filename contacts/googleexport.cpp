/*
 * Sends the dataset's current contact to Google in a fixed order, connection, groups, then
 * contact, and writes an id back only when one was returned.
 */
#include "contacts/googleexport.h"

#include "core/google/googleabgleich.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"

using namespace Qt::StringLiterals;

Googleexport kontaktNachGoogle(Googleabgleich &google, kalvero::db::Dataset &stamm)
{
    if (!google.GoogleContactsConnect())
        return Googleexport::ZustimmungOffen;
    google.GoogleFillContactGroups();
    const QString id
        = google.googlekontaktspeichern(kalvero::db::formatKey(stamm.value(u"Referenz"_s).toDouble()));
    if (id.isEmpty())
        return Googleexport::NichtGespeichert;
    // Edited only now, so neither early return has touched the row.
    stamm.edit();
    stamm.setValue(u"GoogleID"_s, id);
    stamm.post();
    return Googleexport::Uebertragen;
}
