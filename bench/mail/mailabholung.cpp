// Fetching received mail and opening the received list.
// 1. 1 000 messages of 10 KB (10 MB) from a local dovecot: the program's fetch (emailsAbholen:
//    RETR, parse, duplicate check, row and archive entry in one transaction, DELE, QUIT) against
//    a bare POP3 client (STAT and RETR of every message over the same server in the same run),
//    once reading message by message and once with every RETR sent at once (pipelining).
// 2. "EmailClient" opened over 100 000 received mails: the window made and shown, its lists read.
#include "bench/programmbench.h"
#include "dbadmin/maindatabase.h"
#include "mail/emailabholung.h"
#include "mail/emailclient.h"
#include "mailpeers.h"
#include "platform/crypto/protector.h"
#include "platform/db/dataset.h"
#include "platform/mail/pop3.h"

#include <QDir>
#include <QRandomGenerator>
#include <cstdio>
#include <ctime>

using namespace Qt::StringLiterals;
using namespace kalvero::bench;

namespace {

// Serves as POP3 login, as recipient in the generated messages and as name of the receiving
// account.
const QString benutzer = u"eva@example.de"_s;
const QString passwort = u"Regen-17"_s;

// Surnames as an office's mail senders have them: one name about 12 %, a long tail.
QString nachname(quint32 zahl)
{
    static const QStringList namen { u"Schmidt"_s, u"Schneider"_s, u"Fischer"_s, u"Weber"_s, u"Meyer"_s,
        u"Wagner"_s, u"Becker"_s, u"Schulz"_s, u"Hoffmann"_s, u"Schäfer"_s, u"Koch"_s, u"Bauer"_s, u"Richter"_s,
        u"Klein"_s, u"Wolf"_s, u"Schröder"_s, u"Neumann"_s, u"Schwarz"_s, u"Zimmermann"_s, u"Braun"_s,
        u"Krüger"_s, u"Hofmann"_s, u"Hartmann"_s, u"Lange"_s, u"Schmitt"_s, u"Werner"_s, u"Schmitz"_s,
        u"Krause"_s, u"Meier"_s, u"Lehmann"_s, u"Ärmel"_s, u"Öztürk"_s };
    // Twelve of a hundred remainders give Müller; the rest spread over the 32 names at about 2.75
    // % each. 205 leaves 5 and becomes Müller, 250 leaves 50 and takes index 250 % 32 = 26,
    // Schmitz.
    return zahl % 100 < 12 ? u"Müller"_s : namen.at(int(zahl % quint32(namen.size())));
}

// Builds the messages in memory. Sender address and Message-ID carry the running number, so no two
// messages are alike and a duplicate check has no reason to drop one.
QList<QByteArray> nachrichten(int anzahl, int groesse)
{
    QList<QByteArray> liste;
    // The fixed seed gives the same senders in every call.
    QRandomGenerator zufall(20261218);
    for (int i = 0; i < anzahl; ++i) {
        const QString name = nachname(zufall.generate());
        QByteArray text = "From: " + name.toUtf8() + " <" + QByteArray::number(i) + "@example.de>\r\nTo: "
            + benutzer.toUtf8() + "\r\nSubject: Anfrage " + QByteArray::number(i)
            + "\r\nDate: Fri, 18 Dec 2026 09:00:00 +0100\r\nMessage-ID: <" + QByteArray::number(i)
            + "@bench.example.de>\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n";
        // Whole lines are added until the size is reached, so a message is at least groesse bytes
        // long and exceeds it by less than one line. The size counts UTF-8 bytes, so an umlaut
        // counts as two.
        while (text.size() < groesse)
            text += "Sehr geehrte Damen und Herren, bitte senden Sie mir die Unterlagen zu. Gruß " + name.toUtf8()
                + "\r\n";
        liste << text;
    }
    return liste;
}

std::shared_ptr<kalvero::db::Connection> hauptdatenbank(kalvero::db::Dialect maschine, const QString &name)
{
    auto db = freshDatabase(maschine, name);
    kalvero::schema::createMainDatabase(*db);
    return db;
}

// The processor time of the whole process (every thread) in ms.
double prozesszeit()
{
    timespec zeit {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &zeit);
    // Seconds and nanoseconds are both brought to milliseconds: 1 s and 500 000 000 ns give 1500.
    return zeit.tv_sec * 1e3 + zeit.tv_nsec / 1e6;
}

// A bare client: STAT, RETR of every message (one after another, or all requested at once when
// the server allows pipelining), QUIT; nothing stored, nothing deleted.
double bareAbholen(const kalvero::mail::ServerAccount &konto, bool gebuendelt)
{
    // Started before the session exists, so connecting and logging in are counted, as they are for
    // the program's fetch.
    QElapsedTimer uhr;
    uhr.start();
    kalvero::mail::Pop3Session sitzung(konto);
    sitzung.connect();
    // POP3 numbers messages from 1, so the count is also the last valid number in the loops below.
    const int anzahl = sitzung.stat().count;
    qint64 bytes = 0;
    if (gebuendelt) {
        // All requests go out before the first answer is taken, which saves a round trip per
        // message. Each request needs its own takeAnswer, so that no answer is left over when QUIT
        // is sent.
        for (int i = 1; i <= anzahl; ++i)
            sitzung.requestRetrieve(i);
        for (int i = 1; i <= anzahl; ++i)
            bytes += sitzung.takeAnswer().size();
    } else {
        for (int i = 1; i <= anzahl; ++i)
            bytes += sitzung.retrieve(i).size();
    }
    sitzung.quit();
    // A check that messages really came across; it only warns, and the time is still returned.
    if (bytes < 1000)
        std::fprintf(stderr, "bare client read only %lld bytes\n", bytes);
    return millisekunden(uhr);
}

void abholungMessen(kalvero::db::Dialect maschine, const QString &engine, int laeufe)
{
    // Generated once and offered by each run's new server.
    const QList<QByteArray> post = nachrichten(1000, 10 * 1024);
    QList<double> programm;
    QList<double> prozessor;
    QList<double> bare;
    QList<double> bareGebuendelt;
    for (int lauf = 0; lauf < laeufe; ++lauf) {
        // Folder, server and mailbox are new in each run, because emailsAbholen deletes what it
        // has fetched and a second run would find the mailbox empty.
        QTemporaryDir ordner;
        const auto zertifikat = kalvero::test::testzertifikat(ordner.path());
        kalvero::test::Pop3Peer server(ordner.path(), zertifikat, benutzer, passwort, post);
        // Without a server there is nothing to compare, so the function returns without printing
        // figures for this engine.
        if (!server.fehler().isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(server.fehler()));
            return;
        }
        kalvero::mail::ServerAccount konto { u"127.0.0.1"_s, server.port(), benutzer, passwort,
            kalvero::mail::TlsMode::None, true, 2000, 15000, {} };
        // Both bare fetches must come before the program's fetch: they leave the messages on the
        // server, while the program removes them.
        bare << bareAbholen(konto, false);
        bareGebuendelt << bareAbholen(konto, true);

        // An empty database per run; with the rows of the run before, the duplicate check would
        // meet the same Message-IDs again. Creating it is not timed.
        auto db = hauptdatenbank(maschine, u"abholung"_s);
        QDir().mkpath(ordner.path() + u"/AblageDB"_s);
        Abholumgebung umgebung;
        umgebung.db = db;
        umgebung.ablagedbpfad = ordner.path() + u"/AblageDB/"_s;
        umgebung.ablagepasswort = u"Bench-Kennwort"_s;
        Empfangskonto empfang { 1, benutzer, konto };
        QElapsedTimer uhr;
        uhr.start();
        const double vorher = prozesszeit();
        const Abholergebnis ergebnis = emailsAbholen({ empfang }, umgebung);
        programm << millisekunden(uhr);
        // Processor time well below the wall time means that the program was mostly waiting for
        // the server or the disk.
        prozessor << prozesszeit() - vorher;
        // A wrong count is reported on stderr, but the run stays in the medians, so the figures
        // are only valid without this message.
        if (ergebnis.gespeichert != post.size())
            std::fprintf(stderr, "stored %d of %lld\n", ergebnis.gespeichert, post.size());
    }
    // The ratios divide medians, not single runs: 600 ms for the program against 400 ms bare gives
    // 1.50, and a value above 1 means that the program is slower.
    std::printf("%s: 1000 messages (10 MB), %d runs, median wall time: program %.0f ms (processor, all threads "
                "%.0f ms), bare POP3 %.0f ms, ratio %.2f; bare POP3 pipelined %.0f ms, ratio %.2f\n",
        qPrintable(engine), laeufe, median(programm), median(prozessor), median(bare), median(programm) / median(bare),
        median(bareGebuendelt), median(programm) / median(bareGebuendelt));
}

