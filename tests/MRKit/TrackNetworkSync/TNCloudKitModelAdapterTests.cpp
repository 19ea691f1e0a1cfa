/*
 * Turns landmarks and routes into cloud records and back through their two adapters, handing the
 * records of one store straight to another. The fixture's store plays the sending side; a test
 * that needs a receiver builds a Device with a store of its own. The helpers recordsOf and apply
 * wrap the two asynchronous directions and run the main loop until the completion has been called,
 * so a test body reads from top to bottom. Adapters made for a Device are disposed in the test
 * body, before the Device's destructor disposes the manager they work on.
 */
#include "TrackNetworkModel/TNStoreFixture.h"

#include "GeoLocationTrack.h"
#include "TBDispatchQueue.h"
#include "TNCloudKitLandmarkModelAdapter.h"
#include "TNCloudKitRouteModelAdapter.h"
#include "TNCourseLocationsValueTransformer.h"
#include "TNImportLandmark.h"
#include "TNImportRoute.h"
#include "TNLandmark.h"
#include "TNModelSerialisation.h"
#include "TNRoute.h"
#include "TestSupport.h"

#include "Platform/Location/Location.h"

#include <cmath>
#include <functional>


namespace TNCloudKitModelAdapterTests {

using namespace moraveltest;

// Handed to the adapter in recordsOf and expected back as the zone name of the record's zoneID.
const QString Zone = QStringLiteral("Production Zone");

// A second device: its own store file, context and model manager.
struct Device
{
    // Declared first so that it is destroyed last: members go in reverse order, so the manager,
    // context, store and coordinator are released before the temporary folder removes the store
    // file.
    QTemporaryDir folder;
    platform::PersistentStoreCoordinatorPtr coordinator;
    platform::PersistentStorePtr store;
    platform::ManagedObjectContextPtr context;
    std::shared_ptr<TrackNetworkModelManager> manager;

    Device()
    {
        coordinator = platform::PersistentStoreCoordinator::create(TNModelDescription::model());
        store = coordinator->addPersistentStoreWithType(platform::PersistentStore::SQLiteStoreType, {},
                                                        QUrl::fromLocalFile(folder.filePath(QStringLiteral("Store.sqlite"))), {}, nullptr);
        // A main queue context: the test bodies touch its objects directly, so they have to run on
        // the main thread.
        context = platform::ManagedObjectContext::create(platform::ManagedObjectContext::ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(coordinator);
        manager = std::make_shared<TrackNetworkModelManager>();
        manager->setManagedObjectContext(context);
    }
    // The destructor's body runs before any member is destroyed, so the manager is disposed while
    // its context and store still exist.
    ~Device() { manager->dispose(); }
};

// Holds one adapter of each kind over the fixture's manager, plus the helpers that make a call
// with a completion look synchronous.
class TNCloudKitModelAdapterTest : public TNStoreFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because both adapters are built on the manager it provides.
        TNStoreFixture::SetUp();
        landmarks = std::make_shared<TNCloudKitLandmarkModelAdapter>(manager);
        routes = std::make_shared<TNCloudKitRouteModelAdapter>(manager);
    }

    void TearDown() override
    {
        // The reverse of SetUp: the adapters let go of the manager before the base tears it down.
        landmarks->dispose();
        routes->dispose();
        TNStoreFixture::TearDown();
    }

    // The longitude is fixed, so the latitude alone decides the place. Two calls with the same
    // latitude would compete for one place, which is why callers vary it, by 0.01 degrees at the
    // least. A null title leaves the landmark untitled.
    std::shared_ptr<TNLandmark> landmarkAt(double latitude, const QString &title)
    {
        auto landmark = manager->addLandmarkAtCoordinate({latitude, 8.5});
        landmark->setTitle(title);
        return landmark;
    }

