/*
 * Holds the rows a new main database starts with as plain data and writes one such row at a time.
 * seedRows() strings together the single rows and the lists that the other functions build;
 * formulaRows() and contactKindRows() can also be called alone. Up to that point no database is
 * touched. insertSeedRow() then takes a row, finds its table and columns in the main catalogue and
 * converts each value for the connection's engine. The keys in the value maps must therefore be
 * column names that the catalogue knows.
 */
#include "dbadmin/seedrows.h"

#include "dbadmin/schemacatalogue.h"
#include "platform/db/values.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace kalvero::schema {

namespace {

// The single settings row. The placeholder surname makes the first start open the options; the
// other values are those that every installation's settings row has carried since the columns
// were introduced, and the two German VAT rates for new invoices.
SeedRow settingsRow()
{
    // Columns that are not listed do not appear in the INSERT, so the database itself decides
    // their value. The two rates are percentages held as double, 19.0 and 7.0, not factors such as
    // 0.19.
    return { u"sysdat"_s,
        { { u"NameK"_s, u"Einstellungen"_s }, { u"FBNachname"_s, u"Mustermann"_s }, { u"MWSTSatz01"_s, 19.0 },
            { u"MWSTSatz02"_s, 7.0 }, { u"BereichDB"_s, u"Stationär"_s }, { u"ReiterBriefe"_s, true },
            { u"ReiterStamm2"_s, true }, { u"ReiterEmails"_s, true }, { u"ReiterBem2"_s, true },
            { u"ReiterDepot"_s, true }, { u"TAPIaktiv"_s, true } } };
}

// The number of a state is its place in the list, counted from 1: 1 is "in Bearbeitung", 4 is
// "vollständig bezahlt". A new text belongs at the end, since inserting or reordering would give
// existing numbers another meaning.
QList<SeedRow> invoiceStates()
{
    const QStringList texts { u"in Bearbeitung"_s, u"versendet, nicht bezahlt"_s, u"teilweise bezahlt"_s,
        u"vollständig bezahlt"_s };
    QList<SeedRow> rows;
    // The loop counts the stored number, so the list index is one lower: status 3 takes texts[2],
    // "teilweise bezahlt".
    for (int status = 1; status <= texts.size(); ++status)
        rows.append(
            { u"RechnungStatus"_s, { { u"Status"_s, status }, { u"Statustext"_s, texts[status - 1] } } });
    return rows;
}

// Twelve groups numbered by their place in the list, from 1 "Vorsorge" to 12 "Sonstige". As with
// the invoice states, the order of the texts fixes the numbers.
QList<SeedRow> productGroups()
{
    const QStringList texts { u"Vorsorge"_s, u"Wertpapiere/OBB"_s, u"Wertpapiere Mandat"_s, u"Bausparen"_s,
        u"Baufi"_s, u"Kredite / PK"_s, u"Einlagen"_s, u"Aktive Konten"_s, u"Karten"_s, u"Sachversicherung"_s,
        u"Krankenversicherung"_s, u"Sonstige"_s };
    QList<SeedRow> rows;
    // The group number goes into the map as a double, unlike the int of the invoice states;
    // insertSeedRow() passes it on together with the column's type for conversion.
    for (int group = 1; group <= texts.size(); ++group)
        rows.append(
            { u"PGruppen"_s, { { u"Produktgruppe"_s, double(group) }, { u"PGText"_s, texts[group - 1] } } });
    return rows;
}

// The default texts of reminders and documents, one row; the options dialog edits them.
SeedRow documentTexts()
{
    // One greeting serves all nine letters of the row: the three reminders, invoice, delivery
    // note, order, offer, enquiry and purchase order. A change here reaches each of them.
    const QString regards = u"Mit freundlichen Grüßen"_s;
    // The closing sentence of all three reminder levels; their first two texts differ from level
    // to level.
    const QString settled
        = u"Sollten Sie die Zahlung inzwischen veranlasst haben, betrachten Sie dieses Schreiben bitte als gegenstandslos."_s;
    // The keys follow the layout's spelling, which is not uniform: the first reminder has
    // "Mahnung1Gruß", the second and third end in "Gruss", the other letters in "gruss". They are
    // looked up as column names, so they must not be evened out here alone.
    return { u"TexteMahnungen"_s,
        { { u"Mahnung1Text1"_s, u"sicher haben Sie übersehen, dass die folgende Rechnung noch offen ist."_s },
            { u"Mahnung1Text2"_s, u"Bitte überweisen Sie den offenen Betrag in den nächsten Tagen."_s },
            { u"Mahnung1Text3"_s, settled }, { u"Mahnung1Gruß"_s, regards },
            { u"Mahnung2Text1"_s,
                u"leider konnten wir für die folgende Rechnung noch keinen Zahlungseingang feststellen."_s },
            { u"Mahnung2Text2"_s, u"Bitte überweisen Sie den offenen Betrag umgehend."_s },
            { u"Mahnung2Text3"_s, settled }, { u"Mahnung2Gruss"_s, regards },
            { u"Mahnung3Text1"_s,
                u"trotz unserer Erinnerungen ist die folgende Rechnung noch immer offen."_s },
            { u"Mahnung3Text2"_s,
                u"Bitte begleichen Sie den offenen Betrag jetzt, damit uns weitere Schritte erspart bleiben."_s },
            { u"Mahnung3Text3"_s, settled }, { u"Mahnung3Gruss"_s, regards },
            { u"RechnungKopf"_s, u"für unsere Leistungen berechnen wir Ihnen:"_s },
            { u"Rechnungschluss"_s,
                u"Bitte überweisen Sie den Rechnungsbetrag unter Angabe der Rechnungsnummer."_s },
            { u"Rechnunggruss"_s, regards }, { u"LieferscheinKopf"_s, u"wir liefern Ihnen:"_s },
            { u"Lieferscheinschluss"_s, u"Bitte prüfen Sie die Lieferung auf Vollständigkeit."_s },
            { u"Lieferscheingruss"_s, regards },
            { u"AuftragKopf"_s, u"vielen Dank für Ihren Auftrag, den wir wie folgt bestätigen:"_s },
            { u"Auftragschluss"_s, u"Wir freuen uns auf die Zusammenarbeit."_s },
            { u"Auftraggruss"_s, regards }, { u"AngebotKopf"_s, u"gerne bieten wir Ihnen an:"_s },
            { u"Angebotschluss"_s, u"Für Rückfragen stehen wir Ihnen gerne zur Verfügung."_s },
            { u"Angebotgruss"_s, regards }, { u"AnfrageKopf"_s, u"bitte senden Sie uns ein Angebot über:"_s },
            { u"Anfrageschluss"_s, u"Wir freuen uns auf Ihre Antwort."_s }, { u"Anfragegruss"_s, regards },
            { u"BestellungKopf"_s, u"hiermit bestellen wir:"_s },
            { u"Bestellungschluss"_s, u"Bitte bestätigen Sie uns den Liefertermin."_s },
            { u"Bestellunggruss"_s, regards } } };
}

} // namespace

