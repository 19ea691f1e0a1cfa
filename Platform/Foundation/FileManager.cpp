/*
 * Carries out file operations through POSIX calls and std::filesystem and turns their failures
 * into Cocoa-domain errors. Failed calls pass their errno value through fail to errorForPosixCode,
 * which picks the code by whether the operation was reading or writing. Moving and replacing try a
 * plain rename first and fall back on copyItemAtPath plus a second rename when the two paths lie
 * on different file systems. Existence is tested before the actual work, not together with it, so
 * callers must keep others from changing the same folder meanwhile.
 */
#include "Platform/Foundation/FileManager.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

namespace fs = std::filesystem;

fs::path toPath(const QString &path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

// Cocoa file error codes.
constexpr qint64 NoSuchFileError = 4;
constexpr qint64 ReadUnknownError = 256;
constexpr qint64 ReadNoPermissionError = 257;
constexpr qint64 ReadNoSuchFileError = 260;
constexpr qint64 WriteUnknownError = 512;
constexpr qint64 WriteNoPermissionError = 513;
constexpr qint64 WriteFileExistsError = 516;
constexpr qint64 WriteOutOfSpaceError = 640;
constexpr qint64 WriteVolumeReadOnlyError = 642;

// A double near today's 1.7 billion seconds resolves about a quarter of a microsecond, so a time
// read here and written back by setAttributes may differ in its last nanosecond digits.
Date dateFromTimespec(std::int64_t seconds, std::int64_t nanoseconds)
{
    return Date::fromTimeIntervalSince1970(double(seconds) + double(nanoseconds) / 1e9);
}

// Hands on setError's result, so that a bool method can report and return in one statement.
bool fail(Error *error, int code, const QString &path, bool writing)
{
    return setError(error, FileManager::errorForPosixCode(code, path, writing));
}

} // namespace

FileManager &FileManager::defaultManager()
{
    static FileManager manager;
    return manager;
}

// The same errno gives different codes by direction: ENOENT becomes 4 when writing and 260 when
// reading. A full disk and a read-only volume keep their write codes either way, and a code not
// listed stays at 512 or 256. The original errno survives in the underlying POSIX error.
Error FileManager::errorForPosixCode(int code, const QString &path, bool writing)
{
    qint64 cocoaCode = writing ? WriteUnknownError : ReadUnknownError;
    switch (code) {
    case ENOENT:
    case ENOTDIR:
        cocoaCode = writing ? NoSuchFileError : ReadNoSuchFileError;
        break;
    case EACCES:
    case EPERM:
        cocoaCode = writing ? WriteNoPermissionError : ReadNoPermissionError;
        break;
    case EEXIST:
    case ENOTEMPTY:
        cocoaCode = writing ? WriteFileExistsError : ReadUnknownError;
        break;
    case ENOSPC:
    case EDQUOT:
        cocoaCode = WriteOutOfSpaceError;
        break;
    case EROFS:
        cocoaCode = WriteVolumeReadOnlyError;
        break;
    default:
        break;
    }
    const QString reason = QString::fromLocal8Bit(std::strerror(code));
    QVariantMap userInfo;
    userInfo.insert(Error::FilePathKey, path);
    userInfo.insert(Error::LocalizedDescriptionKey,
                    QStringLiteral("The operation on “%1” could not be completed.").arg(path));
    userInfo.insert(Error::LocalizedFailureReasonKey, reason);
    QVariantMap underlying{{Error::LocalizedDescriptionKey, reason}};
    userInfo.insert(Error::UnderlyingErrorKey, Error(Error::PosixDomain, code, underlying).toVariant());
    return Error(Error::CocoaDomain, cocoaCode, userInfo);
}

// The out parameter is written on failure too, so callers need not initialise it.
bool FileManager::fileExistsAtPath(const QString &path, bool *isDirectory) const
{
    struct stat info {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (isDirectory)
            *isDirectory = false;
        return false;
    }
    if (isDirectory)
        *isDirectory = S_ISDIR(info.st_mode);
    return true;
}