    // Static and given the adapter, so that it serves the fixture's adapters and a Device's alike.
    // The completion writes to locals by reference, which holds because the function waits for it
    // before returning.
    static std::pair<TNCloudKitModelAdapter::RecordList, platform::Error>
    recordsOf(TNCloudKitModelAdapter &adapter, const TNCloudKitModelAdapter::ModelObjectList &objects)
    {
        int calls = 0;
        std::pair<TNCloudKitModelAdapter::RecordList, platform::Error> result;
        adapter.modelObjectsToRecordsMapped(objects, Zone, [&](const auto &records, const platform::Error &error) {
            ++calls;
            result = {records, error};
        });
        // An expectation, not an assertion: GoogleTest's fatal assertions need a function that
        // returns void. If the completion does not come, the failure is recorded and an empty list
        // with a null error is returned.
        EXPECT_TRUE(runMainLoopUntil([&] { return calls > 0; }));
        // Another 20 ms on the main loop, so that a second, mistaken call of the completion would
        // be counted before the check for exactly one.
        runMainLoopFor(20);
        EXPECT_EQ(calls, 1);
        return result;
    }

    // The opposite direction of recordsOf, waiting in the same way. Objects and error are returned
    // together because one visit can give both: a record that fails does not keep the others from
    // being applied.
    static std::pair<TNCloudKitModelAdapter::ModelObjectList, platform::Error>
    apply(TNCloudKitModelAdapter &adapter, const TNCloudKitModelAdapter::RecordList &records)
    {
        int calls = 0;
        std::pair<TNCloudKitModelAdapter::ModelObjectList, platform::Error> result;
        adapter.updateModelWithRecords(records, [&](const auto &objects, const platform::Error &error) {
            ++calls;
            result = {objects, error};
        });
        EXPECT_TRUE(runMainLoopUntil([&] { return calls > 0; }));
        runMainLoopFor(20);
        EXPECT_EQ(calls, 1) << "the handler is called once";
        return result;
    }

    std::shared_ptr<TNCloudKitLandmarkModelAdapter> landmarks;
    std::shared_ptr<TNCloudKitRouteModelAdapter> routes;
};

TEST_F(TNCloudKitModelAdapterTest, describesItsRecordTypes)
{
    EXPECT_EQ(landmarks->recordType(), QStringLiteral("Landmark"));
    EXPECT_EQ(landmarks->identifierPrefix(), QStringLiteral("TNLandmark_"));
    EXPECT_EQ(routes->recordType(), QStringLiteral("Route"));
    EXPECT_EQ(routes->identifierPrefix(), QStringLiteral("TNRoute_"));
    // The adapter hands out the manager's own queue, not one of its own, so work sent to either is
    // ordered with the other's.
    EXPECT_EQ(landmarks->dispatchQueue(), manager->dispatchQueue());
}

TEST_F(TNCloudKitModelAdapterTest, recordsCarryNameTitleAndPayloadAndPassOverObjectsBeingDeleted)
{
    const auto hut = landmarkAt(47.0, QStringLiteral("Hut"));
    const auto leaving = landmarkAt(47.1, QStringLiteral("Leaving"));
    const auto untitled = landmarkAt(47.2, QString());
    // Marked as on its way out but still in the list handed over, so passing over it is up to the
    // adapter. Three objects then give two records, and the untitled one moves up to index 1.
    leaving->willBeDeleted();
    const auto [records, error] = recordsOf(*landmarks, {hut, leaving, untitled});
    EXPECT_TRUE(error.isNull());
    // Fatal on purpose: the at(0) and at(1) below would be out of range with fewer records.
    ASSERT_EQ(records.size(), 2);
    const platform::CloudRecord &record = records.at(0);
    EXPECT_EQ(record.recordType, QStringLiteral("Landmark"));
    EXPECT_EQ(record.recordName, hut->identifier());
    EXPECT_TRUE(record.recordName.startsWith(QStringLiteral("TNLandmark_")));
    EXPECT_EQ(record.zoneID.zoneName, Zone);
    EXPECT_EQ(record.objectForKey(QStringLiteral("name")), QVariant(QStringLiteral("Hut")));
    // The payload is decoded again and not just checked for presence, which shows that the data
    // belongs to the same landmark as the record's name.
    const auto item = TNModelSerialisation::importLandmarkFromData(record.objectForKey(QStringLiteral("data")).toByteArray());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->identifier(), hut->identifier());
    EXPECT_EQ(records.at(1).recordName, untitled->identifier());
    EXPECT_FALSE(records.at(1).fields.contains(QStringLiteral("name"))) << "no title, no name";

    // Nothing to encode must still call the completion, once; recordsOf fails the test otherwise.
    const auto none = recordsOf(*landmarks, {});
    EXPECT_TRUE(none.first.isEmpty());
}

