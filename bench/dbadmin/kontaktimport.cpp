// The contact import as the user runs it, through the import window: a workbook of 100 000
// contacts (and the same rows as a CSV file) opened in the window (read into its grid), every
// column assigned, then "Import starten..." into an empty main database through the contact
// rules, then the same file again under the key rule, which updates every contact. Surnames are
// skewed as in a German customer base (Müller about 12 %). Archive folders are made in a
// temporary archive, as for a user.
//   bench_kontaktimport [rows] [sqlite|postgres] [xlsx|csv]
// (PostgreSQL when KALVERO_TEST_PGHOST is set; one engine and format per run gives each its own
// peak memory.)
#include "dbadmin/datenimport.h"

#include "bench/stillemeldungen.h"
#include "benchdb.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "messung.h"
#include "core/common/programmwerte.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/xlsx/xlsxwriter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextStream>
#include <ctime>

using namespace Qt::StringLiterals;
using namespace kalvero;

namespace {

const QStringList spalten { u"Referenz"_s, u"Nachname"_s, u"Vorname"_s, u"Straße"_s, u"Hausnummer"_s,
    u"Postleitzahl"_s, u"Ort"_s, u"TelefonPrivat"_s, u"EMail"_s, u"Geburtsdatum"_s };

QStringList zeile(QRandomGenerator &zufall, int i)
{
    static const QStringList selten { u"Schmidt"_s, u"Schneider"_s, u"Fischer"_s, u"Weber"_s, u"Meyer"_s,
        u"Wagner"_s, u"Becker"_s, u"Schulz"_s, u"Hoffmann"_s, u"Schäfer"_s, u"Koch"_s, u"Bauer"_s,
        u"Richter"_s, u"Klein"_s, u"Wolf"_s, u"Schröder"_s, u"Neumann"_s, u"Schwarz"_s, u"Zimmermann"_s,
        u"Braun"_s, u"Krüger"_s, u"Hofmann"_s, u"Hartmann"_s, u"Lange"_s, u"Werner"_s, u"Öztürk"_s,
        u"Ährens"_s };
    static const QStringList vornamen { u"Anna"_s, u"Jürgen"_s, u"Eva"_s, u"Jörg"_s, u"Sören"_s, u"Maria"_s };
    static const QStringList orte { u"Köln"_s, u"München"_s, u"Düsseldorf"_s, u"Berlin"_s, u"Hamburg"_s };
    const QString nachname
        = zufall.bounded(100) < 12 ? u"Müller"_s : selten.at(zufall.bounded(selten.size()));
    return { QString::number(i + 1), nachname, vornamen.at(zufall.bounded(vornamen.size())), u"Hauptstraße"_s,
        QString::number(zufall.bounded(1, 200)), QString::number(10000 + zufall.bounded(89999)),
        orte.at(zufall.bounded(orte.size())), u"0221 %1"_s.arg(zufall.bounded(100000, 999999)),
        u"kunde%1@example.org"_s.arg(i),
        QDate(1940, 1, 1).addDays(zufall.bounded(25000)).toString(u"dd.MM.yyyy"_s) };
}

// Processor time of this thread in milliseconds: on a loaded machine the wall time stretches by
// the share of the processors other work takes; this does not.
qint64 prozessorzeit()
{
    timespec zeit {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &zeit);
    return qint64(zeit.tv_sec) * 1000 + zeit.tv_nsec / 1000000;
}

// The process's peak resident memory (VmHWM), in MB.
qint64 spitzenspeicherMB()
{
    QFile status(u"/proc/self/status"_s);
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &zeile : status.readAll().split('\n'))
        if (zeile.startsWith("VmHWM:"))
            return zeile.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    return 0;
}

