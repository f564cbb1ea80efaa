/*
 * Opens the repair window on the program folder and runs the Qt event loop until the application
 * quits.
 */
#include "platform/app/paths.h"
#include "repair/reparaturfenster.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("OstrelREP"));
    QApplication::setApplicationDisplayName(QStringLiteral("OstrelREP"));
    TReparaturfenster fenster(kalvero::programFolder());
    fenster.show();
    return QApplication::exec();
}
