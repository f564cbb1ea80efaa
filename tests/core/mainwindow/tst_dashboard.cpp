/*
 * Checks the start page of the program from the counting rules up to the finished window.
 * Counters, one-time logging, mail count and month calendar are each tried alone first, then
 * together through TDashboard, which gets its database from a Datenmodul and its time from a
 * FesteUhr created before it. A test typically builds a fresh main database, inserts rows through
 * einfuegen, triggers a refresh and compares label texts, signals or log lines. Mail tests talk to
 * FakePop3 in the same thread, so client and server advance only while the test runs the event
 * loop. Replaced seams and GF are global and are put back between tests.
 */
#include "core/mainwindow/dashboard.h"
#include "core/datamodule/dm2.h"
#include "core/common/einstellungsini.h"
#include "core/common/gf.h"
#include "core/mainwindow/hinweisdaten.h"
#include "core/mainwindow/klapppanel.h"
#include "core/mainwindow/monatskalender.h"
#include "core/mainwindow/pop3zaehler.h"
#include "core/start/seams.h"
#include "platform/app/clock.h"
#include "platform/crypto/protector.h"
#include "platform/db/connection.h"
#include "../programmfixturen.h"
#include "testenv.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>
#include <map>

using kalvero::db::Connection;
using namespace Qt::StringLiterals;

namespace {

// Tuesday, 5 March 2024, 10:30.
const QDateTime jetzt(QDate(2024, 3, 5), QTime(10, 30));

// Builds a moment in 2024, the year of the reference time. Without a time it gives midnight, so
// tag(3, 5) is the very start of the reference day and tag(3, 5, 9) lies 90 minutes before the
// reference moment.
QDateTime tag(int monat, int tagImMonat, int stunde = 0, int minute = 0, int sekunde = 0)
{
    return QDateTime(QDate(2024, monat, tagImMonat), QTime(stunde, minute, sekunde));
}

// Inserts one row built from column names and values; columns not named are left to the database.
// The map is taken by value because a key may be added to it here without changing the caller's
// row.
void einfuegen(Connection &verbindung, const QString &tabelle, QVariantMap werte)
{
    // Rows of these two tables get a fresh GUID unless the caller sets one, so the test rows list
    // just the columns that matter. The table name is compared without regard to case, the column
    // name with it.
    if (tabelle.compare(u"TermineNeu"_s, Qt::CaseInsensitive) == 0 && !werte.contains(u"UID"_s))
        werte.insert(u"UID"_s, kalvero::db::newGuid());
    if (tabelle.compare(u"Notizen"_s, Qt::CaseInsensitive) == 0 && !werte.contains(u"Key"_s))
        werte.insert(u"Key"_s, kalvero::db::newGuid());
    QStringList spalten;
    QStringList platzhalter;
    QVariantMap parameter;
    int i = 0;
    // One pass builds three lists that must stay in step: column, placeholder and bound value
    // share the index i. The map is sorted by key, so a row with TerminArt, Beginn and the added
    // UID becomes Beginn :p0, TerminArt :p1, UID :p2.
    for (auto it = werte.cbegin(); it != werte.cend(); ++it, ++i) {
        spalten << verbindung.quoteIdentifier(it.key());
        platzhalter << u":p%1"_s.arg(i);
        parameter.insert(u"p%1"_s.arg(i), it.value());
    }
    // Values travel as bound parameters and column names are quoted, but the table name goes into
    // the text as given. The three-argument form of arg replaces all markers in one pass, so a
    // percent sign in a name is not expanded again.
    verbindung.exec(
        u"INSERT INTO %1 (%2) VALUES (%3)"_s.arg(tabelle, spalten.join(u", "_s), platzhalter.join(u", "_s)),
        parameter);
}

// The shared-routines module of the program, for the length of a test.
struct Gemeinsam
{
    // The global pointer does not own the object. Declare this guard after the TGF and before the
    // dashboard: locals are destroyed in reverse order, so the dashboard goes first, then GF is
    // cleared, then the TGF dies.
    explicit Gemeinsam(TGF &gf)
    {
        GF = &gf;
    }
    // Sets the pointer to null and does not restore an earlier value, so two of these guards must
    // not overlap.
    ~Gemeinsam()
    {
        GF = nullptr;
    }
    // A copy would clear GF in its own destructor while the first guard is still in use.
    Gemeinsam(const Gemeinsam &) = delete;
    Gemeinsam &operator=(const Gemeinsam &) = delete;
};

// A small POP3 server on 127.0.0.1: accounts with their password and message count;
// it records every command. With gruessenAufhalten it holds back the greeting until
// gruessen() is called.
class FakePop3 : public QObject
{
public:
    FakePop3()
    {
        // Port 0 lets the system choose a free port, so several servers and test runs do not
        // collide. Callers read the number through port().
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time. The sockets remain children of m_server and are deleted with it.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++verbindungen;
                m_sockets.append(socket);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    // Takes complete lines and leaves a half-received one in the socket's buffer
                    // until the rest arrives. Several commands in one packet are handled one after
                    // another; trimmed() removes the line end.
                    while (socket->canReadLine())
                        zeile(socket, socket->readLine().trimmed());
                });
                // A POP3 client must wait for this greeting before it sends its first command, so
                // leaving it out stops the client right after connecting.
                if (!gruessenAufhalten)
                    socket->write("+OK bereit\r\n");
            }
        });
    }

    quint16 port() const
    {
        return m_server.serverPort();
    }

    // Greets the connections accepted so far and clears the flag, so later ones are greeted at
    // once. It writes to every stored socket, including those already greeted, so call it once and
    // with the flag set beforehand.
    void gruessen()
    {
        gruessenAufhalten = false;
        for (QTcpSocket *socket : std::as_const(m_sockets))
            socket->write("+OK bereit\r\n");
    }

    struct Konto
    {
        QString passwort;
        int nachrichten;
    };
    // Keyed by user name. Fill it before the client logs in, because PASS and STAT look the
    // account up at the moment they arrive.
    std::map<QString, Konto> konten;
    // Holds the whole lines without line end, in order of arrival over all connections. Counting
    // "STAT" therefore finds exact commands, while a search inside PASS lines needs the joined
    // text.
    QStringList befehle;
    // Counts accepted connections, including those still waiting for a greeting, so a test can
    // tell "not asked" from "asked and got nothing".
    int verbindungen = 0;
    bool gruessenAufhalten = false;

