/*
 * Checks how mails are filed into one encrypted SQLite file per month. Data-driven slots compare
 * the derived file name and the text form of a mail with literal strings; the others let
 * ZentraleAblageADD write into a folder from freshDir, with a fixed time passed in, so the month
 * never depends on the clock. What was written is then read back by separate programs: openssl
 * recomputes the key, sqlcipher reads the rows, and sqlite3 shows that the file is unreadable
 * without a key.
 */
#include "ablagebefehl.h"
#include "mail/zentraleablage.h"
#include "mailpeers.h"
#include "platform/app/error.h"
#include "platform/db/sqlcipherfile.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace Qt::StringLiterals;
using mailtest::befehl;
using mailtest::Befehlsergebnis;

// Lets an Ablagemail travel through the QVariant-based columns of QTest::addColumn and QFETCH. The
// macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Ablagemail)

namespace {

const QString ablageKennwort = u"Kennwort-der-Installation"_s;

// Ties the queries to the password that the tests write with, so a query opens the file only if
// ZentraleAblageADD keyed it the same way.
QString mitSchluessel(const QString &sql)
{
    return mailtest::mitSchluessel(ablageKennwort, sql);
}

Ablagemail gesendeteMail()
{
    Ablagemail mail;
    // This date lies months before the times the tests pass in. A stamp or file name of December
    // 2026 can therefore only come from the passed time, not from the mail.
    mail.datum = QDateTime(QDate(2026, 3, 2), QTime(8, 0));
    mail.absenderAdresse = u"ina@example.de"_s;
    mail.absenderName = u"Ina Brandt"_s;
    mail.empfaenger = { { u"kunde@example.de"_s, QString() } };
    mail.betreff = u"Ihr Vertrag"_s;
    mail.anlagen = { u"Bericht.pdf"_s, u"Liste.xlsx"_s };
    mail.messageId = u"abc.123@example.de"_s;
    return mail;
}

// Writes the message under a fixed name, so a second call in the same folder replaces the first
// file. The path comes back even if the file could not be opened; such a mail would then behave as
// in nachrichtFehlt and leave no row.
QString nachrichtAnlegen(
    const QString &ordner, const QByteArray &inhalt = "From: ina@example.de\r\n\r\nHallo\r\n")
{
    const QString pfad = ordner + u"gesendet.eml"_s;
    QFile datei(pfad);
    if (datei.open(QIODevice::WriteOnly))
        datei.write(inhalt);
    return pfad;
}

// Both programs are needed: sqlcipher to read the rows and sqlite3 to prove that plain SQLite
// cannot.
bool cipherBefehlVorhanden()
{
    return !QStandardPaths::findExecutable(u"sqlcipher"_s).isEmpty()
        && !QStandardPaths::findExecutable(u"sqlite3"_s).isEmpty();
}

} // namespace

class TestZentraleablage : public QObject
{
    Q_OBJECT

private slots:
    // The page key as the docs give the command to derive it.
    void schluessel()
    {
        QProcess openssl;
        openssl.start(u"openssl"_s,
            { u"kdf"_s, u"-keylen"_s, u"32"_s, u"-kdfopt"_s, u"digest:SHA256"_s, u"-kdfopt"_s,
                u"pass:"_s + ablageKennwort, u"-kdfopt"_s, u"salt:kalvero-sqlcipher-page-key"_s, u"-kdfopt"_s,
                u"iter:256000"_s, u"PBKDF2"_s });
        // Also fails if openssl cannot be started, not only if it runs for more than 30 seconds.
        QVERIFY(openssl.waitForFinished(30000));
        // openssl prints the 32 bytes as hex pairs split by colons. Without the colons they make
        // 64 digits, and in the x'...' form SQLCipher takes them as the raw key instead of
        // deriving one itself.
        const QString hex = QString::fromLatin1(openssl.readAllStandardOutput()).trimmed().remove(u':');
        QCOMPARE(kalvero::db::SqlCipherFile::rawKey(ablageKennwort), u"x'%1'"_s.arg(hex.toUpper()));
    }

