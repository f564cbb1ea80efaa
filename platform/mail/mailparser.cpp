/*
 * Turns the raw bytes of a mail into a ParsedMail. parseMail() reads the header fields, then walks
 * the MIME tree down to its leaves, where describe() fills in type, charset, names and the
 * attachment flag and decoded() undoes the transfer encoding. The content of a part stays in its
 * own charset until ParsedPart::text() converts it, and html(), plain() and attachmentNames()
 * choose among the parts by the attachment flag. Damaged mail does not end in an exception from
 * parsing: what was read up to the damage is kept.
 */
#include "platform/mail/mailparser.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <mutex>
#include <sstream>
#include <vmime/contentDispositionField.hpp>
#include <vmime/contentTypeField.hpp>
#include <vmime/platforms/posix/posixHandler.hpp>
#include <vmime/vmime.hpp>

namespace kalvero::mail {

namespace {

void platformOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { vmime::platform::setHandler<vmime::platforms::posix::posixHandler>(); });
}

// Gives a text for any input instead of failing. A missing charset counts as us-ascii, and
// us-ascii is read as Latin-1, so a stray byte FC still shows as "ü"; a charset the library cannot
// convert ends the same way. Names are compared in lower case, the form describe() stores.
QString fromCharset(const std::string &bytes, const QString &charset)
{
    if (bytes.empty())
        return {};
    const QString name = charset.isEmpty() ? QStringLiteral("us-ascii") : charset;
    if (name == QLatin1String("utf-8") || name == QLatin1String("utf8"))
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    if (name == QLatin1String("us-ascii") || name == QLatin1String("iso-8859-1"))
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    try {
        std::string utf8;
        vmime::charset::convert(bytes, utf8, vmime::charset(name.toStdString()),
            vmime::charset(vmime::charsets::UTF_8));
        return QString::fromStdString(utf8);
    } catch (const std::exception &) {
        return QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
    }
}

QString headerText(const vmime::text &text)
{
    return QString::fromStdString(text.getConvertedText(vmime::charset(vmime::charsets::UTF_8)));
}

QString lower(const std::string &text)
{
    return QString::fromStdString(text).toLower();
}

// Address first, name second; the std::tie in parseMail() and addressesOf() rely on this order.
std::pair<QString, QString> mailboxPair(const vmime::mailbox &box)
{
    return { QString::fromStdString(box.getEmail().toString()).trimmed(), headerText(box.getName()).trimmed() };
}

QList<std::pair<QString, QString>> mailboxes(const vmime::addressList &list)
{
    QList<std::pair<QString, QString>> result;
    // toMailboxList() also unfolds address groups, so their members appear as ordinary mailboxes.
    const auto boxes = list.toMailboxList();
    for (size_t i = 0; i < boxes->getMailboxCount(); ++i)
        result.append(mailboxPair(*boxes->getMailboxAt(i)));
    return result;
}

QStringList addressesOf(const QList<std::pair<QString, QString>> &boxes)
{
    QStringList addresses;
    for (const auto &box : boxes)
        addresses << box.first;
    return addresses;
}

// An absent field gives a null pointer, which lets callers fetch and test a field within one if.
template<typename Value>
vmime::shared_ptr<const Value> fieldValue(const vmime::header &header, const char *name)
{
    if (!header.hasField(name))
        return {};
    return header.findField(name)->getValue<Value>();
}

// Writes the parsed value out as text again, whatever its type. simplified() then removes the line
// folds of a long field.
QString plainHeader(const vmime::header &header, const char *name)
{
    if (!header.hasField(name))
        return {};
    const auto value = header.findField(name)->getValue();
    return value ? QString::fromStdString(value->generate()).simplified() : QString();
}

// X-Priority wins, and its first character is enough: "1 (Highest)" gives 1. Otherwise Importance
// and Priority are searched together, so "Importance: High" gives 2 and "low" gives 4; with no
// usable field the result is 3.
int priorityOf(const vmime::header &header)
{
    const QString xPriority = plainHeader(header, "X-Priority");
    if (!xPriority.isEmpty() && xPriority.at(0) >= u'1' && xPriority.at(0) <= u'5')
        return xPriority.at(0).digitValue();
    const QString importance = (plainHeader(header, "Importance") + plainHeader(header, "Priority")).toLower();
    if (importance.contains(QLatin1String("high")) || importance.contains(QLatin1String("urgent")))
        return 2;
    if (importance.contains(QLatin1String("low")))
        return 4;
    return 3;
}

