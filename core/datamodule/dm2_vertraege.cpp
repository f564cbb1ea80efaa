// The contract, product, evaluation, portfolio and securities datasets.
#include "core/common/einstellungsini.h"
#include "core/common/gf.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/records/auswertungsfelder.h"
#include "core/records/vertragsregeln.h"
#include "core/start/seams.h"
#include "platform/app/clock.h"

#include <QCursor>
#include <QDateTime>
#include <QGuiApplication>
#include <QScopeGuard>
#include <array>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// These strings set only how a column is shown; the stored and summed values keep their full
// precision.
const QString geldformat = u"#,##0.00 €"_s;
const QString wertformat = u"#,##0.00"_s;
const QString prozentformat = u"#,##0.00 %"_s;

// The period of the evaluations; the evaluation window binds PVON and PBIS.
const QString imZeitraum = u"a.Datum >= :PVON AND a.Datum <= :PBIS"_s;

// Column names of the evaluation sums, in the order auswertungssummen writes them. A sum added or
// renamed there has to be changed here too, because alsZahl finds the columns by these names.
const QStringList summenspalten { u"Anzahl"_s, u"Umsatz"_s, u"Provision"_s, u"Bewertungszahl"_s,
    u"AnzahlNG"_s, u"UmsatzNG"_s, u"ProvisionNG"_s, u"BewertungNG"_s };

} // namespace

