// Repair of the SQLite main database and the cabinet backup, each against the tool that
// does the same work on its own: sqlite3's VACUUM INTO and the gcab program.
//
//   bench_datensicherung [database MB] [files] [cabinet MB]     (defaults 1024 1000 500)
//
// The database is the main layout with contacts (skewed German surnames, addresses, notes)
// added until the file reaches the size; the cabinet folder holds files per contact folder,
// a third of them incompressible (scans), the rest letters and text.
#include "dbadmin/datensicherung.h"

#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "generate_contacts.h"
#include "messung.h"
#include "platform/db/connection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdio>

using namespace kalvero;

namespace {

// Grows the database in whole steps and checks the size before each one, so the result can exceed
// zielBytes by up to one step. The connection is local and is released on return, before main
// gives the file to sqlite3.
void fuelleDatenbank(const QString &datei, qint64 zielBytes)
{
    db::setSchemaProvider(&schema::mainCatalogue());
    auto verbindung = db::Connection::openSqlite(datei, QStringLiteral("bench"));
    schema::createMainDatabase(*verbindung);
    double referenz = 1;
    constexpr int schritt = 50000;
    // New pages can sit in the write-ahead log first, so both files count; a missing log counts as
    // 0 bytes.
    while (QFileInfo(datei).size() + QFileInfo(datei + QStringLiteral("-wal")).size() < zielBytes) {
        // referenz runs 1, 50001, 100001 and so on, so no two steps pass the same values.
        bench::generateContacts(*verbindung, schritt, quint32(referenz), referenz);
        referenz += schritt;
        // Moves the log into the main file and cuts it to zero length, so the next size check does
        // not count the same pages twice.
        verbindung->exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
}

// Puts ten files in each subfolder: files 0 to 9 go to 1000, files 10 to 19 to 1001. The fixed
// seed repeats the same noise on every run. dateien must be at least 1, since the size is divided
// by it.
void fuelleOrdner(const QString &ordner, int dateien, qint64 zielBytes)
{
    QRandomGenerator zufall(20261217);
    const qint64 jeDatei = zielBytes / dateien;
    // The sentence takes more than 64 bytes, so the copies always cover one file: at 524288 bytes
    // per file (500 MB over 1000 files) there are 8193 of them, and left() trims the surplus.
    const QByteArray brief = QByteArray("Sehr geehrte Frau Müller, anbei die Unterlagen zu Ihrem Vertrag. ")
                                 .repeated(int(jeDatei / 64) + 1);
    for (int i = 0; i < dateien; ++i) {
        const QString unter = ordner + QStringLiteral("/%1").arg(1000 + i / 10);
        QDir().mkpath(unter);
        QFile datei(unter
            + QStringLiteral("/dokument%1.%2")
                  .arg(i)
                  .arg(i % 3 == 0 ? QStringLiteral("pdf") : QStringLiteral("txt")));
        if (!datei.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(datei.fileName()));
        // Files 0, 3, 6 and so on get random words, which a compressor cannot shrink; the repeated
        // sentence in the others packs very well.
        if (i % 3 == 0) {
            QByteArray rauschen(int(jeDatei), Qt::Uninitialized);
            zufall.fillRange(reinterpret_cast<quint32 *>(rauschen.data()), rauschen.size() / 4);
            datei.write(rauschen);
        } else {
            datei.write(brief.left(int(jeDatei)));
        }
    }
}

// Times a program from launch to exit, its start-up included. An empty ordner leaves it in the
// current directory.
double laufzeit(const QString &programm, const QStringList &argumente, const QString &ordner = {})
{
    QProcess p;
    if (!ordner.isEmpty())
        p.setWorkingDirectory(ordner);
    QElapsedTimer uhr;
    uhr.start();
    p.start(programm, argumente);
    // Waits without a time limit. A program that cannot start also ends here, because
    // waitForFinished then returns false.
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("%s failed: %s", qPrintable(programm), p.readAllStandardError().constData());
    return bench::millisekunden(uhr);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qint64 datenbankMb = args.value(1, QStringLiteral("1024")).toLongLong();
    const int dateien = args.value(2, QStringLiteral("1000")).toInt();
    const qint64 cabinetMb = args.value(3, QStringLiteral("500")).toLongLong();
    // Everything is written below the current directory, so its disk is the one measured and must
    // hold the database and its copies. The folder goes away when main returns, but stays after
    // qFatal, which aborts without running destructors.
    QTemporaryDir ordner(QDir::currentPath() + QStringLiteral("/bench-datensicherung-XXXXXX"));

    // The closing slash matters: file names are appended to this path by plain concatenation.
    const QString daten = ordner.filePath(QStringLiteral("daten/"));
    QDir().mkpath(daten);
    const QString datei = daten + QStringLiteral("persdat.db");
    fuelleDatenbank(datei, datenbankMb * 1024 * 1024);
    std::printf("database: %.0f MB\n", QFileInfo(datei).size() / 1048576.0);

    const double vacuum = laufzeit(QStringLiteral("sqlite3"),
        { datei, QStringLiteral("VACUUM INTO '%1'").arg(daten + QStringLiteral("vacuum.db")) });
    // Gives the space back before the repair writes its own files.
    QFile::remove(daten + QStringLiteral("vacuum.db"));
    QElapsedTimer uhr;
    uhr.start();
    datensicherung::datenbankdateiReparieren(datei, ordner.filePath(QStringLiteral("ostrelrep.db")),
        daten + QStringLiteral("VorRep.db"), [&](const QString &text) {
            // The clock is not restarted between messages, so each line shows the time since the
            // repair began, not the length of one step.
            std::printf("  %8.0f ms  %s\n", bench::millisekunden(uhr), qPrintable(text));
        });
    const double reparatur = bench::millisekunden(uhr);
    // A repair of 3000 ms against 2000 ms for sqlite3 prints 1.50 x; above 1 the repair is slower.
    std::printf(
        "sqlite3 VACUUM INTO: %.0f ms\nrepair: %.0f ms (%.2f x)\n", vacuum, reparatur, reparatur / vacuum);

    const QString quelle = ordner.filePath(QStringLiteral("archive"));
    fuelleOrdner(quelle, dateien, cabinetMb * 1024 * 1024);
    // Restarted only after the folder is filled, so creating the files is not counted.
    uhr.restart();
    kalvero::writeCabinet(quelle, ordner.filePath(QStringLiteral("ARC.CAB")));
    const double unsere = bench::millisekunden(uhr);
    std::printf("cabinet of %d files, %lld MB: %.0f ms, %.0f MB\n", dateien, cabinetMb, unsere,
        QFileInfo(ordner.filePath(QStringLiteral("ARC.CAB"))).size() / 1048576.0);
    if (!QStandardPaths::findExecutable(QStringLiteral("gcab")).isEmpty()) {
        QStringList liste;
        QDir basis(quelle);
        // Collects paths relative to quelle, such as 1000/dokument0.pdf, which is why gcab is
        // started in that folder. One level of subfolders is enough for what fuelleOrdner creates.
        for (const QString &unter : basis.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString &name : QDir(quelle + u'/' + unter).entryList(QDir::Files))
                liste << unter + u'/' + name;
        const double gcab = laufzeit(QStringLiteral("gcab"),
            QStringList {
                QStringLiteral("-c"), QStringLiteral("-z"), ordner.filePath(QStringLiteral("gcab.cab")) }
                + liste,
            quelle);
        // This ratio runs the other way from the repair's: 6000 ms for gcab against 3000 ms here
        // prints 2.00, and above 1 writeCabinet is faster.
        std::printf("gcab -c -z: %.0f ms (ours at %.2f of its speed)\n", gcab, gcab / unsere);
    }
    return 0;
}
