#include "Platform/Compress/ZipReader.h"

#include "Platform/Compress/Compression.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <minizip/unzip.h>

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

namespace platform {

namespace {

Error zipError(int code, const QString &message, const QString &path = {})
{
    QVariantMap info{{Error::LocalizedDescriptionKey, message}};
    if (!path.isEmpty())
        info.insert(Error::FilePathKey, path);
    return Error(Compression::ErrorDomain, code, info);
}

QString entryName(const QByteArray &raw, bool utf8Flag)
{
    if (utf8Flag)
        return QString::fromUtf8(raw);
    // Without the UTF-8 flag names are in the old DOS code page; plain ASCII and the UTF-8
    // that most tools write anyway read correctly, anything else as Latin-1.
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(raw);
    return decoder.hasError() ? QString::fromLatin1(raw) : text;
}

bool insideFolder(const QString &canonicalFolder, const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return !canonical.isEmpty()
           && (canonical == canonicalFolder || canonical.startsWith(canonicalFolder + QLatin1Char('/')));
}

// Whether the folders of an entry's path (all of its parts for a folder entry, all but the last
// for a file) stay inside the target as they stand on disk now: each part that exists is
// resolved, and a link among them must lead to a place inside the target. Parts that do not
// exist yet will be made by the extraction itself, plainly, inside whatever holds them. Checked
// before any folder is made, so a link cannot have folders made outside the target.
bool foldersStayInside(const QString &canonicalFolder, const ZipEntry &entry)
{
    QStringList parts = entry.name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!entry.isDirectory && !parts.isEmpty())
        parts.removeLast();
    QString current = canonicalFolder;
    for (const QString &part : std::as_const(parts)) {
        if (part == QLatin1String("."))
            continue;
        const QFileInfo info(current + QLatin1Char('/') + part);
        if (info.isSymLink()) {
            // A dangling link has no canonical path and is refused with the others.
            if (!insideFolder(canonicalFolder, info.filePath()))
                return false;
            current = info.canonicalFilePath();
        } else if (info.exists()) {
            current = info.filePath();
        } else {
            return true;
        }
    }
    return true;
}

} // namespace

ZipReader::~ZipReader()
{
    close();
}

bool ZipReader::open(const QString &path, Error *error)
{
    close();
    const QByteArray encoded = QFile::encodeName(path);
    unzFile zip = unzOpen64(encoded.constData());
    if (!zip)
        return setError(error, zipError(Compression::FileError,
                                        QStringLiteral("\u201c%1\u201d is not a zip archive or cannot be read").arg(path),
                                        path));
    QList<ZipEntry> entries;
    QList<QByteArray> positions;
    int status = unzGoToFirstFile(zip);
    while (status == UNZ_OK) {
        unz_file_info64 info;
        char name[65536];
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
            break;
        ZipEntry entry;
        entry.name = entryName(QByteArray(name, qsizetype(qstrnlen(name, sizeof name))), info.flag & 0x800);
        entry.compressedSize = qint64(info.compressed_size);
        entry.size = qint64(info.uncompressed_size);
        entry.crc32 = quint32(info.crc);
        entry.modified = QDateTime(QDate(int(info.tmu_date.tm_year), int(info.tmu_date.tm_mon) + 1, int(info.tmu_date.tm_mday)),
                                   QTime(int(info.tmu_date.tm_hour), int(info.tmu_date.tm_min), int(info.tmu_date.tm_sec)));
        entry.isDirectory = entry.name.endsWith(QLatin1Char('/'));
        const bool madeOnUnix = (info.version >> 8) == 3;
        entry.isSymbolicLink = madeOnUnix && ((info.external_fa >> 16) & S_IFMT) == S_IFLNK;
        entry.isEncrypted = info.flag & 1;
        unz64_file_pos position;
        if (unzGetFilePos64(zip, &position) != UNZ_OK)
            break;
        entries.append(entry);
        positions.append(QByteArray(reinterpret_cast<const char *>(&position), sizeof position));
        status = unzGoToNextFile(zip);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE) {
        unzClose(zip);
        return setError(error, zipError(Compression::CorruptDataError,
                                        QStringLiteral("The directory of \u201c%1\u201d is damaged").arg(path), path));
    }
    _zip = zip;
    _path = path;
    _entries = entries;
    _positions = positions;
    return true;
}

void ZipReader::close()
{
    if (_zip)
        unzClose(_zip);
    _zip = nullptr;
    _entries.clear();
    _positions.clear();
}

