/*
 * Calculates contract commissions directly on the contract dataset. A run saves a pending edit,
 * applies the formula for the contract's code, then the discount, then the surcharge, and last
 * brings the liable amount into line. The steps hand values on through the dataset: each works on
 * the ProvEuro its predecessor posted, so their order decides the result. One entry point handles
 * the current contract and shows the message, the other walks all rows and returns the messages.
 * Both hold the writes in a post batch, which has to be ended or cancelled on every way out.
 */
#include "contracts/provisionsberechnung.h"

#include "core/common/messagesink.h"
#include "core/records/vertragsregeln.h"
#include "platform/app/error.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/errors.h"

#include <QSqlQuery>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::Dataset;
using kalvero::db::DatasetState;

namespace {

// What the calculation tells the user once its changes are committed.
struct Abschlussmeldung
{
    // An empty text means there is nothing to tell; provisionBerechnen then shows no box.
    MessageSink::Kind art = MessageSink::Kind::Information;
    QString text;
};

std::optional<double> zahlOderLeer(const Dataset &abschl, const QString &feld)
{
    const QVariant wert = abschl.value(feld);
    return wert.isNull() ? std::nullopt : std::optional<double>(wert.toDouble());
}

Vertragswerte vertragswerteAus(const Dataset &abschl)
{
    // The values are assigned by position, so their order must match the members of Vertragswerte.
    // All but the last have the same type, and the compiler would accept two swapped ones.
    return { zahlOderLeer(abschl, u"UmsatzEuro"_s), zahlOderLeer(abschl, u"ProvBankEUR"_s),
        zahlOderLeer(abschl, u"ProvEuro"_s), zahlOderLeer(abschl, u"Bewertung"_s),
        zahlOderLeer(abschl, u"Ausgabeaufschlag"_s), zahlOderLeer(abschl, u"BGEUR"_s),
        zahlOderLeer(abschl, u"Nominalmarge"_s), zahlOderLeer(abschl, u"MargeBank"_s),
        zahlOderLeer(abschl, u"Laufzeit"_s), zahlOderLeer(abschl, u"RateEUR"_s),
        abschl.value(u"Zahlungsweise"_s).toString() };
}

// The pair (new business, normal) that a formula draws its share from.
std::pair<double, double> anteilpaar(
    const Provisionsformel &formel, const Provisionseinstellungen &einstellungen, const Produktzeile &produkt)
{
    // There is no default branch: ProduktFix leaves the switch and takes the fixed amounts below.
    // New business comes first in each pair, as formelAnwenden unpacks it.
    switch (formel.anteilpaar) {
    case Anteilpaar::Einstellungen:
        return { einstellungen.anteilNeugeschaeft, einstellungen.anteil };
    case Anteilpaar::Produkt:
        return { produkt.anteilNeu, produkt.anteil };
    case Anteilpaar::ProduktFix:
        break;
    }
    return { produkt.fixNeu, produkt.fix };
}

void ergebnisSchreiben(Dataset &abschl, const Formelergebnis &ergebnis)
{
    // The table refers to the optionals inside the result instead of copying them, which holds for
    // the length of this call.
    const std::pair<const std::optional<double> &, QString> ausgaben[] {
        { ergebnis.umsatz, u"UmsatzEuro"_s },
        { ergebnis.provBank, u"ProvBankEUR"_s },
        { ergebnis.provision, u"ProvEuro"_s },
        { ergebnis.bewertung, u"Bewertung"_s },
    };
    abschl.edit();
    // The test asks whether a value is present, not whether it differs from zero: a computed 0.0
    // is written, while an output the formula left out keeps what the contract holds.
    for (const auto &[wert, feld] : ausgaben)
        if (wert)
            betragSetzen(abschl, feld, *wert);
    abschl.post();
}

// The contract's product, read once per calculation: the formula and the surcharge both need it,
// and neither changes the key or the institute.
class Vertragsprodukt
{
public:
    // Only references are kept, so dataset and lookup must outlive this object.
    Vertragsprodukt(const Dataset &abschl, Provisionsnachschlag &nachschlag)
        : m_abschl(abschl)
        , m_nachschlag(nachschlag)
    { }
    const std::optional<Produktzeile> &lesen()
    {
        // A separate flag is needed because "not found" is a result too; testing the row alone
        // would repeat the lookup for a missing product. If the lookup throws, the flag stays
        // false and the next call tries again.
        if (!m_gelesen) {
            m_zeile = m_nachschlag.produkt(schluessel(), institut());
            m_gelesen = true;
        }
        return m_zeile;
    }
    QString schluessel() const
    {
        return m_abschl.value(u"Produktschluessel"_s).toString();
    }
    QString institut() const
    {
        return m_abschl.value(u"Institut"_s).toString();
    }

private:
    const Dataset &m_abschl;
    Provisionsnachschlag &m_nachschlag;
    std::optional<Produktzeile> m_zeile;
    bool m_gelesen = false;
};

// Runs the formula; nullopt when a check or the product lookup stopped it (with its message).
std::optional<Formelergebnis> formelAnwenden(Dataset &abschl, const Provisionsformel &formel,
    const Provisionseinstellungen &einstellungen, Vertragsprodukt &vertragsprodukt, Abschlussmeldung &meldung)
{
    // The inputs are taken before anything is written, so the formula calculates with the contract
    // as it was saved.
    const Vertragswerte werte = vertragswerteAus(abschl);
    // An empty text from the check means that nothing is missing.
    if (const QString fehlt = formelPruefen(formel, werte); !fehlt.isEmpty()) {
        meldung = { MessageSink::Kind::Information, fehlt };
        return std::nullopt;
    }
    // A formula that needs no product calculates with this default row and does not fail over a
    // missing catalogue entry.
    Produktzeile produkt;
    if (formel.brauchtProdukt()) {
        const std::optional<Produktzeile> &gefunden = vertragsprodukt.lesen();
        if (!gefunden) {
            meldung = { MessageSink::Kind::Warning,
                u"Der Produktschlüssel „%1“ des Instituts „%2“ ist nicht in der Liste der "
                "Produktschlüssel, Berechnung nicht möglich."_s.arg(
                    vertragsprodukt.schluessel(), vertragsprodukt.institut()) };
            return std::nullopt;
        }
        produkt = *gefunden;
    }
    // The contract's new-business flag and date decide between the two shares. They are passed as
    // new, then normal; swapping them would still compile.
    const auto [neu, normal] = anteilpaar(formel, einstellungen, produkt);
    const double anteil = anteilholen(abschl.value(u"Neugeschaeft"_s).toBool(),
        abschl.value(u"Vertragsdatum"_s).toDateTime(), neu, normal, einstellungen.umgebung);
    const Formelergebnis ergebnis = formel.rechnen(werte, produkt.werte, anteil);
    // Posting happens inside the step, so a refused save throws from here and reaches the caller
    // as a failed formula step.
    ergebnisSchreiben(abschl, ergebnis);
    return ergebnis;
}

// Runs one step; an error becomes the message with the step's text, the step's pending change
// is discarded and the calculation stops.
template <typename Schritt>
bool schrittAusfuehren(
    Dataset &abschl, const QString &wasMisslang, Abschlussmeldung &meldung, Schritt schritt)
{
    // Abort ends the step without a text of its own, so the message stays as it was. Other
    // standard exceptions become the error message. Anything else passes through to the entry
    // points, which cancel the batch.
    try {
        schritt();
        return true;
    } catch (const kalvero::db::Abort &) {
    } catch (const std::exception &fehler) {
        meldung = { MessageSink::Kind::Error, wasMisslang + u"\n"_s + fehlertext(fehler) };
    }
    // Only a change still open is dropped. What this step or earlier ones already posted stays in
    // the dataset.
    if (abschl.state() == DatasetState::Edit || abschl.state() == DatasetState::Insert)
        abschl.cancel();
    return false;
}

bool ohneFormel(const QVariant &code)
{
    // A null code, 0 and 5000 count as having no formula: null gives an empty text and true, 12
    // gives "12" and false.
    const QString text = code.isNull() ? QString() : QString::number(code.toLongLong());
    return text.isEmpty() || text == u"0"_s || text == u"5000"_s;
}

// Surcharge reads that fail leave their value at the default, as the rule asks.
template <typename Lesen, typename Wert> Wert lesenOderVorgabe(Lesen lesen, Wert vorgabe)
{
    // Only database errors fall back to the default. Other exceptions still stop the surcharge
    // step.
    try {
        return lesen();
    } catch (const kalvero::db::DbError &) {
        return vorgabe;
    }
}

// Declared ahead because the public functions call it before its definition at the end.
bool berechnungsablauf(Dataset &abschl, const Provisionseinstellungen &einstellungen,
    Provisionsnachschlag &nachschlag, Abschlussmeldung &meldung);

} // namespace