void listeMessen(kalvero::db::Dialect maschine, const QString &engine, int zeilen, int laeufe)
{
    // Filled once for all runs, since opening the window is the only thing timed.
    auto db = hauptdatenbank(maschine, u"eingangsliste"_s);
    QRandomGenerator zufall(20261218);
    const QDateTime beginn(QDate(2020, 1, 1), QTime(8, 0));
    // The placeholders are positional, so the nine addBindValue calls must keep the order of the
    // column list.
    fuellen(*db,
        u"INSERT INTO EmailEingang (Posteingang, EmailFrom, EmailFromName, EmailTo, EmailBetreff, "
        "EmailEmpfangenUhrzeit, EmailBody, Kundennummer, archiviert) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
        zeilen, [&](QSqlQuery &q, int i) {
            const QString name = nachname(zufall.generate());
            // The flag is written differently by the two engines, hence the choice by dialect.
            q.addBindValue(db->pick(u"1"_s, u"true"_s));
            q.addBindValue(name.toLower() + u"@example.de"_s);
            q.addBindValue(name);
            q.addBindValue(u"eva@example.de; "_s);
            q.addBindValue(u"Anfrage %1 von %2"_s.arg(i).arg(name));
            // One mail every ten minutes: 100 000 rows reach from 1 January 2020 to 25 November
            // 2021. The product is formed in 64 bits because an int would overflow from row 3 579
            // 140 on.
            q.addBindValue(beginn.addSecs(qint64(i) * 600).toString(u"yyyy-MM-dd HH:mm:ss"_s));
            q.addBindValue(u"Sehr geehrte Damen und Herren,\r\nbitte senden Sie mir die Unterlagen."_s);
            // Numbers 1000 to 5999 in turn, so 100 000 mails give each customer 20.
            q.addBindValue(QString::number(1000 + i % 5000));
            // Every third mail has an archive copy; the others bind a typed null, which is stored
            // as NULL and not as empty text.
            q.addBindValue(i % 3 == 0 ? QVariant(u"kopie.enc"_s) : QVariant(QMetaType(QMetaType::QString)));
        });
    // Gives the query planner statistics for the freshly filled table, so the window's queries are
    // planned as on a database in use.
    db->exec(u"ANALYZE"_s);
    QList<double> wand;
    for (int lauf = 0; lauf < laeufe; ++lauf) {
        Clientumgebung umgebung;
        umgebung.db = db;
        QElapsedTimer uhr;
        uhr.start();
        auto client = std::make_unique<TEmailClient>(umgebung);
        client->show();
        // show() leaves painting to the event loop, so the pending events are processed before the
        // time is taken. The window is destroyed after that, outside the measurement.
        QCoreApplication::processEvents();
        wand << millisekunden(uhr);
        // The picture is taken in the first run only and after its time is recorded, so it does
        // not affect that figure.
        if (const QString ordner = qEnvironmentVariable("KALVERO_BILDER"); !ordner.isEmpty() && lauf == 0)
            client->grab().save(ordner + u"/EmailClient.png"_s);
    }
    std::printf("%s: EmailClient over %d received mails, %d runs, median %.0f ms\n", qPrintable(engine), zeilen,
        laeufe, median(wand));
}

} // namespace

int main(int argc, char **argv)
{
    return programmBenchmark(argc, argv, 100000,
        [](kalvero::db::Dialect maschine, const QString &engine, int zeilen, int laeufe) {
            // The row count applies to the list alone; the fetch works with 1000 messages whatever
            // is given on the command line.
            listeMessen(maschine, engine, zeilen, laeufe);
            abholungMessen(maschine, engine, laeufe);
        });
}
