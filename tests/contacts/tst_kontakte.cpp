/*
 * Drives the contact window through its controls and checks the outcome in three places: the state
 * and values of the shared datasets, what the widgets show, and the rows read back by SQL. Every
 * test builds an Umgebung, adds rows by plain SQL, shows a contact through laden() and then
 * clicks, types or changes tabs. The rows have to be in place before laden(), because loading is
 * what brings them into the datasets and lists. The Umgebung sets process-wide globals, so one at
 * a time may be alive, and hooks that refer to a test's locals are taken back before the test
 * ends. The recorded messages serve as a further result: many tests end by requiring that there
 * are none.
 */
#include "../core/hauptdatenbank.h"
#include "contacts/kontakte.h"
#include "contacts/kontaktverbund.h"
#include "contacts/notizeditor.h"
#include "core/common/eingabedialog.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/fensterregister.h"
#include "core/mainwindow/klapppanel.h"
#include "core/organisation/datensatzleiste.h"
#include "core/records/terminregeln.h"
#include "correspondence/anrufe/anrufregeln.h"
#include "correspondence/scan/scantopdf.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"
#include "platform/db/values.h"

#include <QAbstractButton>
#include <QAction>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::DatasetState;

namespace {

// The program's objects for one test row: a main database of the engine with three contacts
// (first in name order: Albers), the data module, the shared routines and the contact window.
class Umgebung
{
public:
    // The order matters: the program values are reset first, then the paths are written into them,
    // then the global pointers are set, and the window comes last, when all of these and the
    // contacts are in place. With mitKontakten false the table stamm stays empty, which is the
    // starting point of the tests about a first contact.
    explicit Umgebung(bool postgres, bool mitKontakten = true)
    {
        db = neueHauptdatenbank(postgres);
        // Drops what an earlier test left behind, above all aktuelleReferenz, which would
        // otherwise name a contact of another database. It has to come before the paths are set,
        // since it would wipe them.
        pw() = Programmwerte {};
        setzeProgrammpfade(pw(), kalvero::test::homeDir());
        // The trailing slash belongs to the value: folders are formed by plain concatenation, as
        // in archivpfad + u"Albers_2", and without it the folder name would run into the
        // reference.
        pw().archivpfad = kalvero::test::freshDir(u"archiv"_s) + u"/"_s;
        m_dm = std::make_unique<TDM2>();
        // The global is a plain pointer and owns nothing; m_dm keeps the object alive, and the
        // destructor clears the global before the object goes.
        DM2 = m_dm.get();
        m_dm->setzeHauptverbindung(db);
        m_gf = std::make_unique<TGF>(pw().programmpfad);
        GF = m_gf.get();
        if (mitKontakten) {
            // The keys deliberately run against the name order: sorted by name the contacts are 2
            // (Albers), 3 (Müller), 1 (Zander). A test that expects 2 as the first contact or 1 as
            // the last would notice if the order went by key.
            kontakt(1, u"Zander"_s, u"Anna"_s);
            kontakt(2, u"Albers"_s, u"Bernd"_s);
            kontakt(3, u"Müller"_s, u"Carl"_s);
        }
        fenster = std::make_unique<TKontakte>();
    }

    // The window has to go before the data module and the shared routines it was built on. Left to
    // the members alone, destruction in reverse order of declaration would remove m_gf and m_dm
    // while the window still existed. Each global is set to null before its object is destroyed,
    // so it does not point at a dead object in between. The message sink is a member, so it is
    // still in place during these steps.
    ~Umgebung()
    {
        fenster.reset();
        GF = nullptr;
        m_gf.reset();
        DM2 = nullptr;
        m_dm.reset();
    }

    // Writes past the datasets, straight into the table. A contact added while the window is open
    // therefore becomes visible there through a later load, as the navigator test does with
    // contact 4. Keys are doubles here, as they are where the lists are compared.
    void kontakt(double referenz, const QString &nachname, const QString &vorname)
    {
        db->exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname) VALUES (:r, :n, :v)"_s,
            { { u"r"_s, referenz }, { u"n"_s, nachname }, { u"v"_s, vorname } });
    }

    // Adds a contract holding just the contact's key and a fixed date; calling it twice for one
    // contact gives two contracts, which belegholen() uses to tell the contacts apart by their
    // number of rows.
    void vertrag(double referenz)
    {
        db->exec(u"INSERT INTO abschl (Referenz, Datum) VALUES (:r, :d)"_s,
            { { u"r"_s, referenz }, { u"d"_s, QDateTime(QDate(2024, 3, 5), QTime(0, 0)) } });
    }

    // The contact travels through the shared aktuelleReferenz, not as an argument of belegholen().
    // Loading may change that value: after "NEU" or an empty string with contacts present it holds
    // "2", the first contact by name. Tests that care read it again afterwards.
    void laden(const QString &referenz)
    {
        pw().aktuelleReferenz = referenz;
        fenster->belegholen();
    }

    // Goes through the global on each call, so the reference is good just as long as this Umgebung
    // lives.
    kalvero::db::Dataset &stamm() const
    {
        return *DM2->tablestamm;
    }

    // The contact keys of the rows of a list.
    static QList<double> referenzen(kalvero::db::Dataset &liste, const QString &feld = u"Referenz"_s)
    {
        // A list that is not open gives an empty result, the same as an open list without rows; a
        // test that needs the difference asks active() itself. The walk starts at the first row
        // and leaves the dataset behind the last one, so a caller cannot count on the row that was
        // current before.
        QList<double> werte;
        if (!liste.active())
            return werte;
        for (liste.first(); !liste.eof(); liste.next())
            werte.append(liste.field(feld).asDouble());
        return werte;
    }

    std::shared_ptr<Connection> db;
    // Declared before m_meldungenAktiv, which takes a reference to it: members are built in this
    // order and destroyed in the opposite one, so the sink outlives its registration.
    RecordingMessageSink meldungen;
    std::unique_ptr<TKontakte> fenster;

private:
    // As a member it takes effect before the constructor's body runs, so messages that come up
    // while the data module and the window are being built are recorded as well.
    ScopedMessageSink m_meldungenAktiv { meldungen };
    std::unique_ptr<TDM2> m_dm;
    std::unique_ptr<TGF> m_gf;
};

