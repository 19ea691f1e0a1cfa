#include "URL+TBExtensions.h"

#include "HVDebug.h"
#include "String+TBExtensions.h"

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
    QString resolved = canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
    if (path.endsWith(QLatin1Char('/')) && !resolved.endsWith(QLatin1Char('/')))
        resolved.append(QLatin1Char('/'));
    return QUrl::fromLocalFile(resolved);
}

// The characters each part of a URL may hold as they are, beyond the unreserved ones.
const QByteArray subDelimiters = QByteArrayLiteral("!$&'()*+,;=");

QString percentEncoded(const QString &text, const QByteArray &allowed)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(text, allowed));
}

} // namespace

QUrl URLWithScheme(const QString &scheme, const QString &user, const QString &password, const QString &host,
                   std::optional<int> port, const QString &path, const QString &query)
{
    QString text;
    if (!scheme.isNull())
        text += scheme + QStringLiteral("://");
    if (!user.isNull() || !password.isNull()) {
        if (!user.isNull())
            text += percentEncoded(user, subDelimiters);
        if (!password.isNull())
            text += QLatin1Char(':') + percentEncoded(password, subDelimiters);
        text += QLatin1Char('@');
    }
    if (!host.isNull()) {
        text += percentEncoded(URLHostByAddingRequiredBrackets(host), subDelimiters + ":[]");
        if (port)
            text += QLatin1Char(':') + QString::number(*port);
    }
    if (!path.isNull()) {
        if (!path.startsWith(QLatin1Char('/')))
            text += QLatin1Char('/');
        text += percentEncoded(path, subDelimiters + ":@/");
    }
    if (!query.isNull())
        text += QLatin1Char('?') + query;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() ? url : QUrl();
}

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
