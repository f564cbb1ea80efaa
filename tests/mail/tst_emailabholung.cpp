/*
 * Runs the mail fetch against POP3 servers on the local machine and compares three places
 * afterwards: the rows in the main database, the monthly archive files and the messages left on
 * the server. The failure cases check that a message leaves the server only after it was stored
 * and archived. Most cases run on SQLite and PostgreSQL, with a server and fixture of their own
 * for each row. The server has to be up before the account is created, because the account row
 * needs its port. The last two groups work without a server and call the storing and file name
 * functions directly.
 */
#include "ablagebefehl.h"
#include "eingangsfixture.h"
#include "platform/mail/mailparser.h"
#include "platform/mail/pop3.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <atomic>
#include <future>
#include <thread>

using namespace Qt::StringLiterals;
using kalvero::mail::MailError;
using kalvero::mail::TlsMode;
using kalvero::test::Pop3Peer;
using namespace mailtest;

namespace {

// Counts archived incoming messages across all monthly files, since the messages of one run need
// not share a month. The count is on the last output line, so anything printed earlier, such as an
// answer to the key statement, is skipped. Error text comes after the normal output and converts
// to 0, which makes the caller's comparison fail.
int archivzeilen(const Eingangsfixture &f)
{
    const QStringList dateien = QDir(f.umgebung.ablagedbpfad).entryList({ u"*.dbs"_s }, QDir::Files);
    int summe = 0;
    for (const QString &datei : dateien)
        summe += befehl(u"sqlcipher"_s, f.umgebung.ablagedbpfad + datei,
            mailtest::mitSchluessel(ablageKennwortTest, u"SELECT count(*) FROM ABLAGE WHERE ART = 'Eingang';"_s))
                     .ausgabe.split(u'\n')
                     .last()
                     .toInt();
    return summe;
}

// A column name cannot be bound as a parameter, so it is put into the statement as text and must
// come from the test itself. The message ID is given without the angle brackets of the header.
QString eingangsspalte(const Eingangsfixture &f, const QString &name, const QString &messageId)
{
    return f.db->scalar(u"SELECT %1 FROM EmailEingang WHERE EmailID = :id"_s.arg(name), { { u"id"_s, messageId } })
        .toString();
}

// Works on its own copy, so the caller's list keeps the order in which the server numbers the
// messages.
QList<QByteArray> sortiert(QList<QByteArray> liste)
{
    std::sort(liste.begin(), liste.end());
    return liste;
}

// A POP3 server on its own thread for one session, without PIPELINING, whose messages after
// the first `zuegig` are slow: before each of them it waits up to five seconds for the client
// to hang up, and stops if it does. It notes the messages it sent and whether DELE or QUIT came.
class ZaeherPop3Server
{
public:
    ZaeherPop3Server(const QList<QByteArray> &nachrichten, int zuegig)
        : m_nachrichten(nachrichten)
        , m_zuegig(zuegig)
    {
        // The future is taken before the promise moves into the thread. The lambda is mutable
        // because setting the port changes the promise it owns.
        std::promise<quint16> port;
        m_port = port.get_future();
        m_faden = std::thread([this, port = std::move(port)]() mutable { bedienen(port); });
    }
    ~ZaeherPop3Server()
    {
        // The thread uses the fields of this object, so they must outlive it. The wait ends once
        // the client hangs up or quits, or after 15 seconds without a connection or further input.
        m_faden.join();
    }

