/*
 * Checks the evaluation window TAuswertungen and the statements behind it on SQLite and
 * PostgreSQL: sums, lists, footers, charts and printed reports against hand-made figures or plain
 * SQL, and the query plans against the indexes they should read. Auswertungsdaten writes two
 * contacts and the evaluation periods into sysdat; a test adds its contracts with vertrag(), opens
 * the window and clicks a base date or a period. The results are then read from the datasets of
 * the data module, which the window fills, and from the window's own. Contracts must therefore be
 * written before the window is shown or the choice is clicked.
 */
#include "../core/programmfixturen.h"
#include "berichtspruefung.h"
#include "contracts/auswertungen.h"
#include "contracts/auswertungsdiagramme.h"
#include "core/common/messagesink.h"
#include "core/datamodule/dm2.h"
#include "core/report/berichtsnamen.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/ordering.h"

#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>
#include <algorithm>
#include <functional>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;

namespace {

// The members keep the order clock, data module, recorder, sink, for construction and in reverse
// for destruction. The constructor's body runs after all of them, so it can already use db().
struct Auswertungsdaten
{
    explicit Auswertungsdaten(bool postgres)
        : modul(postgres)
    {
        // Contact 1 belongs to the office Nord and contact 2 to Süd. Tests that need a contract
        // without contact use a number that is in neither this list nor their own additions.
        db().exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname, Geschaeftsstelle, Kundennummer)"
                  " VALUES (1, 'Müller', 'Anna', 'Nord', 'K-1'), (2, 'Özdemir', 'Can', 'Süd', 'K-2')"_s);
        // The month March 2026 and the year 2026 as the evaluation periods.
        db().exec(u"UPDATE sysdat SET DatumBeginnlfdMonat = :mb, DatumEndelfdMonat = :me,"
                  " DatumBeginnlfdJahr = :jb, DatumEndelfdJahr = :je"_s,
            { { u"mb"_s, mitternacht(2026, 3, 1) }, { u"me"_s, mitternacht(2026, 3, 31) },
                { u"jb"_s, mitternacht(2026, 1, 1) }, { u"je"_s, mitternacht(2026, 12, 31) } });
    }

    kalvero::db::Connection &db()
    {
        return modul.db();
    }

    // Writes one contract from default values overlaid with those given. The keys become the
    // column names, so they must be columns of abschl. A value passed as QVariant() replaces the
    // default with an empty one, while a column named in neither map is left to the table.
    void vertrag(const QVariantMap &werte)
    {
        QVariantMap alle { { u"Referenz"_s, 1.0 }, { u"Produktgruppe"_s, 1.0 },
            { u"PGText"_s, u"Vorsorge"_s }, { u"Produktschluessel"_s, u"LV"_s },
            { u"Beschreibung"_s, u"Leben"_s }, { u"Zusatzprovision"_s, 1 }, { u"Neugeschaeft"_s, false } };
        // Replaces the value of keys that both maps have, so the caller's value wins.
        alle.insert(werte);
        QStringList spalten;
        QStringList platzhalter;
        // Columns and placeholders come from the same walk over the sorted map and therefore stay
        // in step.
        for (auto it = alle.cbegin(); it != alle.cend(); ++it) {
            spalten << it.key();
            platzhalter << u":"_s + it.key();
        }
        db().exec(
            u"INSERT INTO abschl (%1) VALUES (%2)"_s.arg(spalten.join(u", "_s), platzhalter.join(u", "_s)),
            alle);
    }

    // The day matters for the monthly statistic, which ends at 00:00 of 20 March; the contracts of
    // that test lie on both sides of it.
    FesteUhr uhr { QDateTime(QDate(2026, 3, 20), QTime(9, 0)) };
    Datenmodul modul;
    RecordingMessageSink meldungen;
    ScopedMessageSink sink { meldungen };
};

// Month comes before day and the year is always 2026: am(3, 31, 23, 59) is the last minute of
// March.
QDateTime am(int monat, int tag, int stunde = 0, int minute = 0)
{
    return QDateTime(QDate(2026, monat, tag), QTime(stunde, minute));
}

// Does nothing unless KALVERO_SCREENSHOTS names a folder. A failed save is recorded as a test
// failure, yet the calling test continues, since QVERIFY leaves only this function.
void auswertungsbild(QWidget &fenster, const QString &name)
{
    const QString ordner = qEnvironmentVariable("KALVERO_SCREENSHOTS");
    if (!ordner.isEmpty())
        QVERIFY(fenster.grab().save(ordner + u'/' + name + u".png"_s));
}

QString fusswert(const QList<auswertungen::Fusswert> &fuss, const QString &spalte)
{
    for (const auto &wert : fuss)
        if (wert.spalte == spalte)
            return wert.text;
    // A text that no footer shows, so that a missing column appears by itself in the failed
    // comparison instead of looking like an empty value.
    return u"(keine Spalte)"_s;
}

// A row of a result as text, numbers to six decimals, so that the window's rows and the plain
// statements' rows compare whatever type each engine hands over.
QString zeilentext(const QStringList &spalten, const std::function<QVariant(const QString &)> &wert)
{
    // Empty values become "-", which keeps them apart from 0.000000. A count that arrives as the
    // integer 3 from one side and as 3.0 from the other becomes 3.000000 in both.
    QStringList teile;
    for (const QString &spalte : spalten) {
        const QVariant v = wert(spalte);
        bool zahl = false;
        const double d = v.toDouble(&zahl);
        teile << (v.isNull()                               ? u"-"_s
                : zahl && v.typeId() != QMetaType::QString ? QString::number(d, 'f', 6)
                                                           : v.toString());
    }
    return teile.join(u'|');
}