TEST_F(TNCloudKitModelAdapterTest, recordsOfOneDeviceBecomeTheObjectsOfAnother)
{
    landmarkAt(47.0, QStringLiteral("Hut"));
    landmarkAt(47.1, QStringLiteral("Spring"));
    auto route = manager->addRoute();
    route->setTitle(QStringLiteral("Loop"));
    platform::Error saveError;
    ASSERT_TRUE(manager->save(&saveError));

    Device other;
    auto otherLandmarks = std::make_shared<TNCloudKitLandmarkModelAdapter>(other.manager);
    auto otherRoutes = std::make_shared<TNCloudKitRouteModelAdapter>(other.manager);
    // No date means no lower bound, so both landmarks are listed.
    const auto landmarkRecords = recordsOf(*landmarks, landmarks->modelObjectsModifiedSince(std::nullopt)).first;
    ASSERT_EQ(landmarkRecords.size(), 2);
    const auto [objects, error] = apply(*otherLandmarks, landmarkRecords);
    EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    ASSERT_EQ(objects.size(), 2);
    // Looked up by record name, which is the object's identifier, so this loop does not depend on
    // the order of the answer.
    for (const auto &record : landmarkRecords) {
        const auto landmark = otherLandmarks->modelObjectWithIdentifier(record.recordName);
        ASSERT_TRUE(landmark) << record.recordName.toStdString();
        EXPECT_EQ(landmark->title(), record.objectForKey(QStringLiteral("name")).toString());
    }
    const auto routeRecords = recordsOf(*routes, {route}).first;
    ASSERT_EQ(routeRecords.size(), 1);
    apply(*otherRoutes, routeRecords);
    const auto copied = otherRoutes->modelObjectWithIdentifier(route->identifier());
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->title(), QStringLiteral("Loop"));

    otherLandmarks->saveModelObjects();
    // Gives work that the save may have left on the main loop time to run before the adapters are
    // disposed.
    runMainLoopFor(50);
    otherLandmarks->dispose();
    otherRoutes->dispose();
}

TEST_F(TNCloudKitModelAdapterTest, aRemoteLandmarkReplacesTheLocalOneAtItsPlace)
{
    const auto hut = landmarkAt(47.0, QStringLiteral("Remote hut"));
    const auto records = recordsOf(*landmarks, {hut}).first;

    Device other;
    // The same coordinate that landmarkAt gave the hut on the first device, under another
    // identifier: the two collide by place, not by identity.
    const auto local = other.manager->addLandmarkAtCoordinate({47.0, 8.5});
    ASSERT_TRUE(local);
    // Copied now, because applying the record deletes this landmark and the checks below still
    // need its identifier.
    const QString localIdentifier = local->identifier();
    auto otherLandmarks = std::make_shared<TNCloudKitLandmarkModelAdapter>(other.manager);
    const auto [objects, error] = apply(*otherLandmarks, records);
    EXPECT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    ASSERT_EQ(objects.size(), 1);
    EXPECT_EQ(objects.at(0)->identifier(), hut->identifier());
    EXPECT_FALSE(otherLandmarks->modelObjectWithIdentifier(localIdentifier));
    EXPECT_TRUE(other.manager->deletedLandmarkIDsSince(std::nullopt).contains(localIdentifier))
        << "the replaced landmark's deletion is a local change for the next run";
    otherLandmarks->dispose();
}

