/*
 * Drives the table export window and the import window as a user would, against newly created main
 * databases, and checks the plain functions under the export as well. Where a window would ask the
 * user something, a test first sets a function in place of the dialog and then calls the click
 * handler, so nothing waits for input. A table is chosen by setting the list's index and then
 * calling BerichtsauswahlCloseUp, which loads the grid. Messages from the windows land in one
 * recording sink shared by all test functions, so a test looks at the last entry right after the
 * step that causes it.
 */
#include "../core/hauptdatenbank.h"
#include "core/common/messagesink.h"
#include "dbadmin/datenexport.h"
#include "dbadmin/datenimport.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/xlsx/xlsxwriter.h"
#include "testenv.h"
#include "xlsxreadback.h"

#include <QComboBox>
#include <QJsonArray>
#include <QSqlQuery>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace datenexporttest {

// Writes the window as it is drawn at this moment. The picture is for looking at; no test compares
// it. The name is appended directly, so homeDir() has to end with a separator.
void bildSpeichern(QWidget &fenster, const QString &name)
{
    fenster.grab().save(test::homeDir() + name + u".png"_s);
}

} // namespace datenexporttest

using namespace datenexporttest;

// QtTest runs the private slots as tests and takes their rows from the slot of the same name
// ending in _data. A test without such a slot runs once, here on SQLite.
class TestDatenexport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Runs once before the first test, so the environment is ready before any database or
        // window exists. The sink is registered by address and must therefore outlive the tests,
        // which a member does.
        test::prepareEnvironment();
        setzeMeldungen(&m_meldungen);
    }

    void tabellenOhneSysdatUndSichten_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // The list holds base tables only, never the settings table; secret columns are not read.
    void tabellenOhneSysdatUndSichten()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        // The view reads an exportable table, so its absence from the list below shows that views
        // are left out for being views.
        db->exec(u"CREATE VIEW Testsicht AS SELECT Referenz, Nachname FROM stamm"_s);
        const QStringList tabellen = exporttabellen(*db);
        QVERIFY(tabellen.contains(u"stamm"_s, Qt::CaseInsensitive));
        QVERIFY(!tabellen.contains(u"sysdat"_s, Qt::CaseInsensitive));
        QVERIFY(!tabellen.contains(u"SucheAdressen"_s, Qt::CaseInsensitive));
        QVERIFY(!tabellen.contains(u"Testsicht"_s, Qt::CaseInsensitive));
        // PostgreSQL folds unquoted names to lower case, so the table's name is taken from the
        // list in the engine's own spelling. For the same reason the checks above ignore case.
        const QString personal
            = tabellen.filter(QRegularExpression(u"^personal$"_s, QRegularExpression::CaseInsensitiveOption))
                  .value(0);
        const QStringList spalten = exportspalten(*db, personal);
        // An empty column list would let the loop below pass without checking one name.
        QVERIFY(!spalten.isEmpty());
        for (const QString &spalte : spalten)
            QVERIFY2(!spalte.contains(u"passw"_s, Qt::CaseInsensitive), qPrintable(spalte));
        // Both names have to be refused with a DbError: the first is the table that the list
        // leaves out, the second is a table's name with another statement behind it.
        QVERIFY_THROWS_EXCEPTION(db::DbError, exportspalten(*db, u"sysdat"_s));
        QVERIFY_THROWS_EXCEPTION(db::DbError, exportspalten(*db, u"stamm; DROP TABLE stamm"_s));
    }

    // The "smart" filter input as the dataset filter it becomes.
    void smartfilterAusdruck_data()
    {
        QTest::addColumn<QString>("feld");
        // The column type travels through the test table as an int; the test function casts it
        // back.
        QTest::addColumn<int>("typ");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ausdruck");
        const int text = int(db::ColumnType::Text);
        // Text matches from its beginning: a % is appended, so Mül becomes 'Mül%'. Input with its
        // own % in front, as in the next row, still gets the one at the end.
        QTest::newRow("vom anfang") << u"Nachname"_s << text << u"Mül"_s << u"([Nachname] LIKE 'Mül%')"_s;
        QTest::newRow("platzhalter") << u"Nachname"_s << text << u"%er"_s << u"([Nachname] LIKE '%er%')"_s;
        // The word or splits the input into alternatives for the same field, and null turns into
        // IS NULL instead of a text to compare.
        QTest::newRow("oder und null")
            << u"Ort"_s << text << u"Köln or null"_s << u"([Ort] LIKE 'Köln%' OR [Ort] IS NULL)"_s;
        // The quote is doubled, otherwise it would end the text literal after the O.
        QTest::newRow("hochkomma") << u"Nachname"_s << text << u"O'Neil"_s
                                   << u"([Nachname] LIKE 'O''Neil%')"_s;
        // Numbers are compared for equality, not with LIKE, and the decimal comma becomes a point:
        // 12,5 gives 12.5.
        QTest::newRow("zahl") << u"Alter"_s << int(db::ColumnType::Double) << u"12,5"_s
                              << u"([Alter] = 12.5)"_s;
        // Day and month are padded to two digits and the date is set between # signs: 1.2.2024
        // gives #01.02.2024#.
        QTest::newRow("datum") << u"DatumNeu"_s << int(db::ColumnType::DateTime) << u"1.2.2024"_s
                               << u"([DatumNeu] = #01.02.2024#)"_s;
        // Input of blanks alone adds no condition, so the whole filter is empty.
        QTest::newRow("leer") << u"Ort"_s << text << u"  "_s << QString();
    }

    void smartfilterAusdruck()
    {
        QFETCH(QString, feld);
        QFETCH(int, typ);
        QFETCH(QString, text);
        QFETCH(QString, ausdruck);
        // The function takes a list of lines, one per field. Each row passes a single line; how
        // lines of several fields combine is checked at the grid below.
        QCOMPARE(smartfilter({ { feld, db::ColumnType(typ), text } }), ausdruck);
    }

    void smartfilterAmGitter_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // The dialog's lines filter the grid's rows; an unreadable number is refused with its message.
    void smartfilterAmGitter()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        // The rows are picked for the filters below: one name in two spellings with an upper and a
        // lower case umlaut, one missing town, and one name that no filter on Nachname matches.
        db->exec(
            u"INSERT INTO stamm (Referenz, Nachname, Ort) VALUES (1, 'Müller', 'Köln'), (2, 'MÜLLER', NULL),"
            " (3, 'Maier', 'Bonn'), (4, 'Schulz', 'Köln')"_s);
        TDatenExport fenster(db);
        fenster.show();
        // MatchFixedString ignores case unless told otherwise, so the entry is found in whichever
        // spelling the engine lists the table.
        fenster.Berichtsauswahl()->setCurrentIndex(
            fenster.Berichtsauswahl()->findText(u"stamm"_s, Qt::MatchFixedString));
        fenster.BerichtsauswahlCloseUp();
        QList<Filtereingabe> eingaben;
        // Stands in for the dialog: it gets the window's current lines, replaces the text of the
        // fields named in eingaben and returns all lines. Fields that are not named keep the text
        // they came with. As eingaben is captured by reference, a new assignment before a click
        // changes the next answer.
        fenster.filterdialog = [&](const QList<Filtereingabe> &bisher) {
            QList<Filtereingabe> neu = bisher;
            for (Filtereingabe &zeile : neu)
                for (const Filtereingabe &e : std::as_const(eingaben))
                    if (zeile.feld.compare(e.feld, Qt::CaseInsensitive) == 0)
                        zeile.text = e.text;
            return std::optional<QList<Filtereingabe>>(neu);
        };
        // mü finds Müller and MÜLLER, mai finds Maier: three of the four rows.
        eingaben = { { u"Nachname"_s, db::ColumnType::Text, u"mü or mai"_s } };
        fenster.AdvToolBarButton3Click();
        QCOMPARE(fenster.ADOQuery4()->recordCount(), 3);
        // Lines of different fields must all hold: mü leaves contacts 1 and 2, and the missing
        // town leaves contact 2 alone.
        eingaben = { { u"Nachname"_s, db::ColumnType::Text, u"mü"_s },
            { u"Ort"_s, db::ColumnType::Text, u"null"_s } };
        fenster.AdvToolBarButton3Click();
        QCOMPARE(fenster.ADOQuery4()->recordCount(), 1);
        // The refused input must not touch the filter in force, so the grid still shows the one
        // row from before.
        eingaben = { { u"Referenz"_s, db::ColumnType::Double, u"zwei"_s } };
        fenster.AdvToolBarButton3Click();
        QCOMPARE(m_meldungen.entries().constLast().text, u"„zwei“ ist keine Zahl."_s);
        QCOMPARE(fenster.ADOQuery4()->recordCount(), 1);
    }

    void exportGleichTabelle_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // The workbook's headers and values are the table's; editing only after the double click of
    // an administrator.
    void exportGleichTabelle()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        db->exec(u"INSERT INTO KDGROUP (Kundengruppe) VALUES ('Ärzte'), ('Bauer'), ('  ')"_s);
        TDatenExport fenster(db);
        const QString datei = test::freshDir(u"export"_s) + u"/KDGROUP.xlsx"_s;
        QString vorschlag;
        // The export's three steps without a dialog: the first agrees, the second notes the
        // proposed file name and answers with the test's path, the third does nothing with its
        // argument.
        fenster.setExportwege({ [] { return true; },
            [&](const QString &name) {
                vorschlag = name;
                return datei;
            },
            [](const QString &) {} });
        // Captured by reference, so setting it to true further down takes effect at the next
        // double click.
        bool admin = false;
        fenster.darfBearbeiten = [&] { return admin; };
        fenster.show();
        QVERIFY(fenster.Berichtsauswahl()->count() > 5);
        // Showing the window loads nothing; the data set opens when a table has been chosen.
        QVERIFY(!fenster.ADOQuery4()->active());
        fenster.Berichtsauswahl()->setCurrentIndex(
            fenster.Berichtsauswahl()->findText(u"KDGROUP"_s, Qt::MatchFixedString));
        fenster.BerichtsauswahlCloseUp();
        QVERIFY(fenster.ADOQuery4()->active());
        // The expected count is read from the table and not assumed to be the three rows inserted
        // above, as a new database may bring groups of its own.
        const int gespeicherteZeilen = db->scalar(u"SELECT COUNT(*) FROM KDGROUP"_s).toInt();
        QCOMPARE(fenster.ADOQuery4()->recordCount(), gespeicherteZeilen);
        QVERIFY(fenster.btnexportexcelClick());
        QCOMPARE(vorschlag.toLower(), u"kdgroup.xlsx"_s);
        // The workbook is read back with a library other than the one that wrote it. Row 0 holds
        // the headers, hence one row more than the table has.
        const QJsonArray zeilen = test::readXlsxWithOpenpyxl(datei).value(u"rows"_s).toArray();
        QCOMPARE(zeilen.size(), gespeicherteZeilen + 1);
        QCOMPARE(zeilen.at(0).toArray().at(0).toObject().value(u"v"_s).toString(), u"Kundengruppe"_s);
        QStringList werte;
        for (int i = 1; i < zeilen.size(); ++i)
            werte << zeilen.at(i).toArray().at(0).toObject().value(u"v"_s).toString();
        // Both lists are sorted in the same way before the comparison, because an engine's ORDER
        // BY may follow another collation than QStringList::sort. The group of two blanks has to
        // arrive unshortened.
        QStringList gespeichert;
        QSqlQuery abfrage = db->exec(u"SELECT Kundengruppe FROM KDGROUP ORDER BY Kundengruppe"_s);
        while (abfrage.next())
            gespeichert << abfrage.value(0).toString();
        werte.sort();
        gespeichert.sort();
        QCOMPARE(werte, gespeichert);

        // The table opens read-only, the double click without the permission leaves it so, and the
        // same click with it switches editing on.
        QVERIFY(fenster.ADOQuery4()->readOnly());
        fenster.AdvPanel2DblClick();
        QVERIFY(fenster.ADOQuery4()->readOnly());
        admin = true;
        fenster.AdvPanel2DblClick();
        QVERIFY(!fenster.ADOQuery4()->readOnly());
        // The engine is part of the name, so the second row does not overwrite the picture of the
        // first.
        bildSpeichern(fenster, u"datenexport_"_s + (postgres ? u"pg"_s : u"sqlite"_s));
    }

    // In editing mode a contact passes the contact rules; a table whose rules live in their own
    // window stays read-only.
    void bearbeitenMitRegeln()
    {
        auto db = neueHauptdatenbank(false, u"exportbearbeiten"_s);
        db->exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname) VALUES (7, 'Alt', 'Eva')"_s);
        TDatenExport fenster(db);
        fenster.darfBearbeiten = [] { return true; };
        fenster.show();
        // Editing mode is switched on before any table is chosen. It stays on across the choices
        // below, and the window decides for each table whether it may be edited.
        fenster.AdvPanel2DblClick();
        const auto waehlen = [&](const QString &tabelle) {
            fenster.Berichtsauswahl()->setCurrentIndex(
                fenster.Berichtsauswahl()->findText(tabelle, Qt::MatchFixedString));
            fenster.BerichtsauswahlCloseUp();
        };
        // A read-only table first, then an editable one: the refusal belongs to the table and does
        // not stick to the window.
        waehlen(u"abschl"_s);
        QVERIFY(fenster.ADOQuery4()->readOnly());
        waehlen(u"stamm"_s);
        QVERIFY(!fenster.ADOQuery4()->readOnly());
        fenster.ADOQuery4()->edit();
        // Only Nachname is set, with blanks around it. After the post the stored name is trimmed
        // and AdresseBild holds the new name too, so the rules ran and not just a plain update.
        fenster.ADOQuery4()->setValue(u"Nachname"_s, u"  Maier "_s);
        fenster.ADOQuery4()->post();
        QCOMPARE(db->scalar(u"SELECT Nachname FROM stamm WHERE Referenz = 7"_s).toString(), u"Maier"_s);
        QVERIFY(db->scalar(u"SELECT AdresseBild FROM stamm WHERE Referenz = 7"_s)
                    .toString()
                    .contains(u"Maier"_s));
    }

    // The import window: a file read into the grid, its assignment row and the row range, then
    // the import with the markers; screenshots empty and with rows.
    void importfenster()
    {
        auto db = neueHauptdatenbank(false, u"importfenster"_s);
        TDatenimport fenster(db);
        fenster.show();
        bildSpeichern(fenster, u"datenimport_leer"_s);
        // Checked before any import: the group has to be there exactly once.
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM KDGROUP WHERE Kundengruppe = 'Kalvero'"_s).toInt(), 1);
        const QString datei = test::freshDir(u"importfenster"_s) + u"/kontakte.xlsx"_s;
        {
            // The block ends the writer's life before the window opens the file.
            XlsxWriter mappe(datei, u"Kontakte"_s);
            mappe.writeText(0, 0, u"Name"_s);
            mappe.writeText(0, 1, u"Ort"_s);
            for (int i = 1; i <= 300; ++i) {
                mappe.writeText(i, 0, u"Müller, Eva %1"_s.arg(i));
                mappe.writeText(i, 1, u"Köln"_s);
            }
            mappe.save();
        }
        fenster.dateiOeffnen = [&](const QString &, const QString &) { return datei; };
        fenster.btnimportdateiClick();
        // 302 rows are the assignment row, the file's header row and 300 contacts. The proposed
        // range counts from 1 and skips the first two, so it runs from 3 to 302; the label of
        // index 1 is accordingly "Zeile 2".
        QCOMPARE(fenster.gitter().rowCount(), 302);
        QCOMPARE(fenster.zeileVon()->currentText(), u"3"_s);
        QCOMPARE(fenster.zeileBis()->currentText(), u"302"_s);
        QCOMPARE(fenster.gitter().headerData(1, Qt::Vertical).toString(), u"Zeile 2"_s);
        // Row 0 assigns a contact field to each column. Text that is no such field is refused and
        // the earlier assignment stays, as the 300 imported towns below show.
        QVERIFY(fenster.gitter().setData(fenster.gitter().index(0, 0), u"Nachname, Vorname"_s));
        QVERIFY(fenster.gitter().setData(fenster.gitter().index(0, 1), u"Ort"_s));
        QVERIFY(!fenster.gitter().setData(fenster.gitter().index(0, 1), u"frei"_s));
        fenster.setAbgleich(Abgleich::Keiner);
        fenster.btnimportstartenClick();
        QCOMPARE(db->scalar(u"SELECT COUNT(*) FROM stamm WHERE Ort = 'Köln'"_s).toInt(), 300);
        // Index 2 is the first row of the range and turns green once imported. Index 1, the file's
        // header, lies outside the range and gets no marker; the assigned cell in row 0 is yellow.
        QCOMPARE(fenster.gitter().index(2, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(0, 128, 0));
        QVERIFY(!fenster.gitter().index(1, 0).data(Qt::BackgroundRole).isValid());
        QCOMPARE(fenster.gitter().index(0, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 0));
        QVERIFY(m_meldungen.entries().constLast().text.startsWith(u"Ihre Kontaktdaten wurden abgeglichen"_s));
        bildSpeichern(fenster, u"datenimport_zeilen"_s);
    }

private:
    // Not emptied between the tests, so entries of earlier tests may still be in it; that is why
    // the checks use constLast().
    RecordingMessageSink m_meldungen;
};

// The windows need the full QApplication that this macro creates. The moc file is included because
// the class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestDatenexport)
#include "tst_datenexport.moc"
