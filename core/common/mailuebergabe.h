#pragma once

#include <QString>
#include <QStringList>

// One message handed to the desktop's mail program: it opens the program's
// compose window with recipient, subject, text and at most one attachment; the
// user sends it there.
// The mail program shows the attachment under its file name and sends from the
// account the user chose there.
struct Mailnachricht
{
    QString betreff;
    QString text;
    QString anhang; // path of the attachment; empty for none
    QString anAdresse;
};

// The result codes of the hand-off, numbered as the Windows mail interface
// numbers them, so that users and the support meet the same codes and texts.
namespace mailergebnis {
inline constexpr int erfolgreich = 0;
inline constexpr int keinMailprogramm = 1;
inline constexpr int anhangFehlt = 11;
inline constexpr int anhangNichtLesbar = 12;
} // namespace mailergebnis

// The arguments for xdg-email: the recipient, subject and text travel in one
// mailto: address, so nothing a contact's data holds can be taken as an option.
QStringList mailprogrammArgumente(const Mailnachricht &nachricht);

// Starts the mail program (xdg-email or a stand-in) without waiting for it, so a
// compose window that stays open never blocks the program. Returns a result code.
int mailUebergeben(const Mailnachricht &nachricht, const QString &mailprogramm);

// The message the program shows for a result code: true for the one success,
// false for an error; empty text for codes without a message.
struct Mailergebnistext
{
    QString text;
    bool fehler = false;
};
Mailergebnistext mailErgebnistext(int ergebnis);
