/*
 * Computes and checks what an invoice row and its positions hold: numbers, line amounts, sums per
 * VAT rate, discount, open amount, status and due date. Euro values from the datasets are turned
 * into whole cents, worked on as integers and written back as euros. A position gets its line
 * amounts before it is stored; the stored positions are then summed by rate, spread over the
 * invoice's three rate groups and written to the invoice row, and the closing amounts are derived
 * from that row. The sums must therefore be in the row before the closing computation runs.
 * Numbers come from a yearly counter row that is checked against the numbers already stored.
 */
#include "invoices/rechnungsregeln.h"

#include "core/common/roundkfm.h"
#include "platform/app/error.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"

#include <cmath>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::Dataset;

namespace {

const QString rechnungsfehlerKunde = u"Die Rechnung hat keinen Kunden. Bitte zuerst einen Kunden wählen."_s;

// The key counter row of a year's invoice numbers.
QString zaehlerschluessel(int jahr)
{
    // The key carries the full year, as in Rechnung2026, while the invoice number itself shows
    // only two digits of it.
    return u"Rechnung%1"_s.arg(jahr);
}

QString nummernpraefix(int jahr)
{
    // The remainder is padded to two digits, so 2026 gives "R26." and 2005 gives "R05.". The fixed
    // length is what laufnummerAus relies on when it cuts the prefix off.
    return u"R%1."_s.arg(jahr % 100, 2, 10, QChar(u'0'));
}

// Rates are compared in hundredths of a per cent, so 19 and 19.0000001 are one rate.
qint64 satzschluessel(double satz)
{
    return std::llround(satz * 100.0);
}

qint64 centAus(const Dataset &daten, const QString &feld)
{
    // A null field converts to 0 and so counts as no amount.
    return inCent(daten.value(feld).toDouble());
}

void centSetzen(Dataset &daten, const QString &feld, qint64 cent)
{
    daten.setValue(feld, inEuro(cent));
}

// The highest running number of the year among the stored invoices; numbers of another form
// are passed over.
int hoechsteGespeicherteLaufnummer(Connection &db, int jahr)
{
    // Running numbers are padded to five digits, so descending text order is also descending
    // numeric order. The first row that laufnummerAus accepts is therefore the highest, and the
    // loop can stop there.
    QSqlQuery abfrage = db.exec(
        u"SELECT Nummerkomplett FROM Rechnung WHERE Nummerkomplett LIKE :praefix ORDER BY Nummerkomplett DESC"_s,
        { { u"praefix"_s, nummernpraefix(jahr) + u'%' } });
    while (abfrage.next())
        if (const std::optional<int> laufnummer = laufnummerAus(abfrage.value(0).toString(), jahr))
            return *laufnummer;
    // With no usable number stored, 0 makes the first invoice of the year 00001.
    return 0;
}

// Reads the counter without changing it, for the proposal only; rechnungsnummerVergeben reads it
// through its own update instead.
int gezaehlteLaufnummer(Connection &db, int jahr)
{
    return db
        .scalar(u"SELECT Wert FROM Schluesselzaehler WHERE Tabelle = :tabelle"_s,
            { { u"tabelle"_s, zaehlerschluessel(jahr) } })
        .toInt();
}

} // namespace

qint64 inCent(double euro)
{
    // The second rounding removes the binary residue of the multiplication: 0.29 * 100.0 is
    // slightly below 29, and a plain cast to an integer would give 28 cents.
    return std::llround(roundkfm(-2, euro) * 100.0);
}

double inEuro(qint64 cent)
{
    return static_cast<double>(cent) / 100.0;
}

QString rechnungsnummer(int jahr, int laufnummer)
{
    return nummernpraefix(jahr) + u"%1"_s.arg(laufnummer, 5, 10, QChar(u'0'));
}

// The inverse of rechnungsnummer: for 2026, "R26.00003" gives 3, while "R25.00003", "R26.3" and
// "R26.0000A" give nullopt.
std::optional<int> laufnummerAus(const QString &nummer, int jahr)
{
    const QString praefix = nummernpraefix(jahr);
    if (nummer.size() != praefix.size() + 5 || !nummer.startsWith(praefix, Qt::CaseInsensitive))
        return std::nullopt;
    const QStringView ziffern = QStringView(nummer).mid(praefix.size());
    // Comparing with '0' and '9' admits ASCII digits only, so signs, blanks and digits of other
    // scripts are refused before toInt sees them.
    for (const QChar zeichen : ziffern)
        if (zeichen < u'0' || zeichen > u'9')
            return std::nullopt;
    return ziffern.toInt();
}

