/*
 * Works out prices, units and contract sums of a securities order and applies the other rules of
 * the contract window to its database row. For the order arithmetic, wertpapierauftragAus reads
 * the row into a plain struct, a calculation returns a changed copy or the untouched input with a
 * message, and wertpapierauftragSchreiben puts the differences back. The remaining functions read
 * or write dataset rows directly or build addresses, and nothing here keeps state between calls.
 * Some writers leave the row in edit for the caller to post, while the two settlement functions
 * post it themselves.
 */
#include "contracts/einzelabschlussregeln.h"

#include "core/common/roundkfm.h"
#include "core/records/vertragsregeln.h"
#include "core/report/berichtsnamen.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

#include <QLocale>
#include <QUrlQuery>
#include <cmath>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;

namespace {

const QString devisenkursNull
    = u"Der Devisenkurs ist 0. Bitte tragen Sie einen Devisenkurs ein, Berechnung nicht möglich."_s;
const QString kaufkursNull = u"Der KursNetto ist 0, die Stückzahl kann nicht berechnet werden."_s;
const QString bruttokursNull = u"Der KursBrutto ist 0, die Stückzahl kann nicht berechnet werden."_s;
const QString aufschlagMinusHundert
    = u"Ein Ausgabeaufschlag von -100 % ist nicht möglich, Berechnung nicht möglich."_s;

// Text of nothing but blanks counts as empty, as NULL does.
bool istLeer(const QVariant &wert)
{
    return wert.isNull() || wert.toString().trimmed().isEmpty();
}

// Hands the caller's own values back with the message. The calculations pass their input here, not
// the working copy, so a rate filled in along the way does not reach the row after a stop.
Wertpapierergebnis abbruch(const Wertpapierauftrag &auftrag, const QString &meldung)
{
    return { auftrag, meldung };
}

// An empty exchange rate counts as 1 for the sum and the units; a rate of 0 stops them.
std::optional<QString> devisenkursVorbereiten(Wertpapierauftrag &auftrag)
{
    if (auftrag.devisenkursLeer) {
        auftrag.devisenkurs = 1;
        auftrag.devisenkursLeer = false;
    }
    if (auftrag.devisenkurs == 0)
        return devisenkursNull;
    return std::nullopt;
}

// A gross price below one cent counts as missing and is filled from the net price. A price already
// entered stays, even when it does not match net price and surcharge.
void bruttokursFuellen(Wertpapierauftrag &auftrag)
{
    if (auftrag.kursBrutto < 0.01)
        auftrag.kursBrutto = bruttokursAus(auftrag.kaufkurs, auftrag.aufschlag);
}

// An empty field becomes 0, so callers that must tell empty from 0 have to ask the dataset for
// NULL themselves.
double zahl(const Dataset &daten, const QString &feld)
{
    return daten.value(feld).toDouble();
}

} // namespace

// ---- Securities order -------------------------------------------------------------------------

double fondsBoniAus(double aufschlag)
{
    // At 5 % this gives 5 / 105 x 100 = 4.7619. A surcharge of -100 would make the divisor 0, so
    // it yields 0 instead.
    return aufschlag + 100 == 0 ? 0.0 : aufschlag / (aufschlag + 100) * 100;
}

double bruttokursAus(double kaufkurs, double aufschlag)
{
    // Only the surcharge is rounded, so decimals of the net price survive: 10.123 at 5 % gives
    // 10.123 + 0.51 = 10.633. aufschlagNeuBerechnen rounds the whole sum and gets 10.63 from the
    // same values.
    return kaufkurs + r2(kaufkurs * aufschlag / 100);
}

Wertpapierergebnis aufschlagNeuBerechnen(const Wertpapierauftrag &auftrag)
{
    if (auftrag.aufschlag == 0)
        return abbruch(auftrag, u"Bitte erst einen Ausgabeaufschlag eingeben"_s);
    // fondsBoniAus would quietly return 0 here, so the user gets a message before it is called.
    if (auftrag.aufschlag + 100 == 0)
        return abbruch(auftrag, aufschlagMinusHundert);
    Wertpapierauftrag neu = auftrag;
    neu.fondsBoni = fondsBoniAus(auftrag.aufschlag);
    neu.kursBrutto = r2(auftrag.kaufkurs * auftrag.aufschlag / 100 + auftrag.kaufkurs);
    return { neu, {} };
}