Provisionseinstellungen provisionseinstellungenLesen(Connection &db)
{
    QSqlQuery zeile
        = db.exec(u"SELECT Provisionsanteil, ProvisionsanteilNeugeschaeft, PruduktschluesselInstitut,"
                  " BereichDB FROM sysdat LIMIT 1"_s);
    // If sysdat has no row, the settings keep their default values and no error is raised. The
    // indexes below follow the order of the SELECT list.
    Provisionseinstellungen einstellungen;
    if (zeile.next()) {
        einstellungen.anteil = zeile.value(0).toDouble();
        einstellungen.anteilNeugeschaeft = zeile.value(1).toDouble();
        einstellungen.umgebung = { zeile.value(2).toString(), zeile.value(3).toString() };
    }
    return einstellungen;
}

std::optional<Produktzeile> produktLesen(
    Connection &db, const QString &produktschluessel, const QString &institut)
{
    // The key as the contract spells it is found through the table's key; only a key spelt in
    // another case reads the catalogue through.
    const auto lesen = [&](const QString &schluesselGleich) {
        // COALESCE lets a product without an institute match a contract with an empty one. The
        // placeholders %1 to %3 take column expressions only; key and institute are bound as
        // values.
        return db.firstRowPrepared(
            u"SELECT Provisionsanteil, ProvisionsanteilNeu, ProvisionFixEUR, ProvisionFixEURNeu,"
            " BankProvisionProzent, BankProvisionFixEUR, ExpertenBereich, ExperteBerechnung"
            " FROM PRODUKT WHERE %1 AND %2 = %3"_s.arg(
                schluesselGleich, db.fold(u"COALESCE(Institut, '')"_s), db.fold(u":institut"_s)),
            { { u"schluessel"_s, produktschluessel }, { u"institut"_s, institut } });
    };
    std::optional<QSqlRecord> zeile = lesen(u"Produktschluessel = :schluessel"_s);
    // A contract with "ab1" finds the catalogue's "AB1" here, after the exact search came back
    // empty.
    if (!zeile)
        zeile = lesen(db.fold(u"Produktschluessel"_s) + u" = "_s + db.fold(u":schluessel"_s));
    if (!zeile)
        return std::nullopt;
    // Null columns become 0 or an empty text, so an unset share counts as 0.
    Produktzeile produkt;
    produkt.anteil = zeile->value(0).toDouble();
    produkt.anteilNeu = zeile->value(1).toDouble();
    produkt.fix = zeile->value(2).toDouble();
    produkt.fixNeu = zeile->value(3).toDouble();
    produkt.werte = { zeile->value(4).toDouble(), zeile->value(5).toDouble() };
    produkt.expertenBereich = zeile->value(6).toString();
    produkt.experteBerechnung = zeile->value(7).toInt();
    return produkt;
}