int naechsteLaufnummer(int bisherHoechste, int jahr)
{
    // 99998 still yields 99999; from 99999 on the function throws, because a sixth digit would
    // break the fixed length and the text order that the search for the highest number needs.
    if (bisherHoechste >= hoechsteLaufnummer)
        throw kalvero::Error(u"Für das Jahr %1 sind alle Rechnungsnummern vergeben: In einem Jahr können "
                             "höchstens 99.999 Rechnungen nummeriert werden."_s.arg(jahr));
    return bisherHoechste + 1;
}

QString rechnungsnummerVorschlag(Connection &db, int jahr)
{
    // Either source can be ahead: the counter when the highest invoices are no longer stored, the
    // stored numbers when some were written without the counter. Taking the larger one avoids
    // proposing a number already used.
    const int hoechste = std::max(gezaehlteLaufnummer(db, jahr), hoechsteGespeicherteLaufnummer(db, jahr));
    return rechnungsnummer(jahr, naechsteLaufnummer(hoechste, jahr));
}

QString rechnungsnummerVergeben(Connection &db, int jahr)
{
    const QVariantMap schluessel { { u"tabelle"_s, zaehlerschluessel(jahr) } };
    // Declared outside the lambda because the number is formatted after the transaction call
    // returns.
    int laufnummer = 0;
    db.transaction([&] {
        // The write comes first, so that the counter is held before the floor is read.
        db.exec(u"INSERT INTO Schluesselzaehler (Tabelle, Wert) VALUES (:tabelle, 0)"
                " ON CONFLICT (Tabelle) DO NOTHING"_s,
            schluessel);
        // The floor covers stored numbers that the counter does not know about, for instance when
        // its row was just created with 0.
        const int boden = hoechsteGespeicherteLaufnummer(db, jahr);
        // Raises the counter to the floor but never lowers it, and returns the result in the same
        // statement. With a counter of 7 and a highest stored number of 12 it gives 12; with 12
        // and 9 it stays 12, so a number once counted is not given out again. Both cases lead to
        // 13.
        const int bisher = db.scalar(u"UPDATE Schluesselzaehler SET Wert = (CASE WHEN Wert >= :boden THEN "
                                     u"Wert ELSE :boden END)"
                                     " WHERE Tabelle = :tabelle RETURNING Wert"_s,
                                 { { u"tabelle"_s, zaehlerschluessel(jahr) }, { u"boden"_s, boden } })
                               .toInt();
        // Throws inside the transaction when the year is used up, before the new value is written
        // to the counter.
        laufnummer = naechsteLaufnummer(bisher, jahr);
        db.exec(u"UPDATE Schluesselzaehler SET Wert = :wert WHERE Tabelle = :tabelle"_s,
            { { u"tabelle"_s, zaehlerschluessel(jahr) }, { u"wert"_s, laufnummer } });
    });
    return rechnungsnummer(jahr, laufnummer);
}

// Rounds each line amount to cents on its own, so the gross is exactly net plus VAT. A quantity of
// 2.5 at 10.10 gives 2525 cents net; 19 % of that is 4.7975 euros, so 480 cents VAT and 3005 cents
// gross.
Positionsbetraege positionsbetraege(double menge, double verkaufspreis, double einkaufspreis, double satz)
{
    Positionsbetraege b;
    b.endpreis = inCent(menge * verkaufspreis);
    b.endpreisEK = inCent(menge * einkaufspreis);
    // VAT is taken from the rounded net amount, not from the raw product, so it matches the net
    // amount that is stored and printed.
    b.posMwst = inCent(satz * inEuro(b.endpreis) / 100.0);
    b.brutto = b.endpreis + b.posMwst;
    return b;
}

