/*
 * Packs a folder tree into a cabinet and unpacks one, using libgcab. Writing goes to a temporary
 * file beside the target, which replaces the target only once it is complete and closed. Unpacking
 * checks the entry names first, unpacks into a staging folder, checks the files there and only
 * then moves them to the target folder. Library errors become German texts inside exceptions, and
 * the library's objects are held by smart pointers, so they are released when an exception leaves
 * a function.
 */
#include "platform/cab/cabinet.h"

#include "platform/app/durablefile.h"
#include "platform/app/entrypath.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gio/gio.h>
#include <libgcab.h>
#include <memory>
#include <vector>

namespace kalvero {

namespace {

template <typename T> struct GObjectUnref
{
    void operator()(T *object) const
    {
        if (object)
            g_object_unref(object);
    }
};
// Owns one reference and gives it back at the end of the scope; an object that something else
// still refers to lives on.
template <typename T> using GPtr = std::unique_ptr<T, GObjectUnref<T>>;

struct GErrorFree
{
    void operator()(GError *error) const
    {
        g_error_free(error);
    }
};

// The German reason of a file or cabinet error; the library's own text stays behind it for
// an uncommon one, so nothing of the cause is lost.
QString germanReason(const GError &error)
{
    // Codes are plain numbers that repeat between domains, so the domain has to be compared first.
    if (error.domain == G_IO_ERROR) {
        switch (error.code) {
        case G_IO_ERROR_NO_SPACE:
            return QStringLiteral("Der Datenträger ist voll.");
        case G_IO_ERROR_PERMISSION_DENIED:
        case G_IO_ERROR_READ_ONLY:
            return QStringLiteral("Keine Schreibberechtigung.");
        case G_IO_ERROR_NOT_FOUND:
            return QStringLiteral("Die Datei oder der Ordner ist nicht vorhanden.");
        case G_IO_ERROR_IS_DIRECTORY:
            return QStringLiteral("Der Name bezeichnet einen Ordner.");
        case G_IO_ERROR_FILENAME_TOO_LONG:
            return QStringLiteral("Der Dateiname ist zu lang.");
        case G_IO_ERROR_BUSY:
            return QStringLiteral("Die Datei wird gerade verwendet.");
        default:
            break;
        }
    } else if (error.domain == GCAB_ERROR) {
        switch (error.code) {
        case GCAB_ERROR_FORMAT:
            return QStringLiteral("Die Datei hat nicht das CAB-Format.");
        case GCAB_ERROR_NOT_SUPPORTED:
            return QStringLiteral("Dieses CAB-Format wird nicht unterstützt.");
        case GCAB_ERROR_INVALID_DATA:
            return QStringLiteral("Die gepackten Daten sind ungültig.");
        default:
            break;
        }
    }
    return QStringLiteral("Fehler der CAB-Bibliothek (%1)").arg(QString::fromUtf8(error.message));
}

// Takes over the error and frees it after the text is copied; the caller must not use the pointer
// again. Null gives the text for an unknown error.
QString takeGError(GError *error)
{
    std::unique_ptr<GError, GErrorFree> owned(error);
    return owned ? germanReason(*owned) : QStringLiteral("unbekannter Fehler");
}

// Returns a new reference that the caller has to release, here by putting it in a GPtr.
GFile *gfileOf(const QString &path)
{
    return g_file_new_for_path(QFile::encodeName(path).constData());
}

struct CabSource
{
    QString path;
    QString name; // below the folder, '\' between the parts
    qint64 size = 0;
};

// Lists files only, hidden ones included, so an empty folder leaves no trace in the archive. Links
// to folders are not followed.
std::vector<CabSource> cabSources(const QString &folder)
{
    std::vector<CabSource> sources;
    const QDir base(folder);
    QDirIterator files(
        folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QString name = base.relativeFilePath(path);
        // With the folder /daten, the file /daten/a/b.txt gets the name a\b.txt.
        name.replace(u'/', u'\\');
        sources.push_back({ path, name, files.fileInfo().size() });
    }
    // The iterator promises no order; sorting gives the same tree the same order of entries.
    std::sort(sources.begin(), sources.end(),
        [](const CabSource &a, const CabSource &b) { return a.name < b.name; });
    return sources;
}

struct CabWriteProgress
{
    const CabProgress *report = nullptr;
    qint64 total = 0;
    qint64 done = 0;
    // No real percentage is -1, so the first value is reported even when it is 0.
    int shown = -1;

