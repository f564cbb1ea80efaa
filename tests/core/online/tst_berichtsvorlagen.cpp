/*
 * Checks which report templates are listed, when a local copy counts as outdated, and what a good
 * or failed download leaves behind. init() gives every test a new program folder and empties the
 * two lists. hostEinrichten() writes the host and the account into the settings of that folder,
 * and abruf() builds the download from the same folder and sends its log lines and error texts
 * into the lists. The download tests write the settings first, run the download, and then compare
 * the files, the lists and often the requests the local server saw.
 */
#include "core/online/berichtsvorlagen.h"
#include "core/online/herstellerdienste.h"
#include "localhttpsserver.h"
#include "platform/app/installationsettings.h"
#include "testenv.h"

#include <QFile>
#include <QtTest>

using kalvero::test::LocalHttpsServer;

namespace {

// Writes a template with a chosen age. A failing QVERIFY here leaves only this helper, not the
// calling test, though the test is still marked as failed.
void vorlageSchreiben(const QString &pfad, const QByteArray &inhalt, const QDateTime &geaendert)
{
    QFile datei(pfad);
    QVERIFY(datei.open(QIODevice::WriteOnly));
    datei.write(inhalt);
    // The content has to reach the disk before the time is set. A write still in the buffer would
    // happen on closing and move the time to now.
    QVERIFY(datei.flush());
    QVERIFY(datei.setFileTime(geaendert, QFileDevice::FileModificationTime));
}

// A file that is missing or can't be opened gives an empty array, the same as an empty file. The
// tests therefore compare with real content, or check for existence separately.
QByteArray vorlageLesen(const QString &pfad)
{
    QFile datei(pfad);
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

} // namespace

class TestBerichtsvorlagen : public QObject
{
    Q_OBJECT

    QString ordner;
    QStringList protokoll;
    QStringList fehlermeldungen;

    Vorlagenabruf abruf()
    {
        Vorlagenabruf a = herstellerVorlagenabruf(ordner);
        // Both callbacks append to members of the test object, so they stay valid for as long as a
        // test runs.
        a.protokoll = [this](const QString &zeile) { protokoll << zeile; };
        a.fehlermeldung = [this](const QString &text) { fehlermeldungen << text; };
        return a;
    }

    void hostEinrichten(const LocalHttpsServer &server)
    {
        // The settings live in the program folder, which is new for every test, so a host set here
        // does not carry over to another one.
        kalvero::InstallationSettings einstellungen(ordner);
        einstellungen.setValue(QStringLiteral("HostMarke"), server.baseUrl());
        einstellungen.setValue(QStringLiteral("DownloadBenutzer"), QStringLiteral("konto"));
        einstellungen.setValue(QStringLiteral("DownloadPasswort"), QStringLiteral("geheim"));
    }

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
        LocalHttpsServer::trustTestCa();
    }

    void init()
    {
        // The slash is added because the tests and the settings use the folder as a prefix for
        // file names.
        ordner = kalvero::test::freshDir(QStringLiteral("programm")) + QLatin1Char('/');
        protokoll.clear();
        fehlermeldungen.clear();
    }

    void liste()
    {
        const QByteArray text
            = "# Kommentar\nA4_hoch.kbr;2024-03-01\n../boese.kbr;2024-01-01\nTermine.kbr;kein Datum\n"
              "Today.kbr ; 2019-05-22\n";
        // Five lines go in and two survive: the comment, the name that leads out of the folder and
        // the line without a valid date are dropped. changelog.txt is put in front with the date
        // passed in, which makes three.
        const QList<Vorlageneintrag> eintraege = vorlagenliste(text, QDate(2026, 12, 1));
        QCOMPARE(eintraege.size(), 3);
        QCOMPARE(eintraege.at(0).name, QStringLiteral("changelog.txt"));
        QCOMPARE(eintraege.at(0).mindestdatum, QDate(2026, 12, 1));
        QCOMPARE(eintraege.at(1).name, QStringLiteral("A4_hoch.kbr"));
        // This entry was written with blanks around the semicolon, so its date is only found if
        // they are trimmed.
        QCOMPARE(eintraege.at(2).mindestdatum, QDate(2019, 5, 22));
        // The shipped list names every shipped template.
        QVERIFY(vorlagenliste().size() > 10);
    }

    // A file changed on its minimum date is current; one changed the minute before is not.
    void aktualitaet_data()
    {
        QTest::addColumn<QDateTime>("geaendert");
        QTest::addColumn<bool>("geladen");
        // Only the day counts, not the time: midnight and eight o'clock on 2024-03-01 are both
        // current. 2024 is a leap year, so the day before is 29 February.
        QTest::newRow("08:00 on the minimum date is current")
            << QDateTime(QDate(2024, 3, 1), QTime(8, 0)) << false;
        QTest::newRow("00:00 on the minimum date is current")
            << QDateTime(QDate(2024, 3, 1), QTime(0, 0)) << false;
        QTest::newRow("23:59 the day before is downloaded")
            << QDateTime(QDate(2024, 2, 29), QTime(23, 59)) << true;
        QTest::newRow("edited later is never overwritten")
            << QDateTime(QDate(2025, 7, 1), QTime(12, 0)) << false;
    }