double expertenzuschlag(Connection &db, const QString &bereich, const QDate &tag)
{
    // The day is bound as midnight and both limits are inclusive: with bis stored as midnight of
    // the 31st, a contract of the 31st still counts. Where periods overlap, the one that starts
    // first wins, then the one that ends first. Without a matching period the surcharge is 0.
    const std::optional<QSqlRecord> zeile
        = db.firstRowPrepared(u"SELECT Zuschlagsatz FROM DBExpertenStatus WHERE von <= :tag AND bis >= :tag"
                              " AND ExpertenBereich = :bereich ORDER BY von, bis"_s,
            { { u"tag"_s, QDateTime(tag, QTime(0, 0)) }, { u"bereich"_s, bereich } });
    return zeile ? zeile->value(0).toDouble() : 0.0;
}

double karrierezuschlag(Connection &db, const QDate &tag)
{
    // Same search by day as for the experts, but without an area, so the rate depends on the date
    // alone.
    const std::optional<QSqlRecord> zeile = db.firstRowPrepared(
        u"SELECT Zuschlagsatz FROM DBKarriereStatus WHERE von <= :tag AND bis >= :tag ORDER BY von, bis"_s,
        { { u"tag"_s, QDateTime(tag, QTime(0, 0)) } });
    return zeile ? zeile->value(0).toDouble() : 0.0;
}

