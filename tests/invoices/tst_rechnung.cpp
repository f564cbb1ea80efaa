/*
 * Drives the invoice window from the choice of a customer through positions, dispatch question and
 * lock to the printed or mailed report. Fensterdaten opens the shared datasets on a fresh database
 * and then creates the window, which works on the same datasets; a test therefore acts through the
 * window and reads the current record through rechnung() and positionen(). Most tests first choose
 * customer 4711, which saves the invoice, and then add positions. Questions are answered by
 * meldungenSink, so an answer has to be set before the call that asks. PDFs are turned back into
 * text by external programs and compared with worked amounts.
 */
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/report/berichtsausgabe.h"
#include "invoices/rechnung.h"
#include "invoices/rechnungsvorgaenge.h"
#include "platform/db/dataset.h"
#include "platform/report/reportengine.h"
#include "platform/report/templateparser.h"
#include "rechnungsumgebung.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
using kalvero::db::DatasetState;

namespace {

// The invoice window on a new main database with a firm, a customer with payment term and
// hourly rate, the status texts and the shared routines on a program folder of the test's own.
struct Fensterdaten : Rechnungsumgebung
{
    // The order matters: master data first, then the datasets, then the window, which looks at the
    // opened invoice table when it starts. With no invoice stored it begins a new one, so every
    // test starts with an unsaved invoice.
    explicit Fensterdaten(bool postgres)
        : Rechnungsumgebung(postgres, u"programm"_s,
            u"FBVorname = 'Klara', FBNachname = 'Adler', FBStrasse = 'Königsallee 1', FBPLZ = '40212',"
            " FBOrt = 'Düsseldorf', FBEmail = 'info@adler.de', FBTelefongesch = '0211 123',"
            " MailPerOstrel = TRUE"_s)
    {
        auto &db = modul.db();
        // Emptied first, so that the term and the status texts inserted here are the only ones and
        // their numbers cannot collide with existing rows.
        db.exec(u"DELETE FROM Zahlungsbedingung"_s);
        db.exec(u"INSERT INTO Zahlungsbedingung (Zahlungsbedingung, ZahlungsbedingungText, TageZiel)"
                " VALUES (2, 'Zahlbar innerhalb von 14 Tagen ohne Abzug', 14)"_s);
        db.exec(u"DELETE FROM RechnungStatus"_s);
        db.exec(u"INSERT INTO RechnungStatus (Status, Statustext) VALUES (1, 'in Bearbeitung'),"
                " (2, 'versandt'), (3, 'teilbezahlt'), (4, 'bezahlt')"_s);
        db.exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname, Adressebild, PLZ, Ort, Email, "
                u"Zahlungsbedingung,"
                " Umsatzsteuerausweis, Stundensatz) VALUES (4711, 'Müller', 'Anna',"
                " :adresse, '40210', 'Düsseldorf', 'anna@example.org', 2, TRUE, 80)"_s,
            { { u"adresse"_s, u"Frau\nAnna Müller\nHauptstraße 5\n40210 Düsseldorf"_s } });
        // The second customer has no address, no payment term and no VAT shown on invoices;
        // ohneUmsatzsteuer() needs that last setting.
        db.exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname, Umsatzsteuerausweis) VALUES (4712, "
                u"'Kleinunternehmer',"
                " 'Karl', FALSE)"_s);
        modul.dm.tablesysdat->open();
        modul.dm.tablestatus->open();
        // The sort order is set before opening, so that last() lands on the newest number of the
        // latest year.
        modul.dm.tableRechnung->setSort(u"Jahr, Nummerkomplett"_s);
        modul.dm.tableRechnung->open();
        modul.dm.tableRechnung->last();
        modul.dm.tablepositionenRechnung->open();
        fenster = new TRechnung;
        // Stores the mail in the fixture instead of opening an editor. The parameter hides the
        // member of the same name, hence this->. The callback points into the fixture, which is
        // why the window must not outlive it.
        fenster->maileditor = [this](const Rechnungsmail &mail) { this->mail = mail; };
        fenster->show();
    }
    // Tests may end with a record still in insert or edit, such as the refused VAT rate. Those
    // changes are dropped, positions before their invoice, while the window and the data module
    // still exist; the base class, which holds the module, is destroyed after this body.
    ~Fensterdaten()
    {
        modul.dm.tablepositionenRechnung->cancel();
        modul.dm.tableRechnung->cancel();
        delete fenster;
    }

    // The dataset the window itself works on, so moving or cancelling here also moves or cancels
    // what the window shows.
    Dataset &rechnung()
    {
        return *modul.dm.tableRechnung;
    }
    Dataset &positionen()
    {
        return *modul.dm.tablepositionenRechnung;
    }
    // Adds a position the way the user does, with the button that starts a new one, and saves it
    // through the window so that the invoice's sums are updated. An invoice has to be current, and
    // the rate has to be one of that invoice's rates or saving is refused.
    void position(double menge, double preis, double satz, const QString &text)
    {
        fenster->Button1Click();
        positionen().setValue(u"Artikelueberschrift"_s, text);
        positionen().setValue(u"Menge"_s, menge);
        positionen().setValue(u"Verkaufspreis"_s, preis);
        positionen().setValue(u"Mehrwertsteuersatz"_s, satz);
        QVERIFY(fenster->speichern());
    }

    // Created in the constructor and deleted in the destructor; tests only borrow it.
    TRechnung *fenster = nullptr;
    Rechnungsmail mail;
};

} // namespace

