/*
 * Sends mails through mailSenden to an SMTP peer run by the test and then compares what arrived
 * with what was recorded. The order of set-up is fixed: certificate, peer, then a Versandfixture
 * that gets the peer's port and supplies the account, the environment, the database and the
 * collected messages. After the call the slots look at the return value, the texts shown to the
 * user, the rows in Email, the encrypted copies and the monthly archive file. Most of the cases
 * run on both SQLite and PostgreSQL. The expected names and times are derived from one fixed
 * moment, versandZeit.
 */
#include "../core/hauptdatenbank.h"
#include "../core/programmfixturen.h"
#include "core/common/dateiverschluesselung.h"
#include "core/common/messagesink.h"
#include "core/staff/mailkontotest.h"
#include "mail/mailversand.h"
#include "mail/zentraleablage.h"
#include "mailpeers.h"
#include "platform/app/installationsettings.h"
#include "platform/crypto/protector.h"
#include "versandfixture.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QtTest>

using namespace Qt::StringLiterals;
using kalvero::db::Connection;
using kalvero::test::SmtpPeer;

using namespace mailtest;

namespace {

// The HTML part of a received message: the character set its header declares and its text
// decoded by that set (quoted-printable undone).
struct Htmlteil
{
    // As written in the part's header; empty when the message has no HTML part.
    QString zeichensatz;
    QString text;
};

// Finds the part by its header, cuts out the body, undoes quoted-printable and decodes the bytes
// with the declared character set. A header that names the wrong set therefore shows up as wrong
// letters in text.
Htmlteil htmlteil(const QByteArray &nachricht)
{
    static const QRegularExpression kopf(u"Content-Type: text/html; charset=\"?([A-Za-z0-9_-]+)"_s);
    // Latin-1 gives one character per byte, so positions found in this string are also valid in
    // nachricht, from which the raw bytes are cut.
    const QString ganz = QString::fromLatin1(nachricht);
    const QRegularExpressionMatch treffer = kopf.match(ganz);
    if (!treffer.hasMatch())
        return {};
    // The body begins after the blank line that ends the part's headers; 4 is the length of CRLF
    // CRLF.
    const qsizetype anfang = ganz.indexOf(u"\r\n\r\n"_s, treffer.capturedEnd()) + 4;
    // The CRLF before the next boundary belongs to the boundary, not to the body.
    const qsizetype ende = ganz.indexOf(u"\r\n--"_s, anfang);
    QByteArray roh = nachricht.mid(anfang, ende - anfang);
    // Soft line breaks go first. Left in, their "=" would be taken for the start of a hex pair,
    // and one may also split a word that the test looks for.
    roh.replace("=\r\n", "");
    QByteArray bytes;
    for (qsizetype i = 0; i < roh.size(); ++i) {
        // Turns "=FC" into the single byte 0xFC. The length test keeps an "=" near the end,
        // without two characters behind it, as it is.
        if (roh.at(i) == '=' && i + 2 < roh.size()) {
            bytes.append(char(roh.mid(i + 1, 2).toInt(nullptr, 16)));
            // Skips the two hex digits; the loop's own step moves past the "=".
            i += 2;
        } else
            bytes.append(roh.at(i));
    }
    QStringDecoder dekodierer(treffer.captured(1).toLatin1().constData());
    return { treffer.captured(1), dekodierer.decode(bytes) };
}

} // namespace

