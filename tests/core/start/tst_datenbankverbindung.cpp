/*
 * Runs the connect to the main database the way the program's start does and checks what it does
 * to the data. A test builds a Verbindung, which prepares a program folder and connects once; it
 * then typically inserts rows that need correcting, calls neuVerbinden() and reads the result
 * through wert() and zeitpunkt(). Program values, seams, DM2 and the clock are shared by the whole
 * process: the Verbindung sets up the first three, init() and cleanup() take care of the clock. A
 * test with its own seam must set it after building the Verbindung, because the constructor resets
 * them.
 */
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/datamodule/dm2.h"
#include "core/mainwindow/optionen.h"
#include "core/mainwindow/sicherungsaktionen.h"
#include "core/start/datenbankverbindung.h"
#include "core/start/netzwerkdatei.h"
#include "core/start/seams.h"
#include "core/upkeep/pflegeverdrahtung.h"
#include "dbadmin/databasechecker.h"
#include "dbadmin/maindatabase.h"
#include "dbadmin/schemacatalogue.h"
#include "platform/app/clock.h"
#include "platform/db/connection.h"
#include "platform/db/errors.h"
#include "platform/db/sqlitefile.h"
#include "platform/db/values.h"
#include "testenv.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::Clock;
using kalvero::db::ColumnType;
using kalvero::db::Connection;

namespace {

// Takes the progress reports of connect and disconnect and drops them, so both can run without a
// main window.
class StilleAnzeige : public VerbindungsAnzeige
{
public:
    void status(const QString &) override
    { }
    void fortschritt(int) override
    { }
    void fortschrittVerbergen() override
    { }
    void sanduhr(bool) override
    { }
    void nachrichtenVerarbeiten() override
    { }
};

// A program folder whose settings file points at a new main database of the engine, and the
// data module connected to it the way the start-up does.
class Verbindung
{
public:
    // The order matters: the settings file must name the server before it is opened for good, and
    // paths, seams and DM2 must be set before verbinden() makes use of them.
    explicit Verbindung(bool postgres)
    {
        // Folder and database are named after the running test and its row, so the cases do not
        // share data. "sqlite: 23 hours: no upkeep" becomes the ending
        // "_sqlite_23_hours_no_upkeep". PostgreSQL by default cuts names after 63 bytes, which
        // limits how long a test name and its tag may be together.
        QString name = u"%1_%2"_s
                           .arg(QString::fromLatin1(QTest::currentTestFunction()),
                               QString::fromLatin1(QTest::currentDataTag()))
                           .toLower();
        name.replace(QRegularExpression(u"[^a-z0-9]+"_s), u"_"_s);
        const QString ordner = kalvero::test::freshDir(name) + u'/';
        netzwerkdatei::erstellenWennFehlt(ordner);
        if (postgres) {
            kalvero::test::createPostgresDatabase(name);
            // This connection lives only inside the block, so it is gone before the settings file
            // is opened exclusively further down. It has its own name to keep it apart from the
            // other connections.
            auto einstellungen = Connection::openSqlite(netzwerkdatei::dateiname(ordner), name + u"_netz"_s);
            einstellungen->exec(
                u"UPDATE localsysdat SET Netzwerk = 1, Internetverbindung = 1, IPAdresse = :server,"
                " SQLDatenbankname = :db, Benutzername = :benutzer, FTPPasswort = '',"
                " DateiAblagePfad = :ablage"_s,
                { { u"server"_s,
                      u"%1:%2"_s.arg(kalvero::test::postgresHost()).arg(kalvero::test::postgresPort()) },
                    { u"db"_s, name }, { u"benutzer"_s, kalvero::test::postgresUser() },
                    { u"ablage"_s, ordner + u"ablage/"_s } });
        }
        // These values are global, so whatever the previous test left in them has to go first.
        pw() = Programmwerte {};
        setzeProgrammpfade(pw(), ordner);
        seams() = StartSeams {};
        kalvero::db::setSchemaProvider(&kalvero::schema::mainCatalogue());
        // The first connect meets a new database, and this seam gives it the tables of the main
        // catalogue.
        seams().leereDatenbankEinrichten = [](Connection &db) { kalvero::schema::createMainDatabase(db); };
        // By default the daily upkeep is only counted, not carried out. The lambda holds this
        // object, which is why the destructor must clear the seams again.
        seams().datenpflege = [this] { ++pflegelaeufe; };
        DM2 = &dm;
        dm.setzeLokaleVerbindung(netzwerkdatei::exklusivOeffnen(ordner));
        verbinden();
    }

