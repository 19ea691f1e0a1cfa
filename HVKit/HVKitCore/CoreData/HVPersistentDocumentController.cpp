#include "HVPersistentDocumentController.h"

#include "UUID+TBExtensions.h"

#include "Platform/AppKit/PersistentDocument.h"
#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/FileManager.h"
#include "Platform/Foundation/Folders.h"
#include "Platform/Store/ManagedObject.h"

#include <QScopeGuard>
#include <QUuid>

namespace {

const auto hvPersistentDocumentControllerRegistration = platform::ClassRegistration<HVPersistentDocumentController, platform::DocumentController>(
    QStringLiteral("HVPersistentDocumentController"));

// A store keeps recent changes in a write-ahead log beside its file until it is checkpointed;
// copying or replacing the file alone would lose them or pair the new file with a stale log.
const QStringList storeCompanionSuffixes{QStringLiteral("-wal"), QStringLiteral("-shm")};

void removeWithCompanions(const QString &path)
{
    auto &files = platform::FileManager::defaultManager();
    files.removeItemAtPath(path);
    for (const QString &suffix : storeCompanionSuffixes)
        files.removeItemAtPath(path + suffix);
}

bool copyWithCompanions(const QString &source, const QString &destination, platform::Error *error)
{
    auto &files = platform::FileManager::defaultManager();
    if (!files.copyItemAtPath(source, destination, error))
        return false;
    for (const QString &suffix : storeCompanionSuffixes)
        if (files.itemExistsAtPath(source + suffix) && !files.copyItemAtPath(source + suffix, destination + suffix, error))
            return false;
    return true;
}

} // namespace

HVPersistentDocumentController::HVPersistentDocumentController() = default;
HVPersistentDocumentController::~HVPersistentDocumentController() = default;

QUrl HVPersistentDocumentController::tmpFileURL()
{
    const QString name = QStringLiteral("%1-migration.vantrel")
                             .arg(TBExtensions::UUIDStringWithFormat(QUuid::createUuid(),
                                                                     TBExtensions::HVUUIDStringFormatStandard));
    return QUrl::fromLocalFile(platform::Folders::temporary() + QLatin1Char('/') + name);
}

platform::DocumentPtr HVPersistentDocumentController::makeDocumentWithContentsOfURL(const QUrl &url, const QString &typeName,
                                                                                     platform::Error *error)
{
    platform::Error failure;
    platform::DocumentPtr document = platform::DocumentController::makeDocumentWithContentsOfURL(url, typeName, &failure);
    if (document || failure.code() != platform::ValidationError::MigrationError) {
        platform::setError(error, failure);
        return document;
    }

    const QUrl copyURL = tmpFileURL();
    const QString copyPath = copyURL.toLocalFile();
    removeWithCompanions(copyPath);
    // Whatever happens, no copy stays behind in the temporary folder.
    const auto cleanUp = qScopeGuard([&] { removeWithCompanions(copyPath); });
    platform::Error copyFailure;
    if (!copyWithCompanions(url.toLocalFile(), copyPath, &copyFailure)) {
        platform::setError(error, copyFailure);
        return nullptr;
    }
    platform::Error migrationFailure;
    platform::DocumentPtr migrated =
        platform::DocumentController::makeDocumentWithContentsOfURL(copyURL, typeName, &migrationFailure);
    if (!migrated) {
        platform::setError(error, migrationFailure);
        return nullptr;
    }
    // The document made from the copy lets go of its store, so that the copy is complete in its
    // one file before it moves.
    if (auto persistent = std::dynamic_pointer_cast<platform::PersistentDocument>(migrated))
        persistent->close();
    migrated.reset();

    QUrl resultingURL;
    platform::Error replaceFailure;
    if (!platform::FileManager::defaultManager().replaceItemAtURL(url, copyURL, QString(), 0, &resultingURL,
                                                                  &replaceFailure)) {
        platform::setError(error, replaceFailure);
        return nullptr;
    }
    // The original's log belonged to the file that was replaced.
    for (const QString &suffix : storeCompanionSuffixes)
        platform::FileManager::defaultManager().removeItemAtPath(url.toLocalFile() + suffix);
    return platform::DocumentController::makeDocumentWithContentsOfURL(resultingURL, typeName, error);
}
