/*
 * Runs a route sync client against a small document model and checks the items it offers to a sync
 * session. The fixture owns the client: awake() hands it the model and wakes it, and list() asks
 * for the items and returns what the completion received. The tests follow the client's life from
 * there: listing needs a woken client, waking needs a model, and disposing cuts the ties to the
 * model and the delegate. One of them also checks that the listed routes end up with distinct
 * identifiers.
 */
#include "Document/MRRouteSyncClient.h"

#include "HVSyncMetadata.h"
#include "HVSyncClientUIDelegate.h"
#include "ModelControllerFixture.h"
#include "RouteTestSupport.h"

#include <gtest/gtest.h>

namespace MRRouteSyncClientTests {

// The routes of a small network as the items of a sync session.
class MRRouteSyncClientTest : public modeltest::ModelControllerFixture
{
public:
    // The client refers to the model, so it is disposed before the base fixture takes its part
    // down. One test has already disposed it by then, so a second dispose() must do no harm.
    void TearDown() override
    {
        client->dispose();
        ModelControllerFixture::TearDown();
    }

    HVSyncDataSource::Items list()
    {
        HVSyncDataSource::Items listed;
        int calls = 0;
        // The completion writes to locals by reference, which is valid only because it runs before
        // the call returns.
        client->metadataItemsForSynchronization([&](const HVSyncDataSource::Items &items, const platform::Error &error) {
            ++calls;
            listed = items;
            EXPECT_TRUE(error.isNull());
        });
        // The completion runs once, before the listing returns.
        EXPECT_EQ(calls, 1);
        return listed;
    }

    void awake()
    {
        // The model has to be set first, as awake() raises without one.
        client->setModelController(model);
        client->awake();
    }

    std::shared_ptr<MRRouteSyncClient> client = std::make_shared<MRRouteSyncClient>();
};

TEST_F(MRRouteSyncClientTest, ADocumentWithoutRoutesListsNothing)
{
    awake();
    EXPECT_TRUE(list().isEmpty());
}

TEST_F(MRRouteSyncClientTest, RepeatedIdentifiersAreRenewedAfterTheFirstAndEveryItemDescribesItsRoute)
{
    const auto first = net.route({QStringLiteral("A"), QStringLiteral("B")});
    const auto second = net.route({QStringLiteral("B"), QStringLiteral("C")});
    const auto third = net.route({QStringLiteral("C"), QStringLiteral("D")});
    for (const auto &route : {first, second, third})
        model->addRoute(route);
    // Two routes share "A" and a later one holds "B". The first keeps "A", the third keeps "B",
    // and only the second gets a new identifier.
    first->setIdentifier(QStringLiteral("A"));
    second->setIdentifier(QStringLiteral("A"));
    third->setIdentifier(QStringLiteral("B"));
    awake();

    const auto items = list();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(first->identifier(), QStringLiteral("A"));
    EXPECT_NE(second->identifier(), QStringLiteral("A"));
    // The new identifier must also avoid those of routes further down the list, not just the ones
    // already passed.
    EXPECT_NE(second->identifier(), QStringLiteral("B"));
    EXPECT_FALSE(second->identifier().isEmpty());
    EXPECT_EQ(third->identifier(), QStringLiteral("B"));

    const QList<std::shared_ptr<MRRoute>> routes{first, second, third};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto item = std::dynamic_pointer_cast<HVSyncMetadata>(items.at(i));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->representedObject(), routes.at(i));
        // Read after the listing, so the second item has to carry the renewed identifier and not
        // the repeated "A".
        EXPECT_EQ(item->signature(), routes.at(i)->identifier());
        EXPECT_EQ(item->path(), QStringLiteral("mrv://") + routes.at(i)->identifier());
        EXPECT_EQ(item->modificationDate().timeIntervalSinceReferenceDate(),
                  routes.at(i)->lastModifiedDate().timeIntervalSinceReferenceDate());
        // The cast compares both sides as pointers to the same base class.
        EXPECT_EQ(item->source().get(), static_cast<HVSyncDataSource *>(client.get()));
        EXPECT_EQ(item->policy(), 2);
        EXPECT_TRUE(item->isAwake());
    }
    EXPECT_EQ(items.at(0)->path(), QStringLiteral("mrv://A"));
    EXPECT_EQ(items.at(2)->path(), QStringLiteral("mrv://B"));

    // A second listing finds nothing left to repair.
    const QString renewed = second->identifier();
    list();
    EXPECT_EQ(second->identifier(), renewed);
}

TEST_F(MRRouteSyncClientTest, ListingBeforeAwakeOrWakingWithoutAModelFails)
{
    // No model has been set in this test, so both calls must raise.
    EXPECT_TRUE(routetest::raises([&] { list(); }));
    EXPECT_TRUE(routetest::raises([&] { client->awake(); }));
}

class StateRecorder : public HVSyncClientUIDelegate
{
public:
    void willStartSynchronizationForClient(HVSyncAbstractClient *) override { ++starts; }
    void didFinishSynchronizationForClient(HVSyncAbstractClient *) override { ++finishes; }
    int starts = 0;
    int finishes = 0;
};

TEST_F(MRRouteSyncClientTest, DisposeLetsGoOfTheModelAndTheWindow)
{
    // The test keeps its own reference, so the counts can still be read after the client has
    // dropped its delegate.
    const auto window = std::make_shared<StateRecorder>();
    awake();
    client->setDelegate(window);
    // Going from no task to one reports the start, and going back to none reports the finish.
    client->incTaskCount();
    client->decTaskCount();
    EXPECT_EQ(window->starts, 1);
    EXPECT_EQ(window->finishes, 1);
    client->dispose();
    // The same pair of calls after disposal must reach no delegate, so the count of starts stays
    // at 1.
    client->incTaskCount();
    client->decTaskCount();
    EXPECT_EQ(window->starts, 1);
    EXPECT_EQ(client->modelController(), nullptr);
    EXPECT_EQ(client->delegate(), nullptr);
}

} // namespace MRRouteSyncClientTests
