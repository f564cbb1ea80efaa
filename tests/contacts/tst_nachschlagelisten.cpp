/*
 * Opens each lookup-list dialog and the contact-group window on a fresh main database and checks
 * columns, saving, default values and grouping, with a data row per engine. Listenumgebung
 * supplies the database, the global data module and the shared routines that the dialogs reach
 * through DM2 and GF, and it records messages instead of showing them. A test builds this
 * environment first and its dialogs after it, so the dialogs are destroyed while their data module
 * still exists. Results are then read both from the dialog's dataset and straight from the tables.
 */
#include "../core/hauptdatenbank.h"
#include "contacts/kontaktverbund.h"
#include "contacts/nachschlagelisten.h"
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "platform/db/dataset.h"
#include "platform/db/datasetmodel.h"

#include <QHeaderView>
#include <QTableView>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::DatasetState;

namespace {

// Sets up the global state the dialogs need and takes it down again. Two of these must not
// overlap, since both would write the same globals pw(), DM2 and GF.
class Listenumgebung
{
public:
    // The order matters: pw() is emptied before the paths are filled in, and TGF takes its path
    // from pw().programmpfad, so it can only be built after setzeProgrammpfade().
    explicit Listenumgebung(bool postgres)
    {
        db = neueHauptdatenbank(postgres);
        pw() = Programmwerte {};
        setzeProgrammpfade(pw(), kalvero::test::homeDir());
        m_dm = std::make_unique<TDM2>();
        DM2 = m_dm.get();
        m_dm->setzeHauptverbindung(db);
        m_gf = std::make_unique<TGF>(pw().programmpfad);
        GF = m_gf.get();
    }

    // Takes down in reverse order. Each global is cleared before its object is destroyed, so that
    // DM2 and GF never point at a destroyed object.
    ~Listenumgebung()
    {
        GF = nullptr;
        m_gf.reset();
        DM2 = nullptr;
        m_dm.reset();
    }

    std::shared_ptr<kalvero::db::Connection> db;
    RecordingMessageSink meldungen;

private:
    // Declared after meldungen, which it refers to. Members are built in order of declaration and
    // destroyed in reverse, so the sink outlives its registration.
    ScopedMessageSink m_aktiv { meldungen };
    std::unique_ptr<TDM2> m_dm;
    std::unique_ptr<TGF> m_gf;
};

// The names of the columns that are not hidden, in the model's order. The grid must carry a
// DatasetModel, because the cast is unchecked.
QStringList sichtbareSpalten(const QTableView &gitter)
{
    QStringList felder;
    const auto *modell = static_cast<const kalvero::db::DatasetModel *>(gitter.model());
    for (int spalte = 0; spalte < modell->columnCount(); ++spalte)
        if (!gitter.horizontalHeader()->isSectionHidden(spalte))
            felder << modell->fieldAt(spalte)->name();
    return felder;
}

} // namespace