// Builds the contract side of the module. Each dataset is created first, then gets its handlers
// and formats, and is wrapped in a source that the windows can bind to. The handlers are bound to
// this object by plain pointer, so the module has to outlive its datasets.
void TDM2::vertraegeAnlegen()
{
    // One set of creation options shared by the four small lookup datasets below. tablejahrdat
    // makes its own because it also needs a sort order.
    const Anlage laufzeit = Anlage::imLauf();

    tableabschl = abfrage(u"tableabschl"_s, u"SELECT * FROM abschl"_s);
    tableabschl->onNewRecord = std::bind_front(&TDM2::tableabschlNewRecord, this);
    tableabschl->beforePost = std::bind_front(&TDM2::tableabschlBeforePost, this);
    tableabschl->afterDelete = std::bind_front(&TDM2::tableabschlAfterDelete, this);
    tableabschl->beforeClose = std::bind_front(&TDM2::tableabschlBeforeClose, this);
    sourceabschl = quelle(u"sourceabschl"_s, tableabschl);
    // Only the money columns in euro are listed. SELECT * brings in more columns, and those keep
    // their default display.
    anzeigeformat(tableabschl,
        { u"UmsatzEuro"_s, u"ProvEuro"_s, u"ProvGebEuro"_s, u"DifferenzEUR"_s, u"RateEUR"_s, u"BGEUR"_s,
            u"ProvBankEUR"_s, u"BonusEUR"_s, u"StornoReserve"_s, u"StornohaftungUrsprungsbetrag"_s,
            u"ProvisionAnVermittler"_s, u"BAVBeitragAG"_s, u"BAVBeitragAN"_s, u"Sondertilgung"_s,
            u"RestschuldEndeZiBi"_s, u"Schaetzkosten"_s },
        geldformat);

    // The product table is opened by name, not by statement. Its afterPost handler carries product
    // changes over to the contracts, so code that writes to produkt past this dataset leaves
    // abschl as it was.
    tablepschl = tabelle(u"tablepschl"_s, u"produkt"_s);
    tablepschl->onNewRecord = std::bind_front(&TDM2::tablepschlNewRecord, this);
    tablepschl->afterPost = std::bind_front(&TDM2::tablepschlAfterPost, this);
    sourcepschl = quelle(u"sourcepschl"_s, tablepschl);

    tablePgroup = abfrage(u"tablePgroup"_s, u"SELECT * FROM PGruppen"_s, laufzeit);
    sourcePgroup = quelle(u"sourcePgroup"_s, tablePgroup);
    queryFormeln = abfrage(u"queryFormeln"_s, u"SELECT * FROM formeln"_s, laufzeit);
    sourceFormeln = quelle(u"sourceFormeln"_s, queryFormeln);

    queryDBExpertenStatus
        = abfrage(u"queryDBExpertenStatus"_s, u"SELECT * FROM DBExpertenStatus"_s, laufzeit);
    queryDBExpertenStatus->onNewRecord = std::bind_front(&TDM2::queryDBExpertenStatusNewRecord, this);
    sourceDBExpertenStatus = quelle(u"sourceDBExpertenStatus"_s, queryDBExpertenStatus);
    queryDBKarriereStatus
        = abfrage(u"queryDBKarriereStatus"_s, u"SELECT * FROM DBKarriereStatus"_s, laufzeit);
    queryDBKarriereStatus->onNewRecord = std::bind_front(&TDM2::queryDBKarriereStatusNewRecord, this);
    sourceDBKarriereStatus = quelle(u"sourceDBKarriereStatus"_s, queryDBKarriereStatus);

    // Booking control: the contracts whose commission is still open.
    tableverbkontr = abfrage(u"tableverbkontr"_s, verbuchungskontrolleSql(false));
    // The list joins abschl with stamm, so the table that takes the posted changes has to be
    // named. Kundennummer and Filialnummer come from stamm and are there for reading.
    tableverbkontr->setUpdateTable(u"abschl"_s);
    tableverbkontr->beforePost = std::bind_front(&TDM2::tableverbkontrBeforePost, this);
    sourceverbkontr = quelle(u"sourceverbkontr"_s, tableverbkontr);

    // The total starts with the same argument as the list above. When the list is switched to
    // invoiced contracts, this statement has to be switched too, or the total covers other
    // contracts than the rows shown.
    VerbKontrSumme = abfrage(u"VerbKontrSumme"_s, verbKontrSummeSql(false));
    alsZahl(VerbKontrSumme, { u"Umsatz"_s, u"Prov"_s, u"Wert"_s, u"DifferenzEUR"_s, u"ProvGebEuro"_s });
    sourceverbkontrsumme = quelle(u"sourceverbkontrsumme"_s, VerbKontrSumme);

    // Commission settlement: the names that contract, product and contact share are told
    // apart by the aliases that the statement sheet uses (spelled so).
    tablequAbrechnung = abfrage(u"tablequAbrechnung"_s, abrechnungSql());
    // Each entry holds the alias, the table and the real column name. The alias must be spelled as
    // in abrechnungSql, while the third part is the name in the table: abschl_Nominialmarge stands
    // for abschl.Nominalmarge.
    const QList<std::array<QString, 3>> aliase {
        { u"abschl_Laufzeit"_s, u"abschl"_s, u"Laufzeit"_s },
        { u"abschl_Nominialmarge"_s, u"abschl"_s, u"Nominalmarge"_s },
        { u"abschl_Einstand"_s, u"abschl"_s, u"Einstand"_s },
        { u"abschl_Bearbeitungsgebuehr"_s, u"abschl"_s, u"Bearbeitungsgebuehr"_s },
        { u"abschl_MargeBank"_s, u"abschl"_s, u"MargeBank"_s },
        { u"abschl_Nachname"_s, u"abschl"_s, u"Nachname"_s },
        { u"abschl_Vorname"_s, u"abschl"_s, u"Vorname"_s },
        { u"PRODUKT_Laufzeit"_s, u"PRODUKT"_s, u"Laufzeit"_s },
        { u"PRODUKT_Nonminalmarge"_s, u"PRODUKT"_s, u"Nominalmarge"_s },
        { u"PRODUKT_Einstand"_s, u"PRODUKT"_s, u"Einstand"_s },
        { u"PRODUKT_Bearbeitungsgebuehr"_s, u"PRODUKT"_s, u"Bearbeitungsgebuehr"_s },
        { u"PRODUKT_MargeBank"_s, u"PRODUKT"_s, u"MargeBank"_s },
        { u"stamm_Nachname"_s, u"stamm"_s, u"Nachname"_s },
        { u"stamm_Vorname"_s, u"stamm"_s, u"Vorname"_s },
    };
    for (const auto &[alias, tabelle, spalte] : aliase)
        alsSpalte(tablequAbrechnung, alias, tabelle, spalte);
    // The settlement marks the printed contract in this list.
    tablequAbrechnung->setUpdateTable(u"abschl"_s);
    sourcequAbrechnung = quelle(u"sourcequAbrechnung"_s, tablequAbrechnung);

    // Without WHERE or GROUP BY this gives exactly one row over all contracts, and on an empty
    // table its sums are NULL, not 0. Anzahl adds up Zusatzprovision and does not count rows:
    // three contracts with 1, 1 and 0 give 2.
    tableASK = abfrage(u"tableASK"_s,
        u"SELECT CAST(SUM(Zusatzprovision) AS DOUBLE PRECISION) AS Anzahl, SUM(UmsatzEuro) AS SummeUmsatz,"
        " SUM(ProvEuro) AS SummeProvision, SUM(Bewertung) AS SummeBewertung,"
        " SUM(ProvisionAnVermittler) AS KostenVermittler FROM abschl"_s);
    alsZahl(tableASK,
        { u"Anzahl"_s, u"SummeUmsatz"_s, u"SummeProvision"_s, u"SummeBewertung"_s, u"KostenVermittler"_s });
    sourceASK = quelle(u"sourceASK"_s, tableASK);

    // The latest month comes first, so the current row after opening is the newest one.
    tablejahrdat = tabelle(u"tablejahrdat"_s, u"JAHRDAT"_s, Anlage::imLauf(u"DatumMonatBeginn DESC"_s));
    sourcejahrdat = quelle(u"sourcejahrdat"_s, tablejahrdat);

    // One row per year, added up over all Planung rows of that year. The J prefix keeps the yearly
    // sums apart from the columns they are made of.
    tablePJahr = abfrage(u"tablePJahr"_s,
        u"SELECT Jahr, SUM(PlanUmsatz) AS JPlanUmsatz, SUM(PlanProvision) AS JPlanProvision,"
        " SUM(PlanBewertung) AS JPlanBewertung, SUM(IstUmsatz) AS JIstUmsatz,"
        " SUM(IstProvision) AS JIstProvision, SUM(IstBewertung) AS JIstBewertung"
        " FROM Planung GROUP BY Jahr"_s);
    alsZahl(tablePJahr,
        { u"JPlanUmsatz"_s, u"JPlanProvision"_s, u"JPlanBewertung"_s, u"JIstUmsatz"_s, u"JIstProvision"_s,
            u"JIstBewertung"_s });
    // The statement does not deliver these six columns. They exist only in the dataset and are
    // filled row by row in tablePJahrCalcFields, so they cannot be used in a WHERE or ORDER BY of
    // the SQL.
    berechneteFelder(tablePJahr,
        { u"ZEUmsatz"_s, u"ZEProvision"_s, u"ZEBewertung"_s, u"ZEUmsatzPRT"_s, u"ZEProvisionPRT"_s,
            u"ZEBewertungPRT"_s },
        prozentformat);
    tablePJahr->onCalcFields = std::bind_front(&TDM2::tablePJahrCalcFields, this);
    sourcePJahr = quelle(u"sourcePJahr"_s, tablePJahr);
}

