/*
 * Remembers a file as the encoded bytes of its absolute path and turns them back into a URL while
 * something exists there. Control runs down one chain: performAccess() resolves, resolving first
 * ensures that data are held, and ensuring makes them from the file URL when there are none.
 */
#include "HVURLBookmark.h"

#include "Error+TBExtensions.h"
#include "HVDebug.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

platform::Error noSuchFile(const QString &path)
{
    return platform::Error(platform::Error::CocoaDomain, TBCocoaErrorReadNoSuchFile,
                           {{platform::Error::LocalizedDescriptionKey, QStringLiteral("No such file")},
                            {platform::Error::FilePathKey, path}});
}

// QFileInfo::exists() follows links, so a link whose target is gone needs the second test to count
// as an item.
bool itemExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

std::shared_ptr<HVURLBookmark> HVURLBookmark::initWithFileURL(const QUrl &fileURL)
{
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<HVURLBookmark> bookmark(new HVURLBookmark);
    HVEnsure(fileURL.isLocalFile());
    HVEnsure(itemExists(fileURL.toLocalFile()));
    bookmark->_fileURL = fileURL;
    return bookmark;
}

std::shared_ptr<HVURLBookmark> HVURLBookmark::initWithBookmarkData(const QByteArray &bookmarkData)
{
    std::shared_ptr<HVURLBookmark> bookmark(new HVURLBookmark);
    HVEnsure(!bookmarkData.isEmpty());
    bookmark->_bookmarkData = bookmarkData;
    return bookmark;
}

bool HVURLBookmark::bookmarkData(QByteArray *data, platform::Error *error) const
{
    if (!_fileURL.isLocalFile())
        return platform::setError(error, noSuchFile(_fileURL.toString()));
    // An absolute path keeps its meaning when the working directory changes later.
    const QString path = QDir::cleanPath(QFileInfo(_fileURL.toLocalFile()).absoluteFilePath());
    if (!itemExists(path))
        return platform::setError(error, noSuchFile(path));
    if (data)
        *data = QFile::encodeName(path);
    return true;
}

bool HVURLBookmark::ensureBookmarkDataWithError(platform::Error *error)
{
    // Data once held are never made again, so the bookmark stays with the path they were made
    // from.
    if (!_bookmarkData.isEmpty())
        return true;
    QByteArray data;
    if (!bookmarkData(&data, error))
        return false;
    // Stored only on success: after a failure nothing is held, and the next call tries again.
    _bookmarkData = data;
    return true;
}

bool HVURLBookmark::resolvedFileURL(QUrl *url, platform::Error *error)
{
    if (!ensureBookmarkDataWithError(error))
        return false;
    const QString path = QFile::decodeName(_bookmarkData);
    // Data handed in by a caller may hold a relative path, which would resolve against whatever
    // the working directory is now; it is refused like a file that is not there.
    if (!QDir::isAbsolutePath(path) || !itemExists(path))
        return platform::setError(error, noSuchFile(path));
    if (url)
        *url = QUrl::fromLocalFile(path);
    return true;
}

void HVURLBookmark::performAccess(const std::function<void(const QUrl &url, const platform::Error &error)> &block)
{
    QUrl url;
    platform::Error error;
    if (!resolvedFileURL(&url, &error)) {
        // The block runs before performAccess() returns, on failure as on success.
        block(QUrl(), error);
        return;
    }
    block(url, platform::Error());
}
