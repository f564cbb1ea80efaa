/*
 * Drives the dialogs for open and overdue invoices against a database, SQLite or PostgreSQL
 * depending on the test row, and checks what they store, list, print and mail. A test builds a
 * fresh Postendaten, inserts its invoices by SQL and creates the dialog only after that, so that
 * the first loading finds them. Steps then run through the widgets or the dialog's public methods.
 * Results are mostly read back from the table with wert(), so a change that was entered but never
 * posted does not count. Expected dates rest on the environment's fixed clock, and messages land
 * in meldungenSink instead of on the screen.
 */
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "invoices/offeneposten.h"
#include "invoices/rechnung.h"
#include "invoices/ueberfaelligeposten.h"
#include "invoices/zahlungsregeln.h"
#include "platform/db/dataset.h"
#include "rechnungsumgebung.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
using kalvero::db::DatasetState;

namespace {

// A main database with the firm, a customer, a payment term with dunning days, the shared
// routines on a program folder of the test's own and the clock on 2 March 2026.
struct Postendaten : Rechnungsumgebung
{
    explicit Postendaten(bool postgres)
        : Rechnungsumgebung(postgres, u"posten"_s,
            u"FBVorname = 'Klara', FBNachname = 'Adler', FBStrasse = 'Königsallee 1', FBPLZ = '40212',"
            " FBOrt = 'Düsseldorf', MailPerOstrel = TRUE"_s)
    {
        // The payment terms are emptied first, so that number 2, which every invoice of rechnung()
        // refers to, is the one with the dunning days 21, 35 and 49.
        auto &db = modul.db();
        db.exec(u"DELETE FROM Zahlungsbedingung"_s);
        db.exec(u"INSERT INTO Zahlungsbedingung (Zahlungsbedingung, ZahlungsbedingungText, TageZiel,"
                " TageMahnung1, TageMahnung2, TageMahnung3) VALUES (2, '14 Tage netto', 14, 21, 35, 49)"_s);
        db.exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname) VALUES (4711, 'Müller', 'Anna')"_s);
        modul.dm.tablesysdat->open();
    }

    // An invoice sent on 16 February with its positions' sums (net at one rate), due on faellig.
    void rechnung(const QString &nummer, double netto, double satz, const QDate &faellig,
        const QString &nachname = u"Müller"_s, double referenz = 4711)
    {
        // Net and VAT are rounded to cents separately and the gross is their sum, never rounded on
        // its own. 10.10 at 7 % gives 1010 + 71 = 1081 cents, the 10.81 that the payment test
        // expects to settle the invoice.
        const qint64 nettoCent = inCent(netto);
        const qint64 mwstCent = inCent(netto * satz / 100.0);
        // The invoice starts unpaid: the open amount is bound to the same value as the gross, the
        // payment is 0 and no dunning level is marked. Tests that need another state change the
        // row by SQL afterwards.
        modul.db().exec(
            u"INSERT INTO Rechnung (Nummerkomplett, Datum, Jahr, Kundennummer, Nachname, Vorname, EMail,"
            " AdresseBild, Zahlungsbedingung, TageZiel, Versanddatum, Fälligkeit, Status, "
            "Mehrwertsteuersatz1,"
            " Mehrwertsteuersatz2, Mehrwertsteuersatz3, Nettosumme, Mehrwertsteuer, Bruttosumme, Restbetrag,"
            " Zahlungsbetrag, Skontosatz, Kürzung, Mahnung1, Mahnung2, Mahnung3, gesperrt)"
            " VALUES (:nr, :datum, 2026, :ref, :name, 'Anna', 'anna@example.org', :adresse, 2, 14, :datum, "
            ":faellig,"
            " 2, :satz, 7, 0, :netto, :mwst, :brutto, :brutto, 0, 0, 0, FALSE, FALSE, FALSE, FALSE)"_s,
            { { u"nr"_s, nummer }, { u"datum"_s, mitternacht(2026, 2, 16) }, { u"ref"_s, referenz },
                { u"name"_s, nachname },
                { u"adresse"_s, u"Frau\nAnna %1\nHauptstraße 5\n40210 Düsseldorf"_s.arg(nachname) },
                { u"faellig"_s, QDateTime(faellig, QTime(0, 0)) }, { u"satz"_s, satz },
                { u"netto"_s, inEuro(nettoCent) }, { u"mwst"_s, inEuro(mwstCent) },
                { u"brutto"_s, inEuro(nettoCent + mwstCent) } });
    }
    // Asks the database and not the dialog's dataset, so that only posted values are seen. The
    // column name goes into the SQL text because a name cannot be bound as a parameter; the number
    // is bound. Boolean columns come back as 0.0 or 1.0.
    double wert(const QString &nummer, const QString &spalte)
    {
        return modul.db()
            .scalar(
                u"SELECT %1 FROM Rechnung WHERE Nummerkomplett = :nr"_s.arg(spalte), { { u"nr"_s, nummer } })
            .toDouble();
    }
};

