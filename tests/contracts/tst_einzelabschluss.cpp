/*
 * Drives the contract window TEinzelabschluss through its widgets on a small seeded database and
 * checks what lands in the dataset, in the stored row and in the messages. A fixture holds a fixed
 * clock, the data module and a recording message sink. A test first puts a contract into the
 * shared contract dataset, then builds the window, which works on that same dataset, and then
 * types, clicks or triggers commands by widget name. Values read from the dataset may be unsaved,
 * while gelesen() sees only what has reached the database. Tests with a "postgres" column run on
 * both engines, the others on SQLite only.
 */
#include "../core/programmfixturen.h"
#include "contracts/einzelabschluss.h"
#include "contracts/einzelabschlussregeln.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/common/roundkfm.h"
#include "core/mainwindow/fensterregister.h"
#include "core/start/seams.h"
#include "platform/app/installationsettings.h"
#include "platform/db/dataset.h"
#include "platform/db/values.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Dataset;
using kalvero::db::DatasetState;

namespace {

// The day the fixture's clock stands on. Several expectations are literal dates worked out from
// it, such as 9 April 2025 (30 days on) and the 59 months still ahead in platzhalterprovision(),
// so moving it means recalculating those too.
const QDate abschlusstag(2025, 3, 10);

// Looks a widget up by object name and type together. A miss ends the whole test program through
// qFatal instead of failing one test, which is why callers use the result without a null check.
template <typename W> W *fensterteil(QWidget &fenster, const QString &name)
{
    W *widget = fenster.findChild<W *>(name);
    if (!widget)
        qFatal("no widget %s", qPrintable(name));
    return widget;
}

// Matches the action's full text exactly, so a changed caption or an added mnemonic "&" ends the
// run here. If two actions share a text, the first one findChildren() returns is taken.
QAction *fensterbefehl(QWidget &fenster, const QString &text)
{
    for (QAction *a : fenster.findChildren<QAction *>())
        if (a->text() == text)
            return a;
    qFatal("no command %s", qPrintable(text));
}

// Stands for a user editing a line edit and leaving it. setText() does not emit textEdited, and
// editingFinished normally needs Return or a loss of focus, so both are emitted by hand, in the
// order a real entry would bring them. The field name must match the object name after its "edit"
// prefix.
void tippen(QWidget &fenster, const QString &feld, const QString &text)
{
    auto *zeile = fensterteil<QLineEdit>(fenster, u"edit"_s + feld);
    zeile->setFocus();
    zeile->setText(text);
    emit zeile->textEdited(text);
    emit zeile->editingFinished();
}

// click() does nothing on a disabled button, so a button that is unexpectedly disabled shows up
// only in the comparisons that follow.
void klicken(QWidget &fenster, const QString &knopf)
{
    fensterteil<QPushButton>(fenster, knopf)->click();
}

// A contact with its contracts, the installation's institute "DB" and a small product list.
struct Vertragsfenster
{
    // Rows are written by plain SQL before the contact and contract tables open. The contact table
    // opens ahead of the contract table; the tests never set Referenz on a contract, yet expect
    // 4711 in it, so it has to come from this contact row.
    explicit Vertragsfenster(bool postgres)
        : modul(postgres)
    {
        kalvero::db::Connection &db = modul.db();
        db.exec(u"UPDATE sysdat SET PruduktschluesselInstitut = 'DB'"_s);
        db.exec(
            u"INSERT INTO stamm (Referenz, Nachname, Vorname, Kundennummer) VALUES (4711, 'Müller', 'Anna', "
            "'K-1')"_s);
        // Inserts one product. The last flag is bound to both Rate and Laufzeit, because :r stands
        // twice in the statement, so a product marks both inputs as needed or neither.
        const auto produkt = [&db](const QString &institut, const QString &schluessel, const QString &text,
                                 bool abrechnung, int formel, double gruppe, bool abgelaufen, bool rate) {
            db.exec(u"INSERT INTO produkt (Institut, Produktschluessel, Beschreibung, Abrechnung, "
                    u"Berechnungsformel,"
                    " Produktgruppe, PGText, abgelaufen, Rate, Laufzeit, Hinweistext) VALUES (:i, :s, :b, "
                    ":a, :f, "
                    ":g, 'Gruppe', :x, :r, :r, 'Hinweis zum Produkt')"_s,
                { { u"i"_s, institut }, { u"s"_s, schluessel }, { u"b"_s, text }, { u"a"_s, abrechnung },
                    { u"f"_s, formel }, { u"g"_s, gruppe }, { u"x"_s, abgelaufen }, { u"r"_s, rate } });
        };
        // Each product covers one case: 071 needs rate and term, K100 has no statements, W500
        // carries a securities formula, ALT1 has expired, S1 belongs to "Sonstige" and PB1 to
        // another institute. produktliste() compares complete lists, so a product added here
        // changes its expectations.
        produkt(u"DB"_s, u"071"_s, u"Lebensversicherung"_s, true, 1080, 1, false, true);
        produkt(u"DB"_s, u"K100"_s, u"Ratenkredit"_s, false, 1110, 3, false, false);
        produkt(u"DB"_s, u"W500"_s, u"Fondssparen"_s, true, 5030, 5, false, false);
        produkt(u"DB"_s, u"ALT1"_s, u"Altprodukt"_s, true, 1080, 3, true, false);
        produkt(u"Sonstige"_s, u"S1"_s, u"Sonstiges"_s, true, 0, 3, false, false);
        produkt(u"Postbank"_s, u"PB1"_s, u"Postbank Sparen"_s, true, 1080, 3, false, false);
        // The name column contains a hyphen and must be quoted the way the engine wants it. Price
        // 50 with a surcharge of 5 percent gives the gross price 52.5 that wknSuche() expects.
        db.exec(u"INSERT INTO WKN (ISIN, WKN, %1, Kurs, Ausgabeaufschlag, Kursfaktor) VALUES"
                " ('DE0008474503', '847450', 'DekaFonds CF', 50, 5, 1)"_s.arg(
                    db.quoteIdentifier(u"W-Bezeichnung"_s)));
        // The institute was changed by SQL behind this dataset, so it is closed and opened again
        // to read the new value.
        modul.dm.tablesysdat->close();
        modul.dm.tablesysdat->open();
        modul.dm.tablestamm->open();
        abschl().open();
    }

