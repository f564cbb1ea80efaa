#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/mainwindow/fensterregister.h"
#include "core/mainwindow/form1.h"
#include "core/organisation/datensatzleiste.h"
#include "core/start/programmobjekte.h"
#include "core/start/seams.h"
#include "core/start/startverdrahtung.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"
#include "platform/db/field.h"
#include "postgresprogramm.h"
#include "testenv.h"

#include <QHeaderView>
#include <QStackedWidget>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::ColumnType;
using kalvero::db::Dataset;
using kalvero::db::DatasetModel;

namespace {

// The main program after its start-up in a fresh folder, on a new main database of the engine.
class Programm
{
    // The test's own home folder comes back when the program has gone, so the next program's
    // folder is made beside this one, not inside it.
    struct HeimZurueck
    {
        QByteArray ordner = qgetenv("KALVERO_HOME");
        ~HeimZurueck()
        {
            qputenv("KALVERO_HOME", ordner);
        }
    } m_heim;

public:
    explicit Programm(const QString &name, bool postgres = false)
    {
        const QString ordner = kalvero::test::freshDir(name) + u'/';
        if (postgres)
            postgresEinrichten(ordner, u"kalvero_"_s + name);
        qputenv("KALVERO_HOME", ordner.toUtf8());
        pw() = Programmwerte {};
        seams() = StartSeams {};
        verdrahteStart();
        seams().programmoptionen = [] {};
        seams().browserOeffnen = [](const QString &) {};
        m_objekte = std::make_unique<Programmobjekte>();
        Form1->FormShow();
        Form1->Timer1Timer();
    }
    ~Programm()
    {
        meldungen.setDefaultAnswer(false);
        if (Form1 && Form1->verbunden())
            Form1->FormCloseQuery();
    }
    Programm(const Programm &) = delete;
    Programm &operator=(const Programm &) = delete;

    RecordingMessageSink meldungen;

private:
    ScopedMessageSink m_meldungenAktiv { meldungen };
    std::unique_ptr<Programmobjekte> m_objekte;
};

DatasetModel *datenmodell(const QTableView &gitter)
{
    return qobject_cast<DatasetModel *>(gitter.model());
}

QList<QTableView *> datengitter(const QWidget &fenster)
{
    QList<QTableView *> gitter;
    for (QTableView *kandidat : fenster.findChildren<QTableView *>())
        if (datenmodell(*kandidat) && datenmodell(*kandidat)->dataset())
            gitter.append(kandidat);
    return gitter;
}

QString gittername(const QWidget &fenster, const QTableView &gitter)
{
    return fenster.objectName() + u'.' + gitter.objectName();
}

// Brings the page that holds the grid to the front, as the user would before a click.
void sichtbarMachen(QWidget &gitter)
{
    for (QWidget *w = &gitter; w && !w->isWindow(); w = w->parentWidget())
        if (auto *stapel = qobject_cast<QStackedWidget *>(w->parentWidget()))
            stapel->setCurrentWidget(w);
}

// Clicks a row of the grid where the user would: in its first shown column that is no
// check box (a click there would change the row).
void zeileKlicken(QTableView &gitter, int zeile)
{
    sichtbarMachen(gitter);
    const QHeaderView &kopf = *gitter.horizontalHeader();
    QModelIndex ziel = gitter.model()->index(zeile, 0);
    for (int stelle = 0; stelle < kopf.count(); ++stelle) {
        const QModelIndex feld = gitter.model()->index(zeile, kopf.logicalIndex(stelle));
        if (!kopf.isSectionHidden(feld.column()) && !(feld.flags() & Qt::ItemIsUserCheckable)) {
            ziel = feld;
            break;
        }
    }
    gitter.scrollTo(ziel);
    QTest::mouseClick(gitter.viewport(), Qt::LeftButton, {}, gitter.visualRect(ziel).center());
    // What the grid does once the click is through.
    QCoreApplication::processEvents();
}

// A value for an empty field of a new row, as a user would type it; invalid for a field
// the user does not fill.
QVariant eingabe(const kalvero::db::Field &feld, int nummer)
{
    switch (feld.type()) {
    case ColumnType::Text:
    case ColumnType::Memo: {
        const QString text = u"Eintrag %1"_s.arg(nummer);
        return feld.size() > 0 && text.size() > feld.size() ? QString::number(nummer).right(feld.size())
                                                            : text;
    }
    case ColumnType::Long:
    case ColumnType::Short:
        return nummer;
    case ColumnType::Double:
    case ColumnType::Currency:
        return nummer + 0.25;
    case ColumnType::DateTime:
        return QDateTime(kalvero::Clock::today(), QTime(0, 0));
    case ColumnType::Bool:
        return false;
    default:
        return {};
    }
}

// Adds rows through the grid's dataset, its rules included, until it shows three. A row
// the rules refuse is dropped.
void zeilenAnlegen(Dataset &daten)
{
    for (int nummer = 1; nummer <= 6 && daten.viewRowCount() < 3; ++nummer) {
        try {
            daten.append();
            for (kalvero::db::Field *feld : daten.fields()) {
                if (feld->readOnly() || !feld->isNull())
                    continue;
                if (const QVariant wert = eingabe(*feld, nummer); wert.isValid())
                    feld->setValue(wert);
            }
            daten.post();
        } catch (const std::exception &) {
            daten.cancel();
        }
    }
}

QList<QByteArray> zeilenschluessel(Dataset &daten)
{
    QList<QByteArray> schluessel;
    for (int zeile = 0; zeile < daten.viewRowCount(); ++zeile) {
        daten.moveToViewRow(zeile);
        schluessel.append(Dataset::bookmarkKey(daten.bookmark()));
    }
    return schluessel;
}

QWidget *oeffnen(const QString &klasse)
{
    QWidget *fenster = fensterregister().oeffnen(klasse, Lebensdauer::Neu, Form1);
    // The common look loads the grids' layouts once the window's show handler is through.
    QCoreApplication::processEvents();
    return fenster;
}

// With KALVERO_BILDER naming a folder, each window is kept there as a picture after the
// clicks, to be looked at by eye.
void bildBehalten(QWidget &fenster, const QString &name)
{
    const QString ordner = qEnvironmentVariable("KALVERO_BILDER");
    if (!ordner.isEmpty())
        fenster.grab().save(ordner + u'/' + name + u".png"_s);
}

void schliessen(QWidget *fenster)
{
    fenster->close();
    delete fenster;
}

} // namespace

