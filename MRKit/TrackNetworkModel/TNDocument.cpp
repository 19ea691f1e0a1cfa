/*
 * Opens, checks, resets and closes the store behind a track network, and builds the context and
 * the managers that work on it. configureMainDocument picks a file or memory, lets
 * configurePersistentStoreCoordinatorForURL do the opening, then runs the data migration and
 * reports through the completion. A store file is locked before it is looked at, and one that is
 * not a store of this model is renamed rather than overwritten. That case still counts as a
 * successful opening, so its error waits in _openingError until the migration ends. releaseStore
 * undoes the opening, giving up the lock last.
 */
#include "TNDocument.h"

#include "LandmarksModelController.h"
#include "TNModelDescription.h"
#include "TrackNetworkMigration.h"
#include "TrackNetworkModelManager.h"

#include "Bundle+MRKitAdditions.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "HVUndoManager.h"

#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/Date.h"
#include "Platform/Store/ManagedObject.h"
#include "Platform/Store/SQLiteStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <sqlite3.h>

namespace TNDocumentFile {

// moveAside builds the name of a file put aside from the two parts of this one, before and after
// the last dot.
const QString StoreFileName = QStringLiteral("TrailNetworkStore.sqlite");
// SQLite's companions of a store in write-ahead mode: they belong to the file and move with it.
const QStringList JournalSuffixes{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

// Builds the errors this document reports about its store, in its own domain, with the file
// concerned and, where there is one, the error that caused it.
platform::Error documentError(TNDocument::ErrorCode code, const QString &description, const QString &reason,
                              const QString &path, const platform::Error &underlying = {})
{
    // The alert shows the description and the recovery suggestion: the reason says there what
    // happened to the file and what the user can do.
    QVariantMap info{{platform::Error::LocalizedDescriptionKey, description},
                     {platform::Error::LocalizedFailureReasonKey, reason},
                     {platform::Error::LocalizedRecoverySuggestionKey, reason},
                     {platform::Error::FilePathKey, path}};
    if (underlying)
        info.insert(platform::Error::UnderlyingErrorKey, underlying.toVariant());
    return platform::Error(TNDocument::ErrorDomain, code, info);
}

// The SQLite result code under the error, or -1.
int sqliteCode(const platform::Error &error)
{
    // Walks down the chain of underlying errors to the first one from SQLite. The mask keeps the
    // primary code, which SQLite holds in the low byte of an extended one: 267
    // (SQLITE_CORRUPT_VTAB) & 0xff gives 11, SQLITE_CORRUPT.
    for (platform::Error each = error; each; each = each.underlyingError())
        if (each.domain() == platform::ValidationError::SQLiteErrorKey)
            return int(each.code() & 0xff);
    return -1;
}

// Reads from the current position, so the file must be freshly opened. The header is fifteen
// characters and a closing zero byte; the explicit length 16 makes that zero part of the
// comparison. A shorter file yields fewer bytes and does not match.
bool hasSQLiteHeader(QFile &file)
{
    const QByteArray header = file.read(16);
    return header == QByteArray("SQLite format 3\0", 16);
}

// The fallback is worded to fit the middle of a sentence, as in "another instance of the
// application".
QString applicationName()
{
    const QString name = platform::Bundle::main().objectForInfoDictionaryKey(platform::Bundle::NameKey).toString();
    return name.isEmpty() ? QStringLiteral("the application") : name;
}

} // namespace TNDocumentFile


// The coordinator and checkStoreFile use this same list of steps, so a store that the check
// accepts as migratable is one the coordinator has steps for.
TNDocument::TNDocument()
    : _modelMigrationSteps(TNModelDescription::migrationSteps())
{
}

TNDocument::~TNDocument()
{
    // The manager and its context hold each other (the context keeps its manager); only the
    // manager's dispose parts them. A document that goes takes its network with it, so that
    // nothing of the store is left to the end of the process.
    if (_landmarksModelController)
        _landmarksModelController->dispose();
    // Goes after the landmarks controller, which was configured with this manager, and before
    // releaseStore takes the store away.
    if (_modelManager)
        _modelManager->dispose();
    releaseStore();
}

QString TNDocument::persistentStoreName()
{
    return QStringLiteral("TrailNetworkStore");
}

// The memory flag has to be set before the configuration, which reads it to choose the store type.
// A document made this way touches no store file and takes no lock.
std::shared_ptr<TNDocument> TNDocument::testDocument()
{
    auto document = std::make_shared<TNDocument>();
    document->setIsInMemoryStore(true);
    document->configureMainDocument({});
    return document;
}

// Empty when there is no application support folder. configureMainDocument then passes an empty
// URL on, and the opening fails with StoreNotOpenedError.
QString TNDocument::persistentStorePath()
{
    const QString folder = MRKitAdditions::applicationSupportFolder(platform::Bundle::main());
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(TNDocumentFile::StoreFileName);
}

// The lock file lies beside the store and is not among the companions that moveAside renames, so
// it goes on guarding the path while the old store leaves and a new one is made there.
QString TNDocument::lockFilePath(const QString &storePath)
{
    return storePath + QStringLiteral(".lock");
}

// Null until a store has been opened, and again after releaseStore.
platform::UndoManager *TNDocument::undoManager() const
{
    if (!HVEnsureNotNil(_managedObjectContext))
        return nullptr;
    return _managedObjectContext->undoManager();
}

// The completion receives an empty error on success. When the store was put aside it receives that
// error, although the document is then usable with an empty network.
void TNDocument::configureMainDocument(const Completion &completion)
{
    QUrl url;
    QString type = platform::PersistentStore::InMemoryStoreType;
    if (!_isInMemoryStore) {
        type = platform::PersistentStore::SQLiteStoreType;
        if (const QString path = persistentStorePath(); !path.isEmpty())
            url = QUrl::fromLocalFile(path);
    }
    const QVariantMap options{{platform::PersistentStore::MigratePersistentStoresAutomaticallyOption, true},
                              {platform::PersistentStore::InferMappingModelAutomaticallyOption, true}};
    // The managers must exist before the migration starts: a successful opening has set
    // _modelManager, which the migration is given below.
    platform::Error error;
    if (!configurePersistentStoreCoordinatorForURL(url, type, QString(), options, &error)) {
        if (completion)
            completion(error);
        return;
    }
    auto migration = std::make_shared<TrackNetworkMigration>();
    migration->setModelManager(_modelManager);
    // Copied so that the callback carries its own value and needs nothing from the document when
    // it runs.
    const platform::Error openingError = _openingError;
    migration->migrate([completion, openingError](const platform::Error &migrationError) {
        if (!completion)
            return;
        // The file put aside is what the user must hear of first; a failed migration of the new,
        // empty store goes with it.
        if (openingError) {
            if (!migrationError) {
                completion(openingError);
            } else {
                // The user info is copied and the cause replaced by the migration's error; domain
                // and code stay those of the store put aside, so a caller testing for
                // StoreMovedAsideError still recognises it.
                QVariantMap info = openingError.userInfo();
                info.insert(platform::Error::UnderlyingErrorKey, migrationError.toVariant());
                completion(platform::Error(openingError.domain(), openingError.code(), info));
            }
            return;
        }
        completion(migrationError);
    });
}

// Returns true once a store is open, including a new one made after a foreign file was put aside;
// _openingError tells the two apart. The context, coordinator and managers are set only after the
// store has been added.
bool TNDocument::configurePersistentStoreCoordinatorForURL(const QUrl &url, const QString &storeType,
                                                           const QString &configuration, const QVariantMap &storeOptions,
                                                           platform::Error *error)
{
    HVEnsureNotNil(error);
    // Stands in when the caller passes no error, so that the code below can write to failure
    // without testing a pointer.
    platform::Error local;
    platform::Error &failure = error ? *error : local;
    // Both describe one opening only, so what an earlier one left behind is cleared first.
    _openingError = {};
    _movedAsidePath.clear();

    // The model is described in code under its name; both are expected.
    HVEnsure(!TrackNetworkModelManager::modelPath().isEmpty());
    const platform::ManagedObjectModelPtr model = TrackNetworkModelManager::managedObjectModel();
    if (!HVEnsureNotNil(model))
        return false;
    auto coordinator = platform::PersistentStoreCoordinator::create(model);
    // Has to come before the store is added, since an older store is migrated as it is opened.
    coordinator->setMigrationSteps(_modelMigrationSteps);

    // Only a store in a file needs the folder, the lock and the check; one in memory goes straight
    // to being added.
    const bool inFile = storeType != platform::PersistentStore::InMemoryStoreType;
    const QString path = url.toLocalFile();
    if (inFile) {
        if (path.isEmpty()) {
            failure = TNDocumentFile::documentError(StoreNotOpenedError, QStringLiteral("The track network could not be opened."),
                                    QStringLiteral("There is no folder for the application's data."), path);
            return false;
        }
        // The folder must exist before the lock is taken, because the lock file is made in it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Taken before the file is examined, so that no other instance opens or renames it between
        // the check and the opening. Every failure after this point gives the lock back; on
        // success it is held until releaseStore.
        if (!lock(path, &failure))
            return false;
        bool foreign = false;
        platform::Error checkError;
        // A failed check has two meanings. Without foreign the file may still hold the user's
        // network, so the opening stops and the file stays; with foreign it is renamed and the
        // opening goes on at the freed path.
        if (!checkStoreFile(path, &foreign, &checkError)) {
            if (!foreign) {
                unlock();
                failure = TNDocumentFile::documentError(StoreNotOpenedError, QStringLiteral("The track network could not be opened."),
                                        QStringLiteral("“%1” could not be read; it was left as it is. %2")
                                            .arg(path, checkError.localizedDescription()),
                                        path, checkError);
                return false;
            }
            // Not a store of this model: kept under another name, never deleted.
            HVTrace(QStringLiteral("%1").arg(checkError.description()));
            platform::Error moveError;
            const QString aside = moveAside(path, &moveError);
            HVTrace(QStringLiteral("#-- moving store at %1 to %2").arg(url.toString(), aside));
            if (aside.isEmpty()) {
                unlock();
                failure = TNDocumentFile::documentError(StoreNotOpenedError, QStringLiteral("The track network could not be opened."),
                                        QStringLiteral("“%1” is no track-network store and could not be renamed; it "
                                                       "was left as it is. %2")
                                            .arg(path, moveError.localizedDescription()),
                                        path, moveError);
                return false;
            }
            // Control goes on to add a store at the old path, now empty; the error is kept for
            // configureMainDocument to deliver at the end.
            _movedAsidePath = aside;
            _openingError = TNDocumentFile::documentError(
                StoreMovedAsideError, QStringLiteral("The track network could not be read and was put aside."),
                QStringLiteral("“%1” is no track-network store of this version. It was renamed to “%2”; a new, empty "
                               "track network was made.")
                    .arg(QFileInfo(path).fileName(), QFileInfo(aside).fileName()),
                aside, checkError);
        }
    }

    platform::Error addError;
    auto store = coordinator->addPersistentStoreWithType(storeType, configuration, inFile ? url : QUrl(), storeOptions,
                                                         &addError);
    // For a store in memory there is no lock file, and unlock does nothing.
    if (!store) {
        unlock();
        failure = TNDocumentFile::documentError(StoreNotOpenedError, QStringLiteral("The track network could not be opened."),
                                QStringLiteral("“%1” could not be opened; it was left as it is. %2")
                                    .arg(path, addError.localizedDescription()),
                                path, addError);
        HVTrace(failure.description());
        return false;
    }

    _coordinator = coordinator;
    _store = store;
    _managedObjectContext = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::MainQueue);
    _managedObjectContext->setPersistentStoreCoordinator(_coordinator);
    // The document owns the undo manager and the context gets a plain pointer, which releaseStore
    // clears before the undo manager goes.
    _undoManager = std::make_shared<HVUndoManager>();
    _managedObjectContext->setUndoManager(_undoManager.get());
    // Comes last because the model manager is given the context set up above.
    setupModelManagers();
    return true;
}

