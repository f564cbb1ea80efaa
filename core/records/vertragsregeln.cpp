/*
 * Fills new contract, product, surcharge and portfolio rows with defaults and recalculates the
 * money, year and liability fields of a row just before it is saved. The functions keep no state:
 * values travel through the fields of the Dataset passed in, and one step often reads what an
 * earlier step has just written there, so the order of the calls matters. The save rules build on
 * each other from rounded commission to liable amount and liability period and then to the
 * reserve. The current date comes in as an argument and is treated as midnight when it meets
 * stored moments.
 */
#include "core/records/vertragsregeln.h"

#include "core/common/roundkfm.h"
#include "platform/db/dataset.h"

#include <cmath>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;

namespace {

// 30.4375 days: the length of an average month in milliseconds.
constexpr qint64 msJeDurchschnittsmonat = 2'629'800'000;
constexpr qint64 msJeTag = 86'400'000;

void allenSetzen(Dataset &daten, std::initializer_list<const char16_t *> felder, const QVariant &wert)
{
    for (const char16_t *feld : felder)
        daten.setValue(QString::fromUtf16(feld), wert);
}

// A moment as a count of milliseconds on a calendar without daylight saving, so every day is
// as long as every other one, as the stored dates mean it.
qint64 kalendermillisekunden(const QDateTime &moment)
{
    return moment.date().toJulianDay() * msJeTag + moment.time().msecsSinceStartOfDay();
}

QDateTime tagesbeginn(const QDate &tag)
{
    return QDateTime(tag, QTime(0, 0));
}

// The difference is taken from the two amounts after they have been rounded and written back, so
// the three stored columns agree to the cent. With 10.004 and 5.006 the row gets 10.00, 5.01 and
// 4.99; subtracting the raw values first would give 5.00.
void provisionenRunden(Dataset &daten)
{
    betragSetzen(daten, u"ProvEuro"_s, daten.value(u"ProvEuro"_s).toDouble());
    betragSetzen(daten, u"ProvGebEuro"_s, daten.value(u"ProvGebEuro"_s).toDouble());
    betragSetzen(daten, u"DifferenzEUR"_s,
        daten.value(u"ProvEuro"_s).toDouble() - daten.value(u"ProvGebEuro"_s).toDouble());
}

} // namespace

void betragSetzen(Dataset &daten, const QString &feld, double betrag)
{
    // Infinity and NaN are stored as 0, so a failed division in a caller never reaches the
    // database.
    daten.setValue(feld, std::isfinite(betrag) ? roundkfm(-2, betrag) : 0.0);
}

Kundenalter kundenalter(const QDate &kundeSeit, const QDate &heute)
{
    Kundenalter alter;
    if (!kundeSeit.isValid())
        return alter;
    // Both limits work on whole days and leave no gap: 365 days or more sets ab1Jahr, 364 days or
    // fewer sets bis1Jahr or neugeschaeft. With heute 15.03.2026, a customer since 15.03.2025 is
    // ab1Jahr and one since 16.03.2025 is bis1Jahr. Without a valid date all three flags stay
    // false.
    if (kundeSeit < heute.addDays(-364))
        alter.ab1Jahr = true;
    if (kundeSeit > heute.addDays(-365)) {
        alter.ab1Jahr = false;
        alter.neugeschaeft = kundeSeit == heute;
        alter.bis1Jahr = kundeSeit != heute;
    }
    return alter;
}

Vertragskontakt vertragskontaktAus(const Dataset &stamm)
{
    // The values are matched to the fields of Vertragskontakt by position. Nearly all are
    // QVariant, so a swapped pair would still compile. An empty KundeSeit becomes an invalid date,
    // which vertragVorbelegen tests.
    return { stamm.value(u"Referenz"_s), stamm.value(u"Nachname"_s), stamm.value(u"Vorname"_s),
        stamm.value(u"Filialnummer"_s), stamm.value(u"Kundennummer"_s), stamm.value(u"BetreuerDB"_s),
        stamm.value(u"BLZ"_s), stamm.value(u"DepotKontonummer"_s), stamm.value(u"AnlageKontonummer"_s),
        stamm.value(u"KundeSeit"_s).toDateTime().date() };
}

