/*
 * Checks a list of objects that takes and gives at both ends, then checks that a copy can be
 * changed without touching its source.
 */
#include "HVLinkedList.h"

#include <gtest/gtest.h>

namespace {

TEST(HVLinkedList, PushesAndPopsAtBothEnds)
{
    HVLinkedList list;
    EXPECT_FALSE(list.popObjectFront().isValid());
    EXPECT_FALSE(list.popObjectBack().isValid());
    list.addObjectFront(QStringLiteral("a"));
    list.addObjectFront(QStringLiteral("b"));
    list.addObjectBack(QStringLiteral("c"));
    // An invalid value is not stored, which keeps the count at 3. A pop can therefore use an
    // invalid result to mean that the list is empty.
    list.addObjectBack(QVariant());
    EXPECT_EQ(list.count(), 3u);
    // Adding at the front reverses the order of arrival, so b stands before a.
    EXPECT_EQ(list.allObjects(), (QVariantList{"b", "a", "c"}));
    EXPECT_EQ(list.popObjectBack(), QVariant("c"));
    EXPECT_EQ(list.popObjectFront(), QVariant("b"));
    EXPECT_EQ(list.popObjectFront(), QVariant("a"));
    EXPECT_EQ(list.count(), 0u);
}

TEST(HVLinkedList, CopyIsIndependent)
{
    const auto list = HVLinkedList::linkedListWithArray({1, 2, 3});
    EXPECT_EQ(list->allObjects(), (QVariantList{1, 2, 3}));
    const auto copy = list->copy();
    EXPECT_EQ(copy->popObjectFront(), QVariant(1));
    EXPECT_EQ(copy->count(), 2u);
    EXPECT_EQ(list->count(), 3u);

    const QString text = list->description();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<HVLinkedList: "))) << qPrintable(text);
    EXPECT_TRUE(text.endsWith(QStringLiteral("(\n    1,\n    2,\n    3\n)"))) << qPrintable(text);
}

} // namespace