// Builds the list of contracts with an open difference, narrowed to invoiced ones on request. The
// extra condition has to stand between WHERE and ORDER BY, which is why the statement is put
// together from three pieces. DifferenzEUR <> 0 also drops rows where the difference is NULL, and
// the inner join drops contracts whose Referenz has no stamm row.
QString TDM2::verbuchungskontrolleSql(bool nurAbgerechnete)
{
    // Buchungsfolge is the invoiced flag as the list was read, for the list's order: booking a row
    // sets the flag but leaves the row where it is until the list is read again.
    return u"SELECT a.Nachname, a.Vorname, a.Produktschluessel, a.UmsatzEuro, a.ProvEuro, a.DifferenzEUR, "
           u"a.ProvGebEuro,"
           " a.Verbuchungsdatum, a.Beschreibung, a.Abgerechnet, a.Bewertung, a.Referenz, a.Institut, "
           "a.Nummer, "
           "a.Datum,"
           " a.Laufzeit, a.Unterkonto, a.Prolongation, a.Nominalmarge, a.Einstand, a.Bearbeitungsgebuehr, "
           "a.MargeBank,"
           " a.Neugeschaeft, a.SonstigerText, a.Reserve1, a.Vertragsdatum, a.Fonds, a.GBM, a.druckdatum, "
           "a.RateEUR,"
           " a.BGEUR, a.ProvBankEUR, a.BonusEUR, a.FG, a.ProspektDWS, a.BAV, a.BAVNameAN, s.Kundennummer,"
           " s.Filialnummer, a.Abgerechnet AS Buchungsfolge"
           " FROM abschl a INNER JOIN stamm s ON s.Referenz = a.Referenz WHERE a.DifferenzEUR <> 0"_s
        + (nurAbgerechnete ? u" AND a.Abgerechnet = TRUE"_s : QString())
        + u" ORDER BY a.Abgerechnet, a.Nachname"_s;
}

// The conditions repeat those of verbuchungskontrolleSql and have to be changed together with
// them. An aggregate without GROUP BY returns one row even when no contract matches; its sums are
// then NULL.
QString TDM2::verbKontrSummeSql(bool nurAbgerechnete)
{
    // The same contracts as the open list, also those without a contact.
    return u"SELECT SUM(UmsatzEuro) AS Umsatz, SUM(ProvEuro) AS Prov, SUM(Bewertung) AS Wert,"
           " SUM(DifferenzEUR) AS DifferenzEUR, SUM(ProvGebEuro) AS ProvGebEuro FROM abschl"
           " WHERE DifferenzEUR <> 0"_s
        + (nurAbgerechnete ? u" AND Abgerechnet = TRUE"_s : QString());
}