// The catalogue of commission formulas: the first line names the business area, the others
// describe the computation. Stored character for character, including the spellings
// "ProvisonBank" and "gemäss" and the trailing blanks of some lines.
QList<SeedRow> formulaRows()
{
    // These fragments are lines that several formulas share. They are texts to be stored and
    // shown; nothing here computes with them. Editing one changes every formula number that uses
    // it in the list below.
    const QString other = u"Sonstige Geschäfte"_s;
    const QString securities = u"Wertpapiergeschäfte"_s;
    const QString shareSettings
        = u"Provision =ProvisonBank * Provisionsanteil/100 (Provisionsanteil gemäss Eintrag in Optionen/Einstellungen)"_s;
    const QString shareProduct
        = u"Provision =ProvisonBank * Provisionsanteil/100 (Provisionsanteil gemäss Eintrag in Produktschlüssel)"_s;
    // Differs from shareProduct by the second closing bracket alone. Formulas 5040, 5041 and 5070
    // carry this form, so merging the two constants would change their stored text.
    const QString shareProductTwice
        = u"Provision =ProvisonBank * Provisionsanteil/100 (Provisionsanteil gemäss Eintrag in Produktschlüssel))"_s;
    const QString salesShare = u"Provision = Umsatz * Provisionsanteil/100 gemäß Produktschlüsseleintrag"_s;
    const QString bankShare
        = u"Provision = ProvisionBank * Provisionsanteil/100 gemäß Produktschlüsseleintrag"_s;
    const QString marginFee = u"ProvisionBank = (Umsatz*Nominalmarge/100)+Bearbeitungsgebühr"_s;
    const QString surcharge = u"ProvisionBank =Umsatz * Ausgabeaufschlag/100 "_s;
    // For a turnover that already contains the surcharge, where the line above takes one without
    // it. With a surcharge of 5, a turnover of 1000 gives 1000 * 5/100 = 50 by the first formula,
    // and 1050 * 5/105 = 50 by this one.
    const QString surchargeIncluded = u"ProvisionBank =Umsatz * Ausgabeaufschlag/(100+Ausgabeaufschlag) "_s;
    const QString resetSales = u"nach Berechnung Umsatz auf 0 setzen"_s;
    const QString none = u"keine Formel hinterlegt"_s;

    // Formula number and its lines, in ascending order. Numbers below 5000 open with "Sonstige
    // Geschäfte", those from 5000 on with "Wertpapiergeschäfte"; 0 and 5000 are the entries of
    // each area without a formula. The order of the lines is the order in the stored text.
    const QList<std::pair<int, QStringList>> catalogue {
        { 0, { other, none } },
        { 1050, { other, shareSettings } },
        { 1060, { other, shareProduct } },
        { 1070,
            { other, u"ProvisionBank = BankProvisionFixEUR "_s,
                u"Provision = ProvisionFix oder ProvisionFixNeu gemäß Produktschlüsseleintrag"_s } },
        { 1080, { other, u"Provision = Umsatz * Provisionsanteil/1000 gemäß Produktschlüsseleintrag"_s } },
        { 1081,
            { other, u"Provision = Umsatz * Provisionsanteil/1000 gemäß Produktschlüsseleintrag"_s,
                u"ProvisionBank = Umsatz*MargeBank/100"_s, u"Bewertung = ProvisionBank"_s } },
        { 1090, { other, u"ProvisionBank = Umsatz*BankProvisionProzent/100 "_s, salesShare } },
        { 1100,
            { other, u"ProvisionBank = Bearbeitungsgebühr "_s,
                u"Provision = Bearbeitungsgebühr * Provisionsanteil/100 gemäß Produktschlüsseleintrag"_s } },
        { 1110, { other, u"ProvisionBank =Umsatz * MargeBank/100"_s, bankShare } },
        { 1120, { other, salesShare, u"Bewertung=Provision * 2"_s } },
        { 1130,
            { other, u"ProvisionBank = (Umsatz/FaktorZahlungsweise) * BankProvisionProzent/100 "_s,
                u"Provision = (Umsatz/FaktorZahlungsweise) * Provisionsanteil/100 gemäß Produktschlüsseleintrag"_s,
                u"Bewertung=Provision * 2"_s,
                u"FaktorZahlungsweise generell = 1.05 / halbjährlich + quartalsweise = 1.03 / jährlich + einmalig = 1"_s } },
        { 1140, { other, salesShare } },
        { 1150, { other, u"Umsatz = Rate*LaufzeitMonate"_s, salesShare } },
        { 1160, { other, marginFee, bankShare } },
        { 1170, { other, u"ProvisionBank = Umsatz*(MargeBank/100)*(LaufzeitMonate/12)"_s, bankShare } },
        { 1180,
            { other, u"Laufzeitfaktor = 0,8 Laufzeit<36 Mte, 1 Laufzeit>=36 Mte"_s,
                u"ProvisionBank = ((Umsatz*Nominalmarge/100)+Bearbeitungsgebühr)*Laufzeitfaktor"_s,
                bankShare } },
        { 1190, { other, salesShare, resetSales } },
        { 1200, { other, marginFee, bankShare, resetSales } },
        { 5000, { securities, none } },
        { 5010, { securities, surcharge, shareSettings } },
        { 5020, { securities, surchargeIncluded, shareSettings } },
        { 5030, { securities, surcharge, shareProduct } },
        { 5040, { securities, surchargeIncluded, shareProductTwice } },
        { 5041, { securities, surchargeIncluded, u"Bewertung=ProvisionBank"_s, shareProductTwice } },
        { 5050, { securities, shareSettings } },
        { 5060, { securities, shareProduct } },
        { 5061, { securities, shareProduct, u"Bewertung=ProvisionBank"_s } },
        { 5070, { securities, surcharge, u"Bewertung = ProvisonBank"_s, shareProductTwice } },
        { 5080,
            { securities, u"ProvisionBank = Umsatz*BankProvisionProzent/100 "_s, u"Bewertung=ProvisionBank"_s,
                u"Provision = Umsatz * Provisionsanteil/100 gemäß Produktschlüsseleintrag"_s } },
    };
    // The lines of a formula become one text value with a carriage return and line feed between
    // them and none at the end. Number 1140, for example, is stored as its area, one line break
    // and the salesShare line.
    QList<SeedRow> rows;
    for (const auto &[number, lines] : catalogue)
        rows.append(
            { u"Formeln"_s, { { u"Berechnungsformel"_s, number }, { u"Formel"_s, lines.join(u"\r\n"_s) } } });
    return rows;
}