// Unlike the sum and the units, an empty exchange rate is not taken as 1 here but stops the step
// with the same message as a rate of 0.
Wertpapierergebnis bruttokursVerlassen(const Wertpapierauftrag &auftrag)
{
    if (auftrag.devisenkursLeer || auftrag.devisenkurs == 0)
        return abbruch(auftrag, devisenkursNull);
    if (auftrag.aufschlag + 100 == 0)
        return abbruch(auftrag, aufschlagMinusHundert);
    Wertpapierauftrag neu = auftrag;
    // With gross 105, 10 units, a rate of 1.25 and 5 %, the sum is 1050 / 1.25 = 840 and the net
    // price 105 / 1.05 = 100. Both read the unchanged input, so their order does not matter.
    neu.umsatz = r2(auftrag.kursBrutto * auftrag.stueck / auftrag.devisenkurs);
    neu.kaufkurs = r2(auftrag.kursBrutto / ((auftrag.aufschlag + 100) / 100));
    return { neu, {} };
}

// Net 100, 5 % and 10 units at rate 1 give 105 x 10 = 1050 for a purchase. A sale of the same
// order gives 1000, because the last step overwrites the sum. A missing gross price is filled in
// either case once the surcharge is positive.
Wertpapierergebnis vertragssummeBerechnen(const Wertpapierauftrag &auftrag)
{
    Wertpapierauftrag neu = auftrag;
    if (const auto fehler = devisenkursVorbereiten(neu))
        return abbruch(auftrag, *fehler);
    if (neu.aufschlag <= 0) {
        neu.umsatz = r2(neu.kaufkurs * neu.stueck / neu.devisenkurs);
    } else {
        bruttokursFuellen(neu);
        neu.umsatz = r2(neu.kursBrutto * neu.stueck / neu.devisenkurs);
    }
    // A sale always counts at the net price.
    if (neu.verkauf)
        neu.umsatz = r2(neu.kaufkurs * neu.stueck / neu.devisenkurs);
    return { neu, {} };
}

// Divides the wanted sum by the unit price converted with the exchange rate, then recomputes the
// sum from the units found. A sum of 1000 at a price of 105 and rate 1 gives 9.52381 units and
// again 1000.00. Asked for whole units it gives 10, and the contract sum moves to 1050.
Wertpapierergebnis stueckzahlBerechnen(const Wertpapierauftrag &auftrag, bool ganzzahlig)
{
    Wertpapierauftrag neu = auftrag;
    if (const auto fehler = devisenkursVorbereiten(neu))
        return abbruch(auftrag, *fehler);
    double kurs = neu.kaufkurs;
    if (neu.aufschlag > 0) {
        bruttokursFuellen(neu);
        kurs = neu.kursBrutto;
    }
    // Checked before the division below. The message names the price that was used: gross with a
    // positive surcharge, otherwise net.
    if (kurs == 0)
        return abbruch(auftrag, neu.aufschlag > 0 ? bruttokursNull : kaufkursNull);
    const double quotient = neu.umsatz / (kurs / neu.devisenkurs);
    // The default floating-point rounding mode sends a half to the even neighbour.
    neu.stueck = ganzzahlig ? std::nearbyint(quotient) : roundkfm(-5, quotient);
    // The rate and the gross price are already filled in by now, so this call works with the same
    // prices as the quotient.
    return vertragssummeBerechnen(neu);
}

// Reads only and does not put the row into edit. The result also serves as the "vorher" side when
// wertpapierauftragSchreiben compares.
Wertpapierauftrag wertpapierauftragAus(const Dataset &abschl)
{
    Wertpapierauftrag auftrag;
    auftrag.aufschlag = zahl(abschl, u"Ausgabeaufschlag"_s);
    auftrag.kaufkurs = zahl(abschl, u"Kaufkurs"_s);
    auftrag.kursBrutto = zahl(abschl, u"KursBrutto"_s);
    auftrag.stueck = zahl(abschl, u"Stueck"_s);
    // An empty rate arrives as devisenkurs 0 with this flag set, which replaces the struct's
    // default of 1. Only the flag separates it from a rate of 0 that someone typed.
    auftrag.devisenkursLeer = abschl.value(u"Devisenkurs"_s).isNull();
    auftrag.devisenkurs = zahl(abschl, u"Devisenkurs"_s);
    auftrag.umsatz = zahl(abschl, u"UmsatzEuro"_s);
    auftrag.fondsBoni = zahl(abschl, u"FondsBoni"_s);
    auftrag.verkauf = abschl.value(u"Verkauf"_s).toBool();
    return auftrag;
}

