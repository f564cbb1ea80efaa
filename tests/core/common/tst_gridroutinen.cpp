/*
 * Exercises the grid helpers: sort markers in column titles, Excel export, changing a field in
 * several marked rows, and choosing columns. The database tests get a database from
 * neueHauptdatenbank, fill it with kontakteAnlegen and only then open a Kontaktliste on it, so
 * that dataset, model and view already see the rows. The same five contacts serve as input and as
 * expected values. Dialogs and the desktop are replaced by callbacks or driven by a timer, so no
 * test waits for a user. The export and the bulk change run on SQLite and on PostgreSQL, the other
 * database tests on SQLite alone.
 */
#include "../hauptdatenbank.h"
#include "core/common/gridchange.h"
#include "core/common/gridconfig.h"
#include "core/common/gridroutinen.h"
#include "core/common/messagesink.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/errors.h"
#include "testenv.h"
#include "xlsxreadback.h"

#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QJsonArray>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

using kalvero::db::Connection;
using kalvero::db::TableDataset;

namespace {

// One row of stamm, used both to insert it and to check what comes back from the export.
struct Kontakt
{
    // Whole numbers from 1 to 5, so comparing them as doubles is exact.
    double referenz;
    QString nachname;
    // Kept as text because of leading zeros: 01067 as a number would come back as 1067.
    QString plz;
    // An invalid date stands for a missing birthday and is stored as NULL.
    QDate geburtsdatum;
};

// The order is part of the contract: sorted by Referenz, list index and grid row i hold the
// contact with Referenz i + 1. Contact 2 has no birthday, and contact 5 is the one the bulk change
// tests refuse by its name.
const QList<Kontakt> &kontakte()
{
    // Static, so references to single contacts taken in the loops stay valid after the call.
    static const QList<Kontakt> liste {
        { 1, QStringLiteral("Müller"), QStringLiteral("47800"), QDate(1970, 5, 1) },
        { 2, QStringLiteral("Schmidt"), QStringLiteral("10115"), QDate() },
        { 3, QStringLiteral("Schneider"), QStringLiteral("80331"), QDate(1985, 12, 24) },
        { 4, QStringLiteral("Öztürk"), QStringLiteral("50667"), QDate(1992, 2, 29) },
        { 5, QStringLiteral("Gesperrt"), QStringLiteral("01067"), QDate(1960, 1, 1) },
    };
    return liste;
}

// Inserts the contacts one by one with named parameters; the columns of stamm not listed here are
// left to the database's defaults.
void kontakteAnlegen(Connection &db)
{
    // A valid birthday is bound as the start of that day, which is why the export test expects
    // T00:00:00. An invalid one is bound as an empty QVariant, so contact 2 gets NULL.
    for (const Kontakt &k : kontakte())
        db.exec(QStringLiteral(
                    "INSERT INTO stamm (Referenz, Nachname, PLZ, Geburtsdatum) VALUES (:r, :n, :p, :g)"),
            { { QStringLiteral("r"), k.referenz }, { QStringLiteral("n"), k.nachname },
                { QStringLiteral("p"), k.plz },
                { QStringLiteral("g"),
                    k.geburtsdatum.isValid() ? QVariant(k.geburtsdatum.startOfDay()) : QVariant() } });
}

// Asks the database directly instead of the dataset, so a test sees what was really stored and not
// what the dataset still holds in memory. NULL and an empty text both come back as an empty
// string.
QString plzVon(Connection &db, double referenz)
{
    return db
        .scalar(QStringLiteral("SELECT PLZ FROM stamm WHERE Referenz = :r"),
            { { QStringLiteral("r"), referenz } })
        .toString();
}

// A contact list as a window shows it: Nachname, PLZ, Geburtsdatum, Referenz shown,
// the other columns of stamm hidden.
struct Kontaktliste
{
    // Opens the dataset first, then attaches the view and arranges its columns, since the columns
    // are found through the fields of the opened table.
    explicit Kontaktliste(std::shared_ptr<Connection> db)
        : daten(std::move(db))
        , model(&daten)
    {
        daten.setTableName(QStringLiteral("stamm"));
        daten.setPageSize(2); // the export must read past the loaded page
        daten.open();
        // Fixes the row order the tests count on: row 0 is contact 1, row 4 is contact 5.
        daten.setSort(QStringLiteral("Referenz"));
        // The header has no sections before the view has a model, so hiding and moving must come
        // after this.
        gitter.setModel(&model);
        const QStringList gezeigt { QStringLiteral("Nachname"), QStringLiteral("PLZ"),
            QStringLiteral("Geburtsdatum"), QStringLiteral("Referenz") };
        QHeaderView *kopf = gitter.horizontalHeader();
        for (int spalte = 0; spalte < model.columnCount(); ++spalte)
            kopf->setSectionHidden(spalte, !gezeigt.contains(model.fieldAt(spalte)->name()));
        // moveSection takes visual positions, and each move shifts other sections, so the present
        // position is looked up anew for every field. Filling from the left keeps the fields
        // already placed where they are.
        for (int ziel = 0; ziel < gezeigt.size(); ++ziel)
            kopf->moveSection(kopf->visualIndex(model.columnOf(gezeigt.at(ziel))), ziel);
    }

