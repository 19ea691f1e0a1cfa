/*
 * Opens the SQLite activity store on demand and hands out one cached context for it.
 * managedObjectContext() asks persistentStoreCoordinator(), which builds on managedObjectModel(),
 * and the three results are kept in members for later calls. A failed opening is remembered in
 * _openingFailure, and also in _openingError when it was shown to the user; openForRequest() and
 * save() decide by these what to do next. Saving runs from save() or applicationShouldTerminate()
 * through saveStore() to handleError(), which traces, queues an alert and throws.
 */
#include "ActivityStoreController.h"

#include "ActivityStoreModel.h"
#include "HVDebug.h"
#include "HVTraceLog.h"
#include "MigrationUtilities.h"
#include "UXDispatchingAlertView.h"
#include "URL+HVKitCore.h"

#include "Platform/AppKit/ControlBindings.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Store/PersistentStore.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QWidget>

#include <mutex>

namespace {

const auto activityStoreControllerRegistration =
    platform::ClassRegistration<ActivityStoreController>(QStringLiteral("ActivityStoreController"));

// With neither an active window nor a focused widget there is nothing to commit and the answer is
// true, so a quit without windows is not cancelled.
bool commitFocusedEditing()
{
    QWidget *window = QApplication::activeWindow();
    if (!window && qApp)
        window = QApplication::focusWidget();
    return !window || platform::ControlBindings::commitEditing(window);
}

QString describe(const platform::ManagedObjectList &objects)
{
    QStringList lines;
    for (const auto &object : objects)
        lines << object->description();
    return QStringLiteral("{(\n    %1\n)}").arg(lines.join(QStringLiteral(",\n    ")));
}

} // namespace

void ActivityStoreController::initialize()
{
    // The constructor calls this, so the transformers are registered before that controller can
    // build a model or open a store; it runs again for each further controller.
    ActivityStoreModel::registerValueTransformers();
}

std::shared_ptr<ActivityStoreController> ActivityStoreController::sharedStoreController()
{
    static std::shared_ptr<ActivityStoreController> shared;
    static std::once_flag once;
    // If the constructor throws, call_once leaves the flag unset and the next call tries again.
    std::call_once(once, [] { shared = std::make_shared<ActivityStoreController>(); });
    return shared;
}

std::shared_ptr<ActivityStoreController>
ActivityStoreController::activityStoreControllerWithManagedObjectContext(const platform::ManagedObjectContextPtr &context)
{
    auto controller = std::make_shared<ActivityStoreController>();
    // With a context set, managedObjectContext() returns it at once and does not go on to the
    // coordinator.
    controller->setManagedObjectContext(context);
    return controller;
}

ActivityStoreController::ActivityStoreController()
    : commitEditing(commitFocusedEditing)
{
    initialize();
}

platform::ManagedObjectModelPtr ActivityStoreController::managedObjectModel()
{
    if (!_managedObjectModel) {
        _managedObjectModel = ActivityStoreModel::managedObjectModel();
        HVAssertNotNil(_managedObjectModel);
    }
    return _managedObjectModel;
}

QUrl ActivityStoreController::persistentStoreURL() const
{
    const QString folder = HVKitCore::applicationSupportFolderURL().toLocalFile();
    return QUrl::fromLocalFile(QDir(folder).filePath(StoreFileName));
}

