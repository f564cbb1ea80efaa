#include "../beschaedigungen.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/mainwindow/fensterregister.h"
#include "core/mainwindow/sicherungsaktionen.h"
#include "core/start/seams.h"
#include "core/start/startverdrahtung.h"
#include "platform/app/clock.h"
#include "platform/db/sqlitefile.h"
#include "sqlitedateien.h"
#include "testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

using kalvero::Clock;
using namespace kalvero::test;

namespace {

// Records what the actions ask of the main window.
class AufzeichnendesFenster : public Sicherungsfenster
{
public:
    // Holds the calls in the order they arrive, as plain text. Progress hiding, the hourglass,
    // event processing and log lines leave no entry, so the exact comparisons below neither expect
    // nor notice them.
    QStringList schritte;
    // The answer the save dialog will give. Left empty, it plays a user who cancels.
    QString speicherdatei;
    QString cabinet;
    // Stays invalid until dbrepSchreiben() is called, so isValid() tells whether a repair got as
    // far as noting its date.
    QDateTime dbrep;

    void status(const QString &text) override
    {
        schritte << QStringLiteral("status ") + text;
    }
    void fortschritt(int position) override
    {
        schritte << QStringLiteral("fortschritt %1").arg(position);
    }
    void fortschrittVerbergen() override
    { }
    void sanduhr(bool) override
    { }
    void nachrichtenVerarbeiten() override
    { }
    void trennen() override
    {
        schritte << QStringLiteral("trennen");
    }
    void verbinden() override
    {
        schritte << QStringLiteral("verbinden");
    }
    QString speicherdateiWaehlen(const QString &vorschlag) override
    {
        // The suggestion is recorded before the answer is returned, so a test can check the
        // proposed path even when the user cancels.
        schritte << QStringLiteral("speichern ") + vorschlag;
        return speicherdatei;
    }
    QString cabinetWaehlen(const QString &) override
    {
        return cabinet;
    }
    kalvero::db::Connection *hauptverbindung() override
    {
        return nullptr;
    }
    void dbrepSchreiben(const QDateTime &zeit) override
    {
        dbrep = zeit;
    }
    void protokoll(const QString &) override
    { }
};

} // namespace

class TestSicherungsaktionen : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    RecordingMessageSink m_meldungen;
    // Declared after m_meldungen because it is built on it: members are destroyed in reverse
    // order, so the scope ends before the sink it refers to.
    std::unique_ptr<ScopedMessageSink> m_sink;

    // Creates the folders for one test and returns the matching paths. m_dir lives as long as the
    // test object, so two tests or data rows that use the same name would find each other's files.
    Programmwerte werte(const QString &name, bool postgres = false)
    {
        Programmwerte w;
        // The paths end in a slash because file names are simply appended to them: the name "pg"
        // gives .../pg/ and from that .../pg/daten/.
        w.programmpfad = m_dir.filePath(name) + u'/';
        w.datenpfad = w.programmpfad + QStringLiteral("daten/");
        w.archivpfad = w.programmpfad + QStringLiteral("archive/");
        w.eigeneberichtepfad = w.programmpfad + QStringLiteral("EigeneBerichte/");
        w.sqldb = postgres;
        // This also creates the program folder as the parent. The archive and report folders are
        // not created, so a test that needs one has to make it itself.
        QDir().mkpath(w.datenpfad);
        // With postgres set the data folder stays empty, which the test with damaged databases
        // also uses to put its own file there.
        if (!postgres)
            schreibeBeispieldatenbank(w.datenpfad + QStringLiteral("persdat.db"));
        return w;
    }

