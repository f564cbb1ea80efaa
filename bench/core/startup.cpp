// Time from process start to the end of the start-up sequence of the main
// program, on a new program folder (first start: settings file and main
// database are created) and on the same folder again (an ordinary start).
// Usage: bench_startup [runs]   (KALVERO_HOME is set to a temporary folder)

#include "core/mainwindow/form1.h"
#include "core/common/messagesink.h"
#include "core/start/programmobjekte.h"
#include "core/common/programmwerte.h"
#include "core/start/seams.h"
#include "core/start/startverdrahtung.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

namespace {

qint64 einLauf(const QString &ordner, QElapsedTimer &uhr)
{
    qputenv("KALVERO_HOME", ordner.toUtf8());
    pw() = Programmwerte{};
    seams() = StartSeams{};
    RecordingMessageSink meldungen;
    meldungen.setDefaultAnswer(false);
    ScopedMessageSink aktiv(meldungen);
    verdrahteStart();
    Programmobjekte objekte;
    Form1->FormShow();
    Form1->Timer1Timer();
    const qint64 dauer = uhr.elapsed();
    if (!Form1->verbunden())
        qFatal("start-up did not connect: %s", qPrintable(meldungen.texts().join(u'\n')));
    Form1->FormCloseQuery();
    return dauer;
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer uhr;
    uhr.start();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int laeufe = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QTextStream aus(stdout);

    QList<qint64> erste;
    QList<qint64> weitere;
    for (int i = 0; i < laeufe; ++i) {
        QTemporaryDir ordner;
        const QString pfad = ordner.path() + QLatin1Char('/');
        erste.append(einLauf(pfad, uhr));
        uhr.restart();
        weitere.append(einLauf(pfad, uhr));
        uhr.restart();
    }
    std::sort(erste.begin(), erste.end());
    std::sort(weitere.begin(), weitere.end());
    aus << "first start (new folder, new database): median " << erste.at(erste.size() / 2) << " ms\n";
    aus << "later start (same folder):              median " << weitere.at(weitere.size() / 2) << " ms\n";
    return 0;
}
