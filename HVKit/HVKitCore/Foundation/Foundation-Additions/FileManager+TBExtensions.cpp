/*
 * Reads, writes and removes extended attributes of local files through the Linux xattr calls, and
 * sets up owner-only folders. The read and the write both turn the URL into an encoded path and
 * the key into a name in the user name space, then pick the call that follows a symbolic link or
 * the one that works on the link itself. Failures leave through one helper that builds the error
 * from errno. Null data means "no attribute" in both directions, so what a read returns can be
 * handed back to a write.
 */
#include "FileManager+TBExtensions.h"

#include "Error+TBExtensions.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <sys/xattr.h>

namespace TBExtensions {

namespace {

// Only a leading "user." is recognised: "note" becomes "user.note", and "trusted.note" becomes
// "user.trusted.note" instead of reaching another name space.
QByteArray attributeName(const QString &key)
{
    const QByteArray name = key.toUtf8();
    return name.startsWith("user.") ? name : QByteArrayLiteral("user.") + name;
}

// The POSIX error, or for a missing file the Cocoa error of the code with the POSIX one underneath.
platform::Error attributeError(int code, qint64 noSuchFileCode, const QString &format, const QString &key, const QUrl &url)
{
    const platform::Error posix = errorWithDomain(platform::Error::PosixDomain, code, format, key, url);
    if (code != ENOENT)
        return posix;
    return platform::Error(platform::Error::CocoaDomain, noSuchFileCode,
                           {{platform::Error::LocalizedDescriptionKey, QStringLiteral("No such file")},
                            {platform::Error::UnderlyingErrorKey, posix.toVariant()}});
}

} // namespace

bool getExtendedAttributeData(QByteArray *data, const QString &key, const QUrl &url, bool followSymbolicLinks,
                              platform::Error *error)
{
    const QByteArray path = QFile::encodeName(url.toLocalFile());
    const QByteArray name = attributeName(key);
    const auto sizeOf = [&](void *buffer, size_t size) {
        return followSymbolicLinks ? ::getxattr(path.constData(), name.constData(), buffer, size)
                                   : ::lgetxattr(path.constData(), name.constData(), buffer, size);
    };
    const auto fail = [&](int code) {
        return setError(error, attributeError(code, TBCocoaErrorReadNoSuchFile,
                                              QStringLiteral("Could not get extended attribute %1 for %2"), key, url));
    };
    // The value may grow between asking its size and reading it; then ask again.
    for (;;) {
        // A zero size makes the call answer the length of the value without copying anything, so
        // the buffer can be allocated to fit.
        const ssize_t size = sizeOf(nullptr, 0);
        if (size < 0) {
            // ENODATA means that the file is there but lacks the attribute. That is a normal
            // result, so it leaves the loop for the null data below.
            if (errno == ENODATA)
                break;
            return fail(errno);
        }
        // Stop here for an empty value: a second call with size 0 would only ask for the length
        // again.
        if (size == 0)
            break;
        QByteArray value(size, Qt::Uninitialized);
        const ssize_t read = sizeOf(value.data(), size_t(size));
        if (read < 0) {
            // ERANGE says that the value outgrew the buffer after its size was asked, so the loop
            // starts over with a fresh size.
            if (errno == ERANGE)
                continue;
            if (errno == ENODATA)
                break;
            return fail(errno);
        }
        // The value may also have shrunk in between: with 10 bytes announced and 7 read, the last
        // 3 bytes of the buffer were never written and must go.
        value.truncate(read);
        if (data)
            *data = value;
        return true;
    }
    if (data)
        *data = QByteArray();
    return true;
}

bool setExtendedAttributeData(const QByteArray &data, const QString &key, const QUrl &url, bool followSymbolicLinks,
                              platform::Error *error)
{
    const QByteArray path = QFile::encodeName(url.toLocalFile());
    const QByteArray name = attributeName(key);
    int result;
    // The test is for null, not for empty: an empty but non-null array goes to the other branch
    // and stores an attribute of zero length.
    if (data.isNull()) {
        result = followSymbolicLinks ? ::removexattr(path.constData(), name.constData())
                                     : ::lremovexattr(path.constData(), name.constData());
        if (result != 0 && errno == ENODATA)
            return true;
    } else {
        // Flags of 0 let the call create the attribute or replace an existing one.
        result = followSymbolicLinks ? ::setxattr(path.constData(), name.constData(), data.constData(), size_t(data.size()), 0)
                                     : ::lsetxattr(path.constData(), name.constData(), data.constData(), size_t(data.size()), 0);
    }
    if (result == 0)
        return true;
    return setError(error, attributeError(errno, TBCocoaErrorNoSuchFile,
                                          QStringLiteral("Could not set extended attribute %1 on %2"), key, url));
}

bool preparePrivateFolder(const QString &path)
{
    constexpr QFileDevice::Permissions owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QDir dir;
    // The second existence test covers a folder that someone else made between the first test and
    // mkdir; mkdir then fails although the folder is there.
    if (!dir.exists(path) && !dir.mkdir(path, owner) && !dir.exists(path))
        return false;
    // Needed after mkdir too: an older folder may have wider permissions, and the process umask
    // may have taken bits away from a new one.
    return QFile::setPermissions(path, owner);
}

} // namespace TBExtensions
