// What the contact record rules add to a save: 10 000 edits of a contact's town in a row,
// posted through the data module's tablestamm (with every rule: address block, archive
// reference, change stamp, six phone numbers into the index, note text, birthday register),
// through the same dataset without the rules, and as the bare UPDATE statement.
//   bench_kontaktregeln [edits] [contacts]   (PostgreSQL too when KALVERO_TEST_PGHOST is set)
#include "bench/stillemeldungen.h"
#include "benchdb.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "messung.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

using namespace Qt::StringLiterals;
using namespace kalvero;
using kalvero::bench::prozessorzeit;

namespace {

QString ort(int i)
{
    return i % 2 ? u"Düsseldorf"_s : u"Köln"_s;
}

struct Messung
{
    double wand = 0; // wall time per post, ms
    double prozessor = 0; // processor time per post, ms
};

QTextStream &operator<<(QTextStream &out, const Messung &m)
{
    return out << m.wand << " (processor " << m.prozessor << ")";
}

// Time per post for `edits` edits of the town, stepping through the contacts.
Messung postsMessen(db::Dataset &stamm, int edits)
{
    stamm.first();
    const double anfang = prozessorzeit();
    QElapsedTimer uhr;
    uhr.start();
    for (int i = 0; i < edits; ++i) {
        if (stamm.eof())
            stamm.first();
        stamm.edit();
        stamm.setValue(u"Ort"_s, ort(i));
        stamm.post();
        stamm.next();
    }
    return { uhr.nsecsElapsed() / 1e6 / edits, (prozessorzeit() - anfang) / edits };
}

Messung updatesMessen(db::Connection &db, int edits, int kontakte)
{
    const double anfang = prozessorzeit();
    QElapsedTimer uhr;
    uhr.start();
    for (int i = 0; i < edits; ++i)
        db.transaction([&] {
            db.exec(u"UPDATE stamm SET Ort = :ort WHERE Referenz = :referenz"_s,
                { { u"ort"_s, ort(i) }, { u"referenz"_s, double(i % kontakte + 1) } });
        });
    return { uhr.nsecsElapsed() / 1e6 / edits, (prozessorzeit() - anfang) / edits };
}

void messen(db::Dialect dialect, const QString &engine, int edits, int kontakte)
{
    auto verbindung = bench::freshDatabase(dialect, u"bench_kontaktregeln"_s);
    schema::createMainDatabase(*verbindung);
    bench::generateContacts(*verbindung, kontakte);

    TDM2 dm;
    dm.setzeHauptverbindung(verbindung);
    dm.tablestamm->open();
    // One round first, so the archive folders exist and every contact has its derived fields.
    postsMessen(*dm.tablestamm, kontakte);
    const Messung mitRegeln = postsMessen(*dm.tablestamm, edits);
    dm.tablestamm->close();

    db::QueryDataset ohneRegeln(verbindung);
    ohneRegeln.setSql(u"SELECT * FROM stamm"_s);
    ohneRegeln.setSort(u"Referenz"_s);
    ohneRegeln.open();
    const Messung datensatz = postsMessen(ohneRegeln, edits);
    ohneRegeln.close();

    const Messung update = updatesMessen(*verbindung, edits, kontakte);

    QTextStream(stdout) << engine << ", " << edits << " edits over " << kontakte
                        << " contacts, ms per post:\n"
                        << "  tablestamm with the contact rules: " << mitRegeln << "\n"
                        << "  the same dataset without rules:    " << datensatz << "\n"
                        << "  bare UPDATE in a transaction:      " << update << "\n"
                        << "  the rules add:                     "
                        << Messung { mitRegeln.wand - datensatz.wand,
                               mitRegeln.prozessor - datensatz.prozessor }
                        << "\n";
    dm.trenneHauptverbindung();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int edits = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int kontakte = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1000;
    StilleMeldungen meldungen;
    setzeMeldungen(&meldungen);
    QTemporaryDir archiv;
    pw().archivpfad = archiv.path() + u'/';
    pw().angemeldeterbenutzer = u"bench"_s;
    db::setSchemaProvider(&schema::mainCatalogue());
    messen(db::Dialect::Sqlite, u"sqlite"_s, edits, kontakte);
    if (bench::postgresConfigured())
        messen(db::Dialect::Postgres, u"postgres"_s, edits, kontakte);
    setzeMeldungen(nullptr);
    return 0;
}