void dateienSchreiben(const QString &xlsx, const QString &csv, int zeilen)
{
    QRandomGenerator zufall(20261218);
    XlsxWriter mappe(xlsx, u"Kontakte"_s);
    QFile text(csv);
    text.open(QIODevice::WriteOnly);
    for (int s = 0; s < spalten.size(); ++s)
        mappe.writeText(0, s, spalten.at(s));
    text.write(spalten.join(u';').toUtf8() + "\r\n");
    for (int i = 0; i < zeilen; ++i) {
        const QStringList werte = zeile(zufall, i);
        for (int s = 0; s < werte.size(); ++s)
            mappe.writeText(i + 1, s, werte.at(s));
        text.write(werte.join(u';').toUtf8() + "\r\n");
    }
    mappe.save();
}

// Keeps the last error the window shows, so a failed import is reported.
class Fehlermerker : public StilleMeldungen
{
public:
    void show(Kind kind, const QString &text) override
    {
        if (kind == Kind::Error)
            letzterFehler = text;
    }
    QString letzterFehler;
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    pinLocalTimeZone(); // as the programs do
    QApplication app(argc, argv);
    Fehlermerker meldungen;
    setzeMeldungen(&meldungen);
    db::setSchemaProvider(&schema::mainCatalogue());
    QTemporaryDir ordner;
    const QString xlsx = ordner.filePath(u"kontakte.xlsx"_s);
    const QString csv = ordner.filePath(u"kontakte.csv"_s);
    const int zeilen = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 100000;
    const QString nurEngine = argc > 2 ? QString::fromLatin1(argv[2]) : QString();
    const QString nurFormat = argc > 3 ? QString::fromLatin1(argv[3]) : QString();
    dateienSchreiben(xlsx, csv, zeilen);
    QTextStream out(stdout);
    const auto messen = [&](db::Dialect dialekt, const QString &engine, const QString &datei) {
        auto db = bench::freshDatabase(dialekt, u"bench_kontaktimport"_s);
        schema::createMainDatabase(*db);
        // An archive of its own: every run makes the new contacts' folders, as a user's first import.
        const QString archiv = u"archiv_%1_%2"_s.arg(engine, QFileInfo(datei).suffix());
        QDir(ordner.path()).mkpath(archiv);
        pw().archivpfad = ordner.filePath(archiv) + u'/';
        pw().angemeldeterbenutzer = u"bench"_s;
        TDatenimport fenster(db);
        QElapsedTimer uhr;
        uhr.start();
        qint64 cpu = prozessorzeit();
        fenster.dateiLaden(datei);
        const qint64 lesen = uhr.elapsed();
        const qint64 lesenCpu = prozessorzeit() - cpu;
        for (int s = 0; s < spalten.size(); ++s)
            fenster.gitter().setData(fenster.gitter().index(0, s), spalten.at(s));
        fenster.setAbgleich(Abgleich::Referenz);
        const auto klicken = [&] {
            uhr.restart();
            cpu = prozessorzeit();
            fenster.btnimportstartenClick();
            return std::pair { uhr.elapsed(), prozessorzeit() - cpu };
        };
        const auto [neu, neuCpu] = klicken();
        const qint64 gespeichert = db->scalar(u"SELECT COUNT(*) FROM stamm"_s).toLongLong();
        const auto [update, updateCpu] = klicken();
        out << engine << " " << QFileInfo(datei).suffix() << ": read into the window " << lesen << " ms (cpu "
            << lesenCpu << "), import new " << neu << " ms (cpu " << neuCpu << ", " << gespeichert
            << " contacts stored), import again (updates) " << update << " ms (cpu " << updateCpu
            << "), peak RSS " << spitzenspeicherMB() << " MB"
            << (meldungen.letzterFehler.isEmpty() ? "" : " FEHLER ") << meldungen.letzterFehler << Qt::endl;
    };
    for (const QString &datei : { xlsx, csv }) {
        if (!nurFormat.isEmpty() && QFileInfo(datei).suffix() != nurFormat)
            continue;
        if (nurEngine.isEmpty() || nurEngine == u"sqlite"_s)
            messen(db::Dialect::Sqlite, u"sqlite"_s, datei);
        if (bench::postgresConfigured() && (nurEngine.isEmpty() || nurEngine == u"postgres"_s))
            messen(db::Dialect::Postgres, u"postgres"_s, datei);
    }
    return 0;
}
