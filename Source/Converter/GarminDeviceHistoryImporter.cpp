/*
 * Turns activity files found in device folders into import items and decodes them on request. The
 * listing pass goes from devices() to one activity folder per device, dates every matching file
 * and hands the items to the controller as routes. An item carries its file path and type, and the
 * content pass relies on just these two, so they must be set while listing. TCX and GPX data go
 * back to the caller as a result, while FIT sessions reach the controller through a nested
 * importer.
 */
#include "GarminDeviceHistoryImporter.h"

#include "FITHistoryImporter.h"
#include "MRImportItem.h"

#include "Converter/MRGPXExchange.h"

#include "Bundle+MRKitAdditions.h"
#include "Date+ISO8601.h"
#include "HVDebug.h"
#include "HVDispatchFileManager.h"
#include "HVTraceLog.h"
#include "HVUsageStatistic.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

namespace GarminDeviceHistoryImporterFile {

// The name is a folder relative to the device root. The type is both the extension to look for and
// the data type stored in the item, so it must be lower case and one that loadContentItem()
// handles.
struct ActivityFolder
{
    const char *name;
    const char *type;
};

// In order of preference: the first of them that lists anything is the device's.
constexpr ActivityFolder ActivityFolders[] = {
    {"ACTIVITY", "fit"},
    {"Activities", "fit"},
    {"History", "tcx"},
    {"GPX", "gpx"},
};

// Holds the replacement for the volume search. It starts out as an empty function, which
// removableVolumes() takes as the signal to ask the system instead.
GarminDeviceHistoryImporter::VolumesSource &volumesSource()
{
    static GarminDeviceHistoryImporter::VolumesSource source;
    return source;
}

// The text of the first element of the tag, compared without regard to case and trimmed; a
// null string when there is none or it is empty. Without a closing tag it runs to the end.
QString contentsOfTagIgnoringCase(const QString &text, const QString &tag)
{
    // The bracket belongs to the search text, so an element with attributes, such as "<id x=...>",
    // is not found. For "<Id> A </Id>" the start is 0, the contents run from 4 to 7, and trimming
    // " A " leaves "A".
    const QString opening = QStringLiteral("<%1>").arg(tag);
    const QString closing = QStringLiteral("</%1>").arg(tag);
    const qsizetype start = text.indexOf(opening, 0, Qt::CaseInsensitive);
    if (start < 0)
        return {};
    const qsizetype from = start + opening.size();
    const qsizetype end = text.indexOf(closing, from, Qt::CaseInsensitive);
    // A length of -1 makes mid() take everything up to the end of the text, which covers the
    // missing closing tag.
    const QString contents = text.mid(from, end < 0 ? -1 : end - from).trimmed();
    return contents.isEmpty() ? QString() : contents;
}

void setError(platform::Error *error, const QString &description)
{
    // Callers that don't want the reason pass null, as dateFromFile() does.
    if (error)
        *error = platform::Error::withDescription(platform::Error::CocoaDomain, 260, description);
}

} // namespace GarminDeviceHistoryImporterFile

using namespace GarminDeviceHistoryImporterFile;

GarminDeviceHistoryImporter::GarminDeviceHistoryImporter(const ControllerPtr &controller, const QVariant &context)
    : AbstractHistoryImporter(controller, context)
{
}

// The lookup is case-sensitive, so "FIT" yields a null string. For "fit" the answer is
// "Activities", although the listing pass tries "ACTIVITY" before it.
QString GarminDeviceHistoryImporter::directoryNameForPathExtension(const QString &extension)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("fit"), QStringLiteral("Activities")},
        {QStringLiteral("tcx"), QStringLiteral("History")},
        {QStringLiteral("gpx"), QStringLiteral("GPX")},
    };
    return names.value(extension);
}

QString GarminDeviceHistoryImporter::userDevicePath() const
{
    // The lock covers the copy that is returned, so a setter on another thread can't change the
    // string halfway through.
    std::lock_guard lock(_fieldsLock);
    return _userDevicePath;
}

void GarminDeviceHistoryImporter::setUserDevicePath(const QString &path)
{
    std::lock_guard lock(_fieldsLock);
    _userDevicePath = path;
}

// ---- Where devices are ----

