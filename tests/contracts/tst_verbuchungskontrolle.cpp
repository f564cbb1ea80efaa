/*
 * Drives the booking control window the way a user would and checks the result in its lists, its
 * footers and the abschl table, with rows for SQLite and for PostgreSQL. Each test first builds a
 * Buchungen, which provides the database, the settings and the clock, then inserts contracts
 * through it and only then creates and shows the window. Changes go in through clicks, commands or
 * dataset edits. They are read back through the window's datasets with werteDerSpalte() or past
 * the window with gelesen(), so both the display and the stored row are covered.
 */
#include "../core/programmfixturen.h"
#include "contracts/verbuchungskontrolle.h"
#include "core/common/einstellungsini.h"
#include "core/common/messagesink.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;

namespace {

// Differs from the booking date in the settings, 15.06.2026, so a booking that took its date from
// the clock would be noticed.
const QDate buchungsheute(2026, 7, 1);

QAction *aktionNamens(QWidget &fenster, const QString &name)
{
    // The caller can use the result without a null check: a missing command ends the whole test
    // program through qFatal, which does not return.
    if (auto *aktion = fenster.findChild<QAction *>(name))
        return aktion;
    qFatal("no command %s", qPrintable(name));
}

void buchungszeileKlicken(QTableView &gitter, int zeile)
{
    int spalte = 0;
    // A hidden column has no visible rectangle to click on, so the first shown one is used. The
    // grid must have at least one.
    while (gitter.isColumnHidden(spalte))
        ++spalte;
    const QModelIndex zelle = gitter.model()->index(zeile, spalte);
    // Scrolling comes before visualRect(), because the rectangle of a row outside the visible part
    // would lie outside the viewport, which is the widget that receives the click.
    gitter.scrollTo(zelle);
    QTest::mouseClick(gitter.viewport(), Qt::LeftButton, {}, gitter.visualRect(zelle).center());
}

// The data module on a main database with one contact, the booking date 15.06.2026 in the
// settings and a fixed clock on `buchungsheute`.
struct Buchungen
{
    explicit Buchungen(bool postgres)
        : modul(postgres)
    {
        // The reference number 4711 is also the default in vertrag(), so contracts belong to this
        // contact unless a test sets another Referenz.
        db().exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname) VALUES (4711, 'Müller', 'Anna')"_s);
        db().exec(u"UPDATE sysdat SET DatumVerbuchungskontrolle = :d"_s,
            { { u"d"_s, QDateTime(QDate(2026, 6, 15), QTime(0, 0)) } });
        // Opened after the UPDATE, so that the dataset reads the booking date just written.
        modul.dm.tablesysdat->open();
    }

    kalvero::db::Connection &db()
    {
        return modul.db();
    }

    qlonglong vertrag(const QVariantMap &werte)
    {
        QVariantMap alle { { u"Referenz"_s, 4711.0 }, { u"Nachname"_s, u"Müller"_s },
            { u"Vorname"_s, u"Anna"_s }, { u"Abgerechnet"_s, false }, { u"FocusStatistik"_s, false } };
        // Inserting the caller's values into the defaults replaces equal keys, so a test names
        // only what differs. The keys serve as column names and as placeholders, and must
        // therefore be real columns of abschl.
        alle.insert(werte);
        QStringList spalten;
        QStringList platzhalter;
        for (auto it = alle.cbegin(); it != alle.cend(); ++it) {
            spalten << it.key();
            platzhalter << u":"_s + it.key();
        }
        db().exec(
            u"INSERT INTO abschl (%1) VALUES (%2)"_s.arg(spalten.join(u", "_s), platzhalter.join(u", "_s)),
            alle);
        // The highest number is the new contract's, as long as numbers rise and nothing else
        // inserts in between.
        return db().scalar(u"SELECT MAX(Nummer) FROM abschl"_s).toLongLong();
    }

    QVariant gelesen(qlonglong nummer, const QString &feld)
    {
        // The column name becomes part of the SQL text, since only values can be bound. The query
        // reads the table itself, so edits that a dataset has not posted do not show.
        return db().scalar(u"SELECT %1 FROM abschl WHERE Nummer = :n"_s.arg(feld), { { u"n"_s, nummer } });
    }

    // The order of these members matters: the clock exists before the data module is created, and
    // meldungen before the sink that refers to it. Destruction runs in reverse, so the sink goes
    // first.
    FesteUhr uhr { QDateTime(buchungsheute, QTime(9, 30)) };
    Datenmodul modul;
    RecordingMessageSink meldungen;
    ScopedMessageSink sink { meldungen };
};

QVariantList werteDerSpalte(Dataset &daten, const QString &feld)
{
    QVariantList werte;
    // Walks the dataset's own cursor and leaves it at the end. Anything a test wants to know about
    // the current row has to be read before this call.
    for (daten.first(); !daten.eof(); daten.next())
        werte << daten.value(feld);
    return werte;
}

} // namespace

