/*
 * Tests the windows for product keys, for the sales export and for period presets, together with
 * the functions beneath them. The windows work on the datasets of a Datenmodul, so a test builds
 * that first and the window afterwards. The window tests trigger toolbar commands and fill fields
 * as a user would, then compare the database, the grid or the workbook read back; the lists are
 * checked as prepared reports. The file choice, the internet check and the right to export are
 * replaced by functions the test passes in, and a recording sink catches messages.
 */
#include "../core/programmfixturen.h"
#include "contracts/exportsales.h"
#include "contracts/jahresdaten.h"
#include "contracts/produktschluessel.h"
#include "core/common/gitterlayout.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/mainwindow/fensterregister.h"
#include "core/upkeep/produktschluesselcheck.h"
#include "platform/db/dataset.h"
#include "platform/report/datasetrowsource.h"
#include "platform/report/reportengine.h"
#include "platform/report/templateparser.h"
#include "xlsxreadback.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;

namespace {

// A command of the window, or of one of its toolbars.
QAction *aktion(QWidget &bereich, const QString &text)
{
    // The first match wins, and the tabs of one window share captions such as Einfügen, so a
    // caller that means one tab passes that tab's toolbar area. Captions are compared in full;
    // without a match the result is nullptr.
    for (QAction *a : bereich.findChildren<QAction *>())
        if (a->text() == text)
            return a;
    return nullptr;
}

// A widget of the window's layout by its name; the test stops when there is none.
template <typename W> W *element(QWidget &fenster, const char *name)
{
    W *widget = fenster.findChild<W *>(QString::fromLatin1(name));
    // qFatal() ends the whole program and not just the running test, so callers can use the result
    // without checking it.
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

// A catalogue of one product of the institute BSK in a program folder of its own.
QString programmordnerMitKatalog()
{
    const QString ordner = kalvero::test::freshDir(u"katalog"_s) + u'/';
    const QString name = u"katalog_schreiben"_s;
    {
        // The inner block ends the life of the connection object before removeDatabase() is called
        // below. Qt warns when a connection is removed while it is still in use, and queries on it
        // stop working.
        auto datei = kalvero::db::Connection::openSqlite(produktkatalogDatei(ordner), name);
        produktkatalogAnlegen(*datei);
        datei->exec(u"INSERT INTO produktneu (Institut, Produktschluessel, Beschreibung, Abrechnung)"
                    " VALUES ('BSK', 'BS-100', 'Bausparen Klassik', 1)"_s);
    }
    QSqlDatabase::removeDatabase(name);
    return ordner;
}

void waehle(QComboBox *box, const QVariant &wert)
{
    // setCurrentIndex() does not send activated(), which Qt keeps for a choice made by the user,
    // so it is sent by hand. A failed QVERIFY leaves only this helper, with the box unchanged, and
    // the calling test runs on, marked as failed.
    const int index = box->findData(wert);
    QVERIFY(index >= 0);
    box->setCurrentIndex(index);
    emit box->activated(index);
}

} // namespace

class TestProduktschluessel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // The description beside the formula choice; a code the catalogue lacks keeps the last one.
    void formelbeschreibung_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void formelbeschreibung()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul modul(postgres);
        Dataset &formeln = *modul.dm.queryFormeln;
        formeln.open();
        // This call has to come first: the unknown code 4711 further down can only be checked
        // against a text that is already shown.
        const QString text1130 = formelAnzeigen(formeln, 1130);
        QVERIFY(text1130.startsWith(u"Sonstige Geschäfte"_s));
        QVERIFY(text1130.endsWith(u"1.05 / halbjährlich + quartalsweise = 1.03 / jährlich + einmalig = 1"_s));
        QCOMPARE(formelAnzeigen(formeln, 4711), text1130);
        // 5000 is found although it has no formula, so its own text replaces the one kept from
        // 1130.
        QVERIFY(formelAnzeigen(formeln, 5000).endsWith(u"keine Formel hinterlegt"_s));
    }

    // A chosen group's name is copied once; renumbering a group carries into its products.
    void produktgruppen_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void produktgruppen()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul modul(postgres);
        Dataset &produkte = *modul.dm.tablepschl;
        Dataset &gruppen = *modul.dm.tablePgroup;
        produkte.open();
        gruppen.open();
        produkte.append();
        produkte.setValue(u"Produktschluessel"_s, u"BSV1"_s);
        // Sets the group's number and name in the record still being inserted, so it has to run
        // before post().
        produktgruppeUebernehmen(produkte, gruppen, 4.0);
        produkte.post();
        QCOMPARE(produkte.value(u"PGText"_s).toString(), u"Bausparen"_s);

        QVERIFY(gruppen.locate(u"Produktgruppe"_s, 4.0));
        gruppen.edit();
        gruppen.setValue(u"PGText"_s, u"Bausparen neu"_s);
        gruppen.setValue(u"Produktgruppe"_s, 40.0);
        gruppen.post();
        // The renumbering changes the product's row in the database and not in this open dataset,
        // so it is read again before the comparison.
        produkte.refresh();
        // The name was copied when the group was chosen and stays as it was, while the number
        // follows from 4 to 40.
        QCOMPARE(produkte.value(u"PGText"_s).toString(), u"Bausparen"_s);
        QCOMPARE(produkte.value(u"Produktgruppe"_s).toDouble(), 40.0);
    }

    // Each tab's tool bar: help first, then the record buttons in words, then the window's own
    // commands; the tooltips say the same as the captions except on the unavailable ones.
    void leisten_data()
    {
        QTest::addColumn<QByteArray>("platz");
        QTest::addColumn<QStringList>("texte");
        // The lists are put together from shared parts. Comparing two QStringLists checks the
        // order as well as the content, so a command in the wrong place fails the row.
        const QStringList bewegen { u"Hilfe"_s, u"Erster Datensatz"_s, u"Vorheriger Datensatz"_s,
            u"Nächster Datensatz"_s, u"Letzter Datensatz"_s };
        const QStringList berichte { u"Berichtslayout im FastReport anpassen"_s, u"Berichtsvorschau öffnen"_s,
            u"Bericht drucken"_s };
        QTest::newRow("products edit in the form, with all reports") << QByteArray("leisteProdukte")
                                                                     << bewegen
                + QStringList { u"Einfügen"_s, u"Löschen"_s, u"Speichern"_s, u"Abbrechen"_s, u"Filter"_s }
                + berichte
                + QStringList { u"Bericht in PDF exportieren"_s, u"Bericht in Excel exportieren"_s,
                      u"Schließen"_s };
        QTest::newRow("groups edit in the grid") << QByteArray("leisteGruppen")
                                                 << bewegen
                + QStringList { u"Einfügen"_s, u"Löschen"_s, u"Bearbeiten"_s, u"Speichern"_s, u"Abbrechen"_s,
                      u"Schließen"_s };
        // The formula tab has neither record editing nor a command to close the window.
        QTest::newRow("formulas are only read") << QByteArray("leisteFormeln") << bewegen + berichte;
    }
    void leisten()
    {
        QFETCH(QByteArray, platz);
        QFETCH(QStringList, texte);
        Datenmodul modul(false);
        TProduktschluessel fenster;
        fenster.show();
        QStringList gezeigt;
        const QToolBar *leiste = element<QWidget>(fenster, platz.constData())->findChild<QToolBar *>();
        for (const QAction *a : leiste->actions()) {
            gezeigt << a->text();
            // Filter is the command treated as unavailable: it has to be disabled and show the
            // text of nichtVerfuegbarText(), while the others repeat their caption. Whether the
            // others are enabled is not checked here, since only the combination of Filter and
            // enabled fails.
            const bool spaeter = a->text() == u"Filter"_s;
            QVERIFY(!(spaeter && a->isEnabled()));
            QCOMPARE(a->toolTip(), spaeter ? nichtVerfuegbarText() : a->text());
        }
        QCOMPARE(gezeigt, texte);
    }

    void fenster_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void fenster()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul modul(postgres);
        RecordingMessageSink meldungen;
        ScopedMessageSink sink(meldungen);
        TProduktschluessel fenster;
        fenster.show();
        QCOMPARE(element<QTabWidget>(fenster, "AdvPageControl1")->count(), 3);
        QCOMPARE(fenster.windowTitle(), u"Übersicht Produktschlüssel"_s);

        QWidget &leiste = *element<QWidget>(fenster, "leisteProdukte");
        aktion(leiste, u"Einfügen"_s)->trigger();
        Dataset &produkte = *modul.dm.tablepschl;
        QCOMPARE(produkte.state(), kalvero::db::DatasetState::Insert);
        // Nothing has been entered yet, so these are the defaults with which a new record starts.
        QVERIFY(element<QCheckBox>(fenster, "checkAbrechnung")->isChecked());
        QCOMPARE(element<QLineEdit>(fenster, "editExpertenBereich")->text(), u"[-]"_s);
        QCOMPARE(element<QComboBox>(fenster, "comboProduktgruppe")->currentData().toDouble(), 1.0);
        QCOMPARE(element<QComboBox>(fenster, "comboExperteBerechnung")->currentText(), u"keine"_s);

        element<QLineEdit>(fenster, "editProduktschluessel")->setText(u"RIESTER"_s);
        // setText() does not send textEdited(), the signal for typing by the user, so it is sent
        // by hand; code that listens to it would otherwise miss the new key.
        emit element<QLineEdit>(fenster, "editProduktschluessel")->textEdited(u"RIESTER"_s);
        waehle(element<QComboBox>(fenster, "comboBerechnungsformel"), 1130);
        QCOMPARE(produkte.value(u"Berechnungsformel"_s).toInt(), 1130);
        QVERIFY(element<QPlainTextEdit>(fenster, "memoFormel")->toPlainText().endsWith(u"einmalig = 1"_s));
        // Group numbers are held as double, hence 4.0. Choosing the group also has to bring its
        // name into the record.
        waehle(element<QComboBox>(fenster, "comboProduktgruppe"), 4.0);
        QCOMPARE(produkte.value(u"PGText"_s).toString(), u"Bausparen"_s);
        waehle(element<QComboBox>(fenster, "comboExperteBerechnung"), 3);
        aktion(leiste, u"Speichern"_s)->trigger();
        QCOMPARE(meldungen.texts(), QStringList());
        // Read with SQL and not from the dataset, to show that the choice has reached the table.
        QCOMPARE(modul.db()
                     .scalar(u"SELECT ExperteBerechnung FROM PRODUKT WHERE Produktschluessel = 'RIESTER'"_s)
                     .toInt(),
            3);

        QVERIFY(!aktion(leiste, u"Filter"_s)->isEnabled());
        QCOMPARE(aktion(leiste, u"Filter"_s)->toolTip(), nichtVerfuegbarText());
        // The tab with the formulas has not been opened in this test; its grid is filled all the
        // same.
        QVERIFY(element<QTableView>(fenster, "gridFormeln")->model()->rowCount() > 20);
    }

    // "jetzt aktualisieren" merges the catalogue of the program folder only when the internet
    // check finds a connection; what keeps it from merging is said.
    void jetztAktualisieren_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("online");
        QTest::addColumn<bool>("katalog");
        QTest::addColumn<QStringList>("produkte");
        QTest::addColumn<QString>("meldung");
        // Three cases on two engines make six rows, so the engine column is filled here by hand.
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: online: catalogue merged", engine)
                << postgres << true << true << QStringList { u"BSK|BS-100|Bausparen Klassik"_s } << QString();
            QTest::addRow("%s: offline: nothing merged", engine)
                << postgres << false << true << QStringList {} << u"Keine Internetverbindung gefunden"_s;
            QTest::addRow("%s: online without catalogue: nothing merged", engine)
                << postgres << true << false << QStringList {} << u"Der Produktkatalog "_s;
        }
    }
    void jetztAktualisieren()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, online);
        QFETCH(bool, katalog);
        QFETCH(QStringList, produkte);
        QFETCH(QString, meldung);
        Datenmodul modul(postgres);
        // The same institute as that of the product in the catalogue, so the merge has a matching
        // product to take over.
        modul.db().exec(u"UPDATE sysdat SET PruduktschluesselInstitut = 'BSK'"_s);
        // The program path is shared by all tests in this program, so the old value is kept and
        // put back right after the click. That happens before the results are compared, because a
        // failed comparison returns from the test at once.
        const QString programmpfad = pw().programmpfad;
        pw().programmpfad = katalog ? programmordnerMitKatalog() : kalvero::test::freshDir(u"leer"_s) + u'/';
        RecordingMessageSink meldungen;
        ScopedMessageSink sink(meldungen);
        TProduktschluessel fenster;
        int pruefungen = 0;
        // Stands in for the real internet check and counts its calls; one click has to ask exactly
        // once, whatever the answer is.
        fenster.setInternetpruefung([&] {
            ++pruefungen;
            return online;
        });
        fenster.show();
        QPushButton &knopf = *element<QPushButton>(fenster, "btnAktualisieren");
        QVERIFY(knopf.isEnabled());
        knopf.click();
        pw().programmpfad = programmpfad;

        QCOMPARE(pruefungen, 1);
        // An empty expectation means that no message may appear. Otherwise there has to be exactly
        // one, and only its beginning is compared, so a row can leave out the rest of the text.
        if (meldung.isEmpty())
            QCOMPARE(meldungen.texts(), QStringList());
        else
            QVERIFY2(meldungen.texts().size() == 1 && meldungen.texts().constFirst().startsWith(meldung),
                qPrintable(meldungen.texts().join(u'\n')));
        QStringList gespeichert;
        QSqlQuery abfrage
            = modul.db().exec(u"SELECT Institut, Produktschluessel, Beschreibung FROM PRODUKT"_s);
        while (abfrage.next())
            gespeichert << u"%1|%2|%3"_s.arg(
                abfrage.value(0).toString(), abfrage.value(1).toString(), abfrage.value(2).toString());
        QCOMPARE(gespeichert, produkte);
        // The grid shows the products as they are now.
        QCOMPARE(element<QTableView>(fenster, "gridProdukte")->model()->rowCount(), produkte.size());
    }

    // The grid shows the product columns in their order, yes/no columns as check boxes; the Excel
    // export writes what the grid shows, under the suggested name.
    void produktgitterInExcel_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void produktgitterInExcel()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul modul(postgres);
        modul.db().exec(u"INSERT INTO PRODUKT (Institut, Produktschluessel, Beschreibung, Abrechnung,"
                        " Berechnungsformel, Provisionsanteil) VALUES ('Postbank', 'BSV1', 'Bausparvertrag',"
                        " TRUE, 1130, 42.5)"_s);
        RecordingMessageSink meldungen;
        ScopedMessageSink sink(meldungen);
        TProduktschluessel fenster;
        const QString datei = kalvero::test::freshDir(u"produkte"_s) + u"/produkte.xlsx"_s;
        QStringList vorschlaege;
        // The first function allows the export, the second receives the suggested file name and
        // returns the path to write, and the third does nothing with the string it gets.
        fenster.setExportwege({ [] { return true; },
            [&](const QString &vorschlag) {
                vorschlaege << vorschlag;
                return datei;
            },
            [](const QString &) {} });
        fenster.show();

        const QTableView &gitter = *element<QTableView>(fenster, "gridProdukte");
        QStringList felder;
        for (const Exportspalte &spalte : exportspalten(gitter))
            felder << spalte.feld;
        // The order has to agree as well as the names, because the workbook's cells are found
        // further down by their position in produktspalten().
        QCOMPARE(felder.join(u','), produktspalten().join(u','));
        const QAbstractItemModel &model = *gitter.model();
        // The column's position is looked up by field name, ignoring case. The yes/no value is
        // then read from the check state, which is what the view draws as a box.
        int abrechnung = -1;
        for (int spalte = 0; spalte < model.columnCount(); ++spalte)
            if (spaltenfeld(model, spalte).compare(u"Abrechnung"_s, Qt::CaseInsensitive) == 0)
                abrechnung = spalte;
        QCOMPARE(model.data(model.index(0, abrechnung), Qt::CheckStateRole).toInt(), int(Qt::Checked));

        aktion(*element<QWidget>(fenster, "leisteProdukte"), u"Bericht in Excel exportieren"_s)->trigger();
        QCOMPARE(meldungen.texts(), QStringList());
        QCOMPARE(vorschlaege, QStringList { u"Produktschluessel.xlsx"_s });
        const QJsonArray zeilen = kalvero::test::readXlsxWithOpenpyxl(datei).value(u"rows"_s).toArray();
        // One row of titles and the one product inserted above.
        QCOMPARE(zeilen.size(), 2);
        const QJsonArray titel = zeilen.at(0).toArray();
        const QJsonArray produkt = zeilen.at(1).toArray();
        QCOMPARE(titel.size(), produktspalten().size());
        const qsizetype schluessel = produktspalten().indexOf(u"Produktschluessel"_s);
        const qsizetype anteil = produktspalten().indexOf(u"Provisionsanteil"_s);
        QCOMPARE(produkt.at(schluessel).toObject().value(u"v"_s).toString(), u"BSV1"_s);
        QCOMPARE(produkt.at(anteil).toObject().value(u"v"_s).toDouble(), 42.5);
    }

    // The two lists of the window print from the data module's datasets.
    void berichte_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("bericht");
        QTest::addColumn<QString>("erwartet");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("products, %s", engine)
                << postgres << u"Produktschluessel"_s << u"Bausparvertrag"_s;
            QTest::addRow("formulas, %s", engine) << postgres << u"Berechnungsformeln"_s << u"1130"_s;
        }
    }
    void berichte()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, bericht);
        QFETCH(QString, erwartet);
        Datenmodul modul(postgres);
        modul.db().exec(u"INSERT INTO PRODUKT (Institut, Produktschluessel, Beschreibung, PGText)"
                        " VALUES ('Postbank', 'BSV1', 'Bausparvertrag', 'Bausparen')"_s);
        modul.dm.tablesysdat->open();
        modul.dm.tablepschl->open();
        modul.dm.queryFormeln->open();
        using namespace kalvero::report;
        ReportData daten;
        daten.addSource(u"tablesysdat"_s, std::make_unique<DatasetRowSource>(*modul.dm.tablesysdat));
        daten.addSource(u"tablepschl"_s, std::make_unique<DatasetRowSource>(*modul.dm.tablepschl));
        daten.addSource(u"queryFormeln"_s, std::make_unique<DatasetRowSource>(*modul.dm.queryFormeln));
        // A fixed time keeps the prepared report independent of the day the test runs.
        daten.now = QDateTime(QDate(2026, 3, 5), QTime(8, 0));
        const PreparedReport gesetzt
            = ReportEngine::prepare(TemplateParser::load(u":/berichte/%1.kbr"_s.arg(bericht)), daten);
        QVERIFY2(gesetzt.warnings.isEmpty(), qPrintable(gesetzt.warnings.join(u'\n')));
        QVERIFY(!gesetzt.pages.isEmpty());
        QStringList texte;
        // The items of a page are variants, and only the text items are collected. contains() on
        // the list compares whole entries, so the expected word has to fill an item by itself.
        for (const PreparedPage &seite : gesetzt.pages)
            for (const PreparedItem &item : seite.items)
                if (const auto *text = std::get_if<TextItem>(&item))
                    texte << text->text;
        QVERIFY(texte.contains(erwartet));
        // The first page already carries the total number of pages, which is known only once the
        // last page is laid out.
        QVERIFY(texte.contains(u"Seite 1 von %1"_s.arg(gesetzt.pages.size())));
    }

    // Only contracts whose product matches key and institute are listed, by branch office and date.
    void exportliste_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void exportliste()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul modul(postgres);
        auto &db = modul.db();
        db.exec(u"INSERT INTO stamm (Referenz, Nachname, Geschaeftsstelle) VALUES (1, 'Adler', 'Nord'),"
                " (2, 'Becker', 'Mitte')"_s);
        db.exec(u"INSERT INTO PRODUKT (Institut, Produktschluessel, Beschreibung, PGText)"
                " VALUES ('Postbank', 'BSV1', 'Bausparvertrag', 'Bausparen')"_s);
        // The key is BSV1 throughout; customer, institute, date and sum vary, so the institute
        // alone decides whether a contract matches the product.
        const auto vertrag
            = [&](double referenz, const QString &institut, const QDateTime &datum, double umsatz) {
                  db.exec(u"INSERT INTO abschl (Referenz, Institut, Produktschluessel, Datum, UmsatzEuro)"
                          " VALUES (:r, :i, 'BSV1', :d, :u)"_s,
                      { { u"r"_s, referenz }, { u"i"_s, institut }, { u"d"_s, datum }, { u"u"_s, umsatz } });
              };
        vertrag(1, u"Postbank"_s, mitternacht(2025, 2, 1), 100);
        vertrag(2, u"Postbank"_s, mitternacht(2025, 3, 1), 200);
        // DB has no product BSV1, so this contract drops out and its 300 must not appear.
        vertrag(2, u"DB"_s, mitternacht(2025, 1, 1), 300);
        // The institute in lower case still counts as Postbank, on both engines.
        vertrag(1, u"postbank"_s, mitternacht(2025, 1, 1), 400);
        const QList<QVariantList> zeilen = exportSalesZeilen(modul.dm.ADOConnection1);
        QCOMPARE(zeilen.size(), 3);
        // Mitte comes before Nord, and within Nord the date decides: the 400 of 1 January stand
        // before the 100 of 1 February, although they were inserted later. Column 0 is the branch
        // office, 1 the date, 2 the group's name and 7 the sum.
        QCOMPARE(zeilen.at(0).at(0).toString(), u"Mitte"_s);
        QCOMPARE(zeilen.at(0).at(7).toDouble(), 200.0);
        QCOMPARE(zeilen.at(1).at(7).toDouble(), 400.0);
        QCOMPARE(zeilen.at(2).at(7).toDouble(), 100.0);
        QCOMPARE(zeilen.at(2).at(2).toString(), u"Bausparen"_s);
        QCOMPARE(zeilen.at(2).at(1).toDateTime(), mitternacht(2025, 2, 1));
    }

    void exportdateiname_data()
    {
        QTest::addColumn<QString>("nummer1");
        QTest::addColumn<QString>("nummer2");
        QTest::addColumn<QString>("name");
        QTest::newRow("both numbers joined") << u"4711"_s << u"0815"_s << u"47110815.xlsx"_s;
        QTest::newRow("both empty") << QString() << QString() << u".xlsx"_s;
        // Slashes and the colon become underscores while dots stay: the first part turns into
        // .._.._etc_ and x:y into x_y.
        QTest::newRow("no way out of the folder") << u"../../etc/"_s << u"x:y"_s << u".._.._etc_x_y.xlsx"_s;
    }
    void exportdateiname()
    {
        QFETCH(QString, nummer1);
        QFETCH(QString, nummer2);
        // QTEST compares the result with the column called name, so that column needs no QFETCH.
        QTEST(exportSalesDateiname(nummer1, nummer2), "name");
    }

    void exportfenster_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void exportfenster()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul modul(postgres);
        TExportSales fenster;
        fenster.show();
        QVERIFY(fenster.tableExport()->active());
        // Closing has to release the dataset even though the window object itself lives on.
        fenster.close();
        QVERIFY(!fenster.tableExport()->active());
    }

    // The list goes to a workbook named after the adviser's numbers; without the right nothing
    // is written.
    void exportInExcel_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void exportInExcel()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul modul(postgres);
        // Joined, these two numbers make the suggested file name 47110815.xlsx.
        modul.db().exec(u"UPDATE sysdat SET FBVermittlernummer1 = '4711', FBVermittlernummer2 = '0815'"_s);
        RecordingMessageSink meldungen;
        ScopedMessageSink sink(meldungen);
        TExportSales fenster;
        const QString datei = kalvero::test::freshDir(u"export"_s) + u"/verkauf.xlsx"_s;
        // The lambda below captures this by reference, so the same window can be tried first
        // without the right and then with it.
        bool erlaubt = false;
        QStringList vorschlaege;
        fenster.setExportwege({ [&] { return erlaubt; },
            [&](const QString &vorschlag) {
                vorschlaege << vorschlag;
                return datei;
            },
            [](const QString &) {} });
        fenster.show();
        QAction *excel = aktion(fenster, u"Bericht in Excel exportieren"_s);
        excel->trigger();
        QVERIFY(!QFile::exists(datei));
        erlaubt = true;
        excel->trigger();
        // One entry after two attempts shows that the refused one stopped before it asked for a
        // file.
        QCOMPARE(vorschlaege, QStringList { u"47110815.xlsx"_s });
        const QJsonArray zeilen = kalvero::test::readXlsxWithOpenpyxl(datei).value(u"rows"_s).toArray();
        QVERIFY(!zeilen.isEmpty());
        QCOMPARE(zeilen.first().toArray().size(), exportSalesSpalten().size());
        // The refusal is silent as well: neither attempt leaves a message.
        QVERIFY(meldungen.entries().isEmpty());
    }

    // Period presets are added in the grid; no rule checks them, so empty periods are kept.
    void jahresdaten_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void jahresdaten()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul modul(postgres);
        RecordingMessageSink meldungen;
        ScopedMessageSink sink(meldungen);
        TJahresdaten fenster;
        fenster.show();
        aktion(fenster, u"Einfügen"_s)->trigger();
        Dataset &jahrdat = *modul.dm.tablejahrdat;
        // Only the dates of the year are filled in; the month's beginning stays empty, and the
        // query below looks for exactly that.
        jahrdat.setValue(u"DatumJahrBeginn"_s, mitternacht(2025, 1, 1));
        jahrdat.setValue(u"DatumJahrEnde"_s, mitternacht(2025, 12, 31));
        // The test has not posted the new record, so closing the window has to save it.
        fenster.close();
        QCOMPARE(meldungen.texts(), QStringList());
        QCOMPARE(
            modul.db().scalar(u"SELECT COUNT(*) FROM JAHRDAT WHERE DatumMonatBeginn IS NULL"_s).toInt(), 1);
        QCOMPARE(fenster.findChild<QTableView *>()->model()->rowCount(), 1);
    }
};

QTEST_MAIN(TestProduktschluessel)
#include "tst_produktschluessel.moc"
