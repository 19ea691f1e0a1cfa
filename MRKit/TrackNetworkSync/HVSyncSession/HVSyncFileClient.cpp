/*
 * Lists a folder in three stages on different queues. The caller's thread copies the settings,
 * then a background block walks the folder and asks the inspect delegate about the files with a
 * valid name. The answers arrive on a serial queue and meet in a shared Listing, guarded by its
 * lock, while the background block waits for them up to a time limit. It then moves duplicates to
 * the trash, and a last block on the main queue reports those moves before it hands over the
 * items.
 */
#include "HVSyncFileClient.h"

#include "HVDebug.h"
#include "HVSyncClientUIDelegate.h"
#include "HVSyncFileClientDelegate.h"
#include "HVSyncJournalLog.h"
#include "HVSyncMetadata.h"
#include "TBDispatchQueue.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QScopeGuard>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace HVSyncFileClientRegistry {
const auto registration =
    platform::ClassRegistration<HVSyncFileClient, HVSyncAbstractClient>(QStringLiteral("HVSyncFileClient"));

// What one listing gathers from the inspect delegate's answers.
struct Listing
{
    std::mutex lock;
    std::condition_variable answered;
    QHash<QString, HVSyncMetadataPtr> items;
    // The duplicate's path and the path of the file kept in its place.
    QList<std::pair<QString, QString>> duplicates;
    // Files asked about and not yet answered; the wait ends early once this reaches zero.
    int pending = 0;
    // Answers after the wait are too late for the listing.
    bool closed = false;
};

const QString ErrorDomain = QStringLiteral("HVSyncFileClient");
} // namespace HVSyncFileClientRegistry

using namespace HVSyncFileClientRegistry;

HVSyncFileClient::HVSyncFileClient() = default;
HVSyncFileClient::~HVSyncFileClient() = default;

void HVSyncFileClient::awake()
{
    HVSyncAbstractClient::awake();
    HVEnsureNotNil(_rootPath);
    HVEnsure(!_validFileExtensions.isEmpty());
    HVEnsureNotNil(_fileInspectDelegate);
}

// A listing already under way works on its own copies, so it runs on after this and still calls
// its completion.
void HVSyncFileClient::dispose()
{
    HVSyncAbstractClient::dispose();
    _rootPath = QString();
    _validFileExtensions.clear();
    _fileInspectDelegate.reset();
}

bool HVSyncFileClient::isValidFilePath(const QString &path) const
{
    return isValidFilePath(path, _validFileExtensions);
}

// The suffix is what follows the last dot, in lower case: "Track.GPX" is tested as "gpx", so the
// list must hold lower-case entries without a dot. Only the file's own name is checked for a
// leading dot, not the folders above it.
bool HVSyncFileClient::isValidFilePath(const QString &path, const QStringList &extensions)
{
    const QFileInfo info(path);
    if (info.fileName().startsWith(QLatin1Char('.')))
        return false;
    return extensions.contains(info.suffix().toLower());
}

