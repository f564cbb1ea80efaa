/*
 * Writes, lists, checks and unpacks zip archives through libzip, turning its failures into
 * ZipError with German text. Readers get their archive from openForReading, which throws instead
 * of returning null; zipFiles opens its own for writing. Handles sit in owning types, so an
 * exception part way through closes them, and an archive being written is dropped without touching
 * its target. Entry names pass through relativeEntryPath both when packing and when unpacking.
 * Limits on unpacked size apply only to ZipEntryReader and to readZipEntry, which is a loop over
 * it.
 */
#include "platform/zip/ziparchive.h"

#include "platform/app/entrypath.h"
#include "platform/app/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <iterator>
#include <memory>
#include <optional>
#include <zip.h>

namespace kalvero {

namespace {

// Lets go of an archive without writing anything. For an archive opened for writing this is the
// way out on an exception: changes gathered so far are dropped and the target file stays. The
// successful path uses zip_close() instead and must then release the pointer.
struct ArchiveDiscard
{
    void operator()(zip_t *archive) const
    {
        zip_discard(archive);
    }
};
using Archive = std::unique_ptr<zip_t, ArchiveDiscard>;

// An entry reads through its archive, so it has to be closed first. Declaring the Entry after the
// Archive, or in an inner scope, gives that order.
struct EntryClose
{
    void operator()(zip_file_t *file) const
    {
        zip_fclose(file);
    }
};
using Entry = std::unique_ptr<zip_file_t, EntryClose>;

// libzip's reasons in German; a system error (a full disk) with its own reason.
QString errorText(const zip_error_t *error)
{
    // The position in the table is libzip's error code, so the order must not change: code 7 gives
    // the checksum text, code 19 "keine Zip-Datei".
    static const char *const texts[] = {
        "kein Fehler",
        "mehrteilige Zip-Dateien werden nicht unterstützt",
        "die temporäre Datei kann nicht umbenannt werden",
        "die Zip-Datei kann nicht geschlossen werden",
        "Fehler beim Positionieren in der Datei",
        "Lesefehler",
        "Schreibfehler",
        "die Prüfsumme stimmt nicht",
        "die Zip-Datei wurde geschlossen",
        "die Datei ist nicht vorhanden",
        "die Datei ist schon vorhanden",
        "die Datei kann nicht geöffnet werden",
        "die temporäre Datei kann nicht angelegt werden",
        "Fehler beim Packen",
        "nicht genug Arbeitsspeicher",
        "der Eintrag wurde geändert",
        "das Packverfahren wird nicht unterstützt",
        "die Datei endet vorzeitig",
        "ungültige Angabe",
        "keine Zip-Datei",
        "interner Fehler",
        "die Zip-Datei ist beschädigt",
        "die Datei kann nicht gelöscht werden",
        "der Eintrag wurde gelöscht",
        "das Verschlüsselungsverfahren wird nicht unterstützt",
        "die Zip-Datei ist schreibgeschützt",
        "kein Kennwort angegeben",
        "falsches Kennwort",
        "der Vorgang wird nicht unterstützt",
        "die Datei wird noch verwendet",
        "Fehler beim Bestimmen der Position in der Datei",
        "die gepackten Daten sind ungültig",
        "der Vorgang wurde abgebrochen",
    };
    const int code = zip_error_code_zip(error);
    // A code past the end of the table still yields a message: 33 becomes "Fehler 33 der
    // Zip-Bibliothek".
    QString text = code >= 0 && code < int(std::size(texts))
        ? QString::fromUtf8(texts[code])
        : QStringLiteral("Fehler %1 der Zip-Bibliothek").arg(code);
    // Only errors of the system kind carry an errno value; for other kinds the second number means
    // something else and must not go through systemErrorText.
    if (zip_error_system_type(error) == ZIP_ET_SYS && zip_error_code_system(error) != 0)
        text += QStringLiteral(": ") + systemErrorText(zip_error_code_system(error));
    return text;
}

// For failures of zip_open(), which leave only a number because no archive exists to ask. libzip
// fills in the system part from the current errno, so call this straight after the failure.
QString codeText(int code)
{
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    QString text = errorText(&error);
    zip_error_fini(&error);
    return text;
}

// The error belongs to the archive, so fetch the text before the archive is closed or discarded.
QString archiveText(zip_t *archive)
{
    return errorText(zip_get_error(archive));
}

// Returns the error rather than throwing it, so that the throw stays visible at the caller. Both
// values go into one arg() call: a "%2" inside the path is then left alone instead of being
// replaced by the reason.
ZipError unreadable(const QString &zipPath, const QString &why)
{
    return ZipError(QStringLiteral("Die Zip-Datei %1 kann nicht gelesen werden: %2").arg(zipPath, why));
}

// The result is never null. Callers pass 0 for checks where the strict consistency check would
// refuse usable workbooks.
Archive openForReading(const QString &zipPath, int checks = ZIP_CHECKCONS)
{
    int code = 0;
    Archive archive(zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY | checks, &code));
    if (!archive)
        throw unreadable(zipPath, codeText(code));
    return archive;
}

// Compressing these again costs time and gains nothing.
bool isCompressedAlready(const QString &name)
{
    // Only the last suffix counts, in lower case: "daten.tar.gz" is looked up as "gz" and
    // "FOTO.JPG" as "jpg".
    static const QSet<QString> suffixes = {
        QStringLiteral("zip"),
        QStringLiteral("cab"),
        QStringLiteral("7z"),
        QStringLiteral("rar"),
        QStringLiteral("gz"),
        QStringLiteral("tgz"),
        QStringLiteral("bz2"),
        QStringLiteral("xz"),
        QStringLiteral("jpg"),
        QStringLiteral("jpeg"),
        QStringLiteral("png"),
        QStringLiteral("gif"),
        QStringLiteral("mp3"),
        QStringLiteral("mp4"),
        QStringLiteral("docx"),
        QStringLiteral("xlsx"),
        QStringLiteral("pptx"),
        QStringLiteral("odt"),
        QStringLiteral("ods"),
    };
    return suffixes.contains(QFileInfo(name).suffix().toLower());
}

// Unpacks one entry over target in pieces of 64 KiB. QSaveFile collects them in a temporary file,
// and only commit() replaces the old one; leaving by an exception before that keeps the old file.
void extractEntry(zip_t *archive, zip_uint64_t index, const QString &zipPath, const QString &target)
{
    // An existing link would be followed by the write and could point anywhere.
    if (QFileInfo(target).isSymLink())
        QFile::remove(target);
    const Entry entry(zip_fopen_index(archive, index, 0));
    if (!entry)
        throw unreadable(zipPath, archiveText(archive));
    const auto failed = [&target](const QString &why) {
        return ZipError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden: %2").arg(target, why));
    };
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw failed(out.errorString());
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    zip_int64_t got = 0;
    while ((got = zip_fread(entry.get(), buffer.data(), zip_uint64_t(buffer.size()))) > 0)
        if (const QString why = writeFully(out, buffer.constData(), got); !why.isEmpty())
            throw failed(why);
    // Must come before commit(): libzip reports a wrong checksum only at the end of the entry, as
    // a negative result, when the data has already been written to the temporary file.
    if (got < 0)
        throw unreadable(zipPath, errorText(zip_file_get_error(entry.get())));
    if (!out.commit())
        throw failed(out.errorString());
}

} // namespace

