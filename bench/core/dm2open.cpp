// Opening the data module on a main database with 100 000 contacts: creating TDM2, binding
// it to the connection and opening every dataset that stays open for the run, as the connect
// does; then the first page of the contact datasets that windows show as lists.
//   bench_dm2open [contacts] [runs]   (PostgreSQL too when KALVERO_TEST_PGHOST is set)
#include "benchdb.h"
#include "core/datamodule/dm2.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "messung.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <algorithm>
#include <map>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

using kalvero::bench::median;
using kalvero::bench::millisekunden;

struct Lauf
{
    double oeffnen = 0; // create, bind, open the run datasets
    double kontaktseite = 0; // tablestamm in key order: open and read one page
    double adressseite = 0; // querysucheadressen sorted by name: open and read one page
    std::map<QString, double> jeDataset;
};

Lauf einLauf(const std::shared_ptr<db::Connection> &verbindung)
{
    Lauf lauf;
    QElapsedTimer uhr;
    uhr.start();
    TDM2 dm;
    dm.setzeHauptverbindung(verbindung);
    for (db::Dataset *dataset : dm.laufzeitDatasets()) {
        QElapsedTimer einzeln;
        einzeln.start();
        dataset->open();
        lauf.jeDataset[dataset->objectName()] = millisekunden(einzeln);
    }
    lauf.oeffnen = millisekunden(uhr);

    const auto ersteSeite = [](db::Dataset &liste) {
        QElapsedTimer seite;
        seite.start();
        liste.open();
        for (int zeile = 0; zeile < 40 && !liste.eof(); ++zeile)
            liste.next();
        return millisekunden(seite);
    };
    lauf.kontaktseite = ersteSeite(*dm.tablestamm);
    dm.querysucheadressen->setSort(u"Nachname, Vorname"_s);
    lauf.adressseite = ersteSeite(*dm.querysucheadressen);
    return lauf;
}

void messen(db::Dialect dialect, const QString &engine, int kontakte, int laeufe)
{
    auto verbindung = bench::freshDatabase(dialect, u"bench_dm2open_%1"_s.arg(kontakte));
    schema::createMainDatabase(*verbindung);
    bench::generateContacts(*verbindung, kontakte);

    QList<double> oeffnen, kontaktseite, adressseite;
    std::map<QString, QList<double>> jeDataset;
    for (int i = 0; i < laeufe; ++i) {
        const Lauf lauf = einLauf(verbindung);
        oeffnen << lauf.oeffnen;
        kontaktseite << lauf.kontaktseite;
        adressseite << lauf.adressseite;
        for (const auto &[name, ms] : lauf.jeDataset)
            jeDataset[name] << ms;
    }
    QList<std::pair<double, QString>> langsamste;
    for (const auto &[name, werte] : jeDataset)
        langsamste.append({ median(werte), name });
    std::sort(langsamste.begin(), langsamste.end(), std::greater<>());

    QTextStream out(stdout);
    out << engine << ", " << kontakte << " contacts, median of " << laeufe << " runs:\n"
        << "  open DM2 with its " << jeDataset.size() << " run datasets: " << median(oeffnen) << " ms\n"
        << "  first page of tablestamm (by key): " << median(kontaktseite) << " ms\n"
        << "  first page of querysucheadressen (by name): " << median(adressseite) << " ms\n"
        << "  slowest run datasets:";
    for (qsizetype i = 0; i < std::min<qsizetype>(5, langsamste.size()); ++i)
        out << ' ' << langsamste.at(i).second << ' ' << langsamste.at(i).first << " ms;";
    out << '\n';
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int kontakte = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int laeufe = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 9;
    db::setSchemaProvider(&schema::mainCatalogue());
    messen(db::Dialect::Sqlite, u"sqlite"_s, kontakte, laeufe);
    if (bench::postgresConfigured())
        messen(db::Dialect::Postgres, u"postgres"_s, kontakte, laeufe);
    return 0;
}