void HVSyncFileClient::metadataItemsForSynchronization(const ItemsCompletion &completion)
{
    // A disposed client never calls the completion. With no folder it is called before this method
    // returns, otherwise later from the main queue.
    if (isDisposed())
        return;
    HVEnsureNotNil(_rootPath);
    HVEnsure(!_validFileExtensions.isEmpty());
    // The block below uses these copies, so later setter calls or dispose() do not affect a
    // running listing.
    const QString root = _rootPath;
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        // No folder, no items: not an error.
        if (completion)
            completion({}, platform::Error());
        return;
    }
    const auto self = std::static_pointer_cast<HVSyncFileClient>(shared_from_this());
    const std::shared_ptr<HVSyncFileClientDelegate> inspector = _fileInspectDelegate;
    const std::weak_ptr<HVSyncDataSource> source = selfDataSource();
    const QStringList extensions = _validFileExtensions;
    HVDispatchBackgroundQueue()->asynchronouslyDispatchBlock([self, root, extensions, inspector, source, completion] {
        // Shared with the answer blocks, because a late answer may come after this block has
        // ended.
        const auto listing = std::make_shared<Listing>();
        // The answers come on a queue of their own, so that waiting here never holds them back.
        const TBDispatchQueuePtr answers = TBDispatchQueue::serialDispatchQueueWithLabel(QStringLiteral("HVSyncFileClient.answers"));
        // Links are not followed: a link could lead out of the folder, and removing a duplicate
        // must only ever touch a file that lives below it.
        QDirIterator walk(root, QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        while (walk.hasNext()) {
            const QString path = walk.next();
            if (!isValidFilePath(path, extensions) || walk.fileInfo().isSymLink())
                continue;
            if (!inspector)
                break;
            {
                std::lock_guard guard(listing->lock);
                // The lock is released again before the delegate is asked: the answer block takes
                // the same non-recursive mutex.
                ++listing->pending;
            }
            inspector->getMetadataForFileAtPath(path, answers, [listing, source, path](const QString &fileIdentifier,
                                                                                      platform::Date modificationDate,
                                                                                      const platform::Error &error) {
                std::lock_guard guard(listing->lock);
                if (listing->closed)
                    return;
                // Counts the file as answered on each way out below, errors included; otherwise
                // one unreadable file would make the wait run its full time. Being declared after
                // the lock guard, it runs while the lock is still held.
                const auto done = qScopeGuard([&] {
                    --listing->pending;
                    listing->answered.notify_all();
                });
                if (error)
                    return;
                if (fileIdentifier.isNull()) {
                    hvdebug::fail(HV_CHECK_SITE(false), "#ensure failed for fileIdentifier || error");
                    return;
                }
                auto item = std::make_shared<HVSyncMetadata>();
                item->configureForAwake([&] {
                    item->setSignature(fileIdentifier);
                    item->setModificationDate(modificationDate);
                    item->setSource(source);
                    item->setPath(path);
                });
                // One item is held per identifier and the newer file wins; on equal dates the
                // later answer does. Answers dated 3, 5 and 4 hold 3 first, then 5 with 3 as
                // duplicate, and finally add 4 as a duplicate of 5.
                const HVSyncMetadataPtr held = listing->items.value(fileIdentifier);
                if (!held) {
                    listing->items.insert(fileIdentifier, item);
                } else if (item->modificationDate() < held->modificationDate()) {
                    listing->duplicates.append({item->path(), held->path()});
                } else {
                    listing->duplicates.append({held->path(), item->path()});
                    listing->items.insert(fileIdentifier, item);
                }
            });
        }
        QList<HVSyncMetadataPtr> found;
        QList<std::pair<QString, QString>> duplicates;
        {
            std::unique_lock guard(listing->lock);
            // Waiting releases the lock so that answers can get in. The limit covers all files
            // together and starts after the walk; files unanswered by then are missing from the
            // items.
            listing->answered.wait_for(guard, std::chrono::duration<double>(InspectionTimeout),
                                       [&] { return listing->pending <= 0; });
            // Closed under the same lock as the copies are taken, so no answer can slip in
            // between.
            listing->closed = true;
            found = listing->items.values();
            duplicates = listing->duplicates;
        }
        QList<platform::Error> reports;
        for (const auto &[duplicate, kept] : duplicates)
            removeDuplicate(duplicate, kept, root);
        for (const auto &[duplicate, kept] : duplicates) {
            // removeDuplicate() returns nothing, so the outcome is read from the disk.
            const bool moved = !QFileInfo::exists(duplicate);
            const QString name = QFileInfo(duplicate).fileName();
            reports.append(platform::Error::withDescription(
                ErrorDomain, moved ? 1 : 2,
                moved ? QStringLiteral("“%1” was moved to the trash.").arg(name)
                      : QStringLiteral("“%1” could not be moved to the trash.").arg(name),
                QStringLiteral("“%1” has the same identifier and is newer.").arg(QFileInfo(kept).fileName())));
        }
        // Holding self keeps the client alive until its delegate and the completion have been
        // called.
        TBDispatchQueue::mainQueue()->asynchronouslyDispatchBlock([self, found, reports, completion] {
            if (const auto delegate = self->delegate())
                for (const platform::Error &report : reports)
                    delegate->syncClientPresentError(self.get(), report);
            HVSyncDataSource::Items items;
            items.reserve(found.size());
            for (const HVSyncMetadataPtr &item : found)
                items.append(item);
            if (completion)
                completion(items, platform::Error());
        });
    });
}

void HVSyncFileClient::removeDuplicate(const QString &path, const QString &keptPath, const QString &rootPath)
{
    QString pathInTrash;
    if (!QFile::moveToTrash(path, &pathInTrash)) {
        HVSyncJournalLog(QStringLiteral("HVSyncFileClient: the duplicate %1 of %2 could not be moved to the trash; it stays")
                             .arg(path, keptPath));
        platform::systemLog(QStringLiteral("HVSyncFileClient: could not move the duplicate %1 to the trash").arg(path));
        return;
    }
    HVSyncJournalLog(QStringLiteral("HVSyncFileClient: moved the duplicate %1 of %2 to the trash (%3)")
                         .arg(path, keptPath, pathInTrash));
    platform::systemLog(QStringLiteral("HVSyncFileClient: moved the duplicate %1 to the trash").arg(path));
    const QString root = QDir::cleanPath(QFileInfo(rootPath).absoluteFilePath());
    // With root /data/tracks, removing /data/tracks/2020/may/a.gpx tries "may", then "2020", and
    // stops at the root. The slash in the prefix test keeps /data/tracks2 from counting as below
    // it.
    QDir folder = QFileInfo(path).absoluteDir();
    // rmdir removes only empty folders; the walk stops at the root.
    while (QDir::cleanPath(folder.absolutePath()) != root && folder.absolutePath().startsWith(root + QLatin1Char('/'))) {
        // The name is taken before moving up, because the parent does the removing. A folder that
        // still has content ends the walk.
        const QString name = folder.dirName();
        if (!folder.cdUp() || !folder.rmdir(name))
            break;
    }
}
