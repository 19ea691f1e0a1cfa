/*
 * Exercises key-value coding on a small model of points, tracks and routes: reading and writing by
 * key, by dotted path and with collection operators such as @sum. Values travel as QVariants and
 * are converted to the type of the C++ setter. The last tests cover unknown keys and nil written
 * to a number: the object's class may deal with them itself, otherwise an exception is raised. The
 * path and operator tests each build their own RouteFixture, so changes made in one don't reach
 * the other.
 */
#include "KeyValueTestModel.h"

#include "Platform/Foundation/InvalidArgumentException.h"
#include "Platform/Foundation/KeyValueCoding.h"
#include "Platform/Foundation/Object.h"
#include "Platform/Foundation/UndefinedKeyException.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kvotest;
using platform::toVariant;

namespace {

std::shared_ptr<TestPoint> makePoint(const QString &name, double altitude, int type = 0)
{
    auto point = std::make_shared<TestPoint>();
    point->setName(name);
    point->setAltitude(altitude);
    point->setType(type);
    return point;
}

// A route whose track has four points; one of them is unnamed.
struct RouteFixture
{
    std::shared_ptr<TestRoute> route = std::make_shared<TestRoute>();
    std::shared_ptr<TestTrack> track = std::make_shared<TestTrack>();
    RouteFixture()
    {
        // Chosen for the operator results: altitudes 100, 250, 40 and 10 give sum 400 and average
        // 100, the name A appears twice, and the third name is null so that it reads as nil.
        track->setPoints({makePoint(QStringLiteral("A"), 100), makePoint(QStringLiteral("B"), 250),
                          makePoint(QString(), 40), makePoint(QStringLiteral("A"), 10)});
        track->setDistance(1200);
        track->setOwner(makePoint(QStringLiteral("Owner"), 0));
        route->setTrack(track);
    }
};

} // namespace

