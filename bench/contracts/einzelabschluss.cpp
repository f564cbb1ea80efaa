// Opening the contract window on one contract of a contact with 200 contracts, on a main database
// with 100 000 contacts (skewed German surnames) that hold one contract each besides, and a
// product catalogue of 5 000 products of ten institutes: from making the window to its first
// show (product list, provider list, product row, advisers, exchange rates, WKN history).
//   bench_einzelabschluss [contacts] [runs]   (PostgreSQL too when KALVERO_TEST_PGHOST is set)
#include "contracts/einzelabschluss.h"

#include "bench/programmbench.h"
#include "benchdb.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "messung.h"
#include "platform/db/dataset.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

constexpr int vertraegeDesKontakts = 200;

void datenAnlegen(db::Connection &db, int kontakte, double referenz)
{
    db.exec(u"UPDATE sysdat SET PruduktschluesselInstitut = 'Institut 3'"_s);
    db.exec(
        u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)"
        " INSERT INTO PRODUKT (Institut, Produktschluessel, Beschreibung, Berechnungsformel, Produktgruppe,"
        " PGText, abgelaufen, Abrechnung, Rate, Laufzeit) SELECT 'Institut ' || (i % 10), 'P' || i,"
        " 'Produkt ' || i, 1080, 1, 'Vorsorge', i % 7 = 0, TRUE, i % 2 = 0, TRUE FROM n"_s);
    // One contract for every contact, with a provider of 40 and the product of its institute.
    db.exec(
        u"INSERT INTO abschl (Referenz, Nachname, Vorname, Institut, Produktschluessel, Beschreibung,"
        " Berechnungsformel, UmsatzEuro, ProvEuro, Vertragsdatum, Datum, Produktgruppe, Provider, Laufzeit)"
        " SELECT Referenz, Nachname, Vorname, 'Institut 3', 'P13', 'Produkt 13', 1080,"
        " 1000 + CAST(Referenz AS INTEGER) % 97 * 113.57, 25, :tag, :tag, 1,"
        " 'Anbieter ' || (CAST(Referenz AS INTEGER) % 40), 120 FROM stamm WHERE Referenz <= :anzahl"_s,
        { { u"tag"_s, QDateTime(QDate(2025, 3, 10), QTime(0, 0)) }, { u"anzahl"_s, double(kontakte) } });
    for (int i = 1; i < vertraegeDesKontakts; ++i)
        db.exec(u"INSERT INTO abschl (Referenz, Nachname, Vorname, Institut, Produktschluessel, Beschreibung,"
                " Berechnungsformel, UmsatzEuro, ProvEuro, Vertragsdatum, Datum, Produktgruppe, Laufzeit)"
                " SELECT Referenz, Nachname, Vorname, 'Institut 3', 'P' || (:i * 10 + 3), 'Produkt', 1080,"
                " 1000, 25, :tag, :tag, 1, 60 FROM stamm WHERE Referenz = :r"_s,
            { { u"i"_s, i }, { u"r"_s, referenz },
                { u"tag"_s, QDateTime(QDate(2025, 3, 10).addDays(-i), QTime(0, 0)) } });
}

void messen(db::Dialect dialect, const QString &engine, int kontakte, int laeufe)
{
    auto verbindung = bench::freshDatabase(dialect, u"bench_einzelabschluss"_s);
    schema::createMainDatabase(*verbindung);
    bench::generateContacts(*verbindung, kontakte);
    // The contact in the middle of the key range: a common surname as likely as any other.
    const double referenz = double(kontakte / 2);
    datenAnlegen(*verbindung, kontakte, referenz);

    TDM2 dm;
    DM2 = &dm;
    dm.setzeHauptverbindung(verbindung);
    dm.tablesysdat->close();
    dm.tablesysdat->open();
    dm.tablestamm->setSql(u"SELECT * FROM stamm WHERE Referenz = :Referenz"_s);
    dm.tablestamm->setParam(u"Referenz"_s, referenz);
    dm.tablestamm->open();
    dm.tableabschl->setSql(u"SELECT * FROM abschl WHERE Referenz = :Referenz ORDER BY Datum DESC"_s);
    dm.tableabschl->setParam(u"Referenz"_s, referenz);
    dm.tableabschl->open();
    dm.tableabschl->moveBy(vertraegeDesKontakts / 2);

    QList<double> wand;
    QList<double> prozessor;
    double anbieterliste = 0;
    int anbieterzahl = 0;
    for (int lauf = 0; lauf < laeufe; ++lauf) {
        QElapsedTimer uhr;
        uhr.start();
        const double vorher = bench::prozessorzeit();
        auto fenster = std::make_unique<TEinzelabschluss>();
        fenster->show();
        QCoreApplication::processEvents();
        wand << bench::millisekunden(uhr);
        prozessor << bench::prozessorzeit() - vorher;
        // The provider list is read when its box is first opened.
        if (lauf == 0) {
            auto *anbieter = fenster->findChild<QComboBox *>(u"comboProvider"_s);
            QElapsedTimer liste;
            liste.start();
            anbieter->showPopup();
            anbieterliste = bench::millisekunden(liste);
            anbieterzahl = anbieter->count();
            anbieter->hidePopup();
        }
        // Freed without the close query: nothing was changed, nothing is saved.
        fenster->hide();
        fenster.reset();
        // The window opened the product dataset; the next opening finds it open, as in the program.
    }
    QTextStream(stdout) << engine << ": opening the contract window on contract " << vertraegeDesKontakts / 2
                        << " of " << dm.tableabschl->recordCount() << " of one contact, " << kontakte
                        << " contacts: median of " << laeufe << " runs " << bench::median(wand)
                        << " ms wall, " << bench::median(prozessor) << " ms processor (first run "
                        << wand.value(0) << " ms wall); opening the provider list (" << anbieterzahl
                        << " providers): " << anbieterliste << " ms\n";
    dm.trenneHauptverbindung();
    DM2 = nullptr;
}

} // namespace

int main(int argc, char **argv)
{
    return bench::programmBenchmark(argc, argv, 100000, messen);
}