// Reads the contracts not yet invoiced, together with their product and contact. Both joins are
// inner, so a contract appears only if its product key exists at the same institute and its
// Referenz exists in stamm. Two products with the same key and institute would list the contract
// twice. A contract whose flag is set leaves the list when the statement is run again.
QString TDM2::abrechnungSql()
{
    // A product is named by its key within its institute.
    return u"SELECT a.Referenz, a.Nummer, a.Datum, a.Institut, a.Produktschluessel, a.Laufzeit AS "
           u"abschl_Laufzeit,"
           " a.Unterkonto, a.Prolongation, a.Nominalmarge AS abschl_Nominialmarge, a.Einstand AS "
           "abschl_Einstand,"
           " a.Bearbeitungsgebuehr AS abschl_Bearbeitungsgebuehr, a.MargeBank AS abschl_MargeBank, "
           "a.Neugeschaeft,"
           " a.Abgerechnet, a.Beschreibung, a.SonstigerText, a.Reserve1, a.Differenz, a.Nachname AS "
           "abschl_Nachname,"
           " a.Vorname AS abschl_Vorname, a.Verbuchungsdatum, a.Vertragsdatum, a.Fonds, a.UmsatzEuro, "
           "a.ProvEuro,"
           " a.ProvGebEuro, a.GBM, a.druckdatum, a.RateEUR, a.BGEUR, a.ProvBankEUR, a.BonusEUR, "
           "a.DifferenzEUR, "
           "a.FG,"
           " a.ProspektDWS, a.Bewertung, a.Kundebis1Jahr, a.Kundeab1Jahr, a.WKN, a.ISIN, a.Zusatzvermerk,"
           " a.BesondererVermerk, a.Stueck, a.Nominalzinssatz, p.Rate, p.Laufzeit AS PRODUKT_Laufzeit,"
           " p.ProlongationUmschuldung, p.Nominalmarge AS PRODUKT_Nonminalmarge, p.Einstand AS "
           "PRODUKT_Einstand,"
           " p.Bearbeitungsgebuehr AS PRODUKT_Bearbeitungsgebuehr, p.MargeBank AS PRODUKT_MargeBank, "
           "p.ProvisionBank,"
           " p.BonusSpareinlagen, p.Abrechnung, p.Produktgruppe, p.PGText, s.Kundennummer, s.Filialnummer,"
           " s.Nachname AS stamm_Nachname, s.Vorname AS stamm_Vorname, s.Geburtsdatum, s.Anredeschluessel,"
           " s.GSchluessel, s.PLZ, s.Ort, s.StrasseHausNr"
           " FROM abschl a INNER JOIN PRODUKT p ON p.Produktschluessel = a.Produktschluessel"
           " AND p.Institut = a.Institut INNER JOIN stamm s ON s.Referenz = a.Referenz WHERE a.Abgerechnet = FALSE"_s;
}

// Anzahl counts by Zusatzprovision (a contract that only carries an additional commission counts
// 0); AnzahlNG is the number of new-business contracts (Neugeschaeft set), those with only an
// additional commission included.
QStringList TDM2::auswertungssummanden()
{
    // The order is fixed: auswertungssummen pairs each expression with a name by position. The
    // last four repeat the first four for new business, and ELSE 0 makes a group without any show
    // 0 instead of NULL. A NULL in Neugeschaeft counts as not new. With one new contract of 1000
    // and an old one of 500, Umsatz is 1500, UmsatzNG 1000 and AnzahlNG 1.
    return { u"a.Zusatzprovision"_s, u"a.UmsatzEuro"_s, u"a.ProvEuro"_s, u"a.Bewertung"_s,
        u"CASE WHEN a.Neugeschaeft = TRUE THEN 1 ELSE 0 END"_s,
        u"CASE WHEN a.Neugeschaeft = TRUE THEN a.UmsatzEuro ELSE 0 END"_s,
        u"CASE WHEN a.Neugeschaeft = TRUE THEN a.ProvEuro ELSE 0 END"_s,
        u"CASE WHEN a.Neugeschaeft = TRUE THEN a.Bewertung ELSE 0 END"_s };
}

// Returns the sums as a piece of a select list, without a comma at either end, so callers put
// their group columns and a comma in front. The expressions use the alias a, so the calling
// statement has to read FROM abschl a.
QString TDM2::auswertungssummen(bool mitAnzahlNG)
{
    // The sums' names in the order of the summands; the counts are numbers, not whole numbers.
    static const std::array<std::pair<const char16_t *, bool>, 8> namen { { { u"Anzahl", true },
        { u"Umsatz", false }, { u"Provision", false }, { u"Bewertungszahl", false }, { u"AnzahlNG", true },
        { u"UmsatzNG", false }, { u"ProvisionNG", false }, { u"BewertungNG", false } } };
    const QStringList summanden = auswertungssummanden();
    QStringList summen;
    // The index runs over the summands but also reads the fixed array of eight names, so both
    // lists must keep the same length and order.
    for (qsizetype i = 0; i < summanden.size(); ++i) {
        const QString name = QString::fromUtf16(namen[size_t(i)].first);
        // The entry is skipped inside the loop, not removed from a list, so the later names still
        // meet their own summands.
        if (!mitAnzahlNG && name == u"AnzahlNG")
            continue;
        const QString summe = u"SUM("_s + summanden[i] + u')';
        // The first pass gives "CAST(SUM(a.Zusatzprovision) AS DOUBLE PRECISION) AS Anzahl", the
        // second plainly "SUM(a.UmsatzEuro) AS Umsatz".
        summen << (namen[size_t(i)].second ? u"CAST("_s + summe + u" AS DOUBLE PRECISION)"_s : summe) + u" AS "_s
                + name;
    }
    return summen.join(u", "_s);
}

