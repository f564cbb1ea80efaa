/*
 * Tests three contract list windows against SQLite and PostgreSQL: the cancellation liability
 * list, the list of reportable deals and the commission statement. A test builds a `Listen`,
 * writes contracts straight into `abschl`, and then opens a window and drives it through its own
 * commands, combo box and grid. Results are read back from the database as well as from the
 * window's list, so a value that is merely displayed does not pass. One test skips the window and
 * calls the reserve update directly. The expected month counts and print times depend on the fixed
 * date `heute`.
 */
#include "../core/programmfixturen.h"
#include "contracts/abrechnung.h"
#include "contracts/meldepflicht.h"
#include "contracts/stornohaftung.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTableView>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;

namespace {

// The worked figures in the data rows count from this day, for example 1645 days to 1.1.2031 and
// 609 days to 1.3.2028. Moving it means working out the months ahead and the reserves again.
const QDate heute(2026, 7, 1);

// Searches all descendants of the window and returns the first action whose text matches exactly,
// so a reworded menu entry has to be changed here too. A missing command ends the whole test
// program through qFatal, which is why callers use the result without a null check.
QAction *befehl(QWidget &fenster, const QString &text)
{
    for (QAction *a : fenster.findChildren<QAction *>())
        if (a->text() == text)
            return a;
    qFatal("no command %s", qPrintable(text));
}

// Clicks the grid's row (with Ctrl: adds it to the marked rows).
void zeileKlicken(QTableView &gitter, int zeile, Qt::KeyboardModifiers tasten = {})
{
    // A hidden column has no visible cell to click, so the first shown column is used.
    int spalte = 0;
    while (gitter.isColumnHidden(spalte))
        ++spalte;
    const QModelIndex zelle = gitter.model()->index(zeile, spalte);
    // Scrolling has to come before visualRect: the rectangle is in viewport coordinates, and for a
    // row scrolled out of sight the click would land outside the viewport.
    gitter.scrollTo(zelle);
    QTest::mouseClick(gitter.viewport(), Qt::LeftButton, tasten, gitter.visualRect(zelle).center());
}

// The data module on a main database with one contact, a fixed clock on `heute` and a
// recording message sink.
struct Listen
{
    // The members are complete before this body runs, so the clock and the message sink are
    // already in place when the contact is inserted. Contracts get reference 4711 by default and
    // so belong to this contact.
    explicit Listen(bool postgres)
        : modul(postgres)
    {
        db().exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname, Kundennummer, StrasseHausNr, PLZ, Ort)"
                  " VALUES (4711, 'Müller', 'Anna', 'K-1', 'Hauptstraße 1', '10115', 'Berlin')"_s);
        modul.dm.tablesysdat->open();
    }

    kalvero::db::Connection &db()
    {
        return modul.db();
    }

    // A contract written straight into abschl; returns its number.
    qlonglong vertrag(const QVariantMap &werte)
    {
        // Defaults for a contract that belongs to the contact and is neither settled nor
        // reportable. Inserting `werte` afterwards replaces the value of a key present in both
        // maps, so a test can override them, as the reference 999 does.
        QVariantMap alle { { u"Referenz"_s, 4711.0 }, { u"Abgerechnet"_s, false },
            { u"meldepflichtig"_s, false }, { u"meldepflichtigKredit"_s, false } };
        alle.insert(werte);
        QStringList spalten;
        QStringList platzhalter;
        QVariantMap parameter;
        // Column list, placeholders and parameters come from the same pass over the map, so each
        // column is bound under its own name. The keys go into the statement as they are and must
        // be real column names of `abschl`.
        for (auto it = alle.cbegin(); it != alle.cend(); ++it) {
            spalten << it.key();
            platzhalter << u":"_s + it.key();
            parameter.insert(it.key(), it.value());
        }
        db().exec(
            u"INSERT INTO abschl (%1) VALUES (%2)"_s.arg(spalten.join(u", "_s), platzhalter.join(u", "_s)),
            parameter);
        // Takes the highest number as that of the new row, which holds as long as Nummer rises
        // with each insert and nothing else writes to the table in between.
        return db().scalar(u"SELECT MAX(Nummer) FROM abschl"_s).toLongLong();
    }

    // Asks the database instead of the window's list, so a change that was never stored shows up
    // as a failure. The field name is put into the text because a column name cannot be bound as a
    // parameter.
    QVariant gelesen(qlonglong nummer, const QString &feld)
    {
        return db().scalar(u"SELECT %1 FROM abschl WHERE Nummer = :n"_s.arg(feld), { { u"n"_s, nummer } });
    }

    // The values of one field over the rows of a list, in its order.
    static QVariantList spalte(Dataset &liste, const QString &feld)
    {
        QVariantList werte;
        for (liste.first(); !liste.eof(); liste.next())
            werte << liste.value(feld);
        // The loop leaves the dataset past its end. Going back to the first row lets a caller read
        // single values afterwards, as the test of the reportable deals does.
        liste.first();
        return werte;
    }

    // The order of these members matters. The clock is fixed before the data module is built, and
    // the recorder exists before the sink that refers to it; destruction runs the other way round,
    // so the sink goes before its recorder.
    FesteUhr uhr { QDateTime(heute, QTime(9, 30)) };
    Datenmodul modul;
    RecordingMessageSink meldungen;
    ScopedMessageSink sink { meldungen };
};

