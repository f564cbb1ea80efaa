/*
 * Runs the scan window against the software device of SANE's test backend and checks what reaches
 * the disk: page bitmaps, JPEG files and the PDF in the archive folder. One window serves the
 * whole class, so pages left by one test are still there in the next. init() resets the messages,
 * the typed name and the archive folder before each test row. Answers to the window's questions
 * are queued in the recording sink before the call that asks them. Further tests use the reading
 * step, the option dialog and the number search directly, without the window.
 */
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "correspondence/scan/scanablage.h"
#include "correspondence/scan/scanoptionen.h"
#include "correspondence/scan/scantopdf.h"
#include "platform/scan/sanescanner.h"
#include "testenv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString scanFrage = u"Wollen Sie eine weitere Seite scannen Ja/Nein?"_s;

int pdfSeitenzahl(const QString &datei)
{
    QFile pdf(datei);
    if (!pdf.open(QIODevice::ReadOnly))
        return -1;
    // Counts page objects in the raw bytes instead of parsing the PDF. The character after Page
    // must not be an s, because the page tree node is written as /Type /Pages; a file with three
    // pages thus gives 3 and not 4.
    static const QRegularExpression seite(u"/Type\\s*/Page[^s]"_s);
    return int(QString::fromLatin1(pdf.readAll()).count(seite));
}

// The default content is the marker that later shows whether a file was overwritten. A failing
// QVERIFY leaves only this helper; the calling test goes on, though it is already marked as
// failed.
void dateiAnlegen(const QString &pfad, const QByteArray &inhalt = "alt")
{
    QFile datei(pfad);
    QVERIFY(datei.open(QIODevice::WriteOnly));
    datei.write(inhalt);
}

QByteArray dateiinhalt(const QString &pfad)
{
    QFile datei(pfad);
    return datei.open(QIODevice::ReadOnly) ? datei.readAll() : QByteArray();
}

// Every pixel differs from the others, so any wrong mirroring shows.
QImage musterbild()
{
    // Red grows by 40 per column and green by 80 per row: pixel (0, 0) is (0, 0, 200) and pixel
    // (4, 2) is (160, 160, 200).
    QImage bild(5, 3, QImage::Format_RGB32);
    for (int y = 0; y < bild.height(); ++y) {
        for (int x = 0; x < bild.width(); ++x)
            bild.setPixel(x, y, qRgb(40 * x, 80 * y, 200));
    }
    return bild;
}

} // namespace

class TestScanToPDF : public QObject
{
    Q_OBJECT

    RecordingMessageSink m_meldungen;
    // Members are destroyed in reverse order, so the window goes before the TGF object, and the
    // sink's scope ends before m_meldungen, which it was built on.
    std::unique_ptr<ScopedMessageSink> m_sink;
    std::unique_ptr<TGF> m_gf;
    // The window gets this folder through a callback, so a test can change it after the window was
    // built. An empty string stands for having no contact.
    QString m_archiv;
    std::unique_ptr<TScanToPDF> m_fenster;

    int fragen() const
    {
        int anzahl = 0;
        for (const auto &eintrag : m_meldungen.entries())
            anzahl += eintrag.question && eintrag.text == scanFrage;
        return anzahl;
    }