void TNDocument::setupModelManagers()
{
    _modelManager = std::make_shared<TrackNetworkModelManager>();
    _modelManager->setManagedObjectContext(_managedObjectContext);
    HVEnsure(_modelManager->tryGetSaveToken());
    // A fresh context has no changes: nothing is written.
    _modelManager->save(nullptr);
    // Built on the model manager, hence made after it and disposed before it in both the
    // destructor and resetTrackNetworkModel.
    _landmarksModelController = std::make_shared<LandmarksModelController>();
    _landmarksModelController->configureWithModelManager(_modelManager);
}

// False when no store has been opened; error is then left untouched.
bool TNDocument::save(platform::Error *error)
{
    if (!HVEnsureNotNil(_modelManager))
        return false;
    return _modelManager->save(error);
}

// Starts a new, empty network at the same path. The old file is not deleted but renamed by
// moveAside, and a network in memory is simply dropped. The managers are disposed and the store
// released first, so that nothing here still works on the file when it is renamed.
void TNDocument::resetTrackNetworkModel(const Completion &completion)
{
    HVTrace(QString());
    // Read now because releaseStore drops _store. It stays empty for a store in memory or when
    // none is open, and the renaming is then skipped.
    const QString path = _store && !_isInMemoryStore ? _store->URL().toLocalFile() : QString();
    if (_landmarksModelController)
        _landmarksModelController->dispose();
    _landmarksModelController.reset();
    if (_modelManager)
        _modelManager->dispose();
    _modelManager.reset();
    releaseStore();
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        platform::Error moveError;
        if (moveAside(path, &moveError).isEmpty()) {
            // The store stays where it was and is opened again as it is.
            if (completion)
                completion(TNDocumentFile::documentError(StoreNotOpenedError, QStringLiteral("The track network could not be reset."),
                                         moveError.localizedDescription(), path, moveError));
            configureMainDocument({});
            return;
        }
    }
    configureMainDocument(completion);
}