void vertragVorbelegen(
    Dataset &abschl, const Vertragskontakt &kontakt, bool betreuerUebernehmen, const QDate &heute)
{
    abschl.setValue(u"Referenz"_s, kontakt.referenz);
    abschl.setValue(u"Nachname"_s, kontakt.nachname);
    abschl.setValue(u"Vorname"_s, kontakt.vorname);
    abschl.setValue(u"Filialnummer"_s, kontakt.filialnummer);
    abschl.setValue(u"Kontonummer"_s, kontakt.kundennummer);
    if (betreuerUebernehmen)
        abschl.setValue(u"AbschlussMitarbeit"_s, kontakt.betreuer);
    abschl.setValue(u"BLZ"_s, kontakt.blz);
    abschl.setValue(u"DDepotnummer"_s, kontakt.depotKontonummer);
    abschl.setValue(u"DKontonummer"_s, kontakt.anlageKontonummer);
    abschl.setValue(u"Datum"_s, tagesbeginn(heute));
    abschl.setValue(u"Vertragsdatum"_s, tagesbeginn(heute));

    // The 0.0 in StornohaftungUrsprungsbetrag has a meaning: haftungsbetragFolgtProvision reads it
    // as "not set on its own", so the first save copies the commission into it.
    allenSetzen(abschl,
        { u"RateEUR", u"BGEUR", u"ProvBankEUR", u"DifferenzEUR", u"Bewertung", u"DNominale",
            u"DTransaktionsmodell", u"ProvisionAnVermittler", u"BAVBeitragAG", u"BAVBeitragAN",
            u"StornoReserve", u"Unterkonto", u"Schaetzkosten", u"StornohaftungUrsprungsbetrag", u"Rabattsatz",
            u"Sondertilgung", u"RestschuldEndeZiBi", u"Tilgungssatz" },
        0.0);
    allenSetzen(abschl, { u"Devisenkurs", u"Kursfaktor" }, 1.0);
    abschl.setValue(u"Zusatzprovision"_s, 1);
    // DWaehrung holds a currency code of three letters, so it takes no yes/no default.
    allenSetzen(abschl,
        { u"Kundeab1Jahr", u"Kundebis1Jahr", u"Prolongation", u"Neugeschaeft", u"Abgerechnet", u"ProspektDWS",
            u"tagesgueltig", u"ultimo", u"StopBuy", u"StopLoss", u"Anlage1", u"Anlage2", u"Anlage3",
            u"meldepflichtig", u"Kauf", u"Verkauf", u"Zeichnung", u"meldepflichtigKredit", u"PBPreismodell",
            u"Premium", u"DAenderung", u"DStreichung", u"DBilligstBestens", u"DKundeninitiative",
            u"DTelefonisch", u"DPersoenlichFaxBrief", u"DVerkaufsunterlLiegenvor", u"DtelefAuftrag", u"BAV",
            u"Widerrufen", u"BAVLastschrift", u"VEverschenkt", u"FocusStatistik", u"VL" },
        false);
    abschl.setValue(u"Jahr"_s, heute.year());

    // Has to come after the block of false defaults, which contains the same three flags and would
    // otherwise overwrite the result.
    if (kontakt.kundeSeit.isValid()) {
        const Kundenalter alter = kundenalter(kontakt.kundeSeit, heute);
        abschl.setValue(u"Kundeab1Jahr"_s, alter.ab1Jahr);
        abschl.setValue(u"Kundebis1Jahr"_s, alter.bis1Jahr);
        abschl.setValue(u"Neugeschaeft"_s, alter.neugeschaeft);
    }
}

qint64 monateZwischen(const QDateTime &a, const QDateTime &b)
{
    // The division drops the fraction. From 01.01.2026 to 01.01.2027 are 365 days, or 11.99
    // average months, which count as 11. The order of the two moments does not matter.
    return std::abs(kalendermillisekunden(a) - kalendermillisekunden(b)) / msJeDurchschnittsmonat;
}

QDateTime haftungsende(const QDateTime &vertragsdatum, const QString &zahlungsweise)
{
    // A single payment ends its liability on the contract date itself, which leaves no full month
    // and thus no reserve. Otherwise it runs 60 calendar months; addMonths moves a missing day
    // back, so 29.02.2028 leads to 28.02.2033.
    if (zahlungsweise == u"einmalig"_s)
        return vertragsdatum;
    return QDateTime(vertragsdatum.date().addMonths(60), vertragsdatum.time());
}

double stornoreserve(const QDateTime &von, const QDateTime &bis, double haftungsbetrag, const QDate &heute)
{
    const QDateTime stichtag = tagesbeginn(heute);
    // A liability that ends today already counts as over, since a stored end at midnight equals
    // stichtag.
    if (!von.isValid() || !bis.isValid() || bis <= stichtag)
        return 0.0;
    // The extra day at the start makes a full term come out whole: 01.01.2026 to 01.01.2031 are
    // 1826 days, which would truncate to 59 months, while 1827 days give 60. The remaining time
    // gets no such day. For 600 euros on 01.01.2029, 730 days remain, that is 23 months, and the
    // reserve is 600 / 60 * 23 = 230.
    const qint64 gesamt = monateZwischen(von.addDays(-1), bis);
    if (gesamt == 0)
        return 0.0;
    const double reserve = haftungsbetrag / double(gesamt) * double(monateZwischen(stichtag, bis));
    return std::isfinite(reserve) ? reserve : 0.0;
}