// Creates five views of the same contracts in one period: the single contracts, then sums by
// office and product group, over everything, by product group, and by product. Each dataset holds
// its own PVON and PBIS, so a new period has to be set on every one of them, or the lists and
// totals on the screen stop matching.
void TDM2::auswertungenAnlegen()
{
    const auto zeitraum = [](QueryDataset *dataset) {
        // Until the evaluation window sets its period, the statements cover every contract.
        dataset->setParam(u"PVON"_s, QDateTime(QDate(1950, 1, 1), QTime(0, 0)));
        // The upper limit is inclusive and carries a time of day. With midnight as the end, a
        // contract dated later on the last day would fall outside the period.
        dataset->setParam(u"PBIS"_s, QDateTime(QDate(2050, 12, 31), QTime(23, 58, 33)));
    };
    // Shared setup for the four sum datasets. The two counts are made numeric with the rest but
    // get no money or value format. It relies on the column names from auswertungssummen.
    const auto summenformate = [this](QueryDataset *dataset) {
        alsZahl(dataset, summenspalten);
        anzeigeformat(dataset, { u"Umsatz"_s, u"Provision"_s, u"UmsatzNG"_s, u"ProvisionNG"_s }, geldformat);
        anzeigeformat(dataset, { u"Bewertungszahl"_s, u"BewertungNG"_s }, wertformat);
    };

    // The single contracts of the period in date order. The inner join with stamm leaves out
    // contracts without a contact. The total in tablequAbschlussSumme does not join and includes
    // them, so it can be higher than the sum of these rows.
    tablequAbschluss = abfrage(u"tablequAbschluss"_s,
        u"SELECT a.Produktgruppe, a.PGText, a.Datum AS Statistikdatum, a.Vertragsdatum, a.Produktschluessel,"
        " a.Laufzeit, a.Unterkonto, a.Prolongation, a.Nominalmarge, a.Einstand, a.Bearbeitungsgebuehr, "
        "a.MargeBank,"
        " a.Neugeschaeft, a.Abgerechnet, a.Beschreibung, a.SonstigerText, a.Reserve1, a.Differenz, "
        "a.Nachname,"
        " a.Vorname, a.Verbuchungsdatum, a.Fonds, a.UmsatzEuro, a.ProvEuro, a.ProvGebEuro, a.GBM, "
        "a.druckdatum,"
        " a.RateEUR, a.BGEUR, a.ProvBankEUR, a.BonusEUR, a.DifferenzEUR, a.FG, a.ProspektDWS, a.Bewertung,"
        " a.Referenz, a.Nummer, s.Geschaeftsstelle, s.Filialnummer, s.Kundennummer, a.ProvisionAnVermittler,"
        " s.KontaktErhvon, a.AbschlussMitarbeit, a.Zusatzprovision"
        " FROM abschl a INNER JOIN stamm s ON s.Referenz = a.Referenz WHERE "_s
            + imZeitraum + u" ORDER BY a.Datum"_s);
    zeitraum(tablequAbschluss);
    // The result calls the column Statistikdatum, but the table knows it as Datum; this entry
    // links the two.
    alsSpalte(tablequAbschluss, u"Statistikdatum"_s, u"abschl"_s, u"Datum"_s);
    anzeigeformat(tablequAbschluss,
        { u"UmsatzEuro"_s, u"ProvEuro"_s, u"ProvGebEuro"_s, u"RateEUR"_s, u"BGEUR"_s, u"ProvBankEUR"_s,
            u"BonusEUR"_s, u"DifferenzEUR"_s, u"ProvisionAnVermittler"_s },
        geldformat);
    anzeigeformat(tablequAbschluss, { u"Bewertung"_s }, wertformat);
    berechneteFelder(tablequAbschluss, { u"Ratio"_s }, prozentformat);
    tablequAbschluss->onCalcFields = std::bind_front(&TDM2::tablequAbschlussCalcFields, this);
    sourcequAbschluss = quelle(u"sourcequAbschluss"_s, tablequAbschluss);

    // One row for each combination of office, group number and group text. Because the text is
    // part of the grouping, contracts of one group with two different texts form two rows.
    // tablepschlAfterPost keeps the text equal among the contracts of one product.
    tablequabschlG = abfrage(u"tablequabschlG"_s,
        u"SELECT s.Geschaeftsstelle, a.Produktgruppe, a.PGText AS Gruppe, "_s + auswertungssummen(true)
            + u" FROM abschl a INNER JOIN stamm s ON s.Referenz = a.Referenz WHERE "_s + imZeitraum
            + u" GROUP BY s.Geschaeftsstelle, a.Produktgruppe, a.PGText"_s);
    zeitraum(tablequabschlG);
    alsSpalte(tablequabschlG, u"Gruppe"_s, u"abschl"_s, u"PGText"_s);
    summenformate(tablequabschlG);
    berechneteFelder(tablequabschlG, { u"AnteilNG"_s }, prozentformat);
    tablequabschlG->onCalcFields = std::bind_front(&TDM2::tablequAbschlGCalcFields, this);
    sourcequAbschlG = quelle(u"sourcequAbschlG"_s, tablequabschlG);

    tablequAbschlussSumme = abfrage(u"tablequAbschlussSumme"_s,
        u"SELECT "_s + auswertungssummen(true) + u" FROM abschl a WHERE "_s + imZeitraum);
    zeitraum(tablequAbschlussSumme);
    summenformate(tablequAbschlussSumme);
    sourcequAbschlussSumme = quelle(u"sourcequAbschlussSumme"_s, tablequAbschlussSumme);

    // The same sums as above without the office. No join with stamm is needed, so contracts
    // without a contact are counted here, as in the overall total.
    tablequabschlussgruppiert = abfrage(u"tablequabschlussgruppiert"_s,
        u"SELECT a.Produktgruppe, a.PGText AS Gruppe, "_s + auswertungssummen(true)
            + u" FROM abschl a WHERE "_s + imZeitraum + u" GROUP BY a.Produktgruppe, a.PGText"_s);
    zeitraum(tablequabschlussgruppiert);
    alsSpalte(tablequabschlussgruppiert, u"Gruppe"_s, u"abschl"_s, u"PGText"_s);
    summenformate(tablequabschlussgruppiert);
    // Both shares are computed after reading, in tablequabschlussgruppiertCalcFields; the
    // statement delivers only the sums they can be based on.
    berechneteFelder(tablequabschlussgruppiert, { u"Ratio"_s, u"AnteilNG"_s }, prozentformat);
    tablequabschlussgruppiert->onCalcFields
        = std::bind_front(&TDM2::tablequabschlussgruppiertCalcFields, this);
    sourcequabschlussgruppiert = quelle(u"sourcequabschlussgruppiert"_s, tablequabschlussgruppiert);

    // Groups by product key and description, not by institute: two institutes that use the same
    // key and the same description share one row. AnzahlNG is left out of this statement.
    tableabschlgruppiertPSchl = abfrage(u"tableabschlgruppiertPSchl"_s,
        u"SELECT a.Produktschluessel, a.Beschreibung, "_s + auswertungssummen(false)
            + u" FROM abschl a WHERE "_s + imZeitraum + u" GROUP BY a.Produktschluessel, a.Beschreibung"_s);
    zeitraum(tableabschlgruppiertPSchl);
    summenformate(tableabschlgruppiertPSchl);
    sourceabschlgruppiertPschl = quelle(u"sourceabschlgruppiertPschl"_s, tableabschlgruppiertPSchl);
}

