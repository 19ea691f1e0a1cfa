/*
 * Checks that a check point stands in for its way point: name and altitude are read from and
 * written to the way point, and the way point's changes are passed on to whoever observes the
 * check point. Further tests cover when the following section counts as valid, how an id is
 * generated and kept, and which values follow from distance and time. The last two take things
 * down again, once by dispose and once by dropping a long chain linked in both directions.
 */
#include "MRRouteCheckPoint.h"
#include "MRSection.h"
#include "MRSerializable.h"
#include "MRWayPoint.h"
#include "ModelTestSupport.h"

#include "String+MRKitAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/ObservationToken.h"

#include <gtest/gtest.h>

#include <functional>

namespace MRRouteCheckPointTestsFile {

using modeltest::geoPoint;

std::shared_ptr<MRWayPoint> wayPointAt(double lon, double lat)
{
    return MRWayPoint::wayPointWithGeoPoint(geoPoint(lon, lat));
}

// Builds a section of three track points: the two way points themselves, as the same objects, so
// that a check point at one of them can be matched with the section, and a plain track point
// halfway between. For longitudes 10 and 10.01 that one lies at 10.005.
MRSectionPtr sectionBetween(const std::shared_ptr<MRWayPoint> &from, const std::shared_ptr<MRWayPoint> &to)
{
    const GeoPoint a = from->geoPosition();
    const GeoPoint b = to->geoPosition();
    MRTrack::TrackPoints points{from};
    points.append(MRTrackPoint::trackPointWithGeoPosition(geoPoint((a.lon + b.lon) / 2, (a.lat + b.lat) / 2)));
    points.append(to);
    return MRSection::sectionWithTrackPoints(points);
}

TEST(MRRouteCheckPoint, MissingWayPointFailsTheAssertion)
{
    // The text is checked and not just the fact of a failure, so that another assertion on the way
    // cannot pass for this one.
    const QString text = modeltest::failureText([] { MRRouteCheckPoint::checkPointWithWayPoint(nullptr, nullptr); });
    EXPECT_TRUE(text.contains(QStringLiteral("invalid wayPoint Proxy to NULL"))) << text.toStdString();
}

TEST(MRRouteCheckPoint, NameAndAltitudeAreTheWayPointsBothWays)
{
    auto wayPoint = wayPointAt(10, 50);
    wayPoint->setName(QStringLiteral("Bridge"));
    wayPoint->setAltitude(120);
    auto checkPoint = MRRouteCheckPoint::checkPointWithWayPoint(wayPoint, nullptr);

    EXPECT_EQ(checkPoint->name(), QStringLiteral("Bridge"));
    EXPECT_EQ(checkPoint->valueForKey(QStringLiteral("altitude")).toDouble(), 120);

    checkPoint->setName(QStringLiteral("Mill"));
    // The altitude is set by key and the name by its setter, since both ways have to end at the
    // way point.
    checkPoint->setValueForKey(250.0, QStringLiteral("altitude"));
    EXPECT_EQ(wayPoint->name(), QStringLiteral("Mill"));
    EXPECT_EQ(wayPoint->altitude(), 250);
}

TEST(MRRouteCheckPoint, ObserversOfTheCheckPointHearTheWayPointsChangesOnce)
{
    auto wayPoint = wayPointAt(10, 50);
    wayPoint->setName(QStringLiteral("Old"));
    auto checkPoint = MRRouteCheckPoint::checkPointWithWayPoint(wayPoint, nullptr);

    QList<platform::KeyValueChange> names;
    QList<platform::KeyValueChange> altitudes;
    // Both values are asked for because the checks below read the old one as well as the new one.
    const unsigned options = platform::KeyValueObservingOptionNew | platform::KeyValueObservingOptionOld;
    auto nameToken = checkPoint->observe(QStringLiteral("name"), options,
                                         [&](platform::Object *, const platform::KeyValueChange &change) {
                                             names.append(change);
                                         });
    auto altitudeToken = checkPoint->observe(QStringLiteral("altitude"), options,
                                             [&](platform::Object *, const platform::KeyValueChange &change) {
                                                 altitudes.append(change);
                                             });

    wayPoint->setName(QStringLiteral("New"));
    // Stops the test on any other count, as the next lines index into the list. Two entries would
    // mean that the change was told twice.
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names[0].oldValue.toString(), QStringLiteral("Old"));
    EXPECT_EQ(names[0].newValue.toString(), QStringLiteral("New"));

