#pragma once

#include "bench/stillemeldungen.h"
#include "benchdb.h"
#include "core/common/messagesink.h"
#include "core/common/programmwerte.h"
#include "dbadmin/schemacatalogue.h"
#include "platform/app/clock.h"

#include <QApplication>
#include <QDateTime>
#include <QTemporaryDir>

namespace kalvero::bench {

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
