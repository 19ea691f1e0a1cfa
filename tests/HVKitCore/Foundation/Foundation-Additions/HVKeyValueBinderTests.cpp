/*
 * Checks that bound properties follow one another through a shared binder. A change in one object
 * reaches the binder's value through observation and is written from there to the others, and the
 * blocks record what they were told. The group binder is then tested as named sets of such
 * bindings that stay apart. Disposal must end both the updating and the observing.
 */
#include "HVKeyValueBinder.h"
#include "HVKeyValueGroupBinder.h"
#include "ObserverTestModel.h"

#include <gtest/gtest.h>

#include <QStringList>

using observertest::ObservedItem;

namespace {

class HVKeyValueBinderTest : public testing::Test
{
protected:
    // The block captures the fixture by pointer and must not run after the test has ended. An
    // entry such as "B:5>9" gives the object, the old value and the new one.
    HVKeyValueBinder::Block recorder(const QString &who)
    {
        return [this, who](const platform::ObjectPtr &, const QString &, const QVariant &valueOld,
                           const QVariant &valueNew) {
            calls.append(QStringLiteral("%1:%2>%3").arg(who, valueOld.toString(), valueNew.toString()));
        };
    }

    QStringList calls;
};

TEST_F(HVKeyValueBinderTest, BindingTakesTheFirstValueAndCallsEachBlockOnce)
{
    auto a = ObservedItem::make(5);
    auto b = ObservedItem::make(7);
    auto binder = HVKeyValueBinder::binder();
    binder->bindToObject(a, QStringLiteral("count"), 3, recorder(QStringLiteral("A")));
    binder->bindToObject(b, QStringLiteral("count"), 3, recorder(QStringLiteral("B")));
    EXPECT_EQ(binder->value().toInt(), 5);
    // The second object loses its own 7 to the binder's 5, and its block is told 5 as the old
    // value too.
    EXPECT_EQ(b->count(), 5);
    EXPECT_EQ(calls, (QStringList{"A:5>5", "B:5>5"}));

    calls.clear();
    a->setCount(9);
    EXPECT_EQ(b->count(), 9);
    EXPECT_EQ(calls, QStringList{"B:5>9"}) << "the object that changed calls nothing";

    calls.clear();
    b->setCount(9);
    binder->setValue(9);
    EXPECT_TRUE(calls.isEmpty()) << "an equal value changes nothing";

    // Writing A brings its change back into the binder, which brings B along before A's block
    // runs; each block runs once.
    binder->setValue(2);
    EXPECT_EQ(a->count(), 2);
    EXPECT_EQ(b->count(), 2);
    // The order in which the two blocks run is left open, so the calls are sorted before
    // comparing.
    calls.sort();
    EXPECT_EQ(calls, (QStringList{"A:9>2", "B:9>2"}));

    binder->dispose();
    calls.clear();
    a->setCount(3);
    EXPECT_EQ(b->count(), 2);
    EXPECT_TRUE(calls.isEmpty());
    // Disposal has to remove the observers from the objects as well, not just stop passing values
    // on.
    EXPECT_FALSE(a->hasObservers());
    EXPECT_TRUE(binder->observations().isEmpty());
}

TEST_F(HVKeyValueBinderTest, ThreeObjectsFollowAnyOfThem)
{
    auto a = ObservedItem::make(0, QStringLiteral("x"));
    auto b = ObservedItem::make(0, QStringLiteral("y"));
    auto c = ObservedItem::make(0, QStringLiteral("z"));
    auto binder = HVKeyValueBinder::binder();
    for (const auto &item : {a, b, c})
        binder->bindToObject(item, QStringLiteral("title"));
    EXPECT_EQ(b->title(), QStringLiteral("x"));
    EXPECT_EQ(c->title(), QStringLiteral("x"));
    // The object bound last can lead too: binding order decides only the starting value.
    c->setTitle(QStringLiteral("w"));
    EXPECT_EQ(a->title(), QStringLiteral("w"));
    EXPECT_EQ(b->title(), QStringLiteral("w"));
    binder->dispose();
}

TEST_F(HVKeyValueBinderTest, GroupsAreIndependentBinders)
{
    auto a = ObservedItem::make(1);
    auto b = ObservedItem::make(2);
    auto c = ObservedItem::make(3);
    auto d = ObservedItem::make(4);
    auto groups = HVKeyValueGroupBinder::groupBinder();
    groups->bindObject(a, QStringLiteral("count"), QStringLiteral("one"));
    groups->bindObject(b, QStringLiteral("count"), QStringLiteral("one"));
    groups->bindObject(c, QStringLiteral("count"), QStringLiteral("two"));
    groups->bindObject(d, QStringLiteral("count"), QStringLiteral("two"));
    EXPECT_TRUE(groups->hasGroup(QStringLiteral("one")));
    EXPECT_TRUE(groups->hasGroup(QStringLiteral("two")));
    EXPECT_FALSE(groups->hasGroup(QStringLiteral("three")));
    // Within each group the first object sets the value: 1 replaces 2, and 3 replaces 4.
    EXPECT_EQ(b->count(), 1);
    EXPECT_EQ(d->count(), 3);
    a->setCount(8);
    EXPECT_EQ(b->count(), 8);
    // The change to 8 stays in its own group.
    EXPECT_EQ(c->count(), 3);
    groups->dispose();
    EXPECT_FALSE(groups->hasGroup(QStringLiteral("one")));
    EXPECT_FALSE(a->hasObservers());
}

} // namespace