void TNDocument::dispose()
{
    // The destructor calls this again after a dispose; each step tests its pointer or merely
    // resets it, so a second run does nothing.
    releaseStore();
    HVDisposableObject::dispose();
}

void TNDocument::releaseStore()
{
    // The context may outlive this document through another owner, and it holds only a plain
    // pointer to the undo manager, which is destroyed below.
    if (_managedObjectContext)
        _managedObjectContext->setUndoManager(nullptr);
    _managedObjectContext.reset();
    if (_coordinator && _store)
        _coordinator->removePersistentStore(_store, nullptr);
    _store.reset();
    _coordinator.reset();
    _undoManager.reset();
    // Last, after the store has been removed from the coordinator: once the lock is gone another
    // instance may open the file.
    unlock();
}

// Does not wait: a timeout of 0 makes one attempt, and a failure is told at once. The lock file
// becomes a member only when the lock is held; otherwise it goes away on return.
bool TNDocument::lock(const QString &storePath, platform::Error *error)
{
    auto lockFile = std::make_unique<QLockFile>(lockFilePath(storePath));
    // A lock is stale only when its process is gone, never by its age: the application runs for
    // days.
    lockFile->setStaleLockTime(0);
    if (lockFile->tryLock(0)) {
        _lockFile = std::move(lockFile);
        return true;
    }
    // This error means that someone else holds the lock, and the message can name the holder.
    // Other errors mean that the lock file itself could not be made, for example in a folder
    // without write permission.
    if (lockFile->error() == QLockFile::LockFailedError) {
        qint64 pid = 0;
        QString host, application;
        lockFile->getLockInfo(&pid, &host, &application);
        *error = TNDocumentFile::documentError(StoreLockedError, QStringLiteral("The track network is in use by another instance of %1.")
                                                     .arg(TNDocumentFile::applicationName()),
                               QStringLiteral("Only one instance at a time can open “%1” (it is held by process %2 on "
                                              "%3). Quit the other instance and start again.")
                                   .arg(storePath)
                                   .arg(pid)
                                   .arg(host),
                               storePath);
    } else {
        *error = TNDocumentFile::documentError(StoreNotOpenedError, QStringLiteral("The track network could not be opened."),
                               QStringLiteral("The lock file “%1” could not be made; the store was left as it is.")
                                   .arg(lockFilePath(storePath)),
                               storePath);
    }
    return false;
}