// Selects what happens after the discount rate is typed: a payment is typed and the sums follow,
// the remainder is then also written off as a reduction, or the full gross is booked without
// typing a payment.
enum class Schritt { Neuberechnen, Automatisch, Vollzahlung };

} // namespace

// The macro specialises a Qt template and so has to stand at global scope, outside the unnamed
// namespace. It makes the enum known as a meta type for the test data column.
Q_DECLARE_METATYPE(Schritt)

class TestOffenePosten : public QObject
{
    Q_OBJECT

private slots:
    // The payment examples through the dialog: what is entered, which step runs, and what the
    // invoice stores afterwards (in cents: discount net / VAT / gross, reduction net / VAT / gross,
    // open amount, status).
    void zahlungen_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<double>("netto");
        QTest::addColumn<double>("satz");
        QTest::addColumn<double>("skontosatz");
        QTest::addColumn<double>("zahlung");
        QTest::addColumn<Schritt>("schritt");
        QTest::addColumn<QList<qint64>>("erwartet");
        QTest::addColumn<int>("status");
        for (const bool postgres : { false, true }) {
            const char *motor = postgres ? "postgres" : "sqlite";
            // 2 % of 100.00 net is 2.00, its VAT 0.38, together 2.38. 119.00 - 2.38 = 116.62, so
            // this payment leaves nothing open and the status becomes 4.
            QTest::addRow("%s: 2 %% discount paid", motor)
                << postgres << 100.0 << 19.0 << 2.0 << 116.62 << Schritt::Neuberechnen
                << QList<qint64> { 200, 38, 238, 0, 0, 0, 0 } << 4;
            // 119.00 - 100.00 leaves 19.00 gross to write off. Net is 19.00 / 1.19 = 15.97 and the
            // VAT is the rest, 3.03, so both parts add up to the gross exactly.
            QTest::addRow("%s: automatic reduction", motor)
                << postgres << 100.0 << 19.0 << 0.0 << 100.00 << Schritt::Automatisch
                << QList<qint64> { 0, 0, 0, 1597, 303, 1900, 0 } << 4;
            QTest::addRow("%s: 10.10 at 7 %% paid with 10.81", motor)
                << postgres << 10.10 << 7.0 << 0.0 << 10.81 << Schritt::Neuberechnen
                << QList<qint64> { 0, 0, 0, 0, 0, 0, 0 } << 4;
            // The discount counts as soon as its rate is entered: 119.00 - 2.38 = 116.62 stays
            // open, and the status is 3 although no payment was made.
            QTest::addRow("%s: discount rate, nothing paid", motor)
                << postgres << 100.0 << 19.0 << 2.0 << 0.0 << Schritt::Neuberechnen
                << QList<qint64> { 200, 38, 238, 0, 0, 0, 11662 } << 3;
            // 119.00 booked on top of a discount of 2.38 overpays the invoice by 2.38. The open
            // amount goes negative, and the status stays 3 because it is not zero.
            QTest::addRow("%s: full gross booked despite a discount rate", motor)
                << postgres << 100.0 << 19.0 << 2.0 << 0.0 << Schritt::Vollzahlung
                << QList<qint64> { 200, 38, 238, 0, 0, 0, -238 } << 3;
            QTest::addRow("%s: part payment", motor)
                << postgres << 100.0 << 19.0 << 0.0 << 50.0 << Schritt::Neuberechnen
                << QList<qint64> { 0, 0, 0, 0, 0, 0, 6900 } << 3;
        }
    }
    void zahlungen()
    {
        // Brings the row's engine flag into scope as postgres, which the fixture below takes.
        KALVERO_ENGINE_ROW();
        QFETCH(double, netto);
        QFETCH(double, satz);
        QFETCH(double, skontosatz);
        QFETCH(double, zahlung);
        QFETCH(Schritt, schritt);
        QFETCH(QList<qint64>, erwartet);
        Postendaten d(postgres);
        d.rechnung(u"R26.00001"_s, netto, satz, QDate(2026, 3, 2));
        TOffenePosten dialog;
        dialog.show();
        QCOMPARE(dialog.liste().value(u"Nummerkomplett"_s).toString(), u"R26.00001"_s);
        // Typed as a user types: German notation, the step runs when the field is left.
        const auto tippen = [&](const QString &name, double betrag) {
            // The input fields are found by object name, "edt" plus the column name. Return makes
            // a line edit report that editing is finished, which starts the calculation as leaving
            // the field would.
            auto *feld = dialog.findChild<QLineEdit *>(u"edt"_s + name);
            QVERIFY(feld);
            feld->setFocus();
            feld->selectAll();
            QTest::keyClicks(feld, QLocale(QLocale::German).toString(betrag, 'f', 2));
            QTest::keyClick(feld, Qt::Key_Return);
        };
        // The discount rate comes first, so that the payment step already calculates with it.
        tippen(u"Skontosatz"_s, skontosatz);
        // The argument 0 is not the amount booked: the expected open amount of -2.38 follows only
        // from a payment of the full 119.00.
        if (schritt == Schritt::Vollzahlung)
            QVERIFY(dialog.zahlungsbetragEintragen(0));
        else
            tippen(u"Zahlungsbetrag"_s, zahlung);
        if (schritt == Schritt::Automatisch)
            QVERIFY(dialog.kuerzungAutomatisch());
        QVERIFY2(d.meldungenSink.entries().isEmpty(), qPrintable(d.meldungenSink.texts().join(u'\n')));
        // Browse means the step has posted its own changes; nothing waits for a save by the user.
        QCOMPARE(dialog.liste().state(), DatasetState::Browse);
        const QStringList spalten { u"Skonto"_s, u"SkontoMWSt"_s, u"SkontoBrutto"_s, u"Kürzung"_s,
            u"KürzungMWSt"_s, u"KürzungBrutto"_s, u"Restbetrag"_s };
        // Whole cents compare exactly where doubles might differ in the last digit. The order of
        // the columns has to match the order of the figures in the data rows.
        QList<qint64> gespeichert;
        for (const QString &spalte : spalten)
            gespeichert << inCent(d.wert(u"R26.00001"_s, spalte));
        QCOMPARE(gespeichert, erwartet);
        QTEST(qRound(d.wert(u"R26.00001"_s, u"Status"_s)), "status");
        // The due date is the invoice's own; the payment steps leave it.
        QCOMPARE(
            d.modul.db().scalar(u"SELECT Fälligkeit FROM Rechnung"_s).toDateTime().date(), QDate(2026, 3, 2));
        if (schritt == Schritt::Vollzahlung)
            QCOMPARE(d.modul.db().scalar(u"SELECT Zahlungsdatum FROM Rechnung"_s).toDateTime().date(),
                QDate(2026, 3, 2));
    }

    // The automatic reduction refuses, with a message and nothing changed, when no payment is
    // entered or the discount is 100 % (no division by zero).
    void automatischeKuerzungVerweigert_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<double>("skontosatz");
        QTest::addColumn<double>("zahlung");
        QTest::addColumn<QString>("meldung");
        for (const bool postgres : { false, true }) {
            const char *motor = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: no payment", motor)
                << postgres << 0.0 << 0.0 << zahlungsregeln::ohneZahlungsbetragText();
            QTest::addRow("%s: 100 %% discount", motor)
                << postgres << 100.0 << 50.0 << zahlungsregeln::skontoVollText();
        }
    }
    void automatischeKuerzungVerweigert()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(double, skontosatz);
        QFETCH(double, zahlung);
        QFETCH(QString, meldung);
        Postendaten d(postgres);
        d.rechnung(u"R26.00001"_s, 100.0, 19.0, QDate(2026, 3, 2));
        // Written by SQL before the dialog exists, so no input step recalculates anything first.
        // The reduction of 5 is a marker: if the refused step wrote anything into it, the last
        // comparison would fail.
        d.modul.db().exec(u"UPDATE Rechnung SET Skontosatz = :s, Zahlungsbetrag = :z, Kürzung = 5"_s,
            { { u"s"_s, skontosatz }, { u"z"_s, zahlung } });
        TOffenePosten dialog;
        dialog.show();
        QVERIFY(!dialog.kuerzungAutomatisch());
        QVERIFY(d.meldungenSink.contains(meldung));
        QCOMPARE(d.wert(u"R26.00001"_s, u"Kürzung"_s), 5.0);
    }

    // The list holds the invoices with an open amount of at least a cent; a settled invoice
    // leaves it at the next loading unless "alle Rechnungen anzeigen" is ticked; the footer sums
    // every open invoice.
    void offenePostenListe_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void offenePostenListe()
    {
        KALVERO_ENGINE_ROW();
        Postendaten d(postgres);
        // Open are 119.00 and 238.00, together 357.00 on a net of 300.00. The third invoice, 59.50
        // gross, is settled below and must add to neither sum.
        d.rechnung(u"R26.00001"_s, 100.0, 19.0, QDate(2026, 3, 1));
        d.rechnung(u"R26.00002"_s, 200.0, 19.0, QDate(2026, 3, 9), u"Ärger"_s, 4712);
        d.rechnung(u"R26.00003"_s, 50.0, 19.0, QDate(2026, 3, 9));
        // A residue below half a cent is no open amount.
        d.modul.db().exec(u"UPDATE Rechnung SET Restbetrag = 0.0000001, Zahlungsbetrag = Bruttosumme"
                          " WHERE Nummerkomplett = 'R26.00003'"_s);
        TOffenePosten dialog;
        dialog.show();
        QCOMPARE(dialog.liste().recordCount(), 2);
        QCOMPARE(dialog.liste().value(u"Nummerkomplett"_s).toString(), u"R26.00001"_s);
        QVERIFY2(dialog.fusszeile().text().contains(u"Nettosumme 300,00 €"_s),
            qPrintable(dialog.fusszeile().text()));
        QVERIFY(dialog.fusszeile().text().contains(u"Restbetrag 357,00 €"_s));
        // Settles the current invoice, R26.00001. It stays in the list, so the row does not vanish
        // under the user, until laden() reads the list again and only R26.00002 is left.
        QVERIFY(dialog.zahlungsbetragEintragen(std::nullopt));
        QCOMPARE(dialog.liste().recordCount(), 2);
        dialog.laden();
        QCOMPARE(dialog.liste().recordCount(), 1);
        // Ticking the box reloads by itself, without laden(). The settled invoices return to the
        // list but not to the footer, where only the 238.00 of R26.00002 remains open.
        dialog.alleRechnungen().setChecked(true);
        QCOMPARE(dialog.liste().recordCount(), 3);
        QVERIFY(dialog.fusszeile().text().contains(u"Restbetrag 238,00 €"_s));
        // The search ignores case and moves the current record, by invoice number here and by the
        // beginning of a name below.
        QVERIFY(dialog.suchen(u"r26.00002"_s));
        QCOMPARE(dialog.liste().value(u"Nachname"_s).toString(), u"Ärger"_s);
        QVERIFY(dialog.suchen(u"mül"_s));
        QCOMPARE(dialog.liste().value(u"Kundennummer"_s).toDouble(), 4711.0);

        // A double click opens the invoice.
        QString geoeffnet;
        dialog.rechnungOeffnen = [&](const QString &nummer) { geoeffnet = nummer; };
        // The signal is emitted by hand with the grid's own current cell, and the callback set
        // above records the number instead of opening a window.
        const QModelIndex zelle = dialog.wwDBGrid1().currentIndex();
        emit dialog.wwDBGrid1().doubleClicked(zelle);
        QCOMPARE(geoeffnet, dialog.liste().value(u"Nummerkomplett"_s).toString());

        const QString ordner = qEnvironmentVariable("KALVERO_SCREENSHOTS");
        // Both engines would write the same file name, so just the SQLite row saves the picture.
        if (!ordner.isEmpty() && !postgres)
            dialog.grab().save(ordner + u"/offeneposten.png"_s);
    }

    // Due today is overdue, due tomorrow is not; the dunning days of the term come along.
    void ueberfaellig_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void ueberfaellig()
    {
        KALVERO_ENGINE_ROW();
        Postendaten d(postgres);
        // With the clock on 2 March the three stand for due today, due tomorrow and long due but
        // paid. Only the first may be listed, so the date and the open amount both have to be
        // checked.
        d.rechnung(u"R26.00001"_s, 100.0, 19.0, QDate(2026, 3, 2));
        d.rechnung(u"R26.00002"_s, 100.0, 19.0, QDate(2026, 3, 3));
        d.rechnung(u"R26.00003"_s, 100.0, 19.0, QDate(2026, 2, 1));
        d.modul.db().exec(u"UPDATE Rechnung SET Restbetrag = 0, Zahlungsbetrag = Bruttosumme"
                          " WHERE Nummerkomplett = 'R26.00003'"_s);
        TUeberfaelligePosten dialog;
        dialog.show();
        QCOMPARE(dialog.liste().recordCount(), 1);
        QCOMPARE(dialog.liste().value(u"Nummerkomplett"_s).toString(), u"R26.00001"_s);
        // 35 comes from payment term 2 and is not a column filled by rechnung().
        QCOMPARE(dialog.liste().value(u"TageMahnung2"_s).toInt(), 35);
        QVERIFY(dialog.fusszeile().text().contains(u"Bruttosumme 119,00 €"_s));
        QCOMPARE(dialog.Berichtsauswahl().currentText(), u"UeberfaelligePosten"_s);

        // A mark set by hand is saved with the tool bar.
        auto *m2 = dialog.findChild<QCheckBox *>(u"chkMahnung2"_s);
        QVERIFY(m2 && m2->isEnabled());
        // The click only puts the dataset into edit; the mark reaches the table with post().
        m2->click();
        QCOMPARE(dialog.liste().state(), DatasetState::Edit);
        dialog.liste().post();
        QCOMPARE(d.wert(u"R26.00001"_s, u"Mahnung2"_s), 1.0);

        const QString ordner = qEnvironmentVariable("KALVERO_SCREENSHOTS");
        if (!ordner.isEmpty() && !postgres)
            dialog.grab().save(ordner + u"/ueberfaellig.png"_s);
    }

    // Printing a dunning letter marks the current invoice with its level and today's date; a
    // level already marked keeps its first date. Other reports mark nothing.
    void mahnstufeMarkieren_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void mahnstufeMarkieren()
    {
        KALVERO_ENGINE_ROW();
        Postendaten d(postgres);
        // Both invoices are due on the same day, and both get printed below, so their order in the
        // list does not matter.
        d.rechnung(u"R26.00001"_s, 100.0, 19.0, QDate(2026, 2, 20));
        d.rechnung(u"R26.00002"_s, 100.0, 19.0, QDate(2026, 2, 20));
        d.modul.db().exec(
            u"UPDATE Rechnung SET Mahnung1 = TRUE, Mahnung1Datum = :d WHERE Nummerkomplett = 'R26.00002'"_s,
            { { u"d"_s, mitternacht(2026, 2, 25) } });
        TUeberfaelligePosten dialog;
        dialog.show();
        // The plain list is printed first, while no level is marked yet, to show that this report
        // leaves Mahnung1 alone.
        dialog.Berichtsauswahl().setCurrentText(u"UeberfaelligePosten"_s);
        dialog.drucken();
        QCOMPARE(d.wert(u"R26.00001"_s, u"Mahnung1"_s), 0.0);
        dialog.Berichtsauswahl().setCurrentText(u"Mahnung1"_s);
        dialog.drucken();
        // Printing marks the current record only, so the second invoice needs its own step and its
        // own print.
        dialog.liste().next();
        dialog.drucken();
        const auto datum = [&](const QString &nummer) {
            return d.modul.db()
                .scalar(u"SELECT Mahnung1Datum FROM Rechnung WHERE Nummerkomplett = :nr"_s,
                    { { u"nr"_s, nummer } })
                .toDateTime()
                .date();
        };
        QCOMPARE(datum(u"R26.00001"_s), QDate(2026, 3, 2));
        QCOMPARE(datum(u"R26.00002"_s), QDate(2026, 2, 25));
    }

    // A dunning letter as PDF for the mail editor: the customer's address, the invoice, the
    // open amount and the level's texts.
    void mahnungAlsPdf_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void mahnungAlsPdf()
    {
        KALVERO_ENGINE_ROW();
        Postendaten d(postgres);
        d.rechnung(u"R26.00001"_s, 100.0, 19.0, QDate(2026, 2, 20));
        // A part payment makes gross, paid and open amount three different figures, 119.00, 19.00
        // and 100.00, each of which is looked for in the letter.
        d.modul.db().exec(u"UPDATE Rechnung SET Zahlungsbetrag = 19, Restbetrag = 100, Status = 3"_s);
        TUeberfaelligePosten dialog;
        Rechnungsmail mail;
        // Takes the place of the mail editor and keeps the mail for the checks. It has to be set
        // before mail() runs.
        dialog.maileditor = [&](const Rechnungsmail &m) { mail = m; };
        dialog.show();
        dialog.Berichtsauswahl().setCurrentText(u"Mahnung2"_s);
        QVERIFY(dialog.mail());
        QVERIFY2(QFileInfo::exists(mail.pdfdatei), qPrintable(d.meldungenSink.texts().join(u'\n')));
        QCOMPARE(mail.kundennummer, 4711.0);
        QCOMPARE(mail.betreff, u"Mahnung2"_s);
        // The "-" makes pdftotext write to standard output, and -layout keeps texts printed side
        // by side on one line.
        const QString text = programmAusgabe(u"pdftotext"_s, { u"-layout"_s, mail.pdfdatei, u"-"_s });
        for (const QString &erwartet : { u"2. Mahnung"_s, u"Anna Müller"_s, u"Hauptstraße 5"_s,
                 u"R26.00001"_s, u"16.02.2026"_s, u"20.02.2026"_s, u"119,00 €"_s, u"19,00 €"_s, u"100,00 €"_s,
                 u"leider konnten wir für die folgende Rechnung noch keinen Zahlungseingang feststellen."_s,
                 u"Bitte überweisen Sie den offenen Betrag umgehend."_s, u"Mit freundlichen Grüßen"_s,
                 u"Klara Adler"_s })
            QVERIFY2(text.contains(erwartet), qPrintable(erwartet + u" not in\n"_s + text));
        // Mailing marks nothing.
        QCOMPARE(d.wert(u"R26.00001"_s, u"Mahnung2"_s), 0.0);

        const QString ordner = qEnvironmentVariable("KALVERO_SCREENSHOTS");
        if (!ordner.isEmpty() && !postgres)
            programmAusgabe(
                u"pdftoppm"_s, { u"-png"_s, u"-r"_s, u"80"_s, mail.pdfdatei, ordner + u"/mahnung2"_s });
    }
};

// The class with Q_OBJECT is declared in a source file, so the code moc generates for it has to be
// included here, after the declaration.
QTEST_MAIN(TestOffenePosten)
#include "tst_offeneposten.moc"