TEST_F(TNCloudKitModelAdapterTest, aPlaceThatStaysTakenEndsWithTheErrorAfterOneReplacement)
{
    const auto hut = landmarkAt(47.0, QStringLiteral("Remote hut"));
    const auto records = recordsOf(*landmarks, {hut}).first;

    Device other;
    const auto local = other.manager->addLandmarkAtCoordinate({47.0, 8.5});
    ASSERT_TRUE(local);
    platform::Error saveError;
    // Saved while the network can still be written to, so the landmark that holds the place is
    // already in the store when the switch to read-only comes.
    ASSERT_TRUE(other.manager->save(&saveError));
    // A read-only network refuses both the deletion and the insertion.
    other.manager->setReadOnly(true);
    auto otherLandmarks = std::make_shared<TNCloudKitLandmarkModelAdapter>(other.manager);
    const auto [objects, error] = apply(*otherLandmarks, records);
    // The replacement fails and the place stays taken. The adapter has to give up after one
    // attempt and report that; if it went on trying, apply would wait in vain for its completion.
    EXPECT_TRUE(objects.isEmpty());
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(error.domain(), TNModelSerialisation::errorDomain());
    // The error names the taken place, the reason the record could not go in, and not the refusal
    // to write that lies behind it.
    EXPECT_EQ(error.code(), TNModelSerialisation::LandmarkPlaceTakenError);
    // Writable again before the adapter and then the Device are taken down.
    other.manager->setReadOnly(false);
    otherLandmarks->dispose();
}

TEST_F(TNCloudKitModelAdapterTest, aRecordThatCannotBeAppliedGivesItsErrorAndTheOthersStillApply)
{
    const auto hut = landmarkAt(47.0, QStringLiteral("Hut"));
    auto records = recordsOf(*landmarks, {hut}).first;
    // A copy, so the changes below leave the good record in the list as it was.
    platform::CloudRecord broken = records.at(0);
    broken.recordName = QStringLiteral("TNLandmark_broken");
    // The payload travels as an asset, unlike the name, so this replaces the data and leaves the
    // rest of the record intact.
    broken.assets.insert(QStringLiteral("data"), QByteArray("not a payload"));
    platform::CloudRecord withoutData = broken;
    // Without assets the record still has its type, name and title but no payload at all, a
    // different failure from a payload that cannot be read.
    withoutData.assets.clear();

    Device other;
    auto otherLandmarks = std::make_shared<TNCloudKitLandmarkModelAdapter>(other.manager);
    // The good record stands between the two bad ones: a failure before it must not stop the run,
    // and one after it must not undo it.
    const auto [objects, error] = apply(*otherLandmarks, {broken, records.at(0), withoutData});
    ASSERT_EQ(objects.size(), 1);
    EXPECT_EQ(objects.at(0)->identifier(), hut->identifier());
    // Two records fail, yet the handler receives a single error next to the object that was
    // applied.
    EXPECT_EQ(error.code(), TNModelSerialisation::ImportInvalidError);
    otherLandmarks->dispose();
}

// A course of its own for each number, long enough to be shared out in measuring.
QList<platform::Location> courseNumber(int number, int points = 300)
{
    QList<platform::Location> locations;
    for (int k = 0; k < points; ++k) {
        // The number moves both the centre and the phase, so no two courses match. For number 98
        // and 300 points, t runs from 98 to 98.897 around latitude 46.98.
        const double t = k * 0.003 + number;
        // Latitude and longitude swing by at most 0.02 degrees about the centre, and the third
        // value stays between 460 and 540. It is all computed, so the same number gives the same
        // course again, which later tests rely on.
        locations.append(platform::Location({46 + number * 0.01 + 0.02 * std::sin(t), 7 + 0.02 * std::cos(1.3 * t)},
                                            500 + 40 * std::sin(3 * t), 0, 0, std::nullopt));
    }
    return locations;
}