    // Returns the data module's own contract dataset, the one the window edits. Tests use it to
    // look at values that are not yet saved and to cancel what a window left open.
    Dataset &abschl()
    {
        return *modul.dm.tableabschl;
    }
    // A new contract of the contact, left in insert for the window, with the given values.
    void neuerVertrag(const QVariantMap &werte = {})
    {
        // append() already fills some fields, among them both dates, as the row without any values
        // in schliessen_data() shows. The given values then overwrite them in alphabetical order
        // of the field names, because a QVariantMap is sorted by key, and an empty QVariant clears
        // a field.
        abschl().append();
        for (auto it = werte.cbegin(); it != werte.cend(); ++it)
            abschl().setValue(it.key(), it.value());
    }
    // A saved contract of the contact, current in the contract dataset.
    void gespeicherterVertrag(const QVariantMap &werte)
    {
        neuerVertrag(werte);
        abschl().post();
    }
    // Reads one column of the contract with the highest Nummer straight from the database, past
    // the dataset, so unsaved edits do not show. The name goes into the SQL unquoted and must be a
    // plain column name. Without any contract the result is an invalid QVariant, and dates arrive
    // in the engine's raw form, to be converted with fromDb().
    QVariant gelesen(const QString &feld)
    {
        QSqlQuery zeile = modul.db().exec(u"SELECT %1 FROM abschl ORDER BY Nummer DESC LIMIT 1"_s.arg(feld));
        return zeile.next() ? zeile.value(0) : QVariant();
    }

    // Members are built in this order and destroyed in reverse: the clock stands still before the
    // data module starts, and the sink goes away before the recorder it refers to. The recorder is
    // already in place while the constructor body seeds the data, so seeding must raise no
    // message, as some tests compare the complete list.
    FesteUhr uhr { QDateTime(abschlusstag, QTime(9, 30)) };
    Datenmodul modul;
    RecordingMessageSink meldungen;
    ScopedMessageSink sink { meldungen };
};

// Adds the "postgres" column and calls the given function once for each engine with the start of
// the row name. The function must add the row and its value itself; the callers read the engine
// back from the prefix, so the text "postgres" in it decides which database a row uses.
void engineZeilen(const std::function<void(const QByteArray &)> &zeilen)
{
    QTest::addColumn<bool>("postgres");
    for (const bool postgres : { false, true })
        zeilen(postgres ? "postgres: " : "sqlite: ");
}

} // namespace