// The connection is borrowed and must outlive the lookup. Cached rows are not read again, so an
// object that lives longer than one run would miss later changes to the tables.
Provisionsnachschlag::Provisionsnachschlag(Connection &db)
    : m_db(db)
{ }

const std::optional<Produktzeile> &Provisionsnachschlag::produkt(
    const QString &produktschluessel, const QString &institut)
{
    const std::pair<QString, QString> schluessel { produktschluessel, institut };
    // A product that was not found is cached as well, so a run over many contracts asks for it
    // once. A read that throws stores nothing and is tried again. The key is the exact spelling,
    // so "ab1" and "AB1" have separate entries.
    auto gelesen = m_produkte.constFind(schluessel);
    if (gelesen == m_produkte.cend())
        gelesen = m_produkte.insert(schluessel, produktLesen(m_db, produktschluessel, institut));
    return *gelesen;
}

double Provisionsnachschlag::expertenzuschlag(const QString &bereich, const QDate &tag)
{
    // The day belongs to the key because the rate depends on the period it falls in.
    const std::pair<QString, QDate> schluessel { bereich, tag };
    auto gelesen = m_experten.constFind(schluessel);
    // The leading :: picks the free function that reads the database; without it the name would
    // mean this member.
    if (gelesen == m_experten.cend())
        gelesen = m_experten.insert(schluessel, ::expertenzuschlag(m_db, bereich, tag));
    return *gelesen;
}

double Provisionsnachschlag::karrierezuschlag(const QDate &tag)
{
    // The day alone is the key here, so contracts of the same date share one read whatever their
    // product.
    auto gelesen = m_karriere.constFind(tag);
    if (gelesen == m_karriere.cend())
        gelesen = m_karriere.insert(tag, ::karrierezuschlag(m_db, tag));
    return *gelesen;
}

namespace {

void rabattAnwenden(Dataset &abschl)
{
    // An empty rate reads as 0 and leaves the contract alone, without an extra post.
    const double satz = abschl.value(u"Rabattsatz"_s).toDouble();
    if (satz == 0.0)
        return;
    const Rabattergebnis rabatt = rabattierung(
        satz, abschl.value(u"ProvBankEUR"_s).toDouble(), abschl.value(u"ProvEuro"_s).toDouble());
    abschl.edit();
    // The rate goes back as rabattierung returned it, so the stored rate belongs to the amounts
    // written with it.
    abschl.setValue(u"Rabattsatz"_s, rabatt.rabattsatz);
    // The bank's commission is lowered whether the formula computed it or took it as the user's
    // entry: the discount is granted on both commissions.
    betragSetzen(abschl, u"ProvBankEUR"_s, rabatt.provBank);
    betragSetzen(abschl, u"ProvEuro"_s, rabatt.provision);
    abschl.post();
}

void zuschlagAnwenden(Dataset &abschl, Vertragsprodukt &vertragsprodukt, Provisionsnachschlag &nachschlag)
{
    const QDateTime vertragsdatum = abschl.value(u"Vertragsdatum"_s).toDateTime();
    // The comparison is strict: a contract dated exactly at the cut-off gets no surcharge, and
    // neither does one without a valid date.
    if (!vertragsdatum.isValid() || vertragsdatum <= stichtagZuschlag())
        return;
    const QDate tag = vertragsdatum.date();
    // Here a missing product does not stop the calculation as it does in the formula step; an
    // empty row takes its place.
    const Produktzeile produkt = lesenOderVorgabe(
        [&] { return vertragsprodukt.lesen().value_or(Produktzeile {}); }, Produktzeile {});
    // Products without an expert area are looked up under the fixed area "[-]", so they can have a
    // rate of their own.
    const QString bereich = produkt.expertenBereich.isEmpty() ? u"[-]"_s : produkt.expertenBereich;
    const double experte = lesenOderVorgabe([&] { return nachschlag.expertenzuschlag(bereich, tag); }, 0.0);
    const double karriere = lesenOderVorgabe([&] { return nachschlag.karrierezuschlag(tag); }, 0.0);
    // Both rates are read in any case; the product's mode is passed along with them to settle the
    // rate that applies.
    const double satz = zuschlagsatz(produkt.experteBerechnung, experte, karriere);
    abschl.edit();
    // ProvEuro already carries the discount at this point, so the surcharge is worked out on the
    // reduced commission.
    betragSetzen(abschl, u"ProvEuro"_s, zuschlagberechnen(abschl.value(u"ProvEuro"_s).toDouble(), satz));
    abschl.post();
}

} // namespace

