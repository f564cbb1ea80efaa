/*
 * Exercises TGF, the object that reads a program folder's settings and offers mail, help, online,
 * encryption and dialog services, against real files in a folder made for the test row.
 * Constructing a TGF fills the global values behind pw() from that folder, so files and
 * installation settings that feed those values must be written before it. Later reads and writes
 * go through its Einstellungsini, and a second object on the same folder shows what was really
 * saved. The outside world is replaced by a shell script, a local HTTP server, a recording message
 * sink and the hooks in seams(). init resets both globals, so the tests do not depend on their
 * order.
 */
#include "core/datamodule/dm2.h"
#include "core/common/eingabedialog.h"
#include "core/common/einstellungsini.h"
#include "core/common/gf.h"
#include "core/online/herstellerdienste.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "core/start/seams.h"
#include "localhttpserver.h"
#include "platform/app/clock.h"
#include "platform/app/installationsettings.h"
#include "platform/crypto/protector.h"
#include "platform/db/dataset.h"
#include "../programmfixturen.h"
#include "testenv.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using kalvero::InstallationSettings;
using kalvero::test::LocalHttpServer;

namespace {

// A file that cannot be opened gives an empty array, so a missing file and an empty one look alike
// to the caller.
QByteArray dateiinhalt(const QString &pfad)
{
    QFile datei(pfad);
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

// Replaces the whole file and writes the bytes as they are, without converting line ends, which
// the tests with \r\n and code page bytes rely on. A failed QVERIFY leaves only this helper, not
// the test that called it.
void dateiSchreiben(const QString &pfad, const QByteArray &inhalt)
{
    QFile datei(pfad);
    QVERIFY(datei.open(QIODevice::WriteOnly | QIODevice::Truncate));
    datei.write(inhalt);
}

// A program folder of its own for the running test row.
QString programmordner()
{
    // Combines the function and the row, so that rows do not share files: "0 is off" in
    // flagAusDatei gives flagAusDatei_0_is_off. A test without rows has an empty second part.
    QString name = QStringLiteral("%1_%2").arg(
        QString::fromLatin1(QTest::currentTestFunction()), QString::fromLatin1(QTest::currentDataTag()));
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("_"));
    // The slash belongs to the result, because callers append file names directly.
    return kalvero::test::freshDir(name) + QLatin1Char('/');
}

// Stands in for xdg-email: writes its arguments, one a line, to a file beside it.
QString mailprogrammAnlegen(const QString &ordner)
{
    const QString programm = ordner + QStringLiteral("mailprogramm");
    // The script writes to a .tmp file and then renames it. The .args file therefore appears only
    // when it is complete, and a test may read it as soon as it exists.
    dateiSchreiben(programm, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.args\"\n");
    QFile::setPermissions(programm, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return programm;
}

// Runs a dialog's button once its modal loop is running.
void spaeterKlicken(QDialogButtonBox::StandardButton knopf, const std::function<void(QWidget &)> &vorher = {})
{
    // Must be called before the dialog's execute, which blocks until the dialog is closed. The
    // timer fires inside that modal loop. The lambda copies its values because this function has
    // returned by then.
    QTimer::singleShot(0, [=] {
        QWidget *dialog = QApplication::activeModalWidget();
        QVERIFY(dialog);
        // Runs before the click, so it can fill in or check fields. A failed check inside it
        // leaves only that function, and the button is still clicked, so the dialog closes.
        if (vorher)
            vorher(*dialog);
        dialog->findChild<QDialogButtonBox *>()->button(knopf)->click();
    });
}

} // namespace

class TestGf : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    // Qt calls this before each test function and each of its rows. Without the reset, values
    // loaded by one TGF would remain for the next test, and a hook in seams() could still refer to
    // locals of a test that has ended.
    void init()
    {
        pw() = Programmwerte {};
        seams() = StartSeams {};
    }