    // Setting through the check point is told once too: by the way point, passed on.
    checkPoint->setName(QStringLiteral("Newer"));
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[1].newValue.toString(), QStringLiteral("Newer"));

    checkPoint->setAltitude(300);
    ASSERT_EQ(altitudes.size(), 1);
    EXPECT_EQ(altitudes[0].newValue.toDouble(), 300);
    wayPoint->setValueForKey(310.0, QStringLiteral("altitude"));
    ASSERT_EQ(altitudes.size(), 2);
    // The old value of 300 shows that the altitude set through the check point had reached the way
    // point.
    EXPECT_EQ(altitudes[1].oldValue.toDouble(), 300);
    // Still 2: the changes of altitude must not be told to the observer of the name.
    EXPECT_EQ(names.size(), 2);
}

TEST(MRRouteCheckPoint, Validity)
{
    auto a = wayPointAt(10, 50);
    auto b = wayPointAt(10.01, 50);
    auto c = wayPointAt(10.02, 50);
    auto ab = sectionBetween(a, b);
    auto bc = sectionBetween(b, c);
    // Checked first because a null section would turn the cases below into a different one: a
    // check point without a following section is valid.
    ASSERT_TRUE(ab && bc);

    auto atA = MRRouteCheckPoint::checkPointWithWayPoint(a, nullptr);
    EXPECT_TRUE(atA->valid()) << "no following section: the route's end";

    atA->setFollowingSection(ab);
    EXPECT_TRUE(atA->valid());

    auto atB = MRRouteCheckPoint::checkPointWithWayPoint(b, nullptr);
    atB->setFollowingSection(ab);
    EXPECT_TRUE(atB->valid()) << "the way point may be either end of the section";

    // This section runs from b to c, so a is at neither end of it.
    atA->setFollowingSection(bc);
    EXPECT_FALSE(atA->valid()) << "the following section no longer contains the way point";

    atA->setFollowingSection(std::make_shared<MRSection>());
    EXPECT_FALSE(atA->valid()) << "an invalid following section";
}

TEST(MRRouteCheckPoint, SerializedIdIsMadeOnceAndStoredAsIdentifier)
{
    auto checkPoint = MRRouteCheckPoint::checkPointWithWayPoint(wayPointAt(10, 50), nullptr);
    EXPECT_TRUE(checkPoint->identifier().isEmpty());

    const QString id = checkPoint->serializedObjectID();
    // The expected id is worked out from the object's address, printed with %p and hashed to base
    // 24. The cast to platform::Object has to come first, because the address of a base part can
    // differ from that of the whole object and the hash would then differ too.
    const QString address = QString::asprintf("%p", static_cast<const void *>(static_cast<platform::Object *>(checkPoint.get())));
    EXPECT_EQ(id, QStringLiteral("MRRouteCheckPoint_") + MRKitAdditions::stringAsBase24ForHash(address));
    EXPECT_EQ(checkPoint->identifier(), id);
    EXPECT_EQ(checkPoint->serializedObjectID(), id);

    auto named = MRRouteCheckPoint::checkPointWithWayPoint(wayPointAt(10, 50), nullptr);
    named->setIdentifier(QStringLiteral("given"));
    // An identifier that was given beforehand is used as it is, and none is generated.
    EXPECT_EQ(named->serializedObjectID(), QStringLiteral("given"));
}

TEST(MRRouteCheckPoint, CumulativeDistanceAndTimestampFollowDistanceAndTime)
{
    auto checkPoint = MRRouteCheckPoint::checkPointWithWayPoint(wayPointAt(10, 50), nullptr);
    int cumulativeChanges = 0;
    // Nothing below sets cumulativeDistance directly. Setting the distance has to announce this
    // key as well, exactly once, and setting the time must not add another change.
    auto token = checkPoint->observe(QStringLiteral("cumulativeDistance"), 0,
                                     [&](platform::Object *, const platform::KeyValueChange &) { ++cumulativeChanges; });

    checkPoint->setDistance(1234.5);
    checkPoint->setTime(3600);
    EXPECT_EQ(checkPoint->cumulativeDistance(), 1234.5);
    EXPECT_EQ(cumulativeChanges, 1);
    // The time counts seconds from the start of 2001 in UTC, so 3600 is one o'clock on 1 January.
    EXPECT_EQ(checkPoint->timestamp(), QDateTime(QDate(2001, 1, 1), QTime(1, 0), Qt::UTC));
}