    ~Verbindung()
    {
        // DM2 points at a member of this object and must not outlive it; the body of the
        // destructor runs before dm is destroyed.
        DM2 = nullptr;
        seams() = StartSeams {};
    }

    void verbinden()
    {
        Datenbankverbinden(dm, pw(), anzeige);
    }

    void trennen()
    {
        Datenbanktrennen(dm, anzeige);
    }

    // The next start of the program on the same data.
    void neuVerbinden()
    {
        trennen();
        verbinden();
    }

    // Reads the data module's connection at every call, so it follows a reconnect. A reference
    // taken before neuVerbinden() should not be used after it.
    Connection &db()
    {
        return *dm.ADOConnection1;
    }

    QVariant wert(const QString &sql, const QVariantMap &parameter = {})
    {
        return db().scalar(sql, parameter);
    }

    // The engines may deliver a point in time in different forms; fromDb turns it into a
    // QDateTime, so one comparison serves both.
    QDateTime zeitpunkt(const QString &sql)
    {
        return kalvero::db::fromDb(wert(sql), ColumnType::DateTime).toDateTime();
    }

    // Also counts the connect in the constructor, so a test must set it to 0 before the connect it
    // wants to measure.
    int pflegelaeufe = 0;
    RecordingMessageSink meldungen;
    TDM2 dm;

private:
    // Declared after meldungen, so it is built after the sink and destroyed before it. As a member
    // it is active before the constructor's body runs, so messages of the first connect are
    // recorded too.
    ScopedMessageSink m_meldungenAktiv { meldungen };
    StilleAnzeige anzeige;
};

// Without a time it gives midnight, the value expected wherever the connect cuts a timestamp down
// to its day.
QDateTime um(const QDate &tag, const QTime &zeit = QTime(0, 0))
{
    return QDateTime(tag, zeit);
}

// The main window's part in the backup and the repair, over the connection of the test: a real
// disconnect and connect of the data module.
class VerbindungsSicherungsfenster : public Sicherungsfenster
{
public:
    // Keeps only a reference to the Verbindung, which therefore has to live longer than the
    // window.
    VerbindungsSicherungsfenster(Verbindung &v, QString ziel)
        : m_v(v)
        , m_ziel(std::move(ziel))
    { }
    void status(const QString &) override
    { }
    void fortschritt(int) override
    { }
    void fortschrittVerbergen() override
    { }
    void sanduhr(bool) override
    { }
    void nachrichtenVerarbeiten() override
    { }
    void trennen() override
    {
        m_v.trennen();
    }
    void verbinden() override
    {
        m_v.verbinden();
    }
    // Stands in for the file dialog and answers at once with the target given to the constructor.
    QString speicherdateiWaehlen(const QString &) override
    {
        return m_ziel;
    }
    QString cabinetWaehlen(const QString &) override
    {
        return {};
    }
    // Hands out a pointer without ownership. It is fetched anew each time, because the connection
    // changes when the actions disconnect and connect.
    kalvero::db::Connection *hauptverbindung() override
    {
        return m_v.dm.ADOConnection1.get();
    }
    void dbrepSchreiben(const QDateTime &) override
    { }
    void protokoll(const QString &) override
    { }

private:
    Verbindung &m_v;
    QString m_ziel;
};

} // namespace

