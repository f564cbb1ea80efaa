/*
 * Bills customers' appointments through the fee window and checks what reaches the database, on
 * SQLite and on PostgreSQL. Honorardaten fills a main database, shows the window and hands it a
 * way to open the invoice form. The tests select rows with auswaehlen(), call rechnungErstellen()
 * and then read back invoice, positions and billed marks. They cover the good case, a refused
 * selection and an error half-way, where these three must be written together or not at all.
 */
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "invoices/honorarabrechnung.h"
#include "invoices/rechnung.h"
#include "platform/db/dataset.h"
#include "rechnungsumgebung.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::DatasetState;

namespace {

// Two customers with activities to bill at their hourly rates, the invoice tables and the shared
// routines on a program folder of the test's own.
struct Honorardaten : Rechnungsumgebung
{
    // The base has set up the firm row, the program folder and GF before this body runs, and the
    // window already exists as a member. The appointments therefore have to be in the database
    // before show(), and the tests need no laden() of their own to see them.
    explicit Honorardaten(bool postgres)
        : Rechnungsumgebung(postgres, u"honorar"_s)
    {
        auto &db = modul.db();
        db.exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname, Umsatzsteuerausweis, Stundensatz) VALUES"
                " (4711, 'Müller', 'Anna', TRUE, 80), (4712, 'Ärger', 'Bernd', TRUE, 90)"_s);
        // {C1} has TerminArt 1, the other three have 2; it is the row the list must leave out.
        // {A2} has a NULL note to test the replacement text, and {B1} belongs to the second
        // customer.
        db.exec(u"INSERT INTO TermineNeu (UID, Referenz, Nachname, TerminArt, Beginn, Ende, TerminNotiz, "
                u"DauerStunden,"
                " StundensatzKunde, abgerechnet) VALUES"
                " ('{A1}', 4711, 'Müller', 2, :b1, :e1, 'Beratung Altersvorsorge', 1.5, 80, FALSE),"
                " ('{A2}', 4711, 'Müller', 2, :b2, :e2, NULL, 2, 80, FALSE),"
                " ('{B1}', 4712, 'Ärger', 2, :b1, :e1, 'Depotgespräch', 1, 90, FALSE),"
                " ('{C1}', 4711, 'Müller', 1, :b1, :e1, 'Wiedervorlage', 1, 80, FALSE)"_s,
            { { u"b1"_s, QDateTime(QDate(2026, 2, 3), QTime(10, 0)) },
                { u"e1"_s, QDateTime(QDate(2026, 2, 3), QTime(11, 30)) },
                { u"b2"_s, QDateTime(QDate(2026, 2, 10), QTime(14, 0)) },
                { u"e2"_s, QDateTime(QDate(2026, 2, 10), QTime(16, 0)) } });
        modul.dm.tablesysdat->open();
        // The window gets a plain pointer while the fixture keeps ownership, so a test can look at
        // rechnungsfenster afterwards; it stays null as long as no invoice form was asked for.
        fenster.rechnungsfenster = [this] {
            rechnungsfenster.reset(rechnungsfensterOeffnen(nullptr));
            return rechnungsfenster.get();
        };
        fenster.show();
    }
    // Runs before the members and the base are destroyed, so the tables, the connection and GF are
    // still there. Edits left open by a failed test are dropped first, positions before their
    // invoice, and only then does the invoice form go.
    ~Honorardaten()
    {
        modul.dm.tablepositionenRechnung->cancel();
        modul.dm.tableRechnung->cancel();
        rechnungsfenster.reset();
    }

    // Selects the rows of these appointments in the grid.
    void auswaehlen(const QStringList &uids)
    {
        // Works in two passes: locate() moves the dataset's cursor, so all row numbers are
        // collected before the first row is selected. recNo() counts from 1 and the model from 0,
        // hence the minus one.
        fenster.gitter().clearSelection();
        QList<int> zeilen;
        for (const QString &uid : uids) {
            QVERIFY(fenster.liste().locate(u"UID"_s, uid));
            zeilen << fenster.liste().recNo() - 1;
        }
        // As a click with Ctrl held adds a row to the selection.
        for (const int zeile : zeilen)
            fenster.gitter().selectionModel()->select(fenster.gitter().model()->index(zeile, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    int anzahl(const QString &sql)
    {
        return modul.db().scalar(sql).toInt();
    }

    // The window's hook captures this fixture and fills the member below, so neither may be used
    // once the fixture is gone.
    THonorarAbrechnung fenster;
    std::unique_ptr<TRechnung> rechnungsfenster;
};

} // namespace

class TestHonorarabrechnung : public QObject
{
    Q_OBJECT

private slots:
    // Two activities of one customer, 1.5 h and 2 h at 80.00: one invoice with two positions,
    // 120.00 and 160.00, net 280.00; the activities are billed and leave the list.
    void rechnungAusTerminen_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void rechnungAusTerminen()
    {
        // Supplies the local `postgres` for the current data row, which the fixture and the
        // engine-specific steps below depend on.
        KALVERO_ENGINE_ROW();
        Honorardaten d(postgres);
        // Four appointments were inserted; {C1} is missing because of its TerminArt.
        QCOMPARE(d.fenster.liste().recordCount(), 3);
        d.auswaehlen({ u"{A1}"_s, u"{A2}"_s });
        QVERIFY2(d.fenster.rechnungErstellen(), qPrintable(d.meldungenSink.texts().join(u'\n')));
        auto &db = d.modul.db();
        QCOMPARE(d.anzahl(u"SELECT COUNT(*) FROM Rechnung"_s), 1);
        QCOMPARE(db.scalar(u"SELECT Kundennummer FROM Rechnung"_s).toDouble(), 4711.0);
        QCOMPARE(db.scalar(u"SELECT Nachname FROM Rechnung"_s).toString(), u"Müller"_s);
        // 1.5 h × 80 = 120 and 2 h × 80 = 160, together 280 net.
        QCOMPARE(db.scalar(u"SELECT Nettosumme FROM Rechnung"_s).toDouble(), 280.0);
        QSqlQuery positionen
            = db.exec(u"SELECT PosNr, Menge, Verkaufspreis, Endpreis, ArtderMenge, Zuordnung,"
                      " Artikelueberschrift, Artikelbeschreibung FROM PositionenRechnung ORDER BY PosNr"_s);
        QVERIFY(positionen.next());
        QCOMPARE(positionen.value(0).toDouble(), 1.0);
        QCOMPARE(positionen.value(1).toDouble(), 1.5);
        QCOMPARE(positionen.value(3).toDouble(), 120.0);
        QCOMPARE(positionen.value(4).toString(), u"Stunden"_s);
        QCOMPARE(positionen.value(5).toString(), u"Sonstiges"_s);
        // The heading of a position is built from begin and end of the appointment, the
        // description from its note.
        QCOMPARE(positionen.value(6).toString(), u"03.02.2026 10:00 - 03.02.2026 11:30"_s);
        QCOMPARE(positionen.value(7).toString(), u"Beratung Altersvorsorge"_s);
        QVERIFY(positionen.next());
        QCOMPARE(positionen.value(0).toDouble(), 2.0);
        QCOMPARE(positionen.value(3).toDouble(), 160.0);
        // An appointment without a note becomes the description ".".
        QCOMPARE(positionen.value(7).toString(), u"."_s);
        // The mark is set in the database at once, the selection is emptied, and after laden()
        // only {B1} is left. Ticking the box brings back {A1} and {A2} without another laden(),
        // which makes three again.
        QCOMPARE(d.anzahl(u"SELECT COUNT(*) FROM TermineNeu WHERE abgerechnet = TRUE"_s), 2);
        QVERIFY(d.fenster.gitter().selectionModel()->selectedRows().isEmpty());
        d.fenster.laden();
        QCOMPARE(d.fenster.liste().recordCount(), 1);
        d.fenster.auchAbgerechnete().setChecked(true);
        QCOMPARE(d.fenster.liste().recordCount(), 3);

        // A picture is taken only when the variable names a folder, and only in the SQLite run, so
        // the second engine doesn't overwrite it.
        const QString ordner = qEnvironmentVariable("KALVERO_SCREENSHOTS");
        if (!ordner.isEmpty() && !postgres)
            d.fenster.grab().save(ordner + u"/honorarabrechnung.png"_s);
    }

    // Activities of two customers, or none at all: a message and nothing written.
    void nichtsGeschrieben_data()
    {
        // This test needs a selection and a message besides the engine, so it adds its columns and
        // the rows for both engines itself.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QStringList>("auswahl");
        QTest::addColumn<QString>("meldung");
        for (const bool postgres : { false, true }) {
            const char *motor = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: two customers", motor)
                << postgres << QStringList { u"{A1}"_s, u"{B1}"_s } << honorarabrechnung::einKundeText();
            QTest::addRow("%s: nothing selected", motor)
                << postgres << QStringList() << honorarabrechnung::keineAuswahlText();
        }
    }
    void nichtsGeschrieben()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QStringList, auswahl);
        QFETCH(QString, meldung);
        Honorardaten d(postgres);
        d.auswaehlen(auswahl);
        QVERIFY(!d.fenster.rechnungErstellen());
        QVERIFY(d.meldungenSink.contains(meldung));
        // The refusal has to come before the invoice form is even opened.
        QVERIFY(!d.rechnungsfenster);
        QCOMPARE(d.anzahl(u"SELECT COUNT(*) FROM Rechnung"_s), 0);
        QCOMPARE(d.anzahl(u"SELECT COUNT(*) FROM TermineNeu WHERE abgerechnet = TRUE"_s), 0);
    }

    // An error on the way (the database refuses to mark the second appointment) leaves neither
    // an invoice nor a billed mark.
    void eineTransaktion_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void eineTransaktion()
    {
        KALVERO_ENGINE_ROW();
        Honorardaten d(postgres);
        d.auswaehlen({ u"{A1}"_s, u"{A2}"_s });
        // The trigger hits {A2} alone, so marking {A1} can succeed before the failure and has to
        // be undone with the rest. It is created after the fixture's inserts and reacts to updates
        // only. PostgreSQL needs a function for it, whose body is a string, hence the doubled
        // quotes.
        if (postgres) {
            d.modul.db().exec(u"CREATE FUNCTION termin_verweigern() RETURNS trigger LANGUAGE plpgsql AS"
                              " 'BEGIN RAISE EXCEPTION ''verweigert''; END'"_s);
            d.modul.db().exec(u"CREATE TRIGGER termin_verweigert BEFORE UPDATE ON TermineNeu FOR EACH ROW"
                              " WHEN (NEW.UID = '{A2}') EXECUTE FUNCTION termin_verweigern()"_s);
        } else {
            d.modul.db().exec(u"CREATE TRIGGER termin_verweigert BEFORE UPDATE ON TermineNeu"
                              " WHEN NEW.UID = '{A2}' BEGIN SELECT RAISE(ABORT, 'verweigert'); END"_s);
        }
        QVERIFY(!d.fenster.rechnungErstellen());
        QCOMPARE(d.anzahl(u"SELECT COUNT(*) FROM Rechnung"_s), 0);
        QCOMPARE(d.anzahl(u"SELECT COUNT(*) FROM PositionenRechnung"_s), 0);
        QCOMPARE(d.anzahl(u"SELECT COUNT(*) FROM TermineNeu WHERE abgerechnet = TRUE"_s), 0);
        // Besides the rolled-back rows, the invoice dataset must have left its insert or edit
        // state, or the next invoice would start on top of the failed one.
        QCOMPARE(d.modul.dm.tableRechnung->state(), DatasetState::Browse);
    }
};

QTEST_MAIN(TestHonorarabrechnung)
#include "tst_honorarabrechnung.moc"
