#pragma once

// Sides and coordinators of sync sessions for the tests: sides held in memory, and a folder
// coordinator that carries changes between two folder clients the way a real one would (whole
// files replaced atomically, dates kept, the journal in a JSON file).

#include "HVCache.h"
#include "HVSyncAbstractClient.h"
#include "HVSyncChange.h"
#include "HVSyncFileClient.h"
#include "HVSyncFileClientDelegate.h"
#include "HVSyncJournal.h"
#include "HVSyncMetadata.h"
#include "HVSyncSession.h"
#include "TBDispatchQueue.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSaveFile>
#include <QSet>
#include <QTimeZone>
#include <QTimer>

#include <functional>
#include <memory>

namespace synctest {

// 2024-05-01T10:00:00Z plus the seconds.
inline platform::Date at(double seconds)
{
    return platform::Date::fromDateTime(QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC)).addingTimeInterval(seconds);
}

// A side whose items are signatures with dates; it answers at once on the caller's thread.
class MemorySide : public HVSyncAbstractClient
{
public:
    void metadataItemsForSynchronization(const ItemsCompletion &completion) override
    {
        modesSeen.append(mode());
        Items items;
        for (auto entry = dates.cbegin(); entry != dates.cend(); ++entry) {
            auto item = std::make_shared<HVSyncMetadata>();
            item->configureForAwake([&] {
                item->setSignature(entry.key());
                item->setModificationDate(entry.value());
                item->setSource(selfDataSource());
                item->setPath(QStringLiteral("memory://") + entry.key());
            });
            items.append(item);
        }
        completion(items, failure);
    }

    QMap<QString, platform::Date> dates;
    platform::Error failure;
    QList<unsigned> modesSeen;
};

// Keeps the journal in memory and carries changes out between memory sides.
class MemoryCoordinator : public HVSyncStoreCoordinator
{
public:
    void retreiveJournalForSyncSession(HVSyncSession *, const JournalCompletion &block) override
    {
        block(stored ? stored->copy() : nullptr);
    }

    void syncSessionStoreJournal(HVSyncSession *, const std::shared_ptr<HVSyncJournal> &journal, bool changes,
                                 const StoreCompletion &block) override
    {
        stored = journal->copy();
        ++stores;
        hasChanges = changes;
        block();
    }

    void syncSessionCommitChange(HVSyncSession *, const std::shared_ptr<HVSyncChange> &change,
                                 const CommitCompletion &block) override
    {
        const QString signature = change->signature();
        codes.insert(signature, change->debugCase());
        types.insert(signature, change->type());
        if (duringCommit)
            duringCommit(signature);
        if (failing.contains(signature)) {
            block(platform::Error::withDescription(QStringLiteral("MemoryCoordinator"), 1,
                                                   QStringLiteral("%1 failed").arg(signature)));
            return;
        }
        const auto source = std::dynamic_pointer_cast<MemorySide>(change->sourceClient());
        const auto target = std::dynamic_pointer_cast<MemorySide>(change->targetClient());
        switch (change->type()) {
        case HVSyncOperationInsert:
        case HVSyncOperationUpdate:
            target->dates.insert(signature, change->sourceItem()->modificationDate());
            break;
        case HVSyncOperationDelete:
            source->dates.remove(signature);
            break;
        default:
            break;
        }
        block(platform::Error());
    }

    std::shared_ptr<HVCache> stored;
    int stores = 0;
    bool hasChanges = false;
    QSet<QString> failing;
    QMap<QString, QString> codes;
    QMap<QString, unsigned> types;
    // Called as each change is committed: a user editing a side while the run is under way.
    std::function<void(const QString &signature)> duringCommit;
};

// A file's identity is its first line; its date the file's modification time. Answers later,
// on the queue it is given.
class FirstLineInspector : public HVSyncFileClientDelegate
{
public:
    void getMetadataForFileAtPath(const QString &path, const TBDispatchQueuePtr &callbackQueue,
                                  const MetadataBlock &block) override
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            callbackQueue->asynchronouslyDispatchBlock([block, path] {
                block(QString(), platform::Date(), platform::Error(platform::Error::PosixDomain, 2, {{platform::Error::FilePathKey, path}}));
            });
            return;
        }
        const QString identifier = QString::fromUtf8(file.readLine().trimmed());
        const platform::Date date = platform::Date::fromDateTime(QFileInfo(path).lastModified().toUTC());
        callbackQueue->asynchronouslyDispatchBlock([block, identifier, date] {
            if (identifier.isEmpty())
                block(QString(), platform::Date(), platform::Error(QStringLiteral("FirstLineInspector"), 1));
            else
                block(identifier, date, platform::Error());
        });
    }
};