// Each window test builds its own Fensterdaten, so numbering starts again at R26.00001 and no test
// depends on another.
class TestRechnung : public QObject
{
    Q_OBJECT

private slots:
    void neuePositionsnummer_data()
    {
        // A null value stands for an invoice without positions. Otherwise the new number is the
        // highest one plus 1, and gaps below it are not filled.
        QTest::addColumn<QVariant>("letzte");
        QTest::addColumn<double>("neu");
        QTest::newRow("first position") << QVariant() << 1.0;
        QTest::newRow("after 7, whatever lies between") << QVariant(7.0) << 8.0;
    }
    void neuePositionsnummer()
    {
        QFETCH(QVariant, letzte);
        QTEST(naechstePositionsnummer(letzte), "neu");
    }

    // An empty invoice table: the window starts a new invoice on its first page.
    void ohneRechnungen_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void ohneRechnungen()
    {
        KALVERO_ENGINE_ROW();
        Fensterdaten f(postgres);
        // The number is already shown although the record is still in insert and nothing has been
        // written.
        QCOMPARE(f.rechnung().state(), DatasetState::Insert);
        QCOMPARE(f.fenster->edtNummer().text(), u"R26.00001"_s);
        QVERIFY(f.fenster->edtNummer().isReadOnly());
        QCOMPARE(f.fenster->AdvPageControl1().currentIndex(), 0);
        QCOMPARE(f.fenster->Berichtsauswahl().currentText(), u"RechnungDB"_s);
        QCOMPARE(f.fenster->lblStatus().text(), u"in Bearbeitung"_s);
    }

    // Choosing a customer copies the contact and its payment term and saves; choosing the same
    // customer again copies nothing.
    void kundeWaehlen_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void kundeWaehlen()
    {
        KALVERO_ENGINE_ROW();
        Fensterdaten f(postgres);
        f.fenster->kundeGewaehlt(4711);
        // Browse shows that the choice itself saved the invoice, without a call to speichern().
        QCOMPARE(f.rechnung().state(), DatasetState::Browse);
        QCOMPARE(f.rechnung().value(u"Nummerkomplett"_s).toString(), u"R26.00001"_s);
        QCOMPARE(f.rechnung().value(u"Nachname"_s).toString(), u"Müller"_s);
        QCOMPARE(f.rechnung().value(u"LieferanschriftBild"_s), f.rechnung().value(u"AdresseBild"_s));
        QCOMPARE(f.rechnung().value(u"Postleitzahl"_s).toString(), u"40210"_s);
        QCOMPARE(f.rechnung().value(u"ZahlungsbedingungText"_s).toString(),
            u"Zahlbar innerhalb von 14 Tagen ohne Abzug"_s);
        QCOMPARE(f.rechnung().value(u"TageZiel"_s).toInt(), 14);
        // The invoice now differs from the customer's master record, which still says Müller. If
        // the second choice copied again, the name would change back and the comparison would
        // fail.
        f.modul.db().exec(u"UPDATE Rechnung SET Nachname = 'geändert'"_s);
        f.rechnung().refresh();
        f.fenster->kundeGewaehlt(4711);
        QCOMPARE(f.rechnung().value(u"Nachname"_s).toString(), u"geändert"_s);
        // The customer box follows the current invoice: empty for a new one, the customer again
        // when going back.
        const QString kunde = f.fenster->wwDBLookupCombo2().text();
        // The text follows the name stored in the invoice, not the one in the master record.
        QVERIFY(kunde.startsWith(u"geändert"_s));
        f.fenster->speedbutton1Click();
        QVERIFY(f.fenster->wwDBLookupCombo2().text().isEmpty());
        // Dropping the new invoice and going to the first record makes the box fill again from a
        // change of record alone, without a new choice.
        f.rechnung().cancel();
        f.rechnung().first();
        QCOMPARE(f.fenster->wwDBLookupCombo2().text(), kunde);
    }

