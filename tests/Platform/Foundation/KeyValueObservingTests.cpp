/*
 * Drives key-value observing through test model objects and compares what observers hear with
 * expected lists written by hand. Most tests follow one path: build an object, register a
 * Recorder, change a key, then render the recorded notifications as strings and compare them in
 * order. The early tests fix what one notification carries; the middle ones cover dependent keys,
 * key paths and collections; the later ones cover removal, lifetimes and threads. A null
 * observationInfo() serves throughout as proof that no registration is left on an object.
 * Registrations refer to observers by raw address, so a Recorder has to stay at one place in
 * memory while it is registered.
 */
#include "KeyValueTestModel.h"

#include "Platform/Foundation/ObservationInfo.h"
#include "Platform/Foundation/ObservationToken.h"
#include "Platform/Foundation/UndefinedKeyException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace kvotest;
using platform::KeyValueChange;
using platform::KeyValueChangeKind;
using platform::toVariant;

namespace {

// Held as plain unsigned values so that they can be combined with | and stored in the case tables
// below.
constexpr unsigned New = platform::KeyValueObservingOptionNew;
constexpr unsigned Old = platform::KeyValueObservingOptionOld;
constexpr unsigned Initial = platform::KeyValueObservingOptionInitial;
constexpr unsigned Prior = platform::KeyValueObservingOptionPrior;

// Keeps two kinds of emptiness apart. An invalid variant means that the notification did not carry
// the value at all and gives "<nil>"; the null object means that it was carried and the property
// was nil, giving "<null>". If both gave the same text, "x/<null>" and "x/<nil>" could not be told
// apart in the expected lists.
QString text(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("<nil>");
    if (platform::isNull(value))
        return QStringLiteral("<null>");
    return value.toString();
}

// "new/old" of each notification, "prior:old" for prior ones.
QStringList summary(const Recorder &recorder)
{
    QStringList lines;
    for (const Heard &heard : recorder.heard) {
        // A prior entry shows its old value only. A new value carried by mistake in a prior
        // notification would not be visible here, so a test that cares has to look at the change
        // itself.
        if (heard.change.isPrior)
            lines.append(QStringLiteral("prior:") + text(heard.change.oldValue));
        else
            lines.append(text(heard.change.newValue) + QLatin1Char('/') + text(heard.change.oldValue));
    }
    return lines;
}

platform::IndexList indexesOf(const Heard &heard)
{
    return heard.change.indexes;
}

// Keeps the order of the list, so comparing names also checks the order of the elements.
QStringList namesOf(const QVariant &points)
{
    QStringList names;
    for (const auto &point : platform::objectListFromVariant<TestPoint>(points))
        names.append(point->name());
    return names;
}

} // namespace

