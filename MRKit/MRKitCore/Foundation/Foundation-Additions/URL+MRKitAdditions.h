#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// Parent URLs, query-parameter replacement and escaped texts of URLs.
namespace MRKitAdditions {

// The URL one path component up: the parent of a web URL ending in a/b is the URL ending in a.
QUrl URLByDeletingLastPathComponent(const QUrl &url);
// The URL with the value of every query parameter of that name replaced ("name=value"); repeated
// identical parameters collapse into one; a parameter that is not in the query is not added, and
// a URL without a query comes back unchanged.
QUrl urlWithValue(const QUrl &url, const QString &value, const QString &parameter);
// The absolute string with ":", "/", "?" and "&" escaped (in that order), nothing else.
QString absoluteStringWithURLEncoding(const QUrl &url);
QStringList pathsForURLs(const QList<QUrl> &urls);

} // namespace MRKitAdditions