// Shared by the two checks of a failed save, one after a change of contact and one after a change
// of tab.
const QString speicherfehler = u"Der Kontakt konnte nicht gespeichert werden"_s;

} // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name with
// _data added; initTestCase() runs once before them. KALVERO_ENGINE_ROW() provides the local
// postgres that picks the engine of the row. Data slots with further columns add the "postgres"
// column by hand under that same name. Tests without engine rows build their Umgebung with false.
class TestKontakte : public QObject
{
    Q_OBJECT

private slots:
    // What is set here holds for the whole process. The scanner folder must be in the environment
    // before a test opens the scan window, which einscannenLegtImOrdnerDesKontaktsAb() does by a
    // click.
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
        // The scan window looks for scanners: none here, and no time spent probing for them.
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(kalvero::test::freshDir(u"sane"_s)));
    }

    // The grids' titles when the program starts again with the layout the user left:
    // "Datum" and "P.Schl.", not the field names "BeginnDatum" and "Produktschluessel".
    void titelNachNeustart()
    {
        // Collects the titles of the visible columns in model order. A grid that is not found
        // gives an empty list, so the check for an expected title fails with a readable text and
        // no null pointer is followed.
        const auto titel = [](const TKontakte &fenster, const QString &name) {
            QStringList texte;
            const auto *gitter = fenster.findChild<QTableView *>(name);
            for (int spalte = 0; gitter && spalte < gitter->model()->columnCount(); ++spalte)
                if (!gitter->isColumnHidden(spalte))
                    texte << gitter->model()->headerData(spalte, Qt::Horizontal).toString();
            return texte;
        };
        // Both rounds use a new database, a new data module and a new window; what carries over is
        // the layout stored when the window of the first round is hidden. The second round thus
        // shows whether titles survive being read back from that layout.
        for (const char *start : { "first start", "after the restart" }) {
            Umgebung u(false);
            u.fenster->show();
            u.laden(u"2"_s);
            // Lets events queued by showing and loading run before the titles are read.
            QCoreApplication::processEvents();
            const QStringList wiedervorlagen = titel(*u.fenster, u"gridWiedervorlagen"_s);
            const QStringList vertraege = titel(*u.fenster, u"gridAbschluesse"_s);
            // Two conditions are needed: the title has to be there and the field name has to be
            // gone, since a list could contain both. The failure text names the round and lists
            // the titles found.
            QVERIFY2(wiedervorlagen.contains(u"Datum"_s) && !wiedervorlagen.contains(u"BeginnDatum"_s),
                qPrintable(QString::fromLatin1(start) + u": "_s + wiedervorlagen.join(u", "_s)));
            QVERIFY2(vertraege.contains(u"P.Schl."_s) && !vertraege.contains(u"Produktschluessel"_s),
                qPrintable(QString::fromLatin1(start) + u": "_s + vertraege.join(u", "_s)));
            // Closing the window keeps its grids' layouts for the next start.
            u.fenster->hide();
        }
    }

    void belegholen_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("aktuell");
        QTest::addColumn<bool>("mitKontakten");
        QTest::addColumn<bool>("angefuegt");
        QTest::addColumn<QString>("danachAktuell");
        QTest::addColumn<double>("gezeigt"); // the contact in the navigator and the lists; 0 = none
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            // "NEU" has two effects in a row: contact 2 is shown first, so the lists and
            // aktuelleReferenz belong to it, and then a row is appended. That is why the expected
            // key is "2" although the dataset ends in Insert.
            QTest::addRow("%s: NEU shows the first contact, then appends", engine)
                << postgres << u"NEU"_s << true << true << u"2"_s << 2.0;
            QTest::addRow("%s: empty loads the first contact in name order", engine)
                << postgres << QString() << true << false << u"2"_s << 2.0;
            QTest::addRow("%s: empty without contacts appends", engine)
                << postgres << QString() << false << true << QString() << 0.0;
            // Key 99 belongs to no contact. The load neither falls back to another contact nor
            // appends one: the key stays "99", the dataset is in Browse with no row, and the
            // contract list is empty.
            QTest::addRow("%s: deleted key shows no contact", engine)
                << postgres << u"99"_s << true << false << u"99"_s << 0.0;
            QTest::addRow("%s: existing key", engine) << postgres << u"3"_s << true << false << u"3"_s << 3.0;
        }
    }

    void belegholen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, aktuell);
        QFETCH(bool, mitKontakten);
        QFETCH(bool, angefuegt);
        QFETCH(QString, danachAktuell);
        QFETCH(double, gezeigt);
        Umgebung u(postgres, mitKontakten);
        if (mitKontakten) {
            // One contract for contact 2, two for contact 3 and none for contact 1, so the number
            // of rows alone tells whose list is shown.
            u.vertrag(2);
            u.vertrag(3);
            u.vertrag(3);
        }
        // A contact shown before must not leave its lists behind.
        if (mitKontakten)
            u.laden(u"1"_s);

        u.laden(aktuell);

        QCOMPARE(pw().aktuelleReferenz, danachAktuell);
        // Insert against Browse separates an appended row from a loaded one. The rows of stamm are
        // compared just for the loaded case, because referenzen() moves through the dataset and
        // would leave the new row.
        QCOMPARE(u.stamm().state(), angefuegt ? DatasetState::Insert : DatasetState::Browse);
        if (!angefuegt)
            QCOMPARE(
                Umgebung::referenzen(u.stamm()), gezeigt == 0 ? QList<double>() : QList<double> { gezeigt });
        const QList<double> vertraege = Umgebung::referenzen(*DM2->tableabschl);
        // The check holds for an empty list too, so it cannot show that contracts are missing; the
        // comparison of the size after it does that. For contact 3 both together demand exactly
        // two rows, each with key 3.
        QVERIFY(std::all_of(vertraege.cbegin(), vertraege.cend(), [&](double r) { return r == gezeigt; }));
        // Contact 2 has one contract, contact 3 two.
        QCOMPARE(vertraege.size(), gezeigt == 0 ? 0 : int(gezeigt) - 1);
        if (gezeigt != 0) {
            // The navigator is a query of its own beside stamm. It is placed on the shown contact
            // first and then has to stand on the same key.
            u.fenster->lader().naviPositionieren();
            QCOMPARE(u.fenster->lader().queryNavi()->field(u"Referenz"_s).asDouble(), gezeigt);
        }
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
    }

    void navigatorLaedtGenauEinmal_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Follows the navigator through the name order Albers (2), Müller (3), Zander (1) and counts
    // the loads that each step causes. A second load for one click would give the same picture on
    // screen, so the signal count is what reveals it.
    void navigatorLaedtGenauEinmal()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres);
        u.laden(u"2"_s);
        // Attached after the first load, so the count starts at 0 and covers the navigator's steps
        // alone.
        QSignalSpy ladungen(&u.fenster->lader(), &Kontaktlader::geladen);

        u.fenster->actNaechster->trigger();
        QCOMPARE(ladungen.count(), 1);
        QCOMPARE(pw().aktuelleReferenz, u"3"_s);
        QCOMPARE(u.stamm().field(u"Nachname"_s).asString(), u"Müller"_s);

        // Last in name order is Zander with key 1, not the highest key 3.
        u.fenster->actLetzter->trigger();
        QCOMPARE(ladungen.count(), 2);
        QCOMPARE(pw().aktuelleReferenz, u"1"_s);

        // At the end the button does not move the navigator and loads nothing.
        u.fenster->actNaechster->trigger();
        QCOMPARE(ladungen.count(), 2);

        // A contact made after the navigator was opened joins it when it is loaded.
        u.kontakt(4, u"Berger"_s, u"Dora"_s);
        // Berger sorts between Albers and Müller, so the step back from it has to land on contact
        // 2. Had the new contact not joined the navigator, there would be no position of its own
        // to step back from.
        u.laden(u"4"_s);
        // Loading contact 4 is itself a load and is not to be counted with the click that follows.
        ladungen.clear();
        u.fenster->actVorheriger->trigger();
        QCOMPARE(ladungen.count(), 1);
        QCOMPARE(pw().aktuelleReferenz, u"2"_s);
    }

    void ansehenAendertNichts_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Walks two contacts through all tabs and checks that looking at them does not open an edit.
    // Some stored figures do change on the way, since they are refreshed from their lists; the
    // test draws the line between such a refresh and a change that stamps DatumGeaendert.
    void ansehenAendertNichts()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres);
        // All three contacts start with the same figures, so a later difference between contacts 2
        // and 3 comes from the invoices, which belong to contact 3 alone.
        u.db->exec(u"UPDATE stamm SET ErtragRechnung = 55, Ertrag = 10, Kosten = 3"_s);
        u.db->exec(
            u"INSERT INTO Rechnung (Nummerkomplett, Kundennummer, Nettosumme) VALUES ('R1', 3, 100)"_s);
        u.db->exec(
            u"INSERT INTO Rechnung (Nummerkomplett, Kundennummer, Nettosumme) VALUES ('R2', 3, 20.5)"_s);

        // Contact 3 comes second on purpose: it is then still the shown one when the dataset is
        // compared with the table at the end.
        for (const QString &referenz : { u"2"_s, u"3"_s }) {
            u.laden(referenz);
            for (int reiter = 0; reiter < u.fenster->AdvOfficePager1->count(); ++reiter) {
                u.fenster->AdvOfficePager1->setCurrentIndex(reiter);
                // Checked after every tab, so a tab whose controls write into the contact while
                // being filled is caught at once and not hidden by a later save.
                QCOMPARE(u.stamm().state(), DatasetState::Browse);
            }
            // Back to the first tab, so the next contact is loaded from the same starting point
            // and passes through the same tab changes.
            u.fenster->AdvOfficePager1->setCurrentIndex(0);
        }
        QVERIFY(u.meldungen.entries().isEmpty());
        // Nothing was saved as a change; the invoice revenue is refreshed from the invoices,
        // and a contact without invoices keeps its stored figure. The contract and activity
        // footers bring Ertrag and Kosten to what the (empty) lists sum up to.
        QVERIFY(u.db->scalar(u"SELECT COUNT(*) FROM stamm WHERE DatumGeaendert IS NOT NULL"_s).toInt() == 0);
        // 100 from R1 plus 20.5 from R2 make 120.5, which replaces the stored 55.
        QCOMPARE(u.db->scalar(u"SELECT ErtragRechnung FROM stamm WHERE Referenz = 3"_s).toDouble(), 120.5);
        // The value equals the invoice revenue alone: the old Ertrag of 10 and Kosten of 3 no
        // longer take part in it.
        QCOMPARE(u.db->scalar(u"SELECT Deckungsbeitrag FROM stamm WHERE Referenz = 3"_s).toDouble(), 120.5);
        QCOMPARE(u.db->scalar(u"SELECT ErtragRechnung FROM stamm WHERE Referenz = 2"_s).toDouble(), 55.0);
        // The shown dataset has to carry the refreshed figure too, not just the table; otherwise
        // the window would go on showing 55.
        QCOMPARE(u.stamm().field(u"ErtragRechnung"_s).asDouble(), 120.5);
    }

    void fehlgeschlagenesSpeichernWirdGemeldet_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A change of contact and a change of tab both save the open edit first. When that save fails,
    // both have to be called off, or the typed text would be lost: the window stays on the
    // contact, in Edit, with the text as typed.
    void fehlgeschlagenesSpeichernWirdGemeldet()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres);
        u.laden(u"2"_s);
        // Sixty characters are more than the surname can take, and this is what makes the save
        // fail on either engine.
        const QString zuLang(60, u'x');
        u.stamm().edit();
        u.stamm().setValue(u"Nachname"_s, zuLang);

        // Contact 3 is asked for, yet contact 2 has to stay: its save fails before the switch.
        u.laden(u"3"_s);
        QVERIFY(u.meldungen.contains(speicherfehler));
        QCOMPARE(u.stamm().state(), DatasetState::Edit);
        QCOMPARE(u.stamm().field(u"Referenz"_s).asDouble(), 2.0);
        QCOMPARE(u.stamm().field(u"Nachname"_s).asString(), zuLang);

        // Without clearing, the message of the first attempt would satisfy the check after the tab
        // change as well.
        u.meldungen.clear();
        // The tab change is carried out by the control and then taken back by the window, so the
        // master data is the current page again afterwards.
        u.fenster->AdvOfficePager1->setCurrentWidget(u.fenster->AdvAbschluesse);
        QVERIFY(u.meldungen.contains(speicherfehler));
        QCOMPARE(u.fenster->AdvOfficePager1->currentWidget(), u.fenster->AdvStammdaten);
        QCOMPARE(u.stamm().field(u"Nachname"_s).asString(), zuLang);
        // The table still has the old surname, which shows that nothing was stored in part.
        QCOMPARE(u.db->scalar(u"SELECT Nachname FROM stamm WHERE Referenz = 2"_s).toString(), u"Albers"_s);
    }

    void reiterlistenFolgenDemKontakt_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<int>("reiter");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            // The enum's value is stored as a number because the test hands it on as a tab index;
            // the values of Reiter therefore have to match the order of the tabs.
            QTest::addRow("%s: letters", engine) << postgres << int(Kontaktlader::Reiter::Briefe);
            QTest::addRow("%s: calls", engine) << postgres << int(Kontaktlader::Reiter::Telefonate);
            QTest::addRow("%s: mailings", engine) << postgres << int(Kontaktlader::Reiter::Mailings);
        }
    }

    void reiterlistenFolgenDemKontakt()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(int, reiter);
        Umgebung u(postgres);
        // Two rows for contact 2, one for contact 3 and none for contact 1. Each load thus changes
        // the count from 2 to 1 to 0, and a list left standing from the contact before would show
        // up.
        const QList<QPair<double, int>> anzahl { { 2, 2 }, { 3, 1 } };
        for (const auto &[referenz, zeilen] : anzahl) {
            for (int i = 0; i < zeilen; ++i) {
                u.db->exec(u"INSERT INTO Letter (Referenz) VALUES (:r)"_s, { { u"r"_s, referenz } });
                // AnrufProtokoll keeps the contact under Kundennummer in the form that formatKey()
                // gives, unlike the two other tables, which take the number itself. All three
                // tables are filled in every row of the test, so a tab reading the wrong table
                // would not be noticed by the count alone.
                u.db->exec(u"INSERT INTO AnrufProtokoll (ID, Kundennummer) VALUES (:id, :k)"_s,
                    { { u"id"_s, kalvero::db::newGuid() }, { u"k"_s, kalvero::db::formatKey(referenz) } });
                u.db->exec(u"INSERT INTO Mailings (Referenz, Bezeichnung) VALUES (:r, 'Info')"_s,
                    { { u"r"_s, referenz } });
            }
        }
        // Looks the dataset up afresh at each call, so the checks before and after a load see the
        // current one. The default branch stands for the mailings, the one remaining row of the
        // data.
        const auto liste = [&]() -> kalvero::db::Dataset & {
            switch (static_cast<Kontaktlader::Reiter>(reiter)) {
            case Kontaktlader::Reiter::Briefe:
                return *DM2->tableletter2;
            case Kontaktlader::Reiter::Telefonate:
                return *u.fenster->lader().queryTelefonate();
            default:
                return *u.fenster->lader().queryMailings();
            }
        };
        u.laden(u"2"_s);
        // A tab's own list is loaded only once the tab is shown.
        QVERIFY(!liste().active());
        // Showing the tab loads its list for contact 2; from here on the tab stays open, and the
        // list has to follow each further load by itself.
        u.fenster->AdvOfficePager1->setCurrentIndex(reiter);
        QCOMPARE(liste().recordCount(), 2);
        u.laden(u"3"_s);
        QCOMPARE(liste().recordCount(), 1);
        u.laden(u"1"_s);
        QCOMPARE(liste().recordCount(), 0);
        QVERIFY(u.meldungen.entries().isEmpty());
    }

    void leistungsspiegel_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("spiegel");
        QTest::addColumn<bool>("eineZeile");
        QTest::addColumn<QStringList>("schluessel");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            // A1 and C3 are marked as used and B2 is not, so a matrix made by the program has
            // exactly these two keys.
            QTest::addRow("%s: empty matrix made from the kinds in use", engine)
                << postgres << true << false << QStringList { u"A1"_s, u"C3"_s };
            // B2 is a kind not in use, so it cannot come from the automatic filling: if A1 or C3
            // appear beside it, an existing matrix was completed.
            QTest::addRow("%s: a matrix with one row is not completed", engine)
                << postgres << true << true << QStringList { u"B2"_s };
            QTest::addRow("%s: without the flag nothing is made", engine)
                << postgres << false << false << QStringList {};
        }
    }

    void leistungsspiegel()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, spiegel);
        QFETCH(bool, eineZeile);
        QFETCH(QStringList, schluessel);
        Umgebung u(postgres);
        // Key is a reserved word in some SQL dialects and so goes through the connection's
        // quoting; the result is put into each statement that names the column.
        const QString key = u.db->quoteIdentifier(u"Key"_s);
        // Clears the kinds that may already be in the new database, so the three inserted below
        // are the full set.
        u.db->exec(u"DELETE FROM leistungsart"_s);
        for (const auto &[art, benutzt] :
            { std::pair { u"A1"_s, true }, { u"B2"_s, false }, { u"C3"_s, true } })
            u.db->exec(
                u"INSERT INTO leistungsart (%1, Leistungsart, benutzen) VALUES (:k, :a, :b)"_s.arg(key),
                { { u"k"_s, art }, { u"a"_s, u"Art "_s + art }, { u"b"_s, benutzt } });
        // The flag is set on contact 3 alone. Contact 2, loaded in between, stays without it.
        u.db->exec(u"UPDATE stamm SET Leistungsspiegel = :s WHERE Referenz = 3"_s, { { u"s"_s, spiegel } });
        if (eineZeile)
            u.db->exec(
                u"INSERT INTO leistungen (Referenz, %1, Leistungsart) VALUES (3, 'B2', 'Art B2')"_s.arg(key));

        // Contact 3 is loaded twice with another contact between, because a matrix made at the
        // first load must not be made again at the second: a repeat would give A1, A1, C3, C3.
        u.laden(u"3"_s);
        u.laden(u"2"_s);
        u.laden(u"3"_s);

        QStringList gefunden;
        for (QSqlQuery zeilen
             = u.db->exec(u"SELECT %1, Status FROM leistungen WHERE Referenz = 3 ORDER BY %1"_s.arg(key));
             zeilen.next();) {
            gefunden.append(zeilen.value(0).toString());
            // The status is a preset of the rows the program makes. The row inserted by hand has
            // none, so the check is left out there.
            if (!eineZeile)
                QCOMPARE(zeilen.value(1).toString(), u"5) fragen"_s);
        }
        QCOMPARE(gefunden, schluessel);
        // The table and the list shown for contact 3 have to agree, which would fail if rows were
        // made after the list had been read.
        QCOMPARE(Umgebung::referenzen(*DM2->tableleistungen).size(), schluessel.size());
    }

    void depotfilterBeimNeuladenZurueckgesetzt_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void depotfilterBeimNeuladenZurueckgesetzt()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres);
        // Three holdings under two names, with Bank twice, so the filter has to show each name
        // once.
        for (const QString &depot : { u"Sparkasse"_s, u"Bank"_s, u"Bank"_s })
            u.db->exec(u"INSERT INTO depot (Referenz, DepotName, WKN) VALUES (2, :d, '840400')"_s,
                { { u"d"_s, depot } });
        u.laden(u"2"_s);
        auto &filter = *u.fenster->auswahldepotname;
        // One entry for all holdings plus the two names. The names are sorted, so Bank stands at 1
        // and Sparkasse at 2 although Sparkasse was inserted first.
        QCOMPARE(filter.count(), 3);
        QCOMPARE(filter.itemText(0), Kontaktlader::alleDepotwerte());
        QCOMPARE(filter.itemText(1), u"Bank"_s);
        // The list is narrowed first and the box set to the matching entry afterwards, so list and
        // box agree at one row before the tab is opened.
        u.fenster->lader().depotsLaden(u"Sparkasse"_s);
        filter.setCurrentIndex(2);
        QCOMPARE(DM2->tabledepotwert->recordCount(), 1);

        // Opening the tab reloads the holdings without the filter. Box, holdings and the second
        // list have to go back together: with the box on all and one row left, the user would take
        // the list for complete.
        u.fenster->AdvOfficePager1->setCurrentWidget(u.fenster->AdvDepot);
        QCOMPARE(filter.currentText(), Kontaktlader::alleDepotwerte());
        QCOMPARE(DM2->tabledepotwert->recordCount(), 3);
        QCOMPARE(DM2->tabledepbew->recordCount(), 3);
    }

    void eingabeWirdGespeichert_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Typing goes through key events, not through setText(), so the edit is opened in the way a
    // user opens it. The save is not asked for: loading the next contact carries it out.
    void eingabeWirdGespeichert()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres);
        u.laden(u"2"_s);
        auto *vorname = u.fenster->findChild<QLineEdit *>(u"edtVorname"_s);
        QVERIFY(vorname);
        QCOMPARE(vorname->text(), u"Bernd"_s);
        // One letter appended to "Bernd" gives "Berndt"; the first keystroke already has to put
        // the dataset into Edit.
        QTest::keyClicks(vorname, u"t"_s);
        QCOMPARE(u.stamm().state(), DatasetState::Edit);
        auto *notiz = u.fenster->findChild<QTextEdit *>(u"richeditnotizenzurfamilie"_s);
        QVERIFY(notiz);
        QTest::keyClicks(notiz, u"Zwei Kinder"_s);

        u.laden(u"3"_s);
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
        QCOMPARE(u.db->scalar(u"SELECT Vorname FROM stamm WHERE Referenz = 2"_s).toString(), u"Berndt"_s);
        const QString familie
            = u.db->scalar(u"SELECT BemerkungenFamilie FROM stamm WHERE Referenz = 2"_s).toString();
        // A note typed as plain text is stored as rich text, so the table is searched for the
        // words and not compared as a whole.
        QVERIFY(Qt::mightBeRichText(familie));
        QVERIFY(familie.contains(u"Zwei Kinder"_s));
        // The widget found earlier is used again, which shows that the same field was filled anew
        // for contact 3.
        QCOMPARE(vorname->text(), u"Carl"_s);
    }

    void geldfeldMitZweiNachkommastellen_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A money field shows two decimals and takes German input back, thousands point included.
    void geldfeldMitZweiNachkommastellen()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres);
        u.db->exec(u"UPDATE stamm SET Jahresbruttoeinkommen = 577.8 WHERE Referenz = 2"_s);
        u.laden(u"2"_s);
        u.fenster->show();
        u.fenster->AdvOfficePager1->setCurrentWidget(u.fenster->AdvStammdaten);
        auto *einkommen = u.fenster->findChild<QLineEdit *>(u"edtJahresbruttoeinkommen"_s);
        QVERIFY(einkommen);
        QCOMPARE(einkommen->text(), u"577,80"_s);
        // Focus and selection make the typed text replace "577,80" in full; Return then ends the
        // input, and the field writes its value back in the display form, so "1.234,5" becomes
        // "1.234,50".
        einkommen->setFocus();
        einkommen->selectAll();
        QTest::keyClicks(einkommen, u"1.234,5"_s);
        QTest::keyClick(einkommen, Qt::Key_Return);
        QCOMPARE(einkommen->text(), u"1.234,50"_s);
        u.laden(u"3"_s);
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
        // The point in the typed text separates thousands and the comma the decimals, so 1234.5
        // has to arrive. Reading the point as a decimal mark would give 1.234.
        QCOMPARE(
            u.db->scalar(u"SELECT Jahresbruttoeinkommen FROM stamm WHERE Referenz = 2"_s).toDouble(), 1234.5);
    }

    void geleerteNotizIstLeer_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A note emptied in its field holds nothing, not an HTML page without text.
    void geleerteNotizIstLeer()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres);
        u.db->exec(u"UPDATE stamm SET BemerkungenFamilie = '<p>Zwei <b>Kinder</b></p>' WHERE Referenz = 2"_s);
        u.laden(u"2"_s);
        auto *notiz = u.fenster->findChild<QTextEdit *>(u"richeditnotizenzurfamilie"_s);
        QVERIFY(notiz);
        // The stored markup is read as formatted text, so the field shows the words without the
        // tags.
        QCOMPARE(notiz->toPlainText(), u"Zwei Kinder"_s);
        // Emptied by selecting and deleting, as a user would do it, so the change passes through
        // the field's own input handling.
        notiz->selectAll();
        QTest::keyClick(notiz, Qt::Key_Delete);
        u.laden(u"3"_s);
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
        // Null is asked for and not just an empty text: the column has to look as if no note had
        // ever been written.
        QVERIFY(u.db->scalar(u"SELECT BemerkungenFamilie FROM stamm WHERE Referenz = 2"_s).isNull());
    }

    void dokumenteLegtArchivordnerAn_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A contact gets its archive folder when the documents tab is first shown. The reference is
    // written to the table and the folder is created on disk, while the contact neither goes into
    // Edit nor gets a DatumGeaendert, since looking at the tab is not a change by the user.
    void dokumenteLegtArchivordnerAn()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres);
        u.laden(u"3"_s);
        QVERIFY(u.fenster->edtarchiv->text().isEmpty());

        u.fenster->AdvOfficePager1->setCurrentWidget(u.fenster->AdvDoku);
        const QString referenz
            = u.db->scalar(u"SELECT ArchivReferenz FROM stamm WHERE Referenz = 3"_s).toString();
        // An empty reference has to be ruled out first: the archive root itself exists, so the
        // folder check below would pass with it.
        QVERIFY(!referenz.isEmpty());
        QCOMPARE(u.fenster->edtarchiv->text(), pw().archivpfad + referenz);
        QVERIFY(QFileInfo(pw().archivpfad + referenz).isDir());
        QCOMPARE(u.stamm().state(), DatasetState::Browse);
        // The loaded row must know the reference too, not just the table, because the path shown
        // is built from it.
        QCOMPARE(u.stamm().field(u"ArchivReferenz"_s).asString(), referenz);
        QVERIFY(u.db->scalar(u"SELECT DatumGeaendert FROM stamm WHERE Referenz = 3"_s).isNull());
    }

    // Needs neither contacts nor a second engine, as it deals with the window's panels alone. The
    // steps build on each other: one panel open, selection switched off, moving switched on and
    // off, layout saved, then compared with a second window.
    void panels()
    {
        Umgebung u(false, false);
        auto &fenster = *u.fenster;
        // Names the open panels in the order of klappPanels(), so a comparison with a list checks
        // both which panels are open and that no others are.
        const auto offen = [&] {
            QStringList namen;
            for (KlappPanel *panel : fenster.klappPanels())
                if (!panel->collapsed())
                    namen.append(panel->objectName());
            return namen;
        };
        QCOMPARE(fenster.klappPanels().size(), 7);
        fenster.paneleinstellen(14);
        QCOMPARE(offen(), QStringList { u"AdvPanel14"_s });

        // After this click paneleinstellen() has no effect: the call with 24 would otherwise close
        // panel 14 and open another.
        fenster.btnSelektiv->click();
        fenster.paneleinstellen(24);
        QCOMPARE(offen(), QStringList { u"AdvPanel14"_s });

        fenster.btnVerschieben->click();
        // The caption names what the next click will do, so it reads "ausschalten" while moving is
        // on.
        QCOMPARE(fenster.btnVerschieben->text(), u"Bereiche Verschieben ausschalten"_s);
        fenster.btnVerschieben->click();
        QCOMPARE(fenster.btnVerschieben->text(), u"Bereiche Verschieben einschalten"_s);

        fenster.btnEinstellungSpeichern->click();
        // All seven panels are opened after saving, so the second window can tell the two apart:
        // it has to come up with the saved state of one panel, not with the latest state of the
        // first window.
        fenster.btnMaximieren->click();
        QCOMPARE(offen().size(), 7);
        TKontakte zweites;
        zweites.show();
        QStringList offenImZweiten;
        for (KlappPanel *panel : zweites.klappPanels())
            if (!panel->collapsed())
                offenImZweiten.append(panel->objectName());
        QCOMPARE(offenImZweiten, QStringList { u"AdvPanel14"_s });
    }

    // The box starts checked; unchecking it and closing the window has to reach a window built
    // later. The window is shown before it is closed, so that closing really hides a visible
    // window. The second one shares the data module of the first, which is why it is made inside
    // the same Umgebung.
    void checkBetreuerBleibtGespeichert()
    {
        Umgebung u(false, false);
        QVERIFY(u.fenster->checkBetreuer->isChecked());
        u.fenster->checkBetreuer->setChecked(false);
        u.fenster->show();
        u.fenster->close();
        TKontakte zweites;
        QVERIFY(!zweites.checkBetreuer->isChecked());
    }

    void neuerKontakt_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("eingabe"); // empty: cancelled
        QTest::addColumn<bool>("angelegt");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: surname taken", engine) << postgres << u"Neumann"_s << true;
            // The preset text is an ordinary input: confirmed unchanged, it becomes the surname
            // and is not treated as a cancel.
            QTest::addRow("%s: preset confirmed unchanged", engine)
                << postgres << u"Nachnamen eingeben"_s << true;
            QTest::addRow("%s: cancelled", engine) << postgres << QString() << false;
        }
    }

    void neuerKontakt()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, eingabe);
        QFETCH(bool, angelegt);
        Umgebung u(postgres);
        u.laden(u"2"_s);
        // Queued before the click because btnNeuClick() does not return while its modal dialog is
        // open; the timer fires inside the dialog's own event loop. The input is captured by
        // value, and a failed check in here leaves the lambda alone, not the test.
        QTimer::singleShot(0, [eingabe] {
            auto *dialog = qobject_cast<TEingabedialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->inputText(), u"Nachnamen eingeben"_s);
            if (eingabe.isEmpty()) {
                dialog->reject();
                return;
            }
            dialog->setInputText(eingabe);
            dialog->accept();
        });
        u.fenster->btnNeuClick();

        // The master data is shown in both cases, cancelled or not.
        QCOMPARE(u.fenster->AdvOfficePager1->currentWidget(), u.fenster->AdvStammdaten);
        const int anzahl = u.db->scalar(u"SELECT COUNT(*) FROM stamm"_s).toInt();
        // Three contacts from the Umgebung, and a fourth when the dialog was accepted.
        QCOMPARE(anzahl, angelegt ? 4 : 3);
        if (angelegt) {
            QCOMPARE(
                u.db->scalar(u"SELECT COUNT(*) FROM stamm WHERE Nachname = :n"_s, { { u"n"_s, eingabe } })
                    .toInt(),
                1);
            QCOMPARE(u.stamm().field(u"Nachname"_s).asString(), eingabe);
        } else {
            // After a cancel the contact shown before is still there and no appended row is left
            // pending.
            QCOMPARE(u.stamm().field(u"Referenz"_s).asDouble(), 2.0);
            QCOMPARE(u.stamm().state(), DatasetState::Browse);
        }
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
    }

    void neueZeileBleibtBisZumSpeichern_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("mitKontakten");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: NEU", engine) << postgres << true;
            QTest::addRow("%s: first contact of an empty database", engine) << postgres << false;
        }
    }

    // The surname is typed after the row exists: opening the master data must not drop it.
    void neueZeileBleibtBisZumSpeichern()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, mitKontakten);
        Umgebung u(postgres, mitKontakten);
        // Two ways to the same state: "NEU" with contacts present, and an empty key with no
        // contact at all. Both leave stamm in Insert.
        u.laden(mitKontakten ? u"NEU"_s : QString());
        QCOMPARE(u.stamm().state(), DatasetState::Insert);

        u.fenster->AdvOfficePager1->setCurrentWidget(u.fenster->AdvStammdaten);
        // Opening the tab while the new row has no surname must not try to save or drop it; the
        // state is checked again for that reason.
        QCOMPARE(u.stamm().state(), DatasetState::Insert);
        auto *nachname = u.fenster->findChild<QLineEdit *>(u"edtNachname"_s);
        QVERIFY(nachname);
        QVERIFY(nachname->isEnabled() && !nachname->isReadOnly());
        QTest::keyClicks(nachname, u"Neumann"_s);
        // Leaving the master data is what saves the typed row. From then on the dataset is in
        // Browse.
        u.fenster->AdvOfficePager1->setCurrentWidget(u.fenster->AdvKundenInfo);

        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
        QCOMPARE(u.stamm().state(), DatasetState::Browse);
        QCOMPARE(u.db->scalar(u"SELECT COUNT(*) FROM stamm WHERE Nachname = 'Neumann'"_s).toInt(), 1);
        // 3 + 1 with the contacts of the Umgebung, 0 + 1 without them; a second save of the same
        // row would give one more.
        QCOMPARE(u.db->scalar(u"SELECT COUNT(*) FROM stamm"_s).toInt(), mitKontakten ? 4 : 1);
        // The saved contact is still the one shown.
        QCOMPARE(u.stamm().field(u"Nachname"_s).asString(), u"Neumann"_s);
        QCOMPARE(nachname->text(), u"Neumann"_s);
    }

    void ersterKontaktRundgang_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // The first contact of an empty database stays shown after its first save, takes what is
    // typed after it, and is the one contact the window shows when opened again.
    void ersterKontaktRundgang()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres, false);
        u.laden(QString());
        u.fenster->show();
        u.fenster->AdvOfficePager1->setCurrentWidget(u.fenster->AdvStammdaten);
        auto *nachname = u.fenster->findChild<QLineEdit *>(u"edtNachname"_s);
        auto *vorname = u.fenster->findChild<QLineEdit *>(u"edtVorname"_s);
        auto *notiz = u.fenster->findChild<QTextEdit *>(u"richeditnotizenzurfamilie"_s);
        QVERIFY(nachname && vorname && notiz);
        QTest::keyClicks(nachname, u"Neumann"_s);
        u.fenster->AdvOfficePager1->setCurrentWidget(u.fenster->AdvKundenInfo);
        QCOMPARE(u.stamm().state(), DatasetState::Browse);
        // After the save the dataset still has to stand on the new contact: if it had been
        // filtered by the empty key used for loading, it would now have no row to show.
        QCOMPARE(u.stamm().field(u"Nachname"_s).asString(), u"Neumann"_s);

        u.fenster->AdvOfficePager1->setCurrentWidget(u.fenster->AdvStammdaten);
        QCOMPARE(nachname->text(), u"Neumann"_s);
        // Saves a picture of the window when the variable names a folder. It is done in the SQLite
        // row alone, since the PostgreSQL row would write to the same file name. The result has no
        // part in the test.
        if (const QString ordner = qEnvironmentVariable("KALVERO_SCREENSHOTS");
            !ordner.isEmpty() && !postgres)
            u.fenster->grab().save(ordner + u"/erster_kontakt.png"_s);
        // These entries come after the first save and so have to open an edit of the existing
        // contact; a further insert would make the count below 2.
        QTest::keyClicks(vorname, u"Nina"_s);
        QTest::keyClicks(notiz, u"Zwei Kinder"_s);
        // Closing saves the open edit without a tab change or a load, and it has to do so without
        // a message.
        u.fenster->close();
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));

        // The argument is the very field that laden() assigns to; assigning a QString to itself
        // leaves it unchanged. The value has to be the key the contact received when it was saved.
        u.laden(pw().aktuelleReferenz);
        u.fenster->show();
        QCOMPARE(u.db->scalar(u"SELECT COUNT(*) FROM stamm"_s).toInt(), 1);
        QCOMPARE(u.stamm().state(), DatasetState::Browse);
        QCOMPARE(nachname->text(), u"Neumann"_s);
        QCOMPARE(vorname->text(), u"Nina"_s);
        // Compared as plain text, since the stored note carries markup.
        QCOMPARE(notiz->toPlainText(), u"Zwei Kinder"_s);
        QCOMPARE(u.db->scalar(u"SELECT Vorname FROM stamm"_s).toString(), u"Nina"_s);
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
    }

    void leereDatenbankZeigtSpaltentitel_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Before the first contact exists the lists of the customer page show their titled columns
    // (with no row), as they do for a contact without follow-ups or contracts.
    void leereDatenbankZeigtSpaltentitel()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres, false);
        u.laden(QString());
        u.fenster->show();
        u.fenster->AdvOfficePager1->setCurrentWidget(u.fenster->AdvKundenInfo);
        if (const QString ordner = qEnvironmentVariable("KALVERO_SCREENSHOTS");
            !ordner.isEmpty() && !postgres)
            u.fenster->grab().save(ordner + u"/kontakte_leer.png"_s);
        // The grids are looked up by object name, and a failure names the grid concerned.
        for (const QString &name :
            { u"gridWiedervorlagen"_s, u"gridAktivitaeten"_s, u"gridLeistungen"_s, u"gridAbschluesse"_s }) {
            auto *gitter = u.fenster->findChild<QTableView *>(name);
            QVERIFY2(gitter, qPrintable(name));
            QCOMPARE(gitter->model()->rowCount(), 0);
            QStringList titel;
            for (int spalte = 0; spalte < gitter->model()->columnCount(); ++spalte)
                if (!gitter->isColumnHidden(spalte))
                    titel.append(gitter->model()->headerData(spalte, Qt::Horizontal).toString());
            // Needed before the next check, which an empty list of titles would pass: a grid
            // without visible columns has no untitled one either.
            QVERIFY2(!titel.isEmpty(), qPrintable(name));
            // An empty string in the list stands for a visible column without a title. Hidden
            // columns are left out above and may have none.
            QVERIFY2(!titel.contains(QString()), qPrintable(name + u": "_s + titel.join(u", "_s)));
        }
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
    }

    void unberuehrteNeueZeileWirdVerworfen_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Opening the window on an empty database and closing it leaves nothing pending: closing the
    // contacts' dataset later (the online update, the upkeep) finds no blank contact to save.
    void unberuehrteNeueZeileWirdVerworfen()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres, false);
        u.laden(QString());
        u.fenster->show();
        QCOMPARE(u.stamm().state(), DatasetState::Insert);
        // Closing with nothing typed discards the appended row. In ersterKontaktRundgang() the
        // same call saves what was typed, so the outcome depends on whether the contact was
        // touched.
        u.fenster->close();
        QCOMPARE(u.stamm().state(), DatasetState::Browse);
        // Done by hand to stand for the later closing: were the row still in Insert, this is where
        // a save could set in and give a message or a blank contact.
        u.stamm().close();
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
        QCOMPARE(u.db->scalar(u"SELECT COUNT(*) FROM stamm"_s).toInt(), 0);
    }

    void neuerKontaktMitBetreuer_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A new contact shows its staff member's name and colour at once, and hands them to its
    // first follow-up.
    void neuerKontaktMitBetreuer()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres);
        // The one staff member added here has number 1000, which the new contact is expected to
        // carry from the start. The colour 255 is a plain number that can be followed from
        // Personal to the contact and on to the follow-up.
        u.db->exec(u"INSERT INTO Personal (Personalnummer, Nachname, Vorname, Farbe) "
                   "VALUES (1000, 'Berater', 'Bea', 255)"_s);
        u.laden(u"NEU"_s);
        QCOMPARE(u.stamm().state(), DatasetState::Insert);
        QCOMPARE(u.stamm().field(u"Personalnummer"_s).asInt(), 1000);
        QCOMPARE(u.stamm().field(u"PNachname"_s).asString(), u"Berater"_s);
        QCOMPARE(u.stamm().field(u"PVorname"_s).asString(), u"Bea"_s);
        QCOMPARE(u.stamm().field(u"PFarbe"_s).asInt(), 255);
        // The surname is set before the save, and the SQL check then finds the row by it; the
        // colour has to be stored in stamm, not just shown.
        u.stamm().setValue(u"Nachname"_s, u"Neumann"_s);
        u.stamm().post();
        QCOMPARE(u.db->scalar(u"SELECT PFarbe FROM stamm WHERE Nachname = 'Neumann'"_s).toInt(), 255);

        // Appended after the contact was saved, so the follow-up has a stored contact to take name
        // and colour from.
        DM2->tablewiedervorlagen->append();
        QCOMPARE(DM2->tablewiedervorlagen->field(u"PNachname"_s).asString(), u"Berater"_s);
        QCOMPARE(DM2->tablewiedervorlagen->field(u"PVorname"_s).asString(), u"Bea"_s);
        QCOMPARE(DM2->tablewiedervorlagen->field(u"PFarbe"_s).asInt(), 255);
        // Takes the appended follow-up back, so no unsaved row is left when the data module is
        // destroyed.
        DM2->tablewiedervorlagen->cancel();
    }

    void unberuehrteNeueZeileWeichtDemNaechstenKontakt_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A blank new row is left in two ways: by the cancel action and by loading another contact.
    // Neither may store it or complain, so the count stays at 3 and contact 3 is shown.
    void unberuehrteNeueZeileWeichtDemNaechstenKontakt()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres);
        u.laden(u"NEU"_s);
        u.fenster->actAbbrechen->trigger();
        u.laden(u"NEU"_s);
        u.laden(u"3"_s);
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
        QCOMPARE(u.stamm().state(), DatasetState::Browse);
        QCOMPARE(u.stamm().field(u"Nachname"_s).asString(), u"Müller"_s);
        QCOMPARE(u.db->scalar(u"SELECT COUNT(*) FROM stamm"_s).toInt(), 3);
    }

    void einwilligungsfarben()
    {
        Umgebung u(false);
        u.db->exec(u"UPDATE stamm SET EVDaten = :ja WHERE Referenz = 3"_s, { { u"ja"_s, true } });
        // Measures the share of pure red in a picture of the control, because the palette alone
        // would not prove what is painted. The comparison is exact, so blended edge pixels of the
        // text do not count.
        const auto rotanteil = [&u] {
            const QImage bild = u.fenster->evdaten->grab().toImage();
            int rot = 0;
            for (int y = 0; y < bild.height(); ++y)
                for (int x = 0; x < bild.width(); ++x)
                    rot += bild.pixelColor(x, y) == QColor(Qt::red) ? 1 : 0;
            return double(rot) / (bild.width() * bild.height());
        };
        u.laden(u"2"_s);
        // More than half is asked for and not all, since the text takes up part of the area.
        QVERIFY2(rotanteil() > 0.5, "missing consent is shown on red");
        QCOMPARE(u.fenster->evdaten->palette().color(QPalette::WindowText), QColor(Qt::yellow));
        u.laden(u"3"_s);
        // With consent given not one pure red pixel may remain; the text colour changes from
        // yellow to dark blue along with it.
        QCOMPARE(rotanteil(), 0.0);
        QCOMPARE(u.fenster->evdaten->palette().color(QPalette::WindowText), QColor(Qt::darkBlue));
    }

    // ---- Editing rules through the controls -----------------------------------------------

    void briefanredeKnoepfe_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Repeated clicks keep one salutation; the text lands in the contact and the focus in its field.
    void briefanredeKnoepfe()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres);
        // "Liebe " is the start of a salutation already entered, with its trailing blank. The
        // partner has a name of her own, so the two buttons have to give different texts.
        u.db->exec(u"UPDATE stamm SET Anrede = 'Familie', Titel = 'Dr.', Briefanrede1 = 'Liebe ',"
                   u" AnredeLebenspartner = 'Frau', NachnameLebenspartner = 'Berg' WHERE Referenz = 2"_s);
        u.laden(u"2"_s);
        auto *einfach = u.fenster->findChild<QAbstractButton *>(u"btnBriefanrede"_s);
        auto *partner = u.fenster->findChild<QAbstractButton *>(u"btnBriefanredePartner"_s);
        QVERIFY(einfach->isEnabled() && partner->isEnabled());
        // The first click completes "Liebe " to "Liebe Dr. Albers, "; the second and third find
        // the finished text and must not append the name again.
        for (int klick = 0; klick < 3; ++klick)
            einfach->click();
        QCOMPARE(u.stamm().value(u"Briefanrede1"_s).toString(), u"Liebe Dr. Albers, "_s);
        // The partner's salutation is put in front and the contact follows on a second line
        // without "Liebe ". The second click has to recognise this form as well and leave it as it
        // is.
        partner->click();
        partner->click();
        QCOMPARE(
            u.stamm().value(u"Briefanrede1"_s).toString(), u"Sehr geehrte Frau Berg, \r\nDr. Albers, "_s);
        // Up to here the text was in the dataset alone; saving has to keep the line break and the
        // trailing blank exactly.
        u.fenster->actUebernehmen->trigger();
        QCOMPARE(u.db->scalar(u"SELECT Briefanrede1 FROM stamm WHERE Referenz = 2"_s).toString(),
            u"Sehr geehrte Frau Berg, \r\nDr. Albers, "_s);
    }

    void wiedervorlageKnoepfe_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void wiedervorlageKnoepfe()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres);
        u.laden(u"2"_s);
        auto *nv = u.fenster->findChild<QAbstractButton *>(u"btnWVNVAblauf"_s);
        // Without an expiry date the click gives one message and writes no appointment.
        nv->click();
        QCOMPARE(u.meldungen.entries().size(), 1);
        QVERIFY(u.meldungen.contains(u"fehlt das Datum"_s));
        QCOMPARE(u.db->scalar(u"SELECT COUNT(*) FROM TermineNeu"_s).toInt(), 0);
        u.meldungen.clear();
        // Written straight into the table, so the contact is loaded again before the button can
        // see the date.
        u.db->exec(u"UPDATE stamm SET NVAblaufdatum = :d WHERE Referenz = 2"_s,
            { { u"d"_s, QDateTime(QDate(2027, 3, 1), QTime(0, 0)) } });
        u.laden(u"2"_s);
        nv->click();
        QCOMPARE(u.meldungen.texts(), QStringList { u"Wiedervorlage wurde eingetragen"_s });
        // The text starts with surname and first name and then gives the reason, which lets the
        // second follow-up below be told from this one.
        QCOMPARE(u.db->scalar(u"SELECT TerminNotiz FROM TermineNeu WHERE Referenz = 2"_s).toString(),
            u"Albers Bernd WV w/Ablauf NV-Bescheinigung"_s);
        // The shown list has to contain the new row at once, without another load.
        QCOMPARE(Umgebung::referenzen(*DM2->tablewiedervorlagen).size(), 1);
        // "WV" on the portfolio tab: the follow-up of the WpHG expiry, 30 days before it.
        u.meldungen.clear();
        u.db->exec(u"UPDATE stamm SET WPHGAblauf = :d WHERE Referenz = 2"_s,
            { { u"d"_s, QDateTime(QDate(2027, 3, 31), QTime(0, 0)) } });
        u.laden(u"2"_s);
        u.fenster->findChild<QAbstractButton *>(u"btnWVDepot"_s)->click();
        QCOMPARE(u.meldungen.texts(), QStringList { u"Wiedervorlage wurde eingetragen"_s });
        QSqlQuery q = u.db->exec(
            u"SELECT BeginnDatum FROM TermineNeu WHERE TerminNotiz = 'Albers Bernd WV w/Ablauf WPHG/Kapitalanlagecheck'"_s);
        QVERIFY(q.next());
        // 31 March 2027 less 30 days is 1 March 2027. The row is picked by its text, because the
        // table now holds two follow-ups for the contact.
        QCOMPARE(q.value(0).toDate(), QDate(2027, 3, 1));
    }

    // Four boxes, each on two engines and with both answers, make 16 rows. Each pair joins a field
    // of stamm to the name of the window that a Yes opens; the box is found under "edt" plus the
    // field name.
    void unbekannterWertAbgelehnt_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("feld");
        QTest::addColumn<QString>("fenster");
        QTest::addColumn<bool>("ja");
        for (const bool postgres : { false, true })
            for (const auto &[feld, fenster] :
                { std::pair { "KDGROUP", "TKundengruppen" }, std::pair { "Geschaeftsstelle", "TFilialen" },
                    std::pair { "BetreuerDB", "TBetreuer" }, std::pair { "KontaktErhVon", "TKontaktvon" } })
                for (const bool ja : { true, false })
                    QTest::addRow(
                        "%s: %s, answered %s", postgres ? "postgres" : "sqlite", feld, ja ? "Yes" : "No")
                        << postgres << QString::fromLatin1(feld) << QString::fromLatin1(fenster) << ja;
    }

    // A value typed into a list box with a question is never stored, Yes or No.
    void unbekannterWertAbgelehnt()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, feld);
        QFETCH(QString, fenster);
        QFETCH(bool, ja);
        Umgebung u(postgres);
        int geoeffnet = 0;
        // Registers a small dialog under the name of the real list window. It counts how often it
        // is opened and accepts itself as soon as an event loop runs, so a modal call returns
        // without a user. The dialog is the timer's context object, so the timer lapses if the
        // dialog goes first.
        fensterregister().registrieren(fenster, [&](QWidget *besitzer) {
            ++geoeffnet;
            auto *dialog = new QDialog(besitzer);
            QTimer::singleShot(0, dialog, &QDialog::accept);
            return dialog;
        });
        u.db->exec(u"UPDATE stamm SET %1 = 'alt' WHERE Referenz = 2"_s.arg(feld));
        u.laden(u"2"_s);
        // The answer has to be laid down before the question comes, since the recording sink
        // replies at once.
        u.meldungen.answerNext(ja);
        auto *box = u.fenster->findChild<QComboBox *>(u"edt"_s + feld);
        QFocusEvent betreten(QEvent::FocusIn);
        // The event is sent by hand because the window is not shown and cannot give the focus.
        // Entering the box comes before typing, as it does for a user, so that the old value can
        // be told from the new one.
        QApplication::sendEvent(box, &betreten);
        box->lineEdit()->clear();
        QTest::keyClicks(box->lineEdit(), u"Neuer Wert"_s);
        // While typing, the unknown value does reach the dataset; it is the end of the input that
        // takes it back.
        QCOMPARE(u.stamm().value(feld).toString(), u"Neuer Wert"_s);
        // Ends the input without moving the focus. This brings up the question, and both answers
        // lead back to "alt", in the dataset and in the box.
        Q_EMIT box->lineEdit()->editingFinished();

        QCOMPARE(u.stamm().value(feld).toString(), u"alt"_s);
        QCOMPARE(box->currentText(), u"alt"_s);
        // Yes opens the list window once, so the user can add the value there; No opens nothing.
        // Either way exactly one question was asked.
        QCOMPARE(geoeffnet, ja ? 1 : 0);
        QCOMPARE(u.meldungen.entries().size(), 1);
        QVERIFY(u.meldungen.entries().first().question);
        u.fenster->actUebernehmen->trigger();
        QCOMPARE(u.db->scalar(u"SELECT %1 FROM stamm WHERE Referenz = 2"_s.arg(feld)).toString(), u"alt"_s);
        // The registration refers to this test's local counter and would outlast it, so it is
        // removed here.
        fensterregister().entfernen(fenster);
    }

    void postleitzahlUndBankleitzahl_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void postleitzahlUndBankleitzahl()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres);
        // BIC and IBAN are filled beforehand to see whether a bank found by the search overwrites
        // them.
        u.db->exec(u"UPDATE stamm SET BIC = 'ALT', IBAN = 'DE99' WHERE Referenz = 2"_s);
        u.laden(u"2"_s);
        // One row with the columns of both searches, so the same dataset can answer the postcode
        // search and the bank search.
        kalvero::db::QueryDataset treffer(u.db);
        treffer.setSql(u"SELECT '1010' AS PLZ, 'Wien' AS Ort, 'AT' AS Laenderkuerzel, 'Österreich' AS Land,"
                       u" 'Bank Wien' AS BankBezeichnung, '20111' AS Bankleitzahl, 'NEU' AS BIC"_s);
        treffer.open();
        QStringList suchen;
        // Takes the place of the quick search: it records profile, fields and typed text and
        // returns the prepared row as if the user had picked it. It refers to locals of the test
        // and returns a pointer to one of them, so it is good for this test alone.
        u.fenster->schnellsuche = [&](const QString &profil, const QStringList &felder, const QString &text) {
            suchen << profil + u':' + felder.join(u',') + u':' + text;
            return static_cast<kalvero::db::Dataset *>(&treffer);
        };
        auto *plz = u.fenster->findChild<QLineEdit *>(u"edtPLZ"_s);
        QFocusEvent betreten(QEvent::FocusIn);
        QApplication::sendEvent(plz, &betreten);
        Q_EMIT plz->returnPressed(); // unchanged: no search
        QVERIFY(suchen.isEmpty());
        // The user types the beginning "10", and the chosen row brings the full postcode "1010"
        // along with town and country.
        QTest::keyClicks(plz, u"10"_s);
        Q_EMIT plz->returnPressed();
        auto *blz = u.fenster->findChild<QLineEdit *>(u"edtBankleitzahl"_s);
        QApplication::sendEvent(blz, &betreten);
        QTest::keyClicks(blz, u"201"_s);
        Q_EMIT blz->editingFinished();
        // Two searches in this order, each with the profile and fields of its own input. The
        // unchanged postcode before them left no entry.
        QCOMPARE(suchen,
            QStringList({ u"SuchePLZ:PLZ,Ort:10"_s, u"BLZ:Bankleitzahl,BankBezeichnung,BIC,Ort:201"_s }));
        u.fenster->actUebernehmen->trigger();
        QSqlQuery q
            = u.db->exec(u"SELECT PLZ, Ort, Laenderkuerzel, Land, Bank, Bankleitzahl, BIC, IBAN, Adressebild"
                         u" FROM stamm WHERE Referenz = 2"_s);
        QVERIFY(q.next());
        // In the order of the columns selected above. The hit offers the BIC "NEU", yet "ALT"
        // stays, and so does the IBAN.
        const QStringList erwartet { u"1010"_s, u"Wien"_s, u"AT"_s, u"Österreich"_s, u"Bank Wien"_s,
            u"20111"_s, u"ALT"_s, u"DE99"_s };
        for (int i = 0; i < erwartet.size(); ++i)
            QCOMPARE(q.value(i).toString(), erwartet.at(i));
        // The address image ends with postcode and town in capitals and the country on a line of
        // its own. The comparison covers the end alone, because name and street come before it.
        QVERIFY(q.value(8).toString().endsWith(u"1010 WIEN\r\nÖSTERREICH"_s));
    }

    void suchmerkmaleUndGruppenname_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void suchmerkmaleUndGruppenname()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres);
        u.laden(u"2"_s);
        // The first choice stands alone, and the second is joined to it by a comma and a blank.
        u.fenster->suchmerkmalWaehlen(u"Golf"_s);
        u.fenster->suchmerkmalWaehlen(u"Segeln"_s);
        QCOMPARE(u.stamm().value(u"Suchmerkmale"_s).toString(), u"Golf, Segeln"_s);
        u.fenster->findChild<QAbstractButton *>(u"btnSuchmerkmaleLeeren"_s)->click();
        QCOMPARE(u.stamm().value(u"Suchmerkmale"_s).toString(), QString());

        auto *verbund = u.fenster->findChild<QComboBox *>(u"edtKontaktverbund"_s);
        QFocusEvent betreten(QEvent::FocusIn);
        QApplication::sendEvent(verbund, &betreten);
        // The limit is 25 characters, tested from both sides: 26 are turned down with a message
        // and leave the field of the contact empty, while 25 are stored in full.
        QTest::keyClicks(verbund->lineEdit(), QString(26, u'x'));
        Q_EMIT verbund->lineEdit()->editingFinished();
        QVERIFY(u.meldungen.contains(u"zu lang"_s));
        QVERIFY(u.stamm().value(u"Kontaktverbund"_s).toString().isEmpty());
        u.meldungen.clear();
        // The box is entered anew for the second attempt, since the first one ended with its input
        // being turned down.
        QApplication::sendEvent(verbund, &betreten);
        QTest::keyClicks(verbund->lineEdit(), QString(25, u'y'));
        Q_EMIT verbund->lineEdit()->editingFinished();
        u.fenster->actUebernehmen->trigger();
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
        QCOMPARE(u.db->scalar(u"SELECT Kontaktverbund FROM stamm WHERE Referenz = 2"_s).toString(),
            QString(25, u'y'));
    }

    // ---- Follow-ups, activities, contracts -------------------------------------------------

    void termineUndLinks_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Opening rows goes to the appointment dialog; a link opens its target, a dead link nothing.
    void termineUndLinks()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres);
        // The follow-up {wv} (TerminArt 1) links to the activity {akt} (TerminArt 2), which
        // exists. The activity links to {weg}, which does not.
        u.db->exec(u"INSERT INTO TermineNeu (UID, Referenz, TerminArt, Beginn, LinkUID, LinkText, Aufwand, "
                   u"DauerStunden)"
                   u" VALUES ('{wv}', 2, 1, :b, '{akt}', 'aus Aktivität: x', 10, 1),"
                   u" ('{akt}', 2, 2, :b, '{weg}', 'aus WV: x', 5.5, 2)"_s,
            { { u"b"_s, QDateTime(QDate(2026, 1, 5), QTime(8, 0)) } });
        QStringList gezeigt;
        // Receives the UID instead of opening the appointment dialog, so the test sees which row
        // would be shown and is not held up by a modal window.
        u.fenster->terminZeigen = [&](const QVariant &uid) { gezeigt << uid.toString(); };
        u.laden(u"2"_s);
        u.fenster->wiedervorlageOeffnen();
        u.fenster->aktivitaetOeffnen();
        // With true the link of the follow-up is taken and leads to {akt}; with false that of the
        // activity, whose target {weg} is not found. Four calls therefore leave three entries.
        u.fenster->linkOeffnen(true);
        u.fenster->linkOeffnen(false);
        QCOMPARE(gezeigt, QStringList({ u"{wv}"_s, u"{akt}"_s, u"{akt}"_s }));
        // The footers: hours and cost over both kinds, written into the contact's Kosten.
        QCOMPARE(u.fenster->findChild<QLabel *>(u"fussAktivitaeten"_s)->text(),
            u"Dauer: 3,00 h   Aufwand: 15,50 €"_s);
        QCOMPARE(u.db->scalar(u"SELECT Kosten FROM stamm WHERE Referenz = 2"_s).toDouble(), 15.5);
        QCOMPARE(u.stamm().state(), DatasetState::Browse);
    }

    void vertraege_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void vertraege()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres);
        // The contract is marked as settled, so that the copy made below can be told from it by
        // the flag.
        u.db->exec(
            u"INSERT INTO abschl (Referenz, ProvEuro, ProvisionAnVermittler, Abgerechnet) VALUES (2, 80, 5, :ja)"_s,
            { { u"ja"_s, true } });
        // Contact 3 has figures but no contract, which is used further down to see that stale
        // figures are brought back to 0.
        u.db->exec(u"UPDATE stamm SET Ertrag = 1, KostenVermittler = 1 WHERE Referenz = 3"_s);
        u.laden(u"2"_s);
        QCOMPARE(u.db->scalar(u"SELECT Ertrag FROM stamm WHERE Referenz = 2"_s).toDouble(), 80.0);
        auto *oeffnen = u.fenster->findChild<QAction *>(u"actVertragOeffnen"_s);
        // The action depends on the registry: while no window is registered under TEinzelabschluss
        // it is disabled and its tooltip says so. Registering one below enables it without the
        // contact window being built again.
        QVERIFY(!oeffnen->isEnabled());
        QCOMPARE(oeffnen->toolTip(), nichtVerfuegbarText());
        u.fenster->findChild<QAction *>(u"actDuplizieren"_s)->trigger();
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
        // The copy starts as not settled, so exactly one contract with the flag off exists now.
        QCOMPARE(u.db->scalar(u"SELECT COUNT(*) FROM abschl WHERE Referenz = 2 AND Abgerechnet = :nein"_s,
                         { { u"nein"_s, false } })
                     .toInt(),
            1);
        // The copy carries the commission of 80 as well, so the figure goes from 80 to 160 without
        // a new load.
        QCOMPARE(u.db->scalar(u"SELECT Ertrag FROM stamm WHERE Referenz = 2"_s).toDouble(), 160.0);
        // No contracts: the figures drop to 0.
        u.laden(u"3"_s);
        QCOMPARE(u.db->scalar(u"SELECT Ertrag + KostenVermittler FROM stamm WHERE Referenz = 3"_s).toDouble(),
            0.0);

        int gezeigt = 0;
        fensterregister().registrieren(u"TEinzelabschluss"_s, [&](QWidget *besitzer) {
            ++gezeigt;
            auto *dialog = new QDialog(besitzer);
            QTimer::singleShot(0, dialog, &QDialog::accept);
            return dialog;
        });
        QVERIFY(oeffnen->isEnabled());
        u.laden(u"2"_s);
        oeffnen->trigger();
        QCOMPARE(gezeigt, 1);
        fensterregister().entfernen(u"TEinzelabschluss"_s);

        // "Neuer Geschäftsabschluß" shows the contracts tab and hands a new contract of this
        // contact to the contract window.
        QVariant neuerKunde;
        // The hook is called while the new contract is the current row. It reads the contact's key
        // there and then posts the row, as the contract window would on closing.
        DM2->einzelabschlussZeigen = [&] {
            neuerKunde = DM2->tableabschl->value(u"Referenz"_s);
            DM2->tableabschl->post();
        };
        u.fenster->findChild<QAction *>(u"actNeuerAbschluss"_s)->trigger();
        // Taken back before the checks, because the hook refers to a local variable and a failing
        // check would leave the test at once.
        DM2->einzelabschlussZeigen = nullptr;
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
        QCOMPARE(u.fenster->AdvOfficePager1->currentWidget(), u.fenster->AdvAbschluesse);
        QCOMPARE(neuerKunde.toDouble(), 2.0);
        // The contract from the start, its copy and the new one make three.
        QCOMPARE(u.db->scalar(u"SELECT COUNT(*) FROM abschl WHERE Referenz = 2"_s).toInt(), 3);
    }

    void vertragstitelSortieren_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A title click sorts the contracts by the contact's key and that column, a second click
    // descending, a third ascending again.
    void vertragstitelSortieren()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres);
        // Inserted as 10, 30, 20, an order that is neither ascending nor descending, so either
        // sort has to move rows.
        for (const double umsatz : { 10.0, 30.0, 20.0 })
            u.db->exec(u"INSERT INTO abschl (Referenz, UmsatzEuro) VALUES (2, :u)"_s, { { u"u"_s, umsatz } });
        u.laden(u"2"_s);
        u.fenster->AdvOfficePager1->setCurrentWidget(u.fenster->AdvAbschluesse);
        auto *gitter = u.fenster->findChild<QTableView *>(u"gridAbschluesse"_s);
        // The column's position is asked from the model by field name, so the test does not depend
        // on the layout of the grid.
        const int spalte
            = static_cast<kalvero::db::DatasetModel *>(gitter->model())->columnOf(u"UmsatzEuro"_s);
        QVERIFY(spalte >= 0);
        // The contact's key stays in front in all three cases, and DESC applies to the clicked
        // column alone. The third entry shows that the click toggles between two states and does
        // not end in an unsorted one.
        const QList<QPair<QString, QList<double>>> erwartet {
            { u"Referenz, UmsatzEuro"_s, { 10, 20, 30 } },
            { u"Referenz, UmsatzEuro DESC"_s, { 30, 20, 10 } },
            { u"Referenz, UmsatzEuro"_s, { 10, 20, 30 } },
        };
        for (const auto &[sortierung, umsaetze] : erwartet) {
            Q_EMIT gitter->horizontalHeader()->sectionClicked(spalte);
            QCOMPARE(DM2->tableabschl->sort(), sortierung);
            QCOMPARE(Umgebung::referenzen(*DM2->tableabschl, u"UmsatzEuro"_s), umsaetze);
            QCOMPARE(gitter->horizontalHeader()->sortIndicatorSection(), spalte);
        }
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
    }

    void abschlussreferenzAusVertraegen_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // The contract of an activity is taken from the contact's contracts; the activity is then
    // in edit with the contract's Nummer, and the other columns stay read-only.
    void abschlussreferenzAusVertraegen()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres);
        // Two contracts of contact 2 and one of contact 3. The last must not be offered, which is
        // why the box below has to hold exactly two entries.
        u.db->exec(u"INSERT INTO abschl (Referenz, Beschreibung, Reserve1) VALUES (2, 'Bausparen', 'BS-1'),"
                   u" (2, 'Riester', 'LV-2'), (3, 'fremd', 'X')"_s);
        // The insert gives no Nummer, so the value is read back by the description.
        const double riester
            = u.db->scalar(u"SELECT Nummer FROM abschl WHERE Beschreibung = 'Riester'"_s).toDouble();
        u.db->exec(u"INSERT INTO TermineNeu (UID, Referenz, TerminArt, Beginn) VALUES ('{AKT}', 2, 2, :b)"_s,
            { { u"b"_s, QDateTime(QDate(2026, 1, 5), QTime(8, 0)) } });
        u.laden(u"2"_s);
        auto *gitter = u.fenster->findChild<QTableView *>(u"gridAktivitaeten"_s);
        auto *modell = static_cast<kalvero::db::DatasetModel *>(gitter->model());
        const QModelIndex zelle = modell->index(0, modell->columnOf(u"Abschlussreferenz"_s));
        QVERIFY(zelle.isValid());
        QAbstractItemDelegate *delegat = gitter->itemDelegate();
        // No editor for another column means that column cannot be typed into, although the grid
        // has an editable one.
        QVERIFY(
            !delegat->createEditor(gitter->viewport(), {}, modell->index(0, modell->columnOf(u"Betreff"_s))));
        // The test owns the editor although its parent is the viewport: deleting a child widget
        // removes it from its parent, so it is not deleted twice.
        std::unique_ptr<QWidget> editor(delegat->createEditor(gitter->viewport(), {}, zelle));
        auto *auswahl = qobject_cast<QComboBox *>(editor.get());
        QVERIFY(auswahl);
        QCOMPARE(auswahl->count(), 2);
        QCOMPARE(auswahl->model()->columnCount(), 13);
        QCOMPARE(auswahl->model()->headerData(9, Qt::Horizontal).toString(), u"BSV Nummer/LV-Brutto"_s);
        delegat->setEditorData(auswahl, zelle);
        // The activity has no contract yet, so nothing is selected; showing the first contract
        // here would suggest a link that does not exist.
        QCOMPARE(auswahl->currentIndex(), -1);
        // The entry is found through the contract's Nummer kept under UserRole, not through its
        // text.
        auswahl->setCurrentIndex(auswahl->findData(riester, Qt::UserRole));
        QVERIFY(auswahl->currentIndex() >= 0);
        // Choosing a contract puts the activity into Edit and leaves it there, so the save is a
        // separate step done below.
        delegat->setModelData(auswahl, modell, zelle);
        QCOMPARE(DM2->tablegespr->state(), DatasetState::Edit);
        QCOMPARE(DM2->tablegespr->value(u"Abschlussreferenz"_s).toDouble(), riester);
        DM2->tablegespr->post();
        QCOMPARE(u.db->scalar(u"SELECT Abschlussreferenz FROM TermineNeu WHERE UID = '{AKT}'"_s).toDouble(),
            riester);
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
    }

    void neuerTerminAusAktionen_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // "Neue Wiedervorlage" and "Neue Gesprächsnotiz" go to "Kunden-Info", add the row for the
    // contact and open it in the appointment dialog.
    void neuerTerminAusAktionen()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres);
        QString kontaktart;
        // Answers the question for the kind of contact with the first kind offered and remembers
        // it, so the stored value can be compared without knowing the list.
        setzeKontaktartfrage([&kontaktart](const QStringList &arten) {
            kontaktart = arten.value(0);
            return std::optional<QString>(kontaktart);
        });
        QStringList gezeigt;
        u.fenster->terminZeigen = [&](const QVariant &uid) { gezeigt << uid.toString(); };
        // Starts on another tab, since otherwise the change to "Kunden-Info" could not be
        // observed.
        u.fenster->AdvOfficePager1->setCurrentWidget(u.fenster->AdvStammdaten);
        u.laden(u"2"_s);
        u.fenster->findChild<QAction *>(u"actNeueWiedervorlage"_s)->trigger();
        QCOMPARE(u.fenster->AdvOfficePager1->currentWidget(), u.fenster->AdvKundenInfo);
        // The follow-up must already be stored when it is handed to the dialog, because its UID is
        // looked up in the table here.
        QCOMPARE(gezeigt,
            QStringList { u.db->scalar(u"SELECT UID FROM TermineNeu WHERE Referenz = 2 AND TerminArt = 1"_s)
                              .toString() });
        // Back to the master data, so the second action has to change the tab by itself too.
        u.fenster->AdvOfficePager1->setCurrentWidget(u.fenster->AdvStammdaten);
        u.fenster->findChild<QAction *>(u"actNeueGespraechsnotiz"_s)->trigger();
        // Removes the answer, which refers to a local variable, before any check can end the test.
        setzeKontaktartfrage({});
        QCOMPARE(u.fenster->AdvOfficePager1->currentWidget(), u.fenster->AdvKundenInfo);
        QSqlQuery q
            = u.db->exec(u"SELECT UID, Kontaktart FROM TermineNeu WHERE Referenz = 2 AND TerminArt = 2"_s);
        QVERIFY(q.next());
        QVERIFY(!kontaktart.isEmpty());
        QCOMPARE(q.value(1).toString(), kontaktart);
        QCOMPARE(gezeigt.size(), 2);
        // The second UID shown has to be that of the activity, after the first one for the
        // follow-up.
        QCOMPARE(gezeigt.last(), q.value(0).toString());
        QCOMPARE(Umgebung::referenzen(*DM2->tablegespr).size(), 1);
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
    }

    void leistungEinfuegenImGitter_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // The service matrix's insert puts the focus into the grid, where the new row is typed.
    void leistungEinfuegenImGitter()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres);
        u.laden(u"2"_s);
        u.fenster->show();
        // Qt gives the focus to a widget in an active window, so the focus checks would mean
        // nothing before this.
        QVERIFY(QTest::qWaitForWindowActive(u.fenster.get()));
        // Puts the focus somewhere else first, so that finding it in the grid later proves that
        // the insert moved it.
        u.fenster->wwDBEdit61->setFocus();
        auto *leiste = u.fenster->findChild<TDatensatzleiste *>(u"leisteLeistungen"_s);
        const QList<QAction *> folge = leiste->actions();
        auto *einfuegen = leiste->findChild<QAction *>(u"actEinfuegen"_s);
        QVERIFY(einfuegen);
        // In the order of the bar: previous, next, insert, delete.
        QCOMPARE(folge.indexOf(einfuegen), folge.indexOf(leiste->aktion(Datensatzknopf::Naechster)) + 1);
        QCOMPARE(folge.indexOf(leiste->aktion(Datensatzknopf::Loeschen)), folge.indexOf(einfuegen) + 1);
        einfuegen->trigger();
        QCOMPARE(QApplication::focusWidget(), u.fenster->findChild<QTableView *>(u"gridLeistungen"_s));
        QCOMPARE(DM2->tableleistungen->state(), DatasetState::Insert);
        // The new row gets the same preset status as the rows the program makes for an empty
        // matrix.
        QCOMPARE(DM2->tableleistungen->value(u"Status"_s).toString(), u"5) fragen"_s);
        DM2->tableleistungen->cancel();
    }

    void notizeditor_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("uebernommen");
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s: OK stores the formatted note", e) << postgres << true;
            QTest::addRow("%s: Abbrechen leaves the note", e) << postgres << false;
        }
    }

    // A double click on a note opens its editor; OK stores the formatted text as HTML, whose
    // plain text the contact's search text takes; Abbrechen changes nothing.
    void notizeditor()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, uebernommen);
        Umgebung u(postgres);
        u.db->exec(u"UPDATE stamm SET BemerkungenAllgemein = 'alt' WHERE Referenz = 2"_s);
        u.laden(u"2"_s);
        QString titel;
        QString vorher;
        // Replaces running the editor modally: it reads title and old text, enters a new text in
        // bold and returns the result a button would give. In both rows the editor's text is
        // changed, so the cancelled row shows that the changes stay inside the editor.
        u.fenster->notizeditorAusfuehren = [&](TNotizeditor &editor) {
            titel = editor.windowTitle();
            vorher = editor.editor()->toPlainText();
            editor.editor()->setPlainText(u"Ruft abends an"_s);
            editor.editor()->selectAll();
            editor.werkzeug(u"Fett"_s)->trigger();
            return uebernommen ? QDialog::Accepted : QDialog::Rejected;
        };
        auto *notiz = u.fenster->findChild<QTextEdit *>(u"richeditsonstigebemerkungen"_s);
        // Sent to the viewport, because a QTextEdit is a scroll area and receives its mouse events
        // there.
        QTest::mouseDClick(notiz->viewport(), Qt::LeftButton);
        QCOMPARE(titel, u"Notizen Allgemein"_s);
        QCOMPARE(vorher, u"alt"_s);
        // OK puts the text into the contact and leaves it in Edit for the user to save, while a
        // cancel does not even open an edit.
        QCOMPARE(u.stamm().state(), uebernommen ? DatasetState::Edit : DatasetState::Browse);
        QCOMPARE(notiz->toPlainText(), uebernommen ? u"Ruft abends an"_s : u"alt"_s);
        u.fenster->actUebernehmen->trigger();
        QSqlQuery q
            = u.db->exec(u"SELECT BemerkungenAllgemein, BemerkungText FROM stamm WHERE Referenz = 2"_s);
        QVERIFY(q.next());
        if (uebernommen) {
            QVERIFY(Qt::mightBeRichText(q.value(0).toString()));
            // The bold type has to survive as markup in the stored HTML, while BemerkungText needs
            // the bare words for searching.
            QVERIFY(q.value(0).toString().contains(u"font-weight"_s));
            QVERIFY(q.value(1).toString().contains(u"Ruft abends an"_s));
        } else {
            QCOMPARE(q.value(0).toString(), u"alt"_s);
        }
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
    }

    void auswahllisteFolgtIhrerListe_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A lookup box shows the non-empty values of its list, reads them again after the list
    // changed through the shared dataset, and never adds what was typed.
    void auswahllisteFolgtIhrerListe()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres);
        // The middle row has an empty name and must not turn up as a blank entry in the box.
        u.db->exec(u"INSERT INTO KDGROUP (Kundengruppe) VALUES ('Privat'), (''), ('Gewerbe')"_s);
        u.laden(u"2"_s);
        auto *box = u.fenster->findChild<QComboBox *>(u"edtKDGROUP"_s);
        // Entering the box is what makes it read its list, so the event is sent before each look.
        // The texts are sorted because the test is about the content and not the order.
        const auto eintraege = [box] {
            QFocusEvent betreten(QEvent::FocusIn);
            QApplication::sendEvent(box, &betreten);
            QStringList texte;
            for (int i = 0; i < box->count(); ++i)
                texte << box->itemText(i);
            texte.sort();
            return texte;
        };
        QStringList erwartet;
        // The expected values are read from the table and not written out, since a new database
        // may bring groups of its own.
        for (QSqlQuery q = u.db->exec(u"SELECT Kundengruppe FROM KDGROUP WHERE Kundengruppe <> ''"_s);
             q.next();)
            erwartet << q.value(0).toString();
        erwartet.sort();
        QVERIFY(erwartet.contains(u"Privat"_s) && erwartet.contains(u"Gewerbe"_s));
        QCOMPARE(eintraege(), erwartet);
        // The new group goes through the shared dataset, as its list window would do it, and not
        // by SQL: the box learns of the change from there.
        auto &gruppen = *DM2->tableKDGroup;
        gruppen.append();
        gruppen.setValue(u"Kundengruppe"_s, u"Verein"_s);
        gruppen.post();
        erwartet << u"Verein"_s;
        erwartet.sort();
        QCOMPARE(eintraege(), erwartet);
        // A title box takes a new title as typed; its list is still that of the stored titles.
        auto *titel = u.fenster->findChild<QComboBox *>(u"edtTitel"_s);
        QFocusEvent betreten(QEvent::FocusIn);
        QApplication::sendEvent(titel, &betreten);
        const int titelVorher = titel->count();
        // The text goes into the contact, while the number of entries stays the same and the new
        // title is not among them.
        QTest::keyClicks(titel->lineEdit(), u"Prof. Dr."_s);
        QTest::keyClick(titel->lineEdit(), Qt::Key_Return);
        QCOMPARE(u.stamm().value(u"Titel"_s).toString(), u"Prof. Dr."_s);
        QCOMPARE(titel->count(), titelVorher);
        QCOMPARE(titel->findText(u"Prof. Dr."_s), -1);
    }

    void kontaktverbundListe_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // "Liste" opens the groups on the contact's own group; a contact in no group opens nothing.
    void kontaktverbundListe()
    {
        KALVERO_ENGINE_ROW();
        Umgebung u(postgres);
        // Contact 1 is in "Aaa", which sorts before "Familie Albers": a window that simply stood
        // on its first group would fail the check. Contact 3 has "[-]", which counts as being in
        // no group.
        u.db->exec(u"UPDATE stamm SET Kontaktverbund = 'Familie Albers' WHERE Referenz = 2"_s);
        u.db->exec(u"UPDATE stamm SET Kontaktverbund = 'Aaa' WHERE Referenz = 1"_s);
        u.db->exec(u"UPDATE stamm SET Kontaktverbund = '[-]' WHERE Referenz = 3"_s);
        fensterregister().registrieren(
            u"TKontaktVerbund"_s, [&u](QWidget *besitzer) { return new TKontaktVerbund(u.db, besitzer); });
        auto *liste = u.fenster->findChild<QAbstractButton *>(u"btnVerbundListe"_s);
        u.laden(u"3"_s);
        liste->click();
        // No window may exist at all after the click, so it is looked up before the contact is
        // changed.
        QVERIFY(!fensterregister().fenster(u"TKontaktVerbund"_s));
        u.laden(u"2"_s);
        liste->click();
        auto *verbund = qobject_cast<TKontaktVerbund *>(fensterregister().fenster(u"TKontaktVerbund"_s));
        QVERIFY(verbund);
        QCOMPARE(verbund->queryVerbund().value(u"Kontaktverbund"_s).toString(), u"Familie Albers"_s);
        // One member, as contact 2 is alone in its group; more would mean that the details do not
        // follow the group shown.
        QCOMPARE(verbund->queryDetails().recordCount(), 1);
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
        fensterregister().entfernen(u"TKontaktVerbund"_s);
    }

    // "Neu" beside the report choice opens the own reports once their window is there.
    void eigenerBerichtNeu()
    {
        // The button is followed through both states: disabled with the general tooltip while no
        // window is registered, then enabled with its own tooltip as soon as one is, without the
        // contact window being made again.
        Umgebung u(false);
        auto *knopf = u.fenster->findChild<QToolButton *>(u"btnBerichtNeu"_s);
        QVERIFY(knopf);
        QCOMPARE(knopf->text(), u"Neu"_s);
        QVERIFY(!knopf->isEnabled());
        QCOMPARE(knopf->toolTip(), nichtVerfuegbarText());

        QString gezeigt;
        fensterregister().registrieren(u"TEigeneBerichte"_s, [](QWidget *besitzer) {
            auto *dialog = new QDialog(besitzer);
            dialog->setWindowTitle(u"Eigene Berichte"_s);
            return dialog;
        });
        QVERIFY(knopf->isEnabled());
        QCOMPARE(knopf->toolTip(), u"neuen eigenen Bericht hinzufügen"_s);
        // Queued before the click, because the window is modal and the click returns once it is
        // closed. If no modal window comes up, gezeigt stays empty and the comparison below fails.
        QTimer::singleShot(0, [&gezeigt] {
            if (QWidget *dialog = QApplication::activeModalWidget()) {
                gezeigt = dialog->windowTitle();
                static_cast<QDialog *>(dialog)->reject();
            }
        });
        u.fenster->show();
        knopf->click();
        // Removed before the last checks, so a failure there does not leave the registration to
        // the tests that follow.
        fensterregister().entfernen(u"TEigeneBerichte"_s);
        QCOMPARE(gezeigt, u"Eigene Berichte"_s);
        QVERIFY(u.meldungen.entries().isEmpty());
    }

    // Eight images: one for the partner, four in the master data and three in the header. The
    // object name is made of a prefix and the field name, and "kopfimgWaehlen" marks those of the
    // header, which are expected outside the master data.
    void waehlbilderWaehlenDieNummerAmPlatz_data()
    {
        QTest::addColumn<QString>("objekt");
        QTest::addColumn<QString>("feld");
        QTest::addColumn<QString>("bereich"); // the master-data panel; empty: the header
        QTest::newRow("partner mobile dial image")
            << u"imgWaehlenTelefonMobilLebenspartner"_s << u"TelefonMobilLebenspartner"_s << u"AdvPanel2"_s;
        for (const char *nummer : { "TelefonPrivat", "TelefonGeschaeftlich", "TelefonAuto", "TelefonMobil" })
            QTest::addRow("dial image %s", nummer)
                << u"imgWaehlen"_s + QLatin1String(nummer) << QString::fromLatin1(nummer) << u"AdvPanel9"_s;
        for (const char *nummer : { "TelefonPrivat", "TelefonGeschaeftlich", "TelefonMobil" })
            QTest::addRow("header dial image %s", nummer)
                << u"kopfimgWaehlen"_s + QLatin1String(nummer) << QString::fromLatin1(nummer) << QString();
    }

    void waehlbilderWaehlenDieNummerAmPlatz()
    {
        QFETCH(QString, objekt);
        QFETCH(QString, feld);
        QFETCH(QString, bereich);
        Umgebung u(false);
        u.db->exec(u"UPDATE stamm SET %1 = '+49 (211) 1234' WHERE Referenz = 2"_s.arg(feld));
        u.laden(u"2"_s);
        QStringList auftraege;
        // Receives the dial order in place of a telephone and reports success, so no call is made.
        setzeWaehlauftrag([&](const QString &kunde, const QString &nummer) {
            auftraege << kunde + u'|' + nummer;
            return true;
        });
        // Takes the order hook back on every way out, also when a failing check returns early; the
        // hook refers to a local list.
        const auto zurueck = qScopeGuard([] { setzeWaehlauftrag({}); });
        const QList<QAbstractButton *> treffer = u.fenster->findChildren<QAbstractButton *>(objekt);
        // Exactly one is asked for, as a second button of the same name would make it open which
        // of them was tested.
        QCOMPARE(treffer.size(), 1);
        QAbstractButton *bild = treffer.first();
        QVERIFY(bild->isEnabled());
        QCOMPARE(bild->toolTip(), u"TAPI zum Wählen benutzen"_s);
        // Climbs from the image to the nearest enclosing panel and stops there. An image in the
        // header is tested by not lying inside the master data, so the result is not used for it.
        const auto *panel = qobject_cast<KlappPanel *>(bild->parentWidget());
        for (QWidget *w = bild->parentWidget(); w && !panel; w = w->parentWidget())
            panel = qobject_cast<KlappPanel *>(w);
        if (bereich.isEmpty())
            QVERIFY(!u.fenster->AdvStammdaten->isAncestorOf(bild));
        else
            QCOMPARE(panel ? panel->objectName() : QString(), bereich);
        bild->click();
        // The order names the contact's key and the number as it is stored, with blanks and
        // brackets; the order's receiver has to cope with them.
        QCOMPARE(auftraege, QStringList { u"2|+49 (211) 1234"_s });
    }

    // The report choice exists once, lies outside the master data and stays disabled with the
    // general tooltip. Its neighbour "Neu" depends on a registered window, as eigenerBerichtNeu()
    // shows.
    void berichtswahlGesperrtAmPlatz()
    {
        Umgebung u(false);
        const QList<QWidget *> treffer = u.fenster->findChildren<QWidget *>(u"cbBerichte"_s);
        QCOMPARE(treffer.size(), 1);
        QVERIFY(!treffer.first()->isEnabled());
        QCOMPARE(treffer.first()->toolTip(), nichtVerfuegbarText());
        QVERIFY(!u.fenster->AdvStammdaten->isAncestorOf(treffer.first()));
    }

    void einscannenLegtImOrdnerDesKontaktsAb_data()
    {
        QTest::addColumn<bool>("kontakt");
        QTest::newRow("shown contact: its archive folder") << true;
        QTest::newRow("no contact: no folder") << false;
    }
    void einscannenLegtImOrdnerDesKontaktsAb()
    {
        QFETCH(bool, kontakt);
        // The flag serves as mitKontakten as well, so the row without a contact runs on an empty
        // table and loads nothing.
        Umgebung u(false, kontakt);
        if (kontakt) {
            u.db->exec(u"UPDATE stamm SET ArchivReferenz = 'Albers_2' WHERE Referenz = 2"_s);
            u.laden(u"2"_s);
        }
        auto *knopf = u.fenster->findChild<QPushButton *>(u"btnEinscannen"_s);
        QVERIFY(knopf);
        knopf->click();
        TScanToPDF *scanfenster = nullptr;
        // The click hands no pointer back, so the scan window is looked for among all top-level
        // windows of the application.
        for (QWidget *fenster : QApplication::topLevelWidgets()) {
            if (auto *scan = qobject_cast<TScanToPDF *>(fenster))
                scanfenster = scan;
        }
        QVERIFY(scanfenster);
        QVERIFY(scanfenster->isVisible());
        const QString ordner = scanfenster->findChild<QLineEdit *>(u"edtZielordner"_s)->text();
        // The folder is the archive path plus the contact's reference. Without a contact the field
        // is empty and does not show the archive root, where scans of different contacts would
        // mix.
        QCOMPARE(ordner, kontakt ? pw().archivpfad + u"Albers_2"_s : QString());
        scanfenster->close();
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included after it
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestKontakte)
#include "tst_kontakte.moc"