class TestDatenbankverbindung : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }
    void init()
    {
        // Runs before every test and every data row. Locks, upkeep and file names depend on the
        // date, so all start at 17 December 2026, 9:30.
        Clock::setFixed(um(QDate(2026, 12, 17), QTime(9, 30)));
    }
    void cleanup()
    {
        // Some tests move the clock on; resetting it keeps that from reaching the next one.
        Clock::reset();
    }

    // The options' staff list keeps a query on the main database: the disconnect takes it off
    // with the data module's, so the backup and the repair get the file, and the dialog reads
    // from the new connection afterwards.
    void sicherungUndReparaturNachDenOptionen()
    {
        Verbindung v(false);
        // Set only now because the constructor resets the seams; the first connect has run without
        // it. The repair needs it for the marker checked below.
        seams().schemaUpgrade = [&v] { TDatabaseChecker().datenbankcheck(v.db()); };
        v.db().exec(u"INSERT INTO Personal (Personalnummer, Schreibzeichen, Nachname, Vorname,"
                    " beiEmailEmpfangmiteinbeziehen) VALUES (7, 'xy', 'Brandt', 'Ina', TRUE)"_s);
        auto optionen = std::make_unique<TOptionen>();
        optionen->show();
        auto *personal = optionen->findChild<QComboBox *>(u"PersonalnummerMailversand"_s);
        QVERIFY(personal);
        // One staff member is in the table, so one entry is expected. The second one, inserted
        // after the repair, must raise this to 2.
        QCOMPARE(personal->count(), 1);
        // Hidden, not destroyed: the dialog and its combo box are used again at the end.
        optionen->hide();

        const QString ziel = pw().programmpfad + u"Datenkopie.db"_s;
        VerbindungsSicherungsfenster fenster(v, ziel);
        Sicherungsaktionen(fenster, pw()).ActDatensicherungExecute();
        QCOMPARE(v.meldungen.texts(), QStringList { u"Die Datei wurde wie folgt kopiert: "_s + ziel });
        QVERIFY(kalvero::db::sqliteIntegrityProblems(ziel).isEmpty());
        // The backup disconnects to get at the file, so this shows that it connected again.
        QVERIFY(v.dm.ADOConnection1);

        // Drops the message of the backup, so that the empty list below speaks for the repair
        // alone.
        v.meldungen.clear();
        QVERIFY(Sicherungsaktionen(fenster, pw()).ActDatenbankreparaturExecute());
        QCOMPARE(v.meldungen.texts(), QStringList());
        QVERIFY(v.dm.ADOConnection1);
        // The repair ends with the upgrade, which wrote the marker again.
        QCOMPARE(kalvero::db::fromDb(v.wert(u"SELECT DVersion FROM DBVERSION"_s), ColumnType::DateTime),
            QVariant(programmDatenbankversion()));

        v.db().exec(u"INSERT INTO Personal (Personalnummer, Schreibzeichen, Nachname, Vorname,"
                    " beiEmailEmpfangmiteinbeziehen) VALUES (8, 'ab', 'Cordes', 'Uwe', TRUE)"_s);
        optionen->show();
        QCOMPARE(personal->count(), 2);
    }

    void wiederhergestellteDateiOhneFremdesProtokoll_data()
    {
        QTest::addColumn<bool>("zurueckgespielt");
        QTest::newRow("backup put back by hand after a crash") << true;
        QTest::newRow("crash only: the log belongs to the file") << false;
    }

    // After a crash the log beside the file holds the last changes; a backup put back by hand
    // must not get them, the file itself must.
    void wiederhergestellteDateiOhneFremdesProtokoll()
    {
        QFETCH(bool, zurueckgespielt);
        Verbindung v(false);
        const QString datei = pw().datenpfad + u"persdat.db"_s;
        // The table may already hold rows from the setup, so the result is measured against this
        // count.
        const qint64 vorher = v.wert(u"SELECT COUNT(*) FROM PLZ"_s).toLongLong();
        v.trennen();
        const QString sicherung = pw().programmpfad + u"sicherung.db"_s;
        // Taken while disconnected and before the crash, so the backup lacks the 30 rows that
        // follow.
        kalvero::db::sqliteBackupFile(datei, sicherung);

        // Another program ends with kill -9 after its changes reached the log, none the file.
        {
            // Needs the sqlite3 command line program in the search path.
            QProcess absturz;
            absturz.start(u"sqlite3"_s, { datei });
            QVERIFY(absturz.waitForStarted());
            // Without automatic checkpoints the new rows stay in the log and are not moved into
            // the database file.
            QByteArray eingabe = "PRAGMA wal_autocheckpoint = 0;\n";
            // The GUIDs run from {P1} to {P30} and are distinct, while the postcodes repeat: i %
            // 10 gives 47110 to 47119, three times each.
            for (int i = 1; i <= 30; ++i)
                eingabe += QByteArray("INSERT INTO PLZ (PLZGUID, PLZ, Ort) VALUES ('{P")
                    + QByteArray::number(i) + "}', '4711" + QByteArray::number(i % 10) + "', 'Köln');\n";
            // The word comes back only after the inserts before it have been carried out, so it
            // tells the test when it may kill the process.
            absturz.write(eingabe + "SELECT 'fertig';\n");
            QByteArray ausgabe;
            // Output can arrive in pieces, so it is collected until the word is complete or 10
            // seconds pass without any.
            while (!ausgabe.contains("fertig") && absturz.waitForReadyRead(10000))
                ausgabe += absturz.readAllStandardOutput();
            QVERIFY2(ausgabe.contains("fertig"), absturz.readAllStandardError().constData());
            // An orderly end would write the log into the file and delete it. Waiting for the
            // process to finish ensures that its locks are gone before the file is touched.
            absturz.kill();
            absturz.waitForFinished();
        }
        // With an empty log neither case would prove anything.
        QVERIFY(QFileInfo(datei + u"-wal"_s).size() > 0);
        if (zurueckgespielt) {
            // The crash lay a while back when the user put the backup in the file's place.
            QFile protokoll(datei + u"-wal"_s);
            // ReadWrite does not truncate the log, and the file must be open for its time to be
            // set.
            QVERIFY(protokoll.open(QIODevice::ReadWrite));
            // Sets the log ten minutes back, so it is older than the backup made moments ago. The
            // system time is used because file times follow it and not the fixed Clock.
            QVERIFY(protokoll.setFileTime(
                QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
            protokoll.close();
            // QFile::copy does not overwrite an existing file, so the old one has to go first.
            QFile::remove(datei);
            QVERIFY(QFile::copy(sicherung, datei));
        }

        v.verbinden();
        // With the backup in place the count stays as it was before the crash; with the original
        // file the log adds its 30 rows.
        QCOMPARE(v.wert(u"SELECT COUNT(*) FROM PLZ"_s).toLongLong(), vorher + (zurueckgespielt ? 0 : 30));
        QCOMPARE(v.wert(u"PRAGMA integrity_check"_s).toString(), u"ok"_s);
        // The stamp is the fixed clock, 17 December 2026 09:30:00. A log that does not belong to
        // the file is kept under this name, and the message tells the user where it is.
        const QString beiseite = datei + u"-wal.20261217093000.alt"_s;
        QCOMPARE(QFileInfo::exists(beiseite), zurueckgespielt);
        QCOMPARE(v.meldungen.texts().join(u'\n').contains(beiseite), zurueckgespielt);
    }

    void korrekturlisteBeimVerbinden_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void korrekturlisteBeimVerbinden()
    {
        KALVERO_ENGINE_ROW();
        Verbindung v(postgres);
        // Used only to insert the faulty rows; after the reconnect the test reads through v.
        Connection &db = v.db();
        const QString produkt
            = u"INSERT INTO PRODUKT (Produktschluessel, Produktgruppe, PGText, Berechnungsformel,"
              " FocusStatistik) VALUES (:s, :g, :t, :f, :fokus)"_s;
        const auto produktAnlegen = [&](const QString &schluessel, int gruppe, const QVariant &formel) {
            db.exec(produkt,
                { { u"s"_s, schluessel }, { u"g"_s, gruppe }, { u"t"_s, u"Gruppe %1"_s.arg(gruppe) },
                    { u"f"_s, formel }, { u"fokus"_s, true } });
        };
        // A null that still carries the type int. The four products cover the cases of the
        // formula: null becomes 0, 100 and 4999 rise to 5000, and 6000 stays.
        produktAnlegen(u"OHNE"_s, 1, QVariant(QMetaType(QMetaType::Int)));
        produktAnlegen(u"WP"_s, 2, 100);
        produktAnlegen(u"MANDAT"_s, 3, 4999);
        produktAnlegen(u"HOCH"_s, 3, 6000);
        // Contract 1 has a commission of 0, which becomes 1, a null turnover, which becomes 0, and
        // a booking date whose time is cut off.
        db.exec(u"INSERT INTO abschl (Referenz, Produktschluessel, ProvEuro, UmsatzEuro, Verbuchungsdatum)"
                " VALUES (1, 'WP', 0, NULL, :tag)"_s,
            { { u"tag"_s, um(QDate(2026, 3, 5), QTime(14, 30)) } });
        // Contract 2 has neither product nor commission: they become '0' and 1, while the turnover
        // of 7 must stay untouched.
        db.exec(
            u"INSERT INTO abschl (Referenz, Produktschluessel, ProvEuro, UmsatzEuro) VALUES (2, NULL, NULL, 7)"_s);
        // A price of 0.001 and a quantity of 0 are both expected to come out as 1.
        db.exec(u"INSERT INTO depot (Referenz, Kaufkurs, Anzahl) VALUES (1, 0.001, 0)"_s);
        db.exec(u"INSERT INTO wvterm (Referenz, WVDatum) VALUES (1, :tag)"_s,
            { { u"tag"_s, um(QDate(2026, 4, 1), QTime(8, 15)) } });
        // One minute before midnight shows that the time is cut off and not rounded up to 3 May.
        db.exec(u"INSERT INTO leistungen (Referenz, Wiedervorlagedatum) VALUES (1, :tag)"_s,
            { { u"tag"_s, um(QDate(2026, 5, 2), QTime(23, 59)) } });

        v.neuVerbinden();

        QCOMPARE(
            v.wert(u"SELECT Berechnungsformel FROM PRODUKT WHERE Produktschluessel = 'OHNE'"_s).toInt(), 0);
        QCOMPARE(
            v.wert(u"SELECT Berechnungsformel FROM PRODUKT WHERE Produktschluessel = 'WP'"_s).toInt(), 5000);
        QCOMPARE(
            v.wert(u"SELECT Berechnungsformel FROM PRODUKT WHERE Produktschluessel = 'MANDAT'"_s).toInt(),
            5000);
        QCOMPARE(v.wert(u"SELECT Berechnungsformel FROM PRODUKT WHERE Produktschluessel = 'HOCH'"_s).toInt(),
            6000);
        // The contract takes group, text and formula of its product after the product was fixed.
        QCOMPARE(v.wert(u"SELECT PGText FROM abschl WHERE Referenz = 1"_s).toString(), u"Gruppe 2"_s);
        QCOMPARE(v.wert(u"SELECT Produktgruppe FROM abschl WHERE Referenz = 1"_s).toInt(), 2);
        QCOMPARE(v.wert(u"SELECT Berechnungsformel FROM abschl WHERE Referenz = 1"_s).toInt(), 5000);
        // The engines may return a boolean in different forms, so the value goes through fromDb
        // before it is tested.
        QVERIFY(kalvero::db::fromDb(
            v.wert(u"SELECT FocusStatistik FROM abschl WHERE Referenz = 1"_s), ColumnType::Bool)
                    .toBool());
        QCOMPARE(v.wert(u"SELECT ProvEuro FROM abschl WHERE Referenz = 1"_s).toDouble(), 1.0);
        QCOMPARE(v.wert(u"SELECT UmsatzEuro FROM abschl WHERE Referenz = 1"_s).toDouble(), 0.0);
        QCOMPARE(
            v.zeitpunkt(u"SELECT Verbuchungsdatum FROM abschl WHERE Referenz = 1"_s), um(QDate(2026, 3, 5)));
        QCOMPARE(v.wert(u"SELECT Produktschluessel FROM abschl WHERE Referenz = 2"_s).toString(), u"0"_s);
        QCOMPARE(v.wert(u"SELECT ProvEuro FROM abschl WHERE Referenz = 2"_s).toDouble(), 1.0);
        QCOMPARE(v.wert(u"SELECT UmsatzEuro FROM abschl WHERE Referenz = 2"_s).toDouble(), 7.0);
        QCOMPARE(v.wert(u"SELECT Kaufkurs FROM depot"_s).toDouble(), 1.0);
        QCOMPARE(v.wert(u"SELECT Anzahl FROM depot"_s).toDouble(), 1.0);
        QCOMPARE(v.zeitpunkt(u"SELECT WVDatum FROM wvterm"_s), um(QDate(2026, 4, 1)));
        QCOMPARE(v.zeitpunkt(u"SELECT Wiedervorlagedatum FROM leistungen"_s), um(QDate(2026, 5, 2)));
    }

    void rechnungssperre_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // Today is 17 December: the invoices before 1 November are locked.
    void rechnungssperre()
    {
        KALVERO_ENGINE_ROW();
        Verbindung v(postgres);
        const auto rechnung = [&](const QString &nummer, const QDateTime &datum, const QVariant &gesperrt) {
            v.db().exec(u"INSERT INTO Rechnung (Nummerkomplett, Datum, gesperrt) VALUES (:n, :d, :g)"_s,
                { { u"n"_s, nummer }, { u"d"_s, datum }, { u"g"_s, gesperrt } });
        };
        // The four invoices surround the limit: 31 October 17:00 is still locked, 1 November 00:00
        // is not. R3 and R4 have no lock value at all; the recent one stays open and the one of
        // 2025 gets locked.
        rechnung(u"R1"_s, um(QDate(2026, 10, 31), QTime(17, 0)), false);
        rechnung(u"R2"_s, um(QDate(2026, 11, 1)), false);
        rechnung(u"R3"_s, um(QDate(2026, 12, 16)), QVariant(QMetaType(QMetaType::Bool)));
        rechnung(u"R4"_s, um(QDate(2025, 1, 1)), QVariant(QMetaType(QMetaType::Bool)));
        v.neuVerbinden();
        QStringList gesperrt;
        QSqlQuery zeilen
            = v.db().exec(u"SELECT Nummerkomplett, gesperrt FROM Rechnung ORDER BY Nummerkomplett"_s);
        while (zeilen.next()) {
            if (kalvero::db::fromDb(zeilen.value(1), ColumnType::Bool).toBool())
                gesperrt.append(zeilen.value(0).toString());
        }
        // The extra parentheses keep the macro from splitting the list at its comma.
        QCOMPARE(gesperrt, (QStringList { u"R1"_s, u"R4"_s }));
    }

    void emailAdressenJeAdresse_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void emailAdressenJeAdresse()
    {
        KALVERO_ENGINE_ROW();
        Verbindung v(postgres);
        // EMail and EMail2 belong to the customer, EMail3 to the partner. So three index rows are
        // expected from this one record, the last with the partner's name but the same customer
        // number.
        v.db().exec(
            u"INSERT INTO stamm (Referenz, Nachname, Vorname, EMail, EMail2, EMail3, NachnameLebenspartner,"
            " VornameLebenspartner, Kundennummer) VALUES (1, 'Roth', 'Eva', 'eva@example.de',"
            " 'eva.roth@example.de', 'paul@example.de', 'Roth-Lang', 'Paul', 'K1')"_s);
        // An empty address must not produce a row in the index.
        v.db().exec(
            u"INSERT INTO stamm (Referenz, Nachname, Vorname, EMail) VALUES (2, 'Ohne', 'Mail', '')"_s);
        v.db().exec(u"INSERT INTO EmailAdressen (Email, Nachname) VALUES ('alt@example.de', 'Alt')"_s);
        // The first connect of the next day reconciles the whole index: the stray row goes.
        Clock::setFixed(um(QDate(2026, 12, 18), QTime(7, 0)));
        v.neuVerbinden();
        QStringList zeilen;
        QSqlQuery abfrage = v.db().exec(
            u"SELECT Email, Nachname, Vorname, Kundennummer FROM EmailAdressen ORDER BY Email"_s);
        while (abfrage.next())
            zeilen.append(u"%1 %2 %3 %4"_s.arg(abfrage.value(0).toString(), abfrage.value(1).toString(),
                abfrage.value(2).toString(), abfrage.value(3).toString()));
        // The list is in byte order: the dot (46) sorts before the at sign (64), so eva.roth
        // stands before eva.
        QCOMPARE(zeilen,
            (QStringList { u"eva.roth@example.de Roth Eva K1"_s, u"eva@example.de Roth Eva K1"_s,
                u"paul@example.de Roth-Lang Paul K1"_s }));
    }

    void standardzeilenOhneDoppel_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void standardzeilenOhneDoppel()
    {
        KALVERO_ENGINE_ROW();
        Verbindung v(postgres);
        Connection &db = v.db();
        // "Kalvero" counts in any case; "Stunden" only exactly; the misspelt group is mended.
        db.exec(u"DELETE FROM KDGROUP"_s);
        db.exec(u"INSERT INTO KDGROUP (Kundengruppe) VALUES ('KALVERO')"_s);
        db.exec(u"DELETE FROM Mengenarten"_s);
        db.exec(u"INSERT INTO Mengenarten (ArtderMenge) VALUES ('stunden')"_s);
        db.exec(u"UPDATE PGruppen SET PGText = 'VORGSORGE' WHERE Produktgruppe = 1"_s);
        db.exec(u"DELETE FROM PGruppen WHERE Produktgruppe = 7"_s);
        v.neuVerbinden();

        // 'KALVERO' is accepted as the standard group, so the count stays 1. 'stunden' is not
        // accepted as 'Stunden', so that table gets a second row.
        QCOMPARE(v.wert(u"SELECT COUNT(*) FROM KDGROUP"_s).toInt(), 1);
        QCOMPARE(v.wert(u"SELECT Kundengruppe FROM KDGROUP"_s).toString(), u"KALVERO"_s);
        QCOMPARE(v.wert(u"SELECT COUNT(*) FROM Mengenarten"_s).toInt(), 2);
        QCOMPARE(v.wert(u"SELECT COUNT(*) FROM Mengenarten WHERE ArtderMenge = 'Stunden'"_s).toInt(), 1);
        QCOMPARE(v.wert(u"SELECT PGText FROM PGruppen WHERE Produktgruppe = 1"_s).toString(), u"Vorsorge"_s);
        QCOMPARE(v.wert(u"SELECT PGText FROM PGruppen WHERE Produktgruppe = 7"_s).toString(), u"Einlagen"_s);
        // Group 1 was renamed and group 7 added again; a total of 12 shows that neither led to a
        // double.
        QCOMPARE(v.wert(u"SELECT COUNT(*) FROM PGruppen"_s).toInt(), 12);
    }

    void taeglichePflegeNachMehrAlsEinemTag_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<int>("stunden");
        QTest::addColumn<bool>("gepflegt");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            // 23 and 25 hours lie on either side of the full day, so the pair pins down the limit
            // of 24 hours.
            QTest::addRow("%s: 23 hours: no upkeep", engine) << postgres << 23 << false;
            QTest::addRow("%s: 25 hours: upkeep", engine) << postgres << 25 << true;
        }
    }

    void taeglichePflegeNachMehrAlsEinemTag()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(int, stunden);
        QFETCH(bool, gepflegt);
        Verbindung v(postgres);
        const QDateTime zuletzt = Clock::now().addSecs(-stunden * 3600);
        v.db().exec(u"UPDATE DBVERSION SET DPflege = :t"_s, { { u"t"_s, zuletzt } });
        // Forgets the runs of the constructor's connect.
        v.pflegelaeufe = 0;
        v.neuVerbinden();
        QCOMPARE(v.pflegelaeufe, gepflegt ? 1 : 0);
        // The date moves only when the upkeep ran. The clock stands still, so the new date can be
        // compared exactly.
        QCOMPARE(v.zeitpunkt(u"SELECT DPflege FROM DBVERSION"_s), gepflegt ? Clock::now() : zuletzt);
    }

    void pflegeBeimVerbinden_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // The upkeep steps run inside the connect: the daily upkeep once its day is over, the period
    // rows, and the calendar entries built from the birthdays and follow-ups the connect brought
    // forward.
    void pflegeBeimVerbinden()
    {
        KALVERO_ENGINE_ROW();
        Verbindung v(postgres);
        // Replaces the mere counting set up by the constructor with the program's own upkeep
        // steps, so it has to come after the Verbindung.
        verdrahtePflege(seams());
        Connection &db = v.db();
        // The birthday is three days after the fixed date of 17 December, so its next return falls
        // in 2026.
        db.exec(u"INSERT INTO Geburtsdaten (GEBGUID, Geburtsdatum, GebKal, TerminArt, Nachname, Vorname)"
                " VALUES ('{GEB}', :geburt, TRUE, 6, 'Lang', 'Ute')"_s,
            { { u"geburt"_s, um(QDate(1976, 12, 20)) } });
        db.exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname) VALUES (4, 'Kurz', 'Till')"_s);
        db.exec(u"INSERT INTO leistungen (Referenz, LEISTGUID, Wiedervorlagedatum) VALUES (4, '{WV}', :wv)"_s,
            { { u"wv"_s, um(QDate(2027, 1, 4), QTime(15, 0)) } });
        // This appointment ends an hour before it begins, and the upkeep is expected to delete it.
        db.exec(u"INSERT INTO TermineNeu (UID, Beginn, Ende) VALUES ('{VERDREHT}', :b, :e)"_s,
            { { u"b"_s, um(QDate(2026, 12, 1), QTime(10, 0)) },
                { u"e"_s, um(QDate(2026, 12, 1), QTime(9, 0)) } });
        // With the table empty, the 12 rows found later can only come from the connect.
        db.exec(u"DELETE FROM JAHRDAT"_s);
        // The last upkeep is set to 15 December before the clock moves on to the 18th, so it is
        // due.
        db.exec(u"UPDATE DBVERSION SET DPflege = :t"_s, { { u"t"_s, Clock::now().addDays(-2) } });
        // The first connect of the next day, which brings the birthday register forward.
        Clock::setFixed(Clock::now().addDays(1));
        v.neuVerbinden();

        // The entry stands in the current year, at midnight of 20 December 2026, while its subject
        // still names the date of birth in 1976.
        QCOMPARE(
            v.zeitpunkt(u"SELECT Beginn FROM TermineNeu WHERE UID = '{GEB}'"_s), um(QDate(2026, 12, 20)));
        QVERIFY(v.wert(u"SELECT Betreff FROM TermineNeu WHERE UID = '{GEB}'"_s)
                    .toString()
                    .contains(u"20.12.1976"_s));
        // The follow-up was entered for 15:00, but its entry ends at 8:05: only the day is taken
        // over from it.
        QCOMPARE(v.zeitpunkt(u"SELECT Ende FROM TermineNeu WHERE UID = '{WV}'"_s),
            um(QDate(2027, 1, 4), QTime(8, 5)));
        QCOMPARE(v.wert(u"SELECT COUNT(*) FROM TermineNeu WHERE UID = '{VERDREHT}'"_s).toInt(), 0);
        QCOMPARE(v.wert(u"SELECT COUNT(*) FROM JAHRDAT"_s).toInt(), 12);
        QCOMPARE(v.zeitpunkt(u"SELECT DPflege FROM DBVERSION"_s), Clock::now());
        // The data module's period rows show what the connect added.
        QCOMPARE(v.dm.tablejahrdat->recordCount(), 12);
    }

    void misslungenePflegeLaeuftBeimNaechstenMal_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    // An upkeep that fails ends the connect, leaves its changes undone and its date as it was,
    // so the next connect runs it again.
    void misslungenePflegeLaeuftBeimNaechstenMal()
    {
        KALVERO_ENGINE_ROW();
        Verbindung v(postgres);
        v.db().exec(u"INSERT INTO stamm (Referenz, Nachname) VALUES (1, 'Bleibt')"_s);
        const QDateTime zuletzt = Clock::now().addDays(-3);
        v.db().exec(u"UPDATE DBVERSION SET DPflege = :t"_s, { { u"t"_s, zuletzt } });
        // Deletes first and throws afterwards, so there is a change that has to be taken back. It
        // replaces the counter, and the last upkeep three days ago makes sure that it is called.
        seams().datenpflege = [&v] {
            v.db().exec(u"DELETE FROM stamm"_s);
            throw kalvero::db::DbError(u"Die Pflege ist fehlgeschlagen."_s);
        };
        // The exception must pass through the connect to the caller. The connection has to remain
        // usable after that, because the next two checks read through it.
        QVERIFY_THROWS_EXCEPTION(kalvero::db::DbError, v.neuVerbinden());
        QCOMPARE(v.zeitpunkt(u"SELECT DPflege FROM DBVERSION"_s), zuletzt);
        // The customer is there again, so the deletion was rolled back along with the failed
        // upkeep.
        QCOMPARE(v.wert(u"SELECT COUNT(*) FROM stamm"_s).toInt(), 1);
    }
};

// The options dialog consists of widgets, so these tests need a full GUI application.
QTEST_MAIN(TestDatenbankverbindung)
#include "tst_datenbankverbindung.moc"
