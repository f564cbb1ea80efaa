/*
 * Keeps an ini file as a list of classified lines and serves reads and writes from it. Each read
 * goes through current(), which compares the file's stat data with that of the cached Document and
 * parses again only when they differ; typed reads convert the text readString() finds or fall back
 * to the default. Each change runs in modify(): lock the folder, copy the current Document, edit
 * the copy, replace the file, cache the copy. The mutex guards only the cache, while the folder
 * lock orders writers across objects and processes.
 */
#include "platform/ini/inifile.h"

#include "platform/app/savefile.h"
#include "platform/app/windows1252.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kalvero {

namespace {

// Identity of one state of the file. Every write replaces the file by a rename,
// so a changed file has at least a new inode and change time.
struct Signature
{
    // False stands for a file that is missing or could not be opened. Two missing states compare
    // equal, so the empty Document of a missing file can be cached as well.
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified {};
    timespec changed {};

    static Signature of(const struct stat &st)
    {
        return { true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim };
    }

    bool operator==(const Signature &o) const
    {
        return exists == o.exists && device == o.device && inode == o.inode && size == o.size
            && modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec
            && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

Signature signatureOf(const QString &path)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return Signature::of(st);
}

// Serialises writers of all processes on the files of one folder, so that two
// programs changing different keys of one file do not lose each other's change.
// The lock is held on the folder itself: it needs no extra file.
class FolderLock
{
public:
    // Blocks until the lock is free. Each object opens the folder anew and flock() binds the lock
    // to that opening, so two objects in one process exclude each other too, and a nested one on
    // the same folder would wait forever. O_CLOEXEC keeps a started program from inheriting, and
    // so prolonging, the lock.
    explicit FolderLock(const QString &filePath)
        : m_fd(::open(QFile::encodeName(QFileInfo(filePath).absolutePath()).constData(),
            O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        // Without the folder the write fails anyway and reports why.
        if (m_fd >= 0)
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int m_fd;
};

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The profile functions strip one pair of quotes around a value; the writer
// adds them where the value would otherwise not come back as written.
QString unquoted(const QString &value)
{
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
        && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

// Adds quotes where reading would change the value: outer blanks would be trimmed, and "a" would
// lose its own quotes. It is stored as ""a"", of which unquoted() strips the outer pair only.
QString quotedIfNeeded(const QString &value)
{
    if (value.isEmpty() || (value == value.trimmed() && unquoted(value) == value))
        return value;
    return u'"' + value + u'"';
}

bool hasLineBreak(const QString &text)
{
    return text.contains(u'\n') || text.contains(u'\r') || text.contains(QChar::Null);
}

void checkSectionName(const QString &path, const QString &section)
{
    if (section.isEmpty() || section != section.trimmed() || section.contains(u']') || hasLineBreak(section))
        throw IniError(
            QStringLiteral("Der Abschnitt \"%1\" kann in %2 nicht gespeichert werden.").arg(section, path));
}

void checkKeyName(const QString &path, const QString &key)
{
    // classify() splits at the first = and takes a leading [ for a section and a leading ; for a
    // comment. A key a=b with value c would be read as key a with value b=c.
    if (key.isEmpty() || key != key.trimmed() || key.contains(u'=') || key.startsWith(u'[')
        || key.startsWith(u';') || hasLineBreak(key))
        throw IniError(
            QStringLiteral("Der Schlüssel \"%1\" kann in %2 nicht gespeichert werden.").arg(key, path));
}

void checkValue(const QString &path, const QString &key, const QString &value)
{
    if (hasLineBreak(value))
        throw IniError(QStringLiteral("Der Wert von \"%1\" enthält einen Zeilenumbruch und kann in %2 "
                                      "nicht gespeichert werden.")
                           .arg(key, path));
}

// Reads a decimal number, or a hexadecimal one after $ or 0x, with an optional sign: $1F and 0x1f
// give 31, -$10 gives -16. Empty text and values outside int give nullopt, for which the callers
// use their default.
std::optional<int> parseInteger(const QString &text)
{
    QStringView digits(text);
    bool negative = false;
    if (digits.startsWith(u'-') || digits.startsWith(u'+')) {
        negative = digits.front() == u'-';
        digits = digits.mid(1);
    }
    int base = 10;
    if (digits.startsWith(u'$')) {
        digits = digits.mid(1);
        base = 16;
    } else if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        digits = digits.mid(2);
        base = 16;
    }
    // toLongLong() would accept a further sign here, so the first character must be a digit or, in
    // base 16, a letter; otherwise --5 would pass as 5.
    if (digits.isEmpty() || !(digits.front().isDigit() || (base == 16 && digits.front().isLetter())))
        return std::nullopt;
    bool ok = false;
    const qlonglong magnitude = digits.toLongLong(&ok, base);
    const qlonglong value = negative ? -magnitude : magnitude;
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<double> parseFloat(QString text)
{
    // A single comma is the decimal sign, so 3,5 gives 3.5. With a point present nothing is
    // replaced, and 1.234,5 is refused.
    if (text.count(u',') == 1 && !text.contains(u'.'))
        text.replace(u',', u'.');
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// German short form as written ("05.03.2024 14:07:33"), with or without
// seconds or time, and the ISO form.
std::optional<QDateTime> parseDateTime(const QString &text)
{
    static const QRegularExpression german(
        QStringLiteral(R"(^(\d{1,2})\.(\d{1,2})\.(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"));
    static const QRegularExpression iso(
        QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2}))?)?$)"));
    // Capture group numbers of the German form. The ISO form has the year first and the day last,
    // so these two are swapped below; month and time have the same numbers in both.
    int day = 1, month = 2, year = 3;
    QRegularExpressionMatch m = german.match(text);
    if (!m.hasMatch()) {
        m = iso.match(text);
        if (!m.hasMatch())
            return std::nullopt;
        std::swap(day, year);
    }
    const QDate date(m.captured(year).toInt(), m.captured(month).toInt(), m.captured(day).toInt());
    // A group that did not take part gives an empty text and so 0: a date alone means midnight.
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

} // namespace

// The file as lines. Lines the writer does not change are kept as read.
class IniFile::Document
{
public:
    enum class Kind { Other, Section, Entry };
    struct Line
    {
        QString text;
        Kind kind = Kind::Other;
        QString name; // section name or key
        QString value;
    };
    struct Range
    {
        qsizetype header; // index of the section line
        qsizetype end; // one past the section's last line
    };

