#pragma once

#include "HVDisposableObject.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"
#include "Platform/Store/StoreMigration.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>

class QLockFile;
class TrackNetworkModelManager;
class LandmarksModelController;

namespace platform {
class UndoManager;
}

// The track network's document: the store "TrailNetworkStore.sqlite" in the application-support
// folder, the main-queue context over it and the model manager every user of the network goes
// through. The application makes one at launch; tests may use an in-memory store instead.
//
// The store is the user's whole network of years, so opening it never deletes anything:
// - a file that is no store of this model is renamed aside (with the date in its name) and an
//   empty store takes its place; the completion reports what happened;
// - a store of an older model version is migrated, after a copy of it was put aside;
// - a store that cannot be read for another reason (permissions, a full disk, a lock held by
//   another program) is left exactly as it is, no store is opened and the error is reported;
// - a lock file beside the store keeps a second instance of the application from opening it.
class TNDocument : public HVDisposableObject
{
public:
    using Completion = std::function<void(const platform::Error &error)>;

    static inline const QString ErrorDomain = QStringLiteral("TNDocument");
    enum ErrorCode : qint64 {
        // The file was no store of this model and was renamed; an empty store is open now.
        StoreMovedAsideError = 1,
        // Another instance of the application holds the store's lock; nothing was opened.
        StoreLockedError = 2,
        // The file could not be read or migrated; it was left alone and nothing was opened.
        StoreNotOpenedError = 3,
    };

    TNDocument();
    ~TNDocument() override;

    // "TrailNetworkStore".
    static QString persistentStoreName();
    // A configured document over an in-memory store, for tests.
    static std::shared_ptr<TNDocument> testDocument();

    // The store's file in the application-support folder.
    static QString persistentStorePath();
    // The lock file beside it.
    static QString lockFilePath(const QString &storePath);

    const std::shared_ptr<TrackNetworkModelManager> &modelManager() const { return _modelManager; }
    const std::shared_ptr<LandmarksModelController> &landmarksModelController() const { return _landmarksModelController; }
    const platform::ManagedObjectContextPtr &managedObjectContext() const { return _managedObjectContext; }
    platform::UndoManager *undoManager() const;

    // Set before configureMainDocument.
    bool isInMemoryStore() const { return _isInMemoryStore; }
    void setIsInMemoryStore(bool inMemory) { _isInMemoryStore = inMemory; }
    // The steps from earlier model versions (the model's own list unless set before
    // configureMainDocument).
    const QList<platform::StoreMigrationStep> &modelMigrationSteps() const { return _modelMigrationSteps; }
    void setModelMigrationSteps(const QList<platform::StoreMigrationStep> &steps) { _modelMigrationSteps = steps; }

    // Opens the store, sets up the managers and runs the data migration; on the main thread,
    // once. The completion gets the error that the user must hear of (null when all went well):
    // the store that could not be opened, the file that was put aside, or the migration's error.
    // Without an open store it is called before this returns.
    void configureMainDocument(const Completion &completion);
    // Builds coordinator, store and context for the URL and sets up the managers; false with the
    // error when no store could be opened.
    bool configurePersistentStoreCoordinatorForURL(const QUrl &url, const QString &storeType, const QString &configuration,
                                                   const QVariantMap &storeOptions, platform::Error *error);
    void setupModelManagers();

    bool save(platform::Error *error);
    // Puts the open store aside (renamed with the date) and continues on a new, empty one: new
    // context, managers and migration. The old objects are gone for the document's users; the
    // file keeps them. The completion is that of configureMainDocument.
    void resetTrackNetworkModel(const Completion &completion = {});

    // Releases the context and the store, and with it the lock.
    void dispose() override;

    // Where a file that is no store was renamed to during the last opening; empty when none was.
    const QString &movedAsidePath() const { return _movedAsidePath; }

private:
    // Renames the file (and its journal files) to a free name with the date; answers the new
    // path, or an empty one with the error.
    static QString moveAside(const QString &path, platform::Error *error);
    // Whether the file at the path is a store this model opens (possibly after migration);
    // answers false with `foreign` set when it is none, or with the error when it cannot tell.
    bool checkStoreFile(const QString &path, bool *foreign, platform::Error *error) const;
    bool lock(const QString &storePath, platform::Error *error);
    void unlock();
    void releaseStore();

    std::shared_ptr<TrackNetworkModelManager> _modelManager;
    std::shared_ptr<LandmarksModelController> _landmarksModelController;
    bool _isInMemoryStore = false;
    platform::ManagedObjectContextPtr _managedObjectContext;
    platform::PersistentStoreCoordinatorPtr _coordinator;
    platform::PersistentStorePtr _store;
    std::shared_ptr<platform::UndoManager> _undoManager;
    std::unique_ptr<QLockFile> _lockFile;
    QList<platform::StoreMigrationStep> _modelMigrationSteps;
    QString _movedAsidePath;
    // The error of the opening that the completion reports when the migration has none.
    platform::Error _openingError;
};
