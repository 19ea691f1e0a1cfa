#include "SportKitWorkoutImporter.h"

#include "MRWorkout.h"

#include "Converter/MRGPXExchange.h"

#include "Bundle+HVKitAdditions.h"
#include "HVApplicationLocalizer.h"
#include "HVTraceLog.h"
#include "UXDispatchingAlertView.h"

#include <QDir>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QUrl>

namespace SportKitWorkoutImporterFactory {

SportKitWorkoutImporter::Factory &factory()
{
    static SportKitWorkoutImporter::Factory installed;
    return installed;
}

SportKitWorkoutImporter::VolumesSource &volumesSource()
{
    static SportKitWorkoutImporter::VolumesSource installed;
    return installed;
}

QString text(const QString &key)
{
    return HVApplicationLocalizer::localize(key);
}

// Copies every regular file with the extension found at any depth under the source folder to
// the same relative path under the target, leaving files that are already there. Links are not
// followed, so nothing outside the device's folder is copied.
void copyItems(const QString &source, const QString &target, const QString &extension)
{
    if (!QFileInfo(source).isDir())
        return;
    const QDir sourceDir(source);
    QDirIterator files(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        if (file.isSymLink() || file.suffix().compare(extension, Qt::CaseInsensitive) != 0)
            continue;
        const QString relative = sourceDir.relativeFilePath(file.filePath());
        const QString destination = QDir(target).filePath(relative);
        if (QFileInfo::exists(destination))
            continue;
        QDir().mkpath(QFileInfo(destination).path());
        QFile::copy(file.filePath(), destination);
    }
}

} // namespace SportKitWorkoutImporterFactory

using namespace SportKitWorkoutImporterFactory;

SportKitWorkoutImporter::SportKitWorkoutImporter() = default;
SportKitWorkoutImporter::~SportKitWorkoutImporter() = default;

std::shared_ptr<SportKitWorkoutImporter> SportKitWorkoutImporter::importer()
{
    const auto &installed = factory();
    return installed ? installed() : std::make_shared<SportKitWorkoutImporter>();
}

void SportKitWorkoutImporter::setFactory(Factory newFactory)
{
    factory() = std::move(newFactory);
}

void SportKitWorkoutImporter::setVolumesSource(VolumesSource source)
{
    volumesSource() = std::move(source);
}