private:
    // Answers one command. The user name is remembered per socket, because several connections may
    // be at different points of the login at the same time.
    void zeile(QTcpSocket *socket, const QByteArray &text)
    {
        befehle << QString::fromUtf8(text);
        const QString benutzer = m_benutzer.value(socket);
        if (text.startsWith("USER ")) {
            m_benutzer.insert(socket, QString::fromUtf8(text.mid(5)));
            // USER is accepted for unknown names too; the refusal comes with PASS. A client
            // therefore has to evaluate the answer to the password to notice a wrong account.
            socket->write("+OK\r\n");
        } else if (text.startsWith("PASS ")) {
            const auto konto = konten.find(benutzer);
            socket->write(konto != konten.end() && konto->second.passwort == QString::fromUtf8(text.mid(5))
                    ? "+OK angemeldet\r\n"
                    : "-ERR falsches Passwort\r\n");
        } else if (text == "STAT") {
            // The reply carries the message count followed by the mailbox size, as POP3
            // prescribes. A user name present in konten is required here, since at() throws for an
            // unknown one.
            socket->write(
                QByteArray("+OK ") + QByteArray::number(konten.at(benutzer).nachrichten) + " 4711\r\n");
        } else if (text == "QUIT") {
            socket->write("+OK\r\n");
            // Closes after the pending reply has been written, so the client still receives the
            // +OK.
            socket->disconnectFromHost();
        } else {
            socket->write("-ERR\r\n");
        }
    }

    QTcpServer m_server;
    QList<QTcpSocket *> m_sockets;
    QHash<QTcpSocket *, QString> m_benutzer;
};

// Adds an employee whose mailbox is on the local test server. The password is stored protected,
// the form the program reads back, and SSL is off because FakePop3 speaks plain text. With
// einbeziehen false the account exists but must be left out of the count.
void mitarbeiterEinfuegen(Connection &verbindung, int nummer, quint16 port, const QString &benutzer,
    const QString &passwort, bool einbeziehen = true)
{
    einfuegen(verbindung, u"Personal"_s,
        { { u"Personalnummer"_s, nummer }, { u"Nachname"_s, u"Müller"_s },
            { u"EmailPosteingangsserver"_s, u"127.0.0.1"_s }, { u"EmailPopPort"_s, int(port) },
            { u"EmailBenutzerKonto"_s, benutzer },
            { u"EmailBenutzerPasswort"_s, kalvero::Protector::instance().protect(passwort) },
            { u"beiEmailEmpfangmiteinbeziehen"_s, einbeziehen }, { u"EmailPOPSSL"_s, false } });
}

QString engineName(bool postgres)
{
    return postgres ? u"postgres"_s : u"sqlite"_s;
}

} // namespace

// Qt Test runs the private slots as tests and pairs each with the slot of the same name ending in
// _data. The helper above the slots sits in a plain private section so that it is not run as a
// test itself.
class TestDashboard : public QObject
{
    Q_OBJECT

private:
    // One main database per engine for the counting table; each row empties the tables first.
    std::shared_ptr<Connection> zaehldatenbank(bool postgres)
    {
        // The index operator creates an empty pointer on first use, so the costly setup of a main
        // database runs once per engine instead of once per row.
        auto &verbindung = m_zaehldatenbanken[postgres];
        if (!verbindung)
            verbindung = neueHauptdatenbank(postgres);
        // Each row expects an exact count such as 0 or 1, so a record left by the previous row
        // would falsify it. A new counter that reads another table needs that table added here.
        for (const QString &tabelle : { u"TermineNeu"_s, u"Notizen"_s, u"depot"_s, u"EmailEingang"_s })
            verbindung->exec(u"DELETE FROM "_s + tabelle);
        return verbindung;
    }

    std::map<bool, std::shared_ptr<Connection>> m_zaehldatenbanken;

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // Runs before every test function and every data row. It puts the default seams back, so an
    // internet check replaced by one test cannot leak into the next.
    void init()
    {
        seams() = StartSeams {};
    }

    void cleanupTestCase()
    {
        m_zaehldatenbanken.clear();
    }

    // Each case is a single row plus the counter that should or should not notice it. There are
    // two expected numbers because the engines draw the line for due items at different times: an
    // item of 09:00 today counts as due on the server at 10:30, but not in the file database.
    void zaehltNachDenRegeln_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<Hinweis>("hinweis");
        QTest::addColumn<QString>("tabelle");
        QTest::addColumn<QVariantMap>("zeile");
        QTest::addColumn<int>("erwartetSqlite");
        QTest::addColumn<int>("erwartetPostgres");

