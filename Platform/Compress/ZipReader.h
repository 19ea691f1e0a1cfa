#pragma once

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
    // entry, damaged data, a checksum that does not match, more than maxSize bytes).
    QByteArray readEntry(const QString &name, Error *error = nullptr, qint64 maxSize = -1);

    // Writes every entry below the folder (created when missing), keeping the folders of
    // the archive. Answers false with the error set when an entry is refused or cannot be
    // written.
    bool extractAll(const QString &folder, Error *error = nullptr);

    // Whether a path inside an archive stays inside the folder it is extracted to.
    static bool isSafeEntryPath(const QString &name);

private:
    bool readEntryAt(qsizetype index, qint64 maxSize, const std::function<bool(const char *, qint64)> &sink,
                     Error *error);

    void *_zip = nullptr;
    QString _path;
    QList<ZipEntry> _entries;
    QList<QByteArray> _positions; // minizip's position of each entry, to go back to it
};

} // namespace platform