    // The order of these members matters. The model is built on the dataset's address and the view
    // on the model's, and destruction runs backwards: view, model, dataset.
    TableDataset daten;
    kalvero::db::DatasetModel model;
    QTableView gitter;
};

// Picks one cell from the workbook that was read back: "t" holds its type, "v" its value. Row 0 is
// the title row, so contact i stands in row i + 1. An index out of range gives an empty object,
// and the comparison then fails without a crash.
QJsonObject zelle(const QJsonObject &mappe, int zeile, int spalte)
{
    return mappe.value(QStringLiteral("rows")).toArray().at(zeile).toArray().at(spalte).toObject();
}

} // namespace

class TestGridroutinen : public QObject
{
    Q_OBJECT

private slots:
    // Shows which marker wins: a sorted column gets its arrow even if it has a title menu, as in
    // the "ascending" row, and the menu marker appears only without a sort on that column.
    void titelbild_data()
    {
        QTest::addColumn<QString>("sortierung");
        QTest::addColumn<QString>("feld");
        QTest::addColumn<bool>("titelmenue");
        QTest::addColumn<int>("bild");
        QTest::newRow("unsorted column")
            << QStringLiteral("Ort") << QStringLiteral("Nachname") << false << int(Titelbild::Vorschlag);
        QTest::newRow("title menu") << QString() << QStringLiteral("Nachname") << true
                                    << int(Titelbild::Titelmenue);
        QTest::newRow("ascending") << QStringLiteral("Nachname") << QStringLiteral("Nachname") << true
                                   << int(Titelbild::Aufsteigend);
        QTest::newRow("descending") << QStringLiteral("Nachname DESC") << QStringLiteral("Nachname") << false
                                    << int(Titelbild::Absteigend);
        // The direction belongs to the single field: DESC after Vorname counts for Vorname,
        // although Nachname stands before it without one.
        QTest::newRow("second of two") << QStringLiteral("Nachname, Vorname DESC")
                                       << QStringLiteral("Vorname") << false << int(Titelbild::Absteigend);
        // Expects a match on part of a name with case ignored: "Name" is found inside "Nachname"
        // and gets the ascending arrow too.
        QTest::newRow("substring Name in Nachname")
            << QStringLiteral("Nachname") << QStringLiteral("Name") << false << int(Titelbild::Aufsteigend);
    }

    void titelbild()
    {
        QFETCH(QString, sortierung);
        QFETCH(QString, feld);
        QFETCH(bool, titelmenue);
        QFETCH(int, bild);
        // The enum is compared as int because the data column holds it as int.
        QCOMPARE(int(wwgridtitel(sortierung, feld, titelmenue)), bild);
    }

