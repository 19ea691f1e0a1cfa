#include "Bundle+HVKitAdditions.h"

#include "HVDebug.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUuid>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>

#include <fcntl.h>

namespace HVKitAdditions {

namespace {

QString infoString(const platform::Bundle &bundle, const QString &key)
{
    const QVariant value = bundle.objectForInfoDictionaryKey(key);
    return value.isValid() ? value.toString() : QString();
}

// An information value as an integer the way the platform reads numbers from text: leading
// blanks skipped, reading stops at the first character that is not a digit.
quint64 infoInteger(const QVariant &value)
{
    if (!value.isValid())
        return 0;
    const QString text = value.toString().trimmed();
    qsizetype end = 0;
    while (end < text.size() && text.at(end).isDigit())
        ++end;
    return text.left(end).toULongLong();
}

// The values of the main bundle, computed once (a test may forget them to compute them again).
struct ApplicationValues
{
    std::mutex mutex;
    std::optional<QString> name;
    std::optional<QString> identifier;
    std::optional<QString> shortVersion;
    std::optional<quint64> version;
    std::optional<QString> documentsFolder;
    std::optional<QString> supportFolder;
    std::optional<QString> cacheFolder;
};

ApplicationValues &values()
{
    static ApplicationValues shared;
    return shared;
}

template<typename T, typename Compute>
T once(std::optional<T> ApplicationValues::*member, Compute compute)
{
    ApplicationValues &state = values();
    {
        std::lock_guard lock(state.mutex);
        if ((state.*member).has_value())
            return *(state.*member);
    }
    // Computed outside the lock: the support folder asks for the name and the identifier.
    T computed = compute();
    std::lock_guard lock(state.mutex);
    if (!(state.*member).has_value())
        state.*member = std::move(computed);
    return *(state.*member);
}

QString joined(const QString &folder, const QString &name)
{
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

// Creates the folder itself (not its parents) when nothing exists there; a failure is left to
// whoever uses the folder.
void createFolderIfMissing(const QString &path)
{
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        QDir().mkdir(path);
}

// Moves an entry to a name that must not exist yet, so that nothing in the new folder is replaced.
bool moveWithoutReplacing(const QString &from, const QString &to, QString *failure)
{
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                    RENAME_NOREPLACE)
        == 0)
        return true;
    const int code = errno;
    *failure = QStringLiteral("Could not move %1 to %2: %3").arg(from, to, QString::fromLocal8Bit(std::strerror(code)));
    return false;
}

} // namespace

QString applicationBundleName(const platform::Bundle &bundle)
{
    if (HVIsRunningTests())
        return QStringLiteral("HVKit");
    const QString name = infoString(bundle, platform::Bundle::NameKey);
    HVEnsureNotNil(name);
    return name;
}

QString applicationBundleIdentifier(const platform::Bundle &bundle)
{
    if (HVIsRunningTests())
        return QStringLiteral("com.halvern.HVKit");
    const QString identifier = infoString(bundle, platform::Bundle::IdentifierKey);
    HVEnsureNotNil(identifier);
    return identifier;
}

quint64 applicationBundleVersion(const platform::Bundle &bundle)
{
    const QVariant version = bundle.objectForInfoDictionaryKey(platform::Bundle::VersionKey);
    if (!HVEnsureNotNil(version))
        return 0;
    return infoInteger(version);
}

QString applicationShortVersionString(const platform::Bundle &bundle)
{
    const QString version = infoString(bundle, platform::Bundle::ShortVersionKey);
    HVEnsureNotNil(version);
    return version;
}

QString applicationBundleName()
{
    return once(&ApplicationValues::name,
                [] { return detail::bundleNameOrFallback(platform::Bundle::main(), HVIsRunningTests()); });
}

QString applicationBundleIdentifier()
{
    return once(&ApplicationValues::identifier,
                [] { return infoString(platform::Bundle::main(), platform::Bundle::IdentifierKey); });
}

QString applicationBundleShortVersionString()
{
    return once(&ApplicationValues::shortVersion,
                [] { return infoString(platform::Bundle::main(), platform::Bundle::ShortVersionKey); });
}