    // The name is the folder string followed directly by year and two-digit month, so the folder
    // has to bring its own trailing slash: 15 March 2021 gives 202103.dbs. The two rows around New
    // Year guard against mixing the month of one year with the number of the other.
    void dateiname_data()
    {
        QTest::addColumn<QDate>("tag");
        QTest::addColumn<QString>("name");
        QTest::newRow("March 2021") << QDate(2021, 3, 15) << u"/ablage/AblageDB/202103.dbs"_s;
        QTest::newRow("31 December") << QDate(2026, 12, 31) << u"/ablage/AblageDB/202612.dbs"_s;
        QTest::newRow("1 January of the next year") << QDate(2027, 1, 1) << u"/ablage/AblageDB/202701.dbs"_s;
    }
    void dateiname()
    {
        QFETCH(QDate, tag);
        QFETCH(QString, name);
        QCOMPARE(ablagedateiname(u"/ablage/AblageDB/"_s, tag), name);
    }

    void dokumenttext_data()
    {
        QTest::addColumn<QString>("art");
        QTest::addColumn<Ablagemail>("mail");
        QTest::addColumn<QString>("text");
        // The sender line is address, name and organisation with a space between them. The spaces
        // stay when a part is empty, hence the one before the line break here, where no
        // organisation is set.
        const QString kopf = u"{FROM}\r\nina@example.de Ina Brandt \r\n"_s;
        Ablagemail gesendet = gesendeteMail();
        // For "Ausgang" the passed time is printed, 17.12.2026, although the mail itself is dated
        // 2 March. The attachment block closes with an extra blank line.
        QTest::newRow("sent multipart: stamp now, empty body, no CC block, attachments")
            << u"Ausgang"_s << gesendet
            << u"{DATETIME} 17.12.2026 09:30:05\r\n"_s + kopf
                + u"{RECIPIENTS}\r\nkunde@example.de \r\n{SUBJECT}\r\nIhr Vertrag\r\n{BODY}\r\n\r\n"
                  "{Attachments}\r\nBericht.pdf\r\nListe.xlsx\r\n\r\n"_s;
        Ablagemail empfangen;
        empfangen.datum = QDateTime(QDate(2026, 11, 3), QTime(14, 5, 9));
        empfangen.absenderAdresse = u"kunde@example.de"_s;
        empfangen.absenderName = u"Eva Roth"_s;
        empfangen.absenderOrganisation = u"Roth GmbH"_s;
        empfangen.empfaenger = { { u"ina@example.de"_s, u"Ina Brandt"_s } };
        empfangen.kopieempfaenger = { { u"chef@example.de"_s, u"Chef"_s }, { u"b@example.de"_s, QString() } };
        empfangen.betreff = u"Frage"_s;
        empfangen.text = u"Hallo\r\nwie geht's?"_s;
        QTest::newRow("received single part from an earlier month: own date, CC, body")
            << u"Eingang"_s << empfangen
            << u"{DATETIME} 03.11.2026 14:05:09\r\n{FROM}\r\nkunde@example.de Eva Roth Roth GmbH\r\n"
               "{RECIPIENTS}\r\nina@example.de Ina Brandt\r\n{CC}\r\nchef@example.de Chef\r\nb@example.de "
               "\r\n"
               "{SUBJECT}\r\nFrage\r\n{BODY}\r\nHallo\r\nwie geht's?\r\n"_s;
        Ablagemail leer;
        // The recipient, CC and attachment blocks vanish when their lists are empty, while sender,
        // subject and body keep their headings. The sender line shrinks to its two separating
        // spaces.
        QTest::newRow("no recipients, no attachments")
            << u"Ausgang"_s << leer
            << u"{DATETIME} 17.12.2026 09:30:05\r\n{FROM}\r\n  \r\n{SUBJECT}\r\n\r\n{BODY}\r\n\r\n"_s;
    }
    void dokumenttext()
    {
        QFETCH(QString, art);
        QFETCH(Ablagemail, mail);
        QFETCH(QString, text);
        // The leading :: is needed because the slot has the same name as the free function and
        // would hide it here.
        QCOMPARE(::dokumenttext(art, mail, QDateTime(QDate(2026, 12, 17), QTime(9, 30, 5))), text);
    }