platform::PersistentStoreCoordinatorPtr ActivityStoreController::persistentStoreCoordinator()
{
    if (_persistentStoreCoordinator)
        return _persistentStoreCoordinator;
    // A store that did not open stays closed for the life of the process; the user was told.
    if (_openingFailure)
        std::rethrow_exception(_openingFailure);
    const QUrl url = persistentStoreURL();
    const auto coordinator = platform::PersistentStoreCoordinator::create(managedObjectModel());
    // Looked up before the store is added, because SQLite creates a missing file on opening and
    // the test would then find it. The folder is made beforehand too, since SQLite does not create
    // directories.
    const bool creates = !QFileInfo::exists(url.toLocalFile());
    QDir().mkpath(QFileInfo(url.toLocalFile()).absolutePath());
    platform::Error error;
    platform::PersistentStorePtr store;
    try {
        store = coordinator->addPersistentStoreWithType(
            platform::PersistentStore::SQLiteStoreType, {}, url,
            {{platform::PersistentStore::MigratePersistentStoresAutomaticallyOption, true}}, &error);
    } catch (...) {
        // _openingError stays empty on this path: nothing was presented here, and openForRequest()
        // tells the two kinds of failure apart by that.
        _openingFailure = std::current_exception();
        throw;
    }
    if (!store) {
        // The file is left as it is, so no diary is lost; the error names it for the user.
        const qint64 code = error.isNull() ? platform::ValidationError::PersistentStoreOperationError : error.code();
        QVariantMap info{
            {platform::Error::LocalizedDescriptionKey,
             QStringLiteral("The activity store \"%1\" could not be opened.").arg(url.toLocalFile())},
            {platform::Error::FilePathKey, url.toLocalFile()},
        };
        // The store's own error survives as reason and underlying error, because the variable
        // holding it is overwritten just below.
        if (!error.isNull()) {
            info.insert(platform::Error::LocalizedFailureReasonKey, error.localizedDescription());
            info.insert(platform::Error::UnderlyingErrorKey, QVariant::fromValue(error));
        }
        error = platform::Error(platform::Error::CocoaDomain, code, info);
        _openingError = error;
        // Kept as an exception_ptr so that later calls rethrow it near the top of the method,
        // without trying the file again.
        _openingFailure = std::make_exception_ptr(platform::Exception(error.localizedDescription(), error.description()));
        platform::Application::presentError(error);
        std::rethrow_exception(_openingFailure);
    }
    // Kept only with its store: a coordinator without one would give contexts that read nothing
    // and can never save.
    _persistentStoreCoordinator = coordinator;
    if (creates) {
        // A store made by first use holds the current data: stamping it keeps new users from
        // being asked to migrate an empty store.
        QVariantMap metadata = _persistentStoreCoordinator->metadataForPersistentStore(store);
        // Kept as text, as the migration writes it.
        metadata.insert(MigrationUtilities::ModelVersionKey, QString::number(ActivityStoreVersionCurrent));
        _persistentStoreCoordinator->setMetadata(metadata, store);
        // Written at once, by a save that carries only the metadata.
        const auto stamping = platform::ManagedObjectContext::create();
        stamping->setPersistentStoreCoordinator(_persistentStoreCoordinator);
        platform::Error stampError;
        // A stamp that cannot be written is logged, and the opened store is still returned.
        if (!stamping->save(&stampError))
            HVLogError(stampError);
    }
    return _persistentStoreCoordinator;
}

platform::ManagedObjectContextPtr ActivityStoreController::managedObjectContext()
{
    if (_managedObjectContext)
        return _managedObjectContext;
    // A failed opening throws out of this call and leaves _managedObjectContext null, so
    // hasManagedObjectContext() goes on answering false.
    if (const auto coordinator = persistentStoreCoordinator()) {
        _managedObjectContext = platform::ManagedObjectContext::create();
        _managedObjectContext->setPersistentStoreCoordinator(coordinator);
    }
    return _managedObjectContext;
}

void ActivityStoreController::setManagedObjectContext(const platform::ManagedObjectContextPtr &context)
{
    // The coordinator is left alone: after a null context, the next managedObjectContext() makes a
    // new context on the store already open, if there is one.
    _managedObjectContext = context;
}

bool ActivityStoreController::openForRequest()
{
    if (_managedObjectContext)
        return true;
    // An earlier failure is presented again here, because managedObjectContext() would rethrow it
    // without showing anything. A failure during this very call was presented by
    // persistentStoreCoordinator(), so the catch below adds no second alert.
    if (_openingError) {
        platform::Application::presentError(*_openingError);
        return false;
    }
    try {
        managedObjectContext();
    } catch (...) {
        // Opening now presented its error already; a store whose adding raised goes on raising.
        if (_openingError)
            return false;
        throw;
    }
    return bool(_managedObjectContext);
}

