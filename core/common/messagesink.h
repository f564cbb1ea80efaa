#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <exception>

class QWidget;

// Where the program's German messages and yes/no questions go. Windows show
// them in message boxes; tests install a recording sink that scripts the answers.
class MessageSink
{
public:
    enum class Kind { Information, Warning, Error };

    virtual ~MessageSink() = default;
    virtual void show(Kind kind, const QString &text) = 0;
    // A question with the buttons "Ja" and "Nein"; true for "Ja".
    virtual bool ask(const QString &text) = 0;

    void information(const QString &text)
    {
        show(Kind::Information, text);
    }
    void warning(const QString &text)
    {
        show(Kind::Warning, text);
    }
    void error(const QString &text)
    {
        show(Kind::Error, text);
    }
};

// The sink in use; a message-box sink unless one was installed.
MessageSink &meldungen();
// Installs a sink (not owned); nullptr restores the message boxes.
void setzeMeldungen(MessageSink *sink);

class WidgetMessageSink : public MessageSink
{
public:
    void show(Kind kind, const QString &text) override;
    bool ask(const QString &text) override;
};

// Records every text and answers questions from a script (then with the default).
class RecordingMessageSink : public MessageSink
{
public:
    struct Entry
    {
        Kind kind;
        QString text;
        bool question;
    };

    void show(Kind kind, const QString &text) override;
    bool ask(const QString &text) override;

    void answerNext(bool answer)
    {
        m_answers.append(answer);
    }
    void setDefaultAnswer(bool answer)
    {
        m_defaultAnswer = answer;
    }
    const QList<Entry> &entries() const
    {
        return m_entries;
    }
    QStringList texts() const;
    bool contains(const QString &textPart) const;
    void clear()
    {
        m_entries.clear();
    }

private:
    QList<Entry> m_entries;
    QList<bool> m_answers;
    bool m_defaultAnswer = false;
};

// Installs a sink for the lifetime of the object (tests).
class ScopedMessageSink
{
public:
    explicit ScopedMessageSink(MessageSink &sink)
    {
        setzeMeldungen(&sink);
    }
    ~ScopedMessageSink()
    {
        setzeMeldungen(nullptr);
    }
    ScopedMessageSink(const ScopedMessageSink &) = delete;
    ScopedMessageSink &operator=(const ScopedMessageSink &) = delete;
};

// The German text of an error for a message box: the message of the program's own errors
// (database, input check, platform), otherwise what the exception says.
QString fehlertext(const std::exception &fehler);