TEST(MRRouteCheckPoint, DisposeEndsTheStandInAndClearsTheLinks)
{
    auto wayPoint = wayPointAt(10, 50);
    auto next = wayPointAt(10.01, 50);
    auto section = sectionBetween(wayPoint, next);
    auto checkPoint = MRRouteCheckPoint::checkPointWithWayPoint(wayPoint, nullptr);
    auto following = MRRouteCheckPoint::checkPointWithWayPoint(next, nullptr);
    checkPoint->setFollowingSection(section);
    checkPoint->setFollowingCheckPoint(following);
    following->setPreviousCheckPoint(checkPoint);
    following->setPreviousSection(section);
    checkPoint->setDirectionSign(MRRouteCheckPoint::StraightSign);
    checkPoint->setDirectionDescription(QStringLiteral("Go straight on"));
    // Called for its effect: it stores a generated identifier, so that dispose has one to clear.
    checkPoint->serializedObjectID();

    int names = 0;
    auto token = checkPoint->observe(QStringLiteral("name"), 0,
                                     [&](platform::Object *, const platform::KeyValueChange &) { ++names; });
    checkPoint->dispose();

    EXPECT_TRUE(checkPoint->isDisposed());
    EXPECT_EQ(checkPoint->wayPoint(), nullptr);
    EXPECT_EQ(checkPoint->followingSection(), nullptr);
    EXPECT_EQ(checkPoint->followingCheckPoint(), nullptr);
    EXPECT_TRUE(checkPoint->directionSign().isNull());
    EXPECT_TRUE(checkPoint->directionDescription().isNull());
    EXPECT_TRUE(checkPoint->identifier().isNull());
    // The check point no longer hears its way point; the way point keeps its own observers.
    wayPoint->setName(QStringLiteral("After"));
    EXPECT_EQ(names, 0);
    // The check point was the way point's only observer, since the token above belongs to the
    // check point. None may be left after dispose.
    EXPECT_FALSE(wayPoint->hasObservers());
    // The other check point is not disposed with it, only let go.
    EXPECT_FALSE(following->isDisposed());

    checkPoint->dispose(); // once only: a second dispose finds nothing to do
    // Observing and unobserving both need a way point, and after dispose there is none. Calling
    // either of them then fails an assertion, while the second dispose above passes quietly.
    EXPECT_TRUE(modeltest::failureText([&] { checkPoint->observeWayPointProxy(); })
                    .contains(QStringLiteral("attempt to observe nil wayPointProxy")));
    EXPECT_TRUE(modeltest::failureText([&] { checkPoint->unobserveWayPointProxy(); })
                    .contains(QStringLiteral("attempt to unobserve nil wayPointProxy")));
}

TEST(MRRouteCheckPoint, DroppingTheStartReleasesTheWholeChain)
{
    // Long enough that nested destruction would overflow the stack.
    constexpr int count = 100000;
    // Weak pointers, so that watching does not hold the chain together.
    QList<std::weak_ptr<MRRouteCheckPoint>> watched;
    auto wayPoint = wayPointAt(10, 50);
    {
        auto start = MRRouteCheckPoint::checkPointWithWayPoint(wayPoint, nullptr);
        auto last = start;
        watched.append(start);
        for (int i = 1; i < count; ++i) {
            auto next = MRRouteCheckPoint::checkPointWithWayPoint(wayPointAt(10, 50), nullptr);
            last->setFollowingCheckPoint(next);
            next->setPreviousCheckPoint(last);
            // Takes samples: with the start already in the list these are check points 50000 and
            // 99999, which makes one at the beginning, one in the middle and one at the end.
            if (i % 50000 == 0 || i == count - 1)
                watched.append(next);
            last = next;
        }
        EXPECT_EQ(last->previousCheckPoint()->followingCheckPoint(), last);
    }
    // Both "start" and "last" ended with the block, and dispose was not called. Dropping the
    // references from outside has to be enough, although the neighbours are linked in both
    // directions.
    for (const auto &checkPoint : watched)
        EXPECT_TRUE(checkPoint.expired());
    // Only the start was made with this way point, the others have their own. Its release
    // therefore has to end the observation too, without a dispose.
    EXPECT_FALSE(wayPoint->hasObservers());
}

} // namespace MRRouteCheckPointTestsFile
