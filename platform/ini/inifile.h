#pragma once

#include "platform/app/error.h"

#include <QDate>
#include <QDateTime>
#include <QFileDevice>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace kalvero {

// A write that could not reach the file, or a section, key or value that an
// ini line cannot hold.
class IniError : public Error
{
public:
    using Error::Error;
};

// A Windows-style ini file with the read and write rules of the Windows profile
// functions: sections and keys are found without regard to case, every write
// goes to the file at once, a missing file or key yields the read's default.
// Lines the writer does not touch (comments, unknown keys, broken lines) stay
// as they are, in their order. A write replaces the file in one rename, so a
// failed write (disk full) leaves the previous file whole. Several objects (and
// processes) may use one file: every read sees the file's current state.
// Dates are written in the German short form dd.MM.yyyy, floats with a decimal
// comma; see docs/platform.md for the exact forms read.
class IniFile
{
public:
    enum class Access {
        Shared, // a new file gets the usual mode (0666 less the umask); an existing mode is kept
        OwnerOnly, // the file is always written with mode 0600 (it holds secrets)
    };

    explicit IniFile(QString path, Access access = Access::Shared);
    ~IniFile();
    IniFile(const IniFile &) = delete;
    IniFile &operator=(const IniFile &) = delete;

    QString readString(const QString &section, const QString &key, const QString &def = {}) const;
    int readInteger(const QString &section, const QString &key, int def) const;
    // "0" is false, any other integer true; "true"/"false" are taken as well.
    bool readBool(const QString &section, const QString &key, bool def) const;
    double readFloat(const QString &section, const QString &key, double def) const;
    QDate readDate(const QString &section, const QString &key, const QDate &def) const;
    QDateTime readDateTime(const QString &section, const QString &key, const QDateTime &def) const;

    // All writes throw IniError when the file cannot be written or the text
    // cannot be held by an ini line (a line break in a value, '=' in a key).
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);
    void writeFloat(const QString &section, const QString &key, double value);
    void writeDate(const QString &section, const QString &key, const QDate &value);
    void writeDateTime(const QString &section, const QString &key, const QDateTime &value);

    // Returns the stored value; when the key is missing or empty, stores makeValue() first.
    // Check and write happen under a lock shared with other processes, so two
    // programs starting at once agree on one value.
    QString ensureString(
        const QString &section, const QString &key, const std::function<QString()> &makeValue);

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QStringList readSection(const QString &section) const; // the keys, in file order
    QStringList readSections() const;
    void eraseSection(const QString &section);
    void deleteKey(const QString &section, const QString &key);

    QString fileName() const;

private:
    class Document;
    std::shared_ptr<const Document> current() const;
    void modify(const std::function<bool(Document &)> &change);
    void store(const Document &document);

    QString m_path;
    Access m_access;
    mutable QMutex m_mutex;
    mutable std::shared_ptr<const Document> m_cache;
};

} // namespace kalvero
