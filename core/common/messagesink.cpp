/*
 * Routes messages and questions to one replaceable sink. meldungen() reads the installed pointer
 * on each call, so setzeMeldungen takes effect at the next lookup. The widget sink waits for the
 * user, while the recording sink answers at once.
 */
#include "core/common/messagesink.h"

#include "platform/db/errors.h"

#include <QApplication>
#include <QMessageBox>

namespace {

// Null selects the message boxes; an installed sink must stay alive until it is replaced.
MessageSink *installierteMeldungen = nullptr;

QWidget *aktivesFenster()
{
    return QApplication::activeWindow();
}

} // namespace

MessageSink &meldungen()
{
    static WidgetMessageSink widgetSink;
    return installierteMeldungen ? *installierteMeldungen : widgetSink;
}

void setzeMeldungen(MessageSink *sink)
{
    installierteMeldungen = sink;
}

void WidgetMessageSink::show(Kind kind, const QString &text)
{
    const QString titel = QApplication::applicationDisplayName();
    switch (kind) {
    case Kind::Information:
        QMessageBox::information(aktivesFenster(), titel, text);
        break;
    case Kind::Warning:
        QMessageBox::warning(aktivesFenster(), titel, text);
        break;
    case Kind::Error:
        QMessageBox::critical(aktivesFenster(), titel, text);
        break;
    }
}

bool WidgetMessageSink::ask(const QString &text)
{
    // Only Yes gives true; closing the box counts as No.
    return QMessageBox::question(aktivesFenster(), QApplication::applicationDisplayName(), text,
               QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

void RecordingMessageSink::show(Kind kind, const QString &text)
{
    m_entries.append({ kind, text, false });
}

bool RecordingMessageSink::ask(const QString &text)
{
    // Questions share the list with messages, so texts() and contains() find them as well.
    m_entries.append({ Kind::Information, text, true });
    // Scripted answers are used up in order: after one answerNext(true) with the default false,
    // two questions get true, then false.
    return m_answers.isEmpty() ? m_defaultAnswer : m_answers.takeFirst();
}

QStringList RecordingMessageSink::texts() const
{
    QStringList result;
    for (const Entry &entry : m_entries)
        result.append(entry.text);
    return result;
}

bool RecordingMessageSink::contains(const QString &textPart) const
{
    for (const Entry &entry : m_entries) {
        if (entry.text.contains(textPart))
            return true;
    }
    return false;
}

QString fehlertext(const std::exception &fehler)
{
    return kalvero::db::userMessage(fehler);
}
