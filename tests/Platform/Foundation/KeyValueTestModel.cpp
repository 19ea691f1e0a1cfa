/*
 * Announces edits of a track's lists and describes the model classes to the object runtime. Each
 * mutator prepares its data, makes a will call, edits the private list and makes the matching did
 * call with the same key and the same description of the change; an edit outside that pair would
 * go unannounced. The registrations are constants at namespace scope, so they run when this
 * translation unit is initialised, from top to bottom, and not from a call in a test. That order
 * puts TestPoint before TestWayPoint, which names it as its base.
 */
#include "KeyValueTestModel.h"

#include "Platform/Foundation/ClassRegistration.h"

namespace kvotest {

using platform::ClassRegistration;

// `at` must lie between 0 and the current size, as QList::insert requires. The announced indexes
// are the places the points hold afterwards: three points put in at 2 are announced as 2, 3 and 4.
// An empty list is still announced, with no indexes.
void TestTrack::insertPoints(const PointList &points, qsizetype at)
{
    platform::IndexList indexes;
    for (qsizetype i = 0; i < points.size(); ++i)
        indexes.append(at + i);
    willChange(platform::KeyValueChangeKind::Insertion, indexes, QStringLiteral("points"));
    // Each insertion moves the old tail up by one, and at + i is the place just behind the point
    // inserted before, so the given order is kept: X, Y put into A, B at 1 gives A, X, B and then
    // A, X, Y, B.
    for (qsizetype i = 0; i < points.size(); ++i)
        _points.insert(at + i, points.at(i));
    didChange(platform::KeyValueChangeKind::Insertion, indexes, QStringLiteral("points"));
}

void TestTrack::removePointsAt(const platform::IndexList &indexes)
{
    willChange(platform::KeyValueChangeKind::Removal, indexes, QStringLiteral("points"));
    // Goes from the last index to the first, so that with ascending indexes a removal does not
    // shift those still to come. Removing 1 and 3 from A, B, C, D takes out D, then B, and leaves
    // A, C; from the front, 3 would already lie past the end.
    for (auto it = indexes.crbegin(); it != indexes.crend(); ++it)
        _points.removeAt(*it);
    didChange(platform::KeyValueChangeKind::Removal, indexes, QStringLiteral("points"));
}

void TestTrack::replacePointAt(qsizetype index, const std::shared_ptr<TestPoint> &point)
{
    willChange(platform::KeyValueChangeKind::Replacement, {index}, QStringLiteral("points"));
    // The index must exist, since QList's operator[] does not grow the list. The size stays the
    // same, so one index describes the change both before and after.
    _points[index] = point;
    didChange(platform::KeyValueChangeKind::Replacement, {index}, QStringLiteral("points"));
}

// Treats the list as a set whose members are compared with isEqual, so for TestTag by text and not
// by address. With tags a, b and objects b, c, Union gives a, b, c, Minus gives a, Intersect gives
// b and Set gives b, c. The result is built beside the old list, which is replaced in one
// assignment.
void TestTrack::changeTags(platform::KeyValueSetMutation mutation, const platform::ObjectList &objects)
{
    QVariantList values;
    for (const auto &object : objects)
        values.append(platform::toVariant(object));
    willChangeValueForKeyWithSetMutation(QStringLiteral("tags"), mutation, values);
    // Calls isEqual on the list's elements, so these must not be null.
    auto contains = [](const platform::ObjectList &list, const platform::ObjectPtr &object) {
        return std::any_of(list.cbegin(), list.cend(), [&](const platform::ObjectPtr &o) { return o->isEqual(object.get()); });
    };
    platform::ObjectList result;
    switch (mutation) {
    case platform::KeyValueSetMutation::Union:
        result = _tags;
        // Looks in the growing result, not in the old tags, so an object given twice is added
        // once.
        for (const auto &object : objects)
            if (!contains(result, object))
                result.append(object);
        break;
    case platform::KeyValueSetMutation::Minus:
        for (const auto &tag : _tags)
            if (!contains(objects, tag))
                result.append(tag);
        break;
    case platform::KeyValueSetMutation::Intersect:
        for (const auto &tag : _tags)
            if (contains(objects, tag))
                result.append(tag);
        break;
    case platform::KeyValueSetMutation::Set:
        // Taken over as it is, so the caller must pass each tag once.
        result = objects;
        break;
    }
    _tags = result;
    didChangeValueForKeyWithSetMutation(QStringLiteral("tags"), mutation, values);
}

namespace {

// The dependent keys form a chain: name and type lead to displayName, and that leads to label. The
// key strings must match those the setters pass to changeValueForKey, or a change is announced
// under a name nothing depends on.
const auto pointClass = ClassRegistration<TestPoint>(QStringLiteral("TestPoint"))
                            .version(3)
                            .property(QStringLiteral("name"), &TestPoint::name, &TestPoint::setName)
                            .property(QStringLiteral("altitude"), &TestPoint::altitude, &TestPoint::setAltitude)
                            .property(QStringLiteral("type"), &TestPoint::type, &TestPoint::setType)
                            .property(QStringLiteral("latitude"), &TestPoint::latitude, &TestPoint::setLatitude)
                            .property(QStringLiteral("displayName"), &TestPoint::displayName)
                            .property(QStringLiteral("label"), &TestPoint::label)
                            .dependentKeys(QStringLiteral("displayName"), {QStringLiteral("name"), QStringLiteral("type")})
                            .dependentKeys(QStringLiteral("label"), {QStringLiteral("displayName")})
                            .operation(QStringLiteral("resetType"), &TestPoint::resetType)
                            .operation(QStringLiteral("describe"), [](TestPoint &point, const QVariantList &arguments) {
                                // value(0) of an empty list is an invalid variant that turns into
                                // an empty string, so a point named A described without arguments
                                // gives "A:".
                                return point.name() + QLatin1Char(':') + arguments.value(0).toString();
                            });

// bounds depends on latitude, a key of the base class, as well as on its own perimeter: latitude 5
// and the initial perimeter 20 give 25. Here describe takes one argument instead of the list.
const auto wayPointClass = ClassRegistration<TestWayPoint, TestPoint>(QStringLiteral("TestWayPoint"))
                               .version(2)
                               .property(QStringLiteral("perimeter"), &TestWayPoint::perimeter, &TestWayPoint::setPerimeter)
                               .property(QStringLiteral("bounds"), &TestWayPoint::bounds)
                               .dependentKeys(QStringLiteral("bounds"), {QStringLiteral("latitude"), QStringLiteral("perimeter")})
                               .operation(QStringLiteral("describe"), [](TestWayPoint &point, const QVariant &argument) {
                                   return QStringLiteral("way point ") + point.name() + QLatin1Char(':') + argument.toString();
                               });

// setDistance stores the value without a word, hence the manual notification; the announcing calls
// are in setDistanceAnnounced.
const auto trackClass = ClassRegistration<TestTrack>(QStringLiteral("TestTrack"))
                            .version(1)
                            .property(QStringLiteral("points"), &TestTrack::points, &TestTrack::setPoints)
                            .property(QStringLiteral("tags"), &TestTrack::tags, &TestTrack::setTags)
                            .keyKind(QStringLiteral("tags"), platform::KeyKind::UnorderedToMany)
                            .property(QStringLiteral("distance"), &TestTrack::distance, &TestTrack::setDistance)
                            .manualNotification({QStringLiteral("distance")})
                            .property(QStringLiteral("owner"), &TestTrack::owner, &TestTrack::setOwner);

// The dependency is a path, so summary is affected both by another track and by a new distance in
// the present one. It is twice the distance, or -1 without a track.
const auto routeClass = ClassRegistration<TestRoute>(QStringLiteral("TestRoute"))
                            .property(QStringLiteral("track"), &TestRoute::track, &TestRoute::setTrack)
                            .property(QStringLiteral("name"), &TestRoute::name, &TestRoute::setName)
                            .property(QStringLiteral("summary"), &TestRoute::summary)
                            .dependentKeys(QStringLiteral("summary"), {QStringLiteral("track.distance")});

// Registers no properties, which leaves its keys to the overrides for undefined keys.
const auto flexibleClass = ClassRegistration<TestFlexible>(QStringLiteral("TestFlexible"));

const auto tagClass = ClassRegistration<TestTag>(QStringLiteral("TestTag"))
                          .property(QStringLiteral("text"), &TestTag::text);

const auto shapeClass = ClassRegistration<TestShape>(QStringLiteral("TestShape"));

} // namespace

} // namespace kvotest