    quint16 port()
    {
        // Blocks until the thread is listening. A future gives up its value once, so this may be
        // called a single time per server.
        return m_port.get();
    }
    int gesendet() const
    {
        // The test reads this while the server thread may still be running, hence the atomic
        // counter.
        return m_gesendet;
    }
    bool geloeschtOderBeendet() const
    {
        // QUIT counts as well as DELE because a POP3 server removes marked messages only when the
        // session ends with QUIT.
        return m_geloeschtOderBeendet;
    }

private:
    void bedienen(std::promise<quint16> &port)
    {
        // Server and socket are created here and not in the constructor, because Qt sockets belong
        // to the thread that creates them. The blocking wait calls replace an event loop.
        QTcpServer server;
        server.listen(QHostAddress::LocalHost);
        // No port was requested, so the system picks a free one, and its number is known only
        // after listening has begun.
        port.set_value(server.serverPort());
        if (!server.waitForNewConnection(15000))
            return;
        // Declared after the server and therefore destroyed before it. In the other order the
        // server would delete its child socket first and the pointer would delete it again.
        std::unique_ptr<QTcpSocket> verbindung(server.nextPendingConnection());
        verbindung->write("+OK bereit\r\n");
        QByteArray puffer;
        for (;;) {
            // A read may bring half a command or several at once. Reading continues until one full
            // line is there, and what follows it stays in the buffer for the next round.
            while (!puffer.contains("\r\n")) {
                if (!verbindung->waitForReadyRead(15000))
                    return;
                puffer += verbindung->readAll();
            }
            const qsizetype ende = puffer.indexOf("\r\n");
            const QList<QByteArray> befehl = puffer.left(ende).split(' ');
            puffer.remove(0, ende + 2);
            // "RETR 5" splits into "RETR" and "5" and gives 5. A command without an argument gives
            // 0, which the range check for RETR rejects.
            const int nummer = befehl.value(1).toInt();
            if (befehl.first() == "DELE" || befehl.first() == "QUIT")
                m_geloeschtOderBeendet = true;
            // The list names neither PIPELINING nor STLS, so the session stays unencrypted and the
            // client has no announced right to send commands ahead.
            if (befehl.first() == "CAPA")
                verbindung->write("+OK\r\nUSER\r\nUIDL\r\n.\r\n");
            else if (befehl.first() == "STAT")
                verbindung->write("+OK " + QByteArray::number(m_nachrichten.size()) + " 1000\r\n");
            else if (befehl.first() == "UIDL" || befehl.first() == "LIST")
                verbindung->write("+OK\r\n" + liste(befehl.first() == "UIDL") + ".\r\n");
            else if (befehl.first() == "RETR" && nummer >= 1 && nummer <= m_nachrichten.size()) {
                // With three quick messages, number 4 is the first to wait. A client that hangs up
                // within the five seconds ends the session before the message is sent or counted;
                // otherwise it goes out late.
                if (nummer > m_zuegig && verbindung->waitForDisconnected(5000))
                    return;
                // The closing dot must stand on a line of its own, so each message has to end with
                // CR LF. Leading dots are not doubled here, so the messages given to this server
                // must not contain lines that start with one.
                verbindung->write("+OK\r\n" + m_nachrichten.at(nummer - 1) + ".\r\n");
                ++m_gesendet;
            } else
                verbindung->write("+OK\r\n");
            // Without an event loop, the buffered reply is pushed out here.
            verbindung->waitForBytesWritten(15000);
            if (befehl.first() == "QUIT")
                return;
        }
    }

    // Builds the body of the UIDL or LIST answer with numbers starting at 1: "1 u1", "2 u2" for
    // identifiers, or the number followed by the size in bytes.
    QByteArray liste(bool kennungen) const
    {
        QByteArray text;
        for (qsizetype i = 0; i < m_nachrichten.size(); ++i)
            text += QByteArray::number(i + 1) + ' '
                + (kennungen ? "u" + QByteArray::number(i + 1) : QByteArray::number(m_nachrichten.at(i).size()))
                + "\r\n";
        return text;
    }

    QList<QByteArray> m_nachrichten;
    // Highest message number that is answered without delay.
    int m_zuegig;
    std::future<quint16> m_port;
    std::atomic<int> m_gesendet = 0;
    std::atomic<bool> m_geloeschtOderBeendet = false;
    std::thread m_faden;
};

} // namespace