// The shipped contact kinds; every kind starts at 01:00 and its end gives the usual length.
QList<SeedRow> contactKindRows()
{
    // Hour and minute are the clock time of the end, not the length. As each kind begins at 01:00,
    // (2, 30) means an hour and a half, (2, 0) one hour and (1, 5) five minutes. A new entry needs
    // its length plus one hour.
    const QList<std::tuple<QString, int, int>> kinds {
        { u"Abschluss beim Kunden"_s, 2, 30 },
        { u"Abschluss beim Kunden mit B."_s, 2, 30 },
        { u"Abschluss in Filiale"_s, 2, 0 },
        { u"Abschluss in Filiale mit B."_s, 2, 0 },
        { u"Abschluss telefonisch"_s, 1, 15 },
        { u"Feedbackgespräch"_s, 1, 15 },
        { u"Gespräch beim Kunden"_s, 2, 30 },
        { u"Gespräch beim Kunden mit B."_s, 2, 30 },
        { u"Gespräch in Büro"_s, 2, 0 },
        { u"Gespräch in Filiale"_s, 2, 0 },
        { u"Gespräch in Filiale mit B."_s, 2, 0 },
        { u"Neukdngespr. bei Kunde"_s, 3, 0 },
        { u"Neukdngespr. in Filiale"_s, 2, 30 },
        { u"Schriftverkehr"_s, 1, 15 },
        { u"Sonstiges"_s, 1, 30 },
        { u"Telefonat (durch Kunde)"_s, 1, 15 },
        { u"Telefonat (durch FB)"_s, 1, 15 },
        { u"Verbindung geprüft"_s, 1, 15 },
        { u"Kunde/n nicht erreicht"_s, 1, 5 },
        { u"Videoberatung"_s, 1, 15 },
        { u"Onlineberatung"_s, 1, 15 },
    };
    QList<SeedRow> rows;
    // The begin is the same for every kind, and both times come from timeOfDay(), so they lie on
    // the same day and their difference is the length alone.
    for (const auto &[name, hour, minute] : kinds) {
        rows.append({ u"Kontaktarten"_s,
            { { u"Kontaktart"_s, name }, { u"GBeginn"_s, timeOfDay(1, 0) },
                { u"GEnde"_s, timeOfDay(hour, minute) } } });
    }
    return rows;
}

