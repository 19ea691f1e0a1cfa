/*
 * Tests a table of pairs that can be looked up from the left or the right value, including what it
 * answers when the key itself is missing. Both directions must change together when a pair is
 * added or removed.
 */
#include "HVMapping.h"

#include "Platform/Foundation/Null.h"

#include <gtest/gtest.h>

namespace {

TEST(HVMapping, AnswersInBothDirections)
{
    auto mapping = HVMapping::mapping();
    mapping->insertLeftValue(1, QStringLiteral("x"));
    EXPECT_EQ(mapping->valueForLeftKey(1), QVariant(QStringLiteral("x")));
    EXPECT_EQ(mapping->valueForRightKey(QStringLiteral("x")).toInt(), 1);
    // Numbers are keys by value: 1.0 finds the pair of 1.
    EXPECT_EQ(mapping->valueForLeftKey(1.0), QVariant(QStringLiteral("x")));

    // Inserting the same pair again adds nothing, so the count stays at 1.
    mapping->insertLeftValue(1, QStringLiteral("x"));
    EXPECT_EQ(mapping->count(), 1u);

    mapping->insertLeftInteger(2, 20);
    EXPECT_EQ(mapping->valueForRightKey(20).toInt(), 2);

    mapping->removeObjectForLeftKey(1);
    EXPECT_FALSE(mapping->valueForLeftKey(1).isValid());
    EXPECT_FALSE(mapping->valueForRightKey(QStringLiteral("x")).isValid());
    // The pair of 2 and 20 remains; removing by left key took only the pair of 1, from both
    // directions.
    EXPECT_EQ(mapping->allLeftKeys().size(), 1);
    mapping->dispose();
}

TEST(HVMapping, NilKeyAnswers)
{
    auto mapping = HVMapping::mapping();
    mapping->setSynchonizedAccess(true);
    mapping->insertLeftValue(1, QStringLiteral("x"));

    // The token sets the answer for a missing key to nothing. An invalid value and the null object
    // both count as a missing key.
    mapping->setLeftNilKeyReturnsRightKey(HVMappingNilToken);
    EXPECT_FALSE(mapping->valueForLeftKey(QVariant()).isValid());
    EXPECT_FALSE(mapping->valueForLeftKey(platform::null()).isValid());

    // The answer need not belong to a stored pair: y was never inserted.
    mapping->setLeftNilKeyReturnsRightKey(QStringLiteral("y"));
    EXPECT_EQ(mapping->valueForLeftKey(QVariant()), QVariant(QStringLiteral("y")));
    EXPECT_EQ(mapping->valueForLeftKey(platform::null()), QVariant(QStringLiteral("y")));

    mapping->setRightNilKeyReturnsLeftKey(5);
    EXPECT_EQ(mapping->valueForRightKey(QVariant()).toInt(), 5);
    EXPECT_TRUE(mapping->description().contains(QStringLiteral("leftNilKey = y")));
    EXPECT_TRUE(mapping->description().contains(QStringLiteral("5 = rightNilKey")));
    mapping->dispose();
}

} // namespace
