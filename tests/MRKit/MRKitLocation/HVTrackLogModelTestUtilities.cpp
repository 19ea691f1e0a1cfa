/*
 * Supplies the track-log tests with fixture files, parsed XML documents and an object context that
 * leaves nothing on disk. A file name becomes a path beside this source, and the XML reader builds
 * on that. Anything that can't be had is reported through HVDebugBreak and then returned as an
 * empty optional or a null pointer, so callers have to check the result.
 */
#include "HVTrackLogModelTestUtilities.h"

#include "HVDebug.h"
#include "HVTrackLogModelManager.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/FileData.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QDir>
#include <QFileInfo>

QString HVTrackLogModelTestUtilities::pathWithName(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')))
        return name;
    // __FILE__ is fixed at compile time, so the folder is found in the source tree and not beside
    // the test program.
    const QString path = QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath(QStringLiteral("UnitTestData/") + name);
    // A missing file is reported, but its path is still returned; the read that follows then
    // fails.
    if (!QFileInfo::exists(path))
        HVDebugBreak(QStringLiteral("#ensure failed for %1").arg(QStringLiteral("[NSFileManager.defaultManager fileExistsAtPath:path]")));
    return path;
}

std::optional<platform::XMLDocument> HVTrackLogModelTestUtilities::xmlDocumentWithName(const QString &name)
{
    platform::Error error;
    const QByteArray data = platform::FileData::read(pathWithName(name), &error);
    // Unreadable data skips the parser, so the error logged below is the one from reading.
    platform::XMLDocument xmlDoc = data.isNull() ? platform::XMLDocument() : platform::XMLDocument::fromData(data, &error);
    if (error)
        platform::systemLog(error.localizedDescription());
    if (xmlDoc.isNull()) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("xmlDoc")));
        return std::nullopt;
    }
    return xmlDoc;
}

platform::ManagedObjectContextPtr HVTrackLogModelTestUtilities::managedObjectContext()
{
    if (HVTrackLogModelManager::modelPath().isEmpty()) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("modelPath")));
        return nullptr;
    }
    const platform::ManagedObjectModelPtr model = HVTrackLogModelManager::managedObjectModel();
    if (!model) {
        HVDebugBreak(QStringLiteral("#ensure failed for %1 != nil").arg(QStringLiteral("managedObjectModel")));
        return nullptr;
    }
    auto coordinator = platform::PersistentStoreCoordinator::create(model);
    platform::Error error;
    // Each call makes its own coordinator and store, so contexts share no objects and the data
    // goes with them.
    coordinator->addPersistentStoreWithType(platform::PersistentStore::InMemoryStoreType, QString(), QUrl(), {}, &error);
    auto context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::MainQueue);
    context->setPersistentStoreCoordinator(coordinator);
    return context;
}
