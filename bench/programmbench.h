#pragma once

#include "bench/stillemeldungen.h"
#include "benchdb.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "dbadmin/schemacatalogue.h"
#include "messung.h"
#include "platform/app/clock.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <memory>

namespace kalvero::bench {

// Opens a new window of the kind laeufe times as the user's command does (created and shown,
// its show handler run) and returns the median wall time in ms; the processor time of each run
// goes to prozessor. KALVERO_BILDER names a folder for a picture of the first run's window.
template <typename Fenster> double fensterOeffnen(int laeufe, QList<double> &prozessor)
{
    QList<double> wand;
    for (int lauf = 0; lauf < laeufe; ++lauf) {
        QElapsedTimer uhr;
        uhr.start();
        const double vorher = prozessorzeit();
        auto fenster = std::make_unique<Fenster>();
        fenster->show();
        QCoreApplication::processEvents();
        wand << millisekunden(uhr);
        prozessor << prozessorzeit() - vorher;
        if (const QString ordner = qEnvironmentVariable("KALVERO_BILDER"); !ordner.isEmpty() && lauf == 0)
            fenster->grab().save(ordner + u'/' + fenster->objectName() + QStringLiteral(".png"));
        fenster->close();
    }
    return median(wand);
}

// The run of a benchmark of the program's windows: offscreen unless a platform is set, in a
// program folder of its own, messages dropped, the main layout as schema, the clock fixed at
// uhr when given, then messen on both engines (`bench_x [rows] [runs]`).
inline int programmBenchmark(int argc, char **argv, int zeilen,
    const std::function<void(db::Dialect, const QString &engine, int zeilen, int laeufe)> &messen,
    const QDateTime &uhr = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir programmordner;
    setzeProgrammpfade(pw(), programmordner.path() + u'/');
    StilleMeldungen still;
    ScopedMessageSink sink(still);
    db::setSchemaProvider(&schema::mainCatalogue());
    if (uhr.isValid())
        Clock::setFixed(uhr);
    aufBeidenMaschinen(argc, argv, zeilen, messen);
    return 0;
}

} // namespace kalvero::bench