    // Without a file each setting falls back to its own default. Some defaults are on and others
    // off, so a missing key cannot simply be read as false.
    void ohneDateiGeltenDieVorgaben()
    {
        const QString ordner = programmordner();
        TGF gf(ordner);
        const Einstellungsini &ini = gf.einstellungsini();
        const QDate heute(2024, 3, 5);

        QVERIFY(pw().hinweisfenstertermine);
        QVERIFY(pw().druckdialog);
        QVERIFY(pw().druckdialogkopie);
        QVERIFY(!pw().starteostrelcallmonitor);
        QCOMPARE(ini.lesen(einstellung::kopien(QStringLiteral("Rechnung"))), 1);
        QCOMPARE(ini.lesen(einstellung::copykopien(QStringLiteral("Rechnung"))), 1);
        QVERIFY(ini.lesen(einstellung::pdfPrintOptimized()));
        QVERIFY(ini.lesen(einstellung::pdfCompressed()));
        QVERIFY(!ini.lesen(einstellung::pdfEmbeddedFonts()));
        QVERIFY(!ini.lesen(einstellung::pdfBackground()));
        QVERIFY(!ini.lesen(einstellung::checkEmails()));
        QVERIFY(ini.lesen(einstellung::checkBetreuer()));
        QVERIFY(ini.lesen(einstellung::smiley()));
        QCOMPARE(ini.lesen(einstellung::emailfontName()), QStringLiteral("Arial"));
        QCOMPARE(ini.lesen(einstellung::emailfontSize()), 8);
        QCOMPARE(ini.lesen(einstellung::emailfontFarbe()), -16777208);
        QCOMPARE(ini.lesen(einstellung::changelogdate()), QDateTime(QDate(2016, 1, 1), QTime(0, 0)));
        // The default range is the calendar year of the date passed in: 5 March 2024 gives 1
        // January 2024 at 00:00 up to 31 December 2024 at 23:59:59. Passing the date keeps the
        // test independent of today.
        QCOMPARE(ini.lesen(einstellung::pickdatumvon(3, heute)), QDateTime(QDate(2024, 1, 1), QTime(0, 0)));
        QCOMPARE(ini.lesen(einstellung::pickdatumbis(3, heute)),
            QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)));
        QCOMPARE(ini.lesen(einstellung::umsatzanalyseDatumvon(2, heute)), QDate(2024, 1, 1));
        QVERIFY(!ini.lesen(einstellung::wvSamstag()));
        QCOMPARE(ini.lesen(einstellung::lasttopic()), QString());
        // Neither constructing the object nor reading defaults may create the file. It comes into
        // being with the first write.
        QVERIFY(!QFile::exists(ordner + QStringLiteral("Aktualisierung.INI")));
    }

    void flagAusDatei_data()
    {
        QTest::addColumn<QByteArray>("inhalt");
        QTest::addColumn<bool>("erwartet");
        QTest::newRow("0 is off") << QByteArray("[Aktualisierung]\nhinweisfenstertermine=0\n") << false;
        QTest::newRow("2 is on") << QByteArray("[Aktualisierung]\nhinweisfenstertermine=2\n") << true;
        QTest::newRow("text reads as the default")
            << QByteArray("[Aktualisierung]\nhinweisfenstertermine=abc\n") << true;
        QTest::newRow("false is text, not a number: the default")
            << QByteArray("[Aktualisierung]\nhinweisfenstertermine=false\n") << true;
        QTest::newRow("empty value reads as the default")
            << QByteArray("[Aktualisierung]\nhinweisfenstertermine=\n") << true;
        QTest::newRow("section and key in other case")
            << QByteArray("[AKTUALISIERUNG]\nHinweisFensterTermine=0\n") << false;
        QTest::newRow("the misspelt section is another section")
            << QByteArray("[Aktualiserung]\nhinweisfenstertermine=0\n") << true;
    }

    // A number switches the flag, 0 off and any other value such as 2 on. What is not a number
    // counts as missing and gives the default, which is on. That is why "false" still reads as
    // true. Section and key are found regardless of case, but a section spelt differently is not.
    void flagAusDatei()
    {
        QFETCH(QByteArray, inhalt);
        const QString ordner = programmordner();
        dateiSchreiben(ordner + QStringLiteral("Aktualisierung.INI"), inhalt);
        TGF gf(ordner);
        QTEST(pw().hinweisfenstertermine, "erwartet");
    }

    void druckdialogAusDatei_data()
    {
        QTest::addColumn<QByteArray>("inhalt");
        QTest::addColumn<bool>("druck");
        QTest::addColumn<bool>("kopie");
        QTest::newRow("no settings") << QByteArray() << true << true;
        QTest::newRow("print without dialog")
            << QByteArray("[Aktualisierung]\nDrucker1=0\n") << false << true;
        QTest::newRow("copy without dialog")
            << QByteArray("[Aktualisierung]\nDrucker1=1\nDrucker2=0\n") << true << false;
    }

    // The two keys act separately: Drucker1=0 turns off the print dialog and leaves the one for
    // copies on, while Drucker2=0 does the reverse.
    void druckdialogAusDatei()
    {
        QFETCH(QByteArray, inhalt);
        const QString ordner = programmordner();
        // The row without settings leaves the file out altogether instead of creating an empty
        // one.
        if (!inhalt.isEmpty())
            dateiSchreiben(ordner + QStringLiteral("Aktualisierung.INI"), inhalt);
        TGF gf(ordner);
        QTEST(pw().druckdialog, "druck");
        QTEST(pw().druckdialogkopie, "kopie");
    }

    // The settings file may have been edited by hand or come from Windows. Lines that cannot be
    // understood must neither stop the reading nor be lost when another setting is saved.
    void kaputteDateiWirdGelesenUndNichtGekuerzt()
    {
        const QString datei = programmordner() + QStringLiteral("Aktualisierung.INI");
        // Windows line ends, a file in the Windows code page (0xE4 = ä), broken
        // lines, an unknown section and a date that is no date.
        dateiSchreiben(datei,
            "; Kommentar\r\n[Emailfont]\r\nName=Courier\r\nkaputte Zeile\r\n[halb offen\r\n"
            "[Fremd]\r\nSchl\xFC"
            "ssel=Wert mit \xE4\r\n[Verbuchungskontrolle]\r\npickdatumvon=kein Datum\r\n");
        Einstellungsini ini(datei);
        QCOMPARE(ini.lesen(einstellung::emailfontName()), QStringLiteral("Courier"));
        // The stored text is no date, so the default applies: the first day of 2023, taken from
        // the date passed in.
        QCOMPARE(ini.lesen(einstellung::pickdatumvon(1, QDate(2023, 6, 1))),
            QDateTime(QDate(2023, 1, 1), QTime(0, 0)));

        // This write makes the program save the file again. The checks below need it, since
        // reading alone would leave the old bytes untouched.
        ini.schreiben(einstellung::checkEmails(), true);

        // Read as UTF-8 although the file was written in the Windows code page: saving converts
        // it, and the single bytes for ü and ä must come out as the same letters.
        const QString danach = QString::fromUtf8(dateiinhalt(datei));
        for (const QString &zeile :
            { QStringLiteral("; Kommentar"), QStringLiteral("Name=Courier"), QStringLiteral("kaputte Zeile"),
                QStringLiteral("[halb offen"), QStringLiteral("Schlüssel=Wert mit ä"),
                QStringLiteral("pickdatumvon=kein Datum"), QStringLiteral("CheckEmails=1") })
            QVERIFY2(danach.contains(zeile), qPrintable(zeile));
        // The lookup ignores case for umlauts too, so SCHLÜSSEL finds the key stored as Schlüssel.
        QCOMPARE(ini.ini().readString(QStringLiteral("fremd"), QStringLiteral("SCHLÜSSEL")),
            QStringLiteral("Wert mit ä"));
    }

    // The first TGF is destroyed at the end of the inner block, so the second one can know the
    // values only from the file.
    void rundreiseUeberEinenNeustart()
    {
        const QString ordner = programmordner();
        const QDateTime von(QDate(2024, 2, 3), QTime(10, 11, 12));
        {
            TGF gf(ordner);
            Einstellungsini &ini = gf.einstellungsini();
            ini.schreiben(einstellung::lasttopic(), QStringLiteral("Ärger über Öl"));
            ini.schreiben(einstellung::kopien(QStringLiteral("Übersicht Verträge")), 3);
            ini.schreiben(einstellung::copykopien(QStringLiteral("Übersicht Verträge")), 2);
            // The date inside the key is only its default. The value written is the second
            // argument, and the later read with another default must still return it.
            ini.schreiben(einstellung::pickdatumvon(2, QDate(2024, 1, 1)), von);
            ini.schreiben(einstellung::umsatzanalyseDatumvon(1, QDate(2024, 1, 1)), QDate(2023, 7, 1));
            ini.schreiben(einstellung::hinweisfenstertermine(), false);
        }
        TGF gf(ordner);
        const Einstellungsini &ini = gf.einstellungsini();
        const QDate heute(2025, 1, 1);
        QVERIFY(!pw().hinweisfenstertermine);
        QCOMPARE(ini.lesen(einstellung::lasttopic()), QStringLiteral("Ärger über Öl"));
        // The name was stored with a capital Ü and V and is found in lower case.
        QCOMPARE(ini.lesen(einstellung::kopien(QStringLiteral("übersicht verträge"))), 3);
        QCOMPARE(ini.lesen(einstellung::copykopien(QStringLiteral("Übersicht Verträge"))), 2);
        QCOMPARE(ini.lesen(einstellung::pickdatumvon(2, heute)), von);
        // Only number 2 was written. Number 1 has its own entry and still gives the default, here
        // the start of 2025.
        QCOMPARE(ini.lesen(einstellung::pickdatumvon(1, heute)), QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
        QCOMPARE(ini.lesen(einstellung::umsatzanalyseDatumvon(1, heute)), QDate(2023, 7, 1));
    }

    // Saving a key that exists in another spelling changes its value in place and keeps the
    // spelling of the file. Comparing the whole content shows that no second section or key was
    // added, which would leave two competing values.
    void schluesselInAndererSchreibungWirdErsetzt()
    {
        const QString datei = programmordner() + QStringLiteral("Aktualisierung.INI");
        dateiSchreiben(datei, "[pdf]\nembeddedfonts=1\n");
        Einstellungsini ini(datei);
        QVERIFY(ini.lesen(einstellung::pdfEmbeddedFonts()));
        ini.schreiben(einstellung::pdfEmbeddedFonts(), false);
        QCOMPARE(dateiinhalt(datei), QByteArray("[pdf]\nembeddedfonts=0\n"));
    }

    // An old plain text password remains readable, and the next save replaces it with a protected
    // value. Users therefore keep their setting without entering it again.
    void proxypasswortGeschuetzt()
    {
        const QString datei = programmordner() + QStringLiteral("Aktualisierung.INI");
        dateiSchreiben(datei, "[PS]\nPPP=klartext-alt\n");
        Einstellungsini ini(datei);
        QCOMPARE(ini.proxypasswort(), QStringLiteral("klartext-alt"));

        ini.setzeProxypasswort(QStringLiteral("geheim"));
        const QString gespeichert = ini.ini().readString(QStringLiteral("PS"), QStringLiteral("PPP"));
        QVERIFY(kalvero::Protector::isProtected(gespeichert));
        QVERIFY(!dateiinhalt(datei).contains("geheim"));
        // A new object reads the file again, which shows that the protected value can be turned
        // back without anything kept in memory.
        QCOMPARE(Einstellungsini(datei).proxypasswort(), QStringLiteral("geheim"));

        // A value protected under another user's key cannot be read here.
        kalvero::Protector fremd(programmordner() + QStringLiteral("fremd.key"));
        ini.ini().writeString(
            QStringLiteral("PS"), QStringLiteral("PPP"), fremd.protect(QStringLiteral("x")));
        // A value that cannot be unprotected gives an empty password. Neither an exception nor the
        // unreadable stored text reaches the caller.
        QCOMPARE(ini.proxypasswort(), QString());
    }

    void googleWerteAusDerInstallation()
    {
        const QString ordner = programmordner();
        // Both values have to be stored before the TGF is constructed, because it copies them into
        // pw() at that moment.
        InstallationSettings(ordner).setValue(QStringLiteral("GoogleClientID"), QStringLiteral("id-1"));
        InstallationSettings(ordner).setValue(
            QStringLiteral("GoogleClientSecret"), QStringLiteral("geheim-1"));
        TGF gf(ordner);
        QCOMPARE(pw().googleclientid, QStringLiteral("id-1"));
        QCOMPARE(pw().googleclientsecret, QStringLiteral("geheim-1"));

        gf.googleTokens().schreiben(QStringLiteral("access"), QStringLiteral("token-1"));
        const QString datei = ordner + QStringLiteral("google.ini");
        QVERIFY(!dateiinhalt(datei).contains("token-1"));
        // The mask keeps just the rights of the group and of others, and none of them may be set.
        // The owner's rights are left out of the comparison.
        QCOMPARE(QFile::permissions(datei)
                & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions());
        // A second store on the same file and section can read the token, so it was saved at once
        // and not merely held in memory.
        QCOMPARE(Tokenablage(datei, QStringLiteral("tokens")).lesen(QStringLiteral("access")),
            QStringLiteral("token-1"));
        // The contacts tokens are kept apart: the same name "access" is still empty there after
        // the other store has been written.
        QCOMPARE(gf.googleContactsTokens().lesen(QStringLiteral("access")), QString());
    }

    void hilfeaufruf_data()
    {
        QTest::addColumn<QString>("basis");
        QTest::addColumn<QString>("seite");
        QTest::addColumn<QStringList>("geoeffnet");
        const QStringList kontakte { QStringLiteral("http://hilfe.example/kalvero/kontakte.htm") };
        QTest::newRow("page name as given")
            << QStringLiteral("http://hilfe.example/kalvero") << QStringLiteral("kontakte.htm") << kontakte;
        QTest::newRow("upper case opens the same page")
            << QStringLiteral("http://hilfe.example/kalvero/") << QStringLiteral("Kontakte.HTM") << kontakte;
        QTest::newRow("no help host, nothing opens")
            << QString() << QStringLiteral("kontakte.htm") << QStringList();
    }

    // The page name is put in lower case and joined to the base with exactly one slash, whether or
    // not the base ends with one. With an empty base the browser hook is not called at all.
    void hilfeaufruf()
    {
        QFETCH(QString, basis);
        QFETCH(QString, seite);
        const QString ordner = programmordner();
        InstallationSettings(ordner).setValue(herstellerhostSchluessel(Herstellerhost::Hilfe), basis);
        QStringList geoeffnet;
        // Records the address instead of opening a browser. The hook refers to a local list, which
        // is one reason why init has to clear the hooks before the next test.
        seams().browserOeffnen = [&](const QString &adresse) { geoeffnet << adresse; };
        TGF(ordner).hilfeaufruf(seite);
        QTEST(geoeffnet, "geoeffnet");
    }

    void sendMailUebergibtAnDasMailprogramm()
    {
        const QString ordner = programmordner();
        // The space in the file name is deliberate: the path must reach the mail program as one
        // argument and not as two.
        const QString anhang = ordner + QStringLiteral("Rechnung R24.00001.pdf");
        dateiSchreiben(anhang, "%PDF");
        TGF gf(ordner);
        const QString programm = mailprogrammAnlegen(ordner);
        gf.setzeMailprogramm(programm);
        RecordingMessageSink sink;
        ScopedMessageSink installiert(sink);

        gf.SendMail(QStringLiteral("Ihre Rechnung"), QStringLiteral("Guten Tag"), true,
            QStringLiteral("Rechnung.pdf"), anhang, QStringLiteral("kunde@example.de"),
            QStringLiteral("Kunde"), QString(), QString());

        // The message appears as soon as the program has been started. It does not wait for the
        // mail to be sent, and the text says so.
        QCOMPARE(
            sink.texts(), QStringList { QStringLiteral("Erfolgreich! (Aber Absenden nicht garantiert.)") });
        QCOMPARE(sink.entries().first().kind, MessageSink::Kind::Information);
        // The mail program runs on its own, so its output may appear only after SendMail has
        // returned.
        QTRY_VERIFY(QFile::exists(programm + QStringLiteral(".args")));
        // The script writes one argument per line, so the comparison covers their number and order
        // as well. Subject and text go into the mailto address with spaces as %20, while the
        // attachment path is passed unencoded.
        QCOMPARE(QString::fromUtf8(dateiinhalt(programm + QStringLiteral(".args")))
                     .split(u'\n', Qt::SkipEmptyParts),
            (QStringList { QStringLiteral("--utf8"), QStringLiteral("--attach"), anhang,
                QStringLiteral("mailto:kunde@example.de?subject=Ihre%20Rechnung&body=Guten%20Tag") }));
    }

    void sendMailFehler_data()
    {
        QTest::addColumn<bool>("mitProgramm");
        QTest::addColumn<bool>("mitAnhang");
        QTest::addColumn<QString>("meldung");
        QTest::newRow("attachment missing")
            << true << false << QStringLiteral("Datei zum Anhängen nicht gefunden.");
        QTest::newRow("no mail program")
            << false << true
            << QStringLiteral("Benutzer hat Senden abgebrochen oder MAPI nicht installiert.");
    }

    // Each row lacks exactly one thing, so the message can be traced to it. Both failures are
    // shown as errors instead of being thrown, and the mail program leaves no output.
    void sendMailFehler()
    {
        QFETCH(bool, mitProgramm);
        QFETCH(bool, mitAnhang);
        const QString ordner = programmordner();
        const QString anhang = ordner + QStringLiteral("anhang.pdf");
        if (mitAnhang)
            dateiSchreiben(anhang, "%PDF");
        TGF gf(ordner);
        const QString programm = mitProgramm ? mailprogrammAnlegen(ordner) : ordner + QStringLiteral("fehlt");
        gf.setzeMailprogramm(programm);
        RecordingMessageSink sink;
        ScopedMessageSink installiert(sink);

        gf.SendMail(QStringLiteral("Betreff"), QString(), false, QString(), anhang, QStringLiteral("a@b.de"),
            QString(), QString(), QString());

        QFETCH(QString, meldung);
        QCOMPARE(sink.texts(), QStringList { meldung });
        QCOMPARE(sink.entries().first().kind, MessageSink::Kind::Error);
        QVERIFY(!QFile::exists(programm + QStringLiteral(".args")));
    }

    // The address is the part of the page after "IP: " up to the next tag. It is kept in pw() for
    // other code to use.
    void internetpruefungMerktDieAdresse()
    {
        LocalHttpServer server;
        server.route("/myip.php", { 200, "<p>IP: ADR 198.51.100.4</p>" });
        const QString ordner = programmordner();
        InstallationSettings(ordner).setValue(
            herstellerhostSchluessel(Herstellerhost::Marke), server.baseUrl());
        TGF gf(ordner);
        QVERIFY(gf.checkinternetconnection());
        QCOMPARE(pw().oeffentlicheip, QStringLiteral("ADR 198.51.100.4"));

        // Replaces the answer for the same path with a server error. The failed check must also
        // empty the stored address, or the earlier one would still look current.
        server.route("/myip.php", { 500, "Fehler" });
        QVERIFY(!gf.checkinternetconnection());
        QCOMPARE(pw().oeffentlicheip, QString());
    }

    void wknpoolUeberDenKundenbereich_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    // Runs once for each database engine that the rows provide, as the SQL and the dataset have to
    // behave alike on them.
    void wknpoolUeberDenKundenbereich()
    {
        KALVERO_ENGINE_ROW();
        const QString ordner = programmordner();
        Datenmodul daten(postgres);
        daten.dm.ADOConnection1->exec(
            QStringLiteral("INSERT INTO depot (Referenz, ISIN) VALUES (1, 'DE0001')"));
        LocalHttpServer kundenbereich;
        TGF gf(ordner);
        // The log file is named after the day, so the clock is fixed at 5 March 2024 to make
        // log/2024_03_05.txt predictable.
        const FesteUhr uhr(QDateTime(QDate(2024, 3, 5), QTime(10, 0)));

        // No host has been set yet, so nothing may be sent although the depot table holds a
        // number.
        gf.wknpooluebermitteln();
        QCOMPARE(kundenbereich.requests(), QStringList());

        // Set while the TGF already exists: the host is looked up at each transfer, so the next
        // call uses it without a restart.
        InstallationSettings(ordner).setValue(
            herstellerhostSchluessel(Herstellerhost::Kundenbereich), kundenbereich.baseUrl());
        gf.wknpooluebermitteln();
        QCOMPARE(
            kundenbereich.requests(), QStringList { QStringLiteral("POST /kalvero/wknonline/wknpool.asp") });
        // The pool has no such page here, so the number is refused and logged.
        const QString log = QString::fromUtf8(dateiinhalt(ordner + QStringLiteral("log/2024_03_05.txt")));
        QVERIFY2(log.contains(QStringLiteral("DE0001")), qPrintable(log));
    }

    void queryHLPTermineRegeln_data()
    {
        KALVERO_ENGINE_ROWS();
    }
    // Covers what the dataset fills in by itself: defaults as soon as a record is appended, and a
    // replacement for an empty note when it is posted.
    void queryHLPTermineRegeln()
    {
        KALVERO_ENGINE_ROW();
        Datenmodul daten(postgres);
        TGF gf(programmordner());
        kalvero::db::QueryDataset &termine = gf.queryHLPTermine();
        termine.open();

        termine.append();
        // Taken before post, because the second append moves the dataset to another record and
        // this one has to be found again later.
        const QString uid = termine.value(QStringLiteral("UID")).toString();
        QCOMPARE(uid.size(), 38);
        QCOMPARE(termine.value(QStringLiteral("Artikelnummer")).toString(), QStringLiteral("0"));
        QCOMPARE(termine.value(QStringLiteral("Color")).toInt(), 0xFFFFFF);
        QCOMPARE(termine.value(QStringLiteral("TerminArt")).toInt(), 0);
        QCOMPARE(termine.value(QStringLiteral("Alarm")).toBool(), false);
        QCOMPARE(termine.value(QStringLiteral("gefahreneKM")).toDouble(), 0.0);
        // Posted without a note on purpose, in contrast to the record that follows.
        termine.post();

        termine.append();
        termine.setValue(QStringLiteral("TerminNotiz"), QStringLiteral("Notiz"));
        termine.post();

        // Reads the column straight from the table, past the dataset, so the result is what was
        // stored. The note left empty has become a single space.
        const QString notiz
            = daten.dm.ADOConnection1
                  ->scalar(QStringLiteral("SELECT TerminNotiz FROM TermineNeu WHERE UID = :uid"),
                      { { QStringLiteral("uid"), uid } })
                  .toString();
        QCOMPARE(notiz, QStringLiteral(" "));
        QCOMPARE(termine.recordCount(), 2);
    }

    void aesmVerschluesseltDateien()
    {
        const QString ordner = programmordner();
        TGF gf(ordner);
        const QString klar = ordner + QStringLiteral("mail.eml");
        const QString verschluesselt = ordner + QStringLiteral("mail.enc");
        const QString zurueck = ordner + QStringLiteral("zurueck.eml");
        const QByteArray inhalt("Betreff: Grüße\r\n\r\nText");
        dateiSchreiben(klar, inhalt);

        gf.AESM().EncryptFile(klar, verschluesselt);
        QVERIFY(!dateiinhalt(verschluesselt).contains("Text"));
        // A new TGF on the same folder decrypts the file, so the key must outlast the object that
        // encrypted it.
        TGF(ordner).AESM().DecryptFile(verschluesselt, zurueck);
        QCOMPARE(dateiinhalt(zurueck), inhalt);

        // A file that was never encrypted is refused and the target stays as it was.
        QVERIFY_THROWS_EXCEPTION(kalvero::Error, gf.AESM().DecryptFile(klar, zurueck));
        // The target still holds the earlier result, so the input is checked before the target is
        // overwritten.
        QCOMPARE(dateiinhalt(zurueck), inhalt);
        // A missing source file throws as well, so a caller cannot take the call for a success.
        QVERIFY_THROWS_EXCEPTION(
            kalvero::Error, gf.AESM().EncryptFile(ordner + QStringLiteral("fehlt"), zurueck));
    }

    void eingabedialogMitText()
    {
        TGF gf(programmordner());
        TEingabedialog &dialog = gf.AdvInputTaskDialog1();
        dialog.setTitle(QStringLiteral("Neuer Kontakt: Nachname"));
        dialog.setInputText(QStringLiteral("Nachnamen eingeben"));

        // Planned before execute, which returns only after the click. The text typed here is what
        // inputText gives back after OK, in place of the one set above.
        spaeterKlicken(QDialogButtonBox::Ok,
            [](QWidget &d) { d.findChild<QLineEdit *>()->setText(QStringLiteral("Müller")); });
        QCOMPARE(dialog.execute(), TEingabedialog::ok);
        QCOMPARE(dialog.inputText(), QStringLiteral("Müller"));

        // The same dialog object is run a second time, so it must be usable again after it was
        // closed.
        spaeterKlicken(QDialogButtonBox::Cancel);
        QCOMPARE(dialog.execute(), TEingabedialog::abbrechen);
    }

    void eingabedialogMitAuswahl()
    {
        TGF gf(programmordner());
        TEingabedialog &dialog = gf.AdvInputTaskMitCombo();
        dialog.setItems({ QStringLiteral("Telefonat"), QStringLiteral("Besuch"), QStringLiteral("Brief") });
        // With a list of choices the input text selects the entry to begin with: "Besuch" is the
        // second of the three and has to be current when the dialog opens.
        dialog.setInputText(QStringLiteral("Besuch"));

        spaeterKlicken(QDialogButtonBox::Ok, [](QWidget &d) {
            QComboBox *auswahl = d.findChild<QComboBox *>();
            QCOMPARE(auswahl->currentText(), QStringLiteral("Besuch"));
            QCOMPARE(auswahl->maxVisibleItems(), 20);
            // Index 2 counts from zero and is "Brief", so the text returned after OK shows the new
            // choice and not the one set before.
            auswahl->setCurrentIndex(2);
        });
        QCOMPARE(dialog.execute(), TEingabedialog::ok);
        QCOMPARE(dialog.inputText(), QStringLiteral("Brief"));
    }
};

// The dialogs need widgets and therefore a full QApplication, unlike tests that manage with an
// event loop alone.
QTEST_MAIN(TestGf)
#include "tst_gf.moc"