class TestVerbuchungskontrolle : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Qt Test calls this slot once, before the first test and its data.
        kalvero::test::prepareEnvironment();
    }

    // Booking the row the user selected: the commission as received on the booking date, rounded
    // to cents, nothing left open; the contract leaves the open list.
    void buchen_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QVariant>("provision");
        QTest::addColumn<double>("gebucht");
        // Two engines with two amounts each give four rows.
        for (const bool postgres : { false, true }) {
            const QByteArray e = postgres ? "postgres: " : "sqlite: ";
            QTest::newRow(e + "P 123.456") << postgres << QVariant(123.456) << 123.46;
            // An invalid QVariant stores NULL as the commission, and booking treats that as 0.
            QTest::newRow(e + "empty commission") << postgres << QVariant() << 0.0;
        }
    }
    void buchen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QVariant, provision);
        QFETCH(double, gebucht);
        Buchungen b(postgres);
        b.vertrag({ { u"Nachname"_s, u"Albers"_s }, { u"ProvEuro"_s, 10.0 }, { u"DifferenzEUR"_s, 10.0 } });
        // The difference of 0.01 keeps the contract in the open list even in the row without a
        // commission, so there is something to select and book.
        const qlonglong nummer = b.vertrag(
            { { u"Nachname"_s, u"Zander"_s }, { u"ProvEuro"_s, provision }, { u"DifferenzEUR"_s, 0.01 } });
        TVerbuchungskontrolle fenster;
        fenster.show();
        QCOMPARE(fenster.daten(u"tableverbkontr"_s)->recordCount(), 2);
        // Rows count from 0, so this selects the second contract. The check of the name that
        // follows proves that the click moved the dataset before the command acts on its current
        // row.
        buchungszeileKlicken(*fenster.gitter(u"wwDBGrid3"_s), 1);
        QCOMPARE(fenster.daten(u"tableverbkontr"_s)->value(u"Nachname"_s).toString(), u"Zander"_s);
        aktionNamens(fenster, u"actVerbuchen"_s)->trigger();

        // The booked row stays where it was until the list is read again, on its row.
        Dataset &offen = *fenster.daten(u"tableverbkontr"_s);
        // These two checks need the current row and so come before werteDerSpalte(), which moves
        // the cursor.
        QCOMPARE(offen.value(u"Nummer"_s).toLongLong(), nummer);
        QCOMPARE(offen.value(u"DifferenzEUR"_s).toDouble(), 0.0);
        QCOMPARE(werteDerSpalte(offen, u"Nachname"_s), (QVariantList { u"Albers"_s, u"Zander"_s }));
        QCOMPARE(b.gelesen(nummer, u"ProvGebEuro"_s).toDouble(), gebucht);
        QCOMPARE(b.gelesen(nummer, u"DifferenzEUR"_s).toDouble(), 0.0);
        QCOMPARE(b.gelesen(nummer, u"Abgerechnet"_s).toBool(), true);
        // The engines may return a date in different forms, SQLite having no date type of its own,
        // so the value is converted first. The expected day is the one from the settings.
        QCOMPARE(
            kalvero::db::fromDb(b.gelesen(nummer, u"Verbuchungsdatum"_s), kalvero::db::ColumnType::DateTime)
                .toDateTime(),
            mitternacht(2026, 6, 15));
        fenster.neuLaden(TVerbuchungskontrolle::Offen);
        QCOMPARE(
            werteDerSpalte(*fenster.daten(u"tableverbkontr"_s), u"Nachname"_s), QVariantList { u"Albers"_s });
        // Only the 10.00 of Albers is still open after the booking.
        QVERIFY(fenster.fuss(TVerbuchungskontrolle::Offen)->text().contains(u"offen: 10,00"_s));
    }

    // The quick search lists the names of the open list once it is opened, not before; choosing one
    // sorts the list by name and moves to that contract. The list's order column is not shown.
    void schnellsuche_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void schnellsuche()
    {
        KALVERO_ENGINE_ROW();
        Buchungen b(postgres);
        // Inserted out of order and with one surname twice, so the expected list shows sorting by
        // surname and then by first name.
        for (const auto &[nachname, vorname] : { std::pair(u"Zander"_s, u"Bert"_s),
                 std::pair(u"Albers"_s, u"Carl"_s), std::pair(u"Zander"_s, u"Anna"_s) })
            b.vertrag({ { u"Nachname"_s, nachname }, { u"Vorname"_s, vorname }, { u"ProvEuro"_s, 10.0 },
                { u"DifferenzEUR"_s, 10.0 } });
        // Nothing is open on this contract, so its name must not turn up in the search.
        b.vertrag({ { u"Nachname"_s, u"Gebucht"_s }, { u"ProvEuro"_s, 10.0 }, { u"DifferenzEUR"_s, 0.0 } });
        TVerbuchungskontrolle fenster;
        fenster.show();
        const QAbstractItemModel &spalten = *fenster.gitter(u"wwDBGrid3"_s)->model();
        for (int spalte = 0; spalte < spalten.columnCount(); ++spalte)
            QVERIFY(spalten.headerData(spalte, Qt::Horizontal).toString() != u"Buchungsfolge"_s);

        auto *suche = fenster.findChild<QComboBox *>(u"comboSchnellsuche"_s);
        QCOMPARE(suche->count(), 0);
        // Opening the popup is what fills the list; the entries remain after it closes.
        suche->showPopup();
        suche->hidePopup();
        QStringList namen;
        for (int i = 0; i < suche->count(); ++i)
            namen << suche->itemText(i);
        QCOMPARE(namen, (QStringList { u"Albers, Carl"_s, u"Zander, Anna"_s, u"Zander, Bert"_s }));
        suche->setCurrentIndex(2);
        // Setting the index from code does not emit activated(), which Qt reserves for a choice by
        // the user, so the signal is sent by hand.
        emit suche->activated(2);
        Dataset &offen = *fenster.daten(u"tableverbkontr"_s);
        QCOMPARE(offen.sort(), u"Nachname, Vorname"_s);
        // Both Zander contracts match the surname, so only the first name shows that the right one
        // was reached.
        QCOMPARE(offen.value(u"Vorname"_s).toString(), u"Bert"_s);
    }

    // A part payment typed into the open list leaves the rest open; an edit in the booked list goes
    // through the contract's rules, so its difference stays right.
    void teilzahlungUndVerbuchteListe_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void teilzahlungUndVerbuchteListe()
    {
        KALVERO_ENGINE_ROW();
        Buchungen b(postgres);
        const qlonglong nummer = b.vertrag({ { u"ProvEuro"_s, 120.0 }, { u"DifferenzEUR"_s, 120.0 } });
        TVerbuchungskontrolle fenster;
        fenster.show();
        Dataset &offen = *fenster.daten(u"tableverbkontr"_s);
        offen.edit();
        offen.setValue(u"ProvGebEuro"_s, 50.0);
        offen.setValue(u"Verbuchungsdatum"_s, mitternacht(2026, 6, 30));
        offen.post();
        // Posting recalculates the difference: 120 - 50 = 70.
        QCOMPARE(b.gelesen(nummer, u"DifferenzEUR"_s).toDouble(), 70.0);

        fenster.seiten()->setCurrentIndex(TVerbuchungskontrolle::Verbuchte);
        Dataset &verbuchte = *fenster.daten(u"tableVerbuchte"_s);
        // The part-paid contract is already in the booked list although 70 is still open.
        QCOMPARE(verbuchte.recordCount(), 1);
        verbuchte.edit();
        // The amount is rounded to cents before the difference is formed: 100.004 becomes 100.00
        // and leaves 20.00, not 19.996.
        verbuchte.setValue(u"ProvGebEuro"_s, 100.004);
        verbuchte.post();
        QCOMPARE(b.gelesen(nummer, u"ProvGebEuro"_s).toDouble(), 100.0);
        QCOMPARE(b.gelesen(nummer, u"DifferenzEUR"_s).toDouble(), 20.0);
    }

    // Selection 0 lists only invoiced contracts; the footer counts contracts without a contact.
    void auswahl_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void auswahl()
    {
        KALVERO_ENGINE_ROW();
        Buchungen b(postgres);
        b.vertrag({ { u"Nachname"_s, u"Offen"_s }, { u"ProvEuro"_s, 10.0 }, { u"DifferenzEUR"_s, 10.0 } });
        b.vertrag({ { u"Nachname"_s, u"Abgerechnet"_s }, { u"Abgerechnet"_s, true }, { u"ProvEuro"_s, 20.0 },
            { u"DifferenzEUR"_s, 20.0 } });
        // No contact has the reference 999, so this contract is missing from the list but still
        // counts in the footer.
        b.vertrag({ { u"Referenz"_s, 999.0 }, { u"Abgerechnet"_s, true }, { u"ProvEuro"_s, 40.0 },
            { u"DifferenzEUR"_s, 40.0 } });
        TVerbuchungskontrolle fenster;
        fenster.show();
        QCOMPARE(fenster.daten(u"tableverbkontr"_s)->recordCount(), 2);
        fenster.findChild<QRadioButton *>(u"radioSelektion0"_s)->click();
        QCOMPARE(werteDerSpalte(*fenster.daten(u"tableverbkontr"_s), u"Nachname"_s),
            QVariantList { u"Abgerechnet"_s });
        // 20 + 40 = 60: the footer follows the selection, so the 10 of the contract not yet
        // invoiced is left out.
        QVERIFY2(fenster.fuss(TVerbuchungskontrolle::Offen)->text().contains(u"offen: 60,00"_s),
            qPrintable(fenster.fuss(TVerbuchungskontrolle::Offen)->text()));
    }

    // A booking on the last day of a period is in it, one on the next day is not; a booked
    // contract with nothing received counts in no statistic; the focus page holds marked products.
    void zeitraeume_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void zeitraeume()
    {
        KALVERO_ENGINE_ROW();
        Buchungen b(postgres);
        // Sales are ten times the commission and the valuation equals it, so the expected footer
        // totals can be worked out from the amounts alone.
        const auto gebucht
            = [&b](const QDateTime &am, double provision, bool focus, const QString &schluessel) {
                  b.vertrag({ { u"Verbuchungsdatum"_s, am }, { u"ProvEuro"_s, provision },
                      { u"ProvGebEuro"_s, provision }, { u"DifferenzEUR"_s, 0.0 },
                      { u"UmsatzEuro"_s, provision * 10 }, { u"Bewertung"_s, provision },
                      { u"FocusStatistik"_s, focus }, { u"Produktgruppe"_s, 1.0 },
                      { u"PGText"_s, u"Vorsorge"_s }, { u"Produktschluessel"_s, schluessel } });
              };
        // The time of day matters: a period that ended at midnight on 31.03. would lose this
        // booking. The next one, at midnight on 01.04., is the first moment outside.
        gebucht(QDateTime(QDate(2026, 3, 31), QTime(17, 45)), 100.0, true, u"LV"_s);
        gebucht(mitternacht(2026, 4, 1), 200.0, true, u"LV"_s);
        gebucht(mitternacht(2026, 2, 1), 0.0, true, u"BSV"_s);
        gebucht(mitternacht(2026, 2, 2), 50.0, false, u"BSV"_s);
        TVerbuchungskontrolle fenster;
        fenster.show();
        for (const TVerbuchungskontrolle::Seite seite :
            { TVerbuchungskontrolle::Einnahmen, TVerbuchungskontrolle::Verbuchte,
                TVerbuchungskontrolle::Statistik, TVerbuchungskontrolle::Focus }) {
            // The periods are set before any of these pages is opened, so each page is checked
            // with the same first quarter.
            fenster.von(seite)->setDate(QDate(2026, 1, 1));
            fenster.bis(seite)->setDate(QDate(2026, 3, 31));
        }
        QTabWidget &seiten = *fenster.seiten();
        seiten.setCurrentIndex(TVerbuchungskontrolle::Verbuchte);
        // The 100, the 0 and the 50 are listed; the booking with nothing received is missing only
        // from the evaluations below.
        QCOMPARE(fenster.daten(u"tableVerbuchte"_s)->recordCount(), 3);
        seiten.setCurrentIndex(TVerbuchungskontrolle::Einnahmen);
        QCOMPARE(werteDerSpalte(*fenster.daten(u"tableEinnahmen"_s), u"Provision"_s),
            QVariantList({ 50.0, 100.0 }));
        // Sales are (100 + 50) x 10 = 1500, while valuation and commission are 150 each.
        QCOMPARE(fenster.fuss(TVerbuchungskontrolle::Einnahmen)->text(),
            u"Umsatz: 1.500,00 €    Bewertungen: 150    Provision: 150,00 €"_s);
        seiten.setCurrentIndex(TVerbuchungskontrolle::Statistik);
        QCOMPARE(werteDerSpalte(*fenster.daten(u"queryVNP"_s), u"ProvisionGebucht"_s),
            QVariantList({ 50.0, 100.0 }));
        // Both contracts share one product group, so they form a single row with the count 2,
        // whereas the product query above keeps BSV and LV apart.
        QCOMPARE(werteDerSpalte(*fenster.daten(u"queryVNG"_s), u"Anzahl"_s), QVariantList({ 2 }));
        seiten.setCurrentIndex(TVerbuchungskontrolle::Focus);
        // Of the three marked contracts, one lies after the period and one brought nothing, which
        // leaves the 100.
        QCOMPARE(
            werteDerSpalte(*fenster.daten(u"queryFocusG"_s), u"ProvisionGebucht"_s), QVariantList({ 100.0 }));
        QCOMPARE(werteDerSpalte(*fenster.daten(u"queryFocusG"_s), u"Jahr"_s), QVariantList({ 2026 }));
    }
};

// The window needs a full QApplication, which this macro creates.
QTEST_MAIN(TestVerbuchungskontrolle)
#include "tst_verbuchungskontrolle.moc"