// Leaves a changed row in edit without posting it. The sale flag is an input of the arithmetic
// only and is not written back.
void wertpapierauftragSchreiben(
    Dataset &abschl, const Wertpapierauftrag &vorher, const Wertpapierauftrag &nachher)
{
    QList<std::pair<QString, double>> aenderungen;
    // An exact comparison is enough here, because a value the arithmetic did not touch is a copy
    // of the one read.
    const auto vergleichen = [&aenderungen](const char16_t *feld, double alt, double neu) {
        if (alt != neu)
            aenderungen.append({ QString::fromUtf16(feld), neu });
    };
    vergleichen(u"Ausgabeaufschlag", vorher.aufschlag, nachher.aufschlag);
    vergleichen(u"Kaufkurs", vorher.kaufkurs, nachher.kaufkurs);
    vergleichen(u"KursBrutto", vorher.kursBrutto, nachher.kursBrutto);
    vergleichen(u"Stueck", vorher.stueck, nachher.stueck);
    // The flag is compared as well, so an empty rate that the arithmetic filled with 1 is written
    // to the row.
    if (vorher.devisenkursLeer != nachher.devisenkursLeer || vorher.devisenkurs != nachher.devisenkurs)
        aenderungen.append({ u"Devisenkurs"_s, nachher.devisenkurs });
    vergleichen(u"UmsatzEuro", vorher.umsatz, nachher.umsatz);
    vergleichen(u"FondsBoni", vorher.fondsBoni, nachher.fondsBoni);
    // Nothing to change leaves the row as it is, not in edit.
    if (aenderungen.isEmpty())
        return;
    abschl.edit();
    for (const auto &[feld, wert] : std::as_const(aenderungen))
        abschl.setValue(feld, wert);
}

// The contract stays in edit afterwards, and posting is left to the caller.
bool wertpapierUebernehmen(Dataset &abschl, const Dataset &wertpapiere)
{
    if (!wertpapiere.active() || wertpapiere.isEmpty())
        return false;
    abschl.edit();
    abschl.setValue(u"WKN"_s, wertpapiere.value(u"WKN"_s));
    // The list names a security in up to 80 characters, the contract keeps the first 50.
    QString name = wertpapiere.value(u"W-Bezeichnung"_s).toString();
    // The limit comes from the column itself. A size of 0 or less gives no limit, and the name is
    // then stored in full.
    if (const int laenge = abschl.field(u"Fonds"_s).size(); laenge > 0)
        name.truncate(laenge);
    abschl.setValue(u"Fonds"_s, name);
    abschl.setValue(u"ISIN"_s, wertpapiere.value(u"ISIN"_s));
    abschl.setValue(u"Kursfaktor"_s, wertpapiere.value(u"Kursfaktor"_s));

    double aufschlag = zahl(abschl, u"Ausgabeaufschlag"_s);
    // A surcharge of 0 or an empty one in the list does not override the contract's own. FondsBoni
    // and the gross price below use whichever of the two applies.
    if (const double ausListe = zahl(wertpapiere, u"Ausgabeaufschlag"_s); ausListe != 0) {
        aufschlag = ausListe;
        abschl.setValue(u"Ausgabeaufschlag"_s, aufschlag);
    }
    abschl.setValue(u"FondsBoni"_s, fondsBoniAus(aufschlag));
    if (const double kurs = zahl(wertpapiere, u"Kurs"_s); kurs != 0)
        abschl.setValue(u"Kaufkurs"_s, kurs);
    // Kaufkurs is read back from the contract, so this must follow the line that stores the list
    // price. Without a list price the net price already in the contract is used.
    if (aufschlag > 0) {
        const double brutto = bruttokursAus(zahl(abschl, u"Kaufkurs"_s), aufschlag);
        abschl.setValue(u"KursBrutto"_s, brutto);
        abschl.setValue(u"UmsatzEuro"_s, brutto * zahl(abschl, u"Stueck"_s));
    }
    return true;
}

