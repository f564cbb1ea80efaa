/*
 * Checks both directions of the call monitor link over a local socket: dialling sends a text to a
 * listening monitor, and receiving turns such a text into a key to open. The table-driven tests
 * pin down the text rules first, and the later ones let real sockets and the event loop carry the
 * same texts. MonitorAttrappe takes the monitor's place, so a test can compare the exact bytes
 * that waehlen sent and choose the answer it gets. A start callback in the Anrufmonitor settings
 * counts or simulates starting the program, so no real program is run.
 */
#include "core/common/anrufmonitor.h"
#include "core/start/netzwerkdatei.h"
#include "platform/app/privatesocket.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A stand-in for the call monitor: listens on its socket, keeps what it was sent and answers.
struct MonitorAttrappe
{
    // The handler captures this, so the object must stay where it was constructed. empfangen is
    // declared before server and is therefore built first and destroyed last, which keeps the list
    // alive as long as the server can call the handler.
    explicit MonitorAttrappe(quint32 antwort)
        : server([this, antwort](const QByteArray &daten) {
            // Stored before the answer is returned, so a test that has seen the answer can compare
            // the list without waiting again.
            empfangen << daten;
            return antwort;
        })
    { }
    QList<QByteArray> empfangen;
    kalvero::PrivateMessageServer server;
};

// Each test passes a name of its own, so a socket left by one test cannot pass for the running
// monitor of another.
QString anrufmonitorTestsocket(const QString &name)
{
    return kalvero::privateSocketPath(u"anruf-"_s + name);
}

} // namespace