bool ZipReader::readEntryAt(qsizetype index, qint64 maxSize, const std::function<bool(const char *, qint64)> &sink,
                            Error *error)
{
    const ZipEntry &entry = _entries.at(index);
    if (entry.isEncrypted)
        return setError(error, zipError(Compression::CorruptDataError,
                                        QStringLiteral("The entry \u201c%1\u201d is encrypted").arg(entry.name), _path));
    if (maxSize >= 0 && entry.size > maxSize)
        return setError(error, zipError(Compression::TooLargeError,
                                        QStringLiteral("The entry \u201c%1\u201d holds more than %2 bytes")
                                            .arg(entry.name, QString::number(maxSize)), _path));
    unz64_file_pos position;
    std::memcpy(&position, _positions.at(index).constData(), sizeof position);
    if (unzGoToFilePos64(_zip, &position) != UNZ_OK || unzOpenCurrentFile(_zip) != UNZ_OK)
        return setError(error, zipError(Compression::CorruptDataError,
                                        QStringLiteral("The entry \u201c%1\u201d cannot be read").arg(entry.name), _path));
    char buffer[64 * 1024];
    qint64 total = 0;
    int got;
    bool ok = true;
    while ((got = unzReadCurrentFile(_zip, buffer, sizeof buffer)) > 0) {
        total += got;
        if (maxSize >= 0 && total > maxSize) {
            unzCloseCurrentFile(_zip);
            return setError(error, zipError(Compression::TooLargeError,
                                            QStringLiteral("The entry \u201c%1\u201d holds more than %2 bytes")
                                                .arg(entry.name, QString::number(maxSize)), _path));
        }
        if (!sink(buffer, got)) {
            ok = false;
            break;
        }
    }
    const int closed = unzCloseCurrentFile(_zip);
    if (!ok)
        return setError(error, zipError(Compression::FileError,
                                        QStringLiteral("The entry \u201c%1\u201d could not be written").arg(entry.name), _path));
    if (got < 0 || closed != UNZ_OK || total != entry.size)
        return setError(error, zipError(Compression::CorruptDataError,
                                        QStringLiteral("The entry \u201c%1\u201d is damaged").arg(entry.name), _path));
    return true;
}

QByteArray ZipReader::readEntry(const QString &name, Error *error, qint64 maxSize)
{
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        if (_entries.at(i).name != name)
            continue;
        QByteArray data("", 0);
        if (!readEntryAt(i, maxSize, [&](const char *bytes, qint64 size) { data.append(bytes, size); return true; }, error))
            return {};
        return data;
    }
    setError(error, zipError(Compression::EntryNotFoundError,
                             QStringLiteral("The archive has no entry \u201c%1\u201d").arg(name), _path));
    return {};
}

bool ZipReader::isSafeEntryPath(const QString &name)
{
    if (name.isEmpty() || name.contains(QChar(0)))
        return false;
    if (name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')))
        return false;
    // A drive ("C:") would make the path absolute where backslashes are separators.
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':'))
        return false;
    const QStringList parts = QString(name).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return std::none_of(parts.cbegin(), parts.cend(), [](const QString &part) { return part == QLatin1String(".."); });
}

bool ZipReader::extractAll(const QString &folder, Error *error)
{
    if (!_zip)
        return setError(error, zipError(Compression::FileError, QStringLiteral("No archive is open")));
    auto refuseOutside = [&](const ZipEntry &entry) {
        return setError(error, zipError(Compression::UnsafeEntryPathError,
                                        QStringLiteral("The entry \u201c%1\u201d would be written outside the folder")
                                            .arg(entry.name), _path));
    };
    // Everything is checked before anything is written.
    for (const ZipEntry &entry : std::as_const(_entries)) {
        if (!isSafeEntryPath(entry.name))
            return refuseOutside(entry);
        if (entry.isSymbolicLink)
            return setError(error, zipError(Compression::UnsafeEntryPathError,
                                            QStringLiteral("The entry \u201c%1\u201d is a symbolic link").arg(entry.name),
                                            _path));
    }
    if (!QDir().mkpath(folder))
        return setError(error, zipError(Compression::FileError,
                                        QStringLiteral("The folder \u201c%1\u201d cannot be made").arg(folder), folder));
    const QString target = QFileInfo(folder).canonicalFilePath();
    // Links already in the folder (the archive brings none) could lead an entry's folders out of it.
    for (const ZipEntry &entry : std::as_const(_entries))
        if (!foldersStayInside(target, entry))
            return refuseOutside(entry);
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        const ZipEntry &entry = _entries.at(i);
        const QString destination = target + QLatin1Char('/') + entry.name;
        const QString parent = entry.isDirectory ? destination : QFileInfo(destination).path();
        // Checked again once made: the folder may have changed since the check above.
        if (!QDir().mkpath(parent) || !insideFolder(target, parent))
            return refuseOutside(entry);
        if (entry.isDirectory)
            continue;
        if (QFileInfo(destination).isSymLink() && !QFile::remove(destination))
            return setError(error, zipError(Compression::FileError,
                                            QStringLiteral("\u201c%1\u201d cannot be replaced").arg(destination), destination));
        QSaveFile file(destination);
        if (!file.open(QIODevice::WriteOnly))
            return setError(error, zipError(Compression::FileError,
                                            QStringLiteral("\u201c%1\u201d cannot be written: %2").arg(destination, file.errorString()),
                                            destination));
        if (!readEntryAt(i, -1, [&](const char *bytes, qint64 size) { return file.write(bytes, size) == size; }, error))
            return false;
        if (!file.commit())
            return setError(error, zipError(Compression::FileError,
                                            QStringLiteral("\u201c%1\u201d cannot be written: %2").arg(destination, file.errorString()),
                                            destination));
    }
    return true;
}

} // namespace platform