void ActivityStoreController::save()
{
    // A context set from outside after a failed opening is still saved. When the store was not
    // tried yet, saveStore() opens it.
    if (_openingFailure && !_managedObjectContext)
        return;
    saveStore();
}

bool ActivityStoreController::saveStore()
{
    if (commitEditing)
        commitEditing();
    platform::Error error;
    // handleError() does not return, so the outcome is true or an exception, not false.
    if (managedObjectContext()->save(&error))
        return true;
    handleError(error);
}

void ActivityStoreController::handleError(const platform::Error &error)
{
    HVTrace(QStringLiteral("\n\n-- error -----------------------------------------------------"));
    HVLogError(error);
    if (_managedObjectContext) {
        // Objects stay pending in the context after a failed save, so these three lists show what
        // it was trying to write. An empty list is traced as well.
        const struct
        {
            const char *name;
            const char *header;
            platform::ManagedObjectList objects;
        } sets[] = {
            {"deletedObjects", "\n\n-- deletedObjects -----------------------------------------------------",
             _managedObjectContext->deletedObjects()},
            {"insertedObjects", "\n\n-- insertedObjects -----------------------------------------------------",
             _managedObjectContext->insertedObjects()},
            {"updatedObjects", "\n\n-- updatedObjects -----------------------------------------------------",
             _managedObjectContext->updatedObjects()},
        };
        for (const auto &set : sets) {
            HVTrace(QString::fromLatin1(set.header));
            HVTrace(QStringLiteral("%1 %2 %3")
                        .arg(QString::fromLatin1(set.name))
                        .arg(QStringLiteral("0x%1").arg(quintptr(&set.objects), 0, 16))
                        .arg(describe(set.objects)));
        }
    }
    HVTrace(QStringLiteral("---------------------------------------------------------------------------\n\n"));
    // Shown once the exception has left this call.
    const auto alert = UXDispatchingAlertView::alertViewWithError(error);
    // The lambda holds the alert by shared pointer, which keeps it alive after the throw has
    // unwound this call.
    platform::DispatchQueue::main()->async([alert] { alert->show(); });
    throw platform::Exception(error.localizedDescription(), error.description());
}

ActivityStoreController::TerminateReply ActivityStoreController::applicationShouldTerminate()
{
    // Tested first because saveStore() would open the store, and create a missing file, just to
    // quit.
    if (!_managedObjectContext)
        return TerminateReply::TerminateNow;
    // saveStore() commits once more but does not look at the answer, so a refused edit has to be
    // caught here, before the save.
    if (commitEditing && !commitEditing())
        return TerminateReply::TerminateCancel;
    saveStore();
    return TerminateReply::TerminateNow;
}

const QStringList &ActivityStoreController::allWeatherConditions()
{
    // Built on the first call; later calls get a reference to the same list.
    static const QStringList words{QStringLiteral("hot"),     QStringLiteral("sunny"), QStringLiteral("clear"),
                                   QStringLiteral("cloudy"),  QStringLiteral("sticky"), QStringLiteral("drizzle"),
                                   QStringLiteral("rain"),    QStringLiteral("wind"),  QStringLiteral("cold"),
                                   QStringLiteral("snow")};
    return words;
}

const QStringList &ActivityStoreController::allMoodConditions()
{
    static const QStringList words{QStringLiteral("aggressive"), QStringLiteral("happy"), QStringLiteral("relaxed"),
                                   QStringLiteral("sluggish"), QStringLiteral("injured")};
    return words;
}

const QStringList &ActivityStoreController::allTerrainConditions()
{
    static const QStringList words{QStringLiteral("road"), QStringLiteral("trail"), QStringLiteral("mill"),
                                   QStringLiteral("sportField"), QStringLiteral("beach")};
    return words;
}