bool provisionBerechnen(Dataset &abschl, const Provisionseinstellungen &einstellungen)
{
    // A fresh lookup lasts for this one calculation. A caller with several contracts can pass its
    // own to the other overload and share the reads.
    Provisionsnachschlag nachschlag(*abschl.connection());
    return provisionBerechnen(abschl, einstellungen, nachschlag);
}

bool provisionBerechnen(
    Dataset &abschl, const Provisionseinstellungen &einstellungen, Provisionsnachschlag &nachschlag)
{
    // Each step posts the contract (its save rule runs every time, and a failing step keeps what
    // the steps before it posted), but the row is written once, at the end: one statement per
    // calculation, and a write that fails leaves no half-calculated contract behind. The message
    // waits for the write, so no message box holds the database.
    bool ergebnis = false;
    // Filled by the steps but shown only after the batch has ended.
    Abschlussmeldung meldung;
    abschl.beginPostBatch();
    try {
        ergebnis = berechnungsablauf(abschl, einstellungen, nachschlag, meldung);
    } catch (...) {
        // An open batch would keep holding back later posts, so it is cancelled before the
        // exception moves on.
        abschl.cancelPostBatch();
        throw;
    }
    const QList<Dataset::PostFailure> abgelehnt = abschl.endPostBatch();
    // Rejected writes come back as a list instead of an exception. A rejection replaces even a
    // success message, since the calculated values were not stored. The first entry is enough
    // because the batch holds one contract.
    if (!abgelehnt.isEmpty()) {
        meldung = { MessageSink::Kind::Error,
            provisionstexte::nichtGespeichert + u"\n"_s + abgelehnt.first().error.message() };
        ergebnis = false;
    }
    if (!meldung.text.isEmpty())
        meldungen().show(meldung.art, meldung.text);
    return ergebnis;
}

QList<Provisionsergebnis> provisionenBerechnen(Dataset &abschl, const Provisionseinstellungen &einstellungen)
{
    // Each calculation posts its contract as the button does; the batch holds every contract's
    // write until a page of them is full and then writes them with one statement. A contract's
    // write is one row, so it is stored whole or not at all, whatever happens to the others.
    Provisionsnachschlag nachschlag(*abschl.connection());
    QList<Provisionsergebnis> ergebnisse;
    // Leads from a contract's bookmark to its place in the results, because a rejected write is
    // reported by bookmark.
    QHash<QByteArray, qsizetype> nachVertrag;
    abschl.beginPostBatch();
    try {
        for (abschl.first(); !abschl.eof(); abschl.next()) {
            // Created anew for each row, so a contract that ends without a message does not
            // inherit the one before it.
            Abschlussmeldung meldung;
            // A contract that cannot be calculated gives false and a message, and the loop goes
            // on. Only an exception that leaves the steps ends the whole run.
            const bool berechnet = berechnungsablauf(abschl, einstellungen, nachschlag, meldung);
            // The current size is the index the next append will use: 0 for the first contract, 1
            // for the second.
            nachVertrag.insert(Dataset::bookmarkKey(abschl.bookmark()), ergebnisse.size());
            ergebnisse.append({ abschl.bookmark(), berechnet, meldung.art, meldung.text });
        }
    } catch (...) {
        abschl.cancelPostBatch();
        throw;
    }
    for (const Dataset::PostFailure &abgelehnt : abschl.endPostBatch()) {
        const qsizetype index = nachVertrag.value(Dataset::bookmarkKey(abgelehnt.bookmark), -1);
        // A rejection whose bookmark is not among the results has no entry to correct.
        if (index < 0)
            continue;
        Provisionsergebnis &ergebnis = ergebnisse[index];
        // A contract that calculated without trouble still counts as failed once its write is
        // rejected.
        ergebnis.berechnet = false;
        ergebnis.art = MessageSink::Kind::Error;
        ergebnis.meldung = provisionstexte::nichtGespeichert + u"\n"_s + abgelehnt.error.message();
    }
    return ergebnisse;
}