// The many objects of a sync are encoded side by side: each record still carries the very bytes
// the serialiser makes of its object alone, and the records come in the objects' order.
TEST_F(TNCloudKitModelAdapterTest, recordsOfManyObjectsCarryThePayloadOfEachObjectAloneInTheirOrder)
{
    TNCloudKitModelAdapter::ModelObjectList landmarkObjects;
    TNCloudKitModelAdapter::ModelObjectList routeObjects;
    // Places from 47.00 to 47.39, and a course of its own for each route, so a payload that ended
    // up in the wrong record could not pass unnoticed.
    for (int index = 0; index < 40; ++index) {
        landmarkObjects.append(landmarkAt(47.0 + index * 0.01, QStringLiteral("Hut %1").arg(index)));
        auto route = manager->addRoute();
        route->setTitle(QStringLiteral("Route %1").arg(index));
        route->setCourseLocations(courseNumber(index));
        routeObjects.append(route);
    }
    // Each adapter's records against what the serialiser makes of each object alone.
    const auto expectPayloadsOfEachAlone = [](TNCloudKitModelAdapter &adapter,
                                              const TNCloudKitModelAdapter::ModelObjectList &objects,
                                              const std::function<QByteArray(const TNCloudKitModelAdapter::ModelObjectPtr &)> &alone) {
        // A failed assertion in here leaves the lambda, not the test, so the routes are still
        // checked when the landmarks fail.
        const auto [records, error] = recordsOf(adapter, objects);
        EXPECT_TRUE(error.isNull());
        ASSERT_EQ(records.size(), objects.size());
        for (qsizetype index = 0; index < objects.size(); ++index) {
            // The name shows that the order was kept and the bytes show that the payload is the
            // right one; either could go wrong without the other.
            EXPECT_EQ(records.at(index).recordName, objects.at(index)->identifier());
            EXPECT_EQ(records.at(index).objectForKey(QStringLiteral("data")).toByteArray(), alone(objects.at(index))) << index;
        }
    };
    // Builds a fresh import object from the live landmark and encodes it by itself, giving the
    // reference bytes without going through the adapter.
    expectPayloadsOfEachAlone(*landmarks, landmarkObjects, [](const TNCloudKitModelAdapter::ModelObjectPtr &object) {
        const auto landmark = std::dynamic_pointer_cast<TNLandmark>(object);
        return TNModelSerialisation::dataFromImportLandmark(TNImportLandmark::importLandmarkWithLandmark(landmark.get()));
    });
    expectPayloadsOfEachAlone(*routes, routeObjects, [](const TNCloudKitModelAdapter::ModelObjectPtr &object) {
        const auto route = std::dynamic_pointer_cast<TNRoute>(object);
        return TNModelSerialisation::dataFromImportRoute(TNImportRoute::importRouteWithRoute(route.get()));
    });
}

// With identifiersOf, lets a whole answer be compared with the records it came from: a record's
// name is its object's identifier, so equal lists mean the same number, the same objects and the
// same order.
QStringList namesOf(const TNCloudKitModelAdapter::RecordList &records)
{
    QStringList names;
    for (const auto &record : records)
        names.append(record.recordName);
    return names;
}

QStringList identifiersOf(const TNCloudKitModelAdapter::ModelObjectList &objects)
{
    QStringList identifiers;
    for (const auto &object : objects)
        identifiers.append(object->identifier());
    return identifiers;
}

