// The grid routines on a contact list shaped like an adviser's: the Excel export of
// 100 000 contacts x 20 columns through datenExportieren (the dataset's rows read in one
// statement, typed cells, the file read back before it replaces the target) against a bare
// libxlsxwriter loop writing the same cells from memory; and a bulk change of the postcode of
// 10 000 selected contacts in one transaction, beside the walk over the same rows alone.
//   bench_gridroutinen [rows] [bulk rows] [export runs]   (PostgreSQL too when KALVERO_TEST_PGHOST is
//   set; export runs 0 times the bulk change alone)
#include "core/common/gridroutinen.h"

#include "benchdb.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "messung.h"
#include "platform/app/clock.h"
#include "platform/db/dataset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <xlsxwriter.h>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

const QStringList &benchSpalten()
{
    static const QStringList spalten { u"Referenz"_s, u"Kundennummer"_s, u"Nachname"_s, u"Vorname"_s,
        u"Namenzeile2"_s, u"StrasseHausNr"_s, u"PLZ"_s, u"Ort"_s, u"Land"_s, u"Anrede"_s, u"Titel"_s,
        u"Geburtsdatum"_s, u"TelefonPrivat"_s, u"TelefonGeschaeftlich"_s, u"TelefonMobil"_s, u"Telefax"_s,
        u"Internet"_s, u"Filialnummer"_s, u"Beruf"_s, u"Wohnstatus"_s };
    return spalten;
}

// The same cells written straight through libxlsxwriter from rows already in memory.
double bareLoop(const QList<QVariantList> &zeilen, const QString &datei)
{
    QElapsedTimer uhr;
    uhr.start();
    const QByteArray name = QFile::encodeName(datei);
    lxw_workbook_options options {};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *mappe = workbook_new_opt(name.constData(), &options);
    lxw_worksheet *blatt = workbook_add_worksheet(mappe, "Kontaktliste");
    lxw_format *datum = workbook_add_format(mappe);
    format_set_num_format(datum, "dd.mm.yyyy");
    for (int s = 0; s < benchSpalten().size(); ++s)
        worksheet_write_string(blatt, 0, lxw_col_t(s), benchSpalten().at(s).toUtf8().constData(), nullptr);
    for (int z = 0; z < zeilen.size(); ++z) {
        const QVariantList &zeile = zeilen.at(z);
        for (int s = 0; s < zeile.size(); ++s) {
            const QVariant &wert = zeile.at(s);
            if (wert.isNull())
                continue;
            if (wert.typeId() == QMetaType::Double || wert.typeId() == QMetaType::Int
                || wert.typeId() == QMetaType::LongLong) {
                worksheet_write_number(blatt, lxw_row_t(z + 1), lxw_col_t(s), wert.toDouble(), nullptr);
            } else if (wert.typeId() == QMetaType::QDateTime) {
                const QDate d = wert.toDateTime().date();
                lxw_datetime stamp { d.year(), d.month(), d.day(), 0, 0, 0 };
                worksheet_write_datetime(blatt, lxw_row_t(z + 1), lxw_col_t(s), &stamp, datum);
            } else {
                worksheet_write_string(
                    blatt, lxw_row_t(z + 1), lxw_col_t(s), wert.toString().toUtf8().constData(), nullptr);
            }
        }
    }
    workbook_close(mappe);
    return bench::millisekunden(uhr);
}

QList<QVariantList> imSpeicher(db::Dataset &daten)
{
    QList<QVariantList> zeilen;
    for (daten.first(); !daten.eof(); daten.next()) {
        QVariantList zeile;
        for (const QString &spalte : benchSpalten())
            zeile.append(daten.field(spalte).value());
        zeilen.append(zeile);
    }
    return zeilen;
}

void messen(db::Dialect dialect, const QString &engine, int zeilen, int sammel, int exportlaeufe)
{
    auto verbindung = bench::freshDatabase(dialect, u"bench_gridroutinen"_s);
    schema::createMainDatabase(*verbindung);
    bench::generateContacts(*verbindung, zeilen);
    // A table that has lived has statistics (PostgreSQL's autovacuum gathers them a while after
    // the load); without them the planner reads the list's pages by a scan and the figures
    // depend on whether autovacuum came first.
    verbindung->exec(verbindung->pick(u"ANALYZE stamm"_s, u"VACUUM ANALYZE stamm"_s));
    QTemporaryDir ordner;

    db::TableDataset stamm(verbindung);
    stamm.setTableName(u"stamm"_s);
    stamm.open();
    stamm.setSort(u"Nachname, Referenz"_s);

    QList<Exportspalte> spalten;
    for (const QString &feld : benchSpalten())
        spalten.append({ feld, feld });
    QList<double> export_, bare;
    const QList<QVariantList> speicher = exportlaeufe > 0 ? imSpeicher(stamm) : QList<QVariantList> {};
    for (int lauf = 0; lauf < exportlaeufe; ++lauf) {
        QElapsedTimer uhr;
        uhr.start();
        datenExportieren(stamm, spalten, ordner.filePath(u"Kontaktliste.xlsx"_s), u"Kontaktliste"_s);
        export_.append(bench::millisekunden(uhr));
        bare.append(bareLoop(speicher, ordner.filePath(u"bare.xlsx"_s)));
    }

    QVariantList markiert;
    QElapsedTimer gang;
    gang.start();
    const double gangVorher = bench::prozessorzeit();
    stamm.first();
    for (int i = 0; i < sammel && !stamm.eof(); ++i, stamm.next())
        markiert.append(stamm.bookmark());
    const double gangzeit = bench::millisekunden(gang);
    const double gangProzessor = bench::prozessorzeit() - gangVorher;
    QElapsedTimer uhr;
    uhr.start();
    const double sammelVorher = bench::prozessorzeit();
    const Sammelergebnis ergebnis = sammelaenderung(stamm, markiert, { { u"PLZ"_s, u"47800"_s } });
    const double sammelzeit = bench::millisekunden(uhr);
    const double sammelProzessor = bench::prozessorzeit() - sammelVorher;

    QTextStream(stdout) << engine << ", " << zeilen << " contacts x " << benchSpalten().size()
                        << " columns:\n"
                        << "  export through datenExportieren (median of " << exportlaeufe
                        << "): " << bench::median(export_) << " ms\n"
                        << "  bare libxlsxwriter loop from memory:           " << bench::median(bare)
                        << " ms\n"
                        << "  ratio:                                         "
                        << bench::median(export_) / bench::median(bare) << "\n"
                        << "  bulk change of " << markiert.size() << " rows (" << ergebnis.gespeichert
                        << " saved):  " << sammelzeit << " ms (" << sammelProzessor << " ms processor)\n"
                        << "  walking the same rows alone (first/next):     " << gangzeit << " ms ("
                        << gangProzessor << " ms processor)\n";
}

} // namespace

int main(int argc, char **argv)
{
    pinLocalTimeZone(); // as the programs do
    QCoreApplication app(argc, argv);
    const int zeilen = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int sammel = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 10000;
    const int exportlaeufe = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 3;
    db::setSchemaProvider(&schema::mainCatalogue());
    messen(db::Dialect::Sqlite, u"SQLite"_s, zeilen, sammel, exportlaeufe);
    if (bench::postgresConfigured())
        messen(db::Dialect::Postgres, u"PostgreSQL"_s, zeilen, sammel, exportlaeufe);
    return 0;
}