QString positionssatzFehler(double satz, const std::array<double, 3> &rechnungssaetze)
{
    // The range is checked first, so a rate such as 120 gets the message about the limits even if
    // the invoice itself carries that rate.
    if (satz < 0 || satz > 100)
        return u"Ein MWSt.-Satz von %1 % ist nicht möglich: Er muss zwischen 0 und 100 % liegen."_s.arg(
            QLocale(QLocale::German).toString(satz));
    for (const double rechnungssatz : rechnungssaetze)
        if (satzschluessel(rechnungssatz) == satzschluessel(satz))
            return {};
    const QLocale deutsch(QLocale::German);
    return u"Der MWSt.-Satz %1 % ist keiner der Sätze dieser Rechnung (%2 %, %3 %, %4 %). Bitte einen dieser "
           "Sätze wählen oder die Sätze der Rechnung anpassen."_s.arg(deutsch.toString(satz),
               deutsch.toString(rechnungssaetze[0]), deutsch.toString(rechnungssaetze[1]),
               deutsch.toString(rechnungssaetze[2]));
}

Rechnungssummen rechnungssummen(const QList<Satzsumme> &saetze, const std::array<double, 3> &rechnungssaetze)
{
    Rechnungssummen s;
    for (const Satzsumme &satz : saetze) {
        for (std::size_t gruppe = 0; gruppe < rechnungssaetze.size(); ++gruppe) {
            // Uses the same rounded key as positionssatzFehler, so a rate accepted for a position
            // also finds its group here. Rows with 19 and 19.0000001 both land in the group for
            // 19.
            if (satzschluessel(rechnungssaetze[gruppe]) == satzschluessel(satz.satz)) {
                s.netto[gruppe] += satz.netto;
                s.mwst[gruppe] += satz.mwst;
                // Stops at the first match, so with invoice rates 19, 7 and 7 the 7 % sum goes
                // into the second group only and is not counted twice.
                break;
            }
        }
        // The totals are added outside the group search, so a rate that matches no group still
        // counts here.
        s.nettosumme += satz.netto;
        s.mehrwertsteuer += satz.mwst;
        s.wareneinsatz += satz.einkauf;
    }
    s.bruttosumme = s.nettosumme + s.mehrwertsteuer;
    return s;
}

int zahlungsstatus(qint64 restbetrag, qint64 bruttosumme)
{
    // This test comes first, so an invoice with a gross of 0 and nothing open is Versandt, not
    // Bezahlt.
    if (restbetrag == bruttosumme)
        return Versandt;
    return restbetrag == 0 ? Bezahlt : Teilbezahlt;
}

// Example in cents: net 10000, VAT 1900, reduction 1000, discount 2 %, rate 19 %. The discount is
// 2 % of 9000, so 180; VAT on the reduction is 190 and on the discount 34. That leaves 8820 net,
// 1676 VAT and 10496 gross.
Abschluss rechnungsabschluss(const Abschlusseingaben &e)
{
    Abschluss a;
    // The discount applies to the net amount after the reduction, so the reduced part is not
    // discounted as well.
    a.skonto = inCent(inEuro(e.nettosumme - e.kuerzung) * e.skontosatz / 100.0);
    a.nzNetto = e.nettosumme - e.kuerzung - a.skonto;
    a.kuerzungMwst = inCent(e.satz1 * inEuro(e.kuerzung) / 100.0);
    a.skontoMwst = inCent(e.satz1 * inEuro(a.skonto) / 100.0);
    a.kuerzungBrutto = e.kuerzung + a.kuerzungMwst;
    a.skontoBrutto = a.skonto + a.skontoMwst;
    a.nzBrutto = e.bruttosumme - a.kuerzungBrutto - a.skontoBrutto;
    a.restbetrag = a.nzBrutto - e.zahlungsbetrag;
    // VAT is reduced by the same rounded cents as the gross, so net plus VAT after deductions
    // equals the gross after deductions whenever that held for the input.
    a.nzMwst = e.mehrwertsteuer - a.kuerzungMwst - a.skontoMwst;
    a.status = zahlungsstatus(a.restbetrag, e.bruttosumme);
    // Without a dispatch date the status from the amounts is overridden, even if the invoice is
    // already paid, and the due date stays invalid.
    if (!e.versanddatum.isValid())
        a.status = InBearbeitung;
    else
        a.faelligkeit = e.versanddatum.addDays(e.tageZiel);
    return a;
}