    void gesperrteRechnungOhneVersandfrage_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    // A locked invoice takes no dispatch date: its report is made without the question.
    void gesperrteRechnungOhneVersandfrage()
    {
        KALVERO_ENGINE_ROW();
        Fensterdaten f(postgres);
        f.fenster->kundeGewaehlt(4711);
        f.position(1, 100.00, 19, u"Beratung"_s);
        // The box only changes the record; the lock is stored by the save that follows, before the
        // report is started.
        f.fenster->chkGesperrt().click();
        QVERIFY(f.fenster->speichern());
        f.fenster->berichtClick(TRechnung::Verb::Mail);
        // On an unlocked invoice the same call does ask, as versandFrage() shows.
        QVERIFY(!f.meldungenSink.contains(versandFrageText()));
        QVERIFY(f.rechnung().value(u"Versanddatum"_s).isNull());
    }

    void rechnungPositionen_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void rechnungPositionen()
    {
        KALVERO_ENGINE_ROW();
        Fensterdaten f(postgres);
        f.fenster->kundeGewaehlt(4711);
        f.position(2, 100.00, 19, u"Beratung"_s);
        QCOMPARE(f.positionen().value(u"PosNr"_s).toDouble(), 1.0);
        f.position(1, 50.00, 7, u"Fachbuch"_s);
        QCOMPARE(f.modul.db().scalar(u"SELECT MAX(PosNr) FROM PositionenRechnung"_s).toDouble(), 2.0);
        // Makes a gap between 1 and 7 behind the window's back. The dataset has to be queried
        // again to see it, and the next number must then be 8, not 3.
        f.modul.db().exec(u"UPDATE PositionenRechnung SET PosNr = 7 WHERE PosNr = 2"_s);
        f.positionen().requery();
        f.fenster->Button1Click();
        QCOMPARE(f.positionen().value(u"PosNr"_s).toDouble(), 8.0);
        // Starting a position also brings its page to the front.
        QCOMPARE(f.fenster->AdvPageControl1().currentIndex(), 1);
        // Position 8 is dropped, so the sums rest on the two saved ones: 2 x 100.00 plus 19 % is
        // 238.00, 50.00 plus 7 % is 53.50, together 291.50.
        f.positionen().cancel();
        QCOMPARE(f.rechnung().value(u"Bruttosumme"_s).toDouble(), 291.50);

        // The customer's hourly rate.
        f.fenster->stundensatzClick();
        QCOMPARE(f.positionen().value(u"Verkaufspreis"_s).toDouble(), 80.0);
        // The unit also serves as the key by which the query further down finds this position.
        QCOMPARE(f.positionen().value(u"ArtderMenge"_s).toString(), u"Stunden"_s);
        QCOMPARE(f.positionen().state(), DatasetState::Browse);

        // Typing a price and leaving the field saves the position and the invoice's sums.
        auto *preis = f.fenster->findChild<QLineEdit *>(u"posVerkaufspreis"_s);
        QVERIFY(preis);
        QCOMPARE(preis->text(), u"80,00"_s);
        // The whole text is selected so that typing replaces the old price. The dot is the German
        // thousands separator and must not be read as a decimal point.
        preis->selectAll();
        QTest::keyClicks(preis, u"1.234,50"_s);
        QTest::keyClick(preis, Qt::Key_Return);
        // Both datasets have to be back in browse: posting the position changes the invoice's
        // sums, and these must be posted as well.
        QCOMPARE(f.positionen().state(), DatasetState::Browse);
        QCOMPARE(f.rechnung().state(), DatasetState::Browse);
        // The database works out the difference, so the test need not know the quantity: total
        // price minus quantity times 1234.5 has to be exactly 0.
        QCOMPARE(
            f.modul.db()
                .scalar(
                    u"SELECT Endpreis - Menge * 1234.5 FROM PositionenRechnung WHERE ArtderMenge = 'Stunden'"_s)
                .toDouble(),
            0.0);
        QCOMPARE(f.positionen().value(u"Verkaufspreis"_s).toDouble(), 1234.5);
    }