TEST(KeyValueObservingTests, OptionsDecideWhatAChangeCarries)
{
    struct Case
    {
        const char *what;
        unsigned options;
        QStringList expected;
    };
    // The point starts named "a"; observers register, then the name becomes "b".
    const Case cases[] = {
        {"no values", 0, {"<nil>/<nil>"}},
        {"new", New, {"b/<nil>"}},
        {"old", Old, {"<nil>/a"}},
        {"new and old", New | Old, {"b/a"}},
        {"prior", New | Old | Prior, {"prior:a", "b/a"}},
        {"initial", New | Initial, {"a/<nil>", "b/<nil>"}},
        {"initial without new", Initial, {"<nil>/<nil>", "<nil>/<nil>"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own object and recorder, so nothing heard in one case can reach the
        // next.
        const auto point = std::make_shared<TestPoint>();
        point->setName(QStringLiteral("a"));
        Recorder recorder;
        // Only the address of this variable matters: it is handed over at registration and has to
        // come back unchanged with each notification.
        int context = 0;
        // With Initial in the options the first notification arrives inside this call, while the
        // name is still "a". That is why the case "initial" expects "a/<nil>" before "b/<nil>".
        point->addObserver(&recorder, QStringLiteral("name"), c.options, &context);
        point->setName(QStringLiteral("b"));
        EXPECT_EQ(summary(recorder), c.expected);
        for (const Heard &heard : recorder.heard) {
            EXPECT_EQ(heard.keyPath, QStringLiteral("name"));
            EXPECT_EQ(heard.object, point.get());
            EXPECT_EQ(heard.context, &context);
            EXPECT_EQ(heard.change.kind, KeyValueChangeKind::Setting);
        }
        // Removal without a context also finds a registration that was made with one.
        EXPECT_TRUE(point->removeObserver(&recorder, QStringLiteral("name")));
    }
}

TEST(KeyValueObservingTests, NilValuesArriveAsTheNullObjectWhenAskedFor)
{
    const auto point = std::make_shared<TestPoint>();
    Recorder recorder;
    // The name has not been set yet, so the initial notification reports the null object as its
    // new value. It carries no old value although Old was asked for, hence "<null>/<nil>" as the
    // first entry.
    point->addObserver(&recorder, QStringLiteral("name"), New | Old | Initial);
    point->setName(QStringLiteral("x"));
    // A null QString counts as nil: it is heard as the null object and not as an empty text.
    point->setName(QString());
    EXPECT_EQ(summary(recorder), (QStringList{"<null>/<nil>", "x/<null>", "<null>/x"}));
    point->removeObserver(&recorder, QStringLiteral("name"));

    // The change as a dictionary, with the platform's keys.
    const QVariantMap map = recorder.heard.at(1).change.toMap();
    // The kind is stored in the dictionary as a number, and a plain setting change is 1.
    EXPECT_EQ(map.value(KeyValueChange::KindKey).toInt(), 1);
    EXPECT_EQ(map.value(KeyValueChange::NewKey).toString(), QStringLiteral("x"));
    EXPECT_TRUE(platform::isNull(map.value(KeyValueChange::OldKey)));
    // Entries that do not apply are left out of the dictionary instead of being stored as false or
    // as an empty list, so contains() is enough to test for them.
    EXPECT_FALSE(map.contains(KeyValueChange::NotificationIsPriorKey));
    EXPECT_FALSE(map.contains(KeyValueChange::IndexesKey));
    // Converting to a dictionary and back must lose nothing, and value() must agree with the
    // dictionary for every key, including the two that are absent here.
    EXPECT_EQ(KeyValueChange::fromMap(map), recorder.heard.at(1).change);
    for (const char *key : {"kind", "new", "old", "indexes", "notificationIsPrior"})
        EXPECT_EQ(recorder.heard.at(1).change.value(QString::fromLatin1(key)), map.value(QString::fromLatin1(key))) << key;
}

TEST(KeyValueObservingTests, AutomaticKeysNotifyOnSettingAndManualKeysOnlyWhereTheClassSays)
{
    const auto track = std::make_shared<TestTrack>();
    const auto point = std::make_shared<TestPoint>();
    Recorder owner, distance;
    track->addObserver(&owner, QStringLiteral("owner"), New | Old);
    track->addObserver(&distance, QStringLiteral("distance"), New | Old);

    track->setValueForKey(toVariant(point), QStringLiteral("owner"));
    ASSERT_EQ(owner.heard.size(), 1u);
    // Compares shared pointers, so the notification has to deliver the very object that was set
    // and not an equal one.
    EXPECT_EQ(platform::objectFromVariant(owner.heard[0].change.newValue), point);
    EXPECT_TRUE(platform::isNull(owner.heard[0].change.oldValue));

    // "distance" is manual: setting it through key-value coding or its setter tells nobody...
    track->setValueForKey(10.0, QStringLiteral("distance"));
    track->setDistance(20.0);
    EXPECT_TRUE(distance.heard.empty());
    // ...but the class's own announcement does.
    track->setDistanceAnnounced(30.0);
    // The old value is 20, which was set without telling anyone. It is therefore read from the
    // object when the change begins, not remembered from the last notification.
    EXPECT_EQ(summary(distance), (QStringList{"30/20"}));

    track->removeObserver(&owner, QStringLiteral("owner"));
    track->removeObserver(&distance, QStringLiteral("distance"));
}

TEST(KeyValueObservingTests, NestedChangesOfOneKeyAreDeliveredOnceWithTheOutermostOldValue)
{
    const auto point = std::make_shared<TestPoint>();
    point->setAltitude(1);
    Recorder recorder;
    // Registered after the altitude became 1, so 1 is the value that the outermost change starts
    // from.
    point->addObserver(&recorder, QStringLiteral("altitude"), New | Old | Prior);

    const QString key = QStringLiteral("altitude");
    // Opens the outermost change. The prior notification goes out here with the old value 1, and
    // the pairs nested below add no further one.
    point->willChangeValueForKey(key);
    point->setAltitude(2); // the typed setter nests a pair of its own
    point->willChangeValueForKey(key);
    point->setValueForKey(3.0, key); // so does key-value coding
    // Closes only the inner pair. The outer one is still open, so the observer has heard nothing
    // but the prior notification, although the altitude is already 3.
    point->didChangeValueForKey(key);
    EXPECT_EQ(summary(recorder), (QStringList{"prior:1"}));
    point->didChangeValueForKey(key);
    // The outermost did-change delivers the final value 3 with the first old value 1. The value 2
    // in between is never reported.
    EXPECT_EQ(summary(recorder), (QStringList{"prior:1", "3/1"}));

    // A did-change without its will-change still reaches the observers, with the new value only.
    point->didChangeValueForKey(key);
    // No will-change recorded an old value for this call, so that half stays empty even though Old
    // was asked for.
    EXPECT_EQ(summary(recorder).last(), QStringLiteral("3/<nil>"));
    point->removeObserver(&recorder, key);
}

TEST(KeyValueObservingTests, DependentKeysNotifyTwoLevelsDeepAndThroughSubclasses)
{
    struct Case
    {
        const char *what;
        const char *observed;
        std::function<void(TestWayPoint &)> change;
        QStringList expected;
    };
    // Some values contain a slash themselves. "B/1/A/1" reads as the new value "B/1" and the old
    // value "A/1", while "[B/1]/[A/1]" is the same change seen through "label". For "bounds" the
    // value starts at 20; setting the latitude to 10 makes it 30, and setting the perimeter to 1
    // makes it 1.
    const Case cases[] = {
        {"one level", "displayName", [](TestWayPoint &p) { p.setName(QStringLiteral("B")); }, {"B/1/A/1"}},
        {"two levels through name", "label", [](TestWayPoint &p) { p.setName(QStringLiteral("B")); }, {"[B/1]/[A/1]"}},
        {"two levels through type", "label", [](TestWayPoint &p) { p.setValueForKey(2, QStringLiteral("type")); }, {"[A/2]/[A/1]"}},
        {"unrelated key", "label", [](TestWayPoint &p) { p.setAltitude(5); }, {}},
        {"declared in the subclass", "bounds", [](TestWayPoint &p) { p.setLatitude(10); }, {"30/20"}},
        {"subclass key", "bounds", [](TestWayPoint &p) { p.setPerimeter(1); }, {"1/20"}},
        // A change of name inside a change of type: still one notification of the dependent key.
        {"nested causes", "label",
         [](TestWayPoint &p) {
             // The open change of "type" also keeps "label" open, so the change of name inside it
             // cannot deliver on its own. The observer hears one step from [A/1] to [C/3], and the
             // state [C/1] in between stays unheard.
             p.willChangeValueForKey(QStringLiteral("type"));
             p.setName(QStringLiteral("C"));
             p.setType(3);
             p.didChangeValueForKey(QStringLiteral("type"));
         },
         {"[C/3]/[A/1]"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto point = std::make_shared<TestWayPoint>();
        // Name and type are set before registering, so the recorder hears only what the case
        // itself changes.
        point->setName(QStringLiteral("A"));
        point->setType(1);
        Recorder recorder;
        point->addObserver(&recorder, QString::fromLatin1(c.observed), New | Old);
        c.change(*point);
        EXPECT_EQ(summary(recorder), c.expected);
        for (const Heard &heard : recorder.heard)
            EXPECT_EQ(heard.keyPath, QString::fromLatin1(c.observed));
        point->removeObserver(&recorder, QString::fromLatin1(c.observed));
    }
}

TEST(KeyValueObservingTests, AKeyDependingOnAKeyPathFollowsTheRelatedObject)
{
    const auto route = std::make_shared<TestRoute>();
    const auto first = std::make_shared<TestTrack>();
    const auto second = std::make_shared<TestTrack>();
    first->setDistanceAnnounced(10);
    second->setDistanceAnnounced(50);
    // The track has to be in place before registration, because the observation attaches itself to
    // the object that the route refers to at that moment.
    route->setTrack(first);

    Recorder recorder;
    route->addObserver(&recorder, QStringLiteral("summary"), New | Old);
    first->setDistanceAnnounced(20);
    // The summary shows twice the distance of the track: going from 10 to 20 is heard as "40/20".
    // The change is made on the track, yet the observer of the route hears it.
    EXPECT_EQ(summary(recorder), (QStringList{"40/20"}));

    // Replacing the track changes the summary although neither track changes. The old value comes
    // from the first track (2 * 20) and the new one from the second (2 * 50).
    route->setTrack(second);
    EXPECT_EQ(summary(recorder).last(), QStringLiteral("100/40"));

    // The replaced track is no longer watched; the new one is.
    first->setDistanceAnnounced(99);
    second->setDistanceAnnounced(60);
    EXPECT_EQ(summary(recorder), (QStringList{"40/20", "100/40", "120/100"}));

    route->removeObserver(&recorder, QStringLiteral("summary"));
    second->setDistanceAnnounced(70);
    // The change to 70 comes after the removal, so the count stays at the three notifications
    // heard before.
    EXPECT_EQ(recorder.heard.size(), 3u);
    // Nothing of the observation is left on the related objects.
    EXPECT_EQ(route->observationInfo(), nullptr);
    EXPECT_EQ(first->observationInfo(), nullptr);
    EXPECT_EQ(second->observationInfo(), nullptr);
}

TEST(KeyValueObservingTests, AKeyPathFollowsReplacedIntermediateObjects)
{
    const auto route = std::make_shared<TestRoute>();
    const auto oldTrack = std::make_shared<TestTrack>();
    const auto newTrack = std::make_shared<TestTrack>();
    const auto oldOwner = std::make_shared<TestPoint>();
    const auto newOwner = std::make_shared<TestPoint>();
    const auto laterOwner = std::make_shared<TestPoint>();
    oldOwner->setName(QStringLiteral("old"));
    newOwner->setName(QStringLiteral("new"));
    laterOwner->setName(QStringLiteral("later"));
    oldTrack->setOwner(oldOwner);
    newTrack->setOwner(newOwner);
    route->setTrack(oldTrack);

    Recorder recorder;
    // The observer is registered on the route alone; the track and the owner are watched on its
    // behalf. Each step below either lies on the current path and is heard, or has left it and
    // must stay silent.
    route->addObserver(&recorder, QStringLiteral("track.owner.name"), New | Old | Prior);

    oldOwner->setName(QStringLiteral("old2"));             // the end of the path
    route->setTrack(newTrack);                              // the middle of the path
    oldOwner->setName(QStringLiteral("gone"));              // no longer on the path
    oldTrack->setOwner(laterOwner);                         // no longer on the path
    newOwner->setName(QStringLiteral("new2"));              // the new end
    newTrack->setOwner(laterOwner);                         // a new middle object
    newOwner->setName(QStringLiteral("ignored"));           // left the path again
    route->setTrack(nullptr);                               // the path ends in nil

    // Five of the eight changes lie on the path, and each gives a prior and a final entry, ten in
    // all. "new/old2" comes from replacing the track: the old value is read through the old track
    // and the new value through the new one. The last entry ends in the null object because a path
    // through a nil track has no name to offer.
    EXPECT_EQ(summary(recorder), (QStringList{"prior:old", "old2/old", "prior:old2", "new/old2", "prior:new", "new2/new",
                                              "prior:new2", "later/new2", "prior:later", "<null>/later"}));
    for (const Heard &heard : recorder.heard) {
        EXPECT_EQ(heard.keyPath, QStringLiteral("track.owner.name"));
        // The reported object is the one the observer registered with, whichever object along the
        // path really changed.
        EXPECT_EQ(heard.object, route.get());
    }

    EXPECT_TRUE(route->removeObserver(&recorder, QStringLiteral("track.owner.name")));
    // The casts give all the entries one pointer type, which a braced list in a range-for needs.
    // Objects that left the path long ago are checked too, since a forgotten inner registration
    // would remain on them.
    for (const platform::Object *object : {static_cast<platform::Object *>(route.get()), static_cast<platform::Object *>(oldTrack.get()),
                                           static_cast<platform::Object *>(newTrack.get()), static_cast<platform::Object *>(oldOwner.get()),
                                           static_cast<platform::Object *>(newOwner.get()), static_cast<platform::Object *>(laterOwner.get())})
        EXPECT_EQ(object->observationInfo(), nullptr) << object->description().toStdString();
}

TEST(KeyValueObservingTests, ToManyChangesCarryKindIndexesAndTheChangedElements)
{
    auto named = [](const char *name) {
        auto point = std::make_shared<TestPoint>();
        point->setName(QString::fromLatin1(name));
        return point;
    };
    const auto track = std::make_shared<TestTrack>();
    track->setPoints({named("a"), named("d")});
    Recorder recorder;
    track->addObserver(&recorder, QStringLiteral("points"), New | Old | Prior);
    Recorder counter;
    track->addObserver(&counter, QStringLiteral("points.@count"), New | Old);

    // The points go from [a, d] to [a, b, c, d], then to [b, d], then to [b, e]. Indexes of an
    // insertion count in the list after the change, those of a removal in the list before it: 0
    // and 2 are "a" and "c" in the four-element list.
    track->insertPoints({named("b"), named("c")}, 1);
    track->removePointsAt({0, 2});
    track->replacePointAt(1, named("e"));

    ASSERT_EQ(recorder.heard.size(), 6u);
    struct Expected
    {
        bool prior;
        KeyValueChangeKind kind;
        platform::IndexList indexes;
        QStringList added;
        QStringList removed;
    };
    // Two rows for each mutation, prior first. The prior notification of an insertion has no
    // elements to show yet, while those of a removal or a replacement already carry the elements
    // about to go. None of the prior rows has new elements.
    const Expected expected[] = {
        {true, KeyValueChangeKind::Insertion, {1, 2}, {}, {}},
        {false, KeyValueChangeKind::Insertion, {1, 2}, {"b", "c"}, {}},
        {true, KeyValueChangeKind::Removal, {0, 2}, {}, {"a", "c"}},
        {false, KeyValueChangeKind::Removal, {0, 2}, {}, {"a", "c"}},
        {true, KeyValueChangeKind::Replacement, {1}, {}, {"d"}},
        {false, KeyValueChangeKind::Replacement, {1}, {"e"}, {"d"}},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const KeyValueChange &change = recorder.heard[i].change;
        EXPECT_EQ(change.isPrior, expected[i].prior);
        EXPECT_EQ(change.kind, expected[i].kind);
        EXPECT_EQ(indexesOf(recorder.heard[i]), expected[i].indexes);
        EXPECT_EQ(namesOf(change.newValue), expected[i].added);
        EXPECT_EQ(namesOf(change.oldValue), expected[i].removed);
        // The dictionary form has to carry the same indexes, for prior notifications as well.
        EXPECT_EQ(change.toMap().value(KeyValueChange::IndexesKey).value<platform::IndexList>(), expected[i].indexes);
    }
    EXPECT_EQ(namesOf(track->valueForKey(QStringLiteral("points"))), (QStringList{"b", "e"}));

    // Observers of a path through the key hear a plain setting change of the whole path.
    EXPECT_EQ(summary(counter), (QStringList{"4/2", "2/4", "2/2"}));
    EXPECT_EQ(counter.heard[0].change.kind, KeyValueChangeKind::Setting);

    track->removeObserver(&recorder, QStringLiteral("points"));
    track->removeObserver(&counter, QStringLiteral("points.@count"));
}

TEST(KeyValueObservingTests, SetMutationsReportWhatWasAddedAndRemoved)
{
    auto tag = [](const char *text) { return std::make_shared<TestTag>(QString::fromLatin1(text)); };
    auto texts = [](const QVariant &value) {
        QStringList result;
        for (const auto &t : platform::objectListFromVariant<TestTag>(value))
            result.append(t->text());
        // The members come from a set, so they are sorted to make the comparison independent of
        // the order in which they arrive.
        result.sort();
        return result;
    };
    struct Case
    {
        const char *what;
        platform::KeyValueSetMutation mutation;
        QStringList objects;
        KeyValueChangeKind kind;
        QStringList added;
        QStringList removed;
    };
    // The set starts as {hill, lake}.
    const Case cases[] = {
        {"union", platform::KeyValueSetMutation::Union, {"lake", "wood"}, KeyValueChangeKind::Insertion, {"wood"}, {}},
        {"minus", platform::KeyValueSetMutation::Minus, {"lake", "wood"}, KeyValueChangeKind::Removal, {}, {"lake"}},
        {"intersect", platform::KeyValueSetMutation::Intersect, {"lake", "wood"}, KeyValueChangeKind::Removal, {}, {"hill"}},
        {"set", platform::KeyValueSetMutation::Set, {"lake", "wood"}, KeyValueChangeKind::Replacement, {"wood"}, {"hill"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const auto track = std::make_shared<TestTrack>();
        // Every call of tag() makes a new object, so the "lake" here and the one passed to the
        // mutation are two objects with equal text. The expected results hold only if the set
        // matches tags by content and not by address.
        track->setTags({tag("hill"), tag("lake")});
        Recorder recorder;
        track->addObserver(&recorder, QStringLiteral("tags"), New | Old);
        platform::ObjectList objects;
        for (const QString &t : c.objects)
            objects.append(tag(t.toLatin1().constData()));
        // Only the real difference is reported. A union of {hill, lake} with {lake, wood} reports
        // "wood" as added and does not mention "lake", which was there already. Setting the same
        // objects reports "wood" as added and "hill" as removed in a single replacement.
        track->changeTags(c.mutation, objects);
        ASSERT_EQ(recorder.heard.size(), 1u);
        const KeyValueChange &change = recorder.heard[0].change;
        EXPECT_EQ(change.kind, c.kind);
        // Members of a set have no position, so the change must not claim any indexes.
        EXPECT_FALSE(change.hasIndexes);
        EXPECT_EQ(texts(change.newValue), c.added);
        EXPECT_EQ(texts(change.oldValue), c.removed);
        track->removeObserver(&recorder, QStringLiteral("tags"));
    }
}

TEST(KeyValueObservingTests, RemovingAnUnregisteredObserverIsReportedNotFatal)
{
    const auto point = std::make_shared<TestPoint>();
    Recorder recorder, other;
    int contextA = 0, contextB = 0;
    // The same observer and key path are registered twice and differ only in context, which makes
    // them two separate registrations.
    point->addObserver(&recorder, QStringLiteral("name"), New, &contextA);
    point->addObserver(&recorder, QStringLiteral("name"), New, &contextB);

    struct Case
    {
        const char *what;
        std::function<bool()> remove;
        bool removed;
    };
    // The cases build on each other and must run in this order. The first three match nothing and
    // have to leave both registrations alone. Then the one with context A goes by its context, the
    // one with context B is taken by the call that names none, and the last call finds nothing
    // left.
    const Case cases[] = {
        {"other observer", [&] { return point->removeObserver(&other, QStringLiteral("name")); }, false},
        {"other key path", [&] { return point->removeObserver(&recorder, QStringLiteral("type")); }, false},
        {"other context", [&] { return point->removeObserver(&recorder, QStringLiteral("name"), &other); }, false},
        {"by context", [&] { return point->removeObserver(&recorder, QStringLiteral("name"), &contextA); }, true},
        {"the remaining one", [&] { return point->removeObserver(&recorder, QStringLiteral("name")); }, true},
        {"once more", [&] { return point->removeObserver(&recorder, QStringLiteral("name")); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Captured anew for each case, so a message from one removal cannot be counted for the
        // next.
        testing::internal::CaptureStderr();
        const bool removed = c.remove();
        const QString log = QString::fromStdString(testing::internal::GetCapturedStderr());
        EXPECT_EQ(removed, c.removed);
        // The message must appear exactly when the removal returns false; a successful removal
        // stays quiet.
        EXPECT_EQ(log.contains(QStringLiteral("Cannot remove an observer <")), !c.removed) << log.toStdString();
        if (!c.removed) {
            EXPECT_TRUE(log.contains(QStringLiteral("from <TestPoint %1> because it is not registered as an observer.")
                                         .arg(QString::asprintf("%p", point.get()))))
                << log.toStdString();
        }
    }
    // The registration with context B went first, the one without a context match last.
    point->setName(QStringLiteral("x"));
    EXPECT_TRUE(recorder.heard.empty());
}

TEST(KeyValueObservingTests, ObserversRemovedDuringDeliveryHearNothingMore)
{
    const auto point = std::make_shared<TestPoint>();
    Recorder first, second, self;
    first.onHeard = [&](const Heard &) {
        // The recorder has already stored the notification when this runs, so a size of 1 means
        // the first change. The check keeps the second change from trying to remove an observer
        // that is already gone.
        if (first.heard.size() == 1)
            point->removeObserver(&second, QStringLiteral("name"));
    };
    self.onHeard = [&](const Heard &) { point->removeObserver(&self, QStringLiteral("name")); };
    // Delivery follows the order of registration. The first observer therefore runs while the
    // second is still waiting for the same change, and removing it then has to keep that pending
    // call from happening.
    point->addObserver(&first, QStringLiteral("name"), New);
    point->addObserver(&second, QStringLiteral("name"), New);
    point->addObserver(&self, QStringLiteral("name"), New);

    point->setName(QStringLiteral("a"));
    point->setName(QStringLiteral("b"));
    EXPECT_EQ(first.heard.size(), 2u);
    EXPECT_TRUE(second.heard.empty());
    // Removing itself during the first delivery ends the observation, so "b" is not heard.
    EXPECT_EQ(self.heard.size(), 1u);
    point->removeObserver(&first, QStringLiteral("name"));
}

TEST(KeyValueObservingTests, ObjectsDoNotKeepObserversAliveAndSurviveTheirDeath)
{
    const auto point = std::make_shared<TestPoint>();
    const auto route = std::make_shared<TestRoute>();
    route->setTrack(std::make_shared<TestTrack>());
    route->track()->setOwner(point);
    {
        Recorder shortLived;
        point->addObserver(&shortLived, QStringLiteral("name"), New);
        // This registration also watches the track and the point on behalf of the route, so the
        // recorder's death has to clear three objects.
        route->addObserver(&shortLived, QStringLiteral("track.owner.name"), New);
        EXPECT_NE(point->observationInfo(), nullptr);
        // Goes away without removing itself.
    }
    // The change must pass over the dead recorder without calling it. After it, none of the three
    // objects may hold a registration.
    point->setName(QStringLiteral("after"));
    EXPECT_EQ(point->observationInfo(), nullptr);
    EXPECT_EQ(route->observationInfo(), nullptr);
    EXPECT_EQ(route->track()->observationInfo(), nullptr);

    // An observed object may go first; its observers are simply not called any more.
    Recorder recorder;
    auto track = std::make_shared<TestTrack>();
    const auto owner = std::make_shared<TestPoint>();
    track->setOwner(owner);
    track->addObserver(&recorder, QStringLiteral("owner.name"), New);
    // The track held the observation that watched the owner's name. Destroying it has to remove
    // that registration from the owner, which lives on.
    track.reset();
    owner->setName(QStringLiteral("orphan"));
    EXPECT_TRUE(recorder.heard.empty());
    EXPECT_EQ(owner->observationInfo(), nullptr);
}

TEST(KeyValueObservingTests, BlockObservationsEndWithTheirToken)
{
    auto point = std::make_shared<TestPoint>();
    QStringList heard;
    // With Initial the block runs once before observe() returns, so "<null>" is recorded while the
    // name is still unset and the token does not exist yet.
    auto token = point->observe(QStringLiteral("name"), New | Initial,
                                [&](platform::Object *object, const KeyValueChange &change) {
                                    EXPECT_EQ(object, point.get());
                                    heard.append(text(change.newValue));
                                });
    ASSERT_TRUE(token->isValid());
    point->setName(QStringLiteral("a"));
    // Destroying the token is enough to end the observation; no call to remove it is needed.
    token.reset();
    point->setName(QStringLiteral("b"));
    EXPECT_EQ(heard, (QStringList{"<null>", "a"}));
    EXPECT_EQ(point->observationInfo(), nullptr);

    // A block may end its own observation.
    std::unique_ptr<platform::ObservationToken> once;
    int calls = 0;
    // Initial is left out on purpose here: the block would then run before the token is assigned
    // and would have nothing to reset. As it is, the first change destroys the token from within
    // its own block, and the second change no longer reaches it.
    once = point->observe(QStringLiteral("name"), New, [&](platform::Object *, const KeyValueChange &) {
        ++calls;
        once.reset();
    });
    point->setName(QStringLiteral("c"));
    point->setName(QStringLiteral("d"));
    EXPECT_EQ(calls, 1);

    // The token does not keep the object alive, and outlives it safely.
    std::weak_ptr<TestPoint> weak = point;
    auto late = point->observe(QStringLiteral("name"), New, [](platform::Object *, const KeyValueChange &) {});
    point.reset();
    EXPECT_TRUE(weak.expired());
    // Ending the observation after the object is gone must work and must leave the token invalid.
    late->invalidate();
    EXPECT_FALSE(late->isValid());
}

TEST(KeyValueObservingTests, ObservationInfoListsTheRegistrations)
{
    const auto point = std::make_shared<TestPoint>();
    EXPECT_EQ(point->observationInfo(), nullptr);
    EXPECT_FALSE(point->hasObservers());
    Recorder a, b;
    point->addObserver(&a, QStringLiteral("name"), New | Old);
    point->addObserver(&b, QStringLiteral("name"));
    point->addObserver(&b, QStringLiteral("type"), Prior);

    const platform::ObservationInfo *info = point->observationInfo();
    ASSERT_NE(info, nullptr);
    const QList<platform::ObservationRecord> records = info->observations();
    // Records are kept in the order of registration, so index 2 is the observer of "type".
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records[0].observer, &a);
    EXPECT_EQ(records[0].options, New | Old);
    EXPECT_EQ(records[2].keyPath, QStringLiteral("type"));
    EXPECT_EQ(point->observersForKeyPath(QStringLiteral("name")), (QList<platform::KeyValueObserver *>{&a, &b}));
    EXPECT_TRUE(info->description().contains(QStringLiteral("Key path: type")));
    // Whole keys only: a prefix of a watched key is not watched.
    EXPECT_TRUE(info->observesAnyKey({QStringLiteral("ascent"), QStringLiteral("type")}));
    EXPECT_FALSE(info->observesAnyKey({QStringLiteral("nam"), QStringLiteral("types")}));

    // The count over all objects follows registrations in and out, and an object's end.
    const std::atomic<long> &typeCount = platform::ObservationInfo::registrationCountOfKey(QStringLiteral("type"));
    // The count covers all objects and already includes the registration of b on "type" above.
    // That is why the checks compare with this value and not with fixed numbers.
    const long typeBefore = typeCount.load();
    {
        const auto other = std::make_shared<TestPoint>();
        other->addObserver(&a, QStringLiteral("type"));
        EXPECT_EQ(typeCount.load(), typeBefore + 1);
    }
    // Nobody removed the observer from the second object; its destruction alone has to give the
    // count back.
    EXPECT_EQ(typeCount.load(), typeBefore);

    point->removeObserver(&a, QStringLiteral("name"));
    point->removeObserver(&b, QStringLiteral("name"));
    // The information object stays as long as one registration is left, here the one of b on
    // "type".
    EXPECT_NE(point->observationInfo(), nullptr);
    point->removeObserver(&b, QStringLiteral("type"));
    EXPECT_EQ(point->observationInfo(), nullptr);
    // One less than the starting value, because that value included the registration of b that has
    // just been removed.
    EXPECT_EQ(typeCount.load(), typeBefore - 1);
}

// Many observers of one object (as every path of a network observes the user defaults) leave in
// any order, some after others died unremoved: each removal takes its own registration, the
// latest one where an observer registered a key path twice, and the others keep their order.
TEST(KeyValueObservingTests, ManyObserversLeaveInAnyOrderAndTheRestKeepTheirOrder)
{
    const auto point = std::make_shared<TestPoint>();
    constexpr int count = 60;
    // Created at full size and never grown, because growing the vector would move the recorders
    // away from the addresses that were registered.
    std::vector<Recorder> recorders(count);
    int first = 0, second = 0;
    for (int i = 0; i < count; ++i) {
        // Recorder 5 gets a context here and a second registration below, so that its two
        // registrations can be told apart. Every third recorder also watches "type", which shows
        // that leaving one key path does not disturb another.
        point->addObserver(&recorders[i], QStringLiteral("name"), New, i == 5 ? &first : nullptr);
        if (i % 3 == 0)
            point->addObserver(&recorders[i], QStringLiteral("type"), New);
    }
    point->addObserver(&recorders[5], QStringLiteral("name"), New, &second);
    {
        // Dies without removing itself, between the others; a change prunes it.
        Recorder shortLived;
        point->addObserver(&shortLived, QStringLiteral("name"), New);
    }
    point->setName(QStringLiteral("a"));

    // Every other one leaves, in a scrambled order; "type" stays with those that leave "name".
    std::vector<bool> left(count, false);
    for (int k = 0; k < count; ++k) {
        // 37 and 60 have no common factor, so each index comes up exactly once, in the order 0,
        // 37, 14, 51, 28, 5 and so on. Only the odd ones leave.
        const int i = (k * 37) % count;
        if (i % 2 == 1) {
            EXPECT_TRUE(point->removeObserver(&recorders[i], QStringLiteral("name")));
            left[i] = true;
        }
    }
    // Recorder 5 registered "name" twice: the later registration went first.
    EXPECT_TRUE(point->removeObserver(&recorders[5], QStringLiteral("name"), &first));
    // The failing removal writes its message to stderr; capturing it keeps it out of the test
    // output.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(point->removeObserver(&recorders[5], QStringLiteral("name")));
    testing::internal::GetCapturedStderr();

    // The even recorders remain, in their order of registration. The dead one and both
    // registrations of recorder 5 must not show up.
    QList<platform::KeyValueObserver *> expected;
    for (int i = 0; i < count; ++i)
        if (!left[i])
            expected.append(&recorders[i]);
    EXPECT_EQ(point->observersForKeyPath(QStringLiteral("name")), expected);

    // Forgets the change to "a", so the counts below cover only the two changes that follow.
    for (auto &recorder : recorders)
        recorder.heard.clear();
    point->setName(QStringLiteral("b"));
    point->setType(7);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        // One notification for "name" if the recorder stayed, and one for "type" if its index is a
        // multiple of three. Recorder 1 hears nothing, 2 hears one, 3 hears one although it left
        // "name", and 6 hears two.
        EXPECT_EQ(recorders[i].heard.size(), std::size_t(left[i] ? 0 : 1) + (i % 3 == 0 ? 1 : 0));
    }

    for (int i = 0; i < count; ++i) {
        if (!left[i]) {
            EXPECT_TRUE(point->removeObserver(&recorders[i], QStringLiteral("name")));
        }
        if (i % 3 == 0) {
            EXPECT_TRUE(point->removeObserver(&recorders[i], QStringLiteral("type")));
        }
    }
    EXPECT_EQ(point->observationInfo(), nullptr);
}

TEST(KeyValueObservingTests, ReadyMadeChangesReachTheObserversOfTheKeyPath)
{
    const auto point = std::make_shared<TestPoint>();
    Recorder ascent, other;
    point->addObserver(&ascent, QStringLiteral("ascent"), New | Old);
    point->addObserver(&other, QStringLiteral("name"), New | Old);
    // Only the old value is filled in. The change is delivered as it stands: although the observer
    // asked for New, no new value is looked up on the object and added.
    KeyValueChange change;
    change.oldValue = 12.0;
    point->notifyObserversForKeyPath(QStringLiteral("ascent"), change);
    ASSERT_EQ(ascent.heard.size(), 1u);
    EXPECT_EQ(ascent.heard[0].change, change);
    EXPECT_FALSE(ascent.heard[0].change.toMap().contains(KeyValueChange::NewKey));
    // The change goes only to observers of the key path it is sent for.
    EXPECT_TRUE(other.heard.empty());
    point->removeObserver(&ascent, QStringLiteral("ascent"));
    point->removeObserver(&other, QStringLiteral("name"));
}

TEST(KeyValueObservingTests, DeliveryIsSynchronousOnTheChangingThread)
{
    const auto point = std::make_shared<TestPoint>();
    Recorder recorder;
    point->addObserver(&recorder, QStringLiteral("altitude"), New);
    std::thread::id worker;
    std::thread thread([&] {
        worker = std::this_thread::get_id();
        point->setAltitude(5);
        // Delivered before the setter returns.
        EXPECT_EQ(recorder.heard.size(), 1u);
    });
    // Joining first makes the thread id and the recorded notification, both written by the worker,
    // readable here without a lock.
    thread.join();
    ASSERT_EQ(recorder.heard.size(), 1u);
    EXPECT_EQ(recorder.heard[0].thread, worker);
    point->removeObserver(&recorder, QStringLiteral("altitude"));
}

TEST(KeyValueObservingTests, ObservationInfoCanBeReadWhileAnotherThreadRegisters)
{
    const auto point = std::make_shared<TestPoint>();
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        while (!done.load()) {
            // The reader takes the information object and walks its records while the main thread
            // keeps registering and removing, so what it was given must stay readable in the
            // meantime.
            if (const platform::ObservationInfo *info = point->observationInfo())
                reads += int(info->observations().size() >= 0);
            point->observersForKeyPath(QStringLiteral("name"));
        }
    });
    // Each recorder is allocated on its own, so its address stays the same while the vector grows.
    // Storing the recorders directly in the vector would move registered observers.
    std::vector<std::unique_ptr<Recorder>> recorders;
    for (int i = 0; i < 200; ++i) {
        recorders.push_back(std::make_unique<Recorder>());
        point->addObserver(recorders.back().get(), QStringLiteral("name"), New);
        point->setName(QString::number(i));
        if (i % 2)
            point->removeObserver(recorders.back().get(), QStringLiteral("name"));
    }
    done = true;
    reader.join();
    // The odd half removed themselves in the loop, so 100 of the 200 registrations remain. The
    // first recorder was registered before the first change and heard all 200.
    EXPECT_EQ(point->observersForKeyPath(QStringLiteral("name")).size(), 100);
    EXPECT_EQ(recorders.front()->heard.size(), 200u);
    // Steps by two because the odd ones are already gone, and removing them again would be
    // reported on stderr.
    for (size_t i = 0; i < recorders.size(); i += 2)
        point->removeObserver(recorders[i].get(), QStringLiteral("name"));
}

TEST(KeyValueObservingTests, BrokenRegistrationsAndUnmatchedChangesLeaveNoTrace)
{
    // A key path through a key the class does not know raises and registers nothing.
    const auto point = std::make_shared<TestPoint>();
    Recorder recorder;
    EXPECT_THROW(point->addObserver(&recorder, QStringLiteral("colour.name"), New), platform::UndefinedKeyException);
    EXPECT_EQ(point->observationInfo(), nullptr);

    // A will-change that never got its did-change, whose observers are gone since, does not
    // swallow the changes that later observers should hear.
    {
        Recorder early;
        point->addObserver(&early, QStringLiteral("name"), New);
        // Left open deliberately. If this unfinished change were still counted after its only
        // observer is gone, the setter below would look nested and would deliver nothing.
        point->willChangeValueForKey(QStringLiteral("name"));
        point->removeObserver(&early, QStringLiteral("name"));
    }
    point->addObserver(&recorder, QStringLiteral("name"), New);
    point->setName(QStringLiteral("later"));
    EXPECT_EQ(summary(recorder), (QStringList{"later/<nil>"}));
    point->removeObserver(&recorder, QStringLiteral("name"));

    // An observer may drop the last reference to the object it hears about.
    auto doomed = std::make_shared<TestTrack>();
    std::weak_ptr<TestTrack> weak = doomed;
    Recorder dropper, after;
    // Releases the only reference to the track in the middle of its own setter. The delivery has
    // to keep the track alive until the second observer has been called as well.
    dropper.onHeard = [&](const Heard &) { doomed.reset(); };
    doomed->addObserver(&dropper, QStringLiteral("owner"), New | Old);
    doomed->addObserver(&after, QStringLiteral("owner"), New | Old);
    doomed->setOwner(point);
    // The track is gone once the setter has returned, so the delivery holds on to it no longer
    // than needed.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(dropper.heard.size(), 1u);
    EXPECT_EQ(after.heard.size(), 1u);
}