class TestNachschlagelisten : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void neunListen_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("klasse");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("tabelle");
        QTest::addColumn<QStringList>("spalten");
        QTest::addColumn<QString>("textspalte"); // typed into a new row
        QTest::addColumn<bool>("geteilt"); // the data module's dataset
        const QList<std::tuple<const char *, QString, QString, QStringList, QString, bool>> listen {
            { "TKundengruppen", u"Kundengruppen"_s, u"KDGROUP"_s, { u"Kundengruppe"_s }, u"Kundengruppe"_s,
                true },
            { "TFilialen", u"Filialen"_s, u"Filialen"_s, { u"Filiale"_s, u"StellenNummer"_s }, u"Filiale"_s,
                true },
            { "TBetreuer", u"Betreuer"_s, u"betreuer"_s,
                { u"Name"_s, u"Telefon"_s, u"BetreuerEmail"_s, u"Notiz"_s }, u"Name"_s, true },
            { "TKontaktvon", u"Kontaktgeber (Kontakt erhalten von)"_s, u"kontaktvon"_s,
                { u"KontaktVon"_s, u"Notiz"_s }, u"KontaktVon"_s, true },
            { "TKontaktarten", u"Kontaktarten"_s, u"Kontaktarten"_s,
                { u"Kontaktart"_s, u"GBeginn"_s, u"GEnde"_s }, u"Kontaktart"_s, true },
            { "TSuchmerkmale", u"Suchmerkmale"_s, u"suchmerk"_s, { u"Suchmerkmale"_s }, u"Suchmerkmale"_s,
                false },
            { "TWohnstatus", u"Wohnstatus"_s, u"wohnst"_s, { u"Wohnstatus"_s }, u"Wohnstatus"_s, true },
            { "TKundenklassen", u"Kundenklassen"_s, u"Kundenklassen"_s,
                { u"KundenklasseText"_s, u"KundenklasseFarbe"_s }, u"KundenklasseText"_s, true },
            { "TLeistungsarten", u"Leistungsarten"_s, u"leistungsart"_s,
                { u"Key"_s, u"Leistungsart"_s, u"benutzen"_s }, u"Key"_s, true },
        };
        // Nine lists on two engines give 18 rows. The tag names engine and class, so a failure can
        // be run alone.
        for (const bool postgres : { false, true })
            for (const auto &[klasse, caption, tabelle, spalten, textspalte, geteilt] : listen)
                QTest::addRow("%s: %s", postgres ? "postgres" : "sqlite", klasse)
                    << postgres << QString::fromLatin1(klasse) << caption << tabelle << spalten << textspalte
                    << geteilt;
    }

    // Every dialog shows its columns and saves a row left in edit when it closes.
    void neunListen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, klasse);
        QFETCH(QString, caption);
        QFETCH(QString, tabelle);
        QFETCH(QStringList, spalten);
        QFETCH(QString, textspalte);
        QFETCH(bool, geteilt);
        Listenumgebung u(postgres);
        const Nachschlageliste *liste = nachschlageliste(klasse);
        QVERIFY(liste);
        TNachschlageliste dialog(*liste, u.db);
        QCOMPARE(dialog.windowTitle(), caption);
        // Compares addresses, not contents: a shared list must work on the very dataset of the
        // data module, while TSuchmerkmale, the one row with false, must bring its own.
        QCOMPARE(&dialog.daten() == DM2->dataset(liste->dataset), geteilt);
        dialog.show();
        QVERIFY(dialog.daten().active());
        QCOMPARE(sichtbareSpalten(dialog.wwDBGrid1()), spalten);
        // Eight of the nine dialogs must be at least 800 wide, and TBetreuer must stay below that.
        // Comparing two bools checks both directions in one line.
        QCOMPARE(dialog.minimumWidth() >= 800, klasse != u"TBetreuer"_s);

        // Counted beforehand because the check is relative: it holds whether or not the new
        // database already has rows in this table.
        const int vorher = u.db->scalar(u"SELECT COUNT(*) FROM %1"_s.arg(tabelle)).toInt();
        dialog.daten().append();
        dialog.daten().setValue(textspalte, u"N1"_s);
        if (klasse == u"TFilialen"_s) // part of the key
            dialog.daten().setValue(u"StellenNummer"_s, 7);
        // No post() comes before this. The row is still in insert state, so the count can rise by
        // one only if accept() saves it.
        dialog.accept();
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(u.db->scalar(u"SELECT COUNT(*) FROM %1"_s.arg(tabelle)).toInt(), vorher + 1);
        // A shared dataset stays open for its other users after the dialog closes, whereas the
        // dialog's own one is closed.
        QCOMPARE(dialog.daten().active(), geteilt);
    }

    void neueZeilenVorbelegt_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // A new contact kind shows 01:00 and 02:00; a new class is black and painted black.
    void neueZeilenVorbelegt()
    {
        KALVERO_ENGINE_ROW();
        Listenumgebung u(postgres);
        TNachschlageliste arten(*nachschlageliste(u"TKontaktarten"_s), u.db);
        arten.show();
        // Inserts through the toolbar's action, the way a user does.
        arten.leiste().aktion(Datensatzknopf::Einfuegen)->trigger();
        QCOMPARE(arten.daten().field(u"GBeginn"_s).displayText(), u"01:00"_s);
        QCOMPARE(arten.daten().field(u"GEnde"_s).displayText(), u"02:00"_s);
        // Drops the prefilled row, so that nothing is left in edit when this dialog goes.
        arten.daten().cancel();

        TNachschlageliste klassen(*nachschlageliste(u"TKundenklassen"_s), u.db);
        // A fixed size before showing, because the colour is read from painted pixels further
        // down: a cell outside the viewport would have none.
        klassen.resize(900, 600);
        klassen.show();
        klassen.leiste().aktion(Datensatzknopf::Einfuegen)->trigger();
        QCOMPARE(klassen.daten().value(u"KundenklasseFarbe"_s).toInt(), 0);
        klassen.daten().setValue(u"KundenklasseText"_s, u"A"_s);
        klassen.daten().post();
        QTableView &gitter = klassen.wwDBGrid1();
        const auto *modell = static_cast<const kalvero::db::DatasetModel *>(gitter.model());
        const QRect zelle = gitter.visualRect(modell->index(0, modell->columnOf(u"KundenklasseFarbe"_s)));
        // Three pixels are cut off on each side to keep grid lines and frames out of the picture.
        // The centre pixel then shows the cell's own background.
        const QImage bild = gitter.viewport()->grab(zelle.adjusted(3, 3, -3, -3)).toImage();
        QCOMPARE(bild.pixelColor(bild.width() / 2, bild.height() / 2), QColor(Qt::black));
    }

    void kontaktverbund_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Three members and one "[-]" give one group of three in name order; empty is no group.
    void kontaktverbund()
    {
        KALVERO_ENGINE_ROW();
        Listenumgebung u(postgres);
        // The keys run against the expected name order: by key the members would be Anna, Bernd,
        // Anke. NULL and the empty string are both present, so neither may form a group.
        u.db->exec(
            u"INSERT INTO stamm (Referenz, Nachname, Vorname, Kontaktverbund) VALUES"
            u" (1, 'Zander', 'Anna', 'Familie Z'), (2, 'Albers', 'Bernd', 'Familie Z'),"
            u" (3, 'Albers', 'Anke', 'Familie Z'), (4, 'Müller', 'Carl', '[-]'), (5, 'Otto', 'Olga', NULL),"
            u" (6, 'Paul', 'Pia', '')"_s);
        TKontaktVerbund fenster(u.db);
        fenster.show();
        auto &gruppen = fenster.queryVerbund();
        QCOMPARE(gruppen.recordCount(), 1);
        QCOMPARE(gruppen.value(u"Kontaktverbund"_s).toString(), u"Familie Z"_s);
        QStringList mitglieder;
        auto &details = fenster.queryDetails();
        // Surname decides first and then the first name: the two Albers come as Anke (3) before
        // Bernd (2), followed by Anna Zander (1).
        for (details.first(); !details.eof(); details.next())
            mitglieder << details.value(u"Vorname"_s).toString() + u' '
                    + details.value(u"Nachname"_s).toString();
        QCOMPARE(mitglieder, QStringList({ u"Anke Albers"_s, u"Bernd Albers"_s, u"Anna Zander"_s }));
        // The index counts from 0, so 2 is the third member, Anna Zander, whose key 1 must arrive
        // in pw() as text. The loop above left the detail dataset at its end.
        fenster.mitgliedOeffnen(2);
        QCOMPARE(pw().aktuelleReferenz, u"1"_s);
        QVERIFY2(u.meldungen.entries().isEmpty(), qPrintable(u.meldungen.texts().join(u'\n')));
    }
};

// The Q_OBJECT class is defined in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(TestNachschlagelisten)
#include "tst_nachschlagelisten.moc"