class TestMailversand : public QObject
{
    Q_OBJECT

private:
    // A member, so it lives as long as the test object and covers all slots. The stamp
    // 20261217-093005 and the archive name 202612 used below depend on it.
    const FesteUhr uhr { versandZeit };

private slots:
    // A sent mail: delivered as built, the Email row, the encrypted copy and the monthly archive.
    void gesendet_data()
    {
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<int>("art");
        // Two engines times three kinds of connection give six rows.
        for (const bool postgres : { false, true }) {
            const char *engine = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s plain", engine) << postgres << int(SmtpPeer::Art::Klartext);
            QTest::addRow("%s STARTTLS", engine) << postgres << int(SmtpPeer::Art::StartTls);
            QTest::addRow("%s implicit TLS", engine) << postgres << int(SmtpPeer::Art::Implizit);
        }
    }
    void gesendet()
    {
        // Brings in the variable postgres, which is used below without a QFETCH of its own.
        KALVERO_ENGINE_ROW();
        QFETCH(int, art);
        // The table holds the enum as an int, so it is cast back here.
        const auto peerArt = static_cast<SmtpPeer::Art>(art);
        const QString peerOrdner = kalvero::test::freshDir(u"peer"_s);
        const auto zertifikat = kalvero::test::testzertifikat(peerOrdner);
        // The certificate is made for all rows because the fixture takes its path, but the plain
        // peer gets an empty one.
        SmtpPeer server(peerArt, peerOrdner,
            peerArt == SmtpPeer::Art::Klartext ? kalvero::test::Testzertifikat {} : zertifikat,
            versandBenutzer, versandPasswort);
        // A peer that could not start has to be noticed here, before its port is handed to the
        // fixture.
        if (!server.fehler().isEmpty())
            KALVERO_SKIP_OR_FAIL(server.fehler());
        Versandfixture f(postgres, server.port(), zertifikat.zertifikat, versandPasswort, peerArt);
        // The row without encryption also runs without a login.
        if (peerArt == SmtpPeer::Art::Klartext)
            f.konto.smtp.authenticate = false;
        Mailentwurf e = f.entwurf();
        e.cc = u"chef@example.de"_s;
        e.bcc = u"geheim@example.de"_s;
        QList<int> fortschritt;
        // The callback writes into the local list by reference and must be set before mailSenden
        // is called.
        f.umgebung.fortschritt = [&](int prozent) { fortschritt << prozent; };
        QCOMPARE(mailSenden(e, f.konto, f.umgebung, f.meldungen), Versandergebnis::Gesendet);
        QCOMPARE(f.meldungen.texts(), QStringList());
        QVERIFY(f.status.contains(u"Email wurde gesendet"_s));
        // Tests for an empty list first, since last() may not be called on one. Only the final
        // value is fixed; the steps before it are free.
        QVERIFY(!fortschritt.isEmpty() && fortschritt.last() == 100);

        const QList<QByteArray> eingang = server.nachrichten();
        QCOMPARE(eingang.size(), 1);
        QCOMPARE(f.kopien(), QStringList { u"20261217-093005_Ihr Vertrag.enc"_s });
        // The copy lies in a subfolder of the contact, built from the name and the number 1234.
        // The key belongs to f.ordner, so the decryption is given that folder and not the archive
        // path.
        TDateiverschluesselung(f.ordner).DecryptFile(
            f.umgebung.archivpfad + u"Roth_Eva_1234/20261217-093005_Ihr Vertrag.enc"_s,
            f.ordner + u"kopie.eml"_s);
        QFile kopie(f.ordner + u"kopie.eml"_s);
        QVERIFY(kopie.open(QIODevice::ReadOnly));
        // The archived copy and the delivered message must be the same bytes; only white space at
        // the two ends may differ.
        QCOMPARE(kopie.readAll().trimmed(), eingang.first().trimmed());
        // The hidden recipient is missing from the message, and so from the copy, but is kept in
        // the row's EmailBCC, checked below.
        QVERIFY(!eingang.first().contains("geheim@example.de"));

        // The values are read by position, 0 to 15, so a change to this column list has to be
        // followed in the checks below.
        QSqlQuery zeile
            = f.db->exec(u"SELECT Schreibzeichen, PersNo, PersColor, EmailFrom, EmailFromName, "
                         "EmailTo, EmailCC, EmailBCC, Kundennummer, EmailBetreff, Gesendete, EmailBest, "
                         "EmailPriority, gesendetUhrzeit, archiviert, MSG FROM Email"_s);
        QVERIFY(zeile.next());
        QCOMPARE(zeile.value(0).toString(), u"IB"_s);
        QCOMPARE(zeile.value(1).toInt(), 7);
        QCOMPARE(zeile.value(2).toInt(), 255);
        QCOMPARE(zeile.value(3).toString(), versandBenutzer);
        QCOMPARE(zeile.value(4).toString(), u"Ina Brandt"_s);
        QCOMPARE(zeile.value(5).toString(), u"kunde@example.de"_s);
        QCOMPARE(zeile.value(6).toString(), u"chef@example.de"_s);
        QCOMPARE(zeile.value(7).toString(), u"geheim@example.de"_s);
        QCOMPARE(zeile.value(8).toString(), u"1234"_s);
        QCOMPARE(zeile.value(9).toString(), u"Ihr Vertrag"_s);
        QVERIFY(zeile.value(10).toBool());
        QVERIFY(!zeile.value(11).toBool());
        QCOMPARE(zeile.value(12).toInt(), 3);
        // The engines hand back times in different forms; fromDb turns them into one type so that
        // a single comparison serves both.
        QCOMPARE(kalvero::db::fromDb(zeile.value(13), kalvero::db::ColumnType::DateTime).toDateTime(),
            versandZeit);
        // Holds only the file name of the copy, without its folder.
        QCOMPARE(zeile.value(14).toString(), u"20261217-093005_Ihr Vertrag.enc"_s);
        // A sent mail leaves MSG empty, as its text is in the copy. A failed one has no copy and
        // stores its text here, which fehler() checks.
        QVERIFY(zeile.value(15).toString().isEmpty());
        // Exactly one row for one mail.
        QVERIFY(!zeile.next());
        QVERIFY(QFile::exists(f.umgebung.ablagedbpfad + u"202612.dbs"_s));
        QVERIFY2(
            !QFile::exists(f.umgebung.arbeitsordner + u"gesendet.eml"_s), "the plain scratch copy stays");
    }

