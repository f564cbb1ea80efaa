/*
 * Shows the updater's window and enters the event loop, from which the update runs.
 */
#include "updater/updaterfenster.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KalveroUpdater"));
    TUpdaterFenster fenster(installierteUpdaterumgebung());
    fenster.show();
    return app.exec();
}