void zipFile(const QString &sourceFile, const QString &zipPath, const QString &entryName)
{
    zipFiles({ { sourceFile, entryName } }, zipPath);
}

void zipFiles(const QList<ZipSource> &sources, const QString &zipPath)
{
    // All names and files are checked before the archive is opened, so a bad item in the list is
    // reported before any packing starts. A name ending in "/" would be a folder entry and is
    // refused.
    for (const ZipSource &item : sources) {
        const auto entryPath = relativeEntryPath(item.entryName);
        if (!entryPath || entryPath->endsWith(u'/'))
            throw ZipError(QStringLiteral("Der Name \"%1\" ist für einen Eintrag der Zip-Datei ungültig.")
                               .arg(item.entryName));
        if (!QFileInfo(item.sourceFile).isFile())
            throw ZipError(QStringLiteral("Die Datei %1 wurde nicht gefunden.").arg(item.sourceFile));
    }

    const auto failed = [&zipPath](const QString &why) {
        return ZipError(
            QStringLiteral("Die Zip-Datei %1 kann nicht geschrieben werden: %2").arg(zipPath, why));
    };
    // libzip writes the new archive to a temporary file beside zipPath and renames
    // it over the old one only in zip_close(), after everything was written; when
    // writing fails the temporary file is removed and the old archive stays.
    int code = 0;
    Archive archive(zip_open(QFile::encodeName(zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive)
        throw failed(codeText(code));
    for (const ZipSource &item : sources) {
        const QString entryPath = *relativeEntryPath(item.entryName);
        // This only notes where the data is; start 0 and length 0 mean the whole file. The content
        // is read in zip_close(), so the source files must stay in place until then.
        zip_source_t *source
            = zip_source_file(archive.get(), QFile::encodeName(item.sourceFile).constData(), 0, 0);
        if (!source)
            throw failed(archiveText(archive.get()));
        // With ZIP_FL_OVERWRITE a second source under the same entry name replaces the first one;
        // without it the call would fail.
        const zip_int64_t index = zip_file_add(
            archive.get(), entryPath.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // The archive takes over the source only when adding succeeds; after a failure it is
            // still ours to free.
            zip_source_free(source);
            throw failed(archiveText(archive.get()));
        }
        const zip_int32_t method = isCompressedAlready(entryPath) ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
        if (zip_set_file_compression(archive.get(), zip_uint64_t(index), method, 0) != 0)
            throw failed(archiveText(archive.get()));
    }
    // Packing and writing happen here, so a full disk or an unreadable source shows up now. On
    // failure the archive stays open, which is why its error can still be read and the Archive
    // still has to discard it.
    if (zip_close(archive.get()) != 0)
        throw failed(archiveText(archive.get()));
    static_cast<void>(archive.release()); // zip_close() freed it
}

// An entry whose name cannot be read is left out, so a position in this list need not be libzip's
// index of the entry.
QStringList zipEntries(const QString &zipPath)
{
    const Archive archive = openForReading(zipPath);
    QStringList names;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i)
        if (const char *name = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS))
            names << QString::fromUtf8(name);
    return names;
}

