/*
 * Compares URLs by first bringing them to a common form, and makes new folders in the temporary
 * folder. Both the same-resource test and the prefix test go through one helper that resolves
 * links in local paths and only tidies the segments of other URLs. The temporary-folder test
 * builds on the prefix test, and the UUID-named folder on the one with a given name.
 */
#include "URL+TBExtensions.h"

#include "HVDebug.h"

#include "Platform/Foundation/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <unistd.h>

namespace TBExtensions {

namespace {

// The URL with links in its path resolved (as far as the path exists) and "." and ".." removed.
QUrl resolvingSymlinks(const QUrl &url)
{
    if (!url.isLocalFile())
        return url.adjusted(QUrl::NormalizePathSegments);
    const QString path = url.toLocalFile();
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // canonicalFilePath() is empty when the path does not exist; cleanPath() then tidies the text
    // without following links.
    QString resolved = canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
    // Both calls drop a trailing "/", but hasURLPrefix() counts it, so "/a/b/" must not come back
    // as "/a/b".
    if (path.endsWith(QLatin1Char('/')) && !resolved.endsWith(QLatin1Char('/')))
        resolved.append(QLatin1Char('/'));
    return QUrl::fromLocalFile(resolved);
}

} // namespace

QUrl URLWithoutCredentialsAndQuery(const QUrl &url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
}

bool targetsSameResourceAsURL(const QUrl &url, const QUrl &other)
{
    if (url == other)
        return true;
    if (resolvingSymlinks(URLWithoutCredentialsAndQuery(url)) == resolvingSymlinks(URLWithoutCredentialsAndQuery(other)))
        return true;
    // Looks at the paths alone, so file URLs that differ in their host still match.
    return url.isLocalFile() && other.isLocalFile() && url.path() == other.path();
}

QUrl directoryURLInTemporaryDirectoryUsingName(const QString &name, bool replaceExisting, platform::Error *error)
{
    Q_UNUSED(replaceExisting);
    HVEnsureNotNil(name);
    // A name with a "/" could reach outside the temporary folder.
    QString prefix = name;
    prefix.replace(QLatin1Char('/'), QLatin1Char('_'));
    const QString folder = platform::Folders::makeUniqueTemporaryFolder(prefix.isEmpty() ? QStringLiteral("folder") : prefix, error);
    return folder.isEmpty() ? QUrl() : QUrl::fromLocalFile(folder);
}

QUrl directoryURLUniqueInTemporaryDirectoryWithError(platform::Error *error)
{
    return directoryURLInTemporaryDirectoryUsingName(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), true, error);
}

bool isInTemporaryFolder(const QUrl &url)
{
    const QString temporary = platform::Folders::temporary();
    // Without the empty test, a missing temporary folder would give an empty prefix, with which
    // every path begins.
    return !temporary.isEmpty() && hasURLPrefix(url, QUrl::fromLocalFile(temporary));
}

bool isAccessibleFromSandbox(const QUrl &url)
{
    return url.isLocalFile() && ::access(QFile::encodeName(url.toLocalFile()).constData(), R_OK) == 0;
}

bool isAccessibleFromSandboxIfRequested(const QUrl &url)
{
    return isAccessibleFromSandbox(url);
}

bool hasURLPrefix(const QUrl &url, const QUrl &prefix)
{
    return pathWithoutStrippingTrailingSlash(resolvingSymlinks(url))
        .startsWith(pathWithoutStrippingTrailingSlash(resolvingSymlinks(prefix)));
}

QString pathWithoutStrippingTrailingSlash(const QUrl &url)
{
    return url.path(QUrl::FullyEncoded);
}

} // namespace TBExtensions
