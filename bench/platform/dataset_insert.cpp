// New and changed contacts through the dataset layer against the bare statements, both engines.
// The main database (its indexes and triggers) holds generated contacts (surnames skewed as in a
// German customer base, Müller about 12 %). Rows of further generated contacts are inserted
//  - through a dataset as the contact windows hold stamm: all of it, sorted by "Nachname,
//    Vorname", its first page shown; each row appended, its fields set, posted (one commit each);
//  - as bare statements with the same columns and values: one statement prepared once and bound
//    by position, one commit each (SQLite through the sqlite3 API on the same connection,
//    PostgreSQL through libpq on the same session).
// Then two columns of as many contacts are changed: the dataset walks stamm sorted by key (as the
// data module holds it), edits and posts each row; the bare statement is an UPDATE by key.
//   bench_dataset_insert [contacts] [rows] [runs]   (PostgreSQL too when KALVERO_TEST_PGHOST is set)
#include "benchdb.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "platform/db/dataset.h"
#include "platform/db/pgcopy.h"
#include "platform/db/sqlitefold.h"
#include "platform/db/values.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

// The rows to insert: the non-empty columns of generated contacts, in the program's types.
struct Zeilen
{
    QStringList spalten;
    QList<db::ColumnType> typen;
    QList<QVariantList> werte;
};

Zeilen zeilenLesen(db::Connection &verbindung, double abReferenz)
{
    const db::TableInfo stamm = verbindung.resolveTable(u"stamm"_s);
    QSqlQuery q = verbindung.exec(u"SELECT * FROM stamm WHERE Referenz >= :r ORDER BY Referenz"_s,
        { { u"r"_s, abReferenz } });
    Zeilen zeilen;
    QList<int> genutzt;
    QList<QVariantList> roh;
    while (q.next()) {
        QVariantList zeile;
        for (int i = 0; i < q.record().count(); ++i)
            zeile << q.value(i);
        roh << zeile;
    }
    const QSqlRecord satz = q.record();
    for (int i = 0; i < satz.count(); ++i) {
        if (std::any_of(roh.cbegin(), roh.cend(), [i](const QVariantList &z) { return !z.at(i).isNull(); })) {
            const db::ColumnInfo *spalte = stamm.column(satz.fieldName(i));
            genutzt << i;
            zeilen.spalten << spalte->name;
            zeilen.typen << spalte->type;
        }
    }
    for (const QVariantList &z : roh) {
        QVariantList werte;
        for (qsizetype k = 0; k < genutzt.size(); ++k)
            werte << db::fromDb(z.at(genutzt.at(k)), zeilen.typen.at(k));
        zeilen.werte << werte;
    }
    return zeilen;
}

double median(QList<double> werte)
{
    std::sort(werte.begin(), werte.end());
    return werte.at(werte.size() / 2);
}

// The bare statements of one engine, prepared once and bound by position.
class Roh
{
public:
    explicit Roh(db::Connection &verbindung)
        : m_verbindung(verbindung)
    { }
    virtual ~Roh() = default;
    virtual void vorbereiten(const QString &sql, int parameter) = 0;
    virtual void ausfuehren(const QVariantList &werte) = 0; // one commit

protected:
    db::Connection &m_verbindung;
};