TEST(KeyValueCodingTests, RegisteredKeysReadAndWriteThroughVariants)
{
    const auto point = std::make_shared<TestWayPoint>();
    const auto owner = std::make_shared<TestPoint>();
    const auto track = std::make_shared<TestTrack>();
    struct Case
    {
        // A plain pointer; the shared pointers above keep the objects alive through the loop.
        platform::Object *object;
        const char *key;
        QVariant value;
        QVariant expected;
    };
    // The rows run in order on the same objects. For type, 2 is overwritten by " 12.7" cut to 12
    // and then by 3.9 cut to 3, the value checked after the loop; owner is set and then cleared.
    const Case cases[] = {
        {point.get(), "name", QStringLiteral("Summit"), QStringLiteral("Summit")},
        {point.get(), "altitude", 812.5, 812.5},
        {point.get(), "type", 2, 2},
        // Numbers and texts convert to the setter's type; fractions are cut off.
        {point.get(), "type", QStringLiteral(" 12.7"), 12},
        {point.get(), "type", 3.9, 3},
        {point.get(), "perimeter", QStringLiteral("35"), 35.0},
        {track.get(), "owner", toVariant(owner), toVariant(owner)},
        {track.get(), "owner", QVariant(), QVariant()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        c.object->setValueForKey(c.value, QString::fromLatin1(c.key));
        const QVariant read = c.object->valueForKey(QString::fromLatin1(c.key));
        EXPECT_TRUE(platform::isEqual(read, c.expected)) << read.toString().toStdString();
    }
    // The typed getters must agree with what valueForKey returned, so the write reached the object
    // itself.
    EXPECT_EQ(point->type(), 3);
    EXPECT_EQ(point->perimeter(), 35.0);

    // A null string reads as nil; "self" is the object itself.
    point->setName(QString());
    EXPECT_FALSE(point->valueForKey(QStringLiteral("name")).isValid());
    EXPECT_EQ(platform::objectFromVariant(point->valueForKey(QStringLiteral("self"))), point);
    // Keys of a C++ subclass that was never registered come from its registered base.
    const auto unregistered = std::make_shared<UnregisteredWayPoint>();
    unregistered->setValueForKey(7.0, QStringLiteral("perimeter"));
    EXPECT_EQ(unregistered->perimeter(), 7.0);
}

TEST(KeyValueCodingTests, KeyPathsGoThroughRelatedObjects)
{
    RouteFixture f;
    EXPECT_EQ(f.route->valueForKeyPath(QStringLiteral("track.distance")).toDouble(), 1200.0);
    EXPECT_EQ(f.route->valueForKeyPath(QStringLiteral("track.owner.name")).toString(), QStringLiteral("Owner"));

    f.route->setValueForKeyPath(QStringLiteral("Boss"), QStringLiteral("track.owner.name"));
    EXPECT_EQ(f.track->owner()->name(), QStringLiteral("Boss"));
    f.route->setValueForKeyPath(900.0, QStringLiteral("track.distance"));
    EXPECT_EQ(f.track->distance(), 900.0);

    // Nil on the way answers nil and sets nothing.
    f.track->setOwner(nullptr);
    EXPECT_FALSE(f.route->valueForKeyPath(QStringLiteral("track.owner.name")).isValid());
    // There is no owner to write to; the call must simply return, as an exception would fail the
    // test.
    f.route->setValueForKeyPath(QStringLiteral("Nobody"), QStringLiteral("track.owner.name"));

    // A list on the way maps the rest of the path over its elements; nil values become null.
    const QVariantList names = f.route->valueForKeyPath(QStringLiteral("track.points.name")).toList();
    ASSERT_EQ(names.size(), 4);
    EXPECT_EQ(names.at(0).toString(), QStringLiteral("A"));
    // The unnamed point keeps its place as the null object, so position i in the result still
    // belongs to point i.
    EXPECT_TRUE(platform::isNull(names.at(2)));

    // Setting through a list sets every element.
    f.route->setValueForKeyPath(5, QStringLiteral("track.points.type"));
    for (const auto &point : f.track->points())
        EXPECT_EQ(point->type(), 5);

    // Dictionaries answer their entries.
    const QVariantMap info{{QStringLiteral("route"), toVariant(f.route)}};
    // 900 was written through the route earlier in this test, so the dictionary leads to the same
    // track and not to an older copy.
    EXPECT_EQ(platform::valueForKeyPath(info, QStringLiteral("route.track.distance")).toDouble(), 900.0);
    EXPECT_FALSE(platform::valueForKeyPath(info, QStringLiteral("missing.name")).isValid());
}

TEST(KeyValueCodingTests, CollectionOperators)
{
    RouteFixture f;
    const auto emptyTrack = std::make_shared<TestTrack>();
    struct Case
    {
        const char *keyPath;
        QVariant expected;
    };
    // An operator works on the list before it with the key after it: @sum.altitude adds 100 + 250
    // + 40 + 10. @min.name and @max.name compare texts and pass over the null name.
    const Case cases[] = {
        {"track.points.@count", qlonglong(4)},
        {"track.points.@sum.altitude", 400.0},
        {"track.points.@avg.altitude", 100.0},
        {"track.points.@min.altitude", 10.0},
        {"track.points.@max.altitude", 250.0},
        {"track.points.@max.name", QStringLiteral("B")},
        // Nil names are left out of the unions; the distinct union keeps the first "A" only.
        {"track.points.@unionOfObjects.name", QVariantList{"A", "B", "A"}},
        {"track.points.@distinctUnionOfObjects.name", QVariantList{"A", "B"}},
        {"track.points.@min.name", QStringLiteral("A")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keyPath);
        const QVariant value = f.route->valueForKeyPath(QString::fromLatin1(c.keyPath));
        EXPECT_TRUE(platform::isEqual(value, c.expected)) << value.toString().toStdString();
    }

    // On an empty list: a count and sums of 0, no smallest or largest value, empty unions.
    const QVariant points = emptyTrack->valueForKey(QStringLiteral("points"));
    // The list itself is now the starting point, so the path begins with the operator.
    EXPECT_EQ(platform::valueForKeyPath(points, QStringLiteral("@count")).toLongLong(), 0);
    EXPECT_EQ(platform::valueForKeyPath(points, QStringLiteral("@sum.altitude")).toDouble(), 0.0);
    EXPECT_EQ(platform::valueForKeyPath(points, QStringLiteral("@avg.altitude")).toDouble(), 0.0);
    EXPECT_FALSE(platform::valueForKeyPath(points, QStringLiteral("@max.altitude")).isValid());
    EXPECT_TRUE(platform::valueForKeyPath(points, QStringLiteral("@distinctUnionOfObjects.name")).toList().isEmpty());

    // Without a key after them the operators take the elements themselves.
    const QVariantList numbers{3, 1.5, QVariant(), platform::null(), 7};
    EXPECT_EQ(platform::valueForKeyPath(numbers, QStringLiteral("@sum")).toDouble(), 11.5);
    EXPECT_EQ(platform::valueForKeyPath(numbers, QStringLiteral("@max")).toInt(), 7);
    EXPECT_EQ(platform::valueForKey(numbers, QStringLiteral("@count")).toInt(), 5);

    // An unknown operator is an undefined key.
    EXPECT_THROW(f.route->valueForKeyPath(QStringLiteral("track.points.@median.altitude")), platform::UndefinedKeyException);
}

TEST(KeyValueCodingTests, UndefinedKeysRaiseUnlessTheClassAnswersThem)
{
    const auto point = std::make_shared<TestPoint>();
    // The exception text names the receiver by class and address, so the expected text is put
    // together from this very point.
    const QString receiver = QStringLiteral("<TestPoint %1>").arg(QString::asprintf("%p", point.get()));
    struct Case
    {
        const char *what;
        std::function<void()> call;
        // Left empty where just the exception type and the start of what() are checked.
        QString reason;
    };
    const Case cases[] = {
        {"read", [&] { point->valueForKey(QStringLiteral("colour")); },
         QStringLiteral("[%1 valueForUndefinedKey:]: this class is not key value coding-compliant for the key colour.").arg(receiver)},
        {"write", [&] { point->setValueForKey(1, QStringLiteral("colour")); },
         QStringLiteral("[%1 setValue:forUndefinedKey:]: this class is not key value coding-compliant for the key colour.").arg(receiver)},
        {"read-only key", [&] { point->setValueForKey(QStringLiteral("x"), QStringLiteral("displayName")); },
         QStringLiteral("[%1 setValue:forUndefinedKey:]: this class is not key value coding-compliant for the key displayName.").arg(receiver)},
        // A plain value on the way has no keys.
        {"key path", [&] { point->setName(QStringLiteral("N")); point->valueForKeyPath(QStringLiteral("name.length")); }, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            c.call();
            // Records the miss and goes on, so the later rows still run. An exception of an
            // unrelated type isn't caught here and fails the test.
            ADD_FAILURE() << "no exception";
        } catch (const platform::UndefinedKeyException &e) {
            if (!c.reason.isEmpty()) {
                EXPECT_EQ(e.reason(), c.reason);
            }
            EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("NSUnknownKeyException: ")));
        }
    }

    const auto flexible = std::make_shared<TestFlexible>();
    // This class answers unknown keys itself: colour is stored and read back, and size, which was
    // not set, reads as nil instead of raising.
    flexible->setValueForKey(QStringLiteral("blue"), QStringLiteral("colour"));
    EXPECT_EQ(flexible->valueForKey(QStringLiteral("colour")).toString(), QStringLiteral("blue"));
    EXPECT_FALSE(flexible->valueForKey(QStringLiteral("size")).isValid());
}

