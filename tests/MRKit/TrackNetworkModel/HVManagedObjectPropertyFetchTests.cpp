// Values derived from a stored object on a private context's queue and handed back on the main
// queue, over a real SQLite store.

#include "OutputCapture.h"
#include "TestSupport.h"

#include "HVManagedObjectPropertyFetch.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Store/AttributeDescription.h"
#include "Platform/Store/EntityDescription.h"
#include "Platform/Store/ManagedObjectContext.h"
#include "Platform/Store/ManagedObjectModel.h"
#include "Platform/Store/PersistentStore.h"
#include "Platform/Store/PersistentStoreCoordinator.h"

#include <QTemporaryDir>
#include <QThread>

#include <atomic>

#include <gtest/gtest.h>

namespace {

// Runs the fetch over an SQLite store in a temporary folder that each test gets for itself.
// insertPlace makes the object on the main context, fetchTitle starts a fetch whose blocks write
// into an Outcome, and the test turns the main loop until the apply block has run, then reads the
// Outcome.
class HVManagedObjectPropertyFetchTest : public ::testing::Test
{
protected:
    HVManagedObjectPropertyFetchTest()
    {
        auto model = std::make_shared<platform::ManagedObjectModel>();
        model->addEntity(QStringLiteral("Place")).addAttribute(QStringLiteral("title"), platform::AttributeType::String);
        model->setVersionIdentifiers({QStringLiteral("1")});
        coordinator = platform::PersistentStoreCoordinator::create(model);
        coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {},
                                                QUrl::fromLocalFile(folder.filePath(QStringLiteral("Places.sqlite"))),
                                                {}, nullptr);
        context = newContext();
    }
    // Resets the context while the coordinator and its store still exist; the members themselves
    // go only after this body.
    ~HVManagedObjectPropertyFetchTest() override { context->reset(); }

    // Contexts made here share one coordinator, so they see what another context has saved but not
    // its unsaved changes. That makes a new one fit both for checking the store and for deleting
    // behind the main context's back.
    platform::ManagedObjectContextPtr newContext() const
    {
        auto made = platform::ManagedObjectContext::create();
        made->setPersistentStoreCoordinator(coordinator);
        return made;
    }

    // The place is inserted but not saved, so a test decides itself whether the store knows it
    // when the fetch starts.
    platform::ManagedObjectPtr insertPlace(const QString &title)
    {
        auto place = context->insertNewObjectForEntityForName(QStringLiteral("Place"));
        place->setValueForKey(title, QStringLiteral("title"));
        return place;
    }

    // What one fetch of the place's title saw and answered.
    struct Outcome
    {
        // The fetch block writes these two from another thread while the main thread waits, hence
        // the atomics. The plain fields below are written by the apply block, which is expected on
        // the main thread that also reads them.
        std::atomic<int> fetches{0};
        std::atomic<bool> fetchedOffMain{false};
        bool applied = false;
        bool appliedOnMain = false;
        QVariant value;
        platform::Error error;
    };

    // The blocks keep a reference to outcome, so it has to outlive the fetch's work: callers
    // declare it before the fetch and wait for applied before they leave its scope.
    std::shared_ptr<HVManagedObjectPropertyFetch> fetchTitle(const platform::ManagedObjectPtr &place, Outcome &outcome)
    {
        auto fetch = HVManagedObjectPropertyFetch::create();
        // This lambda captures the locals fetch and place by reference, so it has to run before
        // configure returns. The two inner blocks run later and therefore capture only outcome.
        fetch->configure([&] {
            fetch->setManagedObject(place);
            fetch->setFetchBlock([&outcome](const platform::ManagedObjectPtr &local) {
                // Counting the calls rather than setting a flag lets a test tell one fetch from a
                // repeated one, and zero from none at all.
                ++outcome.fetches;
                outcome.fetchedOffMain = QThread::currentThread() != qApp->thread();
                return local->valueForKey(QStringLiteral("title"));
            });
            fetch->setApplyBlock([&outcome](const QVariant &value, const platform::Error &error) {
                outcome.applied = true;
                outcome.appliedOnMain = QThread::currentThread() == qApp->thread();
                outcome.value = value;
                outcome.error = error;
            });
        });
        return fetch;
    }

