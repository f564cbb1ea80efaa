// A program killed (kill -9) while it saves invoice positions leaves no invoice whose stored
// totals differ from its positions. A child process of this program saves positions as the
// invoice window does, and is killed at varying points twenty times per engine.
#include "../core/programmfixturen.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"

#include <QApplication>
#include <QProcess>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::db::Dataset;

namespace {

const char *const schreiben = "--positionen-schreiben";
constexpr int rechnungen = 4;
constexpr int abbrueche = 20;

std::shared_ptr<Connection> verbinden(bool postgres, const QString &ziel)
{
    if (postgres)
        return Connection::openPostgres(testserver(ziel), ziel + u"_kind"_s);
    return Connection::openSqlite(ziel, u"kind"_s);
}

// The child: appends, changes and deletes positions of the stored invoices as the invoice
// window does when the user goes from row to row of the positions (each position is saved as
// the user leaves it, the invoice when the user saves it), and reports every save on a line,
// until it is killed.
int positionenSchreiben(bool postgres, const QString &ziel)
{
    Datenmodul modul(verbinden(postgres, ziel));
    Dataset &rechnung = *modul.dm.tableRechnung;
    Dataset &positionen = *modul.dm.tablepositionenRechnung;
    modul.dm.tablesysdat->open();
    rechnung.open();
    positionen.open();
    QTextStream aus(stdout);
    for (int schritt = 1;; ++schritt) {
        rechnung.next();
        if (rechnung.eof())
            rechnung.first();
        for (int zeile = 0; zeile < 3; ++zeile) {
            const int art = (schritt + zeile) % 5;
            if (art == 0 && !positionen.isEmpty()) {
                positionen.last();
                positionen.remove();
            } else if (art == 1 && !positionen.isEmpty()) {
                positionen.first();
                positionen.edit();
                positionen.setValue(u"Menge"_s, 1 + (schritt + zeile) % 7);
                positionen.post();
            } else {
                positionen.append();
                positionen.setValue(u"Menge"_s, 1 + schritt % 4);
                positionen.setValue(u"Verkaufspreis"_s, 10.0 + (schritt % 97) * 13.37);
                positionen.setValue(u"Mehrwertsteuersatz"_s, zeile % 2 ? 19.0 : 7.0);
                positionen.post();
            }
            aus << schritt << Qt::endl;
        }
        rechnung.post();
    }
}

// Every invoice whose stored totals differ from the sums of its positions, in cents.
QStringList abweichendeRechnungen(Connection &db)
{
    QSqlQuery summen = db.exec(
        u"SELECT r.Nummerkomplett, r.Nettosumme, r.Mehrwertsteuer, r.Bruttosumme,"
        " COALESCE(SUM(p.Endpreis), 0), COALESCE(SUM(p.PosMWST), 0), COALESCE(SUM(p.BruttoEndpreis), 0)"
        " FROM Rechnung r LEFT JOIN PositionenRechnung p ON p.Nummerkomplett = r.Nummerkomplett"
        " GROUP BY r.Nummerkomplett, r.Nettosumme, r.Mehrwertsteuer, r.Bruttosumme"_s);
    QStringList abweichend;
    while (summen.next()) {
        for (int spalte = 1; spalte <= 3; ++spalte) {
            const qint64 gespeichert = std::llround(summen.value(spalte).toDouble() * 100);
            const qint64 positionen = std::llround(summen.value(spalte + 3).toDouble() * 100);
            if (gespeichert != positionen)
                abweichend << u"%1: stored %2 cents, positions %3"_s.arg(summen.value(0).toString())
                                  .arg(gespeichert)
                                  .arg(positionen);
        }
    }
    return abweichend;
}

} // namespace

class TestRechnungsabbruch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void abbruchWaehrendDesSpeicherns_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void abbruchWaehrendDesSpeicherns()
    {
        KALVERO_ENGINE_ROW();
        auto db = neueHauptdatenbank(postgres, u"rechnungsabbruch"_s);
        const QString ziel = postgres
            ? u"rechnungsabbruch"_s
            : db->scalar(u"SELECT file FROM pragma_database_list WHERE name = 'main'"_s).toString();
        if (db->scalar(u"SELECT COUNT(*) FROM sysdat"_s).toInt() == 0)
            db->exec(u"INSERT INTO sysdat (NameK, MWSTSatz01, MWSTSatz02) VALUES ('Einstellungen', 19, 7)"_s);
        db->exec(u"UPDATE sysdat SET MWSTSatz01 = 19, MWSTSatz02 = 7"_s);
        db->exec(u"INSERT INTO stamm (Referenz, Nachname, Vorname) VALUES (4711, 'Müller', 'Anna')"_s);
        {
            Datenmodul modul(db);
            modul.dm.tablesysdat->open();
            modul.dm.tableRechnung->open();
            for (int i = 0; i < rechnungen; ++i) {
                modul.dm.tableRechnung->append();
                modul.dm.tableRechnung->setValue(u"Kundennummer"_s, 4711);
                modul.dm.tableRechnung->setValue(u"Umsatzsteuerausweis"_s, true);
                modul.dm.tableRechnung->post();
            }
        }

        int gespeichert = 0;
        for (int abbruch = 0; abbruch < abbrueche; ++abbruch) {
            QProcess kind;
            kind.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            kind.start(QCoreApplication::applicationFilePath(),
                { QString::fromLatin1(schreiben), postgres ? u"postgres"_s : u"sqlite"_s, ziel });
            QVERIFY(kind.waitForStarted());
            // Killed after a varying number of saves, so the kill falls at varying points.
            const int bisZumAbbruch = 1 + (abbruch * 7) % 11;
            int gemeldet = 0;
            while (gemeldet < bisZumAbbruch) {
                if (!kind.canReadLine())
                    QVERIFY2(kind.waitForReadyRead(30000), "the child saves nothing");
                while (kind.canReadLine() && gemeldet < bisZumAbbruch) {
                    kind.readLine();
                    ++gemeldet;
                }
            }
            kind.kill();
            QVERIFY(kind.waitForFinished(30000));
            QCOMPARE(kind.exitStatus(), QProcess::CrashExit);
            gespeichert += gemeldet;
            // Checked after every kill: the next child would mend what it opens.
            const QStringList abweichend = abweichendeRechnungen(*db);
            QVERIFY2(abweichend.isEmpty(), qPrintable(abweichend.join(u'\n')));
        }
        QVERIFY(gespeichert >= abbrueche);
        QVERIFY(db->scalar(u"SELECT COUNT(*) FROM PositionenRechnung"_s).toInt() > 0);
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc > 3 && qstrcmp(argv[1], schreiben) == 0)
        return positionenSchreiben(qstrcmp(argv[2], "postgres") == 0, QString::fromLocal8Bit(argv[3]));
    TestRechnungsabbruch test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rechnungsabbruch.moc"