// Walks the dataset to its end, so its current row is another one afterwards. The rows are sorted
// as text because only their content is compared, not their order.
QStringList zeilenDerMenge(Dataset &menge, const QStringList &spalten)
{
    QStringList zeilen;
    for (menge.first(); !menge.eof(); menge.next())
        zeilen << zeilentext(spalten, [&](const QString &s) { return menge.value(s); });
    std::sort(zeilen.begin(), zeilen.end());
    return zeilen;
}

QStringList zeilenDerAbfrage(kalvero::db::Connection &db, const QString &sql,
    const auswertungen::Grenzen &grenzen, const QStringList &spalten)
{
    // Both limits are bound, so sql has to use :PVON and :PBIS. The values are then fetched by
    // name, which means the statement's aliases must match the names in spalten.
    QSqlQuery q = db.exec(sql, { { u"PVON"_s, grenzen.von }, { u"PBIS"_s, grenzen.bis } });
    QStringList zeilen;
    while (q.next())
        zeilen << zeilentext(spalten, [&](const QString &s) { return q.value(s); });
    std::sort(zeilen.begin(), zeilen.end());
    return zeilen;
}

// The plan the engine makes for sql, one line per step; on PostgreSQL with sequential scans off,
// since a table of a few rows is read whole whatever indexes it has.
QString plan(kalvero::db::Connection &db, QString sql, const QVariantMap &werte)
{
    QStringList namen = werte.keys();
    // Longer names first, so that :PBIS is not taken for a prefix of another (PostgreSQL prepares no
    // EXPLAIN, so the values are written in).
    std::sort(
        namen.begin(), namen.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    // sql is the function's own copy and can be changed. Names that a statement does not contain
    // are simply not found, so one map can serve statements with different placeholders.
    for (const QString &name : namen)
        sql.replace(u':' + name, u"'"_s + werte.value(name).toString() + u"'"_s);
    // sqldb() is true on PostgreSQL. The setting only makes sequential scans look expensive: where
    // no index fits, the plan still shows one, which is what the callers look for. It holds for
    // the whole session and is therefore reset below.
    if (db.sqldb())
        db.exec(u"SET enable_seqscan = off"_s);
    QSqlQuery q = db.exec(db.pick(u"EXPLAIN QUERY PLAN "_s, u"EXPLAIN "_s) + sql);
    QStringList zeilen;
    // SQLite describes a step in the fourth column of EXPLAIN QUERY PLAN; PostgreSQL returns a
    // single column of text.
    while (q.next())
        zeilen << q.value(db.sqldb() ? 0 : 3).toString();
    if (db.sqldb())
        db.exec(u"RESET enable_seqscan"_s);
    // In lower case, so the texts searched for in the plan must be written in lower case too.
    return zeilen.join(u'\n').toLower();
}

} // namespace

