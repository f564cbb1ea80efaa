/*
 * Enters cash vouchers and checks the running balance that follows from them, first on the bare
 * table and then through the cash book window. Vouchers inserted by SQL carry no balance until
 * kassenbuchberechnen() has run; salden() then reads the results in book order. The window tests
 * stop the clock on 20 January 2026, so the window opens on January and earlier vouchers count
 * only through the carried balance. They use the dataset behind the window as well as clicks in
 * the grid and the calendar, and the last one ends with the texts of the period's report.
 */
#include "../core/programmfixturen.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/organisation/datensatzleiste.h"
#include "core/report/berichtsausgabe.h"
#include "invoices/filterdialog.h"
#include "invoices/kassenbuch.h"
#include "invoices/kassenbuch_regeln.h"
#include "platform/app/error.h"
#include "platform/db/dataset.h"
#include "platform/report/reportengine.h"
#include "platform/report/templateparser.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::DatasetState;

namespace {

// Inserts a voucher with a number chosen by the test and leaves Saldo unset, so
// kassenbuchberechnen() must follow before a balance is read. The window tests that add vouchers
// of their own don't use it, as there the database has to give out the numbers.
void beleg(Connection &db, int nummer, const QDate &datum, double betrag)
{
    db.exec(
        u"INSERT INTO Kassenbuch (Belegnummer, Beleg, Datum, Betrag, Art) VALUES (:n, :b, :d, :betrag, 1)"_s,
        { { u"n"_s, nummer }, { u"b"_s, u"Beleg %1"_s.arg(nummer) },
            { u"d"_s, QDateTime(datum, QTime(0, 0)) }, { u"betrag"_s, betrag } });
}

// The balances in book order (Datum, Belegnummer).
QList<double> salden(Connection &db)
{
    // The order matters as much as the values: it is the one in which the balance is summed, so
    // each entry is the one before it plus the voucher's amount.
    QList<double> liste;
    QSqlQuery abfrage = db.exec(u"SELECT Saldo FROM Kassenbuch ORDER BY Datum, Belegnummer"_s);
    while (abfrage.next())
        liste.append(abfrage.value(0).toDouble());
    return liste;
}

} // namespace

