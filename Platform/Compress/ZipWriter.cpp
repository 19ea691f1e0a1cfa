#include "Platform/Compress/ZipWriter.h"

#include "Platform/Compress/ZipReader.h"
#include "Platform/Compress/ZipError.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>

namespace platform {

ZipWriter::~ZipWriter()
{
    abandon();
}

void ZipWriter::abandon()
{
    if (_zip) {
        zipClose(_zip, nullptr);
        _zip = nullptr;
    }
    if (!_temporaryPath.isEmpty())
        QFile::remove(_temporaryPath);
    _temporaryPath.clear();
}

bool ZipWriter::open(const QString &path, Error *error)
{
    abandon();
    const QFileInfo info(path);
    QTemporaryFile temporary(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    temporary.setAutoRemove(false);
    if (!temporary.open())
        return setError(error, zipError(Compression::FileError,
                                        QStringLiteral("\u201c%1\u201d cannot be written: %2").arg(path, temporary.errorString()),
                                        path));
    _temporaryPath = temporary.fileName();
    temporary.close();
    const QByteArray encoded = QFile::encodeName(_temporaryPath);
    _zip = zipOpen64(encoded.constData(), APPEND_STATUS_CREATE);
    if (!_zip) {
        abandon();
        return setError(error, zipError(Compression::FileError, QStringLiteral("\u201c%1\u201d cannot be written").arg(path),
                                        path));
    }
    _path = path;
    return true;
}

bool ZipWriter::addEntry(const QString &name, const QByteArray &data, Error *error, int level, const QDateTime &modified)
{
    return addRaw(name, data, level, modified, false, error);
}

bool ZipWriter::addFile(const QString &name, const QString &sourcePath, Error *error, int level)
{
    QFile file(sourcePath);
    if (!file.open(QIODevice::ReadOnly))
        return setError(error, zipError(Compression::FileError,
                                        QStringLiteral("\u201c%1\u201d cannot be read: %2").arg(sourcePath, file.errorString()),
                                        sourcePath));
    const QByteArray data = file.readAll();
    return addRaw(name, data, level, QFileInfo(sourcePath).lastModified(), false, error);
}

bool ZipWriter::addDirectory(const QString &name, Error *error, const QDateTime &modified)
{
    const QString folder = name.endsWith(QLatin1Char('/')) ? name : name + QLatin1Char('/');
    return addRaw(folder, {}, 0, modified, true, error);
}

bool ZipWriter::addRaw(const QString &name, const QByteArray &data, int level, const QDateTime &modified,
                       bool directory, Error *error)
{
    if (!_zip)
        return setError(error, zipError(Compression::FileError, QStringLiteral("No archive is open")));
    if (!ZipReader::isSafeEntryPath(name))
        return setError(error, zipError(Compression::UnsafeEntryPathError,
                                        QStringLiteral("The entry name \u201c%1\u201d leaves its folder").arg(name), _path));
    const QDateTime local = (modified.isValid() ? modified : QDateTime::currentDateTime()).toLocalTime();
    zip_fileinfo info{};
    info.tmz_date.tm_sec = uInt(local.time().second());
    info.tmz_date.tm_min = uInt(local.time().minute());
    info.tmz_date.tm_hour = uInt(local.time().hour());
    info.tmz_date.tm_mday = uInt(local.date().day());
    info.tmz_date.tm_mon = uInt(local.date().month() - 1);
    info.tmz_date.tm_year = uInt(std::max(1980, local.date().year()));
    // Unix permissions in the upper half, as Unix zip tools keep them.
    info.external_fa = uLong(directory ? (040755u << 16) | 0x10 : (0100644u << 16));
    const QByteArray encodedName = name.toUtf8();
    const bool stored = level == 0 || directory;
    const int status = zipOpenNewFileInZip4_64(
        _zip, encodedName.constData(), &info, nullptr, 0, nullptr, 0, nullptr, stored ? 0 : Z_DEFLATED,
        stored ? 0 : std::clamp(level, -1, 9), 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
        (3u << 8) | 20u /* made on Unix, version 2.0 */, 0x800 /* UTF-8 names */, data.size() >= 0xFFFFFFFFLL);
    if (status != ZIP_OK)
        return setError(error, zipError(Compression::FileError,
                                        QStringLiteral("The entry \u201c%1\u201d cannot be added").arg(name), _path));
    bool ok = true;
    for (qsizetype offset = 0; ok && offset < data.size(); offset += 1 << 30) {
        const qsizetype chunk = std::min<qsizetype>(data.size() - offset, 1 << 30);
        ok = zipWriteInFileInZip(_zip, data.constData() + offset, unsigned(chunk)) == ZIP_OK;
    }
    ok = zipCloseFileInZip(_zip) == ZIP_OK && ok;
    if (!ok)
        return setError(error, zipError(Compression::FileError,
                                        QStringLiteral("The entry \u201c%1\u201d cannot be written").arg(name), _path));
    return true;
}

bool ZipWriter::close(Error *error)
{
    if (!_zip)
        return setError(error, zipError(Compression::FileError, QStringLiteral("No archive is open")));
    const bool closed = zipClose(_zip, nullptr) == ZIP_OK;
    _zip = nullptr;
    // rename() replaces the destination in one step.
    if (!closed || std::rename(QFile::encodeName(_temporaryPath).constData(), QFile::encodeName(_path).constData()) != 0) {
        abandon();
        return setError(error, zipError(Compression::FileError, QStringLiteral("\u201c%1\u201d cannot be written").arg(_path),
                                        _path));
    }
    _temporaryPath.clear();
    // The temporary file was made private; an archive gets the usual permissions.
    QFile::setPermissions(_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                     | QFileDevice::ReadOther);
    return true;
}

} // namespace platform