QStringList GarminDeviceHistoryImporter::removableVolumes()
{
    if (volumesSource())
        return volumesSource()();
    // The desktop mounts removable media below these folders; the system's own volumes are
    // elsewhere and are not searched (a search of "/" would walk the whole disk).
    static const QStringList mediaRoots{QStringLiteral("/media/"), QStringLiteral("/run/media/"),
                                        QStringLiteral("/mnt/")};
    QStringList volumes;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady())
            continue;
        const QString root = volume.rootPath();
        for (const QString &media : mediaRoots) {
            // The trailing slash in the prefixes limits matches to volumes below the folder:
            // "/run/media/user/GARMIN" is taken, "/mnt" itself is not.
            if (root.startsWith(media)) {
                volumes.append(root);
                break;
            }
        }
    }
    return volumes;
}

void GarminDeviceHistoryImporter::setRemovableVolumesSource(VolumesSource source)
{
    volumesSource() = std::move(source);
}

QString GarminDeviceHistoryImporter::downloadImportPath()
{
    return QDir::cleanPath(MRKitAdditions::applicationSupportFolder(platform::Bundle::main())
                           + QStringLiteral("/GarminConnectImporter"));
}

QString GarminDeviceHistoryImporter::antAgentDevicesPath()
{
    const QString desktop = QDir::homePath() + QStringLiteral("/Desktop/Devices");
    if (QFileInfo(desktop).isDir())
        return QDir::cleanPath(desktop);
    return QDir::cleanPath(MRKitAdditions::standardApplicationSupportFolder(platform::Bundle::main())
                           + QStringLiteral("/../Garmin/Devices"));
}

QStringList GarminDeviceHistoryImporter::devices() const
{
    QStringList roots;
    if (const QString user = userDevicePath(); !user.isEmpty())
        roots.append(user);
    const QString identifier = context().toString();
    // The download folder is the complete answer for the online service, so a user path collected
    // above has no effect here. For the other sources the user path is searched first, ahead of
    // their own roots.
    if (identifier == HistoryImporterDelegate::GarminConnectIdentifier)
        return {downloadImportPath()};
    if (identifier == HistoryImporterDelegate::GarminANTAgentIdentifier)
        roots.append(antAgentDevicesPath());
    else
        roots.append(removableVolumes());

    QStringList devices;
    for (const QString &root : roots) {
        // A root may not exist, for instance when the device agent was never installed; it is
        // passed over without an error.
        if (!QFileInfo(root).isDir())
            continue;
        const auto manager = HVDispatchFileManager::fileManagerForDirectory(root);
        manager->lookupFileName(DeviceFileName, root, [&devices](const QString &path, bool *) {
            // The match is the description file, so its parent folder is the device. Roots can
            // overlap, as when the user path lies on a mounted volume, and the check keeps such a
            // device from being listed twice.
            const QString device = QFileInfo(path).path();
            if (!devices.contains(device))
                devices.append(device);
        });
    }
    return devices;
}

bool GarminDeviceHistoryImporter::hasGPSDataForDevice(const QString &devicePath)
{
    // The marker is searched as plain, case-sensitive text anywhere in the description, without
    // parsing the XML. A description that can't be opened counts as having no GPS data.
    QFile file(QDir(devicePath).filePath(DeviceFileName));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return QString::fromUtf8(file.readAll()).contains(GPSDataMarker);
}

// ---- Dates ----

std::optional<platform::Date> GarminDeviceHistoryImporter::dateWithFileSystemFromFile(const QString &path,
                                                                                      platform::Error *error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        setError(error, QStringLiteral("The file %1 does not exist.").arg(path));
        return std::nullopt;
    }
    // Many file systems keep no creation time: the modification time stands in for it.
    const QDateTime birth = info.birthTime();
    const QDateTime when = birth.isValid() ? birth : info.lastModified();
    if (!when.isValid()) {
        setError(error, QStringLiteral("The file %1 has no date.").arg(path));
        return std::nullopt;
    }
    return platform::Date::fromDateTime(when);
}

std::optional<platform::Date> GarminDeviceHistoryImporter::dateWithXMLContentFromFile(const QString &path,
                                                                                      platform::Error *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, file.errorString());
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(file.readAll());
    QString stamp = contentsOfTagIgnoringCase(text, QStringLiteral("id"));
    // The "time" element is tried only when "id" is missing or empty. An "id" that holds something
    // other than a date gives no date here, and dateFromFile() then falls back to the file system.
    // The error is filled only when the file can't be opened, not when no date is found.
    if (stamp.isNull())
        stamp = contentsOfTagIgnoringCase(text, QStringLiteral("time"));
    const std::optional<platform::Date> date = stamp.isNull() ? std::nullopt : ISO8601::dateFromUTCString(stamp);
    HVTrace(QStringLiteral("%1 %2 %3")
                .arg(QString::fromLatin1(Q_FUNC_INFO), QString::asprintf("%p", static_cast<const void *>(&file)),
                     date ? ISO8601::asUTCString(*date) : QStringLiteral("(null)")));
    return date;
}