private slots:
    void init()
    {
        // The sink is a member and outlives a single test, so messages of the test before would
        // otherwise show up in the next comparison.
        m_meldungen.clear();
        // cleanup() has emptied m_sink by now. Assigning over a live scope would construct the new
        // one before the old one is destroyed.
        m_sink = std::make_unique<ScopedMessageSink>(m_meldungen);
        // The repair puts the time into its file names. Every part below ten shows the padding
        // with zeros: 2026-03-05 09:05:07 becomes 20260305090507.
        Clock::setFixed(QDateTime(QDate(2026, 3, 5), QTime(9, 5, 7)));
    }

    void cleanup()
    {
        // Qt Test calls cleanup() after a failed test too, so neither the sink nor the fixed time
        // leaks into the next one.
        m_sink.reset();
        Clock::reset();
    }

    // The repair is reached through a seam and the other five commands through their names in the
    // register, so one plus five makes the six. The names are looked up just as spelled here, and
    // a missing one is printed by QVERIFY2.
    void theProgramWiresAllSixCommands()
    {
        verdrahteStart();
        QVERIFY(seams().datenbankreparatur);
        for (const char *name : { "ActDatensicherung", "ActSicherungArchive", "ActWiederherstellungeArchive",
                 "actsicherungEigeneberichte", "actwiederherstellungEigeneberichte" })
            QVERIFY2(fensterregister().ablauf(QString::fromLatin1(name)), name);
    }

    void postgresShowsItsMessagesAndTouchesNothing()
    {
        const Programmwerte w = werte(QStringLiteral("pg"), true);
        AufzeichnendesFenster fenster;
        Sicherungsaktionen aktionen(fenster, w);
        // The repair reports its refusal through the return value as well as by message. The copy
        // has no return value, so only its message tells.
        QVERIFY(!aktionen.ActDatenbankreparaturExecute());
        aktionen.ActDatensicherungExecute();
        QCOMPARE(m_meldungen.texts(),
            QStringList(
                { QStringLiteral("Die Datenbankreparatur ist für PostgreSQL-Datenbanken nicht erforderlich, "
                                 "Aktion wird abgebrochen"),
                    QStringLiteral(
                        "Die Datenbanksicherung steht für PostgreSQL-Datenbanken nicht zur Verfügung, bitte "
                        "richten Sie OstrelSQLBackup ein") }));
        // An empty list shows that both actions give up before they disconnect or ask for a file.
        QCOMPARE(fenster.schritte, QStringList());
    }

    void repairRunsItsStepsAndNotesTheDate()
    {
        const Programmwerte w = werte(QStringLiteral("reparatur"));
        AufzeichnendesFenster fenster;
        QVERIFY(Sicherungsaktionen(fenster, w).ActDatenbankreparaturExecute());
        // The whole list is compared, so a missing, extra or moved step fails the test. The
        // database has to be disconnected before it is copied and compacted, and connected again
        // only after the last status.
        QCOMPARE(fenster.schritte,
            QStringList({ QStringLiteral("trennen"), QStringLiteral("fortschritt 6"),
                QStringLiteral("status Datenbank wurde getrennt"),
                QStringLiteral("status Sicherungskopie der Datenbank erstellt"),
                QStringLiteral("status Datenbankprüfung und Kompaktierung werden gestartet"),
                QStringLiteral("status Datenbankprüfung und Kompaktierung wurden ausgeführt"),
                QStringLiteral("status Datenbankreparatur erfolgreich ausgeführt"),
                QStringLiteral("verbinden") }));
        // An exact comparison works only because the clock stands still between the repair and
        // this line.
        QCOMPARE(fenster.dbrep, Clock::now());
        // Two stamped files remain after a repair, one in the program folder and one in the data
        // folder, and both carry the fixed time.
        QVERIFY(QFileInfo::exists(w.programmpfad + QStringLiteral("ostrelrep20260305090507.db")));
        QVERIFY(QFileInfo::exists(w.datenpfad + QStringLiteral("VorRep20260305090507.db")));
        QCOMPARE(m_meldungen.texts(), QStringList());
    }

    void repairOfADamagedDatabaseKeepsTheRowsOfWholePages_data()
    {
        beschaedigungenAlsZeilen();
    }

    void repairOfADamagedDatabaseKeepsTheRowsOfWholePages()
    {
        // The number of the damage: it picks the entry in beschaedigungen() and also keeps the
        // folders of the rows apart.
        QFETCH(int, art);
        // The folders without the small sample database: the damaged main database goes there.
        Programmwerte w = werte(QStringLiteral("schaden%1").arg(art), true);
        // Passing true above only kept the sample file away, since QFile::copy() does not
        // overwrite an existing target. From here on the actions must see a file database again.
        w.sqldb = false;
        // The copies of the large database go with the row.
        const auto aufraeumen = qScopeGuard([&] { QDir(w.programmpfad).removeRecursively(); });
        const QString datei = w.datenpfad + QStringLiteral("persdat.db");
        QVERIFY(QFile::copy(grosseHauptdatenbank(), datei));
        // The pages are read while the copy is still whole. The next statement damages the file,
        // and after that the page list could no longer be relied on.
        const auto blaetter = blattseiten(datei, QStringLiteral("stamm"));
        const qint64 erwartet
            = kontakteUnbeschaedigterSeiten(blaetter, beschaedigungen().at(art).anwenden(datei));
        AufzeichnendesFenster fenster;
        QVERIFY(Sicherungsaktionen(fenster, w).ActDatenbankreparaturExecute());
        // Only this step and the last one are checked, because the test is about the recovery path
        // being taken and not about its full list of steps.
        QVERIFY(fenster.schritte.contains(
            QStringLiteral("status Die Datenbank ist beschädigt, Wiederherstellung läuft")));
        QCOMPARE(fenster.schritte.last(), QStringLiteral("verbinden"));
        QCOMPARE(m_meldungen.texts(), QStringList());
        // Compares the repaired file with the count taken from the pages the damage did not touch.
        pruefeReparierteHauptdatenbank(datei, erwartet);
    }

    void repairWhileHeldIsRefusedAndWorkGoesOn()
    {
        const Programmwerte w = werte(QStringLiteral("belegt"));
        const QString datei = w.datenpfad + QStringLiteral("persdat.db");
        // The full content is kept so that the test can show the refused repair did not change a
        // single byte.
        const QByteArray vorher = dateiinhalt(datei);
        AufzeichnendesFenster fenster;
        {
            // The inner block ends the foreign access straight after the repair attempt, before
            // the file is read again for the comparison.
            FremdesProgramm anderes(datei);
            QVERIFY(!Sicherungsaktionen(fenster, w).ActDatenbankreparaturExecute());
        }
        QCOMPARE(m_meldungen.texts(),
            QStringList {
                QStringLiteral("Sie haben keinen exklusiven Zugriff auf die Datenbank, alle anderen "
                               "Benutzer müssen die Datenbank verlassen.") });
        QCOMPARE(dateiinhalt(datei), vorher);
        // A refusal must leave the program usable, so the window is connected again although
        // nothing was repaired.
        QCOMPARE(fenster.schritte.last(), QStringLiteral("verbinden"));
        QVERIFY(!fenster.dbrep.isValid());
    }

    void copyOffersTheProgramFolderAndAlwaysReconnects_data()
    {
        QTest::addColumn<bool>("bestaetigt");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }

    void copyOffersTheProgramFolderAndAlwaysReconnects()
    {
        QFETCH(bool, bestaetigt);
        // The row value is part of the folder name. In a shared folder the copy made by the
        // confirmed row would still exist when the cancelled row checks that there is none.
        const Programmwerte w = werte(QStringLiteral("kopie_%1").arg(bestaetigt));
        AufzeichnendesFenster fenster;
        const QString ziel = w.programmpfad + QStringLiteral("Datenkopie.db");
        fenster.speicherdatei = bestaetigt ? ziel : QString();
        Sicherungsaktionen(fenster, w).ActDatensicherungExecute();
        // The steps are the same for both rows: cancelling happens between disconnecting and
        // connecting, and must not skip the latter.
        QCOMPARE(fenster.schritte,
            QStringList({ QStringLiteral("trennen"), QStringLiteral("speichern ") + ziel,
                QStringLiteral("verbinden") }));
        QCOMPARE(m_meldungen.texts(),
            bestaetigt ? QStringList { QStringLiteral("Die Datei wurde wie folgt kopiert: ") + ziel }
                       : QStringList());
        QCOMPARE(QFileInfo::exists(ziel), bestaetigt);
    }

    void restoreRefusesACabinetFromElsewhere()
    {
        const Programmwerte w = werte(QStringLiteral("cab"));
        QDir().mkpath(w.archivpfad);
        AufzeichnendesFenster fenster;
        Sicherungsaktionen aktionen(fenster, w);
        // A real backup is made first, so the restore below is offered a genuine cabinet and not
        // some broken file.
        aktionen.ActSicherungArchiveExecute();
        QCOMPARE(m_meldungen.texts(),
            QStringList {
                w.programmpfad + QStringLiteral("ARC.CAB wurde für die Dokumentarchive erstellt") });
        m_meldungen.clear();
        QDir().mkpath(w.programmpfad + QStringLiteral("usb"));
        // The copy has the same name and content as the original, so only its folder can be the
        // reason for the refusal.
        QVERIFY(QFile::copy(
            w.programmpfad + QStringLiteral("ARC.CAB"), w.programmpfad + QStringLiteral("usb/ARC.CAB")));
        fenster.cabinet = w.programmpfad + QStringLiteral("usb/ARC.CAB");
        aktionen.ActWiederherstellungArchiveExecute();
        QCOMPARE(m_meldungen.texts(), QStringList { QStringLiteral("Keine gültige Sicherungsdatei") });
        m_meldungen.clear();
        // No cabinet chosen means the user cancelled, and the restore of the reports then ends
        // without any message.
        fenster.cabinet.clear();
        aktionen.actwiederherstellungEigeneberichteExecute();
        QCOMPARE(m_meldungen.texts(), QStringList());
    }
};

QTEST_MAIN(TestSicherungsaktionen)
#include "tst_sicherungsaktionen.moc"