TEST(KeyValueCodingTests, NilForAScalarKeyGoesToSetNilValueForKey)
{
    const auto point = std::make_shared<TestPoint>();
    point->setType(7);
    point->setAltitude(300);
    point->setName(QStringLiteral("N"));

    // The class maps nil for "type" to 0; nil and the null object alike.
    for (const QVariant &nothing : {QVariant(), platform::null()}) {
        // Set again in each round, or the second would find the 0 left by the first and prove
        // nothing.
        point->setType(7);
        point->setValueForKey(nothing, QStringLiteral("type"));
        EXPECT_EQ(point->type(), 0);
    }

    // Other scalar keys raise, and keep their value.
    try {
        point->setValueForKey(QVariant(), QStringLiteral("altitude"));
        // FAIL leaves the test at once; it is reached only if the call above didn't raise.
        FAIL() << "nil for a scalar key must raise";
    } catch (const platform::InvalidArgumentException &e) {
        EXPECT_TRUE(e.reason().endsWith(QStringLiteral("setNilValueForKey]: could not set nil as the value for the key altitude.")))
            << e.reason().toStdString();
    }
    EXPECT_EQ(point->altitude(), 300.0);

    // Nil for an object key is simply stored.
    point->setValueForKey(QVariant(), QStringLiteral("name"));
    EXPECT_TRUE(point->name().isNull());
}
