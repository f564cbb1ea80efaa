#pragma once

#include <QString>
#include <functional>

namespace kalvero::db {
class Dataset;
}

// The Outlook export of the contact list through the desktop address book file (vCard).

// The address book that stands for Outlook's contacts folder: "OutlookKontakte.vcf" in the
// program folder.
QString outlookKontaktdatei();

// Writes every row of the list whose ExportOutlook is set into the address book, keyed by
// the contact's key (an existing card of the contact is replaced, others are kept). The file
// is written once at the end, so a failure leaves the old book whole. zwischendurch runs
// after each row. Returns the contacts written. Throws kalvero::ical::IcalError.
int outlookKontakteExportieren(
    kalvero::db::Dataset &liste, const QString &datei, const std::function<void()> &zwischendurch = {});
