/*
 * Leads the repair window through its steps in a single run: pick the kind of database, pick the
 * file, then start the repair on a sample database in a temporary folder. Each step unlocks the
 * next only after a valid choice, so the order of the clicks matters. The file dialog and the
 * clock are replaced by functions of the test, which makes the run independent of a user and of
 * the time.
 */
#include "repair/reparaturfenster.h"
#include "sqlitedateien.h"
#include "testenv.h"

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TestReparaturfenster : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

private slots:
    void wizardLeadsFromKindToFileToRun()
    {
        const QString ordner = m_dir.path() + u'/';
        const QString datei = ordner + QStringLiteral("daten/persdat.db");
        QDir().mkpath(ordner + QStringLiteral("daten"));
        kalvero::test::schreibeBeispieldatenbank(datei, 50);
        TReparaturfenster fenster(ordner);
        QVERIFY(QFileInfo(ordner + QStringLiteral("reparatur")).isDir());
        QCOMPARE(fenster.PageControl1->tabText(0), QStringLiteral("Schritt 1    "));
        QVERIFY(!fenster.weiter1->isEnabled());
        QVERIFY(!fenster.PageControl1->isTabVisible(1));

        fenster.Datenbankarten->setCurrentRow(2);
        QVERIFY(fenster.weiter1->isEnabled());
        fenster.weiter1->click();
        QCOMPARE(fenster.PageControl1->currentIndex(), 1);
        QCOMPARE(fenster.erwarteteDatei->text(), QStringLiteral("persdat.db"));

        // The lambda below captures this by reference, so changing it later changes the answer to
        // the next click. The first path does not exist and must be refused.
        QString gewaehlt = ordner + QStringLiteral("daten/fehlt.db");
        QString filter;
        fenster.dateiWaehlen = [&](const QString &, const QString &f) {
            filter = f;
            return gewaehlt;
        };
        fenster.dateiAuswahl->click();
        QCOMPARE(filter, QStringLiteral("KalveroDatenbank (persdat.db)"));
        QCOMPARE(fenster.ergebnis->text(), QStringLiteral("Keine passende Datenbank ausgewählt"));
        QVERIFY(!fenster.weiter2->isEnabled());
        gewaehlt = datei;
        fenster.dateiAuswahl->click();
        QCOMPARE(fenster.ergebnis->text(), QStringLiteral("Ausgewählte Datenbank: ") + datei);
        QVERIFY(fenster.weiter2->isEnabled());

        // Must be set before the run starts, because the copy's name is built from it: 5 March
        // 2026, 9:05:07 becomes 20260305090507, with zeros filled in.
        fenster.jetzt = [] { return QDateTime(QDate(2026, 3, 5), QTime(9, 5, 7)); };
        fenster.weiter2->click();
        QCOMPARE(fenster.PageControl1->currentIndex(), 2);
        QCOMPARE(fenster.reparaturDatei->text(), datei);
        QVERIFY(fenster.Fortschritt->item(0)->text().endsWith(QStringLiteral(" Initialisierung läuft ...")));
        QVERIFY(fenster.Timer1->isActive());
        // Calls the timer's handler directly instead of waiting for the event loop, so the log is
        // complete when the next line reads it.
        fenster.Timer1Timer();
        QVERIFY(fenster.Fortschritt->item(fenster.Fortschritt->count() - 1)
                    ->text()
                    .endsWith(QStringLiteral("Sie können das Programm jetzt beenden")));
        QVERIFY(fenster.Statuspanel->styleSheet().contains(QStringLiteral("lime")));
        QVERIFY(QFileInfo::exists(ordner + QStringLiteral("reparatur/20260305090507_kopie.db")));
    }
};

QTEST_MAIN(TestReparaturfenster)
#include "tst_reparaturfenster.moc"
