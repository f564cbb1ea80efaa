// Time from process start to the end of the start-up sequence of the main
// program, on a new program folder (first start: settings file and main
// database are created) and on the same folder again (an ordinary start).
// Usage: bench_startup [runs] [contacts]   (KALVERO_HOME is set to a temporary folder)
// With contacts, the main database gets that many generated contacts after the first
// start; the first timed start is made the first of its day (ages and the full e-mail address
// reconcile run once a day), the later starts then show what an ordinary connect costs on a
// large database, and the file size before and after them shows whether a start makes the file grow.
// KALVERO_BENCH_HOME=folder keeps the program folder there: a later run on a folder that holds
// as many contacts already skips the first start and the filling (a million take minutes).

#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/mainwindow/form1.h"
#include "core/start/datenbankverbindung.h"
#include "core/start/programmobjekte.h"
#include "core/start/seams.h"
#include "core/start/startverdrahtung.h"
#include "dbadmin/emailadressindex.h"
#include "dbadmin/kontaktsuchindex.h"
#include "generate_contacts.h"
#include "platform/db/connection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

namespace {

qint64 einLauf(const QString &ordner, QElapsedTimer &uhr)
{
    qputenv("KALVERO_HOME", ordner.toUtf8());
    pw() = Programmwerte {};
    seams() = StartSeams {};
    RecordingMessageSink meldungen;
    meldungen.setDefaultAnswer(false);
    ScopedMessageSink aktiv(meldungen);
    verdrahteStart();
    // The new database's adviser is "Mustermann", for whom the start opens the options dialog
    // modally; the benchmark measures the start without a user in front of it.
    seams().programmoptionen = [] {};
    // Nor does it wait at a login dialog, should the folder's database ask for one.
    seams().anmeldung = [] { return true; };
    Programmobjekte objekte;
    Form1->FormShow();
    Form1->Timer1Timer();
    const qint64 dauer = uhr.elapsed();
    if (!Form1->verbunden())
        qFatal("start-up did not connect: %s", qPrintable(meldungen.texts().join(u'\n')));
    Form1->FormCloseQuery();
    return dauer;
}

void kontakteAnlegen(const QString &ordner, int anzahl)
{
    auto verbindung = kalvero::db::Connection::openSqlite(
        ordner + QStringLiteral("daten/persdat.db"), QStringLiteral("bench_startup_fill"));
    // The search tables and the e-mail address index are filled once after all contacts, as the
    // repair path and the connect do, instead of by their triggers per contact (several times as
    // long for a million).
    for (const char *trigger : { "StammSuche_Insert", "StammSuche_Update", "StammSuche_Delete",
             "emailadressen_insert", "emailadressen_update", "emailadressen_delete" })
        verbindung->exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(QLatin1String(trigger)));
    kalvero::bench::generateContacts(*verbindung, anzahl);
    kalvero::schema::kontaktsuchindex::neuAufbauen(*verbindung);
    kalvero::schema::emailadressindex::sicherstellen(*verbindung);
    verbindung.reset();
    QSqlDatabase::removeDatabase(QStringLiteral("bench_startup_fill"));
}

int kontaktzahl(const QString &ordner)
{
    const QString datei = ordner + QStringLiteral("daten/persdat.db");
    if (!QFileInfo::exists(datei))
        return -1;
    auto verbindung = kalvero::db::Connection::openSqlite(datei, QStringLiteral("bench_startup_count"));
    const int anzahl = verbindung->scalar(QStringLiteral("SELECT COUNT(*) FROM stamm")).toInt();
    verbindung.reset();
    QSqlDatabase::removeDatabase(QStringLiteral("bench_startup_count"));
    return anzahl;
}

// The next start is the first of its day, whenever the last one ran.
void tagesabgleichFaelligMachen(const QString &ordner)
{
    auto verbindung = kalvero::db::Connection::openSqlite(
        ordner + QStringLiteral("daten/persdat.db"), QStringLiteral("bench_startup_daily"));
    verbindung->exec(QStringLiteral("DELETE FROM Schluesselzaehler WHERE Tabelle = :t"),
        { { QStringLiteral("t"), taeglicherAbgleichZaehler() } });
    verbindung.reset();
    QSqlDatabase::removeDatabase(QStringLiteral("bench_startup_daily"));
}

qint64 dateigroesse(const QString &ordner)
{
    qint64 summe = 0;
    for (const char *endung : { "", "-wal" })
        summe += QFileInfo(ordner + QStringLiteral("daten/persdat.db") + QLatin1String(endung)).size();
    return summe;
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer uhr;
    uhr.start();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int laeufe = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int kontakte = argc > 2 ? std::max(0, atoi(argv[2])) : 0;
    QTextStream aus(stdout);

    if (kontakte > 0) {
        QTemporaryDir ordner;
        const QString behalten = qEnvironmentVariable("KALVERO_BENCH_HOME");
        const QString pfad = (behalten.isEmpty() ? ordner.path() : behalten) + QLatin1Char('/');
        if (kontaktzahl(pfad) != kontakte) {
            einLauf(pfad, uhr);
            kontakteAnlegen(pfad, kontakte);
        }
        tagesabgleichFaelligMachen(pfad);
        QList<qint64> zeiten;
        const qint64 vorher = dateigroesse(pfad);
        for (int i = 0; i <= laeufe; ++i) {
            uhr.restart();
            zeiten.append(einLauf(pfad, uhr));
            aus << "start " << i + 1 << " with " << kontakte << " contacts: " << zeiten.last()
                << " ms, database and journal " << dateigroesse(pfad) << " bytes\n";
            aus.flush();
        }
        // The first start runs the once-a-day work (ages of all contacts, the full reconcile of
        // their e-mail addresses); the median is taken over the starts after it.
        zeiten.removeFirst();
        std::sort(zeiten.begin(), zeiten.end());
        aus << "later start with " << kontakte << " contacts: median " << zeiten.at(zeiten.size() / 2)
            << " ms; file before " << vorher << " bytes, after " << dateigroesse(pfad) << " bytes\n";
        return 0;
    }

    QList<qint64> erste;
    QList<qint64> weitere;
    for (int i = 0; i < laeufe; ++i) {
        QTemporaryDir ordner;
        const QString pfad = ordner.path() + QLatin1Char('/');
        erste.append(einLauf(pfad, uhr));
        uhr.restart();
        weitere.append(einLauf(pfad, uhr));
        uhr.restart();
    }
    std::sort(erste.begin(), erste.end());
    std::sort(weitere.begin(), weitere.end());
    aus << "first start (new folder, new database): median " << erste.at(erste.size() / 2) << " ms\n";
    aus << "later start (same folder):              median " << weitere.at(weitere.size() / 2) << " ms\n";
    return 0;
}