std::optional<platform::Date> GarminDeviceHistoryImporter::dateFromFile(const QString &path, const QString &type)
{
    // FIT is a binary format, so there is no text to search for a date element.
    if (type == QLatin1String("fit"))
        return dateWithFileSystemFromFile(path);
    if (const auto date = dateWithXMLContentFromFile(path))
        return date;
    return dateWithFileSystemFromFile(path);
}

// ---- The passes ----

void GarminDeviceHistoryImporter::loadList()
{
    // Starts from the items already scheduled, so that storing the list below extends it rather
    // than replacing it.
    ItemList items = scheduledItems();
    for (const QString &device : devices()) {
        const auto manager = HVDispatchFileManager::fileManagerForDirectory(device);
        QString folder;
        QString type;
        QStringList entries;
        for (const ActivityFolder &candidate : ActivityFolders) {
            const QString path = QDir(device).filePath(QString::fromLatin1(candidate.name));
            const auto listed = manager->contentsOfDirectoryAtPath(path);
            // A missing or empty folder moves on to the next candidate. Only one folder per device
            // is used, so a device with both "Activities" and "GPX" filled lists just its FIT
            // files.
            if (listed && !listed->isEmpty()) {
                folder = path;
                type = QString::fromLatin1(candidate.type);
                entries = *listed;
                break;
            }
        }
        if (folder.isEmpty())
            continue;
        for (const QString &name : entries) {
            if (name.startsWith(QLatin1Char('.')))
                continue;
            const QFileInfo info(QDir(folder).filePath(name));
            // The suffix is lowered before the comparison, so "RUN.FIT" matches "fit". A folder
            // whose name ends in the extension is left out.
            if (info.suffix().toLower() != type || info.isDir())
                continue;
            const QString path = info.filePath();
            const auto date = dateFromFile(path, type);
            // A file without any date is not listed; with debugging enabled it also trips a check.
            if (!date) {
                if (platform::debugEnabled())
                    hvdebug::fail(HV_CHECK_SITE(false), "recordingDate");
                continue;
            }
            auto item = MRImportItem::importItem();
            item->setDecodeData(path);
            item->setDataType(type);
            item->setIdentifier(name);
            item->setDate(date);
            items.append(item);
            // Stored after every file, so the items found so far remain scheduled when a cancel
            // ends the pass on the next line. That early return skips addRouteItems(), so the
            // controller gets no routes from a cancelled listing.
            setScheduledItems(items);
            if (isCancelled())
                return;
        }
    }
    setScheduledItems(items);
    addRouteItems(items);
}

std::optional<MRImportResult> GarminDeviceHistoryImporter::loadContentItem(const ItemPtr &item)
{
    if (!item)
        return std::nullopt;
    const QString path = item->decodeData().toString();
    QFile file(path);
    // Opening the file up front also serves the FIT branch as a test that it is readable.
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    const QString type = item->dataType();
    const MRGPXExchange &converter = MRGPXExchange::sharedInstance();
    if (type == QLatin1String("tcx")) {
        const QByteArray data = file.readAll();
        HVUsageStatistic::addSharedCountForCategory(QStringLiteral("FT"));
        return converter.unarchiveElementsFromTCXWithData(data);
    }
    if (type == QLatin1String("fit")) {
        // The nested importer takes the path and does its own reading, so this handle is no longer
        // needed.
        file.close();
        // The file's sessions become items of their own, listed and decoded through the same
        // window; the file's own item then leaves the list.
        auto sessions = std::make_shared<FITHistoryImporter>(controller(), path);
        sessions->loadList();
        // The nested importer doesn't see this one's cancel state, so a stop that came during its
        // listing is passed on before its content pass begins.
        if (isCancelled())
            sessions->cancel();
        sessions->loadContent();
        sessions->dispose();
        // Runs after the sessions have been handled. The item is captured by value, which keeps it
        // alive until the controller has removed it.
        performOnController([item](const ControllerPtr &controller) {
            if (!controller->isDisposed())
                controller->removeRouteItem(item);
        });
        HVUsageStatistic::addSharedCountForCategory(QStringLiteral("FI"));
        // No result here doesn't mean failure: the sessions' content was delivered by the nested
        // importer.
        return std::nullopt;
    }
    // Any type other than "tcx" and "fit" is decoded as GPX.
    const QByteArray data = file.readAll();
    HVUsageStatistic::addSharedCountForCategory(QStringLiteral("FG"));
    return converter.unarchiveElementsFromGPXWithData(data);
}
