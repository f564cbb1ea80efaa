/*
 * Fills a main database with invented contacts, appointments and contracts, prints the report
 * templates from it and checks the text, page count and page bounds of the result. A row of
 * vorlageAlsPdf runs from the fixture through fensterdaten to ReportData, then to a prepared
 * report, a PDF and the text pdftotext reads from it. The rows of one engine share one connection,
 * so the fixture is written once and a row may only read from it. The expected texts are mostly
 * literals worked out from the formulas in testdatenAnlegen, so a changed number there has to be
 * followed in vorlageAlsPdf_data. pdftotext has to be installed, since a failed start aborts the
 * whole run.
 */
#include "../hauptdatenbank.h"
#include "contacts/lists/akquisitionsregeln.h"
#include "contacts/lists/geburtstagslistenregeln.h"
#include "contacts/lists/kontaktlistenregeln.h"
#include "contacts/lists/terminlistenregeln.h"
#include "contracts/abrechnung.h"
#include "contracts/meldepflicht.h"
#include "contracts/stornohaftung.h"
#include "contracts/verbuchungskontrolle.h"
#include "core/datamodule/dm2.h"
#include "core/records/terminregeln.h"
#include "core/report/berichtsausgabe.h"
#include "core/report/berichtsnamen.h"
#include "platform/db/dataset.h"
#include "platform/report/datasetrowsource.h"
#include "platform/report/reportengine.h"
#include "platform/report/reporterror.h"
#include "platform/report/reportpainter.h"
#include "platform/report/templateparser.h"

#include <QProcess>
#include <QSqlQuery>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::QueryDataset;
using namespace kalvero::report;

