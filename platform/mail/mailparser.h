#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

namespace kalvero::mail {

// One leaf of a message: a text or an attachment, with its content decoded from its
// transfer encoding (base64, quoted-printable) but not from its character set.
struct ParsedPart
{
    QString contentType; // "text/plain", lower case, without parameters
    QString disposition; // "attachment", "inline" or empty
    QString description;
    QString charset; // lower case; empty when the part names none
    QString fileName; // as the message names it; may hold any characters
    QString contentId; // without the angle brackets
    bool attachment = false;
    QByteArray content;

    // The content as text in its character set (Latin-1 when the set is unknown).
    QString text() const;
};

// What the program reads from a received message.
struct ParsedMail
{
    QString fromAddress;
    QString fromName;
    QString organization;
    QStringList to; // addresses only
    QStringList cc;
    QList<std::pair<QString, QString>> toMailboxes; // address, name
    QList<std::pair<QString, QString>> ccMailboxes;
    QList<std::pair<QString, QString>> replyTo; // address, name
    QString receiptTo; // Disposition-Notification-To
    QString subject;
    QDateTime date; // local time, whole seconds; invalid without a date
    QString contentType; // "multipart/mixed"; empty when the message names none
    QString contentDisposition;
    QString charset;
    QString messageId; // without the angle brackets
    int priority = 3; // 1 highest .. 5 lowest
    QList<ParsedPart> parts; // the leaves in order; a single-part message other than plain text is one
    QString bodyText; // the plain text gathered for the mail lists (see gatherText)

    // The first HTML part's text, the first plain part's text (or the body of a plain message).
    QString html() const;
    QString plain() const;
    QStringList attachmentNames() const;
};

// Parses the raw bytes of a message. Never throws: what cannot be read stays empty.
ParsedMail parseMail(const QByteArray &raw);

// The text of a file name reduced to a plain name: no folders, no control characters, no
// characters that a file system refuses, never "." or ".."; empty when nothing remains.
QString plainFileName(const QString &name);

} // namespace kalvero::mail