namespace {

// The name of the root element of an XML text that starts with head.
QByteArray zipXmlRoot(const QByteArray &head)
{
    qsizetype at = 0;
    // Skips the declaration, comments and DOCTYPE, which start with "<?" or "<!". For a head of
    // <?xml version="1.0"?><x:sst count="2"> the result is "x:sst"; the prefix stays because the
    // end tag carries it too. Without a start tag in head the result is empty.
    while ((at = head.indexOf('<', at)) >= 0 && at + 1 < head.size()) {
        const char next = head.at(at + 1);
        if (next != '?' && next != '!') {
            qsizetype end = at + 1;
            while (end < head.size() && !QByteArrayView(" \t\r\n/>").contains(head.at(end)))
                ++end;
            return head.mid(at + 1, end - at - 1);
        }
        ++at;
    }
    return {};
}

} // namespace

// Reads each entry to its end but keeps only its first 512 and last 256 bytes, so memory use does
// not grow with the size of the entries. The first fault found ends the check.
void checkZipWhole(const QString &zipPath)
{
    // libzip's own consistency check refuses the zip64 local headers of sound workbooks;
    // the directory at the end, the entries' sizes and checksums are what a cut shows in.
    const Archive archive = openForReading(zipPath, 0);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count <= 0)
        throw unreadable(zipPath, QStringLiteral("sie enthält keine Einträge."));
    constexpr qsizetype headSize = 512;
    constexpr qsizetype tailSize = 256;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name
            = QString::fromUtf8(zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS));
        // libzip compares the checksum once the entry has been read to its end.
        const Entry entry(zip_fopen_index(archive.get(), zip_uint64_t(i), 0));
        if (!entry)
            throw unreadable(zipPath, archiveText(archive.get()));
        QByteArray head;
        QByteArray tail;
        zip_int64_t read = 0;
        while ((read = zip_fread(entry.get(), buffer.data(), zip_uint64_t(buffer.size()))) > 0) {
            const QByteArrayView chunk(buffer.constData(), read);
            // One read may return less than 512 bytes, so the head is filled over several: after
            // pieces of 200 and 400 bytes it takes 200 and then 312.
            if (head.size() < headSize)
                head += chunk.first(std::min<qsizetype>(read, headSize - head.size()));
            // A long piece replaces the tail, a short one is joined to what was there. If 65536
            // bytes are followed by 100, the tail ends up as the last 156 of the first piece plus
            // those 100.
            if (read >= tailSize) {
                tail = chunk.last(tailSize).toByteArray();
            } else {
                tail.append(chunk);
                tail = tail.right(tailSize);
            }
        }
        if (read < 0)
            throw unreadable(zipPath,
                QStringLiteral("der Eintrag „%1“ ist beschädigt (%2).")
                    .arg(name, errorText(zip_file_get_error(entry.get()))));
        // Entries with other suffixes are judged by reading and checksum alone.
        if (!name.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
            continue;
        const QByteArray root = zipXmlRoot(head);
        // White space after the end tag is allowed: for the root "sst" the trimmed tail must end
        // with "</sst>".
        if (root.isEmpty() || !tail.trimmed().endsWith("</" + root + '>'))
            throw unreadable(
                zipPath, QStringLiteral("der Eintrag „%1“ bricht vor seinem Ende ab.").arg(name));
    }
}