void vertragVorDemSpeichern(Dataset &abschl, const QDate &heute)
{
    // Comes first because the liable amount below may be copied from ProvEuro and should take the
    // rounded value.
    provisionenRunden(abschl);
    abschl.setValue(u"StornoReserve"_s, 0.0);
    const QDateTime datum = abschl.value(u"Datum"_s).toDateTime();
    // Jahr follows Datum on each save and is emptied when Datum is empty, replacing the year set
    // by vertragVorbelegen.
    abschl.setValue(u"Jahr"_s, datum.isValid() ? QVariant(datum.date().year()) : QVariant());

    const QDateTime vertragsdatum = abschl.value(u"Vertragsdatum"_s).toDateTime();
    const QDateTime von = abschl.value(u"StornohaftungVON"_s).toDateTime();
    // The liability never starts before the contract date: an empty or earlier start is raised to
    // it, a later one is kept.
    if (vertragsdatum.isValid() && (!von.isValid() || von < vertragsdatum))
        abschl.setValue(u"StornohaftungVON"_s, vertragsdatum);
    // A liable amount of 0 or 0.01 is replaced by the commission. Once it has become 250.00, say,
    // later saves leave it alone even if ProvEuro changes.
    if (haftungsbetragFolgtProvision(abschl.value(u"StornohaftungUrsprungsbetrag"_s)))
        abschl.setValue(u"StornohaftungUrsprungsbetrag"_s, abschl.value(u"ProvEuro"_s));
    // An end that is already entered is kept; it is not recalculated when the contract date or
    // Zahlungsweise changes later.
    if (vertragsdatum.isValid() && abschl.value(u"Produktgruppe"_s).toDouble() == 1.0
        && abschl.value(u"StornohaftungBIS"_s).isNull())
        abschl.setValue(
            u"StornohaftungBIS"_s, haftungsende(vertragsdatum, abschl.value(u"Zahlungsweise"_s).toString()));

    // The reserve is a snapshot of the save and keeps its full precision.
    abschl.setValue(u"StornoReserve"_s,
        stornoreserve(abschl.value(u"StornohaftungVON"_s).toDateTime(),
            abschl.value(u"StornohaftungBIS"_s).toDateTime(),
            abschl.value(u"StornohaftungUrsprungsbetrag"_s).toDouble(), heute));
}

void buchungskontrolleVorDemSpeichern(Dataset &verbkontr)
{
    provisionenRunden(verbkontr);
}

void produktVorbelegen(Dataset &produkt)
{
    allenSetzen(produkt,
        { u"Rate", u"Laufzeit", u"ProlongationUmschuldung", u"Nominalmarge", u"Einstand",
            u"Bearbeitungsgebuehr", u"MargeBank", u"ProvisionBank", u"BonusSpareinlagen", u"FocusStatistik",
            u"abgelaufen" },
        false);
    produkt.setValue(u"Abrechnung"_s, true);
    // Group 1 and the text "Vorsorge" are set as a pair. It is also the group number for which
    // vertragVorDemSpeichern fills in a missing end of liability.
    produkt.setValue(u"Produktgruppe"_s, 1.0);
    produkt.setValue(u"PGText"_s, u"Vorsorge"_s);
    allenSetzen(produkt,
        { u"MindestLaufzeitMonate", u"MaxLaufzeitMonate", u"ProvisionFixEUR", u"ProvisionFixEURNeu",
            u"Mindestbetrag", u"Maximalbetrag", u"Berechnungsformel", u"Provisionsanteil",
            u"ProvisionsanteilNeu", u"BankProvisionProzent", u"BankProvisionFixEUR", u"ExperteBerechnung" },
        0);
    produkt.setValue(u"ExpertenBereich"_s, u"[-]"_s);
}

void zuschlagsstufeVorbelegen(Dataset &stufe)
{
    stufe.setValue(u"Zuschlagsatz"_s, 0.0);
}

void positionVorbelegen(Dataset &depot, const QVariant &kontaktReferenz)
{
    depot.setValue(u"Referenz"_s, kontaktReferenz);
    depot.setValue(u"Kursfaktor"_s, 1.0);
    depot.setValue(u"SonstigerErtrag"_s, 0.0);
}
