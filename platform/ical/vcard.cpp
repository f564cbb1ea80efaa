/*
 * Turns a contact into vCard 3.0 text and back, and holds a .vcf file in memory as a list of card
 * texts. Reading joins folded lines, splits each into name, types and value and undoes the
 * escapes; writing escapes text values first and folds the finished line. The book keeps a hash
 * from customer ID to list position beside the texts and parses a card again on lookup. load()
 * discards what the list held, put() changes memory only, and flush() writes the list to disk.
 */
#include "platform/ical/vcard.h"

#include <QFile>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace kalvero::ical {

namespace {

// Keeps a comma or semicolon in a value from passing for a separator: "Meier; Co" becomes "Meier\;
// Co". Carriage returns are dropped, so a CRLF yields one escaped line break.
QString vcardEscape(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == u'\\' || c == u',' || c == u';')
            out += u'\\';
        if (c == u'\n') {
            out += u"\\n"_s;
            continue;
        }
        if (c != u'\r')
            out += c;
    }
    return out;
}

QString vcardUnescape(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar n = value.at(++i);
            out += (n == u'n' || n == u'N') ? QChar(u'\n') : n;
        } else {
            out += c;
        }
    }
    return out;
}

// The components of a structured value (N, ADR), split at unescaped semicolons.
QStringList vcardComponents(const QString &value)
{
    QStringList parts { QString() };
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == u'\\' && i + 1 < value.size()) {
            // The escape pair is copied undecoded, so its semicolon does not split: a\;b;c gives
            // a\;b and c. Only the finished parts are unescaped; doing that first would lose the
            // difference.
            parts.last() += c;
            parts.last() += value.at(++i);
        } else if (c == u';') {
            parts << QString();
        } else {
            parts.last() += c;
        }
    }
    for (QString &part : parts)
        part = vcardUnescape(part);
    return parts;
}

// Folds a content line at 75 octets of UTF-8, never inside a character.
QString vcardFold(const QString &line)
{
    QString out;
    int octets = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        // A character outside the basic plane takes two QChars. Half of it would encode to a wrong
        // octet count, and a fold between them would break it.
        const bool pair = c.isHighSurrogate() && i + 1 < line.size();
        const QString zeichen = pair ? line.mid(i, 2) : QString(c);
        const int laenge = int(zeichen.toUtf8().size());
        if (octets + laenge > 75) {
            out += u"\r\n "_s;
            // The space that marks the continuation counts as its first octet. A line of 83 ASCII
            // characters thus becomes 75, then the space and the remaining 8.
            octets = 1;
        }
        out += zeichen;
        octets += laenge;
        if (pair)
            ++i;
    }
    return out + u"\r\n"_s;
}

QStringList vcardUnfold(const QString &text)
{
    QStringList lines;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Only the first blank or tab is the fold mark; further ones belong to the text.
        if ((line.startsWith(u' ') || line.startsWith(u'\t')) && !lines.isEmpty())
            lines.last() += line.mid(1);
        else if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

struct VcardProperty
{
    QString name; // upper case, without group
    QStringList types; // upper case
    QString value;
};

std::optional<VcardProperty> vcardProperty(const QString &line)
{
    const qsizetype colon = line.indexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    QStringList head = line.left(colon).split(u';');
    VcardProperty p;
    p.name = head.takeFirst().section(u'.', -1).toUpper();
    for (const QString &param : head) {
        const QString upper = param.toUpper();
        // A parameter without TYPE= is taken as a type itself, so TEL;HOME;FAX and
        // TEL;TYPE=HOME,FAX give the same list.
        const QString values = upper.startsWith(u"TYPE="_s) ? upper.mid(5) : upper;
        for (const QString &t : values.split(u','))
            p.types << t.trimmed().remove(u'"');
    }
    p.value = line.mid(colon + 1);
    return p;
}

} // namespace

QString toVCard(const ContactCard &c)
{
    const auto e = vcardEscape;
    QString out = u"BEGIN:VCARD\r\nVERSION:3.0\r\n"_s;
    // One arg() call fills all places at once, so a "%2" inside a name is not replaced. The empty
    // components keep each part at the index fromVCard() reads: 0 last name, 1 first name, 3
    // title.
    out += vcardFold(u"N:%1;%2;;%3;"_s.arg(e(c.lastName), e(c.firstName), e(c.title)));
    out += vcardFold(u"FN:"_s + e(QStringList { c.firstName, c.lastName }.join(u' ').trimmed()));
    out += vcardFold(u"ADR;TYPE=HOME:;;%1;%2;;%3;%4"_s.arg(
        e(c.homeStreet), e(c.homeCity), e(c.homePostalCode), e(c.homeCountry)));
    const QList<std::pair<QString, QString>> phones { { u"HOME,VOICE"_s, c.homePhone },
        { u"WORK,VOICE"_s, c.businessPhone }, { u"CELL"_s, c.mobilePhone }, { u"HOME,FAX"_s, c.homeFax } };
    for (const auto &[type, number] : phones) {
        if (!number.isEmpty())
            out += vcardFold(u"TEL;TYPE=%1:%2"_s.arg(type, e(number)));
    }
    if (!c.email.isEmpty())
        out += vcardFold(u"EMAIL;TYPE=INTERNET:"_s + e(c.email));
    if (c.birthday.isValid())
        out += u"BDAY:"_s + c.birthday.toString(u"yyyy-MM-dd"_s) + u"\r\n"_s;
    out += vcardFold(u"X-CUSTOMERID:"_s + e(c.customerId));
    if (!c.account.isEmpty())
        out += vcardFold(u"X-ACCOUNT:"_s + e(c.account));
    return out + u"END:VCARD\r\n"_s;
}