// A program folder of its own with the shipped templates of the lists; returns its path.
QString programmordnerMitVorlagen()
{
    // The trailing slash is needed because file names are appended to the program path without a
    // separator.
    setzeProgrammpfade(pw(), kalvero::test::freshDir(u"vertragslisten"_s) + u'/');
    for (const QString &name : { u"Abrechnungsbogen"_s, u"AnalyseStornohaftung"_s })
        QFile::copy(u":/berichte/"_s + name + u".kbr"_s, pw().programmpfad + name + u".kbr"_s);
    return pw().programmpfad;
}

// The report routines over that folder.
struct Berichte
{
    Berichte()
    {
        // `gf` is initialised before this body runs, so the global pointer is set only once the
        // folder and its templates have been prepared.
        GF = &gf;
    }
    ~Berichte()
    {
        // Runs before the member `gf` is destroyed, so the global does not outlive the object it
        // points to.
        GF = nullptr;
    }
    // Runs the preview and closes it as soon as it shows.
    static void vorschau(QWidget &fenster)
    {
        // The timer has to be queued before the command is triggered: a modal preview blocks
        // inside trigger(), and its own event loop is what then fires the timer. If no preview
        // opens, there may be no modal window when the timer fires, hence the check.
        QTimer::singleShot(0, [] {
            if (QWidget *vorschau = QApplication::activeModalWidget())
                vorschau->close();
        });
        befehl(fenster, u"Berichtsvorschau öffnen"_s)->trigger();
    }

    TGF gf { programmordnerMitVorlagen() };
};

} // namespace