    // Declared first and so destroyed last: the folder is removed after the context and the
    // coordinator with its open database file have been let go.
    QTemporaryDir folder;
    platform::PersistentStoreCoordinatorPtr coordinator;
    platform::ManagedObjectContextPtr context;
};

} // namespace

TEST_F(HVManagedObjectPropertyFetchTest, FetchSeesUnsavedChangesOffTheMainThreadAndAppliesOnIt)
{
    auto place = insertPlace(QStringLiteral("Old Mill"));
    ASSERT_TRUE(context->save());
    // The store still says "Old Mill" at this point and only the main context knows "New Mill". A
    // fetch that read the store without saving first would answer the old title.
    place->setValueForKey(QStringLiteral("New Mill"), QStringLiteral("title"));
    auto unsaved = insertPlace(QStringLiteral("Ford"));

    Outcome saved, inserted;
    const auto fetch = fetchTitle(place, saved);
    const auto fetchNew = fetchTitle(unsaved, inserted);
    // Two fetches run from the same context at once, and the wait ends only when both have been
    // applied, as both write into locals of this test.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return saved.applied && inserted.applied; }));

    for (Outcome *outcome : {&saved, &inserted}) {
        EXPECT_EQ(outcome->fetches, 1);
        EXPECT_TRUE(outcome->fetchedOffMain);
        EXPECT_TRUE(outcome->appliedOnMain);
        EXPECT_FALSE(outcome->error) << outcome->error.localizedDescription().toStdString();
    }
    EXPECT_EQ(saved.value.toString(), QStringLiteral("New Mill"));
    EXPECT_EQ(inserted.value.toString(), QStringLiteral("Ford"));
    // The changes were saved to get there, and the copy is another object in another context.
    EXPECT_FALSE(context->hasChanges());
    ASSERT_TRUE(fetch->localManagedObject());
    EXPECT_NE(fetch->localManagedObject(), place);
    EXPECT_EQ(fetch->localManagedObject()->managedObjectContext(), fetch->localManagedObjectContext().get());
    // A context that has not seen the place before has to take it from the store, so the new title
    // here shows that the save reached the file and did not stop in a parent or a cache of the
    // main context.
    EXPECT_EQ(newContext()->existingObjectWithID(place->objectID(), nullptr)->valueForKey(QStringLiteral("title")).toString(),
              QStringLiteral("New Mill"));
}

TEST_F(HVManagedObjectPropertyFetchTest, DeletedObjectGivesNilAndTheLookupErrorWithoutFetching)
{
    struct Case
    {
        const char *name;
        // Deletes the place in the way the case is about. It returns void because ASSERT_TRUE
        // needs that; a failed assertion inside leaves only the lambda, not the test.
        std::function<void(const platform::ManagedObjectPtr &)> remove;
    };
    const std::vector<Case> cases{
        {"deleted here, not yet saved", [&](const platform::ManagedObjectPtr &place) { context->deleteObject(place); }},
        {"deleted and saved by another context",
         [&](const platform::ManagedObjectPtr &place) {
             // The main context is not told of this deletion: it still holds the place as an
             // ordinary object, and the lookup for the local copy is where its absence comes out.
             auto other = newContext();
             other->deleteObject(other->existingObjectWithID(place->objectID(), nullptr));
             ASSERT_TRUE(other->save());
         }},
    };
    for (const Case &c : cases) {
        auto place = insertPlace(QStringLiteral("Weir"));
        ASSERT_TRUE(context->save());
        c.remove(place);

        Outcome outcome;
        // A default QVariant is invalid already, so without this value the check for an invalid
        // one would hold even if the apply block had never written to it.
        outcome.value = QStringLiteral("stale");
        const auto fetch = fetchTitle(place, outcome);
        ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return outcome.applied; })) << c.name;
        // The apply block ran but the fetch block did not: the lookup fails first, and its error
        // goes straight to the apply block with an empty value. Both kinds of deletion have to end
        // in the same error code.
        EXPECT_EQ(outcome.fetches, 0) << c.name;
        EXPECT_FALSE(outcome.value.isValid()) << c.name;
        EXPECT_TRUE(outcome.error) << c.name;
        EXPECT_EQ(outcome.error.code(), 133000) << c.name;
        EXPECT_EQ(fetch->localManagedObject(), nullptr) << c.name;
    }
}