    // Scans until the window reports the end of the run.
    bool scannen()
    {
        // wait() runs an event loop and reports a signal that arrives during it. The result is
        // false when 60 seconds pass without one.
        QSignalSpy ende(m_fenster.get(), &TScanToPDF::scanBeendet);
        m_fenster->ScanStarten();
        return ende.wait(60000);
    }

private slots:
    void initTestCase()
    {
        kalvero::test::prepareEnvironment();
        const QString sane = kalvero::test::freshDir(u"sane"_s);
        // SANE loads the backends listed in dll.conf, so with test as the sole entry no real
        // scanner is involved. The variable has to be set before devices() first uses the library.
        dateiAnlegen(sane + u"/dll.conf"_s, "test\n");
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(sane));
        bool testgeraet = false;
        try {
            for (const auto &geraet : kalvero::scan::devices())
                testgeraet = testgeraet || geraet.name == u"test:0"_s;
        } catch (const kalvero::scan::ScanError &) {
        }
        // An error while listing the devices also ends here. In CI a missing backend is a failure,
        // since a skip could go unnoticed; elsewhere the skip leaves out the whole class.
        if (!testgeraet) {
            if (kalvero::test::runningInCi())
                QFAIL("SANE's test backend is missing (libsane1).");
            QSKIP("SANE's test backend is missing (libsane1).");
        }
        m_sink = std::make_unique<ScopedMessageSink>(m_meldungen);
        // The paths come first because TGF is built from pw().programmpfad. GF is a plain pointer
        // to the object m_gf owns, so cleanupTestCase() clears it before releasing that object.
        setzeProgrammpfade(pw(), kalvero::test::homeDir());
        m_gf = std::make_unique<TGF>(pw().programmpfad);
        GF = m_gf.get();
        m_fenster = std::make_unique<TScanToPDF>([this] { return m_archiv; });
        // The device list may arrive after the constructor has returned. Waiting only while it is
        // empty avoids waiting for a signal that was already sent.
        if (m_fenster->scannerauswahl()->count() == 0) {
            QSignalSpy gefunden(m_fenster.get(), &TScanToPDF::scannerGefunden);
            QVERIFY(gefunden.wait(30000));
        }
        const int testgeraetIndex = m_fenster->scannerauswahl()->findData(u"test:0"_s);
        QVERIFY(testgeraetIndex >= 0);
        m_fenster->scannerauswahl()->setCurrentIndex(testgeraetIndex);
        m_fenster->setScannereinstellungen(u"test:0"_s,
            { { u"mode"_s, u"Color"_s }, { u"resolution"_s, 50.0 }, { u"test-picture"_s, u"Color pattern"_s } });
    }

    void init()
    {
        // With no as the default answer, a scan without queued answers stops after its first page.
        // Page bitmaps are not reset here, so a test that depends on the exact set of pages clears
        // them itself.
        m_meldungen.clear();
        m_meldungen.setDefaultAnswer(false);
        m_fenster->dateiname()->clear();
        m_archiv = kalvero::test::freshDir(u"archiv/4711"_s);
    }

    void cleanupTestCase()
    {
        m_fenster.reset();
        GF = nullptr;
        m_gf.reset();
        m_sink.reset();
    }

    void dreiSeitenWerdenZurErstenFreienNummer()
    {
        // Two taken numbers make 10000002 the first free one. Yes, yes, no then gives three pages,
        // because the question follows each page and the no ends the run.
        dateiAnlegen(m_archiv + u"/10000000.pdf"_s);
        dateiAnlegen(m_archiv + u"/10000001.pdf"_s);
        m_meldungen.answerNext(true);
        m_meldungen.answerNext(true);
        m_meldungen.answerNext(false);
        QVERIFY(scannen());

        QCOMPARE(fragen(), 3);
        for (int seite = 1; seite <= 3; ++seite) {
            QVERIFY(QFileInfo::exists(m_fenster->seiten().bmp(seite)));
            QVERIFY(QFileInfo::exists(m_fenster->seiten().jpg(seite)));
            QVERIFY(m_fenster->seitenknopf(seite)->isEnabled());
        }
        QVERIFY(!QFileInfo::exists(m_fenster->seiten().bmp(4)));
        QVERIFY(!m_fenster->seitenknopf(4)->isEnabled());
        QCOMPARE(m_fenster->letzteDatei(), m_archiv + u"/10000002.pdf"_s);
        QCOMPARE(pdfSeitenzahl(m_fenster->letzteDatei()), 3);
        QCOMPARE(dateiinhalt(m_archiv + u"/10000000.pdf"_s), QByteArray("alt"));
        QVERIFY(m_meldungen.texts().contains(u"Datei wurde erstellt"_s));

        // A new start discards the old pages' bitmaps at once; their JPEG files stay.
        QSignalSpy ende(m_fenster.get(), &TScanToPDF::scanBeendet);
        m_fenster->ScanStarten();
        // These checks stand before wait(), so they see the state that ScanStarten() leaves when
        // it returns.
        QVERIFY(!m_fenster->seitenknopf(2)->isEnabled());
        QVERIFY(!QFileInfo::exists(m_fenster->seiten().bmp(2)));
        QVERIFY(QFileInfo::exists(m_fenster->seiten().jpg(2)));
        QVERIFY(ende.wait(60000));
        // The first run took 10000002, so this one gets 10000003. The queued answers are used up,
        // and the default no ends the run after one page.
        QCOMPARE(m_fenster->letzteDatei(), m_archiv + u"/10000003.pdf"_s);
        QCOMPARE(pdfSeitenzahl(m_fenster->letzteDatei()), 1);
    }

    void dieZehnteSeiteWirdOhneFrageAbgelegt()
    {
        // Ten pages need only nine questions: pages 1 to 9 are each followed by a yes, and the
        // tenth ends the run without asking.
        m_meldungen.setDefaultAnswer(true);
        QVERIFY(scannen());
        QCOMPARE(m_fenster->seitenzahl(), 10);
        QCOMPARE(fragen(), 9);
        QCOMPARE(pdfSeitenzahl(m_archiv + u"/10000000.pdf"_s), 10);
    }

    void ohneKontaktWirdNichtsGescanntUndNichtsAbgelegt()
    {
        m_fenster->seiten().speichern(1, musterbild());
        m_archiv.clear();
        m_fenster->ScanStarten();
        QVERIFY(QFileInfo::exists(m_fenster->seiten().bmp(1))); // nothing was discarded
        m_fenster->PDFExportieren();
        m_fenster->SeiteZeigen(1);
        m_fenster->JPGSpeichern();
        QCOMPARE(m_fenster->letzteDatei(), QString());
        QCOMPARE(m_meldungen.entries().size(), 3);
        for (const auto &eintrag : m_meldungen.entries()) {
            QCOMPARE(eintrag.kind, MessageSink::Kind::Warning);
            QVERIFY(eintrag.text.contains(u"Kontakt"_s));
        }
    }

    void einGetippterNameBleibtImOrdner_data()
    {
        QTest::addColumn<QString>("eingabe");
        QTest::addColumn<QString>("datei");
        // Only the last part of a typed path counts, and .pdf is not added twice:
        // ..\..\x\Vertrag.pdf gives Vertrag.pdf. When nothing is left, as with ../, the automatic
        // number is used.
        QTest::newRow("plain name") << u"Vertrag Mueller"_s << u"Vertrag Mueller.pdf"_s;
        QTest::newRow("up one folder") << u"../Vertrag Mueller"_s << u"Vertrag Mueller.pdf"_s;
        QTest::newRow("backslashes and extension") << u"..\\..\\x\\Vertrag.pdf"_s << u"Vertrag.pdf"_s;
        QTest::newRow("absolute path") << u"/tmp/Police"_s << u"Police.pdf"_s;
        QTest::newRow("nothing left: next number") << u"../"_s << u"10000000.pdf"_s;
    }
    void einGetippterNameBleibtImOrdner()
    {
        QFETCH(QString, eingabe);
        QFETCH(QString, datei);
        // Pages of earlier tests would otherwise land in this PDF too, and the page count of 1
        // below would fail.
        m_fenster->seiten().bitmapsLoeschen();
        m_fenster->seiten().speichern(1, musterbild());
        m_fenster->dateiname()->setText(eingabe);
        m_fenster->PDFExportieren();
        QCOMPARE(m_fenster->letzteDatei(), m_archiv + u'/' + datei);
        // Listing both the archive folder and its parent reveals a file written one level too high
        // as well as a second file beside the right one.
        QCOMPARE(QDir(m_archiv).entryList(QDir::Files), QStringList { datei });
        QCOMPARE(QDir(m_archiv + u"/.."_s).entryList(QDir::Files), QStringList());
        QCOMPARE(pdfSeitenzahl(m_fenster->letzteDatei()), 1);
    }

    void einVorhandenesDokumentWirdNurNachFrageErsetzt_data()
    {
        QTest::addColumn<QString>("endung");
        QTest::addColumn<bool>("ersetzen");
        QTest::newRow("pdf kept") << u".pdf"_s << false;
        QTest::newRow("pdf replaced") << u".pdf"_s << true;
        QTest::newRow("jpg kept") << u".jpg"_s << false;
        QTest::newRow("jpg replaced") << u".jpg"_s << true;
    }
    void einVorhandenesDokumentWirdNurNachFrageErsetzt()
    {
        QFETCH(QString, endung);
        QFETCH(bool, ersetzen);
        m_fenster->seiten().speichern(1, musterbild());
        m_fenster->SeiteZeigen(1);
        const QString ziel = m_archiv + u"/Vertrag Mueller"_s + endung;
        dateiAnlegen(ziel);
        m_fenster->dateiname()->setText(u"Vertrag Mueller"_s);
        m_meldungen.answerNext(ersetzen);
        if (endung == u".pdf"_s)
            m_fenster->PDFExportieren();
        else
            m_fenster->JPGSpeichern();
        QCOMPARE(m_meldungen.entries().first().question, true);
        // The marker must survive exactly when the answer was no. In that case letzteDatei() has
        // to be empty, even if an earlier row filed a document through the same window.
        QCOMPARE(dateiinhalt(ziel) == "alt", !ersetzen);
        QCOMPARE(m_fenster->letzteDatei(), ersetzen ? ziel : QString());
        if (ersetzen && endung == u".jpg"_s)
            QCOMPARE(QImage(ziel).size(), musterbild().size());
        QCOMPARE(QDir(m_archiv).entryList(QDir::Files).size(), 1); // no leftover part file
    }

    void spiegelnTauschtDieBildpunkte_data()
    {
        QTest::addColumn<bool>("horizontal");
        QTest::newRow("horizontal: left and right") << true;
        QTest::newRow("vertikal: top and bottom") << false;
    }
    void spiegelnTauschtDieBildpunkte()
    {
        QFETCH(bool, horizontal);
        const QImage vorher = musterbild();
        m_fenster->seiten().speichern(2, vorher);
        const QByteArray jpg = dateiinhalt(m_fenster->seiten().jpg(2));
        m_fenster->SeiteZeigen(2);
        m_fenster->Spiegeln(horizontal);
        const QImage nachher = QImage(m_fenster->seiten().bmp(2)).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(nachher.size(), vorher.size());
        for (int y = 0; y < vorher.height(); ++y) {
            for (int x = 0; x < vorher.width(); ++x) {
                // Works out which old pixel must now be at (x, y). Horizontally x = 0 reads column
                // 5 - 1 - 0 = 4 of the same row; vertically y = 0 reads row 3 - 1 - 0 = 2 of the
                // same column.
                const int qx = horizontal ? vorher.width() - 1 - x : x;
                const int qy = horizontal ? y : vorher.height() - 1 - y;
                QCOMPARE(nachher.pixel(x, y), vorher.pixel(qx, qy));
            }
        }
        QCOMPARE(dateiinhalt(m_fenster->seiten().jpg(2)), jpg); // the JPEG stays as scanned
    }

    void eineFehlendeSeiteWirdGemeldet()
    {
        // The run with ten pages also stored page 7, so its bitmap has to go before the page can
        // count as missing.
        m_fenster->seiten().bitmapsLoeschen();
        m_fenster->SeiteZeigen(7);
        QCOMPARE(m_fenster->findChild<QLabel *>(u"Image1"_s)->text(), u"Datei nicht vorhanden / File not found"_s);
    }

    void derLeseschrittLiefertJedesBildformat_data()
    {
        QTest::addColumn<QVariantMap>("einstellungen");
        QTest::addColumn<QImage::Format>("format");
        const QVariantMap grund { { u"resolution"_s, 25.0 }, { u"test-picture"_s, u"Color pattern"_s } };
        // Lays the row's values over the common ones; where both have a key, the row's value wins.
        const auto mit = [&](const QVariantMap &mehr) {
            QVariantMap werte = grund;
            werte.insert(mehr);
            return werte;
        };
        QTest::newRow("grey, 8 bit") << mit({ { u"mode"_s, u"Gray"_s }, { u"depth"_s, 8 } }) << QImage::Format_Grayscale8;
        QTest::newRow("line art, 1 bit") << mit({ { u"mode"_s, u"Gray"_s }, { u"depth"_s, 1 } })
                                         << QImage::Format_Grayscale8;
        QTest::newRow("colour, 8 bit") << mit({ { u"mode"_s, u"Color"_s }, { u"depth"_s, 8 } }) << QImage::Format_RGB888;
        QTest::newRow("colour, 16 bit") << mit({ { u"mode"_s, u"Color"_s }, { u"depth"_s, 16 } })
                                        << QImage::Format_RGB888;
        QTest::newRow("colour, three passes")
            << mit({ { u"mode"_s, u"Color"_s }, { u"depth"_s, 8 }, { u"three-pass"_s, true } }) << QImage::Format_RGB888;
        QTest::newRow("hand scanner, height unknown")
            << mit({ { u"mode"_s, u"Gray"_s }, { u"hand-scanner"_s, true } }) << QImage::Format_Grayscale8;
    }
    void derLeseschrittLiefertJedesBildformat()
    {
        QFETCH(QVariantMap, einstellungen);
        QFETCH(QImage::Format, format);
        const QImage bild = kalvero::scan::scanPage(u"test:0"_s, einstellungen);
        QCOMPARE(bild.format(), format);
        QVERIFY(bild.width() > 20 && bild.height() > 20);
        // Qt keeps the resolution in dots per metre: 25 / 0.0254 = 984.25, rounded to 984.
        QCOMPARE(bild.dotsPerMeterX(), qRound(25 / 0.0254));
        // Rows without a depth give an invalid variant, which does not equal 1, so they skip the
        // loop. Line art must consist of pure black and white although it arrives as 8-bit grey.
        if (einstellungen.value(u"depth"_s) == 1) {
            for (int x = 0; x < bild.width(); ++x)
                QVERIFY(qGray(bild.pixel(x, 0)) == 0 || qGray(bild.pixel(x, 0)) == 255);
        }
    }

    void derOptionendialogSetztNurGeaenderteWerte()
    {
        const QList<kalvero::scan::ScanOption> optionen = kalvero::scan::options(u"test:0"_s);
        // The dialog starts from one explicit value. werte() must first return that alone, without
        // the device's defaults, and then gain just the mode that was changed.
        const QVariantMap vorher { { u"depth"_s, 8 } };
        TScanOptionen dialog(u"test:0"_s, optionen, vorher);
        auto *modus = qobject_cast<QComboBox *>(dialog.steuerelement(u"mode"_s));
        QVERIFY(modus);
        QVERIFY(qobject_cast<QCheckBox *>(dialog.steuerelement(u"hand-scanner"_s)));
        QVERIFY(qobject_cast<QDoubleSpinBox *>(dialog.steuerelement(u"resolution"_s)));
        QCOMPARE(dialog.werte(), vorher);
        modus->setCurrentIndex(modus->findData(u"Color"_s));
        QCOMPARE(dialog.werte(), (QVariantMap { { u"depth"_s, 8 }, { u"mode"_s, u"Color"_s } }));
    }

    void ersteFreieNummer_data()
    {
        QTest::addColumn<QStringList>("vorhanden");
        QTest::addColumn<QString>("frei");
        QTest::newRow("empty folder") << QStringList() << u"10000000.pdf"_s;
        QTest::newRow("two taken") << QStringList { u"10000000.pdf"_s, u"10000001.pdf"_s } << u"10000002.pdf"_s;
        // The search takes the lowest free number, not the highest plus 1: with 10000000 and
        // 10000002 taken it gives 10000001.
        QTest::newRow("a gap is filled") << QStringList { u"10000000.pdf"_s, u"10000002.pdf"_s } << u"10000001.pdf"_s;
        QTest::newRow("other extension does not count") << QStringList { u"10000000.jpg"_s } << u"10000000.pdf"_s;
    }
    void ersteFreieNummer()
    {
        QFETCH(QStringList, vorhanden);
        QFETCH(QString, frei);
        for (const QString &datei : vorhanden)
            dateiAnlegen(m_archiv + u'/' + datei);
        // The leading :: is needed because the test slot of the same name hides the free function
        // inside this class.
        QCOMPARE(::ersteFreieNummer(m_archiv, u".pdf"_s), frei);
    }
};

QTEST_MAIN(TestScanToPDF)
#include "tst_scantopdf.moc"