    // Each failure: its German message, the editor open or the mail recorded once.
    void fehler_data()
    {
        // Ten cases on two engines make 20 rows. fall selects the one thing that fehler() changes
        // in an otherwise valid mail; the other columns are the expected outcome.
        QTest::addColumn<bool>("postgres");
        QTest::addColumn<QString>("fall");
        QTest::addColumn<int>("ergebnis");
        QTest::addColumn<QStringList>("texte");
        // The expected numbers of Email rows marked as sent and as not sent. A refused mail and a
        // failed connection leave neither, so the user can try again without a duplicate.
        QTest::addColumn<int>("gesendet");
        QTest::addColumn<int>("nichtGesendet");
        // Shared by two rows: a wrong password is reported in the same way as a server that does
        // not answer.
        const QString verbindung
            = u"Verbindungsaufbau zum SMTP-Server gescheitert, Mail NICHT gesendet, bitte "
              "Emaileinstellungen prüfen"_s;
        const QString nicht = u"Mail konnte nicht gesendet werden."_s;
        for (const bool postgres : { false, true }) {
            const char *e = postgres ? "postgres" : "sqlite";
            QTest::addRow("%s no contact", e)
                << postgres << u"kontakt"_s << int(Versandergebnis::Abgelehnt)
                << QStringList { u"Wählen Sie bitte zuerst eine Kundenakte aus!"_s } << 0 << 0;
            QTest::addRow("%s unknown contact", e)
                << postgres << u"fremd"_s << int(Versandergebnis::Abgelehnt)
                << QStringList { u"Wählen Sie bitte zuerst eine Kundenakte aus!"_s } << 0 << 0;
            QTest::addRow("%s empty subject", e)
                << postgres << u"betreff"_s << int(Versandergebnis::Abgelehnt)
                << QStringList { u"Bitte tragen Sie noch einen Betreff ein!"_s } << 0 << 0;
            // ANLAGE and ABLAGE stand for texts that cannot be written here, as they contain paths
            // or error details known only while the test runs.
            QTest::addRow("%s attachment removed", e)
                << postgres << u"anlage"_s << int(Versandergebnis::Abgelehnt) << QStringList { u"ANLAGE"_s }
                << 0 << 0;
            QTest::addRow("%s server not there", e)
                << postgres << u"tot"_s << int(Versandergebnis::Verbindungsfehler)
                << QStringList { verbindung } << 0 << 0;
            QTest::addRow("%s wrong password", e)
                << postgres << u"passwort"_s << int(Versandergebnis::Verbindungsfehler)
                << QStringList { verbindung } << 0 << 0;
            // One refused recipient makes the whole mail count as not sent. Two messages appear,
            // first the bad address, then the general one.
            QTest::addRow("%s 550 for one recipient", e)
                << postgres << u"550"_s << int(Versandergebnis::NichtGesendet)
                << QStringList { u"Fehlerhafte Emailadresse: abgelehnt@example.de"_s, nicht } << 0 << 1;
            QTest::addRow("%s server closes mid-DATA", e)
                << postgres << u"abbruch"_s << int(Versandergebnis::NichtGesendet) << QStringList { nicht }
                << 0 << 1;
            // Here the mail is already out when filing fails, so the row and the copy exist and
            // the result differs from plain Gesendet.
            QTest::addRow("%s archive folder missing", e)
                << postgres << u"ablage"_s << int(Versandergebnis::GesendetMitFehler)
                << QStringList { u"ABLAGE"_s } << 1 << 0;
            QTest::addRow("%s not kept: no contact needed, no row, no copy", e)
                << postgres << u"nichtspeichern"_s << int(Versandergebnis::Gesendet) << QStringList {} << 0
                << 0;
        }
    }
    void fehler()
    {
        KALVERO_ENGINE_ROW();
        QFETCH(QString, fall);
        QFETCH(int, ergebnis);
        QFETCH(QStringList, texte);
        QFETCH(int, gesendet);
        QFETCH(int, nichtGesendet);
        const QString peerOrdner = kalvero::test::freshDir(u"peer"_s);
        const auto zertifikat = kalvero::test::testzertifikat(peerOrdner);
        // A pointer, because the case "tot" runs without a server.
        std::unique_ptr<SmtpPeer> server;
        // With no server started, this free port is where the connection attempt fails; in the
        // other cases the peer's port replaces it.
        int port = kalvero::test::freierPort();
        if (fall != u"tot"_s) {
            server = std::make_unique<SmtpPeer>(
                SmtpPeer::Art::StartTls, peerOrdner, zertifikat, versandBenutzer, versandPasswort);
            if (!server->fehler().isEmpty())
                KALVERO_SKIP_OR_FAIL(server->fehler());
            port = server->port();
        }
        // For "passwort" only the fixture gets the wrong password; the server still expects the
        // right one.
        Versandfixture f(
            postgres, port, zertifikat.zertifikat, fall == u"passwort"_s ? u"falsch"_s : versandPasswort);
        Mailentwurf e = f.entwurf();
        // "nichtspeichern" loses its contact as well, to show that a mail that is not kept needs
        // none, while the same gap is refused in "kontakt".
        if (fall == u"kontakt"_s || fall == u"nichtspeichern"_s)
            e.kundennummer.clear();
        if (fall == u"nichtspeichern"_s)
            e.nichtSpeichern = true;
        if (fall == u"fremd"_s)
            e.kundennummer = u"999"_s;
        // Blanks only, so the check has to treat them like an empty subject.
        if (fall == u"betreff"_s)
            e.betreff = u"  "_s;
        // The peer is set up alike in these cases; it is the address that makes it refuse the
        // recipient or, for "abbruch", drop the connection.
        if (fall == u"550"_s)
            e.cc = u"abgelehnt@example.de"_s;
        if (fall == u"abbruch"_s)
            e.an = u"abbruch@example.de"_s;
        if (fall == u"anlage"_s)
            e.anlagen.append({ f.ordner + u"weg.pdf"_s, u"weg.pdf"_s });
        // Must come after the fixture is built and before sending, so that delivery works and just
        // the filing fails.
        if (fall == u"ablage"_s)
            QDir(f.umgebung.ablagedbpfad).removeRecursively();

        QCOMPARE(int(mailSenden(e, f.konto, f.umgebung, f.meldungen)), ergebnis);
        QStringList erwartet = texte;
        // Puts the real path into the expected text. ABLAGE is left alone, as that case is
        // compared by its beginning below.
        for (QString &text : erwartet) {
            if (text == u"ANLAGE"_s)
                text
                    = u"Die Anlage %1weg.pdf ist nicht mehr vorhanden. Bitte entfernen Sie sie aus der Liste "
                      "oder legen Sie die Datei wieder an."_s.arg(f.ordner);
        }
        if (fall == u"ablage"_s) {
            QCOMPARE(f.meldungen.texts().size(), 1);
            // The text after the colon is the error's own wording and can vary, so only the fixed
            // beginning is compared.
            QVERIFY2(f.meldungen.texts().first().startsWith(
                         u"Die Mail wurde gesendet, aber die Ablage in der Mailablage ist gescheitert: "_s),
                qPrintable(f.meldungen.texts().first()));
        } else {
            QCOMPARE(f.meldungen.texts(), erwartet);
        }
        QCOMPARE(f.emailzeilen(true), gesendet);
        QCOMPARE(f.emailzeilen(false), nichtGesendet);
        // A failed mail can be looked up later: its text is in MSG, while the time of sending is
        // null and no copy is named. Reading without a condition works because the count above has
        // just shown a single row.
        if (nichtGesendet) {
            const QString msg = f.db->scalar(u"SELECT MSG FROM Email"_s).toString();
            QVERIFY(msg.contains(u"Subject: Ihr Vertrag"_s));
            QVERIFY(f.db->scalar(u"SELECT gesendetUhrzeit FROM Email"_s).isNull());
            QVERIFY(f.db->scalar(u"SELECT archiviert FROM Email"_s).toString().isEmpty());
        }
        // Copies go with sent rows, one for one; "nichtspeichern" expects none of either.
        QCOMPARE(f.kopien().size(), gesendet);
        // Not keeping a mail concerns the row and the contact's copy only: it still reaches the
        // server and the monthly archive file is still written.
        if (fall == u"nichtspeichern"_s) {
            QCOMPARE(server->nachrichten().size(), 1);
            QVERIFY(QFile::exists(f.umgebung.ablagedbpfad + u"202612.dbs"_s));
        }
        // Checked for each case, as the plain text may not stay behind after a failure either.
        QVERIFY(!QFile::exists(f.umgebung.arbeitsordner + u"gesendet.eml"_s));
    }