// Replaces the statement of the dataset passed in and leaves it open on the result. The column
// name becomes part of the SQL text, so it goes through quoteIdentifier, which a name with a
// hyphen such as "W-Bezeichnung" needs. Column and parameter are folded alike, otherwise
// differences in case would prevent a match.
void wertpapiereSuchen(kalvero::db::QueryDataset &wertpapiere, const QString &spalte, const QString &muster)
{
    const auto verbindung = wertpapiere.connection();
    wertpapiere.close();
    wertpapiere.clearParams();
    wertpapiere.setSql(u"SELECT * FROM WKN WHERE %1 LIKE %2 ORDER BY WKN"_s.arg(
        verbindung->fold(verbindung->quoteIdentifier(spalte)), verbindung->fold(u":Suchtext"_s)));
    wertpapiere.setParam(u"Suchtext"_s, muster);
    wertpapiere.open();
}

// The added "%" signs let the text match anywhere in the name.
void wertpapiereNachNameSuchen(kalvero::db::QueryDataset &wertpapiere, const QString &name)
{
    wertpapiereSuchen(wertpapiere, u"W-Bezeichnung"_s, u'%' + name + u'%');
}

// No "%" is added here, so plain text has to match the whole WKN. A user who types "A1%" gets
// those beginning with A1.
void wertpapiereNachWknSuchen(kalvero::db::QueryDataset &wertpapiere, const QString &wkn)
{
    wertpapiereSuchen(wertpapiere, u"WKN"_s, wkn);
}

// The length is taken as typed, blanks included, so a complete WKN of six characters is just long
// enough.
bool suchtextLangGenug(const QString &text)
{
    return text.length() > 5;
}

// Reports the first gap found, in the order WKN, units, gross price. Units and price are tested
// for NULL only, so an entered 0 passes.
QString depotkaufPruefen(const Dataset &abschl)
{
    if (istLeer(abschl.value(u"WKN"_s)))
        return u"Es wurde keine WKN ausgewählt, Aktion wird abgebrochen."_s;
    if (abschl.value(u"Stueck"_s).isNull())
        return u"Es wurde keine Anzahl eingetragen, Aktion wird abgebrochen."_s;
    if (abschl.value(u"KursBrutto"_s).isNull())
        return u"Es wurde kein Bruttokurs eingetragen. Aktion wird abgebrochen."_s;
    return {};
}

// Only sets fields: putting the position into insert or edit beforehand and posting it afterwards
// is up to the caller. The position's Kaufkurs receives the contract's gross price, not the field
// of the same name.
void depotkaufFuellen(Dataset &position, const Dataset &abschl)
{
    position.setValue(u"WKN"_s, abschl.value(u"WKN"_s));
    position.setValue(u"ISIN"_s, abschl.value(u"ISIN"_s));
    position.setValue(u"Bezeichnung"_s, abschl.value(u"Fonds"_s));
    position.setValue(u"Anzahl"_s, abschl.value(u"Stueck"_s));
    position.setValue(u"Kaufdatum"_s, abschl.value(u"Vertragsdatum"_s));
    position.setValue(u"Kaufkurs"_s, abschl.value(u"KursBrutto"_s));
    position.setValue(u"Devisenkurs_Kauf"_s, abschl.value(u"Devisenkurs"_s));
    position.setValue(u"Devisenkurs_Bewertung"_s, 1.0);
    position.setValue(u"KursStopLoss"_s, 0.0);
    position.setValue(u"KursZiel"_s, 0.0);
}

// ---- Follow-up suggestion ---------------------------------------------------------------------

std::optional<double> zahlAusText(const QString &text)
{
    const QString getrimmt = text.trimmed();
    if (getrimmt.isEmpty())
        return std::nullopt;
    bool ok = false;
    double wert = QLocale(QLocale::German, QLocale::Germany).toDouble(getrimmt, &ok);
    if (!ok)
        wert = QLocale::c().toDouble(getrimmt, &ok);
    // The plain locale also accepts "inf" and "nan" as numbers; they are turned away so that no
    // caller calculates with them.
    if (!ok || !std::isfinite(wert))
        return std::nullopt;
    return wert;
}

// Twelve months give 360 - 90 = 270 days after the contract date. Less than three months gives a
// negative number, so one month suggests a date 60 days before the contract.
std::optional<Vertragswiedervorlage> wiedervorlageVorschlagen(
    const QDate &vertragsdatum, const QString &monateText, const QString &beschreibung)
{
    const std::optional<double> monate = zahlAusText(monateText);
    if (!monate || !vertragsdatum.isValid())
        return std::nullopt;
    // Whole days: a fraction of a day still falls on the day it starts in.
    const double tage = std::floor(*monate * 30 - 90);
    // Bounds the days to about ten thousand years either way, which keeps the conversion to qint64
    // and the resulting date in range.
    if (std::abs(tage) > 3'650'000)
        return std::nullopt;
    return Vertragswiedervorlage { vertragsdatum.addDays(qint64(tage)),
        u"automatische Wiedervorlage aus Geschäftsabschluss "_s + beschreibung };
}

