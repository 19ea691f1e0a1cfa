/*
 * Turns recorded tracks and planned routes into the track network's locations and stored routes,
 * and checks the results against a real SQLite store. The fixture gives each test a fresh store in
 * a temporary folder, a document opened on it and a transformer that has no document yet. A test
 * that inserts must first hand the document to the transformer; the inserted route is then looked
 * up through the document's model manager. One test saves, closes and reopens the store, so that
 * its last checks see what reached the file and not objects in memory.
 */
#include "Converter/MRModelToTNModelTransformer.h"

#include "GeoLocationTrack.h"
#include "ModelTestSupport.h"
#include "MRTrack.h"
#include "MRTrackPoint.h"
#include "RouteTestSupport.h"
#include "TNDocument.h"
#include "TNModelDescription.h"
#include "TNRoute.h"
#include "TrackNetworkModelManager.h"

#include "Platform/Store/PersistentStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace MRModelToTNModelTransformerTests {

// S - X - E along a parallel: two sections of one length.
struct TransformerTest : ::testing::Test
{
    // Members are initialised in the order they are declared, so the way points must stand before
    // the sections that join them.
    std::shared_ptr<MRWayPoint> S = routetest::wayPointAt(10.000, 50, QStringLiteral("S"));
    std::shared_ptr<MRWayPoint> X = routetest::wayPointAt(10.010, 50, QStringLiteral("X"));
    std::shared_ptr<MRWayPoint> E = routetest::wayPointAt(10.020, 50, QStringLiteral("E"));
    MRSectionPtr A = routetest::sectionBetween(S, X);
    MRSectionPtr B = routetest::sectionBetween(X, E);
    // The track network's own document, over a SQLite file of the test's own.
    QTemporaryDir folder;
    // This needs the folder above it and is needed by the document below; moving any of the three
    // would use a member before it is built.
    QUrl storeURL = QUrl::fromLocalFile(folder.filePath(QStringLiteral("TrailNetworkStore.sqlite")));
    std::shared_ptr<TNDocument> document = openDocument(storeURL);
    std::shared_ptr<MRModelToTNModelTransformer> transformer = std::make_shared<MRModelToTNModelTransformer>();

    static std::shared_ptr<TNDocument> openDocument(const QUrl &url)
    {
        auto opened = std::make_shared<TNDocument>();
        platform::Error error;
        // An EXPECT only records a failure and goes on, so a document is returned even when the
        // store could not be opened.
        EXPECT_TRUE(opened->configurePersistentStoreCoordinatorForURL(url, platform::PersistentStore::SQLiteStoreType, {},
                                                                      {}, &error));
        EXPECT_FALSE(error) << error.description().toStdString();
        return opened;
    }

    // The manager is disposed before the document it came from. A document without a manager is
    // accepted, so this also works when opening failed.
    static void close(const std::shared_ptr<TNDocument> &closing)
    {
        if (closing->modelManager())
            closing->modelManager()->dispose();
        closing->dispose();
    }

    // The destructor body runs before the members are destroyed, so the store is closed while the
    // temporary folder still exists.
    ~TransformerTest() override { close(document); }
};

TEST_F(TransformerTest, ThreeTrackPointsGiveThreeLocationsInOrderWithAltitudeAndTime)
{
    QList<std::shared_ptr<MRTrackPoint>> points;
    for (int i = 0; i < 3; ++i) {
        // Each coordinate moves by its own step, so swapped axes or a wrong order show up: the
        // point for i = 2 lies at 8.52, 47.34 with altitude 402 and time 700000120.
        auto point = MRTrackPoint::trackPointWithGeoPosition(modeltest::geoPoint(8.5 + i * 0.01, 47.3 + i * 0.02, 400 + i));
        point->setTime(700000000 + i * 60);
        points.append(point);
    }
    const auto track = MRTrack::trackWithTrackPoints(points);
    track->setName(QStringLiteral("Ridge"));

    const QList<platform::Location> locations = MRModelToTNModelTransformer::locationsFromMRTrack(track);
    ASSERT_EQ(locations.size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(locations.at(i).coordinate().longitude, 8.5 + i * 0.01);
        EXPECT_DOUBLE_EQ(locations.at(i).coordinate().latitude, 47.3 + i * 0.02);
        EXPECT_DOUBLE_EQ(locations.at(i).altitude(), 400 + i);
        // The time is optional; the fatal check keeps the next line from reading an empty one.
        ASSERT_TRUE(locations.at(i).timestamp().has_value());
        EXPECT_DOUBLE_EQ(locations.at(i).timestamp()->timeIntervalSinceReferenceDate(), 700000000 + i * 60);
    }
    EXPECT_EQ(transformer->geoLocationTrackFromMRTrack(track)->title(), QStringLiteral("Ridge"));
    // A null track is valid input and gives an empty list, not an exception.
    EXPECT_TRUE(MRModelToTNModelTransformer::locationsFromMRTrack(nullptr).isEmpty());
}

