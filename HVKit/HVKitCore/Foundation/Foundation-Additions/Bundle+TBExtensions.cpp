/*
 * Answers questions about bundles from their information dictionaries, their folders on disk and
 * the running process. The set of non-system bundles is shared mutable state: it is built, copied
 * out and dropped only in blocks run on one serial queue, so reading and flushing cannot overlap.
 * Working-folder paths are all built from one identifier, which falls back to the process name.
 * The user-agent text is put together from the bundle's name and its combined version, and relies
 * on a missing value staying a null string rather than becoming an empty one.
 */
#include "Bundle+TBExtensions.h"

#include "HVDebug.h"
#include "TBSerialDispatchQueue.h"

#include "Platform/Foundation/Folders.h"
#include "Platform/Foundation/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <errno.h>
#include <optional>

namespace TBExtensions {

namespace {

QString infoString(const platform::Bundle &bundle, const QString &key)
{
    const QVariant value = bundle.objectForInfoDictionaryKey(key);
    return value.isValid() ? value.toString() : QString();
}

// Read and written only on the bundle queue.
std::optional<QSet<platform::Bundle *>> &bundleSet()
{
    // No value means "not built yet" or "flushed"; an empty set is a finished result and is not
    // built again.
    static std::optional<QSet<platform::Bundle *>> set;
    return set;
}

// A file that cannot be opened and a list whose root does not convert to a map both give an empty
// map, so callers cannot tell these cases apart.
QVariantMap readPropertyList(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return platform::PropertyList::read(file.readAll()).toMap();
}

} // namespace

QSet<QString> allResourcesForLocalization(const platform::Bundle &bundle, const QString &localization)
{
    QSet<QString> names;
    const QDir resources(bundle.resourcePath());
    const auto filter = QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot;
    for (const QString &entry : resources.entryList(filter)) {
        // The suffix is the text after the last dot, so "en.lproj" is skipped here while
        // "en.lproj.txt" is kept.
        if (QFileInfo(entry).suffix() != QLatin1String("lproj"))
            names.insert(entry);
    }
    const QString folder = localization + QStringLiteral(".lproj");
    for (const QString &entry : QDir(resources.filePath(folder)).entryList(filter))
        names.insert(folder + QLatin1Char('/') + entry);
    return names;
}

std::shared_ptr<TBSerialDispatchQueue> dispatchQueue()
{
    static const auto queue = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("NSBundle"));
    return queue;
}

bool isSystemBundle(const platform::Bundle &bundle)
{
    return bundle.bundlePath().contains(QLatin1String("/System/Library"));
}

QSet<platform::Bundle *> nonSystemBundles()
{
    // Every bundle is compiled into the program, so none loads later and the set needs no
    // observer of loading bundles.
    QSet<platform::Bundle *> answer;
    // The block captures locals by reference, which holds only because the call waits until the
    // block has run.
    dispatchQueue()->synchronouslyDispatchBlock([&] {
        auto &set = bundleSet();
        if (!set) {
            QSet<platform::Bundle *> built;
            for (platform::Bundle *bundle : platform::Bundle::allBundles())
                if (!isSystemBundle(*bundle))
                    built.insert(bundle);
            set = built;
        }
        // The caller gets its own copy, so a later flush leaves it unchanged; the bundles it
        // points to are not owned by the set.
        answer = *set;
    });
    return answer;
}

void flushNonSystemBundles()
{
    dispatchQueue()->asynchronouslyDispatchBlock([] { bundleSet().reset(); });
}

QString tb_applicationName()
{
    static const QString name = QString::fromLocal8Bit(program_invocation_short_name);
    return name;
}

QString applicationIdentifierForWorkingDirectories()
{
    const QString identifier = platform::Bundle::main().bundleIdentifier();
    return identifier.isEmpty() ? tb_applicationName() : identifier;
}

QUrl URLOfApplicationTemporaryDirectory()
{
    return QUrl::fromLocalFile(QDir(platform::Folders::temporary()).filePath(applicationIdentifierForWorkingDirectories()));
}

QList<QUrl> URLsToApplicationSupportFolderForDomains(unsigned domains)
{
    const QString identifier = applicationIdentifierForWorkingDirectories();
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    QList<QUrl> urls;
    // A mask of 1 gives only the first folder, 2 gives all but the first, and 0 gives an empty
    // list.
    for (qsizetype i = 0; i < folders.size(); ++i) {
        // The first folder is the user's own, the others are the machine's.
        const bool wanted = i == 0 ? (domains & TBUserDomainMask) : (domains & TBLocalDomainMask);
        if (wanted)
            urls.append(QUrl::fromLocalFile(QDir(folders.at(i)).filePath(identifier)));
    }
    return urls;
}

QString bundleNameAndVersionForUserAgentHeader(const platform::Bundle &bundle)
{
    QString name = infoString(bundle, platform::Bundle::NameKey);
    // Tests for null, not empty: a name that is present but empty is kept and reaches the check
    // below.
    if (name.isNull() && HVIsRunningTests())
        name = QStringLiteral("xcodetest");
    HVEnsure(!name.isEmpty());
    QString version = combinedBundleVersion(bundle);
    if (version.isNull())
        version = QStringLiteral("1.0");
    HVEnsure(!version.isEmpty());
    // "My App" with version "2.1.1234" gives "MyApp/2.1.1234". Both values go into one arg call,
    // so a "%2" inside the name is not taken for a placeholder.
    return QStringLiteral("%1/%2").arg(name.remove(QLatin1Char(' ')), version);
}

QVariantMap infoPlistAtURL(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    const QString path = url.toLocalFile();
    if (!QFileInfo(path).isDir())
        return readPropertyList(path);
    // The first candidate that exists decides the answer, even if reading it yields an empty map.
    for (const QString &relative : {QStringLiteral("Info.plist"), QStringLiteral("Contents/Info.plist")}) {
        const QString candidate = QDir(path).filePath(relative);
        if (QFileInfo::exists(candidate))
            return readPropertyList(candidate);
    }
    return {};
}

bool bundleExistsOnDisk(const platform::Bundle &bundle)
{
    return QFileInfo(bundle.bundlePath()).isDir();
}

QString combinedBundleVersion(const platform::Bundle &bundle)
{
    const QString shortVersion = infoString(bundle, platform::Bundle::ShortVersionKey);
    const QString build = infoString(bundle, platform::Bundle::VersionKey);
    if (!shortVersion.isEmpty() && !build.isEmpty())
        return shortVersion + QLatin1Char('.') + build;
    if (!build.isEmpty())
        return build;
    // Returned as it is, so a missing short version stays null and the user-agent text can put
    // "1.0" in its place.
    return shortVersion;
}

} // namespace TBExtensions
