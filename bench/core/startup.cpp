// Time from process start to the end of the start-up sequence of the main
// program, on a new program folder (first start: settings file and main
// database are created) and on the same folder again (an ordinary start).
// Usage: bench_startup [runs] [contacts] [sqlite|postgres]
// (KALVERO_HOME is set to a temporary folder). Both engines are measured, PostgreSQL when
// KALVERO_TEST_PGHOST is set (the settings file points the program at a database on that server,
// as a network installation's does); the third argument picks one of them.
// With contacts, the main database gets that many generated contacts, with their rows in the
// birthday register, after the first start; the first timed start is made the first of its day
// (ages, the birthday register and the full e-mail address reconcile run once a day), the later starts then
// show what an ordinary connect costs on a large database, and the database size before and after each start
// shows whether a start makes it grow (SQLite: the file and its journal; PostgreSQL: pg_database_size).
// KALVERO_BENCH_HOME=folder keeps the program folders there (one per engine; the PostgreSQL
// database stays on its server): a later run that finds as many contacts already skips the first
// start and the filling (a million take minutes).

#include "benchdb.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/mainwindow/form1.h"
#include "core/records/geburtstag.h"
#include "core/records/kontaktindex.h"
#include "core/start/datenbankverbindung.h"
#include "core/start/netzwerkdatei.h"
#include "core/start/programmobjekte.h"
#include "core/start/seams.h"
#include "core/start/startverdrahtung.h"
#include "dbadmin/emailadressindex.h"
#include "dbadmin/kontaktsuchindex.h"
#include "generate_contacts.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "testenv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <ctime>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;

namespace {

double prozesszeitMs()
{
    timespec zeit {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &zeit);
    return zeit.tv_sec * 1e3 + zeit.tv_nsec / 1e6;
}

struct Startzeit
{
    qint64 wand = 0;
    double prozessor = 0;
};

Startzeit einLauf(const QString &ordner, QElapsedTimer &uhr)
{
    const double prozessorVorher = prozesszeitMs();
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
    const Startzeit zeit { uhr.elapsed(), prozesszeitMs() - prozessorVorher };
    if (!Form1->verbunden())
        qFatal("start-up did not connect: %s", qPrintable(meldungen.texts().join(u'\n')));
    Form1->FormCloseQuery();
    return zeit;
}

// The main database of one program folder: the folder's SQLite file, or a database on the
// PostgreSQL test server that the folder's settings file names.
class Benchdatenbank
{
public:
    Benchdatenbank(const QString &ordner, bool postgres, const QString &name)
        : m_ordner(ordner)
        , m_postgres(postgres)
        , m_name(name)
    { }

    bool postgres() const
    {
        return m_postgres;
    }

    // PostgreSQL: an empty database in place of any left over, named in the folder's settings.
    void neuAnlegen() const
    {
        if (!m_postgres)
            return;
        kalvero::test::createPostgresDatabase(m_name);
        einstellungenSchreiben();
    }

    // The settings row of a network installation on the PostgreSQL server.
    void einstellungenSchreiben() const
    {
        if (!m_postgres)
            return;
        QDir().mkpath(m_ordner);
        netzwerkdatei::erstellenWennFehlt(m_ordner);
        mitVerbindung(u"bench_startup_settings"_s, true, [&](Connection &einstellungen) {
            einstellungen.exec(
                u"UPDATE localsysdat SET Netzwerk = 1, Internetverbindung = 1, IPAdresse = :server,"
                " SQLDatenbankname = :db, Benutzername = :benutzer, FTPPasswort = '',"
                " Datenbankpfad = :daten, DateiAblagePfad = :ablage"_s,
                { { u"server"_s,
                      u"%1:%2"_s.arg(kalvero::test::postgresHost()).arg(kalvero::test::postgresPort()) },
                    { u"db"_s, m_name }, { u"benutzer"_s, kalvero::test::postgresUser() },
                    { u"daten"_s, m_ordner + u"daten/persdat.db"_s },
                    { u"ablage"_s, m_ordner + u"ablage/"_s } });
        });
    }