// Does nothing when no lock is held, so failure paths and releaseStore can call it without asking.
void TNDocument::unlock()
{
    if (_lockFile)
        _lockFile->unlock();
    _lockFile.reset();
}

// Has three outcomes. True: the file can be opened, made or migrated. False with foreign set: it
// is no store this model can use and may be renamed. False without foreign: it could not be judged
// and must stay in place. In both false cases error says why.
bool TNDocument::checkStoreFile(const QString &path, bool *foreign, platform::Error *error) const
{
    *foreign = false;
    const QFileInfo info(path);
    // Nothing there yet, or an empty file: the store is made there.
    if (!info.exists() || info.size() == 0)
        return true;
    // A file that cannot be opened, for lack of permission for example, tells nothing about its
    // content, so foreign stays false.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = platform::Error(platform::Error::PosixDomain, file.error(),
                                 {{platform::Error::LocalizedDescriptionKey, file.errorString()},
                                  {platform::Error::FilePathKey, path}});
        return false;
    }
    // Catches a file of another kind before SQLite is asked. A text file of ten bytes, for
    // instance, is not empty, fails the comparison and is foreign.
    if (!TNDocumentFile::hasSQLiteHeader(file)) {
        *foreign = true;
        *error = platform::Error(platform::Error::CocoaDomain, platform::ValidationError::PersistentStoreInvalidTypeError,
                                 {{platform::Error::LocalizedDescriptionKey, QStringLiteral("The file is not a SQLite store")},
                                  {platform::Error::FilePathKey, path}});
        return false;
    }
    // Closed before SQLite opens the same file: on POSIX systems, closing any descriptor of a file
    // drops the process's locks on it, SQLite's own among them.
    file.close();
    platform::Error readError;
    const QVariantMap metadata =
        platform::PersistentStoreCoordinator::metadataForPersistentStoreOfType(platform::PersistentStore::SQLiteStoreType,
                                                                              path, &readError);
    // Only the four codes listed below make the file foreign. SQLITE_BUSY, or the -1 for an error
    // without a SQLite code, leaves foreign false, and the file stays where it is.
    if (readError) {
        // A database without the store's tables, or a damaged one, is no store; a busy, locked or
        // unreadable file may well be one.
        const int code = TNDocumentFile::sqliteCode(readError);
        *foreign = code == SQLITE_ERROR || code == SQLITE_CORRUPT || code == SQLITE_NOTADB || code == SQLITE_FORMAT;
        *error = readError;
        return false;
    }
    // From here on the file is a readable store, and the question is only whether its model is the
    // present one, one that a chain of migration steps leads from, or neither.
    const platform::ManagedObjectModelPtr model = TNModelDescription::model();
    if (model->isConfigurationCompatibleWithStoreMetadata(metadata))
        return true;
    // An earlier version of this model migrates when opened (a copy is put aside first).
    if (!platform::StoreMigration::path(_modelMigrationSteps,
                                        metadata.value(platform::PersistentStore::StoreModelVersionHashKey).toByteArray(),
                                        *model)
             .isEmpty())
        return true;
    *foreign = true;
    *error = platform::Error(platform::Error::CocoaDomain, platform::ValidationError::PersistentStoreIncompatibleVersionHashError,
                             {{platform::Error::LocalizedDescriptionKey,
                               QStringLiteral("The store was made by another model, and no migration leads from it")},
                              {platform::Error::FilePathKey, path}});
    return false;
}