void rechnungVorbelegen(Dataset &rechnung, const Rechnungsvorgaben &vorgaben)
{
    rechnung.setValue(u"Nummerkomplett"_s, vorgaben.nummer);
    rechnung.setValue(u"Datum"_s, QDateTime(vorgaben.heute, QTime(0, 0)));
    rechnung.setValue(u"Jahr"_s, vorgaben.heute.year());
    rechnung.setValue(u"Kalenderwoche"_s, vorgaben.heute.weekNumber());
    rechnung.setValue(u"Mehrwertsteuersatz1"_s, vorgaben.mwstSatz1);
    rechnung.setValue(u"Mehrwertsteuersatz2"_s, vorgaben.mwstSatz2);
    // The third rate of 0 lets positions without VAT pass positionssatzFehler, including those
    // that positionVorbelegen creates when no VAT is shown.
    rechnung.setValue(u"Mehrwertsteuersatz3"_s, 0.0);
    for (const QString &feld :
        { u"Nettosumme01"_s, u"Nettosumme02"_s, u"NettoSumme03"_s, u"Nettosumme"_s, u"Mehrwertsteuer"_s,
            u"Mehrwertsteuer01"_s, u"Mehrwertsteuer02"_s, u"Mehrwertsteuer03"_s, u"Bruttosumme"_s,
            u"Restbetrag"_s, u"Zahlungsbetrag"_s, u"TageZiel"_s, u"RundungsDifferenz"_s, u"Wareneinsatz"_s })
        rechnung.setValue(feld, 0);
    for (const QString &feld : { u"Kassenumsatz"_s, u"gebucht"_s, u"SammelRE"_s, u"SammelREuebernommen"_s,
             u"ZEgebucht"_s, u"gesperrt"_s })
        rechnung.setValue(feld, false);
    rechnung.setValue(u"Status"_s, static_cast<int>(InBearbeitung));
    rechnung.setValue(u"Kopftext"_s, vorgaben.kopftext);
    rechnung.setValue(u"Schlußbemerkung"_s, vorgaben.schlussbemerkung);
    rechnung.setValue(u"Gruß"_s, vorgaben.gruss);
}

void positionVorbelegen(Dataset &position, double rechnungssatz1, bool umsatzsteuerausweis)
{
    position.setValue(u"PosNr"_s, 1);
    position.setValue(u"PosUNr"_s, 0);
    position.setValue(u"Summe"_s, false);
    position.setValue(u"Artikelnummer"_s, u"0"_s);
    position.setValue(u"Lieferant"_s, 0);
    position.setValue(u"Menge"_s, 1);
    position.setValue(u"ArtderMenge"_s, u"Stück"_s);
    // The default must be one of the invoice's rates, or positionVorDemSpeichern would refuse the
    // untouched position.
    position.setValue(u"Mehrwertsteuersatz"_s, umsatzsteuerausweis ? rechnungssatz1 : 0.0);
    for (const QString &feld :
        { u"Verkaufspreis"_s, u"Einkaufspreis"_s, u"Gewicht"_s, u"Länge"_s, u"Breite"_s, u"Höhe"_s })
        position.setValue(feld, 0);
    position.setValue(u"vermindMWSTsatz"_s, false);
    position.setValue(u"Zuordnung"_s, u"Warenbestand"_s);
}

// Fills the derived fields from quantity, prices and rate, so it has to run after the last change
// to them and before the post. The rate is checked before anything is written; a refused position
// keeps its old amounts.
void positionVorDemSpeichern(Dataset &position, const std::array<double, 3> &rechnungssaetze)
{
    const double satz = position.value(u"Mehrwertsteuersatz"_s).toDouble();
    if (const QString fehler = positionssatzFehler(satz, rechnungssaetze); !fehler.isEmpty())
        throw kalvero::Error(fehler);
    const Positionsbetraege b = positionsbetraege(position.value(u"Menge"_s).toDouble(),
        position.value(u"Verkaufspreis"_s).toDouble(), position.value(u"Einkaufspreis"_s).toDouble(), satz);
    centSetzen(position, u"Endpreis"_s, b.endpreis);
    centSetzen(position, u"Endpreis_EK"_s, b.endpreisEK);
    centSetzen(position, u"PosMWST"_s, b.posMwst);
    centSetzen(position, u"BruttoEndpreis"_s, b.brutto);
}