    // The contacts of a database that a fill completed (it writes the birthday rows last); -1 for
    // none or an incomplete one.
    int kontaktzahl() const
    {
        if (!m_postgres && !QFileInfo::exists(sqliteDatei()))
            return -1;
        int anzahl = -1;
        try {
            mitVerbindung(u"bench_startup_count"_s, false, [&](Connection &db) {
                if (db.scalar(u"SELECT COUNT(*) FROM Geburtsdaten"_s).toInt() > 0)
                    anzahl = db.scalar(u"SELECT COUNT(*) FROM stamm"_s).toInt();
            });
        } catch (const kalvero::db::DbError &) {
            // No database on the server, or one without its tables.
        }
        return anzahl;
    }

    void kontakteAnlegen(int anzahl) const
    {
        mitVerbindung(u"bench_startup_fill"_s, false, [&](Connection &db) {
            // The search indexes and the e-mail address index are built once after all contacts,
            // as the repair path and the connect do, instead of by their triggers and index
            // entries per contact (several times as long for a million).
            for (const char *trigger : { "StammSuche_Insert", "StammSuche_Update", "StammSuche_Delete",
                     "emailadressen_insert", "emailadressen_update", "emailadressen_delete" })
                db.exec(db.pick(u"DROP TRIGGER IF EXISTS %1"_s, u"DROP TRIGGER IF EXISTS %1 ON stamm"_s)
                            .arg(QLatin1String(trigger)));
            if (m_postgres) {
                for (const QString &index : kalvero::schema::kontaktsuchindex::trigrammindexnamen())
                    db.exec(u"DROP INDEX IF EXISTS %1"_s.arg(db.quoteIdentifier(index)));
            }
            kalvero::bench::generateContacts(db, anzahl);
            if (m_postgres)
                kalvero::schema::kontaktsuchindex::sicherstellen(db);
            else
                kalvero::schema::kontaktsuchindex::neuAufbauen(db);
            kalvero::schema::emailadressindex::sicherstellen(db);
            // Each contact with a birth date has its row in the birthday register, as saving
            // it in the contact window writes, and the connect brings them all forward.
            db.exec(u"INSERT INTO Geburtsdaten (GEBGUID, Geburtsdatum, Nachname, Vorname, Referenz, Telefon,"
                    " MobilTelefon, Kundennummer, Email, GebKal, TerminArt, PFarbe, Personalnummer)"
                    " SELECT %1, Geburtsdatum, Nachname, Vorname, Referenz, TelefonPrivat, TelefonMobil,"
                    " Kundennummer, Email, GebKal, :art, PFarbe, Personalnummer FROM stamm"
                    " WHERE Geburtsdatum IS NOT NULL"_s.arg(
                        kalvero::bench::guidAus(db, u"CAST(Referenz AS integer)"_s, 1)),
                { { u"art"_s, terminartGeburtstag } });
            naechsteGeburtstage(db, kalvero::Clock::today());
            // A database in use has its statistics; right after a bulk fill the server's own
            // ANALYZE may not have run yet.
            if (m_postgres)
                db.exec(u"ANALYZE"_s);
        });
    }

    // The next start is the first of its day, whenever the last one ran.
    void tagesabgleichFaelligMachen() const
    {
        mitVerbindung(u"bench_startup_daily"_s, false, [](Connection &db) {
            db.exec(u"DELETE FROM Schluesselzaehler WHERE Tabelle = :t"_s,
                { { u"t"_s, taeglicherAbgleichZaehler() } });
        });
    }

    qint64 groesse() const
    {
        if (!m_postgres) {
            qint64 summe = 0;
            for (const char *endung : { "", "-wal" })
                summe += QFileInfo(sqliteDatei() + QLatin1String(endung)).size();
            return summe;
        }
        qint64 bytes = 0;
        mitVerbindung(u"bench_startup_size"_s, false, [&](Connection &db) {
            bytes = db.scalar(u"SELECT pg_database_size(current_database())"_s).toLongLong();
        });
        return bytes;
    }

    QString groessenname() const
    {
        return m_postgres ? u"pg_database_size"_s : u"database and journal"_s;
    }

private:
    QString sqliteDatei() const
    {
        return m_ordner + u"daten/persdat.db"_s;
    }

    template <typename Arbeit>
    void mitVerbindung(const QString &name, bool einstellungen, Arbeit arbeit) const
    {
        {
            std::shared_ptr<Connection> db;
            if (einstellungen)
                db = Connection::openSqlite(netzwerkdatei::dateiname(m_ordner), name);
            else if (m_postgres)
                db = Connection::openPostgres({ kalvero::test::postgresHost(), kalvero::test::postgresPort(),
                                                  m_name, kalvero::test::postgresUser(), {} },
                    name);
            else
                db = Connection::openSqlite(sqliteDatei(), name);
            arbeit(*db);
        }
        QSqlDatabase::removeDatabase(name);
    }