QDateTime localDate(const vmime::datetime &date)
{
    // The zone comes in minutes and QTimeZone wants seconds: +0200 is 120 and becomes 7200. An
    // impossible date or time gives a null QDateTime.
    const QDateTime stamp(QDate(date.getYear(), date.getMonth(), date.getDay()),
        QTime(date.getHour(), date.getMinute(), date.getSecond()),
        QTimeZone(date.getZone() * 60));
    if (!stamp.isValid())
        return {};
    const QDateTime local = stamp.toLocalTime();
    return QDateTime(local.date(), QTime(local.time().hour(), local.time().minute(), local.time().second()));
}

// Used for a leaf part and for the header of the whole mail alike. Fields the header lacks leave
// the part's members as they were, so pass a fresh ParsedPart.
void describe(const vmime::header &header, ParsedPart &part)
{
    if (const auto type = fieldValue<vmime::mediaType>(header, vmime::fields::CONTENT_TYPE)) {
        part.contentType = lower(type->generate());
        auto field = vmime::dynamicCast<const vmime::contentTypeField>(header.findField(vmime::fields::CONTENT_TYPE));
        // A charset that cannot be read leaves part.charset empty, which fromCharset() treats as
        // us-ascii; the rest of the description goes on.
        try {
            if (field->hasCharset())
                part.charset = lower(field->getCharset().getName());
        } catch (const std::exception &) {
        }
        if (auto name = field->findParameter("name"))
            part.fileName = QString::fromStdString(
                name->getValue().getConvertedText(vmime::charset(vmime::charsets::UTF_8)));
    }
    if (header.hasField(vmime::fields::CONTENT_DISPOSITION)) {
        auto field = vmime::dynamicCast<const vmime::contentDispositionField>(
            header.findField(vmime::fields::CONTENT_DISPOSITION));
        if (const auto disposition = field->getValue<vmime::contentDisposition>())
            part.disposition = lower(disposition->getName());
        // Runs after the name parameter of Content-Type was read, so the filename given here wins
        // when a part carries both.
        if (auto name = field->findParameter("filename"))
            part.fileName = QString::fromStdString(
                name->getValue().getConvertedText(vmime::charset(vmime::charsets::UTF_8)));
    }
    if (const auto description = fieldValue<vmime::text>(header, vmime::fields::CONTENT_DESCRIPTION))
        part.description = headerText(*description);
    // Without its angle brackets the ID has the form that cid: links in HTML use.
    if (header.hasField(vmime::fields::CONTENT_ID))
        part.contentId = plainHeader(header, vmime::fields::CONTENT_ID).remove(u'<').remove(u'>');
    // One of three signs is enough: the disposition, a file name, or a type that is not text. An
    // inline image/png without a name is therefore an attachment, as is a text/plain part with a
    // name; a part without a type counts as text.
    part.attachment = part.disposition == QLatin1String("attachment") || !part.fileName.isEmpty()
        || !(part.contentType.isEmpty() || part.contentType.startsWith(QLatin1String("text/")));
}

QByteArray decoded(const vmime::body &body)
{
    std::ostringstream out;
    vmime::utility::outputStreamAdapter adapter(out);
    body.getContents()->extract(adapter);
    return QByteArray::fromStdString(out.str());
}

// Goes depth first, so the parts keep their order in the mail, and containers get no entry. A
// mixed mail of an alternative (plain, html) and a PDF yields plain, html, PDF. Parts are appended
// one by one, so those before a failing one survive the exception.
void collectLeaves(const vmime::body &body, QList<ParsedPart> &parts)
{
    for (size_t i = 0; i < body.getPartCount(); ++i) {
        const auto child = body.getPartAt(i);
        if (child->getBody()->getPartCount() > 0) {
            collectLeaves(*child->getBody(), parts);
            continue;
        }
        ParsedPart part;
        describe(*child->getHeader(), part);
        part.content = decoded(*child->getBody());
        parts.append(part);
    }
}