namespace {

// Fixture dates count from this day and the reports take it as their current date, so runs do not
// depend on the real calendar. The expected dates are written out as literals and do not follow a
// change here.
const QDate stichtag(2026, 12, 19);
// Expected totals such as "64 Kontakte", the last name "Zimmermann 63" and the page counts depend
// on this number.
constexpr int kontakte = 64;
// The contact whose contracts the statements and order forms print; its name is long.
constexpr int vertragskontakt = 7;
// The contracts store this same name, and the expected texts spell it out in full, so it has to
// print without being cut in the reports that are checked for it.
const QString langerNachname = u"Schmidt-Großhennersdorf von Überlingen-Höchstädt"_s;
const QString langerVorname = u"Maximilian Ägidius"_s;

// Picks the surname by the remainder of eight and adds the number in two digits: 8 gives "Becker
// 08", 63 gives "Zimmermann 63". The padding makes text order follow number order within a
// surname, so in a list sorted by name these two stand first and last. Contact 7 would be a
// Zimmermann but takes the long name instead.
QString nachname(int nummer)
{
    if (nummer == vertragskontakt)
        return langerNachname;
    static const QStringList namen { u"Becker"_s, u"Müller"_s, u"Schäfer"_s, u"Weiß"_s, u"Köhler"_s,
        u"Jäger"_s, u"Groß"_s, u"Zimmermann"_s };
    return namen.at(nummer % namen.size()) + u" %1"_s.arg(nummer, 2, 10, QLatin1Char('0'));
}

// Cycles through five first names against the eight surnames, so contacts with the same surname
// mostly differ in the first name: 8 gives Björn, 40 gives Jürgen.
QString vorname(int nummer)
{
    if (nummer == vertragskontakt)
        return langerVorname;
    static const QStringList namen { u"Jürgen"_s, u"Ömer"_s, u"Anna-Lena"_s, u"Björn"_s, u"Sören"_s };
    return namen.at(nummer % namen.size());
}

// Pads to five digits, so contact 7 gets "K-00007", the form the contract reports are checked for.
QString kundennummer(int nummer)
{
    return u"K-%1"_s.arg(nummer, 5, 10, QLatin1Char('0'));
}

// Date columns are filled with midnight of the day; the time of an appointment goes into its own
// columns.
QDateTime tag(const QDate &datum)
{
    return QDateTime(datum, QTime(0, 0));
}

// Keys in the order of the rows, so lists ordered by their key print in a known order.
QString schluessel(const QString &art, int nummer)
{
    // Three digits keep text order equal to number order up to 999: "{WV-009}" sorts before
    // "{WV-010}". The prefix keeps follow-ups and activities of the same contact apart, as both go
    // into TermineNeu.
    return u"{%1-%2}"_s.arg(art).arg(nummer, 3, 10, QLatin1Char('0'));
}

// Contacts with umlauts, one long name, birthdays, services, follow-ups, activities and two
// contracts of one contact: enough rows for every list to run over two pages.
void testdatenAnlegen(Connection &db)
{
    // An UPDATE adds no row, so the new database must already hold one in sysdat. The reports
    // print the company name and address from here.
    db.exec(u"UPDATE sysdat SET FBVorname = :v, FBNachname = :n, FBStrasse = :s, FBPLZ = :p, FBOrt = :o,"
            " FBTelefongesch = :t, FBEmail = :e, FBVermittlernummer0 = :vm"_s,
        { { u"v"_s, u"Jürgen"_s }, { u"n"_s, u"Weißbäcker"_s }, { u"s"_s, u"Königsallee 12"_s },
            { u"p"_s, u"40212"_s }, { u"o"_s, u"Düsseldorf"_s }, { u"t"_s, u"0211 987654"_s },
            { u"e"_s, u"info@weissbaecker-finanz.de"_s }, { u"vm"_s, u"D-1234-5678"_s } });
    // Contacts take their adviser by i % 3, so the 48 follow-ups split into 16 for each. Sorted by
    // name the groups run Frau Albers, Frau Öztürk, Herr Bäumer, which is the order the list by
    // adviser is checked for.
    const QStringList betreuer { u"Frau Öztürk"_s, u"Herr Bäumer"_s, u"Frau Albers"_s };
    for (int i = 1; i <= kontakte; ++i) {
        // The values follow from the number: contact 8 lives at Lindenstraße 8 in 80339 München,
        // since 80331 + 8 = 80339, and is addressed as Frau because 8 is even. Contact 5 is the
        // only one abroad, so that a label with a country line exists. The day of birth is at most
        // 1 + 27 = 28 and therefore valid in every month.
        db.exec(u"INSERT INTO stamm (Referenz, Kundennummer, Anrede, Vorname, Nachname, StrasseHausNr, PLZ,"
                " Ort, Laenderkuerzel, Land, Geburtsdatum, TelefonPrivat, Email, BetreuerDB,"
                " NichtInListeAnzeigen, DepotKontonummer) VALUES (:r, :k, :a, :v, :n, :s, :p, :o, :lk, :l, "
                ":g, :t,"
                " :e, :b, :nicht, :d)"_s,
            { { u"r"_s, double(i) }, { u"k"_s, kundennummer(i) }, { u"a"_s, i % 2 ? u"Herrn"_s : u"Frau"_s },
                { u"v"_s, vorname(i) }, { u"n"_s, nachname(i) }, { u"s"_s, u"Lindenstraße %1"_s.arg(i) },
                { u"p"_s, u"%1"_s.arg(80331 + i) }, { u"o"_s, i == 5 ? u"Salzburg"_s : u"München"_s },
                { u"lk"_s, i == 5 ? u"AT"_s : u"DE"_s },
                { u"l"_s, i == 5 ? u"Österreich"_s : u"Deutschland"_s },
                { u"g"_s, tag(QDate(1960 + i % 30, 1 + i % 12, 1 + i % 28)) },
                { u"t"_s, u"089 %1"_s.arg(100000 + i) }, { u"e"_s, u"kunde%1@beispiel.de"_s.arg(i) },
                { u"b"_s, betreuer.at(i % 3) }, { u"nicht"_s, false }, { u"d"_s, u"DEP-%1"_s.arg(i) } });
        // Birthdays from the day after the key date on, one every five days.
        const QDate geburtstag = stichtag.addDays(1 + 5 * i);
        // The date of birth lies as many years before the coming birthday as the age column says,
        // and both expressions have to change together. Contact 1 has its birthday on 25.12.2026,
        // six days after the key date, and was born on 25.12.1985, which makes 41 = 40 + 1 % 30.
        // The age column's name is an SQL keyword and has to be quoted.
        db.exec(
            u"INSERT INTO Geburtsdaten (GEBGUID, Referenz, Nachname, Vorname, Geburtsdatum, GebDatlfd,"
            " %1, Kundennummer, Telefon, MobilTelefon, Email) VALUES (:id, :r, :n, :v, :g, :l, :a, :k, :t,"
            " :m, :e)"_s.arg(kalvero::db::quoteName(u"Alter"_s)),
            { { u"id"_s, schluessel(u"GEB"_s, i) }, { u"r"_s, double(i) }, { u"n"_s, nachname(i) },
                { u"v"_s, vorname(i) }, { u"g"_s, tag(geburtstag.addYears(-40 - i % 30)) },
                { u"l"_s, tag(geburtstag) }, { u"a"_s, 40 + i % 30 }, { u"k"_s, kundennummer(i) },
                { u"t"_s, u"089 %1"_s.arg(100000 + i) }, { u"m"_s, u"0171 %1"_s.arg(200000 + i) },
                { u"e"_s, u"kunde%1@beispiel.de"_s.arg(i) } });
        // The limit of 50 is repeated in vorlageAlsPdf_data, which adds up the same volumes for
        // the expected total. Only every tenth row has a remark; the others store a null string.
        if (i <= 50)
            db.exec(
                u"INSERT INTO leistungen (Referenz, Leistungsart, Status, Statusdatum, Wiedervorlagedatum,"
                " Institut, Volumen, Bemerkung, Nachname, Vorname, Kundennummer) VALUES (:r, :art, :s, :sd,"
                " :wv, :inst, :vol, :bem, :n, :v, :k)"_s,
                { { u"r"_s, double(i) }, { u"art"_s, u"Altersvorsorge Rürup"_s },
                    { u"s"_s, u"1) angesprochen"_s }, { u"sd"_s, tag(stichtag.addDays(-i)) },
                    { u"wv"_s, tag(stichtag.addDays(i)) }, { u"inst"_s, u"BHW"_s }, { u"vol"_s, 1234.56 * i },
                    { u"bem"_s, i % 10 == 0 ? u"Möchte über Förderung für Kinder sprechen"_s : QString() },
                    { u"n"_s, nachname(i) }, { u"v"_s, vorname(i) }, { u"k"_s, kundennummer(i) } });
        // Fewer appointments than contacts: 48 follow-ups and 48 activities, which are the totals
        // the appointment lists are checked for.
        if (i <= 48) {
            // Follow-ups have TerminArt 1 and lie 1 to 48 days before the key date, so all are
            // due. Number 28 falls on 21.11.2026 and has a note because 28 % 4 is 0. The start is
            // stored twice, split into day and time and as one value, and both must name the same
            // moment.
            db.exec(
                u"INSERT INTO TermineNeu (UID, Referenz, TerminArt, BeginnDatum, BeginnUhrzeit, Beginn, "
                u"Betreff,"
                " TerminNotiz, Nachname, Vorname, Kundennummer, PNachname) VALUES (:id, :r, 1, :d, :u, :b,"
                " :betreff, :notiz, :n, :v, :k, :p)"_s,
                { { u"id"_s, schluessel(u"WV"_s, i) }, { u"r"_s, double(i) },
                    { u"d"_s, tag(stichtag.addDays(-i)) }, { u"u"_s, uhrzeitwert(QTime(9, 30)) },
                    { u"b"_s, QDateTime(stichtag.addDays(-i), QTime(9, 30)) },
                    { u"betreff"_s, u"Rückruf wegen Bausparvertrag Nr. %1"_s.arg(i) },
                    { u"notiz"_s, i % 4 == 0 ? u"Unterlagen über Wohn-Riester schicken"_s : QString() },
                    { u"n"_s, nachname(i) }, { u"v"_s, vorname(i) }, { u"k"_s, kundennummer(i) },
                    { u"p"_s, u"Bäumer"_s } });
            // Activities have TerminArt 2 and lie 31 to 78 days before the key date. Contact 48
            // gets 02.10.2026, the date expected as its last note in the list of follow-ups with
            // notes.
            db.exec(
                u"INSERT INTO TermineNeu (UID, Referenz, TerminArt, BeginnDatum, BeginnUhrzeit, Beginn, "
                u"Betreff,"
                " TerminNotiz, Kontaktart, Nachname, Vorname, Kundennummer) VALUES (:id, :r, 2, :d, :u, :b,"
                " :betreff, :notiz, :art, :n, :v, :k)"_s,
                { { u"id"_s, schluessel(u"AKT"_s, i) }, { u"r"_s, double(i) },
                    { u"d"_s, tag(stichtag.addDays(-30 - i)) }, { u"u"_s, uhrzeitwert(QTime(14, 0)) },
                    { u"b"_s, QDateTime(stichtag.addDays(-30 - i), QTime(14, 0)) },
                    { u"betreff"_s, u"Gespräch über Altersvorsorge %1"_s.arg(i) },
                    { u"notiz"_s, u"Kunde wünscht Vergleich der Tarife"_s }, { u"art"_s, u"Telefonat"_s },
                    { u"n"_s, nachname(i) }, { u"v"_s, vorname(i) }, { u"k"_s, kundennummer(i) } });
        }
    }
    // Two contracts; the window stands on the second.
    for (const QString &nummer : { u"ALT-1"_s, u"LV-2026-4711"_s })
        db.exec(
            u"INSERT INTO abschl (Referenz, Reserve1, Institut, Produktschluessel, Beschreibung, PGText,"
            " Vertragsdatum, Datum, Verbuchungsdatum, Kontonummer, Neugeschaeft, UmsatzEuro, ProvEuro, "
            "ProvGebEuro,"
            " DifferenzEUR, BonusEUR, Provider, RateEUR, Zahlungsweise, LaufzeitJahre, Nominalzinssatz,"
            " Effektivzinssatz, Fonds, ISIN, WKN, Stueck, %1, Boersenplatz, gueltigbis, Kauf, Verkauf, "
            "StopLoss,"
            " DDepotnummer, DKontonummer, DDepotinhaber, DNominale, DWaehrung, DKundeninitiative, "
            "Ausgabeaufschlag,"
            " Zusatzvermerk, SonstigerText, BLZ, Nachname, Vorname) VALUES (:r, :nr, 'BHW', 'BHW-4711',"
            " :beschreibung, 'Vorsorge', :vd, :vd, :bd, '1234567890', :neu, :umsatz, :prov, :provgeb, :diff, "
            ":bonus,"
            " :provider, :rate, 'monatlich', 12, 3.45, 3.512, :fonds, 'DE0008474503', '847450', 125, 1234.56,"
            " 'Xetra', :gueltig, :kauf, :verkauf, :stop, 'DEP-0815', 'VK-4711', :inhaber, 25000, 'EUR', "
            ":init, 5,"
            " :vermerk, :sonst, 37010050, :n, :v)"_s.arg(kalvero::db::quoteName(u"Limit"_s)),
            { { u"r"_s, double(vertragskontakt) }, { u"nr"_s, nummer },
                { u"beschreibung"_s, u"Wohn-Riester Bausparen Förderung"_s },
                { u"vd"_s, tag(QDate(2026, 12, 1)) }, { u"bd"_s, tag(QDate(2026, 12, 31)) },
                { u"neu"_s, true }, { u"umsatz"_s, 123456.78 }, { u"prov"_s, 1234.56 },
                { u"provgeb"_s, 1000.0 }, { u"diff"_s, 234.56 }, { u"bonus"_s, 50.0 },
                { u"provider"_s, u"Bausparkasse Schwäbisch Süd"_s }, { u"rate"_s, 150.0 },
                { u"fonds"_s, u"Grundbesitz Europa Öko-Fonds"_s }, { u"gueltig"_s, tag(stichtag) },
                { u"kauf"_s, true }, { u"verkauf"_s, false }, { u"stop"_s, true },
                { u"inhaber"_s, u"Schmidt-Großhennersdorf, Maximilian"_s }, { u"init"_s, true },
                { u"vermerk"_s, u"Ausführung nur über Xetra, Teilausführung möglich"_s },
                { u"sonst"_s, u"Provision laut Vereinbarung vom 01.12.2026"_s }, { u"n"_s, langerNachname },
                { u"v"_s, langerVorname } });
    // Both are reportable deals under cancellation liability; their product makes statements.
    db.exec(u"UPDATE abschl SET meldepflichtig = TRUE, meldepflichtigKredit = TRUE, FocusStatistik = TRUE,"
            " Produktgruppe = 1, StornohaftungVON = :von,"
            " StornohaftungBIS = :bis, StornohaftungUrsprungsbetrag = 1200, StornoReserve = 1180"_s,
        { { u"von"_s, tag(QDate(2026, 12, 1)) }, { u"bis"_s, tag(QDate(2031, 12, 1)) } });
    // Institut and Produktschluessel repeat what the two contracts carry; keep the three places in
    // step when renaming the product.
    db.exec(
        u"INSERT INTO PRODUKT (Institut, Produktschluessel, Beschreibung, Produktgruppe, PGText, Abrechnung)"
        " VALUES ('BHW', 'BHW-4711', 'Wohn-Riester Bausparen Förderung', 1, 'Vorsorge', TRUE)"_s);
}

// Returns a dataset that is already open, so statement, sort order and parameters are set
// beforehand. The object name matters: vorlageAlsPdf registers the dataset with the report under
// it. The connection is taken by value and moved on, and the caller owns the result.
std::unique_ptr<QueryDataset> datenmenge(std::shared_ptr<Connection> db, const QString &name,
    const QString &sql, const QVariantMap &parameter = {}, const QString &sortierung = {})
{
    auto daten = std::make_unique<QueryDataset>(std::move(db));
    daten->setObjectName(name);
    daten->setSql(sql);
    daten->setSort(sortierung);
    for (auto it = parameter.cbegin(); it != parameter.cend(); ++it)
        daten->setParam(it.key(), it.value());
    daten->open();
    return daten;
}

// The datasets a window hands to its report, under the names the window gives them.
std::vector<std::unique_ptr<QueryDataset>> fensterdaten(
    const QString &bericht, std::shared_ptr<Connection> db)
{
    // The order of this list counts as well as the names, because vorlageAlsPdf numbers the slots
    // by position.
    std::vector<std::unique_ptr<QueryDataset>> daten;
    // The company data comes first for every report and so takes slot berichtsdaten1; the report's
    // own data starts at berichtsdaten2.
    daten.push_back(datenmenge(db, u"tablesysdat"_s, u"SELECT * FROM sysdat"_s));
    if (berichtsnamen::kontaktlistenLayouts().contains(bericht)) {
        // All layouts of the contact list, labels included, get the same rows sorted by name; they
        // differ only in the template.
        daten.push_back(datenmenge(
            db, u"tableKontaktliste"_s, kontaktliste::listenSql(), {}, kontaktliste::namensordnung));
    } else if (bericht == berichtsnamen::geburtstagsliste) {
        daten.push_back(
            datenmenge(db, u"tableGeburtstage"_s, geburtstagsliste::abfrage(0), {}, u"GebDatlfd"_s));
    } else if (bericht == berichtsnamen::akquisitionsliste) {
        // Prints the first of the offered questions. The statement comes with its parameters, and
        // both have to be passed on together.
        const akquisition::Abfrage abfrage = akquisition::liste(akquisition::fragestellungen().first());
        daten.push_back(
            datenmenge(db, u"queryliste"_s, abfrage.sql, abfrage.parameter, akquisition::namensordnung));
    } else if (bericht == berichtsnamen::kontakteGespraeche) {
        const terminlisten::Abfrage abfrage = terminlisten::aktivitaeten();
        daten.push_back(datenmenge(db, u"tablekontaktgespr"_s, abfrage.sql, abfrage.parameter));
    } else if (QStringList { berichtsnamen::wiedervorlagenliste, berichtsnamen::wvListeNachBetreuer,
                   berichtsnamen::wvListeMitLetzterNotiz }
                   .contains(bericht)) {
        // The report name goes into the query, as three lists share this branch and the dataset
        // name. The key date is passed explicitly so that the selection does not hang on today's
        // date.
        const terminlisten::Abfrage abfrage = terminlisten::wiedervorlagen(stichtag, false, bericht);
        daten.push_back(datenmenge(db, u"tablewiedervorlagenalle"_s, abfrage.sql, abfrage.parameter));
    } else if (bericht == berichtsnamen::analyseStornohaftung) {
        // Built by hand instead of through datenmenge, because listeSetzen configures an existing
        // dataset rather than returning a statement. It must run before open().
        auto liste = std::make_unique<QueryDataset>(db);
        liste->setObjectName(u"queryliste"_s);
        stornohaftung::listeSetzen(*liste, stichtag);
        liste->open();
        daten.push_back(std::move(liste));
    } else if (berichtsnamen::meldepflichtBerichte().contains(bericht)) {
        daten.push_back(datenmenge(db, u"tablemeldepflichtig"_s, meldepflicht::listenSql(bericht)));
    } else if (bericht == berichtsnamen::verbuchungskontrolle) {
        daten.push_back(datenmenge(db, u"tableverbkontr"_s, TDM2::verbuchungskontrolleSql(false)));
    } else if (QStringList { berichtsnamen::einnahmen, berichtsnamen::listeVerbuchte,
                   berichtsnamen::statistikVerbuchte, berichtsnamen::focusStatistik }
                   .contains(bericht)) {
        // The window's period statements over the year of the fixture, in the slots' names.
        std::map<QString, std::unique_ptr<QueryDataset>> mengen;
        // All nine datasets are created even though a report uses at most three: the setters below
        // take them in groups and by reference, so each one has to exist.
        for (const QString &name :
            { u"tableVerbuchte"_s, u"querySummenVerbuchte"_s, u"tableEinnahmen"_s, u"querySumEinnahmen"_s,
                u"queryVNP"_s, u"queryVNG"_s, u"querysvng"_s, u"queryFocusG"_s, u"queryFocusS"_s }) {
            mengen[name] = std::make_unique<QueryDataset>(db);
            mengen[name]->setObjectName(name);
        }
        // These calls only prepare the datasets. The ones a report does not need are never opened
        // and go away with the map.
        verbuchung::verbuchteSetzen(*mengen[u"tableVerbuchte"_s], *mengen[u"querySummenVerbuchte"_s]);
        verbuchung::einnahmenSetzen(*mengen[u"tableEinnahmen"_s], *mengen[u"querySumEinnahmen"_s]);
        verbuchung::statistikSetzen(*mengen[u"queryVNP"_s], *mengen[u"queryVNG"_s], *mengen[u"querysvng"_s]);
        verbuchung::focusSetzen(*mengen[u"queryFocusG"_s], *mengen[u"queryFocusS"_s]);
        // Names what the report is handed, in slot order. For the statistics queryVNG becomes
        // berichtsdaten2, queryVNP berichtsdaten3 and querysvng berichtsdaten4.
        const QStringList gereicht = bericht == berichtsnamen::einnahmen ? QStringList { u"tableEinnahmen"_s }
            : bericht == berichtsnamen::listeVerbuchte                   ? QStringList { u"tableVerbuchte"_s }
            : bericht == berichtsnamen::focusStatistik
            ? QStringList { u"queryFocusG"_s }
            : QStringList { u"queryVNG"_s, u"queryVNP"_s, u"querysvng"_s };
        for (const QString &name : gereicht) {
            // The period has to be set before opening. It must match the two report variables in
            // vorlageAlsPdf: the rows are chosen by these dates, while the variables carry the
            // period as text. The contracts are booked on 31.12.2026, the last day of the period,
            // so the row also checks that this day is included.
            verbuchung::zeitraumSetzen(*mengen[name], { QDate(2026, 1, 1), QDate(2026, 12, 31) });
            mengen[name]->open();
            // Moving leaves a null pointer under this name in the map, so the entry must not be
            // used afterwards.
            daten.push_back(std::move(mengen[name]));
        }
    } else if (bericht == berichtsnamen::abrechnungsbogen) {
        auto druck = std::make_unique<QueryDataset>(db);
        druck->setObjectName(u"tablequAbrechnung"_s);
        QVariantList nummern;
        // Selects every contract in the database, as if the user had marked all of them. The
        // numbers are read back because the fixture does not set them itself.
        QSqlQuery alle = db->exec(u"SELECT Nummer FROM abschl ORDER BY Nummer"_s);
        while (alle.next())
            nummern << alle.value(0);
        abrechnung::druckauswahlSetzen(*druck, nummern);
        druck->open();
        daten.push_back(std::move(druck));
    } else {
        // Reached by every name not handled above: the contract reports and the order forms. A new
        // list report needs its own branch, or it would be handed one contact and its contracts.
        const QVariantMap kontakt { { u"r"_s, double(vertragskontakt) } };
        daten.push_back(
            datenmenge(db, u"tablestamm"_s, u"SELECT * FROM stamm WHERE Referenz = :r"_s, kontakt));
        daten.push_back(datenmenge(
            db, u"tableabschl"_s, u"SELECT * FROM abschl WHERE Referenz = :r"_s, kontakt, u"Nummer"_s));
        // Sorting by Nummer alone would leave the cursor on ALT-1. Moving it to the other contract
        // shows that a report prints the row the window stands on, not simply the first. A missing
        // contract means a broken fixture, so the run stops here.
        if (!daten.back()->locate(u"Reserve1"_s, u"LV-2026-4711"_s))
            qFatal("the fixture's contract is missing");
    }
    return daten;
}

// Runs a program and returns its standard output as UTF-8. A program that cannot be started, runs
// longer than 60 seconds or ends with a code other than 0 aborts the whole test run through
// qFatal, not just the current row.
QString ausfuehren(const QString &programm, const QStringList &argumente)
{
    QProcess prozess;
    prozess.start(programm, argumente);
    if (!prozess.waitForFinished(60000) || prozess.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(programm), prozess.readAllStandardError().constData());
    return QString::fromUtf8(prozess.readAllStandardOutput());
}

// Formats as the German reports do, with a dot for thousands and a comma for decimals: 1574064
// becomes "1.574.064,00 €".
QString euro(double betrag)
{
    return QLocale(QLocale::German).toString(betrag, 'f', 2) + u" €"_s;
}

} // namespace