// Creates the portfolio datasets and the securities tables. Most use the default connection; those
// given kleineWertpapierdatei read from the separate connection WertpapiereMini. The portfolio
// lists depend on each other through depotNeuBewerten, which closes and reopens them after a
// position is saved or deleted.
void TDM2::depotsAnlegen()
{
    const Anlage kleineWertpapierdatei = Anlage::auf(Verbindung::WertpapiereMini);

    tabledepbew = abfrage(u"tabledepbew"_s, u"SELECT * FROM depot"_s);
    tabledepbew->onNewRecord = std::bind_front(&TDM2::tabledepbewNewRecord, this);
    tabledepbew->afterInsert = std::bind_front(&TDM2::tabledepbewAfterInsert, this);
    tabledepbew->afterPost = std::bind_front(&TDM2::tabledepbewAfterPost, this);
    tabledepbew->afterDelete = std::bind_front(&TDM2::tabledepbewAfterDelete, this);
    sourceDepBew = quelle(u"sourceDepBew"_s, tabledepbew);

    // Only positions without a sale date, that is those still held. A position leaves this list at
    // the next read once Verkaufdatum is filled.
    tabledepotwert = abfrage(u"tabledepotwert"_s, u"SELECT * FROM depot WHERE Verkaufdatum IS NULL"_s);
    tabledepotwert->onNewRecord = std::bind_front(&TDM2::tabledepotwertNewRecord, this);
    sourcedepotwert = quelle(u"sourcedepotwert"_s, tabledepotwert);

    // One row per contact, over all positions in depot, sold ones included. ENT and REN are plain
    // averages that ignore the size of a position: 10 on a purchase of 100 and 30 on one of 900
    // give 20. NULL values are left out of the average.
    tabledepotwertsummen = abfrage(u"tabledepotwertsummen"_s,
        u"SELECT Referenz, SUM(Kaufbetrag) AS K, SUM(Bewertung) AS B, SUM(Erfolg) AS E,"
        " AVG(Entwicklung) AS ENT, AVG(Rendite) AS REN FROM depot GROUP BY Referenz"_s);
    alsZahl(tabledepotwertsummen, { u"K"_s, u"B"_s, u"E"_s, u"ENT"_s, u"REN"_s });
    sourcedepotwertsummen = quelle(u"sourcedepotwertsummen"_s, tabledepotwertsummen);

    tabledepbewsummen = abfrage(u"tabledepbewsummen"_s,
        u"SELECT Referenz, SUM(Kaufbetrag) AS K, SUM(Verkaufbetrag) AS V, SUM(Erfolg) AS E,"
        " AVG(Entwicklung) AS ENT, AVG(Rendite) AS REN FROM depot GROUP BY Referenz"_s);
    alsZahl(tabledepbewsummen, { u"K"_s, u"V"_s, u"E"_s, u"ENT"_s, u"REN"_s });
    sourcedepbewsummen = quelle(u"sourcedepbewsummen"_s, tabledepbewsummen);

    // Each name appears once, however many positions use it. Positions without a name add one
    // empty row, as DISTINCT treats NULLs as equal.
    querydepnam = abfrage(u"querydepnam"_s, u"SELECT DISTINCT DepotName FROM depot ORDER BY DepotName"_s);
    sourcedepnam = quelle(u"sourcedepnam"_s, querydepnam);

    // Opens with a single row, and without ORDER BY the database decides which. Code that needs a
    // certain security has to change the statement first.
    tablewkn = abfrage(u"tablewkn"_s, u"SELECT * FROM WKN LIMIT 1"_s, kleineWertpapierdatei);
    sourcewkn = quelle(u"sourcewkn"_s, tablewkn);

    tabledevisen = tabelle(u"tabledevisen"_s, u"Devisen"_s);
    sourcedevisen = quelle(u"sourcedevisen"_s, tabledevisen);

    // The row with the lowest ID is taken as the version row. Using one statement for both
    // connections means the INT and EXT datasets pick their row by the same rule.
    const QString ersteVersion = u"SELECT * FROM WKNVersion ORDER BY ID LIMIT 1"_s;
    queryWKNVersionINT = abfrage(u"queryWKNVersionINT"_s, ersteVersion);
    sourceWKNVersionINT = quelle(u"sourceWKNVersionINT"_s, queryWKNVersionINT);
    queryWKNINT = abfrage(u"queryWKNINT"_s, u"SELECT * FROM WKN"_s);
    sourceWKNINT = quelle(u"sourceWKNINT"_s, queryWKNINT);

    queryWKNVersionEXT = abfrage(u"queryWKNVersionEXT"_s, ersteVersion, kleineWertpapierdatei);
    sourceWKNVersionEXT = quelle(u"sourceWKNVersionEXT"_s, queryWKNVersionEXT);
    queryDevisenEXT = abfrage(u"queryDevisenEXT"_s, u"SELECT * FROM Devisen"_s, kleineWertpapierdatei);
    sourceDevisenEXT = quelle(u"sourceDevisenEXT"_s, queryDevisenEXT);
    queryWKNEXT = abfrage(u"queryWKNEXT"_s, u"SELECT * FROM WKN"_s, kleineWertpapierdatei);
    sourceWKNEXT = quelle(u"sourceWKNEXT"_s, queryWKNEXT);
}

