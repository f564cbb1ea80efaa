/*
 * Creates the QApplication before the main window, since Qt allows no widget without it, and
 * returns the exit code of the event loop.
 */
#include "core/programmstart.h"

#include "platform/version.h"

#include <QApplication>
#include <QMainWindow>

int programmstart(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kalvero50"));
    app.setApplicationVersion(kalvero::productVersion());
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kalvero ") + kalvero::productVersion());
    window.show();
    return app.exec();
}
