/*
 * Sets up the Qt application, makes sure that only one instance runs, creates the program's
 * objects and enters the event loop. The order of the local variables matters: they are destroyed
 * in reverse, so the objects with their windows go before the guard and the application.
 */
#include "core/start/programmstart.h"

#include "core/common/fehlergrenze.h"
#include "core/common/messagesink.h"
#include "core/mainwindow/form1.h"
#include "core/start/programmobjekte.h"
#include "core/start/startverdrahtung.h"
#include "platform/app/runonceguard.h"
#include "platform/version.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

void deutscheStandardtexte(QApplication &app)
{
    // Qt keeps only a pointer to an installed translator, so it must outlive this function; app
    // owns and frees it.
    auto *uebersetzung = new QTranslator(&app);
    if (uebersetzung->load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(uebersetzung);
}

} // namespace

int programmstart(int argc, char **argv)
{
    Anwendung app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kalvero50"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kalvero"));
    QApplication::setApplicationVersion(kalvero::productVersion());
    QApplication::setFont(QFont(QStringLiteral("Arial"), 9));
    deutscheStandardtexte(app);

    kalvero::RunOnceGuard einmalig(QStringLiteral("Kalvero50"));
    // Asked before the objects are created, so a second instance ends without building a main
    // window.
    if (!einmalig.tryAcquire()) {
        meldungen().information(QStringLiteral("Das Programm wird bereits ausgeführt."));
        return 0;
    }

    Programmobjekte objekte;
    // Form1 is the context of the connection, which therefore ends with the window.
    QObject::connect(&einmalig, &kalvero::RunOnceGuard::raiseRequested, Form1, [] {
        Form1->showNormal();
        Form1->raise();
        Form1->activateWindow();
    });
    verdrahteStart();
    Form1->show();
    return app.exec();
}