class TestAnrufmonitor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
    }

    void waehltexte_data()
    {
        QTest::addColumn<QString>("kunde");
        QTest::addColumn<QString>("nummer");
        QTest::addColumn<QString>("text");
        QTest::newRow("key and international number") << u"4711"_s << u"+49 (211) 1234"_s
                                                      << u"KDNR4711RNR00492111234"_s;
        QTest::newRow("empty key becomes 0") << QString() << u"0211 / 47 11"_s << u"KDNR0RNR02114711"_s;
        QTest::newRow("no digit: nothing to send") << u"4711"_s << u"privat"_s << QString();
        QTest::newRow("empty number") << u"4711"_s << QString() << QString();
    }
    // waehltext keeps only the digits and turns a leading + into 00: "+49 (211) 1234" becomes
    // 00492111234. A number without a digit gives an empty text even when the key is filled, and
    // an empty text means that nothing is sent.
    void waehltexte()
    {
        QFETCH(QString, kunde);
        QFETCH(QString, nummer);
        QFETCH(QString, text);
        QCOMPARE(waehltext(kunde, nummer), text);
    }

    // The text has 4 + 4 + 3 + 11 = 22 characters. Two bytes each plus a single zero byte at the
    // end make 45, so a valid message has an odd length.
    void dieNachrichtTraegtUtf16MitEinemNullbyte()
    {
        const QString text = u"KDNR4711RNR00492111234"_s;
        const QByteArray daten = anrufmonitorDaten(text);
        QCOMPARE(text.size(), 22);
        QCOMPARE(daten.size(), 45);
        // The length has to be given, because QByteArray would otherwise stop at the first zero
        // byte and hold just "K". The same goes for the byte arrays below.
        QCOMPARE(daten.left(4), QByteArray("K\0D\0", 4));
        QCOMPARE(daten.back(), '\0');
        QCOMPARE(anrufmonitorText(daten), text);
        // Reading stops at the first zero character.
        QCOMPARE(anrufmonitorText(QByteArray("K\0D\0N\0R\0" "1\0\0\0X\0", 14)), u"KDNR1"_s);
        // An odd last byte (the one byte of the terminator) is no character.
        QCOMPARE(anrufmonitorText(QByteArray("1\0" "2", 3)), u"1"_s);
    }

    void empfangeneTexte_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("referenz");
        QTest::newRow("KDNR123 opens 123") << u"KDNR123"_s << u"123"_s;
        QTest::newRow("KDNRKDNR123 opens 123") << u"KDNRKDNR123"_s << u"123"_s;
        QTest::newRow("lower case: nothing") << u"kdnr123"_s << QString();
        QTest::newRow("key alone: nothing") << u"123"_s << QString();
        QTest::newRow("empty key: nothing") << u"KDNR"_s << QString();
        QTest::newRow("empty text: nothing") << QString() << QString();
        QTest::newRow("a dial text is no key") << u"KDNR4711RNR00492111234"_s << QString();
        QTest::newRow("statement text is no key") << u"KDNR1 OR 1=1"_s << QString();
        QTest::newRow("decimal is no key") << u"KDNR12.5"_s << QString();
    }
    // The prefix may be repeated, but after it there must be digits and nothing else. A text that
    // breaks this gives an empty reference instead of the digits found so far: "KDNR12.5" does not
    // open 12.
    void empfangeneTexte()
    {
        QFETCH(QString, text);
        QFETCH(QString, referenz);
        QCOMPARE(empfangeneReferenz(text), referenz);
    }

    void waehlenErreichtDenLaufendenMonitor_data()
    {
        QTest::addColumn<quint32>("antwort");
        QTest::addColumn<bool>("angenommen");
        QTest::newRow("answer 50: taken") << quint32(50) << true;
        QTest::newRow("answer 0: not taken") << quint32(0) << false;
    }
    // The answer decides the result: 50 reports true to the callback and 0 reports false, although
    // the message was delivered in both rows.
    void waehlenErreichtDenLaufendenMonitor()
    {
        QFETCH(quint32, antwort);
        QFETCH(bool, angenommen);
        const QString socket = anrufmonitorTestsocket(u"laeuft"_s);
        MonitorAttrappe monitor(antwort);
        QVERIFY(monitor.server.listen(socket));
        int starts = 0;
        // The start callback counts its calls and reports success, so an unneeded start would not
        // fail here but shows up in starts below.
        Anrufmonitor anrufmonitor({ socket, [&] { return ++starts > 0; }, 5000, 5000 });
        // Empty until the callback has run, which keeps "no result yet" apart from the result
        // false.
        std::optional<bool> ergebnis;
        // The return value says only that the request is under way. Whether the monitor took the
        // call arrives later through the callback, once the event loop runs.
        QVERIFY(anrufmonitor.waehlen(u"4711"_s, u"+49 (211) 1234"_s, [&](bool ok) { ergebnis = ok; }));
        QTRY_VERIFY_WITH_TIMEOUT(ergebnis.has_value(), 10000);
        QCOMPARE(*ergebnis, angenommen);
        QCOMPARE(starts, 0);
        QCOMPARE(monitor.empfangen, QList<QByteArray> { anrufmonitorDaten(u"KDNR4711RNR00492111234"_s) });
    }

    // The start callback reports success while the socket does not exist yet, so waehlen has to
    // keep the request and deliver it when the monitor begins to listen.
    void einNichtLaufenderMonitorWirdGestartet()
    {
        const QString socket = anrufmonitorTestsocket(u"startet"_s);
        MonitorAttrappe monitor(50);
        // The "program" comes up a moment after it was started.
        Anrufmonitor anrufmonitor({ socket,
            [&] {
                // The inner lambda refers to locals of the test. They are still alive when it
                // fires, because the wait for the result below runs the event loop in this same
                // function.
                QTimer::singleShot(300, [&] { monitor.server.listen(socket); });
                return true;
            },
            5000, 5000 });
        std::optional<bool> ergebnis;
        QVERIFY(anrufmonitor.waehlen({}, u"0211 4711"_s, [&](bool ok) { ergebnis = ok; }));
        QVERIFY(!ergebnis.has_value()); // the request waits without blocking
        QTRY_VERIFY_WITH_TIMEOUT(ergebnis.has_value(), 10000);
        QVERIFY(*ergebnis);
        QCOMPARE(monitor.empfangen, QList<QByteArray> { anrufmonitorDaten(u"KDNR0RNR02114711"_s) });
    }

    void ohneMonitorUndOhneZiffernGehtNichtsHinaus_data()
    {
        QTest::addColumn<QString>("nummer");
        QTest::addColumn<bool>("startbar");
        QTest::addColumn<int>("erwarteteStarts");
        QTest::newRow("not running, cannot be started") << u"0211 4711"_s << false << 1;
        QTest::newRow("no digits: not even started") << u"unbekannt"_s << true << 0;
    }
    // Both rows fail at once through the return value, so no callback is passed. The digits are
    // checked before the start: "unbekannt" causes no start although startbar is true, while "0211
    // 4711" causes one attempt that fails.
    void ohneMonitorUndOhneZiffernGehtNichtsHinaus()
    {
        QFETCH(QString, nummer);
        QFETCH(bool, startbar);
        QFETCH(int, erwarteteStarts);
        int starts = 0;
        Anrufmonitor anrufmonitor({ anrufmonitorTestsocket(u"fehlt"_s),
            [&] {
                ++starts;
                return startbar;
            },
            5000, 5000 });
        QVERIFY(!anrufmonitor.waehlen(u"1"_s, nummer));
        QCOMPARE(starts, erwarteteStarts);
    }

    void startbarNurMitProgrammUndDatenbankkopie_data()
    {
        QTest::addColumn<bool>("programm");
        QTest::addColumn<bool>("kopie");
        QTest::addColumn<bool>("startbar");
        QTest::newRow("both there") << true << true << true;
        QTest::newRow("program without the database copy") << true << false << false;
        QTest::newRow("database copy without the program") << false << true << false;
    }
    // The program and the database copy are both required. The folder must begin empty for each
    // row, or a file from the row before would stand in for the missing one.
    void startbarNurMitProgrammUndDatenbankkopie()
    {
        QFETCH(bool, programm);
        QFETCH(bool, kopie);
        QFETCH(bool, startbar);
        const QString ordner = kalvero::test::freshDir(u"monitor"_s) + u'/';
        // An empty setting selects the program in the given folder. The folder and the name are
        // simply joined, so the folder must end with a slash.
        const Anrufmonitorbefehl befehl = anrufmonitorbefehl({}, ordner);
        QCOMPARE(befehl.programm, ordner + u"OstrelCallMonitor"_s);
        if (programm) {
            QFile datei(befehl.programm);
            QVERIFY(datei.open(QIODevice::WriteOnly));
            // A newly created file normally has no execute bit, so it is set here to make the
            // empty file look like a program that can be run.
            datei.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        if (kopie) {
            // Opening for writing creates the file. It stays empty, so its presence alone has to
            // be enough.
            QFile datei(netzwerkdatei::kopieFuerAnrufmonitor(ordner));
            QVERIFY(datei.open(QIODevice::WriteOnly));
        }
        QCOMPARE(anrufmonitorStartbar(befehl, ordner), startbar);
    }

    void derBefehlIstEineArgumentliste_data()
    {
        QTest::addColumn<QString>("einstellung");
        QTest::addColumn<QString>("programm");
        QTest::addColumn<QStringList>("argumente");
        QTest::newRow("quotes group, nothing is a shell's")
            << u"/opt/monitor/bin/callmon --db \"/home/a b/grunddatOCM.db\" ;rm -rf / $HOME"_s
            << u"/opt/monitor/bin/callmon"_s
            << QStringList { u"--db"_s, u"/home/a b/grunddatOCM.db"_s, u";rm"_s, u"-rf"_s, u"/"_s, u"$HOME"_s };
        QTest::newRow("bare name from PATH") << u"sh -x"_s << QStandardPaths::findExecutable(u"sh"_s)
                                             << QStringList { u"-x"_s };
        QTest::newRow("relative path stays relative") << u"bin/callmon"_s << u"bin/callmon"_s << QStringList();
        QTest::newRow("empty: the program folder's") << QString() << u"/p/OstrelCallMonitor"_s << QStringList();
    }
    // The setting is split into words without a shell. Double quotes keep "/home/a
    // b/grunddatOCM.db" together, while ;rm and $HOME remain plain arguments. A bare name is
    // looked up in PATH, but a name containing a slash is kept as written.
    void derBefehlIstEineArgumentliste()
    {
        QFETCH(QString, einstellung);
        QFETCH(QString, programm);
        QFETCH(QStringList, argumente);
        const Anrufmonitorbefehl befehl = anrufmonitorbefehl(einstellung, u"/p/"_s);
        QCOMPARE(befehl.programm, programm);
        QCOMPARE(befehl.argumente, argumente);
    }

    void einVerwaisterSocketGiltAlsNichtLaufend()
    {
        const QString socket = anrufmonitorTestsocket(u"verwaist"_s);
        // A socket file nobody listens on, as a monitor that ended leaves it.
        const int verwaist = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un adresse {};
        adresse.sun_family = AF_UNIX;
        const QByteArray pfad = QFile::encodeName(socket);
        std::memcpy(adresse.sun_path, pfad.constData(), size_t(pfad.size()) + 1);
        // bind creates the socket file and close does not remove it. As listen is never called,
        // the file stays behind with nobody to accept a connection.
        QCOMPARE(::bind(verwaist, reinterpret_cast<sockaddr *>(&adresse), sizeof adresse), 0);
        ::close(verwaist);
        QCOMPARE(::chmod(pfad.constData(), 0600), 0);
        // These two checks establish the starting point: the file passes the privacy check, so it
        // is the missing listener that makes the monitor count as not running.
        QVERIFY(kalvero::socketIsPrivate(socket));
        QVERIFY(!kalvero::privateSocketAnswers(socket));

        MonitorAttrappe monitor(50);
        int starts = 0;
        Anrufmonitor anrufmonitor({ socket,
            [&] {
                ++starts;
                // Listens on the very path the dead socket file occupies, so the start succeeds
                // only if the server can take that path over.
                return monitor.server.listen(socket);
            },
            5000, 5000 });
        std::optional<bool> ergebnis;
        QVERIFY(anrufmonitor.waehlen(u"7"_s, u"0211 4711"_s, [&](bool ok) { ergebnis = ok; }));
        QTRY_VERIFY_WITH_TIMEOUT(ergebnis.has_value(), 10000);
        QVERIFY(*ergebnis);
        // One start and one message: finding the dead socket must neither start the program twice
        // nor send the text twice.
        QCOMPARE(starts, 1);
        QCOMPARE(monitor.empfangen.size(), 1);
    }

    void derEmpfangOeffnetNurGanzzahligeSchluessel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("geoeffnet");
        QTest::newRow("KDNR123") << u"KDNR123"_s << QStringList { u"123"_s };
        QTest::newRow("KDNRKDNR123") << u"KDNRKDNR123"_s << QStringList { u"123"_s };
        QTest::newRow("kdnr123") << u"kdnr123"_s << QStringList();
        QTest::newRow("KDNR") << u"KDNR"_s << QStringList();
        QTest::newRow("KDNR1'--") << u"KDNR1'--"_s << QStringList();
    }
    // The receiver answers 50 to every row, also when it opens nothing, so the sender cannot tell
    // from the answer whether the key was accepted.
    void derEmpfangOeffnetNurGanzzahligeSchluessel()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, geoeffnet);
        const QString socket = anrufmonitorTestsocket(u"empfang"_s);
        QStringList oeffnungen;
        Anrufmonitorempfang empfang([&](const QString &referenz) { oeffnungen << referenz; });
        QVERIFY(empfang.lauschen(socket));
        // The outer optional is filled when the callback runs, the inner one when there was an
        // answer. A failed request would thus end the wait but not equal 50.
        std::optional<std::optional<quint32>> antwort;
        kalvero::sendPrivateMessage(
            socket, anrufmonitorDaten(text), 5000, this, [&](std::optional<quint32> wert) { antwort = wert; });
        QTRY_VERIFY_WITH_TIMEOUT(antwort.has_value(), 10000);
        QCOMPARE(*antwort, std::optional<quint32>(50));
        // A second request shows when the first one has been handled, opened or not.
        kalvero::sendPrivateMessage(socket, anrufmonitorDaten(u"KDNR999"_s), 5000, this, [](auto) { });
        QTRY_VERIFY_WITH_TIMEOUT(oeffnungen.contains(u"999"_s), 10000);
        // Comparing the whole list also rules out a key that was opened twice or after the second
        // one.
        QCOMPARE(oeffnungen, geoeffnet + QStringList { u"999"_s });
    }
};

// Sockets and timers need an event loop but no windows, so the test runs without a GUI
// application.
QTEST_GUILESS_MAIN(TestAnrufmonitor)
#include "tst_anrufmonitor.moc"