    // A double click on the description opens it in a dialog; its text is saved with the position,
    // a cancelled dialog changes nothing.
    void beschreibungImDialog_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void beschreibungImDialog()
    {
        KALVERO_ENGINE_ROW();
        Fensterdaten f(postgres);
        f.fenster->kundeGewaehlt(4711);
        f.position(1, 100.00, 19, u"Beratung"_s);
        QString gezeigt;
        // A text stands for a confirmed dialog, an empty optional for a cancelled one. The
        // callback below holds it by reference, so resetting it later changes the next answer.
        std::optional<QString> antwort = u"Beratung zur Altersvorsorge\nam 2. März"_s;
        f.fenster->beschreibungsdialog = [&](const QString &text) {
            gezeigt = text;
            return antwort;
        };
        auto *flaeche = f.fenster->findChild<QWidget *>(u"posArtikelbeschreibungFlaeche"_s);
        QVERIFY(flaeche);
        QTest::mouseDClick(flaeche, Qt::LeftButton);
        QCOMPARE(f.positionen().state(), DatasetState::Browse);
        // The test has just one position, so the query needs no condition. It reads the table,
        // which proves that the text was posted.
        const auto gespeichert = [&] {
            return f.modul.db().scalar(u"SELECT Artikelbeschreibung FROM PositionenRechnung"_s).toString();
        };
        QCOMPARE(gespeichert(), *antwort);
        antwort.reset();
        f.fenster->beschreibungBearbeiten();
        // The dialog was offered the text saved before, and cancelling left that text in place.
        QCOMPARE(gezeigt, u"Beratung zur Altersvorsorge\nam 2. März"_s);
        QCOMPARE(gespeichert(), u"Beratung zur Altersvorsorge\nam 2. März"_s);
    }

    void ohneUmsatzsteuer_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void ohneUmsatzsteuer()
    {
        KALVERO_ENGINE_ROW();
        Fensterdaten f(postgres);
        // This customer's setting alone makes the new position start with 0 % instead of a normal
        // rate.
        f.fenster->kundeGewaehlt(4712);
        f.fenster->Button1Click();
        QCOMPARE(f.positionen().value(u"Mehrwertsteuersatz"_s).toDouble(), 0.0);
    }