// ---- Contract and portfolio rules ---------------------------------------------------------
// The rules themselves are in vertragsregeln.h; the handlers give them the program's values.

void TDM2::tableabschlNewRecord(Dataset &dataset)
{
    // While this flag is set the new row stays exactly as it was inserted: no defaults and no
    // contract window. Whoever sets the flag has to fill the row and reset it afterwards.
    // tabledepbewAfterInsert checks the same flag.
    if (pw().duplizierenaktiv)
        return;
    // GF is tested first because it may be null; the option then counts as off.
    const bool betreuerUebernehmen = GF && GF->einstellungsini().lesen(einstellung::checkBetreuer());
    // With the contact table closed an empty contact is passed on, so the new contract still gets
    // its other defaults.
    const Vertragskontakt kontakt
        = tablestamm->active() ? vertragskontaktAus(*tablestamm) : Vertragskontakt {};
    vertragVorbelegen(dataset, kontakt, betreuerUebernehmen, kalvero::Clock::today());
    // The contract window posts or discards the new row before it returns.
    if (einzelabschlussZeigen) {
        einzelabschlussZeigen();
        // The window may have changed or discarded the row, so the dataset is read again once it
        // returns. Without a window set, the prefilled row simply stays open for the caller to
        // post.
        dataset.refresh();
    }
}

void TDM2::tableabschlBeforePost(Dataset &dataset)
{
    vertragVorDemSpeichern(dataset, kalvero::Clock::today());
    // Every saved contract can change the actual figures, so the plan is marked as out of date.
    // This line is reached only if the rules above did not throw.
    pw().planungaktuell = false;
}

void TDM2::tableabschlAfterDelete(Dataset &dataset)
{
    dataset.first();
}

void TDM2::tableabschlBeforeClose(Dataset &dataset)
{
    speichernVorSchliessen(dataset);
}

void TDM2::tablepschlNewRecord(Dataset &dataset)
{
    produktVorbelegen(dataset);
}

