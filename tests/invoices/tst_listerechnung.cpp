/*
 * Checks the invoice list and the dialogs for open and overdue items: which invoices they show,
 * how a payment entered there is saved, how grouping and filters change the view, and what their
 * reports print. Listendaten supplies five invoices whose dates and customer numbers lie right at
 * the edges of the periods and patterns asked for. nummern() turns a dataset into its invoice
 * numbers, so a single comparison covers both choice and order. For reports a window first fills
 * the shared report context, then berichtstexte() lays it out and returns the printed texts.
 */
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/report/berichtsausgabe.h"
#include "invoices/filterdialog.h"
#include "invoices/listerechnung.h"
#include "invoices/offeneposten.h"
#include "invoices/rechnungsregeln.h"
#include "invoices/ueberfaelligeposten.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/report/reportengine.h"
#include "platform/report/templateparser.h"
#include "rechnungsumgebung.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
using kalvero::db::DatasetState;

namespace {

// Invoices of three customers over two years on a main database, the shared routines on a
// program folder of the test's own and the clock on 2 March 2026.
struct Listendaten : Rechnungsumgebung
{
    // The third argument is added to the firm row's UPDATE, so it has to be a list of SQL
    // assignments; here it gives the firm a first and last name.
    explicit Listendaten(bool postgres)
        : Rechnungsumgebung(postgres, u"liste"_s, u"FBVorname = 'Klara', FBNachname = 'Adler'"_s)
    {
        auto &db = modul.db();
        // With today on 2 March 2026, R26.00001 and R26.00003 lie on the first and last day of the
        // opening period, R25.00007 two days before it and R26.00004 one day after. Customer
        // number 47120 begins with 4712, which the pattern test needs. A change to a date or an
        // amount affects the expected sums and counts below.
        const QList<std::tuple<QString, QDate, double, QString, double, bool>> rechnungen {
            { u"R25.00007"_s, QDate(2025, 12, 30), 4711, u"Müller"_s, 100.0, true },
            { u"R26.00001"_s, QDate(2026, 1, 1), 4711, u"Müller"_s, 200.0, true },
            { u"R26.00002"_s, QDate(2026, 2, 10), 4712, u"Ärger"_s, 300.0, false },
            { u"R26.00003"_s, QDate(2026, 3, 2), 47120, u"Zander"_s, 400.0, true },
            { u"R26.00004"_s, QDate(2026, 3, 3), 4711, u"Müller"_s, 500.0, true },
        };
        // Nothing is paid yet: the gross amount also goes in as the open amount. A net of 200
        // gives 38 VAT and 238 gross. Fälligkeit is not set here; the report test does that
        // itself.
        for (const auto &[nummer, datum, kunde, name, netto, ust] : rechnungen)
            db.exec(
                u"INSERT INTO Rechnung (Nummerkomplett, Datum, Jahr, Kundennummer, Nachname, Versanddatum,"
                " TageZiel, Status, Mehrwertsteuersatz1, Mehrwertsteuersatz2, Mehrwertsteuersatz3, "
                "Nettosumme,"
                " Mehrwertsteuer, Bruttosumme, Restbetrag, Zahlungsbetrag, Skontosatz, Kürzung, "
                "Umsatzsteuerausweis,"
                " gesperrt) VALUES (:nr, :datum, :jahr, :kunde, :name, :datum, 14, 2, 19, 7, 0, :netto, "
                ":mwst,"
                " :brutto, :brutto, 0, 0, 0, :ust, FALSE)"_s,
                { { u"nr"_s, nummer }, { u"datum"_s, QDateTime(datum, QTime(0, 0)) },
                    { u"jahr"_s, datum.year() }, { u"kunde"_s, kunde }, { u"name"_s, name },
                    { u"netto"_s, netto }, { u"mwst"_s, netto * 0.19 }, { u"brutto"_s, netto * 1.19 },
                    { u"ust"_s, ust } });
        modul.dm.tablesysdat->open();
    }

    QStringList nummern(Dataset &liste)
    {
        // Walks the dataset with its own cursor and puts it back on the first row, so callers lose
        // their position but can rely on where it stands afterwards.
        QStringList n;
        liste.first();
        while (!liste.eof()) {
            n << liste.value(u"Nummerkomplett"_s).toString();
            liste.next();
        }
        liste.first();
        return n;
    }
};

// Lays out the report of the filled report context: no warning, and the texts of the pages.
QString berichtstexte(TGF &gf)
{
    // The context must have been filled by a berichtVorbereiten() before, and it is empty again
    // afterwards, so each call serves one report. Without a template the returned placeholder
    // fails the caller's text checks and shows up in their message.
    Berichtsausgabe &ausgabe = gf.berichte();
    if (!ausgabe.fastreportsettings())
        return u"<no template>"_s;
    const auto vorlage = kalvero::report::TemplateParser::load(ausgabe.berichtsdatei());
    kalvero::report::ReportData daten = ausgabe.berichtsdaten();
    const auto gesetzt = kalvero::report::ReportEngine::prepare(vorlage, daten);
    ausgabe.kontext.leeren();
    // Warnings come first in the same string and get a prefix, so the caller can spot them by the
    // beginning and print them along with the texts.
    QStringList texte = gesetzt.warnings;
    for (const auto &seite : gesetzt.pages)
        for (const kalvero::report::PreparedItem &item : seite.items)
            if (const auto *text = std::get_if<kalvero::report::TextItem>(&item))
                texte << text->text;
    return (gesetzt.warnings.isEmpty() ? QString() : u"WARNUNG "_s) + texte.join(u'|');
}

} // namespace