// lstat looks at the link itself, so a dangling link counts as an item here though
// fileExistsAtPath denies it. Any lstat failure, such as a parent folder that may not be searched,
// also answers false.
bool FileManager::itemExistsAtPath(const QString &path) const
{
    struct stat info {};
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

std::optional<FileAttributes> FileManager::attributesOfItemAtPath(const QString &path, Error *error) const
{
    // statx rather than stat, because only it reports the birth time.
    struct statx info {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW,
                STATX_BASIC_STATS | STATX_BTIME, &info) != 0) {
        fail(error, errno, path, false);
        return std::nullopt;
    }
    FileAttributes attributes;
    if (S_ISREG(info.stx_mode))
        attributes.type = FileAttributes::Type::Regular;
    else if (S_ISDIR(info.stx_mode))
        attributes.type = FileAttributes::Type::Directory;
    else if (S_ISLNK(info.stx_mode))
        attributes.type = FileAttributes::Type::SymbolicLink;
    attributes.size = qint64(info.stx_size);
    attributes.posixPermissions = info.stx_mode & 07777;
    attributes.modificationDate = dateFromTimespec(info.stx_mtime.tv_sec, info.stx_mtime.tv_nsec);
    // The kernel leaves this bit out of the mask when the file system has no birth time; the field
    // must not be used then.
    attributes.creationDate = (info.stx_mask & STATX_BTIME)
                                  ? dateFromTimespec(info.stx_btime.tv_sec, info.stx_btime.tv_nsec)
                                  : attributes.modificationDate;
    return attributes;
}

bool FileManager::setAttributes(const FileAttributes &attributes, const QString &path, Error *error)
{
    const QByteArray name = QFile::encodeName(path);
    const double since1970 = attributes.modificationDate.timeIntervalSince1970();
    double whole = 0;
    const double fraction = std::modf(since1970, &whole);
    struct timespec times[2];
    // UTIME_OMIT leaves the access time as it is.
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time_t(whole);
    times[1].tv_nsec = long(fraction * 1e9);
    // modf gives both parts the sign of the number, but tv_nsec must lie between 0 and
    // 999,999,999. For -1.25 it yields -1 and -0.25, which becomes -2 seconds and 750,000,000
    // nanoseconds.
    if (times[1].tv_nsec < 0) {
        times[1].tv_sec -= 1;
        times[1].tv_nsec += 1'000'000'000L;
    }
    if (::utimensat(AT_FDCWD, name.constData(), times, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(error, errno, path, true);
    // chmod follows links and would change the target, so the item's own type is looked up first.
    // The date is already written by now and stays changed if a step from here on fails.
    struct stat info {};
    if (::lstat(name.constData(), &info) != 0)
        return fail(error, errno, path, true);
    // Links carry no permissions of their own on Linux.
    if (!S_ISLNK(info.st_mode) && (info.st_mode & 07777) != attributes.posixPermissions
        && ::chmod(name.constData(), attributes.posixPermissions) != 0)
        return fail(error, errno, path, true);
    return true;
}

bool FileManager::createDirectoryAtPath(const QString &path, bool withIntermediateDirectories, Error *error)
{
    if (path.isEmpty())
        return fail(error, ENOENT, path, true);
    std::error_code code;
    if (withIntermediateDirectories) {
        fs::create_directories(toPath(path), code);
        if (code)
            return fail(error, code.value(), path, true);
        // create_directories does not report an existing folder as an error, so success is
        // confirmed by what is at the path now. A link to a folder passes, as fileExistsAtPath
        // follows it.
        bool isDirectory = false;
        if (!fileExistsAtPath(path, &isDirectory) || !isDirectory)
            return fail(error, EEXIST, path, true);
        return true;
    }
    // The process's umask takes bits away from 0777: with 022 the folder gets 0755. An existing
    // item fails with EEXIST and a missing parent with ENOENT, reported as 516 and 4.
    if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0)
        return fail(error, errno, path, true);
    return true;
}

bool FileManager::removeItemAtPath(const QString &path, Error *error)
{
    // remove_all treats a missing path as success, so absence has to be tested separately to be
    // reported.
    if (!itemExistsAtPath(path))
        return fail(error, ENOENT, path, true);
    std::error_code code;
    fs::remove_all(toPath(path), code);
    if (code)
        return fail(error, code.value(), path, true);
    return true;
}

bool FileManager::moveItemAtPath(const QString &source, const QString &destination, Error *error)
{
    if (!itemExistsAtPath(source))
        return fail(error, ENOENT, source, true);
    // rename silently replaces an existing file, hence the test beforehand.
    if (itemExistsAtPath(destination))
        return fail(error, EEXIST, destination, true);
    // renameat2 with RENAME_NOREPLACE would close the gap between the test and the rename, but
    // not every file system has it; the callers serialise their work on a folder anyway.
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(destination).constData()) == 0)
        return true;
    // errno is saved at once, since later calls may overwrite it.
    const int code = errno;
    if (code != EXDEV)
        return fail(error, code, source, true);
    // Across file systems the move is a copy. It is made beside the destination under a passing
    // name and renamed into place, so a reader (or a crash) never meets half a file there.
    const QString passing = destination + QStringLiteral(".%1.part").arg(QUuid::createUuid().toString(QUuid::Id128));
    // The clean-up passes no error pointer, so the caller keeps the error of the copy. Part of a
    // copy may exist by then.
    if (!copyItemAtPath(source, passing, error)) {
        removeItemAtPath(passing);
        return false;
    }
    if (::rename(QFile::encodeName(passing).constData(), QFile::encodeName(destination).constData()) != 0) {
        const int renameCode = errno;
        removeItemAtPath(passing);
        return fail(error, renameCode, destination, true);
    }
    // The destination is complete at this point; false from here means that the source could not
    // be fully removed.
    return removeItemAtPath(source, error);
}