namespace {

bool berechnungsablauf(Dataset &abschl, const Provisionseinstellungen &einstellungen,
    Provisionsnachschlag &nachschlag, Abschlussmeldung &meldung)
{
    // A pending edit is posted first, so the formula works on values that passed the save rule. If
    // the post fails, the edit is cancelled and nothing is calculated.
    if (!schrittAusfuehren(abschl, provisionstexte::nichtGespeichert, meldung, [&] {
            if (abschl.state() == DatasetState::Edit || abschl.state() == DatasetState::Insert)
                abschl.post();
        }))
        return false;
    // Checked after the post, so an edited contract without a product is still saved even though
    // the calculation ends here.
    if (abschl.value(u"Produktschluessel"_s).toString().isEmpty()) {
        meldung = { MessageSink::Kind::Information, provisionstexte::keinProdukt };
        return false;
    }
    // The formula's post makes its commission the liable amount; discount and surcharge change
    // that commission afterwards, so a liable amount that followed the commission is brought to
    // the final commission at the end.
    const bool haftungFolgt = haftungsbetragFolgtProvision(abschl.value(u"StornohaftungUrsprungsbetrag"_s));
    const QVariant code = abschl.value(u"Berechnungsformel"_s);
    // No code, or a code without a formula, gives a null pointer and skips the formula step.
    const Provisionsformel *formel = code.isNull() ? nullptr : formelZuCode(code.toInt());
    std::optional<Formelergebnis> berechnet;
    // Shared by the formula and the surcharge, so the product is looked up once for both.
    Vertragsprodukt vertragsprodukt(abschl, nachschlag);
    if (formel) {
        // A failed check or missing product is no exception, so schrittAusfuehren reports success
        // for it. This flag carries the stop out of the lambda, and the message is already set.
        bool angehalten = false;
        if (!schrittAusfuehren(abschl, u"Die Provision konnte nicht berechnet werden."_s, meldung,
                [&] {
                    berechnet = formelAnwenden(abschl, *formel, einstellungen, vertragsprodukt, meldung);
                    angehalten = !berechnet;
                })
            || angehalten)
            return false;
    }
    // Null, 0 and 5000 end here, before discount and surcharge. Another code without a formula
    // goes on: the commission already in the contract then gets both.
    if (ohneFormel(code)) {
        meldung = { MessageSink::Kind::Information, provisionstexte::keineFormel };
        return false;
    }
    // The || chain keeps the order and stops at the first failing step. What the earlier steps
    // posted remains.
    if (!schrittAusfuehren(
            abschl, u"Der Rabatt konnte nicht berechnet werden."_s, meldung, [&] { rabattAnwenden(abschl); })
        || !schrittAusfuehren(abschl, u"Der Zuschlag konnte nicht berechnet werden."_s, meldung,
            [&] { zuschlagAnwenden(abschl, vertragsprodukt, nachschlag); })
        || (haftungFolgt && !schrittAusfuehren(abschl, provisionstexte::nichtGespeichert, meldung, [&] {
               // If the formula gave 100 and discount and surcharge turned it into 95, the liable
               // amount becomes 95 here. An amount that did not follow the commission is left
               // untouched.
               abschl.edit();
               abschl.setValue(u"StornohaftungUrsprungsbetrag"_s, abschl.value(u"ProvEuro"_s));
               abschl.post();
           })))
        return false;
    // Only a formula that ran reports success. A run with discount and surcharge alone returns
    // true without a message.
    if (formel)
        meldung = { MessageSink::Kind::Information, provisionstexte::erfolgt };
    return true;
}

} // namespace
