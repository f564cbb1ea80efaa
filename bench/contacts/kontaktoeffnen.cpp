// Opening a contact in the contact window with all its lists, on a main database with 100 000
// contacts that each have follow-ups, activities, a contract, a letter and a call (every tenth
// an invoice, every fifth a sent mail): belegholen on the tab "Kunden-Info" and on each tab
// that loads lists of its own, one navigator click, tab switches and a lookup box of 5 000
// customer groups.
//   bench_kontaktoeffnen [contacts] [runs] [--bild file.png]
//   (PostgreSQL too when KALVERO_TEST_PGHOST is set; --bild grabs the window with a filled
//   contact, its lists, its portfolio tab and the note editor on SQLite and measures nothing)
#include "benchdb.h"
#include "contacts/kontakte.h"
#include "contacts/notizeditor.h"
#include "core/common/gf.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "messung.h"
#include "platform/db/dataset.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFocusEvent>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

using kalvero::bench::median;

double hoechstwert(const QList<double> &werte)
{
    return *std::max_element(werte.cbegin(), werte.cend());
}

// The detail rows, written by the database itself from the contacts.
void detailsAnlegen(db::Connection &db)
{
    const QString guid = db.pick(u"'{' || upper(hex(randomblob(16))) || '}'"_s,
        u"'{' || upper(CAST(gen_random_uuid() AS varchar)) || '}'"_s);
    const QString schluesseltext = db.pick(
        u"CAST(CAST(Referenz AS INTEGER) AS TEXT)"_s, u"CAST(CAST(Referenz AS bigint) AS varchar)"_s);
    const QVariantMap tag { { u"d"_s, QDateTime(QDate(2024, 3, 5), QTime(9, 0)) } };
    db.transaction([&] {
        for (int art : { 1, 2, 2 })
            db.exec(u"INSERT INTO TermineNeu (UID, Referenz, TerminArt, Beginn, Ende, Betreff) "
                    "SELECT %1, Referenz, %2, :d, :d, 'Gespräch' FROM stamm"_s.arg(guid)
                        .arg(art),
                tag);
        db.exec(u"INSERT INTO abschl (Referenz, Datum) SELECT Referenz, :d FROM stamm"_s, tag);
        db.exec(
            u"INSERT INTO leistungen (Referenz, %1, Leistungsart) SELECT Referenz, 'K1', 'Konto' FROM stamm"_s
                .arg(db.quoteIdentifier(u"Key"_s)));
        db.exec(
            u"INSERT INTO depot (Referenz, DepotName, WKN, Kaufdatum) SELECT Referenz, 'Depot', '840400', :d "
            "FROM stamm"_s,
            tag);
        db.exec(u"INSERT INTO Letter (Referenz) SELECT Referenz FROM stamm"_s);
        db.exec(
            u"INSERT INTO AnrufProtokoll (ID, Kundennummer, DatumUhrzeit) SELECT %1, %2, :d FROM stamm"_s.arg(
                guid, schluesseltext),
            tag);
        db.exec(u"INSERT INTO Rechnung (Nummerkomplett, Kundennummer, Nettosumme) "
                "SELECT 'R' || %1, Referenz, 100 FROM stamm WHERE CAST(Referenz AS INTEGER) % 10 = 0"_s.arg(
                    schluesseltext));
        db.exec(u"INSERT INTO Email (Kundennummer, gesendetUhrzeit) SELECT %1, :d FROM stamm "
                "WHERE CAST(Referenz AS INTEGER) % 5 = 0"_s.arg(schluesseltext),
            tag);
        db.exec(u"INSERT INTO Mailings (Referenz, Datum, Bezeichnung) SELECT Referenz, :d, 'Info' FROM stamm "
                "WHERE CAST(Referenz AS INTEGER) % 5 = 0"_s,
            tag);
    });
    for (const QString &tabelle : { u"stamm"_s, u"TermineNeu"_s, u"abschl"_s, u"Rechnung"_s })
        db.exec(db.pick(u"ANALYZE %1"_s, u"ANALYZE %1"_s).arg(tabelle));
}

// The program objects around one contact window.
struct Programm
{
    explicit Programm(const std::shared_ptr<db::Connection> &verbindung, const QString &ordner)
    {
        pw() = Programmwerte {};
        setzeProgrammpfade(pw(), ordner);
        pw().archivpfad = ordner + u"archive/"_s;
        QDir().mkpath(pw().archivpfad);
        dm = std::make_unique<TDM2>();
        DM2 = dm.get();
        dm->setzeHauptverbindung(verbindung);
        gf = std::make_unique<TGF>(pw().programmpfad);
        GF = gf.get();
        fenster = std::make_unique<TKontakte>();
        fenster->resize(1400, 900);
        fenster->show();
    }
    ~Programm()
    {
        fenster.reset();
        GF = nullptr;
        gf.reset();
        DM2 = nullptr;
        dm.reset();
    }
    std::unique_ptr<TDM2> dm;
    std::unique_ptr<TGF> gf;
    std::unique_ptr<TKontakte> fenster;
};