class RohSqlite : public Roh
{
public:
    using Roh::Roh;
    ~RohSqlite() override
    {
        sqlite3_finalize(m_anweisung);
    }
    void vorbereiten(const QString &sql, int) override
    {
        sqlite3_finalize(m_anweisung);
        m_db = db::sqliteHandle(m_verbindung.database());
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &m_anweisung, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
    }
    void ausfuehren(const QVariantList &werte) override
    {
        for (int i = 0; i < werte.size(); ++i) {
            const QVariant &v = werte.at(i);
            if (v.isNull()) {
                sqlite3_bind_null(m_anweisung, i + 1);
            } else if (v.typeId() == QMetaType::Double) {
                sqlite3_bind_double(m_anweisung, i + 1, v.toDouble());
            } else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong) {
                sqlite3_bind_int64(m_anweisung, i + 1, v.toLongLong());
            } else {
                const QByteArray text = v.toString().toUtf8();
                sqlite3_bind_text(m_anweisung, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
        if (sqlite3_step(m_anweisung) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        sqlite3_reset(m_anweisung);
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_anweisung = nullptr;
};

class RohPostgres : public Roh
{
public:
    using Roh::Roh;
    void vorbereiten(const QString &sql, int parameter) override
    {
        m_pg = static_cast<PGconn *>(db::postgresSession(m_verbindung));
        m_name = "bench_roh_" + QByteArray::number(++m_nummer);
        // "?" become $1, $2, ... in order.
        QString text;
        int n = 0;
        for (QChar c : sql)
            text += c == u'?' ? u"$"_s + QString::number(++n) : QString(c);
        pruefen(PQprepare(m_pg, m_name.constData(), text.toUtf8().constData(), parameter, nullptr));
    }
    void ausfuehren(const QVariantList &werte) override
    {
        std::vector<QByteArray> texte;
        std::vector<const char *> zeiger;
        texte.reserve(size_t(werte.size()));
        for (const QVariant &v : werte) {
            if (v.isNull()) {
                texte.emplace_back();
                zeiger.push_back(nullptr);
                continue;
            }
            texte.push_back(v.typeId() == QMetaType::Bool ? QByteArray(v.toBool() ? "t" : "f")
                                                          : v.toString().toUtf8());
            zeiger.push_back(texte.back().constData());
        }
        pruefen(PQexecPrepared(
            m_pg, m_name.constData(), int(zeiger.size()), zeiger.data(), nullptr, nullptr, 0));
    }

private:
    void pruefen(PGresult *ergebnis)
    {
        const ExecStatusType status = PQresultStatus(ergebnis);
        const QByteArray fehler = PQresultErrorMessage(ergebnis);
        PQclear(ergebnis);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw std::runtime_error(fehler.toStdString());
    }

    PGconn *m_pg = nullptr;
    QByteArray m_name;
    int m_nummer = 0;
};

void messen(db::Dialect dialekt, const char *engine, int kontakte, int anzahl, int laeufe)
{
    auto verbindung = bench::freshDatabase(dialekt, u"bench_dataset_insert"_s);
    schema::createMainDatabase(*verbindung);
    bench::generateContacts(*verbindung, kontakte + anzahl);
    const double erste = kontakte + 1;
    const Zeilen zeilen = zeilenLesen(*verbindung, erste);
    const auto entfernen = [&] {
        verbindung->exec(u"DELETE FROM stamm WHERE Referenz >= :r"_s, { { u"r"_s, erste } });
    };
    entfernen();
    const int referenzSpalte = int(zeilen.spalten.indexOf(u"Referenz"_s));

    std::unique_ptr<Roh> roh = dialekt == db::Dialect::Sqlite
        ? std::unique_ptr<Roh>(std::make_unique<RohSqlite>(*verbindung))
        : std::unique_ptr<Roh>(std::make_unique<RohPostgres>(*verbindung));
    QStringList spalten, fragen;
    for (const QString &spalte : zeilen.spalten) {
        spalten << verbindung->quoteIdentifier(spalte);
        fragen << u"?"_s;
    }
    const QString einfuegen
        = u"INSERT INTO stamm (%1) VALUES (%2)"_s.arg(spalten.join(u", "_s), fragen.join(u", "_s));
    const QString aendern = u"UPDATE stamm SET ort = ?, telefonprivat = ? WHERE referenz = ?"_s;
    const auto gespeichert = [&](const QVariantList &werte) {
        QVariantList ergebnis;
        for (qsizetype i = 0; i < werte.size(); ++i)
            ergebnis << db::toDb(werte.at(i), zeilen.typen.at(i), dialekt);
        return ergebnis;
    };

    // Each row its own commit (as a window posts), or all rows in one transaction (bulk work,
    // where the commit's wait for the disk no longer hides the cost of the layer).
    for (const bool einzeln : { true, false }) {
        const auto lauf = [&](const std::function<void()> &arbeit) {
            QElapsedTimer uhr;
            uhr.start();
            if (einzeln)
                arbeit();
            else
                verbindung->transaction(arbeit);
            return double(uhr.nsecsElapsed()) / 1e6 / anzahl;
        };
        QList<double> dsNeu, rohNeu, dsAenderung, rohAenderung;
        for (int runde = 0; runde < laeufe; ++runde) {
            {
                db::TableDataset stamm(verbindung);
                stamm.setTableName(u"stamm"_s);
                stamm.setSort(u"Nachname, Vorname"_s);
                stamm.open();
                stamm.viewValue(stamm.viewRowCount() > 30 ? 30 : 0, 0); // the first page, as a grid shows it
                dsNeu << lauf([&] {
                    for (const QVariantList &werte : zeilen.werte) {
                        stamm.append();
                        for (qsizetype i = 0; i < werte.size(); ++i)
                            stamm.setValue(zeilen.spalten.at(i), werte.at(i));
                        stamm.post();
                    }
                });
            }
            entfernen();
            roh->vorbereiten(einfuegen, int(zeilen.spalten.size()));
            rohNeu << lauf([&] {
                for (const QVariantList &werte : zeilen.werte)
                    roh->ausfuehren(gespeichert(werte));
            });

            // Changes: the same rows, each run with other values, so that every post writes.
            const QString ort = runde % 2 ? u"Düsseldorf"_s : u"Köln"_s;
            {
                db::QueryDataset stamm(verbindung);
                stamm.setSql(u"SELECT * FROM stamm"_s);
                stamm.setSort(u"Referenz"_s);
                stamm.open();
                stamm.locate(u"Referenz"_s, erste);
                dsAenderung << lauf([&] {
                    for (int i = 0; i < anzahl && !stamm.eof(); ++i, stamm.next()) {
                        stamm.edit();
                        stamm.setValue(u"Ort"_s, ort);
                        stamm.setValue(u"TelefonPrivat"_s, u"0221 %1-%2"_s.arg(runde).arg(i));
                        stamm.post();
                    }
                });
            }
            roh->vorbereiten(aendern, 3);
            rohAenderung << lauf([&] {
                for (int i = 0; i < anzahl; ++i)
                    roh->ausfuehren({ ort + u" "_s, u"0221 %1-%2 "_s.arg(runde).arg(i),
                        zeilen.werte.at(i).at(referenzSpalte) });
            });
            entfernen();
        }
        const auto zeigen = [](const char *was, double ds, double bloss) {
            std::printf("  %-34s dataset %7.3f ms   bare %7.3f ms   ratio %5.2f\n", was, ds, bloss, ds / bloss);
        };
        std::printf("%s, %d contacts, %d rows of %lld columns, %s, median of %d runs, per row:\n", engine,
            kontakte, anzahl, static_cast<long long>(zeilen.spalten.size()),
            einzeln ? "a commit per row" : "one transaction", laeufe);
        zeigen("insert (sorted by name)", median(dsNeu), median(rohNeu));
        zeigen("update of two columns (by key)", median(dsAenderung), median(rohAenderung));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int kontakte = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int anzahl = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 2000;
    const int laeufe = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 3;
    db::setSchemaProvider(&schema::mainCatalogue());
    messen(db::Dialect::Sqlite, "SQLite", kontakte, anzahl, laeufe);
    if (bench::postgresConfigured())
        messen(db::Dialect::Postgres, "PostgreSQL", kontakte, anzahl, laeufe);
    return 0;
}