    Signature signature;
    std::vector<Line> lines;
    // Taken from the first line and used for all on writing, so a file with mixed line ends
    // becomes uniform.
    bool crlf = false;

    static Document parse(const QByteArray &bytes)
    {
        Document doc;
        QString text = decodeUtf8OrWindows1252(bytes);
        // trimmed() does not remove a byte order mark, so a section header on the first line would
        // go unrecognised.
        if (text.startsWith(QChar::ByteOrderMark))
            text.remove(0, 1);
        QStringList raw = text.split(u'\n');
        // The empty piece after the last line feed is no line; kept, it would add a blank line
        // with every write.
        if (text.endsWith(u'\n'))
            raw.removeLast();
        doc.crlf = !raw.isEmpty() && raw.first().endsWith(u'\r');
        bool inSection = false;
        for (QString &lineText : raw) {
            if (lineText.endsWith(u'\r'))
                lineText.chop(1);
            Line line = classify(lineText, inSection);
            inSection = inSection || line.kind == Kind::Section;
            doc.lines.push_back(std::move(line));
        }
        return doc;
    }

    // Every line gets an end, the last one too. The text goes out as UTF-8 without a byte order
    // mark.
    QByteArray serialize() const
    {
        const QString eol = crlf ? QStringLiteral("\r\n") : QStringLiteral("\n");
        QString text;
        for (const Line &line : lines)
            text += line.text + eol;
        return text.toUtf8();
    }

    std::optional<Range> section(const QString &name) const
    {
        for (qsizetype i = 0; i < qsizetype(lines.size()); ++i) {
            if (lines[i].kind == Kind::Section && sameName(lines[i].name, name)) {
                auto end = i + 1;
                while (end < qsizetype(lines.size()) && lines[end].kind != Kind::Section)
                    ++end;
                return Range { i, end };
            }
        }
        return std::nullopt;
    }

    // The first section of that name counts, and in it the first key of that name,
    // as with the Windows profile functions.
    const Line *entry(const QString &sectionName, const QString &key) const
    {
        const auto range = section(sectionName);
        if (!range)
            return nullptr;
        for (auto i = range->header + 1; i < range->end; ++i)
            if (lines[i].kind == Kind::Entry && sameName(lines[i].name, key))
                return &lines[i];
        return nullptr;
    }

