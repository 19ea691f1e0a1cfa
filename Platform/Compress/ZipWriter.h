#pragma once

#include "Platform/Compress/Compression.h"
#include "Platform/Foundation/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace platform {

// Writes zip archives with minizip. The archive is written to a temporary file beside its
// destination and moved into place by close(), so a failed or abandoned archive never
// replaces a good one. Entry names are stored as UTF-8 and must stay inside the folder they
// are extracted to (ZipReader::isSafeEntryPath).
class ZipWriter
{
public:
    ZipWriter() = default;
    // Abandons an archive that was not closed.
    ~ZipWriter();
    ZipWriter(const ZipWriter &) = delete;
    ZipWriter &operator=(const ZipWriter &) = delete;

    bool open(const QString &path, Error *error = nullptr);
    bool isOpen() const { return _zip != nullptr; }

    // An entry holding the data; a null time stamp stands for now.
    bool addEntry(const QString &name, const QByteArray &data, Error *error = nullptr,
                  int level = Compression::DefaultLevel, const QDateTime &modified = {});
    // An entry holding a file's bytes, with the file's modification time.
    bool addFile(const QString &name, const QString &sourcePath, Error *error = nullptr,
                 int level = Compression::DefaultLevel);
    // A folder entry; a "/" is appended when the name has none.
    bool addDirectory(const QString &name, Error *error = nullptr, const QDateTime &modified = {});

    // Finishes the archive and moves it to its destination.
    bool close(Error *error = nullptr);

private:
    bool addRaw(const QString &name, const QByteArray &data, int level, const QDateTime &modified, bool directory,
                Error *error);
    void abandon();

    void *_zip = nullptr;
    QString _path;
    QString _temporaryPath;
};

} // namespace platform