// Every report the windows offer ships with a template, and each template lays out what its
// window hands over: the program's own list statements on a main database of either engine,
// written as PDF and read back with poppler.
class TestBerichtsvorlagen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // Gives up the connections that vorlageAlsPdf opened on demand. A pointer is still null if no
    // row of its engine ran, and resetting it then does nothing.
    void cleanupTestCase()
    {
        m_sqlite.reset();
        m_postgres.reset();
    }

    void jederAngeboteneBerichtHatEineVorlage_data()
    {
        QTest::addColumn<QString>("name");
        for (const QString &name : berichtsnamen::alle())
            QTest::newRow(qPrintable(name)) << name;
    }

    // Checks that the template is there before parsing it, so a forgotten resource is reported by
    // name. A ReportError from the parser is turned into a failure with its message; uncaught it
    // would leave the test function as an exception.
    void jederAngeboteneBerichtHatEineVorlage()
    {
        QFETCH(QString, name);
        const QString datei = u":/berichte/"_s + name + Berichtsendung;
        QVERIFY2(QFile::exists(datei), qPrintable(u"Für „%1“ wird keine Vorlage mitgeliefert."_s.arg(name)));
        try {
            const ReportTemplate vorlage = TemplateParser::load(datei);
            QVERIFY(!vorlage.title.isEmpty());
        } catch (const ReportError &fehler) {
            QFAIL(fehler.what());
        }
    }

    void vorlageAlsPdf_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("seiten");
        QTest::addColumn<QStringList>("erwartet"); // in this order in the PDF's text

        // The page line also marks a place in the text. After seite(1, 3) the search continues
        // behind the first page's line, so what follows in a list must be printed later than that.
        const auto seite = [](int nummer, int von) { return u"Seite %1 von %2"_s.arg(nummer).arg(von); };
        const QString firma = u"Jürgen Weißbäcker"_s;
        // Adds up the volumes exactly as testdatenAnlegen writes them: 1234.56 times 1275, the sum
        // of 1 to 50, is 1574064.00.
        double volumen = 0;
        for (int i = 1; i <= 50; ++i)
            volumen += 1234.56 * i;
        const QString vertrag = u"LV-2026-4711"_s;
        struct Fall
        {
            QString name;
            int seiten;
            QStringList erwartet;
        };
        // The values can be traced back to the fixture. Contact 40 is Frau Jürgen Becker 40 in
        // 80371 München, since 40 is even, 40 % 5 and 40 % 8 are 0 and 80331 + 40 = 80371. The
        // number after the name is the exact page count, which changes when a template's row
        // height or margins do.
        const QList<Fall> faelle {
            { u"Kontaktliste"_s, 3,
                { u"Kontaktliste"_s, firma, u"Königsallee 12"_s, u"Becker 08, Björn"_s, u"Lindenstraße 8"_s,
                    u"80339 München"_s, u"kunde8@beispiel.de"_s, seite(1, 3), u"Zimmermann 63"_s,
                    u"64 Kontakte"_s, seite(3, 3) } },
            { u"Etiketten1"_s, 3,
                { u"Frau"_s, u"Jürgen Becker 40"_s, u"Lindenstraße 40"_s, u"80371 München"_s,
                    u"Zimmermann 63"_s } },
            { u"Etiketten1A"_s, 3,
                { u"Jürgen Weißbäcker · Königsallee 12 · 40212 Düsseldorf"_s, u"Becker 08"_s,
                    u"Zimmermann 63"_s } },
            { u"Etiketten2"_s, 5,
                { u"Becker 08"_s, u"80336 Salzburg"_s, u"Österreich"_s, u"Zimmermann 63"_s } },
            { u"Etiketten2A"_s, 5, { u"40212 Düsseldorf"_s, u"Becker 08"_s, u"Zimmermann 63"_s } },
            { u"Geburtstagsliste"_s, 3,
                { u"Geburtstagsliste"_s, firma, u"Dezember"_s, u"25.12.2026"_s, u"Januar"_s, u"Februar"_s,
                    seite(1, 3), u"64 Geburtstage insgesamt"_s, seite(3, 3) } },
            { u"Akquisitionsliste"_s, 2,
                { u"Akquisitionsliste"_s, firma, u"Altersvorsorge Rürup"_s, u"1.234,56 €"_s, seite(1, 2),
                    u"Möchte über Förderung für Kinder sprechen"_s, u"50 Leistungen"_s,
                    u"Summe Volumen: "_s + euro(volumen), seite(2, 2) } },
            { u"KontakteGespraeche"_s, 3,
                { u"Kontakte und Gespräche"_s, firma, u"Gespräch über Altersvorsorge 1"_s,
                    u"Kunde wünscht Vergleich der Tarife"_s, seite(1, 3), u"48 Gespräche"_s, seite(3, 3) } },
            { u"Wiedervorlagenliste"_s, 2,
                { u"Wiedervorlagenliste"_s, firma, u"21.11.2026"_s, u"09:30"_s,
                    u"Rückruf wegen Bausparvertrag Nr. 28"_s, u"Unterlagen über Wohn-Riester schicken"_s,
                    seite(1, 2), u"48 Wiedervorlagen"_s, seite(2, 2) } },
            { u"WVListeNachBetreuer"_s, 3,
                { u"Wiedervorlagen nach Betreuer"_s, u"Betreuer: Frau Albers"_s, u"Betreuer: Frau Öztürk"_s,
                    u"Wiedervorlagen für Frau Öztürk"_s, u"Betreuer: Herr Bäumer"_s,
                    u"48 Wiedervorlagen insgesamt"_s } },
            { u"WVListeMitLetzterNotiz"_s, 4,
                { u"Wiedervorlagen mit letzter Notiz"_s, u"Rückruf wegen Bausparvertrag Nr. 48"_s,
                    u"letzte Notiz vom 02.10.2026: Gespräch über Altersvorsorge 48"_s,
                    u"48 Wiedervorlagen"_s } },
        };
        QList<Fall> vertragsfaelle;
        // The contract reports share these texts, all from contract LV-2026-4711 and contact 7.
        // The amounts are turnover, commission and difference, with 1234.56 - 1000.00 = 234.56.
        for (const QString &name : berichtsnamen::vertragsberichte())
            vertragsfaelle.append({ name, 1,
                { firma, u"Maximilian Ägidius Schmidt-Großhennersdorf von Überlingen-Höchstädt"_s,
                    u"Lindenstraße 7, 80338 München"_s, u"K-00007"_s, u"Geschäft Nr."_s, u"BHW-4711"_s,
                    u"Wohn-Riester Bausparen Förderung"_s, u"01.12.2026"_s, vertrag, u"123.456,78 €"_s,
                    u"1.234,56 €"_s, u"234,56 €"_s, u"Düsseldorf, 19.12.2026"_s, u"Seite 1 von 1"_s } });
        // Relies on the commission statement being the first name in vertragsberichte().
        // Reordering that list would attach these two extra texts to the wrong report.
        vertragsfaelle[0].erwartet.insert(1, u"Provisionsabrechnung"_s);
        // The list has 15 entries after the first insertion, so size() - 2 is 13, the position of
        // the line with place and date. The free text is therefore expected before that line and
        // the page number.
        vertragsfaelle[0].erwartet.insert(
            vertragsfaelle[0].erwartet.size() - 2, u"Provision laut Vereinbarung vom 01.12.2026"_s);
        // The order forms: the contact and the depot, the security, the form's own values, the remark.
        const QStringList kunde { u"Maximilian"_s, u"Lindenstraße 7"_s, u"DEP-0815"_s, u"VK-4711"_s,
            u"Grundbesitz Europa Öko-Fonds"_s };
        const QStringList schluss { u"Ausführung nur über Xetra, Teilausführung möglich"_s,
            u"Düsseldorf, 19.12.2026"_s, u"Seite 1 von 1"_s };
        // Here 1.234,56 € is the contract's limit, which happens to equal the commission, and
        // 19.12.2026 is the date until which the order is valid, set to the key date in the
        // fixture.
        vertragsfaelle.append({ u"WertpapierauftragPostbank"_s, 1,
            QStringList { u"Wertpapierauftrag"_s, firma } + kunde
                + QStringList { u"DE0008474503"_s, u"1.234,56 €"_s, u"19.12.2026"_s } + schluss });
        // This form is checked for the turnover as the amount and for the issue surcharge of 5,
        // printed as "5,00 %".
        vertragsfaelle.append({ u"WertpapierauftragPostbankInvest"_s, 1,
            QStringList { u"Investmentfonds-Auftrag"_s, firma } + kunde
                + QStringList { u"DE0008474503"_s, u"123.456,78 €"_s, u"5,00 %"_s } + schluss });
        // Nominal amount and currency come from two columns, 25000 and EUR, and are expected side
        // by side without a thousands separator.
        vertragsfaelle.append({ u"Wertpapierauftrag"_s, 1,
            QStringList { u"Wertpapierauftrag"_s, firma } + kunde
                + QStringList { u"25000 EUR"_s, u"DE0008474503"_s, u"1.234,56 €"_s } + schluss });

        // The contract lists: both contracts of the fixture, each reportable and liable.
        const QString kunde7 = u"Maximilian Ägidius Schmidt-Großhennersdorf von Überlingen-Höchstädt"_s;
        // Both contracts are expected, ALT-1 before LV-2026-4711, followed by totals of twice the
        // single amounts: 2 × 1234.56 = 2469.12 and 2 × 123456.78 = 246913.56.
        vertragsfaelle.append({ u"Abrechnungsbogen"_s, 1,
            { firma, u"Abrechnungsbogen"_s, u"Düsseldorf, 19.12.2026"_s, u"Geschäft Nr."_s,
                u"BHW / BHW-4711"_s, kunde7, u"Lindenstraße 7, 80338 München"_s, u"K-00007"_s,
                u"Wohn-Riester Bausparen Förderung"_s, u"01.12.2026"_s, u"ALT-1"_s, u"123.456,78 €"_s,
                u"1.234,56 €"_s, vertrag, u"2 Geschäfte"_s, u"2.469,12 €"_s, u"246.913,56 €"_s,
                u"Seite 1 von 1"_s } });
        // 60 months from 30.11.2026 to 01.12.2031, 59 ahead of the day before 19.12.2026.
        vertragsfaelle.append({ u"AnalyseStornohaftung"_s, 1,
            { u"Analyse Stornohaftung"_s, firma, u"01.12.2031"_s, u"01.12.2026"_s, u"60"_s, u"1.200,00 €"_s,
                u"59"_s, u"1.180,00 €"_s, u"BHW-4711"_s, u"Schmidt-Großhennersdorf"_s, u"2.400,00 €"_s,
                u"2.360,00 €"_s, u"Seite 1 von 1"_s } });
        const QStringList meldung { firma, u"01.12.2026"_s, u"Schmidt-Großhennersdorf"_s, u"Lindenstraße 7"_s,
            u"BHW-4711"_s };
        // The depot here is the contact's own, "DEP-7" from stamm, and not the "DEP-0815" of the
        // contract that the order forms print.
        vertragsfaelle.append({ u"MeldepflichtWertpapier"_s, 1,
            QStringList { u"Meldepflichtige Wertpapiergeschäfte"_s } + meldung
                + QStringList { u"DE0008474503"_s, u"125"_s, u"123.456,78 €"_s, u"Maximilian Ägidius"_s,
                    u"80338 München"_s, u"Depot DEP-7"_s, u"2 Geschäfte"_s, u"246.913,56 €"_s,
                    u"Seite 1 von 1"_s } });
        vertragsfaelle.append({ u"MeldepflichtKredit"_s, 1,
            QStringList { u"Meldepflichtige Kreditgeschäfte"_s } + meldung
                + QStringList { u"ALT-1"_s, u"123.456,78 €"_s, u"Maximilian Ägidius"_s, u"2 Geschäfte"_s,
                    u"246.913,56 €"_s, u"Seite 1 von 1"_s } });

        // The booking control: both contracts open by 234.56, booked on 31.12.2026 with 1 000 each.
        const QString zeitraum = firma + u", Zeitraum 01.01.2026 bis 31.12.2026"_s;
        // Only the first 20 characters of the surname, "Schmidt-Großhennersd", are looked for, so
        // the narrow column may cut off the rest.
        vertragsfaelle.append({ u"Verbuchungskontrolle"_s, 1,
            { u"Verbuchungskontrolle: noch nicht verbuchte Provisionen"_s, firma, langerNachname.left(20),
                u"BHW-4711"_s, u"123.456,78 €"_s, u"1.234,56 €"_s, u"1.000,00 €"_s, u"234,56 €"_s, u"nein"_s,
                u"2 offene Geschäfte"_s, u"246.913,56 €"_s, u"2.469,12 €"_s, u"2.000,00 €"_s, u"469,12 €"_s,
                u"Seite 1 von 1"_s } });
        vertragsfaelle.append({ u"ListeVerbuchte"_s, 1,
            { u"Liste der verbuchten Provisionen"_s, zeitraum, u"31.12.2026"_s, u"BHW-4711"_s,
                u"123.456,78 €"_s, u"1.234,56 €"_s, u"1.000,00 €"_s, u"234,56 €"_s,
                u"2 verbuchte Geschäfte"_s, u"246.913,56 €"_s, u"2.000,00 €"_s, u"Seite 1 von 1"_s } });
        // Both contracts are booked on the same day, so the day's line and the sum show equal
        // amounts. Listing them twice is deliberate: the search moves on after each hit, so two
        // separate occurrences are required.
        vertragsfaelle.append({ u"Einnahmen"_s, 1,
            { u"Statistik der Einnahmen"_s, zeitraum, u"31.12.2026"_s, u"246.913,56 €"_s, u"2.000,00 €"_s,
                u"Summe"_s, u"246.913,56 €"_s, u"2.000,00 €"_s, u"Seite 1 von 1"_s } });
        vertragsfaelle.append({ u"StatistikVerbuchte"_s, 1,
            { u"Statistik verbuchter Provisionen"_s, zeitraum, u"je Produktgruppe"_s, u"1 Vorsorge"_s, u"2"_s,
                u"246.913,56 €"_s, u"2.000,00 €"_s, u"je Produktschlüssel"_s, u"BHW-4711"_s,
                u"Wohn-Riester Bausparen"_s, u"2"_s, u"Summe"_s, u"2"_s, u"246.913,56 €"_s, u"2.000,00 €"_s,
                u"Seite 1 von 1"_s } });
        vertragsfaelle.append({ u"FocusStatistik"_s, 1,
            { u"FocusStatistik"_s, zeitraum, u"2026"_s, u"1 Vorsorge"_s, u"246.913,56 €"_s, u"2.000,00 €"_s,
                u"Summe"_s, u"246.913,56 €"_s, u"2.000,00 €"_s, u"Seite 1 von 1"_s } });

        // All rows of one engine come before those of the other. The suffix keeps the row names
        // distinct, as each report appears once per engine.
        for (const bool postgres : { false, true })
            for (const Fall &fall : faelle + vertragsfaelle)
                QTest::newRow(qPrintable(fall.name + (postgres ? u"/postgres"_s : u"/sqlite"_s)))
                    << postgres << fall.name << fall.seiten << fall.erwartet;
    }

    void vorlageAlsPdf()
    {
        // Has to stand first, since it brings the row's postgres flag into scope, which the choice
        // of connection below needs.
        KALVERO_ENGINE_ROW();
        QFETCH(QString, name);
        QFETCH(int, seiten);
        QFETCH(QStringList, erwartet);
        // One database per engine for all rows: the fixture takes a while to write.
        std::shared_ptr<Connection> &db = postgres ? m_postgres : m_sqlite;
        // db refers to the member, so the new connection stays for later rows. A row that runs on
        // its own also gets its fixture this way.
        if (!db) {
            db = neueHauptdatenbank(postgres, postgres ? u"berichtsvorlagen_pg"_s : u"berichtsvorlagen"_s);
            testdatenAnlegen(*db);
        }

        // Declared before berichtsdaten and therefore destroyed after it: the row sources are
        // built on these datasets, which must live as long as they do.
        const auto daten = fensterdaten(name, db);
        ReportData berichtsdaten;
        // Each dataset under its name and its slot, as the report verbs bind them.
        int slot = 0;
        for (const auto &menge : daten) {
            berichtsdaten.addSource(menge->objectName(), std::make_unique<DatasetRowSource>(*menge));
            berichtsdaten.addSource(
                u"berichtsdaten%1"_s.arg(++slot), std::make_unique<DatasetRowSource>(*menge));
        }
        berichtsdaten.database = db->database();
        // Fixes the print date, which is why "Düsseldorf, 19.12.2026" can be expected on any day.
        berichtsdaten.now = QDateTime(stichtag, QTime(10, 15));
        // The period of the booking control's reports.
        berichtsdaten.setVariable(u"berichtsvariable01"_s, u"01.01.2026"_s);
        berichtsdaten.setVariable(u"berichtsvariable02"_s, u"31.12.2026"_s);
        const ReportTemplate vorlage = TemplateParser::load(u":/berichte/"_s + name + Berichtsendung);
        const PreparedReport bericht = ReportEngine::prepare(vorlage, berichtsdaten);
        // A warning fails the row even if the PDF would still come out, and the message lists all
        // of them.
        QVERIFY2(bericht.warnings.isEmpty(), qPrintable(bericht.warnings.join(u'\n')));

        // Engine and report name are part of the directory, so the rows of the two engines do not
        // overwrite each other's files and a PDF can be looked at after a failure.
        const QString pdf
            = kalvero::test::freshDir(u"berichtsvorlagen_"_s + (postgres ? u"pg_"_s : u"sqlite_"_s) + name)
            + u"/"_s + name + u".pdf"_s;
        writePdfFile(bericht, PdfOptions { vorlage.title }, pdf);
        // The "-" sends the text to standard output. Line breaks become spaces so that an expected
        // text can also match across the end of a line, provided nothing but the break separates
        // its words.
        const QString text = ausfuehren(u"pdftotext"_s, { u"-layout"_s, pdf, u"-"_s }).replace(u'\n', u' ');
        // Position from which the next text is searched. A hit for "Jürgen Weißbäcker" at 10 moves
        // it to 27, as the name has 17 characters, so order and repetitions in the list both
        // count.
        qsizetype ab = 0;
        for (const QString &wert : erwartet) {
            const qsizetype stelle = text.indexOf(wert, ab);
            // On failure the message shows up to 2000 characters from the last hit on, where the
            // text should have followed.
            QVERIFY2(stelle >= 0,
                qPrintable(
                    u"„%1“ fehlt nach Stelle %2 im Text:\n%3"_s.arg(wert).arg(ab).arg(text.mid(ab, 2000))));
            ab = stelle + wert.size();
        }
        QCOMPARE(bericht.pages.size(), seiten);
        // Nothing a template prints leaves the page.
        const QSizeF papier = vorlage.page.sizeMillimetres();
        // Visits every item of every page, whichever type the variant holds. The bounds are
        // compared in millimetres, the unit of the paper size, with 0.001 allowed for rounding.
        // Only the right and bottom edges are checked.
        for (const PreparedPage &seite : bericht.pages)
            for (const PreparedItem &item : seite.items)
                std::visit(
                    [&](const auto &gesetzt) {
                        // Lines are left out at compile time; the other item types must all have a
                        // box, otherwise this does not compile. QVERIFY2 returns only from the
                        // lambda, so the loops go on after a failure and the row still counts as
                        // failed.
                        if constexpr (!std::is_same_v<std::decay_t<decltype(gesetzt)>, LineItem>)
                            QVERIFY2(gesetzt.box.rect.right() <= papier.width() + 0.001
                                    && gesetzt.box.rect.bottom() <= papier.height() + 0.001,
                                qPrintable(name));
                    },
                    item);
    }

private:
    // Null until the first row of the engine needs it. Ownership is shared because the datasets of
    // a running row hold the connection too.
    std::shared_ptr<Connection> m_sqlite;
    std::shared_ptr<Connection> m_postgres;
};

// The test class is defined in this source file, so its generated meta-object code has to be
// included below the class; without it the Q_OBJECT class does not link.
QTEST_MAIN(TestBerichtsvorlagen)
#include "tst_berichtsvorlagen.moc"