    // Returns false when the line already reads the same, which spares modify() the write. Whole
    // lines are compared, not values: k = 1 is rewritten as k=1.
    bool set(const QString &sectionName, const QString &key, const QString &value)
    {
        const QString stored = quotedIfNeeded(value);
        const auto range = section(sectionName);
        if (!range) {
            if (!lines.empty() && !lines.back().text.trimmed().isEmpty())
                lines.push_back(Line {});
            lines.push_back(Line { u'[' + sectionName + u']', Kind::Section, sectionName, {} });
            lines.push_back(entryLine(key, value, stored));
            return true;
        }
        // Ends up just behind the section's last entry: with the header at 4, entries at 5 and 6
        // and a blank line at 7, the new key goes in at 7, before the blank line.
        auto insertAt = range->header + 1;
        for (auto i = range->header + 1; i < range->end; ++i) {
            Line &line = lines[i];
            if (line.kind != Kind::Entry)
                continue;
            if (sameName(line.name, key)) {
                const Line replacement = entryLine(line.name, value, stored);
                if (replacement.text == line.text)
                    return false;
                line = replacement;
                return true;
            }
            insertAt = i + 1;
        }
        lines.insert(lines.begin() + insertAt, entryLine(key, value, stored));
        return true;
    }

    bool eraseSection(const QString &name)
    {
        bool erased = false;
        // Removes every section of that name, as otherwise the next one would become the first and
        // be read instead. The search starts again each time because the erase moves the indexes.
        while (const auto range = section(name)) {
            lines.erase(lines.begin() + range->header, lines.begin() + range->end);
            erased = true;
        }
        return erased;
    }

    bool deleteKey(const QString &sectionName, const QString &key)
    {
        const auto range = section(sectionName);
        if (!range)
            return false;
        const auto first = lines.begin() + range->header + 1;
        const auto last = lines.begin() + range->end;
        // All lines with that key in the section go, or a second one would become visible to
        // entry(). remove_if() leaves leftover lines from kept onwards, which the erase below
        // takes away.
        const auto kept = std::remove_if(
            first, last, [&](const Line &l) { return l.kind == Kind::Entry && sameName(l.name, key); });
        if (kept == last)
            return false;
        lines.erase(kept, last);
        return true;
    }

private:
    static Line entryLine(const QString &key, const QString &value, const QString &stored)
    {
        return Line { key + u'=' + stored, Kind::Entry, key, value };
    }

    static Line classify(const QString &text, bool inSection)
    {
        const QString t = text.trimmed();
        if (t.startsWith(u'[')) {
            const auto close = t.indexOf(u']');
            if (close > 0)
                return Line { text, Kind::Section, t.mid(1, close - 1).trimmed(), {} };
            return Line { text, Kind::Other, {}, {} };
        }
        const auto equals = t.indexOf(u'=');
        // Comments, blank and broken lines, and keys before the first section
        // are kept but never read.
        if (!inSection || t.startsWith(u';') || equals <= 0)
            return Line { text, Kind::Other, {}, {} };
        // Only the first = separates, so a = b=c gives key a and value b=c.
        const QString key = t.left(equals).trimmed();
        return Line { text, Kind::Entry, key, unquoted(t.mid(equals + 1).trimmed()) };
    }
};

IniFile::IniFile(QString path, Access access)
    : m_path(std::move(path))
    , m_access(access)
{ }

IniFile::~IniFile() = default;

QString IniFile::fileName() const
{
    return m_path;
}

// Callers get a shared pointer, so their Document lives on when another thread replaces the cache.
std::shared_ptr<const IniFile::Document> IniFile::current() const
{
    QMutexLocker locker(&m_mutex);
    const Signature now = signatureOf(m_path);
    if (m_cache && m_cache->signature == now)
        return m_cache;
    // Stays empty when the file cannot be opened. Its signature then says the file does not exist,
    // so an existing but unreadable file is tried again on the next read.
    auto doc = std::make_shared<Document>();
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly)) {
        // The signature is taken from the open file, so it belongs to the bytes read
        // even when another program replaces the file meanwhile.
        struct stat st = {};
        const bool known = ::fstat(file.handle(), &st) == 0;
        *doc = Document::parse(file.readAll());
        if (known)
            doc->signature = Signature::of(st);
    }
    m_cache = doc;
    return m_cache;
}

void IniFile::store(const Document &document)
{
    const auto failed = [this](const QString &why) {
        return IniError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(m_path, why));
    };
    const QByteArray bytes = document.serialize();
    QSaveFile file(m_path);
    // OwnerOnly rights are set on the temporary file before the first byte goes in, so the content
    // is not exposed there under wider ones.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
        || (m_access == Access::OwnerOnly
            && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)))
        throw failed(file.errorString());
    // A throw leaves commit() uncalled; QSaveFile then discards its temporary file and the old
    // file stays.
    if (const QString why = writeFully(file, bytes.constData(), bytes.size()); !why.isEmpty())
        throw failed(why);
    if (!file.commit())
        throw failed(file.errorString());
}