    // The first mail of a month makes the file with its table; the row holds the mail.
    void ersteMailDesMonats()
    {
        const QString ordner = kalvero::test::freshDir(u"ablage"_s) + u'/';
        const QString eml = nachrichtAnlegen(ordner, "Subject: Ihr Vertrag\r\n\r\nText\r\n");
        const QDateTime jetzt(QDate(2026, 12, 17), QTime(9, 30, 5));
        ZentraleAblageADD(
            ordner, ablageKennwort, u"Ausgang"_s, u"ina@example.de"_s, gesendeteMail(), eml, jetzt);
        // The same mail goes in twice: the second call must open the existing file and append. The
        // message id is not treated as unique, so rows 1 and 2 are both expected.
        ZentraleAblageADD(
            ordner, ablageKennwort, u"Ausgang"_s, u"ina@example.de"_s, gesendeteMail(), eml, jetzt);
        const QString datei = ordner + u"202612.dbs"_s;
        QVERIFY(QFile::exists(datei));
        if (!cipherBefehlVorhanden())
            KALVERO_SKIP_OR_FAIL(u"sqlcipher oder sqlite3 fehlt"_s);
        const Befehlsergebnis zeilen = befehl(u"sqlcipher"_s, datei,
            mitSchluessel(u".mode list\nSELECT ID, DATUM, ART, EMAILKONTO, BETREFF, MESSAGEID, ANLAGEN, "
                          "VERMERK IS NULL, length(DOKUMENT) FROM ABLAGE ORDER BY ID;"_s));
        QCOMPARE(zeilen.code, 0);
        // Attachment names are each closed by a line break, the last one too. The 1 before the
        // length says that VERMERK is null, and 30 is the byte count of the message: 20 for the
        // subject line, 4 for two line breaks, 4 for "Text" and 2 for the final break.
        QCOMPARE(zeilen.ausgabe,
            u"1|2026-12-17 09:30:05|Ausgang|ina@example.de|Ihr Vertrag|abc.123@example.de|Bericht.pdf\r\n"
            "Liste.xlsx\r\n|1|30\n"
            "2|2026-12-17 09:30:05|Ausgang|ina@example.de|Ihr Vertrag|abc.123@example.de|Bericht.pdf\r\n"
            "Liste.xlsx\r\n|1|30"_s);
        const Befehlsergebnis dokument
            = befehl(u"sqlcipher"_s, datei, mitSchluessel(u"SELECT DOKUMENT FROM ABLAGE WHERE ID = 1;"_s));
        // The final line break is missing only in the captured output; the length of 30 above
        // shows that the row holds it.
        QCOMPARE(dokument.ausgabe, u"Subject: Ihr Vertrag\r\n\r\nText"_s);
        const Befehlsergebnis tabelle = befehl(u"sqlcipher"_s, datei, mitSchluessel(u".schema ABLAGE"_s));
        // SQLite keeps the column list as it was written, so a changed type, order or space in the
        // CREATE statement fails this check.
        QVERIFY2(
            tabelle.ausgabe.contains(u"CREATE TABLE ABLAGE (ID INTEGER PRIMARY KEY, DATUM DATETIME NOT NULL, "
                                     "ART NVARCHAR(20), EMAILKONTO NVARCHAR(75), BETREFF NVARCHAR(255), "
                                     "DOKUMENTTEXT TEXT, DOKUMENT BLOB, MESSAGEID NVARCHAR(250), "
                                     "ANLAGEN NVARCHAR(250), VERMERK NVARCHAR(250))"_s),
            qPrintable(tabelle.ausgabe));
        // Without the page key the file is no database to plain SQLite.
        const Befehlsergebnis ohne = befehl(u"sqlite3"_s, datei, u"SELECT count(*) FROM ABLAGE;\n"_s);
        QVERIFY2(ohne.code != 0, qPrintable(ohne.ausgabe));
        QVERIFY2(ohne.ausgabe.contains(u"not a database"_s), qPrintable(ohne.ausgabe));
        // The passphrase itself is not the key; the derived key is.
        const Befehlsergebnis passphrase = befehl(u"sqlcipher"_s, datei,
            u"PRAGMA key = '%1';\nSELECT count(*) FROM ABLAGE;\n"_s.arg(ablageKennwort));
        QVERIFY2(passphrase.ausgabe.contains(u"not a database"_s), qPrintable(passphrase.ausgabe));
    }

