#pragma once

#include "HVUndoManager.h"
#include "TNModelDescription.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

// A track-network store in a fresh folder, with a main-queue context (with undo) and the model
// manager over it, as the track-network document sets them up.
class TNStoreFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        open();
    }

    void TearDown() override { close(); }

    QString storePath() const { return folder.filePath(QStringLiteral("TrailNetworkStore.sqlite")); }

    void open()
    {
        coordinator = platform::PersistentStoreCoordinator::create(TNModelDescription::model());
        platform::Error error;
        store = coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {},
                                                        QUrl::fromLocalFile(storePath()), {}, &error);
        ASSERT_TRUE(store) << error.localizedDescription().toStdString();
        context = newContext();
        undoManager = std::make_shared<HVUndoManager>();
        context->setUndoManager(undoManager.get());
        manager = std::make_shared<TrackNetworkModelManager>();
        manager->setManagedObjectContext(context);
    }

    void close()
    {
        if (manager)
            manager->dispose();
        manager.reset();
        // The context may outlive this test in a delivery still queued; it must not keep
        // pointing at the undo manager that goes with the test.
        if (context)
            context->setUndoManager(nullptr);
        context.reset();
        store.reset();
        coordinator.reset();
    }

    // Another main-queue context over the same store.
    platform::ManagedObjectContextPtr newContext() const
    {
        auto made = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::MainQueue);
        made->setPersistentStoreCoordinator(coordinator);
        return made;
    }

    platform::ManagedObjectPtr insert(const QString &entity, const QVariantMap &values = {},
                                      const platform::ManagedObjectContextPtr &into = nullptr)
    {
        auto object = (into ? into : context)->insertNewObjectForEntityForName(entity);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            object->setValueForKey(it.value(), it.key());
        return object;
    }

    // The sqlite3 shell's answer to the command over the store file.
    QString sqlite(const QString &command) const
    {
        QProcess shell;
        shell.start(QStringLiteral("sqlite3"), {storePath(), command});
        shell.waitForFinished();
        return QString::fromUtf8(shell.readAllStandardOutput()).trimmed();
    }

    QTemporaryDir folder;
    platform::PersistentStoreCoordinatorPtr coordinator;
    platform::PersistentStorePtr store;
    platform::ManagedObjectContextPtr context;
    std::shared_ptr<HVUndoManager> undoManager;
    std::shared_ptr<TrackNetworkModelManager> manager;
};