// Qt Test calls a `_data` slot first and then runs the test of the same name once per row. The
// test bodies build their own `Listen`, so contracts are not handed from one row to the next
// through it.
class TestVertragslisten : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // ---- Cancellation liability ------------------------------------------------------------

    // The months of the period and those ahead, and the reserve the button works out.
    void stornohaftungMonate_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QDateTime>("von");
        QTest::addColumn<QDateTime>("bis");
        QTest::addColumn<int>("monate");
        QTest::addColumn<int>("restmonate");
        QTest::addColumn<double>("reserve");
        for (const bool postgres : { false, true }) {
            // Both engines run the same cases, so the prefix keeps the row names apart and shows
            // which engine failed.
            const QByteArray e = postgres ? "postgres: " : "sqlite: ";
            // 1200 / 60 × 54 (1645 days from today to the end).
            QTest::newRow(e + "five years")
                << postgres << mitternacht(2026, 1, 1) << mitternacht(2031, 1, 1) << 60 << 54 << 1080.0;
            // 365 days from the day before the start: 11.99 months, so 11; 183 days ahead: 6.
            QTest::newRow(e + "one calendar year") << postgres << mitternacht(2026, 1, 1)
                                                   << mitternacht(2026, 12, 31) << 11 << 6 << 1200.0 / 11 * 6;
        }
    }
    void stornohaftungMonate()
    {
        // Provides the `postgres` variable for the body, so it has to come before `Listen` is
        // built.
        KALVERO_ENGINE_ROW();
        QFETCH(QDateTime, von);
        QFETCH(QDateTime, bis);
        Listen l(postgres);
        const qlonglong nummer = l.vertrag({ { u"StornohaftungVON"_s, von }, { u"StornohaftungBIS"_s, bis },
            { u"StornohaftungUrsprungsbetrag"_s, 1200.0 }, { u"StornoReserve"_s, 0.0 },
            { u"Produktgruppe"_s, 3.0 } });
        TAnalyseStornohaftung fenster;
        fenster.show();
        Dataset &liste = *fenster.liste();
        QCOMPARE(liste.recordCount(), 1);
        QTEST(liste.value(u"Monate"_s).toInt(), "monate");
        QTEST(liste.value(u"Restmonate"_s).toInt(), "restmonate");

        befehl(fenster, u"Stornoreserven aktualisieren (Vorsorge)"_s)->trigger();
        QFETCH(double, reserve);
        QCOMPARE(l.gelesen(nummer, u"StornoReserve"_s).toDouble(), reserve);
        // The open list must show the new reserve too, without the test reopening it.
        QCOMPARE(liste.value(u"StornoReserve"_s).toDouble(), reserve);
        QVERIFY(fenster.fusszeile()->text().startsWith(u"Anzahl: 1,00"_s));
        QCOMPARE(l.meldungen.texts(), QStringList());
    }

    // A liability ending today has ended; one ending tomorrow is listed. A contract whose period is
    // shorter than a month keeps its reserve and is named; the others get theirs.
    void stornohaftungListeUndKurzerZeitraum_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void stornohaftungListeUndKurzerZeitraum()
    {
        KALVERO_ENGINE_ROW();
        Listen l(postgres);
        // An empty QTime gives midnight, so this liability ends today at 00:00 and must be missing
        // from the list.
        l.vertrag({ { u"StornohaftungVON"_s, mitternacht(2026, 1, 1) },
            { u"StornohaftungBIS"_s, QDateTime(heute, {}) }, { u"StornohaftungUrsprungsbetrag"_s, 100.0 },
            { u"Nachname"_s, u"Endet heute"_s } });
        // Counted from the day before the start, 30.6. to 2.7. is two days and so no whole month.
        // The reserve of 7.5 is there to show that the update leaves it alone.
        const qlonglong kurz = l.vertrag({ { u"StornohaftungVON"_s, QDateTime(heute, {}) },
            { u"StornohaftungBIS"_s, QDateTime(heute.addDays(1), {}) },
            { u"StornohaftungUrsprungsbetrag"_s, 100.0 }, { u"StornoReserve"_s, 7.5 },
            { u"Nachname"_s, u"Endet morgen"_s } });
        const qlonglong lang = l.vertrag({ { u"StornohaftungVON"_s, mitternacht(2026, 1, 1) },
            { u"StornohaftungBIS"_s, mitternacht(2031, 1, 1) }, { u"StornohaftungUrsprungsbetrag"_s, 1200.0 },
            { u"Nachname"_s, u"Fünf Jahre"_s } });
        TAnalyseStornohaftung fenster;
        fenster.show();
        QCOMPARE(Listen::spalte(*fenster.liste(), u"Nachname"_s),
            QVariantList({ u"Endet morgen"_s, u"Fünf Jahre"_s }));

        befehl(fenster, u"Stornoreserven aktualisieren (Vorsorge)"_s)->trigger();
        QCOMPARE(l.gelesen(kurz, u"StornoReserve"_s).toDouble(), 7.5);
        QCOMPARE(l.gelesen(lang, u"StornoReserve"_s).toDouble(), 1080.0);
        QCOMPARE(l.meldungen.texts().size(), 1);
        QVERIFY2(l.meldungen.texts().first().endsWith(u"Nr. %1"_s.arg(kurz)),
            qPrintable(l.meldungen.texts().first()));
    }

    // The engine works out the months for every row at once; it must count them as the program's
    // month rule does: whole average months of 30.4375 days, the time of day included, leap days
    // counted, and a period of no whole month left as it was.
    void stornoreserveImStatement_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QDateTime>("von");
        QTest::addColumn<QDateTime>("bis");
        QTest::addColumn<QVariant>("betrag");
        QTest::addColumn<QVariant>("reserve"); // null: kept as it was (7.5) and named
        const QDateTime neujahr2031 = mitternacht(2031, 1, 1);
        for (const bool postgres : { false, true }) {
            const QByteArray e = postgres ? "postgres: " : "sqlite: ";
            // From 31.12.2025 18:00 to 1.1.2031 1826.25 days: exactly 60 months; 54 ahead.
            QTest::newRow(e + "exactly 60 months") << postgres << QDateTime(QDate(2026, 1, 1), QTime(18, 0))
                                                   << neujahr2031 << QVariant(1200.0) << QVariant(1080.0);
            // The lost second drops the period from 60 to 59 whole months while 54 stay ahead, so
            // the reserve rises from 1080 to about 1098.31. Rounding instead of cutting off would
            // miss this.
            QTest::newRow(e + "one second short of 60")
                << postgres << QDateTime(QDate(2026, 1, 1), QTime(18, 0, 1)) << neujahr2031 << QVariant(1200.0)
                << QVariant(1200.0 / 59 * 54);
            // 28.2.2027 to 1.3.2028 over the leap day: 367 days, 12 months; 609 days ahead, 20.
            QTest::newRow(e + "over a leap day") << postgres << mitternacht(2027, 3, 1) << mitternacht(2028, 3, 1)
                                                 << QVariant(1200.0) << QVariant(2000.0);
            // 2.7. 00:00 to 1.8. 10:30 is one average month to the second, 10:29:59 is none.
            QTest::newRow(e + "one month to the second")
                << postgres << mitternacht(2026, 7, 3) << QDateTime(QDate(2026, 8, 1), QTime(10, 30))
                << QVariant(300.0) << QVariant(300.0);
            QTest::newRow(e + "a second short of a month")
                << postgres << mitternacht(2026, 7, 3) << QDateTime(QDate(2026, 8, 1), QTime(10, 29, 59))
                << QVariant(300.0) << QVariant();
            // Without a start there is no period to divide by, so the contract is treated like one
            // that is too short: it keeps 7.5 and is named.
            QTest::newRow(e + "no start") << postgres << QDateTime() << neujahr2031 << QVariant(300.0)
                                          << QVariant();
            // A missing amount counts as zero, unlike a missing start: the old 7.5 is overwritten
            // with 0 and the contract is not named.
            QTest::newRow(e + "no liable amount")
                << postgres << mitternacht(2026, 1, 1) << neujahr2031 << QVariant() << QVariant(0.0);
        }
    }
    void stornoreserveImStatement()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QDateTime, von);
        QFETCH(QDateTime, bis);
        QFETCH(QVariant, betrag);
        QFETCH(QVariant, reserve);
        Listen l(postgres);
        const qlonglong nummer = l.vertrag({ { u"StornohaftungVON"_s, von }, { u"StornohaftungBIS"_s, bis },
            { u"StornohaftungUrsprungsbetrag"_s, betrag }, { u"StornoReserve"_s, 7.5 } });
        // Called without a window, so the day is passed in and the returned list of names can be
        // checked directly.
        const stornohaftung::Aktualisierung ergebnis = stornohaftung::reservenAktualisieren(l.db(), heute);
        if (reserve.isNull()) {
            QCOMPARE(l.gelesen(nummer, u"StornoReserve"_s).toDouble(), 7.5);
            QCOMPARE(ergebnis.ohneZeitraum, QStringList { u"Nr. %1"_s.arg(nummer) });
        } else {
            QCOMPARE(l.gelesen(nummer, u"StornoReserve"_s).toDouble(), reserve.toDouble());
            QCOMPARE(ergebnis.ohneZeitraum, QStringList());
        }
    }

    // ---- Reportable deals ------------------------------------------------------------------

    void meldepflicht_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("bericht");
        QTest::addColumn<QStringList>("gelistet");
        for (const bool postgres : { false, true }) {
            const QByteArray e = postgres ? "postgres: " : "sqlite: ";
            QTest::newRow(e + "securities")
                << postgres << u"MeldepflichtWertpapier"_s << QStringList { u"WP"_s, u"Beide"_s };
            QTest::newRow(e + "loans")
                << postgres << u"MeldepflichtKredit"_s << QStringList { u"Kredit"_s, u"Beide"_s };
            // The name is not one of the two report names above, so neither reporting flag filters
            // the list and even the contract without flags appears.
            QTest::newRow(e + "a typed name lists every contract with a contact")
                << postgres << u"MeineListe"_s
                << QStringList { u"WP"_s, u"Kredit"_s, u"Beide"_s, u"Keins"_s };
        }
    }
    void meldepflicht()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, bericht);
        QFETCH(QStringList, gelistet);
        Listen l(postgres);
        const auto vertrag = [&l](const QString &schluessel, bool wp, bool kredit, double referenz) {
            l.vertrag({ { u"Produktschluessel"_s, schluessel }, { u"meldepflichtig"_s, wp },
                { u"meldepflichtigKredit"_s, kredit }, { u"Referenz"_s, referenz },
                { u"Datum"_s, mitternacht(2026, 1, 1) } });
        };
        vertrag(u"WP"_s, true, false, 4711);
        vertrag(u"Kredit"_s, false, true, 4711);
        vertrag(u"Beide"_s, true, true, 4711);
        vertrag(u"Keins"_s, false, false, 4711);
        // Both flags are set, so only the missing contact 999 can keep this contract out of the
        // three lists.
        vertrag(u"Ohne Kontakt"_s, true, true, 999);
        TMeldepflicht fenster;
        fenster.show();
        QComboBox *auswahl = fenster.berichtsauswahl();
        const int eintrag = auswahl->findText(bericht);
        // Setting the index or the text from code does not send the signals a user's action would,
        // so `activated` and `editingFinished` are emitted by hand. A name that findText does not
        // know gives -1 and is typed in instead.
        if (eintrag >= 0) {
            auswahl->setCurrentIndex(eintrag);
            emit auswahl->activated(eintrag);
        } else {
            auswahl->lineEdit()->setText(bericht);
            emit auswahl->lineEdit()->editingFinished();
        }
        QStringList liste;
        for (const QVariant &wert : Listen::spalte(*fenster.liste(), u"Produktschluessel"_s))
            liste << wert.toString();
        // Compares the order as well as the content; the expected order is that of the inserts.
        QCOMPARE(liste, gelistet);
        QCOMPARE(fenster.liste()->value(u"stamm_Kundennummer"_s).toString(), u"K-1"_s);
    }

    // ---- Commission statement --------------------------------------------------------------

    // The statement lists contracts whose product is found by key and institute; printing the
    // statement sheet settles exactly the marked rows, and only when the sheet was produced.
    void abrechnung_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("bericht");
        QTest::addColumn<bool>("markiert");
        for (const bool postgres : { false, true }) {
            const QByteArray e = postgres ? "postgres: " : "sqlite: ";
            QTest::newRow(e + "statement sheet") << postgres << u"Abrechnungsbogen"_s << true;
            // The last part of the name equals the statement sheet's, yet nothing may be settled,
            // so the name has to match as a whole.
            QTest::newRow(e + "a path is no report name") << postgres << u"../Abrechnungsbogen"_s << false;
            // The template of this report is copied into the program folder too, so a missing file
            // is not what keeps the contracts unsettled.
            QTest::newRow(e + "another report settles nothing")
                << postgres << u"AnalyseStornohaftung"_s << false;
        }
    }
    void abrechnung()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, bericht);
        QFETCH(bool, markiert);
        Listen l(postgres);
        // Two products with different institutes and keys. The fourth contract below combines the
        // institute of one with the key of the other, so a lookup by key alone would list four
        // contracts instead of three.
        for (const auto &[institut, schluessel] :
            { std::pair(u"Postbank"_s, u"BSV"_s), std::pair(u"DB"_s, u"LV"_s) })
            l.db().exec(u"INSERT INTO PRODUKT (Institut, Produktschluessel, Beschreibung, Abrechnung, PGText)"
                        " VALUES (:i, :s, 'Produkt', TRUE, 'Vorsorge')"_s,
                { { u"i"_s, institut }, { u"s"_s, schluessel } });
        const auto vertrag = [&l](const QString &institut, const QString &schluessel, double provision) {
            return l.vertrag({ { u"Institut"_s, institut }, { u"Produktschluessel"_s, schluessel },
                { u"ProvEuro"_s, provision }, { u"UmsatzEuro"_s, provision * 10 } });
        };
        const qlonglong erster = vertrag(u"Postbank"_s, u"BSV"_s, 100);
        const qlonglong zweiter = vertrag(u"DB"_s, u"LV"_s, 200);
        const qlonglong dritter = vertrag(u"Postbank"_s, u"BSV"_s, 300);
        vertrag(u"DB"_s, u"BSV"_s, 400); // no product BSV of the institute DB

        // Declared before the window and so destroyed after it: `GF` stays set for as long as the
        // window exists.
        Berichte berichte;
        TAbrechnung fenster;
        fenster.show();
        QCOMPARE(fenster.liste()->recordCount(), 3);
        // Marks the first and third rows and leaves the one between them out, which would show up
        // a settlement of the whole range. The row numbers rely on the list keeping the order of
        // the inserts.
        zeileKlicken(*fenster.gitter(), 0);
        zeileKlicken(*fenster.gitter(), 2, Qt::ControlModifier);
        fenster.berichtsauswahl()->setEditText(bericht);
        Berichte::vorschau(fenster);

        QCOMPARE(l.gelesen(erster, u"Abgerechnet"_s).toBool(), markiert);
        QCOMPARE(l.gelesen(zweiter, u"Abgerechnet"_s).toBool(), false);
        QCOMPARE(l.gelesen(dritter, u"Abgerechnet"_s).toBool(), markiert);
        QCOMPARE(l.gelesen(zweiter, u"druckdatum"_s).isNull(), true);
        // The print time must be that of the fixed clock, 9:30 on `heute`; the raw database value
        // is converted to a date and time before the comparison. Settled contracts leave the
        // statement, so of three rows only the unmarked second one remains.
        if (markiert) {
            QCOMPARE(
                kalvero::db::fromDb(l.gelesen(dritter, u"druckdatum"_s), kalvero::db::ColumnType::DateTime)
                    .toDateTime(),
                QDateTime(heute, QTime(9, 30)));
            QCOMPARE(fenster.liste()->recordCount(), 1);
        }
    }
};

// Creates the QApplication that the windows need. The moc file is included below because the class
// with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestVertragslisten)
#include "tst_vertragslisten.moc"
