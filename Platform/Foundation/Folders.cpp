/*
 * Answers where the user's standard folders are and makes private temporary ones. The standard
 * locations are looked up through Qt at each call, whereas the temporary folder is made once, kept
 * for the process and removed at exit. Unique folders and paths are placed inside it, so they
 * vanish with it.
 */
#include "Platform/Foundation/Folders.h"

#include <QDir>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <unistd.h>

namespace platform::Folders {

namespace {

QString writable(QStandardPaths::StandardLocation location)
{
    return QDir::cleanPath(QStandardPaths::writableLocation(location));
}

QString makeDirectory(const QString &parent, const QString &prefix, Error *error)
{
    // mkdtemp replaces the six X in this buffer with the name it chose: "/tmp/tmp-XXXXXX" might
    // become "/tmp/tmp-a1B2c3". The buffer is therefore writable and is read back below.
    QByteArray pattern = QFile::encodeName(parent + QLatin1Char('/') + prefix + QStringLiteral("-XXXXXX"));
    // mkdtemp creates the folder with mode 0700 and fails rather than follow an existing name.
    if (!mkdtemp(pattern.data())) {
        const int code = errno;
        setError(error, Error::withDescription(Error::PosixDomain, code,
                                               QStringLiteral("A temporary folder could not be made in %1.").arg(parent),
                                               QString::fromLocal8Bit(std::strerror(code))));
        return {};
    }
    return QFile::decodeName(pattern);
}

} // namespace

QString userApplicationSupport()
{
    return writable(QStandardPaths::GenericDataLocation);
}

QString userCaches()
{
    return writable(QStandardPaths::GenericCacheLocation);
}

QString userConfig()
{
    return writable(QStandardPaths::GenericConfigLocation);
}

QString userDocuments()
{
    return writable(QStandardPaths::DocumentsLocation);
}

QString userDesktop()
{
    return writable(QStandardPaths::DesktopLocation);
}

QString temporary()
{
    static std::once_flag once;
    static QString folder;
    // This runs once even when it fails, so an empty result stays empty for the rest of the
    // process.
    std::call_once(once, [] {
        const QString name = QStringLiteral("moravel-%1").arg(QString::number(getuid()));
        folder = makeDirectory(QDir::tempPath(), name, nullptr);
        // Registered after the static string was constructed, the clean-up runs before that string
        // is destroyed. It runs on a normal exit only, not when a signal kills the process.
        if (!folder.isEmpty())
            std::atexit([] { QDir(folder).removeRecursively(); });
    });
    return folder;
}

QString makeUniqueTemporaryFolder(const QString &prefix, Error *error)
{
    const QString parent = temporary();
    if (parent.isEmpty()) {
        // The errno of the first attempt was not kept, so EACCES stands in for it.
        setError(error, Error::withDescription(Error::PosixDomain, EACCES,
                                               QStringLiteral("The temporary folder could not be made.")));
        return {};
    }
    return makeDirectory(parent, prefix.isEmpty() ? QStringLiteral("tmp") : prefix, error);
}

// Creates nothing itself. The extension comes without its dot: "take" and "wav" give
// "take-<uuid>.wav".
QString uniqueTemporaryPath(const QString &prefix, const QString &extension)
{
    QString name = prefix + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    return temporary() + QLatin1Char('/') + name;
}

} // namespace platform::Folders