double laden(TKontakte &fenster, int referenz)
{
    QElapsedTimer uhr;
    uhr.start();
    pw().aktuelleReferenz = QString::number(referenz);
    fenster.belegholen();
    return uhr.nsecsElapsed() / 1e6;
}

void messen(db::Dialect dialect, const QString &engine, int kontakte, int laeufe, const QString &ordner)
{
    auto verbindung = bench::freshDatabase(dialect, u"bench_kontaktoeffnen_%1"_s.arg(kontakte));
    schema::createMainDatabase(*verbindung);
    bench::generateContacts(*verbindung, kontakte);
    detailsAnlegen(*verbindung);

    Programm programm(verbindung, ordner);
    TKontakte &fenster = *programm.fenster;
    QRandomGenerator zufall(4711);
    QTextStream out(stdout);
    out << engine << ", " << kontakte << " contacts, " << laeufe << " loads each (median / max):\n";
    for (int reiter : { 0, 5, 6, 7, 8 }) {
        fenster.AdvOfficePager1->setCurrentIndex(reiter);
        laden(fenster, 1); // warm-up: statements prepared, pages cached
        QList<double> zeiten;
        for (int i = 0; i < laeufe; ++i)
            zeiten << laden(fenster, int(zufall.bounded(kontakte)) + 1);
        out << "  belegholen on tab " << fenster.AdvOfficePager1->tabText(reiter) << ": " << median(zeiten)
            << " / " << hoechstwert(zeiten) << " ms\n";
    }
    fenster.AdvOfficePager1->setCurrentIndex(0);
    // The first click after a contact was opened from elsewhere first puts the navigator on
    // it (its place in name order is counted); the following clicks just move on.
    QList<double> ersteKlicks, weitereKlicks;
    const auto klick = [&fenster] {
        QElapsedTimer uhr;
        uhr.start();
        fenster.actNaechster->trigger();
        return uhr.nsecsElapsed() / 1e6;
    };
    for (int i = 0; i < laeufe; ++i) {
        laden(fenster, int(zufall.bounded(kontakte)) + 1);
        ersteKlicks << klick();
        weitereKlicks << klick();
    }
    out << "  navigator click after opening a contact elsewhere: " << median(ersteKlicks) << " / "
        << hoechstwert(ersteKlicks) << " ms\n";
    out << "  navigator click after a navigator click: " << median(weitereKlicks) << " / "
        << hoechstwert(weitereKlicks) << " ms\n";

    // Switching tabs on the shown contact: every switch saves a pending edit and reloads the
    // lists (with the footers of activities and contracts).
    QList<double> wechsel;
    for (int i = 0; i < laeufe; ++i) {
        laden(fenster, int(zufall.bounded(kontakte)) + 1);
        for (int reiter : { 2, 0, 1, 0 }) {
            QElapsedTimer uhr;
            uhr.start();
            fenster.AdvOfficePager1->setCurrentIndex(reiter);
            wechsel << uhr.nsecsElapsed() / 1e6;
        }
    }
    out << "  tab switch (Kunden-Info, Abschlüsse, Stammdaten): " << median(wechsel) << " / "
        << hoechstwert(wechsel) << " ms\n";

    // A lookup box with 5 000 customer groups: entering it after its list changed reads the
    // list into the box, then its list opens; entering it again only opens the list.
    verbindung->transaction([&] {
        for (int i = 0; i < 5000; ++i)
            verbindung->exec(u"INSERT INTO KDGROUP (Kundengruppe) VALUES (:g)"_s,
                { { u"g"_s, u"Gruppe %1"_s.arg(i, 5, 10, QLatin1Char('0')) } });
    });
    DM2->tableKDGroup->close();
    fenster.AdvOfficePager1->setCurrentIndex(1);
    auto *box = fenster.findChild<QComboBox *>(u"edtKDGROUP"_s);
    QList<double> fuellen;
    const auto oeffnen = [box, &fuellen] {
        QElapsedTimer uhr;
        uhr.start();
        box->setFocus();
        QFocusEvent betreten(QEvent::FocusIn);
        QApplication::sendEvent(box, &betreten);
        fuellen << uhr.nsecsElapsed() / 1e6;
        box->showPopup();
        QApplication::processEvents();
        const double zeit = uhr.nsecsElapsed() / 1e6;
        box->hidePopup();
        box->clearFocus();
        QApplication::processEvents();
        return zeit;
    };
    // The first drop-down list of the run costs the same for any box (Qt readies its pop-up
    // windows once); a box of three fixed entries takes it, so that the figures below are those
    // of the long list.
    {
        auto *klein = fenster.findChild<QComboBox *>(u"edtLegiArt"_s);
        QElapsedTimer uhr;
        uhr.start();
        klein->showPopup();
        QApplication::processEvents();
        out << "  first drop-down list of the run (a box of " << klein->count()
            << " entries): " << uhr.nsecsElapsed() / 1e6 << " ms\n";
        klein->hidePopup();
        QApplication::processEvents();
    }
    QList<double> nachAenderung, wieder, fuellenNachAenderung;
    for (int i = 0; i < laeufe; ++i) {
        // A group added through the shared list, as the customer-group dialog adds one.
        auto &gruppen = *DM2->tableKDGroup;
        if (!gruppen.active())
            gruppen.open();
        gruppen.append();
        gruppen.setValue(u"Kundengruppe"_s, u"Neu %1"_s.arg(i, 3, 10, QLatin1Char('0')));
        gruppen.post();
        nachAenderung << oeffnen();
        fuellenNachAenderung << fuellen.last();
        wieder << oeffnen();
    }
    out << "  lookup box with " << box->count()
        << " entries, first entry after its list changed: " << median(nachAenderung) << " / "
        << hoechstwert(nachAenderung) << " ms (entering, list read: " << median(fuellenNachAenderung) << " / "
        << hoechstwert(fuellenNachAenderung) << " ms)\n";
    out << "  lookup box with " << box->count() << " entries, entered again: " << median(wieder) << " / "
        << hoechstwert(wieder) << " ms\n";
    out.flush();
}