    void add(qint64 bytes)
    {
        done += bytes;
        // Rounds down: of 1000 bytes, 250 and then 252 done both give 25, and the second is not
        // reported. A total of 0 counts as finished and avoids a division by zero.
        const int percent = total > 0 ? int(done * 100 / total) : 100;
        if (report && *report && percent != shown) {
            shown = percent;
            (*report)(percent);
        }
    }
};

gboolean cabFileWritten(GCabFile *file, gpointer data)
{
    static_cast<CabWriteProgress *>(data)->add(gcab_file_get_size(file));
    return TRUE;
}

// A file that cannot be opened and one that cannot be parsed both end as a CabError naming the
// path.
GPtr<GCabCabinet> loadCabinet(const QString &cabPath)
{
    const auto unreadable = [&](const QString &why) {
        return CabError(QStringLiteral("Die Datei %1 ist kein lesbares CAB-Archiv: %2").arg(cabPath, why));
    };
    GPtr<GFile> file(gfileOf(cabPath));
    GError *error = nullptr;
    GPtr<GFileInputStream> stream(g_file_read(file.get(), nullptr, &error));
    if (!stream)
        throw unreadable(takeGError(error));
    GPtr<GCabCabinet> cabinet(gcab_cabinet_new());
    if (!gcab_cabinet_load(cabinet.get(), G_INPUT_STREAM(stream.get()), nullptr, &error))
        throw unreadable(takeGError(error));
    return cabinet;
}

template <typename Visit> void forEachCabFile(GCabCabinet *cabinet, const Visit &visit)
{
    // The array belongs to the cabinet and is not freed here. Of each file list only the list
    // cells are freed; the files stay with their folder.
    GPtrArray *folders = gcab_cabinet_get_folders(cabinet);
    for (guint f = 0; f < folders->len; ++f) {
        GSList *files = gcab_folder_get_files(GCAB_FOLDER(g_ptr_array_index(folders, f)));
        for (GSList *item = files; item; item = item->next)
            visit(GCAB_FILE(item->data));
        g_slist_free(files);
    }
}

struct CabExtractProgress
{
    const CabProgress *report = nullptr;
    qint64 total = 0;
    qint64 done = 0;
};

gboolean cabFileExtracted(GCabFile *file, gpointer data)
{
    auto *state = static_cast<CabExtractProgress *>(data);
    // Reports before the file's own size is added: two files of equal size give 0 and 50. The 100
    // comes from extractCabinet() after the files are moved.
    if (state->report && *state->report)
        (*state->report)(state->total > 0 ? int(state->done * 100 / state->total) : 0);
    state->done += gcab_file_get_size(file);
    return TRUE;
}

// rename() replaces an existing file in one step but works only within one file system, so the
// staging folder has to be on the same one as the target.
void moveExtracted(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throw Error(QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(to));
}

} // namespace

int writeCabinet(const QString &folder, const QString &cabPath, const CabProgress &progress)
{
    const std::vector<CabSource> sources = cabSources(folder);
    const auto failed = [&](const QString &why) {
        return CabError(
            QStringLiteral("Die Sicherungsdatei %1 kann nicht erstellt werden: %2").arg(cabPath, why));
    };
    GPtr<GCabCabinet> cabinet(gcab_cabinet_new());
    GCabFolder *cabFolder = gcab_folder_new(GCAB_COMPRESSION_MSZIP);
    GError *error = nullptr;
    if (!gcab_cabinet_add_folder(cabinet.get(), cabFolder, &error)) {
        g_object_unref(cabFolder);
        throw failed(takeGError(error));
    }
    g_object_unref(cabFolder); // the cabinet keeps its own reference
    CabWriteProgress state { &progress, 0, 0, -1 };
    // cabFolder stays usable in this loop only because the cabinet holds it. The contents are read
    // later, during gcab_cabinet_write(); the total must be complete by then for the percentages
    // to be right.
    for (const CabSource &source : sources) {
        GPtr<GFile> file(gfileOf(source.path));
        GPtr<GCabFile> entry(gcab_file_new_with_file(source.name.toUtf8().constData(), file.get()));
        if (!gcab_folder_add_file(cabFolder, entry.get(), FALSE, nullptr, &error))
            throw failed(takeGError(error));
        state.total += source.size;
    }
    const QString temporary = temporaryNameBeside(cabPath);
    try {
        GPtr<GFile> target(gfileOf(temporary));
        // Fails if the temporary name already exists, and gives the new file rights for the
        // current user only.
        GPtr<GFileOutputStream> stream(g_file_create(target.get(), G_FILE_CREATE_PRIVATE, nullptr, &error));
        if (!stream)
            throw failed(takeGError(error));
        const bool written = gcab_cabinet_write(
            cabinet.get(), G_OUTPUT_STREAM(stream.get()), cabFileWritten, nullptr, &state, nullptr, &error);
        if (!written)
            throw failed(takeGError(error));
        // Closed explicitly, because a write error may show only now and releasing the stream
        // would hide it. This must come before the replacement.
        if (!g_output_stream_close(G_OUTPUT_STREAM(stream.get()), nullptr, &error))
            throw failed(takeGError(error));
        replaceFile(temporary, cabPath);
    } catch (const Error &fehler) {
        // A CabError already names the archive and goes on unchanged; another Error, such as one
        // from replaceFile(), is wrapped to name it too.
        QFile::remove(temporary);
        if (dynamic_cast<const CabError *>(&fehler))
            throw;
        throw failed(fehler.message());
    }
    return int(sources.size());
}

// Gives the names as stored, without the path check that extractCabinet() makes.
QStringList cabinetEntries(const QString &cabPath)
{
    GPtr<GCabCabinet> cabinet = loadCabinet(cabPath);
    QStringList names;
    forEachCabFile(
        cabinet.get(), [&](GCabFile *file) { names << QString::fromUtf8(gcab_file_get_name(file)); });
    return names;
}

void extractCabinet(const QString &cabPath, const QString &targetFolder, const CabProgress &progress)
{
    GPtr<GCabCabinet> cabinet = loadCabinet(cabPath);
    QStringList paths;
    CabExtractProgress state { &progress, 0, 0 };
    // Goes through the whole archive before anything is written, so one bad name stops the restore
    // with the disk untouched.
    forEachCabFile(cabinet.get(), [&](GCabFile *file) {
        const QString name = QString::fromUtf8(gcab_file_get_name(file));
        const auto path = relativeEntryPath(name);
        if (!path || path->endsWith(u'/'))
            throw CabError(
                QStringLiteral("Das CAB-Archiv %1 enthält den unzulässigen Eintrag \"%2\"; es wird "
                               "nichts wiederhergestellt.")
                    .arg(cabPath, name));
        // The library unpacks under this name, so the same path finds the file in the staging
        // folder later.
        gcab_file_set_extract_name(file, path->toUtf8().constData());
        paths << *path;
        state.total += gcab_file_get_size(file);
    });
    const QFileInfo target(targetFolder);
    const QString parent = target.absoluteDir().absolutePath();
    if (!QDir().mkpath(parent))
        throw Error(QStringLiteral("Der Ordner %1 kann nicht angelegt werden.").arg(parent));
    // Lies beside the target folder: for /home/daten it is made in /home. It deletes itself with
    // its content when the function ends, also after an exception.
    QTemporaryDir staging(parent + QStringLiteral("/.wiederherstellung-XXXXXX"));
    if (!staging.isValid())
        throw Error(QStringLiteral("Im Ordner %1 kann nicht geschrieben werden.").arg(parent));
    GPtr<GFile> stagingFile(gfileOf(staging.path()));
    GError *error = nullptr;
    if (!gcab_cabinet_extract(
            cabinet.get(), stagingFile.get(), cabFileExtracted, nullptr, &state, nullptr, &error))
        throw CabError(QStringLiteral("Das CAB-Archiv %1 kann nicht entpackt werden: %2")
                           .arg(cabPath, takeGError(error)));
    // Checks and syncs each file before the first move, so a missing one leaves the target folder
    // as it was. Joining this loop with the next would lose that.
    for (const QString &path : paths) {
        const QString extracted = staging.filePath(path);
        if (!QFileInfo(extracted).isFile())
            throw CabError(
                QStringLiteral("Das CAB-Archiv %1 kann nicht entpackt werden: %2 fehlt.").arg(cabPath, path));
        syncFile(extracted);
    }
    QDir().mkpath(targetFolder);
    for (const QString &path : paths)
        moveExtracted(staging.filePath(path), QDir(targetFolder).filePath(path));
    syncFolder(targetFolder);
    if (progress)
        progress(100);
}

} // namespace kalvero