// ---- Product choice ---------------------------------------------------------------------------

Produktwahl produktwahlAus(const Dataset &produkt)
{
    Produktwahl wahl;
    wahl.produktschluessel = produkt.value(u"Produktschluessel"_s).toString();
    wahl.institut = produkt.value(u"Institut"_s);
    wahl.beschreibung = produkt.value(u"Beschreibung"_s);
    wahl.pgText = produkt.value(u"PGText"_s);
    wahl.produktgruppe = produkt.value(u"Produktgruppe"_s);
    wahl.berechnungsformel = produkt.value(u"Berechnungsformel"_s);
    wahl.focusStatistik = produkt.value(u"FocusStatistik"_s).toBool();
    wahl.abrechnung = produkt.value(u"Abrechnung"_s).toBool();
    return wahl;
}

// Leaves the row in edit for the caller to post. An amount already entered is kept, while an empty
// or zero commission or contract sum receives its starting value.
void produktUebernehmen(Dataset &abschl, const Produktwahl &produkt)
{
    abschl.edit();
    abschl.setValue(u"Produktschluessel"_s, produkt.produktschluessel);
    abschl.setValue(u"Institut"_s, produkt.institut);
    abschl.setValue(u"Beschreibung"_s, produkt.beschreibung);
    abschl.setValue(u"PGText"_s, produkt.pgText);
    abschl.setValue(u"Produktgruppe"_s, produkt.produktgruppe);
    abschl.setValue(u"Berechnungsformel"_s, produkt.berechnungsformel);
    abschl.setValue(u"FocusStatistik"_s, produkt.focusStatistik);
    // For product key 071 the liability ends 30 days after the contract date. Without a valid
    // contract date the field keeps its value.
    const QDateTime vertragsdatum = abschl.value(u"Vertragsdatum"_s).toDateTime();
    if (produkt.produktschluessel == u"071"_s && vertragsdatum.isValid())
        abschl.setValue(u"StornohaftungBIS"_s, vertragsdatum.addDays(30));
    // A product without commission statements leaves nothing to settle.
    abschl.setValue(u"Abgerechnet"_s, !produkt.abrechnung);
    if (zahl(abschl, u"ProvEuro"_s) == 0)
        abschl.setValue(u"ProvEuro"_s, offeneProvision);
    if (zahl(abschl, u"UmsatzEuro"_s) == 0)
        abschl.setValue(u"UmsatzEuro"_s, 0.0);
}

// An empty or non-numeric code converts to 0 and so does not count as securities.
bool wertpapierformel(const QVariant &berechnungsformel)
{
    return berechnungsformel.toInt() >= 5000;
}

// The comparison is exact, letter case included. Every other institute gets the first entry of the
// form list, which therefore must not be empty.
QString auftragsformularVorschlag(const QString &institut)
{
    if (institut == u"DB"_s)
        return berichtsnamen::wertpapierauftrag;
    return berichtsnamen::auftragsformulare().first();
}

// Old parameters are cleared first, because the statement for all products has no :Institut. That
// statement also leaves out the expiry condition, so expired products appear as well.
void produktlisteFuellen(kalvero::db::QueryDataset &liste, Produktumfang umfang, const QString &institut)
{
    const QString ordnung = u" ORDER BY Institut, Produktschluessel"_s;
    // An expiry flag that was never set is NULL and counts as not expired. The parentheses keep
    // the OR together once the institute condition is added with AND.
    const QString gueltig = u"SELECT * FROM produkt WHERE (abgelaufen = FALSE OR abgelaufen IS NULL)"_s;
    liste.close();
    liste.clearParams();
    switch (umfang) {
    case Produktumfang::InstitutUndSonstige:
        liste.setSql(gueltig + u" AND (Institut = :Institut OR Institut = 'Sonstige')"_s + ordnung);
        liste.setParam(u"Institut"_s, institut);
        break;
    case Produktumfang::NurInstitut:
        liste.setSql(gueltig + u" AND Institut = :Institut"_s + ordnung);
        liste.setParam(u"Institut"_s, institut);
        break;
    case Produktumfang::Alle:
        liste.setSql(u"SELECT * FROM produkt"_s + ordnung);
        break;
    }
    liste.open();
}