void bild(const QString &datei, const QString &ordner)
{
    auto verbindung = bench::freshDatabase(db::Dialect::Sqlite, u"bench_kontaktoeffnen_bild"_s);
    schema::createMainDatabase(*verbindung);
    bench::generateContacts(*verbindung, 200);
    detailsAnlegen(*verbindung);
    verbindung->exec(u"UPDATE stamm SET Ertrag = 1250.5, KostenVermittler = 120, Kosten = 310, EVDaten = 1, "
                     "KundenklasseFarbe = 65280, BemerkungenAllgemein = '<p>Ruft lieber <b>abends</b> "
                     "an.</p><ul><li>Bausparen fällig 2027</li></ul>', "
                     "WPHG_vom = :vom, WPHGAblauf = :ablauf, Risikoklasse = '3' WHERE Referenz = 10"_s,
        { { u"vom"_s, QDateTime(QDate(2025, 3, 1), QTime(0, 0)) },
            { u"ablauf"_s, QDateTime(QDate(2027, 3, 1), QTime(0, 0)) } });
    Programm programm(verbindung, ordner);
    programm.fenster->AdvOfficePager1->setCurrentIndex(1);
    pw().aktuelleReferenz = u"10"_s;
    programm.fenster->belegholen();
    QApplication::processEvents();
    programm.fenster->grab().save(datei);
    // The same contact on the tab with its lists, beside the master data.
    programm.fenster->AdvOfficePager1->setCurrentIndex(0);
    QApplication::processEvents();
    const QString listen
        = QFileInfo(datei).path() + u"/"_s + QFileInfo(datei).completeBaseName() + u"-listen.png"_s;
    programm.fenster->grab().save(listen);
    const auto nebenbild = [&datei](const QString &zusatz) {
        return QFileInfo(datei).path() + u"/"_s + QFileInfo(datei).completeBaseName() + zusatz;
    };
    programm.fenster->AdvOfficePager1->setCurrentWidget(programm.fenster->AdvDepot);
    QApplication::processEvents();
    programm.fenster->grab().save(nebenbild(u"-depot.png"_s));
    // The note editor on the contact's general note.
    TNotizeditor notiz(u"Notizen Allgemein"_s, programm.fenster.get());
    notiz.setInhalt(DM2->tablestamm->value(u"BemerkungenAllgemein"_s).toString());
    notiz.show();
    QApplication::processEvents();
    notiz.grab().save(nebenbild(u"-notiz.png"_s));
    QTextStream(stdout) << "window grabbed to " << datei << ", " << listen
                        << " and beside them -depot.png, -notiz.png\n";
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList argumente = app.arguments().mid(1);
    QString bilddatei;
    if (const auto stelle = argumente.indexOf(u"--bild"_s); stelle >= 0 && stelle + 1 < argumente.size()) {
        bilddatei = argumente.at(stelle + 1);
        argumente.remove(stelle, 2);
    }
    const int kontakte = argumente.size() > 0 ? argumente.at(0).toInt() : 100000;
    const int laeufe = argumente.size() > 1 ? argumente.at(1).toInt() : 30;
    db::setSchemaProvider(&schema::mainCatalogue());
    QTemporaryDir ordner;
    const QString programmordner = ordner.path() + u"/"_s;
    qputenv("KALVERO_HOME", programmordner.toUtf8());
    if (!bilddatei.isEmpty()) {
        bild(bilddatei, programmordner);
        return 0;
    }
    messen(db::Dialect::Sqlite, u"sqlite"_s, kontakte, laeufe, programmordner);
    if (bench::postgresConfigured())
        messen(db::Dialect::Postgres, u"postgres"_s, kontakte, laeufe, programmordner);
    return 0;
}
