/*
 * Checks a counted set that tells objects apart by identity, even where isEqual calls them the
 * same. Adding and removing move an object's count up and down, and the object leaves the set when
 * its count reaches zero. Counts set directly are kept apart from the objects that the set holds,
 * which is why count(), the enumerator and the most frequent object can disagree with
 * countForObject().
 */
#include "HVCountedSet.h"

#include "Platform/Foundation/ClassRegistration.h"
#include "Platform/Foundation/Exception.h"

#include <gtest/gtest.h>

namespace {

// Objects that are equal whenever their names are.
class NamedThing : public platform::Object
{
public:
    explicit NamedThing(QString name = {})
        : name(std::move(name))
    {
    }
    bool isEqual(const platform::Object *other) const override
    {
        // The cast gives null for a null pointer and for objects of another class, so both compare
        // as unequal.
        const auto *thing = dynamic_cast<const NamedThing *>(other);
        return thing && thing->name == name;
    }
    // Built from the name alone, as isEqual is, so equal things have equal hashes.
    size_t hash() const override { return qHash(name); }
    QString name;
};

// The registered name, not the C++ one, is what the set's description prints.
const auto namedThingClass = platform::ClassRegistration<NamedThing>(QStringLiteral("HVCountedSetTestThing"));

// Calls without a name all give things that are equal to one another but distinct.
std::shared_ptr<NamedThing> thing(const QString &name = QStringLiteral("x"))
{
    return std::make_shared<NamedThing>(name);
}

} // namespace

TEST(HVCountedSetTests, CountsAdditionsAndRemovalsPerObject)
{
    const auto set = HVCountedSet::countedSet();
    const auto a = thing();
    for (int i = 0; i < 3; ++i)
        set->addObject(a);
    set->removeObject(a);
    set->removeObject(a);
    // Three additions less two removals leave one, so the object is still in the set.
    EXPECT_EQ(set->count(), 1u);
    EXPECT_EQ(set->countForObject(a), 1u);
    EXPECT_TRUE(set->containsObject(a));
    set->removeObject(a);
    EXPECT_EQ(set->count(), 0u);
    EXPECT_EQ(set->countForObject(a), 0u);
    EXPECT_FALSE(set->containsObject(a));
    EXPECT_TRUE(set->objectEnumerator().isEmpty());

    // Removing what was never added does nothing.
    set->addObject(a);
    // This new thing equals a but is another object, so a keeps its count of 1.
    set->removeObject(thing());
    EXPECT_EQ(set->countForObject(a), 1u);
    set->removeAllObjects();
    EXPECT_EQ(set->count(), 0u);
}

TEST(HVCountedSetTests, EqualButDistinctObjectsCountSeparately)
{
    const auto set = HVCountedSet::countedSet();
    const auto first = thing(QStringLiteral("same"));
    const auto second = thing(QStringLiteral("same"));
    ASSERT_TRUE(first->isEqual(second.get()));
    set->addObject(first);
    set->addObject(second);
    EXPECT_EQ(set->count(), 2u);
    EXPECT_EQ(set->countForObject(first), 1u);
    EXPECT_EQ(set->countForObject(second), 1u);
    // The key is the object's address as %p prints it, which is why two equal things get different
    // keys.
    EXPECT_NE(set->keyForObject(first.get()), set->keyForObject(second.get()));
    EXPECT_EQ(set->keyForObject(first.get()), QString::asprintf("%p", static_cast<const void *>(first.get())));
}

TEST(HVCountedSetTests, SetCountMarksAnObjectWithoutHoldingIt)
{
    const auto set = HVCountedSet::countedSet();
    const auto a = thing();
    // Only the number is recorded: the object counts as contained with 4, yet it is neither
    // enumerated nor a candidate for the highest count.
    set->setCount(4, a);
    EXPECT_EQ(set->countForObject(a), 4u);
    EXPECT_TRUE(set->containsObject(a));
    EXPECT_EQ(set->count(), 0u);
    EXPECT_TRUE(set->objectEnumerator().isEmpty());
    EXPECT_EQ(set->objectForMaxCount(), nullptr);
}

TEST(HVCountedSetTests, MostFrequentObjectIsTheFirstOfTheHighestCount)
{
    const auto set = HVCountedSet::countedSet();
    EXPECT_EQ(set->objectForMaxCount(), nullptr);
    const auto a = thing(QStringLiteral("a"));
    const auto b = thing(QStringLiteral("b"));
    const auto c = thing(QStringLiteral("c"));
    for (const auto &t : {a, b, c})
        set->addObject(t);
    // All three stand at 1. The winner is compared with the enumerator's first object, so the test
    // assumes no particular order.
    EXPECT_EQ(set->objectForMaxCount(), set->objectEnumerator().first());
    // A second addition lifts b to 2, above the others at 1.
    set->addObject(b);
    EXPECT_EQ(set->objectForMaxCount(), b);
}

TEST(HVCountedSetTests, AddingNilRaises)
{
    const auto set = HVCountedSet::countedSet();
    try {
        set->addObject(nullptr);
        FAIL() << "no exception";
    } catch (const platform::InternalInconsistencyException &e) {
        EXPECT_TRUE(e.reason().contains(QStringLiteral("attempt to add nil object")));
    }
    // The refused addition must leave no entry behind.
    EXPECT_EQ(set->count(), 0u);
}

TEST(HVCountedSetTests, DescriptionListsClassAddressAndCount)
{
    const auto set = HVCountedSet::countedSet();
    const auto a = thing();
    set->addObject(a);
    set->addObject(a);
    // Addresses differ from run to run, so the expected text is put together from the live
    // pointers; the 2 in brackets is the object's count.
    const QString address = QString::asprintf("%p", static_cast<const void *>(a.get()));
    const QString selfAddress = QString::asprintf("%p", static_cast<const void *>(set.get()));
    EXPECT_EQ(set->description(), QStringLiteral("<HVCountedSet: %1> objects:\n{\t<HVCountedSetTestThing: %2> (2),\n};\n")
                                      .arg(selfAddress, address));
}