// Renames the store and its journals within their folder and returns the new path, or an empty
// string with error set when the store could not be renamed. The store must not be open, and the
// caller holds or has just given up its lock.
QString TNDocument::moveAside(const QString &path, platform::Error *error)
{
    const QFileInfo info(path);
    // The user's own clock time: the name tells when the file was put aside.
    const QString stamp = QDateTime::fromMSecsSinceEpoch(qint64(platform::Date::now().timeIntervalSince1970() * 1000.0))
                              .toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    QString target;
    // Ends at the first free name. Two files put aside within one second share a stamp: the first
    // becomes "TrailNetworkStore", the stamp and ".sqlite"; the second has " 2" after the stamp.
    for (int attempt = 1;; ++attempt) {
        const QString name = QStringLiteral("%1 %2%3.%4")
                                 .arg(info.completeBaseName(), stamp,
                                      attempt == 1 ? QString() : QStringLiteral(" %1").arg(attempt), info.suffix());
        target = info.dir().filePath(name);
        bool free = !QFileInfo::exists(target);
        // The names of the companions must be free as well: SQLite finds a journal by the store's
        // name, and a stray one beside the target would be taken for the renamed store's own.
        for (const QString &suffix : TNDocumentFile::JournalSuffixes)
            free = free && !QFileInfo::exists(target + suffix);
        if (free)
            break;
    }
    // The store itself goes first. If that fails, the journals have not been touched and
    // everything is still together under the old name.
    QFile file(path);
    if (!file.rename(target)) {
        *error = platform::Error(platform::Error::PosixDomain, file.error(),
                                 {{platform::Error::LocalizedDescriptionKey, file.errorString()},
                                  {platform::Error::FilePathKey, path}});
        return {};
    }
    // The write-ahead file can hold committed changes that are not yet in the store file, so it
    // has to follow under the matching name. Left behind, it would lie beside the new store made
    // at the old path.
    for (const QString &suffix : TNDocumentFile::JournalSuffixes)
        if (QFileInfo::exists(path + suffix))
            QFile::rename(path + suffix, target + suffix);
    return target;
}