// Runs after the post, so the values read here are the saved ones. One statement updates all
// contracts of the product, and with no match it changes nothing. The search uses the new key and
// institute: after either is changed, contracts that still carry the old one are not found.
// Contract lists that are already open show the change only when they are read again.
void TDM2::tablepschlAfterPost(Dataset &dataset)
{
    // The evaluations group contracts by the group, text and description they carry: a product's
    // changes reach its contracts here (found by key and institute). The formula code stays: a
    // contract keeps the formula its commission was computed with.
    ADOConnection1->exec(
        u"UPDATE abschl SET Produktgruppe = :g, PGText = :t, Beschreibung = :b, FocusStatistik = :f"
        " WHERE Produktschluessel = :s AND Institut = :i"_s,
        { { u"g"_s, dataset.value(u"Produktgruppe"_s) }, { u"t"_s, dataset.value(u"PGText"_s) },
            { u"b"_s, dataset.value(u"Beschreibung"_s) },
            { u"f"_s, ADOConnection1->toDb(dataset.value(u"FocusStatistik"_s).toBool()) },
            { u"s"_s, dataset.value(u"Produktschluessel"_s) }, { u"i"_s, dataset.value(u"Institut"_s) } });
}

void TDM2::queryDBExpertenStatusNewRecord(Dataset &dataset)
{
    zuschlagsstufeVorbelegen(dataset);
}

void TDM2::queryDBKarriereStatusNewRecord(Dataset &dataset)
{
    zuschlagsstufeVorbelegen(dataset);
}

void TDM2::tableverbkontrBeforePost(Dataset &dataset)
{
    buchungskontrolleVorDemSpeichern(dataset);
}

void TDM2::tablequAbschlussCalcFields(Dataset &dataset)
{
    abschlussRatioBerechnen(dataset);
}

void TDM2::tablequAbschlGCalcFields(Dataset &dataset)
{
    neugeschaeftsanteilBerechnen(dataset);
}

void TDM2::tablequabschlussgruppiertCalcFields(Dataset &dataset)
{
    gruppenanteileBerechnen(dataset);
}

void TDM2::tablePJahrCalcFields(Dataset &dataset)
{
    // The plan values are read anew at each calculation, so rows already computed keep their
    // figures until the dataset calculates them again.
    planjahrFelderBerechnen(dataset, { pw().planjahr, pw().planjahrtage, pw().planjahrtag });
}

void TDM2::tabledepbewNewRecord(Dataset &dataset)
{
    // With the contact table closed the position is prefilled without a Referenz.
    positionVorbelegen(dataset, tablestamm->active() ? tablestamm->value(u"Referenz"_s) : QVariant());
}

void TDM2::tabledepbewAfterInsert(Dataset &)
{
    // The position dialog posts the new row when it closes.
    if (!pw().duplizierenaktiv && depotEinzelwertZeigen)
        depotEinzelwertZeigen();
}

void TDM2::tabledepbewAfterPost(Dataset &dataset)
{
    // The number is read before depotNeuBewerten closes this dataset, and is used afterwards to
    // find the row again.
    depotNeuBewerten(dataset.value(u"Nummer"_s).toLongLong());
}

void TDM2::tabledepbewAfterDelete(Dataset &)
{
    // 0 means that there is no row to return to; position numbers are expected to be greater than
    // 0.
    depotNeuBewerten(0);
}

// Runs inside the handlers of tabledepbew and closes that very dataset, so a caller must not rely
// on its current row afterwards. The order is fixed: close the open lists, value the positions,
// open the lists again, then look up the saved position.
void TDM2::depotNeuBewerten(qlonglong nummer)
{
    // The valuation rewrites the positions in the database; the lists read them afresh.
    if (qGuiApp)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor on every way out, also when the valuation throws. Override
    // cursors form a stack, so each set needs its restore. Without a GUI application both are
    // skipped.
    const auto cursorZurueck = qScopeGuard([] {
        if (qGuiApp)
            QGuiApplication::restoreOverrideCursor();
    });
    // Only the lists that were open are read again: the sums over every contact's positions
    // cost more than the valuation of one position.
    QList<Dataset *> offen;
    // The sums come before the position lists. The lists are closed from the back and reopened
    // from the front, so tabledepbew is closed first and opened last.
    for (Dataset *liste : { tabledepotwertsummen, tabledepbewsummen, tabledepotwert, tabledepbew }) {
        if (liste->active())
            offen.append(liste);
    }
    for (auto it = offen.crbegin(); it != offen.crend(); ++it)
        (*it)->close();
    // The valuation values the saved position (nothing after a delete).
    wennVorhanden(seams().gespeicherteDepotwerte);
    for (Dataset *liste : offen)
        liste->open();
    // The saved position stays the current row of the position list.
    if (nummer > 0 && tabledepbew->active())
        tabledepbew->locate(u"Nummer"_s, nummer);
}

void TDM2::tabledepotwertNewRecord(Dataset &dataset)
{
    // The new position belongs to the contact that is current in tablestamm. If that table is
    // closed, Referenz stays empty.
    dataset.setValue(u"Referenz"_s, tablestamm->active() ? tablestamm->value(u"Referenz"_s) : QVariant());
}
