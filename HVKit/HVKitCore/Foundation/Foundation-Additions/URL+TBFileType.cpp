/*
 * Answers type questions about a URL from two sources in the shared MIME database: the existing
 * local file, and the path extension alone. The tests try the file first and then each type of the
 * extension, so a match from either is enough. The listing of types differs: it uses the extension
 * only when the file gives no type. No result is kept here, so each lookup asks the database anew.
 */
#include "URL+TBFileType.h"

#include "HVDebug.h"

#include <QFileInfo>
#include <QMimeDatabase>

const QString TBUTTypeZipArchive = QStringLiteral("application/zip");
const QString TBUTTypeInternetLocation = QStringLiteral("application/x-webloc");

namespace TBFileType {

namespace {

// The type of the item the URL names, read from the file itself; invalid when there is no such
// local file.
QMimeType readableType(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    const QFileInfo info(url.toLocalFile());
    if (!info.exists())
        return {};
    return QMimeDatabase().mimeTypeForFile(info);
}

QString pathExtension(const QUrl &url)
{
    // Only the part after the last dot counts: "track.tar.gz" gives "gz".
    return QFileInfo(url.path()).suffix();
}

QList<QMimeType> typesForExtension(const QString &pathExtension)
{
    if (pathExtension.isEmpty())
        return {};
    // The database matches whole file names, so a made-up base name carries the extension: "gpx"
    // is looked up as "file.gpx".
    return QMimeDatabase().mimeTypesForFileName(QStringLiteral("file.") + pathExtension);
}

// The canonical name of a type (aliases resolved); the name itself when the database does not know it.
QString canonical(const QString &fileType)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(fileType);
    return type.isValid() ? type.name() : fileType;
}

} // namespace

bool usesFileTypeMap()
{
    return HVIsRunningTests();
}

QString MIMETypeForFileType(const QString &fileType)
{
    const QMimeType type = QMimeDatabase().mimeTypeForName(fileType);
    return type.isValid() ? type.name() : QString();
}

QStringList MIMETypesForPathExtension(const QString &pathExtension)
{
    QStringList names;
    for (const QMimeType &type : typesForExtension(pathExtension))
        if (type.isValid())
            names.append(type.name());
    return names;
}

QStringList UTIsForPathExtension(const QString &pathExtension)
{
    return MIMETypesForPathExtension(pathExtension);
}

QString preferredExtensionForUTI(const QString &fileType)
{
    QString extension = QMimeDatabase().mimeTypeForName(fileType).preferredSuffix();
    if (!extension.isEmpty())
        return extension;
    // canonical() gives an unknown name back unchanged, so this comparison holds even where the
    // database lacks the type.
    if (canonical(fileType) == TBUTTypeInternetLocation)
        return QStringLiteral("webloc");
    // The null string makes HVEnsureNotNil() report the missing extension, and is then the answer.
    extension = QString();
    HVEnsureNotNil(extension);
    return extension;
}

QStringList conformingUTIs(const QUrl &url)
{
    const QMimeType type = readableType(url);
    if (type.isValid())
        return {type.name()};
    return UTIsForPathExtension(pathExtension(url));
}

bool conformsToUTI(const QUrl &url, const QString &fileType)
{
    const QMimeType type = readableType(url);
    // inherits() is true for the type itself as well as for its ancestors.
    if (type.isValid() && type.inherits(fileType))
        return true;
    for (const QMimeType &candidate : typesForExtension(pathExtension(url)))
        if (candidate.inherits(fileType))
            return true;
    return false;
}

bool conformsToAnyOfUTIs(const QUrl &url, const QStringList &fileTypes)
{
    for (const QString &fileType : fileTypes)
        if (conformsToUTI(url, fileType))
            return true;
    return false;
}

bool isEqualToUTI(const QUrl &url, const QString &fileType)
{
    // The names compared with it are canonical already, so only the wanted one needs its alias
    // resolved.
    const QString wanted = canonical(fileType);
    const QMimeType type = readableType(url);
    if (type.isValid() && type.name() == wanted)
        return true;
    for (const QMimeType &candidate : typesForExtension(pathExtension(url)))
        if (candidate.name() == wanted)
            return true;
    return false;
}

} // namespace TBFileType