quint64 applicationBundleVersion()
{
    return once(&ApplicationValues::version, [] {
        return infoInteger(platform::Bundle::main().objectForInfoDictionaryKey(platform::Bundle::VersionKey));
    });
}

QString applicationUserDocumentsFolder()
{
    return once(&ApplicationValues::documentsFolder, [] {
        const QString folder = platform::Folders::userDocuments();
        platform::systemLog(folder);
        return folder;
    });
}

QString applicationSupportFolder()
{
    return once(&ApplicationValues::supportFolder, [] {
        QString base = platform::Folders::userApplicationSupport();
        if (base.isEmpty())
            base = platform::Folders::temporary();
        const QString name = applicationBundleName();
        QString identifier = applicationBundleIdentifier();
        // Without an identifier the folder keeps the bundle's name rather than lying in the
        // data folder itself.
        if (identifier.isEmpty())
            identifier = name;
        const QString folder = detail::prepareApplicationSupportFolder(base, identifier, name);
        platform::systemLog(folder);
        return folder;
    });
}

QString applicationCacheFolder()
{
    return once(&ApplicationValues::cacheFolder, [] {
        const QString folder = detail::prepareApplicationCacheFolder(platform::Folders::userCaches(),
                                                                     applicationBundleName(), HVIsRunningTests());
        platform::systemLog(folder);
        return folder;
    });
}

namespace detail {

QString bundleNameOrFallback(const platform::Bundle &bundle, bool runningTests)
{
    const QString name = infoString(bundle, platform::Bundle::NameKey);
    if (!name.isEmpty())
        return name;
    if (!runningTests)
        hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for name != nil");
    return QStringLiteral("XCTest");
}

QString prepareApplicationSupportFolder(const QString &base, const QString &identifier, const QString &olderName)
{
    const QString folder = joined(base, identifier);
    createFolderIfMissing(folder);

    if (olderName.isEmpty() || olderName == identifier)
        return folder;
    const QString older = joined(base, olderName);
    const QFileInfo olderInfo(older);
    // Only a real folder is migrated; a link in its place is left alone.
    if (!olderInfo.exists() || olderInfo.isSymLink() || !olderInfo.isDir())
        return folder;

    // The older folder's own entries are moved, each with everything inside it, so that
    // subfolders arrive whole and the older folder is empty (but for hidden entries) afterwards.
    QStringList failures;
    const QStringList entries =
        QDir(older).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries) {
        if (entry.startsWith(QLatin1Char('.')))
            continue;
        QString failure;
        if (!moveWithoutReplacing(joined(older, entry), joined(folder, entry), &failure))
            failures.append(failure);
    }

    if (!failures.isEmpty()) {
        platform::systemLog(failures.join(QLatin1Char('\n')));
        return folder;
    }
    std::error_code error;
    // remove_all does not follow links: a link inside the older folder is removed, not its target.
    std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(older).toStdString()), error);
    if (error)
        platform::systemLog(QStringLiteral("Could not remove %1: %2").arg(older, QString::fromStdString(error.message())));
    return folder;
}

QString prepareApplicationCacheFolder(const QString &base, const QString &bundleName, bool runningTests)
{
    QString folder;
    if (runningTests) {
        // Each test process gets caches of its own.
        const QString parent = joined(platform::Folders::temporary(), QStringLiteral("XCTest/Cache"));
        QDir().mkpath(parent);
        folder = joined(parent, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    } else {
        folder = joined(base.isEmpty() ? platform::Folders::temporary() : base, bundleName);
    }
    createFolderIfMissing(folder);
    return folder;
}

void resetApplicationValuesForTesting()
{
    ApplicationValues &state = values();
    std::lock_guard lock(state.mutex);
    state.name.reset();
    state.identifier.reset();
    state.shortVersion.reset();
    state.version.reset();
    state.documentsFolder.reset();
    state.supportFolder.reset();
    state.cacheFolder.reset();
}

} // namespace detail

} // namespace HVKitAdditions