class TestListeRechnung : public QObject
{
    Q_OBJECT

private slots:
    // 1 January to today at first, both days included, the newest first; a customer narrows it,
    // "alle Kunden" widens it again; the customer report sorts by the customer.
    void zeitraumUndKunde_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void zeitraumUndKunde()
    {
        KALVERO_ENGINE_ROW();
        Listendaten d(postgres);
        TListeRechnung liste;
        liste.show();
        // Both edge days are in, the neighbours on 30 December and 3 March are not.
        QCOMPARE(d.nummern(*liste.liste()), (QStringList { u"R26.00003"_s, u"R26.00002"_s, u"R26.00001"_s }));
        QCOMPARE(liste.kundennummer().text(), u"%"_s);
        // Stands in for the customer search, so no dialog opens: "mül" finds one customer, any
        // other text none.
        liste.kundensuche = [](const QString &text) -> std::optional<std::pair<double, QString>> {
            if (text == u"mül"_s)
                return std::pair { 4711.0, u"Müller"_s };
            return std::nullopt;
        };
        auto *name = liste.findChild<QLineEdit *>(u"edtKundenname"_s);
        name->setText(u"mül"_s);
        // setText() clears the modified mark that typing would set, and it sends no
        // editingFinished(); both are supplied by hand so that the field reacts as after real
        // input.
        name->setModified(true);
        emit name->editingFinished();
        QCOMPARE(liste.kundennummer().text(), u"4711"_s);
        QCOMPARE(name->text(), u"Müller"_s);
        liste.datenAbrufen();
        // Customer 4711 has three invoices, but two of them lie outside the period.
        QCOMPARE(d.nummern(*liste.liste()), (QStringList { u"R26.00001"_s }));
        // Typed into the number field, the text is a pattern over the customer numbers.
        liste.kundennummer().setText(u"4712*"_s);
        // "4712*" matches 4712 and 47120 but not 4711; the order stays newest first.
        liste.datenAbrufen();
        QCOMPARE(d.nummern(*liste.liste()), (QStringList { u"R26.00003"_s, u"R26.00002"_s }));
        liste.findChild<QPushButton *>(u"btnAlleKunden"_s)->click();
        QCOMPARE(liste.liste()->recordCount(), 3);
        liste.setZeitraum(QDate(2025, 1, 1), QDate(2026, 12, 31));
        liste.berichtsauswahl()->setCurrentText(u"RechnungslisteNachKunden"_s);
        liste.datenAbrufen();
        // The wider period lets in all five. They follow the customer number (4711, 4712, 47120),
        // and within a customer the date from old to new.
        QCOMPARE(d.nummern(*liste.liste()),
            (QStringList { u"R25.00007"_s, u"R26.00001"_s, u"R26.00004"_s, u"R26.00002"_s, u"R26.00003"_s }));

        // A double click opens the invoice.
        QString geoeffnet;
        liste.rechnungOeffnen = [&](const QString &nummer) { geoeffnet = nummer; };
        // nummern() has left the cursor on the first row, which is why the grid's current row is
        // that of R25.00007.
        emit liste.gitter()->doubleClicked(liste.gitter()->currentIndex());
        QCOMPARE(geoeffnet, u"R25.00007"_s);

        const QString ordner = qEnvironmentVariable("KALVERO_SCREENSHOTS");
        if (!ordner.isEmpty() && !postgres)
            liste.grab().save(ordner + u"/listerechnung.png"_s);
    }