// The many records of a sync are decoded (and their courses measured) side by side: the device
// that takes them in one visit ends as one that takes them one at a time, record after record,
// and the visit answers the objects in the records' order.
TEST_F(TNCloudKitModelAdapterTest, manyRecordsApplyInOneVisitAsOneAfterAnother)
{
    // Number 99 lies outside the 0 to 29 of the loop below, so this course is shared with no other
    // route.
    auto existing = manager->addRoute();
    existing->setTitle(QStringLiteral("Kept"));
    existing->setCourseLocations(courseNumber(99));
    for (int index = 0; index < 30; ++index) {
        auto route = manager->addRoute();
        route->setTitle(QStringLiteral("Route %1").arg(index));
        route->setCourseLocations(courseNumber(index));
        landmarkAt(47.0 + index * 0.01, QStringLiteral("Hut %1").arg(index));
    }
    const auto routeRecords = recordsOf(*routes, routes->modelObjectsModifiedSince(std::nullopt)).first;
    const auto landmarkRecords = recordsOf(*landmarks, landmarks->modelObjectsModifiedSince(std::nullopt)).first;
    // The 30 routes of the loop and "Kept".
    ASSERT_EQ(routeRecords.size(), 31);

    // Both devices have their own, newer "Kept" with another course: that course stays, and the
    // route measures it, not the course of the record.
    const platform::Date later = platform::Date::now().addingTimeInterval(3600);
    // Takes over the identifier of the sender's route, so the incoming record meets this object
    // and does not create a second one. The date is set last, so that nothing the other setters do
    // to it remains; an hour ahead, it is newer than the record's.
    auto keptOn = [&](Device &device) {
        auto kept = device.manager->addRoute();
        kept->setIdentifier(existing->identifier());
        kept->setTitle(QStringLiteral("Kept"));
        kept->setCourseLocations(courseNumber(98));
        kept->setModificationDate(later);
        return kept;
    };
    Device batched;
    Device single;
    const auto batchedKept = keptOn(batched);
    const auto singleKept = keptOn(single);
    auto batchedRoutes = std::make_shared<TNCloudKitRouteModelAdapter>(batched.manager);
    auto batchedLandmarks = std::make_shared<TNCloudKitLandmarkModelAdapter>(batched.manager);
    auto singleRoutes = std::make_shared<TNCloudKitRouteModelAdapter>(single.manager);
    auto singleLandmarks = std::make_shared<TNCloudKitLandmarkModelAdapter>(single.manager);

    // The routes are decoded ahead from another thread, as the sync manager does; the landmarks
    // prepared are not the ones applied then, and are decoded again.
    TBDispatchQueue::globalDefaultPriorityQueue()->synchronouslyDispatchBlock([&] {
        // The synchronous dispatch holds the test until both preparations are done, so the
        // captured references stay valid and nothing is applied before its preparation has ended.
        batchedRoutes->prepareRecords(routeRecords);
        // Leaves out the first record: 29 are prepared and 30 applied, so the prepared batch does
        // not match the one that arrives.
        batchedLandmarks->prepareRecords(landmarkRecords.mid(1));
    });
    const auto [routeObjects, routeError] = apply(*batchedRoutes, routeRecords);
    const auto [landmarkObjects, landmarkError] = apply(*batchedLandmarks, landmarkRecords);
    EXPECT_TRUE(routeError.isNull()) << routeError.localizedDescription().toStdString();
    EXPECT_TRUE(landmarkError.isNull()) << landmarkError.localizedDescription().toStdString();
    // "Kept" counts here too: its record is answered with the local object although the local
    // content wins, so all 31 names come back.
    EXPECT_EQ(identifiersOf(routeObjects), namesOf(routeRecords));
    EXPECT_EQ(identifiersOf(landmarkObjects), namesOf(landmarkRecords));
    // The pair type is written out because the two adapters differ in class, and the braced list
    // needs one element type for the loop.
    for (const auto &[adapter, records] : {std::pair<TNCloudKitAbstractModelAdapter *, TNCloudKitModelAdapter::RecordList>{singleRoutes.get(), routeRecords},
                                           std::pair<TNCloudKitAbstractModelAdapter *, TNCloudKitModelAdapter::RecordList>{singleLandmarks.get(), landmarkRecords}}) {
        for (const auto &record : records) {
            bool applied = false;
            // One record per call, with the next held back until this one is done. The error is
            // ignored here, since the comparisons below would reveal a record that was not
            // applied.
            adapter->modelObjectForRecord(record, [&](const auto &, const platform::Error &) { applied = true; });
            ASSERT_TRUE(runMainLoopUntil([&] { return applied; }));
        }
    }

    // A route's distance is filled in soon after its course is set (and reads as none while its
    // ascent is recomputed): both devices have every distance first.
    auto measured = [](const Device &device) {
        // One route without a distance is enough to go on waiting; comparing earlier could set a
        // finished value against an empty one.
        for (const auto &route : device.manager->allRoutesModifiedSince(std::nullopt))
            if (!route->distance())
                return false;
        return true;
    };
    ASSERT_TRUE(runMainLoopUntil([&] { return measured(batched) && measured(single); }));
    for (const auto &record : routeRecords) {
        const auto mine = std::dynamic_pointer_cast<TNRoute>(batchedRoutes->modelObjectWithIdentifier(record.recordName));
        const auto theirs = std::dynamic_pointer_cast<TNRoute>(singleRoutes->modelObjectWithIdentifier(record.recordName));
        ASSERT_TRUE(mine && theirs) << record.recordName.toStdString();
        EXPECT_EQ(mine->title(), theirs->title());
        EXPECT_EQ(mine->modificationDate(), theirs->modificationDate());
        // Compared in the stored form, so a difference in any value that the encoding keeps shows
        // up, at any point of the course.
        EXPECT_EQ(TNCourseLocationsValueTransformer::dataWithLocations(mine->courseLocations()),
                  TNCourseLocationsValueTransformer::dataWithLocations(theirs->courseLocations()));
        // Exact, without a tolerance: both devices measure the same course and must arrive at the
        // same number whether it was done in a batch or singly.
        EXPECT_EQ(mine->distance(), theirs->distance()) << mine->title().toStdString();
    }
    // Course 98 is the local one and the record carried 99, so this fails if a distance measured
    // ahead from the record was put on the route that kept its own course.
    const double keptCourse = GeoLocationTrack::trackWithLocations(courseNumber(98))->distance();
    EXPECT_EQ(batchedKept->distance(), keptCourse);
    EXPECT_EQ(singleKept->distance(), keptCourse);
    for (const auto &record : landmarkRecords) {
        const auto mine = std::dynamic_pointer_cast<TNLandmark>(batchedLandmarks->modelObjectWithIdentifier(record.recordName));
        const auto theirs = std::dynamic_pointer_cast<TNLandmark>(singleLandmarks->modelObjectWithIdentifier(record.recordName));
        ASSERT_TRUE(mine && theirs) << record.recordName.toStdString();
        EXPECT_EQ(mine->title(), theirs->title());
        EXPECT_EQ(mine->latitude(), theirs->latitude());
        EXPECT_EQ(mine->longitude(), theirs->longitude());
    }
    // Cast to the shared base to give the list one element type. All four are disposed here, while
    // both Devices are still alive.
    for (const auto &adapter : {std::static_pointer_cast<TNCloudKitAbstractModelAdapter>(batchedRoutes),
                                std::static_pointer_cast<TNCloudKitAbstractModelAdapter>(batchedLandmarks),
                                std::static_pointer_cast<TNCloudKitAbstractModelAdapter>(singleRoutes),
                                std::static_pointer_cast<TNCloudKitAbstractModelAdapter>(singleLandmarks)})
        adapter->dispose();
}

