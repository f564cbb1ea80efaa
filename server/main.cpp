/*
 * Sets up SQLite and the time zone before the application exists, then shows the form and runs
 * Qt's event loop. Standard exceptions from event handlers end in notify(), which logs them
 * through the form and lets the loop go on.
 */
#include "platform/app/clock.h"
#include "platform/app/paths.h"
#include "platform/db/sqlitefold.h"
#include "server/form1.h"

#include <QApplication>

namespace {

// The program's exception handler: an exception that reaches the event loop
// is written to the log instead of being shown.
class ServerApplication : public QApplication
{
public:
    using QApplication::QApplication;

    kalvero::server::TForm1 *form = nullptr;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &error) {
            if (form)
                form->controller().writelogentry(QString::fromUtf8(error.what()));
        }
        return false;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    kalvero::db::disableSqliteMemoryStatistics();
    kalvero::pinLocalTimeZone();
    ServerApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KalveroServer"));
    QApplication::setQuitOnLastWindowClosed(true);
    kalvero::server::TForm1 form(kalvero::programFolder());
    application.form = &form;
    form.show();
    const int result = QApplication::exec();
    // The form is destroyed before the application, being declared after it. Clearing the pointer
    // keeps notify() from logging through a form that is going away.
    application.form = nullptr;
    return result;
}