// Each test builds its own Auswertungsdaten, so contracts, periods and recorded messages start
// anew for every data row.
class TestAuswertungen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // The sums of March on both engines: "nur Zusatzprovision" adds its money and AnzahlNG but not
    // Anzahl; an empty new-business flag is no new business; 23:59 on the last day falls out,
    // 00:00 on the first day counts; a contract without contact counts in the sums but is missing
    // from the contract list and the office sums.
    void summenDesZeitraums_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void summenDesZeitraums()
    {
        KALVERO_ENGINE_ROW();
        Auswertungsdaten d(postgres);
        // First moment of the period, new business: counts in every sum.
        d.vertrag({ { u"Datum"_s, am(3, 1) }, { u"UmsatzEuro"_s, 1000.0 }, { u"ProvEuro"_s, 100.0 },
            { u"Neugeschaeft"_s, true }, { u"Bewertung"_s, 10.0 } });
        // Zusatzprovision 0 is the "nur Zusatzprovision" case: its 50 go into the commission and
        // it counts in AnzahlNG, but not in Anzahl.
        d.vertrag({ { u"Datum"_s, am(3, 15, 12) }, { u"UmsatzEuro"_s, 0.0 }, { u"ProvEuro"_s, 50.0 },
            { u"Neugeschaeft"_s, true }, { u"Zusatzprovision"_s, 0 } });
        d.vertrag({ { u"Datum"_s, am(3, 20) }, { u"UmsatzEuro"_s, 500.0 }, { u"ProvEuro"_s, 25.0 },
            { u"Neugeschaeft"_s, QVariant() } });
        d.vertrag({ { u"Datum"_s, am(3, 31, 23, 59) }, { u"UmsatzEuro"_s, 7777.0 } });
        d.vertrag({ { u"Datum"_s, am(2, 28, 23, 59) }, { u"UmsatzEuro"_s, 8888.0 } });
        // No contact 99 exists, and this is the one contract here with a contract date, which lies
        // in April. The switch of the base date below depends on that.
        d.vertrag({ { u"Datum"_s, am(3, 10) }, { u"Referenz"_s, 99.0 }, { u"UmsatzEuro"_s, 200.0 },
            { u"Vertragsdatum"_s, am(4, 1) } });
        // Sets the flag to NULL in the table itself, for the contract of 20 March, the only one
        // with this turnover.
        d.db().exec(u"UPDATE abschl SET Neugeschaeft = NULL WHERE UmsatzEuro = 500"_s);

        TAuswertungen fenster;
        fenster.show();
        Dataset &summe = *d.modul.dm.tablequAbschlussSumme;
        // Anzahl counts the contracts of 1000, 500 and 200. Umsatz is 1000 + 0 + 500 + 200 = 1700,
        // and Provision is 100 + 50 + 25 = 175.
        QCOMPARE(summe.value(u"Anzahl"_s).toDouble(), 3.0);
        QCOMPARE(summe.value(u"Umsatz"_s).toDouble(), 1700.0);
        QCOMPARE(summe.value(u"Provision"_s).toDouble(), 175.0);
        QCOMPARE(summe.value(u"AnzahlNG"_s).toDouble(), 2.0);
        QCOMPARE(summe.value(u"UmsatzNG"_s).toDouble(), 1000.0);
        QCOMPARE(summe.value(u"ProvisionNG"_s).toDouble(), 150.0);
        // The list needs a contact, so it has the contracts of 1, 15 and 20 March; the 200 of the
        // contract without contact are also missing from the office sum of 1500.
        QCOMPARE(d.modul.dm.tablequAbschluss->recordCount(), 3);
        QCOMPARE(d.modul.dm.tablequabschlG->recordCount(), 1);
        QCOMPARE(d.modul.dm.tablequabschlG->value(u"Umsatz"_s).toDouble(), 1500.0);
        const auto fuss = auswertungen::gruppenfuss(summe);
        QCOMPARE(fusswert(fuss, u"Umsatz"_s), u"1.700,00 €"_s);
        // 175 / 1700 is 10.29 % and 1000 / 1700 is 58.82 %, both taken from the unrounded sums.
        QCOMPARE(fusswert(fuss, u"Ratio"_s), u"10,29 %"_s);
        QCOMPARE(fusswert(fuss, u"AnteilNG"_s), u"58,82 %"_s);
        QCOMPARE(fusswert(fuss, u"Anzahl"_s), u"3"_s);
        QVERIFY(fenster.gruppenfuss()->text().startsWith(u"Gesamt:    Anzahl: 3    Umsatz: 1.700,00 €"_s));
        auswertungsbild(fenster, u"auswertungen_statistik"_s);

        // Every report of the report box lays out from the window's datasets.
        d.modul.dm.tablesysdat->open();
        // The reports find their sources by the objectName of these datasets. One missing here
        // would cause a warning, berichtstext would return an empty string and the report would
        // fail.
        const QList<Dataset *> plaetze { d.modul.dm.tablesysdat, d.modul.dm.tablequAbschluss,
            d.modul.dm.tablequabschlG, d.modul.dm.tableabschlgruppiertPSchl, fenster.queryMAVertrieb() };
        for (const QString &bericht : berichtsnamen::auswertungsberichte())
            QVERIFY2(!berichtstext(bericht, plaetze).isEmpty(), qPrintable(bericht));
        QVERIFY(berichtstext(u"Statistik"_s, plaetze).contains(u"3 Geschäfte"_s));
        QVERIFY(berichtstext(u"SummenProduktschluessel"_s, plaetze).contains(u"1.700,00 €"_s));

        // The contract date as base: the contact-less contract moves to April.
        fenster.basiswahl()->button(1)->click();
        // No contract has a contract date in March, and a sum over no rows may arrive empty or as
        // 0; both are accepted.
        QCOMPARE(summe.value(u"Umsatz"_s).isNull() || summe.value(u"Umsatz"_s).toDouble() == 0, true);
        // The year takes in 1 April, so the one contract with a contract date appears with its
        // 200. The chosen period is also stored in sysdat, as the next check shows.
        fenster.zeitraumwahl()->button(int(auswertungen::Zeitraumwahl::Jahr))->click();
        QCOMPARE(summe.value(u"Umsatz"_s).toDouble(), 200.0);
        QCOMPARE(d.db().scalar(u"SELECT FilterStatistikStart FROM sysdat"_s).toDateTime().date(),
            QDate(2026, 1, 1));
    }

    // The window's sums come from one pass into a temporary table and the office sums and counts
    // from statements of their own; each must give exactly the rows the plain statements over the
    // contracts give: every period choice and both base dates, contracts with and without contact,
    // office, staff member or new-business flag, "nur Zusatzprovision", and one outside every
    // period but "alle Geschäfte".
    void gleicheErgebnisseWieEinzelabfragen_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<int>("basis");
        QTest::addColumn<int>("wahl");
        for (const bool postgres : { false, true })
            for (const int basis : { 0, 1 })
                for (const auto wahl : { auswertungen::Zeitraumwahl::Monat, auswertungen::Zeitraumwahl::Jahr,
                         auswertungen::Zeitraumwahl::AlleGeschaefte })
                    QTest::addRow("%s, %s, %s", postgres ? "postgres" : "sqlite",
                        basis == 0 ? "Statistikdatum" : "Vertragsdatum",
                        wahl == auswertungen::Zeitraumwahl::Monat      ? "Monat"
                            : wahl == auswertungen::Zeitraumwahl::Jahr ? "Jahr"
                                                                       : "alle Geschäfte")
                        << postgres << basis << int(wahl);
    }
    void gleicheErgebnisseWieEinzelabfragen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(int, basis);
        QFETCH(int, wahl);
        Auswertungsdaten d(postgres);
        // A contact without an office, so the office sums get a group whose office is empty.
        d.db().exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname) VALUES (3, 'Ähren', 'Eva')"_s);
        const QString schluessel[] { u"LV"_s, u"BSV"_s, u"FONDS"_s, u"KFZ"_s };
        const QString gruppen[] { u"Vorsorge"_s, u"Bausparen"_s, u"Wertpapiere"_s };
        // The remainders by 3, 4, 5, 6 and 7 mix the properties, so groups, contacts, flags and
        // months meet in many combinations. Contract 0, for example, is dated 1 January 2026 at
        // 23:00 but has the contract date 22 December 2025: it is in the year by one base and
        // outside it by the other.
        for (int i = 0; i < 24; ++i) {
            const QDateTime datum(
                QDate(2026, 1 + i % 6, 1 + i % 28), QTime(i % 3 == 0 ? 23 : 0, i % 2 ? 59 : 0));
            d.vertrag({ { u"Referenz"_s, double(1 + i % 4) }, // 4: no contact
                { u"Datum"_s, datum }, { u"Vertragsdatum"_s, datum.addDays(i % 5 * 7 - 10) },
                { u"Produktschluessel"_s, schluessel[i % 4] },
                { u"Beschreibung"_s, u"Produkt %1"_s.arg(i % 4) }, { u"Produktgruppe"_s, double(1 + i % 3) },
                { u"PGText"_s, gruppen[i % 3] }, { u"UmsatzEuro"_s, 1000.0 + i * 12.34 },
                { u"ProvEuro"_s, 25.5 + i }, { u"Bewertung"_s, double(i % 7) },
                { u"Neugeschaeft"_s, i % 3 == 1 }, { u"Zusatzprovision"_s, i % 5 == 0 ? 0 : 1 },
                { u"AbschlussMitarbeit"_s,
                    i % 4 == 1       ? u"Berger"_s
                        : i % 4 == 2 ? QString()
                                     : u"Öztürk"_s } });
        }
        // Only the choice "alle Geschäfte" reaches back to 2019.
        d.vertrag({ { u"Datum"_s, mitternacht(2019, 5, 5) }, { u"Vertragsdatum"_s, mitternacht(2019, 5, 1) },
            { u"UmsatzEuro"_s, 5.0 }, { u"AbschlussMitarbeit"_s, u"Berger"_s } });
        // The turnover is 1000 + i * 12.34, so this hits the contracts 17 (1209.78) and 18
        // (1222.12), whose new-business flag becomes empty.
        d.db().exec(u"UPDATE abschl SET Neugeschaeft = NULL WHERE UmsatzEuro > 1200 AND UmsatzEuro < 1230"_s);
        d.db().exec(u"UPDATE stamm SET Geschaeftsstelle = 'Süd' WHERE Referenz = 2"_s);

        TAuswertungen fenster;
        fenster.show();
        fenster.basiswahl()->button(basis)->click();
        fenster.zeitraumwahl()->button(wahl)->click();
        const auswertungen::Basis b = auswertungen::Basis(basis);
        const QString spalte = auswertungen::basisspalte(b);
        // The expected dates are written out here rather than read from the window, so a wrong
        // period in the window shows up as a difference. The month and the year repeat what the
        // fixture put into sysdat.
        const QDate erster = wahl == int(auswertungen::Zeitraumwahl::Monat) ? QDate(2026, 3, 1)
            : wahl == int(auswertungen::Zeitraumwahl::Jahr)                 ? QDate(2026, 1, 1)
                                                                            : QDate(1950, 1, 1);
        const QDate letzter = wahl == int(auswertungen::Zeitraumwahl::Monat) ? QDate(2026, 3, 31)
            : wahl == int(auswertungen::Zeitraumwahl::Jahr)                  ? QDate(2026, 12, 31)
                                                                             : QDate(2050, 12, 31);
        const auswertungen::Grenzen grenzen = auswertungen::periodengrenzen(erster, letzter);
        const QString zeitraum = u" WHERE a.%1 >= :PVON AND a.%1 <= :PBIS"_s.arg(spalte);
        // The inner join drops contracts whose number has no contact; statements that must count
        // those use abschl alone.
        const QString mitKontakt
            = u" FROM abschl a INNER JOIN stamm s ON s.Referenz = a.Referenz"_s + zeitraum;
        // The sums by product key have no AnzahlNG, which is why there are two column lists. They
        // match the argument of auswertungssummen in the statements below.
        const QStringList summen { u"Anzahl"_s, u"Umsatz"_s, u"Provision"_s, u"Bewertungszahl"_s,
            u"UmsatzNG"_s, u"ProvisionNG"_s, u"BewertungNG"_s };
        const QStringList mitNG = summen + QStringList { u"AnzahlNG"_s };
        TDM2 &dm = d.modul.dm;
        // Each entry pairs a dataset of the data module with the plain statement that has to give
        // the same rows, and the columns to compare.
        const struct
        {
            Dataset *menge;
            QString sql;
            QStringList spalten;
        } vergleiche[] {
            { dm.tablequAbschlussSumme,
                u"SELECT "_s + TDM2::auswertungssummen(true) + u" FROM abschl a"_s + zeitraum, mitNG },
            { dm.tablequabschlussgruppiert,
                u"SELECT a.Produktgruppe, a.PGText AS Gruppe, "_s + TDM2::auswertungssummen(true)
                    + u" FROM abschl a"_s + zeitraum + u" GROUP BY a.Produktgruppe, a.PGText"_s,
                QStringList { u"Produktgruppe"_s, u"Gruppe"_s } + mitNG },
            { dm.tableabschlgruppiertPSchl,
                u"SELECT a.Produktschluessel, a.Beschreibung, "_s + TDM2::auswertungssummen(false)
                    + u" FROM abschl a"_s + zeitraum + u" GROUP BY a.Produktschluessel, a.Beschreibung"_s,
                QStringList { u"Produktschluessel"_s, u"Beschreibung"_s } + summen },
            { dm.tablequabschlG,
                u"SELECT s.Geschaeftsstelle, a.Produktgruppe, a.PGText AS Gruppe, "_s
                    + TDM2::auswertungssummen(true) + mitKontakt
                    + u" GROUP BY s.Geschaeftsstelle, a.Produktgruppe, a.PGText"_s,
                QStringList { u"Geschaeftsstelle"_s, u"Produktgruppe"_s, u"Gruppe"_s } + mitNG },
        };
        for (const auto &v : vergleiche) {
            const QStringList erwartet = zeilenDerAbfrage(d.db(), v.sql, grenzen, v.spalten);
            // Two empty results would be equal as well, so the plain statement must give at least
            // one row.
            QVERIFY2(!erwartet.isEmpty(), qPrintable(v.menge->objectName()));
            QCOMPARE(zeilenDerMenge(*v.menge, v.spalten), erwartet);
        }
        // For lists a count is compared with the plain statement's: the contract list needs a
        // contact, the staff list does not.
        QCOMPARE(dm.tablequAbschluss->recordCount(),
            d.db()
                .scalar(u"SELECT COUNT(*)"_s + mitKontakt,
                    { { u"PVON"_s, grenzen.von }, { u"PBIS"_s, grenzen.bis } })
                .toInt());
        // The condition also drops contracts whose staff member is NULL, because a comparison with
        // NULL is never true in SQL.
        QCOMPARE(fenster.queryMAVertrieb()->recordCount(),
            d.db()
                .scalar(u"SELECT COUNT(*) FROM abschl a"_s + zeitraum + u" AND a.AbschlussMitarbeit <> ''"_s,
                    { { u"PVON"_s, grenzen.von }, { u"PBIS"_s, grenzen.bis } })
                .toInt());
        // The staff list in the staff member's German order (Öztürk after Berger), then the date.
        Dataset &mitarbeit = *fenster.queryMAVertrieb();
        QStringList folge;
        for (mitarbeit.first(); !mitarbeit.eof(); mitarbeit.next())
            folge << mitarbeit.value(u"AbschlussMitarbeit"_s).toString();
        // is_sorted compares code units, which puts Ö behind Z. For Berger and Öztürk that agrees
        // with the German order; a further name such as Zeller in the test data would need another
        // comparison.
        QVERIFY(std::is_sorted(folge.begin(), folge.end()));
    }

    // The office sums add empty values as SQL's SUM does: a sum whose values are all empty stays
    // empty, one with some adds the others; a new-business contract without turnover leaves its
    // new-business turnover empty, an old one adds 0; an empty office, group or group text is a
    // group of its own.
    void stellensummenMitLeerenWerten_data()
    {
        QTest::addColumn<bool>("postgres");
        // Both lists are read with the same index, so they need the same length.
        QTest::addColumn<QVariantList>("umsaetze"); // one contract each; invalid: empty
        QTest::addColumn<QVariantList>("neugeschaeft");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s, all empty", engine)
                << postgres << QVariantList { QVariant(), QVariant() } << QVariantList { true, false };
            // The turnover of each office is 10.5 + 2.25 = 12.75: the empty value neither counts
            // as a number nor empties the sum.
            QTest::addRow("%s, some empty", engine)
                << postgres << QVariantList { QVariant(), 10.5, 2.25 } << QVariantList { true, true, false };
            QTest::addRow("%s, new business empty", engine)
                << postgres << QVariantList { 7.0, QVariant() } << QVariantList { QVariant(), true };
        }
    }
    void stellensummenMitLeerenWerten()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QVariantList, umsaetze);
        QFETCH(QVariantList, neugeschaeft);
        Auswertungsdaten d(postgres);
        d.db().exec(u"INSERT INTO stamm (Referenz, Nachname) VALUES (3, 'Ohne Stelle')"_s);
        // Each contact gets the same contracts, but contact 2 without a product group and contact
        // 3 without a group text. As contact 3 also has no office, each of the three key columns
        // is empty somewhere.
        for (const double referenz : { 1.0, 2.0, 3.0 })
            for (qsizetype i = 0; i < umsaetze.size(); ++i)
                d.vertrag({ { u"Referenz"_s, referenz }, { u"Datum"_s, am(3, 1 + int(i)) },
                    { u"UmsatzEuro"_s, umsaetze.at(i) }, { u"ProvEuro"_s, umsaetze.at(i) },
                    { u"Bewertung"_s, QVariant() }, { u"Neugeschaeft"_s, neugeschaeft.at(i) },
                    { u"Produktgruppe"_s, referenz == 2 ? QVariant() : QVariant(1.0) },
                    { u"PGText"_s, referenz == 3 ? QVariant() : QVariant(u"Vorsorge"_s) } });

        TAuswertungen fenster;
        fenster.show();
        fenster.zeitraumwahl()->button(int(auswertungen::Zeitraumwahl::Monat))->click();
        const QStringList spalten { u"Geschaeftsstelle"_s, u"Produktgruppe"_s, u"Gruppe"_s, u"Anzahl"_s,
            u"Umsatz"_s, u"Provision"_s, u"Bewertungszahl"_s, u"AnzahlNG"_s, u"UmsatzNG"_s, u"ProvisionNG"_s,
            u"BewertungNG"_s };
        // GROUP BY puts NULLs into one group instead of dropping them, and that is the behaviour
        // the window's office sums have to match.
        const QStringList erwartet = zeilenDerAbfrage(d.db(),
            u"SELECT s.Geschaeftsstelle, a.Produktgruppe, a.PGText AS Gruppe, "_s + TDM2::auswertungssummen(true)
                + u" FROM abschl a INNER JOIN stamm s ON s.Referenz = a.Referenz WHERE a.Datum >= :PVON"
                  " AND a.Datum <= :PBIS GROUP BY s.Geschaeftsstelle, a.Produktgruppe, a.PGText"_s,
            auswertungen::periodengrenzen(QDate(2026, 3, 1), QDate(2026, 3, 31)), spalten);
        // One group per contact: Nord with both group values, Süd without the group number, and
        // the empty office without the text. Fewer rows would mean that an empty key was dropped
        // or merged.
        QCOMPARE(erwartet.size(), 3);
        QCOMPARE(zeilenDerMenge(*d.modul.dm.tablequabschlG, spalten), erwartet);
        fenster.seiten()->setCurrentIndex(1);
        auswertungsbild(fenster, u"auswertungen_stellen"_s);
    }

    // Each statement of the evaluations reads the index that serves it, never every contract row
    // nor a sort of every contract (SQLite), or an index range of the period (PostgreSQL).
    void statementsLesenIhrenIndex_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<int>("basis");
        for (const bool postgres : { false, true })
            for (const int basis : { 0, 1 })
                QTest::addRow("%s, %s", postgres ? "postgres" : "sqlite",
                    basis == 0 ? "Statistikdatum" : "Vertragsdatum")
                    << postgres << basis;
    }
    void statementsLesenIhrenIndex()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(int, basis);
        namespace db = kalvero::db;
        Auswertungsdaten d(postgres);
        // All contracts belong to contact 1 and spread over the twelve months; every third has an
        // empty staff member, which the staff list leaves out.
        for (int i = 0; i < 40; ++i)
            d.vertrag({ { u"Datum"_s, am(1 + i % 12, 1 + i % 28) }, { u"Vertragsdatum"_s, am(1 + i % 12, 2) },
                { u"UmsatzEuro"_s, 10.0 * i },
                { u"AbschlussMitarbeit"_s, i % 3 ? u"Berger"_s : QString() } });
        // Gives the planner current statistics and marks the pages as visible to all, which
        // index-only scans depend on. PostgreSQL refuses VACUUM inside a transaction, so it runs
        // on its own.
        if (postgres)
            d.db().exec(u"VACUUM ANALYZE abschl"_s);
        const auto b = auswertungen::Basis(basis);
        // In lower case, like the text that plan() returns.
        const QString datumsindex = basis == 0 ? u"ix_abschl_statistikdatum"_s : u"ix_abschl_vertragsdatum"_s;
        // Days without a time: a colon in the text would have the statement prepared.
        const QVariantMap zeitraum { { u"PVON"_s, u"2026-01-01"_s }, { u"PBIS"_s, u"2026-12-31"_s },
            { u"von"_s, u"2026-01-01"_s }, { u"bis"_s, u"2026-06-30"_s } };
        // The orders the contract list and the staff list read their pages in.
        const QString listenordnung = db::orderByClause(
            db::germanOrder({ { basis == 0 ? u"Statistikdatum"_s : u"Vertragsdatum"_s, false, false },
                                { u"Nummer"_s, false, true } },
                d.db()),
            d.db());
        const QString mitarbeitordnung = db::orderByClause(
            db::germanOrder({ { u"AbschlussMitarbeit"_s, false, false, db::OrderTerm::Form::GermanText },
                                { u"Statistikdatum"_s, false, false }, { u"Nummer"_s, false, true } },
                d.db()),
            d.db());
        // Rebuilds how a page of 200 rows is read: the dataset's statement without its own ORDER
        // BY becomes a subquery, and the order is added outside. The order clause follows the
        // alias directly, so it has to begin with a blank.
        const QString liste = u"SELECT * FROM (%1) kalvero_q%2 LIMIT 200"_s.arg(
            auswertungen::mitBasis(d.modul.dm.tablequAbschluss->sql().section(u" ORDER BY "_s, 0, 0), b),
            listenordnung);
        const QString mitarbeit = u"SELECT * FROM (%1) kalvero_q%2 LIMIT 200"_s.arg(
            auswertungen::mitarbeitSql(postgres, b), mitarbeitordnung);
        if (!postgres) {
            // SQLite reports a sort as the use of a temp b-tree. Without one, the rows already
            // come from the index in the order asked for.
            const auto ohneSortierung = [](const QString &p) { return !p.contains(u"temp b-tree"_s); };
            const QString g = plan(d.db(), auswertungen::grundlageSql(b), zeitraum);
            // "Covering" means that the index holds every column needed and the contract rows
            // themselves are not read.
            QVERIFY2(
                g.contains(u"covering index ix_abschl_auswertung"_s) && ohneSortierung(g), qPrintable(g));
            const QString m = plan(d.db(), auswertungen::monatsSql(false), zeitraum);
            // Only the index is demanded here; a sort for the months is allowed.
            QVERIFY2(m.contains(u"scan abschl using covering index ix_abschl_auswertung"_s), qPrintable(m));
            // The contacts from an index (for the offices, the one that holds them), each one's
            // contracts from IX_abschl_Kontakt: no row of either table is read.
            const QString st = plan(d.db(), auswertungen::stellenQuelleSql(b), zeitraum);
            QVERIFY2(st.contains(u"scan s using covering index ix_stamm_geschaeftsstelle"_s)
                    && st.contains(u"search a using covering index ix_abschl_kontakt"_s),
                qPrintable(st));
            const QString l = plan(d.db(), liste, zeitraum);
            QVERIFY2(l.contains(datumsindex) && ohneSortierung(l), qPrintable(l));
            const QString a = plan(d.db(), mitarbeit, zeitraum);
            QVERIFY2(a.contains(u"ix_abschl_mitarbeit"_s) && ohneSortierung(a), qPrintable(a));
        } else {
            // The one pass as the evaluation runs it, with the period written in and, for a year,
            // without parallel workers: the period's range of the date index, no sort of its contracts.
            const auto grenzen = auswertungen::periodengrenzen(QDate(2026, 1, 1), QDate(2026, 12, 31));
            // The setting used below stands for what the evaluation does with a whole year, so it
            // is first made sure that the year is such a period.
            QVERIFY(auswertungen::ohneParallelleser(grenzen));
            QString p;
            // SET LOCAL ends with the transaction, so the plan has to be made inside the same one,
            // and the session keeps its setting for the statements that follow. The period is
            // already written into the statement, hence the empty map.
            d.db().transaction([&] {
                d.db().exec(u"SET LOCAL max_parallel_workers_per_gather = 0"_s);
                p = plan(d.db(), auswertungen::einDurchgangSql(b, grenzen), {});
            });
            // "gather" is the step that collects the rows of parallel workers; if it appeared, the
            // setting would have had no effect.
            QVERIFY2(p.contains(datumsindex) && !p.contains(u"seq scan on abschl"_s) && !p.contains(u"sort"_s)
                    && !p.contains(u"gather"_s),
                qPrintable(p));
            const QString m = plan(d.db(), auswertungen::monatsSql(true), zeitraum);
            QVERIFY2(m.contains(u"ix_abschl_statistikdatum"_s), qPrintable(m));
            const QString l = plan(d.db(), liste, zeitraum);
            QVERIFY2(l.contains(datumsindex) && !l.contains(u"sort"_s), qPrintable(l));
            const QString a = plan(d.db(), mitarbeit, zeitraum);
            // PostgreSQL prints a step followed by two blanks and its costs in brackets, so this
            // matches a real sort step and not the word elsewhere in the plan.
            QVERIFY2(a.contains(u"ix_abschl_mitarbeit"_s) && !a.contains(u"sort  ("_s), qPrintable(a));
        }
    }

    // Showing the window writes nothing into the contracts: unrounded amounts, an empty
    // difference and a group the catalogue spells otherwise stay as they are. The product's
    // save carries its group into its contracts.
    void zeigenAendertKeineVertraege_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void zeigenAendertKeineVertraege()
    {
        KALVERO_ENGINE_ROW();
        Auswertungsdaten d(postgres);
        // The catalogue differs from the contract in description, group and formula, so anything
        // copied over while the window is shown would be noticed.
        d.db().exec(u"INSERT INTO PRODUKT (Institut, Produktschluessel, Beschreibung, Produktgruppe, PGText,"
                    " Berechnungsformel) VALUES ('DB', 'LV', 'Neu', 2, 'Wertpapiere/OBB', 1010)"_s);
        // 100.005 would change if it were rounded to cents, and DifferenzEUR is not given and
        // stays empty. The contract keeps the formula 1020 against the product's 1010.
        d.vertrag({ { u"Datum"_s, am(3, 2) }, { u"UmsatzEuro"_s, 100.005 }, { u"ProvEuro"_s, 3.0 },
            { u"Institut"_s, u"DB"_s }, { u"Berechnungsformel"_s, 1020 } });
        // Reads the single contract afresh from the table at each call, past the datasets, so it
        // shows what is stored and not what a window holds.
        const auto zeile = [&] {
            QSqlQuery q = d.db().exec(
                u"SELECT UmsatzEuro, DifferenzEUR, PGText, Berechnungsformel, Beschreibung FROM abschl"_s);
            q.next();
            return QVariantList { q.value(0), q.value(1), q.value(2), q.value(3), q.value(4) };
        };
        const QVariantList vorher = zeile();
        TAuswertungen fenster;
        fenster.show();
        QCOMPARE(zeile(), vorher);
        QVERIFY(vorher.at(1).isNull());
        QCOMPARE(vorher.at(2).toString(), u"Vorsorge"_s);

        // Saving the product carries its group and description into its contracts, not its formula.
        Dataset &produkte = *d.modul.dm.tablepschl;
        // The product has to be found and put into edit mode before setValue, and post writes it.
        // Only the description is changed here, yet the group of the catalogue must reach the
        // contract too.
        produkte.open();
        QVERIFY(produkte.locate(u"Produktschluessel"_s, u"LV"_s));
        produkte.edit();
        produkte.setValue(u"Beschreibung"_s, u"Leben neu"_s);
        produkte.post();
        const QVariantList nachher = zeile();
        QCOMPARE(nachher.at(2).toString(), u"Wertpapiere/OBB"_s);
        QCOMPARE(nachher.at(4).toString(), u"Leben neu"_s);
        QCOMPARE(nachher.at(3).toInt(), 1020);
        QCOMPARE(nachher.at(0), vorher.at(0));
    }

    // A preset row of the period table goes into the settings and the evaluation follows it.
    void voreinstellung()
    {
        Auswertungsdaten d(false);
        d.db().exec(u"INSERT INTO JAHRDAT (Referenz, DatumMonatBeginn, DatumMonatEnde, DatumJahrBeginn,"
                    " DatumJahrEnde) VALUES (1, :a, :b, :c, :d)"_s,
            { { u"a"_s, am(2, 1) }, { u"b"_s, am(2, 28) }, { u"c"_s, am(1, 1) }, { u"d"_s, am(12, 31) } });
        // 23:58 on the last day still counts, while summenDesZeitraums shows that 23:59 does not.
        // The upper limit of the period lies between the two, although the preset gives 28
        // February at 00:00.
        d.vertrag({ { u"Datum"_s, am(2, 28, 23, 58) }, { u"UmsatzEuro"_s, 42.0 } });
        TAuswertungen fenster;
        fenster.show();
        QCOMPARE(fenster.voreinstellung()->count(), 1);
        // Takes the first preset, February 2026, in place of the March that the fixture had set.
        // Sum, date field and sysdat must all follow.
        fenster.voreinstellungUebernehmen(0);
        QCOMPARE(d.modul.dm.tablequAbschlussSumme->value(u"Umsatz"_s).toDouble(), 42.0);
        QCOMPARE(fenster.sysdatDatum(u"DatumEndelfdMonat"_s)->date(), QDate(2026, 2, 28));
        QCOMPARE(d.db().scalar(u"SELECT DatumBeginnlfdMonat FROM sysdat"_s).toDateTime().date(),
            QDate(2026, 2, 1));
    }

    // The monthly statistic counts every row with a date (also "nur Zusatzprovision"); its last
    // day ends at midnight. Its page swaps the top panel for its own.
    void monatsstatistik_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void monatsstatistik()
    {
        KALVERO_ENGINE_ROW();
        Auswertungsdaten d(postgres);
        // January has 100 + 50 = 150 from two contracts. The second is "nur Zusatzprovision" and
        // still raises Anzahl here, unlike in the sums of the period.
        d.vertrag({ { u"Datum"_s, am(1, 5) }, { u"UmsatzEuro"_s, 100.0 } });
        d.vertrag({ { u"Datum"_s, am(1, 6) }, { u"UmsatzEuro"_s, 50.0 }, { u"Zusatzprovision"_s, 0 } });
        d.vertrag({ { u"Datum"_s, am(3, 20) }, { u"UmsatzEuro"_s, 10.0 }, { u"PGText"_s, u"Baufi"_s },
            { u"Produktgruppe"_s, 5.0 } });
        // Eight hours after the limit on the same day: left out, although it lies before the fixed
        // clock's 09:00. Counted, it would raise March from 10 to 1009.
        d.vertrag({ { u"Datum"_s, am(3, 20, 8) }, { u"UmsatzEuro"_s, 999.0 } });
        TAuswertungen fenster;
        fenster.show();
        fenster.seiten()->setCurrentIndex(TAuswertungen::Monatlich);
        // isHidden asks whether the panel itself was hidden, whatever the state of the window
        // around it.
        QVERIFY(fenster.obereLeiste()->isHidden());
        QVERIFY(!fenster.monatsleiste()->isHidden());
        Dataset &monate = *fenster.queryMTSummen();
        QCOMPARE(monate.recordCount(), 2);
        monate.first();
        QCOMPARE(monate.value(u"Monat"_s).toInt(), 1);
        QCOMPARE(monate.value(u"Anzahl"_s).toDouble(), 2.0);
        QCOMPARE(monate.value(u"Umsatz"_s).toDouble(), 150.0);
        monate.last();
        QCOMPARE(monate.value(u"Monat"_s).toInt(), 3);
        QCOMPARE(monate.value(u"Umsatz"_s).toDouble(), 10.0);
        auswertungsbild(fenster, u"auswertungen_monatlich"_s);
        d.modul.dm.tablesysdat->open();
        const QString text = berichtstext(
            berichtsnamen::matrixMonatssummen, { d.modul.dm.tablesysdat, fenster.queryMTSummen() });
        QVERIFY(text.contains(u"1/2026"_s));
        // The report adds up both months, 150 + 10.
        QVERIFY(text.contains(u"160,00 €"_s));
    }

    // Small slices fold into "Andere", put last; values that a pie cannot show are left out.
    void tortenstuecke()
    {
        // The values other than -5 add up to 100, so the limit of 3 reads the same as a share or
        // as an amount. C and D fall below it and become 1 + 1.5 = 2.5; E is dropped, and the
        // others follow by size.
        const auto stuecke = diagramm::tortenstuecke({ { u"A"_s, 10 }, { u"B"_s, 80 }, { u"C"_s, 1 },
                                                         { u"D"_s, 1.5 }, { u"E"_s, -5 }, { u"F"_s, 7.5 } },
            3, u"Andere"_s);
        QStringList namen;
        for (const auto &s : stuecke)
            namen << s.name + u'=' + QString::number(s.wert);
        QCOMPARE(namen, (QStringList { u"B=80"_s, u"A=10"_s, u"F=7.5"_s, u"Andere=2.5"_s }));
        // With nothing above 0 there is no slice at all, not even "Andere".
        QVERIFY(diagramm::tortenstuecke({ { u"A"_s, 0 } }, 3, u"Andere"_s).isEmpty());
    }

    // The charts of the period, grabbed to be looked at: bars by product group, pies by key.
    void diagramme()
    {
        Auswertungsdaten d(false);
        const QString schluessel[] { u"LV"_s, u"BSV"_s, u"FONDS"_s, u"RIESTER"_s, u"KFZ"_s, u"HAUSRAT"_s };
        // The turnover falls in squares from 36000 to 1000, so the slices differ clearly in size.
        // The three groups get two contracts each, for example 36000 + 9000 = 45000 for the first.
        for (int i = 0; i < 6; ++i)
            d.vertrag({ { u"Datum"_s, am(3, 2 + i) }, { u"UmsatzEuro"_s, 1000.0 * (6 - i) * (6 - i) },
                { u"ProvEuro"_s, 50.0 * (6 - i) }, { u"Produktschluessel"_s, schluessel[i] },
                { u"Produktgruppe"_s, double(1 + i % 3) }, { u"PGText"_s, u"Gruppe %1"_s.arg(1 + i % 3) } });
        TAuswertungen fenster;
        fenster.show();
        // The pages are switched before their charts are read, so that each chart belongs to the
        // page shown and appears in the picture.
        fenster.seiten()->setCurrentIndex(TAuswertungen::Grafik);
        QChart *balken = fenster.diagramm(u"DBChart1"_s)->chart();
        QCOMPARE(balken->title(), u"Umsätze und Provisionen"_s);
        // Turnover and commission share one series, although the title names both.
        QCOMPARE(balken->series().size(), 1);
        auswertungsbild(fenster, u"auswertungen_grafik"_s);
        fenster.seiten()->setCurrentIndex(TAuswertungen::Produktschluessel);
        QChart *torte = fenster.diagramm(u"DBChart2"_s)->chart();
        QCOMPARE(torte->title(), u"Umsatz nach Produktschlüssel"_s);
        auswertungsbild(fenster, u"auswertungen_schluessel"_s);
    }
};

// The moc output has to follow the class, which is declared in this .cpp and not in a header.
QTEST_MAIN(TestAuswertungen)
#include "tst_auswertungen.moc"
