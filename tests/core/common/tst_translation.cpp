/*
 * Checks what translation() does to a finished window: it sets fonts and colours, restores size
 * and grid columns from two INI files, puts oversized content into a scroll area, sorts a grid on
 * a title click and moves the focus on Enter. A test builds a window, gives it an object name,
 * calls translation() and then shows or operates it. The object name has to be set first, because
 * the saved values are filed under it. Restarts are imitated by closing one window and building a
 * second one of the same name over the same files.
 */
#include "core/common/gitterlayout.h"
#include "core/common/translation.h"
#include "../hauptdatenbank.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/ini/inifile.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

using kalvero::db::Connection;
using kalvero::db::DatasetModel;
using kalvero::db::TableDataset;

namespace {

// The folder must end with a slash, since the file names are appended directly. Tests reach the
// two paths as fensterIni for window sizes and gitterIni for grid columns.
Fensterdateien dateienIn(const QString &ordner)
{
    return { ordner + QStringLiteral("ostrelform.ini"), ordner + QStringLiteral("OSTRELGRD.INI") };
}

QString neuerOrdner()
{
    // Test function and row name together keep the INI files of different rows apart. The row
    // "black turns" of labelFarbe, for example, becomes labelFarbe_black_turns; a test without
    // rows has an empty tag and just ends in an underscore.
    QString name = QStringLiteral("%1_%2").arg(
        QString::fromLatin1(QTest::currentTestFunction()), QString::fromLatin1(QTest::currentDataTag()));
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    return kalvero::test::freshDir(name) + QLatin1Char('/');
}

// The column order Nr, Nachname, Vorname, Ort is what the layout tests expect wherever no saved
// layout applies.
std::shared_ptr<Connection> kundentabelle(const QString &ordner)
{
    auto db = Connection::openSqlite(ordner + QStringLiteral("kunden.db"), ordner);
    db->exec(QStringLiteral(
        "CREATE TABLE kunden (Nr INTEGER PRIMARY KEY, Nachname TEXT, Vorname TEXT, Ort TEXT)"));
    db->exec(QStringLiteral(
        "INSERT INTO kunden VALUES (1, 'Zander', 'Anna', 'Bonn'), (2, 'Abel', 'Bernd', 'Köln')"));
    return db;
}

// A window with one grid over a dataset, as the windows of the program build it.
class Gitterfenster : public QWidget
{
public:
    Gitterfenster(const QString &name, std::shared_ptr<Connection> db, const QString &tabelle)
        : daten(new TableDataset(std::move(db), this))
        , gitter(new QTableView(this))
    {
        // The window name is the first half of the INI section for the grid columns. With the grid
        // name set below, a window called Kontakte saves under KontaktewwDBGrid1. The grid name is
        // the same in every window, so only the window name keeps the layouts apart.
        setObjectName(name);
        daten->setTableName(tabelle);
        daten->open();
        model = new DatasetModel(daten, this);
        gitter->setObjectName(QStringLiteral("wwDBGrid1"));
        gitter->setModel(model);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(gitter);
    }

    // Shows the window and runs the queued layout load.
    void zeigen()
    {
        show();
        QCoreApplication::processEvents();
    }

    // Lists the visible columns from left to right as the user sees them. The header is walked by
    // screen position and each position is mapped to its model column: once Ort is moved to the
    // front, position 0 maps to column 3. Hidden columns keep a position, so they have to be
    // skipped explicitly.
    QStringList spalten() const
    {
        QStringList namen;
        const QHeaderView *kopf = gitter->horizontalHeader();
        for (int sichtbar = 0; sichtbar < kopf->count(); ++sichtbar) {
            const int spalte = kopf->logicalIndex(sichtbar);
            if (!kopf->isSectionHidden(spalte))
                namen << spaltenfeld(*model, spalte);
        }
        return namen;
    }

    int breite(const QString &feld) const
    {
        // sectionSize() takes the model column, so the result does not depend on where the column
        // has been moved.
        return gitter->horizontalHeader()->sectionSize(model->columnOf(feld));
    }

    // Owned by the window as a child object. A test may still delete it earlier, because a QObject
    // takes itself off its parent's list when it is destroyed.
    TableDataset *daten;
    DatasetModel *model = nullptr;
    QTableView *gitter;
};

QColor labelfarbe(const QLabel &label)
{
    // The colour group is named explicitly so that the result does not depend on whether the
    // window is active.
    return label.palette().color(QPalette::Active, QPalette::WindowText);
}

} // namespace