TEST_F(TNCloudKitModelAdapterTest, listsChangesStrictlyAfterADateAndDeletionsFromTheRecords)
{
    const auto hut = landmarkAt(47.0, QStringLiteral("Hut"));
    const auto spring = landmarkAt(47.1, QStringLiteral("Spring"));
    // Dates set by hand, since the two landmarks were created almost at the same moment and the
    // limit must fall exactly on one of them.
    hut->setModificationDate(platform::Date(1000));
    spring->setModificationDate(platform::Date(2000));
    const auto since = landmarks->modelObjectsModifiedSince(platform::Date(1000));
    ASSERT_EQ(since.size(), 1) << "an equal date is not later";
    EXPECT_EQ(since.at(0), spring);
    EXPECT_EQ(landmarks->modelObjectsModifiedSince(std::nullopt).size(), 2);

    // Copied before the deletion, as the checks below look for it once the landmark is gone.
    const QString identifier = hut->identifier();
    // One identifier that exists, one unknown and one with the prefix of the other type. The last
    // two must be passed over without leaving a deletion behind, so the list below holds the first
    // alone.
    landmarks->deleteModelObjectsWithIdentifiers({identifier, QStringLiteral("TNLandmark_gone"), QStringLiteral("TNRoute_wrong")});
    EXPECT_FALSE(landmarks->modelObjectWithIdentifier(identifier));
    EXPECT_TRUE(landmarks->modelObjectWithIdentifier(spring->identifier()));
    EXPECT_EQ(landmarks->modelObjectIDsDeletedSince(std::nullopt), QStringList{identifier});
    const auto deletion = landmarks->modelDeletionObjectWithIdentifier(identifier);
    ASSERT_TRUE(deletion);
    EXPECT_EQ(deletion->valueForKey(QStringLiteral("identifier")).toString(), identifier);
    // A landmark that still exists has no deletion object.
    EXPECT_FALSE(landmarks->modelDeletionObjectWithIdentifier(spring->identifier()));
    // Deletions are listed by type: the landmark's does not appear among the routes', and neither
    // does the made-up route identifier.
    EXPECT_TRUE(routes->modelObjectIDsDeletedSince(std::nullopt).isEmpty());
}