// Reads the stored rows, so a position still being edited does not count. An invoice without
// positions gives an empty list, which rechnungssummen turns into all zeros.
QList<Satzsumme> satzsummenLesen(Connection &db, const QString &nummerkomplett)
{
    // The line amounts are whole cents, so the sum of the rounded lines is exact.
    QSqlQuery abfrage = db.exec(u"SELECT Mehrwertsteuersatz, SUM(Endpreis), SUM(PosMWST), SUM(Endpreis_EK)"
                                " FROM PositionenRechnung WHERE Nummerkomplett = :nummer"
                                " GROUP BY Mehrwertsteuersatz ORDER BY Mehrwertsteuersatz"_s,
        { { u"nummer"_s, nummerkomplett } });
    QList<Satzsumme> summen;
    while (abfrage.next())
        summen.append({ abfrage.value(0).toDouble(), inCent(abfrage.value(1).toDouble()),
            inCent(abfrage.value(2).toDouble()), inCent(abfrage.value(3).toDouble()) });
    return summen;
}

void summenSetzen(Dataset &rechnung, const Rechnungssummen &summen)
{
    // Written out instead of built from a number, because the third net field is spelled with a
    // capital S.
    const std::array<QString, 3> netto { u"Nettosumme01"_s, u"Nettosumme02"_s, u"NettoSumme03"_s };
    const std::array<QString, 3> mwst { u"Mehrwertsteuer01"_s, u"Mehrwertsteuer02"_s, u"Mehrwertsteuer03"_s };
    for (std::size_t gruppe = 0; gruppe < netto.size(); ++gruppe) {
        centSetzen(rechnung, netto[gruppe], summen.netto[gruppe]);
        centSetzen(rechnung, mwst[gruppe], summen.mwst[gruppe]);
    }
    centSetzen(rechnung, u"Wareneinsatz"_s, summen.wareneinsatz);
    centSetzen(rechnung, u"Nettosumme"_s, summen.nettosumme);
    centSetzen(rechnung, u"Mehrwertsteuer"_s, summen.mehrwertsteuer);
    centSetzen(rechnung, u"Bruttosumme"_s, summen.bruttosumme);
}

std::array<double, 3> rechnungssaetze(const Dataset &rechnung)
{
    return { rechnung.value(u"Mehrwertsteuersatz1"_s).toDouble(),
        rechnung.value(u"Mehrwertsteuersatz2"_s).toDouble(),
        rechnung.value(u"Mehrwertsteuersatz3"_s).toDouble() };
}

bool gespeichertGesperrt(Dataset &rechnung)
{
    // oldValue is the value before the current edit, so ticking the lock does not yet block the
    // save that stores it. A dataset without the field counts as not locked.
    const kalvero::db::Field *feld = rechnung.findField(u"gesperrt"_s);
    return feld && feld->oldValue().toBool();
}

void rechnungVorDemSpeichern(Dataset &rechnung, std::optional<int> tageZielDerBedingung)
{
    if (rechnung.value(u"Kundennummer"_s).toDouble() <= 0)
        throw kalvero::Error(rechnungsfehlerKunde);
    // Only a missing target is filled in; days entered on the invoice, from 1 upwards, take
    // precedence over the payment term. This must precede abschlussSetzen, which works the due
    // date out from TageZiel: dispatched on 10 March with 14 days, it falls on 24 March.
    if (rechnung.value(u"TageZiel"_s).toInt() < 1 && tageZielDerBedingung)
        rechnung.setValue(u"TageZiel"_s, *tageZielDerBedingung);
    abschlussSetzen(rechnung);
}

// Null amounts and rates become 0, and a null Versanddatum becomes an invalid date, which
// rechnungsabschluss takes as not dispatched.
Abschlusseingaben abschlusseingaben(const Dataset &rechnung)
{
    Abschlusseingaben e;
    e.nettosumme = centAus(rechnung, u"Nettosumme"_s);
    e.mehrwertsteuer = centAus(rechnung, u"Mehrwertsteuer"_s);
    e.bruttosumme = centAus(rechnung, u"Bruttosumme"_s);
    e.kuerzung = centAus(rechnung, u"Kürzung"_s);
    e.skontosatz = rechnung.value(u"Skontosatz"_s).toDouble();
    e.satz1 = rechnung.value(u"Mehrwertsteuersatz1"_s).toDouble();
    e.zahlungsbetrag = centAus(rechnung, u"Zahlungsbetrag"_s);
    e.versanddatum = rechnung.value(u"Versanddatum"_s).toDateTime().date();
    e.tageZiel = rechnung.value(u"TageZiel"_s).toInt();
    return e;
}

