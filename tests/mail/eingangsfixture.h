/*
 * Sets up what a mail fetch needs: a main database, a fresh folder with an archive subfolder, and
 * the environment object that carries both into the fetch. A test asks the fixture for an account,
 * adjusts it or the environment, runs the fetch, and then reads the received rows back through the
 * same connection. Status texts collect in a list as long as a test leaves the callback in place.
 * The sample messages at the end serve both as mailbox content and as the expected bytes.
 */
#pragma once

#include "../core/hauptdatenbank.h"
#include "mail/emailabholung.h"
#include "mail/zentraleablage.h"
#include "mailpeers.h"
#include "platform/crypto/protector.h"

#include <QDir>
#include <QSqlQuery>

// A main database with one receiving account and the folders of one installation, and
// the messages the tests put into the account's mailbox.
namespace mailtest {

using namespace Qt::StringLiterals;

inline const QString empfangsBenutzer = u"eva@example.de"_s;
inline const QString empfangsPasswort = u"Regen-17"_s;
inline const QString ablageKennwortTest = u"Ablage-Kennwort"_s;

struct Eingangsfixture
{
    explicit Eingangsfixture(bool postgres)
        : db(neueHauptdatenbank(postgres))
        , ordner(kalvero::test::freshDir(u"eingang"_s) + u'/')
    {
        // File names are appended straight to this path, so it keeps its trailing slash. The
        // folder has to exist beforehand; tests of a failing archive point the path at one that
        // was never created.
        QDir().mkpath(ordner + u"AblageDB"_s);
        umgebung.db = db;
        umgebung.ablagedbpfad = ordner + u"AblageDB/"_s;
        umgebung.ablagepasswort = ablageKennwortTest;
        // The callback holds the address of this fixture, so a copied or moved fixture would still
        // write into the list of the old one.
        umgebung.status = [this](const QString &text) { status << text; };
    }

    // A receiving staff row; its POP3 account points at the given port.
    Empfangskonto konto(int personalnummer, int port, const QString &passwort = empfangsPasswort)
    {
        db->exec(u"INSERT INTO Personal (Personalnummer, Nachname, Farbe, EmailAbsenderAdresse, "
                 "EmailPosteingangsserver, EmailPopPort, EmailBenutzerKonto, EmailBenutzerPasswort, EmailPOPSSL, "
                 "beiEmailEmpfangmiteinbeziehen) VALUES (:nr, 'Roth', 255, :adresse, '127.0.0.1', :port, :benutzer, "
                 ":pw, FALSE, TRUE)"_s,
            { { u"nr"_s, personalnummer }, { u"adresse"_s, u"konto%1@example.de"_s.arg(personalnummer) },
                { u"port"_s, port }, { u"benutzer"_s, empfangsBenutzer },
                { u"pw"_s, kalvero::Protector::instance().protect(passwort) } });
        // Reading the row back through the loader gives the test an account built from the stored
        // columns, protected password included. The loader can return several accounts, hence the
        // search by number.
        const QList<Empfangskonto> konten = empfangskontenLaden(db, ordner);
        for (const Empfangskonto &k : konten)
            if (k.personalnummer == personalnummer)
                return k;
        // Without a match the caller gets a default account, and the trouble shows only in the
        // later fetch.
        return {};
    }

    // The MSG of every received row, as bytes, sorted.
    QList<QByteArray> gespeichert() const
    {
        QList<QByteArray> liste;
        QSqlQuery zeilen = db->exec(u"SELECT MSG FROM EmailEingang"_s);
        while (zeilen.next())
            liste << msgBytes(zeilen.value(0).toString());
        // The query sets no order, so expected lists have to be sorted the same way before
        // comparing.
        std::sort(liste.begin(), liste.end());
        return liste;
    }

    int zeilen() const
    {
        return db->scalar(u"SELECT COUNT(*) FROM EmailEingang"_s).toInt();
    }

    std::shared_ptr<kalvero::db::Connection> db;
    QString ordner;
    Abholumgebung umgebung;
    QStringList status;
};

// Messages as mail programs send them, CR LF throughout.
inline QByteArray nachricht(const QByteArray &kopf, const QByteArray &rumpf)
{
    // Existing CR LF pairs are reduced to LF first; otherwise the second replacement would turn
    // them into CR CR LF. "a\r\nb\n" becomes "a\nb\n" and then "a\r\nb\r\n".
    QByteArray text = kopf + "\n\n" + rumpf;
    text.replace("\r\n", "\n");
    text.replace("\n", "\r\n");
    // A message ends with a line end; POP3 could not deliver it otherwise.
    return text.endsWith("\r\n") ? text : text + "\r\n";
}

inline QList<QByteArray> testnachrichten()
{
    // The Latin-1 body is split after \xdf because the following "e" would otherwise be read as
    // another hex digit of the escape.
    return {
        nachricht("From: Ina Brandt <ina@example.de>\nTo: eva@example.de\nSubject: Schlicht\n"
                  "Date: Tue, 15 Dec 2026 10:00:00 +0100\nMessage-ID: <schlicht@example.de>",
            "Guten Tag,\n.Punkt am Zeilenanfang\n..zwei Punkte\nGruss"),
        nachricht("From: Max Ernst <max@example.de>\nTo: eva@example.de, tom@example.de\nCc: chef@example.de\n"
                  "Subject: Mehrteilig\nDate: Tue, 15 Dec 2026 11:00:00 +0100\nMessage-ID: <mehr@example.de>\n"
                  "MIME-Version: 1.0\nContent-Type: multipart/alternative; boundary=\"b1\"",
            "--b1\nContent-Type: text/plain; charset=utf-8\n\nZeile eins\nZeile zwei\nZeile drei\n"
            "--b1\nContent-Type: text/html; charset=utf-8\n\n<p>HTML</p>\n--b1--"),
        nachricht("From: =?iso-8859-1?q?J=FCrgen_M=FCller?= <juergen@example.de>\nTo: eva@example.de\n"
                  "Subject: =?iso-8859-1?q?Gr=FC=DFe?=\nDate: Tue, 15 Dec 2026 12:00:00 +0100\n"
                  "Message-ID: <latin@example.de>\nMIME-Version: 1.0\n"
                  "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: 8bit",
            "Sch\xf6ne Gr\xfc\xdf"
            "e aus K\xf6ln"),
        nachricht("From: ina@example.de\nTo: eva@example.de\nSubject: Anlage\n"
                  "Date: Tue, 15 Dec 2026 13:00:00 +0100\nMessage-ID: <anlage@example.de>\nMIME-Version: 1.0\n"
                  "Content-Type: multipart/mixed; boundary=\"b2\"",
            "--b2\nContent-Type: text/plain\n\nSiehe Anlage\n--b2\nContent-Type: application/pdf; name=\"Vertrag.pdf\"\n"
            "Content-Disposition: attachment; filename=\"Vertrag.pdf\"\nContent-Transfer-Encoding: base64\n\n"
            "JVBERi0xLjQKJcfsj6IKMSAwIG9iago8PC9UeXBlL0NhdGFsb2c+PgplbmRvYmoK\n--b2--"),
    };
}

} // namespace mailtest