// Each test works in its own folder, so a saved size or layout can only come from the test itself.
class TestTranslation : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void labelFarbe_data()
    {
        QTest::addColumn<QColor>("design");
        QTest::addColumn<QColor>("erwartet");
        // An invalid colour stands for a label whose palette was never touched.
        QTest::newRow("default colour turns") << QColor() << QColor(57, 98, 135);
        QTest::newRow("black turns") << QColor(Qt::black) << QColor(57, 98, 135);
        QTest::newRow("red stays red") << QColor(Qt::red) << QColor(Qt::red);
    }

    void labelFarbe()
    {
        QFETCH(QColor, design);
        QWidget fenster;
        fenster.setObjectName(QStringLiteral("Fenster"));
        auto *label = new QLabel(QStringLiteral("Name"), &fenster);
        label->setFont(QFont(QStringLiteral("DejaVu Serif"), 12));
        // The invalid colour of the first row must not be written to the palette, otherwise the
        // label would no longer be in its default state.
        if (design.isValid()) {
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, design);
            label->setPalette(palette);
        }
        translation(fenster, dateienIn(neuerOrdner()));
        QTEST(labelfarbe(*label), "erwartet");
        // Only the family is replaced. The label starts with a serif font of 12 points so that a
        // change of family and a kept size both show.
        QCOMPARE(label->font().family(), QStringLiteral("Arial"));
        QCOMPARE(label->font().pointSize(), 12);
        QCOMPARE(fenster.font().family(), QStringLiteral("Arial"));

        // Styling again (a window that calls it when shown) changes nothing more.
        translation(fenster, dateienIn(neuerOrdner()));
        QTEST(labelfarbe(*label), "erwartet");
    }

    void gitterLook_data()
    {
        QTest::addColumn<int>("menue");
        QTest::addColumn<QString>("hinweis");
        QTest::addColumn<QColor>("titelfarbe");
        const QString hinweis
            = QStringLiteral("Spezielle Funktionen sind über das Kontextmenü (rechte Maustaste) verfügbar");
        // The policy is stored as an int and cast back in the test.
        QTest::newRow("no context menu: black titles, no hint")
            << int(Qt::DefaultContextMenu) << QString() << QColor(Qt::black);
        QTest::newRow("own context menu: blue titles and the hint")
            << int(Qt::CustomContextMenu) << hinweis << QColor(0, 102, 204);
        QTest::newRow("menu of actions: blue titles and the hint")
            << int(Qt::ActionsContextMenu) << hinweis << QColor(0, 102, 204);
    }

    void gitterLook()
    {
        QFETCH(int, menue);
        const QString ordner = neuerOrdner();
        Gitterfenster fenster(QStringLiteral("Liste"), kundentabelle(ordner), QStringLiteral("kunden"));
        fenster.gitter->setContextMenuPolicy(Qt::ContextMenuPolicy(menue));
        if (menue == Qt::ActionsContextMenu)
            fenster.gitter->addAction(new QAction(QStringLiteral("Spalten"), fenster.gitter));
        // An existing hint must not survive: it is replaced by the menu hint or, for a grid
        // without a menu, removed.
        fenster.gitter->setToolTip(QStringLiteral("alter Hinweis"));

        translation(fenster, dateienIn(ordner));

        QTEST(fenster.gitter->toolTip(), "hinweis");
        QTEST(fenster.gitter->horizontalHeader()->palette().color(QPalette::ButtonText), "titelfarbe");
        QCOMPARE(fenster.gitter->font().family(), QStringLiteral("Arial"));
        // Grids are set to 9 points, while the label test above expects the size to be kept.
        QCOMPARE(fenster.gitter->font().pointSize(), 9);
        QCOMPARE(fenster.gitter->horizontalHeader()->font().pointSize(), 9);

        // The cell lines are drawn in silver.
        fenster.resize(400, 200);
        fenster.zeigen();
        const QImage bild = fenster.gitter->viewport()->grab().toImage();
        const QRect zelle = fenster.gitter->visualRect(fenster.model->index(0, 0));
        // visualRect() leaves out the grid line, so the line is the pixel just right of the cell.
        // The vertical centre keeps clear of the horizontal lines.
        QCOMPARE(QColor(bild.pixel(zelle.right() + 1, zelle.center().y())), QColor(192, 192, 192));
    }

    void fenstergroesseUeberlebtNeustart()
    {
        const Fensterdateien dateien = dateienIn(neuerOrdner());
        {
            QWidget fenster;
            fenster.setObjectName(QStringLiteral("Kontakte"));
            translation(fenster, dateien);
            fenster.show();
            fenster.resize(640, 480);
            fenster.move(30, 40);
            fenster.close();
        }
        // Read only after the first window is gone, so the values must have reached the file by
        // then. The section is the object name of the window.
        const kalvero::IniFile ini(dateien.fensterIni);
        QCOMPARE(ini.readInteger(QStringLiteral("Kontakte"), QStringLiteral("Width"), 0), 640);
        QCOMPARE(ini.readInteger(QStringLiteral("Kontakte"), QStringLiteral("Height"), 0), 480);

        QWidget wieder;
        wieder.setObjectName(QStringLiteral("Kontakte"));
        // A clearly different starting size makes sure that 640 x 480 can only come from the file.
        wieder.resize(200, 150);
        translation(wieder, dateien);
        QCOMPARE(wieder.size(), QSize(640, 480));
        QCOMPARE(wieder.pos(), QPoint(30, 40));

        // The name shares its beginning with Kontakte but has no section of its own, so the window
        // must keep the size it was given.
        QWidget anderes;
        anderes.setObjectName(QStringLiteral("Kontaktliste"));
        anderes.resize(200, 150);
        translation(anderes, dateien);
        QCOMPARE(anderes.size(), QSize(200, 150));
    }

    // A window taller or wider than the free area of the screen (as the contract window with
    // its 1104 lines on a 1080-line screen) is shown no larger than that area, with its content
    // in a scroll area that reaches every control; a window that fits stays as it was built,
    // also with a saved size larger than the screen. Grid and layout kinds of the content:
    // a box and a grid layout.
    void grossesFensterRollt_data()
    {
        QTest::addColumn<bool>("raster");
        QTest::addColumn<int>("hoehe"); // in parts of the free height
        QTest::addColumn<bool>("rollt");
        QTest::newRow("box, taller than the screen") << false << 2 << true;
        QTest::newRow("grid, taller than the screen") << true << 2 << true;
        QTest::newRow("box, fits") << false << 0 << false;
    }
    void grossesFensterRollt()
    {
        QFETCH(bool, raster);
        QFETCH(int, hoehe);
        QFETCH(bool, rollt);
        const QRect frei = QGuiApplication::primaryScreen()->availableGeometry();
        const Fensterdateien dateien = dateienIn(neuerOrdner());
        // A size saved on a larger screen.
        kalvero::IniFile(dateien.fensterIni)
            .writeInteger(QStringLiteral("Vertrag"), QStringLiteral("Height"), frei.height() * 3);
        // Only the height is excessive: on a screen with 1080 free lines the saved value is 3240.
        // It applies to all rows, so even the window whose content fits must be limited when its
        // size is restored.
        kalvero::IniFile(dateien.fensterIni)
            .writeInteger(QStringLiteral("Vertrag"), QStringLiteral("Width"), 400);
        QDialog fenster;
        fenster.setObjectName(QStringLiteral("Vertrag"));
        auto *oben = new QLineEdit;
        auto *unten = new QPushButton(QStringLiteral("Speichern"));
        auto *mitte = new QTextEdit;
        // With 1080 free lines, hoehe 2 gives a minimum of 1080 * 2 / 2 = 1080. The text field
        // alone fills the screen, and the line above and the button below push the window over it.
        // With hoehe 0 the lower bound of 50 applies and everything fits.
        mitte->setMinimumHeight(std::max(50, frei.height() * hoehe / 2));
        if (raster) {
            auto *layout = new QGridLayout(&fenster);
            // The top field spans both columns and the other two sit in different ones, so the
            // grid is more than a box in disguise.
            layout->addWidget(oben, 0, 0, 1, 2);
            layout->addWidget(mitte, 1, 1);
            layout->addWidget(unten, 2, 0);
        } else {
            auto *layout = new QVBoxLayout(&fenster);
            layout->addWidget(oben);
            layout->addWidget(mitte, 1);
            layout->addWidget(unten);
        }
        translation(fenster, dateien);
        fenster.show();
        QVERIFY(fenster.height() <= frei.height());
        QVERIFY(fenster.width() <= frei.width());
        // The text field does not count here: QTextEdit derives from QAbstractScrollArea, not from
        // QScrollArea.
        auto *bereich = fenster.findChild<QScrollArea *>();
        QCOMPARE(bereich != nullptr, rollt);
        // Every control is still there, in its place of the layout.
        QCOMPARE(oben->window(), &fenster);
        QCOMPARE(unten->window(), &fenster);
        // y() is relative to the parent widget; the comparison works because the three controls
        // share one.
        QVERIFY(oben->y() < mitte->y() && mitte->y() < unten->y());
        if (!rollt)
            return;
        // A range above zero means that the content is really taller than the visible part and was
        // not squeezed into it.
        QVERIFY(bereich->verticalScrollBar()->maximum() > 0);
        bereich->ensureWidgetVisible(unten);
        // The position is taken in window coordinates after scrolling, so it tells where the
        // button is now and not where it lies in the content.
        const QPoint imFenster = unten->mapTo(&fenster, QPoint(0, 0));
        QVERIFY2(imFenster.y() + unten->height() <= fenster.height(), "the bottom button can be reached");
    }

    void spaltenlayoutUeberlebtNeustart()
    {
        const QString ordner = neuerOrdner();
        auto db = kundentabelle(ordner);
        const Fensterdateien dateien = dateienIn(ordner);
        {
            Gitterfenster fenster(QStringLiteral("Kontakte"), db, QStringLiteral("kunden"));
            translation(fenster, dateien);
            fenster.zeigen();
            QHeaderView *kopf = fenster.gitter->horizontalHeader();
            // moveSection() expects screen positions, whereas resizeSection() and hideSection()
            // expect model columns, hence the conversion through visualIndex() only here. Ort goes
            // from position 3 to 0, which leaves Ort, Nr, the hidden Nachname and Vorname.
            kopf->moveSection(kopf->visualIndex(fenster.model->columnOf(QStringLiteral("Ort"))), 0);
            kopf->resizeSection(fenster.model->columnOf(QStringLiteral("Vorname")), 150);
            kopf->hideSection(fenster.model->columnOf(QStringLiteral("Nachname")));
            // A requery rebuilds the grid's columns; the layout of the session survives it.
            fenster.daten->requery();
            QCOMPARE(fenster.spalten(),
                (QStringList { QStringLiteral("Ort"), QStringLiteral("Nr"), QStringLiteral("Vorname") }));
            fenster.close();
        }
        const kalvero::IniFile ini(dateien.gitterIni);
        // The section name is the window name followed directly by the grid name.
        QVERIFY(ini.sectionExists(QStringLiteral("KontaktewwDBGrid1")));

        // Stands for the next program start: a new window and grid with the same names, over the
        // same table and INI files.
        Gitterfenster wieder(QStringLiteral("Kontakte"), db, QStringLiteral("kunden"));
        translation(wieder, dateien);
        wieder.zeigen();
        QCOMPARE(wieder.spalten(),
            (QStringList { QStringLiteral("Ort"), QStringLiteral("Nr"), QStringLiteral("Vorname") }));
        QCOMPARE(wieder.breite(QStringLiteral("Vorname")), 150);

        // Another window with a grid of the same name keeps its own layout.
        Gitterfenster anderes(QStringLiteral("Kontaktliste"), db, QStringLiteral("kunden"));
        translation(anderes, dateien);
        anderes.zeigen();
        QCOMPARE(anderes.spalten(),
            (QStringList { QStringLiteral("Nr"), QStringLiteral("Nachname"), QStringLiteral("Vorname"),
                QStringLiteral("Ort") }));
    }

    void layoutBleibtWennDieDatenFehlen()
    {
        const QString ordner = neuerOrdner();
        const Fensterdateien dateien = dateienIn(ordner);
        // The stored form of a layout: entries are divided by ";;", and each holds field name,
        // width and 1 for visible or 0 for hidden, divided by tabs. The entries stand in screen
        // order, so this text puts Ort first and hides Nachname.
        const QString gespeichert = QStringLiteral("Ort\t90\t1;;Nr\t40\t1;;Nachname\t0\t0;;Vorname\t70\t1");
        kalvero::IniFile(dateien.gitterIni)
            .writeString(QStringLiteral("KontaktewwDBGrid1"), QStringLiteral("Spalten"), gespeichert);
        Gitterfenster fenster(QStringLiteral("Kontakte"), kundentabelle(ordner), QStringLiteral("kunden"));
        translation(fenster, dateien);
        fenster.zeigen();
        // A window that frees its dataset before it closes leaves a grid of nameless columns.
        delete fenster.daten;
        // Without its dataset the grid can no longer name its columns. Saving that state would
        // wipe out the user's layout, so closing must leave the stored text as it is.
        fenster.close();
        QCOMPARE(kalvero::IniFile(dateien.gitterIni)
                     .readString(QStringLiteral("KontaktewwDBGrid1"), QStringLiteral("Spalten")),
            gespeichert);
    }

    void gespeichertesLayoutMitFremdenSpalten()
    {
        const QString ordner = neuerOrdner();
        const Fensterdateien dateien = dateienIn(ordner);
        kalvero::IniFile(dateien.gitterIni)
            .writeString(QStringLiteral("KontaktewwDBGrid1"), QStringLiteral("Spalten"),
                QStringLiteral("Geloescht\t80\t1;;kaputt;;Ort\t90\t1;;Vorname\tabc\t1"));
        Gitterfenster fenster(QStringLiteral("Kontakte"), kundentabelle(ordner), QStringLiteral("kunden"));
        translation(fenster, dateien);
        fenster.zeigen();
        // One of the four entries is usable. Geloescht is not a column of the table, "kaputt" has
        // no width or flag, and the width of Vorname is not a number. Ort therefore moves to the
        // front, and the columns without a valid entry follow in table order.
        QCOMPARE(fenster.spalten(),
            (QStringList { QStringLiteral("Ort"), QStringLiteral("Nr"), QStringLiteral("Nachname"),
                QStringLiteral("Vorname") }));
        QCOMPARE(fenster.breite(QStringLiteral("Ort")), 90);
    }

    void layoutText_data()
    {
        QTest::addColumn<QString>("gespeichert");
        QTest::addColumn<QString>("gelesen");
        QTest::newRow("empty") << QString() << QString();
        QTest::newRow("order, widths and a hidden column")
            << QStringLiteral("Ort\t90\t1;;Nachname\t0\t0") << QStringLiteral("Ort\t90\t1;;Nachname\t0\t0");
        // The entries fail for different reasons: no tabs at all, a width that is no number, a
        // width of 99999, an empty field name, and the empty rest after the last separator. Only
        // Vorname with width 60 is left.
        QTest::newRow("broken entries are dropped")
            << QStringLiteral("kaputt;;Ort\tabc\t1;;Ort\t99999\t1;;\t50\t1;;Vorname\t60\t1;;")
            << QStringLiteral("Vorname\t60\t1");
    }

    void layoutText()
    {
        QFETCH(QString, gespeichert);
        // Parsing and writing back turns the layout into text again, so one string comparison
        // covers order, widths and visibility.
        QTEST(Gitterlayout::ausText(gespeichert).text(), "gelesen");
    }

    void titelklickSortiert_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void titelklickSortiert()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres);
        // In key order the names are Mitte, Zander, Abel, which is sorted neither way. Each state
        // has its own first row: Mitte unsorted, Abel ascending, Zander descending.
        for (const auto &[referenz, name] :
            { std::pair { 1, "Mitte" }, std::pair { 2, "Zander" }, std::pair { 3, "Abel" } })
            db->exec(QStringLiteral("INSERT INTO stamm (Referenz, Nachname) VALUES (:r, :n)"),
                { { QStringLiteral("r"), referenz }, { QStringLiteral("n"), QString::fromLatin1(name) } });
        Gitterfenster fenster(QStringLiteral("Kontaktliste"), db, QStringLiteral("stamm"));
        translation(fenster, dateienIn(neuerOrdner()));
        fenster.resize(600, 300);
        fenster.zeigen();
        QHeaderView *kopf = fenster.gitter->horizontalHeader();
        const int spalte = fenster.model->columnOf(QStringLiteral("Nachname"));
        kopf->resizeSection(spalte, 80);
        // The position is worked out anew for each click, because scrolling shifts the column
        // within the header.
        const auto klicken = [&] {
            QTest::mouseClick(kopf->viewport(), Qt::LeftButton, {},
                QPoint(kopf->sectionViewportPosition(spalte) + 5, kopf->height() / 2));
        };
        // Before the first click no column carries a sort arrow, which Qt reports as section -1.
        QCOMPARE(kopf->sortIndicatorSection(), -1);

        // The table can be wider than the window, and a click on a title outside the visible part
        // would miss it.
        fenster.gitter->scrollTo(fenster.model->index(0, spalte));
        klicken();
        // Compared in lower case so that the spelling of the field name does not matter.
        QCOMPARE(fenster.daten->sort().toLower(), QStringLiteral("nachname"));
        // Moves to the first row in the new order, so the next check looks at the data and not
        // just at the sort text.
        fenster.daten->first();
        QCOMPARE(fenster.daten->value(QStringLiteral("Nachname")).toString(), QStringLiteral("Abel"));
        QCOMPARE(kopf->sortIndicatorSection(), spalte);
        QCOMPARE(kopf->sortIndicatorOrder(), Qt::AscendingOrder);

        fenster.gitter->scrollTo(fenster.model->index(0, spalte));
        // A second click on the same title reverses the direction instead of sorting upwards
        // again.
        klicken();
        QCOMPARE(fenster.daten->sort().toLower(), QStringLiteral("nachname desc"));
        fenster.daten->first();
        QCOMPARE(fenster.daten->value(QStringLiteral("Nachname")).toString(), QStringLiteral("Zander"));
        QCOMPARE(kopf->sortIndicatorOrder(), Qt::DescendingOrder);
    }

    void enterSpringtZumNaechstenFeld()
    {
        QDialog fenster;
        fenster.setObjectName(QStringLiteral("Eingabe"));
        auto *layout = new QVBoxLayout(&fenster);
        auto *name = new QLineEdit(&fenster);
        auto *datum = new QDateEdit(&fenster);
        auto *haken = new QCheckBox(QStringLiteral("aktiv"), &fenster);
        auto *auswahl = new QComboBox(&fenster);
        auswahl->setEditable(true);
        auto *notiz = new QTextEdit(&fenster);
        auto *ok = new QPushButton(QStringLiteral("OK"), &fenster);
        ok->setDefault(true);
        // The controls go into the layout in the order of their creation, so the tab order matches
        // what is seen on screen. The list type is spelled out because the pointers have different
        // types.
        for (QWidget *w : std::initializer_list<QWidget *> { name, datum, haken, auswahl, notiz, ok })
            layout->addWidget(w);
        QSignalSpy gedrueckt(ok, &QPushButton::clicked);
        // Twice, as a window that styles itself again when shown: still one step per Enter.
        translation(fenster, dateienIn(neuerOrdner()));
        translation(fenster, dateienIn(neuerOrdner()));
        fenster.show();
        QApplication::setActiveWindow(&fenster);
        // Without an active window there is no focus widget, and the key presses below would have
        // no target.
        QVERIFY(QTest::qWaitForWindowActive(&fenster));

        name->setFocus();
        // The key goes to whatever has the focus at that moment, so repeated calls walk through
        // the form. Pending events are handled before the focus is checked.
        const auto enter = [] {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            QCoreApplication::processEvents();
        };
        enter();
        // Exactly one step: if the second styling had installed the handling twice, the focus
        // would already be on the check box.
        QCOMPARE(QApplication::focusWidget(), datum);
        // The key still reaches the dialog: its default button sees it.
        QCOMPARE(gedrueckt.count(), 1);
        enter();
        QCOMPARE(QApplication::focusWidget(), haken);
        enter();
        QCOMPARE(QApplication::focusWidget(), auswahl);
        enter();
        QCOMPARE(QApplication::focusWidget(), notiz);
        // A multi-line field takes Enter as a line break.
        enter();
        // The focus stays in the text field, so Enter never moves it on to the OK button from
        // here.
        QCOMPARE(QApplication::focusWidget(), notiz);
    }
};

// Widgets, fonts and key events need a full QApplication, which this macro creates.
QTEST_MAIN(TestTranslation)
#include "tst_translation.moc"