TEST_F(TNCloudKitModelAdapterTest, sessionTokensAreKeptAsBase64OfTheArchiveAndSavedWithTheModel)
{
    const QString key = QStringLiteral("iCloud.com.halvern.moravelmini.Production Zone.Route");
    // The half second shows that fractions of a date survive the archive.
    const QVariantMap tokens{{TNCloudKitModelAdapter::LocalChangeTokenKey, QVariant::fromValue(platform::Date(725000000.5))},
                             {TNCloudKitModelAdapter::ServerChangeTokenKey, QStringLiteral("12-g1AAAA")}};
    routes->storeSessionTokens(tokens, key);
    const QString text = manager->stringForKey(key, QStringLiteral("TNCloudKitModelAdapter"));
    // Decodes the stored text and looks at its first four bytes, the mark the archive starts with,
    // to show that the text is base64 of the archive itself.
    EXPECT_EQ(QByteArray::fromBase64(text.toLatin1()).left(4), QByteArray("TSAF"));
    platform::Error error;
    ASSERT_TRUE(manager->save(&error));
    // Drops the objects the context holds in memory, so the restore below has to read what the
    // save wrote to the store.
    context->reset();
    const QVariantMap restored = routes->restoreSessionTokensForKey(key).toMap();
    EXPECT_EQ(restored.value(TNCloudKitModelAdapter::LocalChangeTokenKey).value<platform::Date>(), platform::Date(725000000.5));
    EXPECT_EQ(restored.value(TNCloudKitModelAdapter::ServerChangeTokenKey), QVariant(QStringLiteral("12-g1AAAA")));

    routes->storeSessionTokens(QVariant(), key);
    EXPECT_FALSE(routes->restoreSessionTokensForKey(key).isValid()) << "storing nothing removes them";
    EXPECT_FALSE(routes->restoreSessionTokensForKey(QStringLiteral("never stored")).isValid());
    // Two kinds of damage: text that is not proper base64, and text that decodes well, but to
    // three zero bytes that are no archive. Both must read as no tokens at all.
    for (const char *damaged : {"not base64 !", "AAAA"}) {
        manager->setString(QString::fromLatin1(damaged), key, QStringLiteral("TNCloudKitModelAdapter"));
        EXPECT_FALSE(routes->restoreSessionTokensForKey(key).isValid()) << damaged;
    }
    // The loop left damaged text under the key, so proper tokens are stored again to give the
    // reset something real to remove.
    routes->storeSessionTokens(tokens, key);
    routes->resetSessionTokensForKey(key);
    // Null and not just empty: Qt tells the two apart, and null stands for no entry under the key.
    EXPECT_TRUE(manager->stringForKey(key, QStringLiteral("TNCloudKitModelAdapter")).isNull());
}

} // namespace TNCloudKitModelAdapterTests
