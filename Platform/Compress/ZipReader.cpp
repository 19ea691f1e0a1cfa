#include "Platform/Compress/ZipReader.h"

#include "Platform/Compress/Compression.h"
#include "Platform/Compress/ZipError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QStringDecoder>

#include <minizip/unzip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include <sys/stat.h>

namespace platform {

namespace {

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

// The folder and those above it that do not exist yet, which making it makes, in the order
// they are made.
QStringList missingFolders(const QString &path)
{
    QStringList missing;
    QString current = QDir::cleanPath(QDir(path).absolutePath());
    while (!QFileInfo::exists(current)) {
        missing.prepend(current);
        const QString up = QFileInfo(current).path();
        if (up == current)
            break;
        current = up;
    }
    return missing;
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
    _archiveSize = QFileInfo(path).size();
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

bool ZipReader::refuseBeyondLimits(const DecompressionLimits &limits, qint64 entries, qint64 size, Error *error) const
{
    QString message;
    if (limits.maxEntries != DecompressionLimits::NoLimit && entries > limits.maxEntries)
        message = QStringLiteral("The archive \u201c%1\u201d has more than %2 entries")
                      .arg(_path, QString::number(limits.maxEntries));
    else if (!limits.allowsSize(size))
        message = QStringLiteral("The archive \u201c%1\u201d inflates to more than %2 bytes")
                      .arg(_path, QString::number(limits.maxSize));
    else if (!limits.allowsRatio(size, _archiveSize))
        message = QStringLiteral("The archive \u201c%1\u201d inflates more than %2 times")
                      .arg(_path, QString::number(limits.maxRatio));
    if (message.isEmpty())
        return false;
    setError(error, zipError(Compression::TooLargeError, message, _path));
    return true;
}

bool ZipReader::readEntryAt(qsizetype index, const DecompressionLimits &limits, qint64 before,
                            const std::function<bool(const char *, qint64)> &sink, Error *error)
{
    const ZipEntry &entry = _entries.at(index);
    if (entry.isEncrypted)
        return setError(error, zipError(Compression::CorruptDataError,
                                        QStringLiteral("The entry \u201c%1\u201d is encrypted").arg(entry.name), _path));
    // Why that many bytes out of this entry go beyond the limits, or nothing: held against
    // what the directory says first, then against what really comes out, as it comes.
    auto beyondLimits = [&](qint64 size) -> QString {
        if (!limits.allowsSize(before + size))
            return before == 0 ? QStringLiteral("The entry \u201c%1\u201d holds more than %2 bytes")
                                     .arg(entry.name, QString::number(limits.maxSize))
                               : QStringLiteral("The archive \u201c%1\u201d inflates to more than %2 bytes")
                                     .arg(_path, QString::number(limits.maxSize));
        if (!limits.allowsRatio(size, entry.compressedSize) || !limits.allowsRatio(before + size, _archiveSize))
            return QStringLiteral("The entry \u201c%1\u201d inflates more than %2 times")
                .arg(entry.name, QString::number(limits.maxRatio));
        return {};
    };
    if (const QString reason = beyondLimits(entry.size); !reason.isEmpty())
        return setError(error, zipError(Compression::TooLargeError, reason, _path));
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
        if (const QString reason = beyondLimits(total); !reason.isEmpty()) {
            unzCloseCurrentFile(_zip);
            return setError(error, zipError(Compression::TooLargeError, reason, _path));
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

QByteArray ZipReader::readEntry(const QString &name, Error *error, const DecompressionLimits &limits)
{
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        if (_entries.at(i).name != name)
            continue;
        QByteArray data("", 0);
        if (!readEntryAt(i, limits, 0, [&](const char *bytes, qint64 size) { data.append(bytes, size); return true; },
                         error))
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

bool ZipReader::extractAll(const QString &folder, Error *error, const DecompressionLimits &limits)
{
    if (!_zip)
        return setError(error, zipError(Compression::FileError, QStringLiteral("No archive is open")));
    auto refuseOutside = [&](const ZipEntry &entry) {
        return setError(error, zipError(Compression::UnsafeEntryPathError,
                                        QStringLiteral("The entry \u201c%1\u201d would be written outside the folder")
                                            .arg(entry.name), _path));
    };
    auto cannotWrite = [&](const QString &path, const QString &reason) {
        return setError(error, zipError(Compression::FileError,
                                        QStringLiteral("\u201c%1\u201d cannot be written: %2").arg(path, reason), path));
    };
    // Everything is checked before anything is written.
    qint64 declared = 0;
    for (const ZipEntry &entry : std::as_const(_entries)) {
        if (!isSafeEntryPath(entry.name))
            return refuseOutside(entry);
        if (entry.isSymbolicLink)
            return setError(error, zipError(Compression::UnsafeEntryPathError,
                                            QStringLiteral("The entry \u201c%1\u201d is a symbolic link").arg(entry.name),
                                            _path));
        // A directory may claim sizes beyond any file; they count as the largest.
        declared = entry.size < 0 || declared > std::numeric_limits<qint64>::max() - entry.size
                       ? std::numeric_limits<qint64>::max()
                       : declared + entry.size;
    }
    if (refuseBeyondLimits(limits, _entries.size(), declared, error))
        return false;
    // Folders this extraction made, in the order it made them; removed again, the last first,
    // when it fails.
    QStringList made = missingFolders(folder);
    auto removeMade = [&] {
        for (auto path = made.crbegin(); path != made.crend(); ++path)
            QDir().rmdir(*path);
    };
    if (!QDir().mkpath(folder)) {
        removeMade();
        return setError(error, zipError(Compression::FileError,
                                        QStringLiteral("The folder \u201c%1\u201d cannot be made").arg(folder), folder));
    }
    const QString target = QFileInfo(folder).canonicalFilePath();
    // Links already in the folder (the archive brings none) could lead an entry's folders out of it.
    for (const ZipEntry &entry : std::as_const(_entries)) {
        if (!foldersStayInside(target, entry)) {
            removeMade();
            return refuseOutside(entry);
        }
    }

    // Every file entry is inflated into the hidden folder first, so that nothing comes into
    // place unless all of them came out whole and within the limits.
    QTemporaryDir staging(target + QStringLiteral("/.unzip-XXXXXX"));
    if (!staging.isValid()) {
        removeMade();
        return cannotWrite(staging.path(), staging.errorString());
    }
    auto stagedPath = [&](qsizetype index) { return staging.filePath(QString::number(index)); };
    auto abandon = [&] {
        staging.remove();
        removeMade();
        return false;
    };
    qint64 written = 0;
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        if (_entries.at(i).isDirectory)
            continue;
        QFile file(stagedPath(i));
        if (!file.open(QIODevice::WriteOnly)) {
            cannotWrite(file.fileName(), file.errorString());
            return abandon();
        }
        if (!readEntryAt(i, limits, written, [&](const char *bytes, qint64 size) { return file.write(bytes, size) == size; },
                         error))
            return abandon();
        if (!file.flush()) {
            cannotWrite(file.fileName(), file.errorString());
            return abandon();
        }
        written += _entries.at(i).size;
    }

    // Moved into place entry by entry; what this step placed is taken back if a later one fails.
    QStringList placed;
    auto undo = [&] {
        for (const QString &path : std::as_const(placed))
            QFile::remove(path);
        return abandon();
    };
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        const ZipEntry &entry = _entries.at(i);
        const QString destination = target + QLatin1Char('/') + entry.name;
        const QString parent = entry.isDirectory ? destination : QFileInfo(destination).path();
        made += missingFolders(parent);
        // Checked again once made: the folder may have changed since the check above.
        if (!QDir().mkpath(parent) || !insideFolder(target, parent)) {
            refuseOutside(entry);
            return undo();
        }
        if (entry.isDirectory)
            continue;
        if (QFileInfo(destination).isSymLink() && !QFile::remove(destination)) {
            setError(error, zipError(Compression::FileError,
                                     QStringLiteral("\u201c%1\u201d cannot be replaced").arg(destination), destination));
            return undo();
        }
        const bool existed = QFileInfo::exists(destination);
        // rename() replaces a file that stands there in one step.
        if (std::rename(QFile::encodeName(stagedPath(i)).constData(), QFile::encodeName(destination).constData()) != 0) {
            cannotWrite(destination, qt_error_string(errno));
            return undo();
        }
        if (!existed)
            placed.append(destination);
    }
    return true;
}

} // namespace platform