    void aktualitaet()
    {
        QFETCH(QDateTime, geaendert);
        QFETCH(bool, geladen);
        LocalHttpsServer server;
        hostEinrichten(server);
        server.route("/secure/Kalvero/A4_hoch.kbr", { 200, "neu" });
        // The old content differs from what the server offers, so reading the file back tells
        // whether it was replaced.
        vorlageSchreiben(ordner + QStringLiteral("A4_hoch.kbr"), "alt", geaendert);

        Berichtsvorlagendownload(ordner, QStringLiteral("A4_hoch.kbr"), QDate(2024, 3, 1), abruf());

        QCOMPARE(vorlageLesen(ordner + QStringLiteral("A4_hoch.kbr")),
            geladen ? QByteArray("neu") : QByteArray("alt"));
        // A current file must not cause any request at all, so its age is decided before the
        // network is used.
        QCOMPARE(server.requests().size(), geladen ? 1 : 0);
        QCOMPARE(protokoll,
            geladen ? QStringList { QStringLiteral("Download erfolgreich: A4_hoch.kbr") } : QStringList {});
        if (geladen) {
            // The download account travels over HTTPS, and the new file is current from now on.
            QCOMPARE(server.authorizations().value(0), "Basic " + QByteArray("konto:geheim").toBase64());
            // The download sets no old date on the file: it now carries a time after 2024-03-01,
            // so the next check would not fetch it again.
            QVERIFY(!vorlageVeraltet(ordner + QStringLiteral("A4_hoch.kbr"), QDate(2024, 3, 1)));
        }
    }

    // Two failing files give two lines in list order; the files between them still arrive,
    // and a failing download leaves the old file in place.
    void fehlschlaegeInReihenfolge()
    {
        LocalHttpsServer server;
        hostEinrichten(server);
        server.route("/secure/Kalvero/changelog.txt", { 500, "Serverfehler" });
        server.route("/secure/Kalvero/B.kbr", { 200, "neu B" });
        // The status is 200, but the last argument makes the server break off the answer. A good
        // status alone must therefore not be enough to replace the file.
        server.route("/secure/Kalvero/C.kbr", { 200, "abgeschnitten", "text/plain", 0, true });
        // The date of 2020 is before the minimum of 2024, so C.kbr is due. The other two files do
        // not exist yet and are due for that reason.
        vorlageSchreiben(
            ordner + QStringLiteral("C.kbr"), "alt C", QDateTime(QDate(2020, 1, 1), QTime(9, 0)));
        // The text names two files, yet three are fetched, because vorlagenliste() puts
        // changelog.txt in front. That is why it comes first in the expected log.
        const QList<Vorlageneintrag> liste
            = vorlagenliste("B.kbr;2024-01-01\nC.kbr;2024-01-01\n", QDate(2026, 1, 1));

        Berichtsvorlagencheck(ordner, liste, abruf());

        QCOMPARE(protokoll,
            QStringList({ QStringLiteral("Download fehlgeschlagen: changelog.txt"),
                QStringLiteral("Download erfolgreich: B.kbr"),
                QStringLiteral("Download fehlgeschlagen: C.kbr") }));
        QCOMPARE(fehlermeldungen.size(), 2);
        // The first error text must name the status of the server, so that the user can tell it
        // from a broken connection.
        QVERIFY(fehlermeldungen.at(0).contains(QStringLiteral("500")));
        // A failed first download must not leave the body of the error page behind as the file.
        QVERIFY(!QFileInfo::exists(ordner + QStringLiteral("changelog.txt")));
        QCOMPARE(vorlageLesen(ordner + QStringLiteral("B.kbr")), QByteArray("neu B"));
        QCOMPARE(vorlageLesen(ordner + QStringLiteral("C.kbr")), QByteArray("alt C"));
        // No half-written file is left beside them.
        QCOMPARE(QDir(ordner).entryList({ QStringLiteral("*.kbr*") }, QDir::Files | QDir::Hidden),
            QStringList({ QStringLiteral("B.kbr"), QStringLiteral("C.kbr") }));
    }

    // The download account is never sent over plain HTTP.
    void keinPasswortUeberHttp()
    {
        kalvero::InstallationSettings einstellungen(ordner);
        // Nothing listens on this port. If the download were tried after all, the error would be
        // about the connection and would not mention HTTPS, so the last check tells the two apart.
        einstellungen.setValue(QStringLiteral("HostMarke"),
            QStringLiteral("http://127.0.0.1:%1").arg(kalvero::test::closedLocalPort()));
        einstellungen.setValue(QStringLiteral("DownloadBenutzer"), QStringLiteral("konto"));
        einstellungen.setValue(QStringLiteral("DownloadPasswort"), QStringLiteral("geheim"));
        Berichtsvorlagendownload(ordner, QStringLiteral("A.kbr"), QDate(2024, 1, 1), abruf());
        QCOMPARE(protokoll, QStringList { QStringLiteral("Download fehlgeschlagen: A.kbr") });
        QVERIFY(fehlermeldungen.value(0).contains(QStringLiteral("HTTPS")));
    }

    void hostOhneSchemaIstHttps()
    {
        kalvero::InstallationSettings(ordner).setValue(
            QStringLiteral("HostMarke"), QStringLiteral("downloads.example/"));
        // A host without a scheme gets https, and the slash at its end is removed so that paths
        // can be appended.
        QCOMPARE(
            herstellerhostBasis(ordner, Herstellerhost::Marke), QStringLiteral("https://downloads.example"));
        kalvero::InstallationSettings(ordner).setValue(
            QStringLiteral("HostMarke"), QStringLiteral("http://127.0.0.1:8080"));
        // An explicit http is kept as it is. This function only builds the base address; refusing
        // to send the account is left to the download.
        QCOMPARE(herstellerhostBasis(ordner, Herstellerhost::Marke), QStringLiteral("http://127.0.0.1:8080"));
    }
};

QTEST_GUILESS_MAIN(TestBerichtsvorlagen)
#include "tst_berichtsvorlagen.moc"
