#pragma once

#include <QString>

namespace kalvero::db {
class Connection;
}

// Kinds of the generated appointments in TermineNeu.
constexpr int terminartLeistung = 5;
constexpr int terminartGeburtstagstermin = 6;

// The messages shown when a rewrite fails; the connect goes on.
QString geburtstageFehlertext();
QString leistungenFehlertext();

// Rebuilds the birthday appointments from Geburtsdaten: one all-day entry on the next birthday
// of every row marked for the calendar, keyed by the row's GEBGUID. Without alleAlter only the
// ages 16, 18, 20, 30, 40, 50, 55, 60, 65, 70, 75, 80, 85 and every age above 89. One
// transaction: false (and the old entries kept) when it fails.
bool GeburtstageInTerminkalender(kalvero::db::Connection &db, bool alleAlter);

// Tidies the services (rows without contact go, names and customer numbers follow the contact)
// and rebuilds their follow-up appointments: 08:00 to 08:05 on the follow-up day, keyed by the
// row's LEISTGUID. One transaction: false (and everything as before) when it fails.
bool LeistungenInTerminkalender(kalvero::db::Connection &db);