    // A minute apart across the year's end: two files.
    void jahreswechsel()
    {
        const QString ordner = kalvero::test::freshDir(u"jahreswechsel"_s) + u'/';
        const QString eml = nachrichtAnlegen(ordner);
        // Both calls pass a mail dated March 2026, so the two files also show that the passed time
        // picks the month.
        ZentraleAblageADD(ordner, ablageKennwort, u"Ausgang"_s, u"ina@example.de"_s, gesendeteMail(), eml,
            QDateTime(QDate(2026, 12, 31), QTime(23, 59)));
        ZentraleAblageADD(ordner, ablageKennwort, u"Ausgang"_s, u"ina@example.de"_s, gesendeteMail(), eml,
            QDateTime(QDate(2027, 1, 1), QTime(0, 0)));
        QCOMPARE(QDir(ordner).entryList({ u"*.dbs"_s }, QDir::Files, QDir::Name),
            (QStringList { u"202612.dbs"_s, u"202701.dbs"_s }));
    }

    void fehler_data()
    {
        QTest::addColumn<QString>("fall");
        QTest::newRow("folder missing") << u"ordner"_s;
        QTest::newRow("wrong password for an existing month") << u"kennwort"_s;
        QTest::newRow("folder read-only") << u"schreibgeschuetzt"_s;
        QTest::newRow("folder blocked by a file of that name") << u"datei"_s;
    }
    // Each case bends either the folder or the password, then the one call below must throw. The
    // last branch serves "schreibgeschuetzt".
    void fehler()
    {
        QFETCH(QString, fall);
        const QString basis = kalvero::test::freshDir(u"ablagefehler"_s) + u'/';
        const QString eml = nachrichtAnlegen(basis);
        const QDateTime jetzt(QDate(2026, 12, 17), QTime(9, 0));
        QString ordner = basis;
        QString kennwort = ablageKennwort;
        if (fall == u"ordner"_s) {
            ordner = basis + u"AblageDB/"_s;
        } else if (fall == u"kennwort"_s) {
            // Creates the December file with the right password first; the wrong one can only be
            // noticed against an existing file.
            ZentraleAblageADD(ordner, ablageKennwort, u"Ausgang"_s, {}, gesendeteMail(), eml, jetzt);
            kennwort = u"anderes"_s;
        } else if (fall == u"datei"_s) {
            // Opening for writing creates an empty file, which the temporary QFile closes at the
            // end of the statement. The path below it can then never be a folder.
            QFile(basis + u"AblageDB"_s).open(QIODevice::WriteOnly);
            ordner = basis + u"AblageDB/"_s;
        } else {
            ordner = basis + u"nurlesen/"_s;
            QDir().mkpath(ordner);
            QFile::setPermissions(ordner, QFile::ReadOwner | QFile::ExeOwner);
            // An account such as root may write despite the mode, and the call would then succeed,
            // so the case is skipped there.
            if (QFileInfo(ordner).isWritable())
                QSKIP("the test runs with rights that ignore file modes");
        }
        QVERIFY_THROWS_EXCEPTION(kalvero::Error,
            ZentraleAblageADD(ordner, kennwort, u"Ausgang"_s, {}, gesendeteMail(), eml, jetzt));
        // A failed call must leave no new month file behind. In the password case the file stems
        // from the first, successful call and has to stay.
        QVERIFY(!QFile::exists(ordner + u"202612.dbs"_s) || fall == u"kennwort"_s);
        // Gives the owner write access again, without which the read-only folder could not be
        // emptied.
        QFile::setPermissions(ordner, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Without the message file the month's file is made, but no row written.
    void nachrichtFehlt()
    {
        const QString ordner = kalvero::test::freshDir(u"ohnenachricht"_s) + u'/';
        // A missing message file is not an error to the caller: no exception is expected here,
        // unlike in fehler. The file is named after the passed time for "Eingang" too.
        ZentraleAblageADD(ordner, ablageKennwort, u"Eingang"_s, {}, gesendeteMail(), ordner + u"fehlt.eml"_s,
            QDateTime(QDate(2026, 12, 17), QTime(9, 0)));
        QVERIFY(QFile::exists(ordner + u"202612.dbs"_s));
        if (!cipherBefehlVorhanden())
            KALVERO_SKIP_OR_FAIL(u"sqlcipher fehlt"_s);
        // An answer of 0 rather than an SQL error also proves that the table was created.
        QCOMPARE(
            befehl(u"sqlcipher"_s, ordner + u"202612.dbs"_s, mitSchluessel(u"SELECT count(*) FROM ABLAGE;"_s))
                .ausgabe,
            u"0"_s);
    }
};

QTEST_GUILESS_MAIN(TestZentraleablage)
#include "tst_zentraleablage.moc"