void unzipTo(const QString &zipPath, const QString &targetFolder)
{
    const Archive archive = openForReading(zipPath);
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    // Holds one path for each entry, in archive order, since the loop either adds one or throws.
    // The second loop relies on that when it uses the same index for both.
    std::vector<QString> paths;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *name = zip_get_name(archive.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        // An entry without a readable name is treated like a forbidden one and refuses the whole
        // archive.
        const auto path = name ? relativeEntryPath(QString::fromUtf8(name)) : std::nullopt;
        if (!path)
            throw ZipError(QStringLiteral("Die Zip-Datei %1 enthält den unzulässigen Eintrag \"%2\"; "
                                          "sie wird nicht entpackt.")
                               .arg(zipPath, name ? QString::fromUtf8(name) : QString()));
        paths.push_back(*path);
    }

    QDir target(targetFolder);
    if (!target.mkpath(QStringLiteral(".")))
        throw ZipError(QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(targetFolder));
    // canonicalPath() is empty for a folder that does not exist, so mkpath() has to come first.
    // The closing "/" matters for the comparison below: without it "/ziel2" would count as lying
    // inside "/ziel".
    const QString root = target.canonicalPath() + u'/';
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString &path = paths[size_t(i)];
        // For "a/b.txt" this is the folder "a"; for the folder entry "a/" it is "a" as well, so
        // mkpath() creates it and nothing is left to extract.
        const QString folder = QFileInfo(root + path).path();
        // A link to a folder elsewhere, already present in the target, must not
        // carry an entry out of it.
        if (!QDir().mkpath(folder) || !(QDir(folder).canonicalPath() + u'/').startsWith(root))
            throw ZipError(QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(folder));
        if (!path.endsWith(u'/'))
            extractEntry(archive.get(), zip_uint64_t(i), zipPath, root + path);
    }
}

// What a reader keeps between two calls of read(): the open handles, the names for messages and
// the byte count. It owns both handles; entry is still null when open() gives up early.
struct ZipEntryReader::Stream
{
    QString zipPath;
    QString entryName;
    zip_t *archive = nullptr;
    zip_file_t *entry = nullptr;
    // Highest number of unpacked bytes allowed for the whole entry, not for one piece.
    qint64 limit = 0;
    qint64 read = 0;