// ---- Settlement and cancellation liability ----------------------------------------------------

void alsBezahltVerbuchen(Dataset &abschl, const QDate &heute)
{
    abschl.edit();
    abschl.setValue(u"Abgerechnet"_s, true);
    abschl.setValue(u"ProvGebEuro"_s, abschl.value(u"ProvEuro"_s));
    const QDateTime heuteMitternacht(heute, QTime(0, 0));
    if (abschl.value(u"druckdatum"_s).isNull())
        abschl.setValue(u"druckdatum"_s, heuteMitternacht);
    if (abschl.value(u"Verbuchungsdatum"_s).isNull())
        abschl.setValue(u"Verbuchungsdatum"_s, heuteMitternacht);
    abschl.post();
}

// The time of day is kept, and an invalid start gives an invalid end. From 29 February 2024 the
// result is 28 February 2029.
QDateTime fuenfJahreNach(const QDateTime &von)
{
    // QDate::addMonths keeps the day, or takes the month's last day when it has fewer.
    return von.isValid() ? QDateTime(von.date().addMonths(60), von.time()) : QDateTime();
}

// Here druckdatum is overwritten on every call and carries the time of day, whereas
// alsBezahltVerbuchen fills it only when empty and with midnight.
void alsAbgerechnetMarkieren(Dataset &abschl, const QDateTime &jetzt)
{
    abschl.edit();
    abschl.setValue(u"Abgerechnet"_s, true);
    abschl.setValue(u"druckdatum"_s, jetzt);
    abschl.post();
}

// ---- Close query ------------------------------------------------------------------------------

Schliessentscheid schliessenPruefen(const Dataset &abschl)
{
    const bool ohneVertragsdatum = abschl.value(u"Vertragsdatum"_s).isNull();
    const bool ohneDatum = abschl.value(u"Datum"_s).isNull();
    const bool ohneProdukt = istLeer(abschl.value(u"Produktschluessel"_s));
    if (ohneVertragsdatum && ohneDatum && ohneProdukt)
        return { Schliessen::Verwerfen, {} };
    if (ohneVertragsdatum)
        return { Schliessen::Offen, u"Vertragsdatum nicht eingetragen, bitte eingeben."_s };
    if (ohneDatum)
        return { Schliessen::Offen, u"Statistikdatum nicht eingetragen, bitte eingeben."_s };
    if (ohneProdukt)
        return { Schliessen::Offen, u"Produktschlüssel nicht ausgewählt, bitte eingeben."_s };
    return { Schliessen::Speichern, {} };
}

// ---- Desktop ----------------------------------------------------------------------------------

QUrl wertpapieraenderungAdresse(const QString &hostBasis, const QString &isin)
{
    if (hostBasis.trimmed().isEmpty())
        return {};
    QUrl adresse(hostBasis.trimmed() + u"/KalveroKundenbereich/Default.aspx"_s);
    // A bare host name parses as a valid relative address, so the missing scheme has to be tested
    // separately.
    if (!adresse.isValid() || adresse.scheme().isEmpty())
        return {};
    QUrlQuery abfrage;
    abfrage.addQueryItem(u"awpo"_s, u"1"_s);
    // The ISIN is a value, never a part of the address: "&", "#" or "=" in it stay inside it.
    abfrage.addQueryItem(u"EinzelISIN"_s, QString::fromLatin1(QUrl::toPercentEncoding(isin.trimmed())));
    adresse.setQuery(abfrage);
    return adresse;
}

QUrl produktschluesselMeldenAdresse(const QString &supportadresse)
{
    if (supportadresse.trimmed().isEmpty())
        return {};
    QUrl adresse;
    adresse.setScheme(u"mailto"_s);
    adresse.setPath(supportadresse.trimmed());
    QUrlQuery abfrage;
    // The subject is encoded before it goes in, so the umlaut and the blank travel as %C3%BC and
    // %20.
    abfrage.addQueryItem(
        u"subject"_s, QString::fromLatin1(QUrl::toPercentEncoding(u"Produktschlüssel melden"_s)));
    adresse.setQuery(abfrage);
    return adresse;
}