// Qt Test calls each slot once per row of the table that its _data slot fills. The variable
// postgres in the test bodies comes from the KALVERO_ENGINE_ROW macro.
class TestEmailabholung : public QObject
{
    Q_OBJECT

private slots:
    // Every kind of message arrives byte for byte, is archived and leaves the server.
    void abholen_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("implizit");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s STLS", engine) << postgres << false;
            QTest::addRow("%s implicit TLS", engine) << postgres << true;
        }
    }
    void abholen()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, implizit);
        const QString peerOrdner = kalvero::test::freshDir(u"pop3"_s);
        const auto zertifikat = kalvero::test::testzertifikat(peerOrdner);
        Pop3Peer server(peerOrdner, zertifikat, empfangsBenutzer, empfangsPasswort, testnachrichten());
        // A server that could not start says nothing about the fetch, so the macro decides between
        // skipping and failing.
        if (!server.fehler().isEmpty())
            KALVERO_SKIP_OR_FAIL(server.fehler());
        Eingangsfixture f(postgres);
        Empfangskonto konto = f.konto(3, server.port());
        // The stored row asks for no encryption, so the TLS settings are changed on the loaded
        // account. The test certificate has to be named as an extra authority or the connection
        // would be refused. Implicit TLS needs its own port, while STLS starts on the plain one.
        konto.pop3.extraCaFile = zertifikat.zertifikat;
        konto.pop3.tls = implizit ? TlsMode::Implicit : TlsMode::StartTls;
        konto.pop3.port = implizit ? server.tlsPort() : server.port();

        const Abholergebnis ergebnis = emailsAbholen({ konto }, f.umgebung);
        QCOMPARE(ergebnis.gespeichert, 4);
        QCOMPARE(f.gespeichert(), sortiert(testnachrichten()));
        QCOMPARE(server.aufServer(), QList<QByteArray>());
        // Counted with the external command, so the archive is shown to be readable outside the
        // program's own database code.
        QCOMPARE(archivzeilen(f), 4);
        QVERIFY(f.status.contains(u"4Mails auf dem Server"_s));
        QVERIFY(f.status.contains(u"Nachricht 4 von 4"_s));
        QVERIFY(f.status.contains(u"Empfange die Nachricht \"multipart/mixed\""_s));

        // Name and subject arrive as encoded words and the body as raw 8-bit ISO-8859-1, so these
        // three lines cover both ways of decoding.
        QCOMPARE(eingangsspalte(f, u"EmailBetreff"_s, u"latin@example.de"_s), u"Grüße"_s);
        QCOMPARE(eingangsspalte(f, u"EmailFromName"_s, u"latin@example.de"_s), u"Jürgen Müller"_s);
        QCOMPARE(eingangsspalte(f, u"EmailBody"_s, u"latin@example.de"_s), u"Schöne Grüße aus Köln"_s);
        // POP3 doubles a dot at the start of a line in transit. One dot and two dots must both
        // come back unchanged, and the final line end is not part of the column.
        QCOMPARE(eingangsspalte(f, u"EmailBody"_s, u"schlicht@example.de"_s),
            u"Guten Tag,\r\n.Punkt am Zeilenanfang\r\n..zwei Punkte\r\nGruss"_s);
        // Every address is followed by "; ", the last one too.
        QCOMPARE(eingangsspalte(f, u"EmailTo"_s, u"mehr@example.de"_s), u"eva@example.de; tom@example.de; "_s);
        QCOMPARE(eingangsspalte(f, u"EmailCC"_s, u"mehr@example.de"_s), u"chef@example.de; "_s);
        QCOMPARE(eingangsspalte(f, u"EmailKonto"_s, u"mehr@example.de"_s), u"konto3@example.de"_s);
        QCOMPARE(eingangsspalte(f, u"EmailContentType"_s, u"anlage@example.de"_s), u"multipart/mixed"_s);
        // The header says 10:00 at +0100, which is 09:00 UTC. Converting that to local time lets
        // the comparison hold in any time zone.
        QCOMPARE(f.db->scalar(u"SELECT EmailEmpfangenUhrzeit FROM EmailEingang WHERE EmailID = 'schlicht@example.de'"_s)
                     .toDateTime(),
            QDateTime(QDate(2026, 12, 15), QTime(9, 0), Qt::UTC).toLocalTime());
    }

    // A connection that breaks in the middle keeps on the server every message not stored;
    // the next run stores the rest and nothing twice.
    void abbruch_data()
    {
        QTest::addColumn<bool>("postgres");
        // A size of 1 stores each message by itself, while 50 exceeds the four messages and puts
        // them all into one batch.
        QTest::addColumn<int>("stapel");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s batches of one: two stored before", engine) << postgres << 1;
            QTest::addRow("%s one batch: none stored before", engine) << postgres << 50;
        }
    }
    void abbruch()
    {
        KALVERO_ENGINE_ROW();
        const QString peerOrdner = kalvero::test::freshDir(u"pop3"_s);
        const auto zertifikat = kalvero::test::testzertifikat(peerOrdner);
        Pop3Peer server(peerOrdner, zertifikat, empfangsBenutzer, empfangsPasswort, testnachrichten());
        if (!server.fehler().isEmpty())
            KALVERO_SKIP_OR_FAIL(server.fehler());
        Eingangsfixture f(postgres);
        const Empfangskonto konto = f.konto(3, server.port());
        QFETCH(int, stapel);
        f.umgebung.stapelNachrichten = stapel;
        // Breaking the session from the status callback hits a fixed point: two messages have been
        // read and the third is due.
        f.umgebung.status = [&](const QString &text) {
            if (text == u"Nachricht 3 von 4"_s)
                server.sitzungenAbbrechen();
        };
        QVERIFY_THROWS_EXCEPTION(MailError, emailsAbholen({ konto }, f.umgebung));
        // With batches of one, messages 1 and 2 are already stored; with one large batch, nothing
        // has been stored yet.
        const int vorher = stapel == 1 ? 2 : 0;
        QCOMPARE(f.zeilen(), vorher);
        // Stored messages are still on the server too, because the broken session never completed
        // a deletion. The next run must therefore recognise them.
        QCOMPARE(server.aufServer(), sortiert(testnachrichten()));

        // The old callback would cut the second run at the same message, since the server still
        // offers four.
        f.umgebung.status = [](const QString &) {};
        const Abholergebnis ergebnis = emailsAbholen({ konto }, f.umgebung);
        // Batches of one give 2 stored and 2 duplicates; the single batch gives 4 and 0.
        QCOMPARE(ergebnis.gespeichert, 4 - vorher);
        QCOMPARE(ergebnis.doppelt, vorher);
        QCOMPARE(f.gespeichert(), sortiert(testnachrichten()));
        QCOMPARE(server.aufServer(), QList<QByteArray>());
        // Four and not six: the two messages met a second time were not archived again.
        QCOMPARE(archivzeilen(f), 4);
    }

    // A batch that cannot be archived stores no row and deletes nothing on the server.
    void archivScheitert_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void archivScheitert()
    {
        KALVERO_ENGINE_ROW();
        const QString peerOrdner = kalvero::test::freshDir(u"pop3"_s);
        const auto zertifikat = kalvero::test::testzertifikat(peerOrdner);
        Pop3Peer server(peerOrdner, zertifikat, empfangsBenutzer, empfangsPasswort, testnachrichten());
        if (!server.fehler().isEmpty())
            KALVERO_SKIP_OR_FAIL(server.fehler());
        Eingangsfixture f(postgres);
        const Empfangskonto konto = f.konto(3, server.port());
        // This folder is never created, so no archive file can be opened in it.
        f.umgebung.ablagedbpfad = f.ordner + u"fehlt/"_s;
        QVERIFY_THROWS_EXCEPTION(kalvero::Error, emailsAbholen({ konto }, f.umgebung));
        // The failed archive must also keep the rows out of the main database; a row left here
        // would make the next run treat the message as already fetched.
        QCOMPARE(f.zeilen(), 0);
        QCOMPARE(server.aufServer(), sortiert(testnachrichten()));
    }

    // When a batch cannot be stored while the next one is still arriving, the run ends after
    // the message being read: the rest of that batch is not waited for, and nothing is deleted.
    void speichernScheitertWaehrendNaechsterStapel_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void speichernScheitertWaehrendNaechsterStapel()
    {
        KALVERO_ENGINE_ROW();
        QList<QByteArray> nachrichten;
        for (int i = 1; i <= 6; ++i)
            nachrichten << nachricht("From: ina@example.de\nSubject: Nummer " + QByteArray::number(i)
                    + "\nMessage-ID: <n" + QByteArray::number(i) + "@example.de>",
                "Text");
        // The number of quick messages equals the batch size set below. Messages 1 to 3 arrive at
        // once and their save fails while the server holds back message 4.
        ZaeherPop3Server server(nachrichten, 3);
        Eingangsfixture f(postgres);
        const Empfangskonto konto = f.konto(3, server.port());
        f.umgebung.stapelNachrichten = 3;
        f.umgebung.ablagedbpfad = f.ordner + u"fehlt/"_s;
        QVERIFY_THROWS_EXCEPTION(kalvero::Error, emailsAbholen({ konto }, f.umgebung));
        QCOMPARE(f.zeilen(), 0);
        QVERIFY(!server.geloeschtOderBeendet());
        // The first batch and at most the message being read when the save failed.
        QVERIFY2(server.gesendet() < nachrichten.size(), "the whole next batch was waited for");
    }

    // A refused certificate or login stops the run before anything is stored or deleted,
    // and the accounts after it are not fetched.
    void verweigert_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<bool>("fremdesZertifikat");
        QTest::addColumn<QString>("meldung");
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s certificate not trusted", engine)
                << postgres << true << u"das Zertifikat wird nicht anerkannt"_s;
            QTest::addRow("%s wrong password", engine)
                << postgres << false << u"hat die Anmeldung abgelehnt"_s;
        }
    }
    void verweigert()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(bool, fremdesZertifikat);
        QFETCH(QString, meldung);
        const QString peerOrdner = kalvero::test::freshDir(u"pop3"_s);
        const auto zertifikat = kalvero::test::testzertifikat(peerOrdner);
        Pop3Peer server(peerOrdner, zertifikat, empfangsBenutzer, empfangsPasswort, testnachrichten());
        if (!server.fehler().isEmpty())
            KALVERO_SKIP_OR_FAIL(server.fehler());
        Eingangsfixture f(postgres);
        // Each row has exactly one fault: either the right password with an unknown certificate,
        // or a known certificate with the wrong password.
        Empfangskonto erstes = f.konto(1, server.tlsPort(), fremdesZertifikat ? empfangsPasswort : u"falsch"_s);
        erstes.pop3.tls = TlsMode::Implicit;
        erstes.pop3.extraCaFile = fremdesZertifikat ? QString() : zertifikat.zertifikat;
        // This account has the right password and a plain port, so it could be fetched. The empty
        // table at the end therefore shows that the run stopped at the first account.
        const Empfangskonto zweites = f.konto(2, server.port());
        try {
            emailsAbholen({ erstes, zweites }, f.umgebung);
            QFAIL("the fetch went through");
        } catch (const MailError &fehler) {
            // A refused login is reported under the same stage as a refused certificate; only the
            // message text tells them apart.
            QCOMPARE(fehler.stage(), MailError::Stage::Connect);
            QVERIFY2(fehler.message().contains(meldung), qPrintable(fehler.message()));
        }
        QCOMPARE(f.zeilen(), 0);
        QCOMPARE(server.aufServer().size(), 4);
    }

    // A message larger than a message may be stays on the server with a note; the others are
    // fetched, and so again at the next run.
    void zuGross_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void zuGross()
    {
        KALVERO_ENGINE_ROW();
        QByteArray gross = nachricht("From: ina@example.de\nSubject: Gross\nMessage-ID: <gross@example.de>", "");
        // Lines of 100 bytes are added until the target of 1,572,864 bytes is reached or passed.
        // The text is then cut to two bytes less, and a final CR LF brings it to exactly that
        // size.
        while (gross.size() < 3 * 512 * 1024)
            gross += QByteArray(98, 'x') + "\r\n";
        gross.truncate(3 * 512 * 1024 - 2);
        gross += "\r\n";
        QList<QByteArray> post = testnachrichten();
        // Index 1 makes it message 2 of 5, so there are messages to fetch both before and after
        // it.
        post.insert(1, gross);
        const QString peerOrdner = kalvero::test::freshDir(u"pop3"_s);
        const auto zertifikat = kalvero::test::testzertifikat(peerOrdner);
        Pop3Peer server(peerOrdner, zertifikat, empfangsBenutzer, empfangsPasswort, post);
        if (!server.fehler().isEmpty())
            KALVERO_SKIP_OR_FAIL(server.fehler());
        Eingangsfixture f(postgres);
        const Empfangskonto konto = f.konto(3, server.port());
        // 1,572,864 divided by the limit of 1,048,576 is 1.5, which the note shows with a German
        // decimal comma.
        f.umgebung.pop3Grenzen.maxMessageBytes = 1024 * 1024;
        const QString hinweis = u"Die Nachricht %1 ist mit 1,5 MB größer als 1 MB; sie wird nicht abgeholt und "
                                "bleibt auf dem Server."_s;
        // The first run stores four messages and skips number 2 of 5. In the second run the large
        // one is alone in the mailbox, so it is number 1 of 1 and nothing is stored.
        for (const auto &[gespeichert, nummer] : { std::pair(4, u"2 von 5"_s), std::pair(0, u"1 von 1"_s) }) {
            const Abholergebnis ergebnis = emailsAbholen({ konto }, f.umgebung);
            QCOMPARE(ergebnis.gespeichert, gespeichert);
            QCOMPARE(ergebnis.hinweise, QStringList { hinweis.arg(nummer) });
            // The status list is not emptied between the runs, but the numbers in the text differ,
            // so the first note cannot satisfy the second check.
            QVERIFY(f.status.contains(hinweis.arg(nummer)));
            QCOMPARE(f.gespeichert(), sortiert(testnachrichten()));
            QCOMPARE(server.aufServer(), QList<QByteArray> { gross });
        }
    }

    // The plain text gathered for the lists, and the columns cut to their widths.
    void textUndSpalten_data()
    {
        QTest::addColumn<QByteArray>("nachricht");
        QTest::addColumn<QString>("spalte");
        QTest::addColumn<QString>("erwartet");
        const QByteArray kopf = "From: a@example.de\nMessage-ID: <x@example.de>\nMIME-Version: 1.0\n";
        QTest::newRow("HTML only: the HTML source")
            << nachricht(kopf + "Content-Type: text/html; charset=utf-8", "<p>Hallo</p>") << u"EmailBody"_s
            << u"<p>Hallo</p>"_s;
        // This row and the next mark the limit: three plain lines are enough by themselves, while
        // after two the HTML source is added.
        QTest::newRow("three plain lines and HTML: the plain lines")
            << nachricht(kopf + "Content-Type: multipart/alternative; boundary=b",
                   "--b\nContent-Type: text/plain\n\n1\n2\n3\n--b\nContent-Type: text/html\n\n<p>x</p>\n--b--")
            << u"EmailBody"_s << u"1\r\n2\r\n3"_s;
        QTest::newRow("two plain lines and HTML: both")
            << nachricht(kopf + "Content-Type: multipart/alternative; boundary=b",
                   "--b\nContent-Type: text/plain\n\n1\n2\n--b\nContent-Type: text/html\n\n<p>x</p>\n--b--")
            << u"EmailBody"_s << u"1\r\n2\r\n<p>x</p>"_s;
        QByteArray dreissig = "To: ";
        for (int i = 0; i < 30; ++i)
            dreissig += "empfaenger" + QByteArray::number(i) + "@example.de" + (i < 29 ? ", " : "");
        QString erwartet;
        for (int i = 0; i < 30; ++i)
            erwartet += u"empfaenger%1@example.de; "_s.arg(i);
        // The first ten entries take 24 characters each with their "; ", which makes 240. The
        // remaining ten hold just "empfaenger" of the eleventh, so the cut may fall inside an
        // address.
        QTest::newRow("30 recipients: the first 250 characters")
            << nachricht(kopf + dreissig, "x") << u"EmailTo"_s << erwartet.left(250);
        // Only the number is kept, not the word in brackets.
        QTest::newRow("priority from X-Priority")
            << nachricht(kopf + "X-Priority: 1 (Highest)", "x") << u"EmailPriority"_s << u"1"_s;
        // The display name is dropped along with the second address.
        QTest::newRow("reply-to: the first entry")
            << nachricht(kopf + "Reply-To: Buero <buero@example.de>, b@example.de", "x") << u"EmailReplyTo"_s
            << u"buero@example.de"_s;
        QTest::newRow("read receipt address")
            << nachricht(kopf + "Disposition-Notification-To: a@example.de", "x") << u"EmailReceipt"_s
            << u"a@example.de"_s;
    }
    void textUndSpalten()
    {
        QFETCH(QByteArray, nachricht);
        QFETCH(QString, spalte);
        QFETCH(QString, erwartet);
        Eingangsfixture f(false);
        // No server is involved, so an account with nothing but an address is enough.
        Empfangskonto konto;
        konto.adresse = u"konto@example.de"_s;
        QVERIFY(emailSpeichern(konto, nachricht, {}, f.umgebung));
        // The second call with the same message returns false and adds no row, which the single
        // entry in the last check confirms.
        QVERIFY(!emailSpeichern(konto, nachricht, {}, f.umgebung));
        QCOMPARE(::eingangsspalte(f, spalte, u"x@example.de"_s), erwartet);
        QCOMPARE(f.gespeichert(), QList<QByteArray> { nachricht });
    }

    // A file name from a message or a user becomes a plain name in the chosen folder.
    void dateiname_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("erwartet");
        QTest::newRow("plain") << u"Vertrag.pdf"_s << u"Vertrag.pdf"_s;
        QTest::newRow("folders") << u"../../etc/passwd"_s << u"passwd"_s;
        // Backslashes separate folders as well, whatever system the program runs on.
        QTest::newRow("windows folders") << u"C:\\Users\\x\\a.doc"_s << u"a.doc"_s;
        // Nothing usable remains here, so callers must be ready for an empty name.
        QTest::newRow("dots only") << u".."_s << QString();
        // Such characters are dropped and not replaced: the control character, the colon and the
        // question mark vanish without a gap.
        QTest::newRow("control and refused characters") << u"a\u0001b:c?.txt"_s << u"abc.txt"_s;
    }
    void dateiname()
    {
        QFETCH(QString, name);
        QFETCH(QString, erwartet);
        QCOMPARE(kalvero::mail::plainFileName(name), erwartet);
    }
};

// The tests need a core application but no windows. The generated moc source is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestEmailabholung)
#include "tst_emailabholung.moc"

