#pragma once

class Googleabgleich;

namespace kalvero::db {
class Dataset;
}

// The contact window's Google Contacts export of the current contact of `stamm` (saved
// before): connect, load the contact groups, store the contact and keep its Google id in
// GoogleID. Failures throw.
enum class Googleexport {
    Uebertragen, // stored in Google, GoogleID set
    NichtGespeichert, // Google returned no id; the contact is unchanged
    ZustimmungOffen, // the consent in the browser is not given yet
};
Googleexport kontaktNachGoogle(Googleabgleich &google, kalvero::db::Dataset &stamm);