// Builds a parameterised INSERT from the row. Precondition: the main catalogue contains the row's
// table and every column named in its map, because the results of both lookups are used directly.
// The row needs at least one value, otherwise the column list would be empty.
void insertSeedRow(db::Connection &connection, const SeedRow &row)
{
    const db::TableInfo *table = mainCatalogue().findTable(row.table);
    QStringList columns;
    QStringList parameters;
    QVariantMap values;
    // A QVariantMap is walked in the order of its keys, so the columns come out sorted by name and
    // not as the row was written. That does no harm, since column, placeholder and value are added
    // in the same pass and stay matched.
    for (auto it = row.values.cbegin(); it != row.values.cend(); ++it) {
        const db::ColumnInfo *column = table->column(it.key());
        // The placeholder is numbered by the values gathered so far, giving v0, v1, v2 and so on.
        // It must be formed before the value is inserted below. Column names would be poor
        // placeholders, as some contain letters such as ß.
        const QString parameter = u"v%1"_s.arg(values.size());
        // The statement takes the catalogue's spelling of the name, not the key from the row.
        columns.append(db::quoteName(column->name));
        parameters.append(u':' + parameter);
        values.insert(parameter, db::toDb(it.value(), column->type, connection.dialect()));
    }
    // For the row of Mengenarten this yields one column and the value list (:v0), with "Stunden"
    // bound to v0. Values travel as parameters, so quotes or line breaks in the texts need no
    // escaping.
    connection.exec(u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(
                        db::quoteName(table->name), columns.join(u", "_s), parameters.join(u", "_s)),
        values);
}

// Hour must lie in 0 to 23 and minute in 0 to 59 for QTime to be valid. Because the day is fixed,
// timeOfDay(2, 30) minus timeOfDay(1, 0) is 90 minutes.
QDateTime timeOfDay(int hour, int minute)
{
    return QDateTime(QDate(1899, 12, 30), QTime(hour, minute));
}

// Puts the 71 rows together: the settings row, 4 invoice states, a quantity kind, 12 product
// groups, a customer group, the document texts, 29 formulas, 21 contact kinds and the schema
// marker. The marker is last, so a caller that inserts in list order writes it after all the
// others.
QList<SeedRow> seedRows(const QDate &schemaDate)
{
    QList<SeedRow> rows { settingsRow() };
    rows += invoiceStates();
    rows.append({ u"Mengenarten"_s, { { u"ArtderMenge"_s, u"Stunden"_s } } });
    rows += productGroups();
    rows.append({ u"KDGROUP"_s, { { u"Kundengruppe"_s, u"Kalvero"_s } } });
    rows.append(documentTexts());
    rows += formulaRows();
    rows += contactKindRows();
    // DPflege stays empty, so the daily upkeep runs at the first connect.
    rows.append({ u"DBVERSION"_s, { { u"DVersion"_s, QDateTime(schemaDate, QTime(0, 0)) } } });
    // The marker's date is midnight at the start of schemaDate, without a time of its own.
    return rows;
}

} // namespace kalvero::schema