    // Printing asks whether the invoice was sent; no leaves it in progress, yes dates it today.
    void versandFrage_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("antwort");
        QTest::addColumn<int>("status");
        for (const bool postgres : { false, true }) {
            const char *motor = postgres ? "postgres" : "sqlite";
            // The expected numbers are those of the fixture's status table: 1 is "in Bearbeitung",
            // 2 is "versandt".
            QTest::addRow("%s: no", motor) << postgres << false << 1;
            QTest::addRow("%s: yes", motor) << postgres << true << 2;
        }
    }
    void versandFrage()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, antwort);
        Fensterdaten f(postgres);
        f.fenster->kundeGewaehlt(4711);
        f.position(1, 100.00, 19, u"Beratung"_s);
        // The question comes up inside berichtClick(), so the answer has to be waiting before the
        // call.
        f.meldungenSink.answerNext(antwort);
        f.fenster->berichtClick(TRechnung::Verb::Mail);
        QVERIFY(f.meldungenSink.contains(versandFrageText()));
        QTEST(f.rechnung().value(u"Status"_s).toInt(), "status");
        // Without dispatch the field stays null, which reads as an invalid QDateTime and equals a
        // default one. With dispatch it holds midnight, not the time of day.
        QCOMPARE(f.rechnung().value(u"Versanddatum"_s).toDateTime(),
            antwort ? QDateTime(QDate(2026, 3, 2), QTime(0, 0)) : QDateTime());
        // The due date is the dispatch date plus the term's 14 days: 2 March becomes 16 March.
        if (antwort)
            QCOMPARE(
                f.rechnung().value(u"Fälligkeit"_s).toDateTime(), QDateTime(QDate(2026, 3, 16), QTime(0, 0)));
    }

    // The mailed invoice: a PDF with the amounts, the VAT lines and the address in the window.
    void rechnungAlsPdf_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void rechnungAlsPdf()
    {
        KALVERO_ENGINE_ROW();
        Fensterdaten f(postgres);
        f.fenster->kundeGewaehlt(4711);
        f.position(2, 100.00, 19, u"Beratung"_s);
        f.position(1, 50.00, 7, u"Fachbuch"_s);
        // Yes to the dispatch question dates the invoice 2 March, and the payment date 16.03.2026
        // looked for in the text follows from it.
        f.meldungenSink.setDefaultAnswer(true);
        f.fenster->berichtClick(TRechnung::Verb::Mail);
        QCOMPARE(f.mail.kundennummer, 4711.0);
        QCOMPARE(f.mail.betreff, u"RechnungDB"_s);
        QVERIFY2(QFileInfo::exists(f.mail.pdfdatei), qPrintable(f.meldungenSink.texts().join(u'\n')));
        QCOMPARE(f.mail.groesse, QFileInfo(f.mail.pdfdatei).size());

        // With -layout a label and its amount stay on one line, as they are printed.
        const QString text = programmAusgabe(u"pdftotext"_s, { u"-layout"_s, f.mail.pdfdatei, u"-"_s });
        // The amounts are 200.00 + 50.00 = 250.00 net, 38.00 VAT at 19 % and 3.50 at 7 %, which
        // makes 291.50.
        for (const QString &erwartet : { u"R26.00001"_s, u"Beratung"_s, u"200,00 €"_s, u"Fachbuch"_s,
                 u"50,00 €"_s, u"Summe netto"_s, u"250,00 €"_s, u"zzgl. MwSt. 19 % auf 200,00"_s,
                 u"38,00 €"_s, u"zzgl. MwSt. 7 % auf 50,00"_s, u"3,50 €"_s, u"Rechnungsbetrag"_s,
                 u"291,50 €"_s, u"Zahlbar innerhalb von 14 Tagen ohne Abzug"_s, u"Zahlbar bis: 16.03.2026"_s,
                 u"Klara Adler"_s, u"Seite 1 von 1"_s })
            QVERIFY2(text.contains(erwartet), qPrintable(erwartet + u" not in\n"_s + text));

        // The address lies in the window of a DIN envelope: 20 mm from the left, 45 mm from the top.
        const QString woerter = programmAusgabe(u"pdftotext"_s, { u"-bbox"_s, f.mail.pdfdatei, u"-"_s });
        // With -bbox each word is listed with its corners, measured in points from the top left of
        // the page. The left and upper edges of the street name are captured.
        const QRegularExpression hauptstrasse(
            u"<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"[\\d.]+\" yMax=\"[\\d.]+\">Hauptstraße</word>"_s);
        const QRegularExpressionMatch treffer = hauptstrasse.match(woerter);
        QVERIFY(treffer.hasMatch());
        // A point is 1/72 inch and an inch 25.4 mm, so the left edge of 20 mm lies at about 56.7
        // points.
        constexpr double mmJePunkt = 25.4 / 72;
        const double links = treffer.captured(1).toDouble() * mmJePunkt;
        const double oben = treffer.captured(2).toDouble() * mmJePunkt;
        // The lower bound is a little under 20 mm because the coordinates are rounded.
        QVERIFY2(links >= 19.9 && links < 25, qPrintable(QString::number(links)));
        // The street is the third line of the address, so it has to lie below the upper edge of
        // the window, not on it.
        QVERIFY2(oben >= 45 && oben < 90, qPrintable(QString::number(oben)));

        // Pictures for the eye when KALVERO_SCREENSHOTS names a folder.
        const QString ordner = qEnvironmentVariable("KALVERO_SCREENSHOTS");
        if (ordner.isEmpty() || postgres)
            return;
        programmAusgabe(
            u"pdftoppm"_s, { u"-png"_s, u"-r"_s, u"80"_s, f.mail.pdfdatei, ordner + u"/rechnung"_s });
        for (int seite = 0; seite < f.fenster->AdvPageControl1().count(); ++seite) {
            f.fenster->AdvPageControl1().setCurrentIndex(seite);
            f.fenster->grab().save(ordner + u"/rechnungsfenster%1.png"_s.arg(seite));
        }
    }

    // Typed addresses and position texts are stored and printed as typed, line by line.
    void getippteTexteImPdf_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void getippteTexteImPdf()
    {
        KALVERO_ENGINE_ROW();
        Fensterdaten f(postgres);
        f.fenster->kundeGewaehlt(4711);
        // The ampersand here and the angle brackets below are special in HTML, so they would come
        // out changed or vanish if a text were taken for markup on its way to the table or the
        // PDF.
        const QStringList adresse { u"Adler & Söhne GmbH"_s, u"Frau Anna Müller"_s, u"Hauptstraße 5"_s,
            u"40210 Düsseldorf"_s };
        const QStringList beschreibung { u"Beratung zur Altersvorsorge <Riester>"_s, u"am 2. März"_s };
        // Clears the field and types line by line. Return is pressed between lines and not after
        // the last, so the stored text equals the lines joined by a line feed.
        const auto tippen = [](QTextEdit *feld, const QStringList &zeilen) {
            QVERIFY(feld);
            feld->setFocus();
            feld->selectAll();
            QTest::keyClick(feld, Qt::Key_Delete);
            for (qsizetype i = 0; i < zeilen.size(); ++i) {
                if (i > 0)
                    QTest::keyClick(feld, Qt::Key_Return);
                // Key by key with its text, umlauts included.
                for (const QChar zeichen : zeilen.at(i))
                    QTest::sendKeyEvent(QTest::Click, feld, Qt::Key_unknown, QString(zeichen), Qt::NoModifier);
            }
        };
        // The address field lies on the first page, which has to be in front for the field to take
        // the focus.
        f.fenster->AdvPageControl1().setCurrentIndex(0);
        tippen(f.fenster->findChild<QTextEdit *>(u"memAdresseBild"_s), adresse);
        QVERIFY(f.fenster->speichern());
        f.position(1, 100.00, 19, u"Beratung"_s);
        // No page change is needed, since adding the position has already brought its page
        // forward. Typing puts the saved position back into edit, so it has to be saved once more.
        tippen(f.fenster->findChild<QTextEdit *>(u"posArtikelbeschreibung"_s), beschreibung);
        QVERIFY(f.fenster->speichern());
        QVERIFY2(f.meldungenSink.entries().isEmpty(), qPrintable(f.meldungenSink.texts().join(u'\n')));
        QCOMPARE(f.modul.db().scalar(u"SELECT AdresseBild FROM Rechnung"_s).toString(), adresse.join(u'\n'));
        QCOMPARE(f.modul.db().scalar(u"SELECT Artikelbeschreibung FROM PositionenRechnung"_s).toString(),
            beschreibung.join(u'\n'));

        // No to the dispatch question still produces the PDF; only the dispatch date stays out.
        f.meldungenSink.setDefaultAnswer(false);
        f.fenster->berichtClick(TRechnung::Verb::Mail);
        QVERIFY2(QFileInfo::exists(f.mail.pdfdatei), qPrintable(f.meldungenSink.texts().join(u'\n')));
        // Without -layout the lines of a text block follow one another with no neighbouring
        // columns mixed in, which the comparison of whole blocks below relies on.
        const QString text = programmAusgabe(u"pdftotext"_s, { f.mail.pdfdatei, u"-"_s });
        const QStringList zeilen = text.split(u'\n');
        // The description has to follow its heading directly, so both are compared as one block.
        // The block is located by a line that equals its first line exactly.
        for (const QStringList &block : { adresse, QStringList { u"Beratung"_s } + beschreibung }) {
            const qsizetype erste = zeilen.indexOf(block.first());
            QVERIFY2(erste >= 0, qPrintable(block.first() + u" not in\n"_s + text));
            QCOMPARE(zeilen.mid(erste, block.size()), block);
        }
        // Both words occur in the HTML that a QTextEdit exports, so either of them would show that
        // markup was printed instead of plain text.
        QVERIFY2(!text.contains(u"DOCTYPE"_s) && !text.contains(u"qrichtext"_s), qPrintable(text));

        // Pictures for the eye when KALVERO_SCREENSHOTS names a folder.
        const QString ordner = qEnvironmentVariable("KALVERO_SCREENSHOTS");
        if (ordner.isEmpty() || postgres)
            return;
        programmAusgabe(
            u"pdftoppm"_s, { u"-png"_s, u"-r"_s, u"80"_s, f.mail.pdfdatei, ordner + u"/getippt"_s });
        // The window still shows the positions; the first page is brought forward for the second
        // picture.
        f.fenster->grab().save(ordner + u"/getippt_positionen.png"_s);
        f.fenster->AdvPageControl1().setCurrentIndex(0);
        f.fenster->grab().save(ordner + u"/getippt_kopf.png"_s);
    }

    // Every shipped invoice report lays out without a warning and shows what makes it that report.
    void berichte_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("bericht");
        QTest::addColumn<QStringList>("erwartet");
        for (const bool postgres : { false, true }) {
            const char *motor = postgres ? "postgres" : "sqlite";
            // These must appear in the variants of the ordinary invoice; 291.50 is the gross of
            // the first of the two invoices built below.
            const QStringList rechnung { u"R26.00001"_s, u"Rechnungsbetrag"_s, u"291,50 €"_s };
            QTest::addRow("%s: Rechnung", motor) << postgres << u"Rechnung"_s << rechnung;
            QTest::addRow("%s: RechnungDB", motor)
                << postgres << u"RechnungDB"_s << (rechnung + QStringList { u"Königsallee 1"_s });
            QTest::addRow("%s: RechnungGruppiert", motor)
                << postgres << u"RechnungGruppiert"_s
                << (rechnung + QStringList { u"Summe Position 1:"_s, u"Summe Position 2:"_s });
            QTest::addRow("%s: Gutschrift", motor)
                << postgres << u"Gutschrift"_s
                << QStringList { u"Gutschrift"_s, u"zu Rechnung Nr.: R25.00999"_s, u"Gutschriftsbetrag"_s };
            // The collective invoice adds up both: 291.50 + 119.00 = 410.50.
            QTest::addRow("%s: Sammelrechnung", motor)
                << postgres << u"Sammelrechnung"_s
                << QStringList { u"Sammelrechnung"_s, u"S-1"_s, u"Rechnung R26.00001 vom 02.03.2026"_s,
                       u"Rechnung R26.00002 vom 02.03.2026"_s, u"Gesamtbetrag"_s, u"410,50 €"_s };
        }
    }
    void berichte()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, bericht);
        QFETCH(QStringList, erwartet);
        Fensterdaten f(postgres);
        f.fenster->kundeGewaehlt(4711);
        f.position(2, 100.00, 19, u"Beratung"_s);
        f.position(1, 50.00, 7, u"Fachbuch"_s);
        // The second invoice is what the collective report needs beside the first. Choosing the
        // customer saves it before its position is added.
        f.fenster->speedbutton1Click();
        f.fenster->kundeGewaehlt(4711);
        f.position(1, 100.00, 19, u"Nachberatung"_s);
        // There is no condition on purpose of the data: both invoices get the same collective
        // number and the same credited invoice number, so one set of data serves all reports.
        f.modul.db().exec(u"UPDATE Rechnung SET SammelRENummer = 'S-1', GSRENrn = 'R25.00999'"_s);
        // The dataset has to read the values written by SQL, and the first invoice has to be
        // current, since the single reports show the current one.
        f.rechnung().refresh();
        f.rechnung().first();
        f.fenster->Berichtsauswahl().setCurrentText(bericht);
        // Chooses data and template for the report; the template is then laid out here in memory,
        // so that the warnings and the finished items can be inspected.
        QVERIFY(f.fenster->berichtVorbereiten(TRechnung::Verb::Layout));
        Berichtsausgabe &ausgabe = f.gf->berichte();
        QVERIFY(ausgabe.fastreportsettings());
        const auto vorlage = kalvero::report::TemplateParser::load(ausgabe.berichtsdatei());
        kalvero::report::ReportData daten = ausgabe.berichtsdaten();
        const auto gesetzt = kalvero::report::ReportEngine::prepare(vorlage, daten);
        // The context is emptied only after the layout, which still works on the report data.
        ausgabe.kontext.leeren();
        QVERIFY2(gesetzt.warnings.isEmpty(), qPrintable(gesetzt.warnings.join(u'\n')));
        QStringList texte;
        // Pages hold items of several kinds; get_if returns null for those that are not text, and
        // they are passed over.
        for (const auto &seite : gesetzt.pages)
            for (const kalvero::report::PreparedItem &item : seite.items)
                if (const auto *text = std::get_if<kalvero::report::TextItem>(&item))
                    texte << text->text;
        // The separator keeps neighbouring items apart, so an expected text has to stand within a
        // single item.
        const QString alles = texte.join(u'|');
        for (const QString &text : erwartet)
            QVERIFY2(alles.contains(text), qPrintable(text + u" in "_s + alles));
    }

    // From the contact window: a new window with a new invoice of that contact.
    void ausDemKontakt_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void ausDemKontakt()
    {
        KALVERO_ENGINE_ROW();
        Fensterdaten f(postgres);
        // The window has no parent, so the pointer owns it. It is declared after the fixture and
        // therefore destroyed before the fixture closes the datasets.
        const std::unique_ptr<TRechnung> zweites(rechnungFuerKontakt(4711, nullptr));
        // The global pointer has to name the newest window, although the fixture's own window
        // still exists.
        QCOMPARE(Rechnung, zweites.get());
        QCOMPARE(f.rechnung().state(), DatasetState::Browse);
        QCOMPARE(f.rechnung().value(u"Kundennummer"_s).toDouble(), 4711.0);
        // The fixture's window had only begun an invoice without saving it, so its number was not
        // used up and the contact's invoice is stored as the first.
        QCOMPARE(f.modul.db().scalar(u"SELECT Nummerkomplett FROM Rechnung"_s).toString(), u"R26.00001"_s);
    }

    // 16 typed into the VAT cell of a position, on an invoice with 19 % and 7 %: the refusal is
    // shown in German, the position stays in edit with what was typed, nothing is written and
    // the program goes on.
    void mehrwertsteuerImGitter_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void mehrwertsteuerImGitter()
    {
        KALVERO_ENGINE_ROW();
        Fensterdaten f(postgres);
        f.fenster->kundeGewaehlt(4711);
        f.position(2, 100.00, 19, u"Beratung"_s);
        // Messages from setting up the invoice must not count for the check below.
        f.meldungenSink.clear();
        auto *gitter = f.fenster->findChild<QTableView *>(u"gridPositionen"_s);
        QVERIFY(gitter);
        // The grid has to be visible before a cell's rectangle can be clicked.
        f.fenster->AdvPageControl1().setCurrentIndex(1);
        auto *modell = qobject_cast<kalvero::db::DatasetModel *>(gitter->model());
        QVERIFY(modell);
        // The column is looked up by field name, so the test does not depend on the order of
        // columns in the grid.
        const QModelIndex satz = modell->index(0, modell->columnOf(u"Mehrwertsteuersatz"_s));
        // Item views take mouse events on their viewport, and visualRect() gives coordinates
        // within it.
        QTest::mouseClick(gitter->viewport(), Qt::LeftButton, {}, gitter->visualRect(satz).center());
        QCOMPARE(gitter->currentIndex(), satz);
        QTest::keyClick(gitter, Qt::Key_F2);
        // A number box for a number cell, else a line edit.
        QWidget *editor = gitter->viewport()->findChild<QAbstractSpinBox *>();
        if (!editor)
            editor = gitter->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        // Everything in the editor is selected, so that 16 replaces the 19 instead of being added
        // to it.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, u"16"_s);
        QTest::keyClick(editor, Qt::Key_Return);
        // Qt's item delegates commit after Return through a queued call, so the value reaches the
        // dataset, and the refusal the sink, only once events are processed.
        QCoreApplication::processEvents();
        QVERIFY2(f.meldungenSink.contains(u"Der MWSt.-Satz 16 % ist keiner der Sätze dieser Rechnung"_s),
            qPrintable(f.meldungenSink.texts().join(u'\n')));
        // The typed 16 stays in the record for correction while the table still holds 19. The
        // fixture's destructor later cancels this edit.
        QCOMPARE(f.positionen().state(), DatasetState::Edit);
        QCOMPARE(f.positionen().value(u"Mehrwertsteuersatz"_s).toDouble(), 16.0);
        QCOMPARE(
            f.modul.db().scalar(u"SELECT Mehrwertsteuersatz FROM PositionenRechnung"_s).toDouble(), 19.0);
        QVERIFY(f.fenster->isVisible());
    }

    void sperrAnzeige_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void sperrAnzeige()
    {
        KALVERO_ENGINE_ROW();
        Fensterdaten f(postgres);
        f.fenster->kundeGewaehlt(4711);
        QVERIFY(f.fenster->chkGesperrt().isEnabled());
        QCOMPARE(f.fenster->chkGesperrt().text(), u"Beleg sperren"_s);
        f.fenster->chkGesperrt().click();
        // The label changes and the box is disabled once the lock has been saved, so the lock
        // cannot be taken back with the same box.
        QVERIFY(f.fenster->speichern());
        QCOMPARE(f.fenster->chkGesperrt().text(), u"G E S P E R R T"_s);
        QVERIFY(!f.fenster->chkGesperrt().isEnabled());
        // Asking to release the number has no effect on a locked invoice: the field stays
        // read-only.
        f.fenster->nummerFreigeben();
        QVERIFY(f.fenster->edtNummer().isReadOnly());
    }
};

QTEST_MAIN(TestRechnung)
#include "tst_rechnung.moc"