void abschlussbetraegeSetzen(Dataset &rechnung, const Abschluss &a)
{
    centSetzen(rechnung, u"Skonto"_s, a.skonto);
    centSetzen(rechnung, u"NZNettosumme"_s, a.nzNetto);
    centSetzen(rechnung, u"KürzungMWSt"_s, a.kuerzungMwst);
    centSetzen(rechnung, u"SkontoMWSt"_s, a.skontoMwst);
    centSetzen(rechnung, u"KürzungBrutto"_s, a.kuerzungBrutto);
    centSetzen(rechnung, u"SkontoBrutto"_s, a.skontoBrutto);
    centSetzen(rechnung, u"NZBruttosumme"_s, a.nzBrutto);
    centSetzen(rechnung, u"Restbetrag"_s, a.restbetrag);
    centSetzen(rechnung, u"NZMehrwertsteuer"_s, a.nzMwst);
}

void abschlussSetzen(Dataset &rechnung)
{
    const Abschluss a = rechnungsabschluss(abschlusseingaben(rechnung));
    abschlussbetraegeSetzen(rechnung, a);
    rechnung.setValue(u"Status"_s, a.status);
    // An invalid due date is not written; the field keeps the value it has.
    if (a.faelligkeit.isValid())
        rechnung.setValue(u"Fälligkeit"_s, QDateTime(a.faelligkeit, QTime(0, 0)));
}

namespace {

// The sums as the invoice stores them.
Rechnungssummen gespeicherteSummen(const Dataset &rechnung)
{
    Rechnungssummen summen;
    summen.netto = { centAus(rechnung, u"Nettosumme01"_s), centAus(rechnung, u"Nettosumme02"_s),
        centAus(rechnung, u"NettoSumme03"_s) };
    summen.mwst = { centAus(rechnung, u"Mehrwertsteuer01"_s), centAus(rechnung, u"Mehrwertsteuer02"_s),
        centAus(rechnung, u"Mehrwertsteuer03"_s) };
    summen.nettosumme = centAus(rechnung, u"Nettosumme"_s);
    summen.mehrwertsteuer = centAus(rechnung, u"Mehrwertsteuer"_s);
    summen.bruttosumme = centAus(rechnung, u"Bruttosumme"_s);
    summen.wareneinsatz = centAus(rechnung, u"Wareneinsatz"_s);
    return summen;
}

bool gleich(const Rechnungssummen &a, const Rechnungssummen &b)
{
    // Whole cents can be compared exactly, without a tolerance.
    return a.netto == b.netto && a.mwst == b.mwst && a.nettosumme == b.nettosumme
        && a.mehrwertsteuer == b.mehrwertsteuer && a.bruttosumme == b.bruttosumme
        && a.wareneinsatz == b.wareneinsatz;
}

} // namespace

bool summenAngleichen(const std::shared_ptr<Connection> &db, const QString &nummerkomplett)
{
    // Uses the caller's connection, so the reads see a position written earlier in the same open
    // transaction.
    kalvero::db::TableDataset rechnung(db);
    rechnung.setTableName(u"Rechnung"_s);
    rechnung.setWhere(u"Nummerkomplett = :nummer"_s, { { u"nummer"_s, nummerkomplett } });
    rechnung.open();
    // The row was just loaded and is not being edited, so the plain value is the stored lock.
    if (rechnung.isEmpty() || rechnung.value(u"gesperrt"_s).toBool())
        return false;
    const Rechnungssummen summen
        = rechnungssummen(satzsummenLesen(*db, nummerkomplett), rechnungssaetze(rechnung));
    // Skips the write when nothing changed, which also leaves the closing amounts and the status
    // untouched.
    if (gleich(summen, gespeicherteSummen(rechnung)))
        return false;
    rechnung.edit();
    summenSetzen(rechnung, summen);
    // Must follow summenSetzen, because it reads the new sums back from the row.
    abschlussSetzen(rechnung);
    rechnung.post();
    return true;
}

std::optional<int> tageZielDerZahlungsbedingung(Connection &db, const QVariant &zahlungsbedingung)
{
    if (zahlungsbedingung.isNull())
        return std::nullopt;
    QSqlQuery abfrage = db.exec(u"SELECT TageZiel FROM Zahlungsbedingung WHERE Zahlungsbedingung = :zb"_s,
        { { u"zb"_s, zahlungsbedingung.toInt() } });
    if (!abfrage.next())
        return std::nullopt;
    // A term whose days are null gives 0, unlike an unknown term, which gives nullopt.
    return abfrage.value(0).toInt();
}

QString belegGesperrtText()
{
    return u"Beleg ist gesperrt"_s;
}