QStringList SportKitWorkoutImporter::mountedRemovableVolumes()
{
    if (volumesSource())
        return volumesSource()();
    // Removable media are mounted below these folders on Linux desktops.
    QStringList volumes;
    for (const QStorageInfo &storage : QStorageInfo::mountedVolumes()) {
        const QString root = storage.rootPath();
        if (storage.isValid() && storage.isReady()
            && (root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/run/media/"))))
            volumes.append(root);
    }
    return volumes;
}

// ---- The device ----

QString SportKitWorkoutImporter::pathToiPodHomeDirectory()
{
    if (!_pathToiPodHomeDirectory.isEmpty())
        return _pathToiPodHomeDirectory;
    QStringList candidates;
    for (const QString &volume : mountedRemovableVolumes()) {
        if (QFileInfo(QDir(volume).filePath(QStringLiteral("iPod_Control"))).isDir()) {
            candidates.append(volume);
            HVTrace(QStringLiteral("Got an iPod volume named %1").arg(QFileInfo(volume).fileName()));
        }
    }
    if (candidates.isEmpty())
        return {};
    if (candidates.size() > 1) {
        // The alert names the volume, whatever folder it is mounted in.
        const QString name = QFileInfo(QDir::cleanPath(candidates.first())).fileName();
        const auto alert = UXDispatchingAlertView::alertViewWithTitle(
            text(QStringLiteral("moreThanOneIpodFound")), text(QStringLiteral("usingiPodNamed")).replace(QStringLiteral("%@"), name));
        alert->addDefaultButtonWithTitle(text(QStringLiteral("OK")));
        alert->show();
    }
    _pathToiPodHomeDirectory = candidates.first();
    return _pathToiPodHomeDirectory;
}

bool SportKitWorkoutImporter::isiPodMountedWithMessage(bool message)
{
    if (!pathToiPodHomeDirectory().isEmpty())
        return true;
    if (message) {
        const auto alert = UXDispatchingAlertView::alertViewWithTitle(text(QStringLiteral("noiPodFound")),
                                                                      text(QStringLiteral("noConnectediPodFound")));
        alert->addDefaultButtonWithTitle(text(QStringLiteral("OK")));
        alert->show();
    }
    return false;
}

QString SportKitWorkoutImporter::empedsPath()
{
    const QString home = pathToiPodHomeDirectory();
    if (home.isEmpty())
        return {};
    return QStringLiteral("%1/iPod_Control/Device/Trainer/Workouts/Empeds").arg(home);
}

QStringList SportKitWorkoutImporter::pathesToiPodTrainigLogs()
{
    const QString emped = empedsPath();
    if (emped.isEmpty() || !QFileInfo(emped).isDir())
        return {};
    QStringList paths;
    const QDir folder(emped);
    for (const QFileInfo &entry : folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        const QString name = entry.fileName();
        if (name == QLatin1String("linkData") || name.startsWith(QLatin1Char('.')))
            continue;
        paths.append(entry.filePath());
    }
    return paths;
}

bool SportKitWorkoutImporter::isDeviceAvailable()
{
    if (inLocalMode())
        return true;
    return isiPodMountedWithMessage(true) && !pathesToiPodTrainigLogs().isEmpty();
}

QString SportKitWorkoutImporter::localWorkoutsPath()
{
    return QDir(HVKitAdditions::applicationSupportFolder()).filePath(LocalFolderName);
}

QString SportKitWorkoutImporter::localWorkoutsPathForDevice(const QString &device)
{
    if (device.isEmpty())
        return localWorkoutsPath();
    return QDir(localWorkoutsPath()).filePath(device);
}

// ---- Copying and reading ----

void SportKitWorkoutImporter::synchronize()
{
    if (_isSynchronized || inLocalMode() || !isDeviceAvailable())
        return;
    for (const QString &deviceFolder : pathesToiPodTrainigLogs()) {
        const QString local = localWorkoutsPathForDevice(QFileInfo(deviceFolder).fileName());
        QDir().mkpath(local);
        const QString lastSource = QDir(deviceFolder).filePath(LastWorkoutFileName);
        const QFileInfo lastInfo(lastSource);
        if (lastInfo.isFile() && !lastInfo.isSymLink()) {
            const QString lastTarget = QDir(local).filePath(LastWorkoutFileName);
            QFile::remove(lastTarget);
            QFile::copy(lastSource, lastTarget);
        }
        copyItems(QDir(deviceFolder).filePath(QStringLiteral("latest")), local, QStringLiteral("xml"));
        copyItems(QDir(deviceFolder).filePath(QStringLiteral("synched")), local, QStringLiteral("xml"));
    }
    _isSynchronized = true;
}

QList<std::shared_ptr<MRWorkout>> SportKitWorkoutImporter::readLocalWorkouts()
{
    QList<std::shared_ptr<MRWorkout>> result;
    const QDir local(localWorkoutsPath());
    const MRGPXExchange &converter = MRGPXExchange::sharedInstance();
    for (const QFileInfo &device : local.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name)) {
        if (device.fileName().startsWith(QLatin1Char('.')))
            continue;
        const QDir deviceDir(device.filePath());
        QDirIterator files(device.filePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        QStringList paths;
        while (files.hasNext())
            paths.append(files.next());
        paths.sort();
        for (const QString &path : paths) {
            const QString relative = deviceDir.relativeFilePath(path);
            if (!relative.endsWith(QLatin1String(".xml")) || relative == LastWorkoutFileName)
                continue;
            const auto workout = converter.unarchiveWorkoutFromiPodWithURL(QUrl::fromLocalFile(path));
            if (workout && workout->count() > 0)
                result.append(workout);
        }
    }
    return result;
}

std::optional<QList<std::shared_ptr<MRWorkout>>> SportKitWorkoutImporter::workouts()
{
    if (_workouts)
        return _workouts->isEmpty() ? std::nullopt : _workouts;
    if (!isDeviceAvailable())
        return std::nullopt;
    synchronize();
    _workouts = readLocalWorkouts();
    if (_workouts->isEmpty())
        return std::nullopt;
    return _workouts;
}

std::shared_ptr<MRWorkout> SportKitWorkoutImporter::lastWorkout()
{
    if (_lastWorkout)
        return *_lastWorkout;
    if (!isDeviceAvailable())
        return nullptr;
    synchronize();
    // The copies sit in the device subfolders; the newest of them is the latest workout.
    QString newest;
    QDateTime newestTime;
    const QDir local(localWorkoutsPath());
    for (const QFileInfo &device : local.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QFileInfo file(QDir(device.filePath()).filePath(LastWorkoutFileName));
        if (file.isFile() && (newest.isEmpty() || file.lastModified() > newestTime)) {
            newest = file.filePath();
            newestTime = file.lastModified();
        }
    }
    if (newest.isEmpty()) {
        _lastWorkout = std::shared_ptr<MRWorkout>();
        return nullptr;
    }
    auto workout = MRGPXExchange::sharedInstance().unarchiveWorkoutFromiPodWithURL(QUrl::fromLocalFile(newest));
    if (workout && workout->count() == 0) {
        const auto all = workouts().value_or(QList<std::shared_ptr<MRWorkout>>());
        for (const auto &candidate : all) {
            if (candidate->identifier() == workout->identifier()) {
                workout = candidate;
                break;
            }
        }
    }
    _lastWorkout = workout;
    return workout;
}