class TestKassenbuch : public QObject
{
    Q_OBJECT

private slots:
    // +100, -30 and +20 entered out of order: the balance follows the dates; a delete moves
    // every later balance at once.
    void laufenderSaldo_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void laufenderSaldo()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul modul(postgres);
        Connection &db = modul.db();
        // In date order the amounts are 100 (10th), 20 (11th) and -30 (12th), which gives 100, 120
        // and 90; summed in the order of entry it would be 100, 70, 90.
        beleg(db, 1, QDate(2026, 1, 10), 100);
        beleg(db, 2, QDate(2026, 1, 12), -30);
        beleg(db, 3, QDate(2026, 1, 11), 20);
        kassenbuchberechnen(db);
        QCOMPARE(salden(db), (QList<double> { 100, 120, 90 }));
        // Deleting by SQL changes no balance by itself. After the new calculation the voucher of
        // the 12th follows directly on the first: 100 - 30 = 70.
        db.exec(u"DELETE FROM Kassenbuch WHERE Belegnummer = 3"_s);
        kassenbuchberechnen(db);
        QCOMPARE(salden(db), (QList<double> { 100, 70 }));
    }

    void gleicherTagUndCent_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void gleicherTagUndCent()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul modul(postgres);
        Connection &db = modul.db();
        // Same day: the voucher number decides, whatever order they were typed in.
        beleg(db, 5, QDate(2026, 1, 10), 0.2);
        beleg(db, 4, QDate(2026, 1, 10), 0.1);
        beleg(db, 6, QDate(2026, 1, 10), -0.3);
        kassenbuchberechnen(db);
        // In order 4, 5, 6 the sums are 0.1, 0.3 and 0.0. Plain binary addition would give
        // 0.30000000000000004 and then about 5.6e-17, so this holds only if the balances are kept
        // to the cent.
        QCOMPARE(salden(db), (QList<double> { 0.1, 0.3, 0.0 }));
        // QCOMPARE compares doubles relatively, which against 0.0 leaves no tolerance: a tiny
        // remainder would fail here.
        QCOMPARE(db.scalar(u"SELECT Saldo FROM Kassenbuch WHERE Belegnummer = 6"_s).toDouble(), 0.0);
    }

    void saldovortrag_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QDate>("von");
        QTest::addColumn<QDate>("vortragDatum"); // invalid: no earlier voucher
        QTest::addColumn<double>("vortragSaldo");
        for (const bool postgres : { false, true }) {
            const char *motor = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: before the first voucher", motor)
                << postgres << QDate(2026, 1, 1) << QDate() << 0.0;
            // The start day itself belongs to the period. With a start on the 12th, the last
            // voucher before it is that of the 11th with 120; the -30 of the 12th is not yet in.
            QTest::addRow("%s: mid-January", motor)
                << postgres << QDate(2026, 1, 12) << QDate(2026, 1, 11) << 120.0;
            // The voucher carried forward may lie well before the start: for 1 February it is that
            // of 12 January with 90.
            QTest::addRow("%s: an empty month", motor)
                << postgres << QDate(2026, 2, 1) << QDate(2026, 1, 12) << 90.0;
        }
    }
    void saldovortrag()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QDate, von);
        QFETCH(QDate, vortragDatum);
        Datenmodul modul(postgres);
        Connection &db = modul.db();
        beleg(db, 1, QDate(2026, 1, 10), 100);
        beleg(db, 2, QDate(2026, 1, 12), -30);
        beleg(db, 3, QDate(2026, 1, 11), 20);
        kassenbuchberechnen(db);
        // The leading :: is needed because the test function of the same name hides the free
        // function inside this class.
        const std::optional<Saldovortrag> vortrag = ::saldovortrag(db, von);
        // No earlier voucher means an empty result, not a balance of zero. In that data row the
        // expected balance of 0.0 only fills the column and is not compared.
        QCOMPARE(vortrag.has_value(), vortragDatum.isValid());
        if (vortrag) {
            QCOMPARE(vortrag->datum, vortragDatum);
            QTEST(vortrag->saldo, "vortragSaldo");
        }
    }

    // "+" and then clicks in the grid, as a user would: a click on the new row keeps it in
    // edit; a text typed into it tries to save it, and so does a click on another row: the
    // refusal is shown in German, the new row stays in edit with its text and stays the
    // selected row; the program goes on.
    void fehlerImGitter_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void fehlerImGitter()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul modul(postgres);
        // Clock and message sink are in place before the window is built: its period depends on
        // today, and its refusals must land in the recording sink so that they can be counted.
        FesteUhr uhr(QDateTime(QDate(2026, 1, 20), QTime(9, 0)));
        RecordingMessageSink meldungenSink;
        ScopedMessageSink sink(meldungenSink);
        // Numbered by the database, which numbers the new voucher on.
        for (const auto &[tag, betrag] : { std::pair { 10, 100.0 }, std::pair { 12, -30.0 } })
            modul.db().exec(
                u"INSERT INTO Kassenbuch (Beleg, Datum, Betrag, Art) VALUES ('Bestand', :d, :b, 1)"_s,
                { { u"d"_s, QDateTime(QDate(2026, 1, tag), QTime(0, 0)) }, { u"b"_s, betrag } });
        kassenbuchberechnen(modul.db());
        TKassenbuch fenster;
        fenster.show();
        kalvero::db::Dataset &liste = fenster.liste();
        auto *gitter = fenster.findChild<QTableView *>(u"wwDBGrid1"_s);
        auto *leiste = fenster.findChild<TDatensatzleiste *>();
        QVERIFY(gitter && leiste);
        auto *modell = qobject_cast<kalvero::db::DatasetModel *>(gitter->model());
        // Clicks into the middle of the Beleg cell. visualRect() is given in viewport coordinates,
        // so the click goes to the viewport and not to the grid itself. processEvents() then lets
        // queued reactions run before the test looks at the result.
        const auto klick = [gitter, modell](int zeile) {
            const QModelIndex text = modell->index(zeile, modell->columnOf(u"Beleg"_s));
            QTest::mouseClick(gitter->viewport(), Qt::LeftButton, {}, gitter->visualRect(text).center());
            QCoreApplication::processEvents();
        };

        QTest::mouseClick(leiste->widgetForAction(leiste->aktion(Datensatzknopf::Einfuegen)), Qt::LeftButton);
        QCOMPARE(liste.state(), DatasetState::Insert);
        // Where the new row appears is left to the dataset; its place is remembered here and the
        // checks below refer to it.
        const int neu = liste.viewCurrentRow();
        QCOMPARE(gitter->currentIndex().row(), neu);
        // A click on the row being entered doesn't leave it, so nothing may be saved and no
        // message may come, although the date is still missing.
        klick(neu);
        QCOMPARE(liste.state(), DatasetState::Insert);
        QVERIFY(meldungenSink.texts().isEmpty());

        // The cell editor exists only while a cell is being edited, so it can be looked up among
        // the viewport's children only after F2.
        QTest::keyClick(gitter, Qt::Key_F2);
        auto *editor = gitter->viewport()->findChild<QLineEdit *>();
        QVERIFY(editor);
        QTest::keyClicks(editor, u"Porto"_s);
        // Return commits the text and so triggers the save. It is refused for want of a date, but
        // the typed text must survive in the dataset.
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(meldungenSink.texts(), QStringList { belegdatumFehltText() });
        QCOMPARE(liste.state(), DatasetState::Insert);
        QCOMPARE(liste.value(u"Beleg"_s).toString(), u"Porto"_s);

        // Picks a row other than the new one, wherever that stands. The attempt to leave saves
        // again, so the same message is there twice, and the cursor of the dataset and the grid's
        // current row must both return to the new row.
        klick(neu == 0 ? 1 : 0);
        QCOMPARE(meldungenSink.texts(), QStringList(2, belegdatumFehltText()));
        QCOMPARE(liste.state(), DatasetState::Insert);
        QCOMPARE(liste.viewCurrentRow(), neu);
        QCOMPARE(gitter->currentIndex().row(), neu);
        // Still the two vouchers from the start: neither attempt wrote anything.
        QCOMPARE(modul.db().scalar(u"SELECT COUNT(*) FROM Kassenbuch"_s).toInt(), 2);

        // Mended, the next click saves the voucher.
        liste.setValue(u"Datum"_s, QDateTime(QDate(2026, 1, 15), QTime(0, 0)));
        // The same click as before; only the date has changed, so it shows that the refusal left
        // the row in a state that can be saved.
        klick(neu == 0 ? 1 : 0);
        QVERIFY2(liste.state() == DatasetState::Browse, qPrintable(meldungenSink.texts().join(u'\n')));
        QCOMPARE(modul.db().scalar(u"SELECT COUNT(*) FROM Kassenbuch WHERE Beleg = 'Porto'"_s).toInt(), 1);
        // The saved voucher may take another place by its date, so grid and dataset are compared
        // with each other and not with a fixed row.
        QCOMPARE(gitter->currentIndex().row(), liste.viewCurrentRow());
    }

    // The dialog: a voucher without date is refused and stays; saved vouchers rebalance the
    // book and the period shows them with the carried balance.
    // A day picked in the calendar pop-up reloads the period at once; the filter dialog narrows
    // the period's vouchers and lets go again.
    void kalenderUndFilter_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void kalenderUndFilter()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul modul(postgres);
        FesteUhr uhr(QDateTime(QDate(2026, 1, 20), QTime(9, 0)));
        beleg(modul.db(), 1, QDate(2025, 12, 30), 50);
        beleg(modul.db(), 2, QDate(2026, 1, 5), -20);
        beleg(modul.db(), 3, QDate(2026, 1, 6), 70);
        kassenbuchberechnen(modul.db());
        TKassenbuch fenster;
        fenster.show();
        // January holds the vouchers of the 5th and 6th; that of 30 December lies before the
        // period.
        QCOMPARE(fenster.liste().recordCount(), 2);
        auto *von = fenster.findChild<QDateEdit *>(u"datumvon"_s);
        QVERIFY(von && von->calendarWidget());
        // Setting the date alone sends no clicked(), as that comes only from the mouse; the test
        // sends it itself to play the user's choice.
        von->calendarWidget()->setSelectedDate(QDate(2025, 12, 1));
        emit von->calendarWidget()->clicked(QDate(2025, 12, 1));
        QCOMPARE(fenster.liste().recordCount(), 3);
        // With the start on 1 December all three vouchers are inside the period, so nothing is
        // left to carry forward.
        QVERIFY(fenster.saldovortragDatum().isEmpty());

        TFilterdialog filter(fenster.liste(), exportfelder(fenster.wwDBGrid1()));
        // Of 50, -20 and 70 the condition "> 0" keeps two; lifting it must bring back the period's
        // three vouchers, not more.
        filter.setBedingung(0, { u"Betrag"_s, u">"_s, u"0"_s });
        QVERIFY(filter.filterSetzen());
        QCOMPARE(fenster.liste().recordCount(), 2);
        QVERIFY(filter.filterAufheben());
        QCOMPARE(fenster.liste().recordCount(), 3);
    }

    void kassenbuchDialog_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void kassenbuchDialog()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul modul(postgres);
        FesteUhr uhr(QDateTime(QDate(2026, 1, 20), QTime(9, 0)));
        RecordingMessageSink meldungenSink;
        ScopedMessageSink sink(meldungenSink);
        // Without a number of its own: the database counts on for the dialog's vouchers.
        modul.db().exec(u"INSERT INTO Kassenbuch (Beleg, Datum, Betrag, Art) VALUES ('Bestand', :d, 50, 1)"_s,
            { { u"d"_s, QDateTime(QDate(2025, 12, 30), QTime(0, 0)) } });
        kassenbuchberechnen(modul.db());
        TKassenbuch fenster;
        fenster.show();
        kalvero::db::Dataset &liste = fenster.liste();
        // The only voucher is older than the period: the list is empty, yet its balance of 50
        // shows as carried forward.
        QCOMPARE(liste.recordCount(), 0);
        QCOMPARE(fenster.saldovortragDatum(), u"30.12.2025"_s);
        QCOMPARE(fenster.saldovortragSaldo(), u"50,00 €"_s);
        // The grid shows the voucher's eight columns, not the kind of row.
        auto *gitter = fenster.findChild<QTableView *>(u"wwDBGrid1"_s);
        QVERIFY(gitter);
        QStringList sichtbar;
        for (int spalte = 0; spalte < gitter->model()->columnCount(); ++spalte)
            if (!gitter->isColumnHidden(spalte))
                sichtbar << gitter->model()->headerData(spalte, Qt::Horizontal).toString();
        QCOMPARE(sichtbar.size(), 8);
        QVERIFY2(!sichtbar.contains(u"Art"_s, Qt::CaseInsensitive), qPrintable(sichtbar.join(u", "_s)));

        // A new voucher gets its Art at append(); the caller doesn't have to set it.
        liste.append();
        QCOMPARE(liste.value(u"Art"_s).toInt(), 1);
        liste.setValue(u"Betrag"_s, 100.0);
        // Called directly, post() reports the missing date as an exception. The row stays in
        // insert with its amount, so adding the date below is enough to save it.
        QVERIFY_THROWS_EXCEPTION(kalvero::Error, liste.post());
        QCOMPARE(liste.state(), DatasetState::Insert);
        QCOMPARE(modul.db().scalar(u"SELECT COUNT(*) FROM Kassenbuch"_s).toInt(), 1);

        liste.setValue(u"Datum"_s, QDateTime(QDate(2026, 1, 15), QTime(0, 0)));
        liste.post();
        liste.append();
        liste.setValue(u"Datum"_s, QDateTime(QDate(2026, 1, 5), QTime(0, 0)));
        // The third decimal is there to be rounded away: -30.00 must be stored, or the balances
        // would run on with fractions of a cent.
        liste.setValue(u"Betrag"_s, -30.004);
        liste.post();
        // The voucher entered last has the earlier date and slides in between: 50, then 50 - 30 =
        // 20, then 20 + 100 = 120. post() has rebalanced the book; the test doesn't call
        // kassenbuchberechnen() for it.
        QCOMPARE(salden(modul.db()), (QList<double> { 50, 20, 120 }));
        QCOMPARE(liste.recordCount(), 2);
        // The cursor stands on the last voucher of the period, with the balance at its end.
        QCOMPARE(liste.value(u"Saldo"_s).toDouble(), 120.0);
        QCOMPARE(modul.db().scalar(u"SELECT Betrag FROM Kassenbuch WHERE Betrag < 0"_s).toDouble(), -30.0);

        // The first voucher of the period is the -30 of 5 January. Without it the 15th stands at
        // 50 + 100 = 150, so remove() rebalances too.
        liste.first();
        liste.remove();
        QCOMPARE(salden(modul.db()), (QList<double> { 50, 150 }));

        // The report of the period with its carried-forward balance.
        const QString programmpfad = pw().programmpfad;
        // The path must be changed before TGF is created, as it gets the folder in its
        // constructor. Each data row has a folder of its own.
        pw().programmpfad
            = kalvero::test::freshDir(u"programm_%1"_s.arg(QString::fromLatin1(QTest::currentDataTag())))
            + u'/';
        TGF gf(pw().programmpfad);
        GF = &gf;
        // The guard is declared after gf and so runs before gf is destroyed: GF never points to a
        // dead object, even when a failed check leaves the function early.
        const auto zurueck = qScopeGuard([&] {
            GF = nullptr;
            pw().programmpfad = programmpfad;
        });
        modul.dm.tablesysdat->open();
        QVERIFY(fenster.berichtVorbereiten());
        Berichtsausgabe &ausgabe = gf.berichte();
        QVERIFY(ausgabe.fastreportsettings());
        const auto vorlage = kalvero::report::TemplateParser::load(ausgabe.berichtsdatei());
        kalvero::report::ReportData daten = ausgabe.berichtsdaten();
        const auto gesetzt = kalvero::report::ReportEngine::prepare(vorlage, daten);
        // The context is emptied only after the layout is done, and before the first check that
        // could end the test.
        ausgabe.kontext.leeren();
        QVERIFY2(gesetzt.warnings.isEmpty(), qPrintable(gesetzt.warnings.join(u'\n')));
        QStringList texte;
        // An item can also be something other than text; get_if gives null for those and they are
        // passed over.
        for (const kalvero::report::PreparedItem &item : gesetzt.pages.first().items)
            if (const auto *text = std::get_if<kalvero::report::TextItem>(&item))
                texte << text->text;
        // Each text must match a whole item. The amounts are the carried 50, the voucher's 100 and
        // the final 150.
        for (const QString &erwartet :
            { u"Zeitraum 01.01.2026 bis 31.01.2026"_s, u"Saldovortrag vom 30.12.2025"_s, u"50,00 €"_s,
                u"100,00 €"_s, u"150,00 €"_s, u"Seite 1 von 1"_s })
            QVERIFY2(texte.contains(erwartet), qPrintable(erwartet + u" in "_s + texte.join(u'|')));
    }
};

QTEST_MAIN(TestKassenbuch)
#include "tst_kassenbuch.moc"