    ~Stream()
    {
        if (entry)
            zip_fclose(entry);
        if (archive)
            zip_discard(archive);
    }
};

std::unique_ptr<ZipEntryReader> ZipEntryReader::open(
    const QString &zipPath, const QString &entryName, qint64 maxBytes, int maxRatio)
{
    // Without the consistency check: workbook writers leave small differences between the local
    // headers and the directory that it refuses; the bytes are checked while they are unpacked.
    auto stream = std::make_unique<Stream>();
    stream->zipPath = zipPath;
    stream->entryName = entryName;
    stream->archive = openForReading(zipPath, 0).release();
    zip_t *archive = stream->archive;
    // Flags of 0 ask for an exact match, so upper and lower case must agree.
    const zip_int64_t index = zip_name_locate(archive, entryName.toUtf8().constData(), 0);
    if (index < 0)
        return nullptr;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, zip_uint64_t(index), 0, &stat) != 0)
        throw unreadable(zipPath, archiveText(archive));
    // When the packed size is not stated it counts as 0, which leaves the 1 MiB floor as the limit
    // unless maxBytes is smaller.
    const qint64 packed = (stat.valid & ZIP_STAT_COMP_SIZE) ? qint64(stat.comp_size) : 0;
    // Small entries may pack densely (a sheet of empty rows); the ratio matters from 1 MiB on.
    stream->limit = qMin(maxBytes, qMax(packed * maxRatio, qint64(1) << 20));
    auto reader = std::unique_ptr<ZipEntryReader>(new ZipEntryReader(std::move(stream)));
    // Refuses early on the stated size, before unpacking. A size equal to the limit passes. A
    // stated size that is too small gets past here and is caught by the count in read().
    if ((stat.valid & ZIP_STAT_SIZE) && qint64(stat.size) > reader->m_stream->limit)
        throw reader->tooLarge();
    reader->m_stream->entry = zip_fopen_index(archive, zip_uint64_t(index), 0);
    if (!reader->m_stream->entry)
        throw unreadable(zipPath, archiveText(archive));
    return reader;
}

ZipEntryReader::ZipEntryReader(std::unique_ptr<Stream> stream)
    : m_stream(std::move(stream))
{ }

ZipEntryReader::~ZipEntryReader() = default;

ZipError ZipEntryReader::tooLarge() const
{
    return unreadable(m_stream->zipPath,
        QStringLiteral("der Eintrag %1 ist ungewöhnlich groß oder zu dicht gepackt").arg(m_stream->entryName));
}

// The count is checked before the piece is handed out, so the caller never receives bytes beyond
// the limit. maxBytes must be above 0, because an empty piece means the end.
QByteArray ZipEntryReader::read(qint64 maxBytes)
{
    QByteArray piece(qsizetype(maxBytes), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(m_stream->entry, piece.data(), zip_uint64_t(piece.size()));
    if (got < 0)
        throw unreadable(m_stream->zipPath, errorText(zip_file_get_error(m_stream->entry)));
    m_stream->read += got;
    if (m_stream->read > m_stream->limit)
        throw tooLarge();
    piece.truncate(qsizetype(got));
    return piece;
}

// An entry that exists but is empty gives an empty array, not std::nullopt. When a later piece
// fails, the exception discards what was gathered.
std::optional<QByteArray> readZipEntry(
    const QString &zipPath, const QString &entryName, qint64 maxBytes, int maxRatio)
{
    const std::unique_ptr<ZipEntryReader> reader = ZipEntryReader::open(zipPath, entryName, maxBytes, maxRatio);
    if (!reader)
        return std::nullopt;
    QByteArray content;
    for (QByteArray piece = reader->read(); !piece.isEmpty(); piece = reader->read())
        content.append(piece);
    return content;
}

} // namespace kalvero
