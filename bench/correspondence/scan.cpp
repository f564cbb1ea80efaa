// A 10-page scan from SANE's test device to a PDF in a contact's archive folder, through the
// scan window as the user runs it: "Scan starten", "Ja" nine times (the tenth page exports
// without a question), the PDF made by the report layer and copied into the folder.
// Usage: bench_scan [dpi] [runs]. The scanner is SANE's "test" backend (colour pattern, its
// largest area of 200 x 200 mm); no database is involved.
#include "core/common/gf.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "correspondence/scan/scanoptionen.h"
#include "correspondence/scan/scantopdf.h"
#include "messung.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Every question ("Wollen Sie eine weitere Seite scannen") is answered yes; messages are dropped.
class ImmerJa : public MessageSink
{
public:
    void show(Kind, const QString &) override
    { }
    bool ask(const QString &) override
    {
        return true;
    }
};

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir sane;
    QFile konfiguration(sane.filePath(u"dll.conf"_s));
    if (!konfiguration.open(QIODevice::WriteOnly) || konfiguration.write("test\n") < 0)
        return 1;
    konfiguration.close();
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(sane.path()));
    QApplication app(argc, argv);
    const double dpi = argc > 1 ? QString::fromLocal8Bit(argv[1]).toDouble() : 150;
    const int laeufe = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 5;

    QTemporaryDir programmordner;
    setzeProgrammpfade(pw(), programmordner.path() + u'/');
    TGF gf(pw().programmpfad);
    GF = &gf;
    ImmerJa ja;
    ScopedMessageSink sink(ja);
    const QString archiv = programmordner.filePath(u"Archiv/4711"_s);
    QDir().mkpath(archiv);

    TScanToPDF fenster([&] { return archiv; });
    fenster.show();
    if (fenster.scannerauswahl()->count() == 0) {
        QSignalSpy gefunden(&fenster, &TScanToPDF::scannerGefunden);
        gefunden.wait(30000);
    }
    const int index = fenster.scannerauswahl()->findData(u"test:0"_s);
    if (index < 0) {
        std::fprintf(stderr, "SANE's test device is missing\n");
        return 1;
    }
    fenster.scannerauswahl()->setCurrentIndex(index);
    fenster.setScannereinstellungen(u"test:0"_s,
        { { u"mode"_s, u"Color"_s }, { u"resolution"_s, dpi }, { u"test-picture"_s, u"Color pattern"_s },
            { u"br-x"_s, 200.0 }, { u"br-y"_s, 200.0 } });

    const QString bilder = qEnvironmentVariable("KALVERO_BILDER");
    if (!bilder.isEmpty()) {
        fenster.grab().save(bilder + u"/ScanToPDF-leer.png"_s);
        TScanOptionen optionen(fenster.scannerauswahl()->currentText(), kalvero::scan::options(u"test:0"_s), {});
        optionen.show();
        QCoreApplication::processEvents();
        optionen.grab().save(bilder + u"/ScanOptionen.png"_s);
    }

    QList<double> wand, prozessor;
    for (int lauf = 0; lauf < laeufe; ++lauf) {
        QSignalSpy ende(&fenster, &TScanToPDF::scanBeendet);
        QElapsedTimer uhr;
        uhr.start();
        const double vorher = kalvero::bench::prozessorzeit();
        fenster.ScanStarten();
        if (!ende.wait(120000) || fenster.letzteDatei().isEmpty()) {
            std::fprintf(stderr, "scan run %d did not finish\n", lauf + 1);
            return 1;
        }
        wand << kalvero::bench::millisekunden(uhr);
        prozessor << kalvero::bench::prozessorzeit() - vorher;
        if (lauf == 0) {
            std::printf("pages: %d, PDF %s: %lld bytes\n", fenster.seitenzahl(),
                qPrintable(QFileInfo(fenster.letzteDatei()).fileName()), QFileInfo(fenster.letzteDatei()).size());
            if (!bilder.isEmpty())
                fenster.grab().save(bilder + u"/ScanToPDF.png"_s);
        }
    }
    std::printf("10 pages at %.0f dpi to PDF: median %.0f ms wall, %.0f ms processor (main thread) over %d runs\n",
        dpi, kalvero::bench::median(wand), kalvero::bench::median(prozessor), laeufe);
    GF = nullptr;
    return 0;
}
