#pragma once

#include "TBDispatchMainQueue.h"
#include "TNCloudKitConfiguration.h"
#include "TNCloudKitLandmarkModelAdapter.h"
#include "TNCloudKitRouteModelAdapter.h"
#include "TNCloudKitSharedChangeFeed.h"
#include "TNCloudKitSyncManager.h"
#include "TNLandmark.h"
#include "TNModelDescription.h"
#include "TNRoute.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// One machine of the cloud sync's crash tests and benchmarks: a track-network store in a
// SQLite file, its main-queue context and model manager, synced record type after record type
// through the real landmark and route adapters (their tokens live in the store's settings).
// Used by the test executable and by the helper program that the tests kill.
class TNCloudSyncDevice
{
public:
    explicit TNCloudSyncDevice(const QString &storePath)
        : _storePath(storePath)
    {
        _coordinator = platform::PersistentStoreCoordinator::create(TNModelDescription::model());
        platform::Error error;
        _store = _coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {},
                                                          QUrl::fromLocalFile(storePath), {}, &error);
        openError = error;
        _context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::MainQueue);
        _context->setPersistentStoreCoordinator(_coordinator);
        _manager = std::make_shared<TrackNetworkModelManager>();
        _manager->setManagedObjectContext(_context);
    }
    ~TNCloudSyncDevice() { _manager->dispose(); }

    TNCloudSyncDevice(const TNCloudSyncDevice &) = delete;
    TNCloudSyncDevice &operator=(const TNCloudSyncDevice &) = delete;

    const std::shared_ptr<TrackNetworkModelManager> &manager() const { return _manager; }
    bool isOpen() const { return _store != nullptr; }
    platform::Error openError;

    platform::Error save()
    {
        platform::Error error;
        _manager->save(&error);
        return error;
    }

    // Title by identifier of every landmark and route.
    QMap<QString, QString> titles() const
    {
        QMap<QString, QString> result;
        for (const auto &landmark : _manager->allLandmarksModifiedSince(std::nullopt))
            result.insert(landmark->identifier(), landmark->title());
        for (const auto &route : _manager->allRoutesModifiedSince(std::nullopt))
            result.insert(route->identifier(), route->title());
        return result;
    }

    // One manager run for landmarks, then one for routes, reading the zone's change feed once
    // for both, as the application's sync does; the first error. The tokens are saved with the
    // store afterwards. `prepare` sees each manager before its run.
    platform::Error sync(const std::shared_ptr<TNCloudKitConfiguration> &configuration,
                         const std::function<void(TNCloudKitSyncManager &)> &prepare = {})
    {
        platform::Error first;
        const std::shared_ptr<TNCloudKitAbstractModelAdapter> adapters[] = {
            std::make_shared<TNCloudKitLandmarkModelAdapter>(_manager), std::make_shared<TNCloudKitRouteModelAdapter>(_manager)};
        const auto feed = TNCloudKitSharedChangeFeed::create(
            configuration->database(), {TNCloudKitLandmarkModelAdapter::RecordType, TNCloudKitRouteModelAdapter::RecordType});
        for (const auto &adapter : adapters) {
            const auto syncManager = TNCloudKitSyncManager::create(adapter, TBDispatchQueue::mainQueue(), configuration);
            syncManager->setSharedChangeFeed(feed);
            if (prepare)
                prepare(*syncManager);
            std::optional<platform::Error> result;
            syncManager->synchronizeWithCompletionHandler([&](const platform::Error &error) { result = error; });
            // The handler comes on the main queue, as an event: the wait sleeps until events
            // come, as the application's loop does (a timed wait would spin, and take the
            // processor from the queues and the server it waits for).
            QEventLoop loop;
            while (!result)
                loop.processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
            syncManager->dispose();
            if (*result && !first)
                first = *result;
        }
        // The adapters' saves run on the main queue after the runs.
        QEventLoop loop;
        for (int turn = 0; turn < 5; ++turn)
            loop.processEvents(QEventLoop::AllEvents, 10);
        const platform::Error saveError = save();
        return first ? first : saveError;
    }

    // "ok" from sqlite3's integrity check of the store file.
    static QString integrity(const QString &storePath)
    {
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"), {storePath, QStringLiteral("PRAGMA integrity_check;")});
        shell.waitForFinished(30000);
        return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
    }

private:
    QString _storePath;
    platform::PersistentStoreCoordinatorPtr _coordinator;
    platform::PersistentStorePtr _store;
    platform::ManagedObjectContextPtr _context;
    std::shared_ptr<TrackNetworkModelManager> _manager;
};