// Writes a file whose first line is the identifier, dated as given.
inline void writeItemFile(const QString &path, const QString &identifier, const QByteArray &body, platform::Date date)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(identifier.toUtf8() + "\n" + body);
    // Written out first: the close would otherwise date the file anew.
    file.flush();
    file.setFileTime(date.toDateTime(), QFileDevice::FileModificationTime);
    file.close();
}

inline std::shared_ptr<HVSyncFileClient> folderClient(const QString &root)
{
    auto client = std::make_shared<HVSyncFileClient>();
    client->configureForAwake([&] {
        client->setRootPath(root);
        client->setValidFileExtensions({QStringLiteral("route")});
        client->setFileInspectDelegate(std::make_shared<FirstLineInspector>());
    });
    return client;
}

// Carries changes between two folder clients: a file is replaced whole (a kill leaves the old
// file or the new one) and keeps its source's date; the journal is a JSON file. With a delay,
// each commit answers that much later, to give a test the time to kill the process mid-commit.
class FolderCoordinator : public HVSyncStoreCoordinator
{
public:
    explicit FolderCoordinator(QString journalPath, int commitDelayMs = 0)
        : _journalPath(std::move(journalPath)), _commitDelayMs(commitDelayMs)
    {
    }

    void retreiveJournalForSyncSession(HVSyncSession *, const JournalCompletion &block) override
    {
        if (!QFileInfo::exists(_journalPath)) {
            block(nullptr);
            return;
        }
        platform::Error error;
        block(HVCache::instanceWithContentsOfFile(_journalPath, &error));
    }

    void syncSessionStoreJournal(HVSyncSession *, const std::shared_ptr<HVSyncJournal> &journal, bool,
                                 const StoreCompletion &block) override
    {
        journal->writeToFile(_journalPath);
        block();
    }

    void syncSessionCommitChange(HVSyncSession *, const std::shared_ptr<HVSyncChange> &change,
                                 const CommitCompletion &block) override
    {
        const auto run = [this, change, block] {
            const platform::Error error = apply(*change);
            if (onCommitted)
                onCommitted(*change);
            block(error);
        };
        if (_commitDelayMs > 0 && change->type() != HVSyncOperationIdentity)
            QTimer::singleShot(_commitDelayMs * ++_delayed, run);
        else
            run();
    }

    std::function<void(const HVSyncChange &change)> onCommitted;

private:
    platform::Error apply(const HVSyncChange &change)
    {
        const auto source = std::dynamic_pointer_cast<HVSyncFileClient>(change.sourceClient());
        const auto target = std::dynamic_pointer_cast<HVSyncFileClient>(change.targetClient());
        const HVSyncItemPtr sourceItem = change.sourceItem();
        const HVSyncItemPtr targetItem = change.targetItem();
        switch (change.type()) {
        case HVSyncOperationInsert: {
            const QString relative = QDir(source->rootPath()).relativeFilePath(sourceItem->path());
            return copy(sourceItem->path(), QDir(target->rootPath()).filePath(relative));
        }
        case HVSyncOperationUpdate:
            return copy(sourceItem->path(), targetItem->path());
        case HVSyncOperationDelete:
            if (!QFile::remove(sourceItem->path()))
                return platform::Error(platform::Error::PosixDomain, 2);
            return platform::Error();
        default:
            return platform::Error();
        }
    }

    static platform::Error copy(const QString &from, const QString &to)
    {
        QFile input(from);
        if (!input.open(QIODevice::ReadOnly))
            return platform::Error(platform::Error::PosixDomain, 2);
        const QByteArray bytes = input.readAll();
        const QDateTime date = QFileInfo(from).lastModified().toUTC();
        QDir().mkpath(QFileInfo(to).absolutePath());
        QSaveFile output(to);
        if (!output.open(QIODevice::WriteOnly))
            return platform::Error(platform::Error::PosixDomain, 13);
        output.write(bytes);
        if (!output.commit())
            return platform::Error(platform::Error::PosixDomain, 5);
        QFile written(to);
        if (written.open(QIODevice::ReadWrite))
            written.setFileTime(date, QFileDevice::FileModificationTime);
        return platform::Error();
    }

    QString _journalPath;
    int _commitDelayMs = 0;
    int _delayed = 0;
};

inline std::shared_ptr<HVSyncSession> session(const HVSyncDataSourcePtr &left, const HVSyncDataSourcePtr &right,
                                              const std::shared_ptr<HVSyncStoreCoordinator> &coordinator,
                                              unsigned policy, unsigned deleteRule)
{
    auto made = std::make_shared<HVSyncSession>();
    made->configureForAwake([&] {
        made->setIdentifier(QStringLiteral("test-session"));
        made->setPolicy(policy);
        made->setDeleteRule(deleteRule);
        made->setLeftDataSource(left);
        made->setRightDataSource(right);
        made->setCommitDelegate(coordinator);
    });
    return made;
}

} // namespace synctest
