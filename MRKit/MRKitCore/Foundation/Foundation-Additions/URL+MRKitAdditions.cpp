/*
 * Takes URLs apart as percent-encoded text and builds new ones from the pieces. Only
 * pathsForURLs() answers decoded paths.
 */
#include "URL+MRKitAdditions.h"

namespace MRKitAdditions {

QUrl URLByDeletingLastPathComponent(const QUrl &url)
{
    // Scheme and authority stay; the path loses its last component (trailing slashes first), as
    // a path does: "/a/b" and "/a/b/" give "/a", "/a" gives "/".
    QString path = url.path(QUrl::FullyEncoded);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A slash at position 0, or none, leaves the root as the parent.
    path = slash > 0 ? path.left(slash) : QStringLiteral("/");
    QUrl parent = url.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment);
    // The path is already percent-encoded. The default mode would encode its "%" again and turn
    // "%20" into "%2520".
    parent.setPath(path, QUrl::TolerantMode);
    return parent;
}

QUrl urlWithValue(const QUrl &url, const QString &value, const QString &parameter)
{
    const QString absolute = url.toString(QUrl::FullyEncoded);
    const qsizetype question = absolute.indexOf(QLatin1Char('?'));
    if (question < 0)
        return url;
    const QString base = absolute.left(question);
    const QStringList parameters = absolute.mid(question + 1).split(QLatin1Char('&'));
    QStringList collected;
    for (const QString &entry : parameters) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        // The value goes in as given, so the caller encodes it. Setting a to 9 in "?a=1&b=2&a=3"
        // gives a=9, b=2 and a=9 again; the second a=9 is dropped, leaving "?a=9&b=2".
        const QString text = name == parameter ? QStringLiteral("%1=%2").arg(name, value) : entry;
        if (!collected.contains(text))
            collected.append(text);
    }
    return QUrl(QStringLiteral("%1?%2").arg(base, collected.join(QLatin1Char('&'))), QUrl::TolerantMode);
}

QString absoluteStringWithURLEncoding(const QUrl &url)
{
    QString text = url.toString(QUrl::FullyEncoded);
    // The text is percent-encoded already and "%" is not escaped again, so a "%20" stays "%20".
    text.replace(QLatin1Char(':'), QStringLiteral("%3A"));
    text.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    text.replace(QLatin1Char('?'), QStringLiteral("%3F"));
    text.replace(QLatin1Char('&'), QStringLiteral("%26"));
    return text;
}

QStringList pathsForURLs(const QList<QUrl> &urls)
{
    QStringList paths;
    paths.reserve(urls.size());
    for (const QUrl &url : urls)
        paths.append(url.path());
    return paths;
}

} // namespace MRKitAdditions