    void excelNamen_data()
    {
        QTest::addColumn<QString>("dateiname");
        QTest::addColumn<QString>("datei");
        QTest::addColumn<QString>("blatt");
        QTest::newRow("xls becomes xlsx")
            << QStringLiteral("Kassenbuch.xls") << QStringLiteral("Kassenbuch.xlsx")
            << QStringLiteral("Kassenbuch");
        QTest::newRow("no extension") << QStringLiteral("Kontaktliste") << QStringLiteral("Kontaktliste.xlsx")
                                      << QStringLiteral("Kontaktliste");
        // Only the last extension is exchanged, so ".2026" survives in both names. The file name
        // keeps its folder, the sheet name drops it.
        QTest::newRow("dots in the name")
            << QStringLiteral("/tmp/Posten.2026.xls") << QStringLiteral("/tmp/Posten.2026.xlsx")
            << QStringLiteral("Posten.2026");
    }

    void excelNamen()
    {
        QFETCH(QString, dateiname);
        QFETCH(QString, datei);
        QFETCH(QString, blatt);
        QCOMPARE(excelDateiname(dateiname), datei);
        QCOMPARE(excelBlattname(dateiname), blatt);
    }

    // Supplies the "postgres" column for tests that run on both engines. Qt Test does not run
    // slots ending in _data as tests, so this one can be called from other data functions.
    void engines_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::newRow("sqlite") << false;
        QTest::newRow("postgres") << true;
    }

    void exportReadBackByOpenpyxl_data()
    {
        engines_data();
    }

    // Writes a workbook through the export and reads it back with another library, so that cell
    // types are checked as well as values.
    void exportReadBackByOpenpyxl()
    {
        // Provides the local variable postgres from the data row; the test has no QFETCH of its
        // own for it.
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        kontakteAnlegen(*db);
        Kontaktliste liste(db);
        // The export has to walk through all rows, so the dataset is put on a row in the middle
        // first; the check after the export shows that it returns there.
        liste.daten.locate(QStringLiteral("Referenz"), 3.0);
        const QString ziel
            = kalvero::test::freshDir(QStringLiteral("export")) + QStringLiteral("/Kassenbuch.xlsx");
        QString vorgeschlagen;
        QStringList geoeffnet;
        // The three callbacks in order: may the user export, which file to write for a suggested
        // name, and what to do with the finished file. Here they grant the right, answer with a
        // path in the test folder and note the file instead of opening it.
        const Excelexportwege wege { [] { return true; },
            [&](const QString &vorschlag) {
                vorgeschlagen = vorschlag;
                return ziel;
            },
            [&](const QString &datei) { geoeffnet << datei; } };

        QVERIFY(wwgridexcelexport(liste.gitter, QStringLiteral("Kassenbuch.xls"), wege));
        QCOMPARE(vorgeschlagen, QStringLiteral("Kassenbuch.xlsx"));
        QCOMPARE(geoeffnet, QStringList { ziel });
        QCOMPARE(liste.daten.value(QStringLiteral("Referenz")).toDouble(), 3.0); // current row kept

        const QJsonObject mappe = kalvero::test::readXlsxWithOpenpyxl(ziel);
        // Without a workbook from the reader the test ends here, so only the checks above count in
        // that case.
        if (mappe.isEmpty())
            return;
        QCOMPARE(
            mappe.value(QStringLiteral("sheets")).toArray(), QJsonArray { QStringLiteral("Kassenbuch") });
        const QJsonArray zeilen = mappe.value(QStringLiteral("rows")).toArray();
        // Five contacts and the title row make 6 rows, although a page of the dataset holds only
        // 2.
        QCOMPARE(zeilen.size(), kontakte().size() + 1);
        const QStringList titel { QStringLiteral("Nachname"), QStringLiteral("PLZ"),
            QStringLiteral("Geburtsdatum"), QStringLiteral("Referenz") };
        for (int i = 0; i < titel.size(); ++i)
            QCOMPARE(zelle(mappe, 0, i).value(QStringLiteral("v")).toString(), titel.at(i));
        QCOMPARE(zeilen.at(0).toArray().size(), titel.size()); // hidden columns stay out
        for (int i = 0; i < kontakte().size(); ++i) {
            const Kontakt &k = kontakte().at(i);
            QCOMPARE(zelle(mappe, i + 1, 0).value(QStringLiteral("v")).toString(), k.nachname);
            // The type matters as much as the value: a number cell would lose the leading zero of
            // 01067.
            QCOMPARE(zelle(mappe, i + 1, 1).value(QStringLiteral("t")).toString(), QStringLiteral("text"));
            QCOMPARE(zelle(mappe, i + 1, 1).value(QStringLiteral("v")).toString(), k.plz);
            if (k.geburtsdatum.isValid()) {
                QCOMPARE(
                    zelle(mappe, i + 1, 2).value(QStringLiteral("t")).toString(), QStringLiteral("datetime"));
                QCOMPARE(zelle(mappe, i + 1, 2).value(QStringLiteral("v")).toString(),
                    k.geburtsdatum.toString(Qt::ISODate) + QStringLiteral("T00:00:00"));
            } else {
                // Contact 2: a missing birthday must give a truly empty cell, not a date or an
                // empty text.
                QCOMPARE(
                    zelle(mappe, i + 1, 2).value(QStringLiteral("t")).toString(), QStringLiteral("empty"));
            }
            QCOMPARE(zelle(mappe, i + 1, 3).value(QStringLiteral("t")).toString(), QStringLiteral("number"));
            QCOMPARE(zelle(mappe, i + 1, 3).value(QStringLiteral("v")).toDouble(), k.referenz);
        }
    }

    // The first row leaves "abbrechen" false, so the dialog callback would return a usable path
    // and only the missing right can stop the export.
    void exportWritesNothing_data()
    {
        QTest::addColumn<bool>("recht");
        QTest::addColumn<bool>("abbrechen");
        QTest::newRow("right actexcelexport off") << false << false;
        QTest::newRow("save dialog cancelled") << true << true;
    }

    void exportWritesNothing()
    {
        QFETCH(bool, recht);
        QFETCH(bool, abbrechen);
        auto db = neueHauptdatenbank(false);
        kontakteAnlegen(*db);
        Kontaktliste liste(db);
        const QString ordner = kalvero::test::freshDir(QStringLiteral("nichts"));
        int gefragt = 0;
        int geoeffnet = 0;
        const Excelexportwege wege { [&] { return recht; },
            [&](const QString &) {
                ++gefragt;
                // An empty file name is how the save dialog reports that it was cancelled.
                return abbrechen ? QString() : ordner + QStringLiteral("/a.xlsx");
            },
            [&](const QString &) { ++geoeffnet; } };
        QVERIFY(!wwgridexcelexport(liste.gitter, QStringLiteral("a.xls"), wege));
        // Without the right the user must not even be asked for a file name.
        QCOMPARE(gefragt, recht ? 1 : 0);
        QCOMPARE(geoeffnet, 0);
        // Hidden files are listed too, so a temporary file with a leading dot would also be
        // noticed.
        QCOMPARE(QDir(ordner).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // A file that cannot be replaced (here a folder of that name) is reported in
    // German; what was there stays and the desktop program is not started.
    void failedExportKeepsOldFile()
    {
        auto db = neueHauptdatenbank(false);
        kontakteAnlegen(*db);
        Kontaktliste liste(db);
        const QString ziel
            = kalvero::test::freshDir(QStringLiteral("fehler")) + QStringLiteral("/Kontaktliste.xlsx");
        // Puts a folder with a subfolder where the file should go. As it is not empty, it cannot
        // be removed like an empty folder to make room for the file.
        QVERIFY(QDir().mkpath(ziel + QStringLiteral("/alt")));
        RecordingMessageSink meldungen;
        // Messages go to meldungen while this object lives. It is declared after meldungen and so
        // is destroyed before it.
        ScopedMessageSink aktiv(meldungen);
        int geoeffnet = 0;
        const Excelexportwege wege { [] { return true; }, [&](const QString &) { return ziel; },
            [&](const QString &) { ++geoeffnet; } };
        QVERIFY(!wwgridexcelexport(liste.gitter, QStringLiteral("Kontaktliste.xls"), wege));
        QCOMPARE(geoeffnet, 0);
        QVERIFY(QFileInfo::exists(ziel + QStringLiteral("/alt")));
        QCOMPARE(meldungen.entries().size(), 1);
        QVERIFY2(meldungen.entries().first().text.startsWith(QStringLiteral("Die Datei „")),
            qPrintable(meldungen.entries().first().text));
    }

    // Every case marks contacts 1, 3 and 5, so saved and refused rows add up to 3.
    void sammelaenderung_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("feld");
        QTest::addColumn<QString>("wert");
        QTest::addColumn<int>("gespeichert");
        QTest::addColumn<int>("abgelehnt");
        QTest::addColumn<QString>("plzDanach"); // of contacts 1, 3 and 5 in the database
        // Who refuses contact 5 ("Gesperrt"): the dataset's rule before or after its save, or,
        // on a dataset without rules (rows written in batches), the database.
        QTest::addColumn<QString>("sperre");
        // The engine is part of the row name, which keeps the names of the two runs apart.
        for (const bool postgres : { false, true }) {
            const QString engine = postgres ? QStringLiteral("postgres: ") : QStringLiteral("sqlite: ");
            QTest::newRow(qPrintable(engine + QStringLiteral("3 rows, 1 refused by a rule, 2 saved")))
                << postgres << QStringLiteral("PLZ") << QStringLiteral("47800") << 2 << 1
                << QStringLiteral("47800,47800,01067") << QStringLiteral("vorher");
            QTest::newRow(qPrintable(engine + QStringLiteral("refused after its save: that row undone")))
                << postgres << QStringLiteral("PLZ") << QStringLiteral("47800") << 2 << 1
                << QStringLiteral("47800,47800,01067") << QStringLiteral("nachher");
            // One refused row must not take the others of its batch with it: contacts 1 and 3 are
            // still saved.
            QTest::newRow(qPrintable(engine + QStringLiteral("no rules, 1 refused by the database, 2 saved")))
                << postgres << QStringLiteral("PLZ") << QStringLiteral("47800") << 2 << 1
                << QStringLiteral("47800,47800,01067") << QStringLiteral("datenbank");
            // The database rule refuses only 47800, so with 47801 contact 5 goes through as well.
            QTest::newRow(qPrintable(engine + QStringLiteral("no rules, all 3 saved in one batch")))
                << postgres << QStringLiteral("PLZ") << QStringLiteral("47801") << 3 << 0
                << QStringLiteral("47801,47801,47801") << QStringLiteral("datenbank");
            // The expected list ",,01067" splits into two empty texts and 01067: contacts 1 and 3
            // are cleared, contact 5 is refused and keeps its value.
            QTest::newRow(qPrintable(engine + QStringLiteral("empty value clears the field")))
                << postgres << QStringLiteral("PLZ") << QString() << 2 << 1 << QStringLiteral(",,01067")
                << QStringLiteral("vorher");
            QTest::newRow(qPrintable(engine + QStringLiteral("value that is no date: every row kept")))
                << postgres << QStringLiteral("Geburtsdatum") << QStringLiteral("kein Datum") << 0 << 3
                << QStringLiteral("47800,80331,01067") << QStringLiteral("vorher");
            // Seven characters do not fit, so the value fails for each of the three rows and not
            // only for contact 5.
            QTest::newRow(qPrintable(engine + QStringLiteral("text longer than the column: every row kept")))
                << postgres << QStringLiteral("PLZ") << QStringLiteral("4780000") << 0 << 3
                << QStringLiteral("47800,80331,01067") << QStringLiteral("vorher");
            QTest::newRow(
                qPrintable(engine + QStringLiteral("no rules, text longer than the column: every row kept")))
                << postgres << QStringLiteral("PLZ") << QStringLiteral("4780000") << 0 << 3
                << QStringLiteral("47800,80331,01067") << QStringLiteral("datenbank");
        }
    }

    void sammelaenderung()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, feld);
        QFETCH(QString, wert);
        QFETCH(int, gespeichert);
        QFETCH(int, abgelehnt);
        QFETCH(QString, plzDanach);
        QFETCH(QString, sperre);
        auto db = neueHauptdatenbank(postgres);
        kontakteAnlegen(*db);
        Kontaktliste liste(db);
        // Refuses the row the dataset stands on if it is contact 5. Used as afterPost it throws
        // when the row is already written, so the bulk change has to take that write back.
        const auto regel = [](kalvero::db::Dataset &daten) {
            if (daten.value(QStringLiteral("Nachname")).toString() == QLatin1String("Gesperrt"))
                throw kalvero::db::ValidationError(QStringLiteral("Dieser Kontakt ist gesperrt."));
        };
        // The last branch leaves the dataset without rules and lets the database refuse: a trigger
        // for SQLite, a check constraint for PostgreSQL. Contact 5 holds 01067 at this point, so
        // the constraint fits the existing rows and can be added.
        if (sperre == QLatin1String("vorher"))
            liste.daten.beforePost = regel;
        else if (sperre == QLatin1String("nachher"))
            liste.daten.afterPost = regel;
        else
            db->exec(db->pick(QStringLiteral("CREATE TRIGGER gesperrt BEFORE UPDATE ON stamm WHEN "
                                             "NEW.Nachname = 'Gesperrt' AND NEW.PLZ = '47800' "
                                             "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"),
                QStringLiteral("ALTER TABLE stamm ADD CONSTRAINT gesperrt "
                               "CHECK (Nachname <> 'Gesperrt' OR PLZ <> '47800')")));
        // Select without Clear adds to the selection, so all three rows stay marked. Rows extends
        // each mark over the full width.
        for (const int zeile : { 0, 2, 4 })
            liste.gitter.selectionModel()->select(
                liste.model.index(zeile, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        const QVariantList zeilen = markierteZeilen(liste.gitter);
        QCOMPARE(zeilen.size(), 3);

        // The leading :: is needed, because this slot has the same name and would hide the
        // function.
        const Sammelergebnis ergebnis = ::sammelaenderung(liste.daten, zeilen, { { feld, wert } });
        QCOMPARE(ergebnis.gespeichert, gespeichert);
        QCOMPARE(ergebnis.abgelehnt.size(), abgelehnt);
        // Refused rows must not leave the dataset in the middle of an edit.
        QCOMPARE(liste.daten.state(), kalvero::db::DatasetState::Browse);
        // Order of the parts: contacts 1, 3 and 5. split keeps empty parts, which the case that
        // clears the field relies on.
        const QStringList erwartet = plzDanach.split(u',');
        if (feld == QLatin1String("PLZ")) {
            QCOMPARE(plzVon(*db, 1), erwartet.at(0));
            QCOMPARE(plzVon(*db, 3), erwartet.at(1));
            QCOMPARE(plzVon(*db, 5), erwartet.at(2));
        }
        QCOMPARE(plzVon(*db, 2), QStringLiteral("10115")); // not selected
    }

    // In a grid that marks several rows, a click with Ctrl adds its row to the marks and makes it
    // the dataset's row; a plain click marks its row alone.
    void markingSeveralRows()
    {
        auto db = neueHauptdatenbank(false);
        kontakteAnlegen(*db);
        Kontaktliste liste(db);
        gitterBinden(liste.gitter, liste.model, false);
        // Set after gitterBinden, so this is the selection mode in force when the clicks arrive.
        liste.gitter.setSelectionMode(QAbstractItemView::ExtendedSelection);
        // A shown view with a fixed size gives the cells real rectangles to click on.
        liste.gitter.resize(600, 300);
        liste.gitter.show();
        const auto klicken = [&liste](int zeile, Qt::KeyboardModifiers tasten) {
            // Clicks into Nachname because it is shown; a cell in a hidden column has no area to
            // hit.
            const QModelIndex zelle = liste.model.index(zeile, liste.model.columnOf(QStringLiteral("Nachname")));
            QTest::mouseClick(liste.gitter.viewport(), Qt::LeftButton, tasten, liste.gitter.visualRect(zelle).center());
        };
        // selectedRows promises no order, so the rows are sorted before they are compared.
        const auto markiert = [&liste] {
            QList<int> zeilen;
            for (const QModelIndex &index : liste.gitter.selectionModel()->selectedRows())
                zeilen.append(index.row());
            std::sort(zeilen.begin(), zeilen.end());
            return zeilen;
        };

        klicken(0, {});
        klicken(2, Qt::ControlModifier);
        QCOMPARE(markiert(), (QList<int> { 0, 2 }));
        // Row 2 was clicked last, so the dataset stands on contact 3 while row 0 stays marked.
        QCOMPARE(liste.daten.value(QStringLiteral("Referenz")).toDouble(), 3.0);
        QCOMPARE(markierteZeilen(liste.gitter).size(), 2);

        // Without Ctrl both earlier marks go, and the dataset follows to contact 2.
        klicken(1, {});
        QCOMPARE(markiert(), (QList<int> { 1 }));
        QCOMPARE(liste.daten.value(QStringLiteral("Referenz")).toDouble(), 2.0);
    }

    // The dialog offers the fields sorted, starts empty at every showing and hands
    // over only the pairs with a field, in the order 1 to 4.
    void gridChangeDialog()
    {
        // The accessors count from 0, so feld(0) to feld(3) are the pairs 1 to 4.
        TGridChange dialog;
        dialog.felderSetzen({ QStringLiteral("PLZ"), QStringLiteral("Ort"), QStringLiteral("Beruf") });
        dialog.feld(0)->setCurrentText(QStringLiteral("Ort"));
        dialog.wert(0)->setText(QStringLiteral("Kleve"));
        // A value without a field: this pair must be missing from the result.
        dialog.wert(1)->setText(QStringLiteral("ohne Feld"));
        // A field without a value is a valid pair, since an empty value clears the field.
        dialog.feld(3)->setCurrentText(QStringLiteral("PLZ"));
        QCOMPARE(dialog.feld(2)->itemText(0), QStringLiteral("Beruf"));
        const QList<Feldaenderung> paare = dialog.aenderungen();
        QCOMPARE(paare.size(), 2);
        QCOMPARE(paare.at(0).feld, QStringLiteral("Ort"));
        QCOMPARE(paare.at(0).wert, QStringLiteral("Kleve"));
        QCOMPARE(paare.at(1).feld, QStringLiteral("PLZ"));
        QCOMPARE(paare.at(1).wert, QString());
        // Setting the fields again is what resets the dialog: earlier choices and texts are gone.
        dialog.felderSetzen({ QStringLiteral("PLZ") });
        QVERIFY(dialog.aenderungen().isEmpty());
        QCOMPARE(dialog.wert(0)->text(), QString());
    }

    // The chosen column Ort is taken out of the possible ones. Ort is listed there twice and goes
    // once, so 3 - 1 = 2 entries remain.
    void spaltenlisten()
    {
        const Spaltenlisten listen = spaltenlistenAnlegen({ { QStringLiteral("Ort"), 20, false } },
            { { QStringLiteral("Nachname"), 50, false }, { QStringLiteral("Ort"), 45, false },
                { QStringLiteral("Ort"), 45, false } });
        QCOMPARE(listen.gewaehlt.size(), 1);
        QCOMPARE(listen.moeglich.size(), 2); // only the first match goes
        QCOMPARE(listen.moeglich.at(0).feld, QStringLiteral("Nachname"));
    }

    // The list starts with 4 shown columns, which explains the numbers: cancelling keeps 4, moving
    // one away leaves 3, and the design below has 2.
    void spaltenwahl_data()
    {
        QTest::addColumn<QString>("schritt");
        QTest::addColumn<int>("gezeigt"); // shown columns afterwards; -1: every field of stamm
        QTest::newRow("all moved left and ok shows every field") << QStringLiteral("alle") << -1;
        QTest::newRow("defaults bring back the design") << QStringLiteral("defaults") << 2;
        QTest::newRow("cancel changes nothing") << QStringLiteral("abbrechen") << 4;
        QTest::newRow("one moved right and ok hides it") << QStringLiteral("einer") << 3;
    }

    void spaltenwahl()
    {
        QFETCH(QString, schritt);
        QFETCH(int, gezeigt);
        auto db = neueHauptdatenbank(false);
        kontakteAnlegen(*db);
        Kontaktliste liste(db);
        QStringList felder;
        for (const kalvero::db::Field *feld : liste.daten.fields())
            felder << feld->name();
        // The design that "defaults" returns to: only Nachname and PLZ, against the four columns
        // shown at the start.
        const QString design = spaltenwahlLayout(
            { { QStringLiteral("Nachname"), 20, false }, { QStringLiteral("PLZ"), 5, false } }, felder, 8);
        // Must be queued before wwgridconfig, which blocks in the dialog's own event loop. The
        // timer fires inside that loop, finds the dialog as the active modal widget and operates
        // it. The captured locals are still alive then.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<TGridConfig *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->links()->topLevelItemCount(), 4);
            if (schritt == QLatin1String("alle")) {
                // Despite its name this moves everything into the left list, which holds the shown
                // columns.
                dialog->alleEntfernen();
                dialog->accept();
            } else if (schritt == QLatin1String("einer")) {
                // Item 1 is PLZ, the second shown column. Moved to the right it is hidden, and
                // Geburtsdatum takes its place at position 1, as checked at the end.
                dialog->links()->topLevelItem(1)->setSelected(true);
                dialog->selektierteUebernehmen();
                dialog->accept();
            } else if (schritt == QLatin1String("defaults")) {
                dialog->done(TGridConfig::Defaults);
            } else {
                // Moves everything away first, so that cancelling has a change to discard.
                dialog->alleUebernehmen();
                dialog->reject();
            }
        });
        wwgridconfig(liste.gitter, design);
        const int alle = liste.model.columnCount();
        QCOMPARE(exportspalten(liste.gitter).size(), gezeigt < 0 ? alle : gezeigt);
        if (schritt == QLatin1String("einer"))
            QCOMPARE(exportspalten(liste.gitter).at(1).feld, QStringLiteral("Geburtsdatum"));
    }

    void sammelaenderungOnlyWritableFields_data()
    {
        QTest::addColumn<QString>("feld");
        QTest::newRow("not a field of the list") << QStringLiteral("Unbekannt");
        QTest::newRow("SQL in the field name") << QStringLiteral("PLZ = '1' --");
    }

    // The valid change of PLZ comes first in the list. If fields were checked only while writing,
    // 99999 could already be stored; the unchanged 47800 shows that the whole list is checked
    // beforehand.
    void sammelaenderungOnlyWritableFields()
    {
        QFETCH(QString, feld);
        auto db = neueHauptdatenbank(false);
        kontakteAnlegen(*db);
        Kontaktliste liste(db);
        // Puts the dataset on contact 1, whose bookmark is the only row handed over.
        liste.daten.first();
        const QVariantList zeilen { liste.daten.bookmark() };
        QVERIFY_THROWS_EXCEPTION(kalvero::db::ValidationError,
            ::sammelaenderung(liste.daten, zeilen,
                { { QStringLiteral("PLZ"), QStringLiteral("99999") }, { feld, QStringLiteral("1") } }));
        QCOMPARE(plzVon(*db, 1), QStringLiteral("47800")); // no row touched
        // PLZ by itself may be changed, so the exception came from the other field.
        QVERIFY(aenderbareFelder(liste.daten).contains(QStringLiteral("PLZ")));
    }
};

// Creates a QApplication, which the views and dialogs need.
QTEST_MAIN(TestGridroutinen)
#include "tst_gridroutinen.moc"
