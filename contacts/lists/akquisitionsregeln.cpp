/*
 * Holds the rules of the acquisition list apart from its window: the questions and their SQL, the
 * status texts and colours, the refresh of copied names and the setting of a status. The questions
 * and the status texts are tied by position, so a change to one list must be matched in the other.
 */
#include "contacts/lists/akquisitionsregeln.h"

#include "platform/db/connection.h"
#include "platform/db/dataset.h"

#include <QTime>

using namespace Qt::StringLiterals;

namespace akquisition {

namespace {

// A question as offered and its SQL condition; the condition is empty only for the first entry,
// which liste never appends.
struct Frage
{
    QString text;
    QString bedingung;
};

// Index 0 shows everything, 1 to 8 are the status questions and 9 asks for a Wiedervorlagedatum.
// With i = 2 the loop makes "nur Status 3 anzeigen (Kunde will)", which lands at index 3.
const QList<Frage> &fragen()
{
    static const QList<Frage> liste = [] {
        QList<Frage> f { { u"ALLES ANZEIGEN"_s, {} } };
        const QStringList kurz { u"bei uns"_s, u"bei Institut"_s, u"Kunde will"_s, u"Potential"_s,
            u"fragen"_s, u"will nicht"_s, u"passt nicht"_s, u"früher bei uns"_s };
        for (qsizetype i = 0; i < kurz.size(); ++i)
            f.append(
                { u"nur Status %1 anzeigen (%2)"_s.arg(i + 1).arg(kurz.at(i)), u"l.Status = :status"_s });
        f.append({ u"nur mit Wiedervorlagedatum"_s, u"l.Wiedervorlagedatum IS NOT NULL"_s });
        return f;
    }();
    return liste;
}

} // namespace

// The leading digit selects the colour in statusfarbe, and the whole text is what liste compares
// with the Status column.
const QStringList &statustexte()
{
    static const QStringList texte { u"1) bei uns"_s, u"2) bei Institut"_s, u"3) Kunde will"_s,
        u"4) Potential"_s, u"5) fragen"_s, u"6) will nicht"_s, u"7) passt nicht"_s, u"8) früher bei uns"_s };
    return texte;
}

const QStringList &fragestellungen()
{
    static const QStringList texte = [] {
        QStringList t;
        for (const Frage &frage : fragen())
            t << frage.text;
        return t;
    }();
    return texte;
}

Abfrage liste(const QString &fragestellung)
{
    // The LEFT JOIN keeps services without a matching contact; their contact fields are NULL.
    Abfrage abfrage {
        u"SELECT l.*, s.Geburtsdatum, s.TelefonPrivat, s.TelefonGeschaeftlich, s.TelefonAuto,"
        " s.TelefonMobil, s.Telefax, s.Internet, s.Wohnstatus, s.Email, s.Suchmerkmale, s.Adressebild,"
        " s.Briefanrede1, s.KeinNewsletter, s.BetreuerDB, s.Personalnummer, s.PNachname, s.PVorname,"
        " s.PFarbe, s.Namenzeile2, s.Namenzeile3, s.StrasseHausNr, s.Plz, s.Ort, s.Laenderkuerzel,"
        " s.Land, s.Anrede FROM leistungen l LEFT JOIN stamm s ON s.Referenz = l.Referenz"_s,
        {}
    };
    const qsizetype nummer = fragestellungen().indexOf(fragestellung);
    // Covers both "ALLES ANZEIGEN" at 0 and an unknown text at -1: the list stays unfiltered.
    if (nummer <= 0)
        return abfrage;
    abfrage.sql += u" WHERE "_s + fragen().at(nummer).bedingung;
    // Question 3 takes the text at index 2, "3) Kunde will"; question 9 lies beyond the eight
    // texts and needs no parameter.
    if (nummer <= statustexte().size())
        abfrage.parameter.insert(u"status"_s, statustexte().at(nummer - 1));
    return abfrage;
}

Statusfarbe statusfarbe(const QString &status)
{
    const QColor navy(0, 0, 128);
    // Only the first character counts. An empty status becomes a null character and, like other
    // unlisted characters, gets no colour.
    switch ((status.isEmpty() ? QChar() : status.at(0)).unicode()) {
    case '1':
        return { Qt::white, Qt::blue };
    case '2':
    case '3':
    case '4':
        return { Qt::white, Qt::green };
    case '5':
        return { navy, Qt::yellow };
    case '6':
    case '7':
    case '8':
        return { navy, Qt::red };
    default:
        return {};
    }
}

// Returns the count from execCount. A plain <> would yield NULL if one side were NULL, and that
// row would keep its outdated copy.
int namenAuffrischen(kalvero::db::Connection &db)
{
    // SQLite compares NULL-safely with IS NOT, PostgreSQL with IS DISTINCT FROM.
    const QString sqlite
        = u"UPDATE leistungen SET Nachname = s.Nachname, Vorname = s.Vorname,"
          " Kundennummer = s.Kundennummer FROM stamm s WHERE s.Referenz = leistungen.Referenz"
          " AND (leistungen.Nachname IS NOT s.Nachname OR leistungen.Vorname IS NOT s.Vorname"
          " OR leistungen.Kundennummer IS NOT s.Kundennummer)"_s;
    const QString postgres
        = u"UPDATE leistungen SET Nachname = s.Nachname, Vorname = s.Vorname,"
          " Kundennummer = s.Kundennummer FROM stamm s WHERE s.Referenz = leistungen.Referenz"
          " AND (leistungen.Nachname IS DISTINCT FROM s.Nachname"
          " OR leistungen.Vorname IS DISTINCT FROM s.Vorname"
          " OR leistungen.Kundennummer IS DISTINCT FROM s.Kundennummer)"_s;
    return db.execCount(db.pick(sqlite, postgres));
}

void statusWaehlen(kalvero::db::Dataset &leistungen, const QString &status, const QDate &heute)
{
    // A row already being edited or inserted stays in its state.
    if (leistungen.state() == kalvero::db::DatasetState::Browse)
        leistungen.edit();
    leistungen.setValue(u"Status"_s, status);
    // Only an existing row gets the date, as midnight of heute; a row being inserted keeps its
    // Statusdatum.
    if (leistungen.state() == kalvero::db::DatasetState::Edit)
        leistungen.setValue(u"Statusdatum"_s, QDateTime(heute, QTime(0, 0)));
}

} // namespace akquisition
