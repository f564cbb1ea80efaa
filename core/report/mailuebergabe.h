#pragma once

#include <QString>
#include <functional>

// One message with the report's PDF for the desktop's mail program; the user
// sends it from the mail program's window.
struct Berichtsmail
{
    QString betreff;
    QString text;
    QString anhangAnzeigename;
    QString anhang; // full path
    QString empfaenger; // address, also shown as the name
};

// Hands a message to the desktop's mail program and reports the result to the user.
class MailUebergabe
{
public:
    virtual ~MailUebergabe() = default;
    virtual void senden(const Berichtsmail &nachricht) = 0;
};

// Into the built-in mail editor when the settings send mail through it; otherwise through
// the shared routines' SendMail, with the mail program's window and a blank sender, as
// every mail hand-off of the program.
class SendMailUebergabe : public MailUebergabe
{
public:
    void senden(const Berichtsmail &nachricht) override;
};

// The built-in mail editor, when the program has one: it takes the message and returns
// true, or returns false when mail goes through the desktop's mail program.
void setzeBerichtsmailEditor(std::function<bool(const Berichtsmail &)> editor);