TEST_F(TransformerTest, AnInsertedRouteCarriesCourseNameDateIdentifierAndOnlyARealRating)
{
    // Without this call the insertion below would raise, as the last test shows.
    transformer->setDocmentTN(document);
    struct Case
    {
        const char *name;
        std::int64_t ratingA;
        std::int64_t ratingB;
        std::optional<double> expected;
    };
    // Because both sections have one length, 2 and 3 give 2.5 whether or not the mean is weighted
    // by length. Ratings of 0 mean unrated, and the stored value must then be invalid, not 0.
    const Case cases[] = {
        {"rated 2.5", 2, 3, 2.5},
        {"unrated", 0, 0, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The sections are shared by both cases, so each pass sets both ratings anew and nothing
        // remains from the pass before.
        A->setRating(c.ratingA);
        B->setRating(c.ratingB);
        auto route = routetest::routeWith(S, {A, B});
        route->setName(QStringLiteral("Lakeside"));
        // The case name makes the identifier unique within the store and gives the texts looked up
        // after reopening, such as "R-rated 2.5".
        route->setIdentifier(QStringLiteral("R-%1").arg(c.name));
        route->setDate(platform::Date(650000000));

        const auto inserted = transformer->insertRouteWithMRRoute(route);
        ASSERT_NE(inserted, nullptr);
        // Read back from the store as the manager lists it.
        EXPECT_EQ(document->modelManager()->routeWithIdentifier(route->identifier()), inserted);
        EXPECT_EQ(inserted->title(), QStringLiteral("Lakeside"));
        EXPECT_EQ(inserted->identifier(), route->identifier());
        ASSERT_TRUE(inserted->creationDate().has_value());
        EXPECT_DOUBLE_EQ(inserted->creationDate()->timeIntervalSinceReferenceDate(), 650000000);
        EXPECT_EQ(inserted->courseLocations().size(), MRModelToTNModelTransformer::locationsFromMRTrack(route->track()).size());
        // Two equal sizes could both be 0; this makes sure that there is a course at all.
        EXPECT_GT(inserted->courseLocations().size(), 1);
        ASSERT_EQ(inserted->rating().isValid(), c.expected.has_value());
        if (c.expected) {
            EXPECT_NEAR(inserted->rating().toDouble(), *c.expected, 1e-9);
        }
    }

    // Saved and read back by a document that opens the file afresh.
    platform::Error error;
    ASSERT_TRUE(document->save(&error)) << error.description().toStdString();
    close(document);
    // The reopened document replaces the fixture's member, so the destructor closes this one and
    // the first is not closed twice.
    document = openDocument(storeURL);
    const auto stored = document->modelManager()->routeWithIdentifier(QStringLiteral("R-rated 2.5"));
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->title(), QStringLiteral("Lakeside"));
    EXPECT_NEAR(stored->rating().toDouble(), 2.5, 1e-9);
    EXPECT_GT(stored->courseLocations().size(), 1);
    const auto unrated = document->modelManager()->routeWithIdentifier(QStringLiteral("R-unrated"));
    ASSERT_NE(unrated, nullptr);
    EXPECT_FALSE(unrated->rating().isValid());
}

TEST_F(TransformerTest, InsertingOrWakingWithoutATrackNetworkFails)
{
    auto route = routetest::routeWith(S, {A, B});
    // The fixture leaves the transformer without a document, which is the state under test here.
    EXPECT_TRUE(routetest::raises([&] { transformer->insertRouteWithMRRoute(route); }));
    EXPECT_TRUE(routetest::raises([&] { transformer->awake(); }));
    EXPECT_EQ(MRModelToTNModelTransformer::sharedInstance(), MRModelToTNModelTransformer::sharedInstance());
    // This holds only while no test in the same process gives the shared instance a document; the
    // tests here use the fixture's own transformer for that.
    EXPECT_EQ(MRModelToTNModelTransformer::sharedInstance()->docmentTN(), nullptr);
    transformer->setDocmentTN(document);
    transformer->awake();
    EXPECT_TRUE(transformer->isAwake());
}

} // namespace MRModelToTNModelTransformerTests