TEST_F(HVManagedObjectPropertyFetchTest, ConfigureReportsWhatIsMissingAndFetchesNothing)
{
    // An object that was never inserted has no context.
    const auto loose = std::make_shared<platform::ManagedObject>();
    struct Case
    {
        const char *name;
        platform::ManagedObjectPtr object;
        bool withBlocks;
        // Texts that must all appear on standard error. With nothing set there are four, since a
        // missing object also counts as a missing context and the checks go on after the first
        // failure; with the loose object only the context is named.
        std::vector<const char *> reports;
    };
    const std::vector<Case> cases{
        {"nothing set", nullptr, false,
         {"#ensure failed for self.managedObject", "#ensure failed for self.managedObject.managedObjectContext",
          "#ensure failed for self.fetchBlock", "#ensure failed for self.applyBlock"}},
        {"an object outside a context", loose, true, {"#ensure failed for self.managedObject.managedObjectContext"}},
    };
    for (const Case &c : cases) {
        bool called = false;
        auto fetch = HVManagedObjectPropertyFetch::create();
        // Starts before configure, which is where the reports are written.
        OutputCapture capture;
        fetch->configure([&] {
            fetch->setManagedObject(c.object);
            if (c.withBlocks) {
                // The comma expression sets the flag and then gives the empty QVariant that a
                // fetch block has to return.
                fetch->setFetchBlock([&](const platform::ManagedObjectPtr &) { return called = true, QVariant(); });
                fetch->setApplyBlock([&](const QVariant &, const platform::Error &) { called = true; });
            }
        });
        // Gives a fetch that was started in spite of the reports time to run and set called;
        // checking straight after configure could miss it.
        moraveltest::runMainLoopFor(20);
        const QByteArray reports = capture.standardError();
        for (const char *report : c.reports)
            EXPECT_TRUE(reports.contains(report)) << c.name << ": " << report << "\n" << reports.constData();
        EXPECT_FALSE(called) << c.name;
        EXPECT_EQ(fetch->localManagedObjectContext(), nullptr) << c.name;
    }
}

TEST_F(HVManagedObjectPropertyFetchTest, FailingFetchBlockIsLoggedAndNothingIsApplied)
{
    auto place = insertPlace(QStringLiteral("Sluice"));
    bool applied = false;
    // A weak pointer watches the instance without keeping it alive, so it expires when the last
    // owner, the running fetch, lets go.
    std::weak_ptr<HVManagedObjectPropertyFetch> watched;
    OutputCapture capture;
    {
        auto fetch = HVManagedObjectPropertyFetch::create();
        watched = fetch;
        fetch->configure([&] {
            fetch->setManagedObject(place);
            // The return type is spelled out because the body only throws: it would be deduced as
            // void, which does not fit a block that answers a QVariant.
            fetch->setFetchBlock([](const platform::ManagedObjectPtr &) -> QVariant {
                throw platform::Exception(QStringLiteral("NSInternalInconsistencyException"), QStringLiteral("no such key"));
            });
            fetch->setApplyBlock([&](const QVariant &, const platform::Error &) { applied = true; });
        });
    }
    // The caller let the instance go; the fetch keeps it until it is done, then lets it go on
    // the main queue.
    ASSERT_TRUE(moraveltest::runMainLoopUntil([&] { return watched.expired(); }));
    // Read after the instance has expired, so the block has thrown and the exception has been
    // logged by then.
    const QByteArray reports = capture.standardError();
    EXPECT_FALSE(applied);
    EXPECT_TRUE(reports.contains("no such key")) << reports.constData();
}