void IniFile::modify(const std::function<bool(Document &)> &change)
{
    // The lock comes before the read: a change written in between by another program would be
    // overwritten by store().
    FolderLock lock(m_path);
    Document doc = *current();
    if (!change(doc))
        return;
    store(doc);
    // Taken only now, since current() locks the same non-recursive mutex. The signature is read
    // after the rename with the folder lock still held, so it describes the file just written.
    QMutexLocker locker(&m_mutex);
    doc.signature = signatureOf(m_path);
    m_cache = std::make_shared<const Document>(std::move(doc));
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const auto doc = current();
    const Document::Line *line = doc->entry(section, key);
    return line ? line->value : def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    // A missing key reads as an empty text, which parseInteger() refuses, so it gives the default
    // as well.
    return parseInteger(readString(section, key)).value_or(def);
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    const QString text = readString(section, key);
    if (sameName(text, QStringLiteral("true")))
        return true;
    if (sameName(text, QStringLiteral("false")))
        return false;
    const auto number = parseInteger(text);
    return number ? *number != 0 : def;
}

double IniFile::readFloat(const QString &section, const QString &key, double def) const
{
    return parseFloat(readString(section, key)).value_or(def);
}

QDate IniFile::readDate(const QString &section, const QString &key, const QDate &def) const
{
    const auto moment = parseDateTime(readString(section, key));
    return moment ? moment->date() : def;
}

QDateTime IniFile::readDateTime(const QString &section, const QString &key, const QDateTime &def) const
{
    return parseDateTime(readString(section, key)).value_or(def);
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    checkSectionName(m_path, section);
    checkKeyName(m_path, key);
    checkValue(m_path, key, value);
    modify([&](Document &doc) { return doc.set(section, key, value); });
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::writeFloat(const QString &section, const QString &key, double value)
{
    // The shortest form that reads back as the same double, with the comma parseFloat()
    // understands: 2.5 is stored as 2,5.
    writeString(
        section, key, QString::number(value, 'g', QLocale::FloatingPointShortest).replace(u'.', u','));
}

void IniFile::writeDate(const QString &section, const QString &key, const QDate &value)
{
    // An invalid date gives an empty text; stored as such, it reads back as the default.
    writeString(section, key, value.toString(QStringLiteral("dd.MM.yyyy")));
}

void IniFile::writeDateTime(const QString &section, const QString &key, const QDateTime &value)
{
    writeString(section, key, value.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")));
}

QString IniFile::ensureString(
    const QString &section, const QString &key, const std::function<QString()> &makeValue)
{
    checkSectionName(m_path, section);
    checkKeyName(m_path, key);
    QString result;
    modify([&](Document &doc) {
        const Document::Line *line = doc.entry(section, key);
        if (line && !line->value.isEmpty()) {
            result = line->value;
            return false;
        }
        // Runs under the folder lock, so makeValue must not write an ini file in the same folder:
        // that write would wait for this lock forever. Reading is possible, as the mutex is free
        // here.
        result = makeValue();
        checkValue(m_path, key, result);
        return doc.set(section, key, result);
    });
    return result;
}

bool IniFile::sectionExists(const QString &section) const
{
    return current()->section(section).has_value();
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    return current()->entry(section, key) != nullptr;
}

QStringList IniFile::readSection(const QString &section) const
{
    const auto doc = current();
    // A key that occurs twice is listed once, in its first spelling; a missing section gives an
    // empty list.
    QStringList keys;
    if (const auto range = doc->section(section))
        for (auto i = range->header + 1; i < range->end; ++i)
            if (doc->lines[i].kind == Document::Kind::Entry
                && !keys.contains(doc->lines[i].name, Qt::CaseInsensitive))
                keys << doc->lines[i].name;
    return keys;
}

QStringList IniFile::readSections() const
{
    const auto doc = current();
    QStringList names;
    for (const Document::Line &line : doc->lines)
        if (line.kind == Document::Kind::Section && !names.contains(line.name, Qt::CaseInsensitive))
            names << line.name;
    return names;
}

void IniFile::eraseSection(const QString &section)
{
    // With nothing to remove, the change returns false and the file is not written.
    modify([&](Document &doc) { return doc.eraseSection(section); });
}

void IniFile::deleteKey(const QString &section, const QString &key)
{
    modify([&](Document &doc) { return doc.deleteKey(section, key); });
}

} // namespace kalvero