std::optional<ContactCard> fromVCard(const QString &text)
{
    const QStringList lines = vcardUnfold(text);
    if (lines.isEmpty() || lines.first().compare(u"BEGIN:VCARD"_s, Qt::CaseInsensitive) != 0)
        return std::nullopt;
    ContactCard c;
    for (const QString &line : lines) {
        const std::optional<VcardProperty> p = vcardProperty(line);
        if (!p)
            continue;
        if (p->name == u"N"_s) {
            const QStringList n = vcardComponents(p->value);
            // value() gives an empty string for a component the line does not have, so a short N
            // is no error.
            c.lastName = n.value(0);
            c.firstName = n.value(1);
            c.title = n.value(3);
        } else if (p->name == u"ADR"_s) {
            const QStringList a = vcardComponents(p->value);
            c.homeStreet = a.value(2);
            c.homeCity = a.value(3);
            c.homePostalCode = a.value(5);
            c.homeCountry = a.value(6);
        } else if (p->name == u"TEL"_s) {
            const QString number = vcardUnescape(p->value);
            // The order decides when several types are given: WORK,FAX is a fax number, not the
            // business phone. A number with none of the three types becomes the home phone.
            if (p->types.contains(u"FAX"_s))
                c.homeFax = number;
            else if (p->types.contains(u"CELL"_s))
                c.mobilePhone = number;
            else if (p->types.contains(u"WORK"_s))
                c.businessPhone = number;
            else
                c.homePhone = number;
        } else if (p->name == u"EMAIL"_s) {
            c.email = vcardUnescape(p->value);
        } else if (p->name == u"BDAY"_s) {
            // Taking ten characters drops a time part, as in 1980-05-12T00:00:00. The form
            // 19800512 fails here and is read by the second attempt.
            c.birthday = QDate::fromString(p->value.left(10), u"yyyy-MM-dd"_s);
            if (!c.birthday.isValid())
                c.birthday = QDate::fromString(p->value.left(8), u"yyyyMMdd"_s);
        } else if (p->name == u"X-CUSTOMERID"_s) {
            c.customerId = vcardUnescape(p->value);
        } else if (p->name == u"X-ACCOUNT"_s) {
            c.account = vcardUnescape(p->value);
        }
    }
    return c;
}

VcfAddressBook::VcfAddressBook(QString path)
    : m_path(std::move(path))
{ }

void VcfAddressBook::load()
{
    m_entries.clear();
    m_byCustomerId.clear();
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        throw IcalError(u"Das Adressbuch %1 kann nicht gelesen werden: %2"_s.arg(m_path, file.errorString()));
    const QString text = QString::fromUtf8(file.readAll());
    QString card;
    for (const QString &line : text.split(u'\n')) {
        card += line + u'\n';
        if (line.trimmed().compare(u"END:VCARD"_s, Qt::CaseInsensitive) == 0) {
            kartenEintrag(card);
            card.clear();
        }
    }
    // A last card cut off before its end line gets it: writing the book back must not drop the
    // card, nor run it into the next one.
    if (!card.trimmed().isEmpty())
        kartenEintrag(card.trimmed() + u"\nEND:VCARD\n"_s);
}

void VcfAddressBook::kartenEintrag(const QString &card)
{
    // A card that cannot be parsed gets an empty ID: flush() writes it back, but no lookup finds
    // it.
    const std::optional<ContactCard> c = fromVCard(card);
    eintragen({ c ? c->customerId : QString(), card.trimmed() + u"\r\n"_s });
}

void VcfAddressBook::eintragen(Entry entry)
{
    // The position is the list size before the append. It stays valid because entries are only
    // added or changed in place until load() clears both containers. A second card with the same
    // ID is kept but not indexed.
    if (!entry.customerId.isEmpty() && !m_byCustomerId.contains(entry.customerId))
        m_byCustomerId.insert(entry.customerId, m_entries.size());
    m_entries.append(std::move(entry));
}

int VcfAddressBook::count() const
{
    return int(m_entries.size());
}

std::optional<ContactCard> VcfAddressBook::findByCustomerId(const QString &customerId) const
{
    const auto found = m_byCustomerId.constFind(customerId);
    if (customerId.isEmpty() || found == m_byCustomerId.cend())
        return std::nullopt;
    return fromVCard(m_entries.at(*found).text);
}

void VcfAddressBook::put(const ContactCard &card)
{
    // A card without an ID has no key to be found by, so each call appends another one.
    const auto found = m_byCustomerId.constFind(card.customerId);
    if (!card.customerId.isEmpty() && found != m_byCustomerId.cend())
        m_entries[*found].text = toVCard(card);
    else
        eintragen({ card.customerId, toVCard(card) });
}

void VcfAddressBook::flush()
{
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw IcalError(
            u"Das Adressbuch %1 kann nicht geschrieben werden: %2"_s.arg(m_path, file.errorString()));
    // Each text ends with CRLF, so the cards need no separator. A failed write is remembered by
    // QSaveFile and makes commit() fail.
    for (const Entry &entry : std::as_const(m_entries))
        file.write(entry.text.toUtf8());
    if (!file.commit())
        throw IcalError(
            u"Das Adressbuch %1 kann nicht geschrieben werden: %2"_s.arg(m_path, file.errorString()));
}

} // namespace kalvero::ical