bool FileManager::replaceItemAtURL(const QUrl &originalItemURL, const QUrl &newItemURL, const QString &backupItemName,
                                   unsigned options, QUrl *resultingItemURL, Error *error)
{
    const QString original = originalItemURL.toLocalFile();
    const QString replacement = newItemURL.toLocalFile();
    if (!itemExistsAtPath(replacement))
        return fail(error, ENOENT, replacement, false);
    const QFileInfo info(original);
    const QString folder = info.absolutePath();
    QString backup;
    if (!backupItemName.isEmpty()) {
        backup = folder + QLatin1Char('/') + backupItemName;
        // copyItemAtPath refuses an existing destination, so an older backup has to go first. The
        // backup is a copy, not a rename, so the original's path is never left empty.
        removeItemAtPath(backup);
        if (itemExistsAtPath(original) && !copyItemAtPath(original, backup, error))
            return false;
    }
    // A rename only replaces atomically within one file system: a new item elsewhere is first
    // copied into the original's folder.
    QString source = replacement;
    bool copied = false;
    // A missing original is no failure, as rename then simply creates the name. A non-empty folder
    // cannot be replaced this way and ends in 516.
    if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(original).constData()) != 0) {
        if (errno != EXDEV)
            return fail(error, errno, original, true);
        // For "a.txt" this is ".a.txt." followed by 32 hex digits, in the original's folder, so
        // that the second rename stays within one file system.
        source = folder + QLatin1Char('/') + QLatin1Char('.') + info.fileName() + QLatin1Char('.')
                 + QUuid::createUuid().toString(QUuid::Id128);
        if (!copyItemAtPath(replacement, source, error))
            return false;
        copied = true;
        if (::rename(QFile::encodeName(source).constData(), QFile::encodeName(original).constData()) != 0) {
            const int code = errno;
            removeItemAtPath(source);
            return fail(error, code, original, true);
        }
    }
    // After a direct rename the new item has already left its old path; only a copy leaves one
    // behind to remove.
    if (copied)
        removeItemAtPath(replacement);
    if (!backup.isEmpty() && !(options & ItemReplacementWithoutDeletingBackupItem))
        removeItemAtPath(backup);
    if (resultingItemURL)
        *resultingItemURL = QUrl::fromLocalFile(original);
    return true;
}

bool FileManager::copyItemAtPath(const QString &source, const QString &destination, Error *error)
{
    if (!itemExistsAtPath(source))
        return fail(error, ENOENT, source, false);
    // Without this test a recursive copy would merge a folder into an existing one. A copy that
    // fails midway is not undone here, so callers clean up, as moveItemAtPath does.
    if (itemExistsAtPath(destination))
        return fail(error, EEXIST, destination, true);
    std::error_code code;
    fs::copy(toPath(source), toPath(destination),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks, code);
    if (code)
        return fail(error, code.value(), destination, true);
    return true;
}

std::optional<QStringList> FileManager::contentsOfDirectoryAtPath(const QString &path, Error *error) const
{
    DIR *directory = ::opendir(QFile::encodeName(path).constData());
    if (!directory) {
        fail(error, errno, path, false);
        return std::nullopt;
    }
    QStringList names;
    while (const dirent *entry = ::readdir(directory)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        // decodeName makes its own string, which matters because the next readdir may overwrite
        // the entry.
        names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(directory);
    // readdir gives no useful order. This one compares code units, not the user's language, so "B"
    // comes before "a". An empty folder gives an empty list, unlike the nullopt of a failure.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace platform
