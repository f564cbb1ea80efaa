#pragma once

#include <QString>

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

// Through the shared routines' SendMail, with the mail program's window and a
// blank sender, as every mail hand-off of the program.
class SendMailUebergabe : public MailUebergabe
{
public:
    void senden(const Berichtsmail &nachricht) override;
};