// "a\r\nb\r\n" gives two lines, as the empty piece after the last break is dropped. Empty text
// gives an empty list, which matters for the line count in parseMail().
QStringList linesOf(const QString &text)
{
    QString unified = text;
    unified.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = unified.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QString ParsedPart::text() const
{
    return fromCharset(content.toStdString(), charset);
}

QString ParsedMail::html() const
{
    for (const ParsedPart &part : parts)
        if (!part.attachment && part.contentType == QLatin1String("text/html"))
            return part.text();
    return {};
}

// A mail that is one plain text has no entry in parts, because parseMail() puts its lines straight
// into bodyText; the fallback covers that case.
QString ParsedMail::plain() const
{
    for (const ParsedPart &part : parts)
        if (!part.attachment && part.contentType == QLatin1String("text/plain"))
            return part.text();
    return bodyText;
}

// Attachments without a file name are left out, so this list can be shorter than the number of
// attachments.
QStringList ParsedMail::attachmentNames() const
{
    QStringList names;
    for (const ParsedPart &part : parts)
        if (part.attachment && !part.fileName.isEmpty())
            names << part.fileName;
    return names;
}

ParsedMail parseMail(const QByteArray &raw)
{
    platformOnce();
    ParsedMail mail;
    vmime::message message;
    try {
        message.parse(raw.toStdString());
    } catch (const std::exception &) {
        return mail;
    }
    const vmime::header &header = *message.getHeader();
    try {
        if (const auto from = fieldValue<vmime::mailbox>(header, vmime::fields::FROM))
            std::tie(mail.fromAddress, mail.fromName) = mailboxPair(*from);
        if (const auto to = fieldValue<vmime::addressList>(header, vmime::fields::TO))
            mail.toMailboxes = mailboxes(*to);
        if (const auto cc = fieldValue<vmime::addressList>(header, vmime::fields::CC))
            mail.ccMailboxes = mailboxes(*cc);
        if (header.hasField(vmime::fields::REPLY_TO)) {
            // The library reads Reply-To as one mailbox; the field may name several.
            const auto field = header.findField(vmime::fields::REPLY_TO);
            // The offsets point into raw, the same bytes that were parsed.
            const std::string text
                = raw.mid(qsizetype(field->getParsedOffset()), qsizetype(field->getParsedLength())).toStdString();
            vmime::addressList list;
            list.parse(text.substr(std::min(text.find(':') + 1, text.size())));
            mail.replyTo = mailboxes(list);
        }
        if (const auto receipt
            = fieldValue<vmime::mailboxList>(header, vmime::fields::DISPOSITION_NOTIFICATION_TO);
            receipt && receipt->getMailboxCount() > 0)
            mail.receiptTo = mailboxPair(*receipt->getMailboxAt(0)).first;
        if (const auto organization = fieldValue<vmime::text>(header, vmime::fields::ORGANIZATION))
            mail.organization = headerText(*organization).trimmed();
        if (const auto subject = fieldValue<vmime::text>(header, vmime::fields::SUBJECT))
            mail.subject = headerText(*subject);
        if (const auto date = fieldValue<vmime::datetime>(header, vmime::fields::DATE))
            mail.date = localDate(*date);
        if (const auto id = fieldValue<vmime::messageId>(header, vmime::fields::MESSAGE_ID))
            mail.messageId = QString::fromStdString(id->getId());
    } catch (const std::exception &) {
        // A damaged header field leaves the fields after it empty.
    }
    mail.to = addressesOf(mail.toMailboxes);
    mail.cc = addressesOf(mail.ccMailboxes);
    // Stands outside the try block above, so a damaged field there does not cost the priority.
    mail.priority = priorityOf(header);

    ParsedPart whole;
    describe(header, whole);
    mail.contentType = whole.contentType;
    mail.contentDisposition = whole.disposition;
    mail.charset = whole.charset;

    QStringList gathered;
    const vmime::body &body = *message.getBody();
    try {
        if (body.getPartCount() > 0) {
            collectLeaves(body, mail.parts);
        } else {
            // The mail is its own single part here. Plain text goes to gathered and adds no part;
            // anything else, such as a lone HTML body, becomes the one entry of parts so that
            // html() can find it.
            whole.content = decoded(body);
            if (mail.contentType.isEmpty() || mail.contentType.contains(QLatin1String("text/plain")))
                gathered = linesOf(whole.text());
            else
                mail.parts.append(whole);
        }
    } catch (const std::exception &) {
        // A body that cannot be decoded keeps the parts read so far.
    }
    for (const ParsedPart &part : mail.parts) {
        if (part.attachment)
            continue;
        // HTML is added only while fewer than three lines are gathered, for mails whose plain part
        // is a mere stub. After a one-line plain part the HTML source follows with its tags; after
        // three lines it is left out.
        if (part.contentType == QLatin1String("text/plain")
            || (part.contentType == QLatin1String("text/html") && gathered.size() < 3))
            gathered += linesOf(part.text());
    }
    mail.bodyText = gathered.join(QLatin1String("\r\n"));
    return mail;
}

// Reduces a name from a mail to a bare file name: "dir\.a:b.txt" becomes ".a:b.txt", then
// ".ab.txt", then "ab.txt". The result can be empty, for ".." for instance, so the caller needs a
// name of its own for that case.
QString plainFileName(const QString &name)
{
    QString plain = name;
    // Both kinds of slash count, whatever system the sender used. With neither, the maximum is -1
    // and mid(0) keeps the whole name.
    const qsizetype slash = std::max(plain.lastIndexOf(u'/'), plain.lastIndexOf(u'\\'));
    plain = plain.mid(slash + 1);
    static const QRegularExpression refused(QStringLiteral("[\\x00-\\x1f\\x7f:*?\"<>|]"));
    plain.remove(refused);
    plain = plain.trimmed();
    while (plain.startsWith(u'.'))
        plain.remove(0, 1);
    return plain.left(200);
}

} // namespace kalvero::mail
