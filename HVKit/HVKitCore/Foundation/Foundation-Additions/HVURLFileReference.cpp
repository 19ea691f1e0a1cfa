/*
 * Names a file relative to a base item that is followed through an open descriptor instead of a
 * stored path. The base is opened once, in the constructor, and shared by the references derived
 * from it; each resolution asks for its current path anew and then adds the components and the
 * extension. A base that could not be opened makes each resolution answer an empty URL.
 */
#include "HVURLFileReference.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The open descriptor of the base item; -1 when it could not be opened.
struct HVURLFileReference::Base
{
    int descriptor = -1;

    explicit Base(const QString &path)
    {
        // O_PATH only locates the item, so no read permission on the item itself is needed;
        // O_CLOEXEC keeps the descriptor out of programs started later.
        if (!path.isEmpty())
            descriptor = ::open(QFile::encodeName(path).constData(), O_PATH | O_CLOEXEC);
    }
    ~Base()
    {
        if (descriptor >= 0)
            ::close(descriptor);
    }
    // A copy would close the same descriptor a second time, so references share one Base instead.
    Base(const Base &) = delete;
    Base &operator=(const Base &) = delete;

    // The item's path now, as the kernel knows it; empty once the item has been deleted.
    QString currentPath() const
    {
        if (descriptor < 0)
            return {};
        struct stat status;
        // The descriptor keeps a deleted file's inode alive, and the link read below would still
        // give a path, marked as deleted. A link count of 0 tells that case apart.
        if (::fstat(descriptor, &status) != 0 || status.st_nlink == 0)
            return {};
        const QString link = QStringLiteral("/proc/self/fd/%1").arg(descriptor);
        const QString path = QFile::symLinkTarget(link);
        if (path.isEmpty() || !QDir::isAbsolutePath(path))
            return {};
        return path;
    }
};

HVURLFileReference::HVURLFileReference(const QUrl &url)
    : _base(std::make_shared<const Base>(url.isLocalFile() ? url.toLocalFile() : QString()))
{
}

HVURLFileReference::HVURLFileReference(std::shared_ptr<const Base> base, QStringList components, QString extension)
    : _base(std::move(base))
    , _pathComponents(std::move(components))
    , _extension(std::move(extension))
{
}

HVURLFileReference HVURLFileReference::referenceURLByAppendingPathComponent(const QString &component) const
{
    return HVURLFileReference(_base, _pathComponents + QStringList{component}, QString());
}

HVURLFileReference HVURLFileReference::referenceURLByAppendingFilename(const QString &filename,
                                                                       const QString &extension) const
{
    return HVURLFileReference(_base, _pathComponents + QStringList{filename}, extension);
}

QUrl HVURLFileReference::baseURL() const
{
    const QString path = _base->currentPath();
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QUrl HVURLFileReference::resolvedURL() const
{
    QString path = _base->currentPath();
    if (path.isEmpty())
        return {};
    // Components img and a with extension png under /data/docs give /data/docs/img/a.png, and
    // /data/old/img/a.png once the base has been renamed to old. Only the base has to exist; the
    // appended part is not checked.
    for (const QString &component : _pathComponents)
        path += QLatin1Char('/') + component;
    if (!_extension.isEmpty())
        path += QLatin1Char('.') + _extension;
    return QUrl::fromLocalFile(path);
}

namespace HVURLFileReferenceAdditions {

HVURLFileReference fileReference(const QUrl &url)
{
    return HVURLFileReference(url);
}

} // namespace HVURLFileReferenceAdditions
