#pragma once

#include "Platform/Compress/DecompressionLimits.h"
#include "Platform/Compress/ZipEntry.h"
#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

namespace platform {

// Reads zip archives with minizip: the list of entries, one entry's bytes, or all entries
// extracted into a folder.
//
// Extraction refuses the whole archive, before writing anything, when an entry's path could
// leave the target folder ("../x", "/etc/x", "C:x") or when an entry is a symbolic link; and
// it never writes through, nor makes folders through, a link that already stands in the target
// folder and leads out of it (such an archive is refused before anything is made).
class ZipReader
{
public:
    ZipReader() = default;
    ~ZipReader();
    ZipReader(const ZipReader &) = delete;
    ZipReader &operator=(const ZipReader &) = delete;

    bool open(const QString &path, Error *error = nullptr);
    bool isOpen() const { return _zip != nullptr; }
    void close();

    const QList<ZipEntry> &entries() const { return _entries; }

    // The bytes of the entry of that name, or a null QByteArray with the error set (no such
    // entry, damaged data, a checksum that does not match, beyond the limits: its size, its
    // size against its compressed size and against the archive file's size).
    QByteArray readEntry(const QString &name, Error *error = nullptr, const DecompressionLimits &limits = {});

    // Writes every entry below the folder (created when missing), keeping the folders of
    // the archive. Answers false with the error set when an entry is refused or cannot be
    // written.
    //
    // The limits hold for the whole extraction: the number of entries, the bytes of all
    // entries together, and those bytes against the archive file's size (entries that share
    // their compressed data count each time). The archive's directory is held against them
    // before anything is written, and the bytes that really come out are counted as they come,
    // since a directory can lie. Entries are inflated into a hidden folder inside the target
    // first and moved into place only once every one came out whole, so an extraction that
    // fails for its limits, a damaged entry or a full disk leaves the folder as it was, with
    // no half-written file. Should moving into place fail, the files and folders it had made
    // are removed again; a file it had already replaced stays replaced.
    bool extractAll(const QString &folder, Error *error = nullptr, const DecompressionLimits &limits = {});

    // Whether a path inside an archive stays inside the folder it is extracted to.
    static bool isSafeEntryPath(const QString &name);

private:
    // Inflates one entry into the sink; `before` bytes came out of earlier entries of the same
    // call, and the limits hold for all of them together.
    bool readEntryAt(qsizetype index, const DecompressionLimits &limits, qint64 before,
                     const std::function<bool(const char *, qint64)> &sink, Error *error);
    bool refuseBeyondLimits(const DecompressionLimits &limits, qint64 entries, qint64 size, Error *error) const;

    void *_zip = nullptr;
    QString _path;
    qint64 _archiveSize = 0;
    QList<ZipEntry> _entries;
    QList<QByteArray> _positions; // minizip's position of each entry, to go back to it
};

} // namespace platform