    // A long subject with ":" and "/": the copy's name takes its first 200 characters without
    // them, the row the first 255; an existing copy name gets a suffix.
    // The HTML part declares the character set its bytes are in, in its header and in the
    // document's own declaration (the rich text says utf-8 when it is made).
    void htmlZeichensatz_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("zeichensatz");
        QTest::newRow("umlauts in Latin-1") << u"Grüße aus Köln"_s << u"iso-8859-1"_s;
        QTest::newRow("euro sign in UTF-8") << u"Grüße, nur 5 €"_s << u"utf-8"_s;
    }
    void htmlZeichensatz()
    {
        QFETCH(QString, text);
        QFETCH(QString, zeichensatz);
        const QString peerOrdner = kalvero::test::freshDir(u"peer"_s);
        SmtpPeer server(SmtpPeer::Art::Klartext, peerOrdner);
        if (!server.fehler().isEmpty())
            KALVERO_SKIP_OR_FAIL(server.fehler());
        // The character set does not depend on the database, so SQLite alone is enough, with a
        // plain connection and no login.
        Versandfixture f(false, server.port(), {}, versandPasswort, SmtpPeer::Art::Klartext);
        f.konto.smtp.authenticate = false;
        Mailentwurf e = f.entwurf();
        e.klartext = text;
        // Declares utf-8 whatever the text holds, as Qt's rich text does. For the Latin-1 row this
        // line has to be rewritten when sending.
        e.html = u"<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" "
                 u"\"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
                 "<html><head><meta name=\"qrichtext\" content=\"1\" /><meta charset=\"utf-8\" /></head>"
                 "<body><p>%1</p></body></html>"_s.arg(text);
        QCOMPARE(mailSenden(e, f.konto, f.umgebung, f.meldungen), Versandergebnis::Gesendet);
        const QList<QByteArray> eingang = server.nachrichten();
        QCOMPARE(eingang.size(), 1);
        const Htmlteil teil = htmlteil(eingang.first());
        QCOMPARE(teil.zeichensatz, zeichensatz);
        // Proves that header and bytes agree: "ü" sent as UTF-8 under an iso-8859-1 header would
        // be decoded to two wrong characters.
        QVERIFY2(teil.text.contains(u"<p>"_s + text + u"</p>"_s), qPrintable(teil.text));
        QVERIFY2(teil.text.contains(u"<meta charset=\"%1\" />"_s.arg(zeichensatz)), qPrintable(teil.text));
        // The old declaration must be replaced, not joined by a second one.
        QCOMPARE(teil.text.count(u"charset"_s), 1);
    }

    void langerBetreffUndVorhandeneKopie_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    void langerBetreffUndVorhandeneKopie()
    {
        KALVERO_ENGINE_ROW();
        const QString peerOrdner = kalvero::test::freshDir(u"peer"_s);
        const auto zertifikat = kalvero::test::testzertifikat(peerOrdner);
        SmtpPeer server(SmtpPeer::Art::StartTls, peerOrdner, zertifikat, versandBenutzer, versandPasswort);
        if (!server.fehler().isEmpty())
            KALVERO_SKIP_OR_FAIL(server.fehler());
        Versandfixture f(postgres, server.port(), zertifikat.zertifikat, versandPasswort);
        Mailentwurf e = f.entwurf();
        e.betreff = QString(u"Re: a/b "_s).repeated(38) + u"Ende"_s; // 308 characters
        // The subject repeats 8 characters, so the first 200 hold 25 repeats. Without ":" and "/"
        // each shrinks to the 6 characters "Re ab ", 150 in all, and the blank at the end stays in
        // the name.
        const QString name = u"20261217-093005_"_s + QString(u"Re ab "_s).repeated(25);
        // Sent twice under the same fixed time and subject, so both copies want the same name and
        // the second has to take the suffix.
        QCOMPARE(mailSenden(e, f.konto, f.umgebung, f.meldungen), Versandergebnis::Gesendet);
        QCOMPARE(mailSenden(e, f.konto, f.umgebung, f.meldungen), Versandergebnis::Gesendet);
        QCOMPARE(f.meldungen.texts(), QStringList());
        // The copy with the suffix comes first because a blank sorts before a dot.
        QCOMPARE(f.kopien(), (QStringList { name + u" (2).enc"_s, name + u".enc"_s }));
        // Both rows hold the same subject; MAX merely reduces them to one value. The row keeps ":"
        // and "/" and cuts at 255 of the 308 characters, apart from the limit of 200 for the file
        // name.
        QCOMPARE(f.db->scalar(u"SELECT MAX(EmailBetreff) FROM Email"_s).toString(), e.betreff.left(255));
        QCOMPARE(f.emailzeilen(true), 2);
    }
};

QTEST_GUILESS_MAIN(TestMailversand)
#include "tst_mailversand.moc"