class TestAlleFenster : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
        kalvero::Clock::setFixed(QDateTime(QDate(2026, 12, 17), QTime(9, 30)));
    }
    void cleanupTestCase()
    {
        kalvero::Clock::reset();
    }

    // Every window that the main window's commands open, on an empty database and with rows
    // in every grid the user edits: a click on the second row of a grid makes that row the
    // dataset's current row, so what the window then shows, changes or deletes is that row.
    void klickBewegtDenDatensatz_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("mitZeilen");
        QTest::newRow("sqlite: empty database") << false << false;
        QTest::newRow("sqlite: rows in every grid") << false << true;
        QTest::newRow("postgres: empty database") << true << false;
        QTest::newRow("postgres: rows in every grid") << true << true;
    }
    void klickBewegtDenDatensatz()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, mitZeilen);
        const QString engine = postgres ? u"_pg"_s : QString();
        Programm programm((mitZeilen ? u"allefenster_zeilen"_s : u"allefenster_leer"_s) + engine, postgres);
        QVERIFY2(Form1->verbunden(), qPrintable(programm.meldungen.texts().join(u'\n')));
        QCOMPARE(pw().sqldb, postgres);
        const QStringList klassen = fensterregister().klassen();
        QVERIFY(klassen.contains(u"TKassenbuch"_s));
        QStringList geklickt, ohneZeilen;
        for (const QString &klasse : klassen) {
            programm.meldungen.clear();
            QWidget *fenster = oeffnen(klasse);
            QVERIFY2(fenster, qPrintable(klasse));
            for (QTableView *gitter : datengitter(*fenster)) {
                Dataset &daten = *datenmodell(*gitter)->dataset();
                const bool bearbeitbar = gitter->editTriggers() != QAbstractItemView::NoEditTriggers;
                if (mitZeilen && bearbeitbar && daten.active())
                    zeilenAnlegen(daten);
                if (!daten.active() || gitter->model()->rowCount() < 2) {
                    if (mitZeilen && bearbeitbar)
                        ohneZeilen.append(gittername(*fenster, *gitter));
                    continue;
                }
                const auto zuvor = programm.meldungen.entries().size();
                zeileKlicken(*gitter, 1);
                const QString name = gittername(*fenster, *gitter);
                QVERIFY2(daten.viewCurrentRow() == 1, qPrintable(name));
                QVERIFY2(gitter->currentIndex().row() == 1, qPrintable(name));
                QVERIFY2(gitter->selectionModel()->isRowSelected(1), qPrintable(name));
                QVERIFY2(programm.meldungen.entries().size() == zuvor,
                    qPrintable(name + u": "_s + programm.meldungen.texts().join(u'\n')));
                geklickt.append(name);
            }
            if (!postgres)
                bildBehalten(*fenster, klasse + (mitZeilen ? u"_zeilen"_s : u"_leer"_s));
            schliessen(fenster);
        }
        qInfo() << "grids clicked:" << geklickt.join(u", "_s);
        // The rows of a detail grid belong to a row of its master (a contact, an invoice),
        // which the window shows only when it is opened for one.
        qInfo() << "editable detail grids without rows:" << ohneZeilen.join(u", "_s);
        if (!mitZeilen)
            return;
        for (const char *liste : { "Kassenbuch", "Zahlungsbedingungen", "Mengenarten", "Emailtexte",
                 "Absenderinfo", "Dokumentvorlagen", "EigeneBerichte", "Abteilungen", "Arbeitsgruppen",
                 "Arbeitsplan", "Betriebsstaetten", "Mitarbeiter", "Jahresdaten", "Kontaktarten" }) {
            const QString name = QString::fromLatin1(liste) + u".wwDBGrid1"_s;
            QVERIFY2(geklickt.contains(name), qPrintable(name));
        }
    }

    // Deleting through the window's record tool bar removes the row the user selected, and
    // only that one.
    void loeschenTrifftDieGewaehlteZeile_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("klasse");
        for (const bool postgres : { false, true })
            for (const char *klasse : { "TKassenbuch", "TZahlungsbedingungen", "TMengenarten", "TEmailtexte",
                     "TAbsenderinfo", "TDokumentvorlagen", "TEigeneBerichte" })
                QTest::addRow("%s: %s", postgres ? "postgres" : "sqlite", klasse)
                    << postgres << QString::fromLatin1(klasse);
    }
    void loeschenTrifftDieGewaehlteZeile()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, klasse);
        Programm programm(u"loeschen_"_s + klasse.toLower() + (postgres ? u"_pg"_s : QString()), postgres);
        QVERIFY2(Form1->verbunden(), qPrintable(programm.meldungen.texts().join(u'\n')));
        QCOMPARE(pw().sqldb, postgres);
        QWidget *fenster = oeffnen(klasse);
        auto *gitter = fenster->findChild<QTableView *>(u"wwDBGrid1"_s);
        QVERIFY(gitter && datenmodell(*gitter));
        Dataset &daten = *datenmodell(*gitter)->dataset();
        zeilenAnlegen(daten);
        QVERIFY2(daten.viewRowCount() >= 3, qPrintable(programm.meldungen.texts().join(u'\n')));
        QList<QByteArray> schluessel = zeilenschluessel(daten);
        daten.moveToViewRow(0);
        QCoreApplication::processEvents();
        QCOMPARE(gitter->currentIndex().row(), 0);

        zeileKlicken(*gitter, 1);
        auto *leiste = fenster->findChild<TDatensatzleiste *>();
        QVERIFY(leiste);
        programm.meldungen.answerNext(true);
        QTest::mouseClick(leiste->widgetForAction(leiste->aktion(Datensatzknopf::Loeschen)), Qt::LeftButton);
        QVERIFY2(programm.meldungen.contains(u"Datensatz löschen?"_s),
            qPrintable(programm.meldungen.texts().join(u'\n')));
        schluessel.removeAt(1);
        QCOMPARE(zeilenschluessel(daten), schluessel);
        schliessen(fenster);
    }
};

QTEST_MAIN(TestAlleFenster)
#include "tst_allefenster.moc"
