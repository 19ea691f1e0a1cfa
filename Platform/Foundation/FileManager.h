#pragma once

#include "Platform/Foundation/Date.h"
#include "Platform/Foundation/Error.h"

#include <QString>
#include <QUrl>
#include <QStringList>

#include <optional>

namespace platform {

// What the file system knows about one item.
struct FileAttributes
{
    enum class Type { Regular, Directory, SymbolicLink, Other };

    Type type = Type::Other;
    qint64 size = 0;
    Date modificationDate;
    // The birth time where the file system records it, else the modification time.
    Date creationDate;
    unsigned posixPermissions = 0;
};

// File operations with the platform's errors: Cocoa-domain codes (4 no such item, 260 no such
// file to read, 257/513 no permission, 516 the destination exists, 640 out of space, 642
// read-only volume, 256/512 anything else) naming the path, with the POSIX error underneath.
// The object keeps no state; separate objects only keep separate users apart.
class FileManager
{
public:
    static FileManager &defaultManager();

    // Whether anything is at the path, following symbolic links (a dangling link answers false).
    bool fileExistsAtPath(const QString &path, bool *isDirectory = nullptr) const;
    // Whether an item is at the path itself, a symbolic link included.
    bool itemExistsAtPath(const QString &path) const;

    // The item's attributes; a symbolic link is described itself, not followed.
    std::optional<FileAttributes> attributesOfItemAtPath(const QString &path, Error *error = nullptr) const;
    // Writes the modification date and the permissions of the attributes to the item.
    bool setAttributes(const FileAttributes &attributes, const QString &path, Error *error = nullptr);

    // Creates the folder with the default permissions. Without intermediate folders, a missing
    // parent or an existing item fails; with them, an existing folder is no failure.
    bool createDirectoryAtPath(const QString &path, bool withIntermediateDirectories, Error *error = nullptr);
    // Removes the item and everything below it; symbolic links are removed, never followed.
    bool removeItemAtPath(const QString &path, Error *error = nullptr);
    // Renames the item; across file systems copies it and removes the source. Fails with 516
    // when the destination exists.
    bool moveItemAtPath(const QString &source, const QString &destination, Error *error = nullptr);
    // Copies the item and everything below it, symbolic links as links. Fails with 516 when the
    // destination exists.
    bool copyItemAtPath(const QString &source, const QString &destination, Error *error = nullptr);
    // Options of replaceItemAtURL.
    enum ItemReplacementOptions : unsigned {
        ItemReplacementWithoutDeletingBackupItem = 1u << 1,
    };
    // Puts the new item in the place of the original with one rename, so that the original's
    // path names the old or the new item at every moment, never a half-written one. A new item
    // on another file system is first copied next to the original under a unique name. With a
    // backup name the original is kept beside it under that name until the replacement is done
    // (and afterwards with ItemReplacementWithoutDeletingBackupItem). The new item is gone
    // afterwards; the item keeps the new item's permissions and dates.
    bool replaceItemAtURL(const QUrl &originalItemURL, const QUrl &newItemURL, const QString &backupItemName,
                          unsigned options, QUrl *resultingItemURL, Error *error = nullptr);
    // The names of the folder's entries (hidden ones included, "." and ".." not), sorted.
    std::optional<QStringList> contentsOfDirectoryAtPath(const QString &path, Error *error = nullptr) const;

    // The platform's error for a failed system call on the path.
    static Error errorForPosixCode(int code, const QString &path, bool writing);
};

} // namespace platform