        struct Fall
        {
            const char *name;
            Hinweis hinweis;
            QString tabelle;
            QVariantMap zeile;
            int sqlite;
            int postgres;
        };
        const QVariant offen;
        // The cases sit on both sides of each limit. The term window is 45 whole days either way
        // from 5 March: 20 January 00:00 still counts and 19 January 23:59:59 does not; 19 April
        // 23:00 counts and 20 April 00:00 does not. Appointments of today are judged by
        // BeginnDatum, whatever time it carries. A stop-loss of 0 means none is set, so a price of
        // 0 must not trigger it.
        const QList<Fall> faelle {
            { "Wiedervorlage gestern offen", Hinweis::Wiedervorlagen, u"TermineNeu"_s,
                { { u"TerminArt"_s, 1 }, { u"Beginn"_s, tag(3, 4, 9) } }, 1, 1 },
            { "Wiedervorlage heute 00:00 offen", Hinweis::Wiedervorlagen, u"TermineNeu"_s,
                { { u"TerminArt"_s, 1 }, { u"Beginn"_s, tag(3, 5) } }, 1, 1 },
            // The file database compares with today at midnight, the server with the moment.
            { "Wiedervorlage heute 09:00 offen", Hinweis::Wiedervorlagen, u"TermineNeu"_s,
                { { u"TerminArt"_s, 1 }, { u"Beginn"_s, tag(3, 5, 9) } }, 0, 1 },
            { "Wiedervorlage heute 11:00 noch nicht faellig", Hinweis::Wiedervorlagen, u"TermineNeu"_s,
                { { u"TerminArt"_s, 1 }, { u"Beginn"_s, tag(3, 5, 11) } }, 0, 0 },
            { "Wiedervorlage morgen", Hinweis::Wiedervorlagen, u"TermineNeu"_s,
                { { u"TerminArt"_s, 1 }, { u"Beginn"_s, tag(3, 6) } }, 0, 0 },
            { "Wiedervorlage erledigt", Hinweis::Wiedervorlagen, u"TermineNeu"_s,
                { { u"TerminArt"_s, 1 }, { u"Beginn"_s, tag(3, 4) }, { u"TerminErledigt"_s, tag(3, 4, 12) } },
                0, 0 },
            { "Termin ist keine Wiedervorlage", Hinweis::Wiedervorlagen, u"TermineNeu"_s,
                { { u"TerminArt"_s, 0 }, { u"Beginn"_s, tag(3, 4) } }, 0, 0 },
            { "Aufgabe gestern offen", Hinweis::Aufgaben, u"Notizen"_s,
                { { u"DueDate"_s, tag(3, 4) }, { u"Complete"_s, false } }, 1, 1 },
            { "Aufgabe heute 09:00 offen", Hinweis::Aufgaben, u"Notizen"_s,
                { { u"DueDate"_s, tag(3, 5, 9) }, { u"Complete"_s, false } }, 0, 1 },
            { "Aufgabe erledigt", Hinweis::Aufgaben, u"Notizen"_s,
                { { u"DueDate"_s, tag(3, 4) }, { u"Complete"_s, true } }, 0, 0 },
            { "Aufgabe morgen", Hinweis::Aufgaben, u"Notizen"_s,
                { { u"DueDate"_s, tag(3, 6) }, { u"Complete"_s, false } }, 0, 0 },
            { "Kursziel genau erreicht", Hinweis::Kursziel, u"depot"_s,
                { { u"WKN"_s, u"A1"_s }, { u"KursZiel"_s, 100.0 }, { u"Bewertungkurs"_s, 100.0 } }, 1, 1 },
            { "Kursziel nicht erreicht", Hinweis::Kursziel, u"depot"_s,
                { { u"WKN"_s, u"A1"_s }, { u"KursZiel"_s, 100.0 }, { u"Bewertungkurs"_s, 99.5 } }, 0, 0 },
            { "Kursziel 0 zaehlt nie", Hinweis::Kursziel, u"depot"_s,
                { { u"WKN"_s, u"A1"_s }, { u"KursZiel"_s, 0.0 }, { u"Bewertungkurs"_s, -1.0 } }, 0, 0 },
            { "Kursziel verkauft", Hinweis::Kursziel, u"depot"_s,
                { { u"WKN"_s, u"A1"_s }, { u"KursZiel"_s, 100.0 }, { u"Bewertungkurs"_s, 120.0 },
                    { u"Verkaufdatum"_s, tag(2, 1) } },
                0, 0 },
            { "Stop-Loss genau erreicht", Hinweis::StopLoss, u"depot"_s,
                { { u"WKN"_s, u"A1"_s }, { u"KursStopLoss"_s, 50.0 }, { u"Bewertungkurs"_s, 50.0 } }, 1, 1 },
            { "Stop-Loss nicht erreicht", Hinweis::StopLoss, u"depot"_s,
                { { u"WKN"_s, u"A1"_s }, { u"KursStopLoss"_s, 50.0 }, { u"Bewertungkurs"_s, 50.5 } }, 0, 0 },
            { "Stop-Loss 0 zaehlt nie", Hinweis::StopLoss, u"depot"_s,
                { { u"WKN"_s, u"A1"_s }, { u"KursStopLoss"_s, 0.0 }, { u"Bewertungkurs"_s, 0.0 } }, 0, 0 },
            { "Stop-Loss verkauft", Hinweis::StopLoss, u"depot"_s,
                { { u"WKN"_s, u"A1"_s }, { u"KursStopLoss"_s, 50.0 }, { u"Bewertungkurs"_s, 10.0 },
                    { u"Verkaufdatum"_s, tag(2, 1) } },
                0, 0 },
            { "Laufzeitende vor 45 Tagen", Hinweis::LaufzeitEnde, u"depot"_s,
                { { u"WKN"_s, u"A1"_s }, { u"LaufzeitEnde"_s, tag(1, 20) } }, 1, 1 },
            { "Laufzeitende vor 46 Tagen", Hinweis::LaufzeitEnde, u"depot"_s,
                { { u"WKN"_s, u"A1"_s }, { u"LaufzeitEnde"_s, tag(1, 19, 23, 59, 59) } }, 0, 0 },
            { "Laufzeitende in 45 Tagen abends", Hinweis::LaufzeitEnde, u"depot"_s,
                { { u"WKN"_s, u"A1"_s }, { u"LaufzeitEnde"_s, tag(4, 19, 23) } }, 1, 1 },
            { "Laufzeitende in 46 Tagen", Hinweis::LaufzeitEnde, u"depot"_s,
                { { u"WKN"_s, u"A1"_s }, { u"LaufzeitEnde"_s, tag(4, 20) } }, 0, 0 },
            { "Laufzeitende verkauft", Hinweis::LaufzeitEnde, u"depot"_s,
                { { u"WKN"_s, u"A1"_s }, { u"LaufzeitEnde"_s, tag(3, 10) },
                    { u"Verkaufdatum"_s, tag(3, 1) } },
                0, 0 },
            { "Termin heute", Hinweis::TermineHeute, u"TermineNeu"_s,
                { { u"TerminArt"_s, 0 }, { u"Beginn"_s, tag(3, 5, 18) }, { u"BeginnDatum"_s, tag(3, 5) } }, 1,
                1 },
            { "Termin heute mit Uhrzeit im Datum", Hinweis::TermineHeute, u"TermineNeu"_s,
                { { u"TerminArt"_s, 0 }, { u"Beginn"_s, tag(3, 5, 23, 30) },
                    { u"BeginnDatum"_s, tag(3, 5, 23, 30) } },
                1, 1 },
            { "Termin gestern spaet", Hinweis::TermineHeute, u"TermineNeu"_s,
                { { u"TerminArt"_s, 0 }, { u"BeginnDatum"_s, tag(3, 4, 23, 59, 59) } }, 0, 0 },
            { "Termin morgen", Hinweis::TermineHeute, u"TermineNeu"_s,
                { { u"TerminArt"_s, 0 }, { u"BeginnDatum"_s, tag(3, 6) } }, 0, 0 },
            { "Email nicht archiviert", Hinweis::EmailUnbearbeitet, u"EmailEingang"_s,
                { { u"Emailgelesen"_s, tag(3, 1) } }, 1, 1 },
            { "Email archiviert", Hinweis::EmailUnbearbeitet, u"EmailEingang"_s,
                { { u"archiviert"_s, u"Kunde 4711"_s } }, 0, 0 },
            { "Email ungelesen", Hinweis::EmailUngelesen, u"EmailEingang"_s, { { u"archiviert"_s, u"x"_s } },
                1, 1 },
            { "Email gelesen", Hinweis::EmailUngelesen, u"EmailEingang"_s,
                { { u"Emailgelesen"_s, tag(3, 1) } }, 0, 0 },
        };
        // Runs the whole list once per engine. The engine's name is part of the row name, so a
        // failure shows at once which database behaves differently.
        for (const bool postgres : { false, true })
            for (const Fall &fall : faelle)
                QTest::addRow("%s: %s", qPrintable(engineName(postgres)), fall.name)
                    << postgres << fall.hinweis << fall.tabelle << fall.zeile << fall.sqlite << fall.postgres;
    }

    // Counts with exactly one record in the tables that zaehldatenbank empties, so the result can
    // come from no other row. The time is passed in directly and no clock needs to be fixed.
    void zaehltNachDenRegeln()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(Hinweis, hinweis);
        QFETCH(QString, tabelle);
        QFETCH(QVariantMap, zeile);
        QFETCH(int, erwartetSqlite);
        QFETCH(int, erwartetPostgres);
        const auto verbindung = zaehldatenbank(postgres);
        einfuegen(*verbindung, tabelle, zeile);

        QStringList protokoll;
        Hinweisdaten hinweise([&](const QString &text) { protokoll << text; });
        hinweise.kalkhinweisdaten(verbindung.get(), jetzt);

        // The comparison is with an optional, because a counter that failed holds no value, which
        // differs from a counted 0. The time stamp and the empty log show in addition that the
        // other counters of the same pass succeeded too.
        QCOMPARE(hinweise.zahl(hinweis), std::optional<int>(postgres ? erwartetPostgres : erwartetSqlite));
        QCOMPARE(hinweise.letzteZaehlung(), jetzt);
        QVERIFY2(protokoll.isEmpty(), qPrintable(protokoll.join(u'\n')));
    }

    // Without a connection nothing is counted: the numbers stay at their initial 0 instead of
    // becoming "not available", and no time of a last count is set.
    void ohneVerbindungBleibenDieWerte()
    {
        Hinweisdaten hinweise({});
        hinweise.kalkhinweisdaten(nullptr, jetzt);
        for (const std::optional<int> &zahl : hinweise.zahlen())
            QCOMPARE(zahl, std::optional<int>(0));
        QVERIFY(!hinweise.letzteZaehlung().isValid());
    }

    void fehlendeTabelleIstNichtVerfuegbar_data()
    {
        KALVERO_ENGINE_ROWS();
    }

    void fehlendeTabelleIstNichtVerfuegbar()
    {
        KALVERO_ENGINE_ROW();
        const FesteUhr uhr(jetzt);
        const auto verbindung = neueHauptdatenbank(postgres);
        // Removing the table makes one counter fail while the others still have theirs. The unread
        // mail inserted next gives a neighbouring counter a value other than 0, which proves that
        // counting goes on after the failure.
        verbindung->exec(u"DROP TABLE Notizen"_s);
        einfuegen(*verbindung, u"EmailEingang"_s, { { u"archiviert"_s, u"x"_s } });
        const Datenmodul modul(verbindung);

        TDashboard dashboard;
        // The second refresh repeats the failure, so the checks below also cover a dashboard that
        // has already shown "not available" once.
        dashboard.actAktualisierenExecute();
        dashboard.actAktualisierenExecute();

        const Hinweisdaten &hinweise = dashboard.hinweisdaten();
        QCOMPARE(hinweise.zahl(Hinweis::Aufgaben), std::optional<int>());
        QCOMPARE(hinweise.zahl(Hinweis::EmailUngelesen), std::optional<int>(1));
        QCOMPARE(hinweise.zahl(Hinweis::Kursziel), std::optional<int>(0));
        // A single failed counter is enough to withhold the time of the last count, which is why
        // the caption shows a dash even though other numbers are fresh.
        QVERIFY(!hinweise.letzteZaehlung().isValid());
        QCOMPARE(dashboard.lblAnzahlAufgaben->text(), u"– fällige Aufgaben"_s);
        QCOMPARE(dashboard.lblAnzahlAufgaben->toolTip(), u"nicht verfügbar"_s);
        QCOMPARE(dashboard.lblEmailEingangUngelesen->text(), u"1 ungelesen"_s);
        QCOMPARE(dashboard.lblEmailEingangUngelesen->toolTip(), QString());
        QCOMPARE(dashboard.lblAnzahlKursziel->text(), u"0 WP: Kursziel erreicht"_s);
        QVERIFY(dashboard.AdvPanel10->caption().startsWith(u"Hinweise   zuletzt aktualisiert: – (Dauer: "_s));
        // The next automatic refresh must be scheduled despite the failure, otherwise the page
        // would stay on old values until someone presses the button.
        QVERIFY(dashboard.VrTimer1->isActive());
    }

    void einstellungenUndProtokollUeberGf()
    {
        const FesteUhr uhr(jetzt);
        const QString ordner = kalvero::test::freshDir(u"gf"_s) + u'/';
        TGF gf(ordner);
        const Gemeinsam gemeinsam(gf);
        // Written before the dashboard exists, because its constructor takes the state of the
        // check box from here.
        gf.einstellungsini().schreiben(einstellung::checkEmails(), true);
        gf.einstellungsini().schreiben(einstellung::smiley(), false);
        const auto verbindung = neueHauptdatenbank(false);
        verbindung->exec(u"DROP TABLE depot"_s);
        const Datenmodul modul(verbindung);

        TDashboard dashboard;
        QVERIFY(dashboard.CheckEmails->isChecked());
        // Unticking must reach the settings at once, without a refresh or closing the window.
        dashboard.CheckEmails->setChecked(false);
        QVERIFY(!gf.einstellungsini().lesen(einstellung::checkEmails()));
        dashboard.actAktualisierenExecute();
        // The window is never shown in this test, so isVisible() would be false for every child;
        // isHidden() reports just the button's own setting. The option is read anew on each
        // refresh, which the change to true and the second call prove.
        QVERIFY(dashboard.AdvGlowButton40->isHidden());
        gf.einstellungsini().schreiben(einstellung::smiley(), true);
        dashboard.actAktualisierenExecute();
        QVERIFY(!dashboard.AdvGlowButton40->isHidden());

        // Collects the text of all log files in the folder. Target price, stop-loss and end of
        // term all read the dropped table, so logging on each refresh would give 3 x 2 = 6 entries
        // instead of 3.
        QString protokoll;
        for (const QFileInfo &datei : QDir(ordner + u"log"_s).entryInfoList(QDir::Files)) {
            QFile f(datei.filePath());
            QVERIFY(f.open(QIODevice::ReadOnly));
            protokoll += QString::fromUtf8(f.readAll());
        }
        // Three counters read the missing table; two refreshes log each once.
        QCOMPARE(protokoll.count(u"nicht verfügbar"_s), 3);
        QVERIFY(protokoll.contains(u"Kursziel erreicht"_s));
    }

    void fehlerWirdEinmalProtokolliert()
    {
        QStringList protokoll;
        // Repeated failures are suppressed per name, and a success in between arms the name again.
        // Traced: A is logged, A again is not, B is, giving 2 lines; after the success of A its
        // next failure makes 3.
        EinmalProtokoll einmal([&](const QString &zeile) { protokoll << zeile; });
        einmal.fehler(u"Hinweis A"_s, u"no such table"_s);
        einmal.fehler(u"Hinweis A"_s, u"no such table"_s);
        einmal.fehler(u"Hinweis B"_s, u"no such table"_s);
        QCOMPARE(protokoll.size(), 2);
        einmal.erfolg(u"Hinweis A"_s);
        einmal.fehler(u"Hinweis A"_s, u"no such table"_s);
        QCOMPARE(protokoll.size(), 3);
        QCOMPARE(protokoll.last(), u"Hinweis A nicht verfügbar: no such table"_s);
    }

    // Covers a connection that breaks while the program runs. It needs the server, since the file
    // database has no backend process to end.
    void abgebrocheneSerververbindung()
    {
        KALVERO_REQUIRE_POSTGRES();
        const auto verbindung = neueHauptdatenbank(true);
        QStringList protokoll;
        Hinweisdaten hinweise([&](const QString &zeile) { protokoll << zeile; });
        // A successful first count is needed so that there is a time stamp whose survival can be
        // checked afterwards.
        hinweise.kalkhinweisdaten(verbindung.get(), jetzt);
        QVERIFY(hinweise.letzteZaehlung().isValid());

        // Whether the statement throws or returns depends on how far the answer got before the
        // connection ended, so both outcomes are accepted.
        try {
            verbindung->exec(u"SELECT pg_terminate_backend(pg_backend_pid())"_s);
        } catch (const std::exception &) {
            // The server ends the connection while it answers.
        }
        const QDateTime davor = hinweise.letzteZaehlung();
        // Uses 10:35 instead of 10:30; with the same time, a stamp wrongly renewed by the failed
        // count would go unnoticed. Every counter must then be empty and have logged one line.
        hinweise.kalkhinweisdaten(verbindung.get(), jetzt.addSecs(300));

        for (const std::optional<int> &zahl : hinweise.zahlen())
            QCOMPARE(zahl, std::optional<int>());
        QCOMPARE(hinweise.letzteZaehlung(), davor);
        QCOMPARE(protokoll.size(), hinweisAnzahl);
    }

    // Adds up several accounts of which some fail. The three bad ones contribute 0 and must not
    // stop the run, so the total is 3 + 4 = 7.
    void pop3ZaehltAlleKonten()
    {
        FakePop3 server;
        server.konten = { { u"anna"_s, { u"geheim"_s, 3 } }, { u"bernd"_s, { u"kennwort"_s, 4 } } };
        // Binding a port and closing it again yields a number on which nobody listens, so the
        // connection is refused quickly instead of running into a timeout.
        QTcpServer geschlossen;
        QVERIFY(geschlossen.listen(QHostAddress::LocalHost, 0));
        const quint16 toterPort = geschlossen.serverPort();
        geschlossen.close();

        Pop3Zaehler zaehler;
        QSignalSpy fertig(&zaehler, &Pop3Zaehler::fertig);
        // The good accounts stand first and last, so the final one is reached only if the run
        // continues past each failure. The fourth password contains a line break: sent unchanged,
        // the server would read the rest as a command of its own.
        zaehler.starten({
            { u"127.0.0.1"_s, server.port(), u"anna"_s, u"geheim"_s, false },
            { u"127.0.0.1"_s, toterPort, u"anna"_s, u"geheim"_s, false },
            { u"127.0.0.1"_s, server.port(), u"anna"_s, u"falsch"_s, false },
            { u"127.0.0.1"_s, server.port(), u"carl"_s, u"x\r\nDELE 1"_s, false },
            { u"127.0.0.1"_s, server.port(), u"bernd"_s, u"kennwort"_s, false },
        });
        // Starting returns before any network traffic is done. The following wait runs the event
        // loop, which also serves FakePop3; a blocking wait would leave both sides stuck.
        QVERIFY(zaehler.laeuft());
        QVERIFY(fertig.wait(10000));
        QCOMPARE(fertig.size(), 1);
        QCOMPARE(fertig.first().first().toInt(), 7);
        QVERIFY(!zaehler.laeuft());
        // Searches the joined text, so the word is found even inside a longer line. The password
        // with the line break must therefore not reach the server in any form.
        QVERIFY(!server.befehle.join(u'|').contains(u"DELE"_s));
        QCOMPARE(server.befehle.count(u"STAT"_s), 2);
        // Polls because the farewell may still be on its way when the result has already been
        // reported. Two are expected, one for each successful login.
        QTRY_COMPARE(server.befehle.count(u"QUIT"_s), 2);
    }

    void pop3StummerServerKostetNurDieAntwortzeit()
    {
        FakePop3 server;
        // The connection is accepted but no greeting follows, so only a time limit can end the
        // count. The signal must still come, with 0 messages, well within the wait of 5000 ms.
        server.gruessenAufhalten = true;
        Pop3Zaehler zaehler;
        zaehler.setzeZeitlimits(1000, 50);
        QSignalSpy fertig(&zaehler, &Pop3Zaehler::fertig);
        zaehler.starten({ { u"127.0.0.1"_s, server.port(), u"anna"_s, u"geheim"_s, false } });
        QVERIFY(fertig.wait(5000));
        QCOMPARE(fertig.first().first().toInt(), 0);
    }

    // The connection count belongs to the expectation because the text alone is ambiguous: "0"
    // also appears after a failed login, whereas 0 connections prove that the server was not
    // contacted at all.
    void emailsAufDemServer_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("pruefen");
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("verbindungen");
        for (const bool postgres : { false, true }) {
            const QString engine = engineName(postgres);
            QTest::addRow("%s: geprueft", qPrintable(engine))
                << postgres << true << true << u"5 Email/s auf dem Server"_s << 1;
            QTest::addRow("%s: nicht angehakt", qPrintable(engine))
                << postgres << false << true << u"0 Email/s auf dem Server"_s << 0;
            QTest::addRow("%s: offline", qPrintable(engine))
                << postgres << true << false << u"0 Email/s auf dem Server"_s << 0;
        }
    }

    void emailsAufDemServer()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, pruefen);
        QFETCH(bool, online);
        QFETCH(QString, text);
        QFETCH(int, verbindungen);
        FakePop3 server;
        // The second account has 9 messages but is excluded in its employee record, so the
        // expected total is 5 and not 14, and there is one connection instead of two.
        server.konten = { { u"anna"_s, { u"geheim"_s, 5 } }, { u"bernd"_s, { u"x"_s, 9 } } };
        const auto verbindung = neueHauptdatenbank(postgres);
        mitarbeiterEinfuegen(*verbindung, 1, server.port(), u"anna"_s, u"geheim"_s);
        mitarbeiterEinfuegen(*verbindung, 2, server.port(), u"bernd"_s, u"x"_s, false);
        const Datenmodul modul(verbindung);
        // Replaces the internet check with one that answers inside the call, so the test does not
        // depend on a real network.
        seams().internetPruefenOhneWarten
            = [online](QObject *, std::function<void(bool)> fertig) { fertig(online); };

        TDashboard dashboard;
        dashboard.CheckEmails->setChecked(pruefen);
        QSignalSpy fertig(&dashboard, &TDashboard::aktualisiert);
        dashboard.actAktualisierenExecute();
        // When there is nothing to fetch, the signal can already have come during the call above.
        // wait() looks only for a further signal and would then run into its timeout, hence the
        // check of the size first.
        QVERIFY(fertig.size() == 1 || fertig.wait(10000));

        QCOMPARE(dashboard.lblAnzahlEmails->text(), text);
        QCOMPARE(server.verbindungen, verbindungen);
    }

    // A held-back greeting keeps the first refresh running as long as the test needs, which makes
    // the overlap repeatable instead of a matter of timing.
    void aktualisierungUeberlapptSichNicht()
    {
        FakePop3 server;
        server.gruessenAufhalten = true;
        server.konten = { { u"anna"_s, { u"geheim"_s, 2 } } };
        const auto verbindung = neueHauptdatenbank(false);
        mitarbeiterEinfuegen(*verbindung, 1, server.port(), u"anna"_s, u"geheim"_s);
        const Datenmodul modul(verbindung);
        seams().internetPruefenOhneWarten = [](QObject *, std::function<void(bool)> fertig) { fertig(true); };

        TDashboard dashboard;
        dashboard.CheckEmails->setChecked(true);
        // The timer rests until the first refresh has finished. Its interval is 300000 ms, five
        // minutes.
        QVERIFY(!dashboard.VrTimer1->isActive());
        QCOMPARE(dashboard.VrTimer1->interval(), 300000);
        QSignalSpy fertig(&dashboard, &TDashboard::aktualisiert);

        dashboard.actAktualisierenExecute();
        QTRY_COMPARE(server.verbindungen, 1);
        QVERIFY(dashboard.laeuft());
        QVERIFY(!dashboard.VrTimer1->isActive());
        dashboard.actAktualisierenExecute(); // the timer or the button while the count runs
        // A second connection might show up only later, so this early check is repeated at the
        // end, when the event loop has run and the count is complete.
        QCOMPARE(server.verbindungen, 1);

        server.gruessen();
        QVERIFY(fertig.wait(10000));
        QCOMPARE(fertig.size(), 1);
        QVERIFY(!dashboard.laeuft());
        // The timer is single-shot and starts again only when a refresh ends. The five minutes
        // therefore run from the end of one refresh, and a slow mail server cannot make two of
        // them pile up.
        QVERIFY(dashboard.VrTimer1->isActive());
        QVERIFY(dashboard.VrTimer1->isSingleShot());
        QCOMPARE(dashboard.lblAnzahlEmails->text(), u"2 Email/s auf dem Server"_s);
        QCOMPARE(server.verbindungen, 1);
    }

    // An element is either the object name of a child widget or an ISO date that stands for a day
    // button of the calendar. The signals are written in Qt's normalized form, because they are
    // compared as text later. The number passed to the portfolio evaluation selects the list: 1
    // stop-loss, 2 target price, 3 end of term.
    void klicksOeffnenDieListen_data()
    {
        QTest::addColumn<QString>("element");
        QTest::addColumn<QByteArray>("signal");
        QTest::addColumn<QVariantList>("argumente");
        const QDate heute = jetzt.date();
        QTest::newRow("Termine heute")
            << u"lblanzahltermine"_s << QByteArray("kalenderGewaehlt(QDate)") << QVariantList { heute };
        QTest::newRow("Aufgaben") << u"lblAnzahlAufgaben"_s << QByteArray("aufgabenGewaehlt()")
                                  << QVariantList {};
        QTest::newRow("Wiedervorlagen")
            << u"lblAnzahlWiedervorlagen"_s << QByteArray("wiedervorlagenGewaehlt()") << QVariantList {};
        QTest::newRow("Emails auf dem Server")
            << u"lblAnzahlEmails"_s << QByteArray("emailsAufServerGewaehlt()") << QVariantList {};
        QTest::newRow("Emails unbearbeitet")
            << u"lblEmailEingangUnbearbeitet"_s << QByteArray("emailEingangGewaehlt()") << QVariantList {};
        QTest::newRow("Emails ungelesen")
            << u"lblEmailEingangUngelesen"_s << QByteArray("emailEingangGewaehlt()") << QVariantList {};
        QTest::newRow("Stop-Loss") << u"lblAnzahlStopLoss"_s << QByteArray("depotauswertungGewaehlt(int)")
                                   << QVariantList { 1 };
        QTest::newRow("Kursziel") << u"lblAnzahlKursziel"_s << QByteArray("depotauswertungGewaehlt(int)")
                                  << QVariantList { 2 };
        QTest::newRow("Laufzeitende")
            << u"lblAnzahlLaufzeitEnde"_s << QByteArray("depotauswertungGewaehlt(int)") << QVariantList { 3 };
        QTest::newRow("Zielerreichung Text")
            << u"Label2"_s << QByteArray("planungGewaehlt()") << QVariantList {};
        QTest::newRow("Zielerreichung Umsatz")
            << u"labelZEUmsatz"_s << QByteArray("planungGewaehlt()") << QVariantList {};
        QTest::newRow("Zielerreichung Knopf")
            << u"AdvGlowButton45"_s << QByteArray("planungGewaehlt()") << QVariantList {};
        QTest::newRow("Kalendertag") << u"2024-03-14"_s << QByteArray("kalenderGewaehlt(QDate)")
                                     << QVariantList { QDate(2024, 3, 14) };
    }

    void klicksOeffnenDieListen()
    {
        QFETCH(QString, element);
        QFETCH(QByteArray, signal);
        QFETCH(QVariantList, argumente);
        const FesteUhr uhr(jetzt);
        TDashboard dashboard;
        dashboard.show();

        // Every click is checked against this full list, so a click that opens a second list as
        // well is noticed. A signal used in the data rows but absent here would not be checked at
        // all.
        const QList<QByteArray> alle { "kalenderGewaehlt(QDate)", "aufgabenGewaehlt()",
            "wiedervorlagenGewaehlt()", "emailsAufServerGewaehlt()", "emailEingangGewaehlt()",
            "depotauswertungGewaehlt(int)", "planungGewaehlt()" };
        // A spy can be neither copied nor moved, so the vector holds pointers.
        std::vector<std::unique_ptr<QSignalSpy>> spione;
        // The leading "2" is the code that Qt's SIGNAL macro puts before a signature; the spy
        // needs it when the name comes as text.
        for (const QByteArray &name : alle)
            spione.push_back(std::make_unique<QSignalSpy>(&dashboard, QByteArray("2" + name).constData()));

        // An object name does not parse as a date and gives an invalid one, which leads to the
        // search by name instead.
        const QDate tagImKalender = QDate::fromString(element, Qt::ISODate);
        QWidget *ziel = tagImKalender.isValid() ? dashboard.MonthCalendar1->tagKnopf(tagImKalender)
                                                : dashboard.findChild<QWidget *>(element);
        QVERIFY(ziel);
        if (auto *knopf = qobject_cast<QAbstractButton *>(ziel))
            knopf->click(); // the goal buttons are hidden without the smileys option
        else
            QTest::mouseClick(ziel, Qt::LeftButton);

        // Exactly one signal may have fired, and once only. The arguments are compared just for
        // that one.
        for (qsizetype i = 0; i < alle.size(); ++i) {
            const QSignalSpy &spion = *spione.at(static_cast<std::size_t>(i));
            const bool erwartet = alle.at(i) == signal;
            QCOMPARE(spion.size(), erwartet ? 1 : 0);
            if (erwartet)
                QCOMPARE(spion.first(), argumente);
        }
    }

    // The default marks all but the finished reminder on the 7th and the activity on the 8th.
    // Hiding reminders removes the 6th, showing activities adds the 8th. The reference day itself,
    // the 5th, has no entry and must stay unmarked.
    void kalenderMarkiertTermine_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("wiedervorlagenAusblenden");
        QTest::addColumn<bool>("aktivitaetenZeigen");
        QTest::addColumn<QList<int>>("tage");
        for (const bool postgres : { false, true }) {
            const QString engine = engineName(postgres);
            QTest::addRow("%s: Vorgabe", qPrintable(engine))
                << postgres << false << false << QList<int> { 4, 6, 11, 12, 20, 21, 22 };
            QTest::addRow("%s: Wiedervorlagen ausgeblendet", qPrintable(engine))
                << postgres << true << false << QList<int> { 4, 11, 12, 20, 21, 22 };
            QTest::addRow("%s: mit Aktivitaeten", qPrintable(engine))
                << postgres << false << true << QList<int> { 4, 6, 8, 11, 12, 20, 21, 22 };
        }
    }

    void kalenderMarkiertTermine()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, wiedervorlagenAusblenden);
        QFETCH(bool, aktivitaetenZeigen);
        QFETCH(QList<int>, tage);
        const FesteUhr uhr(jetzt);
        const auto verbindung = neueHauptdatenbank(postgres);
        // Mind the sense of the first column: true in AnzeigeWiedervorlagen hides the reminders,
        // as the expected days show.
        verbindung->exec(u"UPDATE sysdat SET AnzeigeWiedervorlagen = :a, AktivitaetenKalender = :b"_s,
            { { u"a"_s, wiedervorlagenAusblenden }, { u"b"_s, aktivitaetenZeigen } });
        // Without an end the entry lasts one hour, so it stays within its day. Only an explicit
        // end makes it span several days, as with the fair from the 20th to the 22nd. A valid
        // completion time marks a reminder as done.
        const auto termin = [&](int art, const QDateTime &beginn, const QString &betreff,
                                const QDateTime &ende = {}, const QDateTime &erledigt = {}) {
            QVariantMap zeile { { u"TerminArt"_s, art }, { u"Beginn"_s, beginn }, { u"Betreff"_s, betreff },
                { u"Ende"_s, ende.isValid() ? ende : beginn.addSecs(3600) } };
            if (erledigt.isValid())
                zeile.insert(u"TerminErledigt"_s, erledigt);
            einfuegen(*verbindung, u"TermineNeu"_s, zeile);
        };
        termin(0, tag(3, 4, 9), u"Beratung Huber"_s);
        termin(0, tag(3, 4, 14), u"Rückruf Öztürk"_s);
        termin(1, tag(3, 6), u"Wiedervorlage offen"_s);
        termin(1, tag(3, 7), u"Wiedervorlage erledigt"_s, {}, tag(3, 7, 10));
        termin(2, tag(3, 8, 10), u"Aktivität"_s);
        termin(5, tag(3, 11), u"Geburtstag"_s);
        termin(6, tag(3, 12), u"Leistung"_s);
        termin(0, tag(3, 20, 9), u"Messe"_s, tag(3, 22, 17));
        termin(0, tag(5, 2, 9), u"Im Mai"_s);
        const Datenmodul modul(verbindung);

        TDashboard dashboard;
        dashboard.actAktualisierenExecute();

        const TMonatskalender &kalender = *dashboard.MonthCalendar1;
        QList<int> markiert;
        // Walks over the whole visible grid, including days of the neighbouring months. Those are
        // entered as negative numbers, so a wrong mark on 26 February would appear as -26 and not
        // be mistaken for a day in March.
        for (QDate d = kalender.ersterTag(); d < kalender.nachLetztemTag(); d = d.addDays(1))
            if (kalender.markiert(d))
                markiert << (d.month() == 3 ? d.day() : -d.day());
        QCOMPARE(markiert, tage);
        QCOMPARE(kalender.tagesHinweis(QDate(2024, 3, 4)), u"Beratung Huber\nRückruf Öztürk"_s);
        QCOMPARE(kalender.tagesHinweis(QDate(2024, 3, 21)), u"Messe"_s);
        QCOMPARE(kalender.tagesHinweis(QDate(2024, 3, 5)), QString());
        dashboard.show();
        QToolButton *knopf = kalender.tagKnopf(QDate(2024, 3, 4));
        // Sends the tooltip request directly instead of hovering with the mouse. The window has to
        // be shown before that, and the text is polled because it may appear with a delay.
        QHelpEvent hilfe(QEvent::ToolTip, QPoint(2, 2), knopf->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(knopf, &hilfe);
        QTRY_COMPARE(QToolTip::text(), u"Beratung Huber\nRückruf Öztürk"_s);

        // Changing the month must load its entries without another refresh. The fair copy of March
        // marks must not remain: 4 March lies outside the new grid and is no longer marked.
        dashboard.MonthCalendar1->setzeMonat(2024, 5);
        QVERIFY(kalender.markiert(QDate(2024, 5, 2)));
        QVERIFY(!kalender.markiert(QDate(2024, 3, 4)));
    }

    void kalenderZeigtDeutschMitKalenderwochen()
    {
        const FesteUhr uhr(jetzt);
        TMonatskalender kalender;
        QCOMPARE(kalender.jahr(), 2024);
        QCOMPARE(kalender.monat(), 3);
        // The grid starts on the Monday on or before the first of the month; 1 March 2024 is a
        // Friday, so four days of February come first.
        QCOMPARE(kalender.ersterTag(), QDate(2024, 2, 26)); // a Monday
        QCOMPARE(TMonatskalender::heuteText(jetzt.date()), u"Heute: Di 05.03.2024"_s);
        QCOMPARE(TMonatskalender::monatsname(3), u"März"_s);
        QCOMPARE(TMonatskalender::tagesname(7), u"So"_s);
        // Collects whole label texts, so "9" matches a label that consists of nothing else. Day
        // numbers sit on tool buttons and are not collected; otherwise 8 March would defeat the
        // check that week 8 is absent.
        QStringList texte;
        for (const QLabel *label : kalender.findChildren<QLabel *>())
            texte << label->text();
        QVERIFY(texte.contains(u"KW"_s));
        QVERIFY(texte.contains(u"März 2024"_s));
        QVERIFY(texte.contains(u"9"_s)); // ISO week of 26 February 2024
        QVERIFY(!texte.contains(u"8"_s));

        // Moves to another year first, so that both month and year have to change back. The
        // button's text follows the clock and not the month on display.
        kalender.setzeMonat(2025, 1);
        auto *heute = kalender.findChild<QToolButton *>(u"heuteKnopf"_s);
        QCOMPARE(heute->text(), u"Heute: Di 05.03.2024"_s);
        heute->click();
        QCOMPARE(kalender.monat(), 3);
        QCOMPARE(kalender.jahr(), 2024);
    }
};

// Creates the application object, which the widgets need, and runs the slots. The moc include
// below it is required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestDashboard)
#include "tst_dashboard.moc"