    QString m_ordner;
    bool m_postgres;
    QString m_name;
};

qint64 median(QList<qint64> werte)
{
    std::sort(werte.begin(), werte.end());
    return werte.at(werte.size() / 2);
}

void mitKontaktenMessen(const QString &engine, bool postgres, int laeufe, int kontakte, QTextStream &aus)
{
    QTemporaryDir temporaer;
    const QString behalten = qEnvironmentVariable("KALVERO_BENCH_HOME");
    const QString pfad = (behalten.isEmpty() ? temporaer.path() : behalten) + u'/' + engine + u'/';
    const Benchdatenbank datenbank(pfad, postgres, u"bench_startup_%1"_s.arg(kontakte));
    QElapsedTimer uhr;
    uhr.start();
    if (datenbank.kontaktzahl() != kontakte) {
        datenbank.neuAnlegen();
        einLauf(pfad, uhr);
        uhr.restart();
        datenbank.kontakteAnlegen(kontakte);
        aus << engine << ": filled " << kontakte << " contacts in " << uhr.elapsed() / 1000 << " s\n";
    }
    datenbank.einstellungenSchreiben();
    datenbank.tagesabgleichFaelligMachen();
    QList<qint64> zeiten;
    QList<qint64> prozessor;
    const qint64 vorher = datenbank.groesse();
    for (int i = 0; i <= laeufe; ++i) {
        const qint64 davor = datenbank.groesse();
        uhr.restart();
        const Startzeit zeit = einLauf(pfad, uhr);
        zeiten.append(zeit.wand);
        prozessor.append(qint64(zeit.prozessor));
        aus << engine << ": start " << i + 1 << (i == 0 ? " (first of the day)" : "") << " with " << kontakte
            << " contacts: " << zeit.wand << " ms (program CPU " << qint64(zeit.prozessor) << " ms), "
            << datenbank.groessenname() << " " << davor << " -> " << datenbank.groesse() << " bytes\n";
        aus.flush();
    }
    // The first start runs the once-a-day work (ages of all contacts, the full reconcile of
    // their e-mail addresses); the median is taken over the starts after it.
    zeiten.removeFirst();
    prozessor.removeFirst();
    aus << engine << ": later start with " << kontakte << " contacts: median " << median(zeiten)
        << " ms (program CPU " << median(prozessor) << " ms); " << datenbank.groessenname() << " before "
        << vorher << " bytes, after " << datenbank.groesse() << " bytes\n";
}

void neueOrdnerMessen(const QString &engine, bool postgres, int laeufe, QTextStream &aus)
{
    QList<qint64> erste;
    QList<qint64> weitere;
    QElapsedTimer uhr;
    for (int i = 0; i < laeufe; ++i) {
        QTemporaryDir ordner;
        const QString pfad = ordner.path() + u'/';
        Benchdatenbank(pfad, postgres, u"bench_startup_neu"_s).neuAnlegen();
        uhr.start();
        erste.append(einLauf(pfad, uhr).wand);
        uhr.restart();
        weitere.append(einLauf(pfad, uhr).wand);
    }
    aus << engine << ": first start (new folder, new database): median " << median(erste) << " ms\n";
    aus << engine << ": later start (same folder):              median " << median(weitere) << " ms\n";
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
    const QString nur = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    QTextStream aus(stdout);

    QList<std::pair<QString, bool>> maschinen;
    if (nur.isEmpty() || nur == u"sqlite")
        maschinen.append({ u"sqlite"_s, false });
    if ((nur.isEmpty() || nur == u"postgres") && kalvero::bench::postgresConfigured())
        maschinen.append({ u"postgres"_s, true });
    if (maschinen.isEmpty())
        qFatal("no engine to measure: %s (PostgreSQL needs KALVERO_TEST_PGHOST)", qPrintable(nur));
    for (const auto &[engine, postgres] : maschinen) {
        if (kontakte > 0)
            mitKontaktenMessen(engine, postgres, laeufe, kontakte, aus);
        else
            neueOrdnerMessen(engine, postgres, laeufe, aus);
    }
    return 0;
}
