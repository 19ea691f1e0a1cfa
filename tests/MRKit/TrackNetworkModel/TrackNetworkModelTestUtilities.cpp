/*
 * Gives the model tests their input: paths and URLs of data files, parsed XML documents and a
 * context on an empty in-memory store. The URL and XML helpers both resolve names through
 * pathWithName. Reading, parsing and store errors are logged and not handed back, so a caller has
 * to check what it gets.
 */
#include "TrackNetworkModelTestUtilities.h"

#include "HVDebug.h"
#include "HVTraceLog.h"
#include "TrackNetworkModelManager.h"

#include "TestSupport.h"

#include "Platform/Foundation/FileData.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

QString TrackNetworkModelTestUtilities::pathWithName(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')))
        return name;
    // The compiler cache makes __FILE__ relative to the build folder, so the checkout's folder
    // is asked instead.
    return moraveltest::sourcePath(QStringLiteral("tests/MRKit/TrackNetworkModel/UnitTestData/") + name);
}

QUrl TrackNetworkModelTestUtilities::URLWithName(const QString &name)
{
    return QUrl::fromLocalFile(pathWithName(name));
}

platform::XMLDocument TrackNetworkModelTestUtilities::xmlDocumentWithName(const QString &name)
{
    platform::Error error;
    const QByteArray data = platform::FileData::read(pathWithName(name), &error);
    // An unreadable file gives an empty document. A parsing error is only logged, and the result
    // of fromData is returned as it is.
    if (error) {
        HVLogError(error);
        return {};
    }
    platform::XMLDocument document = platform::XMLDocument::fromData(data, &error);
    if (error)
        HVLogError(error);
    return document;
}

// Each call builds its own coordinator and store, so two contexts share no data. If the store
// cannot be added, the context still comes back.
platform::ManagedObjectContextPtr TrackNetworkModelTestUtilities::managedObjectContext()
{
    const QString modelPath = TrackNetworkModelManager::modelPath();
    HVEnsureNotNil(modelPath);
    auto coordinator = platform::PersistentStoreCoordinator::create(TrackNetworkModelManager::managedObjectModel());
    platform::Error error;
    const auto store = coordinator->addPersistentStoreWithType(platform::PersistentStore::InMemoryStoreType, {}, QUrl(),
                                                               {}, &error);
    if (!store)
        HVLogError(error);
    auto context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::MainQueue);
    context->setPersistentStoreCoordinator(coordinator);
    return context;
}