    // A payment typed into the grid is saved through the invoice rules: open amount and status
    // follow; a locked invoice cannot be changed there.
    void bearbeitenNachRegeln_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void bearbeitenNachRegeln()
    {
        KALVERO_ENGINE_ROW();
        Listendaten d(postgres);
        // Locked before the window opens, so that its dataset already reads the row as locked.
        d.modul.db().exec(u"UPDATE Rechnung SET gesperrt = TRUE WHERE Nummerkomplett = 'R26.00002'"_s);
        TListeRechnung liste;
        liste.show();
        Dataset &rechnungen = *liste.liste();
        QVERIFY(rechnungen.locate(u"Nummerkomplett"_s, u"R26.00001"_s));
        rechnungen.edit();
        // 238 is the whole gross amount of this invoice (200 × 1.19), so the open amount falls to
        // 0 and the status goes from 2 to 4. The test sets neither of them; both are worked out on
        // saving.
        rechnungen.setValue(u"Zahlungsbetrag"_s, 238.0);
        rechnungen.post();
        QCOMPARE(d.modul.db()
                     .scalar(u"SELECT Restbetrag FROM Rechnung WHERE Nummerkomplett = 'R26.00001'"_s)
                     .toDouble(),
            0.0);
        QCOMPARE(
            d.modul.db().scalar(u"SELECT Status FROM Rechnung WHERE Nummerkomplett = 'R26.00001'"_s).toInt(),
            4);
        QVERIFY(rechnungen.locate(u"Nummerkomplett"_s, u"R26.00002"_s));
        const auto *model = qobject_cast<kalvero::db::DatasetModel *>(liste.gitter()->model());
        const QModelIndex zelle = model->index(rechnungen.recNo() - 1, model->columnOf(u"Zahlungsbetrag"_s));
        // Two ways of refusing are accepted: setData() says no, or it returns true but the dataset
        // is not left in edit. Whether the payment stayed out is decided by the stored value
        // below.
        QVERIFY(!const_cast<kalvero::db::DatasetModel *>(model)->setData(zelle, 10.0, Qt::EditRole)
            || rechnungen.state() == DatasetState::Browse);
        QCOMPARE(d.modul.db()
                     .scalar(u"SELECT Zahlungsbetrag FROM Rechnung WHERE Nummerkomplett = 'R26.00002'"_s)
                     .toDouble(),
            0.0);
    }

    // Grouping moves the current column to the front and sorts by it; "aufheben" restores the
    // designed order. The filter dialog narrows the rows and lets go again.
    void gruppierenUndFiltern_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void gruppierenUndFiltern()
    {
        KALVERO_ENGINE_ROW();
        Listendaten d(postgres);
        TListeRechnung liste;
        liste.show();
        const auto *model = qobject_cast<kalvero::db::DatasetModel *>(liste.gitter()->model());
        const int spalte = model->columnOf(u"Nachname"_s);
        // gruppieren() takes the column from the grid's current cell, so that has to be set first.
        liste.gitter()->setCurrentIndex(model->index(0, spalte));
        liste.gruppieren();
        QCOMPARE(liste.gruppenfeld(), u"Nachname"_s);
        // Only the visual position changes; the column's number in the model stays the same, so
        // `spalte` remains valid after the move.
        QCOMPARE(liste.gitter()->horizontalHeader()->visualIndex(spalte), 0);
        // Ärger comes before Müller and Zander: the sorting treats Ä like a letter near A, where a
        // comparison by character code would put it last.
        QCOMPARE(d.nummern(*liste.liste()), (QStringList { u"R26.00002"_s, u"R26.00001"_s, u"R26.00003"_s }));
        liste.gruppierungAufheben();
        QVERIFY(liste.gruppenfeld().isEmpty());
        // Both parts of the grouping are undone: Status is the first column again and the rows are
        // back to newest first.
        QCOMPARE(liste.gitter()->horizontalHeader()->visualIndex(model->columnOf(u"Status"_s)), 0);
        QCOMPARE(d.nummern(*liste.liste()), (QStringList { u"R26.00003"_s, u"R26.00002"_s, u"R26.00001"_s }));

        TFilterdialog filter(*liste.liste(), exportfelder(*liste.gitter()));
        // The lower-case "mül" has to find "Müller", so case must not count, for the umlaut
        // either.
        filter.setBedingung(0, { u"Nachname"_s, u"beginnt mit"_s, u"mül"_s });
        QVERIFY(filter.filterSetzen());
        QCOMPARE(d.nummern(*liste.liste()), (QStringList { u"R26.00001"_s }));
        // Condition 0 is replaced, not added to: R26.00002 and R26.00003 belong to other customers
        // and would be missing if the name still counted. Gross amounts are 238, 357 and 476, so
        // two exceed 300.
        filter.setBedingung(0, { u"Bruttosumme"_s, u">"_s, u"300"_s });
        QVERIFY(filter.filterSetzen());
        QCOMPARE(d.nummern(*liste.liste()), (QStringList { u"R26.00003"_s, u"R26.00002"_s }));
        QVERIFY(filter.filterAufheben());
        QCOMPARE(liste.liste()->recordCount(), 3);
    }

