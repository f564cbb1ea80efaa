#pragma once

#include "core/report/berichtsnamen.h"

#include <QColor>
#include <QDate>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace kalvero::db {
class Connection;
class QueryDataset;
} // namespace kalvero::db

// The statements and colours of the follow-up list and the activity list, without a window.
namespace terminlisten {

inline constexpr int terminartWiedervorlage = 1;
inline constexpr int terminartAktivitaet = 2;

// The report choices of the follow-up list; each also chooses the list's order.
inline const QString berichtWiedervorlagen = berichtsnamen::wiedervorlagenliste;
inline const QString berichtNachBetreuer = berichtsnamen::wvListeNachBetreuer;
inline const QString berichtMitNotiz = berichtsnamen::wvListeMitLetzterNotiz;

struct Abfrage
{
    QString sql;
    QVariantMap parameter;
    // The statement's order as fields of its result, ending in the key UID: the dataset reads
    // the list in pages by it instead of every row at once. PostgreSQL's own, where the engines
    // need different texts for the same order; empty when the first serves both.
    QString sortierung;
    QString sortierungPostgres = {};
    // SQLite's own reading where it differs (only in the plan it leads the engine to: the same
    // rows): its statement, empty when sql serves both, and whether pages are read as the keys
    // in order first and then the rows of those keys (an order that indexes give from their
    // columns alone, over a wide join).
    QString sqlSqlite = {};
    bool sqliteSeitenNachSchluessel = false;
};

// Puts the statement, its values and its order into the closed dataset daten, keyed by UID.
void abfrageSetzen(kalvero::db::QueryDataset &daten, const Abfrage &abfrage);

// The follow-ups of existing contacts due on or before the day bis (whole days), open ones
// only unless erledigteEinblenden; open ones first, then done ones by their completion date,
// each by date and time; "WVListeNachBetreuer" groups by the contact's adviser first.
Abfrage wiedervorlagen(const QDate &bis, bool erledigteEinblenden, const QString &berichtswahl);

// The second tab: every open follow-up of an existing contact with all of the contact's
// columns, regardless of a date, by date and time.
Abfrage wiedervorlagenMitStammdaten();

// The colour of a follow-up's date cell: red before today, yellow today, none later.
std::optional<QColor> datumsfarbe(const QDate &faellig, const QDate &heute);

// Moves the stored limit DatumBisWV of the settings row forward to heute when it lies before
// it (a future date stays). Returns the limit in force.
QDate grenzeVorruecken(kalvero::db::Connection &db, const QDate &heute);

// The activities (kind 2) of existing contacts with every column of the contact; the
// appointment's columns that the contact has too come as T_<name>.
Abfrage aktivitaeten();

} // namespace terminlisten
