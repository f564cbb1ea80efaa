#include "core/common/fehlergrenze.h"

#include "core/common/messagesink.h"
#include "platform/db/errors.h"

Anwendung::Anwendung(int &argc, char **argv)
    : QApplication(argc, argv)
{ }

bool Anwendung::notify(QObject *empfaenger, QEvent *ereignis)
{
    try {
        return QApplication::notify(empfaenger, ereignis);
    } catch (const kalvero::db::Abort &) {
    } catch (const std::exception &fehler) {
        melden(fehlertext(fehler));
    } catch (...) {
        melden(unbekannterFehlerText());
    }
    return false;
}

void Anwendung::melden(const QString &text)
{
    // Not inside the handler that failed: a message box there would run the event loop in
    // the middle of a paint or a mouse press. An error that repeats with every event (a
    // paint, a timer) is shown once until the user has seen it.
    if (m_wartend.contains(text))
        return;
    m_wartend.append(text);
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            meldungen().error(text);
            m_wartend.removeOne(text);
        },
        Qt::QueuedConnection);
}

QString unbekannterFehlerText()
{
    return QStringLiteral("Ein unerwarteter Fehler ist aufgetreten. Die Aktion wurde abgebrochen.");
}