    // Every report of the invoice list and of the two item dialogs lays out without a warning
    // and shows the invoices.
    void berichte_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("bericht");
        QTest::addColumn<QStringList>("erwartet");
        for (const bool postgres : { false, true }) {
            const char *motor = postgres ? "postgres" : "sqlite";
            // The three invoices of the opening period: (200 + 300 + 400) × 1.19 = 1,071.00.
            const QStringList alle { u"R26.00001"_s, u"R26.00002"_s, u"R26.00003"_s,
                u"Summe (3 Rechnungen)"_s, u"1.071,00 €"_s };
            QTest::addRow("%s: Rechnungsliste", motor)
                << postgres << u"Rechnungsliste"_s << (alle + QStringList { u"01.01.2026 bis 02.03.2026"_s });
            QTest::addRow("%s: RechnungslisteNachKunden", motor)
                << postgres << u"RechnungslisteNachKunden"_s
                << (alle + QStringList { u"Kunde Müller"_s, u"Summe des Kunden"_s });
            QTest::addRow("%s: RechnungslisteNachKundenSummen", motor)
                << postgres << u"RechnungslisteNachKundenSummen"_s
                << QStringList { u"Müller (1)"_s, u"Ärger (1)"_s, u"Zander (1)"_s, u"1.071,00 €"_s };
            // Both headings appear because R26.00002 is the one invoice in the period without the
            // VAT flag.
            QTest::addRow("%s: RechnungslisteUSTSummen", motor)
                << postgres << u"RechnungslisteUSTSummen"_s
                << (alle + QStringList { u"ohne Umsatzsteuerausweis"_s, u"mit Umsatzsteuerausweis"_s });
            QTest::addRow("%s: BezahlteRechnungen", motor) << postgres << u"BezahlteRechnungen"_s << alle;
            // Open items know no period: all five are listed, including last year's and the one
            // dated tomorrow.
            QTest::addRow("%s: OffenePosten", motor)
                << postgres << u"OffenePosten"_s
                << QStringList { u"R25.00007"_s, u"R26.00004"_s, u"Summe (5 Rechnungen)"_s };
            // With the due date equal to the invoice date, R26.00003 is due today and already
            // counts, while R26.00004 is due tomorrow and doesn't; that leaves four.
            QTest::addRow("%s: UeberfaelligePosten", motor)
                << postgres << u"UeberfaelligePosten"_s
                << QStringList { u"R25.00007"_s, u"R26.00003"_s, u"Summe (4 Rechnungen)"_s };
            QTest::addRow("%s: UeberfaelligeNachKunden", motor)
                << postgres << u"UeberfaelligeNachKunden"_s
                << QStringList { u"Kunde Müller"_s, u"R26.00001"_s, u"Summe des Kunden"_s };
            QTest::addRow("%s: Mahnung1", motor)
                << postgres << u"Mahnung1"_s
                << QStringList { u"1. Mahnung"_s, u"Zahlungserinnerung"_s, u"R25.00007"_s };
            QTest::addRow("%s: Mahnung3", motor)
                << postgres << u"Mahnung3"_s << QStringList { u"3. Mahnung"_s, u"R26.00001"_s };
        }
    }
    void berichte()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, bericht);
        QFETCH(QStringList, erwartet);
        Listendaten d(postgres);
        // Makes the invoices due on their own date. Without this the fixture's rows have no due
        // date, and the overdue reports would lack the value they choose by.
        d.modul.db().exec(u"UPDATE Rechnung SET Fälligkeit = Datum"_s);
        QString texte;
        // The report name decides which window prepares it; whatever is neither a list report nor
        // OffenePosten goes to the overdue dialog, reminders included. Each window stays alive
        // until its report is laid out.
        if (bericht.startsWith(u"Rechnungsliste"_s) || bericht == u"BezahlteRechnungen"_s) {
            TListeRechnung liste;
            liste.show();
            liste.berichtsauswahl()->setCurrentText(bericht);
            QVERIFY(liste.berichtVorbereiten());
            texte = berichtstexte(*d.gf);
        } else if (bericht == u"OffenePosten"_s) {
            TOffenePosten dialog;
            dialog.show();
            QVERIFY(dialog.berichtVorbereiten(bericht));
            texte = berichtstexte(*d.gf);
        } else {
            TUeberfaelligePosten dialog;
            dialog.show();
            QVERIFY(dialog.berichtVorbereiten(bericht));
            texte = berichtstexte(*d.gf);
        }
        // Checked before the texts, so that a faulty template is reported as such and not as a
        // missing text.
        QVERIFY2(!texte.startsWith(u"WARNUNG"_s), qPrintable(texte));
        // Looks for a part of the joined texts, so an expected string may sit inside a longer
        // printed line.
        for (const QString &text : erwartet)
            QVERIFY2(texte.contains(text), qPrintable(text + u" not in "_s + texte));
    }
};

QTEST_MAIN(TestListeRechnung)
#include "tst_listerechnung.moc"