// Qt Test calls each private slot as a test, once for every row of the slot with the same name and
// the ending _data. Each test builds its own Vertragsfenster, so rows share no contracts; only
// program-wide state has to be put back by hand.
class TestEinzelabschluss : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // Choosing a product: what the contract takes over, on both engines.
    void produktwahl_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("produkt");
        QTest::addColumn<double>("provisionVorher");
        QTest::addColumn<bool>("abgerechnet");
        QTest::addColumn<double>("provision");
        QTest::addColumn<QDate>("haftungBis");
        QTest::addColumn<int>("registerseite");
        for (const bool postgres : { false, true }) {
            const QByteArray e = postgres ? "postgres: " : "sqlite: ";
            // The contract date is the clock's 10 March 2025, so 30 days on is 9 April. The
            // commission was 0 and becomes the placeholder 0.01.
            QTest::newRow(e + "product 071 ends the liability 30 days after the contract")
                << postgres << u"071"_s << 0.0 << false << 0.01 << QDate(2025, 4, 9) << 0;
            // K100 is seeded with Abrechnung false, which turns into Abgerechnet true on the
            // contract. An empty QDate stands for no liability end: a null field converts to an
            // invalid date, and two invalid dates compare equal.
            QTest::newRow(e + "a product without statements settles the contract")
                << postgres << u"K100"_s << 0.0 << true << 0.01 << QDate() << 0;
            QTest::newRow(e + "a commission already there is kept")
                << postgres << u"K100"_s << 12.5 << true << 12.5 << QDate() << 0;
            // The last column is the index of the tab in front after the choice: 0 is the first
            // tab, 1 the securities tab that formula 5030 brings up.
            QTest::newRow(e + "a securities formula selects the securities tab")
                << postgres << u"W500"_s << 0.0 << false << 0.01 << QDate() << 1;
        }
    }
    void produktwahl()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, produkt);
        QFETCH(double, provisionVorher);
        QFETCH(bool, abgerechnet);
        QFETCH(double, provision);
        QFETCH(QDate, haftungBis);
        QFETCH(int, registerseite);
        // This check stands before the fixture in each test that has it, because the fixture's
        // constructor already runs SQL on the chosen engine.
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        Vertragsfenster f(postgres);
        f.neuerVertrag({ { u"ProvEuro"_s, provisionVorher } });
        TEinzelabschluss fenster;
        fenster.show();
        auto *auswahl = fensterteil<QComboBox>(fenster, u"comboProduktschluessel"_s);
        // The item data is the pair of institute and product key, so both are needed to find an
        // entry. A product missing from the list gives -1 and fails at once.
        const int index = auswahl->findData(QStringList { u"DB"_s, produkt });
        QVERIFY(index >= 0);
        auswahl->setCurrentIndex(index);
        // Setting the index in code does not emit activated(), which Qt sends only for a choice by
        // the user, so the test emits it to start the takeover of the product.
        emit auswahl->activated(index);

        Dataset &abschl = f.abschl();
        QCOMPARE(abschl.value(u"Produktschluessel"_s).toString(), produkt);
        QCOMPARE(abschl.value(u"Institut"_s).toString(), u"DB"_s);
        QCOMPARE(abschl.value(u"Abgerechnet"_s).toBool(), abgerechnet);
        QCOMPARE(abschl.value(u"ProvEuro"_s).toDouble(), provision);
        QCOMPARE(abschl.value(u"StornohaftungBIS"_s).toDateTime().date(), haftungBis);
        QCOMPARE(abschl.value(u"UmsatzEuro"_s).toDouble(), 0.0);
        QCOMPARE(fensterteil<QTabWidget>(fenster, u"AdvPageControl1"_s)->currentIndex(), registerseite);
        // The product's input flags mark the inputs it needs; the sub-account is always marked.
        const bool rate = produkt == u"071"_s;
        QCOMPARE(fensterteil<QLineEdit>(fenster, u"editRateEUR"_s)->palette().color(QPalette::Base),
            rate ? QColor(Qt::yellow) : QColor(Qt::white));
        QCOMPARE(fensterteil<QLineEdit>(fenster, u"editUnterkonto"_s)->palette().color(QPalette::Base),
            QColor(Qt::yellow));

        // Closing is what saves the new contract; only after it can the row be read back. FG was
        // never set here, and "." is the value expected in a contract saved without a choice for
        // it.
        fenster.close();
        QVERIFY(fenster.isHidden());
        QCOMPARE(f.gelesen(u"Produktschluessel"_s).toString(), produkt);
        QCOMPARE(f.gelesen(u"FG"_s).toString(), u"."_s);
    }

    // Money shows with two decimals and the euro sign; what the user types, with or without the
    // sign, is stored as the amount.
    void geldfelder_data()
    {
        engineZeilen([](const QByteArray &e) { QTest::newRow(e + "money") << (e.startsWith("postgres")); });
    }
    void geldfelder()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        Vertragsfenster f(postgres);
        f.gespeicherterVertrag({ { u"UmsatzEuro"_s, 1234.5 }, { u"ProvEuro"_s, 577.8 } });
        TEinzelabschluss fenster;
        fenster.show();
        QCOMPARE(fensterteil<QLineEdit>(fenster, u"editUmsatzEuro"_s)->text(), u"1.234,50 €"_s);
        QCOMPARE(fensterteil<QLineEdit>(fenster, u"editProvEuro"_s)->text(), u"577,80 €"_s);
        // The dot groups thousands and the comma marks the decimals, so "2.000,25 €" must arrive
        // as 2000.25 and not as 2. The second entry leaves out the sign and has one decimal;
        // leaving the field rewrites it as "600,50 €".
        tippen(fenster, u"UmsatzEuro"_s, u"2.000,25 €"_s);
        tippen(fenster, u"ProvEuro"_s, u"600,5"_s);
        QCOMPARE(f.abschl().value(u"UmsatzEuro"_s).toDouble(), 2000.25);
        QCOMPARE(f.abschl().value(u"ProvEuro"_s).toDouble(), 600.5);
        QCOMPARE(fensterteil<QLineEdit>(fenster, u"editProvEuro"_s)->text(), u"600,50 €"_s);
        fenster.close();
    }

    // The placeholder commission of a product choice is no liable amount: the commission worked
    // out afterwards becomes the liable amount and carries the reserve.
    void platzhalterprovision_data()
    {
        engineZeilen([](const QByteArray &e) { QTest::newRow(e + "follows") << (e.startsWith("postgres")); });
    }
    void platzhalterprovision()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        Vertragsfenster f(postgres);
        f.neuerVertrag();
        // Works on the datasets without a window. The lambda is called on the spot: it opens the
        // product table, moves it to 071 and returns it, so the product choice is read from that
        // row.
        produktUebernehmen(f.abschl(), produktwahlAus([&]() -> Dataset & {
            f.modul.dm.tablepschl->open();
            f.modul.dm.tablepschl->locate(u"Produktschluessel"_s, u"071"_s);
            return *f.modul.dm.tablepschl;
        }()));
        f.abschl().post();
        // The first save does store the placeholder 0.01 as the original amount. The next save
        // must recognise it as such and replace it with the real commission of 600.
        QCOMPARE(f.gelesen(u"StornohaftungUrsprungsbetrag"_s).toDouble(), 0.01);
        f.abschl().edit();
        f.abschl().setValue(u"ProvEuro"_s, 600.0);
        f.abschl().setValue(u"StornohaftungBIS"_s, mitternacht(2030, 3, 10));
        f.abschl().post();
        // QCOMPARE compares doubles with a small relative tolerance, so amounts that went through
        // the database need not match to the last bit. The reserve checked next is 600 / 60 = 10
        // for each month, times 59 months, which makes 590.
        QCOMPARE(f.gelesen(u"StornohaftungUrsprungsbetrag"_s).toDouble(), 600.0);
        // 60 whole months of liability, 59 of them still ahead on the contract day.
        QCOMPARE(f.gelesen(u"StornoReserve"_s).toDouble(), 600.0 / 60 * 59);
        // Once a real amount is recorded, a later change of the commission leaves it alone: the
        // commission rises to 700 and the original amount stays at 600.
        f.abschl().edit();
        f.abschl().setValue(u"ProvEuro"_s, 700.0);
        f.abschl().post();
        QCOMPARE(f.gelesen(u"StornohaftungUrsprungsbetrag"_s).toDouble(), 600.0);
    }

    // The product list holds the institute's and "Sonstige" products that have not expired; a
    // contract whose product is not among them shows every product.
    void produktliste_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("vertragsprodukt");
        QTest::addColumn<bool>("alle");
        QTest::addColumn<QStringList>("angeboten");
        for (const bool postgres : { false, true }) {
            const QByteArray e = postgres ? "postgres: " : "sqlite: ";
            QTest::newRow(e + "new contract: own institute and Sonstige")
                << postgres << QString() << false << QStringList { u"071"_s, u"K100"_s, u"W500"_s, u"S1"_s };
            // The order counts as well: by institute, then by key. DB gives 071, ALT1, K100 and
            // W500, followed by PB1 of Postbank and S1 of Sonstige.
            QTest::newRow(e + "expired product of the contract: every product")
                << postgres << u"ALT1"_s << true
                << QStringList { u"071"_s, u"ALT1"_s, u"K100"_s, u"W500"_s, u"PB1"_s, u"S1"_s };
        }
    }
    void produktliste()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, vertragsprodukt);
        QFETCH(bool, alle);
        QFETCH(QStringList, angeboten);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        Vertragsfenster f(postgres);
        // An empty text in the row becomes an empty QVariant, so the contract has no product at
        // all instead of one with an empty key.
        f.neuerVertrag(
            { { u"Produktschluessel"_s, vertragsprodukt.isEmpty() ? QVariant() : vertragsprodukt } });
        TEinzelabschluss fenster;
        fenster.show();
        auto *auswahl = fensterteil<QComboBox>(fenster, u"comboProduktschluessel"_s);
        QStringList gezeigt;
        for (int i = 0; i < auswahl->count(); ++i)
            gezeigt << auswahl->itemData(i).toStringList().value(1);
        QCOMPARE(gezeigt, angeboten);
        QCOMPARE(fensterteil<QCheckBox>(fenster, u"checkAlleProdukte"_s)->isChecked(), alle);
        if (!vertragsprodukt.isEmpty())
            QCOMPARE(auswahl->currentData().toStringList().value(1), vertragsprodukt);
        // Cleared by hand, the box offers the institute's products only.
        fensterteil<QCheckBox>(fenster, u"checkAlleProdukte"_s)->setChecked(false);
        // setChecked() emits toggled() but not clicked(), so the signal of a real click is sent by
        // hand. In the second row this drops ALT1 as well, although the contract still holds it.
        emit fensterteil<QCheckBox>(fenster, u"checkAlleProdukte"_s)->clicked(false);
        gezeigt.clear();
        for (int i = 0; i < auswahl->count(); ++i)
            gezeigt << auswahl->itemData(i).toStringList().value(1);
        QCOMPARE(gezeigt, (QStringList { u"071"_s, u"K100"_s, u"W500"_s }));
        // Ends the pending insert, so no half-filled contract is left when the window and then the
        // fixture are destroyed.
        f.abschl().cancel();
    }

    // The provider box offers the providers of all contracts, each once, in ascending order,
    // read when its list opens; the contract's own provider stays shown.
    void anbieterliste_data()
    {
        engineZeilen([](const QByteArray &e) {
            QTest::newRow(e + "distinct, ordered") << (e.startsWith("postgres"));
        });
    }
    void anbieterliste()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        Vertragsfenster f(postgres);
        // The five contracts contain one name twice and one empty provider, which leaves three
        // names to offer. "Mitte" is saved last and is therefore the current contract when the
        // window opens.
        for (const QVariant &anbieter : { QVariant(u"Zeta Invest"_s), QVariant(u"Alpha AG"_s),
                 QVariant(u"Alpha AG"_s), QVariant(), QVariant(u"Mitte"_s) })
            f.gespeicherterVertrag({ { u"Produktschluessel"_s, u"K100"_s }, { u"Provider"_s, anbieter } });
        TEinzelabschluss fenster;
        fenster.show();
        auto *box = fensterteil<QComboBox>(fenster, u"comboProvider"_s);
        QCOMPARE(box->currentText(), u"Mitte"_s);
        // The list is filled on opening, so its items may be counted only after this call.
        // Refilling must neither change the shown text nor start an edit, which the last two
        // comparisons of this test check.
        box->showPopup();
        QStringList angeboten;
        for (int i = 0; i < box->count(); ++i)
            angeboten << box->itemText(i);
        box->hidePopup();
        QCOMPARE(angeboten, (QStringList { u"Alpha AG"_s, u"Mitte"_s, u"Zeta Invest"_s }));
        QCOMPARE(box->currentText(), u"Mitte"_s);
        QCOMPARE(f.abschl().state(), DatasetState::Browse);
    }

    // The close query: an empty new contract is discarded, a missing date keeps the window open.
    void schliessen_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QVariantMap>("werte");
        QTest::addColumn<bool>("geschlossen");
        QTest::addColumn<int>("vertraege");
        QTest::addColumn<QString>("meldung");
        // Both dates have to be cleared explicitly because a new contract arrives with them
        // filled. The product key is empty by itself, which makes all three empty.
        const QVariantMap leer { { u"Vertragsdatum"_s, QVariant() }, { u"Datum"_s, QVariant() } };
        for (const bool postgres : { false, true }) {
            const QByteArray e = postgres ? "postgres: " : "sqlite: ";
            // The columns are the window closed, the contracts left in the table and the message.
            // The three rows that stay open each lack exactly one value, so just one message can
            // be expected from them.
            QTest::newRow(e + "all three empty: discarded") << postgres << leer << true << 0 << QString();
            QTest::newRow(e + "a key without contract date stays open")
                << postgres
                << QVariantMap { { u"Vertragsdatum"_s, QVariant() }, { u"Produktschluessel"_s, u"071"_s } }
                << false << 0 << u"Vertragsdatum nicht eingetragen, bitte eingeben."_s;
            QTest::newRow(e + "no statistics date stays open")
                << postgres
                << QVariantMap { { u"Datum"_s, QVariant() }, { u"Produktschluessel"_s, u"071"_s } } << false
                << 0 << u"Statistikdatum nicht eingetragen, bitte eingeben."_s;
            QTest::newRow(e + "no product key stays open")
                << postgres << QVariantMap {} << false << 0
                << u"Produktschlüssel nicht ausgewählt, bitte eingeben."_s;
            QTest::newRow(e + "complete: saved")
                << postgres << QVariantMap { { u"Produktschluessel"_s, u"071"_s } } << true << 1 << QString();
        }
    }
    void schliessen()
    {
        QFETCH(bool, postgres);
        QFETCH(QVariantMap, werte);
        QFETCH(bool, geschlossen);
        QFETCH(int, vertraege);
        QFETCH(QString, meldung);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        Vertragsfenster f(postgres);
        f.neuerVertrag(werte);
        TEinzelabschluss fenster;
        fenster.show();
        fenster.close();
        QCOMPARE(fenster.isHidden(), geschlossen);
        // Compares the complete list of messages, so an additional one fails the test just as a
        // missing one does.
        QCOMPARE(f.meldungen.texts(), meldung.isEmpty() ? QStringList() : QStringList { meldung });
        if (!geschlossen) {
            // A refused close must leave the new contract in insert with nothing written.
            // Cancelling then drops it, which is why the rows that stay open expect 0 contracts in
            // the table.
            QCOMPARE(f.abschl().state(), DatasetState::Insert);
            // "Bearbeiten abbrechen" cancels, after which the window closes.
            fensterbefehl(fenster, u"Bearbeiten abbrechen"_s)->trigger();
            fenster.close();
            QVERIFY(fenster.isHidden());
        }
        QCOMPARE(f.modul.db().exec(u"SELECT COUNT(*) FROM abschl"_s).next(), true);
        QSqlQuery anzahl = f.modul.db().exec(u"SELECT COUNT(*) FROM abschl"_s);
        anzahl.next();
        QCOMPARE(anzahl.value(0).toInt(), vertraege);
    }

    // The order arithmetic through the window, stored on both engines.
    void wertpapierauftrag_data()
    {
        engineZeilen([](const QByteArray &e) {
            QTest::newRow(e + "*R, then rounded units") << (e.startsWith("postgres"));
        });
    }
    void wertpapierauftrag()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        Vertragsfenster f(postgres);
        f.gespeicherterVertrag({ { u"Produktschluessel"_s, u"W500"_s }, { u"Berechnungsformel"_s, 5030 } });
        TEinzelabschluss fenster;
        fenster.show();
        tippen(fenster, u"Ausgabeaufschlag"_s, u"5"_s);
        tippen(fenster, u"Kaufkurs"_s, u"50"_s);
        // Works out the gross price, 50 × 1.05 = 52.5, and the surcharge as a share of it, 2.5 /
        // 52.5 = 4.7619 percent. The button saves at once, so both values can be read from the
        // database.
        klicken(fenster, u"btnAufschlagNeu"_s);
        QCOMPARE(f.abschl().state(), DatasetState::Browse);
        QCOMPARE(f.gelesen(u"KursBrutto"_s).toDouble(), 52.5);
        // roundkfm() with -4 rounds to four decimals here, as the stored share 4.76190… has no
        // exact end.
        QCOMPARE(roundkfm(-4, f.gelesen(u"FondsBoni"_s).toDouble()), 4.7619);

        tippen(fenster, u"UmsatzEuro"_s, u"1000"_s);
        // Units come from the amount: 1000 / 52.5 = 19.04762, kept to five decimals.
        klicken(fenster, u"btnWertpapierRechnung2"_s);
        QCOMPARE(f.abschl().value(u"Stueck"_s).toDouble(), 19.04762);
        // Here the units are rounded to 19 whole ones and the amount follows from them: 19 × 52.5
        // = 997.5. Both are still unsaved until "Übernehmen" is triggered, so they are read from
        // the dataset first.
        klicken(fenster, u"btnWertpapierRechnung1"_s);
        QCOMPARE(f.abschl().value(u"Stueck"_s).toDouble(), 19.0);
        QCOMPARE(f.abschl().value(u"UmsatzEuro"_s).toDouble(), 997.5);
        fensterbefehl(fenster, u"Übernehmen"_s)->trigger();
        QCOMPARE(f.gelesen(u"UmsatzEuro"_s).toDouble(), 997.5);

        // Leaving the gross price works the net price back out.
        tippen(fenster, u"KursBrutto"_s, u"52,50"_s);
        // Taking the 5 percent surcharge off again gives 52.50 / 1.05 = 50.
        QCOMPARE(f.abschl().value(u"Kaufkurs"_s).toDouble(), 50.0);
        // A sale counts at the net price.
        fensterteil<QCheckBox>(fenster, u"checkVerkauf"_s)->click();
        // With the sale box ticked, 19 units count at 50 each and make 950, where the purchase
        // came to 997.5.
        klicken(fenster, u"btnWertpapierRechnung0"_s);
        QCOMPARE(f.abschl().value(u"UmsatzEuro"_s).toDouble(), 950.0);
        // An exchange rate of 0 stops with a message and changes nothing.
        tippen(fenster, u"Devisenkurs"_s, u"0"_s);
        klicken(fenster, u"btnWertpapierRechnung0"_s);
        QVERIFY(f.meldungen.contains(u"Der Devisenkurs ist 0"_s));
        // 950 is the result of the calculation before, so this shows that the refused one left the
        // amount as it was.
        QCOMPARE(f.abschl().value(u"UmsatzEuro"_s).toDouble(), 950.0);
        f.abschl().cancel();
    }

    // The WKN box: a match is taken over; no match keeps what was typed.
    void wknSuche_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("wkn");
        QTest::addColumn<bool>("gefunden");
        for (const bool postgres : { false, true }) {
            const QByteArray e = postgres ? "postgres: " : "sqlite: ";
            QTest::newRow(e + "a known WKN is taken over") << postgres << u"847450"_s << true;
            QTest::newRow(e + "an unknown WKN keeps the typed values") << postgres << u"999999"_s << false;
            // A WKN has six characters. With five the typed text is stored but nothing is looked
            // up, so unlike the unknown number it raises no message.
            QTest::newRow(e + "five characters start no search") << postgres << u"84745"_s << false;
        }
    }
    void wknSuche()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, wkn);
        QFETCH(bool, gefunden);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        Vertragsfenster f(postgres);
        // The contract starts with its own fund name and ISIN, so it can be seen whether a search
        // overwrites them. The 10 units let a match also work out an amount.
        f.gespeicherterVertrag({ { u"Produktschluessel"_s, u"W500"_s }, { u"Fonds"_s, u"Mein Fonds"_s },
            { u"ISIN"_s, u"XX0000000001"_s }, { u"Stueck"_s, 10.0 }, { u"Kursfaktor"_s, 1.0 } });
        TEinzelabschluss fenster;
        fenster.show();
        auto *box = fensterteil<QComboBox>(fenster, u"comboWKN"_s);
        box->setEditText(wkn);
        // setEditText() does not emit textEdited(), so it is sent by hand. The index -1 in
        // activated() names no list entry, which leaves the typed text as the only thing to search
        // by.
        emit box->lineEdit()->textEdited(wkn);
        emit box->activated(-1);
        Dataset &abschl = f.abschl();
        QCOMPARE(abschl.value(u"WKN"_s).toString(), wkn);
        QCOMPARE(abschl.value(u"Fonds"_s).toString(), gefunden ? u"DekaFonds CF"_s : u"Mein Fonds"_s);
        QCOMPARE(abschl.value(u"ISIN"_s).toString(), gefunden ? u"DE0008474503"_s : u"XX0000000001"_s);
        QCOMPARE(abschl.value(u"Kursfaktor"_s).toDouble(), 1.0);
        // A match runs through the whole calculation: price 50 and surcharge 5 from the securities
        // table give 52.5 gross, and 10 units make 525.
        if (gefunden) {
            QCOMPARE(abschl.value(u"Ausgabeaufschlag"_s).toDouble(), 5.0);
            QCOMPARE(abschl.value(u"Kaufkurs"_s).toDouble(), 50.0);
            QCOMPARE(abschl.value(u"KursBrutto"_s).toDouble(), 52.5);
            QCOMPARE(abschl.value(u"UmsatzEuro"_s).toDouble(), 525.0);
        }
        QCOMPARE(f.meldungen.texts().size(), wkn == u"999999"_s ? 1 : 0);
        abschl.cancel();
    }

    // The follow-up suggestion follows the term and is entered as a follow-up of the contact.
    void wiedervorlage_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("monate");
        QTest::addColumn<QDate>("datum");
        for (const bool postgres : { false, true }) {
            const QByteArray e = postgres ? "postgres: " : "sqlite: ";
            // 270 days after 10 March 2025 is 5 December 2025.
            QTest::newRow(e + "12 months: 270 days on") << postgres << u"12"_s << abschlusstag.addDays(270);
            QTest::newRow(e + "3 months: the contract date") << postgres << u"3"_s << abschlusstag;
        }
    }
    void wiedervorlage()
    {
        QFETCH(bool, postgres);
        QFETCH(QString, monate);
        QFETCH(QDate, datum);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        Vertragsfenster f(postgres);
        // The fixture does not open the follow-up table, so it is opened here ahead of the button
        // that enters a follow-up.
        f.modul.dm.tablewiedervorlagen->open();
        f.gespeicherterVertrag(
            { { u"Produktschluessel"_s, u"071"_s }, { u"Beschreibung"_s, u"Lebensversicherung"_s } });
        TEinzelabschluss fenster;
        fenster.show();
        tippen(fenster, u"Laufzeit"_s, monate);
        QCOMPARE(fenster.WVTerminVorschlag->date(), datum);
        // The term is typed in months and kept in years as well: 12 months give 1, 3 months give
        // 0.25.
        QCOMPARE(f.abschl().value(u"LaufzeitJahre"_s).toDouble(), monate.toDouble() / 12);
        klicken(fenster, u"btnWiedervorlage"_s);
        QCOMPARE(f.meldungen.texts(), QStringList { u"Wiedervorlage wurde angelegt."_s });
        QSqlQuery wv = f.modul.db().exec(u"SELECT Referenz, BeginnDatum, TerminNotiz FROM TermineNeu"_s);
        QVERIFY(wv.next());
        QCOMPARE(wv.value(0).toDouble(), 4711.0);
        // A plain query returns the date in the form the engine stores it; fromDb() turns both
        // forms into the same date and time.
        QCOMPARE(
            kalvero::db::fromDb(wv.value(1), kalvero::db::ColumnType::DateTime).toDateTime().date(), datum);
        QCOMPARE(wv.value(2).toString(),
            u"automatische Wiedervorlage aus Geschäftsabschluss Lebensversicherung"_s);
        f.abschl().cancel();
    }

    // Settlement and liability buttons post at once.
    void abrechnung_data()
    {
        engineZeilen([](const QByteArray &e) {
            QTest::newRow(e + "paid, liability from the contract date for five years")
                << (e.startsWith("postgres"));
        });
    }
    void abrechnung()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        Vertragsfenster f(postgres);
        // The contract date is a leap day and differs from the clock's day. That separates the two
        // sources: the print date must be today, 10 March 2025, while the liability must start on
        // 29 February 2024.
        f.gespeicherterVertrag({ { u"Produktschluessel"_s, u"K100"_s }, { u"ProvEuro"_s, 250.0 },
            { u"Vertragsdatum"_s, mitternacht(2024, 2, 29) } });
        TEinzelabschluss fenster;
        fenster.show();
        // The reply is queued before the click, because click() returns only after the button's
        // handlers have run.
        f.meldungen.answerNext(true);
        klicken(fenster, u"btnBezahlt"_s);
        QCOMPARE(f.gelesen(u"Abgerechnet"_s).toBool(), true);
        // The amount paid takes over the commission of 250, so the difference is 250 − 250 = 0.
        QCOMPARE(f.gelesen(u"ProvGebEuro"_s).toDouble(), 250.0);
        QCOMPARE(f.gelesen(u"DifferenzEUR"_s).toDouble(), 0.0);
        QCOMPARE(f.abschl().value(u"druckdatum"_s).toDateTime().date(), abschlusstag);
        QVERIFY(f.meldungen.contains(u"Geschäft wurde ausgezeichnet"_s));

        klicken(fenster, u"btnHaftungStornohaftungVON"_s);
        klicken(fenster, u"btnFuenfJahre"_s);
        QCOMPARE(f.abschl().state(), DatasetState::Browse);
        QCOMPARE(f.abschl().value(u"StornohaftungVON"_s).toDateTime().date(), QDate(2024, 2, 29));
        // Five years after 29 February 2024 there is no such day, so the liability ends on 28
        // February 2029.
        QCOMPARE(f.abschl().value(u"StornohaftungBIS"_s).toDateTime().date(), QDate(2029, 2, 28));
    }

    // A new contract opens the window from the data module; closing it saves the contract.
    void neuerVertragOeffnetFenster_data()
    {
        engineZeilen(
            [](const QByteArray &e) { QTest::newRow(e + "opened and saved") << (e.startsWith("postgres")); });
    }
    void neuerVertragOeffnetFenster()
    {
        QFETCH(bool, postgres);
        if (postgres)
            KALVERO_REQUIRE_POSTGRES();
        Vertragsfenster f(postgres);
        // Has to run before append(), since it connects the data module to the window. The guard
        // below undoes it even when a comparison fails and leaves the test early, and it runs
        // before the fixture it refers to is destroyed.
        einzelabschlussVerdrahten({});
        const auto aufraeumen = qScopeGuard([&] {
            fensterregister().entfernen(u"TEinzelabschluss"_s);
            f.modul.dm.einzelabschlussZeigen = nullptr;
        });
        QDate vorschlag;
        // append() does not return while the window is open, so the user's part is scheduled
        // beforehand. The shot fires in the event loop of the modal window, picks a product so
        // that the closing checks pass, and closes it.
        QTimer::singleShot(0, [&] {
            auto *fenster = qobject_cast<TEinzelabschluss *>(QApplication::activeModalWidget());
            QVERIFY(fenster);
            vorschlag = fenster->WVTerminVorschlag->date();
            auto *auswahl = fensterteil<QComboBox>(*fenster, u"comboProduktschluessel"_s);
            const int index = auswahl->findData(QStringList { u"DB"_s, u"071"_s });
            auswahl->setCurrentIndex(index);
            emit auswahl->activated(index);
            fenster->close();
        });
        f.abschl().append();
        // No term has been entered at that moment, so the suggested follow-up is the contract date
        // itself.
        QCOMPARE(vorschlag, abschlusstag);
        QCOMPARE(f.abschl().state(), DatasetState::Browse);
        QCOMPARE(f.gelesen(u"Produktschluessel"_s).toString(), u"071"_s);
        QCOMPARE(f.gelesen(u"Referenz"_s).toDouble(), 4711.0);
        QVERIFY(fensterregister().vorhanden(u"TEinzelabschluss"_s));
    }

    // The portfolio entry waits disabled until the position editor is there; then it checks the
    // order and hands the new position to the editor.
    void depotkauf()
    {
        Vertragsfenster f(false);
        f.gespeicherterVertrag({ { u"Produktschluessel"_s, u"W500"_s }, { u"WKN"_s, u"847450"_s },
            { u"Fonds"_s, u"DekaFonds CF"_s }, { u"Stueck"_s, QVariant() } });
        TEinzelabschluss fenster;
        fenster.show();
        QAction *kauf = fensterbefehl(fenster, u"Kauf im Depot des Kunden eintragen"_s);
        // The command depends on the register entry of the editor. It is disabled with an
        // explaining tooltip now and must become usable as soon as the entry exists, without the
        // window being built again.
        QVERIFY(!kauf->isEnabled());
        QCOMPARE(kauf->toolTip(), nichtVerfuegbarText());

        QVariantMap position;
        fensterregister().registrieren(u"TDepotEinzelwert"_s, [&](QWidget *besitzer) {
            Dataset &depot = *DM2->tabledepbew;
            for (const QString &feld :
                { u"Referenz"_s, u"WKN"_s, u"Bezeichnung"_s, u"Anzahl"_s, u"Kaufkurs"_s })
                position.insert(feld, depot.value(feld));
            return new QDialog(besitzer);
        });
        const auto aufraeumen = qScopeGuard([] { fensterregister().entfernen(u"TDepotEinzelwert"_s); });
        QVERIFY(kauf->isEnabled());
        // Set once for both attempts. The first is refused and opens no dialog, so the shot stays
        // pending until the second one runs its modal loop, where it closes the editor. Processing
        // events in between would use it up, and the second dialog would stay open.
        QTimer::singleShot(0, [] {
            if (QWidget *editor = QApplication::activeModalWidget())
                editor->close();
        });
        kauf->trigger();
        QCOMPARE(f.meldungen.texts(),
            QStringList { u"Es wurde keine Anzahl eingetragen, Aktion wird abgebrochen."_s });
        QVERIFY(position.isEmpty());

        tippen(fenster, u"Stueck"_s, u"10"_s);
        tippen(fenster, u"KursBrutto"_s, u"52,5"_s);
        kauf->trigger();
        QCOMPARE(position.value(u"Referenz"_s).toDouble(), 4711.0);
        QCOMPARE(position.value(u"WKN"_s).toString(), u"847450"_s);
        QCOMPARE(position.value(u"Bezeichnung"_s).toString(), u"DekaFonds CF"_s);
        QCOMPARE(position.value(u"Anzahl"_s).toDouble(), 10.0);
        // The position takes the gross price of 52.5 as its purchase price; the test enters no net
        // price.
        QCOMPARE(position.value(u"Kaufkurs"_s).toDouble(), 52.5);
        // The editor left the position unsaved: it is not kept.
        QCOMPARE(DM2->tabledepbew->state(), DatasetState::Browse);
        // pw() holds program-wide values that outlive this test, so a flag left on would reach the
        // tests after it.
        QVERIFY(!pw().duplizierenaktiv);
        f.abschl().cancel();
    }

    // The customer-area page gets the contract's ISIN as a query value.
    void kundenbereich()
    {
        Vertragsfenster f(false);
        kalvero::InstallationSettings(pw().programmpfad)
            .setValue(u"HostKundenbereich"_s, u"https://kunden.example.org"_s);
        QString geoeffnet;
        // Replaces the opening of a browser and keeps the address instead. The hook is
        // program-wide and writes into a local variable, so the guard must clear it before the
        // test ends, on an early exit too.
        seams().browserOeffnen = [&](const QString &adresse) { geoeffnet = adresse; };
        const auto aufraeumen = qScopeGuard([] { seams().browserOeffnen = nullptr; });
        f.gespeicherterVertrag({ { u"Produktschluessel"_s, u"W500"_s }, { u"ISIN"_s, u"DE0008474503"_s } });
        TEinzelabschluss fenster;
        fenster.show();
        klicken(fenster, u"btnWertpapieraenderung"_s);
        QCOMPARE(geoeffnet,
            u"https://kunden.example.org/KalveroKundenbereich/Default.aspx?awpo=1&EinzelISIN=DE0008474503"_s);
    }

    // The preview of a contract report marks the contract settled on that moment; a name that
    // holds a path or one without a template marks nothing.
    void berichtMarkiert_data()
    {
        QTest::addColumn<QString>("bericht");
        QTest::addColumn<bool>("markiert");
        // Only this name gets a template copied into the program folder by the test, so the other
        // two rows differ from it by the path and by the missing file.
        QTest::newRow("preview of a report that exists") << u"Provisionsabrechnung"_s << true;
        QTest::newRow("a name with a path is refused") << u"../Provisionsabrechnung"_s << false;
        QTest::newRow("a report without template") << u"MeineAbrechnung"_s << false;
    }
    void berichtMarkiert()
    {
        QFETCH(QString, bericht);
        QFETCH(bool, markiert);
        Vertragsfenster f(false);
        // Points the program at an empty folder of its own, so no other template can be found
        // there. The slash at the end is needed because file names are appended directly to
        // programmpfad.
        setzeProgrammpfade(pw(), kalvero::test::freshDir(u"berichtsprogramm"_s) + u'/');
        QVERIFY(QFile::copy(u":/berichte/A4_hoch.kbr"_s, pw().programmpfad + u"Provisionsabrechnung.kbr"_s));
        TGF gf(pw().programmpfad);
        // The global pointer refers to a local object. The guard is declared after that object and
        // therefore resets the pointer before it is destroyed.
        GF = &gf;
        const auto aufraeumen = qScopeGuard([] { GF = nullptr; });
        f.gespeicherterVertrag({ { u"Produktschluessel"_s, u"K100"_s } });
        TEinzelabschluss fenster;
        fenster.show();
        fensterteil<QComboBox>(fenster, u"comboBerichte"_s)->setEditText(bericht);
        // The preview is modal, so closing it is scheduled first. For the two refused names no
        // preview is there to close, which the null check allows for.
        QTimer::singleShot(0, [] {
            if (QWidget *vorschau = QApplication::activeModalWidget())
                vorschau->close();
        });
        fensterbefehl(fenster, u"Berichtsvorschau öffnen"_s)->trigger();
        QCOMPARE(f.gelesen(u"Abgerechnet"_s).toBool(), markiert);
        QCOMPARE(f.gelesen(u"druckdatum"_s).isNull(), !markiert);
        // Compares the full moment, 10 March 2025 at 9:30 on the fixed clock, and not just the
        // day.
        if (markiert)
            QCOMPARE(kalvero::db::fromDb(f.gelesen(u"druckdatum"_s), kalvero::db::ColumnType::DateTime)
                         .toDateTime(),
                QDateTime(abschlusstag, QTime(9, 30)));
    }

    // "per Email verschicken" with the built-in mail window: the report's PDF, the contact and the
    // report name go into a new mail editor.
    void berichtMailen()
    {
        Vertragsfenster f(false);
        f.modul.db().exec(u"UPDATE sysdat SET MailPerOstrel = TRUE"_s);
        // The setting was changed by SQL behind the open dataset and counts only after this
        // refresh.
        f.modul.dm.tablesysdat->refresh();
        setzeProgrammpfade(pw(), kalvero::test::freshDir(u"mailprogramm"_s) + u'/');
        QVERIFY(QFile::copy(u":/berichte/A4_hoch.kbr"_s, pw().programmpfad + u"Provisionsabrechnung.kbr"_s));
        TGF gf(pw().programmpfad);
        GF = &gf;
        const auto aufraeumen = qScopeGuard([&] { GF = nullptr; });
        f.gespeicherterVertrag({ { u"Produktschluessel"_s, u"K100"_s } });
        TEinzelabschluss fenster;
        QStringList mail;
        // Takes the place of the mail editor and records what it would be given. Returning true
        // reports that the mail window was opened, and the hook must be set before the command is
        // triggered.
        fenster.maileditor = [&](const QString &referenz, const QString &betreff, const QString &datei,
                                 const QString &anzeigename) {
            mail = { referenz, betreff, datei, anzeigename };
            return true;
        };
        fenster.show();
        fensterbefehl(fenster, u"per Email verschicken"_s)->trigger();
        // Checked first because at() must not be called beyond the end of the list, which would
        // still be empty if the hook had not been called.
        QCOMPARE(mail.size(), 4);
        QCOMPARE(mail.at(0), u"4711"_s);
        QCOMPARE(mail.at(1), u"Provisionsabrechnung"_s);
        // The PDF must still exist after the command has returned, as a mail editor would go on to
        // read it from this path.
        QVERIFY(QFileInfo(mail.at(2)).isFile());
        QCOMPARE(mail.at(3), u"Provisionsabrechnung.pdf"_s);
        // Mailing marks nothing.
        QCOMPARE(f.gelesen(u"Abgerechnet"_s).toBool(), false);
    }

    // Choosing a currency takes its rate over; the support link names the subject.
    void deviseUndSupport()
    {
        Vertragsfenster f(false);
        f.modul.db().exec(u"INSERT INTO Devisen (DWKN, Devise, Kurs) VALUES ('USD', 'US-Dollar', 1.085)"_s);
        kalvero::InstallationSettings(pw().programmpfad)
            .setValue(u"SupportEmail"_s, u"support@example.org"_s);
        QString geoeffnet;
        seams().browserOeffnen = [&](const QString &adresse) { geoeffnet = adresse; };
        const auto aufraeumen = qScopeGuard([] { seams().browserOeffnen = nullptr; });
        f.gespeicherterVertrag({ { u"Produktschluessel"_s, u"W500"_s } });
        TEinzelabschluss fenster;
        fenster.show();
        auto *devise = fensterteil<QComboBox>(fenster, u"comboDevise"_s);
        // Besides the seeded dollar the box holds one more entry in front of it, so the dollar
        // sits at index 1.
        QCOMPARE(devise->count(), 2);
        devise->setCurrentIndex(1);
        emit devise->activated(1);
        // Unlike the settlement buttons, choosing a currency does not save: the contract stays in
        // edit and is cancelled here.
        QCOMPARE(f.abschl().state(), DatasetState::Edit);
        QCOMPARE(f.abschl().value(u"Devisenkurs"_s).toDouble(), 1.085);
        f.abschl().cancel();

        klicken(fenster, u"btnProduktschluesselMelden"_s);
        // In the link the "ü" is written as its two UTF-8 bytes, %C3%BC, and the space as %20.
        QCOMPARE(geoeffnet, u"mailto:support@example.org?subject=Produktschl%C3%BCssel%20melden"_s);
    }

    // A filled contract on each tab, as PNG files for a look.
    void bildschirmfotos()
    {
        Vertragsfenster f(false);
        f.gespeicherterVertrag({ { u"Produktschluessel"_s, u"W500"_s }, { u"Institut"_s, u"DB"_s },
            { u"Beschreibung"_s, u"Fondssparen"_s }, { u"PGText"_s, u"Gruppe"_s },
            { u"Berechnungsformel"_s, 5030 }, { u"UmsatzEuro"_s, 997.5 }, { u"ProvEuro"_s, 24.94 },
            { u"WKN"_s, u"847450"_s }, { u"Fonds"_s, u"DekaFonds CF"_s }, { u"ISIN"_s, u"DE0008474503"_s },
            { u"Ausgabeaufschlag"_s, 5.0 }, { u"Kaufkurs"_s, 50.0 }, { u"KursBrutto"_s, 52.5 },
            { u"Stueck"_s, 19.0 }, { u"Kauf"_s, true }, { u"Laufzeit"_s, 120.0 },
            { u"LaufzeitJahre"_s, 10.0 }, { u"Zahlungsweise"_s, u"monatlich"_s }, { u"RateEUR"_s, 100.0 },
            { u"Aktenzeichen"_s, u"AZ 17/25"_s }, { u"FG"_s, u"F"_s } });
        TEinzelabschluss fenster;
        // A fixed size set before the window is shown keeps the pictures comparable from run to
        // run.
        fenster.resize(1400, 900);
        fenster.show();
        // The environment variable chooses where the pictures go; without it they land in a fresh
        // test folder. mkpath() creates the folder when needed, since saving an image does not.
        QString ordner = qEnvironmentVariable("KALVERO_SCREENSHOT_DIR");
        if (ordner.isEmpty())
            ordner = kalvero::test::freshDir(u"bildschirmfotos"_s);
        QDir().mkpath(ordner);
        auto *seiten = fensterteil<QTabWidget>(fenster, u"AdvPageControl1"_s);
        for (int seite = 0; seite < seiten->count(); ++seite) {
            seiten->setCurrentIndex(seite);
            const QImage bild = fenster.grab().toImage();
            QVERIFY(!bild.isNull());
            QVERIFY(bild.save(u"%1/einzelabschluss_%2.png"_s.arg(ordner).arg(seite)));
        }
        QCOMPARE(fensterteil<QLineEdit>(fenster, u"editFonds"_s)->text(), u"DekaFonds CF"_s);
        // The contract was given "F" in FG, which the window shows as a ticked box.
        QCOMPARE(fensterteil<QCheckBox>(fenster, u"checkFrischesGeld"_s)->checkState(), Qt::Checked);
    }
};

// Supplies main() with a QApplication, which the widgets need. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestEinzelabschluss)
#include "tst_einzelabschluss.moc"
